// Tabulate, frmWrite and Tell: the report menu's cross-tabulation, formatted write and message
// windows. Tabulate and frmWrite follow the command dialog pattern; Tell sends a plain TELL.
#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/reports/report_dialogs.h"
#include "frontend/dialogs/reports/report_texts.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Text settings come back in quotes when the engine keeps them as texts.
void Unquote(ui::Form& form, std::initializer_list<const char*> boxes) {
    // Each name must belong to a text box, because the box is fetched as ui::TextBox. The stripped
    // text is written back into the same box, so this has to run after the settings have been put
    // into the form.
    for (const char* name : boxes) {
        auto& box = form.Get<ui::TextBox>(name);
        box.SetText(StripQuotes(box.text()));
    }
}

// ---- Tabulate

void DesignTabulate(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Print Cross-Tabulation Table";
    form.border_style = 3;
    form.Resize(7500, 4500);
    // The shared pattern object is copied into the Load and OK handlers, which run after this
    // function has returned. The call comes before TabOrder and the btnOK lookup because both need
    // the pattern's buttons to exist.
    auto pattern = AddPatternButtons(form, env, DialogSetup("Tabulate", form.caption), 6060, 120);
    const int left = 2100, width = 3720;
    LabelledBox(form, "txtName", "&Name:", 120, left, width);
    LabelledBox(form, "txtRows", "&Rows:", 540, left, width);
    LabelledBox(form, "txtColumns", "&Columns:", 960, left, width);
    LabelledBox(form, "txtHeading", "Table &Heading:", 1380, left, width);
    LabelledBox(form, "txtFootnote", "Table &Footnote:", 1800, left, width);
    LabelledBox(form, "txtBaseDate", "&Base Date:", 2220, left, 1500);
    LabelledBox(form, "txtDeflator", "&Deflator Series:", 2640, left, 2400);
    // This 20 is only a starting value. Load runs later and can replace it with a saved setting.
    LabelledBox(form, "txtMargin", "Label Column &Width:", 3060, left, 900).SetText("20");
    Check(form, "chkConvert", "Convert &Multiple Values", 3480, 0, 120, 3000);
    Check(form, "chkSaveOpts", "Save Command &Options", 3480, 0, 3300, 2600);
    TabOrder(form, {"txtName", "txtRows", "txtColumns", "txtHeading", "txtFootnote", "txtBaseDate",
                    "txtDeflator", "txtMargin", "chkConvert", "chkSaveOpts", "btnOK", "btnCancel",
                    "btnGenOptions"});
    // The handlers hold form and env by reference, so both must outlive them.
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 6400;
        pattern->Begin();
        // Each number is a position in the saved settings list: setting 1 goes to txtMargin as
        // text, setting 2 to chkConvert as a check box. Changing a number sends a different saved
        // value to that control.
        static constexpr std::array<SettingField, 2> fields = {
            {{1, "txtMargin", SettingTarget::Text}, {2, "chkConvert", SettingTarget::CheckBox}}};
        ApplySettingsList(form, ReadSettingsList(env.session, "Tabulate"), fields);
        // Only the text setting can carry quotes, so the check box is left out. Before
        // ApplySettingsList this would strip the design-time 20 and leave the saved text quoted.
        Unquote(form, {"txtMargin"});
    };
    form.Get("btnOK").events.Click = [&form, pattern] {
        struct required {
            const char* box;
            const char* text;
        };
        // The boxes are tested in this order and the first empty one ends the click. With a name
        // entered but both rows and columns empty, only the Rows message appears, and nothing
        // reaches pattern->Ok.
        for (const required& r :
             {required{"txtName", "Enter Fixed part of Series Names."},
              required{"txtRows", "Enter the Row-specific part of Series Names."},
              required{"txtColumns", "Enter the Column-specific part of Series Names."}}) {
            if (BoxText(form, r.box).empty()) {
                pattern->ShowValidationError(form, r.text, r.box);
                return;
            }
        }
        OptionText options;
        const std::string margin = BoxText(form, "txtMargin");
        // An emptied box leaves Margin out of the options altogether rather than sending "Margin="
        // with no value. A box holding 20 adds "Margin=20".
        if (!margin.empty()) options.Add("Margin=" + margin);
        options.AddSwitch(" Convert", Checked(form, "chkConvert"));
        // Heading, footnote, base date and deflator are optional, so they are handed over without
        // a check, even when empty.
        TabulateChoice choice;
        choice.name = BoxText(form, "txtName");
        choice.rows = BoxText(form, "txtRows");
        choice.columns = BoxText(form, "txtColumns");
        choice.heading = BoxText(form, "txtHeading");
        choice.footnote = BoxText(form, "txtFootnote");
        choice.base_date = BoxText(form, "txtBaseDate");
        choice.deflator = BoxText(form, "txtDeflator");
        pattern->Ok(form, options.text(), TabulateArguments(choice));
    };
}

