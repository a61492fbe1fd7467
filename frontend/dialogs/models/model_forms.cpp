// ModelEdit, Exogenize, Endogenize, Check and Trace: a model defined from equations with MODEL
// and compiled with COMPILE, equations taken out of and put back into its simultaneous
// solution with EXCLUDE and INCLUDE, CHECK on equations and TRACE on one endogenous variable.
#include <array>
#include <cctype>
#include <memory>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/common/dialog_controls.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/models/model_dialogs.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Used both for the model selector and for ServerLabel, so the picker and the label lookup ask for
// the same kind of object.
constexpr int ModelKind = 6;

// For failures reported by the server or during a run: the window stays open and the focus is left
// to the caller.
void Warn(const ui::Form& form, const std::string& text) {
    Box(text, form.caption, platform::BoxIconWarning);
}

// For input that stops a command before anything is sent. The focus moves after the box is closed,
// to the control the user has to fill in. It returns void, so handlers can write "return
// Refuse(...)" as their early exit.
void Refuse(ui::Form& form, const std::string& text, const char* focus) {
    Box(text, form.caption, platform::BoxIconError);
    Focus(form, focus);
}

std::string Lower(const std::string& text) {
    std::string lower;
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative for accented letters, hence the step through unsigned char.
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The object selector for one model, with its bank and version; "" on Cancel.
std::string PickModel(DialogEnvironment& env, int flags) {
    // The selector is one object in env that PickEquations fills too, so all three fields are set
    // again before a pick; otherwise a model pick could run with the equation settings.
    env.selector.kind = ModelKind;
    env.selector.bank_scope = 0;
    env.selector.flags = flags;
    // With no pick function installed the result is the same as Cancel, so callers need one test
    // for empty text.
    return env.pick ? env.pick(env.selector) : std::string();
}

// Equations, several, with their versions; lower case into the box, which gets the focus.
void PickEquations(ui::Form& form, DialogEnvironment& env, const std::string& box) {
    // Overwrites the same shared selector that PickModel uses; neither function restores the
    // earlier values.
    env.selector.kind = 8;
    env.selector.bank_scope = 0;
    env.selector.flags = 4;
    const std::string names = env.pick ? env.pick(env.selector) : std::string();
    // Cancel leaves the text in the box as it was, while a pick replaces it whole rather than
    // adding to it.
    if (!names.empty()) SetText(form, box, Lower(names));
    Focus(form, box);
}

// The text after the first ":" (the selector's bank part left out).
std::string WithoutBank(const std::string& name) {
    // "BANK:m.3" becomes "m.3" and "m.3" stays as it is. Just the first colon counts, so a later
    // one would remain in the result.
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The model box, its version box and their Index... and Retrieve buttons, in a frame.
struct ModelRow {
    // The name box is "txtName" in ModelEdit and "txtModel" in the other windows. The remaining
    // controls of the row have fixed names, so handlers find them in the same way in each window
    // that uses the row.
    const char* name_box;
    const char* name_caption;
    const char* version_caption;
    const char* index_caption;
    const char* retrieve_caption;
};

// Creates the controls without attaching any Click or Change handler. The calling design function
// does that afterwards, so it has to call this before it looks up btnRetrieve or btnIndexModel.
void AddModelRow(ui::Form& form, const ModelRow& row, ui::Control* frame) {
    EqBox(form, row.name_box, row.name_caption, 120, 300, 1800, frame, 800);
    EqBox(form, "txtVersion", row.version_caption, 2880, 300, 1200, frame, 900);
    EqButton(form, "btnIndexModel", row.index_caption, 5160, 270, frame, 1200);
    EqButton(form, "btnRetrieve", row.retrieve_caption, 5160, 690, frame, 1200);
    // Takes the box by name, so it has to come after the EqBox call that creates it.
    RefuseBlanks(form, row.name_box);
}

// ---- ModelEdit

struct ModelEditState {
    // Stands in for a blank version box on execute and is what New writes. Load replaces it with
    // the version from the server's Model settings when there are any.
    std::string default_version = "NULL";
    // The window itself writes the name box: the name's change handling stays quiet.
    bool writing_name = false;
};

// The flag is up for just the one SetText, so the Change handler returns early and does not enable
// Retrieve for a name the window wrote itself. Setting txtName directly would bypass this.
void WriteName(ui::Form& form, ModelEditState& state, const std::string& name) {
    state.writing_name = true;
    SetText(form, "txtName", name);
    state.writing_name = false;
}

// Takes the name with its version, as in "m.3", and fills the equation and label boxes. It reads
// the name from its argument and not from the form, so callers can pass the picker's text before
// the box has been split.
void RetrieveModel(ui::Form& form, DialogEnvironment& env, const std::string& name) {
    // Both boxes are emptied first, so a failed read cannot leave another model's label or
    // equations beside the new name.
    SetText(form, "txtLabel", "");
    SetText(form, "txtEquations", "");
    std::int16_t count = 0, status = 0;
    const std::string equations = ServerModel(env.session, name, 6, count, status);
    // A model that answers without an error but with no equations is reported in the same way as
    // one that does not exist.
    if (status != 0 || count == 0) {
        Warn(form, "Model " + name + " Not Found.");
        return;
    }
    SetText(form, "txtEquations", equations);
    std::int16_t label_status = 0;
    const std::string label = ServerLabel(env.session, ModelKind, name, 255, label_status);
    // The equations are already in their box here and stay; a missing label costs just the label.
    if (label_status != 0) {
        Box("Could not get Model Label.", form.caption, platform::BoxIconInformation);
        return;
    }
    SetText(form, "txtLabel", label);
}

// Keeps one of the two buttons enabled and makes that one the default, and opens the compile
// options only when compiling. The buttons share a name and are told apart by index, 0 for Save
// and 1 for Compile.
void EnableCompile(ui::Form& form) {
    const bool compile = IsChecked(form, "chkCompile");
    auto& save = form.Get<ui::CommandButton>("btnExecute", 0);
    auto& run = form.Get<ui::CommandButton>("btnExecute", 1);
    save.SetEnabled(!compile);
    run.SetEnabled(compile);
    (compile ? run : save).SetDefault(true);
    form.Get("chkOrder").SetEnabled(compile);
    form.Get("chkCorrectAR").SetEnabled(compile);
}

// Runs up to five server commands in order: store the model options, define the model, store the
// compile options, make the model current, compile it. A failed store of options gives a warning
// and goes on; a failure in the other steps stops with the window open. Save and Compile both come
// here, and chkCompile decides which path is taken.
void ModelEditExecute(ui::Form& form, DialogEnvironment& env, ModelEditState& state) {
    const std::string name = Text(form, "txtName");
    if (name.empty()) return Refuse(form, "Enter a Name for the Model.", "txtName");
    const std::string equations = Text(form, "txtEquations");
    // Trim serves the test alone; the command below gets the text as it was typed.
    if (Trim(equations).empty())
        return Refuse(form, "Enter Equation Names for the Model.", "txtEquations");
    // The default is written into the box before it is read back, so the user sees the version
    // that is used and the later "name.version" never ends in a bare dot because of a blank box.
    if (Trim(Text(form, "txtVersion")).empty()) SetText(form, "txtVersion", state.default_version);
    const std::string version = Text(form, "txtVersion");
    const bool compile = IsChecked(form, "chkCompile");
    auto& save = form.Get<ui::CheckBox>("chkSaveOpts");
    std::string model_options = "version = " + version;
    // With compiling on and version 3 this sends "Set Model AutoCompile Yes version = 3;". On
    // success the version is dropped from the Model command's own options; on failure it is kept
    // there, so the model still gets its version.
    if (save.value() == 1) {
        const std::string set = "Set Model " +
                                std::string(compile ? "AutoCompile Yes " : "AutoCompile No ") +
                                model_options + ";";
        if (!Run(env, set, 0))
            Warn(form, "Could not Set Model Options.");
        else
            model_options.clear();
    }
    // Gives "AutoCompile No " after a successful store and "version = 3 AutoCompile No "
    // otherwise. The Model command thus asks for no compile even when Yes was just stored, and the
    // Compile command further down does that work with its own options.
    model_options = model_options.empty() ? "AutoCompile No " : model_options + " AutoCompile No ";
    // An empty set to fall back on when the ports supply no slots. It has to stay in scope to the
    // end because slots may refer to it, and the compile block uses slots again.
    CommandOptionSlots none;
    CommandOptionSlots& slots = env.ports.slots != nullptr ? *env.ports.slots : none;
    const std::string model_block = BuildOptionBlock(model_options, slots);
    const std::string label = Text(form, "txtLabel");
    // A label of nothing but blanks adds no clause. Otherwise the leading space separates the
    // quoted label from the model name.
    const std::string clause = CompactText(label).empty() ? "" : " " + QuoteUserText(label);
    std::string output;
    // For name m, no label and equations "a,b" the command is "Model", the option block, then "
    // m=a,b;".
    if (!Run(env, "Model" + model_block + " " + name + clause + "=" + equations + ";", 0,
             &output)) {
        Warn(form, output + "\r\nCould not create Model.");
        return;
    }
    // Saving ends here: the compile options are neither sent nor stored, since their boxes are
    // disabled in this mode.
    if (!compile) {
        Box("Model " + name + " was saved.  It\r\nmust be compiled before solving.", form.caption,
            platform::BoxIconInformation);
        ui::App().Unload(form);
        return;
    }
    // With Order checked and AR corrections cleared the text becomes "Large No Order Correct No".
    // Each choice is spelled out in both states, so a cleared box overrides a stored setting.
    std::string compile_options = "Large No";
    compile_options += IsChecked(form, "chkOrder") ? " Order" : " Order No";
    compile_options += IsChecked(form, "chkCorrectAR") ? " Correct" : " Correct No";
    // The same check box covers the model and the compile options, which is why it is cleared here
    // and not after the first store. If the compile then fails, a second try sends the options
    // with the commands instead of storing them again.
    if (save.value() == 1) {
        if (!Run(env, "Set Compile " + compile_options + ";", 0)) {
            Warn(form, "Could not Set Compile Options.");
        } else {
            compile_options.clear();
            save.SetValue(0);
        }
    }
    // The Compile command carries no model name, so the model has to be made current first. If
    // this fails, the definition made above remains on the server.
    if (!Run(env, "Set Model " + name + "." + version, 0)) {
        Warn(form, "Can not select model " + name + "." + version + " as current model.");
        return;
    }
    const std::string compile_block = BuildOptionBlock(compile_options, slots);
    // Only a successful compile reaches the Unload below; on failure the server's output is shown
    // and the equations can be corrected in place.
    if (!Run(env, "Compile" + compile_block + ";", 0, &output)) {
        Warn(form, output + "\r\nCompile of Model failed.");
        return;
    }
    ui::App().Unload(form);
}

void DesignModelEdit(ui::Form& form, DialogEnvironment& env) {
    // Held by shared_ptr because the handlers copy it and run long after this function has
    // returned. The form and env are captured by reference instead and must outlive the handlers.
    auto state = std::make_shared<ModelEditState>();
    // This window creates its own command buttons, so the pattern object serves just for Begin,
    // End and the general options, while ModelEditExecute builds the commands.
    auto pattern =
        std::make_shared<PatternForm>(env, DialogSetup("Model", "Edit A Model Definition"));
    form.caption = "Edit A Model Definition";
    form.border_style = 3;
    form.Resize(8400, 4620);
    auto& model = EqFrame(form, "fraModel", "Model", 120, 120, 6600, 1560);
    AddModelRow(form, {"txtName", "&Name:", "&Version:", "&Index...", "&Retrieve"}, &model);
    EqBox(form, "txtLabel", "&Label:", 120, 1110, 5400, &model, 800);
    form.Get("txtLabel").width = 4200;
    SetText(form, "txtVersion", "NULL");
    form.Get("btnRetrieve").SetEnabled(false);
    Place<ui::Label>(form, ControlKind::Label, "lblEquations", 120, 1830, 3000, 300,
                     "&Equation Names:");
    auto& equations =
        Place<ui::TextBox>(form, ControlKind::TextBox, "txtEquations", 120, 2130, 5280, 990);
    equations.multi_line = true;
    EqButton(form, "btnIndexEqn", "In&dex...", 5520, 2130, nullptr, 1200);
    auto& options = EqFrame(form, "fraCommand", "Command Options", 120, 3240, 3000, 1140);
    auto& compile = EqCheck(form, "chkCompile", "&Compile The Model", 120, 300, 2700, &options);
    // Set before EnableCompile is called below, so the window starts with Compile as the enabled
    // default button.
    compile.SetValue(1);
    EqCheck(form, "chkSaveOpts", "&Save Command Options", 120, 660, 2700, &options);
    auto& compile_options = EqFrame(form, "fraCompile", "Compile Options", 3240, 3240, 3480, 1140);
    EqCheck(form, "chkOrder", "&Order Equations", 120, 300, 3200, &compile_options);
    EqCheck(form, "chkCorrectAR", "Use &AR Corrections", 120, 660, 3200, &compile_options);
    auto& large = EqCheck(form, "chkLarge", "Large &Model", 120, 4500, 2400);
    large.visible = false;
    // Save and Compile are two controls under one name; the last argument is the index that
    // EnableCompile uses to find them.
    auto& save_button = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnExecute",
                                                 6960, 120, 1215, 375, "Save", nullptr, 0);
    auto& compile_button = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnExecute",
                                                    6960, 600, 1215, 375, "Compile", nullptr, 1);
    EqButton(form, "btnNew", "Ne&w", 6960, 1080);
    auto& cancel = EqButton(form, "btnCancel", "Cancel", 6960, 1560);
    cancel.SetCancel(true);
    EqButton(form, "btnGenOptions", " &General...", 6960, 2040).events.Click = [pattern] {
        pattern->ShowGeneralOptions();
    };
    // Called directly once, because the Click handler that keeps the buttons in step is attached
    // only after this.
    EnableCompile(form);

    compile.events.Click = [&form] { EnableCompile(form); };
    save_button.events.Click = [&form, &env, state] { ModelEditExecute(form, env, *state); };
    compile_button.events.Click = [&form, &env, state] { ModelEditExecute(form, env, *state); };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    // Typing a name makes Retrieve available and clearing it takes it away. A retrieve or a pick
    // disables the button again, and editing the version box alone does not bring it back.
    form.Get("txtName").events.Change = [&form, state] {
        if (state->writing_name) return;
        form.Get("btnRetrieve").SetEnabled(!Text(form, "txtName").empty());
    };
    // Done on leaving the box and not on each change, so a half-typed name is not taken apart.
    form.Get("txtName").events.LostFocus = [&form] {
        SplitModelBox(form, "txtName", "txtVersion");
    };
    form.Get("btnRetrieve").events.Click = [&form, &env] {
        RetrieveModel(form, env, Text(form, "txtName") + "." + Text(form, "txtVersion"));
        form.Get("btnRetrieve").SetEnabled(false);
        Focus(form, "txtEquations");
    };
    // The picked text goes to RetrieveModel unchanged, and the name box is split last, when
    // nothing here needs the full text any more.
    form.Get("btnIndexModel").events.Click = [&form, &env, state] {
        const std::string name = PickModel(env, 14);
        if (name.empty()) return Focus(form, "txtName");
        WriteName(form, *state, name);
        RetrieveModel(form, env, name);
        form.Get("btnRetrieve").SetEnabled(false);
        Focus(form, "txtEquations");
        SplitModelBox(form, "txtName", "txtVersion");
    };
    form.Get("btnIndexEqn").events.Click = [&form, &env] {
        PickEquations(form, env, "txtEquations");
    };
    // Resets the window but sends nothing to the server, so the current model and stored options
    // stay as they are. The version goes back to the default and not to blank.
    form.Get("btnNew").events.Click = [&form, state] {
        WriteName(form, *state, "");
        SetText(form, "txtVersion", state->default_version);
        form.Get("btnRetrieve").SetEnabled(false);
        SetText(form, "txtLabel", "");
        SetText(form, "txtEquations", "");
        Focus(form, "txtName");
    };
    // Closes what pattern->Begin opened in Load, whether the window ends by Cancel or after a
    // command.
    form.events.Unload = [pattern](bool&) { pattern->End(); };
    form.events.Load = [&form, &env, pattern, state] {
        env.InitAppearance(form);
        form.help_context_id = 4200;
        pattern->Begin();
        const SettingsList model = ReadSettingsList(env.session, "Model");
        std::string name;
        // From the Model list, place 1 is the compile switch, 2 the version and 3 the model name.
        // An empty list leaves the values set at design time, including the "NULL" version.
        if (!model.empty()) {
            form.Get<ui::CheckBox>("chkCompile").SetValue(model.Checked(1) ? 1 : 0);
            state->default_version = Trim(model.Text(2));
            name = Trim(model.Text(3));
            WriteName(form, *state, name);
            SetText(form, "txtVersion", state->default_version);
        }
        const SettingsList compile_list = ReadSettingsList(env.session, "Compile");
        // Places 2 and 3 of the Compile list feed the two visible options; with no list both boxes
        // keep their design state.
        if (!compile_list.empty()) {
            form.Get<ui::CheckBox>("chkOrder").SetValue(compile_list.Checked(2) ? 1 : 0);
            form.Get<ui::CheckBox>("chkCorrectAR").SetValue(compile_list.Checked(3) ? 1 : 0);
        }
        // Uses the name as the settings gave it, before the split below can change the boxes.
        // Without a current model nothing is read and no warning appears.
        if (!name.empty()) RetrieveModel(form, env, name);
        SplitModelBox(form, "txtName", "txtVersion");
    };
}

