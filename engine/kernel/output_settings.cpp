// Read access to the output settings for units that must not reach the output writer itself.
// Owns nothing: the settings stay the writer's.
#include "kernel/output_settings.h"

#include "kernel/output.h"

namespace quorin {

std::string_view FilePathSetting() {
    return Output.settings.PATH;
}

}  // namespace quorin
