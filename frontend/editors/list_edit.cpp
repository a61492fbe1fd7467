// ListEdit and ListExpression (list_edit.h).
#include "frontend/editors/list_edit.h"

#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::editors {

using dialogs::Place;
using ui::ControlKind;

namespace {

constexpr int HelpContext = 16700;
constexpr int ExpressionHelpContext = 3800;
// The same number goes to the selector as the object kind and to ServerLabel as the kind of object
// whose label is wanted.
constexpr std::int16_t ListKind = 12;
constexpr int AllKinds = 30;
constexpr int SelectorSingleWithBankAndVersion = 14;
constexpr int SelectorSingleWithVersion = 12;
constexpr int SelectorSeveralWithVersion = 4;
// No echo and no history line.
constexpr int QuietFlags = 3;

// Changes only the ASCII letters A to Z and leaves every other byte as it is, so the result does
// not depend on the locale.
std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The comma is left out as long as the text so far is empty. {"A1", "C3"} gives "A1,C3", and a
// list holding nothing but blank items gives an empty text, which is how Ok recognises an empty
// list.
std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

}  // namespace

// The arguments start with their own space, as does a non-empty option block, because the parts
// are joined without one. Modifiers with an empty text are left out altogether: expression
// "#bonds" with prefix "X" and no options gives "List _LIST._TEMP=#bonds Prefix=X;".
std::string ListExpressionCommand(const std::string& option_block, const list_expression& e) {
    std::string arguments = std::string(" ") + ScratchListName + "=" + e.expression;
    if (!e.prefix.empty()) arguments += " Prefix=" + e.prefix;
    if (!e.suffix.empty()) arguments += " Suffix=" + e.suffix;
    if (!e.strip.empty()) arguments += " Strip=" + e.strip;
    return dialogs::ComposeCommand("List", option_block, arguments);
}

// Items are compared by a trimmed upper-case key but kept in their own spelling, and the first of
// several equal ones wins: {"a", "A", " ", "b"} gives {"a", "b"}. Each key is checked against all
// the earlier ones, so duplicates are found even where they are not neighbours, at a cost that
// grows with the square of the number of items.
std::vector<std::string> SortedListItems(const std::vector<std::string>& sorted) {
    std::vector<std::string> kept;
    std::vector<std::string> seen;
    for (const std::string& item : sorted) {
        const std::string key = UpperCase(Trim(item));
        if (key.empty()) continue;
        bool twice = false;
        for (const std::string& s : seen)
            twice = twice || s == key;
        if (twice) continue;
        seen.push_back(key);
        kept.push_back(item);
    }
    return kept;
}

// The environment is held by reference and must outlive the editor. The item list gets the names
// of the form and its two controls, which must match those placed in Design.
ListEditor::ListEditor(dialogs::DialogEnvironment& env)
    : env_(env), items_(ListEditFormName, "lstItem", "txtItem") {}

// The form is looked up by name on each call, because the editor lives on after the form is
// unloaded and a kept reference would then dangle.
ui::Form& ListEditor::form() const {
    return ui::App().LoadForm(ListEditFormName);
}

