// Fonts and text sizes of segments.
#include "graph/renderer/device/gra_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_session.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {

using gfx::kit::Attribute;
using gfx::kit::TheDevices;
using gfx::kit::TheKit;

namespace {

// Chooses a driver's font for a requested name and style, sets font sizes and measures texts. The
// segment's user options hold the request: a setter stores the parts it is given, reads the others
// as inherited, and builds the kit's font option from both, so a caller can change one part alone.
// Font lists are kept here per driver from the first request until ForgetDriverFonts. Sizes
// relative to a frame are worked out from the frame and window as they are at the call.
std::map<Key, DriverFontTable>& DriverFonts() {
    static std::map<Key, DriverFontTable> tables;
    return tables;
}

// The cast matters: toupper is undefined for negative values, which a plain char above 127 can
// have.
char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Gives 0 to 25 for A to Z in either case, and -1 for an empty name or another first character.
int LetterOf(std::string_view name) {
    if (name.empty()) return -1;
    const char c = Upper(name.front());
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Upper(x) == Upper(y); });
}

// Length of the common beginning, ignoring case: "Arial-BOLD" and "arial narrow" share 5.
std::size_t SharedStart(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && Upper(a[i]) == Upper(b[i]))
        ++i;
    return i;
}

// Splits the name at its hyphens and compares the style words found with the request. The match
// must hold both ways: "Arial-BOLD" fails a plain request just as "Arial" fails a bold one. A
// strikeout font does not match, since a request cannot ask for it.
bool MatchesAttributes(std::string_view name, const FontRequest& r) {
    bool bold = false, italic = false, underline = false, strikeout = false;
    std::size_t at = 0;
    while (at <= name.size()) {
        // For the last word find gives npos, which min turns into the end of the name; at then
        // passes the size and the loop ends.
        const std::size_t end = std::min(name.find('-', at), name.size());
        const std::string_view word = name.substr(at, end - at);
        bold = bold || SameIgnoringCase(word, "BOLD");
        italic = italic || SameIgnoringCase(word, "ITALIC");
        underline = underline || SameIgnoringCase(word, "UNDERLINE");
        strikeout = strikeout || SameIgnoringCase(word, "STRIKEOUT");
        at = end + 1;
    }
    return bold == r.bold && italic == r.italic && underline == r.underline && !strikeout;
}

std::optional<double> Real(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return std::nullopt;
    return value;
}

bool SetOnSegment(const GraSegment& segment, Attribute attribute, const std::string& text) {
    if (TheKit().OpenByKey(segment.key()) == kNoKey) return false;
    const bool done = TheKit().Set(attribute, text);
    TheKit().Close();
    return done;
}

}  // namespace

// Needs the names grouped by first letter. "Arial", "Arial-BOLD", "Courier" give A = 0 and C = 2,
// while the letters without a font keep the end, 3, so that a search for them looks at nothing. If
// a letter comes in two separate groups, the later one is kept.
DriverFontTable DriverFontTable::Build(std::vector<std::string> names) {
    DriverFontTable table;
    table.names = std::move(names);
    const int end = static_cast<int>(table.names.size());
    table.letter_start.fill(end);
    for (int i = 0; i < end; ++i) {
        const int letter = LetterOf(table.names[i]);
        if (letter < 0) continue;
        if (i == 0 || LetterOf(table.names[i - 1]) != letter) table.letter_start[letter] = i;
    }
    return table;
}

// Searches the group of the request's first letter, or the whole list when the name does not start
// with a letter. The longest shared beginning wins, and style decides only between equals: for a
// bold "Ari", both "Arial" and "Arial-BOLD" share 3 letters, and the second is taken for its
// style.
std::string ResolveFont(const DriverFontTable& table, const FontRequest& request) {
    const int letter = LetterOf(request.name);
    int from = 0;
    if (letter >= 0) from = table.letter_start[letter];
    std::optional<std::size_t> choice;
    std::size_t best = 0;
    bool choice_matches = false;
    for (std::size_t i = static_cast<std::size_t>(from); i < table.names.size(); ++i) {
        const std::string& name = table.names[i];
        const int other = LetterOf(name);
        // Ends the search at the next letter's group; names that start with no letter are passed
        // over without ending it.
        if (letter >= 0 && other >= 0 && other != letter) break;
        // The first name seen stands in until a better one comes, so a font is returned even when
        // nothing is shared.
        if (!choice) {
            choice = i;
            choice_matches = MatchesAttributes(name, request);
        }
        // An equal name ends the search at once, whatever its style words.
        if (SameIgnoringCase(name, request.name)) return name;
        const std::size_t shared = SharedStart(name, request.name);
        const bool matches = MatchesAttributes(name, request);
        if (shared > best) {
            choice = i;
            best = shared;
            choice_matches = matches;
        } else if (shared == best && best > 0) {
            const bool shorter = name.size() < table.names[*choice].size();
            // Between equally long beginnings a matching style comes first, then the shorter name,
            // which has fewer extra words.
            if ((matches && !choice_matches) || (matches == choice_matches && shorter)) {
                choice = i;
                choice_matches = matches;
            }
        }
    }
    // Reached when there was no candidate, for example when the driver has no font under that
    // letter.
    if (!choice) return request.name + "-GDI-VECTOR";
    return table.names[*choice];
}

