// CHARTEX.INI: reading, checking and writing the renderer's settings.
#include "graph/renderer/frame/gra_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/profile/profile.h"

namespace quorin::graph {
namespace {

constexpr const char* kFile = "CHARTEX.INI";
// A real is read from at most this many characters.
constexpr std::uint32_t kRealChars = 9;
constexpr std::size_t kPathChars = GraOptions::kPathSize - 1;
// Longer than any value of an integer key can be: such a value is refused, not cut.
constexpr std::uint32_t kIntegerChars = 32;
// The largest graph side in inches that still makes a picture (32767 pixels at 72 an inch).
constexpr double kMaxSideInches = 455;
// Weights and tick and icon sizes beyond this are no drawing anyone asked for.
constexpr double kMaxFactor = 1000;

// An over-long value is not reported as such: it comes back longer than the caller's limit, so
// each caller must compare the length itself. `present` separates a key that is missing from one
// that is there with an empty value, since both return empty text.
std::string ReadText(const char* section, const char* key, std::uint32_t size, bool& present) {
    const std::string path = ChartexPath();
    // A value of `size` characters or more fills the buffer: the caller sees it as over-long.
    std::vector<char> buffer(size + 2, '\0');
    // This marker is passed as the default for a missing key. An empty default would make a
    // missing key look like an empty value, a difference GetOptions relies on for the batch path.
    constexpr const char* kMissing = "\x01";
    const std::uint32_t n =
        platform::GetPrivateProfileString(section, key, kMissing, buffer.data(),
                                          static_cast<std::uint32_t>(buffer.size()), path.c_str());
    std::string text(buffer.data(), n);
    present = text != kMissing;
    return present ? text : "";
}

struct IntRange {
    std::int32_t low;
    std::int32_t high;
};
// The bounds of a 16-bit integer, so a value that passes the range check survives the callers'
// casts to std::int16_t unchanged.
constexpr IntRange kInt16{-32768, 32767};
constexpr IntRange kStyle{0, 2};

// The leading decimal integer of the value; the default when the key is missing or empty, or
// its value is over-long, holds no number or lies outside the range.
std::int32_t ReadInt(const char* section, const char* key, std::int32_t fallback, IntRange range) {
    bool present = false;
    const std::string text = ReadText(section, key, kIntegerChars, present);
    // ReadText leaves room for one character more than the limit, so a value of 33 characters or
    // more arrives longer than 32 and is refused here.
    if (!present || text.empty() || text.size() > kIntegerChars) return fallback;
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long long value = 0;
    std::size_t digits = 0;
    // Stopping at twelve digits keeps the product far inside long long, and a number with twelve
    // significant digits is already outside both ranges used here. Text after the digits is
    // ignored: "12abc" gives 12.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 12) {
        value = value * 10 + (text[at++] - '0');
        ++digits;
    }
    if (digits == 0) return fallback;
    // The sign goes on before the range check, so "-1" is refused for a style (0 to 2) but
    // accepted for a 16-bit setting.
    if (negative) value = -value;
    if (value < range.low || value > range.high) return fallback;
    return static_cast<std::int32_t>(value);
}

// The high bound always belongs to the range; `low_included` decides only whether the low one
// does. A side or a line weight of 0 is refused, while a tick or icon size of 0 is accepted.
struct RealRange {
    double low;
    double high;
    bool low_included;
};
constexpr RealRange kSide{0, kMaxSideInches, false};
constexpr RealRange kWeight{0, kMaxFactor, false};
constexpr RealRange kSize{0, kMaxFactor, true};

// Returns the fallback when the key is missing or empty, when the text does not start with a
// number, or when the number is not finite or is outside the range.
double ReadReal(const char* section, const char* key, double fallback, RealRange range) {
    bool present = false;
    // The first nine characters only: a longer value is cut, as the file's writers expect.
    const std::string path = ChartexPath();
    // Nine characters and the terminator: "0.123456789" is read as "0.1234567".
    char buffer[kRealChars + 1] = {};
    const std::uint32_t n =
        platform::GetPrivateProfileString(section, key, "", buffer, sizeof buffer, path.c_str());
    present = n > 0;
    if (!present) return fallback;
    const auto value = ReadLeadingReal(std::string_view(buffer, n));
    // A short text can still overflow a double: "1e999" becomes infinity in strtod and is refused
    // here.
    if (!value || !std::isfinite(*value)) return fallback;
    const bool above_low = range.low_included ? *value >= range.low : *value > range.low;
    if (!above_low || *value > range.high) return fallback;
    return *value;
}

bool Write(const char* section, const char* key, const std::string& value) {
    const std::string path = ChartexPath();
    return platform::WritePrivateProfileString(section, key, value.c_str(), path.c_str());
}

bool WriteInt(const char* section, const char* key, std::int32_t value) {
    return Write(section, key, std::to_string(value));
}

bool WriteReal(const char* section, const char* key, double value) {
    return Write(section, key, RealText(value));
}

}  // namespace

