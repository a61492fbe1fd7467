// ObjSelector and frmSaveList laid out in twips; their controls wired to the selector's logic.
#include "frontend/dialogs/common/selector_forms.h"

#include <cctype>
#include <exception>
#include <memory>
#include <vector>

#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

// Builds the object selector and the Save List window and ties their controls to the selector's
// logic. RegisterSelectorForms has to run first: it registers both forms and sets env.pick,
// through which PickObjectName opens the selector. The request travels by pointer in the
// environment: loading the form reads it, OK or Cancel writes its result, and env.pick returns
// that result once the window has closed. Inside the window a choice of bank brings in the
// versions, Find fills the list from bank, version and type, and OK turns list entries into names.
constexpr const char* SelectorCaption = "Object Selector";
constexpr int SelectorHelp = 15500;
constexpr int SaveListHelp = 5410;
constexpr ui::Color StatusBlue = 0xFF0000;  // BGR

// What the open selector works on: the environment, and through it the request of the dialog
// that asked.
struct selector_state {
    // Held by reference in handlers that stay registered, so the environment must outlive the
    // forms.
    DialogEnvironment& env;
    // Looked up at each use, because every opening brings another request. It may be called only
    // between LoadObjectSelector and the point where env.pick resets the pointer; outside that
    // span it would dereference null.
    SelectorRequest& request() const { return *env.selector_request; }
};

ui::ComboBox& Combo(ui::Form& form, const char* name) {
    return form.Get<ui::ComboBox>(name);
}

ui::ListBox& ActiveList(ui::Form& form) {
    // Two lists share one name and one place, index 0 for single and 1 for extended selection, and
    // visibility alone tells which is in use. While a list is hidden for filling this answer can
    // be wrong, so callers take the reference beforehand and keep it.
    ui::ListBox& single = form.Get<ui::ListBox>("lstObject", 0);
    return single.visible ? single : form.Get<ui::ListBox>("lstObject", 1);
}

void ShowStatus(ui::Form& form, const std::string& text) {
    // Restoring the pointer here means that whatever ends a search only has to show its status to
    // take the hourglass away.
    ui::App().SetMousePointer(ui::PointerDefault);
    form.Get("lblStatus").caption = text;
}

void SelectorWarning(ui::Form& form, const std::string& text) {
    platform::ShowMessageBox(text, SelectorCaption, platform::BoxOk | platform::BoxIconWarning);
    ShowStatus(form, text);
}

std::string SelectedText(const ui::ListBox& list) {
    // Without a selection the index is negative and must not reach List. Combo boxes come through
    // here as well.
    return list.list_index() >= 0 ? list.List(list.list_index()) : std::string();
}

void SelectCurrentVersion(ui::Form& form, ServerSession& session) {
    auto& versions = Combo(form, "cmbVersion");
    // LoadSelector selects a type before any version is listed, and a bank may have none; the
    // engine is not asked in either case.
    if (versions.list_count() == 0) return;
    std::vector<std::string> entries;
    for (int i = 0; i < versions.list_count(); ++i)
        entries.push_back(versions.List(i));
    std::int16_t status = 0;
    // For the type Series the question reads "Current Series Version". If it fails,
    // CurrentVersionIndex falls back to the first entry, so a version is selected either way.
    const std::string current = ServerAssign(
        session, "Current " + SelectedText(Combo(form, "cmbType")) + " Version", status);
    versions.SetListIndex(CurrentVersionIndex(entries, current, status == 0));
}