std::string ResolveFont(Key driver, const FontRequest& request) {
    auto& tables = DriverFonts();
    auto found = tables.find(driver);
    // The driver is searched for fonts once; fonts it gains later are not seen until the tables
    // are forgotten.
    if (found == tables.end())
        found = tables
                    .emplace(driver,
                             DriverFontTable::Build(TheDevices().FontSearch(driver, "specific")))
                    .first;
    return ResolveFont(found->second, request);
}

void ForgetDriverFonts() {
    DriverFonts().clear();
}

std::string_view FontScaleName(int index) {
    switch (index) {
        case 0:
            return "Page";
        case 1:
            return "Frame";
        case 2:
            return "Points";
        default:
            // FontSizeOption knows no such scale, so sizes under an unknown index are taken as
            // points.
            return "UnknownToNameFunction";
    }
}

// Size 5 gives "0.05sru" on a page, "0.025sru" in a frame 10 cm high within a window of 20, and
// "5pt" for other scales. A frame scale without usable heights is treated like a page.
std::string FontSizeOption(std::string_view size, std::string_view scale,
                           std::optional<double> frame_height, double window_height) {
    double s = Real(size).value_or(0);
    // Zero stands for an unset or unreadable size as well, and 4 takes its place.
    if (s == 0) s = 4;
    if (scale == "Frame" && frame_height && window_height > 0)
        return "size = " + RealText(*frame_height / window_height * s * 0.01) + "sru";
    if (scale == "Page" || scale == "Frame") return "size = " + RealText(s * 0.01) + "sru";
    return "size = " + RealText(s) + "pt";
}

bool SetFont(const GraSegment& segment, std::optional<std::string> base_name,
             std::optional<bool> bold, std::optional<bool> italic, std::optional<bool> underline) {
    // A given flag is stored for later calls and used directly; otherwise the inherited option
    // decides, and anything but "on" is off.
    const auto flag = [&](const char* name, std::optional<bool> given) {
        if (given) {
            segment.SetUserOption(name, *given ? "on" : "off");
            return *given;
        }
        return segment.NetUserOption(name) == "on";
    };
    if (base_name) segment.SetUserOption("font basename", *base_name);
    FontRequest request;
    request.name = base_name ? *base_name : segment.NetUserOption("font basename");
    request.bold = flag("font bold", bold);
    request.italic = flag("font italic", italic);
    request.underline = flag("font underline", underline);
    const Key driver = segment.Driver();
    const std::string font =
        driver == kNoKey ? request.name + "-GDI-VECTOR" : ResolveFont(driver, request);
    return SetOnSegment(segment, Attribute::text_font, "name = '" + font + "'");
}

bool SetFontSize(const GraSegment& segment, std::optional<std::string> size,
                 std::optional<std::string> scale) {
    if (size) segment.SetUserOption("font size", *size);
    if (scale) segment.SetUserOption("font scale", *scale);
    const std::string s = size ? *size : segment.NetUserOption("font size");
    const std::string sc = scale ? *scale : segment.NetUserOption("font scale");
    std::optional<double> frame_height;
    double window_height = 0;
    // Just this scale needs the lookup. Both heights are filled in together or not at all, so
    // FontSizeOption does not see half a ratio.
    if (sc == "Frame") {
        if (const auto frame = GraFrame::Of(segment)) {
            const auto frame_size = frame->Size();
            const auto window = segment.WindowSize();
            if (frame_size && window) {
                frame_height = frame_size->second;
                window_height = window->second;
            }
        }
    }
    return SetOnSegment(segment, Attribute::text_font,
                        FontSizeOption(s, sc, frame_height, window_height));
}

// The product is what gets stored as "font size": 4 with a factor of 1.5 stores 6. Pass the
// unscaled value each time, as feeding the stored one back would scale it twice.
bool SetScaledFontSize(const GraSegment& segment, double value) {
    const auto factor = Real(segment.NetUserOption("font size factor"));
    return SetFontSize(segment, RealText(value * factor.value_or(1)), std::nullopt);
}

bool SetFontScale(const GraSegment& segment, int index) {
    return SetFontSize(segment, std::nullopt, std::string(FontScaleName(index)));
}

// Only stores the factor; the text changes at the next SetScaledFontSize.
bool SetFontSizeFactor(const GraSegment& segment, double factor) {
    return segment.SetUserOption("font size factor", RealText(factor));
}

bool SetTextColor(const GraSegment& segment, std::uint32_t value) {
    return segment.SetColor("text", value);
}

std::optional<std::pair<double, double>> TextExtent(const GraSegment& segment,
                                                    std::string_view text, bool framed) {
    auto& devices = TheDevices();
    const auto whole = devices.TextExtent(segment.key(), text);
    const auto x = devices.TextExtent(segment.key(), "X");
    if (!whole || !x) return std::nullopt;
    // Half an "X" comes off each direction: a text of 10 x 2 with an X of 1 x 2 measures 9.5 x 1.
    double width = whole->first - x->first / 2;
    double height = whole->second - x->second / 2;
    const auto kludge = Real(segment.NetUserOption("subscreen text width kludge"));
    if (kludge && *kludge > 0) width *= *kludge;
    if (framed) {
        if (const auto frame = GraFrame::Of(segment)) {
            const auto frame_size = frame->Size();
            const auto window = segment.WindowSize();
            if (frame_size && window && frame_size->first > 0 && frame_size->second > 0) {
                // Turns a share of the window into a share of the frame: in a frame half as wide
                // as the window the width doubles.
                width = width * window->first / frame_size->first;
                height = height * window->second / frame_size->second;
            }
        }
    }
    return std::pair{width, height};
}

}  // namespace quorin::graph
