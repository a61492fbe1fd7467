#include "platform/profile/profile_port.h"

#include <string>

#include "platform/profile/profile.h"
#include "portlib/profile_port.h"

namespace quorin::platform {

namespace {

// The runtime's readers took at most this many characters less one.
constexpr std::uint32_t ValueRoom = 256;

std::string ReadValue(const std::string& section, const std::string& key,
                      const std::string& fallback, const std::string& file) {
    char value[ValueRoom] = {};
    GetPrivateProfileString(section.c_str(), key.c_str(), fallback.c_str(), value, sizeof value,
                            file.c_str());
    return value;
}

}  // namespace

void InstallProfilePort() {
    portlib::SetProfileReader(ReadValue);
}

}  // namespace quorin::platform
