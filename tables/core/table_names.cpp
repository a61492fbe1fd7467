// File names and print codes.
#include "tables/core/table_names.h"

#include <cstdio>

namespace quorin::tables {

std::string ChangeExtension(std::string_view name, std::string_view extension) {
    // Both kinds of separator count, so paths of either style work. The search for the dot starts
    // behind the last one.
    const auto slash = name.find_last_of("/\\");
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = name.find('.', start);
    // Without a dot the position is npos, substr takes the whole name, and the extension is simply
    // appended. With several dots the first one cuts: "a.b.pri" becomes "a.TBL".
    return std::string(name.substr(0, dot)) + std::string(extension);
}

namespace {

std::string FontCodes(const TableFont& font, float scale, int which) {
    char size[64];
    // The size is scaled here and written with two decimals: 10 at a scale of 0.5 gives "5.00".
    std::snprintf(size, sizeof size, "%.2f", static_cast<double>(font.Size * scale));
    auto flag = [](bool v) { return v ? "1" : "0"; };
    const std::string n = std::to_string(which);
    return "/fn\"" + font.Name + "\"/fz\"" + size + "\"/fb" + flag(font.Bold) + "/fi" +
           flag(font.Italic) + "/fu" + flag(font.Underline) + "/fk" + flag(font.Strikethru) +
           "/fs" + n + "/f" + n;
}

PrintCodes Codes(std::string_view raw, const TableFont& font, float scale, int which,
                 const StampFormatter& stamp) {
    const std::string text = Trimmed(raw);
    if (text.empty()) return {};
    // A single character gets no font codes and skips the translation below.
    if (text.size() == 1) return {"/l" + text, false};
    std::string out = FontCodes(font, scale, which) + "/l";
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const char ch = text[i];
        const bool more = i + 1 < n;
        if (ch == '/') {
            out += "//";
            ++i;
        } else if (ch == '\\') {
            out += "/n";
            ++i;
        } else if (ch == '|') {
            // The double bar has to be tested first, or "||" would come out as two "/c". A single
            // bar at the very end has nothing to place and stays a plain "|".
            if (more && text[i + 1] == '|') {
                out += "/r";
                i += 2;
            } else {
                out += more ? "/c" : "|";
                ++i;
            }
        } else if (ch == '$' && more &&
                   (text[i + 1] == 'p' || text[i + 1] == 'd' || text[i + 1] == 't')) {
            const char kind = text[i + 1];
            if (kind == 'p') {
                out += "/p";
                i += 2;
                continue;
            }
            // A stamp at the end of the text has no third character and takes 1: "$t" asks for
            // "$t1" and moves on by two characters instead of three.
            const bool coded = i + 2 < n;
            const std::string code = std::string("$") + kind + (coded ? text[i + 2] : '1');
            const std::optional<std::string> formatted = stamp ? stamp(code) : std::nullopt;
            // One failed stamp, or a missing formatter, drops everything translated so far, so the
            // caller gets an empty text with failed set.
            if (!formatted) return {{}, true};
            out += *formatted;
            i += coded ? 3 : 2;
        } else if (ch == '$' && more) {
            // Both characters are copied in one step, so the second is not translated: "$$p" gives
            // "$$p" and no page code.
            out += text.substr(i, 2);
            i += 2;
        } else {
            out += ch;
            ++i;
        }
    }
    return {out, false};
}

}  // namespace

// Header and footer share the page's scale and differ in their font and in the number, 1 or 2,
// that ends the font codes.
PrintCodes HeaderCodes(std::string_view text, const PageSetup& page, const StampFormatter& stamp) {
    return Codes(text, page.HeaderFont, page.Scale, 1, stamp);
}

PrintCodes FooterCodes(std::string_view text, const PageSetup& page, const StampFormatter& stamp) {
    return Codes(text, page.FooterFont, page.Scale, 2, stamp);
}

}  // namespace quorin::tables
