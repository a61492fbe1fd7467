// Request parameters, lists, the file search, paths, number and date texts, form placement.
#include "invoke/shared_routines.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <vector>

#include "frontend/session/profile_store.h"
#include "platform/ui/form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::invoke {

namespace {

// Plain functions that turn request texts, lists, paths, numbers and period codes into values, and
// hand back a fallback such as an empty text, 0 or a default when the input does not fit.
// Parameter lookups go through FindParameterValue; the integer one passes its text to ReadNumber
// and then ToInt16, so shape is checked before range. SearchFile gathers candidate names from
// several folders and returns the first that FileHasData accepts. Period codes are split by
// division into year and subperiod, and the calendar dates are written by DateText, which refuses
// days that do not exist.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Only the view shrinks, so the result points into the caller's text and must not outlive it. CR
// and LF are not blanks here and stay.
std::string_view TrimView(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Works byte for byte, so a position found in the result also holds in the original, which
// FindParameterValue depends on. The cast to unsigned char is needed because tolower is undefined
// for negative char values.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The whole text (blanks aside) as one finite number, '.' the decimal point whatever the
// locale says; a leading '+' is taken.
bool ReadNumber(std::string_view text, double& value) {
    text = TrimView(text);
    // from_chars takes a minus sign but not a plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses text after the number, as in 12abc, and isfinite refuses inf and nan,
    // which from_chars reads. In both cases value may already be overwritten, so callers use it
    // only after true.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A number rounded half to even into 16 bits.
bool ToInt16(double value, std::int16_t& out) {
    const double rounded = std::nearbyint(value);  // the default rounding: half to even
    // The range is tested after rounding: 32767.5 becomes 32768 and is refused, -32768.5 becomes
    // -32768 and fits. A NaN would pass both comparisons, so the value must be finite, as
    // ReadNumber's results are.
    if (rounded < -32768.0 || rounded > 32767.0) return false;
    out = static_cast<std::int16_t>(rounded);
    return true;
}

// Splits a comma list at its commas outside parentheses.
std::vector<std::string_view> ListItems(std::string_view list) {
    // The items are views into the caller's list and must not outlive it. In A,B(1,2),C the commas
    // at 1 and 8 split at depth 0, while the one at 5 is met at depth 1 and stays in its item.
    std::vector<std::string_view> items;
    list = TrimView(list);
    if (list.empty()) return items;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '(') ++depth;
        if (list[i] == ')') --depth;
        if (list[i] == ',' && depth == 0) {
            items.push_back(TrimView(list.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The text after the last comma is an item even when empty, so "A," gives two items.
    items.push_back(TrimView(list.substr(start)));
    return items;
}

// Where the folder part of a path ends: the later of the first ':' and the last separator.
std::size_t FolderEnd(std::string_view path) {
    const std::size_t colon = path.find(':');
    std::size_t slash = std::string_view::npos;
    for (std::size_t i = path.size(); i-- > 0;)
        if (IsSeparator(path[i])) {
            slash = i;
            break;
        }
    // npos is the largest size_t, so max would prefer it to a real position; a missing mark has to
    // be dealt with first. In c:\data\a.txt the colon is at 1 and the last separator at 7, which
    // gives 7.
    if (colon == std::string_view::npos) return slash;
    if (slash == std::string_view::npos) return colon;
    return std::max(colon, slash);
}

std::string LibraryFolder() {
    Dl_info info{};
    // dladdr names the loaded file that holds the given address; the address of SearchFile, a
    // function of this library, therefore leads to the library's own path. It returns 0 on
    // failure.
    if (dladdr(reinterpret_cast<void*>(&SearchFile), &info) == 0 || !info.dli_fname) return "";
    return PathFolder(info.dli_fname);
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    // getcwd fails when the path and its NUL do not fit the buffer; the folder is then empty.
    if (!getcwd(buffer.data(), buffer.size())) return "";
    return buffer.data();
}

bool ValidDay(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    // 2000 is a leap year and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string DateText(int year, int month, int day) {
    if (!ValidDay(year, month, day)) return "";
    return std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year);
}

int FullYear(std::int32_t year) {
    // 90 gives 1990 and 101 gives 2001, while 1990 stays as it is.
    return year < 1900 ? year + 1900 : year;
}

}  // namespace

std::string FindParameterValue(std::string_view key, std::string_view text) {
    const std::string original = TextBeforeNul(text);
    const std::string lower = Lower(original);
    const std::string k = Lower(key);
    if (k.empty() || lower.empty()) return "";
    std::size_t start = std::string::npos;
    if (lower.starts_with(k + "=") || lower.starts_with(k + " =")) {
        start = k.size();
    } else if (const std::size_t at = lower.find(" " + k + "="); at != std::string::npos) {
        // Steps over the blank and the key to the character after them. In "XFile=a File=b" the
        // match for File is at 7, so start is 12, the '=' before b; the blank in the pattern is
        // what keeps XFile from matching.
        start = at + 1 + k.size();
    } else if (const std::size_t at2 = lower.find(" " + k + " ="); at2 != std::string::npos) {
        start = at2 + 1 + k.size();
    } else {
        return "";
    }
    std::size_t i = start;
    while (i < original.size() && (original[i] == ' ' || original[i] == '='))
        ++i;
    if (i >= original.size()) return "";
    const char open = original[i];
    // A quoted value ends at the next quote of the same kind, so the other kind may stand inside
    // it, and a doubled quote ends it too. Without a closing mark the value runs to the end of the
    // text.
    const char close = open == '"' || open == '\'' ? open : ' ';
    if (close != ' ') ++i;
    const std::size_t end = original.find(close, i);
    return original.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

std::string GetParameter(std::string_view key, std::string_view text,
                         const std::string& default_value) {
    std::string value = FindParameterValue(key, text);
    return value.empty() ? default_value : value;
}

std::int16_t GetIntegerParameter(std::string_view key, std::string_view text,
                                 std::int16_t default_value) {
    double number = 0;
    std::int16_t value = 0;
    // An absent key gives an empty text, which ReadNumber refuses, so it needs no test of its own.
    // ToInt16 must come second because number is only meaningful once ReadNumber has succeeded.
    if (!ReadNumber(FindParameterValue(key, text), number) || !ToInt16(number, value))
        return default_value;
    return value;
}

bool GetBooleanParameter(std::string_view key, std::string_view text, bool default_value) {
    const std::string value = Upper(FindParameterValue(key, text));
    if (value.empty()) return default_value;
    for (const char* no : {"0", "F", "FALSE", "N", "NO", "OFF"})
        if (value == no) return false;
    for (const char* yes : {"1", "T", "TRUE", "Y", "YES", "ON"})
        if (value == yes) return true;
    // The words have been tried by now, so this settles values such as 2 or -1 (true) and 0.0
    // (false).
    double number = 0;
    if (ReadNumber(value, number)) return number != 0;
    return default_value;
}

std::string TextBeforeNul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

std::string ExpandLineBreaks(std::string_view text) {
    std::string out;
    for (char c : TextBeforeNul(text)) {
        if (c == '\\') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

int ListItemCount(std::string_view list) {
    return static_cast<int>(ListItems(list).size());
}

std::string ListItemAt(int n, std::string_view list) {
    const auto items = ListItems(list);
    if (n < 1 || n > static_cast<int>(items.size())) return "";
    return std::string(items[n - 1]);
}

bool IsNullReply(std::string_view answer) {
    // Five characters are enough to tell NULL from a longer word: NULLS differs in the fifth,
    // while a NUL there is cut off and leaves NULL.
    return Upper(TextBeforeNul(answer.substr(0, 5))) == "NULL";
}

std::string ApostrophesToBlanks(std::string text) {
    std::replace(text.begin(), text.end(), '\'', ' ');
    return text;
}

bool FileHasData(const std::string& path) {
    struct stat st {};
    // A folder or a device is refused even if stat reports a size for it.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool HasFolderPart(std::string_view name) {
    return name.find_first_of(":\\/") != std::string_view::npos;
}

std::string FolderWithSlash(std::string_view folder) {
    folder = TrimView(folder);
    // The length test keeps a lone quote from being taken as its own pair. Blanks inside the
    // quotes are kept, since trimming came first.
    if (folder.size() > 1 && (folder.front() == '"' || folder.front() == '\'') &&
        folder.back() == folder.front()) {
        folder = folder.substr(1, folder.size() - 2);
    }
    // Without this an empty folder would become "/", the root.
    if (folder.empty()) return "";
    std::string out(folder);
    if (!IsSeparator(out.back())) out += '/';
    return out;
}

std::string SearchFile(const std::string& name) {
    // The name as given is tried first, so a file in the current folder wins over one in the
    // folders below.
    if (FileHasData(name))
        return HasFolderPart(name) ? name : FolderWithSlash(CurrentFolder()) + name;
    if (HasFolderPart(name) || name.empty()) return "";
    const auto in_folder = [&](const std::string& folder) {
        const std::string with = FolderWithSlash(folder);
        return with.empty() ? std::string() : with + name;
    };
    // The order of this list is the order of the search; the folders of the two variables are
    // added after it.
    std::vector<std::string> candidates = {in_folder(frontend::ProfileWorkDir()),
                                           in_folder(LibraryFolder())};
    const std::string profile = frontend::ResolveProfilePath(name);
    // A name that comes back unchanged would only repeat the first test above.
    if (profile != name) candidates.push_back(profile);
    for (const char* variable : {"PATH", "APATH"}) {
        const char* value = std::getenv(variable);
        if (!value) continue;
        std::string_view list = value;
        while (!list.empty()) {
            // Both ';' and ':' end a folder in either variable.
            const std::size_t end = list.find_first_of(";:");
            const std::string_view folder = list.substr(0, end);
            // An empty entry, as between two separators, is skipped and does not stand for the
            // current folder.
            if (!TrimView(folder).empty()) candidates.push_back(in_folder(std::string(folder)));
            // The last entry has no separator after it; npos + 1 would wrap to 0, remove nothing
            // and keep the loop running.
            if (end == std::string_view::npos) break;
            list.remove_prefix(end + 1);
        }
    }
    for (const std::string& candidate : candidates)
        if (FileHasData(candidate)) return candidate;
    return "";
}

std::string PathFolder(std::string_view path) {
    const std::size_t end = FolderEnd(path);
    // The mark itself belongs to the folder, so PathFolder and PathFileName joined give the path
    // back.
    return end == std::string_view::npos ? std::string() : std::string(path.substr(0, end + 1));
}

std::string PathFileName(std::string_view path) {
    const std::size_t end = FolderEnd(path);
    return std::string(end == std::string_view::npos ? path : path.substr(end + 1));
}

std::string PathExtension(std::string_view path) {
    // Only the file name's dot counts: folders here often hold dots of their own.
    const std::string name = PathFileName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return "";
    return Upper(name.substr(dot + 1));
}

bool DeleteFileQuietly(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::int16_t TextToInteger(std::string_view text) {
    double number = 0;
    std::int16_t value = 0;
    // A failure gives the same 0 as the text "0"; GetIntegerParameter lets its caller choose
    // another value.
    if (!ReadNumber(text, number) || !ToInt16(number, value)) return 0;
    return value;
}

int ColumnNumber(std::string_view column) {
    if (column.empty()) return 0;
    if (std::all_of(column.begin(), column.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        int value = 0;
        const auto [end, ec] = std::from_chars(column.data(), column.data() + column.size(), value);
        // Digits too large for an int make from_chars report an error, which gives 0.
        return ec == std::errc() && end == column.data() + column.size() ? value : 0;
    }
    const auto letter = [](char c) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 0;
    };
    if (column.size() == 1) return letter(column[0]);
    // letter gives 0 for anything outside A to Z, so A1 falls through to 0. For ab the sum is 26 *
    // 1 + 2 = 28.
    if (column.size() == 2 && letter(column[0]) && letter(column[1]))
        return 26 * letter(column[0]) + letter(column[1]);
    return 0;
}

std::string ColumnLetter(int column) {
    // Column 28 is written as 28, not AB; ColumnNumber reads either form as 28.
    if (column >= 1 && column <= 26) return std::string(1, static_cast<char>('A' + column - 1));
    return std::to_string(column);
}

bool IsValidName(std::string_view text) {
    double number = 0;
    // A text such as 1E5 is refused as a number although its characters are allowed, while 1A
    // passes.
    if (text.empty() || ReadNumber(text, number)) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("@$%&_:.").find(c) != std::string_view::npos;
    });
}

bool IsScientificText(std::string_view text) {
    bool digit = false;
    std::size_t last_dot = std::string_view::npos, last_e = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
        } else if (c == 'E' || c == 'e') {
            last_e = i;
        } else if (c == '.') {
            last_dot = i;
        } else if (c != '+' && c != '-' && c != ' ') {
            return false;
        }
    }
    // This judges the marks and their order only; whether the text is a number is left to
    // ReadNumber.
    return digit && last_dot != std::string_view::npos && last_e != std::string_view::npos &&
           last_dot < last_e;
}

double TextToValue(std::string_view text) {
    if (text.empty()) return kMissingValue;
    double value = 0;
    if (IsScientificText(text)) {
        // Blanks may stand inside a scientific text; the number is read without them.
        std::string compact;
        for (char c : text)
            if (c != ' ') compact += c;
        return ReadNumber(compact, value) ? value : kMissingValue;
    }
    if (ReadNumber(text, value)) return value;
    // A number written in the locale, with its own decimal sign.
    const char sign = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
    // With '.' as the sign the text has already been tried above. A text holding both signs, such
    // as 1.234,5, is given up as missing.
    if (sign == '.' || text.find('.') != std::string_view::npos) return kMissingValue;
    std::string local(text);
    // Each sign is replaced, so 1,2,3 becomes 1.2.3 and still fails, while 1,5E+3 gives 1500 where
    // the sign is a comma.
    for (char& c : local)
        if (c == sign) c = '.';
    return ReadNumber(local, value) ? value : kMissingValue;
}

std::string FormatValue(double value, int decimals) {
    // isfinite is needed for NaN, which IsMissingValue does not catch because its comparison is
    // false.
    if (!std::isfinite(value) || IsMissingValue(value)) return "NA";
    char text[400];
    // Values here are below 1e15 in size and have at most 30 decimals, so the text fits the
    // buffer. snprintf takes its decimal sign from the C locale.
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 30), value);
    return text;
}

bool IsMissingValue(double value) {
    return std::fabs(value) >= kMissingValue;
}

std::string PeriodText(char letter, std::int32_t period) {
    if (period < 0) return "";
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // 199003 splits into year 1990 and subperiod 3. The subperiod is written without a range
    // check, unlike in PeriodDate.
    const int year = FullYear(period / 100);
    if (letter == 'A') return std::to_string(year);
    return std::to_string(year) + letter + std::to_string(period % 100);
}

std::string DailyDate(std::int32_t period) {
    if (period < 0) return "";
    // 19920229 gives 1992, then 199202 % 100 = 2, then 29. DateText turns an impossible day into
    // an empty text.
    return DateText(FullYear(period / 10000), period / 100 % 100, period % 100);
}

std::string TenDayDate(std::int32_t period) {
    const int t = period % 100;
    if (period < 0 || t < 1 || t > 36) return "";
    // Three parts a month start on days 1, 11 and 21. For t = 36, 35 % 3 = 2 gives day 21 and 35 /
    // 3 + 1 gives month 12.
    const int day = (t - 1) % 3 == 0 ? 1 : (t - 1) % 3 == 1 ? 11 : 21;
    return DateText(FullYear(period / 100), (t - 1) / 3 + 1, day);
}

std::string PeriodDate(char letter, std::int32_t period) {
    if (period < 0) return "";
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const int p = period % 100;
    const int year = FullYear(period / 100);
    int per_year = 0;
    switch (letter) {
        case 'A':
            per_year = 1;
            break;
        case 'S':
            per_year = 2;
            break;
        case 'Q':
            per_year = 4;
            break;
        case 'B':
            per_year = 6;
            break;
        case 'M':
            per_year = 12;
            break;
        // T, W and D leave before the range check below, because their codes are laid out or
        // limited differently.
        case 'T':
            return TenDayDate(period);
        case 'W':
        case 'D':
            return DailyDate(period);
        default:
            return PeriodText(letter, period);
    }
    if (p < 1 || p > per_year) return "";
    // per_year divides 12 exactly, so the quotient is the months in a period. Quarter 3 gives 12 /
    // 4 * 2 + 1 = 7, the first of July.
    return DateText(year, 12 / per_year * (p - 1) + 1, 1);
}

std::string PeriodToText(char letter, std::int32_t period, bool calendar) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // D and W codes hold year, month and day, which PeriodText would split in the wrong place.
    if (calendar || upper == 'D' || upper == 'W') return PeriodDate(letter, period);
    return PeriodText(letter, period);
}

void PlaceForm(ui::Form& form) {
    const ui::Application& app = ui::App();
    // A form larger than the screen gets a negative position, so it overhangs the edge.
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 4;
}

void ShowInfo(const std::string& text) {
    platform::ShowMessageBox(text, "QUORIN Windows", platform::BoxIconInformation);
}

}  // namespace quorin::invoke