// ---- Exogenize and Endogenize

// What tells the two windows apart.
struct EquationSetKind {
    const char* form_name;
    const char* caption;
    int help_context;
    const char* frame;
    const char* list_label;
    // The equations offered: 1 those in the simultaneous solution, 2 those out of it.
    std::uint8_t selection;
    // Begins with a space because it is joined directly to "Model " and the model's name.
    const char* empty_model;
    const char* nothing_selected;
    // Serves both as the command sent on OK and as the command name given to the pattern's setup.
    const char* command_word;
    // Shown when making the model current fails; command_failed is for the Exclude or Include
    // command after it. In both cases the server's output follows on a new line.
    const char* selection_failed;
    const char* command_failed;
};

// The handlers keep a reference to this object after DesignEquationSet has returned, so it has to
// live at namespace scope and not be a temporary.
constexpr EquationSetKind ExogenizeKind{ExogenizeFormName,
                                        "Exogenize (Exclude) Model Equations",
                                        2600,
                                        "Exogenize:",
                                        "&Endogenous Equations:",
                                        1,
                                        " does not contain any Endogenous variables to Exogenize.",
                                        "Select Equations to Exogenize.",
                                        "Exclude",
                                        "Could not Set Model Name for Exclude Command.",
                                        "Could not Exogenize selected Equations."};