// ---- frmWrite

const std::array<SettingField, 11> WriteSettings = {{{1, "chkData", SettingTarget::CheckBox},
                                                     {2, "chkDocument", SettingTarget::CheckBox},
                                                     {3, "chkEformat", SettingTarget::CheckBox},
                                                     {4, "chkCurrent", SettingTarget::CheckBox},
                                                     {5, "chkStrip", SettingTarget::CheckBox},
                                                     {6, "txtItems", SettingTarget::Text},
                                                     {7, "txtColumns", SettingTarget::Text},
                                                     {8, "txtPage", SettingTarget::Text},
                                                     {9, "txtMax", SettingTarget::Text},
                                                     {10, "chkRespect", SettingTarget::CheckBox},
                                                     {11, "chkAppend", SettingTarget::CheckBox}}};

// Builds the Write window in two passes: controls first, then the handlers that look them up by
// name. The type list, the name box and env.selector work together, so a change of object type
// also affects the names already entered.
void DesignWrite(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Write Formatted Data / Documentation";
    form.border_style = 3;
    form.Resize(8700, 6500);
    auto pattern = AddPatternButtons(form, env, DialogSetup("Write", form.caption), 7320, 120);
    const int left = 2760, width = 3000;
    Place<ui::Label>(form, ControlKind::Label, "lblObjType", LabelLeft, 150, 2580, 300,
                     "Object T&ype:");
    AddTypeList(form, "lstObjType", left, 120, 1800, "");
    LabelledBox(form, "txtNames", "Names Or &Wild Card (optional):", 540, left, width);
    auto& index = IndexButton(form, 525, "&Index...", "btnIndex", 5880);
    LabelledBox(form, "txtCompare", "&Compare Expression (optional):", 960, left, width);
    LabelledBox(form, "txtFileName", "Output File N&ame (optional):", 1380, left, width);
    auto& files = IndexButton(form, 1365, "&Files...", "btnFiles", 5880);
    // The three boxes below take this frame as their parent, so their tops of 270, 630 and 990
    // count from the frame and not from the form.
    auto& output = Place<ui::Frame>(form, ControlKind::Frame, "fraOutput", 120, 1860, 6975, 1380,
                                    "Output Settings (optional):");
    LabelledBox(form, "txtHeader", "&Header:", 270, 1260, 5550, &output, 120);
    LabelledBox(form, "txtFormat", "For&mat:", 630, 1260, 5550, &output, 120);
    LabelledBox(form, "txtFootNote", "Foot&note:", 990, 1260, 5550, &output, 120);
    // Eight check boxes are stacked 360 apart, from 3360 down to 5880, which fits the form height
    // of 6500. A ninth would start at 6240.
    int top = 3360;
    for (const auto& [name, caption] : {std::pair{"chkData", "Include &Data Objects"},
                                        std::pair{"chkDocument", "Include Doc&umentation"},
                                        std::pair{"chkEformat", "Use &Scientific Notation"},
                                        std::pair{"chkCurrent", "Use Cu&rrent Period"},
                                        std::pair{"chkStrip", "Strip Trailing Blan&ks"},
                                        std::pair{"chkRespect", "R&espect Case In Compare"},
                                        std::pair{"chkAppend", "Append File &Output"},
                                        std::pair{"chkSaveOpts", "Sa&ve Command Options"}}) {
        Check(form, name, caption, top, 0, LabelLeft, 3300);
        top += 360;
    }
    // Data starts ticked until Load applies saved settings. This and the next call must follow the
    // loop, which creates chkData and chkDocument.
    form.Get<ui::CheckBox>("chkData").SetValue(1);
    KeepDataOrDocument(form);
    // Going back to 3360 starts a second column beside the check boxes. Its four rows are 420
    // apart, at 3360, 3780, 4200 and 4620.
    top = 3360;
    for (const auto& [name, caption, value] :
         {std::tuple{"txtItems", "Items Per &Page:", "20"},
          std::tuple{"txtColumns", "Columns Per &Line:", "250"},
          std::tuple{"txtPage", "Firs&t Page Number:", "1"},
          std::tuple{"txtMax", "Ma&ximum Items:", "25000"}}) {
        LabelledBox(form, name, caption, top, 5700, 1000, nullptr, 3600).SetText(value);
        top += 420;
    }
    TabOrder(form, {"lstObjType",  "txtNames",    "btnIndex",   "txtCompare",   "txtFileName",
                    "btnFiles",    "txtHeader",   "txtFormat",  "txtFootNote",  "chkData",
                    "chkDocument", "chkEformat",  "chkCurrent", "chkStrip",     "chkRespect",
                    "chkAppend",   "chkSaveOpts", "txtItems",   "txtColumns",   "txtPage",
                    "txtMax",      "btnOK",       "btnCancel",  "btnGenOptions"});

    // Names belong to one kind of object, so the callback empties txtNames instead of leaving
    // names of the former kind under the new one.
    TrackObjectKind(form, "lstObjType", env.selector.kind,
                    [&form] { form.Get<ui::TextBox>("txtNames").SetText(""); });
    index.events.Click = [&form, &env] {
        // The selector lives in env and outlasts this form, so scope and flags are set on every
        // click, before the call that uses them. Otherwise values left by earlier use would apply.
        env.selector.bank_scope = 0;
        env.selector.flags = SelectorWithBank | SelectorWithVersion;
        FillNamesFromSelector(form, "txtNames", env.selector, env.pick);
    };
    files.events.Click = [&form] {
        ui::CommonDialog dialog;
        dialog.flags = ui::FileHideReadOnly;
        dialog.dialog_title = "Select or Enter Output File Name";
        dialog.filter = "Write Files (*.LST)|*.lst|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        // The dialog opens with the name already typed, so browsing continues from the current
        // choice.
        dialog.file_name = BoxText(form, "txtFileName");
        dialog.ShowOpen();
        // Cancelling, or returning no name, leaves the text box as it was.
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        auto& box = form.Get<ui::TextBox>("txtFileName");
        box.SetText(dialog.file_name);
        if (box.CanTakeFocus()) form.SetFocus(box);
    };
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 7100;
        pattern->Begin();
        // WriteSettings maps positions 1 to 11 in the same order in which the OK handler adds its
        // options, from Data and Document through to Append. Keep the two in step when adding an
        // option.
        ApplySettingsList(form, ReadSettingsList(env.session, "Write"), WriteSettings);
        Unquote(form, {"txtItems", "txtColumns", "txtPage", "txtMax"});
        StartTypeList(form, "lstObjType", env.selector.kind, true);
    };
    form.Get("btnOK").events.Click = [&form, &env, pattern] {
        WriteChoice choice;
        choice.names = BoxText(form, "txtNames");
        choice.compare = BoxText(form, "txtCompare");
        // Either box alone is enough. Trim makes a box of blanks count as empty here, but the text
        // passed on in choice is the untrimmed one.
        if (Trim(choice.names).empty() && Trim(choice.compare).empty()) {
            pattern->ShowValidationError(
                form, "A Compare Criterion and/or Names for the Write command must be specified.",
                "txtNames");
            return;
        }
        OptionText options;
        AddDataDocumentTokens(form, options);
        options.AddSwitch(" Eformat", Checked(form, "chkEformat"));
        options.AddSwitch(" Current", Checked(form, "chkCurrent"));
        options.AddSwitch(" Strip", Checked(form, "chkStrip"));
        // Each key brings its own leading blank and equals sign, so a box holding 20 adds "
        // Items=20". An emptied box adds nothing, which leaves that option out of the command.
        for (const auto& [box, key] :
             {std::pair{"txtItems", " Items="}, std::pair{"txtColumns", " Columns="},
              std::pair{"txtPage", " Page="}, std::pair{"txtMax", " Maximum="}}) {
            const std::string value = BoxText(form, box);
            if (!value.empty()) options.Add(key + value);
        }
        options.AddSwitch(" Respect", Checked(form, "chkRespect"));
        options.AddSwitch(" Append", Checked(form, "chkAppend"));
        choice.type_word = SelectedItem(form, "lstObjType");
        choice.format = BoxText(form, "txtFormat");
        choice.header = BoxText(form, "txtHeader");
        choice.footnote = BoxText(form, "txtFootNote");
        const std::string file = BoxText(form, "txtFileName");
        // The path is converted only when a name was given. With an empty box choice.file keeps
        // its initial value.
        if (!file.empty()) choice.file = env.ServerPath(file);
        pattern->Ok(form, options.text(), WriteArguments(choice));
    };
}