// Places the controls and connects their events; the starting state is set in the Load handler, so
// it is renewed with each load. The handlers hold a plain pointer to the editor, which stays valid
// because RegisterListEditor hands shared ownership to the registered callbacks.
void ListEditor::Design(ui::Form& form) {
    form.caption = ListEditCaption;
    form.border_style = 3;
    form.Resize(7500, 6600);
    auto& frame =
        Place<ui::Frame>(form, ControlKind::Frame, "fraList", 120, 60, 5700, 1400, "List");
    Place<ui::Label>(form, ControlKind::Label, "lblName", 120, 300, 800, 255, "&Name:", &frame);
    auto& name =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtName", 960, 260, 2100, 330, "", &frame);
    auto& retrieve = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnRetrieve", 3200,
                                              240, 1100, 375, "&Retrieve", &frame);
    auto& index = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnIndexList", 4400,
                                           240, 1150, 375, " Inde&x...", &frame);
    Place<ui::Label>(form, ControlKind::Label, "lblLabel", 120, 800, 800, 255, "&Label:", &frame);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtLabel", 960, 760, 4590, 330, "", &frame);

    Place<ui::Label>(form, ControlKind::Label, "lblItems", 120, 1560, 1500, 255, "List Items:");
    Place<ui::Label>(form, ControlKind::Label, "lblItemCount", 1700, 1560, 800, 255, "0");
    auto& list = Place<ui::ListBox>(form, ControlKind::ListBox, "lstItem", 120, 1840, 2600, 2900);
    // A hidden helper for Sort, which fills it and reads the items back in the order this
    // self-sorting box gives them.
    auto& sorted =
        Place<ui::ListBox>(form, ControlKind::ListBox, "lstSorted", 120, 1840, 2600, 300);
    sorted.sorted = true;
    sorted.visible = false;
    Place<ui::Label>(form, ControlKind::Label, "lblItem", 2900, 1560, 2000, 255,
                     "List Item &Text:");
    auto& item = Place<ui::TextBox>(form, ControlKind::TextBox, "txtItem", 2900, 1840, 2900, 330);
    struct button_type {
        const char* name;
        const char* caption;
        int left, top;
    };
    const button_type list_buttons[] = {{"btnInsert", "&Insert", 2900, 2300},
                                        {"btnDelete", " &Delete", 4100, 2300},
                                        {"btn3dMoveUp", "Up", 2900, 2780},
                                        {"btn3dMoveDown", "Down", 4100, 2780},
                                        {"btnNames", " Na&mes...", 2900, 3260},
                                        {"btnSort", "&Sort", 4100, 3260},
                                        {"btnExpression", " &Expression...", 2900, 3740}};
    // The expression button is wide enough to span both columns: 2900 + 2300 ends at 5200, just as
    // 4100 + 1100 does for the right-hand buttons.
    for (const button_type& b : list_buttons)
        Place<ui::CommandButton>(form, ControlKind::CommandButton, b.name, b.left, b.top,
                                 std::string(b.name) == "btnExpression" ? 2300 : 1100, 375,
                                 b.caption);
    auto& options = Place<ui::Frame>(form, ControlKind::Frame, "fraOptions", 120, 4900, 7100, 900,
                                     "Command Option");
    Place<ui::Label>(form, ControlKind::Label, "lblVersion", 120, 300, 900, 255,
                     "&Version:", &options);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtVersion", 1000, 260, 1500, 330, "",
                       &options);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSaveOpts", 2700, 300, 2300, 285,
                        "Save Command &Option", &options);
    auto& general = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnGenOptions",
                                             5300, 240, 1500, 375, " &General...", &options);
    const button_type buttons[] = {{"btnOK", "OK", 6000, 120},
                                   {"btnCancel", "Cancel", 6000, 600},
                                   {"btnNew", "Ne&w", 6000, 1080}};
    for (const button_type& b : buttons)
        Place<ui::CommandButton>(form, ControlKind::CommandButton, b.name, b.left, b.top, 1215, 375,
                                 b.caption);
    auto& ok = form.Get<ui::CommandButton>("btnOK");
    ok.SetDefault(true);
    form.Get<ui::CommandButton>("btnCancel").SetCancel(true);

    // Only a change made by the user may switch Retrieve on; texts written by the editor itself
    // are shielded by writing_name_. The captured names are references to the controls, so the
    // handlers still reach them after Design has returned.
    name.events.Change = [this, &name, &retrieve] {
        if (!writing_name_) retrieve.SetEnabled(!name.text().empty());
    };
    name.events.LostFocus = [this] { SplitName(); };
    items_.Wire();
    list.events.Click = [this] { items_.Select(); };
    item.events.Change = [this] { ItemTyped(); };
    // Enter is a command to the item list here and not text, so its code is set to zero before Add
    // runs. On the entry slot it completes a new item and opens another slot; on an earlier item
    // it inserts an empty one before it.
    item.events.KeyPress = [this](int& ascii) {
        if (ascii != ui::KeyReturn) return;
        ascii = 0;
        items_.Add(true);
        ShowCount();
    };
    // Enter belongs to the item box and the move buttons while they have the focus.
    for (const char* control : {"txtItem", "btn3dMoveUp", "btn3dMoveDown"}) {
        form.Get(control).events.GotFocus = [&ok] { ok.SetDefault(false); };
        form.Get(control).events.LostFocus = [&ok] { ok.SetDefault(true); };
    }
    form.Get("btnInsert").events.Click = [this] {
        items_.Insert();
        ShowCount();
    };
    form.Get("btnDelete").events.Click = [this] {
        items_.Delete();
        ShowCount();
    };
    form.Get("btn3dMoveUp").events.Click = [this] { items_.Move(true); };
    form.Get("btn3dMoveDown").events.Click = [this] { items_.Move(false); };
    form.Get("btnNames").events.Click = [this] { PickNames(); };
    form.Get("btnSort").events.Click = [this] { Sort(); };
    form.Get("btnExpression").events.Click = [this] { Expression(); };
    // The full name is put together from the two boxes, for example "codes" and "NULL" to
    // "codes.NULL". Retrieve then goes off until the name is typed again, since the list on show
    // is already the one named.
    retrieve.events.Click = [this, &name, &retrieve, &list, &form] {
        RetrieveList(name.text() + "." + form.Get<ui::TextBox>("txtVersion").text());
        retrieve.SetEnabled(false);
        form.SetFocus(list);
    };
    index.events.Click = [this] { PickList(); };
    form.Get("btnNew").events.Click = [this] { NewList(); };
    ok.events.Click = [this] { Ok(); };
    form.Get("btnCancel").events.Click = [&form] { ui::App().Unload(form); };
    general.events.Click = [this] { pattern_->ShowGeneralOptions(); };
    // The command pattern is created here and dropped in Unload, so pattern_ is null while the
    // form is not loaded and must only be used from handlers of the loaded form.
    form.events.Load = [this, &form, &retrieve] {
        env_.InitAppearance(form);
        form.help_context_id = HelpContext;
        dialogs::CommandDialogSetup setup;
        setup.command_word = "List";
        setup.caption = ListEditCaption;
        setup.failure_line = "Could not create List.";
        pattern_ = std::make_unique<dialogs::CommandDialog>(env_.ports, setup);
        // The version starts as the first field of the stored List setting, trimmed: "V2; x" would
        // give "V2". Without a setting it is the word NULL.
        const std::string settings = GetOptionSetting(env_.session, "List");
        form.Get<ui::TextBox>("txtVersion")
            .SetText(settings.empty() ? "NULL" : Trim(NthField(1, settings, ';')));
        retrieve.SetEnabled(false);
        items_.Reset({});
        ShowCount();
    };
    // The expression dialog is only hidden by its OK and Cancel, so it would stay loaded with its
    // old texts unless it is unloaded here. FindForm is used because LoadForm would load it merely
    // to unload it again.
    form.events.Unload = [this](bool&) {
        pattern_.reset();
        if (ui::Form* expression = ui::App().FindForm(ListExpressionFormName))
            ui::App().Unload(*expression);
    };
}