void FillVersions(ui::Form& form, ServerSession& session) {
    auto& banks = Combo(form, "cmbBank");
    if (banks.list_count() == 0) return;
    auto& versions = Combo(form, "cmbVersion");
    // Versions, found names and index text all belong to the bank chosen before. OK and the index
    // query join a listed name with the bank selected at that moment, so old entries left here
    // would come out under the wrong bank.
    versions.Clear();
    ActiveList(form).Clear();
    form.Get<ui::TextBox>("txtIndex").SetText("");
    std::int16_t count = 0;
    std::int16_t status = 0;
    const std::string names = ServerEnumBank(session, 0, SelectedText(banks), "", count, status);
    // The version list stays empty after an error or a count of zero, and Find then stops at its
    // own check of cmbVersion.
    if (status != 0) {
        SelectorWarning(form, "Error retrieving versions");
        return;
    }
    if (count == 0) {
        ShowStatus(form, "No versions found");
        return;
    }
    // The names arrive as one text with commas between them, and NthField counts from 1.
    for (int i = 1; i <= count; ++i)
        versions.AddItem(NthField(i, names, ','));
    SelectCurrentVersion(form, session);
    ShowStatus(form, "Ready");
}

void LoadSelector(ui::Form& form, selector_state& state) {
    DialogEnvironment& env = state.env;
    SelectorRequest& request = state.request();
    env.InitAppearance(form);
    form.help_context_id = SelectorHelp;
    // The result is filled by OK alone, so closing the window in another way hands back "".
    request.result.clear();

    // Has to be settled before a bank is selected, since FillVersions clears the list that
    // ActiveList finds by visibility. Flags of 14 are 2 + 4 + 8: both boxes ticked and the single
    // list shown.
    const bool single = (request.flags & SelectorSingle) != 0;
    form.Get("lstObject", 0).visible = single;
    form.Get("lstObject", 1).visible = !single;
    form.Get<ui::CheckBox>("chkBank").SetValue((request.flags & SelectorWithBank) != 0 ? 1 : 0);
    form.Get<ui::CheckBox>("chkVersion")
        .SetValue((request.flags & SelectorWithVersion) != 0 ? 1 : 0);
    form.Get<ui::TextBox>("txtMask").SetText("*");

    auto& types = Combo(form, "cmbType");
    for (const char* word : SelectorTypeWords)
        types.AddItem(word);
    // Comes before the banks, because the question for the current version contains the selected
    // type. Kind 12 selects "List" at position 2; kind 30 opens on Series.
    types.SetListIndex(types.FindItem(SelectorTypeWord(request.kind)));
    // A caller that asked for one kind must not get names of another, so the type is locked unless
    // the choice was left to the user.
    if (request.kind != 30) {
        types.SetEnabled(false);
        form.Get("lblType").SetEnabled(false);
    }

    auto& banks = Combo(form, "cmbBank");
    std::int16_t count = 0;
    std::int16_t preselect = 0;
    std::int16_t status = 0;
    // For kind 30 an OK leaves the type's position in this same field, 8 for Series, so a caller
    // that uses its request again has to set the scope anew.
    const std::string names = ServerEnumItem(
        env.session, static_cast<std::uint8_t>(request.bank_scope), count, preselect, status);
    if (status != 0) {
        SelectorWarning(form, "Error retrieving banks");
    } else if (count == 0) {
        ShowStatus(form, "No banks found");
    } else {
        for (int i = 1; i <= count; ++i)
            banks.AddItem(NthField(i, names, ','));
        // The engine counts from 1 and the combo box from 0. A preselect of 0 gives -1, which the
        // range check below turns into the first bank.
        int chosen = preselect - 1;
        // A bank named by the caller replaces the engine's choice even when it is not open: the
        // index then stays 0 instead of going back to preselect. Upper and lower case are taken as
        // equal.
        if (!request.bank.empty()) {
            chosen = 0;
            for (int i = 0; i < banks.list_count(); ++i)
                if (UpperCase(banks.List(i)) == UpperCase(request.bank)) {
                    chosen = i;
                    break;
                }
        }
        if (chosen < 0 || chosen >= banks.list_count()) chosen = 0;
        // The versions are filled by the Click handler of cmbBank and not by a call here, so
        // everything that handler reads must be in place by now.
        banks.SetListIndex(chosen);
    }
    // Emptied after errors too, so a preselection holds for one opening.
    request.bank.clear();
}

