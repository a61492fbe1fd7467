// The front end's plain message boxes, titled by the caller (the main window's caption): the
// note, the error note, the unexpected-error box and the two system boxes captioned "WQUORIN".
// Boxes go through platform/ui's message_box.h; the cursor through the forms run time.
#pragma once

#include <string>

namespace quorin::frontend {

// Arrow cursor, then a box with the text, OK button, no icon.
void ShowMessage(const std::string& title, const std::string& text);
// The same, with CR LF and the description of the error that occurred.
void ShowErrorMessage(const std::string& title, const std::string& text,
                      const std::string& description);
// A warning box for error numbers: 7 and 14 have their own texts.
void ShowUnexpectedError(const std::string& title, int number, const std::string& description);
// A system box captioned "WQUORIN" with the information or error icon.
void InfoBox(const std::string& text);
void ErrorBox(const std::string& text);
// The text of a number as the boxes write it: a blank before a number that is not negative.
std::string SignedNumberText(long number);

// The mouse pointer of the whole program while a session call runs.
void ShowHourglass();
void ShowDefaultCursor();

}  // namespace quorin::frontend