// The empty entry slot at the end is not an item: rows A1, B2, C3 and the slot show 3.
void ListEditor::ShowCount() {
    form().Get("lblItemCount").caption = std::to_string(items_.Count());
}

// Selecting a row fills the item box and so raises Change as well. The selecting() test keeps that
// from being written back as if the user had typed it. Typed text is stored trimmed, so " B9 "
// becomes "B9" in the list while the box keeps its spaces.
void ListEditor::ItemTyped() {
    if (!items_.selecting()) items_.WriteSelected(Trim(items_.box().text()));
}

// Moves a version typed with the name into its own box: "PICKED.NULL" becomes "PICKED" and "NULL".
// A result of 0 from the split leaves both boxes alone, and an empty version does not overwrite
// the one already there.
void ListEditor::SplitName() {
    ui::Form& f = form();
    auto& name = f.Get<ui::TextBox>("txtName");
    std::string base, version;
    if (SplitNameVersion(name.text(), base, version) == 0) return;
    // The shortened name still means the same list, so writing it must not switch Retrieve on
    // again.
    writing_name_ = true;
    name.SetText(base);
    writing_name_ = false;
    if (!version.empty()) f.Get<ui::TextBox>("txtVersion").SetText(version);
}

// Replaces everything shown about the old list, but not the name and version boxes, so that
// Expression can load the scratch list without its name appearing there.
void ListEditor::RetrieveList(const std::string& name) {
    ui::Form& f = form();
    f.Get<ui::TextBox>("txtLabel").SetText("");
    // Clearing the box can reach the selected old item through ItemTyped. That has no lasting
    // effect, because Reset replaces all the items at the end.
    items_.box().SetText("");
    std::int16_t count = 0, status = 0;
    const std::string members = ServerEnumList(env_.session, name, count, status);
    std::vector<std::string> items;
    // Needs both a zero status and at least one member; a reply without members takes the same
    // path as a failed one.
    if (status == 0 && count > 0) {
        // The label has a status of its own, so a label that cannot be read costs only the label:
        // a message is shown and the members are still loaded.
        std::int16_t label_status = 0;
        const std::string label = ServerLabel(env_.session, ListKind, name, 255, label_status);
        if (label_status != 0) {
            platform::ShowMessageBox("Could not get List Label.", f.caption,
                                     platform::BoxOk | platform::BoxIconInformation);
        } else {
            f.Get<ui::TextBox>("txtLabel").SetText(label);
        }
        // Fields are counted from 1, so "A1,B2,C3" is read as fields 1 to 3.
        for (int i = 1; i <= CountFields(members, ','); ++i)
            items.push_back(NthField(i, members, ','));
    } else {
        platform::ShowMessageBox("List " + name + " Not Found.", f.caption,
                                 platform::BoxOk | platform::BoxIconWarning);
    }
    // Runs after a failure too, with no items, so that the members of the previous list do not
    // stay under the new name.
    items_.Reset(items);
    ShowCount();
}

