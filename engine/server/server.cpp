// The engine as the server of its clients: the first client taken from the command line, the
// table of client connections, the request loop that waits on all of them at once, the share
// port through which a second client attaches, each client's interrupt channel, and the
// orderly stop. The console over request 1 lives in client_console.cpp; the other requests'
// services in services.cpp.
#include "server/server.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "portlib/host_layers.h"
#include "portlib/pipes.h"
#include "portlib/timing.h"
#include "server/client_console.h"
#include "server/file_services.h"
#include "server/login.h"
#include "server/services.h"

namespace quorin {

client_console_type ClientConsole;
client_table_type ClientTable;
server_limits_type ServerLimits;
host_link_state_type HostLink;

namespace {

enum FatalCode {
    FatalInvalidArgument = 0,
    FatalInherit = 1,
    FatalMemory = 2,
    FatalNamedPipe = 3,
    FatalRpc = 4,
    FatalTimedOut = 5
};

constexpr std::uint16_t MaxReplyText = 64000;

std::string ErrorCodeLine(int status) {
    char line[40];
    std::snprintf(line, sizeof line, "Error code is %5d", status);
    return line;
}

std::int32_t WaitLimit() {
    return ClientTable.idle_limit > 0 ? ClientTable.idle_limit : -1;
}

std::uint8_t ChannelStatus(RpcHandle* channel) {
    std::uint8_t status = RpcSocketError;
    RpcQuery(channel, nullptr, &status);
    return status;
}

void SendText(RpcHandle* channel, std::string_view text) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), MaxReplyText));
    RpcSWord(channel, n);
    RpcSStr(channel, text.data(), n);
}

std::string ReceiveText(RpcHandle* channel) {
    std::uint16_t n = 0;
    RpcRWord(channel, &n);
    std::string text(n, '\0');
    if (n > 0) RpcRStr(channel, text.data(), n);
    return text;
}

bool FillName(NmpName& name, const std::string& port) {
    name = NmpName{};
    name.protocol = 1;
    if (port.size() >= sizeof name.port) return false;
    std::copy(port.begin(), port.end(), name.port);
    return true;
}

// Waits until the one socket can be read; the status of NmpSelect.
std::uint8_t WaitForSocket(NmpSocket socket, std::int32_t limit) {
    const NmpSocket list[2] = {socket, NMP_NO_SOCKET};
    std::uint16_t index = 0;
    std::uint8_t status = NMP_OTHER_ERROR;
    do {
        NmpSelect(list, limit, &index, &status);
    } while (status == NMP_INTERRUPTED || status == NMP_SIGNAL_RECEIVED);
    return status;
}

void SetCurrent(int entry) {
    ClientTable.current = static_cast<std::int16_t>(entry);
}

void AddEntry(NmpSocket socket, RpcHandle channel) {
    client_table_type& t = ClientTable;
    const auto at = static_cast<std::size_t>(t.count);
    t.sockets[at] = socket;
    t.signal_sockets[at] = NMP_NO_SOCKET;
    t.channels[at] = {channel, channel};
    ++t.count;
    t.sockets[at + 1] = NMP_NO_SOCKET;
}

void ClearTable() {
    client_table_type& t = ClientTable;
    t.sockets.fill(NMP_NO_SOCKET);
    t.signal_sockets.fill(NMP_NO_SOCKET);
    for (auto& pair : t.channels)
        pair = {nullptr, nullptr};
    t.count = 0;
    t.current = 0;
    t.share_entry = -1;
    t.share_key.clear();
    t.timed_out = false;
}

// ---- the first client ----

void InheritClientPipe(RpcHandle (&pair)[2]) {
    std::uint8_t status = 1;
    IpcPipe hand;
    IpcPipInherit(nullptr, &hand, 1, nullptr, &status);
    if (status != 0) ServerFatal(FatalInherit, status);
    RpcInherit(&hand, 0, pair, &status);
    if (status != 0) ServerFatal(FatalInherit, status);
    IpcPipClose(&hand, &status);
}

