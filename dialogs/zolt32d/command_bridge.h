// The command bridge: runs one engine command for a caller of the library and serves what the
// engine asks while it runs (prompts, "$$" client requests, graph, tables and invoke
// requests), keeping the command's output in the scratch files AppName.LST and AppName.TMP.
// The exchange itself is the stub's SrvExecute; tests may put another in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/srvlink.h"

struct ConnectType;

namespace quorin::ui {
class TextBox;
}

namespace quorin::dialogs {

// One exchange as SrvExecute makes it.
using exchange_port = std::function<SrvResultCode(
    SrvHandle** handle, const char* command, std::uint16_t size1, char* output, std::uint16_t size2,
    char* request, std::int16_t* mode)>;
// Puts an exchange in the stub's place (an empty one restores the stub); returns the old one.
exchange_port SetExchangePort(exchange_port port);

// Areas and limits of a bridged command.
inline constexpr std::size_t CommandAreaSize = 16000;
inline constexpr std::size_t OutputAreaSize = 32000;
inline constexpr std::size_t SpillThreshold = 24000;
inline constexpr int MaxListChunks = 10;

std::int16_t RunDialogCommand(ConnectType& session, const char* command, std::int16_t size,
                              char* reply, std::int16_t flag);

// Serves a client request, else asks the user with the "QUORIN Prompt" box ("[CANCEL]" on
// Cancel). The answer holds at most size - 1 characters.
std::string AnswerPrompt(ConnectType& session, const std::string& text, std::size_t size);
// A "$$" client request: true and its answer when served; false when it is none (unknown
// keyword, "LIST", not "$$").
bool ServeClientRequest(ConnectType& session, const std::string& text, std::size_t size,
                        std::string& answer);

// Runs the lines as commands (a prompt takes the next line as its answer) into the box:
// 1 when every line ran, 0 on a failure or an empty list.
int RunCommandList(ConnectType& session, const std::vector<std::string>& lines, ui::TextBox& box);

// One exchange with the engine, through the port that tests may set.
SrvResultCode ExchangeWithEngine(ConnectType& session, const char* command, std::size_t size1,
                                 char* output, std::size_t size2, char* request,
                                 std::int16_t* mode);
// A tables request (modes 100 to 106) served; the next command is empty.
void ServeTablesRequest(ConnectType& session, int mode, const std::string& text);
// An invoke request (mode 255) served: the next command.
std::string ServeInvokeRequest(ConnectType& session, const std::string& text);

// The form name of the prompt box, for scripts.
inline constexpr const char* PromptForm = "frmQuorinPrompt";

}  // namespace quorin::dialogs