// Lets the user pick a list and fetches it at once. The selector request is shared with PickNames
// and ExpressionPick, so kind, scope and flags are all set before each call. A missing pick
// function counts as nothing picked.
void ListEditor::PickList() {
    ui::Form& f = form();
    auto& name = f.Get<ui::TextBox>("txtName");
    env_.selector.kind = ListKind;
    env_.selector.bank_scope = 0;
    env_.selector.flags = SelectorSingleWithBankAndVersion;
    const std::string picked = env_.pick ? env_.pick(env_.selector) : std::string();
    if (picked.empty()) {
        f.SetFocus(name);
    } else {
        // The bank is dropped for the name box only. With "WORK:PICKED.NULL" picked, the box gets
        // "PICKED.NULL", while RetrieveList below gets the whole text and so reads from the picked
        // bank.
        const std::size_t colon = picked.find(':');
        writing_name_ = true;
        name.SetText(colon == std::string::npos ? picked : picked.substr(colon + 1));
        writing_name_ = false;
        RetrieveList(picked);
        // Retrieve may still be on from a name typed before the pick.
        f.Get("btnRetrieve").SetEnabled(false);
        f.SetFocus(items_.list());
    }
    // Splits the version off the name just written; after a cancelled pick it does the same for
    // whatever the user had typed.
    SplitName();
}

// Inserts the picked names before the selected row. The entry slot is the last row, and inserting
// at or before it keeps it last.
void ListEditor::PickNames() {
    ui::Form& f = form();
    env_.selector.kind = AllKinds;
    env_.selector.bank_scope = 0;
    env_.selector.flags = SelectorSeveralWithVersion;
    const std::string picked = env_.pick ? env_.pick(env_.selector) : std::string();
    if (!picked.empty()) {
        ui::ListBox& list = items_.list();
        // Without a selection the index is negative and no valid place to insert, so the first row
        // is taken.
        if (list.list_index() < 0) list.SetListIndex(0);
        const int at = list.list_index();
        const int names = CountFields(picked, ',');
        // Each name goes one row further down, which keeps the picked order: with row 1 selected,
        // "GDP, CPI.V2" puts GDP at row 1 and CPI.V2 at row 2, and the old row 1 moves to row 3.
        // Trim removes the space after the comma.
        for (int i = 1; i <= names; ++i)
            list.AddItem(Trim(NthField(i, picked, ',')), at + i - 1);
        // Row `at` now holds the first new name, so it is selected again and Select brings its
        // text into the item box.
        list.SetListIndex(at);
        items_.Select();
        ShowCount();
    }
    f.SetFocus(items_.list());
}

// Passes the items through the hidden sorting box and then through SortedListItems, which drops
// blanks and duplicates.
void ListEditor::Sort() {
    ui::ListBox& list = items_.list();
    // The row count includes the entry slot, so fewer than two rows means that there is no item to
    // sort.
    if (list.list_count() < 2) return;
    auto& sorted = form().Get<ui::ListBox>("lstSorted");
    sorted.Clear();
    // The entry slot is copied as well; it is blank and falls out in SortedListItems, and Reset
    // supplies a new one.
    for (int i = 0; i < list.list_count(); ++i)
        sorted.AddItem(list.List(i));
    std::vector<std::string> in_order;
    for (int i = 0; i < sorted.list_count(); ++i)
        in_order.push_back(sorted.List(i));
    sorted.Clear();
    items_.Reset(SortedListItems(in_order));
    ShowCount();
}