void OpenClientPipe(const std::string& port, RpcHandle (&pair)[2]) {
    NmpName name;
    if (!FillName(name, port)) ServerFatal(FatalNamedPipe, NMP_INVALID_NAME);
    NmpSocket socket = NMP_NO_SOCKET;
    std::uint8_t status = NMP_OTHER_ERROR;
    NmpOpen(&name, &socket, &status);
    if (status != 0) ServerFatal(FatalNamedPipe, status);
    RpcOpen(socket, 0, 0, 0, 0, pair, &status);
    if (status != 0) ServerFatal(FatalRpc, status);
    rpc::SetMessageLimit(pair, ServerLimits.message);
    RpcRFlush(pair, &status);
    if (status != 0) ServerFatal(FatalRpc, status);
}

// Reads one remote login on a fresh channel: accepted, refused (the answer byte has gone) or
// abandoned (the client did not finish it in time, or the channel failed).
enum class LoginOutcome : std::uint8_t { Accepted, Refused, Abandoned };

LoginOutcome ReadRemoteLogin(RpcHandle (&pair)[2]) {
    remote_login_type login;
    login.user = ReceiveText(pair);
    login.password = ReceiveText(pair);
    login.folder = ReceiveText(pair);
    for (;;) {
        std::string entry = ReceiveText(pair);
        if (entry.empty() || ChannelStatus(pair) != RpcOk) break;
    }
    login.spool = ReceiveText(pair);
    login.program = ReceiveText(pair);
    std::uint8_t status = RpcSocketError;
    RpcRFlush(pair, &status);
    if (status != RpcOk) {
        login.Forget();
        return LoginOutcome::Abandoned;
    }
    const std::uint8_t answer = CheckRemoteLogin(login);
    login.Forget();
    if (answer == 0) return LoginOutcome::Accepted;
    RpcSByte(pair, answer);
    RpcSFlush(pair, &status);
    WriteConsoleLine(RefusedLoginLine());
    return LoginOutcome::Refused;
}

// Connections whose login has not begun, waited for side by side; past this many the oldest
// is dropped.
constexpr std::size_t MaxPendingLogins = 8;

// Listens for remote logins until one with the configured secret comes; the others are
// answered (or dropped, when they do not finish in time) and the engine listens on after a
// pause that doubles with each failure, so that guessing stays slow. A connection is read
// only once it has sent something: a silent one waits beside the others under its own limit
// and never holds up the next. The wait for the first client as a whole is bounded like
// every other wait for a client.
void CreateServerPipe(const std::string& service, RpcHandle (&pair)[2]) {
    NmpName name;
    if (!FillName(name, service)) ServerFatal(FatalNamedPipe, NMP_INVALID_NAME);
    NmpSocket listening = NMP_NO_SOCKET;
    std::uint8_t status = NMP_OTHER_ERROR;
    NmpCreate(&name, 0, &listening, &status);
    if (status != 0) ServerFatal(FatalNamedPipe, status);
    if (!ClientTable.secret_configured) WriteConsoleLine(NoSecretLine());
    using Clock = std::chrono::steady_clock;
    const std::int32_t limit = WaitLimit();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit);
    std::int32_t pause = ServerLimits.login_pause;
    struct pending_login {
        NmpSocket socket = NMP_NO_SOCKET;
        Clock::time_point deadline;
    };
    std::vector<pending_login> pending;
    const auto drop = [&pending](std::size_t at) {
        std::uint8_t ignored = 0;
        NmpClose(pending[at].socket, &ignored);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const auto milliseconds_until = [](Clock::time_point when) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count(), 0,
            std::numeric_limits<std::int32_t>::max()));
    };
    for (;;) {
        for (std::size_t i = pending.size(); i-- > 0;)
            if (Clock::now() >= pending[i].deadline) drop(i);
        std::int32_t wait = limit >= 0 ? milliseconds_until(deadline) : -1;
        if (limit >= 0 && wait == 0) ServerFatal(FatalTimedOut, NMP_TIMED_OUT);
        std::vector<NmpSocket> list{listening};
        for (const pending_login& p : pending) {
            list.push_back(p.socket);
            const std::int32_t until = std::max(milliseconds_until(p.deadline), 1);
            wait = wait < 0 ? until : std::min(wait, until);
        }
        list.push_back(NMP_NO_SOCKET);
        std::uint16_t index = 0;
        do {
            NmpSelect(list.data(), wait, &index, &status);
        } while (status == NMP_INTERRUPTED || status == NMP_SIGNAL_RECEIVED);
        if (status == NMP_TIMED_OUT) continue;
        if (status != 0) ServerFatal(FatalNamedPipe, status);
        if (index == 0) {
            NmpSocket socket = listening;
            NmpConnect(&name, &socket, &status);
            if (status != 0) continue;
            if (pending.size() >= MaxPendingLogins) drop(0);
            pending.push_back(
                {socket, Clock::now() + std::chrono::milliseconds(ServerLimits.message)});
            continue;
        }
        const pending_login chosen = pending[static_cast<std::size_t>(index) - 1];
        pending.erase(pending.begin() + (index - 1));
        RpcOpen(chosen.socket, 0, 0, 0, 0, pair, &status);
        if (status != 0) ServerFatal(FatalRpc, status);
        rpc::SetMessageLimit(pair, std::max(milliseconds_until(chosen.deadline), 1));
        const LoginOutcome outcome = ReadRemoteLogin(pair);
        if (outcome == LoginOutcome::Accepted) break;
        std::uint8_t ignored = 0;
        RpcClose(pair, &ignored);
        tmgSleep(std::max(pause, 0));
        pause = std::min(pause * 2, std::max(ServerLimits.login_pause_cap, pause));
    }
    while (!pending.empty())
        drop(pending.size() - 1);
    std::uint8_t closed = 0;
    NmpClose(listening, &closed);
}

