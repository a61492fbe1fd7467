// frmIndex and frmIndexLists: INDEX of the open banks' objects or versions, with the names it
// may save in a list and the five further lists its options can fill.
#include <array>
#include <cctype>
#include <memory>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/reports/report_dialogs.h"
#include "frontend/dialogs/reports/report_texts.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Lowers the text one byte at a time. The cast to unsigned char is needed because std::tolower is
// undefined for a negative value, which a plain char above 127 can be.
std::string LowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

constexpr int IndexHelp = 3500;
constexpr const char* AllTypes = "(All Types)";
constexpr const char* DefaultSince = "80:1:1";

// Pairs a field number of the engine's "Index" settings with the control that shows it. Fields 4
// to 9 are left out here because the Load handler of the list options window reads them from the
// same settings.
const std::array<SettingField, 4> IndexSettings = {{{1, "chkBank", SettingTarget::CheckBox},
                                                    {2, "chkVersion", SettingTarget::CheckBox},
                                                    {3, "chkCurrent", SettingTarget::CheckBox},
                                                    {10, "txtSince", SettingTarget::Text}}};

// The order carries meaning: box i goes with IndexLists::names[i] and with settings field i + 5,
// so a reordering has to be made in all three places.
constexpr std::array<const char*, 5> ListBoxes = {"txtSelect", "txtReject", "txtExist",
                                                  "txtMissing", "txtAll"};

// ---- frmIndexLists

// What the list options window holds between its showings.
struct index_lists_state {
    // The values to go back to: taken when the window loads, replaced on OK, and written back into
    // the controls on Cancel or a system menu close.
    IndexLists accepted;
};

// The option button is set first and the names last, so the boxes end up with exactly the accepted
// texts whatever the button's click handler does to them.
void ShowAccepted(ui::Form& form, const IndexLists& lists) {
    form.Get<ui::OptionButton>(lists.files ? "optFileYes" : "optFileNo").SetValue(true);
    for (std::size_t i = 0; i < ListBoxes.size(); ++i)
        form.Get<ui::TextBox>(ListBoxes[i]).SetText(lists.names[i]);
}

IndexLists ReadLists(const ui::Form& form) {
    IndexLists lists;
    lists.files = form.Get<ui::OptionButton>("optFileYes").value();
    for (std::size_t i = 0; i < ListBoxes.size(); ++i)
        lists.names[i] = BoxText(form, ListBoxes[i]);
    return lists;
}

