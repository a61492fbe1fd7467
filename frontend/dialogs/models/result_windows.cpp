/*
 * Turns grid cells and typed text into numbers and back, builds the engine commands of the change
 * tool, and fetches two series with their difference for comparison. Cell text is read through
 * LeadingNumber and written through FormatValue, so results carry the grid's decimals. The command
 * builders only return text and share one temporary series: it must be defined, then edited, then
 * copied to the target, and the add factor comes after the copy if it is to see the new values.
 * FetchCompare is the one function here that callers use to reach the session; CompareGridText
 * lays out what it stored.
 */
#include "frontend/dialogs/models/result_windows.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {

std::string FormatValue(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    // Must stay ahead of the sign check: -0.3 with no decimals prints as "-0", and only as "-0."
    // does it match the prefix there and end up as "0.".
    if (decimals == 0) text.push_back('.');
    // Drops the sign of a value that rounded to zero: -0.001 with two decimals gives "-0.00", then
    // "0.00". "-0.05" contains a digit other than 0 and keeps its sign.
    if (text.rfind("-0.", 0) == 0 && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

// Leaves value untouched when it returns false, so callers set their own fallback. Only blanks are
// skipped in front, and text after the number is ignored: "3abc" gives 3.
bool LeadingNumber(const std::string& text, double& value) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    if (start == text.size()) return false;
    const char c = text[start];
    // strtod would read "NAN" and "INF"; a grid cell counts only digits, sign and point.
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
        return false;
    const char* begin = text.c_str() + start;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // A lone sign or point passes the first-character test, but strtod converts nothing and leaves
    // end at begin.
    if (end == begin) return false;
    value = v;
    return true;
}

std::string CommitText(const std::string& typed, int decimals) {
    double v = 0;
    if (!LeadingNumber(typed, v)) v = 0;
    return FormatValue(v, decimals);
}

std::string ApplyChangeMethod(const std::string& method, const std::string& baseline,
                              const std::string& change, int decimals) {
    double c = 0;
    if (!LeadingNumber(change, c)) c = 0;
    // Decided before the baseline is read, so REPLACE with 5 over a baseline of "NA" still gives
    // "5.00".
    if (method == "REPLACE") return FormatValue(c, decimals);
    double b = 0;
    if (!LeadingNumber(baseline, b)) return "NA";
    if (method == "INCREASE") return FormatValue(b + c, decimals);
    if (method == "DECREASE") return FormatValue(b - c, decimals);
    if (method == "TIMES") return FormatValue(b * c, decimals);
    return FormatValue(c, decimals);
}

std::vector<std::string> MethodRow(const std::string& method, const std::vector<std::string>& row3,
                                   int decimals) {
    if (method == "REPLACE") return row3;
    // These are the neutral values: passed through ApplyChangeMethod, adding 0 or multiplying by 1
    // gives the baseline back, so a column nobody edits stays unchanged.
    const std::string fill = FormatValue(method == "TIMES" ? 1.0 : 0.0, decimals);
    return std::vector<std::string>(row3.size(), fill);
}

std::string MixedCaseFrequency(const std::string& name) {
    const std::string upper = UpperCase(Trim(name));
    // The general rule below would give "Semiannual" and "Bimonthly", so the two names with an
    // inner capital are handled first.
    if (upper == "SEMIANNUAL") return "SemiAnnual";
    if (upper == "BIMONTHLY") return "BiMonthly";
    if (upper.empty()) return upper;
    std::string text = upper;
    for (std::size_t i = 1; i < text.size(); ++i)
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return text;
}

std::string ChangeDateText(const std::string& code, const std::string& frequency_name) {
    // With fewer than six characters the leading four and the last two would overlap, so such a
    // code is returned as it came, as it is without a frequency name.
    if (code.size() < 6 || frequency_name.empty()) return code;
    return code.substr(0, 4) + frequency_name.substr(0, 1) + code.substr(code.size() - 2);
}

std::string ChangeTarget(const std::string& series, const std::string& change_version) {
    return series + "." + change_version;
}

std::string ChangeRowLabel(const std::string& series, const std::string& baseline,
                           const std::string& change_version) {
    std::string label = ChangeTarget(series, change_version);
    if (change_version == baseline) label += ChangedMark;
    return label;
}

std::string AddFactorName(const std::string& series, const std::string& version) {
    return version.empty() ? series : series + "." + version;
}

std::string TempSeriesCommand(const std::string& frequency_name,
                              const std::vector<std::string>& row3) {
    std::string text = "Series <" + frequency_name + " Number> " + ChangeTempName + " = ";
    // Each cell adds exactly one token, a number or "M", which keeps the values lined up with
    // their periods.
    for (const std::string& cell : row3) {
        // Only a cell that is a number as a whole goes through; "NA" and the like are missing.
        const std::string t = Trim(cell);
        double v = 0;
        bool numeric = LeadingNumber(t, v);
        if (numeric) {
            char* end = nullptr;
            std::strtod(t.c_str(), &end);
            // LeadingNumber accepts "3x" as 3, so the end of the conversion is checked too; here
            // it stops at the "x" and the cell becomes "M".
            numeric = *end == '\0';
        }
        text += numeric ? t : std::string("M");
        text += " ";
    }
    text += ";";
    return text;
}

// Unlike the other command builders, this one returns no closing semicolon; the caller adds it
// before sending.
std::string OneValueCommand(const std::string& frequency_name, const std::string& date,
                            const std::string& value) {
    return "Series <" + frequency_name + " " + date + "> " + ChangeTempName + " = " + value;
}

// The temporary series is spelled out here and in DeleteTempCommand, so a change of ChangeTempName
// has to be made in both as well.
std::string CopyChangeCommand(const std::string& target) {
    return "Copy <Data Respect No> Series _CHANGE._TEMP AS " + target + ";";
}

// The sign is baseline minus target: 100 against a changed 95 gives an add factor of 5.
std::string AddFactorCommand(const std::string& frequency_name, const std::string& add_factor,
                             const std::string& baseline_series, const std::string& target) {
    return "Series <" + frequency_name + "> " + add_factor + "=" + baseline_series + " - " +
           target + ";";
}

std::string CompareStatistics(const std::string& output) {
    if (output.size() < 3) return "\r\n";
    // Starting at index 2 steps over a leading CR LF. In "Title\nLine two\nrest" the breaks are
    // found at 5 and 14, so the result starts at 15 with "rest".
    const std::size_t first = output.find('\n', 2);
    if (first == std::string::npos) return "\r\n";
    const std::size_t second = output.find('\n', first + 1);
    if (second == std::string::npos) return "\r\n";
    return output.substr(second + 1) + "\r\n";
}

// A line with n tabs gives n + 1 cells, so empty cells keep their column and an empty line gives
// one empty cell.
std::vector<std::string> SplitCells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    for (std::string& c : cells)
        while (!c.empty() && (c.back() == '\r' || c.back() == '\n'))
            c.pop_back();
    return cells;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final line break adds no empty line: "a\nb\n" gives two lines and an empty text none.
    // Empty lines in the middle are kept.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

namespace {

// The values of one computed line, without a trailing line break.
bool ComputeLine(ServerSession& session, const std::string& expression, int decimals,
                 const CompareFetch& range, std::string& out) {
    std::int32_t f = 0, s1 = 0, s2 = 0;
    std::int16_t i1 = 0, i2 = 0, count = 0, status = 0;
    // The text is stored before the status is checked, so out may hold something other than values
    // when this returns false.
    out = ServerCompute(session, expression, "NA", static_cast<std::int16_t>(decimals),
                        range.frequency, range.first, range.last, f, s1, s2, i1, i2, count, status);
    if (status != 0) return false;
    DropTrailingNewline(out);
    return true;
}

}  // namespace

CompareFailure FetchCompare(ServerSession& session, const std::string& first_name,
                            const std::string& second_name, const std::string& difference,
                            const std::string& percent, int decimals, CompareFetch& out) {
    std::int16_t status = 0;
    // The export runs first because it fills in frequency, first and last, which both computes
    // then use as their range.
    out.table = ServerExport(session, first_name + "," + second_name, "NA",
                             static_cast<std::int16_t>(decimals), 232, 0, 0, 0, out.frequency,
                             out.first, out.last, status);
    if (status != 0) return CompareFailure::Export;
    MeasureTextTable(out.table, out.lines, out.columns);
    if (out.lines <= 2) return CompareFailure::TooFewLines;
    // One column holds the labels, so at least two periods are needed; a range of a single year is
    // refused here.
    if (out.columns <= 2) return CompareFailure::TooFewColumns;
    if (!ComputeLine(session, difference, decimals, out, out.difference))
        return CompareFailure::Difference;
    // On this failure out already holds the table and the difference, so callers must go by the
    // returned code and not by which fields are filled.
    if (!ComputeLine(session, percent, decimals, out, out.percent)) return CompareFailure::Percent;
    return CompareFailure::None;
}

std::string CompareGridText(const CompareFetch& fetch) {
    std::string text;
    // Rebuilding the table line by line gives every row one CR LF, whether or not the export ended
    // with a break, so no blank row slips in before DIFFERENCE. The last row has no break.
    for (const std::string& line : SplitLines(fetch.table))
        text += line + "\r\n";
    text += "DIFFERENCE\t" + fetch.difference + "\r\n";
    text += "% DIFFERENCE\t" + fetch.percent;
    return text;
}

}  // namespace quorin::frontend::dialogs