// ---- services of the loop itself ----

void ServeDisconn(bool& closed) {
    client_table_type& t = ClientTable;
    RpcHandle* channel = t.CurrentChannel();
    std::uint8_t status = 0;
    RpcRFlush(channel, &status);
    if (status != 0) return;
    const bool allowed = t.share_entry < 0 ? t.count > 1 : t.count > 2;
    RpcSByte(channel, allowed ? 0 : 1);
    RpcSFlush(channel, &status);
    if (allowed && status == 0) {
        CloseClient();
        closed = true;
    }
}

void ServeShare() {
    client_table_type& t = ClientTable;
    RpcHandle* channel = t.CurrentChannel();
    std::uint8_t status = 0;
    RpcRFlush(channel, &status);
    if (status != 0) return;
    if (t.count >= MaxClients || t.share_entry >= 0) {
        SendText(channel, "");
        SendText(channel, "");
        RpcSByte(channel, 1);
        RpcSFlush(channel, &status);
        return;
    }
    NmpName name;
    FillName(name, "");
    NmpSocket listening = NMP_NO_SOCKET;
    std::uint8_t opened = NMP_OTHER_ERROR;
    NmpOriginate(&name, &listening, &opened);
    if (opened != 0) {
        SendText(channel, "");
        SendText(channel, "");
        RpcSByte(channel, static_cast<std::uint8_t>(48 + opened));
        RpcSFlush(channel, &status);
        return;
    }
    t.share_name = name;
    t.share_key = NewShareKey();
    SendText(channel, name.port);
    SendText(channel, t.share_key);
    RpcSByte(channel, 0);
    RpcSFlush(channel, &status);
    if (status != 0) {
        // Nobody learnt the key: the port is of no use.
        NmpClose(listening, &opened);
        t.share_key.clear();
        return;
    }
    t.share_entry = t.count;
    AddEntry(listening, nullptr);
}

