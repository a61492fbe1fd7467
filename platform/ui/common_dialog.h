// The common dialog: open and save with title, "description|pattern" filters, filter index,
// default extension and flags; colour; font; print. What the user answers comes from the
// backend; the flags' rules (file and path must exist, ask before overwriting or creating, no
// read-only return) are kept here, their questions shown as message boxes.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/ui_types.h"

namespace quorin::ui {

// File dialog flags.
enum FileDialogFlags : long {
    FileReadOnly = 0x1,
    FileOverwritePrompt = 0x2,
    FileHideReadOnly = 0x4,
    FileNoChangeDir = 0x8,
    FileExtensionDifferent = 0x400,
    FilePathMustExist = 0x800,
    FileMustExist = 0x1000,
    FileCreatePrompt = 0x2000,
    FileShareAware = 0x4000,
    FileNoReadOnlyReturn = 0x8000,
};

// Print dialog flags.
enum PrintDialogFlags : long {
    PrintSelection = 0x1,
    PrintPageNums = 0x2,
    PrintNoSelection = 0x4,
    PrintNoPageNums = 0x8,
    PrintCollate = 0x10,
    PrintToFile = 0x20,
    PrintSetup = 0x40,
    PrintReturnDC = 0x100,
};

// Font dialog flags.
enum FontDialogFlags : long { FontScreenFonts = 0x1, FontEffects = 0x100 };

// The filter's pairs, in order.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);
// Whether a file name matches one of the ";"-separated patterns ("*", "?"), in any case.
bool MatchesPattern(const std::string& name, const std::string& patterns);
// The files of a folder that a filter pattern matches, sorted without regard to case.
std::vector<std::string> FilesMatching(const std::string& folder, const std::string& patterns);
// An existing file by name: the exact name, else the one name that differs only in case.
// Empty when there is none.
std::string FindFileAnyCase(const std::string& path);

// Where a print job goes: the print layer installs the hook (none: the default printer "").
using PrintDestinationHook = std::function<std::string()>;
void SetPrintDestinationHook(PrintDestinationHook hook);

class CommonDialog {
  public:
    std::string dialog_title;
    std::string filter;
    int filter_index = 1;
    std::string file_name;
    std::string file_title;
    std::string default_ext;
    std::string init_dir;
    long flags = 0;
    // Cancel raises UiError(ErrorCancelled) instead of returning.
    bool cancel_error = false;
    Color color = 0;
    Font font;
    PrintSettings print;

    // Each returns with the fields set from the user's answer, or unchanged when cancelled.
    void ShowOpen();
    void ShowSave();
    void ShowColor();
    void ShowFont();
    void ShowPrinter();
    bool cancelled() const { return cancelled_; }

  private:
    void ShowFile(bool save);
    void Cancelled();
    bool cancelled_ = false;
};

}  // namespace quorin::ui
