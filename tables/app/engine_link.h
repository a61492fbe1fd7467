// The engine exchange of the tables program on its real session: the client stub's exchange
// step and file requests behind EngineLink, the scratch folder the exchange uses, and the form
// of a path put into an engine command.
#pragma once

#include <string>

#include "client/srvlink.h"
#include "tables/core/engine_exchange.h"

namespace quorin::tables {

class TablesSession;

class SrvEngineLink : public EngineLink {
  public:
    // handle: the session's handle variable, which outlives the link.
    explicit SrvEngineLink(SrvHandle** handle) : handle_(handle) {}
    Step Execute(const std::string& command) override;
    bool OpenFile(const std::string& name, bool forWriting, std::int32_t& id) override;
    bool ReadFile(std::int32_t id, int maximum, std::string& bytes) override;
    bool WriteFile(std::int32_t id, std::string_view bytes) override;
    bool CloseFile(std::int32_t id) override;
    bool EraseFile(const std::string& name) override;

  private:
    SrvHandle** handle_;
};

// The session's file rules and the program's owner-only scratch folder.
ExchangeSettings SessionExchangeSettings(const TablesSession& session);

// A path of this machine as an engine command names it: quoted when it needs it for an engine
// that reads our files; as it stands, trimmed, for one on a system with LF line ends (there
// are no network drives to map here).
std::string ServerPathOf(const std::string& path, bool lfEngine);

}  // namespace quorin::tables
