// Lines of text printed as one job of monospaced pages, with an optional page header: a title at
// the left, the page number at the right and a rule below them. What TPrintFile prints a file
// with, and what a program that holds its text in memory prints it with.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorin::gfx {
class Canvas;
}

namespace quorin::dialogs {

// The pages are A4, upright.
inline constexpr double TextPageWidthCm = 21.0;
inline constexpr double TextPageHeightCm = 29.7;

// The text's lines without their ends (LF or CR LF).
std::vector<std::string> SplitTextLines(const std::string& text);

// The pages the lines fill; a document without lines still has its one empty page.
int TextPageCount(std::size_t line_count, bool with_header);

// Draws page `page` (from 1) on a canvas whose units are 96 to the inch, as a print job's page
// canvas is. False when the canvas refused a drawing or the page number is below 1.
bool DrawTextPage(gfx::Canvas& canvas, const std::vector<std::string>& lines,
                  const std::string* header, int page);

// Prints on the default destination; false when no page could be printed. `header` is the
// header's title (it may be empty), or null for pages without a header.
bool PrintTextLines(const std::string& name, const std::vector<std::string>& lines,
                    const std::string* header);

}  // namespace quorin::dialogs
