// The command window QuorinExecuteSpooler: the connection's spooler (every spooled command
// with its output, the engine's prompts through the prompt box frmCommandPrompt, the continue
// question) and a small console in which the user types engine commands. Loaded at start-up
// and kept loaded, hidden, until the program ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "graph/editor/quorin_connection.h"

namespace quorin::ui {
class Form;
}

namespace quorin::chart {

inline constexpr const char* SpoolerFormName = "QuorinExecuteSpooler";
inline constexpr const char* PromptBoxName = "frmCommandPrompt";
inline constexpr std::size_t LongestSpoolText = 28000;
inline constexpr int HistoryLength = 20;

// The result text after an append: the old text cut at a line end so that, with CR LF and the
// new text, it stays within LongestSpoolText; an empty text changes nothing.
std::string AppendSpooledText(const std::string& old_text, const std::string& text);

void RegisterSpoolerForms();

class ExecuteSpooler : public SessionSpooler {
  public:
    // Loads the command window (hidden) and the prompt box.
    ExecuteSpooler();
    // Unloads both.
    ~ExecuteSpooler() override;
    ExecuteSpooler(const ExecuteSpooler&) = delete;
    ExecuteSpooler& operator=(const ExecuteSpooler&) = delete;

    // Runs after each command typed in the window (the open graphs fetch their data again).
    std::function<void()> afterCommand;

    void SpoolCommand(const std::string& command) override;
    void SpoolResult(const std::string& result) override;
    void Prompt(const std::string& prompt, std::string& response) override;
    bool ContinueResult() override;
    std::int16_t ResultLimit() const override { return 27000; }

    // Opens the window as a console on the connection, modally.
    void Execute(QuorinConnection& connection);

    ui::Form& form() const { return *form_; }

  private:
    void Append(const std::string& text);
    void EnableCommands(bool on);
    void UpdateExecuteButton();
    void RunTypedCommand();

    ui::Form* form_ = nullptr;
    QuorinConnection* connection_ = nullptr;
    bool commands_enabled_ = false;
    // Distances kept on resize, measured at load.
    int button_right_ = 0, result_free_width_ = 0, result_free_height_ = 0;
    int label_bottom_ = 0, combo_bottom_ = 0, combo_free_width_ = 0;
};

}  // namespace quorin::chart
