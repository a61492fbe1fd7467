// The client stub's sessions: starting the transport, opening a session (remote login, a
// local engine on a connected pair or by port), its interrupt channel, sharing a session with
// a second client through the Sharing section of WQUORIN.INI, and disconnecting.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "client/srv_internal.h"
#include "platform/profile/profile.h"
#include "portlib/process.h"

namespace quorin::srvlink {

namespace {

// Opens, shares and ends the sessions a client program holds with an engine. Each opener builds a
// SrvHandle under a HandlePtr, gets a channel to the engine, sends an opening message and waits
// for a one-byte answer. Only an answer of 0 leads to Deliver, which passes the handle to the
// caller and lets SetUpSignals arrange the interrupt socket. The busy flag is up during set-up and
// must be down before SetUpSignals claims the handle. Failures are shifted by stage, such as 16
// plus a transport status.
constexpr const char* ProfileName = "WQUORIN.INI";
constexpr const char* SharingSection = "Sharing";
constexpr const char* ServerTitle = "Quorin Server";
constexpr std::uint8_t ShowMinimised = 2;
constexpr std::int16_t ProtocolTcp = 1;
constexpr std::int16_t ProtocolPair = 2;

constexpr SrvResultCode ResultNoMemory = 75;
constexpr SrvResultCode ResultPipeError = 70;
constexpr SrvResultCode ResultCannotRun = 76;
constexpr SrvResultCode ResultCannotHandOver = 77;

// A handle under construction: freed, with its channel closed, unless released to the caller.
struct handle_deleter {
    void operator()(SrvHandle* handle) const {
        std::uint8_t ignored = 0;
        if (handle->channel[1] != nullptr) RpcClose(handle->channel, &ignored);
        delete handle;
    }
};
using HandlePtr = std::unique_ptr<SrvHandle, handle_deleter>;

HandlePtr NewHandle() {
    return HandlePtr(new (std::nothrow) SrvHandle);
}

// The endpoint name, or the transport code of the part that does not fit: a host or port
// cut to the record's room would name another endpoint.
std::uint8_t MakeName(const char* host, const char* port, std::int16_t protocol, NmpName* name) {
    *name = NmpName{};
    const char* h = host != nullptr ? host : "";
    const char* p = port != nullptr ? port : "";
    // A text as long as the array already fails, because its ending zero needs a byte too. These
    // two checks are what bound the strcpy calls below.
    if (std::strlen(h) >= sizeof name->host) return NMP_UNKNOWN_HOST;
    if (std::strlen(p) >= sizeof name->port) return NMP_UNKNOWN_SERVICE;
    std::strcpy(name->host, h);
    std::strcpy(name->port, p);
    name->protocol = static_cast<std::uint8_t>(protocol);
    return NMP_OK;
}

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Reads the one-byte answer of a set-up exchange and the end of its message, without the
// cancellable wait. Gives the channel status; the byte goes to *answer.
std::uint8_t ReadAnswer(SrvHandle* handle, std::uint8_t* answer) {
    *answer = 0xFF;
    RpcRByte(handle->channel, answer);
    std::uint8_t status = ChannelStatus(handle->channel);
    if (status == RpcOk) RpcRFlush(handle->channel, &status);
    return status;
}

// Hands a session that answered its ready byte to the caller and opens its interrupt channel.
SrvResultCode Deliver(HandlePtr session, const char* host, SrvHandle** handle) {
    // SetUpSignals claims the handle through TakeHandle, so the flag raised during set-up has to
    // be cleared first.
    session->busy = 0;
    *handle = session.release();
    // The result is dropped: the session counts as open even when no interrupt channel came about.
    SetUpSignals(*handle, host);
    return 0;
}

// Opens the session's channel, in the client's role, to the endpoint of host and port; 0 or
// the result of the failure. The session is busy until its first exchange is over.
SrvResultCode OpenEndpoint(std::int16_t protocol, const char* host, const char* port,
                           SrvHandle& session) {
    NmpName name;
    std::uint8_t status = MakeName(host, port, protocol, &name);
    NmpSocket socket = NMP_NO_SOCKET;
    if (status == NMP_OK) NmpOpen(&name, &socket, &status);
    // Transport codes are shifted by 16, so status 3 becomes 19; channel codes go back unshifted
    // below.
    if (status != NMP_OK) return static_cast<SrvResultCode>(16 + status);
    session.busy = 1;
    RpcOpen(socket, 1, 0, 0, 0, session.channel, &status);
    // A channel that failed to open has not taken the socket over, so it is closed here. After
    // success, closing the session's channel is enough.
    if (status != RpcOk) {
        std::uint8_t ignored = 0;
        NmpClose(socket, &ignored);
        return status;
    }
    return 0;
}

// Sends the whole login as one message and waits for one byte, shifted by 64 when it is a refusal.
// The parts carry no names, so their order is fixed. Folder, environment and spool may be null.
SrvResultCode RemoteLogin(std::int16_t protocol, const char* host, const char* service,
                          const char* user, const char* password, const char* folder,
                          const char* environment, const char* spool, const char* program,
                          SrvHandle** handle) {
    HandlePtr session = NewHandle();
    if (!session) return ResultNoMemory;
    std::uint8_t status = RpcOk;
    if (const SrvResultCode opened = OpenEndpoint(protocol, host, service, *session); opened != 0)
        return opened;
    RpcHandle* channel = session->channel;
    SendText(channel, user);
    SendText(channel, password);
    SendText(channel, OrEmpty(folder));
    // The environment is a run of zero-terminated entries closed by an empty one: A=1, zero, B=2,
    // zero, zero sends A=1 and B=2. The zero word after the loop is sent even when there are no
    // entries.
    for (const char* entry = environment; entry != nullptr && *entry != '\0';
         entry += std::strlen(entry) + 1)
        SendText(channel, entry);
    RpcSWord(channel, 0);
    SendText(channel, OrEmpty(spool));
    SendText(channel, program);
    RpcSFlush(channel, &status);
    std::uint8_t answer = 0;
    if (status == RpcOk) status = ReadAnswer(session.get(), &answer);
    if (status != RpcOk) return TranslateStatus(channel, status);
    if (answer != 0) return static_cast<SrvResultCode>(64 + answer);
    return Deliver(std::move(session), host, handle);
}

// The engine's own end of a pair, held only until it is handed over.
struct engine_end {
    RpcHandle channel[2] = {nullptr, nullptr};
    ~engine_end() {
        std::uint8_t ignored = 0;
        if (channel[1] != nullptr) RpcClose(channel, &ignored);
    }
};

struct pipe_guard {
    IpcPipe pipe;
    bool open = false;
    ~pipe_guard() {
        std::uint8_t ignored = 0;
        if (open) IpcPipClose(&pipe, &ignored);
    }
};

// Starts a local engine without a port: makes a connected pair of sockets, opens a channel on each
// end, spawns the program with a pipe and passes the engine's end through that pipe. Until then
// this process owns both ends, so an early return has to give up both.
SrvResultCode StartOnPair(const char* program, SrvHandle** handle) {
    HandlePtr session = NewHandle();
    if (!session) return ResultNoMemory;
    NmpSocket engine_socket = NMP_NO_SOCKET;
    NmpSocket client_socket = NMP_NO_SOCKET;
    std::uint8_t status = NMP_OTHER_ERROR;
    NmpPair(&engine_socket, &client_socket, &status);
    if (status != NMP_OK) return static_cast<SrvResultCode>(16 + status);
    session->busy = 1;
    engine_end engine;
    std::uint8_t ignored = 0;
    RpcOpen(engine_socket, 0, 0, 0, 0, engine.channel, &status);
    if (status != RpcOk) {
        // Neither socket belongs to a channel yet, so both are closed by hand. In the next failure
        // case engine_end already covers the engine's socket.
        NmpClose(engine_socket, &ignored);
        NmpClose(client_socket, &ignored);
        return status;
    }
    RpcOpen(client_socket, 1, 0, 0, 0, session->channel, &status);
    if (status != RpcOk) {
        NmpClose(client_socket, &ignored);
        return status;
    }
    // The empty first message puts the engine's end on the receiving side, so that the
    // engine, once it holds that end, answers first.
    RpcSFlush(session->channel, &status);
    // This process still holds both ends, so it reads the empty message itself, which has to
    // happen before RpcEndow gives the engine's end away.
    if (status == RpcOk) RpcRFlush(engine.channel, &status);
    if (status != RpcOk) return TranslateStatus(session->channel, status);

    pipe_guard hand;
    IpcPipCreate(&hand.pipe, nullptr, &status);
    if (status != 0) return ResultPipeError;
    hand.open = true;
    // The engine gets no argument text here, where StartByPort passes the port; the pipe is its
    // way to the channel.
    IpcSpawnEx(program, nullptr, ServerTitle, ShowMinimised, &hand.pipe, &status);
    if (status != 0) return ResultCannotRun;
    RpcEndow(&hand.pipe, engine.channel, &status);
    if (status != 0) return ResultCannotHandOver;

    std::uint8_t ready = 0;
    status = ReadAnswer(session.get(), &ready);
    if (status != RpcOk) return TranslateStatus(session->channel, status);
    if (ready != 0) return ready;
    return Deliver(std::move(session), "", handle);
}

}  // namespace

// Starts an engine that connects back to a listening port. The listener must exist before the
// spawn, since its port is the program's argument and the engine may connect at once. MakeName
// gets an empty port, and name.port is read only after NmpOriginate has had the record.
SrvResultCode StartByPort(const char* program, SrvHandle** handle) {
    HandlePtr session = NewHandle();
    if (!session) return ResultNoMemory;
    NmpName name;
    std::uint8_t status = MakeName("", "", ProtocolTcp, &name);
    NmpSocket listening = NMP_NO_SOCKET;
    NmpOriginate(&name, &listening, &status);
    if (status != NMP_OK) return static_cast<SrvResultCode>(16 + status);
    std::uint8_t ignored = 0;
    IpcSpawnEx(program, name.port, ServerTitle, ShowMinimised, nullptr, &status);
    if (status != 0) {
        NmpClose(listening, &ignored);
        return ResultCannotRun;
    }
    // NmpConnect works on a copy, so the listener stays known and can be closed right after,
    // whether or not an engine came.
    NmpSocket socket = listening;
    NmpConnect(&name, &socket, &status);
    NmpClose(listening, &ignored);
    if (status != NMP_OK) return static_cast<SrvResultCode>(16 + status);
    session->busy = 1;
    RpcOpen(socket, 1, 0, 0, 0, session->channel, &status);
    if (status != RpcOk) {
        NmpClose(socket, &ignored);
        return status;
    }
    RpcSFlush(session->channel, &status);
    std::uint8_t ready = 0;
    if (status == RpcOk) status = ReadAnswer(session.get(), &ready);
    if (status != RpcOk) return TranslateStatus(session->channel, status);
    if (ready != 0) return ready;
    return Deliver(std::move(session), "", handle);
}

// Proves the fresh interrupt connection with the key the engine sent: the key as a text, and
// the engine's answer byte 0. The socket then carries bare interrupt bytes.
bool PresentSignalKey(NmpSocket socket, const char* key) {
    RpcHandle pair[2] = {nullptr, nullptr};
    std::uint8_t status = RpcNoMemory;
    RpcOpen(socket, 1, 0, 0, 0, pair, &status);
    if (status != RpcOk) return false;
    // Freed without closing the socket, which stays the interrupt channel.
    quorin::rpc::ChannelPtr channel(pair[0]);
    SendText(pair, key);
    RpcSFlush(pair, &status);
    std::uint8_t answer = 0xFF;
    if (status == RpcOk) {
        RpcRByte(pair, &answer);
        RpcRFlush(pair, &status);
    }
    return status == RpcOk && answer == 0;
}

// Asks the engine for a port and key, connects there and presents the key. signal_socket ends as
// the new socket on success, as the session's own socket if the engine refuses or the port cannot
// be reached, and as NMP_NO_SOCKET if the connection was made but then failed. Failures after the
// engine's answer of 0 still return 0.
SrvResultCode SetUpSignals(SrvHandle* handle, const char* host) {
    RpcQueryInfo info{};
    std::uint8_t status = 0;
    RpcQuery(handle->channel, &info, &status);
    // Recorded before anything can fail, so the session's own socket is the fallback.
    handle->signal_socket = info.socket;
    SrvHandle* holder = handle;
    if (!TakeHandle(&holder)) return ResultBusy;
    RpcSByte(handle->channel, CodeByte(RequestCode::SignalSetup));
    char service[SrvLocationSize] = {};
    char key[SrvKeySize] = {};
    std::uint8_t answer = 0xFF;
    const SrvResultCode result = Exchange(handle, [&] {
        ReceiveText(handle->channel, service, sizeof service);
        ReceiveText(handle->channel, key, sizeof key);
        RpcRByte(handle->channel, &answer);
    });
    if (result != 0) return result;
    if (answer != 0) return static_cast<SrvResultCode>(96 + answer);
    NmpName name;
    status = MakeName(host, service, ProtocolTcp, &name);
    NmpSocket socket = NMP_NO_SOCKET;
    if (status == NMP_OK) NmpOpen(&name, &socket, &status);
    if (status != NMP_OK) return 0;
    // The key exchange runs over a temporary channel on this socket, so it must be over before
    // NmpSigThrow gets the bare socket. A refused key becomes NMP_REJECTED and shares the clean-up
    // below.
    if (PresentSignalKey(socket, key))
        NmpSigThrow(socket, &status);
    else
        status = NMP_REJECTED;
    if (status == NMP_OK) {
        handle->signal_socket = socket;
    } else {
        std::uint8_t ignored = 0;
        NmpClose(socket, &ignored);
        handle->signal_socket = NMP_NO_SOCKET;
    }
    return 0;
}

}  // namespace quorin::srvlink

