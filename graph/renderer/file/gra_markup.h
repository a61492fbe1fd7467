// Texts of old graphs (titles, axis titles, labels, notes) carry their own light markup: a
// "\" breaks the line and a line may open with "(^n)" for a font size of n/15. They are turned
// into the renderer's tagged text. A text that starts with "!" names a message file whose lines
// become the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorin::graph {

// A message file larger than this, or one that is not a regular file (a device or a FIFO that
// would never end), is refused.
inline constexpr std::size_t kMessageFileLimit = 64 * 1024;
inline constexpr std::string_view kBadMessageFile = "Bad Message File";

// The lines of a message file joined with "\"; kBadMessageFile when it can't be read.
std::string ReadMessageFile(const std::string& path);

// The tagged text: "<font size=...>" lines, "&amp;", "&lt;", "&gt;" and "<br>" line breaks.
std::string ConvertMarkup(std::string_view text);

}  // namespace quorin::graph
