// INI files with the private-profile semantics: sections of "key=value" lines, looked up
// without regard to case, written by replacing the file whole. A bare file name lives in
// $XDG_CONFIG_HOME/Veltran/ (default ~/.config/Veltran/), created when missing.
#pragma once

#include <cstdint>
#include <string>

namespace quorin::platform {

// The path a profile file name resolves to.
std::string ProfilePath(const std::string& file);

// The value of key in section, or default_value; at most size - 1 characters go to buffer
// (with its terminating 0). Returns the number of characters placed.
std::uint32_t GetPrivateProfileString(const char* section, const char* key,
                                      const char* default_value, char* buffer,
                                      std::uint32_t size, const char* file);
// The value read as a decimal integer, default_value when absent or not a number.
std::int32_t GetPrivateProfileInt(const char* section, const char* key,
                                  std::int32_t default_value, const char* file);
// Writes key=value in section (made when missing). A null key deletes the whole section, a
// null value deletes the key. False when the file cannot be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

}  // namespace quorin::platform