// Takes the interrupt connection that presents the key within the time: each connection on
// the port sends the key as a text and gets byte 0 when it matches, 1 otherwise, as an
// attaching client does on the share port. Gives the socket, or NMP_NO_SOCKET.
NmpSocket AcceptSignalConnection(NmpSocket listening, NmpName& name, const std::string& key) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(ServerLimits.signal_connect);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || WaitForSocket(listening, static_cast<std::int32_t>(left)) != 0) {
            return NMP_NO_SOCKET;
        }
        NmpSocket socket = listening;
        std::uint8_t status = NMP_OTHER_ERROR;
        NmpConnect(&name, &socket, &status);
        if (status != 0) continue;
        RpcHandle pair[2] = {nullptr, nullptr};
        RpcOpen(socket, 0, 0, 0, 0, pair, &status);
        if (status != 0) {
            NmpClose(socket, &status);
            continue;
        }
        rpc::SetMessageLimit(
            pair, std::min<std::int32_t>(ServerLimits.message, static_cast<std::int32_t>(left)));
        const std::string given = ReceiveText(pair);
        RpcRFlush(pair, &status);
        const bool accepted = status == 0 && KeysMatch(given, key);
        RpcSByte(pair, accepted ? 0 : 1);
        RpcSFlush(pair, &status);
        if (accepted && status == 0) {
            // The socket stays: from now on it carries bare interrupt bytes.
            rpc::ChannelPtr done(pair[0]);
            return socket;
        }
        RpcClose(pair, &status);
    }
}

void ServeSignalSetup() {
    client_table_type& t = ClientTable;
    RpcHandle* channel = t.CurrentChannel();
    std::uint8_t status = 0;
    RpcRFlush(channel, &status);
    if (status != 0) return;
    NmpName name;
    FillName(name, "");
    NmpSocket listening = NMP_NO_SOCKET;
    std::uint8_t opened = NMP_OTHER_ERROR;
    NmpOriginate(&name, &listening, &opened);
    // Only the client that asked learns the key, so no other program that reaches the port
    // first can take the channel.
    const std::string key = opened == 0 ? NewShareKey() : std::string();
    SendText(channel, opened == 0 ? std::string_view(name.port) : std::string_view());
    SendText(channel, key);
    RpcSByte(channel, opened == 0 ? 0 : static_cast<std::uint8_t>(48 + opened));
    RpcSFlush(channel, &status);
    if (opened != 0) return;
    std::uint8_t ignored = 0;
    const NmpSocket socket =
        status == 0 ? AcceptSignalConnection(listening, name, key) : NMP_NO_SOCKET;
    NmpClose(listening, &ignored);
    if (socket == NMP_NO_SOCKET) return;
    std::uint8_t caught = 1;
    NmpSigCatch(socket, &caught);
    if (caught != 0) {
        NmpClose(socket, &ignored);
        return;
    }
    const auto at = static_cast<std::size_t>(t.current);
    if (t.signal_sockets[at] != NMP_NO_SOCKET) NmpClose(t.signal_sockets[at], &ignored);
    t.signal_sockets[at] = socket;
}

// The one setting of the request loop a client may change: its idle limit in seconds. The
// counters are wider than the word counts they run to, so that a count of 65535 ends.
void ServeConfig() {
    RpcHandle* channel = ClientTable.CurrentChannel();
    std::uint16_t entries = 0;
    RpcRWord(channel, &entries);
    std::int32_t limit = -1;
    for (std::uint32_t e = 0; e < entries && ChannelStatus(channel) == RpcOk; ++e) {
        std::uint16_t id = 0, kind = 0, count = 0;
        RpcRWord(channel, &id);
        RpcRWord(channel, &kind);
        RpcRWord(channel, &count);
        if (id == 1) {
            std::uint16_t seconds = 0;
            RpcRWord(channel, &seconds);
            limit = seconds * 1000;
            continue;
        }
        // A kind without a known size carries no values: nothing of it is read.
        if (kind < 1 || kind > 8) continue;
        for (std::uint32_t i = 0; i < count && ChannelStatus(channel) == RpcOk; ++i) {
            std::uint8_t b;
            std::uint16_t w;
            std::int32_t l;
            float f;
            double d;
            switch (kind) {
                case 1:
                    RpcRByte(channel, &b);
                    break;
                case 2:
                case 3:
                    RpcRWord(channel, &w);
                    break;
                case 4:
                    RpcRLInt(channel, &l);
                    break;
                case 5:
                    RpcRSReal(channel, &f);
                    break;
                case 6:
                    RpcRLReal(channel, &d);
                    break;
                case 7:
                    RpcRBoolean(channel, &b);
                    break;
                default:
                    RpcRChar(channel, &b);
                    break;
            }
        }
    }
    std::uint8_t status = 0;
    RpcRFlush(channel, &status);
    if (status != 0) return;
    if (limit >= 0) ClientTable.idle_limit = limit;
    RpcSWord(channel, 0);
    RpcSFlush(channel, &status);
}

