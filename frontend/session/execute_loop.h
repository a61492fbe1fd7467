// The execute loop: every command the front end sends passes through ExecuteCommand (cleaning,
// the typed stop, history and echo) and every exchange of one command with the engine through
// ExecuteLoop (reply modes, prompts, hand-offs, the scratch log $LASTCMD.OUT, the large-output
// label). Owns the exchange's buffers; the session state is ServerSession's.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/session/server_session.h"

namespace quorin::frontend {

// Flag bits of ExecuteCommand.
enum ExecuteFlags : int {
    ExecuteNoEcho = 1,
    ExecuteNoHistory = 2,
    ExecuteNoOutput = 4,
    ExecuteRefresh = 8,
};

// The room offered for a step's output, and the reply area for the engine's request text.
inline constexpr std::uint16_t StepOutputSize = 8192;
inline constexpr std::uint16_t ReplyAreaSize = 16384;
// Lines of logged output from which the "Output" label shows.
inline constexpr int LargeOutputLines = 101;
inline constexpr const char* LastCommandLog = "$LASTCMD.OUT";
// The mode a command gets when it never reached the engine or the link call itself failed: a
// value the engine never sends, so every caller that takes mode 0 for success sees a failure.
inline constexpr std::int16_t ModeNotRun = -1;

// The command variable receives the cleaned text; `mode` the last reply mode, ModeNotRun when
// no engine is connected or the link failed.
std::string ExecuteCommand(ServerSession& session, std::string& command, int flags,
                           std::int16_t& mode);
// `result` the link's code; a failed link call also leaves `mode` ModeNotRun.
std::string ExecuteLoop(ServerSession& session, const std::string& text, std::int16_t& mode,
                        SrvResultCode& result);

void DisableMainWindows(ServerSession& session);
void EnableMainWindows(ServerSession& session);
void RestoreToolWindows(ServerSession& session);
// CR LF, four blanks and the text to the output window.
void WriteOutputNote(ServerSession& session, const std::string& text);
// The prompt as the prompt form shows it: "\" is a line break, "~\" a backslash.
std::string PromptDisplayText(const std::string& prompt);
// Whether the answer to a prompt goes to the history (not for passwords, user ids or the
// error-action question).
bool PromptAnswerGoesToHistory(const std::string& prompt);

}  // namespace quorin::frontend
