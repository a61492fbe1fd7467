// The pictures of the editor's toolbar buttons, drawn by code so that the program carries no
// picture files: a page, a folder, a diskette, scissors, two pages, a clipboard, a printer, a
// question mark and a pointer with a question mark.
#pragma once

#include <cstdint>
#include <vector>

namespace quorin::utils {

enum class toolbar_icon { new_file, open, save, cut, copy, paste, print, help, context_help };

inline constexpr int ToolbarIconSize = 24;

// ToolbarIconSize x ToolbarIconSize pixels, rows top-down, 0xRRGGBB each, on the grey of a
// button face.
std::vector<std::uint32_t> DrawToolbarIcon(toolbar_icon icon);

}  // namespace quorin::utils
