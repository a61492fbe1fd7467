// Message boxes and the program's cursor for the session code.
#include "frontend/session/session_boxes.h"

#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

using platform::ShowMessageBox;

void ShowMessage(const std::string& title, const std::string& text) {
    // The pointer belongs to the whole program, so an hourglass set by a running session call is
    // taken back before the user has to answer the box.
    ShowDefaultCursor();
    ShowMessageBox(text, title, platform::BoxOk);
}

void ShowErrorMessage(const std::string& title, const std::string& text,
                      const std::string& description) {
    ShowDefaultCursor();
    ShowMessageBox(text + "\r\n" + description, title, platform::BoxOk);
}

std::string SignedNumberText(long number) {
    // 5 gives " 5", 0 gives " 0" and -5 gives "-5", whose sign takes the place of the blank.
    return (number >= 0 ? " " : "") + std::to_string(number);
}

void ShowUnexpectedError(const std::string& title, int number, const std::string& description) {
    std::string text;
    // The two memory texts drop the description. Any other number keeps it: 53 reads "Unexpected
    // error # 53 occurred: " and then the description.
    if (number == 7) {
        text = "Out of Memory.  Close other applications to make more available.";
    } else if (number == 14) {
        text = "Out of String Space.  Please re-start " + title + ".";
    } else {
        text = "Unexpected error #" + SignedNumberText(number) + " occurred: " + description;
    }
    ShowMessageBox(text, title, platform::BoxOk | platform::BoxIconWarning);
}

void InfoBox(const std::string& text) {
    ShowMessageBox(text, "WQUORIN", platform::BoxOk | platform::BoxIconInformation);
}

void ErrorBox(const std::string& text) {
    ShowMessageBox(text, "WQUORIN", platform::BoxOk | platform::BoxIconError);
}

void ShowHourglass() {
    // Calls are not counted: one ShowDefaultCursor ends the hourglass however often it was set.
    ui::App().SetMousePointer(ui::PointerHourglass);
}

void ShowDefaultCursor() {
    ui::App().SetMousePointer(ui::PointerDefault);
}

}  // namespace quorin::frontend
