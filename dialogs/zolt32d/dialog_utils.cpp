// The shared utilities of the command dialog library: boxes, help files, font keys, filters,
// text fields and period display.
#include "dialogs/zolt32d/dialog_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/zolt32d/profile_path.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/profile/profile.h"
#include "platform/ui/message_box.h"

namespace quorin::dialogs {

// Holds the helpers the dialogs have in common: message boxes, text trimming and splitting, number
// parsing, font and colour settings, and period display. The settings routines all go through the
// Font section of the profile that AppProfile names for the session, and what the writers store
// the readers take back. Text from a profile or an engine reply is parsed strictly, with a
// fallback for whatever does not fit. The style word is one static shared by all callers, and it
// is handed out by reference so that they can change it; the box routines do not read it but take
// the style as an argument.
std::int16_t& StyleWord() {
    static std::int16_t word = 1;
    return word;
}

void ErrorBox(bool style, const std::string& text) {
    // The 3-D style is the form library's dialog, which is owned by the application; the
    // plain one a message box of its own.
    const std::uint32_t plain = style ? 0u : platform::BoxSystemModal;
    platform::ShowMessageBox(text, "Error", platform::BoxOk | platform::BoxIconError | plain);
}

// Differs from ErrorBox in its title and icon only.
void InfoBox(bool style, const std::string& text) {
    const std::uint32_t plain = style ? 0u : platform::BoxSystemModal;
    platform::ShowMessageBox(text, "Information",
                             platform::BoxOk | platform::BoxIconInformation | plain);
}

// An empty result from FindSupportFile means not found; the bare name is then returned, so the
// caller gets a usable name either way.
std::string HelpFilePath(const std::string& base) {
    const std::string name = base + ".HLP";
    std::string found = FindSupportFile(name);
    return found.empty() ? name : found;
}

// The whole trimmed text must be a number: "12x" and a lone "$" give the fallback. "$00FFFFFF" is
// read in base 16 as 16777215. A number too large for long long comes back as strtoll's limit, not
// as the fallback.
std::int64_t ParseIntegerText(std::string_view text, std::int64_t fallback) {
    const std::string t = TrimBlanks(text);
    if (t.empty()) return fallback;
    const bool hex = t[0] == '$';
    const std::string digits = hex ? t.substr(1) : t;
    if (digits.empty()) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, hex ? 16 : 10);
    // strtoll stops at the first character it cannot use, so anything but the terminator here
    // means trailing text.
    if (end == nullptr || *end != '\0') return fallback;
    return value;
}

namespace {

constexpr const char* FontSection = "Font";

// A missing key counts as 0, that is, off.
int ReadFlag(const std::string& file, const char* key) {
    return platform::GetPrivateProfileInt(FontSection, key, 0, file.c_str());
}

std::string ReadText(const std::string& file, const char* key, const char* fallback) {
    char buffer[255] = {};
    platform::GetPrivateProfileString(FontSection, key, fallback, buffer, sizeof buffer,
                                      file.c_str());
    return buffer;
}

void WriteText(const std::string& file, const char* key, const std::string& value) {
    platform::WritePrivateProfileString(FontSection, key, value.c_str(), file.c_str());
}

}  // namespace

void ReadFontSettings(const ConnectType& session, ui::Font& font, ui::Color& color) {
    const std::string file = AppProfile(session);
    // Starts from a default font, so that a field not read below does not keep the caller's old
    // value.
    font = ui::Font{};
    font.name = ReadText(file, "Name", "Terminal");
    font.size = platform::GetPrivateProfileInt(FontSection, "Size", 9, file.c_str());
    font.bold = ReadFlag(file, "Bold") != 0;
    font.italic = ReadFlag(file, "Italic") != 0;
    font.underline = ReadFlag(file, "Underline") != 0;
    font.strikethrough = ReadFlag(file, "Strikeout") != 0;
    // The colour is read as text because it may be stored in decimal or in hexadecimal after "$";
    // a missing or unreadable one gives 0, black.
    color = static_cast<ui::Color>(ParseIntegerText(ReadText(file, "Color", "0"), 0));
}

