// What the desktop utilities share: the list of recent files kept in a settings file, and a
// file replaced only once its new contents are wholly written.
#pragma once

#include <array>
#include <string>

#include "platform/profile/file_replace.h"

namespace quorin::utils {

inline constexpr int RecentFileCount = 4;
// The default extension of command files.
inline constexpr const char* CommandExtension = "cmd";

using platform::ReplaceFileWhole;

// The four recent command files, entry 0 the most recent; an empty text marks a free entry.
struct RecentFiles {
    std::string section = "Files";
    std::array<std::string, RecentFileCount> entries;

    // Puts the path first; a path already listed moves up, a new one drops the last entry.
    void Add(const std::string& path);
    // Keys File1 to File4 of the section, read from the last so that the order is kept.
    void Load(const std::string& settings_file);
    void Save(const std::string& settings_file) const;
    // "&1 NAME" for a listed file (its name without folders), "&1" for a free entry.
    std::string MenuCaption(int entry) const;
};

}  // namespace quorin::utils
