// The function editor FunctionEdit: a FUNCTION read back from its dump (name, label, argument
// names and expression), changed and stored again with one FUNCTION command, following the
// command dialog pattern with the command word "Function". Modal; OK unloads it once the
// command succeeded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/editors/entry_slot_list.h"

namespace quorin::frontend::editors {

inline constexpr const char* FunctionEditFormName = "FunctionEdit";
inline constexpr const char* FunctionEditCaption = "Function Edit and Display";

// A FUNCTION as its dump gives it back.
struct function_parts {
    bool found = false;
    std::string label;
    std::vector<std::string> arguments;
    std::string expression;
};

// Reads the clause of the word FUNCTION in a dump text: its quoted part is the label, the
// names between the first "(" and ")" the arguments, the text after the first "=" the
// expression (blanks squeezed as the dump has them).
function_parts ParseFunctionDump(const std::string& dump);

class FunctionEditor;
std::shared_ptr<FunctionEditor> RegisterFunctionEditor(dialogs::DialogEnvironment& env);

class FunctionEditor {
  public:
    explicit FunctionEditor(dialogs::DialogEnvironment& env);
    void Design(ui::Form& form);
    // Fills the boxes and the list from the engine's dump; the label, "" when not found.
    std::string RetrieveFunction(const std::string& name);
    const std::string& remembered_version() const { return remembered_version_; }

  private:
    ui::Form& form() const;
    void ArgumentTyped();
    void Ok();
    void NewFunction();
    void PickName();
    void ResetList(const std::vector<std::string>& items);

    dialogs::DialogEnvironment& env_;
    std::unique_ptr<dialogs::CommandDialog> pattern_;
    std::string remembered_version_ = "NULL";
    EntrySlotList arguments_;
    bool writing_name_ = false;
    // What was retrieved, so that an unchanged function is not written again.
    std::string retrieved_;
};

}  // namespace quorin::frontend::editors
