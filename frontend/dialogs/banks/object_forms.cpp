// Copy, Rename, ObjectDelete, ObjectCount, Display and Dump: the object maintenance dialogs,
// laid out in twips and wired to the pattern.
#include <array>
#include <memory>

#include "frontend/dialogs/banks/bank_dialogs.h"
#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/banks/bank_texts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// All six dialogs hand this to AddPatternButtons as the left edge of their button column. The
// windows are 7500 wide and the frames 5640, so a wider frame or box has to leave this edge free.
constexpr int ButtonLeft = 6000;
// Distance from one layout line to the next. The first line starts at 120, so the third starts at
// 120 + 2 * 420 = 960. A label placed by hand sits 30 lower than the box beside it, so that the
// two texts line up.
constexpr int Row = 420;

// Used as the callback for a change of object type: names entered under one type need not exist
// under the next, so the box is emptied instead of carrying them over.
void ClearNames(ui::Form& form) {
    form.Get<ui::TextBox>("txtNames").SetText("");
}

// An Index... button over the environment's request: scope and flags as given, the kind the
// type list keeps; a non-empty result lower-cased into the names box.
void WireIndex(ui::Form& form, DialogEnvironment& env, int scope, int flags) {
    // Scope and flags are written at each click and not once at design time, because the dialogs
    // share env.selector and another one may have left other values in it; Rename, for example,
    // leaves a scope of 1. They are captured by copy, since the parameters are gone by the time
    // the button is clicked.
    form.Get("btnIndex").events.Click = [&form, &env, scope, flags] {
        env.selector.bank_scope = scope;
        env.selector.flags = flags;
        FillNamesFromSelector(form, "txtNames", env.selector, env.pick);
    };
}

// The option text of the data and documentation pair, then the named switch when given.
std::string PairOptions(const ui::Form& form, const char* third = nullptr,
                        const char* third_key = nullptr) {
    // The data and documentation text goes in first and the named switch after it. Copy passes its
    // key as " Respect", with a leading space, while Count and Dump pass a bare key as the first
    // entry of their option text.
    OptionText options;
    AddDataDocumentTokens(form, options);
    // third_key is read only when third is given, so a caller must pass both or neither.
    if (third != nullptr) options.AddSwitch(third_key, Checked(form, third));
    return options.text();
}

// Each table names only check boxes that exist on the dialog using it. chkCopyCurrent is placed by
// Copy alone, so this table can't serve another form.
const std::array<SettingField, 3> CopySettings = {{{1, "chkData", SettingTarget::CheckBox},
                                                   {2, "chkDocument", SettingTarget::CheckBox},
                                                   {3, "chkCopyCurrent", SettingTarget::CheckBox}}};
// Shared by Rename and Delete, which both place chkData and chkDocument. Renaming either control
// in one dialog means renaming it in both.
const std::array<SettingField, 2> PairSettings = {
    {{1, "chkData", SettingTarget::CheckBox}, {2, "chkDocument", SettingTarget::CheckBox}}};
const std::array<SettingField, 1> CountSettings = {{{1, "chkCheck", SettingTarget::CheckBox}}};

// ---- Copy

