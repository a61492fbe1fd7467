// The session record's one instance.
#include "kernel/session.h"

namespace quorin {

settings_unit_type Settings;

const Name16& DefaultVersion(std::uint8_t type_code) {
    return Settings.session.default_versions[type_code % 31];
}

}  // namespace quorin
