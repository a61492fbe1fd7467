// The list forms of the client commands: frmListBox (one item) and frmMultBox (several, in
// list order joined by commas), loaded for one question and unloaded after it.
#pragma once

#include <string>

namespace quorin::invoke {

inline constexpr const char* kListBoxForm = "frmListBox";
inline constexpr const char* kMultBoxForm = "frmMultBox";

// The item chosen from the comma list (commas inside parentheses do not separate), or empty
// after Cancel, a close from the window menu, or an empty list (nothing is shown then).
std::string ShowListBox(const std::string& list, const std::string& title);
// The items chosen, joined by "," without blanks, in list order.
std::string ShowMultBox(const std::string& list, const std::string& title);

}  // namespace quorin::invoke