// The share port goes after its one attach, or after it failed.
void GiveUpSharePort() {
    client_table_type& t = ClientTable;
    if (t.share_entry < 0) return;
    const std::int16_t keep = t.current;
    const bool was_current = keep == t.share_entry;
    const NmpSocket kept_socket = was_current ? NMP_NO_SOCKET : t.sockets[keep];
    SetCurrent(t.share_entry);
    CloseClient();
    if (!was_current) {
        // The compaction may have moved the entry that was current.
        for (int i = 0; i < t.count; ++i) {
            if (t.sockets[static_cast<std::size_t>(i)] == kept_socket) SetCurrent(i);
        }
    }
    t.share_key.clear();
}

// A share port waits for a client to come beside the others: once no client is left it has no
// one to share with, and the session ends as it does with its last client. True while a
// client remains.
bool ClientsRemain() {
    client_table_type& t = ClientTable;
    if (t.count == 1 && t.share_entry == 0) GiveUpSharePort();
    return t.count > 0;
}

// The idle limit ran out: every client is let go, and the engine shuts down in order.
void TimeOutClients() {
    client_table_type& t = ClientTable;
    WriteConsoleLine("Timed out");
    WriteConsoleLine(ErrorCodeLine(NMP_TIMED_OUT));
    t.timed_out = true;
    while (t.count > 0) {
        SetCurrent(t.count - 1);
        CloseClient();
    }
}

}  // namespace

void ServerFatal(int code, int status) {
    static const char* const first[] = {
        "Invalid option or argument", "Inherit failed", "Out of memory",
        "Named pipe failed",          "Rpc failed",     "Timed out"};
    if (code >= 0 && code <= FatalTimedOut) WriteConsoleLine(first[code]);
    WriteConsoleLine(ErrorCodeLine(status));
    HaltProgram();
    std::_Exit(EXIT_FAILURE);
}

void StartServer() {
    const std::string first = GetParam(1);
    if (first == "-c" && GetParam(2).empty()) {
        ClientConsole.mode = ServerConsole;
        ClientConsole.prompts = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
        return;
    }
    std::uint8_t status = NMP_OTHER_ERROR;
    NmpStartup(&status);
    if (status != 0) ServerFatal(FatalNamedPipe, status);
    ClearTable();
    ClientTable.idle_limit = DefaultIdleLimit;
    ClientConsole.reply_mode = 0;
    ReleaseText(ClientConsole.reply_text);

    RpcHandle pair[2] = {nullptr, nullptr};
    if (first.empty()) {
        ClientConsole.mode = ServerInherit;
        InheritClientPipe(pair);
    } else if (first[0] == '-') {
        if (first.size() != 2) ServerFatal(FatalInvalidArgument, 0);
        const std::string second = GetParam(2);
        switch (first[1]) {
            case 'd':
                ClientConsole.mode = ServerCreate;
                LoadLoginSecret();
                CreateServerPipe(second.empty() ? "quorin" : second, pair);
                break;
            case 'i':
                if (!second.empty()) ServerFatal(FatalInvalidArgument, 0);
                ClientConsole.mode = ServerInherit;
                InheritClientPipe(pair);
                break;
            case 'o':
                if (second.empty()) ServerFatal(FatalInvalidArgument, 0);
                ClientConsole.mode = ServerOpen;
                OpenClientPipe(second, pair);
                break;
            default:
                ServerFatal(FatalInvalidArgument, 0);
        }
    } else {
        ClientConsole.mode = ServerOpen;
        OpenClientPipe(first, pair);
    }

    RpcQueryInfo info{};
    RpcQuery(pair, &info, &status);
    if (status != 0) ServerFatal(FatalRpc, status);
    // Every read of a client's message is bounded from here on.
    rpc::SetMessageLimit(pair, ServerLimits.message);
    // The ready byte; after a remote login it is the login's answer.
    RpcSByte(pair, 0);
    RpcSFlush(pair, &status);
    if (status != 0) ServerFatal(FatalRpc, status);
    AddEntry(info.socket, pair[0]);
    SetCurrent(0);
    (void)tmgElapsed();
}

