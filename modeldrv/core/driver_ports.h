// The two doors through which the model driver's core reaches the world: the engine session
// (one exchange per command, the engine's globals) and the presenter (boxes, the status bar,
// the output box, the dialogs a flow needs answered). The program fills them with its session
// and windows; the tests with a scripted engine and a recording presenter.
#pragma once

#include <cstdint>
#include <string>

namespace quorin::modeldrv {

// How one exchange ended: its output, the last reply mode and the link's result code.
struct exchange_outcome_type {
    std::string output;
    std::int16_t mode = 0;
    std::int32_t result = 0;
    // The engine reported an error or the link failed.
    bool Failed() const { return mode != 0 || result != 0; }
};

// A frequency code and the first and last period numbers of a stretch of data; all three 0 ask
// for the series' own.
struct period_range_type {
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

class DriverEngine {
  public:
    virtual ~DriverEngine() = default;
    // Sends one command text as one exchange.
    virtual exchange_outcome_type Execute(const std::string& command) = 0;
    // The same with the exchange's output logged for the large-output viewer (typed commands,
    // solves): the session counts its lines and shows the "Output" label for a long one.
    virtual exchange_outcome_type ExecuteLogged(const std::string& command) {
        return Execute(command);
    }
    // A command run as the shared command runner runs it (the typed stop refused, the echo
    // and history as the flags say); the output is the engine's cleaned error text when it
    // failed.
    virtual exchange_outcome_type ExecuteShared(const std::string& command, int /*flags*/) {
        return Execute(command);
    }
    // The value of an engine expression ("#NAME" a global), trimmed; false when it could not
    // be read.
    virtual bool ReadGlobal(const std::string& expression, std::string& value) = 0;
    // The members of an engine list, comma-separated; false when it cannot be read.
    virtual bool EnumList(const std::string& list, std::string& members) {
        return ReadGlobal("#" + list, members);
    }
    // The option settings of an engine command ("Goal"), ";"-separated; empty when they
    // cannot be read.
    virtual std::string ReadOptionSetting(const std::string& /*command*/) { return {}; }
    // The names of a bank's objects of a kind (0: the kinds held; 12 with a kind as mask: the
    // names of that kind), comma-separated; false when the reply failed.
    virtual bool EnumBank(int /*kind*/, const std::string& /*bank*/, const std::string& /*mask*/,
                          std::string& /*names*/) {
        return false;
    }
    // The equations of a model the selection code picks, comma-separated, and their number;
    // false when the reply failed.
    virtual bool ModelEquations(const std::string& /*model*/, int /*code*/, std::string& /*names*/,
                                int& /*count*/) {
        return false;
    }
    // The engine's index text of an object ("BANK:NAME.FREQ"), its lines separated by "\";
    // false when it cannot be read.
    virtual bool ReadIndex(const std::string& /*object*/, std::string& /*text*/) { return false; }
    // The series' values as text (one line a period), with `missing` for a missing value and
    // `decimals` places, laid out by the export flags; false when the engine refused.
    virtual bool Export(const std::string& /*names*/, const std::string& /*missing*/,
                        int /*decimals*/, int /*flags*/, std::string& /*text*/) {
        return false;
    }
    // The same for a stretch of periods: `range` asks for one (all 0: the series' own) and
    // comes back as the stretch the engine used.
    virtual bool ExportRange(const std::string& /*names*/, const std::string& /*missing*/,
                             int /*decimals*/, int /*flags*/, period_range_type& /*range*/,
                             std::string& /*text*/) {
        return false;
    }
    // An expression's values over the stretch, separated by TAB; false when the engine refused.
    virtual bool Compute(const std::string& /*expression*/, const std::string& /*missing*/,
                         int /*decimals*/, const period_range_type& /*range*/,
                         std::string& /*text*/) {
        return false;
    }
    // The name of a frequency code ("QUARTERLY"); false when the engine has none.
    virtual bool FrequencyName(std::int32_t /*code*/, std::string& /*name*/) { return false; }
    // The file the last logged command's output went to, and its line count; false when none.
    virtual bool LastOutput(std::string& /*path*/, int& /*lines*/) { return false; }
    // One exchange as Execute, after the client word table has turned the dialog's words into
    // the engine's.
    virtual exchange_outcome_type ExecuteWords(const std::string& command) {
        return Execute(command);
    }
    // A dialog's command, run as ExecuteShared runs it after the client word table has turned
    // the dialog's words into the engine's.
    virtual exchange_outcome_type ExecuteDialog(const std::string& command, int flags) {
        return ExecuteShared(command, flags);
    }
    // The engine's items of a kind (0: the open banks), comma-separated; false when the reply
    // failed.
    virtual bool EnumItems(int /*kind*/, std::string& /*names*/) { return false; }
    // True while an exchange runs (a user menu item then does nothing).
    virtual bool Busy() const = 0;
};

// The answer of the simulation-bank question.
inline constexpr const char* SimBankNew = "NEW";
inline constexpr const char* SimBankExisting = "EXISTING";
inline constexpr const char* SimBankClose = "CLOSE";

class DriverPresenter {
  public:
    virtual ~DriverPresenter() = default;
    virtual void ShowInfo(const std::string& text, const std::string& title) = 0;
    virtual void ShowWarning(const std::string& text, const std::string& title) = 0;
    virtual void ShowError(const std::string& text, const std::string& title) = 0;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool AskYesNo(const std::string& prompt, const std::string& title) = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    // Replaces the whole text of the output box.
    virtual void SetOutputText(const std::string& text) = 0;
    // The simulation-bank dialog: SimBankNew, SimBankExisting or SimBankClose.
    virtual std::string AskSimulationBank() = 0;
    // Enables the model menus and buttons and reloads the user menu.
    virtual void RefreshModelMenus(bool open) = 0;
    // The open dialog: the chosen position in the active list, or -1.
    virtual int ChooseModelSystem() = 0;
    virtual void SetBusyCursor(bool /*busy*/) {}
    virtual void Beep() {}
};

}  // namespace quorin::modeldrv
