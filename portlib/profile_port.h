// The runtime's way to read a profile (an INI file of the private-profile kind): a function
// the program fills at its start with the profile layer of platform/
// (platform/profile/profile_port.h). The runtime includes no platform layer, so it reads its
// few settings through this port; without one, every key reads as absent.
#pragma once

#include <string>

namespace quorin::portlib {

// The value of `key` in `section` of the profile `file`, or `fallback` when the key is absent;
// at most 255 characters of it.
using ProfileReader = std::string (*)(const std::string& section, const std::string& key,
                                      const std::string& fallback, const std::string& file);

// Fills the process's port (nullptr empties it); returns the one before.
ProfileReader SetProfileReader(ProfileReader reader);

// Reads through the process's port; `fallback` when no port is filled.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& fallback, const std::string& file);

}  // namespace quorin::portlib
