// The editor's words for the client link: the message and title of a result code
// (serverErrorText), the failure box that reports one, and the wait dialog around each blocking
// call (beginServerWait, endServerWait). Owns nothing; the wait dialog is libwaitbox's.
#pragma once

#include <string>

namespace quorin::chart {

// The title of boxes that have no caption of their own.
inline constexpr const char* ProgramTitle = "Quorin Graph";

// The client link's text for the code and the title of its range.
void serverErrorText(int code, std::string& text, std::string& title);
// The failure box: the title, ":", CR LF and the text; warning icon unless `with_icon` is false.
void showServerError(int code, bool with_icon = true);

// The wait dialog, owned by the active form (or by no window when none is active).
void beginServerWait();
void endServerWait();

}  // namespace quorin::chart
