// Date and time stamps, date heading codes and label codes of the tables program.
#include "tables/core/table_codes.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "tables/core/table_document.h"

namespace quorin::tables {

namespace {

// Formats date and time stamps, and converts date heading codes between cell text and one format
// per frequency. A heading code starts with "$"; ParseDateHeadingCode splits it at "/" into an
// array indexed by frequency, and BuildDateHeadingCode joins such an array again. DateFormatChoice
// holds that array for one cell and keeps the chosen frequency, its presets, its text and the
// matching preset in step. Frequency numbers are positions in Frequencies, and the parser, the
// preset lists and the choice depend on that order.
constexpr std::array<const char*, 12> MonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// The remainder cuts a year to its last two digits: 1980 gives "80" and 2005 gives "05".
std::string TwoDigits(int v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", v % 100);
    return buffer;
}

std::string FourDigits(int v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04d", v);
    return buffer;
}

// "Dec 31 1980" becomes "Dec 31, 1980": the comma goes before the blank and the year.
std::string CommaBeforeYear(const std::string& text) {
    // Counts five characters from the end, the blank and a four-digit year, so the text must end
    // that way and the year must be padded to four digits.
    return text.substr(0, text.size() - 5) + "," + text.substr(text.size() - 5);
}

// The month range also protects the lookup in MonthNames, and the year range keeps FourDigits at
// four characters.
bool ValidDate(const StampTime& t) {
    return t.Year >= 0 && t.Year <= 9999 && t.Month >= 1 && t.Month <= 12 && t.Day >= 1 &&
           t.Day <= 31;
}

bool ValidTime(const StampTime& t) {
    return t.Hour >= 0 && t.Hour <= 23 && t.Minute >= 0 && t.Minute <= 59;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Compares capitals only, so callers pass upper-cased text. The result is an index into
// Frequencies, or -1 for an unknown letter.
int FrequencyOfLetter(char letter) {
    for (int i = 0; i < FrequencyCount; ++i)
        if (Frequencies[static_cast<std::size_t>(i)].Letter == letter) return i;
    return -1;
}

// The frequency a single format without "@" serves, from the letters it holds.
int InferredFrequency(std::string_view format) {
    const auto has = [format](std::string_view letters) {
        return format.find_first_of(letters) != std::string_view::npos;
    };
    // The order of the checks decides, since most formats also hold a "Y". "M:2'/'D:2'/'Y:4" has
    // M, D and Y and is daily because D is tested before M and Y. Letters inside quotes count too.
    if (has("S")) return 1;
    if (has("D")) return 8;
    if (has("MNH")) return 4;
    if (has("QI")) return 2;
    if (has("Y")) return 0;
    return -1;
}

constexpr DatePreset AnnualPresets[] = {{"80", "Y:2"}, {"1980", "Y:4"}};
constexpr DatePreset SemiAnnualPresets[] = {{"80S13", "Y:2'S'S:2"}, {"1980S13", "Y:4'S'S:2"},
                                            {"80-13", "Y:2'-'S:2"}, {"1980-13", "Y:4'-'S:2"},
                                            {"13-80", "S:2'-'Y:2"}, {"13-1980", "S:2'-'Y:4"}};
constexpr DatePreset QuarterlyPresets[] = {
    {"80QIV", "Y:2'Q'Q:3"}, {"80Q4", "Y:2'Q'I"}, {"1980QIV", "Y:4'Q'Q:3"}, {"1980Q4", "Y:4'Q'I"}};
// An unquoted "," shows as a blank and quoted text shows as it stands, so "N:3,Y:2" stands for
// "DEC 80" and "Y:2'M'M:2" for "80M12".
constexpr DatePreset MonthlyPresets[] = {{"12", "M:2"},
                                         {"80M12", "Y:2'M'M:2"},
                                         {"1980M12", "Y:4'M'M:2"},
                                         {"12-80", "M:2'-'Y:2"},
                                         {"12-1980", "M:2'-'Y:4"},
                                         {"12/80", "M:2'/'Y:2"},
                                         {"12/1980", "M:2'/'Y:4"},
                                         {"DEC", "N:3"},
                                         {"DEC 80", "N:3,Y:2"},
                                         {"DEC 1980", "N:3,Y:4"},
                                         {"Dece", "H"},
                                         {"Dece 80", "H,Y:2"},
                                         {"Dece 1980", "H,Y:4"}};
constexpr DatePreset PeriodicPresets[] = {{"80P23", "Y:2'P'P:2"}, {"1980P23", "Y:4'P'P:2"},
                                          {"80-23", "Y:2'-'P:2"}, {"1980-23", "Y:4'-'P:2"},
                                          {"23-80", "P:2'-'Y:2"}, {"23-1980", "P:2'-'Y:4"}};
// The slashes are quoted because an unquoted "/" separates the frequencies of a heading code. In
// "N:3,D:2',',Y:2" the quoted comma is printed and the unquoted one after it gives the blank of
// "DEC 31, 80".
constexpr DatePreset DayPresets[] = {{"12/31", "M:2'/'D:2"},
                                     {"31/12", "D:2'/'M:2"},
                                     {"12/31/80", "M:2'/'D:2'/'Y:2"},
                                     {"12/31/1980", "M:2'/'D:2'/'Y:4"},
                                     {"31/12/80", "D:2'/'M:2'/'Y:2"},
                                     {"31/12/1980", "D:2'/'M:2'/'Y:4"},
                                     {"12-31", "M:2'-'D:2"},
                                     {"31-12", "D:2'-'M:2"},
                                     {"12-31-80", "M:2'-'D:2'-'Y:2"},
                                     {"12-31-1980", "M:2'-'D:2'-'Y:4"},
                                     {"31-12-80", "D:2'-'M:2'-'Y:2"},
                                     {"31-12-1980", "D:2'-'M:2'-'Y:4"},
                                     {"DEC 31", "N:3,D:2"},
                                     {"31 DEC", "D:2,N:3"},
                                     {"DEC 31, 80", "N:3,D:2',',Y:2"},
                                     {"DEC 31, 1980", "N:3,D:2',',Y:4"},
                                     {"31 DEC 80", "D:2,N:3,Y:2"},
                                     {"31 DEC 1980", "D:2,N:3,Y:4"},
                                     {"Dece 31", "H,D:2"},
                                     {"31 Dece", "D:2,H"},
                                     {"Dece 31, 80", "H,D:2',',Y:2"},
                                     {"Dece 31, 1980", "H,D:2',',Y:4"},
                                     {"31 Dece 80", "D:2,H,Y:2"},
                                     {"31 Dece 1980", "D:2,H,Y:4"}};

}  // namespace

// The position in this array is the frequency number used by the switch in PresetsFor and by
// InferredFrequency, so entries cannot be reordered on their own.
const std::array<Frequency, FrequencyCount> Frequencies = {{{"Annual", 'A'},
                                                            {"SemiAnnual", 'S'},
                                                            {"Quarterly", 'Q'},
                                                            {"Bimonthly", 'B'},
                                                            {"Monthly", 'M'},
                                                            {"Ten Day", 'T'},
                                                            {"Lunar", 'L'},
                                                            {"Weekly", 'W'},
                                                            {"Daily", 'D'},
                                                            {"Periodic", 'P'}}};

// Entry 0 stands for no code; LabelCodeIndex returns 0 when nothing matches.
const std::array<LabelCode, LabelCodeCount> LabelCodes = {{{"<none>", ""},
                                                           {"Label for Series", "$LABEL"},
                                                           {"Source of Series", "$SOURCE"},
                                                           {"Name of Series", "$NAME"},
                                                           {"Today", "$TODAY"},
                                                           {"Ending Period", "$PER2"},
                                                           {"Last Period of All", "$LATEST"},
                                                           {"Date of Last Data Point", "$DATE"}}};

StampTime LocalStampTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // These values fail both the date and the time check, so a failed clock reading gives no stamp
    // at all.
    if (localtime_r(&now, &local) == nullptr) return StampTime{0, 0, 0, -1, -1};
    // The C library counts years from 1900 and months from 0.
    return StampTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min};
}