// The mirror of ExogenizeKind: it offers the equations already taken out of the solution
// (selection 2), and its command puts them back.
constexpr EquationSetKind EndogenizeKind{EndogenizeFormName,
                                         "Endogenize (Include) Model Equations",
                                         3400,
                                         "Endogenize:",
                                         "&Exogenous Equations:",
                                         2,
                                         " does not contain any Exogenous variables to Endogenize.",
                                         "Select Equations to Endogenize.",
                                         "Include",
                                         "Could not Set Model Name for Include Command.",
                                         "Could not Endogenize selected Equations."};

// Plays the same part as the flag in ModelEditState: it is up while the window itself writes
// txtModel, so that Change does not enable Retrieve.
struct EquationSetState {
    bool writing_name = false;
};

// Shows the label and lists the equations that kind.selection asks for. The chosen equations are
// cleared along with the list, since they belonged to the model shown before.
void ReadModelEquations(ui::Form& form, DialogEnvironment& env, const EquationSetKind& kind,
                        const std::string& name) {
    form.Get("lblLabelText").caption.clear();
    SetText(form, "txtEquations", "");
    auto& list = form.Get<ui::ListBox>("lstEqns");
    list.Clear();
    std::int16_t count = 0, status = 0;
    const std::string equations = ServerModel(env.session, name, kind.selection, count, status);
    if (status != 0) {
        Warn(form, "Error occurred retrieving Model.");
        return;
    }
    std::int16_t label_status = 0;
    const std::string label = ServerLabel(env.session, ModelKind, name, 255, label_status);
    // A label that cannot be read is passed over in silence and the caption stays empty, since the
    // equations are what this window needs.
    if (label_status == 0) form.Get("lblLabelText").caption = label;
    const std::vector<std::string> names = SplitNames(equations);
    // Bounded by both the reported count and the names really present: a count of 5 with three
    // names in the text adds three rows and does not read past the vector.
    for (int i = 0; i < count && i < static_cast<int>(names.size()); ++i)
        list.AddItem(names[static_cast<std::size_t>(i)]);
    // A model can be valid and still have nothing to offer, for example when all its equations are
    // already excluded; the label is still shown then.
    if (count == 0) Warn(form, "Model " + name + kind.empty_model);
}