void DesignCopy(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Copy Bank Objects";
    form.border_style = 3;
    form.Resize(7500, 5900);
    // The Load and OK handlers below copy this pointer into their captures, because the local
    // variable ends with the design function while the handlers run later.
    auto pattern =
        AddPatternButtons(form, env, DialogSetup("Copy", form.caption, true), ButtonLeft, 120);
    TypeRow(form, 120, "");
    LabelledBox(form, "txtNames", "&Name(s) or Wildcard:", 120 + Row);
    IndexButton(form, 120 + Row);
    Place<ui::Label>(form, ControlKind::Label, "lblBank", LabelLeft, 120 + 2 * Row + 30, 1860, 300,
                     "To &Bank:");
    auto& bank = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstBank", BoxLeft, 120 + 2 * Row,
                                     BoxWidth, 330);
    bank.style = 2;
    // The starting text agrees with the "*" set below in both New Name and New Version. All three
    // are set before the Change handlers are attached, so building the dialog triggers no
    // rebuilding.
    auto& target = LabelledBox(form, "txtNewNames", "&As:", 120 + 3 * Row);
    target.SetText("*.*");

    // The frame starts at 120 + 4 * 420 + 60 = 1860 and ends at 1860 + 1560 = 3420. Positions
    // inside it count from the frame, so its own three rows start again at 300.
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraCopyWith", LabelLeft,
                                   120 + 4 * Row + 60, 5640, 1560, "Copy With:");
    auto& name_prefix = LabelledBox(form, "txtNamePrefix", "&Prefix:", 300, 1320, 1320, &frame);
    auto& name_suffix =
        LabelledBox(form, "txtNameSuffix", "&Suffix:", 300 + Row, 1320, 1320, &frame);
    auto& new_name =
        LabelledBox(form, "txtNewName", "Ne&w Name:", 300 + 2 * Row, 1320, 1320, &frame);
    new_name.SetText("*");
    auto& version_prefix =
        LabelledBox(form, "txtVersionPrefix", "P&refix:", 300, 4200, 1320, &frame, 2760);
    auto& version_suffix =
        LabelledBox(form, "txtVersionSuffix", "S&uffix:", 300 + Row, 4200, 1320, &frame, 2760);
    auto& new_version = LabelledBox(form, "txtNewVersion", "New &Version:", 300 + 2 * Row, 4200,
                                    1320, &frame, 2760);
    new_version.SetText("*");

    // Works out at 120 + 1680 + 1740 = 3540, which is 120 below the end of the frame. A change to
    // the frame's height has to be carried into the 1740 as well.
    const int checks = 120 + 4 * Row + 1740;
    Check(form, "chkData", "Inc&lude Data Objects", checks, 1);
    Check(form, "chkDocument", "Includ&e Documentation", checks + 360, 1);
    Check(form, "chkCopyCurrent", "Cop&y Current Period Only", checks + 720, 0);
    Check(form, "chkSaveOpts", "Save Command &Options", checks + 1080, 0);
    KeepDataOrDocument(form);
    TabOrder(form, {"lstObjType", "txtNames", "btnIndex", "lstBank", "txtNewNames", "txtNamePrefix",
                    "txtNameSuffix", "txtNewName", "txtVersionPrefix", "txtVersionSuffix",
                    "txtNewVersion", "chkData", "chkDocument", "chkCopyCurrent", "chkSaveOpts",
                    "btnOK", "btnCancel", "btnGenOptions"});

    // First step of a two-step chain: prefix and suffix make the wildcard in New Name, and the
    // change to New Name then rebuilds the target box. Nothing here writes txtNewNames directly,
    // so the chain depends on SetText raising the Change event.
    const auto names_from_parts = [&name_prefix, &name_suffix, &new_name] {
        new_name.SetText(WildcardName(name_prefix.text(), name_suffix.text()));
    };
    name_prefix.events.Change = names_from_parts;
    name_suffix.events.Change = names_from_parts;
    // The same step for the version half. The two halves stay separate until target_from_parts
    // joins them, so editing one leaves the other as it was.
    const auto versions_from_parts = [&version_prefix, &version_suffix, &new_version] {
        new_version.SetText(WildcardName(version_prefix.text(), version_suffix.text()));
    };
    version_prefix.events.Change = versions_from_parts;
    version_suffix.events.Change = versions_from_parts;
    // Reads both boxes whichever of them changed, so the target is always made from a complete
    // pair. Text typed straight into txtNewNames lasts until the next change to a name or version
    // part, which overwrites it.
    const auto target_from_parts = [&target, &new_name, &new_version] {
        target.SetText(CopyTargetNames(new_name.text(), new_version.text()));
    };
    new_name.events.Change = target_from_parts;
    new_version.events.Change = target_from_parts;
    TrackObjectKind(form, "lstObjType", env.selector.kind, [&form] { ClearNames(form); });
    WireIndex(form, env, 0, 6);

    // The order counts: the type and bank lists are filled before the stored settings are applied,
    // and the settings come last so that they replace the check box values given at design time.
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 1800;
        pattern->Begin();
        StartTypeList(form, "lstObjType", env.selector.kind, true);
        FillBankList(env.session, form, "lstBank", 1,
                     "Error occurred retrieving list of\r\nwriteable Banks to Copy to.");
        ApplySettingsList(form, ReadSettingsList(env.session, "Copy"), CopySettings);
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        // Only the object names are checked here. The target starts as "*.*", so it already has a
        // usable text when the user leaves it alone.
        if (BoxText(form, "txtNames").empty()) {
            pattern->ShowValidationError(form, "Enter Name(s) of Object(s) to Copy.", "txtNames");
            return;
        }
        // The argument text begins with a space because it follows the command and its options.
        // With type Series, names a*, bank WORK and the starting target it reads " Series a* As
        // WORK:*.*".
        pattern->Ok(form, PairOptions(form, "chkCopyCurrent", " Respect"),
                    " " + SelectedItem(form, "lstObjType") + " " + BoxText(form, "txtNames") +
                        " As " + SelectedItem(form, "lstBank") + ":" +
                        BoxText(form, "txtNewNames"));
    };
}