void DesignIndexLists(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Index List Options";
    form.border_style = 3;
    form.Resize(7300, 3900);
    // Held by a shared pointer that the Load, OK, Cancel and QueryUnload handlers copy, so the
    // state outlives this function and all four work on the same values.
    auto state = std::make_shared<index_lists_state>();
    auto& save_as = Place<ui::Frame>(form, ControlKind::Frame, "fraSaveAs", 120, 60, 5400, 660,
                                     "Save Lists As:");
    auto& files = Place<ui::OptionButton>(form, ControlKind::OptionButton, "optFileYes", 240, 270,
                                          2200, 300, "List &Files", &save_as);
    // List Objects is the default. It is set before the click handlers are attached further down,
    // so choosing it here does not run set_file_mode.
    Place<ui::OptionButton>(form, ControlKind::OptionButton, "optFileNo", 2640, 270, 2400, 300,
                            "&List Objects", &save_as)
        .SetValue(true);
    auto& names = Place<ui::Frame>(form, ControlKind::Frame, "fraNames", 120, 840, 5400, 2880,
                                   "Name For List Of Objects:");
    struct row {
        const char* box;
        const char* label;
        const char* button;
        const char* caption;
    };
    const row rows[] = {
        {"txtSelect", "That Meet &Selection Criteria:", "btnIndexSelect", " &Index..."},
        {"txtReject", "That Do Not Meet &Criteria:", "btnIndexReject", " I&ndex..."},
        {"txtExist", "That Exist In &Open Banks:", "btnIndexExist", " In&dex..."},
        {"txtMissing", "Not Found In Open &Banks:", "btnIndexMissing", " Ind&ex..."},
        {"txtAll", "Of &All Names Selected:", "btnIndexAll", " Inde&x..."},
    };
    // Rows are 500 twips apart inside the names frame: the tops are 300, 800, 1300, 1800 and 2300.
    // A sixth row would start at 2800 and no longer fit the frame's height of 2880.
    int top = 300;
    for (const row& r : rows) {
        LabelledBox(form, r.box, r.label, top, 2520, 1440, &names, 120);
        auto& button = IndexButton(form, top, r.caption, r.button, 4080, &names);
        // Copied and captured by value because rows and r are gone by the time the user clicks.
        const std::string box = r.box;
        button.events.Click = [&form, &env, box] {
            env.selector.kind = 12;
            env.selector.bank_scope = 1;
            env.selector.flags = SelectorSingle;
            env.selector.bank.clear();
            FillNamesFromSelector(form, box, env.selector, env.pick);
        };
        top += 500;
    }
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 5760, 120, 1215,
                                        375, "OK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 5760,
                                            600, 1215, 375, "Cancel");
    cancel.SetCancel(true);
    TabOrder(form, {"optFileYes", "optFileNo", "txtSelect", "btnIndexSelect", "txtReject",
                    "btnIndexReject", "txtExist", "btnIndexExist", "txtMissing", "btnIndexMissing",
                    "txtAll", "btnIndexAll", "btnOK", "btnCancel"});

    // File mode reduces every name to what BaseObjectName returns and disables the five Index
    // buttons. Leaving it only enables the buttons again; the parts cut from the names do not come
    // back. It captures just the form reference, so both option buttons can hold their own copy.
    auto set_file_mode = [&form](bool on) {
        for (std::size_t i = 0; i < ListBoxes.size(); ++i) {
            if (on) {
                auto& box = form.Get<ui::TextBox>(ListBoxes[i]);
                box.SetText(BaseObjectName(box.text()));
            }
        }
        for (const char* button : {"btnIndexSelect", "btnIndexReject", "btnIndexExist",
                                   "btnIndexMissing", "btnIndexAll"})
            form.Get(button).SetEnabled(!on);
    };
    files.events.Click = [&files, set_file_mode] { set_file_mode(files.value()); };
    form.Get("optFileNo").events.Click = [&form, set_file_mode] {
        // Acts only while this button is the chosen one, so a click event that arrives with the
        // value off cannot enable the Index buttons in file mode.
        if (form.Get<ui::OptionButton>("optFileNo").value()) set_file_mode(false);
    };
    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        form.help_context_id = IndexHelp;
        const SettingsList settings = ReadSettingsList(env.session, "Index");
        // With no settings the window keeps its design values: List Objects and empty names.
        if (!settings.empty()) {
            if (settings.FieldCount() >= 4 && Trim(settings.Text(4)) == "1")
                form.Get<ui::OptionButton>("optFileYes").SetValue(true);
            for (std::size_t i = 0; i < ListBoxes.size(); ++i) {
                // Field 4 is the file switch and the names follow it: i = 0 reads field 5 and i =
                // 4 reads field 9. The count is checked for each box, so a shorter reply fills the
                // first boxes and leaves the others as they were.
                const int field = static_cast<int>(i) + 5;
                if (field <= settings.FieldCount())
                    form.Get<ui::TextBox>(ListBoxes[i]).SetText(StripQuotes(settings.Text(field)));
            }
        }
        // Taken after the boxes are filled, so a Cancel before any OK returns to the engine's
        // settings and not to the blank design.
        state->accepted = ReadLists(form);
    };
    ok.events.Click = [&form, state] {
        // ListOptionTokens reads this tag later, when the index command is put together; without
        // it the lists would be left out of the command.
        form.tag = "OK";
        state->accepted = ReadLists(form);
        form.Hide();
    };
    cancel.events.Click = [&form, state] {
        form.tag = "Cancel";
        // The window stays loaded, so abandoned edits have to be undone here or they would still
        // be in the boxes at the next showing.
        ShowAccepted(form, state->accepted);
        form.Hide();
    };
    // A close from the system menu only hides the window: frmIndex still reads it.
    form.events.QueryUnload = [&form, state](bool& cancel_unload, int mode) {
        // An unload for another reason goes through, which lets the Unload handler of frmIndex
        // really remove this window.
        if (mode != ui::UnloadFromControlMenu) return;
        cancel_unload = true;
        form.tag = "Cancel";
        ShowAccepted(form, state->accepted);
        form.Hide();
    };
}

