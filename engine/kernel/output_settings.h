// Read access to the output settings for units that must not reach the output writer itself
// (the banks and the file search never print). Owns nothing: the settings stay the writer's.
#pragma once

#include <string_view>

namespace quorin {

// The folders of the FILE class's PATH setting, as the analyst gave them.
std::string_view FilePathSetting();

}  // namespace quorin
