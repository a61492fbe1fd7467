// The model dialogs: Model, Set Model, Include and Exclude Equations, and Change Series.
#include "dialogs/zolt32c/command_text.h"
#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"

namespace quorin::dialogs {

namespace {

using K = ui::ControlKind;
// Lets the user build a model, make one current, switch its equations on or off, and open its
// series for change. Each dialog reads its starting values from the engine in Initialise, and its
// button handlers turn the controls into commands or, in change_series, into a request for the
// series editor. The dialogs share no C++ state: what links them is the engine's current model,
// which model_dialog and set_model set and the others ask for afresh when they start.
constexpr std::size_t NamesCapacity = 4096;
// Position of the model name in the reply to "MODEL". Three dialogs read it, so they must all
// follow if that layout changes.
constexpr int ModelNameField = 2;

constexpr control_row ModelRows[] = {
    {1039, K::TextBox, "txtName", "Model &Name:", 128},
    {1029, K::TextBox, "txtLabel", "&Label:", 128},
    {1071, K::TextBox, "txtEquations", "&Equations:"},
    {1099, K::CheckBox, "chkOrder", "&Order Equations"},
    {1100, K::CheckBox, "chkCorrect", "Correct &AR Terms"},
    {1019, K::CheckBox, "chkSave", "&Save Options"},
    {1103, K::CommandButton, "btnModel", "&Model", 0, 1, column::Button, DefaultButton},
    {1042, K::CommandButton, "btnIndex", "&Index...", 0, 1, column::Button},
    {1000, K::CommandButton, "btnClose", "&Close", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
    {1002, K::TextBox, "txtOutput", "", 0, 10, column::Pane},
};
constexpr dialog_template ModelTemplate{114, "ModelDialog", "Model", 6200, ModelRows};

// Stays open after a build, so the user can read the pane, change the equations and build again.
class model_dialog : public command_dialog {
  public:
    explicit model_dialog(SrvHandle** handle) : command_dialog(ModelTemplate, handle) {
        OnClick("btnIndex",
                [this] { IndexInto("txtEquations", 3, true, "Equation", NamesCapacity); });
        OnClick("btnModel", [this] { Build(); });
    }

  private:
    bool Initialise() override {
        std::string name;
        // The name and the check boxes come from two separate replies, and each may fail alone: a
        // missing COMPILE reply leaves the two boxes as they are but still keeps the name.
        if (auto reply = ReadOptions(handle(), "MODEL")) ReadText(*reply, ModelNameField, name);
        if (!name.empty()) SetText("txtName", name);
        if (auto reply = ReadOptions(handle(), "COMPILE")) {
            bool order = false, correct = false;
            ReadFlag(*reply, 1, order);
            ReadFlag(*reply, 2, correct);
            SetChecked("chkOrder", order);
            SetChecked("chkCorrect", correct);
        }
        return true;
    }
    // Sends up to four commands in a fixed order: define the model, make it current, save the
    // compile options if asked, then compile. CompileCommand is given no model name, so the model
    // has to be current by then. The label may be empty; only the name and the equations are
    // required.
    void Build() {
        const std::string name = Text("txtName");
        if (name.empty()) {
            InfoMessage("Enter a model name.");
            FocusEdit("txtName");
            return;
        }
        if (Text("txtEquations").empty()) {
            InfoMessage("Enter equation names.");
            FocusEdit("txtEquations");
            return;
        }
        SetText("txtOutput", "");
        // The || stops at the first failure, so a model whose definition failed is not made
        // current and is not compiled.
        if (!RunIntoPane("txtOutput", ModelCommand(name, Text("txtLabel"), Text("txtEquations")),
                         false) ||
            !RunIntoPane("txtOutput", SetModelCommand(name), true))
            return;
        const std::string options = CompileOptions(Checked("chkOrder"), Checked("chkCorrect"));
        const bool saved = Checked("chkSave");
        // A failed save ends the build here: the model is already defined and current, but it is
        // not compiled. When chkSave is off, this step sends nothing.
        if (saved && !RunIntoPane("txtOutput", "Set Compile " + options + ";", true)) return;
        RunIntoPane("txtOutput", CompileCommand(options, saved), true, false);
    }
};

constexpr control_row SetModelRows[] = {
    {1039, K::TextBox, "txtName", "&Model Name:", 128},
    {1, K::CommandButton, "btnOK", "OK", 0, 1, column::Button, DefaultButton},
    {2, K::CommandButton, "btnCancel", "Cancel", 0, 1, column::Button, CancelButton},
    {1042, K::CommandButton, "btnIndex", "&Index...", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
};
constexpr dialog_template SetModelTemplate{117, "SetModelDialog", "Set Model", 6500, SetModelRows};

class set_model : public command_dialog {
  public:
    explicit set_model(SrvHandle** handle) : command_dialog(SetModelTemplate, handle) {
        OnClick("btnIndex", [this] { IndexInto("txtName", 3, false, "Model", 255); });
        OnClick("btnOK", [this] { Ok(); });
    }

  private:
    bool Initialise() override {
        std::string name;
        // `name` stays empty after a failed read or an empty field, and then the box is left
        // alone. The dialog opens in either case, since a name can be typed.
        if (auto reply = ReadOptions(handle(), "MODEL")) ReadText(*reply, ModelNameField, name);
        if (!name.empty()) SetText("txtName", name);
        return true;
    }
    void Ok() {
        const std::string name = Text("txtName");
        if (name.empty()) {
            InfoMessage("Enter a model name.");
            FocusEdit("txtName");
            return;
        }
        // A failed command leaves the dialog open with the typed name, and only success reaches
        // EndOk.
        if (RunCommand(SetModelCommand(name)).failed) {
            InfoMessage("Set Model failed.");
            return;
        }
        EndOk();
    }
};

// One table serves both templates, so Include and Exclude differ only in number, name and title.
// MultiSelect is what makes the test of each row's selection in Ok meaningful.
constexpr control_row EquationListRows[] = {
    {1107, K::ListBox, "lstEquations", "", 0, 10, column::Field, SortedList | MultiSelect},
    {1109, K::CheckBox, "chkAll", "&All"},
    {1, K::CommandButton, "btnOK", "OK", 0, 1, column::Button, DefaultButton},
    {2, K::CommandButton, "btnCancel", "Cancel", 0, 1, column::Button, CancelButton},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
};
constexpr dialog_template IncludeTemplate{115, "IncludeEquationsDialog", "Include Equations", 6300,
                                          EquationListRows};
constexpr dialog_template ExcludeTemplate{116, "ExcludeEquationsDialog", "Exclude Equations", 6400,
                                          EquationListRows};

// Include and Exclude are mirror images: `include_` chooses the template, the equations offered,
// the command word and the messages, while the steps are the same.
class equation_switch : public command_dialog {
  public:
    equation_switch(SrvHandle** handle, bool include)
        : command_dialog(include ? IncludeTemplate : ExcludeTemplate, handle), include_(include) {
        OnClick("btnOK", [this] { Ok(); });
    }

  private:
    bool Initialise() override {
        // The kinds cross over: Include offers the excluded equations (2), and Exclude offers
        // those in force (1), because only these can change state.
        auto names = ReadModelEquations(handle(), include_ ? 2 : 1);
        // A failed read and an empty list get the same message. Returning false tells the base
        // class that there is nothing to choose from.
        if (!names || names->empty()) {
            InfoMessage(include_ ? "No equations to include." : "No equations to exclude.");
            return false;
        }
        Fill("lstEquations", *names);
        return true;
    }
    void Ok() {
        const ui::ListBox& list = List("lstEquations");
        // The All box overrides the selection without changing it. With rows A, B and C and only B
        // selected, the command names B; with All ticked it names A, B and C.
        const bool all = Checked("chkAll");
        std::vector<std::string> entries;
        for (int i = 0; i < list.list_count(); ++i)
            if (all || list.Selected(i)) entries.push_back(list.List(i));
        // Happens only when All is off and no row is selected, because Initialise has already
        // refused an empty list.
        if (entries.empty()) {
            InfoMessage("Select equation(s).");
            form().SetFocus(Get("lstEquations"));
            return;
        }
        // Every chosen equation is sent: a list too long for the link is refused whole.
        const ran r = RunCommand(EquationListCommand(include_ ? "Include" : "Exclude", entries));
        if (r.failed) {
            InfoMessage(include_ ? "Include command failed." : "Exclude command failed.");
            return;
        }
        EndOk();
    }
    bool include_;
};

constexpr control_row ChangeRows[] = {
    {1166, K::TextBox, "txtBaseline", "&Baseline:", 15},
    {1167, K::TextBox, "txtSolution", "&Solution:", 15},
    {1168, K::TextBox, "txtAddFactor", "&Add Factor:", 15},
    {1170, K::CheckBox, "chkAddFactor", "Change Add &Factor"},
    {1164, K::ListBox, "lstEndogenous", "E&ndogenous:", 0, 6},
    {1165, K::ListBox, "lstExogenous", "E&xogenous:", 0, 6},
    {1162, K::CommandButton, "btnChange", "Chang&e...", 0, 1, column::Button, DefaultButton},
    {1042, K::CommandButton, "btnIndex", "&Index...", 0, 1, column::Button},
    {1000, K::CommandButton, "btnClose", "&Close", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
};
constexpr dialog_template ChangeTemplate{124, "ChangeSeriesDialog", "Change Series", 7100,
                                         ChangeRows};

// Works on one series at a time, so the handlers keep at most one of the two lists with a
// selection. Change depends on that when it decides which kind of request to make.
class change_series : public command_dialog {
  public:
    explicit change_series(SrvHandle** handle) : command_dialog(ChangeTemplate, handle) {
        // The test for a chosen row matters: clearing the other list may raise that list's own
        // Click, which then finds index -1 and does nothing. Without it the two handlers could
        // clear each other's choice.
        Get("lstEndogenous").events.Click = [this] {
            if (List("lstEndogenous").list_index() >= 0) List("lstExogenous").SetListIndex(-1);
        };
        Get("lstExogenous").events.Click = [this] {
            if (List("lstExogenous").list_index() >= 0) List("lstEndogenous").SetListIndex(-1);
        };
        // An add factor belongs to an endogenous series, so ticking the box drops any exogenous
        // choice and closes that list. Unticking opens the list again but does not bring the old
        // choice back.
        Get("chkAddFactor").events.Click = [this] {
            const bool on = Checked("chkAddFactor");
            if (on) List("lstExogenous").SetListIndex(-1);
            Get("lstExogenous").SetEnabled(!on);
        };
        // The index is offered for looking only: the picked name goes into a local string and is
        // thrown away, since the series must come from the two lists.
        OnClick("btnIndex", [this] {
            std::string ignored;
            PickFromIndex(this->handle(), 0, false, "Series", 255, ignored);
        });
        OnClick("btnChange", [this] { Change(); });
    }

  private:
    bool Initialise() override {
        if (auto reply = ReadOptions(handle(), "SOLVE")) {
            std::string solution, add_factor, baseline;
            // An empty field gives an empty string, and all three boxes are then set, so blanks
            // are written too. If the SOLVE reply fails, the boxes are not touched and the dialog
            // still goes on.
            ReadText(*reply, 15, solution);
            ReadText(*reply, 16, add_factor);
            ReadText(*reply, 17, baseline);
            SetText("txtSolution", solution);
            SetText("txtAddFactor", add_factor);
            SetText("txtBaseline", baseline);
        }
        std::string model;
        if (auto reply = ReadOptions(handle(), "MODEL")) ReadText(*reply, ModelNameField, model);
        // Runs before the empty test and before the list names are formed, since both must work on
        // the base name. For a model M the lists asked for are "M.ENDOGENOUS" and "M.EXOGENOUS".
        ModelBaseName(model);
        if (model.empty()) {
            InfoMessage("There is no model to change.");
            return false;
        }
        const auto endogenous = ReadList(handle(), model + ".ENDOGENOUS");
        const auto exogenous = ReadList(handle(), model + ".EXOGENOUS");
        if (endogenous) Fill("lstEndogenous", *endogenous);
        if (exogenous) Fill("lstExogenous", *exogenous);
        // One usable list is enough. The dialog is refused only when each of them is either
        // unreadable or empty, as with a failed endogenous read and an exogenous list of no items.
        if ((!endogenous || endogenous->empty()) && (!exogenous || exogenous->empty())) {
            InfoMessage("Cannot find model lists.");
            return false;
        }
        return true;
    }
    void Change() {
        const std::string e = Chosen("lstEndogenous");
        const std::string x = Chosen("lstExogenous");
        change_request request;
        // The add factor box is tested first and needs an endogenous series. Without it, an
        // exogenous choice decides the request, and the endogenous one is used only when there is
        // none. The version boxes are passed on as typed, without a check for empty text.
        if (Checked("chkAddFactor")) {
            if (e.empty()) {
                InfoMessage("Select an endogenous series.");
                return;
            }
            request = ChangeAddFactor(e, Text("txtAddFactor"));
        } else if (x.empty()) {
            if (e.empty()) {
                InfoMessage("Select a series.");
                return;
            }
            request = ChangeEndogenous(e, Text("txtSolution"), Text("txtBaseline"));
        } else {
            request = ChangeExogenous(x, Text("txtBaseline"));
        }
        // Hiding a modal form would end its run: the dialog stays, closed to input, while the
        // editor is open.
        form().SetEnabled(false);
        // The request holds everything the editor needs, so the three cases above share this one
        // call. Input to the form is given back only after the call returns.
        ShowSeriesEditor(handle(), request.series, request.columns, request.caption, true);
        form().SetEnabled(true);
    }
};

}  // namespace

int RunModel(SrvHandle** handle) {
    return model_dialog(handle).Run();
}
int RunSetModel(SrvHandle** handle) {
    return set_model(handle).Run();
}
// The flag selects the direction: true switches excluded equations back on, and false, in
// RunExcludeEquations, takes equations out of force.
int RunIncludeEquations(SrvHandle** handle) {
    return equation_switch(handle, true).Run();
}
int RunExcludeEquations(SrvHandle** handle) {
    return equation_switch(handle, false).Run();
}
int RunChangeSeries(SrvHandle** handle) {
    return change_series(handle).Run();
}

}  // namespace quorin::dialogs
