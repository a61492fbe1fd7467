// Message boxes through the installed presenter or the run time's backend.
#include "platform/ui/message_box.h"

#include <utility>

#include "platform/ui/ui_app.h"

namespace quorin::platform {

namespace {

// A local static is built on first use, so a presenter can be installed even while other files'
// statics are being set up. The reference lets SetMessageBoxPresenter swap the stored one in
// place.
MessageBoxPresenter& Presenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}

}  // namespace

int ShowMessageBox(const std::string& text, const std::string& title, std::uint32_t style) {
    if (Presenter()) return Presenter()(text, title, style);
    return ui::App().backend().MessageBox(text, title, style);
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    return std::exchange(Presenter(), std::move(presenter));
}

// When both default-button bits are set the third wins. BoxYesNoCancel + BoxDefaultButton3 is
// 0x203: `which` becomes 2, the low three bits give 3, and the answer is AnswerCancel.
int DefaultAnswer(std::uint32_t style) {
    int second = (style & BoxDefaultButton2) != 0 ? 1 : 0;
    int third = (style & BoxDefaultButton3) != 0 ? 2 : 0;
    int which = third ? third : second;
    switch (style & 7) {
        case BoxOkCancel:
            return which == 0 ? AnswerOk : AnswerCancel;
        case BoxYesNoCancel:
            return which == 0 ? AnswerYes : which == 1 ? AnswerNo : AnswerCancel;
        case BoxYesNo:
            return which == 0 ? AnswerYes : AnswerNo;
        default:
            return AnswerOk;
    }
}

}  // namespace quorin::platform