// Takes the equations from the text box and not from the list, so names typed by hand count as
// much as selected rows. The window closes only when both commands succeed.
void EquationSetOk(ui::Form& form, DialogEnvironment& env, const EquationSetKind& kind) {
    const std::string equations = Text(form, "txtEquations");
    if (equations.empty()) return Refuse(form, kind.nothing_selected, "lstEqns");
    std::string output;
    // Exclude and Include name equations but no model, so they act on the current one, which has
    // to be set first.
    if (!Run(env, "Set Model " + Text(form, "txtModel") + "." + Text(form, "txtVersion") + ";", 0,
             &output)) {
        Warn(form, std::string(kind.selection_failed) + "\r\n" + output);
        return;
    }
    // These commands have no options in the window, so the block is built from empty text and
    // whatever the shared slots hold.
    std::string none_text;
    CommandOptionSlots none;
    const std::string block =
        BuildOptionBlock(none_text, env.ports.slots != nullptr ? *env.ports.slots : none);
    // With a and c chosen in Exogenize this sends "Exclude", the option block, then " a,c;".
    if (!Run(env, kind.command_word + block + " " + equations + ";", 0, &output)) {
        Warn(form, std::string(kind.command_failed) + "\r\n" + output);
        return;
    }
    ui::App().Unload(form);
}