std::optional<std::string> FormatDateStamp(std::string_view code, bool european,
                                           const StampTime& now) {
    if (!ValidDate(now)) return std::nullopt;
    // The third character of the code picks the layout. A shorter code gets a null character and
    // falls through to the default.
    const char variant = code.size() >= 3 ? code[2] : '\0';
    const std::string mm = TwoDigits(now.Month);
    const std::string dd = TwoDigits(now.Day);
    const std::string yy = TwoDigits(now.Year);
    const std::string yyyy = FourDigits(now.Year);
    const std::string month = MonthNames[static_cast<std::size_t>(now.Month - 1)];
    const std::string shortMonth = month.substr(0, 3);
    switch (variant) {
        case ' ':
            // Same date as variant '1', with a blank after it.
            return (european ? dd + "/" + mm : mm + "/" + dd) + "/" + yy + " ";
        case '1':
            return (european ? dd + "/" + mm : mm + "/" + dd) + "/" + yy;
        case '2':
            return (european ? dd + "-" + mm : mm + "-" + dd) + "-" + yy;
        case '3':
            // For December 31, 1980 this gives "Dec 31, 1980", or "31 Dec, 1980" in the European
            // order.
            return CommaBeforeYear(european ? dd + " " + shortMonth + " " + yyyy
                                            : shortMonth + " " + dd + " " + yyyy);
        case '4':
            return CommaBeforeYear(european ? dd + " " + month + " " + yyyy
                                            : month + " " + dd + " " + yyyy);
        default:
            // An unknown code comes back unchanged, so an empty result means only that the date
            // was out of range.
            return std::string(code);
    }
}

