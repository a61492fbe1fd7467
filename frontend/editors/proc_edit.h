// The procedure editor ProcEdit: the text of a PROCEDURE object brought into a multi-line text
// box through a scratch file (DUMP), edited, searched with frmGoTo and F3, and stored again by
// running the file with OBEY after the chosen target bank is written into the procedure's
// header. A window of its own beside the main window, not modal.
//
// The scratch file has a name of this run's own in the session's per-user scratch folder. A
// local engine (one that shares the front end's files) dumps into and runs that file directly;
// a remote engine gets it through FILETOSERVER and gives it back through FILEFROMSERVER, the
// command procedures of the SUPPORT bank, in its working folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::frontend::editors {

inline constexpr const char* ProcEditFormName = "ProcEdit";
inline constexpr const char* ProcEditCaption = "Procedure Edit and Display";
// What the text box takes typed; longer texts draw a warning while edited, and a retrieved
// text at the refused length is not shown.
inline constexpr std::size_t ProcedureTypedLimit = 30000;
inline constexpr std::size_t ProcedureWarnAbove = 31999;
inline constexpr std::size_t ProcedureRefusedFrom = 32001;

// A procedure text with the target bank written into its header, and the name shown after it.
struct procedure_header {
    std::string text;
    // Empty when the header did not change the name box.
    std::string name;
};

// The header is the command word, blanks and option blocks, then the procedure's name; words
// end at characters of code 32 or below, quotes and ';'. With a target bank the name becomes
// BANK:NAME; without one a bank prefix of the name is dropped; a text that ends within the
// name is left as it is.
procedure_header SetProcedureBank(const std::string& text, const std::string& target_bank);

// The 0-based position of the k-th line feed of the text; 0 when k is 0 or there are fewer.
std::size_t LinePosition(std::string_view text, int k);

// True when a procedure text runs to the END that closes its PROCEDURE: every block its
// commands open (IF, FOR, WHILE, ERROR and PROCEDURE with END, REPEAT with UNTIL) is closed and
// the last command closes the procedure. A dump cut at an earlier END fails it.
bool ProcedureTextIsWhole(const std::string& text);

class ProcedureEditor;

// Registers ProcEdit (and frmGoTo, which it uses); the editor lives as long as its design.
std::shared_ptr<ProcedureEditor> RegisterProcedureEditor(dialogs::DialogEnvironment& env);

class ProcedureEditor {
  public:
    explicit ProcedureEditor(dialogs::DialogEnvironment& env);

    bool modified() const { return modified_; }
    const std::string& snapshot() const { return snapshot_; }
    const std::string& search_text() const { return search_text_; }
    int search_start() const { return search_start_; }
    // The scratch file's name, the same for the whole run.
    const std::string& scratch_name() const { return scratch_name_; }

    void Design(ui::Form& form);
    void FillTargetBanks();
    std::string PrepareProcedureText();
    void Save();
    void Retrieve();
    void PickName();
    void Clear();
    void GoTo();
    void SearchAgain();

  private:
    ServerSession& session() const { return env_.session; }
    ui::Form& form() const;
    int Box(const std::string& text, std::uint32_t style) const;
    // Asks whether to save a modified text: Yes saves it, No drops the modified flag.
    void AskToSave();
    void TextChanged();
    void KeyReleased(int key, int shift);
    bool LocalEngine() const;
    std::string LocalScratchPath() const;
    std::string EngineScratchPath() const;
    void Catch(const std::function<void()>& action);

    dialogs::DialogEnvironment& env_;
    bool modified_ = false;
    bool retrieved_cut_ = false;
    std::string snapshot_;
    std::string search_text_;
    int search_start_ = 1;
    std::string scratch_name_;
};

}  // namespace quorin::frontend::editors
