// Opening and closing a model system in the engine session: the DRIVER bank, its SETUP, the
// compiled models, the system's initialisation and the simulation-bank question, ORIGINAL; the
// three ways a system is chosen (the open dialog, the last system, the command line) and the
// deletion of a registered system. Every failed opening ends with ORIGINAL sent, and the
// register's Resume is written only after success.
#pragma once

#include <string>

#include "modeldrv/core/driver_ports.h"
#include "modeldrv/core/model_register.h"

namespace quorin::modeldrv {

class ModelSession {
  public:
    ModelSession(ModelRegister& model_register, DriverEngine& engine, DriverPresenter& presenter);

    current_model_system_type& current() { return current_; }
    const current_model_system_type& current() const { return current_; }
    ModelRegister& model_register() { return register_; }
    // The engine runs on this kind of machine (SETUP DOS rather than SETUP UNIX).
    bool windows_engine = true;

    // Start-up: ResetCurrentModelSystem, LastModelId from Resume, LoadModelRegister.
    void LoadRegister();

    void StartModelSystem(bool resume);
    bool OpenModelSystem();
    bool EnsureCompiledModel(const std::string& file, const std::string& build_command);
    bool InitializeModel(const std::string& init_command);
    // Asks first when a system is open; false when the user kept it open.
    bool CloseModelSystem();

    // The File menu's flows.
    void OpenModelCommand();
    void LastModelCommand();
    bool SelectLastModelSystem();
    // The last-model item: its caption, and whether it is enabled.
    std::string LastModelCaption(bool& enabled) const;
    void OpenStartupModel(const std::string& command_line);

    // The open dialog's Delete for the system at `index` of the active list (-1: none
    // selected); true when it was deleted. `delete_bank` removes the base bank named by Init.
    bool DeleteModelSystem(int index, bool delete_bank);
    // The base bank file that a system's Init command names; empty when none.
    static std::string BaseBankFile(const std::string& init_command);

  private:
    bool Failed(const std::string& command);

    ModelRegister& register_;
    DriverEngine& engine_;
    DriverPresenter& presenter_;
    current_model_system_type current_;
};

// The answer to a HOOK request ("HOOK$STATUS$text", "HOOK$STATREADY"): the status bar follows;
// the answer is always empty.
std::string HandleHookRequest(const std::string& request, DriverPresenter& presenter);

}  // namespace quorin::modeldrv