// ---- Rename

void DesignRename(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Rename Bank Objects";
    form.border_style = 3;
    form.Resize(7500, 4200);
    auto pattern =
        AddPatternButtons(form, env, DialogSetup("Rename", form.caption), ButtonLeft, 120);
    TypeRow(form, 120, "", true);
    // The reference is kept for the rebuild handler, which reads the old names together with the
    // prefix and suffix.
    auto& names = LabelledBox(form, "txtNames", "&Name(s):", 120 + Row);
    auto& index = IndexButton(form, 120 + Row);
    LabelledBox(form, "txtNewNames", "Ne&w Name(s):", 120 + 2 * Row);
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraRenameWith", LabelLeft,
                                   120 + 3 * Row + 60, 5640, 720, "Rename With:");
    auto& prefix = LabelledBox(form, "txtPrefix", "&Prefix:", 300, 1320, 1320, &frame);
    auto& suffix = LabelledBox(form, "txtSuffix", "&Suffix:", 300, 4200, 1320, &frame, 2760);
    // Gives 120 + 1260 + 900 = 2280. The frame above runs from 1440 to 2160, which leaves a gap of
    // 120 before the first check box.
    const int checks = 120 + 3 * Row + 900;
    Check(form, "chkData", "&Rename Data Objects", checks, 1);
    Check(form, "chkDocument", "Rename &Documentation", checks + 360, 1);
    Check(form, "chkSaveOpts", "Save Command &Options", checks + 720, 0);
    KeepDataOrDocument(form);
    TabOrder(form,
             {"lstObjType", "txtNames", "btnIndex", "txtNewNames", "txtPrefix", "txtSuffix",
              "chkData", "chkDocument", "chkSaveOpts", "btnOK", "btnCancel", "btnGenOptions"});

    // Recomputes the whole list of new names from the old names and both parts, so a change to any
    // of the three replaces what was typed into txtNewNames by hand. Edits to single new names
    // therefore belong after the prefix and suffix are settled.
    const auto rebuild = [&form, &names, &prefix, &suffix] {
        form.Get<ui::TextBox>("txtNewNames")
            .SetText(RenameNewNames(names.text(), prefix.text(), suffix.text()));
    };
    names.events.Change = rebuild;
    prefix.events.Change = rebuild;
    suffix.events.Change = rebuild;
    // Besides emptying the names, a change of type decides whether Index... can be used: kind 0
    // has nothing to ask the selector for, so the button is disabled until another type is chosen.
    TrackObjectKind(form, "lstObjType", env.selector.kind, [&form, &env, &index] {
        ClearNames(form);
        index.SetEnabled(env.selector.kind != 0);
    });
    // Wired by hand and not through WireIndex, because this request needs the guard on kind 0. The
    // guard repeats the test of the type callback, so a click that arrives while the button is
    // still enabled does nothing.
    index.events.Click = [&form, &env] {
        if (env.selector.kind == 0) return;
        // Rename asks with scope 1, where the other dialogs' name requests use 0.
        env.selector.bank_scope = 1;
        env.selector.flags = 6;
        FillNamesFromSelector(form, "txtNames", env.selector, env.pick);
    };

    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 5200;
        pattern->Begin();
        StartTypeList(form, "lstObjType", env.selector.kind, true);
        ApplySettingsList(form, ReadSettingsList(env.session, "Rename"), PairSettings);
    };
    // The checks run from the simplest to the one that needs both boxes: names present, new names
    // present, then equal numbers. Each failure points at the box to correct and returns before
    // any command is sent.
    form.Get("btnOK").events.Click = [&form, pattern] {
        const std::string names = BoxText(form, "txtNames");
        const std::string new_names = BoxText(form, "txtNewNames");
        if (names.empty()) {
            pattern->ShowValidationError(form, "Enter Name(s) of Objects to Rename.", "txtNames");
            return;
        }
        if (new_names.empty()) {
            pattern->ShowValidationError(form, "Enter New Name(s) for Objects.", "txtNewNames");
            return;
        }
        // Names are paired by position, so two old names with one new name are refused. Both boxes
        // are known to be filled at this point, so the message can speak of the pairing alone.
        if (!SameFieldCount(names, new_names)) {
            pattern->ShowValidationError(
                form, "A one-to-one correspondence of Names to New Names must be specified.",
                "txtNewNames");
            return;
        }
        // For type Matrix, names m1 and new names x1 the arguments read " Matrix m1 As x1". Rename
        // has no third switch, so PairOptions is called with the form only.
        pattern->Ok(form, PairOptions(form),
                    " " + SelectedItem(form, "lstObjType") + " " + names + " As " + new_names);
    };
}

