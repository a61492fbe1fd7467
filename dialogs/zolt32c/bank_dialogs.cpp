// The bank dialogs: Open Banks, Close Banks, Clear Bank, Count Banks and Backup Banks.
#include "dialogs/zolt32c/command_text.h"
#include "dialogs/zolt32c/dialog_frame.h"
#include "dialogs/zolt32c/dialogs.h"
#include "dialogs/zolt32c/engine_link.h"

namespace quorin::dialogs {

namespace {

using K = ui::ControlKind;
// Turns what the user picks in five dialogs into engine commands and runs them. Each dialog joins
// a constexpr table of controls and a template to a class derived from command_dialog, whose
// constructor ties buttons to handlers and whose Initialise sets the controls from the engine's
// replies. A handler reads the controls, has command_text.cpp build the command, and runs it
// through RunIntoPane, or through RunCommand where the dialog has no output pane. The Run
// functions at the end build a dialog on the engine handle and give back its result.
constexpr const char* BankFilter = "Banks (*.bnk)|*.bnk|All Files (*.*)|*.*";
constexpr const char* AllBanks = "All Banks";

// The third entry of a row is the name by which handlers find the control. The lookup goes by
// text, so a control renamed here must be renamed in open_banks too.
constexpr control_row OpenRows[] = {
    {1012, K::TextBox, "txtName", "&Name:", 128},
    {1029, K::TextBox, "txtLabel", "&Label:", 64},
    {1016, K::CheckBox, "chkProtect", "&Protected"},
    {1017, K::CheckBox, "chkAuto", "&Auto Search"},
    {1018, K::CheckBox, "chkPrimary", "P&rimary"},
    {1019, K::CheckBox, "chkSave", "&Save Options"},
    {1014, K::CommandButton, "btnOpen", "&Open", 0, 1, column::Button, DefaultButton},
    {1013, K::CommandButton, "btnFiles", "&Files...", 0, 1, column::Button},
    {1000, K::CommandButton, "btnClose", "&Close", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
    {1002, K::TextBox, "txtOutput", "", 0, 10, column::Pane},
};
constexpr dialog_template OpenTemplate{101, "OpenBanksDialog", "Open Banks", 5100, OpenRows};

// Several banks can be opened in a row: a success empties the name and label for the next one, a
// failure leaves both to be corrected.
class open_banks : public command_dialog {
  public:
    explicit open_banks(SrvHandle** handle) : command_dialog(OpenTemplate, handle) {
        OnClick("btnFiles", [this] { BrowseInto("txtName", false, "bnk", BankFilter); });
        OnClick("btnOpen", [this] { Open(); });
    }

  private:
    // Needs no bank list, so it returns true even when the options could not be read; the three
    // boxes then start unchecked.
    bool Initialise() override {
        bool auto_search = false, primary = false, protect = false;
        if (auto reply = ReadOptions(handle(), "OPEN")) {
            // Flags are read by position: 0 Auto, 1 Primary, 2 Protect, the same order in which
            // OpenOptions writes them.
            ReadFlag(*reply, 0, auto_search);
            ReadFlag(*reply, 1, primary);
            ReadFlag(*reply, 2, protect);
        }
        SetChecked("chkAuto", auto_search);
        SetChecked("chkPrimary", primary);
        SetChecked("chkProtect", protect);
        RunIntoPane("txtOutput", "Query Banks;", false);
        return true;
    }
    void Open() {
        const std::string name = Text("txtName");
        if (name.empty()) {
            InfoMessage("Enter a bank name.");
            FocusEdit("txtName");
            return;
        }
        SetText("txtOutput", "");
        const std::string options =
            OpenOptions(Checked("chkAuto"), Checked("chkPrimary"), Checked("chkProtect"));
        const bool saved = Checked("chkSave");
        // Must run before the Open command, which leaves the options out when saved is true. With
        // only Protect checked this sends "Set Open Auto No Primary No Protect On;".
        if (saved) RunIntoPane("txtOutput", "Set Open " + options + ";", false);
        std::string path;
        MapNetFile(handle(), name, path);
        // The last argument is true just when an earlier command of the same click already ran
        // into the pane: here only after Set Open, for Query Banks below in either case.
        if (!RunIntoPane("txtOutput", OpenCommand(options, saved, path, Text("txtLabel")), saved)) {
            InfoMessage("Open command failed.");
            FocusEdit("txtName");
            return;
        }
        RunIntoPane("txtOutput", "Query Banks;", true);
        SetText("txtName", "");
        SetText("txtLabel", "");
    }
};

// Shared by the close and the clear template, so a change to these rows shows in both dialogs.
constexpr control_row CloseRows[] = {
    {1032, K::ListBox, "lstBanks", "", 0, 8},
    {1, K::CommandButton, "btnOK", "OK", 0, 1, column::Button, DefaultButton},
    {2, K::CommandButton, "btnCancel", "Cancel", 0, 1, column::Button, CancelButton},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
};
constexpr dialog_template CloseTemplate{103, "CloseBanksDialog", "Close Banks", 5000, CloseRows};
constexpr dialog_template ClearTemplate{107, "ClearBankDialog", "Clear Bank", 5500, CloseRows};

// Close Banks and Clear Bank: one bank of a list, one command.
class bank_choice : public command_dialog {
  public:
    bank_choice(SrvHandle** handle, bool close)
        : command_dialog(close ? CloseTemplate : ClearTemplate, handle), close_(close) {
        OnClick("btnOK", [this] { Act(); });
        Get("lstBanks").events.DblClick = [this] { Act(); };
    }

  private:
    bool Initialise() override {
        auto banks = RequireBanks(handle(), close_ ? 2 : 1);
        if (!banks) return false;
        ui::ListBox& list = List("lstBanks");
        // All Banks goes in before the banks, so it holds row 0 and Act can tell it by its index
        // rather than its text.
        if (close_) list.AddItem(AllBanks);
        Fill("lstBanks", *banks);
        // When closing, the selection starts below All Banks, so that OK pressed at once does not
        // close every bank. Clear Bank has no such row and starts on row 0.
        list.SetListIndex(close_ ? 1 : 0);
        return true;
    }
    void Act() {
        const int i = List("lstBanks").list_index();
        const std::string chosen = Chosen("lstBanks");
        // Row 0 of the close list becomes an empty name, for which CloseCommand writes "Close *;";
        // a later row holding SALES gives "Close SALES;". ClearCommand has no form for all banks,
        // so it gets the chosen text as it is.
        const std::string command =
            close_ ? CloseCommand(i > 0 ? chosen : std::string()) : ClearCommand(chosen);
        // A failure returns before EndOk, so the choice stays and another bank can be tried.
        if (RunCommand(command).failed) {
            ErrorMessage(close_ ? "Close command failed." : "Clear command failed.");
            return;
        }
        EndOk();
    }
    bool close_;
};

constexpr control_row CountRows[] = {
    {1055, K::ComboBox, "cboBank", "&Bank:", 0, 1, column::Field, DropDownList},
    {1058, K::CheckBox, "chkCheck", "Chec&k Bank"},
    {1019, K::CheckBox, "chkSave", "&Save Option"},
    {1056, K::CommandButton, "btnCount", "C&ount", 0, 1, column::Button, DefaultButton},
    {1000, K::CommandButton, "btnClose", "&Close", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
    {1002, K::TextBox, "txtOutput", "", 0, 10, column::Pane},
};
constexpr dialog_template CountTemplate{108, "CountBanksDialog", "Count Banks", 5600, CountRows};

class count_banks : public command_dialog {
  public:
    explicit count_banks(SrvHandle** handle) : command_dialog(CountTemplate, handle) {
        OnClick("btnCount", [this] { Count(); });
    }

  private:
    // Without a bank list it gives false before any control is touched. Otherwise All Banks is row
    // 0 and selected, so Count counts everything unless the user picks a bank.
    bool Initialise() override {
        auto banks = RequireBanks(handle(), 0);
        if (!banks) return false;
        Combo("cboBank").AddItem(AllBanks);
        Fill("cboBank", *banks);
        Combo("cboBank").SetListIndex(0);
        bool check = false;
        if (auto reply = ReadOptions(handle(), "COUNT")) ReadFlag(*reply, 0, check);
        SetChecked("chkCheck", check);
        return true;
    }
    void Count() {
        SetText("txtOutput", "");
        const std::string word = OnOff("Check", Checked("chkCheck"));
        const bool saved = Checked("chkSave");
        // Sent first because CountCommand drops the option word when saved is true and relies on
        // the setting made here.
        if (saved) RunIntoPane("txtOutput", "Set Count " + word + ";", false);
        // An index of 0 or less gives an empty name, which CountCommand writes as "*.*"; a higher
        // one gives the chosen bank's name.
        const int i = Combo("cboBank").list_index();
        const std::string bank = i > 0 ? Chosen("cboBank") : std::string();
        if (!RunIntoPane("txtOutput", CountCommand(word, saved, bank), saved))
            ErrorMessage("Count command failed.");
    }
};

// This combo box is sorted and gets no All Banks row. Backup uses the chosen text and not its
// index, so the sorting cannot change which bank is meant.
constexpr control_row BackupRows[] = {
    {1055, K::ComboBox, "cboBank", "B&ank:", 0, 1, column::Field, DropDownList | SortedList},
    {1012, K::TextBox, "txtFile", "F&ile:", 128},
    {1063, K::CheckBox, "chkOverwrite", "&Overwrite File"},
    {1019, K::CheckBox, "chkSave", "&Save Option"},
    {1068, K::CommandButton, "btnBackup", "&Backup", 0, 1, column::Button, DefaultButton},
    {1013, K::CommandButton, "btnFiles", "&Files...", 0, 1, column::Button},
    {1000, K::CommandButton, "btnClose", "&Close", 0, 1, column::Button},
    {1010, K::CommandButton, "btnHelp", "&Help", 0, 1, column::Button},
    {1002, K::TextBox, "txtOutput", "", 0, 10, column::Pane},
};
constexpr dialog_template BackupTemplate{109, "BackupBanksDialog", "Backup Banks", 5700,
                                         BackupRows};

class backup_banks : public command_dialog {
  public:
    explicit backup_banks(SrvHandle** handle) : command_dialog(BackupTemplate, handle) {
        OnClick("btnFiles", [this] { BrowseInto("txtFile", true, "bnk", BankFilter); });
        OnClick("btnBackup", [this] { Backup(); });
    }

  private:
    bool Initialise() override {
        auto banks = RequireBanks(handle(), 0);
        if (!banks) return false;
        Fill("cboBank", *banks);
        Combo("cboBank").SetListIndex(0);
        bool overwrite = false;
        // Overwrite is read from position 2 of the BACKUP reply. Without a reply the box stays
        // unchecked and the command carries "Over No".
        if (auto reply = ReadOptions(handle(), "BACKUP")) ReadFlag(*reply, 2, overwrite);
        SetChecked("chkOverwrite", overwrite);
        return true;
    }
    // An empty file name ends the click before the pane is emptied or a command sent, so the last
    // output stays readable.
    void Backup() {
        const std::string file = Text("txtFile");
        if (file.empty()) {
            InfoMessage("Enter a file name.");
            FocusEdit("txtFile");
            return;
        }
        SetText("txtOutput", "");
        const std::string word = OnOff("Over", Checked("chkOverwrite"));
        const bool saved = Checked("chkSave");
        if (saved) RunIntoPane("txtOutput", "Set Backup " + word + ";", false);
        std::string path;
        MapNetFile(handle(), file, path);
        // The command names the path MapNetFile gave out, not the text typed. The dialog stays
        // open whether the backup worked or not.
        if (!RunIntoPane("txtOutput", BackupCommand(word, saved, Chosen("cboBank"), path), saved))
            ErrorMessage("Backup command failed.");
    }
};

}  // namespace

int RunOpenBanks(SrvHandle** handle) {
    return open_banks(handle).Run();
}
int RunCloseBanks(SrvHandle** handle) {
    return bank_choice(handle, true).Run();
}
int RunClearBank(SrvHandle** handle) {
    return bank_choice(handle, false).Run();
}
int RunCountBanks(SrvHandle** handle) {
    return count_banks(handle).Run();
}
int RunBackupBanks(SrvHandle** handle) {
    return backup_banks(handle).Run();
}

}  // namespace quorin::dialogs
