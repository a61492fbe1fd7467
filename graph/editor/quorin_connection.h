// QuorinConnection: the graph editor's one engine session. Owns the client-link handle, the
// connection settings of WQUORIN.INI and the batch graph object; connects (attach first, else a
// local or remote start), runs commands through the execute exchange and answers the engine's
// requests during one, and disconnects. The spooler and the notifyee are borrowed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "client/srvlink.h"
#include "platform/com/dispatch.h"

namespace quorin::chart {

// Receives the commands, results and prompts of spooled exchanges.
class SessionSpooler {
  public:
    virtual ~SessionSpooler() = default;
    virtual void SpoolCommand(const std::string& command) = 0;
    virtual void SpoolResult(const std::string& result) = 0;
    virtual void Prompt(const std::string& prompt, std::string& response) = 0;
    virtual bool ContinueResult() = 0;
    virtual std::int16_t ResultLimit() const = 0;
};

// Told when the connection opens or closes.
class ConnectionNotifyee {
  public:
    virtual ~ConnectionNotifyee() = default;
    virtual void SetIsConnected(bool connected) = 0;
};

// Where the batch graph object comes from.
inline constexpr const char* BatchGraphProgId = "QuorinGraph.QuorinBatchGraph";
// The longest command text the client link carries.
inline constexpr std::size_t LongestCommand = 0xFFFF;
// The reply area of each exchange.
inline constexpr std::uint16_t ReplyAreaSize = 2048;

class QuorinConnection {
  public:
    // Starts the client link (a failure is reported and leaves the object unconnectable) and
    // reads the settings.
    QuorinConnection();
    // Disconnects (forced) and stops the client link.
    ~QuorinConnection();
    QuorinConnection(const QuorinConnection&) = delete;
    QuorinConnection& operator=(const QuorinConnection&) = delete;

    void Connect(bool is_forced);
    void Disconnect(bool is_forced);
    // Runs one command; `result` receives all its output. False when the exchange failed or
    // the command was refused before it was sent.
    bool Execute(const std::string& command, std::string& result, bool is_spooled = true);
    void GetHSRV(SrvHandle*& hsrv) const { hsrv = handle_; }
    void ReadProperties();
    void WriteProperties() const;
    // Loads the connection dialog on this object and unloads it when it returns.
    void ShowProperties();
    void ShowSessionProperties() {}

    bool IsConnectable() const { return connectable_; }
    bool IsConnected() const { return connected_; }
    bool IsShared() const { return shared_; }
    void SetIsShared(bool on);
    bool IsAutoConnect() const { return auto_connect_; }
    void SetIsAutoConnect(bool on) { auto_connect_ = on; }
    bool IsStopPrompted() const { return stop_prompted_; }
    void SetIsStopPrompted(bool on) { stop_prompted_ = on; }
    bool IsSaveOnStop() const { return save_on_stop_; }
    void SetIsSaveOnStop(bool on) { save_on_stop_ = on; }
    bool IsLocal() const { return local_; }
    void SetIsLocal(bool on);
    bool LocalServer32Bit() const { return true; }
    const std::string& LocalProgram() const { return local_program_; }
    void SetLocalProgram(const std::string& text);
    std::int16_t LocalTimeout() const { return local_timeout_; }
    void SetLocalTimeout(std::int16_t minutes);
    const std::string& Host() const { return host_; }
    void SetHost(const std::string& text);
    const std::string& Service() const { return service_; }
    void SetService(const std::string& text);
    const std::string& User() const { return user_; }
    void SetUser(const std::string& text);
    const std::string& Password() const { return password_; }
    void SetPassword(const std::string& text) { password_ = text; }
    const std::string& WorkDir() const { return work_dir_; }
    void SetWorkDir(const std::string& text);
    // Entries separated by NUL, the list ended by two NULs.
    const std::string& EnvVars() const { return env_vars_; }
    void SetEnvVars(const std::string& text);
    const std::string& SpoolFile() const { return spool_file_; }
    void SetSpoolFile(const std::string& text);
    const std::string& Program() const { return program_; }
    void SetProgram(const std::string& text);
    std::int16_t Timeout() const { return timeout_; }
    void SetTimeout(std::int16_t minutes);

    SessionSpooler* Spooler() const { return spooler_; }
    void SetSpooler(SessionSpooler* spooler) { spooler_ = spooler; }
    ConnectionNotifyee* Notifyee() const { return notifyee_; }
    void SetNotifyee(ConnectionNotifyee* notifyee) { notifyee_ = notifyee; }
    void SetGraphSession(std::int32_t session);
    std::int32_t GraphSession() const { return graph_session_; }

    // Test seam: the exchange of Execute goes to `port` instead of the client link (empty:
    // the client link again).
    using ExchangePort =
        std::function<SrvResultCode(const char* command, std::uint16_t size1, char* output,
                                    std::uint16_t size2, char* request, std::int16_t* mode)>;
    void SetExchangePort(ExchangePort port) { exchange_port_ = std::move(port); }

    // The answers to the engine's requests (exposed for their tests).
    std::string answerBatchGraphRequest(const std::string& request, bool is_multiple);
    std::string answerInvokeRequest(const std::string& request);

  private:
    bool RemoteSettingsFree() const { return !connected_ || local_; }
    bool LocalSettingsFree() const { return !connected_ || !local_; }
    void registerSharing(std::int16_t protocol, const std::string& host);
    void NoteConnected(bool connected);
    void DropBrokenSession();

    bool connectable_ = false;
    bool connected_ = false;
    bool shared_ = true;
    SrvHandle* handle_ = nullptr;
    bool auto_connect_ = false;
    bool stop_prompted_ = true;
    bool save_on_stop_ = false;
    bool local_ = true;
    std::int16_t local_protocol_ = 1;
    std::string local_program_;
    std::int16_t local_timeout_ = 60;
    std::int16_t remote_protocol_ = 1;
    std::string host_;
    std::string service_;
    std::string user_;
    std::string password_;
    std::string work_dir_;
    std::string env_vars_;
    std::string spool_file_;
    std::string program_;
    std::int16_t timeout_ = 60;
    SessionSpooler* spooler_ = nullptr;
    ConnectionNotifyee* notifyee_ = nullptr;
    std::int32_t graph_session_ = 0;
    com::DispatchPtr batch_graph_;
    ExchangePort exchange_port_;
};

// The program folder the batch graph object is told of as its help path.
std::string ProgramFolder();

}  // namespace quorin::chart