std::optional<std::string> FormatTimeStamp(std::string_view code, const StampTime& now) {
    if (!ValidTime(now)) return std::nullopt;
    const char variant = code.size() >= 3 ? code[2] : '\0';
    const std::string clock24 = TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = now.Hour % 12 == 0 ? 12 : now.Hour % 12;
    const std::string clock12 = TwoDigits(hour12) + ":" + TwoDigits(now.Minute);
    switch (variant) {
        case ' ':
            return clock24 + " ";
        case '1':
            return clock24;
        case '2':
            // Noon is "12:00pm" and midnight "12:00am", as the suffix follows the 24-hour value.
            return clock12 + (now.Hour < 12 ? "am" : "pm");
        case '3':
            return clock12;
        default:
            return std::string(code);
    }
}

// The list starts with the "none" entry and ends with the "custom" entry for every frequency, even
// an unknown one. MatchingPreset and ChoosePreset rely on custom being last.
std::vector<DatePreset> PresetsFor(int frequency) {
    std::vector<DatePreset> list{{NonePreset, ""}};
    const auto add = [&list](const auto& presets) {
        list.insert(list.end(), std::begin(presets), std::end(presets));
    };
    switch (frequency) {
        case 0:
            add(AnnualPresets);
            break;
        case 1:
            add(SemiAnnualPresets);
            break;
        case 2:
            add(QuarterlyPresets);
            break;
        // Frequencies 3 and 4 share the monthly presets, and 5 to 8 share the day presets.
        case 3:
        case 4:
            add(MonthlyPresets);
            break;
        case 5:
        case 6:
        case 7:
        case 8:
            add(DayPresets);
            break;
        case 9:
            add(PeriodicPresets);
            break;
        default:
            break;
    }
    list.push_back({CustomPreset, ""});
    return list;
}

int MatchingPreset(int frequency, std::string_view format) {
    const std::vector<DatePreset> presets = PresetsFor(frequency);
    const int custom = static_cast<int>(presets.size()) - 1;
    int found = custom;
    // Stops before the custom entry, whose format is empty as well, so an empty format matches
    // "none" at index 0. For frequency 0, "Y:4" gives 2, and an unlisted format gives 3, the
    // custom entry.
    for (int k = 0; k < custom; ++k)
        if (format == presets[static_cast<std::size_t>(k)].Format) found = k;
    return found;
}

int CountFormatPieces(std::string_view text, char separator) {
    // Text without a separator, even empty text, is one piece.
    int pieces = 1;
    bool quoted = false;
    for (char ch : text) {
        // A separator between single quotes does not count: "@DM:2'/'D:2/@MN:3" has two pieces at
        // "/", not three.
        if (ch == '\'')
            quoted = !quoted;
        else if (ch == separator && !quoted)
            ++pieces;
    }
    return pieces;
}

// Pieces are numbered from 1 and follow the same quote rule as CountFormatPieces. A number past
// the last piece gives an empty text.
std::string FormatPiece(int piece, std::string_view text, char separator) {
    int current = 1;
    bool quoted = false;
    std::string out;
    for (char ch : text) {
        // The quote only flips the state and is then copied like other characters, so the piece
        // keeps its quotes.
        if (ch == '\'') quoted = !quoted;
        if (ch == separator && !quoted) {
            if (current == piece) return out;
            ++current;
            continue;
        }
        if (current == piece) out += ch;
    }
    // No separator follows the last piece, so it is returned here and not inside the loop.
    return current == piece ? out : std::string();
}

