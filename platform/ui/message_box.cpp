// Message boxes through the installed presenter, or on standard error.
#include "platform/ui/message_box.h"

#include <cstdio>
#include <utility>

namespace quorin::platform {

namespace {

MessageBoxPresenter& Presenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}

}  // namespace

int ShowMessageBox(const std::string& text, const std::string& title, std::uint32_t style) {
    if (Presenter()) return Presenter()(text, title, style);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    return 1;
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    return std::exchange(Presenter(), std::move(presenter));
}

}  // namespace quorin::platform