// The list options' tokens: only after their window's OK.
std::string ListOptionTokens() {
    // The tag tells how the window was last closed. A window that was never opened, is no longer
    // loaded or was last cancelled adds nothing to the command.
    ui::Form* lists = ui::App().FindForm(IndexListsFormName);
    if (lists == nullptr || !lists->loaded() || lists->tag != "OK") return "";
    return IndexListTokens(ReadLists(*lists));
}

// ---- frmIndex

bool VersionType(const ui::Form& form) {
    return SelectedItem(form, "lstObjType") == "Version";
}

// Rebuilds txtNames from the type, version and bank selections and overwrites whatever the user
// typed there. The entry for all banks is kept out of listed because it is a choice on the screen
// and not the name of a bank.
void RefillNames(ui::Form& form) {
    const auto& banks = form.Get<ui::ListBox>("lstBanks");
    bool all = false;
    const std::vector<std::string> chosen = ChosenBanks(banks, all);
    std::vector<std::string> listed;
    for (int i = 0; i < banks.list_count(); ++i)
        if (banks.List(i) != AllBanksEntry) listed.push_back(banks.List(i));
    form.Get<ui::TextBox>("txtNames")
        .SetText(IndexNamesText(VersionType(form),
                                ChosenVersion(form.Get<ui::ComboBox>("cmbVersion")), all, listed,
                                chosen));
}

// Switches the dialog between listing versions and listing objects. RefillNames looks at the
// selected type itself and not at the parameter, so the type list must already show the new type
// when this is called.
void SetVersionMode(ui::Form& form, bool on) {
    form.Get("lblNames").caption =
        on ? "Bank &Name(s) For Version Listing:" : "&Name(s) Or WildCard:";
    form.Get("btnIndex").SetEnabled(!on);
    form.Get("cmbVersion").SetEnabled(!on);
    RefillNames(form);
}

