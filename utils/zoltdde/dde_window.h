// ZoltDde's window frmDDE (status line, the text box that carries the link, Execute and Close)
// and the start routine that picks the silent or the interactive run.
#pragma once

#include <string>

namespace quorin::ui {
class Form;
}

namespace quorin::utils {

inline constexpr const char* DdeFormName = "frmDDE";

class DdeWindow {
  public:
    // folder: where the request and result files lie (the program's current folder).
    explicit DdeWindow(std::string folder);
    DdeWindow(const DdeWindow&) = delete;
    DdeWindow& operator=(const DdeWindow&) = delete;

    void RegisterForms();
    // Loads (and places) the window without showing it.
    ui::Form& Load();
    // Execute: runs the exchange and reports it on the status line; true when the result file
    // was written.
    bool Execute();

  private:
    void Design(ui::Form& form);

    std::string folder_;
    ui::Form* form_ = nullptr;
};

// "-s" (blanks trimmed, any case): the interactive run; anything else: the silent run.
bool IsInteractiveRun(const std::string& command_line);

// The silent run: the window loaded unseen, one exchange, the window unloaded. True when the
// result file was written.
bool RunSilently(const std::string& folder);

}  // namespace quorin::utils
