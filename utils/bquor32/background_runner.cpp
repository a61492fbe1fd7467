// The background command runner's work without a window; see background_runner.h.
#include "utils/bquor32/background_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "dialogs/zolt32d/zolt32d.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "platform/profile/private_folder.h"

namespace quorin::utils {

namespace {

namespace fs = std::filesystem;

constexpr int TempPathSize = 256;
constexpr int SettingBufferSize = 80;

// Writes the whole of `bytes`, going on after short writes and repeating a call that a signal
// interrupted. On false, part of the bytes may already be in the file.
bool WriteAll(int fd, const std::string& bytes) {
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The scratch file `name` of the user's scratch folder; false when the folder cannot be had.
bool ScratchPath(const std::string& name, std::string& path) {
    // The buffer starts zeroed and its last byte is kept out of the length passed, which leaves
    // room for the terminator CutAtNul looks for.
    char buffer[TempPathSize] = {};
    if (GetTempFile(name.c_str(), TempPathSize - 1, buffer) != 0) return false;
    path = frontend::CutAtNul(buffer);
    return !path.empty();
}

bool Exists(const std::string& path) {
    // The error_code overload makes a path that cannot be examined count as absent instead of
    // throwing.
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

std::string WithTrailingSeparator(std::string folder) {
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    return folder;
}

// The entries of a search-path variable, in order; empty entries are kept.
std::vector<std::string> SearchEntries(const char* variable) {
    // An unset variable gives no entries, while one that is set but empty gives a single empty
    // entry.
    std::vector<std::string> entries;
    const char* value = std::getenv(variable);
    if (value == nullptr) return entries;
    std::string entry;
    for (const char* c = value;; ++c) {
        // The terminator is treated as one more separator, so the last entry is stored before the
        // loop ends: "/a;/b" gives "/a" and "/b".
        if (*c == '\0' || *c == ';' || *c == ':') {
            entries.push_back(entry);
            entry.clear();
            if (*c == '\0') break;
        } else {
            entry += *c;
        }
    }
    return entries;
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// A text of the window as a file holds it: this system's line ends, and one after the last line.
std::string FileText(const std::string& text) {
    return frontend::ReplaceAll(text, "\r\n", "\n") + "\n";
}

std::string ReadAutoStart() {
    std::string value;
    // A missing key reads as "0", which RunCommandLine takes as off.
    frontend::ProfileReadString("Login", "AutoStart", "0", value, SettingBufferSize,
                                BackgroundSettingsFile);
    return frontend::Trim(frontend::CutAtNul(value));
}

}  // namespace

std::string SetLogPath() {
    std::string path;
    // Without a scratch path the bare file name is used, which resolves against the current
    // folder.
    return ScratchPath(BackgroundLogName, path) ? path : BackgroundLogName;
}

void LogLine(const std::string& log_path, const std::string& message, bool failure) {
    // Opened anew for each line and in append mode, so earlier lines stay. When the open fails the
    // line is dropped silently, and logging does not change the outcome of a run.
    const int fd = platform::OpenNoFollow(log_path, O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) return;
    // Both markers are four characters wide, which keeps the messages in one column.
    WriteAll(fd, NowText() + (failure ? " ** " : "    ") + message + "\n");
    ::close(fd);
}

std::string CommandDirectoryPart(const std::string& name) {
    // 1-based positions as a Windows path is read: the first colon, the last separator.
    const std::size_t colon = name.find(':');
    const std::size_t separator = name.find_last_of("/\\");
    // Zero means not found. A separator after the colon is cut off unless it marks the root:
    // "C:\jobs\a.cmd" has c = 2 and b = 8 and gives "C:\jobs", whereas "C:\a.cmd" has b = 3 and
    // keeps "C:\". With a colon alone, "C:a.cmd" gives "C:".
    const std::size_t c = colon == std::string::npos ? 0 : colon + 1;
    const std::size_t b = separator == std::string::npos ? 0 : separator + 1;
    if (c < b) return name.substr(0, c + 1 < b ? b - 1 : b);
    return name.substr(0, c);
}

// Tries the name as it stands, then the program folder, then the entries of PATH and APATH in that
// order; the first hit wins and "" means not found. A name with a folder part is not searched for.
std::string FindCommandFile(const std::string& name, const std::string& program_folder) {
    if (name.empty()) return "";
    const bool has_folder = !CommandDirectoryPart(name).empty();
    if (Exists(name)) {
        if (has_folder) return name;
        std::error_code error;
        const fs::path here = fs::current_path(error);
        if (error) return "";
        // A bare name found here gets the current folder put before it, so the result names its
        // folder as the search results do.
        return WithTrailingSeparator(here.string()) + name;
    }
    if (has_folder) return "";
    std::vector<std::string> folders = {program_folder};
    for (const char* variable : {"PATH", "APATH"})
        for (const std::string& entry : SearchEntries(variable))
            folders.push_back(frontend::UnquotePath(entry));
    for (const std::string& folder : folders) {
        const std::string candidate = WithTrailingSeparator(folder) + name;
        if (Exists(candidate)) return candidate;
    }
    return "";
}

// Builds the engine command that runs a command file. An empty result means the path was refused,
// and callers must check for it before sending anything.
std::string ObeyCommandFor(const std::string& path) {
    // The path is written into a command line: a quote would end the quoted path and a
    // semicolon the command, so that the rest of the name would run as commands.
    for (const char c : path)
        if (c == '"' || c == ';' || static_cast<unsigned char>(c) < 0x20) return "";
    return "Obey <Echo> " + frontend::QuotePathIfNeeded(path) + ";";
}

// Returns 0 on success and 2 when the file is not found, its path is refused, the session does not
// start or the commands fail.
int RunCommandLine(const std::string& argument, const std::string& program_folder) {
    const std::string log_path = SetLogPath();
    if (frontend::UpperCase(argument) == "CLEAR") {
        // The new log begins with the Clear line, written only if an old log was really removed;
        // the exit status is 0 either way.
        if (::unlink(log_path.c_str()) == 0) LogLine(log_path, "Clear " + log_path, false);
        return 0;
    }
    std::string name = argument;
    if (name.find('.') == std::string::npos) name += std::string(".") + CommandExtension;
    const std::string found = FindCommandFile(name, program_folder);
    if (found.empty()) {
        LogLine(log_path, "Cannot find " + argument, true);
        return 2;
    }
    // Built before the settings are touched, so a refusal can return without restoring anything.
    const std::string command = ObeyCommandFor(found);
    if (command.empty()) {
        LogLine(log_path, "Commands failed for " + found, true);
        return 2;
    }

    // The session starts from the saved settings without the connect dialog; the user's own
    // choice is put back afterwards.
    const bool auto_start = ReadAutoStart() != "0";
    frontend::ProfileWriteString("Login", "AutoStart", "1", BackgroundSettingsFile);
    // Both exits after this point have to call it, or AutoStart would stay at "1".
    const auto restore = [auto_start] {
        frontend::ProfileWriteString("Login", "AutoStart", auto_start ? "1" : "0",
                                     BackgroundSettingsFile);
    };
    ConnectType* session = nullptr;
    if (DoStartUp(1, BackgroundAppName, &session) != 0) {
        LogLine(log_path, "Cannot start the Quorin Server", true);
        DoCleanUp(&session);
        restore();
        return 2;
    }
    // The result is kept because cleaning up the session comes before the return.
    const bool ran = DoMuteCmd(session, command.c_str()) == 0;
    if (ran)
        LogLine(log_path, "Completed " + found, false);
    else
        LogLine(log_path, "Commands failed for " + found, true);
    DoCleanUp(&session);
    restore();
    return ran ? 0 : 2;
}

// Reads a command file as window text with "\r\n" after every line, whichever line ends it had:
// "a\nb" becomes "a\r\nb\r\n". On failure `text` keeps its old value.
bool ReadCommandText(const std::string& path, std::string& text) {
    std::error_code error;
    // Folders, pipes and devices are turned away before the open, which could block on a pipe.
    if (path.empty() || !fs::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string result;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result += line + "\r\n";
    }
    // Reaching the end also stops getline, so only bad() tells a read error from a normal finish.
    if (in.bad()) return false;
    text = std::move(result);
    return true;
}

bool WriteCommandText(const std::string& path, const std::string& text) {
    // An empty text is refused before the existing file is replaced.
    return !path.empty() && !text.empty() && ReplaceFileWhole(path, FileText(text));
}

std::string WriteTempCommandFile(const std::string& text) {
    std::string path;
    if (!ScratchPath(BackgroundCommandName, path)) return "";
    // Made afresh: whatever stands under the name (a link planted there included) goes first.
    ::unlink(path.c_str());
    // O_EXCL makes the open fail if something has taken the name again since the unlink.
    const int fd = platform::OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) return "";
    bool ok = WriteAll(fd, FileText(text));
    // Close stands first so that it runs even after a failed write; an error it reports also
    // counts as failure.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
        return "";
    }
    return path;
}

// Runs the file and then erases it, whether or not the commands succeeded, so the caller cannot
// use temp_path again.
bool RunTempCommandFile(ConnectType* session, const std::string& temp_path) {
    bool ran = false;
    if (IsUnix(session) != 0) {
        const std::string command = ObeyCommandFor(temp_path);
        ran = !command.empty() && DoMuteCmd(session, command.c_str()) == 0;
    } else {
        // The engine sees another machine's files: the file goes there under its own name.
        const std::string name = frontend::FileNamePart(temp_path);
        if (PutServerFile(session, temp_path.c_str(), name.c_str(), 1) == 0) {
            const std::string command = "Obey " + name + ";";
            ran = DoMuteCmd(session, command.c_str()) == 0;
            // The server's copy goes once the command has returned, whatever its result.
            EraseServerFile(session, name.c_str());
        }
    }
    EraseClientFile(temp_path.c_str());
    return ran;
}

}  // namespace quorin::utils