// Runs the dialog until it is cancelled or the engine accepts the expression. The dialog stays
// loaded between rounds, so after a failure it comes back with the texts just entered.
void ListEditor::Expression() {
    ui::Form& f = form();
    while (true) {
        ui::Form& dialog = ui::App().LoadForm(ListExpressionFormName);
        // Only the dialog's own OK counts, never a Tag left from the last time.
        dialog.tag.clear();
        // The modal Show returns once ExpressionOk or ExpressionCancel hides the form, and the tag
        // they set tells which of them it was.
        dialog.Show(true);
        if (dialog.tag != "OK") break;
        // An empty option text is passed, so the block comes from the option slots alone; an empty
        // set stands in when the environment has none.
        std::string no_options;
        CommandOptionSlots none;
        const std::string block =
            BuildOptionBlock(no_options, env_.ports.slots != nullptr ? *env_.ports.slots : none);
        bool failed = false;
        const std::string output =
            env_.ports.run(ListExpressionCommand(block, accepted_), QuietFlags, failed);
        if (failed) {
            platform::ShowMessageBox(
                output + "\r\nCould not create temporary list " + ScratchListName + " .", f.caption,
                platform::BoxOk | platform::BoxIconWarning);
            continue;
        }
        // The members must be read before the scratch list is deleted below. If the deletion
        // fails, only a message follows and the items stay.
        RetrieveList(ScratchListName);
        env_.ports.run(std::string("Delete <Data> List ") + ScratchListName + ";", QuietFlags,
                       failed);
        if (failed)
            platform::ShowMessageBox(
                std::string("Could not delete temporary list ") + ScratchListName + " .", f.caption,
                platform::BoxOk | platform::BoxIconInformation);
        break;
    }
    f.SetFocus(items_.list());
}

// Nothing is sent to the engine; only the form is emptied. The version box is left blank too, not
// filled from the stored setting as on Load.
void ListEditor::NewList() {
    ui::Form& f = form();
    writing_name_ = true;
    for (const char* box : {"txtName", "txtVersion", "txtLabel", "txtItem"})
        f.Get<ui::TextBox>(box).SetText("");
    writing_name_ = false;
    f.Get("btnRetrieve").SetEnabled(false);
    items_.Reset({});
    ShowCount();
    f.SetFocus(f.Get("txtName"));
}

// Builds one List command from the form. Name codes, version NULL, label Codes and items A1 and C3
// give the arguments " codes.NULL 'Codes' = A1,C3", with "Version=NULL" as the option text.
void ListEditor::Ok() {
    ui::Form& f = form();
    const std::string name = Trim(f.Get<ui::TextBox>("txtName").text());
    if (name.empty()) {
        pattern_->ShowValidationError("Please enter List Name.");
        f.SetFocus(f.Get("txtName"));
        return;
    }
    std::string items = Joined(items_.Items());
    // Also true when there are rows but all of them are blank. After a Yes the word null takes the
    // place of the members; any other answer leaves the form open with nothing sent.
    if (items.empty()) {
        if (platform::ShowMessageBox("No List Items have been entered. Create an empty List?",
                                     f.caption, platform::BoxYesNo | platform::BoxIconQuestion) !=
            platform::AnswerYes)
            return;
        items = "null";
    }
    const std::string version = Trim(f.Get<ui::TextBox>("txtVersion").text());
    const std::string option_text = version.empty() ? "" : "Version=" + version;
    const std::string label = Trim(f.Get<ui::TextBox>("txtLabel").text());
    std::string arguments = " " + name + "." + version;
    if (!label.empty()) arguments += " " + dialogs::QuoteUserText(label);
    arguments += " = " + items;
    auto& save = f.Get<ui::CheckBox>("chkSaveOpts");
    bool save_options = save.value() != 0;
    const dialogs::OkOutcome outcome = pattern_->RunOk(option_text, arguments, save_options);
    // The flag is looked at again after RunOk, so that the check box is cleared when it comes back
    // false.
    if (!save_options) save.SetValue(0);
    // Any other outcome keeps the form open with its entries. Unloading also drops pattern_, so it
    // has to come last.
    if (outcome == dialogs::OkOutcome::Done) ui::App().Unload(f);
}

// ---- the expression dialog