void WriteFontSettings(const ConnectType& session, const ui::Font& font, ui::Color color) {
    const std::string file = AppProfile(session);
    WriteText(file, "Name", font.name);
    // The size is rounded to a whole number because ReadFontSettings reads it back as an integer.
    WriteText(file, "Size", std::to_string(static_cast<int>(std::lround(font.size))));
    WriteText(file, "Bold", font.bold ? "1" : "0");
    WriteText(file, "Italic", font.italic ? "1" : "0");
    WriteText(file, "Underline", font.underline ? "1" : "0");
    WriteText(file, "Strikeout", font.strikethrough ? "1" : "0");
    // Written in decimal, one of the two forms ParseIntegerText accepts.
    WriteText(file, "Color", std::to_string(color));
}

// White is given twice: as text for a missing key and as a number for a stored text that does not
// parse.
ui::Color ReadBackgroundColor(const ConnectType& session) {
    const std::string file = AppProfile(session);
    return static_cast<ui::Color>(
        ParseIntegerText(ReadText(file, "Background", "$00FFFFFF"), 0xFFFFFF));
}

void WriteBackgroundColor(const ConnectType& session, ui::Color color) {
    WriteText(AppProfile(session), "Background", std::to_string(color));
}

// The text is made of label and pattern pairs parted by "|", the given extension first and all
// files second.
std::string FileFilterText(const std::string& description, const std::string& extension) {
    return description + " (*." + extension + ")|*." + extension + "|All Files (*.*)|*.*";
}

// Only the space character is trimmed; tabs stay. In "  NAME  " first is 2 and last is 5, so 4
// characters are taken.
std::string TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Past this test there is a character other than a space, so the search from the end below
    // must find one too.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string StripQuotes(std::string_view text) {
    std::string t = TrimBlanks(text);
    // Takes off one pair of equal quotes. The length test keeps a lone quote, which is both front
    // and back, from counting as a pair.
    if (t.size() >= 2 && t.front() == t.back() && (t.front() == '"' || t.front() == '\''))
        return t.substr(1, t.size() - 2);
    return t;
}

std::string BareObjectName(std::string_view text) {
    std::string t = TrimBlanks(text);
    // The prefix goes before the dot is looked for, so a dot inside the prefix does no harm:
    // "A.B:NAME.EXT" becomes "NAME.EXT" and then "NAME".
    if (const std::size_t colon = t.find(':'); colon != std::string::npos) t.erase(0, colon + 1);
    if (const std::size_t dot = t.find('.'); dot != std::string::npos) t.erase(dot);
    return t;
}

// Text already n characters or longer is returned whole, never cut; PadLeft keeps the same rule.
std::string PadRight(std::string_view text, std::size_t n) {
    std::string t(text);
    if (t.size() < n) t.append(n - t.size(), ' ');
    return t;
}

std::string PadLeft(std::string_view text, std::size_t n) {
    std::string t(text);
    if (t.size() < n) t.insert(0, n - t.size(), ' ');
    return t;
}

bool SplitField(int index, std::string_view text, std::size_t size, char separator,
                std::string& field) {
    // Cleared first, because the early return below leaves the field as it is when the text has
    // too few separators.
    field.clear();
    std::size_t start = 0;
    // Moves start past one separator per step. For field 2 of "$$OK$Saved" start goes to 1 and
    // then 2, the next "$" is at 4, and the field is "OK".
    for (int i = 0; i < index; ++i) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) return true;
        start = at + 1;
    }
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    field = std::string(text.substr(start, end - start));
    // Size 0 is handled apart because size - 1 would wrap round to a huge number.
    if (size == 0)
        field.clear();
    else if (field.size() > size - 1)
        field.resize(size - 1);
    return field.empty();
}

