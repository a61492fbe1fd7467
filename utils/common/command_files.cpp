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

// Keeps a short most-recent-first list of paths, loads and saves it through the profile routines,
// and builds the captions that show it. Loading goes through the same insertion as adding, so
// duplicates collapse and gaps close up.
constexpr int RecentBufferSize = 255;

}  // namespace

void RecentFiles::Add(const std::string& path) {
    int position = RecentFileCount - 1;
    // A listed path is lifted from its own slot, so only the entries above it shift: adding c to
    // a, b, c, d gives c, a, b, d.
    for (int i = 0; i < RecentFileCount; ++i)
        if (entries[static_cast<std::size_t>(i)] == path) position = i;
    for (int i = position; i > 0; --i)
        entries[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i - 1)];
    entries[0] = path;
}

void RecentFiles::Load(const std::string& settings_file) {
    entries.fill("");
    // Each insertion goes to the front, so File1 has to be added last to end up as entry 0.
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
    // Drops a drive prefix first, so "c:x.cmd" shows as "x.cmd" even without a separator.
    std::string name = path.substr(path.find(':') == std::string::npos ? 0 : path.find(':') + 1);
    const std::size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos) name.erase(0, separator + 1);
    return caption + " " + name;
}

}  // namespace quorin::utils