void ListEditor::DesignExpression(ui::Form& form) {
    form.caption = ListExpressionCaption;
    form.border_style = 3;
    form.Resize(6300, 3700);
    Place<ui::Label>(form, ControlKind::Label, "lblExpression", 120, 120, 2000, 255,
                     "List &Expression:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtExpression", 120, 400, 4500, 330);
    auto& pick = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnIndexList", 4800,
                                          120, 1215, 375, "&List...");
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraModify", 120, 900, 4500, 1900,
                                   "Modify List");
    struct box_type {
        const char* label_name;
        const char* label;
        const char* name;
        int top;
    };
    const box_type boxes[] = {{"lblPrefix", "Add &Prefix:", "txtPrefix", 300},
                              {"lblSuffix", "Add &Suffix:", "txtSuffix", 780},
                              {"lblStrip", "&Delete String:", "txtStrip", 1260}};
    // The tops are measured inside the frame, 480 apart. The extra 40 brings a label 255 high to
    // about the middle of its box, which is 330 high.
    for (const box_type& b : boxes) {
        Place<ui::Label>(form, ControlKind::Label, b.label_name, 120, b.top + 40, 1500, 255,
                         b.label, &frame);
        Place<ui::TextBox>(form, ControlKind::TextBox, b.name, 1700, b.top, 2600, 330, "", &frame);
    }
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 4800, 900, 1215,
                                        375, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 4800,
                                            1380, 1215, 375, "Cancel");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    pick.events.Click = [this] { ExpressionPick(); };
    ok.events.Click = [this] { ExpressionOk(); };
    cancel.events.Click = [this] { ExpressionCancel(); };
    // OK and Cancel only hide the dialog, so this runs once per load, and the accepted texts last
    // until ListEdit unloads the dialog.
    form.events.Load = [this, &form] {
        env_.InitAppearance(form);
        form.help_context_id = ExpressionHelpContext;
        accepted_ = list_expression{};
    };
}

// Puts the picked list into the expression as a reference at the cursor or over the selected text,
// leaving the rest of the expression in place: "BONDS.NULL" goes in as "#bonds.null".
void ListEditor::ExpressionPick() {
    ui::Form& f = ui::App().LoadForm(ListExpressionFormName);
    auto& box = f.Get<ui::TextBox>("txtExpression");
    env_.selector.kind = ListKind;
    env_.selector.bank_scope = 0;
    env_.selector.flags = SelectorSingleWithVersion;
    const std::string picked = env_.pick ? env_.pick(env_.selector) : std::string();
    if (!picked.empty()) box.SetSelText("#" + LowerCase(picked));
    f.SetFocus(box);
}

// Only the test for an empty expression trims; the texts themselves are kept as typed. The early
// return leaves the tag unset and the dialog open.
void ListEditor::ExpressionOk() {
    ui::Form& f = ui::App().LoadForm(ListExpressionFormName);
    auto& box = f.Get<ui::TextBox>("txtExpression");
    if (Trim(box.text()).empty()) {
        platform::ShowMessageBox("Please enter List Expression.", f.caption,
                                 platform::BoxOk | platform::BoxIconError);
        f.SetFocus(box);
        return;
    }
    accepted_.expression = box.text();
    accepted_.prefix = f.Get<ui::TextBox>("txtPrefix").text();
    accepted_.suffix = f.Get<ui::TextBox>("txtSuffix").text();
    accepted_.strip = f.Get<ui::TextBox>("txtStrip").text();
    // The tag must be set before Hide, because Hide ends the modal Show in Expression, which reads
    // the tag next.
    f.tag = "OK";
    f.Hide();
}

// The form stays loaded, so its boxes are put back to the last accepted texts; otherwise the
// abandoned ones would show next time. If nothing has been accepted since the load, they become
// empty.
void ListEditor::ExpressionCancel() {
    ui::Form& f = ui::App().LoadForm(ListExpressionFormName);
    f.tag = "Cancel";
    f.Hide();
    f.Get<ui::TextBox>("txtExpression").SetText(accepted_.expression);
    f.Get<ui::TextBox>("txtPrefix").SetText(accepted_.prefix);
    f.Get<ui::TextBox>("txtSuffix").SetText(accepted_.suffix);
    f.Get<ui::TextBox>("txtStrip").SetText(accepted_.strip);
}

// Both callbacks hold the editor through a shared pointer, so it lives as long as either
// registration, even if the caller lets go of the returned one. One editor serves both forms,
// which is how accepted_ gets from the dialog to Expression.
std::shared_ptr<ListEditor> RegisterListEditor(dialogs::DialogEnvironment& env) {
    auto editor = std::make_shared<ListEditor>(env);
    ui::App().RegisterForm(ListEditFormName, [editor](ui::Form& form) { editor->Design(form); });
    ui::App().RegisterForm(ListExpressionFormName,
                           [editor](ui::Form& form) { editor->DesignExpression(form); });
    return editor;
}

}  // namespace quorin::frontend::editors
