// The engine's side of its client. Console mode (-c) serves the client console over
// standard input and output; the pipe and socket modes are not built yet and are refused
// with the server's own start-up failure line.
#include "server/server.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kernel/command_loop.h"
#include "kernel/machine.h"
#include "kernel/startup.h"

namespace quorin {

client_console_type ClientConsole;
host_link_state_type HostLink;

namespace {

[[noreturn]] void ServerFatal(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

void StartServer() {
    std::string first = GetParam(1);
    if (first == "-c" && GetParam(2).empty()) {
        ClientConsole.mode = ServerConsole;
        ClientConsole.prompts = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
        return;
    }
    if (first.empty() || first == "-i") ServerFatal("Inherit failed");
    if (first == "-o" || first == "-d" || first[0] != '-') ServerFatal("Named pipe failed");
    ServerFatal("Invalid option or argument");
}

void StopServer() {
    FlushClientOutput();
}

void StartClientConsole() {
    ClientConsole.output_count = 0;
    ClientConsole.active = true;
    ClientConsole.scroll_current = 1;
    ClientConsole.scroll_applied = 1;
    ClientConsole.rows = 24;
    ClientConsole.columns = 79;
    ClientConsole.input_closed = false;
}

void EndClientConsole() {
    CommandLoop.reading_command_word = 1;
    FlushClientOutput();
    ClientConsole.active = false;
}

void ReadClientLine(std::string& line, int& failure) {
    line.clear();
    failure = 0;
    FlushClientOutput();
    if (ClientConsole.input_closed) {
        failure = 1;
    } else {
        int c;
        bool any = false;
        while ((c = std::getc(ClientConsole.input)) != EOF && c != '\n') {
            any = true;
            // A NUL would end the engine's text early and hide the rest of the line.
            line.push_back(c == 0 ? ' ' : static_cast<char>(c));
        }
        if (c == EOF && !any) {
            ClientConsole.input_closed = true;
            failure = 1;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    // Standard input has ended: no further client request can come.
    if (failure != 0 && CommandLoop.reading_command_word) CommandLoop.stop = 1;
}

void SendClientLine(text_type text) {
    if (!ClientConsole.prompts) return;
    std::string prompt = TextToString(text);
    std::fwrite(prompt.data(), 1, prompt.size(), ClientConsole.output);
    std::fputc(' ', ClientConsole.output);
    std::fflush(ClientConsole.output);
}

void WriteClientText(std::string_view text) {
    if (!ClientConsole.active) return;
    std::fwrite(text.data(), 1, text.size(), ClientConsole.output);
    ClientConsole.output_count += static_cast<std::int32_t>(text.size());
}

void SetClientOutputMode(char c) {
    if (!ClientConsole.active) return;
    std::fputc(static_cast<unsigned char>(c), ClientConsole.output);
}

void EndClientOutput() {
    if (!ClientConsole.active) return;
    std::fputc('\n', ClientConsole.output);
}

void SetClientReply(std::uint8_t mode, text_type text) {
    ReleaseText(ClientConsole.reply_text);
    ClientConsole.reply_mode = mode;
    ClientConsole.reply_text = text;
}

void EjectClientScreen() {}
void ResizeClientScreen() {}

void FlushClientOutput() {
    std::fflush(ClientConsole.output);
}

void InitLinkState() {
    HostLink.linked = 0;
}
void InitDatagramLink() {
    HostLink.datagram_started = false;
}
void InitHostConversation() {
    HostLink.connection_open = false;
}
void DropHostConnection() {
    HostLink.connection_open = false;
}
void DisconnectHostConversation() {
    HostLink.connection_open = false;
}
void StopHostDatagramChannel() {}
void FinishHostConversation() {}
void StopDatagramLink() {
    HostLink.datagram_started = false;
}
void UnlinkAtExit() {
    HostLink.linked = 0;
}
void SendHostBreakByte() {}

}  // namespace quorin