// ---- ObjectDelete

void DesignDelete(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Delete Bank Objects";
    form.border_style = 3;
    form.Resize(7500, 3000);
    auto pattern =
        AddPatternButtons(form, env, DialogSetup("Delete", form.caption), ButtonLeft, 120);
    TypeRow(form, 120, "");
    LabelledBox(form, "txtNames", "&Name(s) Or Wildcard:", 120 + Row);
    IndexButton(form, 120 + Row);
    // Gives 120 + 840 + 120 = 1080, so the three check boxes stand at 1080, 1440 and 1800 within
    // the window's height of 3000.
    const int checks = 120 + 2 * Row + 120;
    Check(form, "chkData", "Delete &Data Object", checks, 1);
    Check(form, "chkDocument", "Delete Do&cumentation", checks + 360, 1);
    Check(form, "chkSaveOpts", "Save Command &Options", checks + 720, 0);
    KeepDataOrDocument(form);
    TabOrder(form, {"lstObjType", "txtNames", "btnIndex", "chkData", "chkDocument", "chkSaveOpts",
                    "btnOK", "btnCancel", "btnGenOptions"});
    TrackObjectKind(form, "lstObjType", env.selector.kind, [&form] { ClearNames(form); });
    WireIndex(form, env, 0, 6);

    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 2100;
        pattern->Begin();
        StartTypeList(form, "lstObjType", env.selector.kind, true);
        // Comes after the design-time ticks on both boxes, so a stored setting wins over the
        // default of deleting data and documentation together.
        ApplySettingsList(form, ReadSettingsList(env.session, "Delete"), PairSettings);
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        const std::string names = BoxText(form, "txtNames");
        if (names.empty()) {
            pattern->ShowValidationError(form, "Enter Object Name(s) to Delete.", "txtNames");
            return;
        }
        // Asked after the check for empty names, so the question has something to show, and before
        // Ok, so no delete command exists until the user agrees. The question uses a joined form
        // of the names; the command below uses the text as typed.
        const int answer = platform::ShowMessageBox(
            "Do you really want to Delete\r\n" + JoinedForQuestion(names) + " ?", form.caption,
            platform::BoxYesNo | platform::BoxIconQuestion);
        // Any answer other than Yes counts as a refusal. The dialog stays open with its entries
        // kept and the focus back on the names, ready for a correction.
        if (answer != platform::AnswerYes) {
            form.SetFocus(form.Get("txtNames"));
            return;
        }
        pattern->Ok(form, PairOptions(form), " " + SelectedItem(form, "lstObjType") + " " + names);
    };
}

// ---- ObjectCount

// The bank part of a selector result selects the equal bank entry when it differs; for an
// any-kind request the type list follows the chosen type.
void FollowSelectorResult(ui::Form& form, DialogEnvironment& env, const std::string& result,
                          const char* bank_list, const char* type_list) {
    auto& banks = form.Get<ui::ListBox>(bank_list);
    // A result such as "WORK:gdp" has its bank before the first colon, here "WORK". Without a
    // colon the result names no bank and the bank list is left alone.
    const std::size_t colon = result.find(':');
    if (colon != std::string::npos) {
        const std::string bank = result.substr(0, colon);
        // The list is touched only when the selection really differs, which avoids a needless
        // selection event. If no entry equals the bank, the loop ends without changing the
        // selection.
        if (SelectedItem(form, bank_list) != bank)
            for (int i = 0; i < banks.list_count(); ++i)
                if (banks.List(i) == bank) {
                    banks.SetListIndex(i);
                    break;
                }
    }
    // Kind 30 is the request for any type. bank_scope went in as 0 and is read back here as the
    // position of the chosen type in the type list, so it must be used before another request
    // overwrites it.
    if (env.selector.kind == 30)
        form.Get<ui::ListBox>(type_list).SetListIndex(env.selector.bank_scope);
}