// One state for the whole process, built on the first call; every caller gets a reference to the
// same object, so a change made through it is seen by all.
GraDrawingState& TheDrawingState() {
    static GraDrawingState state;
    return state;
}

std::string ChartexPath() {
    return platform::ProfilePath(kFile);
}

// Finds the longest leading decimal number by hand and passes only that part to strtod, which
// keeps out forms strtod would also take, such as "inf" or hexadecimal: "0x10" gives 0. Leading
// spaces count towards the nine characters. Gives nothing when the mantissa has no digit, so ".5"
// and "5." are numbers but "." is not.
std::optional<double> ReadLeadingReal(std::string_view text) {
    text = text.substr(0, kRealChars);
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    const std::size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at, ++digits;
    }
    if (digits == 0) return std::nullopt;
    // The number ends after the mantissa unless a complete exponent follows: "1.5e+" has no
    // exponent digits, so `end` stays put and the result is 1.5.
    std::size_t end = at;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t e = at + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        std::size_t exponent_digits = 0;
        while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e])))
            ++e, ++exponent_digits;
        if (exponent_digits > 0) end = e;
    }
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string number(text.substr(start, end - start));
    return std::strtod(number.c_str(), nullptr);
}

// Any nonzero flag becomes true. The batch path is not applied to the session; GetOptions reads it
// from the file each time.
void ApplyOptions(GraSession& session, const GraOptions& options) {
    session.FullSize = options.FullSize != 0;
    session.RetainAspect = options.RetainAspect != 0;
    session.PrinterMetafile = options.PrinterMetafile != 0;
    session.Gray = options.Gray != 0;
    session.ClipboardFormat = options.Format;
    session.LineWeight = options.LineWeight;
    session.LineEnd = options.LineEnd;
    session.LineJoin = options.LineJoin;
}

// Replaces the defaults as a whole, the default font included, so a caller must fill every field
// it wants to keep.
void ApplyDefaults(GraDrawingState& state, const GraDefaults& defaults) {
    state.Defaults = defaults;
    state.Defaults.FilledBoxBlackEdge = defaults.FilledBoxBlackEdge != 0;
}

// Missing or refused values fall back either to a fixed number or, for Gray, LineWeight, LineEnd
// and LineJoin, to what the session already holds, so the session must be initialised before this
// call.
void ReadSettings(GraSession& session, GraDrawingState& state) {
    GraOptions options;
    options.FullSize = static_cast<std::int16_t>(ReadInt("Printer", "FullSize", 0, kInt16));
    options.RetainAspect = static_cast<std::int16_t>(ReadInt("Printer", "RetainAspect", 1, kInt16));
    options.Gray = static_cast<std::int16_t>(ReadInt("Printer", "Gray", session.Gray, kInt16));
    options.LineWeight =
        static_cast<float>(ReadReal("Printer", "LineWeight", session.LineWeight, kWeight));
    options.Format = static_cast<std::int16_t>(ReadInt("Clipboard", "Format", 0, kInt16));
    options.PrinterMetafile =
        static_cast<std::int16_t>(ReadInt("Clipboard", "PrinterMetafile", 0, kInt16));
    options.LineEnd =
        static_cast<std::int16_t>(ReadInt("Drawing", "LineEnd", session.LineEnd, kStyle));
    options.LineJoin =
        static_cast<std::int16_t>(ReadInt("Drawing", "LineJoin", session.LineJoin, kStyle));
    ApplyOptions(session, options);

    // The file counts fonts from 1 and the state from 0: "3" selects index 2. The fallback 0 is no
    // font number, so a missing or refused key leaves the current default font alone.
    const std::int32_t font = ReadInt("Fonts", "Default", 0, kInt16);
    if (font >= 1 && font <= kFontSlots)
        state.Defaults.DefaultFont = static_cast<std::int16_t>(font - 1);
    for (int slot = 0; slot < kFontSlots; ++slot) {
        bool present = false;
        const std::string key = std::to_string(slot + 1);
        const std::string name = ReadText("Fonts", key.c_str(), kFontNameSize, present);
        // A slot without a usable name keeps its current mapping, and only a name taken from the
        // file marks the mapping as changed.
        if (name.empty() || name.size() >= kFontNameSize) continue;
        state.Fonts.Name[slot] = name;
        state.Fonts.IsDefault[slot] = 0;
        state.MappingChanged = true;
    }

    GraDefaults defaults;
    defaults.Width = static_cast<float>(ReadReal("Graph", "Width", 6, kSide));
    defaults.Height = static_cast<float>(ReadReal("Graph", "Height", 4, kSide));
    defaults.LegendJustify = static_cast<std::int16_t>(ReadInt("Legend", "Justify", 0, kStyle));
    defaults.LegendIconSize = static_cast<float>(ReadReal("Legend", "IconSize", 8, kSize));
    defaults.FilledBoxBlackEdge =
        static_cast<std::int16_t>(ReadInt("Frills", "FilledBoxBlackEdge", 1, kInt16));
    defaults.MajorTickSize = static_cast<float>(ReadReal("Axis", "MajorTickSize", 2, kSize));
    defaults.MinorTickSize = static_cast<float>(ReadReal("Axis", "MinorTickSize", 1, kSize));
    // ApplyDefaults overwrites the whole structure, so the font settled above has to be carried
    // over or it would be lost.
    defaults.DefaultFont = state.Defaults.DefaultFont;
    ApplyDefaults(state, defaults);
}

