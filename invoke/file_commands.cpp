// The file commands: FILECOPY, FILEERASE, FILEOPEN, FILEPRINT, FILEREAD, FILESAVE, FILESEARCH,
// FILEWRITE. A file of the user is replaced only whole (file_replace.h).
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/zolt32t/zolt32t.h"
#include "invoke/client_command_words.h"
#include "invoke/file_replace.h"
#include "invoke/shared_routines.h"
#include "platform/profile/file_replace.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/ui_types.h"

namespace quorin::invoke {

namespace {

// Carries out the file commands: each Run function reads its parameters from the command's
// request, does the file work and hands back either a status number or a result text. Names that
// must exist go through the file search first, while targets and files to write or erase are taken
// as given. Backslashes are turned into slashes just before a name reaches the system. Whole-file
// writes go through a replacement that takes effect only on Commit.
std::string Parameter(const ClientCommand& command, const char* key, const char* default_value) {
    return GetParameter(key, command.request, default_value);
}

// The value of `key` through the file search: empty when absent, not found or empty.
std::string ResolveFileParameter(const ClientCommand& command, const char* key = "File") {
    const std::string name = Parameter(command, key, "");
    return name.empty() ? "" : SearchFile(name);
}

// Backslashes of a Windows-style name as the separators they mean.
std::string LocalPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// The source is opened first, so a missing one never starts a replacement. An empty source is
// valid: the first read returns 0, the loop ends with ok still true and an empty target is
// committed. After a read or write error Commit is not reached.
bool CopyFileReplacing(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    platform::FileReplacement copy(target);
    bool ok = copy.IsOpen();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        ok = n > 0 && copy.WriteAll(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ::close(in);
    return ok && copy.Commit();
}

// Deletes the files the name matches (* and ? in its last part); false when none matched or
// one could not be deleted.
bool EraseMatching(const std::string& name) {
    // For "data/b*.txt" the folder is "data/", slash included, and the pattern "b*.txt". Wildcards
    // in the folder part are not expanded.
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? name : name.substr(slash + 1);
    if (pattern.find_first_of("*?") == std::string::npos) {
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link is removed and not the file it points
        // to. Directories are refused.
        return ::lstat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
               ::unlink(name.c_str()) == 0;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    // Names are gathered before anything is deleted, because removing entries while readdir is
    // still walking the folder leaves open what it returns next.
    std::vector<std::string> matched;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        if (::fnmatch(pattern.c_str(), entry_name.c_str(), FNM_NOESCAPE) == 0)
            matched.push_back(entry_name);
    }
    ::closedir(dir);
    int erased = 0;
    bool ok = true;
    for (const std::string& entry_name : matched) {
        const std::string path = (folder == "." ? "" : folder) + entry_name;
        struct stat st {};
        // Matching directories are passed over without counting as a failure; if nothing else
        // matched, erased stays 0 and the result is false.
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0)
            ++erased;
        else
            ok = false;
    }
    // One failed deletion makes the result false, but the other matches have still been deleted.
    return ok && erased > 0;
}

std::string FileFilter(const std::string& type) {
    // The filter is a list of caption and pattern pairs: "txt" gives "txt Files (*.txt)|*.txt"
    // followed by the pair for all files, so filter index 1 selects the given type.
    if (type.empty()) return "All Files (*.*)|*.*";
    return type + " Files (*." + type + ")|*." + type + "|All Files (*.*)|*.*";
}

std::string AskFileName(const ClientCommand& command, bool save) {
    ui::CommonDialog dialog;
    const std::string type = Parameter(command, "FileType", "");
    // Makes a cancelled dialog throw UiError, which the catch below turns into an empty name.
    dialog.cancel_error = true;
    dialog.default_ext = type;
    dialog.dialog_title = Parameter(command, "Title", save ? "File Save" : "File Open");
    dialog.file_name = "";
    dialog.filter = FileFilter(type);
    dialog.filter_index = 1;
    dialog.flags = save ? ui::FileOverwritePrompt | ui::FileHideReadOnly
                        : ui::FileMustExist | ui::FileHideReadOnly;
    dialog.init_dir = "";
    try {
        if (save)
            dialog.ShowSave();
        else
            dialog.ShowOpen();
    } catch (const ui::UiError&) {
        return "";  // cancelled
    }
    if (dialog.cancelled()) return "";
    std::string name = dialog.file_name;
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

}  // namespace

void RunFileCopy(ClientCommand& command) {
    // A source that is absent and one the search cannot find both end as StatusNoSource, and this
    // is settled before the target is looked at.
    const std::string source = ResolveFileParameter(command, "Source");
    if (source.empty()) return AssignResultNumber(command, StatusNoSource);
    const std::string target = Parameter(command, "Target", "");
    if (target.empty()) return AssignResultNumber(command, StatusNoTarget);
    AssignResultNumber(command, CopyFileReplacing(LocalPath(source), LocalPath(target))
                                    ? StatusDone
                                    : StatusFailed);
}

void RunFileErase(ClientCommand& command) {
    const std::string name = Parameter(command, "File", "");
    if (name.empty()) return AssignResultNumber(command, StatusNoFile);
    AssignResultNumber(command, EraseMatching(LocalPath(name)) ? StatusDone : StatusFailed);
}

void RunFileOpen(ClientCommand& command) {
    AssignResultText(command, AskFileName(command, false));
}

void RunFileSave(ClientCommand& command) {
    AssignResultText(command, AskFileName(command, true));
}

void RunFilePrint(ClientCommand& command) {
    const std::string file = ResolveFileParameter(command);
    if (file.empty()) return AssignResultNumber(command, StatusNoFile);
    AssignResultNumber(command,
                       TPrintFile(LocalPath(file).c_str()) == 0 ? StatusDone : StatusFailed);
}

void RunFileRead(ClientCommand& command) {
    const std::string file = ResolveFileParameter(command);
    if (file.empty()) return AssignResultText(command, "");
    const int line_from = GetIntegerParameter("LineFrom", command.request, 1);
    const int line_to = GetIntegerParameter("LineTo", command.request, 2048);
    const int col_from = GetIntegerParameter("ColFrom", command.request, 1);
    const int col_to = GetIntegerParameter("ColTo", command.request, 2048);
    // Lines and columns count from 1 and both ends are included, so an upper bound below its lower
    // bound is refused with an empty result.
    if (line_from < 1 || line_to < line_from || col_from < 1 || col_to < col_from)
        return AssignResultText(command, "");
    std::ifstream in(LocalPath(file), std::ios::binary);
    if (!in) return AssignResultText(command, "");
    std::string text;
    int kept = 0;
    int count = 0;
    std::string line;
    // The size limit is tested before each read, so the line that crosses it is still added whole.
    while (count < line_to && text.size() < kResultTextLimit && std::getline(in, line)) {
        ++count;
        if (count < line_from) continue;
        // The carriage return goes before the columns are cut, so it never takes up a column.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto from = static_cast<std::size_t>(col_from - 1);
        // With ColFrom=3 and ColTo=5, "abcdef" gives substr(2, 3), "cde". A line that ends before
        // ColFrom gives an empty part, since substr would throw for a start past the end.
        const std::string part =
            from < line.size() ? line.substr(from, static_cast<std::size_t>(col_to - col_from + 1))
                               : "";
        // The separator depends on the number of lines kept and not on the text, so leading empty
        // lines survive: two empty lines give one line break.
        if (kept > 0) text += "\r\n";
        text += BlankSpecialCharacters(part);
        ++kept;
    }
    if (in.bad()) return AssignResultText(command, "");
    // One empty line read is told from a failure by a blank.
    if (kept == 1 && text.empty()) text = " ";
    AssignResultText(command, text);
}

void RunFileSearch(ClientCommand& command) {
    AssignResultText(command, ResolveFileParameter(command));
}

void RunFileWrite(ClientCommand& command) {
    const std::string name = Parameter(command, "File", "");
    if (name.empty()) return AssignResultNumber(command, StatusNoFile);
    const std::string line = Parameter(command, "Text", "") + "\r\n";
    const std::string path = LocalPath(name);
    bool ok = false;
    // Appending is the default; with Append off, the file ends up holding only this one line.
    if (GetBooleanParameter("Append", command.request, true)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ok = WriteAll(fd, line.data(), line.size());
            // close comes first in the condition so that the descriptor is released even after a
            // failed write; an error reported by close also fails the command.
            ok = ::close(fd) == 0 && ok;
        }
    } else {
        platform::FileReplacement file(path);
        ok = file.WriteAll(line) && file.Commit();
    }
    AssignResultNumber(command, ok ? StatusDone : StatusFailed);
}

}  // namespace quorin::invoke