void Find(ui::Form& form, selector_state& state) {
    // Taken once and kept, as the list is hidden further down. It is cleared before any check, so
    // a search that is refused or fails leaves no earlier names for OK to hand back.
    ui::ListBox& list = ActiveList(form);
    list.Clear();
    form.Get<ui::TextBox>("txtIndex").SetText("");
    struct pick_check {
        const char* combo;
        const char* empty;
        const char* unselected;
    };
    // Checked in this order, and the first gap ends the search. An empty combo box and one without
    // a selection get different texts, as only the second can be put right by choosing.
    for (const pick_check& c : {pick_check{"cmbBank", "No banks found", "Select a bank"},
                                pick_check{"cmbVersion", "No versions found", "Select a version"},
                                pick_check{"cmbType", "No types found", "Select a type"}}) {
        auto& combo = Combo(form, c.combo);
        if (combo.list_count() == 0 || combo.list_index() < 0) {
            ShowStatus(form, combo.list_count() == 0 ? c.empty : c.unselected);
            // cmbType is disabled when the caller fixed the kind, so a control is asked before it
            // gets the focus.
            if (combo.CanTakeFocus()) form.SetFocus(combo);
            return;
        }
    }
    SelectorSearch search;
    search.type_word = SelectedText(Combo(form, "cmbType"));
    search.bank = SelectedText(Combo(form, "cmbBank"));
    search.version = SelectedText(Combo(form, "cmbVersion"));
    search.mask = form.Get<ui::TextBox>("txtMask").text();
    search.keywords = form.Get<ui::TextBox>("txtKeywords").text();
    search.updated_from = form.Get<ui::TextBox>("txtUpdate1").text();
    search.updated_to = form.Get<ui::TextBox>("txtUpdate2").text();

    SelectorRefusal refusal;
    // The ways out below all pass through ShowStatus, which restores the pointer. An exception
    // does so in the Click handler of btnFind.
    ui::App().SetMousePointer(ui::PointerHourglass);
    const SelectorFound found =
        FindObjects(state.env.session, state.env.ports.run, search, refusal);
    if (refusal) {
        ShowStatus(form, refusal.status);
        // A refusal without a field of its own lands in the keywords box along with those meant
        // for it.
        const char* box = refusal.field == SelectorField::Mask          ? "txtMask"
                          : refusal.field == SelectorField::UpdatedFrom ? "txtUpdate1"
                          : refusal.field == SelectorField::UpdatedTo   ? "txtUpdate2"
                                                                        : "txtKeywords";
        if (form.Get(box).CanTakeFocus()) form.SetFocus(form.Get(box));
        return;
    }
    if (!found.status.empty()) {
        ShowStatus(form, found.status);
        return;
    }
    // Hidden while it fills, so that up to 1500 entries are not drawn one by one. It must be
    // visible again before the focus is offered to it.
    list.visible = false;
    for (const std::string& name : found.names)
        list.AddItem(name);
    list.visible = true;
    // Adding or showing entries may leave some selected, and in the extended list they would join
    // the result of OK. After this loop exactly the first entry is selected.
    for (int i = 0; i < list.list_count(); ++i)
        if (list.Selected(i)) list.SetSelected(i, false);
    list.SetListIndex(0);
    // In extended selection the list index is only the focus, so the entry has to be selected
    // separately; in single selection the index is the selection.
    if (list.multi_select != ui::SelectSingle) list.SetSelected(0, true);
    if (list.CanTakeFocus()) form.SetFocus(list);
    ShowStatus(form, FoundStatus(found.names.size()));
    // From here Enter accepts the selected names, where before it started the search.
    form.SetDefaultButton(&form.Get<ui::CommandButton>("btnOK"));
}

