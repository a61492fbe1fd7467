// The process's clipboard store.
#include "platform/ui/clipboard.h"

namespace quorin::ui {

void Clipboard::SetText(const std::string& text, int format) {
    formats_[format] = text.substr(0, text.find('\0'));
}

std::string Clipboard::GetText(int format) const {
    auto it = formats_.find(format);
    return it == formats_.end() ? std::string() : it->second;
}

std::string Clipboard::GetData(int format) const {
    return GetText(format);
}

Clipboard& TheClipboard() {
    static Clipboard clipboard;
    return clipboard;
}

}  // namespace quorin::ui
