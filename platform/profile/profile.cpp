// Placeholder until the profile layer is built: nothing is stored.
#include "platform/profile/profile.h"

namespace quorin::platform {

std::string ProfilePath(const std::string& file) {
    return file;
}

std::uint32_t GetPrivateProfileString(const char*, const char*, const char* default_value,
                                      char* buffer, std::uint32_t size, const char*) {
    if (size == 0) return 0;
    std::uint32_t n = 0;
    for (; default_value != nullptr && default_value[n] != 0 && n + 1 < size; ++n)
        buffer[n] = default_value[n];
    buffer[n] = 0;
    return n;
}

std::int32_t GetPrivateProfileInt(const char*, const char*, std::int32_t default_value,
                                  const char*) {
    return default_value;
}

bool WritePrivateProfileString(const char*, const char*, const char*, const char*) {
    return false;
}

}  // namespace quorin::platform