void ShowIndexText(ui::Form& form, selector_state& state, ui::ListBox& list) {
    if (list.list_index() < 0) return;
    // Kind 12 asks for "List WORK:L.A", while kind 30 has no type word and asks for "WORK:L.A"
    // alone. The word follows the request's kind, not the type selected in cmbType.
    std::string query = IndexTypeWord(state.request().kind);
    if (!query.empty()) query += " ";
    query += SelectedText(Combo(form, "cmbBank")) + ":" + list.List(list.list_index()) + "." +
             SelectedText(Combo(form, "cmbVersion"));
    std::int16_t status = 0;
    const std::string text = ServerIndex(state.env.session, query, status);
    // The engine's text separates its lines by backslashes, and the text box needs a carriage
    // return and line feed to break them.
    form.Get<ui::TextBox>("txtIndex")
        .SetText(status != 0 ? "(Empty)" : ReplaceAll(text, "\\", "\r\n"));
}

void Ok(ui::Form& form, selector_state& state) {
    ui::ListBox& list = ActiveList(form);
    SelectorChoice choice;
    choice.single = list.multi_select == ui::SelectSingle;
    for (int i = 0; i < list.list_count(); ++i) {
        choice.entries.push_back(list.List(i));
        // A single-selection list is read through its index, an extended one through the flag of
        // each entry. SelectorOkResult thus gets the same form of data from both lists.
        choice.selected.push_back(choice.single ? i == list.list_index() : list.Selected(i));
    }
    choice.focused = list.list_index();
    // One bank and one version serve all entries: GDP and CPI with both boxes ticked become
    // "WORK:GDP.A,WORK:CPI.A" for bank WORK and version A.
    const std::string result = SelectorOkResult(choice, SelectedText(Combo(form, "cmbBank")),
                                                SelectedText(Combo(form, "cmbVersion")),
                                                form.Get<ui::CheckBox>("chkBank").value() == 1,
                                                form.Get<ui::CheckBox>("chkVersion").value() == 1);
    // The type index is passed for every kind, but used only for 30. False means an empty result,
    // and the window then stays open for another try.
    if (!CompleteSelectorRequest(state.request(), result, Combo(form, "cmbType").list_index())) {
        ShowStatus(form, "Select an object");
        if (list.CanTakeFocus()) form.SetFocus(list);
        return;
    }
    // Comes last, after the request is complete: unloading ends the modal Show in env.pick, which
    // then returns the result.
    ui::App().Unload(form);
}

