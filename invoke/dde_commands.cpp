// The DDE commands: DDEEXECUTE, DDEPOKE and DDEREQUEST hand their request to the bridge program
// in a request file and read its answer file. Each request has a private folder of its own,
// made for it and removed after it, so that two clients never read each other's answers and
// no one else can plant one.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "invoke/client_command_words.h"
#include "invoke/dde_bridge.h"
#include "invoke/file_replace.h"
#include "invoke/module_shell.h"
#include "invoke/shared_routines.h"
#include "platform/profile/private_folder.h"

namespace quorin::invoke {

namespace {

// A folder made for one request (mode 0700) and removed with what it holds.
class RequestFolder {
  public:
    // Leaves path_ empty when the base folder or the new folder cannot be made. A constructor has
    // no result to return, so callers must test path() before they use it.
    RequestFolder() {
        std::string base, error;
        if (!platform::PrivateTempFolder(base, error)) return;
        std::string pattern = base + (base.ends_with('/') ? "" : "/") + "dde-XXXXXX";
        // mkdtemp replaces the six X characters inside pattern itself, so pattern holds the real
        // folder name once the call succeeds. With a base of "/tmp/x" the template is
        // "/tmp/x/dde-XXXXXX".
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~RequestFolder() {
        if (path_.empty()) return;
        if (DIR* dir = ::opendir(path_.c_str())) {
            // The names are gathered before the first file is removed, because deleting entries
            // while readdir walks the same folder can make it skip some. rmdir needs an empty
            // folder.
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
            for (const std::string& name : names)
                ::unlink((path_ + "/" + name).c_str());
        }
        ::rmdir(path_.c_str());
    }
    // A copy would remove the same folder a second time, possibly while the first owner still
    // works in it.
    RequestFolder(const RequestFolder&) = delete;
    RequestFolder& operator=(const RequestFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Writes one line per element, each ended by CR LF. O_EXCL makes the open fail if the name already
// exists, so an existing file is not written over.
bool WriteDdeRequestFile(const std::string& path, const std::vector<std::string>& lines) {
    const int fd = platform::OpenNoFollow(path, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) return false;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    bool ok = WriteAll(fd, text.data(), text.size());
    // close comes first in the expression so that it runs even after a failed write. Its own
    // failure counts too, since some file systems report a lost write only there.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// The lines of the file without their ends; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    const int fd = platform::OpenNoFollow(path, O_RDONLY);
    if (fd < 0) return false;
    std::string text;
    char buffer[8192];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    // The read loop ends on 0 at the end of the file and on a negative count for an error. Text
    // read before an error is dropped and lines stays as it was.
    if (n < 0) return false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed is still taken. "A\r\nB" and "A\r\nB\r\n" both give A
        // and B, because the loop stops once start reaches the end of the text.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// A missing Timeout counts as 50, and the value is held between 10 and 3000: 5 becomes 10 and 9999
// becomes 3000.
int BoundedTimeout(const ClientCommand& command) {
    return std::clamp<int>(GetIntegerParameter("Timeout", command.request, 50), 10, 3000);
}

void RunExecuteOrPoke(ClientCommand& command, const char* operation) {
    const std::string text = GetParameter("Text", command.request, "");
    // Empty text has a status of its own and is refused before a folder is made or the bridge is
    // run.
    if (text.empty()) return AssignResultNumber(command, StatusNoText);
    std::string result;
    const bool ok = RunDdeRequest(operation, BoundedTimeout(command),
                                  GetParameter("Topic", command.request, ""),
                                  GetParameter("Item", command.request, ""), text, result);
    // For these two operations a nonempty answer is not enough: its text must be exactly "OK".
    AssignResultNumber(command, ok && result == "OK" ? StatusDone : StatusFailed);
}

}  // namespace

// Carries out one exchange: make the folder, write the request, run the bridge to its end, read
// the answer. The order matters because the bridge finds its request in the folder. Each failure
// returns false with result empty.
bool RunDdeRequest(const std::string& operation, int timeout, const std::string& topic,
                   const std::string& item, const std::string& data, std::string& result) {
    result.clear();
    // Must live until the answer has been read, since its destructor deletes both files. It also
    // cleans up on the early returns.
    RequestFolder folder;
    if (folder.path().empty()) return false;
    const std::string timeout_text = std::to_string(timeout);
    if (!WriteDdeRequestFile(folder.path() + "/" + kDdeRequestFile,
                             {operation, timeout_text, topic, item, data}))
        return false;
    const std::string bridge = SearchFile(kDdeBridge);
    if (bridge.empty()) return false;
    if (!RunAndWait({bridge}, WindowStyleCode("Min"), folder.path())) return false;
    std::vector<std::string> lines;
    if (!ReadLines(folder.path() + "/" + kDdeResultFile, lines)) return false;
    // The answer has to repeat the first four request lines, the timeout as the same decimal text.
    // An answer to a different request therefore fails instead of being taken for this one.
    const std::string expected[4] = {operation, timeout_text, topic, item};
    if (lines.size() < 4) return false;
    for (int i = 0; i < 4; ++i)
        if (lines[static_cast<std::size_t>(i)] != expected[i]) return false;
    std::string text;
    // The answer's own text starts at the fifth line, after the four repeated ones. Lines "x" and
    // "y" there become "x\r\ny", with no line break at the end.
    for (std::size_t i = 4; i < lines.size() && text.size() < kResultTextLimit; ++i) {
        if (i > 4) text += "\r\n";
        text += lines[i];
    }
    result = text;
    // An answer that holds just the four repeated lines counts as a failure, so success means
    // there is text to hand on.
    return !result.empty();
}

void RunDdeExecute(ClientCommand& command) {
    RunExecuteOrPoke(command, "DDEExecute");
}

void RunDdePoke(ClientCommand& command) {
    RunExecuteOrPoke(command, "DDEPoke");
}

void RunDdeRequestCommand(ClientCommand& command) {
    std::string result;
    const bool ok = RunDdeRequest("DDERequest", BoundedTimeout(command),
                                  GetParameter("Topic", command.request, ""),
                                  GetParameter("Item", command.request, ""), "", result);
    // This command reports text rather than a status number, so a failure reaches the client as an
    // empty result.
    AssignResultText(command, ok ? result : "");
}

}  // namespace quorin::invoke
