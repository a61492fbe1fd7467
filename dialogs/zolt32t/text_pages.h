// Lines of text printed as one job of monospaced pages, with an optional page header: a title at
// the left, the page number at the right and a rule below them. What TPrintFile prints a file
// with, and what a program that holds its text in memory prints it with.
#pragma once

#include <string>
#include <vector>

namespace quorin::dialogs {

// The text's lines without their ends (LF or CR LF).
std::vector<std::string> SplitTextLines(const std::string& text);

// Prints on the default destination; false when no page could be printed. `header` is the
// header's title (it may be empty), or null for pages without a header.
bool PrintTextLines(const std::string& name, const std::vector<std::string>& lines,
                    const std::string* header);

}  // namespace quorin::dialogs