void DesignSelector(ui::Form& form, const std::shared_ptr<selector_state>& state) {
    using ui::ControlKind;
    form.caption = SelectorCaption;
    form.border_style = 3;
    form.Resize(7800, 6000);

    Place<ui::Label>(form, ControlKind::Label, "lblType", 120, 150, 900, 300, "&Type:");
    auto& type = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbType", 1080, 120, 2400, 330);
    type.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblBank", 120, 570, 900, 300, "&Bank:");
    auto& bank = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbBank", 1080, 540, 2400, 330);
    bank.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblVersion", 120, 990, 900, 300, "&Version:");
    auto& version =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbVersion", 1080, 960, 2400, 330);
    version.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblMask", 120, 1410, 900, 300, "&Mask:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtMask", 1080, 1380, 2400, 330);

    auto& found = Place<ui::Frame>(form, ControlKind::Frame, "fraObject", 120, 1860, 3360, 3000,
                                   "&Objects Found");
    // Both lists are created with every form, since the request is read only at loading. Their
    // indexes 0 and 1 are the ones ActiveList and LoadSelector ask for.
    auto& single = Place<ui::ListBox>(form, ControlKind::ListBox, "lstObject", 120, 300, 3120, 2580,
                                      "", &found, 0);
    single.multi_select = ui::SelectSingle;
    auto& extended = Place<ui::ListBox>(form, ControlKind::ListBox, "lstObject", 120, 300, 3120,
                                        2580, "", &found, 1);
    extended.multi_select = ui::SelectExtended;

    auto& include =
        Place<ui::Frame>(form, ControlKind::Frame, "fraInclude", 3720, 120, 3900, 780, "Include");
    // Controls in a frame are placed relative to it: chkVersion ends at 1980 + 1800 = 3780, inside
    // the frame's width of 3900.
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkBank", 120, 330, 1800, 330, "B&ank Name",
                        &include);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkVersion", 1980, 330, 1800, 330,
                        "V&ersion Name", &include);
    auto& search = Place<ui::Frame>(form, ControlKind::Frame, "fraSearch", 3720, 1020, 3900, 1560,
                                    "Search (Optional)");
    Place<ui::Label>(form, ControlKind::Label, "lblKeywords", 120, 330, 1560, 300,
                     "Label &Keywords:", &search);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtKeywords", 1740, 300, 2040, 330, "",
                       &search);
    Place<ui::Label>(form, ControlKind::Label, "lblUpdate1", 120, 750, 1560, 300,
                     "&Updated From:", &search);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtUpdate1", 1740, 720, 2040, 330, "", &search);
    Place<ui::Label>(form, ControlKind::Label, "lblUpdate2", 120, 1170, 1560, 300,
                     "U&pdated To:", &search);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtUpdate2", 1740, 1140, 2040, 330, "",
                       &search);
    auto& index =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtIndex", 3720, 2700, 3900, 2160);
    index.multi_line = true;
    index.locked = true;
    // Zeroing the code swallows the key, so typing has no effect in a box that only shows text.
    index.events.KeyPress = [](int& ascii) { ascii = 0; };

    auto& find = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnFind", 3720, 5000,
                                          1200, 400, "&Find");
    find.SetDefault(true);
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 5070, 5000, 1200,
                                        400, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 6420,
                                            5000, 1200, 400, "Cancel");
    cancel.SetCancel(true);
    auto& status =
        Place<ui::Label>(form, ControlKind::Label, "lblStatus", 120, 5060, 3360, 300, "Ready");
    status.alignment = 2;
    status.fore_color = StatusBlue;

    int order = 0;
    for (const char* name :
         {"cmbType", "cmbBank", "cmbVersion", "txtMask", "chkBank", "chkVersion", "txtKeywords",
          "txtUpdate1", "txtUpdate2", "btnFind", "btnOK", "btnCancel", "txtIndex"})
        form.Get(name).SetTabIndex(order++);
    // The lists share a name, so they are numbered through their references. The thirteen controls
    // above take 0 to 12 and the lists 13 and 14.
    single.SetTabIndex(order++);
    extended.SetTabIndex(order++);

    ServerSession& session = state->env.session;
    bank.events.Click = [&form, &session] { FillVersions(form, session); };
    // The version list depends on the bank alone, so another type only moves the selection to that
    // type's current version.
    type.events.Click = [&form, &session] { SelectCurrentVersion(form, session); };
    // The handler copies the pointer, because the loop variable is gone by the time of a click.
    // The copied state keeps the shared structure alive as long as a handler exists.
    for (ui::ListBox* list : {&single, &extended})
        list->events.Click = [&form, state, list] { ShowIndexText(form, *state, *list); };
    find.events.Click = [&form, state] {
        // A failure no check foresaw (the engine's link, memory) ends the search, not the
        // window.
        try {
            Find(form, *state);
        } catch (const std::exception&) {
            ShowStatus(form, "Cannot find objects");
        }
    };
    ok.events.Click = [&form, state] { Ok(form, *state); };
    cancel.events.Click = [&form, state] {
        // Emptied before unloading, as env.pick reads the result once the window is gone.
        state->request().result.clear();
        ui::App().Unload(form);
    };
    form.events.Load = [&form, state] { LoadSelector(form, *state); };
}

// ---- Save List