void DesignCount(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Count Bank Objects";
    form.border_style = 3;
    form.Resize(7500, 3000);
    CommandDialogSetup setup = DialogSetup("Count", form.caption);
    // Set before AddPatternButtons, which receives the setup. Changing the local copy afterwards
    // could come too late for the pattern.
    setup.plain_title = env.session.message_title;
    auto pattern = AddPatternButtons(form, env, setup, ButtonLeft, 120);
    TypeRow(form, 120, "(All Types)");
    auto& names = LabelledBox(form, "txtNames", "&Names Or Subset Wild Card:", 120 + Row);
    // Starts as the wildcard for everything, so OK can count straight away. That is why the OK
    // handler has no check for missing names.
    names.SetText("*.*");
    IndexButton(form, 120 + Row);
    Place<ui::Label>(form, ControlKind::Label, "lblBank", LabelLeft, 120 + 2 * Row + 30, 1860, 300,
                     "&Bank:");
    auto& bank = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstBank", BoxLeft, 120 + 2 * Row,
                                     BoxWidth, 330);
    bank.style = 2;
    const int checks = 120 + 3 * Row + 120;
    Check(form, "chkCheck", "C&heck For Bank Errors", checks, 0);
    Check(form, "chkSaveOpts", "Save Command &Options", checks + 360, 0);
    TabOrder(form, {"lstObjType", "txtNames", "btnIndex", "lstBank", "chkCheck", "chkSaveOpts",
                    "btnOK", "btnCancel", "btnGenOptions"});
    // A change of type keeps the names.
    TrackObjectKind(form, "lstObjType", env.selector.kind, nullptr);

    // Count needs the result itself before it goes into the names box, because the bank and type
    // lists follow it. So it calls PickObjectName directly where Copy and Delete leave the request
    // to WireIndex.
    form.Get("btnIndex").events.Click = [&form, &env, &bank] {
        env.selector.bank_scope = 0;
        env.selector.flags = 6;
        // With several banks the last entry is "(All Banks)", so choosing it, or having no
        // selection, sends an empty bank name with the request. With three banks that entry has
        // index 3 and list_count is 4, so 3 == 4 - 1 holds.
        const bool last = bank.list_index() < 0 || bank.list_index() == bank.list_count() - 1;
        env.selector.bank = last ? "" : bank.List(bank.list_index());
        const std::string result = PickObjectName(env, env.selector);
        if (!result.empty()) {
            // The lists are brought into line first and the names box is filled afterwards, while
            // the request still holds the values the selector left in it.
            FollowSelectorResult(form, env, result, "lstBank", "lstObjType");
            // The choice has already been made, so the picker passed here only hands back the
            // stored result. Passing env.pick would open the selector a second time.
            FillNamesFromSelector(form, "txtNames", env.selector,
                                  [&result](SelectorRequest&) { return result; });
        } else {
            // Nothing was chosen: the lists and names stay as they were and the user returns to
            // the names box.
            form.SetFocus(form.Get("txtNames"));
        }
    };
    form.events.Load = [&form, &env, &bank, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 1900;
        pattern->Begin();
        StartTypeList(form, "lstObjType", env.selector.kind, false);
        std::int16_t count = 0, preselect = 0, status = 0;
        const std::string names = ServerEnumItem(env.session, 0, count, preselect, status);
        // On failure the bank list stays empty and Load ends here, so the stored settings are not
        // applied either. The dialog remains open after the message.
        if (status != 0) {
            ShowMessage(env.session.message_title, "Cannot retrieve open banks to count.");
            return;
        }
        // NthField counts from 1, so the loop does too. Banks are added in the order of the
        // server's list, which keeps list index i - 1 in step with bank number i.
        for (int i = 1; i <= count; ++i)
            bank.AddItem(NthField(i, names, ','));
        // With a single bank an entry for all of them would add nothing. The exact text matters,
        // since the OK handler compares the selection with it.
        if (count > 1) bank.AddItem("(All Banks)");
        // preselect counts from 1 and the list from 0, so 2 selects index 1. The limit is
        // list_count and not count, so with three banks a value of 4 is accepted and selects "(All
        // Banks)". A value of 0 leaves nothing selected.
        if (preselect >= 1 && preselect <= bank.list_count()) bank.SetListIndex(preselect - 1);
        ApplySettingsList(form, ReadSettingsList(env.session, "Count"), CountSettings);
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        OptionText options;
        options.AddSwitch("Check", Checked(form, "chkCheck"));
        const std::string selected = SelectedItem(form, "lstBank");
        // "(All Banks)" is only a display text and must not reach the command as a bank name, so
        // it is turned into an empty bank here.
        const std::string names =
            CountNames(BoxText(form, "txtNames"), selected == "(All Banks)" ? "" : selected);
        const std::string type = SelectedTypeWord(form, "lstObjType");
        // The type word brings its own leading space and is left out together with it when empty,
        // so the names are preceded by exactly one space in both cases.
        pattern->Ok(form, options.text(), (type.empty() ? "" : " " + type) + " " + names);
    };
}

