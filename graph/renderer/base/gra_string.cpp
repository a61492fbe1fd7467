// The renderer's shared-buffer string.
#include "graph/renderer/base/gra_string.h"

#include <algorithm>
#include <sstream>

namespace quorin::graph {

// The NUL is stored as one more element, so an empty text still takes one byte and "abc" takes
// four.
std::shared_ptr<GraString::Buffer> GraString::MakeBuffer(std::string_view text) {
    auto buffer = std::make_shared<Buffer>();
    buffer->chars.assign(text.begin(), text.end());
    buffer->chars.push_back('\0');
    return buffer;
}

GraString::GraString() : buffer_(MakeBuffer("")) {}

GraString::GraString(std::string_view text) : buffer_(MakeBuffer(text)) {}

GraString::GraString(int count, char c)
    : buffer_(MakeBuffer(std::string(static_cast<std::size_t>(std::max(count, 0)), c))) {}

GraString GraString::FromInt(std::int32_t value) {
    return GraString(std::to_string(value));
}

GraString GraString::FromUnsigned(std::uint32_t value) {
    return GraString(std::to_string(value));
}

GraString GraString::FromSingle(float value) {
    std::ostringstream out;
    out << value;
    return GraString(out.str());
}

int GraString::Length() const {
    // The size less the terminator, not a search for NUL, so a NUL inside the text counts as a
    // character.
    return static_cast<int>(buffer_->chars.size()) - 1;
}

// Called before a write in place. MakeBuffer finishes copying from the shared buffer before the
// assignment lets go of it, so the view stays readable throughout.
void GraString::Own() {
    if (buffer_.use_count() > 1) buffer_ = MakeBuffer(View());
}

// Builds a new buffer even when the string holds its own alone, so other holders keep the old
// text. Copying into `joined` first also lets `text` be a view of this very string.
GraString& GraString::Append(std::string_view text) {
    std::string joined(View());
    joined += text;
    buffer_ = MakeBuffer(joined);
    return *this;
}

GraString& GraString::Append(char c) {
    return Append(std::string_view(&c, 1));
}

// i isn't checked. Copying the string afterwards shares the buffer again, so ask for a new address
// before writing once a copy exists.
char* GraString::At(int i) {
    Own();
    return buffer_->chars.data() + i;
}

void GraString::Replace(char c, char d) {
    // A NUL written into the text would cut it short for readers of CStr().
    if (c == '\0' || d == '\0') return;
    Own();
    std::replace(buffer_->chars.begin(), buffer_->chars.end() - 1, c, d);
}

// Out-of-range arguments are clamped: from 4 with count 10 on "abcdef" gives "ef", and a start
// past the end gives an empty string.
GraString GraString::Substring(int from, int count) const {
    const int length = Length();
    from = std::clamp(from, 0, length);
    count = std::clamp(count, 0, length - from);
    return GraString(View().substr(from, count));
}

GraString GraString::Left(int n) const {
    return Substring(0, std::min(n, Length()));
}

GraString GraString::Trim(char c, int mode) const {
    std::string_view text = View();
    if (mode == 0 || mode == 2)
        while (!text.empty() && text.front() == c)
            text.remove_prefix(1);
    if (mode == 1 || mode == 2)
        while (!text.empty() && text.back() == c)
            text.remove_suffix(1);
    return GraString(text);
}

int GraString::Find(char c, int from) const {
    if (from < 0 || from >= Length()) return -1;
    const auto at = View().find(c, static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int GraString::ReverseFind(char c) const {
    const auto at = View().rfind(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int GraString::FindOneOf(std::string_view set, int from) const {
    if (from < 0 || from >= Length()) return -1;
    const auto at = View().find_first_of(set, static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int GraString::Skip(std::string_view set, int from) const {
    if (from < 0 || from >= Length()) return -1;
    const auto at = View().find_first_not_of(set, static_cast<std::size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

GraString operator+(const GraString& a, const GraString& b) {
    return a + b.View();
}

GraString operator+(const GraString& a, std::string_view b) {
    // The copy shares a's buffer at first; Append then gives it one of its own, leaving a as it
    // was.
    GraString joined = a;
    joined.Append(b);
    return joined;
}

}  // namespace quorin::graph
