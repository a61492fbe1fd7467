// The object dialogs: Dump, Delete, Rename and Copy Objects, and Save List.
#include "dialogs/zolt32c/command_text.h"
#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"

namespace quorin::dialogs {

namespace {

using K = ui::ControlKind;
// Passed to IndexInto as the size for txtNames, which may take a whole list of names; the series
// conversions pass 255 for their one name.
constexpr std::size_t NamesCapacity = 4096;

// Joined at the head of all four object dialogs. The quoted control names are the keys that the
// handlers give to Text, Combo and FocusEdit, so a row renamed here has to be renamed there as
// well.
constexpr std::array<control_row, 2> ObjectRowsHead{{
    {1071, K::TextBox, "txtNames", "Object &Names:"},
    {1070, K::ComboBox, "cboType", "Object &Type:", 0, 1, column::Field, DropDownList},
}};
constexpr std::array<control_row, 4> ObjectButtons{{
    {1, K::CommandButton, "btnOK", "OK", 0, 1, column::Button, DefaultButton},
    {2, K::CommandButton, "btnCancel", "Cancel", 0, 1, column::Button, CancelButton},
    {1042, K::CommandButton, "btnIndex", "&Index...", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
}};
constexpr control_row RespectRow{1075, K::CheckBox, "chkRespect",
                                 "&Respect Current Period for Series"};
constexpr control_row SaveOptionRow{1019, K::CheckBox, "chkSave", "&Save Option"};

// The dump form alone has txtFile and btnFiles, and the code touches those two only when the
// action is Dump.
constexpr auto DumpRows = JoinRows(
    ObjectRowsHead,
    std::array<control_row, 3>{
        {{1012, K::TextBox, "txtFile", "Output &Command File:", 128}, RespectRow, SaveOptionRow}},
    ObjectButtons,
    std::array<control_row, 1>{
        {{1013, K::CommandButton, "btnFiles", "&Files...", 0, 1, column::Button}}});
constexpr auto DeleteRows = JoinRows(ObjectRowsHead, ObjectButtons);
constexpr auto RenameRows = JoinRows(
    ObjectRowsHead, std::array<control_row, 1>{{{1083, K::TextBox, "txtAs", "Rename &As:"}}},
    ObjectButtons);
// Shares chkRespect and chkSave with the dump form, so Initialise can set the first for both. Here
// txtAs may stay empty, while Rename insists on it.
constexpr auto CopyRows = JoinRows(
    ObjectRowsHead,
    std::array<control_row, 3>{
        {{1083, K::TextBox, "txtAs", "Rename &As (Optional):"}, RespectRow, SaveOptionRow}},
    ObjectButtons);

constexpr dialog_template DumpTemplate{110, "DumpObjectsDialog", "Dump Objects", 5800, DumpRows};
constexpr dialog_template DeleteTemplate{111, "DeleteObjectsDialog", "Delete Objects", 5900,
                                         DeleteRows};
constexpr dialog_template RenameTemplate{112, "RenameObjectsDialog", "Rename Objects", 6000,
                                         RenameRows};
constexpr dialog_template CopyTemplate{113, "CopyObjectsDialog", "Copy Objects", 6100, CopyRows};

enum class object_action { Dump, Delete, Rename, Copy };

// A free function because the constructor needs the template for its base class, before action_ is
// set. Copy breaks out to the final return, so every path yields a reference to a constant that
// outlives the dialog.
const dialog_template& TemplateOf(object_action action) {
    switch (action) {
        case object_action::Dump:
            return DumpTemplate;
        case object_action::Delete:
            return DeleteTemplate;
        case object_action::Rename:
            return RenameTemplate;
        case object_action::Copy:
            break;
    }
    return CopyTemplate;
}

// One class serves four commands: action_ picks the template, the option to preload and the branch
// taken in Ok. A control that only some templates have must be reached only under the matching
// action.
class object_dialog : public command_dialog {
  public:
    object_dialog(SrvHandle** handle, object_action action)
        : command_dialog(TemplateOf(action), handle), action_(action) {
        OnClick("btnOK", [this] { Ok(); });
        // An empty type falls back to "Series". The local string has to live until IndexInto
        // returns, since c_str points into it.
        OnClick("btnIndex", [this] {
            const std::string type = Type();
            IndexInto("txtNames", 3, true, type.empty() ? "Series" : type.c_str(), NamesCapacity);
        });
        // Only the dump template has a btnFiles row, so the handler is attached for that action
        // alone.
        if (action_ == object_action::Dump)
            OnClick("btnFiles", [this] {
                BrowseInto("txtFile", true, "cmd", "Commands (*.cmd)|*.cmd|All Files (*.*)|*.*");
            });
    }

  private:
    bool Initialise() override {
        Fill("cboType", ObjectTypes());
        Combo("cboType").SetListIndex(0);
        // Stays null for Delete and Rename, whose forms have no chkRespect; the null skips the
        // whole block below.
        const char* word = action_ == object_action::Dump   ? "DUMP"
                           : action_ == object_action::Copy ? "COPY"
                                                            : nullptr;
        if (word != nullptr) {
            // Starts false so that the box is unchecked when ReadOptions gives no reply.
            bool respect = false;
            // The position of the flag depends on the command: index 0 in the DUMP reply, index 2
            // in the COPY reply.
            if (auto reply = ReadOptions(handle(), word))
                ReadFlag(*reply, action_ == object_action::Dump ? 0 : 2, respect);
            SetChecked("chkRespect", respect);
        }
        return true;
    }
    std::string Type() { return Chosen("cboType"); }
    // Returns true when the field is empty, after telling the user and moving the focus there.
    // Callers chain these with ||, so checking stops at the first empty field and one message
    // appears, not several.
    bool Refused(const char* edit, const char* message) {
        if (!Text(edit).empty()) return false;
        InfoMessage(message);
        FocusEdit(edit);
        return true;
    }
    // A command that failed or could not find an object: the output dialog; false.
    bool Ran(const std::string& command, const char* title) {
        // The reply text is tested as well as the failed flag, because a command can come back
        // unfailed and still report a missing object.
        const ran r = RunCommand(command);
        if (r.failed || ReplySaysCannotFind(r.output)) {
            ShowFailure(title, r.output);
            return false;
        }
        return true;
    }
    // The "Set" command of saved options; false (with its message) when it failed.
    bool SaveOption(const char* word, const std::string& option, const char* message) {
        // Looks at the failed flag only and shows a fixed message, where Ran would show the
        // engine's output.
        if (!RunCommand(std::string("Set ") + word + " " + option + ";").failed) return true;
        ErrorMessage(message);
        return false;
    }
    // Each branch checks its fields, builds the command text and runs it. EndOk is reached only on
    // success; every other path returns without it, so the entries can be corrected.
    void Ok() {
        const std::string names = Text("txtNames");
        switch (action_) {
            case object_action::Delete:
                if (Refused("txtNames", "Enter object names.")) return;
                if (Ran(DeleteCommand(Type(), names), "Delete Error")) EndOk();
                return;
            case object_action::Rename:
                if (Refused("txtNames", "Enter object names.") ||
                    Refused("txtAs", "Enter new names."))
                    return;
                if (Ran(RenameCommand(Type(), names, Text("txtAs")), "Rename Error")) EndOk();
                return;
            case object_action::Dump: {
                if (Refused("txtFile", "Enter a file name.") ||
                    Refused("txtNames", "Enter object names."))
                    return;
                const std::string word = OnOff("Respect", Checked("chkRespect"));
                const bool saved = Checked("chkSave");
                // The option is set before the dump, and a failed Set stops the dump. The reverse
                // does not hold: if the dump fails afterwards, the option stays set.
                if (saved && !SaveOption("Dump", word, "Set Dump Error")) return;
                std::string path;
                // The command is given the path that MapNetFile writes, not the text typed in
                // txtFile.
                MapNetFile(handle(), Text("txtFile"), path);
                if (Ran(DumpCommand(word, saved, Type(), names, path), "Dump Error")) EndOk();
                return;
            }
            // The other three actions return inside the switch, so everything after it belongs to
            // Copy.
            case object_action::Copy:
                break;
        }
        if (Refused("txtNames", "Enter object names.")) return;
        const std::string word = OnOff("Respect", Checked("chkRespect"));
        const bool saved = Checked("chkSave");
        // Built before anything is sent, so a wrong number of new names, signalled by an empty
        // vector, is refused while the engine is still untouched.
        const std::vector<std::string> commands =
            CopyCommands(Type(), names, Text("txtAs"), word, saved);
        if (commands.empty()) {
            InfoMessage("Enter the correct number of as names.");
            FocusEdit("txtAs");
            return;
        }
        if (saved && !SaveOption("Copy", word, "Set Copy Error")) return;
        // Runs in order and stops at the first failure, with no undo. If the second of three
        // fails, the first copy stands and the third is not tried; pressing OK again starts from
        // the first.
        for (const std::string& command : commands)
            if (!Ran(command, "Copy Error")) return;
        EndOk();
    }
    object_action action_;
};

constexpr control_row SaveListRows[] = {
    {1035, K::TextBox, "txtName", "&Name:", 64},
    {1029, K::TextBox, "txtLabel", "&Label:", 128},
    {1037, K::CheckBox, "chkBank", "Include &Bank Name"},
    {1038, K::CheckBox, "chkVersion", "Include &Version Name"},
    {1, K::CommandButton, "btnOK", "OK", 0, 1, column::Button, DefaultButton},
    {2, K::CommandButton, "btnCancel", "Cancel", 0, 1, column::Button, CancelButton},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
};
constexpr dialog_template SaveListTemplate{104, "SaveListDialog", "Save List", 5300, SaveListRows};

// Keeps its own copy of the item text, which the user does not see or edit here, until Ok puts it
// into the command.
class save_list : public command_dialog {
  public:
    save_list(SrvHandle** handle, std::string items)
        : command_dialog(SaveListTemplate, handle), items_(std::move(items)) {
        OnClick("btnOK", [this] { Ok(); });
    }

  private:
    bool Initialise() override {
        SetChecked("chkBank", true);
        SetChecked("chkVersion", true);
        return true;
    }
    // Only the name is required; an empty label is passed on to SaveListCommand as it is.
    void Ok() {
        if (Text("txtName").empty()) {
            InfoMessage("Enter List Name.");
            FocusEdit("txtName");
            return;
        }
        const std::string command = SaveListCommand(Text("txtName"), Text("txtLabel"), items_,
                                                    Checked("chkBank"), Checked("chkVersion"));
        if (RunCommand(command).failed) {
            ErrorMessage("List command failed.");
            return;
        }
        InfoMessage("List saved.");
        EndOk();
    }
    std::string items_;
};

}  // namespace

// The temporary dialog lives until Run has returned, which the handlers need because they capture
// its this pointer. The other Run functions rely on the same lifetime.
int RunDumpObjects(SrvHandle** handle) {
    return object_dialog(handle, object_action::Dump).Run();
}
int RunDeleteObjects(SrvHandle** handle) {
    return object_dialog(handle, object_action::Delete).Run();
}
int RunRenameObjects(SrvHandle** handle) {
    return object_dialog(handle, object_action::Rename).Run();
}
int RunCopyObjects(SrvHandle** handle) {
    return object_dialog(handle, object_action::Copy).Run();
}
int RunSaveList(SrvHandle** handle, const std::string& items) {
    return save_list(handle, items).Run();
}

}  // namespace quorin::dialogs