// The fallback is returned for a missing, empty or blank field, for text that is not wholly a
// decimal number, and for a number outside low..high.
int ReadOptionField(int index, int low, int high, std::string_view reply, int fallback) {
    std::string field;
    if (SplitField(index, reply, 254, ';', field)) return fallback;
    const std::string t = TrimBlanks(field);
    if (t.empty()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(t.c_str(), &end, 10);
    if (end == nullptr || *end != '\0' || value < low || value > high) return fallback;
    return static_cast<int>(value);
}

namespace {

long RoundedPeriod(double number) {
    // Values that are not finite or lie beyond 2e9 become period 0; the bound keeps lround's
    // result within a 32-bit long.
    if (!std::isfinite(number) || std::fabs(number) > 2e9) return 0;
    return std::lround(number);
}

// Two-digit years count from 1900, so 95 gives 1995 and 0 gives 1900.
long FullYear(long year) {
    return year < 1900 ? year + 1900 : year;
}

std::string DayText(long month, long day, long year) {
    char text[64];
    // The precision in each format pads with zeros, so month 7 prints as "07". The values are not
    // checked against a calendar.
    std::snprintf(text, sizeof text, "%2.2ld/%2.2ld/%4.4ld", month, day, year);
    return text;
}

}  // namespace

std::string FormatPeriodCode(char letter, double number) {
    const long n = RoundedPeriod(number);
    char text[64];
    switch (letter) {
        case 'A':
            std::snprintf(text, sizeof text, "%4.4ld", FullYear(n / 100));
            return text;
        case 'D':
        case 'W':
            // Daily and weekly numbers are year, month, day: 19950315 gives month 199503 % 100 =
            // 3, day 15 and year 1995.
            return DayText(n / 100 % 100, n % 100, FullYear(n / 10000));
        default: {
            const char code[2] = {letter, '\0'};
            std::snprintf(text, sizeof text, "%4.4ld%1s%2.2ld", FullYear(n / 100), code, n % 100);
            return text;
        }
    }
}

// Gives the first day of the period as month/day/year; daily and weekly numbers already carry
// their day.
std::string FormatPeriodDate(char letter, double number) {
    const long n = RoundedPeriod(number);
    const bool daily = letter == 'D' || letter == 'W';
    // The year sits above four digits in a daily or weekly number and above two in the others.
    const long year = FullYear(daily ? n / 10000 : n / 100);
    const long p = n % 100;
    switch (letter) {
        case 'A':
            return DayText(1, 1, year);
        case 'D':
        case 'W':
            return DayText(n / 100 % 100, n % 100, year);
        case 'M':
            return DayText(p, 1, year);
        case 'Q':
            // Quarter 3 starts in month 3 * 3 - 2 = 7.
            return DayText(3 * p - 2, 1, year);
        case 'S':
            // The second half-year starts in month 6 * 2 - 5 = 7.
            return DayText(6 * p - 5, 1, year);
        case 'T': {
            static constexpr long days[3] = {1, 11, 21};
            // Three periods to a month: 35 gives 34 % 3 = 1, day 11, in month 34 / 3 + 1 = 12.
            // Adding 3 keeps the index within 0..2 when p is 0 or negative.
            const long k = ((p - 1) % 3 + 3) % 3;
            return DayText((p - 1) / 3 + 1, days[k], year);
        }
        default:
            return FormatPeriodCode(letter, 0);
    }
}

bool CopyOut(std::string_view text, char* buffer, std::int64_t size) {
    // The size is signed so that a negative one is caught here, before the cast to an unsigned
    // type.
    if (buffer == nullptr || size < 1) return false;
    const std::size_t room = static_cast<std::size_t>(size - 1);
    const std::size_t n = std::min(room, text.size());
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n == text.size();
}

}  // namespace quorin::dialogs
