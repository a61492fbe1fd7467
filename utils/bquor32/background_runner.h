// The background command runner's work without a window: the log of command-line runs, the
// search for a command file, one run of a file on an engine session of its own, the command
// texts read and written, the scratch command file of an interactive run, and the recent-file
// list. Owns no window; every engine call goes through the command dialog library.
#pragma once

#include <string>

#include "utils/common/command_files.h"

struct ConnectType;

namespace quorin::utils {

inline constexpr const char* BackgroundAppName = "BQUORIN";
inline constexpr const char* BackgroundTitle = "Background Quorin";
inline constexpr const char* BackgroundSettingsFile = "BQUORIN.INI";
inline constexpr const char* BackgroundLogName = "BQUORIN.LOG";
inline constexpr const char* BackgroundCommandName = "BQUORIN.CMD";

// The log file: BQUORIN.LOG in the user's scratch folder, the bare name when that cannot be had.
std::string SetLogPath();
// Appends one line: the date and time, " ** " before a failure or four blanks before any other
// message, then the message. A line that cannot be written is dropped.
void LogLine(const std::string& log_path, const std::string& message, bool failure);

// The folder part of a command-file name ("/" and "\" both separate; a drive's colon counts):
// empty for a bare name.
std::string CommandDirectoryPart(const std::string& name);
// The full path of a command file: the name as given when it exists (a bare name in the
// current folder), else, for a bare name only, the first of the program's folder, each entry of
// PATH and each entry of APATH holding it. Empty when none.
std::string FindCommandFile(const std::string& name, const std::string& program_folder);

// The OBEY command that runs a file of this machine, or empty when the path would not stay one
// path inside the command (a quote, ";" or a control character in it).
std::string ObeyCommandFor(const std::string& path);

// A command-line run: "CLEAR" (any case) empties the log; any other argument is a command file
// run on an engine session of its own with its outcome logged. The process's exit status: 0
// when the file ran (or the log was cleared), 2 otherwise.
int RunCommandLine(const std::string& argument, const std::string& program_folder);

// Every line of the file followed by CR LF; false for an empty path or any error.
bool ReadCommandText(const std::string& path, std::string& text);
// The text and a line end replace the file only once they are wholly written; false for an
// empty path or text or any error, the old file then left as it was.
bool WriteCommandText(const std::string& path, const std::string& text);

// The scratch command file of an interactive run: made afresh (never through a link) in the
// user's owner-only scratch folder, holding the text and a line end. Its path, empty on failure.
std::string WriteTempCommandFile(const std::string& text);
// Runs the scratch file on the session (copied to the engine's machine first when the engine
// does not see this machine's files) and deletes it; true when the engine ran it.
bool RunTempCommandFile(ConnectType* session, const std::string& temp_path);

}  // namespace quorin::utils
