// How the command dialogs talk to the engine: one command run with its echo and output, the
// saved settings of a command's options, the lists of open banks, model equations and list
// contents, and queries. Every call goes through a port that tests may replace; the real
// port is the client stub on the caller's handle variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/srvlink.h"

namespace quorin::dialogs {

// The engine's side of the dialogs, one routine a request.
class engine_port {
  public:
    virtual ~engine_port() = default;
    virtual SrvResultCode Execute(SrvHandle** handle, const char* command, std::uint16_t size1,
                                  char* output, std::uint16_t size2, char* request,
                                  std::int16_t* mode);
    virtual SrvResultCode Options(SrvHandle** handle, const char* query, std::uint16_t size,
                                  char* text, std::int16_t* status);
    virtual SrvResultCode EnumItem(SrvHandle** handle, std::uint8_t kind, std::uint16_t size,
                                   char* text, std::int16_t* count, std::int16_t* first_is_user,
                                   std::int16_t* status);
    virtual SrvResultCode Model(SrvHandle** handle, const char* name, std::uint8_t selection,
                                std::uint16_t size, char* text, std::int16_t* count,
                                std::int16_t* status);
    virtual SrvResultCode EnumList(SrvHandle** handle, const char* list, std::uint16_t size,
                                   char* text, std::int16_t* count, std::int16_t* status);
    virtual SrvResultCode Assign(SrvHandle** handle, const char* text, std::uint16_t size,
                                 char* result, std::int16_t* status);
};

// Puts a port in place of the client stub (null restores the stub); returns the old one.
engine_port* SetEnginePort(engine_port* port);
engine_port& EnginePort();

// Output areas of a command: most commands, and those that ask for large output.
inline constexpr std::size_t SmallOutputSize = 4096;
inline constexpr std::size_t LargeOutputSize = 16384;
// Room of the engine's second reply text and of option and query replies.
inline constexpr std::uint16_t RequestSize = 255;
// Room of the model and list replies.
inline constexpr std::uint16_t ListReplySize = 32000;
// The longest command the client link carries; a longer one is refused, never cut.
inline constexpr std::size_t CommandLimit = 0xFFFF;
// Rounds of answering an engine that goes on asking after it was told to end its command.
inline constexpr int MaxEndingRounds = 64;

// One command's outcome: the output text (none after an error message) and whether it failed.
struct command_outcome {
    std::optional<std::string> output;
    bool failed = true;
};

// Runs a command: the result is the prefix, then " => ", the command and CR LF when `echo` is
// on, then the engine's output (LF line ends as CR LF), within the small or large area. An
// output that fills the area is drained with "S" and only its first part kept. A command that
// stops for an answer the dialogs do not give (a prompt, a graph, table or object request) is
// given empty answers until the engine has ended it: it counts as failed. The command reaches the
// engine in its words (the client word table).
command_outcome ExecuteDialogCommand(SrvHandle** handle, const std::string& command,
                                     const std::string& prefix, bool echo, bool small_output);

// The option reply of a command class; none when the call or its status failed.
std::optional<std::string> ReadOptions(SrvHandle** handle, const std::string& class_word);
// A flag member from an option field: on when the field is neither empty nor "0"; an empty
// field leaves it as it was.
void ReadFlag(const std::string& reply, int field, bool& flag);
// A text member from an option field when the field is not empty.
void ReadText(const std::string& reply, int field, std::string& text);

// The open banks of a kind (0 every open bank but SUPPORT, 1 the writable ones, 2 the ones the
// user opened); none when the call or its status failed.
std::optional<std::vector<std::string>> ReadBanks(SrvHandle** handle, int kind);
// The same, refused with the information box a dialog that needs a bank shows.
std::optional<std::vector<std::string>> RequireBanks(SrvHandle** handle, int kind);
// The equations of the current model (kind 1 in force, 2 excluded); none when it failed.
std::optional<std::vector<std::string>> ReadModelEquations(SrvHandle** handle, int kind);
// The items of a list object; none when it failed.
std::optional<std::vector<std::string>> ReadList(SrvHandle** handle, const std::string& list);
// A query's answer; none when it failed.
std::optional<std::string> ReadAssign(SrvHandle** handle, const std::string& query);

// The library's two message boxes.
void ErrorMessage(const std::string& text);
void InfoMessage(const std::string& text);

inline constexpr const char* CommunicationError = "QUORIN server communication error.";
inline constexpr const char* MemoryError = "Memory error, close one or more programs.";
inline constexpr const char* CommandTooLong = "The command is too long to send.";

}  // namespace quorin::dialogs
