// The engine's side of its client: start-up and shut-down of the server, and the client
// console through which command lines arrive and output leaves. In console mode (-c) the
// client is the terminal: lines come from standard input and output goes to standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "kernel/texts.h"

namespace quorin {

enum ServerMode : std::uint8_t {
    ServerInherit = 0,
    ServerOpen = 1,
    ServerCreate = 2,
    ServerConsole = 3
};

struct client_console_type {
    ServerMode mode = ServerConsole;
    bool active = false;
    std::int32_t output_count = 0;
    std::uint8_t scroll_current = 1;
    std::uint8_t scroll_applied = 1;
    std::int32_t rows = 24;
    std::int32_t columns = 79;
    std::uint8_t reply_mode = 0;
    text_type reply_text = nullptr;  // permanent; belongs to the server
    bool prompts = false;            // console mode on a terminal shows prompts
    bool input_closed = false;
    std::FILE* input = stdin;    // console mode: where command lines come from
    std::FILE* output = stdout;  // console mode: where output goes
};
extern client_console_type ClientConsole;

// Reads the command line (GetParam) and connects to the client; in console mode there is
// nothing to connect.
void StartServer();
void StopServer();
void StartClientConsole();
void EndClientConsole();

// The client's next command line (without line end); failure 0, or 1 when none can come.
void ReadClientLine(std::string& line, int& failure);
void SendClientLine(text_type text);
void WriteClientText(std::string_view text);
void SetClientOutputMode(char c);
void EndClientOutput();
void SetClientReply(std::uint8_t mode, text_type text);
void EjectClientScreen();
void ResizeClientScreen();
// Hands pending output to the client (console mode: writes and flushes standard output).
void FlushClientOutput();

// The host link as the kernel sees it at start-up, shut-down and error time.
struct host_link_state_type {
    std::uint8_t linked = 0;
    std::uint8_t device = 0;
    bool datagram_started = false;
    bool connection_open = false;
};
extern host_link_state_type HostLink;

void InitLinkState();
void InitDatagramLink();
void InitHostConversation();
void DropHostConnection();
void DisconnectHostConversation();
void StopHostDatagramChannel();
void FinishHostConversation();
void StopDatagramLink();
void UnlinkAtExit();
// Sends the single byte K to a linked host before an error is reported.
void SendHostBreakByte();

}  // namespace quorin
