// The engine's side of its client: start-up and shut-down of the server, the table of
// client connections and the request loop over them, and the client console through which
// command lines arrive and output leaves. Over the link the console is request 1 of the
// client protocol; in console mode (-c) the client is the terminal: lines come from standard
// input and output goes to standard output. The other requests' services live elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "kernel/texts.h"
#include "portlib/named_pipes.h"
#include "portlib/rpc_stream.h"

namespace quorin {

enum ServerMode : std::uint8_t {
    ServerInherit = 0,
    ServerOpen = 1,
    ServerCreate = 2,
    ServerConsole = 3
};

// Reply modes of request 1 that the engine itself writes.
enum ExecuteReplyMode : std::int32_t {
    ReplyEnded = 0,
    ReplyPrompt = 1,
    ReplyError = 2,
    ReplyGraph = 4,
    ReplyOutputFull = 6,
    ReplyInvoke = 255,
    ReplyBatchGraph = 257
};

struct client_console_type {
    ServerMode mode = ServerConsole;
    bool active = false;
    std::int32_t output_count = 0;
    std::uint8_t scroll_current = 1;
    std::uint8_t scroll_applied = 1;
    std::int32_t rows = 24;
    std::int32_t columns = 79;
    std::int32_t reply_mode = 0;
    text_type reply_text = nullptr;  // permanent; belongs to the server
    bool prompts = false;            // console mode on a terminal shows prompts
    bool input_closed = false;
    std::FILE* input = stdin;    // console mode: where command lines come from
    std::FILE* output = stdout;  // console mode: where output goes

    // Over the link: the client whose request 1 is being answered (none until the first
    // request 1 and after that client is lost), what it can take, and the pending output.
    RpcChannel* channel = nullptr;
    NmpSocket socket = NMP_NO_SOCKET;
    std::int32_t output_capacity = 0;
    std::int32_t request_capacity = 0;
    std::string output_text;
    // The first command line, taken at start-up before the banks open; the command loop's
    // first read gets it.
    std::string first_line;
    bool first_line_held = false;
};
extern client_console_type ClientConsole;

inline constexpr int MaxClients = 10;
inline constexpr std::int32_t DefaultIdleLimit = 900000;

// How long the server gives the other side, in milliseconds. No client may hold the one thread
// that serves them all for longer than these; tests shorten them in an engine of their own.
struct server_limits_type {
    // A message a client has begun (a request, a login, a key) must end within this time, or
    // the connection is dropped.
    std::int32_t message = 30000;
    // The interrupt connection must come within this time after its port was sent.
    std::int32_t signal_connect = 30000;
    // A listening engine pauses this long after a refused or abandoned login, twice as long
    // after each further one, up to the cap.
    std::int32_t login_pause = 1000;
    std::int32_t login_pause_cap = 32000;
};
extern server_limits_type ServerLimits;

// The engine's client connections. Entry i holds a client (socket, interrupt socket, channel)
// or, for the share entry, the listening share port without a channel.
struct client_table_type {
    std::array<NmpSocket, MaxClients + 1> sockets{};  // ended by NMP_NO_SOCKET for NmpSelect
    std::array<NmpSocket, MaxClients + 1> signal_sockets{};
    std::array<std::array<RpcHandle, 2>, MaxClients> channels{};
    std::int16_t count = 0;
    std::int16_t current = 0;
    std::int16_t share_entry = -1;
    std::int32_t idle_limit = DefaultIdleLimit;  // ms; 0 waits without limit
    NmpName share_name{};
    std::string share_key;
    // Set when the wait for requests ran out: the engine shuts down in order and ends with a
    // failure status.
    bool timed_out = false;
    // Engines that listen for logins (-d) check the password against the configured secret.
    std::string login_secret;
    bool secret_configured = false;

    RpcHandle* CurrentChannel() { return channels[static_cast<std::size_t>(current)].data(); }
};
extern client_table_type ClientTable;

// Start-up failures of the server: the two lines on the engine's own console, then the end.
[[noreturn]] void ServerFatal(int code, int status);

// Reads the command line (GetParam) and connects to the first client; in console mode there
// is nothing to connect.
void StartServer();
// Lets every client disconnect, then stops the transport.
void StopServer();
// The request loop: serves the clients' requests until one sends request 1 (its channel and
// socket come back) or none is left (channel null). disconnect_mode answers only disconnects.
// skip_first_wait reads the current channel's next request without waiting on the others.
void ServeRequests(bool disconnect_mode, RpcChannel*& channel, NmpSocket& socket,
                   bool skip_first_wait);
// Attaches the connection waiting on the share port; false when none was attached.
bool AcceptClient();
void CloseClient();
// After a failed exchange: resets the current channel, closing its client when that fails.
void ResetOrCloseClient();
// The host link as the kernel sees it at start-up, shut-down and error time.
struct host_link_state_type {
    std::uint8_t linked = 0;
    std::uint8_t device = 0;
    bool connection_open = false;
};
extern host_link_state_type HostLink;

// Sends the single byte K to a linked host before an error is reported.
void SendHostBreakByte();

}  // namespace quorin