void DesignSaveList(ui::Form& form, DialogEnvironment& env) {
    using ui::ControlKind;
    // The window only collects a name, a label and two choices; it runs no command. Its buttons
    // hide it instead of unloading it, so the caller can still read the boxes and the tag: "OK",
    // "CANCEL", or "" after a close from the system menu.
    form.caption = "Save List";
    form.border_style = 3;
    form.Resize(5400, 2600);
    Place<ui::Label>(form, ControlKind::Label, "lblList", 120, 150, 1400, 300, "List &Name:");
    auto& list = Place<ui::TextBox>(form, ControlKind::TextBox, "txtList", 1560, 120, 2400, 330);
    auto& index = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnIndex", 4080, 120,
                                           1140, 360, "&Index...");
    Place<ui::Label>(form, ControlKind::Label, "lblLabl", 120, 570, 1400, 300, "List &Label:");
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtLabl", 1560, 540, 3660, 330);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkBank", 120, 960, 4800, 330,
                        "Include &Bank Name in List");
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkVers", 120, 1320, 4800, 330,
                        "Include &Version Name in List");
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 1560, 1800, 1200,
                                        400, "OK");
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 2880,
                                            1800, 1200, 400, "Cancel");
    cancel.SetCancel(true);
    int order = 0;
    for (const char* name :
         {"txtList", "btnIndex", "txtLabl", "chkBank", "chkVers", "btnOK", "btnCancel"})
        form.Get(name).SetTabIndex(order++);

    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        form.help_context_id = SaveListHelp;
    };
    ok.events.Click = [&form, &list] {
        // A name of blanks counts as none. The window stays open and the tag is left alone; the
        // label is not checked.
        if (Trim(list.text()).empty()) {
            platform::ShowMessageBox("Enter a List name.", form.caption,
                                     platform::BoxOk | platform::BoxIconInformation);
            if (list.CanTakeFocus()) form.SetFocus(list);
            return;
        }
        // Set before Hide, since hiding lets a caller that waits in a modal Show go on and read
        // the tag.
        form.tag = "OK";
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag = "CANCEL";
        form.Hide();
    };
    // The caller still owns the window: a close from the system menu only hides it.
    form.events.QueryUnload = [&form](bool& cancel, int mode) {
        // Other kinds of unload go through, so the owner can still get rid of the form.
        if (mode != ui::UnloadFromControlMenu) return;
        cancel = true;
        form.tag = "";
        form.Hide();
    };
    index.events.Click = [&form, &env] {
        // The request is shared through the environment, so kind, scope and flags are set at each
        // click. This one asks for lists in writeable banks, and 14 = 2 + 4 + 8 stands for bank
        // name, version name and single selection.
        env.selector.kind = 12;
        env.selector.bank_scope = 1;
        env.selector.flags = 14;
        FillNamesFromSelector(form, "txtList", env.selector, env.pick);
    };
}

}  // namespace

void RegisterSelectorForms(DialogEnvironment& env) {
    // One state serves every selector form built later. It holds no request of its own, so nothing
    // carries over from one opening to the next.
    auto state = std::make_shared<selector_state>(selector_state{env});
    ui::App().RegisterForm(SelectorFormName,
                           [state](ui::Form& form) { DesignSelector(form, state); });
    ui::App().RegisterForm(SaveListFormName, [&env](ui::Form& form) { DesignSaveList(form, env); });
    env.pick = [&env](SelectorRequest& request) {
        request.result.clear();
        // The request is hooked up and the form loaded before the modal Show, which returns when
        // the window closes.
        ui::Form& form = LoadObjectSelector(env, request);
        form.Show(true);
        // Looked up by name, because OK and Cancel have already unloaded the form and the
        // reference above may no longer be good. A form that is still loaded is unloaded here, so
        // the next opening runs the Load handler for its own request.
        if (ui::Form* still = ui::App().FindForm(SelectorFormName); still && still->loaded())
            ui::App().Unload(*still);
        // The request belongs to the caller and may end soon after this call. The pointer is
        // dropped only after the unload, while handlers could still read it.
        env.selector_request = nullptr;
        return request.result;
    };
}

ui::Form& LoadObjectSelector(DialogEnvironment& env, SelectorRequest& request) {
    // Has to precede LoadForm, whose Load handler reads the request through this pointer. This
    // function does not reset it, so the request must live as long as the form can use it.
    env.selector_request = &request;
    return ui::App().LoadForm(SelectorFormName);
}

std::string PickObjectName(DialogEnvironment& env, SelectorRequest& request) {
    // Before RegisterSelectorForms has run there is no pick function, and the caller gets the same
    // "" as after Cancel.
    return env.pick ? env.pick(request) : std::string();
}

}  // namespace quorin::frontend::dialogs