// ---- Display

const char* const MatrixControls[] = {"lblRows",   "lblRowStart", "txtRowStart", "lblRowEnd",
                                      "txtRowEnd", "lblRowList",  "txtRowList",  "btnRowIndex",
                                      "lblCols",   "lblColStart", "txtColStart", "lblColEnd",
                                      "txtColEnd", "lblColList",  "txtColList",  "btnColIndex"};

// Builds the controls for one axis in two lines: heading, start and end on the first, the label
// list with its index button on the second. Control names are made from the axis, so "Row" gives
// lblRows, txtRowStart and btnRowIndex. MatrixControls and the handlers look these names up, so a
// change here has to be made there too.
void AxisRow(ui::Form& form, ui::Control& frame, const std::string& axis, int top,
             const char* heading, const char* start, const char* end, const char* list,
             const char* index) {
    Place<ui::Label>(form, ControlKind::Label, "lbl" + axis + "s", 120, top + 30, 1620, 300,
                     heading, &frame);
    LabelledBox(form, "txt" + axis + "Start", start, top, 2400, 600, &frame, 1740);
    LabelledBox(form, "txt" + axis + "End", end, top, 3720, 600, &frame, 3120);
    LabelledBox(form, "txt" + axis + "List", list, top + Row, 2160, 1860, &frame, 120);
    IndexButton(form, top + Row, index, "btn" + axis + "Index", 4140, &frame);
}