void DesignIndex(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Index Bank Objects";
    form.border_style = 3;
    form.Resize(7500, 5200);
    CommandDialogSetup setup = DialogSetup("Index", form.caption);
    setup.flags = ExecuteNoOutput;
    // Comes before the rest of the layout because TabOrder and the handlers below use btnOK,
    // btnCancel and btnGenOptions, which this function does not place itself. The handlers capture
    // the pointer by value and so share one pattern from Begin to End.
    auto pattern = AddPatternButtons(form, env, setup, 6060, 120);
    // The list options go before the pattern ends, so its general options stay its own.
    form.events.Unload = [pattern](bool&) {
        if (ui::Form* lists = ui::App().FindForm(IndexListsFormName); lists && lists->loaded())
            ui::App().Unload(*lists);
        pattern->End();
    };

    Place<ui::Label>(form, ControlKind::Label, "lblBanks", 120, 120, 2400, 300, "&Banks:");
    auto& banks = Place<ui::ListBox>(form, ControlKind::ListBox, "lstBanks", 120, 420, 2400, 1500);
    // Must be set before FillBanksAndVersions runs: both that function and ChosenBanks look at
    // this mode to decide between the single list index and the selection of each row.
    banks.multi_select = ui::SelectSimple;
    Place<ui::Label>(form, ControlKind::Label, "lblVersion", 120, 2010, 2400, 300, "&Version:");
    auto& versions =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbVersion", 120, 2310, 2400, 330);
    versions.style = 2;
    versions.sorted = true;
    Place<ui::Label>(form, ControlKind::Label, "lblObjType", 120, 2760, 2400, 300, "&Type:");
    AddTypeList(form, "lstObjType", 120, 3060, 2400, AllTypes, true);
    Check(form, "chkBank", "Include Ban&k Name In List", 3540, 0, 120, 2700);
    Check(form, "chkVersion", "Include Object Ve&rsion In List", 3900, 0, 120, 2700);
    Check(form, "chkSaveOpts", "Save Command &Options", 4260, 0, 120, 2700);

    Place<ui::Label>(form, ControlKind::Label, "lblNames", 2760, 120, 3120, 300,
                     "&Name(s) Or Wildcard:");
    auto& names = Place<ui::TextBox>(form, ControlKind::TextBox, "txtNames", 2760, 420, 3120, 330);
    names.SetText("*.*");
    auto& index = IndexButton(form, 810, " &Index...", "btnIndex", 4665);
    auto& list_frame = Place<ui::Frame>(form, ControlKind::Frame, "fraList", 2760, 1260, 3120, 1560,
                                        "Save Names In List (optional)");
    LabelledBox(form, "txtListName", "N&ame:", 300, 900, 2100, &list_frame, 120);
    LabelledBox(form, "txtListLabel", "&Label:", 690, 900, 2100, &list_frame, 120);
    auto& index_list = IndexButton(form, 1110, " In&dex...", "btnIndexList", 1785, &list_frame);
    auto& only = Place<ui::Frame>(form, ControlKind::Frame, "fraOnly", 2760, 2940, 3120, 1080,
                                  "Only Include Objects That");
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkCurrent", 120, 300, 2880, 330,
                        "Have &Current Period Values", &only);
    auto& since_check = Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSince", 120, 660, 1740,
                                            330, "Changed &Since:", &only);
    auto& since =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtSince", 1920, 640, 1080, 330, "", &only);
    // Set before the Change handler is attached, so the default date does not tick the check box.
    since.SetText(DefaultSince);
    auto& list_options = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnListOpts",
                                                  6060, 1560, 1215, 375, " List O&ptions...");
    TabOrder(form,
             {"lstBanks", "cmbVersion", "lstObjType", "txtNames", "btnIndex", "txtListName",
              "txtListLabel", "btnIndexList", "chkCurrent", "chkSince", "txtSince", "chkBank",
              "chkVersion", "chkSaveOpts", "btnOK", "btnCancel", "btnGenOptions", "btnListOpts"});

    banks.events.Click = [&form] { RefillNames(form); };
    versions.events.Click = [&form] { RefillNames(form); };
    auto& types = form.Get<ui::ComboBox>("lstObjType");
    // The shared selector's kind serves as the dialog's memory of the current type, with 0 for the
    // version listing. Going from 30 to 0 turns version mode on and from 0 to 30 turns it off, and
    // both refill the names. A move between two nonzero kinds changes only the kind, so typed
    // names survive it.
    types.events.Click = [&form, &env, &types] {
        if (types.list_index() < 0) return;
        const int code = ObjectKindCode(types.List(types.list_index()));
        // Choosing the same type again must not rebuild the names over the user's text.
        if (code == env.selector.kind) return;
        const bool was_version = env.selector.kind == 0;
        env.selector.kind = code;
        if (code == 0) {
            SetVersionMode(form, true);
        } else if (was_version) {
            SetVersionMode(form, false);
        }
    };
    // Editing the date implies that the user wants the filter, so the check box is enabled and
    // ticked.
    since.events.Change = [&since_check] {
        since_check.SetEnabled(true);
        since_check.SetValue(1);
    };
    index.events.Click = [&form, &env, &banks] {
        bool all = false;
        const std::vector<std::string> chosen = ChosenBanks(banks, all);
        // Zero going in, so that a positive value afterwards can only come from the selector,
        // which reports the chosen type's list position here.
        env.selector.bank_scope = 0;
        env.selector.flags = SelectorWithBank | SelectorWithVersion;
        // The selector takes one bank, so only the first chosen one is passed; with all banks or
        // none chosen the name is empty.
        env.selector.bank = all || chosen.empty() ? std::string() : chosen.front();
        // Remembered before the pick, because the check below is about the type the dialog had
        // when the button was clicked.
        const int kind = env.selector.kind;
        // An unset pick function would throw when called, so it counts as a selector that returned
        // nothing, and the names stay as they are.
        std::string result = env.pick ? env.pick(env.selector) : std::string();
        auto& box = form.Get<ui::TextBox>("txtNames");
        if (!result.empty()) {
            // With all types, the type chosen in the selector becomes this dialog's type.
            if (kind == 30 && env.selector.bank_scope > 0)
                form.Get<ui::ComboBox>("lstObjType").SetListIndex(env.selector.bank_scope);
            // Written after the type change above, since that can switch the version mode and
            // refill the same box; the picked names have to win.
            box.SetText(LowerCase(result));
        }
        if (box.CanTakeFocus()) form.SetFocus(box);
    };
    index_list.events.Click = [&form, &env] {
        // The kind is borrowed for this pick and put back afterwards, because the type list and
        // btnIndex take it for the dialog's current type. The scope, flags and bank need no
        // restoring: btnIndex sets them anew on each click.
        const int kind = env.selector.kind;
        env.selector.kind = 12;
        env.selector.bank_scope = 1;
        env.selector.flags = SelectorWithBank | SelectorWithVersion | SelectorSingle;
        env.selector.bank.clear();
        FillNamesFromSelector(form, "txtListName", env.selector, env.pick);
        env.selector.kind = kind;
    };
    list_options.events.Click = [] {
        ui::Form& lists = ui::App().LoadForm(IndexListsFormName);
        // Shown modally. OK, Cancel and a system menu close all just hide the window, so its boxes
        // and tag remain readable until frmIndex unloads it.
        lists.Show(true);
    };
    form.Get("btnGenOptions").events.Click = [&form, &env, pattern, &banks, &versions] {
        pattern->ShowGeneralOptions();
        // FillBanksAndVersions appends, so without clearing both lists each bank and version would
        // appear twice. The refill also resets the choice to all banks and all versions, which is
        // why the names are rebuilt after it.
        banks.Clear();
        versions.Clear();
        FillBanksAndVersions(env.session, banks, versions);
        RefillNames(form);
    };
    form.events.Load = [&form, &env, pattern, &banks, &versions, &since_check] {
        env.InitAppearance(form);
        form.help_context_id = IndexHelp;
        pattern->Begin();
        ApplySettingsList(form, ReadSettingsList(env.session, "Index"), IndexSettings);
        auto& since_box = form.Get<ui::TextBox>("txtSince");
        since_box.SetText(StripQuotes(since_box.text()));
        // Has to follow the two steps that write txtSince, as a change of that text ticks and
        // enables the box. The dialog thus opens with a date showing but the filter off until the
        // user edits it.
        since_check.SetValue(0);
        since_check.SetEnabled(false);
        // The selector is shared with other dialogs and may hold a kind left by one of them.
        // Setting 30, the kind for all types, before the list index means a click raised by that
        // index is compared with this dialog's own start value.
        env.selector.kind = 30;
        form.Get<ui::ComboBox>("lstObjType").SetListIndex(0);
        FillBanksAndVersions(env.session, banks, versions);
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        OptionText options;
        options.AddSwitch(" Current", Checked(form, "chkCurrent"));
        // The box usually shows a date even when the filter is off, so the check box alone decides
        // whether Since is sent.
        if (Checked(form, "chkSince")) options.Add(" Since " + BoxText(form, "txtSince"));
        options.AddSwitch(" Bank", Checked(form, "chkBank"));
        options.AddSwitch(" Version", Checked(form, "chkVersion"));
        options.Add(ListOptionTokens());
        const std::string type = SelectedItem(form, "lstObjType");
        // The entry for all types is only a label on the screen; the command gets an empty type
        // instead.
        pattern->Ok(form, options.text(),
                    IndexArguments(type == AllTypes ? "" : type, BoxText(form, "txtNames"),
                                   BoxText(form, "txtListName"), BoxText(form, "txtListLabel")));
    };
}

}  // namespace

