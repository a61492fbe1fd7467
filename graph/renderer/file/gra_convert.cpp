/*
 * Turns the small codes and packed texts of old graph files into the values used now. The
 * functions share no changing state and can be called in any order. Those returning Coded pair the
 * value with 0 or kGraFileBadValue, and a bad code still comes with a usable fallback, so the
 * caller decides whether to stop or carry on. Others accept any code and map unknown ones to a
 * default without reporting it. The text functions at the end split label and note strings into
 * their parts.
 */
#include "graph/renderer/file/gra_convert.h"

#include <cmath>

#include "graph/renderer/file/gra_file_reader.h"
#include "graph/renderer/file/gra_markup.h"

namespace quorin::graph {
namespace {

// The position is the old colour index, so entries can't be moved: 0 is white and 15 is black.
constexpr std::array<std::int32_t, 16> kOldColours = {
    0xFFFFFF, 0x7F0000, 0x007F00, 0x7F7F00, 0x00007F, 0x7F007F, 0x007F7F, 0x7F7F7F,
    0xCFCFCF, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0x000000};

// Changes only A to Z and leaves bytes above 127 alone, whatever the locale.
constexpr char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Indexes 16 to 99 are accepted and give 0, which is black, without an error. Only values below 0
// or above 99 are reported, and they carry the same 0, so the colour alone doesn't show a failure.
Coded<std::int32_t> OldColour(std::int32_t index) {
    if (index < 0 || index > 99) return {0, kGraFileBadValue};
    if (index < 16) return {kOldColours[static_cast<std::size_t>(index)], 0};
    return {0, 0};
}

// Case matters: c gives 4 and C gives 5. Any character not listed becomes 2, with no error.
std::int32_t MarkerSymbol(std::uint8_t character) {
    switch (character) {
        case '*':
            return 0;
        case 'x':
            return 1;
        case '.':
            return 3;
        case 'c':
            return 4;
        case 'C':
            return 5;
        case 's':
            return 10;
        case 'S':
            return 11;
        case 'd':
            return 14;
        case 'D':
            return 15;
        case 't':
            return 18;
        case 'T':
            return 19;
        default:
            return 2;
    }
}

// Cuts the size to whole fifteenths, then scales each by 0.075. A size of 1.5 gives 22.5, cut to
// 22, and so 1.65; a positive size below one fifteenth becomes 0. Rounding instead of cutting
// would change the result.
float MarkerSize(float size) {
    return static_cast<float>(std::trunc(static_cast<double>(size) * 15.0) * 0.025 * 3.0);
}

// Code 2 becomes weight 3, not 2. A bad code carries weight 0 like code 0, so only the result code
// tells them apart.
Coded<std::int32_t> LineWeight(std::uint8_t code) {
    switch (code) {
        case 0:
            return {0, 0};
        case 1:
            return {1, 0};
        case 2:
            return {3, 0};
        default:
            return {0, kGraFileBadValue};
    }
}

// Codes 0 to 3 keep their number, while 4 and 5 jump to 7 and 8.
Coded<std::int32_t> LinePattern(std::uint8_t code) {
    if (code <= 3) return {code, 0};
    if (code == 4) return {7, 0};
    if (code == 5) return {8, 0};
    return {0, kGraFileBadValue};
}

// Code 0 hides the edge and 1 to 9 show it with a pattern one lower, so 9 gives pattern 8.
Coded<VisiblePattern> EdgeCode(std::uint8_t code) {
    if (code == 0) return {{false, 0}, 0};
    if (code <= 9) return {{true, code - 1}, 0};
    return {{false, 0}, kGraFileBadValue};
}

// Only code 0 hides the fill. Code 1 and all codes above 12 give a visible fill with pattern 0,
// and several codes share a pattern, so the old code can't be recovered from the result.
VisiblePattern FillCode(std::uint8_t code) {
    switch (code) {
        case 0:
            return {false, 0};
        case 2:
            return {true, 6};
        case 3:
        case 7:
            return {true, 1};
        case 4:
        case 8:
            return {true, 5};
        case 5:
        case 9:
            return {true, 4};
        case 6:
        case 10:
            return {true, 7};
        case 11:
            return {true, 3};
        case 12:
            return {true, 2};
        default:
            return {true, 0};
    }
}

// Codes start at 1, so the table is read at code - 1. The first nine entries run through patterns
// 0 to 2 for each of the weights 0, 1 and 3: code 5 reads entry 4, pattern 1 with weight 1. Code
// 13 gives the same style as code 1.
Coded<PatternWeight> OldLineStyle(std::int32_t code) {
    static constexpr std::array<PatternWeight, 13> kStyles = {{{0, 0},
                                                               {1, 0},
                                                               {2, 0},
                                                               {0, 1},
                                                               {1, 1},
                                                               {2, 1},
                                                               {0, 3},
                                                               {1, 3},
                                                               {2, 3},
                                                               {3, 0},
                                                               {7, 0},
                                                               {8, 0},
                                                               {0, 0}}};
    if (code < 1 || code > 13) return {{0, 0}, kGraFileBadValue};
    return {kStyles[static_cast<std::size_t>(code - 1)], 0};
}

// Codes 1 to 4 pick a direction, such as 135 for code 3. No shadow and a bad code both keep 315 as
// the angle with the shadow off.
Coded<Shadow> ShadowCode(std::int32_t code) {
    static constexpr std::array<std::int32_t, 4> kDegrees = {315, 225, 135, 45};
    if (code == 0) return {{false, 315}, 0};
    if (code >= 1 && code <= 4) return {{true, kDegrees[static_cast<std::size_t>(code - 1)]}, 0};
    return {{false, 315}, kGraFileBadValue};
}

// Codes 4 to 7 carry the same angles as shadow codes 1 to 4, and the rest have -1 for none. Codes
// 8 to 10 repeat 1 to 3 with the first flag off. A bad code falls back to the values of code 1.
Coded<OldFrame> OldFrameStyle(std::uint8_t code) {
    switch (code) {
        case 1:
            return {{true, false, false, -1}, 0};
        case 2:
            return {{true, true, false, -1}, 0};
        case 3:
            return {{true, false, true, -1}, 0};
        case 4:
            return {{true, true, false, 315}, 0};
        case 5:
            return {{true, true, false, 225}, 0};
        case 6:
            return {{true, true, false, 135}, 0};
        case 7:
            return {{true, true, false, 45}, 0};
        case 8:
            return {{false, false, false, -1}, 0};
        case 9:
            return {{false, true, false, -1}, 0};
        case 10:
            return {{false, false, true, -1}, 0};
        default:
            return {{true, false, false, -1}, kGraFileBadValue};
    }
}

// Codes below 2, negative ones included, mean off. Above that the anchor is code - 2, so 2 gives
// 0; there is no upper limit here.
Switched OptionalAnchor(std::int32_t code) {
    if (code < 2) return {false, 0};
    return {true, code - 2};
}

// Not a plain shift: code 2 gives 2 and code 3 gives 1. Code 0 and all codes above 3 give 3
// without an error.
std::int32_t AxisSide(std::uint8_t code) {
    switch (code) {
        case 1:
            return 0;
        case 2:
            return 2;
        case 3:
            return 1;
        default:
            return 3;
    }
}

// Only 0 and 2 are kept; 1 and any higher code become 1.
std::int32_t ThreeWay(std::uint8_t code) {
    return code == 0 ? 0 : code == 2 ? 2 : 1;
}

// Numbers the flag pairs differently from PairB: code 0 is valid here but bad there, and code 1
// sets both flags here but only the first there.
Coded<FlagPair> PairA(std::uint8_t code) {
    switch (code) {
        case 0:
            return {{false, false}, 0};
        case 1:
            return {{true, true}, 0};
        case 2:
            return {{true, false}, 0};
        default:
            return {{false, false}, kGraFileBadValue};
    }
}

Coded<FlagPair> PairB(std::uint8_t code) {
    switch (code) {
        case 1:
            return {{true, false}, 0};
        case 2:
            return {{true, true}, 0};
        case 3:
            return {{false, false}, 0};
        case 4:
            return {{false, true}, 0};
        default:
            return {{false, false}, kGraFileBadValue};
    }
}

// A bad code falls back to the values of code 2, not to those of code 0.
Coded<Triple> TripleCode(std::uint8_t code) {
    switch (code) {
        case 0:
            return {{true, 2, true}, 0};
        case 1:
            return {{true, 0, true}, 0};
        case 2:
            return {{false, 2, true}, 0};
        case 3:
            return {{true, 2, false}, 0};
        case 4:
            return {{true, 0, false}, 0};
        default:
            return {{false, 2, true}, kGraFileBadValue};
    }
}

// Codes 0 and 1 both give 0, and 2 to 10 give 0 to 8. A bad code also gives 8, the same as code
// 10, so the result code has to be checked.
Coded<std::int32_t> AnchorCode(std::uint8_t code) {
    if (code <= 1) return {0, 0};
    if (code <= 10) return {code - 2, 0};
    return {8, kGraFileBadValue};
}

Coded<std::int32_t> SmallEnumeration(std::uint8_t code) {
    if (code <= 6) return {code, 0};
    return {0, kGraFileBadValue};
}

// Code 0 and bad codes take the caller's default entry with the last flag off; codes 1 to 16 name
// a font and set it. Code 7 gives (7 - 1) / 4 = 1 with 2 left over, so entry 1 in italic.
Coded<OldFont> OldFontCode(std::int32_t code, std::int32_t default_entry) {
    if (code < 0 || code > 16) return {{default_entry, false, false, false}, kGraFileBadValue};
    if (code == 0) return {{default_entry, false, false, false}, 0};
    if (code <= 12) {
        // Four codes per family: plain, bold, italic, bold italic.
        const int within = (code - 1) % 4;
        return {{(code - 1) / 4, within == 1 || within == 3, within == 2 || within == 3, true}, 0};
    }
    // Codes 13 to 16 have no style variants and go on from the families above: 12 ends entry 2 and
    // 13 gives entry 3.
    return {{code - 10, false, false, true}, 0};
}

// Only code 5 depends on weekdays. Codes 1 and 6 both give 100, which is also the fallback for a
// bad code.
Coded<std::int32_t> DataAreaFrequency(std::int32_t code, bool weekdays) {
    switch (code) {
        case 1:
            return {100, 0};
        case 2:
            return {200, 0};
        case 3:
            return {300, 0};
        case 4:
            return {402, 0};
        case 5:
            return {weekdays ? 462 : 527, 0};
        case 6:
            return {100, 0};
        case 7:
            return {800, 0};
        case 8:
            return {900, 0};
        case 9:
            return {600, 0};
        case 10:
            return {700, 0};
        default:
            return {100, kGraFileBadValue};
    }
}

// Uses another numbering than DataAreaFrequency: code 1 gives 600 here and 100 there. Mixing the
// two up would mostly go unreported, since codes 1 to 9 are valid in both. Codes 7 and 8 depend on
// weekdays.
Coded<std::int32_t> TickFrequency(std::int32_t code, bool weekdays) {
    switch (code) {
        case 0:
            return {100, 0};
        case 1:
            return {600, 0};
        case 2:
            return {200, 0};
        case 3:
            return {700, 0};
        case 4:
            return {300, 0};
        case 5:
            return {800, 0};
        case 6:
            return {900, 0};
        case 7:
            return {weekdays ? 464 : 401, 0};
        case 8:
            return {weekdays ? 462 : 527, 0};
        case 9:
            return {100, 0};
        default:
            return {100, kGraFileBadValue};
    }
}

DateLabel DateLabelCode(std::uint8_t code) {
    // Entries 11 and 12 are never read, because those codes return earlier, but they keep the
    // later pictures at their own index.
    static constexpr std::array<std::string_view, 19> kPictures = {"",
                                                                   "y:4",
                                                                   "y:2",
                                                                   "q:4\n[y:4]",
                                                                   "n:3\n[y:4]",
                                                                   "[n:3]\n[y:4]",
                                                                   "n:1\n[y:4]",
                                                                   "[n:1]\n[y:4]",
                                                                   "d:2\n[n:3]\n[y:4]",
                                                                   "n:3,d:2\n[y:4]",
                                                                   "d:2,n:3\n[y:4]",
                                                                   "",
                                                                   "",
                                                                   "q:4\n[y:2]",
                                                                   "n:1\n[y:2]",
                                                                   "i:2\n[y:2]",
                                                                   "n:3",
                                                                   "d:2\nn:3,[y:2]",
                                                                   "y:2"};
    // Codes above 18 are treated as 18 rather than refused, which also keeps the index inside the
    // table.
    const std::uint8_t at = code > 18 ? 18 : code;
    if (at == 11) return {true, false, {}};
    if (at == 12) return {false, false, {}};
    return {true, true, std::string(kPictures[at])};
}

// Reads two forms: text starting with $ is one picture, anything else is a list of labels split at
// backslashes. Empty text gives no labels at all, not one empty label.
CustomLabels CustomLabelText(std::string_view text) {
    CustomLabels out;
    if (text.empty()) return out;
    if (text.front() == '$') {
        out.IsPicture = true;
        bool quoted = false;
        // Outside quotes blanks go, a backslash becomes a line break and letters turn lower case;
        // quoted parts and the quotes themselves are kept. So $D:2\N:3 'De' becomes d:2, a line
        // break and n:3'De'.
        for (const char c : text.substr(1)) {
            if (c == '\'') {
                quoted = !quoted;
                out.Picture += c;
            } else if (quoted) {
                out.Picture += c;
            } else if (c == ' ') {
                continue;
            } else if (c == '\\') {
                out.Picture += '\n';
            } else {
                out.Picture += Lower(c);
            }
        }
        // Blanks get into the picture only inside quotes, so there is something to remove here
        // only when a quote was left open at the end.
        while (!out.Picture.empty() && out.Picture.back() == ' ')
            out.Picture.pop_back();
        return out;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('\\', start);
        // start is never beyond the end of the text, so a backslash in last place adds one empty
        // label instead of failing.
        std::string label(text.substr(
            start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        // A tilde stands for a backslash within a label. It is replaced only after the split, or
        // it would cut the label in two: A\B~C gives A and B\C before the markup is converted.
        for (char& c : label)
            if (c == '~') c = '\\';
        out.Labels.push_back(ConvertMarkup(label));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return out;
}

// The order matters: blanks at the end go first so that a ^ before them is seen, and the ^ goes
// before the split so that it doesn't end up in an affix. "(.)^ " gives First, the prefix "(" and
// the suffix ")".
NoteAffixes SplitAffixes(std::string_view text) {
    NoteAffixes out;
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '^') {
        out.First = true;
        text.remove_suffix(1);
    }
    // Only the first dot splits, so a.b.c gives a and b.c. Without a dot the whole text becomes
    // the prefix and the suffix stays empty.
    const std::size_t dot = text.find('.');
    out.Prefix = std::string(text.substr(0, dot));
    if (dot != std::string_view::npos) out.Suffix = std::string(text.substr(dot + 1));
    return out;
}

}  // namespace quorin::graph