void DesignDisplay(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Display Bank Objects";
    form.border_style = 3;
    form.Resize(7500, 4000);
    CommandDialogSetup setup = DialogSetup("Display", form.caption);
    // Replaces the failure text for this dialog alone, and is set before the setup is handed to
    // AddPatternButtons.
    setup.failure_line = "Could not Display selected objects.";
    auto pattern = AddPatternButtons(form, env, setup, ButtonLeft, 120);
    form.Get("btnGenOptions").caption = "&General...";
    TypeRow(form, 120, "All");
    LabelledBox(form, "txtNames", "N&ame(s):", 120 + Row);
    IndexButton(form, 120 + Row, " &Index...");
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraMatrix", LabelLeft,
                                   120 + 2 * Row + 60, 5640, 2100, "Matrix Arguments");
    // The two calls differ in position, captions and access keys. Rows use R, E, L and D, columns
    // S, N, B and X, so no key inside the frame is used twice.
    AxisRow(form, frame, "Row", 300,
            "Display Rows:", "Sta&rt:", "&End:", "&List w/ Labels:", " In&dex...");
    AxisRow(form, frame, "Col", 300 + 2 * Row + 60,
            "Display Columns:", "&Start:", "E&nd:", "List w/ La&bels:", " Inde&x...");
    // The dialog starts without a matrix type, so all sixteen controls begin disabled. A control
    // added to AxisRow but not to MatrixControls would stay enabled for every type.
    for (const char* name : MatrixControls)
        form.Get(name).SetEnabled(false);
    TabOrder(form, {"lstObjType", "txtNames", "btnIndex", "txtRowStart", "txtRowEnd", "txtRowList",
                    "btnRowIndex", "txtColStart", "txtColEnd", "txtColList", "btnColIndex", "btnOK",
                    "btnCancel", "btnGenOptions"});

    TrackObjectKind(form, "lstObjType", env.selector.kind, [&form, &env] {
        ClearNames(form);
        const bool matrix = env.selector.kind == 4;
        // txtRowStart stands for the whole group, since the sixteen controls are switched
        // together. Going from Series to List skips the loop, while going from Matrix to Series
        // runs it once to disable them. Text in the boxes is kept.
        if (matrix || form.Get("txtRowStart").enabled())
            for (const char* name : MatrixControls)
                form.Get(name).SetEnabled(matrix);
    });
    form.Get("btnIndex").events.Click = [&form, &env] {
        // The kind is taken again from the type on show, so the request matches what the user sees
        // whatever was left in the shared selector.
        env.selector.kind = ObjectKindCode(SelectedItem(form, "lstObjType"));
        env.selector.bank_scope = 0;
        env.selector.flags = 6;
        const std::string result = PickObjectName(env, env.selector);
        // For a request of any type the list moves to the type of the chosen object. This must
        // come before the names are filled, because a change of type clears the names box and
        // would wipe the new entry.
        if (!result.empty() && env.selector.kind == 30)
            form.Get<ui::ListBox>("lstObjType").SetListIndex(env.selector.bank_scope);
        // Reuses the result already picked, so the selector is not shown again.
        FillNamesFromSelector(form, "txtNames", env.selector,
                              [&result](SelectorRequest&) { return result; });
    };
    for (const char* axis : {"Row", "Col"}) {
        // Built outside the handler and captured by copy, because axis and box end with each turn
        // of the loop while the handler lives on with the button.
        const std::string box = std::string("txt") + axis + "List";
        form.Get(std::string("btn") + axis + "Index").events.Click = [&form, &env, box] {
            // The label list is asked for with kind 12, borrowed just for this request. The old
            // kind has to be put back, since the OK handler adds the Row and Col arguments only
            // while the kind is 4; leaving 12 behind would drop them.
            const int kind = env.selector.kind;
            env.selector.kind = 12;
            env.selector.bank_scope = 0;
            env.selector.flags = 14;
            FillNamesFromSelector(form, box, env.selector, env.pick);
            env.selector.kind = kind;
        };
    }
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 2200;
        pattern->Begin();
        StartTypeList(form, "lstObjType", env.selector.kind, false);
    };
    form.Get("btnOK").events.Click = [&form, &env, pattern] {
        const std::string names = BoxText(form, "txtNames");
        if (names.empty()) {
            pattern->ShowValidationError(form, "Enter Name(s) of Objects to Display.", "txtNames");
            return;
        }
        const std::string type = SelectedTypeWord(form, "lstObjType");
        std::string arguments = (type.empty() ? "" : " " + type) + " " + names;
        // Row and column text may still be in the boxes after the type has moved on from Matrix.
        // Testing the kind, and not the boxes, keeps it out of the command for other types.
        if (env.selector.kind == 4) {
            for (const char* axis : {"Row", "Col"}) {
                const std::string a(axis);
                const std::string part = DisplayAxisPart(BoxText(form, "txt" + a + "Start"),
                                                         BoxText(form, "txt" + a + "End"),
                                                         BoxText(form, "txt" + a + "List"));
                // An axis left blank adds nothing, so a matrix m with only a row part of 2 gives "
                // Matrix m Row=2".
                if (!part.empty()) arguments += " " + a + "=" + part;
            }
        }
        // This dialog has no option check boxes, hence the empty option text.
        pattern->Ok(form, "", arguments);
    };
}

// ---- Dump

