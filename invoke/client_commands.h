// The client command object (ProgID QuorinClient.Quorin): an engine procedure's SUSPEND INVOKE
// names a command word with Command= and its parameters; the object does the work on the
// client (clipboard, boxes, files, series texts, DDE, programs, web pages), stores the result
// in an engine global (Assign=, default WQUORIN) through the same session, and answers with a
// RESUME command. Command-level failures become status numbers or empty texts, never errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"

namespace quorin::invoke {

inline constexpr const char* kClientCommandProgId = "QuorinClient.Quorin";
inline constexpr const char* kSilentAnswer = "Resume Silent;";
inline constexpr const char* kNoServerAnswer = "Resume Error 'Cannot access the QUORIN Server';";
inline constexpr const char* kCommandFailedAnswer = "Resume Error 'Unknown QUORIN command';";
inline constexpr const char* kDefaultAssign = "WQUORIN";
inline constexpr const char* kBoxTitle = "QUORIN Windows";

// Status numbers assigned by the commands.
enum CommandStatus : int {
    StatusDone = 0,
    StatusFailed = 1,
    StatusNoFile = 2,
    StatusNoInput = 3,
    StatusNoSeries = 4,
    StatusNoSource = 5,
    StatusNoTarget = 6,
    StatusNoText = 7,
    StatusNoTitle = 8,
    StatusNoUrl = 9,
};

// The longest text a command hands back from the clipboard, a file or the bridge.
inline constexpr std::size_t kResultTextLimit = 16000;

// What the commands ask of the engine session. The real one works through the session of an
// Hsrv; a test's double records what is sent and answers from a script.
class CommandSession {
  public:
    virtual ~CommandSession() = default;
    // One command run to its end without logs or messages; true when it ended well.
    virtual bool Execute(const std::string& command) = 0;
    virtual std::int32_t PeriodCount() = 0;
    virtual bool ComputeValues(const std::string& expression, std::int32_t capacity,
                               std::vector<double>& values) = 0;
    virtual bool StoreSeries(const std::string& name, const std::string& label,
                             const std::string& source, const std::vector<double>& values) = 0;
    virtual std::string FrequencyLetter() = 0;
};

// The session of an Hsrv (the token of the client's handle variable).
std::unique_ptr<CommandSession> SessionOfHsrv(std::int32_t hsrv);

// One command being run: its session, request and result variable, and the answer so far.
struct ClientCommand {
    CommandSession& session;
    std::int32_t hsrv = 0;  // handed on to the objects some commands create
    std::string request;
    std::string assign;
    std::string answer = kSilentAnswer;
};

// The answer to a request on a session: the command word (compared in upper case) picks the
// row of the word table; a word of no row answers ResumeErrorText("Unknown QUORIN command "
// and the word). A failure the command does not handle itself answers kCommandFailedAnswer.
std::string RunClientCommand(CommandSession& session, std::string_view request,
                             std::int32_t hsrv = 0);
std::string RunClientCommand(std::int32_t hsrv, std::string_view request);

// "ASSIGN <GLOBAL> name String "text";": the text escaped by the engine's input rule, so that
// the variable receives exactly the text, whatever quotes or separators it holds.
void AssignResultText(ClientCommand& command, std::string_view text);
// "ASSIGN <GLOBAL> name DIRECT n;".
void AssignResultNumber(ClientCommand& command, std::int32_t number);
void AssignResultOk(ClientCommand& command);

// ~ ! # ^ | ' and the double quote as blanks (texts read from files and the clipboard).
std::string BlankSpecialCharacters(std::string text);
// "Resume Error '", the text unchanged, "';".
std::string ResumeErrorText(std::string_view text);
// Without one trailing CR LF; with one CR LF at the end.
std::string StripTrailingNewLine(std::string text);
std::string EnsureTrailingNewLine(std::string text);

// One row of the word table.
struct ClientCommandWord {
    const char* word;
    void (*run)(ClientCommand& command);
};
std::span<const ClientCommandWord> ClientCommandWords();

// A new client command object (Hsrv 0). `session_of` makes the session of its Hsrv for each
// request (tests give a double); empty: SessionOfHsrv.
using SessionMaker = std::function<std::unique_ptr<CommandSession>(std::int32_t hsrv)>;
com::DispatchPtr MakeClientCommandObject(SessionMaker session_of = {});

}  // namespace quorin::invoke
