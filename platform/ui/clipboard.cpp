// The process's clipboard store, mirrored to the system's when a backend gives one.
#include "platform/ui/clipboard.h"

namespace quorin::ui {

// Take fills a separate map, so a failed read leaves the last known formats in place rather than a
// half-filled set. Reads call this too, hence const with a mutable formats_.
void Clipboard::Refresh() const {
    if (system_ == nullptr) return;
    std::map<int, std::string> taken;
    if (system_->Take(taken)) formats_ = std::move(taken);
}

void Clipboard::Publish() {
    if (system_ != nullptr) system_->Put(formats_);
}

void Clipboard::Clear() {
    formats_.clear();
    Publish();
}

void Clipboard::SetText(const std::string& text, int format) {
    // Publish puts the whole map, so the system's formats are taken first. Without this, a format
    // another program had put there meanwhile would be lost under our stale entries.
    Refresh();
    formats_[format] = text.substr(0, text.find('\0'));
    Publish();
}

void Clipboard::SetData(int format, const std::string& bytes) {
    Refresh();
    formats_[format] = bytes;
    Publish();
}

std::string Clipboard::GetText(int format) const {
    Refresh();
    auto it = formats_.find(format);
    return it == formats_.end() ? std::string() : it->second;
}

std::string Clipboard::GetData(int format) const {
    return GetText(format);
}

bool Clipboard::HasFormat(int format) const {
    Refresh();
    return formats_.count(format) != 0;
}

Clipboard& TheClipboard() {
    static Clipboard clipboard;
    return clipboard;
}

}  // namespace quorin::ui