void DesignDump(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Dump Bank Objects To File";
    form.border_style = 3;
    form.Resize(7500, 3000);
    auto pattern = AddPatternButtons(form, env, DialogSetup("Dump", form.caption), ButtonLeft, 120);
    Place<ui::Label>(form, ControlKind::Label, "lblObjType", LabelLeft, 150, 1860, 300,
                     "Object &Type:");
    auto& types =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstObjType", BoxLeft, 120, BoxWidth, 330);
    types.style = 2;
    types.sorted = true;
    // The words are already in alphabetical order, so sorting leaves them in place: All has index
    // 0 and Series index 7. The Click handler below relies on these positions, so adding a word
    // before Series means changing the 7.
    for (const char* word : {"All", "Equation", "Function", "List", "Matrix", "Model", "Procedure",
                             "Series", "Structure"})
        types.AddItem(word);
    LabelledBox(form, "txtNames", "&Name(s):", 120 + Row);
    IndexButton(form, 120 + Row);
    LabelledBox(form, "txtFileName", "&Command File Name:", 120 + 2 * Row);
    auto& files = IndexButton(form, 120 + 2 * Row, "&Files...", "btnFiles");
    const int checks = 120 + 3 * Row + 120;
    Check(form, "chkRespect", "&Use Current Period For Series", checks, 0);
    Check(form, "chkSaveOpts", "Save Command &Options", checks + 360, 0);
    TabOrder(form, {"lstObjType", "txtNames", "btnIndex", "txtFileName", "btnFiles", "chkRespect",
                    "chkSaveOpts", "btnOK", "btnCancel", "btnGenOptions"});

    TrackObjectKind(form, "lstObjType", env.selector.kind, [&form] { ClearNames(form); });
    // Keeps the handler that is already on the list, so that the new one can call it. This has to
    // follow TrackObjectKind; the other way round, the assignment below and the tracking would
    // compete for the same event.
    auto respect_follows = types.events.Click;
    types.events.Click = [&form, &types, respect_follows] {
        // The period option concerns series, so it is available for Series itself and for All,
        // which includes them.
        form.Get("chkRespect").SetEnabled(types.list_index() == 0 || types.list_index() == 7);
        // Passes the click on to the earlier handler, without which the tracked kind and the
        // clearing of names would no longer follow the list. The test covers an event that had no
        // handler.
        if (respect_follows) respect_follows();
    };
    WireIndex(form, env, 0, 6);
    files.events.Click = [&form] {
        ChooseFileInto(form, "txtFileName", ui::FileHideReadOnly, "Dump To Command File",
                       "Command Files (*.CMD)|*.cmd|All files (*.*)|*.*");
    };
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 2400;
        pattern->Begin();
        StartTypeList(form, "lstObjType", env.selector.kind, false);
    };
    form.Get("btnOK").events.Click = [&form, &env, pattern] {
        const std::string names = BoxText(form, "txtNames");
        if (names.empty()) {
            pattern->ShowValidationError(form, "Enter Object Names to Dump.", "txtNames");
            return;
        }
        const std::string file = BoxText(form, "txtFileName");
        // Checked after the names, so with both boxes empty the user is first sent to the names
        // and meets this message on the next try.
        if (file.empty()) {
            pattern->ShowValidationError(form, "Enter Command File Name to Dump to.",
                                         "txtFileName");
            return;
        }
        OptionText options;
        options.AddSwitch("Respect", Checked(form, "chkRespect"));
        const std::string type = SelectedTypeWord(form, "lstObjType");
        // The file comes last and passes through env.ServerPath, while the box keeps the name as
        // typed. With Series, gdp and out.cmd the text is " Series gdp " followed by the path made
        // from out.cmd.
        pattern->Ok(form, options.text(),
                    (type.empty() ? "" : " " + type) + " " + names + " " + env.ServerPath(file));
    };
}

}  // namespace

// Registration only stores a builder under each form name; the design functions run when the
// application calls it. The lambdas and the handlers they attach hold env by reference, so env has
// to outlive the registered forms. Because all six share that one object, the selector's kind,
// scope and flags carry over from one dialog to the next.
void RegisterObjectForms(DialogEnvironment& env) {
    ui::Application& app = ui::App();
    app.RegisterForm(CopyFormName, [&env](ui::Form& f) { DesignCopy(f, env); });
    app.RegisterForm(RenameFormName, [&env](ui::Form& f) { DesignRename(f, env); });
    app.RegisterForm(DeleteFormName, [&env](ui::Form& f) { DesignDelete(f, env); });
    app.RegisterForm(CountFormName, [&env](ui::Form& f) { DesignCount(f, env); });
    app.RegisterForm(DisplayFormName, [&env](ui::Form& f) { DesignDisplay(f, env); });
    app.RegisterForm(DumpFormName, [&env](ui::Form& f) { DesignDump(f, env); });
}

}  // namespace quorin::frontend::dialogs