// Builds both windows, with every difference between them taken from kind. The handlers capture
// kind by reference, so it must outlive the form.
void DesignEquationSet(ui::Form& form, DialogEnvironment& env, const EquationSetKind& kind) {
    auto state = std::make_shared<EquationSetState>();
    form.caption = kind.caption;
    form.border_style = 3;
    form.Resize(8400, 5100);
    // Comes before the handlers because it supplies btnOK, which is looked up further down.
    auto pattern =
        AddPatternButtons(form, env, DialogSetup(kind.command_word, form.caption), 6960, 120);
    auto& model = EqFrame(form, "fraModel", "Model", 120, 120, 6600, 1560);
    AddModelRow(form, {"txtModel", "&Name:", "&Version", " &Index...", " &Retrieve"}, &model);
    form.Get("btnRetrieve").SetEnabled(false);
    Place<ui::Label>(form, ControlKind::Label, "lblLabel", 120, 1140, 700, 300, "Label:", &model);
    Place<ui::Label>(form, ControlKind::Label, "lblLabelText", 900, 1140, 5400, 300, "", &model);
    auto& frame = EqFrame(form, "fraEquations", kind.frame, 120, 1800, 6600, 3120);
    Place<ui::Label>(form, ControlKind::Label, "lblEqns", 120, 270, 3000, 300, kind.list_label,
                     &frame);
    auto& list =
        Place<ui::ListBox>(form, ControlKind::ListBox, "lstEqns", 120, 570, 6300, 1500, "", &frame);
    // Lets the user take several rows at once; the list's Click handler joins them into one text.
    list.multi_select = ui::SelectExtended;
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtEquations", 120, 2160, 6300, 690, "", &frame)
        .multi_line = true;

    form.Get("txtModel").events.Change = [&form, state] {
        if (state->writing_name) return;
        form.Get("btnRetrieve").SetEnabled(!Text(form, "txtModel").empty());
    };
    form.Get("txtModel").events.LostFocus = [&form] {
        SplitModelBox(form, "txtModel", "txtVersion");
    };
    form.Get("btnRetrieve").events.Click = [&form, &env, &kind] {
        const std::string version = Trim(Text(form, "txtVersion"));
        const std::string model = Text(form, "txtModel");
        // For model m the request is "m.3" with version 3 and plain "m" with a blank version, so
        // no bare dot is sent.
        ReadModelEquations(form, env, kind, version.empty() ? model : model + "." + version);
        form.Get("btnRetrieve").SetEnabled(false);
        Focus(form, "txtEquations");
    };
    form.Get("btnIndexModel").events.Click = [&form, &env, &kind, state] {
        const std::string name = PickModel(env, 14);
        if (name.empty()) return Focus(form, "txtModel");
        state->writing_name = true;
        // For a pick of "BANK:m.3" the box gets "m.3", but the read below still uses the full text
        // and so looks in the bank that was picked. The split into name and version comes last.
        SetText(form, "txtModel", WithoutBank(name));
        state->writing_name = false;
        ReadModelEquations(form, env, kind, name);
        form.Get("btnRetrieve").SetEnabled(false);
        Focus(form, "txtEquations");
        SplitModelBox(form, "txtModel", "txtVersion");
    };
    // Builds the text anew from the selection: rows 1 and 3 of a, b, c give "a,c", and no
    // selection gives an empty box. A click therefore replaces names typed by hand.
    list.events.Click = [&form, &list] {
        std::string joined;
        for (int i = 0; i < list.list_count(); ++i) {
            if (!list.Selected(i)) continue;
            if (!joined.empty()) joined += ',';
            joined += list.List(i);
        }
        SetText(form, "txtEquations", joined);
    };
    form.Get("btnOK").events.Click = [&form, &env, &kind] { EquationSetOk(form, env, kind); };
    form.events.Load = [&form, &env, &kind, pattern, state] {
        env.InitAppearance(form);
        form.help_context_id = kind.help_context;
        pattern->Begin();
        const SettingsList model = ReadSettingsList(env.session, "Model");
        // With no Model settings the boxes stay blank and no equations are read; the user then
        // starts with a name or Index.
        if (!model.empty()) {
            SetText(form, "txtVersion", Trim(model.Text(2)));
            const std::string name = Trim(model.Text(3));
            state->writing_name = true;
            SetText(form, "txtModel", name);
            state->writing_name = false;
            if (!name.empty()) ReadModelEquations(form, env, kind, name);
        }
        SplitModelBox(form, "txtModel", "txtVersion");
    };
}