// Fills two lists that the caller must hand over empty, with the bank list's selection mode
// already set. If the engine cannot name the banks, each list still gets its entry for all and has
// it selected.
void FillBanksAndVersions(ServerSession& session, ui::ListBox& banks, ui::ComboBox& versions) {
    banks.AddItem(AllBanksEntry);
    std::int16_t count = 0, preselect = 0, status = 0;
    const std::string names = ServerEnumItem(session, 0, count, preselect, status);
    std::vector<std::string> found;
    if (status == 0) {
        // NthField counts from 1, hence the loop from 1 to count inclusive.
        for (int i = 1; i <= count; ++i) {
            const std::string bank = NthField(i, names, ',');
            banks.AddItem(bank);
            std::int16_t versions_count = 0, versions_status = 0;
            const std::string listed =
                ServerEnumBank(session, 0, bank, "", versions_count, versions_status);
            // A bank whose versions cannot be read stays in the bank list and just contributes no
            // versions.
            if (versions_status != 0) continue;
            for (int v = 1; v <= versions_count; ++v)
                found.push_back(NthField(v, listed, ','));
        }
    }
    // Row 0 is the entry for all banks added at the top. A multiple selection list keeps a state
    // for each row, so there the row itself is selected and not the list index.
    if (banks.multi_select == ui::SelectSingle) {
        banks.SetListIndex(0);
    } else {
        banks.SetSelected(0, true);
    }
    for (const std::string& version : MergeVersions(found))
        versions.AddItem(version);
    // Inserted at position 0 after the real versions, because ChosenVersion takes index 0 to mean
    // no particular version.
    versions.AddItem(AllVersionsEntry, 0);
    versions.SetListIndex(0);
}

