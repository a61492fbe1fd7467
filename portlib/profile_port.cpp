/*
 * Keeps the process's profile reader in one atomic pointer: setting swaps it and hands back the
 * old one, reading calls it or returns the fallback.
 */
#include "portlib/profile_port.h"

#include <atomic>

namespace quorin::portlib {

namespace {

std::atomic<ProfileReader> installedReader{nullptr};

}  // namespace

ProfileReader SetProfileReader(ProfileReader reader) {
    return installedReader.exchange(reader);
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& fallback, const std::string& file) {
    // Loaded once, so the null check and the call see the same reader even if another thread
    // empties the port in between.
    const ProfileReader reader = installedReader.load();
    return reader != nullptr ? reader(section, key, fallback, file) : fallback;
}

}  // namespace quorin::portlib
