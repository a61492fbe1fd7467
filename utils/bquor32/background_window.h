// The background command runner's window BQUORIN: a status panel over a command text that is
// written or loaded, run in the background on the window's own engine session and its output
// viewed afterwards; the recent command files in BQUORIN.INI. Owns the session from the
// window's load to its unload.
#pragma once

#include <string>

#include "utils/bquor32/background_runner.h"

namespace quorin::ui {
class Form;
class TextBox;
}  // namespace quorin::ui

namespace quorin::utils {

inline constexpr const char* BackgroundFormName = "BQUORIN";

class BackgroundWindow {
  public:
    // settings_file: BQUORIN.INI's name, resolved through the settings path.
    explicit BackgroundWindow(std::string settings_file = BackgroundSettingsFile);
    ~BackgroundWindow();
    BackgroundWindow(const BackgroundWindow&) = delete;
    BackgroundWindow& operator=(const BackgroundWindow&) = delete;

    void RegisterForms();
    // Opens the engine session and loads the window; null when no session could be opened
    // (the program then ends without a message of its own).
    ui::Form* Load();

    ui::Form* form() const { return form_; }
    ConnectType* session() const { return session_; }
    const std::string& current_file() const { return current_file_; }
    bool dirty() const { return dirty_; }
    bool running() const { return running_; }
    const RecentFiles& recent() const { return recent_; }

  private:
    void Design(ui::Form& form);
    ui::TextBox& Text() const;
    void Status(const std::string& text);
    void Message(const std::string& text);
    void MenuStates();
    void ShowFileList();
    void QuerySave();
    void OpenPath(const std::string& path);
    void NewText();
    void Open();
    void Save();
    void SaveAs();
    void Print();
    void Copy();
    void Paste();
    void Run();
    void ViewOutput();
    void Closing();

    std::string settings_file_;
    ui::Form* form_ = nullptr;
    ConnectType* session_ = nullptr;
    std::string current_file_;
    bool running_ = false;
    bool dirty_ = false;
    RecentFiles recent_;
};

}  // namespace quorin::utils
