// The equation dialogs: Predict Equations, Check Equations and Set Equation.
#include "dialogs/zolt32c/command_text.h"
#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"

namespace quorin::dialogs {

namespace {

using K = ui::ControlKind;
// Builds equation commands from text boxes and check boxes, and sends them to the engine. Predict
// and Check share one class, equation_run, which a flag switches between two templates, two option
// layouts and two command builders; set_equation is a smaller dialog that sends one command and
// closes. In each, Initialise fills the controls from the engine's saved options, and the button
// handlers check the input before anything is sent. Controls are found by their name strings, so
// the names in the row tables and in the handlers must agree.
constexpr std::size_t NamesCapacity = 4096;

// Control names common to this table and CheckRows, such as txtEquations, txtVersion, chkCorrect,
// chkSave, btnRun and txtOutput, must stay the same in both, because equation_run uses them
// without asking which dialog it is.
constexpr control_row PredictRows[] = {
    {1071, K::TextBox, "txtEquations", "&Equations:"},
    {1122, K::TextBox, "txtVersion", "&Version:", 15},
    {1123, K::TextBox, "txtBacktrack", "&Backtrack MA:", 4},
    {1124, K::CheckBox, "chkCorrect", "Correct &ARs and MAs"},
    {1125, K::CheckBox, "chkStatic", "S&tatic Predict"},
    {1019, K::CheckBox, "chkSave", "&Save Options"},
    {1127, K::CommandButton, "btnRun", "&Predict", 0, 1, column::Button, DefaultButton},
    {1042, K::CommandButton, "btnIndex", "&Index...", 0, 1, column::Button},
    {1000, K::CommandButton, "btnClose", "&Close", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
    {1002, K::TextBox, "txtOutput", "", 0, 10, column::Pane},
};
constexpr dialog_template PredictTemplate{118, "PredictEquationsDialog", "Predict Equations", 6600,
                                          PredictRows};

constexpr control_row CheckRows[] = {
    {1071, K::TextBox, "txtEquations", "&Equations:"},
    {1122, K::TextBox, "txtVersion", "&Version:", 15},
    {1132, K::TextBox, "txtMaximum", "Ma&ximum:", 15},
    {1133, K::TextBox, "txtMean", "&Mean:", 15},
    {1131, K::CheckBox, "chkResiduals", "Save &Residuals"},
    {1124, K::CheckBox, "chkCorrect", "Correct &ARs"},
    {1019, K::CheckBox, "chkSave", "&Save Options"},
    {1129, K::CommandButton, "btnRun", "Chec&k", 0, 1, column::Button, DefaultButton},
    {1042, K::CommandButton, "btnIndex", "&Index...", 0, 1, column::Button},
    {1000, K::CommandButton, "btnClose", "&Close", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
    {1002, K::TextBox, "txtOutput", "", 0, 10, column::Pane},
};
constexpr dialog_template CheckTemplate{119, "CheckEquationsDialog", "Check Equations", 6700,
                                        CheckRows};

// Predict and Check: options read at the start, a run over a list of equations into the pane.
class equation_run : public command_dialog {
  public:
    // `predict` picks the template for the base class and is kept, since later steps must make the
    // same choice. Reading a control that exists only in the other template would ask for a name
    // this form does not have.
    equation_run(SrvHandle** handle, bool predict)
        : command_dialog(predict ? PredictTemplate : CheckTemplate, handle), predict_(predict) {
        OnClick("btnIndex",
                [this] { IndexInto("txtEquations", 3, true, "Equation", NamesCapacity); });
        OnClick("btnRun", [this] { Execute(); });
    }

  private:
    bool Initialise() override {
        auto reply = ReadOptions(handle(), predict_ ? "PREDICT" : "CHECK");
        // A failed read does not stop the dialog: it goes on with its controls as they are, and
        // the user types the values.
        if (!reply) return true;
        // The two replies hold their fields in different orders. For PREDICT, "1;0;V1;4" means
        // correct on, static off, version V1 and backtrack 4. For CHECK, the maximum and mean come
        // first, and the correct flag is last, in field 4. `other` carries whichever flag belongs
        // to one dialog only.
        bool correct = false, other = false;
        std::string version;
        if (predict_) {
            std::string backtrack;
            ReadFlag(*reply, 0, correct);
            ReadFlag(*reply, 1, other);
            ReadText(*reply, 2, version);
            ReadText(*reply, 3, backtrack);
            SetChecked("chkStatic", other);
            SetText("txtBacktrack", backtrack);
        } else {
            std::string maximum, mean;
            ReadText(*reply, 0, maximum);
            ReadText(*reply, 1, mean);
            ReadFlag(*reply, 2, other);
            ReadText(*reply, 3, version);
            ReadFlag(*reply, 4, correct);
            SetText("txtMaximum", maximum);
            SetText("txtMean", mean);
            SetChecked("chkResiduals", other);
        }
        SetChecked("chkCorrect", correct);
        SetText("txtVersion", version);
        return true;
    }
    // Returns true when the input is refused, which lets calls be chained with ||: the first empty
    // box shows its message and gets the focus, and the later ones are not tested. Only emptiness
    // is checked; whether the text is a number is not looked at here.
    bool Refused(const char* edit, const char* message) {
        if (!Text(edit).empty()) return false;
        InfoMessage(message);
        FocusEdit(edit);
        return true;
    }
    void Execute() {
        if (Refused("txtEquations", "Enter the equation name(s).") ||
            Refused("txtVersion", "Enter a version name."))
            return;
        // The conditional operator binds more loosely than ||, so the Check branch covers both the
        // maximum and the mean, while Predict tests the backtrack box alone.
        if (predict_ ? Refused("txtBacktrack", "Enter the number of Backtrack periods.")
                     : Refused("txtMaximum", "Enter the maximum value.") ||
                           Refused("txtMean", "Enter the mean value."))
            return;
        // Cleared only after all the checks have passed, so a refused run leaves the output of the
        // last one on view.
        SetText("txtOutput", "");
        // Built once, so that the Set command and the run below work from the same option text
        // even if a control changes in between.
        const std::string options =
            predict_ ? PredictOptions(Checked("chkCorrect"), Checked("chkStatic"),
                                      Text("txtVersion"), Text("txtBacktrack"))
                     : CheckOptions(Text("txtMaximum"), Text("txtMean"), Checked("chkResiduals"),
                                    Text("txtVersion"), Checked("chkCorrect"));
        const bool saved = Checked("chkSave");
        const char* word = predict_ ? "Predict" : "Check";
        // Saving comes first, and a failure there ends the run before any equation is processed.
        // With chkSave off, the Set command is skipped. `saved` also goes to the command builder,
        // next to the options.
        if (saved &&
            !RunIntoPane("txtOutput", std::string("Set ") + word + " " + options + ";", false))
            return;
        const std::string equations = Text("txtEquations");
        RunIntoPane("txtOutput",
                    predict_ ? PredictCommand(options, saved, equations)
                             : CheckCommand(options, saved, equations),
                    true, false);
    }
    bool predict_;
};

constexpr control_row SetEquationRows[] = {
    {1039, K::TextBox, "txtName", "&Equation Name:", 128},
    {1, K::CommandButton, "btnOK", "OK", 0, 1, column::Button, DefaultButton},
    {2, K::CommandButton, "btnCancel", "Cancel", 0, 1, column::Button, CancelButton},
    {1042, K::CommandButton, "btnIndex", "&Index...", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
};
constexpr dialog_template SetEquationTemplate{125, "SetEquationDialog", "Set Equation", 7200,
                                              SetEquationRows};

// Unlike equation_run it has no output pane: the command's result is judged only by `failed`, and
// success closes the dialog.
class set_equation : public command_dialog {
  public:
    explicit set_equation(SrvHandle** handle) : command_dialog(SetEquationTemplate, handle) {
        OnClick("btnIndex", [this] { IndexInto("txtName", 3, false, "Equation", 255); });
        OnClick("btnOK", [this] { Ok(); });
    }

  private:
    bool Initialise() override {
        std::string name;
        // ReadText leaves `name` empty when field 4 is empty, and so does a failed read. In both
        // cases the box is not touched.
        if (auto reply = ReadOptions(handle(), "EQUATION")) ReadText(*reply, 4, name);
        if (!name.empty()) SetText("txtName", name);
        return true;
    }
    void Ok() {
        const std::string name = Text("txtName");
        if (name.empty()) {
            InfoMessage("Enter an equation name.");
            FocusEdit("txtName");
            return;
        }
        // On failure the dialog stays open with the name still in its box, so the user can correct
        // it and try again; EndOk is reached only after success.
        if (RunCommand(SetEquationCommand(name)).failed) {
            InfoMessage("Set Equation failed.");
            return;
        }
        EndOk();
    }
};

}  // namespace

// The dialog object lives until Run returns. The handlers set in its constructor capture `this`,
// so it must not end earlier.
int RunPredictEquations(SrvHandle** handle) {
    return equation_run(handle, true).Run();
}
int RunCheckEquations(SrvHandle** handle) {
    return equation_run(handle, false).Run();
}
int RunSetEquation(SrvHandle** handle) {
    return set_equation(handle).Run();
}

}  // namespace quorin::dialogs
