// The core's engine port over the front end's session: one ExecuteLoop per command, globals
// through ServerAssign, the busy flag of the executor.
#pragma once

#include "frontend/session/server_session.h"
#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

// Adapts one front end session to the DriverEngine interface, so code written against that
// interface needs no knowledge of the session. Commands return an exchange_outcome_type; most
// queries return a bool for success and fill reference parameters, which a caller should use only
// after true. The object keeps no state of its own beyond the session reference.
class SessionEngine : public DriverEngine {
  public:
    explicit SessionEngine(frontend::ServerSession& session) : session_(session) {}
    exchange_outcome_type Execute(const std::string& command) override;
    exchange_outcome_type ExecuteLogged(const std::string& command) override;
    exchange_outcome_type ExecuteShared(const std::string& command, int flags) override;
    exchange_outcome_type ExecuteWords(const std::string& command) override;
    exchange_outcome_type ExecuteDialog(const std::string& command, int flags) override;
    bool EnumItems(int kind, std::string& names) override;
    bool ReadGlobal(const std::string& expression, std::string& value) override;
    std::string ReadOptionSetting(const std::string& command) override;
    bool EnumList(const std::string& list, std::string& members) override;
    bool EnumBank(int kind, const std::string& bank, const std::string& mask,
                  std::string& names) override;
    bool ModelEquations(const std::string& model, int code, std::string& names,
                        int& count) override;
    bool ReadIndex(const std::string& object, std::string& text) override;
    bool Export(const std::string& names, const std::string& missing, int decimals, int flags,
                std::string& text) override;
    bool ExportRange(const std::string& names, const std::string& missing, int decimals, int flags,
                     period_range_type& range, std::string& text) override;
    bool Compute(const std::string& expression, const std::string& missing, int decimals,
                 const period_range_type& range, std::string& text) override;
    bool FrequencyName(std::int32_t code, std::string& name) override;
    bool LastOutput(std::string& path, int& lines) override;
    // Read from the session at each call, so it follows the flag while a command runs.
    bool Busy() const override { return session_.busy; }

  private:
    // Held by reference and not owned: the session must outlive this object, and changes made to
    // it elsewhere show here at once.
    frontend::ServerSession& session_;
};

}  // namespace quorin::modeldrv