DateFormats ParseDateHeadingCode(std::string_view text) {
    DateFormats formats;
    // The whole text is upper-cased, quoted parts included, so letters and presets can be compared
    // directly.
    const std::string upper = Upper(text);
    if (upper.empty() || upper.front() != '$') return formats;
    const std::string body = upper.substr(1);
    if (body.empty()) return formats;
    const int pieces = CountFormatPieces(body, '/');
    if (pieces == 1) {
        // One piece with "@" names its frequency: "$@MN:3" stores "N:3" at index 4. Without "@"
        // the frequency is worked out from the letters, so "$Y:4" goes to index 0.
        if (body.front() == '@') {
            const int f = body.size() >= 2 ? FrequencyOfLetter(body[1]) : -1;
            if (f >= 0) formats[static_cast<std::size_t>(f)] = body.substr(2);
            return formats;
        }
        if (const int f = InferredFrequency(body); f >= 0)
            formats[static_cast<std::size_t>(f)] = body;
        return formats;
    }
    for (int i = 1; i <= pieces; ++i) {
        const std::string piece = FormatPiece(i, body, '/');
        // Among several pieces, one without "@" and a frequency letter is ignored. "$@AY:4/@MN:3"
        // fills index 0 with "Y:4" and index 4 with "N:3".
        if (piece.size() < 2 || piece.front() != '@') continue;
        if (const int f = FrequencyOfLetter(piece[1]); f >= 0)
            formats[static_cast<std::size_t>(f)] = piece.substr(2);
    }
    return formats;
}

std::string BuildDateHeadingCode(const DateFormats& formats) {
    std::string joined;
    std::string single;
    int pieces = 0;
    for (int f = 0; f < FrequencyCount; ++f) {
        const std::string format = Trimmed(formats[static_cast<std::size_t>(f)]);
        if (format.empty()) continue;
        if (pieces > 0) joined += '/';
        joined += '@';
        joined += Frequencies[static_cast<std::size_t>(f)].Letter;
        joined += format;
        // Remembers the bare format in case it turns out to be the only one.
        single = format;
        ++pieces;
    }
    if (pieces == 0) return {};
    // A single format is written without its frequency, as in "$Y:4"; two or more carry "@" and
    // the letter, as in "$@AY:4/@MN:3".
    return "$" + (pieces == 1 ? single : joined);
}

DateFormatChoice::DateFormatChoice(std::string_view cellText)
    : formats_(ParseDateHeadingCode(cellText)) {
    // Fills the presets, text and preset for the annual format, so the object is complete once
    // constructed.
    SelectFrequency(0);
}

void DateFormatChoice::SelectFrequency(int frequency) {
    // An index out of range leaves the current choice as it is.
    if (frequency < 0 || frequency >= FrequencyCount) return;
    frequency_ = frequency;
    presets_ = PresetsFor(frequency);
    // Everything shown is derived again from the stored formats, so a format set earlier for this
    // frequency reappears.
    text_ = Trimmed(formats_[static_cast<std::size_t>(frequency)]);
    preset_ = MatchingPreset(frequency, text_);
}

void DateFormatChoice::ChoosePreset(int preset) {
    if (preset < 0 || preset >= static_cast<int>(presets_.size())) return;
    // The custom entry only moves the selection; its empty format must not overwrite the text
    // already there.
    if (preset == static_cast<int>(presets_.size()) - 1) {
        preset_ = preset;
        return;
    }
    // Any other preset goes the same way as typed text. The "none" entry has an empty format, so
    // it clears this frequency.
    TypeFormat(presets_[static_cast<std::size_t>(preset)].Format);
}

void DateFormatChoice::TypeFormat(std::string_view text) {
    formats_[static_cast<std::size_t>(frequency_)] = Upper(text);
    // Selecting the same frequency again refreshes the text and preset, so typing "y:4" under
    // annual selects the "1980" preset.
    SelectFrequency(frequency_);
}

int LabelCodeIndex(std::string_view cellText) {
    const std::string code = Upper(Trimmed(cellText));
    // Starts at 1 because entry 0 has no code. Case and outer blanks do not matter: " $label "
    // gives 1.
    for (int i = 1; i < LabelCodeCount; ++i)
        if (code == LabelCodes[static_cast<std::size_t>(i)].Code) return i;
    return 0;
}

}  // namespace quorin::tables