void ServeRequests(bool disconnect_mode, RpcChannel*& channel, NmpSocket& socket,
                   bool skip_first_wait) {
    client_table_type& t = ClientTable;
    bool skip = skip_first_wait;
    bool done = false;
    channel = nullptr;
    socket = NMP_NO_SOCKET;
    while (!done) {
        if (!ClientsRemain()) return;
        if (skip) {
            // Even the read of the current client's next request is bounded by the idle
            // limit: a client that never answers must not hold the engine for ever.
            const std::uint8_t status = WaitForSocket(t.sockets[t.current], WaitLimit());
            if (status == NMP_TIMED_OUT) {
                TimeOutClients();
                return;
            }
        } else {
            bool ready = false;
            while (!ready) {
                std::uint16_t index = 0;
                std::uint8_t status = NMP_OTHER_ERROR;
                NmpSelect(t.sockets.data(), WaitLimit(), &index, &status);
                if (status == 0 || status == NMP_BROKEN) {
                    if (index >= t.count) continue;
                    SetCurrent(index);
                    if (status == NMP_BROKEN) {
                        CloseClient();
                        if (!ClientsRemain()) return;
                        continue;
                    }
                    if (index == t.share_entry) {
                        // The new client's requests, its interrupt channel first, are served
                        // as they come, like everyone's: waiting for them here would let a
                        // silent client hold the others.
                        AcceptClient();
                        continue;
                    }
                    ready = true;
                } else if (status == NMP_INTERRUPTED || status == NMP_SIGNAL_RECEIVED) {
                    continue;
                } else if (status == NMP_TIMED_OUT) {
                    TimeOutClients();
                    return;
                } else {
                    ServerFatal(FatalNamedPipe, status);
                }
            }
        }
        skip = false;

        RpcHandle* current = t.CurrentChannel();
        std::uint8_t ignored = 0;
        NmpSigClear(t.sockets[t.current], 0, &ignored);
        std::uint8_t code = 0;
        RpcRByte(current, &code);
        if (ChannelStatus(current) != RpcOk) {
            ResetOrCloseClient();
            continue;
        }
        if (code > CodeByte(RequestCode::Unknown)) code = CodeByte(RequestCode::Unknown);
        ClientConsole.reply_mode = 0;

        bool closed = false;
        if (disconnect_mode) {
            if (code == CodeByte(RequestCode::Disconn)) {
                std::uint8_t status = 0;
                RpcRFlush(current, &status);
                if (status == 0) {
                    RpcSByte(current, 0);
                    RpcSFlush(current, &status);
                }
                CloseClient();
                closed = true;
                tmgSleep(1000);
                done = t.count == 0;
            } else {
                ResetOrCloseClient();
                closed = true;
            }
        } else {
            switch (static_cast<RequestCode>(code)) {
                case RequestCode::Disconn:
                    ServeDisconn(closed);
                    break;
                case RequestCode::Execute:
                    channel = current[0];
                    socket = t.sockets[t.current];
                    return;
                case RequestCode::Unassigned:
                case RequestCode::Unknown:
                    ResetOrCloseClient();
                    closed = true;
                    break;
                case RequestCode::Share:
                    ServeShare();
                    break;
                case RequestCode::Config:
                    ServeConfig();
                    break;
                case RequestCode::SignalSetup:
                    ServeSignalSetup();
                    break;
                default:
                    if (!RunClientService(code, current)) {
                        ResetOrCloseClient();
                        closed = true;
                    }
                    break;
            }
        }
        if (!closed && ChannelStatus(t.CurrentChannel()) != RpcOk) ResetOrCloseClient();
    }
}