// The flag and the result are independent. With the entry for all banks and bank B both selected,
// all becomes true and the result still holds B, so callers must look at the flag first. Nothing
// selected gives false and an empty result.
std::vector<std::string> ChosenBanks(const ui::ListBox& banks, bool& all) {
    all = false;
    std::vector<std::string> chosen;
    for (int i = 0; i < banks.list_count(); ++i) {
        const bool on =
            banks.multi_select == ui::SelectSingle ? i == banks.list_index() : banks.Selected(i);
        if (!on) continue;
        if (banks.List(i) == AllBanksEntry) {
            all = true;
        } else {
            chosen.push_back(banks.List(i));
        }
    }
    return chosen;
}

std::string ChosenVersion(const ui::ComboBox& versions) {
    // Index 0 is the entry for all versions and -1 means no selection; both give an empty text.
    return versions.list_index() > 0 ? versions.List(versions.list_index()) : std::string();
}

// The design functions run later, whenever a form is loaded, and hold env by reference, so it must
// outlive the registrations and the forms.
void RegisterIndexForms(DialogEnvironment& env) {
    ui::Application& app = ui::App();
    app.RegisterForm(IndexFormName, [&env](ui::Form& f) { DesignIndex(f, env); });
    app.RegisterForm(IndexListsFormName, [&env](ui::Form& f) { DesignIndexLists(f, env); });
}

void RegisterReportDialogs(DialogEnvironment& env) {
    RegisterIndexForms(env);
    RegisterSearchForm(env);
    RegisterTransferForms(env);
    RegisterPrintForms(env);
    RegisterReportForms(env);
    RegisterStructureForms(env);
    RegisterMetaShiftForm(env);
}

}  // namespace quorin::frontend::dialogs