GraOptions GetOptions(const GraSession& session) {
    GraOptions options;
    options.Gray = static_cast<std::int16_t>(session.Gray);
    options.LineWeight = session.LineWeight;
    options.FullSize = static_cast<std::int16_t>(session.FullSize);
    options.RetainAspect = static_cast<std::int16_t>(session.RetainAspect);
    options.Format = static_cast<std::int16_t>(session.ClipboardFormat);
    options.PrinterMetafile = static_cast<std::int16_t>(session.PrinterMetafile);
    options.LineEnd = static_cast<std::int16_t>(session.LineEnd);
    options.LineJoin = static_cast<std::int16_t>(session.LineJoin);
    bool present = false;
    const std::string path = ReadText("Batch", "Path", kPathChars + 1, present);
    // A missing or over-long path becomes the current directory; a key that is present but empty
    // stays empty.
    options.Path = !present || path.size() > kPathChars ? "." : path;
    return options;
}

// The session changes first and keeps the new options even if writing fails. The flags are written
// as given, though the session holds them only as true or false.
bool SetOptions(GraSession& session, const GraOptions& options) {
    ApplyOptions(session, options);
    bool all = true;
    // `&=` does not short-circuit, so a failed write does not stop the later ones; false means at
    // least one key was not written, while others may have been.
    all &= WriteInt("Printer", "FullSize", options.FullSize);
    all &= WriteInt("Printer", "RetainAspect", options.RetainAspect);
    all &= WriteInt("Printer", "Gray", options.Gray);
    all &= WriteReal("Printer", "LineWeight", options.LineWeight);
    all &= WriteInt("Clipboard", "Format", options.Format);
    all &= WriteInt("Clipboard", "PrinterMetafile", options.PrinterMetafile);
    all &= WriteInt("Drawing", "LineEnd", options.LineEnd);
    all &= WriteInt("Drawing", "LineJoin", options.LineJoin);
    all &= Write("Batch", "Path", options.Path);
    return all;
}

bool SetDefaults(GraDrawingState& state, const GraDefaults& defaults) {
    ApplyDefaults(state, defaults);
    bool all = true;
    // Back to the file's count from 1, the reverse of the step in ReadSettings: index 2 is written
    // as 3.
    all &= WriteInt("Fonts", "Default", defaults.DefaultFont + 1);
    all &= WriteReal("Graph", "Width", defaults.Width);
    all &= WriteReal("Graph", "Height", defaults.Height);
    all &= WriteInt("Legend", "Justify", defaults.LegendJustify);
    all &= WriteReal("Legend", "IconSize", defaults.LegendIconSize);
    all &= WriteInt("Frills", "FilledBoxBlackEdge", defaults.FilledBoxBlackEdge);
    all &= WriteReal("Axis", "MajorTickSize", defaults.MajorTickSize);
    all &= WriteReal("Axis", "MinorTickSize", defaults.MinorTickSize);
    return all;
}

}  // namespace quorin::graph