// ---- Check

const std::array<SettingField, 5> CheckSettings = {{{1, "txtMax", SettingTarget::Text},
                                                    {2, "txtMean", SettingTarget::Text},
                                                    {3, "chkSaveResi", SettingTarget::CheckBox},
                                                    {4, "txtVersion", SettingTarget::Text},
                                                    {5, "chkCorrect", SettingTarget::CheckBox}}};

// The version matters only for a saved series, so box and caption follow the save box. The text
// itself is kept and returns to use when saving is switched on again.
void EnableCheckVersion(ui::Form& form) {
    const bool on = IsChecked(form, "chkSaveResi");
    form.Get("txtVersion").SetEnabled(on);
    form.Get("lblVersion").SetEnabled(on);
}

void DesignCheck(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Check Accuracy Of Equations";
    form.border_style = 3;
    form.Resize(7800, 3450);
    auto pattern = AddPatternButtons(form, env, DialogSetup("Check", form.caption), 6360, 120);
    EqBox(form, "txtEquations", "&Equation(s):", 120, 150, 3000, nullptr, 1200);
    EqButton(form, "btnIndex", "&Index...", 4440, 120).events.Click = [&form, &env] {
        PickEquations(form, env, "txtEquations");
    };
    auto& residuals = EqFrame(form, "fraResiduals", "Residual Series", 120, 660, 6000, 1080);
    auto& save =
        EqCheck(form, "chkSaveResi", "&Save Calculated Series", 120, 300, 2700, &residuals);
    save.SetValue(1);
    EqBox(form, "txtVersion", "&Version:", 3000, 300, 1600, &residuals, 1000);
    EqCheck(form, "chkCorrect", "Include AR and MA &Terms", 120, 660, 3000, &residuals);
    auto& show = EqFrame(form, "fraShow", "Display/Create Residuals If:", 120, 1860, 6000, 780);
    EqBox(form, "txtMax", "Ma&ximum Value >", 120, 300, 900, &show, 1700);
    Place<ui::Label>(form, ControlKind::Label, "lblAnd", 2880, 330, 500, 300, "And", &show);
    EqBox(form, "txtMean", "&Mean Value >", 3480, 300, 900, &show, 1400);
    // Starting values for the case that the server has no Check settings; Load puts the stored
    // ones over them.
    SetText(form, "txtMax", "0.0");
    SetText(form, "txtMean", "0.0");
    SetText(form, "txtVersion", "CHECK");
    EqCheck(form, "chkSaveOpts", "Save Command &Options", 120, 2820, 3300);
    save.events.Click = [&form] { EnableCheckVersion(form); };
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 1300;
        pattern->Begin();
        // The settings can change chkSaveResi, so the version box is enabled or disabled after
        // them and not before.
        ApplySettingsList(form, ReadSettingsList(env.session, "Check"), CheckSettings);
        EnableCheckVersion(form);
    };
    // Validates and gathers the options, then leaves the running of the command to pattern->Ok,
    // unlike Trace and the equation windows, which send their commands themselves.
    form.Get("btnOK").events.Click = [&form, pattern] {
        if (Text(form, "txtEquations").empty()) {
            pattern->ShowValidationError(form, "Please enter Equation(s) to Check.",
                                         "txtEquations");
            return;
        }
        OptionText options;
        options.AddSwitch("Save", IsChecked(form, "chkSaveResi"));
        options.AddSwitch("Correct", IsChecked(form, "chkCorrect"));
        // Each token brings its own leading space and equals sign, as in " Max=0.0" or "
        // Version=CHECK". A blank box leaves its option out of the command.
        const std::pair<const char*, const char*> texts[] = {
            {"txtMax", " Max="}, {"txtMean", " Mean="}, {"txtVersion", " Version="}};
        for (const auto& [box, token] : texts)
            if (!Text(form, box).empty()) options.Add(token + Text(form, box));
        pattern->Ok(form, options.text(), " " + Text(form, "txtEquations"));
    };
}

