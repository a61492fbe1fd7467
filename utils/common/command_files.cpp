// The desktop utilities' shared files; see command_files.h.
#include "utils/common/command_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"

namespace quorin::utils {

namespace {

constexpr int RecentBufferSize = 255;

}  // namespace

bool ReplaceFileWhole(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        // mkstemp makes the file owner-only; a new file gets what any new file would.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

void RecentFiles::Add(const std::string& path) {
    int position = RecentFileCount - 1;
    for (int i = 0; i < RecentFileCount; ++i)
        if (entries[static_cast<std::size_t>(i)] == path) position = i;
    for (int i = position; i > 0; --i)
        entries[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i - 1)];
    entries[0] = path;
}

void RecentFiles::Load(const std::string& settings_file) {
    entries.fill("");
    for (int i = RecentFileCount; i >= 1; --i) {
        std::string value;
        frontend::ProfileReadString(section, "File" + std::to_string(i), "", value,
                                    RecentBufferSize, settings_file);
        value = frontend::Trim(frontend::CutAtNul(value));
        if (!value.empty()) Add(value);
    }
}

void RecentFiles::Save(const std::string& settings_file) const {
    for (int i = 0; i < RecentFileCount; ++i)
        frontend::ProfileWriteString(section, "File" + std::to_string(i + 1),
                                     entries[static_cast<std::size_t>(i)], settings_file);
}

std::string RecentFiles::MenuCaption(int entry) const {
    const std::string caption = "&" + std::to_string(entry + 1);
    const std::string& path = entries[static_cast<std::size_t>(entry)];
    if (path.empty()) return caption;
    std::string name = path.substr(path.find(':') == std::string::npos ? 0 : path.find(':') + 1);
    const std::size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos) name.erase(0, separator + 1);
    return caption + " " + name;
}

}  // namespace quorin::utils