using namespace quorin::srvlink;

extern "C" {

SrvResultCode SrvStartup(void) {
    std::uint8_t status = NMP_OTHER_ERROR;
    NmpStartup(&status);
    return status == NMP_OK ? 0 : static_cast<SrvResultCode>(16 + status);
}

SrvResultCode SrvCleanup(void) {
    std::uint8_t status = NMP_OTHER_ERROR;
    NmpCleanup(&status);
    return status == NMP_OK ? 0 : static_cast<SrvResultCode>(16 + status);
}

namespace {

// "dos" (exactly) is this machine's engine on a connected pair; any other text is a host.
std::int16_t ProtocolOf(const char* host) {
    return host != nullptr && std::strcmp(host, "dos") == 0 ? ProtocolPair : ProtocolTcp;
}

// Turns dos into the empty host by which SrvConnectEx recognises a local start. A null host stays
// null, which counts the same there.
const char* HostOf(const char* host) {
    return ProtocolOf(host) == ProtocolPair ? "" : host;
}

}  // namespace

SrvResultCode SrvConnect(const char* host, const char* service, const char* user,
                         const char* password, const char* folder, const char* environment,
                         const char* spool, const char* program, SrvHandle** handle) {
    return SrvConnectEx(ProtocolOf(host), HostOf(host), service, user, password, folder,
                        environment, spool, program, handle);
}

// An empty or null host means a local start whatever the protocol says; then only program is used,
// and the login texts are ignored.
SrvResultCode SrvConnectEx(std::int16_t protocol, const char* host, const char* service,
                           const char* user, const char* password, const char* folder,
                           const char* environment, const char* spool, const char* program,
                           SrvHandle** handle) {
    if (handle == nullptr) return ResultNoMemory;
    if (host != nullptr && *host != '\0')
        return RemoteLogin(protocol, host, service, user, password, folder, environment, spool,
                           program, handle);
    // Every local engine here takes over a connected pair: no port another program could
    // reach first.
    return StartOnPair(program, handle);
}

SrvResultCode SrvAttach(const char* host, const char* location, const char* key,
                        SrvHandle** handle) {
    return SrvAttachEx(ProtocolOf(host), HostOf(host), location, key, handle);
}

// Joins a running engine with the location and key that SrvShare gave another client. The key
// alone is sent where RemoteLogin sends a full login, and a refusal is shifted by 104, so 2
// becomes 106.
SrvResultCode SrvAttachEx(std::int16_t protocol, const char* host, const char* location,
                          const char* key, SrvHandle** handle) {
    if (handle == nullptr) return ResultNoMemory;
    HandlePtr session = NewHandle();
    if (!session) return ResultNoMemory;
    std::uint8_t status = RpcOk;
    if (const SrvResultCode opened = OpenEndpoint(protocol, host, location, *session); opened != 0)
        return opened;
    SendText(session->channel, key);
    RpcSFlush(session->channel, &status);
    std::uint8_t answer = 0;
    if (status == RpcOk) status = ReadAnswer(session.get(), &answer);
    if (status != RpcOk) return TranslateStatus(session->channel, status);
    if (answer != 0) return static_cast<SrvResultCode>(104 + answer);
    return Deliver(std::move(session), OrEmpty(host), handle);
}

// Gets a location and key that a second client can give to SrvAttach. Both are read before the
// answer byte, so the buffers may be written even when the result is not 0.
SrvResultCode SrvShare(SrvHandle** handle, char* location, char* key) {
    if (!TakeHandle(handle)) return ResultBusy;
    SrvHandle* h = *handle;
    RpcSByte(h->channel, CodeByte(RequestCode::Share));
    std::uint8_t answer = 0xFF;
    const SrvResultCode result = Exchange(h, [&] {
        ReceiveText(h->channel, location, SrvLocationSize);
        ReceiveText(h->channel, key, SrvKeySize);
        RpcRByte(h->channel, &answer);
    });
    if (result != 0) return result;
    return answer == 0 ? 0 : static_cast<SrvResultCode>(96 + answer);
}

// Ends the session and frees the handle, unless the engine refuses. A channel failure frees it
// too, so the caller must look at the handle variable, not the result, to know whether the session
// still exists.
SrvResultCode SrvDisconn(SrvHandle** handle) {
    if (!TakeHandle(handle)) return ResultBusy;
    SrvHandle* h = *handle;
    RpcSByte(h->channel, CodeByte(RequestCode::Disconn));
    std::uint8_t status = RpcOk;
    RpcSFlush(h->channel, &status);
    std::uint8_t answer = 0;
    if (status == RpcOk) status = ReadAnswer(h, &answer);
    SrvResultCode result = 0;
    if (status != RpcOk) {
        result = TranslateStatus(h->channel, status);
    } else if (answer != 0) {
        // The engine keeps its only client: the session stays open and usable.
        h->busy = 0;
        return static_cast<SrvResultCode>(112 + answer);
    }
    RpcQueryInfo info{};
    std::uint8_t ignored = 0;
    // The socket is asked for before the channel goes. An interrupt socket equal to it is left to
    // RpcClose; only a separate one is closed here.
    RpcQuery(h->channel, &info, &ignored);
    if (h->signal_socket != NMP_NO_SOCKET && h->signal_socket != info.socket)
        NmpClose(h->signal_socket, &ignored);
    RpcClose(h->channel, &ignored);
    delete h;
    *handle = nullptr;
    return result;
}

// Leaves an attachment in the profile for another client. The first failed write ends the chain
// with result 1, and entries already written remain.
SrvResultCode SrvSetAttachment(std::int16_t protocol, const char* host, const char* location,
                               const char* key) {
    using quorin::platform::WritePrivateProfileString;
    const std::string number = std::to_string(protocol);
    if (!WritePrivateProfileString(SharingSection, "Protocol", number.c_str(), ProfileName) ||
        !WritePrivateProfileString(SharingSection, "Host", OrEmpty(host), ProfileName) ||
        !WritePrivateProfileString(SharingSection, "Location", OrEmpty(location), ProfileName) ||
        !WritePrivateProfileString(SharingSection, "Key", OrEmpty(key), ProfileName))
        return 1;
    return 0;
}

SrvResultCode SrvGetAttachment(std::int16_t* protocol, char* host, char* location, char* key) {
    using quorin::platform::GetPrivateProfileInt;
    using quorin::platform::GetPrivateProfileString;
    if (protocol == nullptr || host == nullptr || location == nullptr || key == nullptr) return 1;
    *protocol =
        static_cast<std::int16_t>(GetPrivateProfileInt(SharingSection, "Protocol", 0, ProfileName));
    // 0 is the default for an absent entry, so a missing section ends here. A failed read leaves
    // the section in place.
    if (*protocol == 0) return 1;
    GetPrivateProfileString(SharingSection, "Host", "", host, SrvHostSize, ProfileName);
    GetPrivateProfileString(SharingSection, "Location", "", location, SrvLocationSize, ProfileName);
    GetPrivateProfileString(SharingSection, "Key", "", key, SrvKeySize, ProfileName);
    if (location[0] == '\0' || key[0] == '\0') return 1;
    // An attachment is taken once: the section goes with the reading.
    quorin::platform::WritePrivateProfileString(SharingSection, nullptr, nullptr, ProfileName);
    return 0;
}

}  // extern "C"