// ---- Trace

// The endogenous variables of a model ("NULL" when it has none), the first one chosen.
void FillTraceList(ui::Form& form, DialogEnvironment& env, const std::string& name) {
    // Cleared so that a label from an earlier model cannot stand beside the new list.
    form.Get("lblLabelText").caption.clear();
    auto& list = form.Get<ui::ComboBox>("lstEqns");
    list.Clear();
    std::int16_t count = 0, status = 0;
    const std::string equations = ServerModel(env.session, name, 6, count, status);
    // Empty text covers both cases, no current model and a model with nothing to trace; whether a
    // name was given decides the message. The function goes on after the warning, so the list
    // still gets its placeholder.
    if (equations.empty()) {
        Warn(form, name.empty()
                       ? std::string("No model is defined as the current model.")
                       : "Model " + name + " does not contain any Endogenous Variables to Trace.");
    }
    const std::vector<std::string> names = SplitNames(equations);
    // Stops at the smaller of the reported count and the number of names, as in
    // ReadModelEquations.
    for (int i = 0; i < count && i < static_cast<int>(names.size()); ++i)
        list.AddItem(names[static_cast<std::size_t>(i)]);
    // The placeholder guarantees a first row for SetListIndex(0), and OK recognises it as "nothing
    // to trace".
    if (list.list_count() == 0) list.AddItem("NULL");
    list.SetListIndex(0);
}

const std::array<SettingField, 1> TraceSettings = {{{1, "txtDistance", SettingTarget::Text}}};