bool AcceptClient() {
    client_table_type& t = ClientTable;
    const auto at = static_cast<std::size_t>(t.share_entry);
    NmpSocket socket = t.sockets[at];
    std::uint8_t status = NMP_OTHER_ERROR;
    NmpConnect(&t.share_name, &socket, &status);
    if (status != 0) {
        GiveUpSharePort();
        return false;
    }
    RpcHandle pair[2] = {nullptr, nullptr};
    RpcOpen(socket, 0, 0, 0, 0, pair, &status);
    if (status != 0) {
        NmpClose(socket, &status);
        GiveUpSharePort();
        return false;
    }
    // A connection that does not send its key in time is dropped, and so is every later
    // message of the client it becomes that does not end in time.
    rpc::SetMessageLimit(pair, ServerLimits.message);
    std::string key = ReceiveText(pair);
    RpcRFlush(pair, &status);
    const bool accepted = status == 0 && !t.share_key.empty() && KeysMatch(key, t.share_key);
    RpcSByte(pair, accepted ? 0 : 1);
    RpcSFlush(pair, &status);
    const bool channel_failed = status != 0;
    if (!accepted || channel_failed) {
        std::uint8_t ignored = 0;
        RpcClose(pair, &ignored);
        // A wrong key leaves the port open; the wait loop takes the next attempt.
        if (channel_failed) GiveUpSharePort();
        return false;
    }
    NmpClose(t.sockets[at], &status);
    t.sockets[at] = socket;
    t.signal_sockets[at] = NMP_NO_SOCKET;
    t.channels[at] = {pair[0], pair[1]};
    t.share_entry = -1;
    t.share_key.clear();
    SetCurrent(static_cast<int>(at));
    return true;
}

void CloseClient() {
    client_table_type& t = ClientTable;
    if (t.count <= 0) return;
    const auto at = static_cast<std::size_t>(t.current);
    std::uint8_t ignored = 0;
    if (t.signal_sockets[at] != NMP_NO_SOCKET) NmpClose(t.signal_sockets[at], &ignored);
    CloseClientFiles(t.channels[at][0]);
    if (t.channels[at][1] != nullptr) {
        if (ClientConsole.channel == t.channels[at][0]) {
            ClientConsole.channel = nullptr;
            ClientConsole.socket = NMP_NO_SOCKET;
        }
        RpcClose(t.channels[at].data(), &ignored);
    } else if (t.sockets[at] != NMP_NO_SOCKET) {
        NmpClose(t.sockets[at], &ignored);
    }
    if (t.share_entry == t.current) t.share_entry = -1;
    --t.count;
    const auto last = static_cast<std::size_t>(t.count);
    if (at != last) {
        t.sockets[at] = t.sockets[last];
        t.signal_sockets[at] = t.signal_sockets[last];
        t.channels[at] = t.channels[last];
        if (t.share_entry == t.count) t.share_entry = t.current;
    }
    t.sockets[last] = NMP_NO_SOCKET;
    t.signal_sockets[last] = NMP_NO_SOCKET;
    t.channels[last] = {nullptr, nullptr};
    if (t.current >= t.count) t.current = 0;
}

void ResetOrCloseClient() {
    if (ClientTable.count <= 0) return;
    std::uint8_t status = RpcSocketError;
    RpcReset(ClientTable.CurrentChannel(), &status);
    if (status != RpcOk) CloseClient();
}

void StopServer() {
    if (ClientConsole.mode == ServerConsole) {
        FlushClientOutput();
        return;
    }
    client_table_type& t = ClientTable;
    GiveUpSharePort();
    RpcChannel* channel = nullptr;
    NmpSocket socket = NMP_NO_SOCKET;
    while (t.count > 0)
        ServeRequests(true, channel, socket, false);
    std::uint8_t status = 0;
    NmpCleanup(&status);
    // A session that ran out of time has shut down in order, but it did not end well.
    if (t.timed_out) {
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    }
}

void SendHostBreakByte() {
    const char header = 'K';
    std::uint8_t success = 0;
    std::uint8_t collide = 0;
    dtgSend(1, 0, 1, &header, &success, &collide);
}

}  // namespace quorin
