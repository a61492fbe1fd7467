// The tables program's engine session: opened once at start through the command dialog
// library, the values the file copies need taken from it, and the small session window
// frmQUORIN that offers the library's bank and data dialogs when the program started its own
// engine. Also StyleDialog, the finishing every dialog of the program gets when it loads.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/zolt32d/zolt32d.h"

namespace quorin::ui {
class Form;
}

namespace quorin::tables {

inline constexpr const char* SessionFormName = "frmQUORIN";
inline constexpr const char* SessionProgramWord = "TABLES";

class TablesSession {
  public:
    TablesSession() = default;
    ~TablesSession();
    TablesSession(const TablesSession&) = delete;
    TablesSession& operator=(const TablesSession&) = delete;

    // Opens the session for the program word (its settings file is word + ".INI"); false when
    // the library refused, having shown its own messages.
    bool StartTablesSession(const std::string& appName);
    // Closes the session window and ends the session; nothing when none is open.
    void EndTablesSession();

    // Registers frmQUORIN with the forms.
    void RegisterForms();
    void ShowSessionWindow();
    void ShowSessionWindowMinimized();
    void CloseSessionWindow();

    bool open() const { return session_ != nullptr; }
    ConnectType* session() const { return session_; }
    const std::string& app_name() const { return app_name_; }
    // The engine reads and writes the program's own files.
    bool SharesFiles() const { return shares_files_; }
    bool LfEngine() const { return lf_engine_; }
    // The engine was started by another program and is shared.
    bool Attached() const { return attached_; }

  private:
    void DesignSessionWindow(ui::Form& form);

    std::string app_name_;
    ConnectType* session_ = nullptr;
    bool shares_files_ = false;
    bool lf_engine_ = false;
    bool attached_ = false;
};

// The double-byte-locale fonts, the program's form style and a place in the middle of the
// screen, in this order.
void StyleDialog(ui::Form& form);

}  // namespace quorin::tables
