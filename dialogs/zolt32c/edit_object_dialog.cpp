// The Edit Object dialog: an object dumped by the engine into a scratch command file, viewed
// back as text, edited, and saved by running the text line by line with a chosen target bank
// made primary for the time of the save.
#include "client/srv_dialog_words.h"
#include "dialogs/zolt32c/command_text.h"
#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"
#include "platform/ui/services.h"

namespace quorin::dialogs {

namespace {

using K = ui::ControlKind;
// The status label starts with this text from the row table, and MarkSaved later swaps it with
// Saved.
constexpr const char* NotSaved = "Not Saved";
constexpr const char* Saved = "Saved";

// The quoted names are the keys by which the class below finds its controls, so a renamed row
// needs the same change in each lookup.
constexpr control_row EditRows[] = {
    {1039, K::TextBox, "txtName", "&Name", 64},
    {1055, K::ComboBox, "cboTarget", "Target &Bank", 0, 1, column::Field, DropDownList},
    {1047, K::TextBox, "txtObject", "", 0, 14, column::Pane, MultiLine},
    {1050, K::Label, "lblStatus", NotSaved},
    {1040, K::CommandButton, "btnDump", "&Dump", 0, 1, column::Button, DefaultButton},
    {1042, K::CommandButton, "btnIndex", "&Index...", 0, 1, column::Button},
    {1044, K::CommandButton, "btnSave", "&Save", 0, 1, column::Button},
    {1048, K::CommandButton, "btnReset", "&Reset", 0, 1, column::Button},
    {1000, K::CommandButton, "btnClose", "&Close", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
};
constexpr dialog_template EditTemplate{105, "EditObjectDialog", "Edit Object", 5400, EditRows};

// The text pane holds the working copy. Dump fills it from the engine, Save runs it back, and
// saved_ tells whether the pane still matches what was last run.
class edit_object : public command_dialog {
  public:
    // type is the engine's word for the object kind, such as "Series". It goes into the caption,
    // the index request and the Dump command. The handlers capture this, so they rely on the
    // dialog staying where it was built.
    edit_object(SrvHandle** handle, std::string type)
        : command_dialog(EditTemplate, handle), type_(std::move(type)) {
        form().caption = "Edit " + type_;
        OnClick("btnDump", [this] { Dump(); });
        OnClick("btnIndex", [this] { IndexInto("txtName", 3, false, type_.c_str(), 255); });
        OnClick("btnReset", [this] {
            SetText("txtName", "");
            SetText("txtObject", "");
            MarkSaved(false);
        });
        OnClick("btnSave", [this] { Save(); });
        // An edit after a successful save makes the status stale. The test on saved_ skips the
        // label when it already reads Not Saved.
        Get("txtObject").events.Change = [this] {
            if (saved_) MarkSaved(false);
        };
    }

  private:
    // Selects the first bank as the target. When the banks can't be read or there are none, the
    // list is left unfilled and the dialog still opens.
    bool Initialise() override {
        Edit("txtObject").locked = false;
        if (auto banks = ReadBanks(handle(), 1); banks && !banks->empty()) {
            Fill("cboTarget", *banks);
            Combo("cboTarget").SetListIndex(0);
        }
        MarkSaved(false);
        return true;
    }
    void MarkSaved(bool saved) {
        saved_ = saved;
        Get("lblStatus").caption = saved ? Saved : NotSaved;
    }
    // Works in two commands: the engine writes the object to the scratch file, then View returns
    // that file as output for the pane. A failure at either step returns before the pane is
    // touched, so the earlier text survives.
    void Dump() {
        const std::string name = Text("txtName");
        if (name.empty()) {
            InfoMessage("Enter a Name.");
            FocusEdit("txtName");
            return;
        }
        if (RunCommand("Dump " + type_ + " " + name + " " + EditScratchFile + ";").failed) {
            ErrorMessage("Dump failed.");
            FocusEdit("txtName");
            return;
        }
        const ran viewed = RunCommand(std::string("View ") + EditScratchFile + ";", false, false);
        if (viewed.failed) {
            ErrorMessage("Cannot find object.");
            FocusEdit("txtName");
            return;
        }
        // A view that succeeds with no text is also taken as a missing object, but reported as
        // information, not as an error.
        if (viewed.output.empty()) {
            InfoMessage("Cannot find object.");
            FocusEdit("txtName");
            return;
        }
        SetText("txtObject", viewed.output);
        FocusEdit("txtObject");
        MarkSaved(false);
    }
    // Passes the listed banks, the current selection and the wanted index to PrimaryBankCommand.
    // An empty command means there is nothing to run.
    void SwitchPrimaryBank(int index) {
        std::vector<std::string> banks;
        const ui::ComboBox& list = Combo("cboTarget");
        for (int i = 0; i < list.list_count(); ++i)
            banks.push_back(list.List(i));
        const std::string command = PrimaryBankCommand(banks, list.list_index(), index);
        if (command.empty()) return;
        if (RunCommand(command).failed) ErrorMessage("Set Open <Primary> failed.");
    }
    // Selects a line of the text in the edit.
    void SelectLine(std::size_t start, std::size_t length) {
        ui::TextBox& text = Edit("txtObject");
        form().SetFocus(text);
        text.SetSelStart(static_cast<int>(start));
        text.SetSelLength(static_cast<int>(length));
    }
    // Lines run one at a time and the first failure stops the loop. Lines that already ran keep
    // their effect, as nothing is rolled back.
    void Save() {
        const std::string text = Text("txtObject");
        if (text.empty()) {
            InfoMessage("Nothing to save.");
            FocusEdit("txtObject");
            return;
        }
        const int target = Combo("cboTarget").list_index();
        SwitchPrimaryBank(target);
        int ran_lines = 0;
        bool reached_end = true;
        std::size_t start = 0;
        for (const std::string& raw : TextLines(text)) {
            const std::size_t line_start = start;
            start += raw.size() + 1;
            // Keeps start in step with the pane's own offsets for either line ending. With 19
            // characters before "\r\n", start becomes 20, the character at 19 is '\r', and start
            // moves to 21, where the next line begins. The size check prevents a read past the end
            // after the last line.
            if (start <= text.size() && text[start - 1] != '\n') ++start;
            const std::string line = SavedLine(raw);
            // Skipped lines don't count as run, but start has already moved past them.
            if (line.empty()) continue;
            const command_outcome r = ExecuteDialogCommand(handle(), line, "", true, true);
            // A missing output stops the save too, but leaves nothing to show, so the line is only
            // selected.
            if (!r.output || r.failed) {
                if (r.output) {
                    ui::Beep();
                    ShowOutput("Error", *r.output);
                }
                SelectLine(line_start, raw.size());
                reached_end = false;
                break;
            }
            ++ran_lines;
        }
        // Text whose lines were all skipped ran nothing and stays Not Saved.
        if (reached_end && ran_lines > 0) MarkSaved(true);
        // The loop leaves by break, not return, so this also runs after a failed line and asks for
        // the first listed bank as primary.
        SwitchPrimaryBank(0);
    }
    std::string type_;
    bool saved_ = false;
};

}  // namespace

// Returns 0 whether or not anything was saved.
int RunEditObject(SrvHandle** handle, const std::string& type) {
    edit_object(handle, type).Run();
    return 0;
}

}  // namespace quorin::dialogs