void DesignTrace(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Trace Causal Variables";
    form.border_style = 3;
    form.Resize(8400, 3450);
    CommandDialogSetup setup = DialogSetup("Trace", form.caption);
    auto pattern = AddPatternButtons(form, env, setup, 6960, 120);
    auto& model = EqFrame(form, "fraModel", "Model", 120, 120, 6600, 1560);
    AddModelRow(form, {"txtModel", "&Name:", "&Version:", " &Index...", " &Retrieve"}, &model);
    Place<ui::Label>(form, ControlKind::Label, "lblLabel", 120, 1140, 700, 300, "Label:", &model);
    Place<ui::Label>(form, ControlKind::Label, "lblLabelText", 900, 1140, 5400, 300, "", &model);
    Place<ui::Label>(form, ControlKind::Label, "lblEqns", 120, 1830, 2400, 300,
                     "&Endogenous Variable:");
    auto& list = Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstEqns", 2640, 1800, 2400, 330);
    list.style = 2;
    EqBox(form, "txtDistance", "&Level Of Influence To Trace:", 120, 2340, 900, nullptr, 2520);
    // The starting level; a stored Trace setting replaces it in Load.
    SetText(form, "txtDistance", "2");
    EqCheck(form, "chkSaveOpts", "Save Command &Option", 120, 2880, 3300);

    // This window has no Change handler on the name and leaves Retrieve enabled, so it needs no
    // flag for names it writes itself.
    form.Get("txtModel").events.LostFocus = [&form] {
        SplitModelBox(form, "txtModel", "txtVersion");
    };
    form.Get("btnRetrieve").events.Click = [&form, &env] {
        const std::string name = Trim(Text(form, "txtModel"));
        // A dot is refused because the version is added from its own box: "m.3" with version 3
        // would otherwise ask for "m.3.3".
        if (name.empty() || name.find('.') != std::string::npos) {
            Warn(form, "Please enter a valid Model Name.");
            Focus(form, "txtModel");
            return;
        }
        const std::string version = Trim(Text(form, "txtVersion"));
        FillTraceList(form, env, version.empty() ? name : name + "." + version);
        Focus(form, "lstEqns");
    };
    form.Get("btnIndexModel").events.Click = [&form, &env] {
        const std::string name = PickModel(env, 14);
        if (name.empty()) return Focus(form, "txtModel");
        SetText(form, "txtModel", WithoutBank(name));
        // Here the bank part is left out of the read as well as of the box, so the list is filled
        // from the same text that the box shows.
        FillTraceList(form, env, WithoutBank(name));
        Focus(form, "lstEqns");
        SplitModelBox(form, "txtModel", "txtVersion");
    };
    form.events.Load = [&form, &env, pattern] {
        env.InitAppearance(form);
        form.help_context_id = 6700;
        pattern->Begin();
        ApplySettingsList(form, ReadSettingsList(env.session, "Trace"), TraceSettings);
        const SettingsList model = ReadSettingsList(env.session, "Model");
        const std::string version = Trim(model.Text(2));
        SetText(form, "txtVersion", version);
        std::string name = Trim(model.Text(3));
        // The version is added only to a name that lacks one: "m" with version 3 becomes "m.3",
        // while "m.3" is left alone.
        if (!name.empty() && name.find('.') == std::string::npos && !version.empty())
            name += "." + version;
        // Called even with an empty name, which gives the warning that no model is current and
        // puts "NULL" in the list.
        FillTraceList(form, env, name);
        SetText(form, "txtModel", name);
        SplitModelBox(form, "txtModel", "txtVersion");
    };
    form.Get("btnOK").events.Click = [&form, &env, pattern] {
        auto& variables = form.Get<ui::ComboBox>("lstEqns");
        const std::string chosen = SelectedItem(form, "lstEqns");
        // "NULL" counts as the placeholder only when it is the sole row; in a longer list it would
        // be taken as a variable's name.
        if (variables.list_count() == 0 || (variables.list_count() == 1 && chosen == "NULL")) {
            Refuse(form, "No Endogenous Variables exist to Trace.", "txtModel");
            return;
        }
        OptionText options;
        // A blank level leaves the option out, so the Trace command runs without a Distance of its
        // own.
        if (!Text(form, "txtDistance").empty())
            options.Add("Distance=" + Text(form, "txtDistance"));
        std::string option_text = options.text();
        auto& save = form.Get<ui::CheckBox>("chkSaveOpts");
        // Skipped when there is no option to store. On success the option is taken off the command
        // and the box is cleared, so another try after a later failure does not store it again.
        // This happens before the model name is checked, so the setting can be stored even if no
        // trace follows.
        if (save.value() == 1 && !option_text.empty()) {
            if (!Run(env, "Set Trace " + option_text + ";", 0)) {
                Warn(form, "Could not Set Trace Options.");
            } else {
                option_text.clear();
                save.SetValue(0);
            }
        }
        const std::string model = Trim(Text(form, "txtModel"));
        if (model.empty()) {
            Warn(form, "Specify a Model Name.");
            Focus(form, "txtModel");
            return;
        }
        const std::string version = Trim(Text(form, "txtVersion"));
        std::string output;
        // Trace names just the variable, so the model has to be made current first; a blank
        // version sends the name alone.
        if (!Run(env, "Set Model " + model + (version.empty() ? "" : "." + version) + ";", 0,
                 &output)) {
            Warn(form, output + "\r\nCould not Set Model Name for Trace Command.");
            return;
        }
        CommandOptionSlots none;
        // Built from what is left of the options: "Distance=2" if it was not stored, empty text if
        // it was, together with the shared slots.
        const std::string block =
            BuildOptionBlock(option_text, env.ports.slots != nullptr ? *env.ports.slots : none);
        // For variable x this sends "Trace", the option block, then " x;". On failure the output
        // is shown and the window stays open for another choice.
        if (!Run(env, "Trace" + block + " " + chosen + ";", 0, &output)) {
            Warn(form, output + "\r\nTrace command failed.");
            return;
        }
        ui::App().Unload(form);
    };
}

}  // namespace

// Hands the design functions to the application as callbacks and builds no form itself. The
// callbacks hold env by reference, so env has to live as long as these forms can be opened.
// Exogenize and Endogenize share one design function and differ in the kind passed.
void RegisterModelForms(DialogEnvironment& env) {
    ui::App().RegisterForm(ModelEditFormName,
                           [&env](ui::Form& form) { DesignModelEdit(form, env); });
    ui::App().RegisterForm(ExogenizeFormName,
                           [&env](ui::Form& form) { DesignEquationSet(form, env, ExogenizeKind); });
    ui::App().RegisterForm(EndogenizeFormName, [&env](ui::Form& form) {
        DesignEquationSet(form, env, EndogenizeKind);
    });
    ui::App().RegisterForm(CheckFormName, [&env](ui::Form& form) { DesignCheck(form, env); });
    ui::App().RegisterForm(TraceFormName, [&env](ui::Form& form) { DesignTrace(form, env); });
}

}  // namespace quorin::frontend::dialogs
