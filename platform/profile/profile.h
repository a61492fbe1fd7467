// INI files with the private-profile semantics: sections of "key=value" lines, looked up
// without regard to case, written by replacing the file whole. A bare file name lives in
// $XDG_CONFIG_HOME/Veltran/ (default ~/.config/Veltran/), created when missing. Lines the
// layer does not understand (comments, odd text) are kept as they are.
#pragma once

#include <cstdint>
#include <string>

namespace quorin::platform {

// The path a profile file name resolves to: a name with a folder ('/' or '\') is used as it
// is ('\' read as '/'); a bare name goes into the user's Veltran configuration folder, which
// is made (owner-only) when missing. When no such folder can be had the bare name is used.
std::string ProfilePath(const std::string& file);

// The value of key in section, or default_value; at most size - 1 characters go to buffer
// (with its terminating 0). A value in matching quotes loses them. Returns the number of
// characters placed.
std::uint32_t GetPrivateProfileString(const char* section, const char* key,
                                      const char* default_value, char* buffer, std::uint32_t size,
                                      const char* file);
// The leading decimal number of the value (optional sign; 0 when it has no digits), or
// default_value when the key is absent.
std::int32_t GetPrivateProfileInt(const char* section, const char* key, std::int32_t default_value,
                                  const char* file);
// Writes key=value in section (made when missing). A null key deletes the whole section, a
// null value deletes the key. The file is replaced whole and readable by its owner only.
// False when the file cannot be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

}  // namespace quorin::platform
