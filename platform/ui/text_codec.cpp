// Conversion between UTF-8 and the model code page through iconv, one character at a time
// where the page cannot hold it.
#include "platform/ui/text_codec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstddef>

namespace quorin::ui {

namespace {

int CodePage = 1252;

const char* PageName(int page) {
    switch (page) {
        case 1252:
            return "CP1252";
        case 932:
            return "CP932";
        case 936:
            return "GBK";
        case 949:
            return "CP949";
        case 950:
            return "BIG5";
        default:
            return nullptr;
    }
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xf0 && lead < 0xf8) return 4;
    if (lead >= 0xe0) return lead < 0xf0 ? 3 : 1;
    if (lead >= 0xc0) return 2;
    return 1;
}

// Converts `in`; an input character that cannot be converted (or is malformed) gives "?" and
// the conversion goes on after it. `step` tells how long the offending character is.
template <typename Step>
std::string Convert(const char* to, const char* from, std::string_view in, Step step) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::array<char, 256> buffer{};
    auto* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    while (left > 0) {
        char* dst = buffer.data();
        std::size_t room = buffer.size();
        std::size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer.data(), static_cast<std::size_t>(dst - buffer.data()));
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        std::size_t skip = std::min(left, step(static_cast<unsigned char>(*src)));
        src += skip;
        left -= skip;
        out.push_back('?');
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace

bool SetModelCodePage(int code_page) {
    if (PageName(code_page) == nullptr) return false;
    CodePage = code_page;
    return true;
}

int ModelCodePage() {
    return CodePage;
}

std::string ToModelText(std::string_view utf8) {
    return Convert(PageName(CodePage), "UTF-8", utf8, Utf8Length);
}

std::string FromModelText(std::string_view model) {
    // A lead byte of a double-byte page that has no valid trail is dropped with its trail.
    auto step = [](unsigned char lead) -> std::size_t {
        return CodePage != 1252 && lead >= 0x81 ? 2 : 1;
    };
    return Convert("UTF-8", PageName(CodePage), model, step);
}

}  // namespace quorin::ui