// ---- Tell

void DesignTell(ui::Form& form, DialogEnvironment& env) {
    // Without the command pattern there are no shared buttons, so this window creates and wires
    // its own OK and Cancel.
    form.caption = "Display (Tell) A Message";
    form.border_style = 3;
    form.Resize(7500, 2500);
    LabelledBox(form, "txtMessage", "&Message:", 120, 1500, 4320);
    Check(form, "chkCenter", "&Center Message", 600, 0, LabelLeft, 3000);
    LabelledBox(form, "txtIndent", "&Indent Spaces:", 1020, 1500, 600).SetText("0");
    // Despite the control's name, a tick means that a carriage return is included: the box starts
    // ticked and its state goes to carriage_return without being inverted.
    Check(form, "chkNoCR", "Include Carriage &Return", 1500, 1, LabelLeft, 3000);
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 6060, 120, 1215,
                                        375, "OK");
    // Enter presses the default button, and Escape presses the one marked as cancel below.
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 6060,
                                            600, 1215, 375, "Cancel");
    cancel.SetCancel(true);
    TabOrder(form, {"txtMessage", "chkCenter", "txtIndent", "chkNoCR", "btnOK", "btnCancel"});
    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        form.help_context_id = 6500;
    };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    // Message and indent are passed on as typed, with no check for an empty message or a
    // non-numeric indent.
    ok.events.Click = [&form, &env] {
        TellChoice choice;
        choice.message = BoxText(form, "txtMessage");
        choice.indent = BoxText(form, "txtIndent");
        choice.center = Checked(form, "chkCenter");
        choice.carriage_return = Checked(form, "chkNoCR");
        bool failed = false;
        const std::string output = env.ports.run(TellCommand(choice), 0, failed);
        // On failure the command's output is shown above the fixed message and the window stays
        // open, so the entries can be corrected and sent again. Output from a successful run is
        // not shown.
        if (failed) {
            platform::ShowMessageBox(output + "\r\nTell command failed.", form.caption,
                                     platform::BoxOk | platform::BoxIconWarning);
            return;
        }
        // Unloading comes last, so nothing in the handler touches the form afterwards.
        ui::App().Unload(form);
    };
}

}  // namespace

// Ties each form name to its design function, which runs when the application calls it with a
// form. The lambdas keep a reference to env, so env must live as long as the registrations do.
void RegisterReportForms(DialogEnvironment& env) {
    ui::Application& app = ui::App();
    app.RegisterForm(TabulateFormName, [&env](ui::Form& f) { DesignTabulate(f, env); });
    app.RegisterForm(WriteFormName, [&env](ui::Form& f) { DesignWrite(f, env); });
    app.RegisterForm(TellFormName, [&env](ui::Form& f) { DesignTell(f, env); });
}

}  // namespace quorin::frontend::dialogs
