/*
 * Takes marker text apart, rebuilds it in other forms, and writes series values out as engine
 * command text. The list routines walk their items with CountArguments and GetArgument, counting
 * from 1, and most tests trim and upper-case a copy first. Bad input shows as false, an empty
 * string or unchanged text. The free functions share no state; ExportFile alone keeps some, and
 * its calls run Open, Write as often as needed, then Close, which puts the file under its final
 * name. A file that never gets that far is removed by Drop.
 */
#include "addin/ff/notation.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "addin/common/general.h"

namespace addin {

namespace {

// strtod has to use up the whole trimmed text: "5" and "1e3" pass, "V2" and "5X" do not. Empty
// text is refused first, since strtod would stop at its terminator and seem to have read
// everything.
bool IsNumeric(std::string_view text) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// Only the first c counts, and text without one comes back whole: with ':' both "BANK:GDP" and
// "GDP" give "GDP".
std::string After(std::string_view text, char c) {
    const std::size_t at = text.find(c);
    return std::string(at == std::string_view::npos ? text : text.substr(at + 1));
}

bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// The engine's name characters: letters, digits and "$%&@_".
bool IsNameStart(char c) {
    // The cast matters because isalpha is undefined for negative char values.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '$' || c == '%' || c == '&' ||
           c == '@' || c == '_';
}
bool IsNamePart(std::string_view part) {
    // The limit of 16 holds for one part, so a name and its version may each use it in full.
    if (part.empty() || part.size() > 16 || !IsNameStart(part[0])) return false;
    for (char c : part)
        if (!IsNameStart(c) && !std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool IsPlainName(std::string_view item) {
    const std::string t = Trim(item);
    if (t.empty() || t.find_first_of(",+-*/(){}[]=") != std::string::npos) return false;
    const std::size_t dot = t.find('.');
    // Only the text after the first dot is tested. "GDP." leaves an empty tail, which IsNumeric
    // refuses, so it counts as plain.
    return dot == std::string::npos || !IsNumeric(t.substr(dot + 1));
}

bool IsConvertItem(std::string_view item) {
    const std::string t = UpperCase(Trim(item));
    // StartsWith is asked first, so back() is not reached with an empty string.
    return StartsWith(t, "CONVERT") && t.find('(') != std::string::npos && t.back() == ')';
}

bool IsStatisticItem(std::string_view item) {
    const std::string t = UpperCase(Trim(item));
    int open = 0, close = 0;
    for (char c : t) {
        open += c == '(';
        close += c == ')';
    }
    // A blank item has no "(" and leaves here before back() is evaluated.
    if (open == 0 || open != close || t.back() != ')') return false;
    const std::size_t first = t.find('(');
    // Counts what lies between the first "(" and the closing ")": in "SUM2(CPI)" the bracket is at
    // 4 and the size is 9, so three characters, "CPI", are taken.
    if (CountArguments(std::string_view(t).substr(first + 1, t.size() - first - 2)) != 1)
        return false;
    const std::string head = Trim(t.substr(0, first));
    for (const char* word : {"MAX", "MEAN", "MEDIAN", "MIN", "STD", "SUM", "SUM2", "VAR"})
        if (StartsWith(head, word)) return true;
    return false;
}

// Both vectors grow by one in each round, so an index means the same item in either. Without "="
// an item is its own expression, and only a plain name supplies a display name; other expressions
// get "".
SeriesItems SplitSeriesList(std::string_view list) {
    SeriesItems items;
    const int count = CountArguments(list);
    for (int i = 1; i <= count; ++i) {
        const std::string item = GetArgument(i, list);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) {
            items.display_names.push_back(IsPlainName(item) ? After(item, ':') : "");
            items.expressions.push_back(item);
        } else {
            // Any bank prefix is dropped from the label: "B:Lab = CPI" gives the display name
            // "Lab" and the expression "CPI".
            items.display_names.push_back(Trim(After(Trim(item.substr(0, eq)), ':')));
            items.expressions.push_back(Trim(item.substr(eq + 1)));
        }
    }
    return items;
}

// Both outputs stay as they were when the result is false. "convertlast( gdp )" has its bracket at
// 11, so the four characters from 7 on, just past "CONVERT", give "LAST", and the text inside the
// brackets gives "GDP".
bool ParseConvert(std::string_view item, std::string& series, std::string& method) {
    const std::string t = UpperCase(Trim(item));
    const std::size_t open = t.find('(');
    if (!StartsWith(t, "CONVERT") || open == std::string::npos || t.back() != ')') return false;
    method = Trim(t.substr(7, open - 7));
    if (method.empty()) method = "Average";
    series = Trim(t.substr(open + 1, t.size() - open - 2));
    return true;
}

std::string StripConvert(std::string_view list) {
    std::string t = UpperCase(list);
    for (std::size_t at = t.find(" ("); at != std::string::npos; at = t.find(" (", at))
        t.erase(at, 1);
    // The bare "CONVERT" has to come last; taken earlier, it would turn "CONVERTLAST(GDP)" into
    // "LAST(GDP)", which the longer words no longer match.
    for (const char* word :
         {"CONVERTAVERAGE", "CONVERTFIRST", "CONVERTLAST", "CONVERTMAXIMUM", "CONVERTMINIMUM",
          "CONVERTRANGE", "CONVERTSPREAD", "CONVERTTOTAL", "CONVERT"}) {
        const std::string_view w(word);
        for (std::size_t at = t.find(w); at != std::string::npos; at = t.find(w, at))
            t.erase(at, w.size());
    }
    return t;
}

std::string ConvertList(std::string_view list, std::string_view method) {
    std::string out;
    const int count = CountArguments(list);
    for (int i = 1; i <= count; ++i) {
        const std::string piece =
            "Convert" + std::string(method) + "(" + GetArgument(i, list) + ")";
        // The separating comma is counted too. The first piece that would pass the limit ends the
        // list, so no piece is cut and no later, shorter item is tried.
        const std::size_t grown = out.size() + (out.empty() ? 0 : 1) + piece.size();
        if (grown > kConvertListLimit) break;
        if (!out.empty()) out += ",";
        out += piece;
    }
    return out;
}

std::string DateStyleFormat(int style) {
    static constexpr std::array<const char*, 20> kUs = {
        "mmm d yyyy",   "mmmm d yyyy",   "ddd mmm d yyyy", "dddd mmmm d yyyy", "m/d/yyyy",
        "ddd m/d/yyyy", "dddd m/d/yyyy", "m/d/yy",         "ddd m/d/yy",       "dddd m/d/yy",
        "yy-m-d",       "yyyy-m-d",      "yy-mm-dd",       "yyyy-mm-dd",       "yyyy",
        "yy",           "mmm-yyyy",      "mmm-yy",         "mm-yyyy",          "mm-yy"};
    static constexpr std::array<const char*, 14> kDayFirst = {
        "d mmm yyyy",   "d mmmm yyyy",   "ddd d mmm yyyy", "dddd d mmmm yyyy", "d/m/yyyy",
        "ddd d/m/yyyy", "dddd d/m/yyyy", "d/m/yy",         "ddd d/m/yy",       "dddd d/m/yy",
        "yy-d-m",       "yyyy-d-m",      "yy-dd-mm",       "yyyy-dd-mm"};
    if (style >= 1 && style <= 20) return kUs[static_cast<std::size_t>(style - 1)];
    // Negative styles count downwards from -1: -14 reads index 13, "yyyy-dd-mm". Styles 15 to 20
    // hold no day and have no day-first counterpart.
    if (style <= -1 && style >= -14) return kDayFirst[static_cast<std::size_t>(-style - 1)];
    return "";
}

std::string FormatDateText(int year, int month, int day, std::string_view format) {
    static constexpr std::array<const char*, 12> kMonths = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    static constexpr std::array<const char*, 7> kDays = {
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Keeps the month index within kMonths; the result is empty rather than a partly written date.
    if (month < 1 || month > 12 || day < 1 || day > 31) return "";
    // Day of the week by Zeller's congruence, 0 for Sunday.
    const int m = month < 3 ? month + 12 : month, y = month < 3 ? year - 1 : year;
    // The 6 moves Zeller's Saturday-based count to Sunday. For 3 January 2000, m is 13 and y is
    // 1999: 3 + 36 + 1999 + 499 - 19 + 4 + 6 = 2528, and 2528 % 7 = 1, Monday.
    const int weekday = (day + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400 + 6) % 7;
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        std::size_t run = 1;
        // A run stops at four equal letters, whatever their case, so "ddddd" is read as "dddd" and
        // then "d".
        while (i + run < format.size() && run < 4 &&
               std::tolower(static_cast<unsigned char>(format[i + run])) == c)
            ++run;
        if (c == 'd') {
            out += run == 1   ? std::to_string(day)
                   : run == 2 ? two(day)
                   : run == 3 ? std::string(kDays[static_cast<std::size_t>(weekday)]).substr(0, 3)
                              : kDays[static_cast<std::size_t>(weekday)];
        } else if (c == 'm') {
            const std::string name = kMonths[static_cast<std::size_t>(month - 1)];
            out += run == 1   ? std::to_string(month)
                   : run == 2 ? two(month)
                   : run == 3 ? name.substr(0, 3)
                              : name;
        } else if (c == 'y') {
            // One or two letters give two digits, three or four the whole year.
            out += run <= 2 ? two(year % 100) : std::to_string(year);
        } else {
            // Copied from the format itself, not from the lowered c, so the case of other letters
            // is kept.
            out.append(format.substr(i, run));
        }
        i += run;
    }
    return out;
}

// Integer division keeps the hundreds only: 403 gives 4 and 527 gives 5.
bool IsWeeklyOrDaily(int frequency) {
    return frequency / 100 == 4 || frequency / 100 == 5;
}

std::string ProperCase(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        // Any character that is not a letter or digit starts a new word, so "o'neil 2nd" becomes
        // "O'Neil 2nd".
        start = !std::isalnum(u);
    }
    return out;
}

// Styles number the entries of kNameStyles from 1. Style 4 applies both cuts, "BANK:GDP.V2" to
// "GDP.V2" to "GDP"; style 1 and unknown numbers leave the name alone.
std::string ApplyNameStyle(std::string_view name, int style) {
    std::string out(name);
    if (style == 2 || style == 4) out = After(out, ':');
    if (style == 3 || style == 4) out = out.substr(0, out.find('.'));
    return out;
}

std::string ApplyTextStyle(std::string_view text, int style) {
    std::string out(text);
    if (style == 2) return UpperCase(out);
    if (style == 3)
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (style == 4) return ProperCase(out);
    return out;
}

bool IsEngineName(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return IsNamePart(name);
    // The split is at the first dot, so a second one lands in the version and fails there, as does
    // an empty version.
    return IsNamePart(name.substr(0, dot)) && IsNamePart(name.substr(dot + 1));
}

std::string ExportNumber(double value, int decimals) {
    // Tested on the magnitude and ahead of isfinite, so infinities also give "M" and only NaN
    // reaches the empty result below.
    if (std::fabs(value) >= kMissingLimit) return "M";
    if (!std::isfinite(value)) return "";
    std::array<char, 400> buffer{};
    // to_chars writes the point whatever the locale.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, decimals > 0 ? decimals : 0);
    if (error != std::errc()) return "";
    std::string out(buffer.data(), end);
    // A small negative value may round to zero: -0.001 with two decimals prints "-0.00" and loses
    // its sign, while "-0.05" keeps it because of the 5.
    if (out == "-0" ||
        (out.rfind("-0.", 0) == 0 && out.find_first_not_of("-0.") == std::string::npos))
        out.erase(0, 1);
    return out;
}

// The name goes in as given, so it must have passed IsEngineName beforehand. Six values make one
// line of five and one of a single value; no values leave just the heading and ";".
std::string ExportSeriesText(std::string_view period_range, std::string_view name,
                             const std::vector<double>& values, int decimals) {
    std::string out = "Series " + std::string(period_range) + " " + std::string(name) + " =\r\n";
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        line += " " + ExportNumber(values[i], decimals);
        if ((i + 1) % 5 == 0) {
            out += line + "\r\n";
            line.clear();
        }
    }
    if (!line.empty()) out += line + "\r\n";
    out += ";\r\n\r\n";
    return out;
}

ExportFile::~ExportFile() {
    Drop();
}

std::string ExportFile::PathOf(std::string_view name) {
    const std::string bare = Trim(name);
    if (bare.empty() || HasFolderPart(bare) || bare == "." || bare == "..") return "";
    const std::string path = ScratchFilePath(bare);
    // A path equal to the bare name has no folder in front and would land in the current
    // directory, so it counts as no path.
    return path == bare ? "" : path;
}

bool ExportFile::Open(std::string_view name) {
    Drop();
    path_ = PathOf(name);
    if (path_.empty()) return false;
    std::string pattern = path_ + ".XXXXXX";
    // mkostemp fills in the X's in place, so pattern then holds the real name. temp_ takes it only
    // on success, which keeps Drop from unlinking a file that was not created here.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);  // made new, owner-only
    if (fd_ < 0) return false;
    temp_ = pattern;
    failed_ = false;
    return true;
}

bool ExportFile::Write(std::string_view text) {
    // write may accept only part of the text, so the rest is offered again. A failure stays in
    // failed_ and makes Close refuse the file, even if a later Write succeeds.
    while (fd_ >= 0 && !text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return fd_ >= 0;
}

bool ExportFile::Close() {
    if (fd_ < 0) return false;
    const bool ok = !failed_ && ::fsync(fd_) == 0 && ::close(fd_) == 0;
    fd_ = -1;
    // The rename replaces an earlier export in one step, and fsync has run before it, so the new
    // name does not appear ahead of its data. On any failure the earlier export stays as it was.
    if (ok && ::rename(temp_.c_str(), path_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    Drop();
    return false;
}

// Resets what it releases, so repeated calls, such as the destructor's after Close, do nothing.
// path_ is kept.
void ExportFile::Drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace addin
