// Laying out and touching up the send series data table (send_grid.h).
#include "frontend/dialogs/transfer/send_grid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "frontend/session/send_data.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {
namespace {

// Builds the text of the send grid from retrieved rows and later edits such tables, passing plain
// strings from step to step and keeping no state between calls. LayoutSendGrid fixes the order:
// drop names, shape every cell, transpose, and only then add the date labels, so these are never
// number-formatted or quoted. The remaining functions split a text into lines and cells, change
// some of them and join the result again. PeriodLabelsToDates depends on the process locale
// through strftime.
constexpr std::string_view LineEnd = "\r\n";

// A CR LF at the very end adds no empty last line, because the loop stops once start reaches the
// size. An empty text gives no lines at all, so callers must check before using front().
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(LineEnd, start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + LineEnd.size();
    }
    return lines;
}

// Gives at least one cell, even for an empty line, so front() needs no check. A trailing TAB
// yields a final empty cell, which keeps the column count intact.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return cells;
}

std::string Join(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += '\t';
        line += cells[i];
    }
    return line;
}

// The whole text must be consumed: "1.5X" fails on the character left over, and "inf" or "nan"
// parse but fail the finite check. The value may be overwritten even when the result is false.
bool ReadNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

// Codes 1 to 99 are their own period count, so 52 gives 52. The 0 for unknown codes is not an
// error: LabelToDate then reads the label as year, month and day.
int PeriodsPerYear(int frequency) {
    switch (frequency) {
        case 100:
            return 1;
        case 200:
            return 4;
        case 300:
            return 12;
        case 600:
            return 2;
        case 700:
            return 6;
        case 800:
            return 36;
        default:
            return frequency >= 1 && frequency <= 99 ? frequency : 0;
    }
}

// One label as a short date; false when it is no label.
bool LabelToDate(const std::string& label, int periods, std::string& date) {
    double number = 0;
    // The upper bound keeps the rounded value within a long, even where that type has 32 bits.
    if (!ReadNumber(Trim(label), number) || number < 0 || number > 1e9) return false;
    const long value = std::lround(number);
    const long y = std::lround(number / 100);
    const long q = value % 100;
    long year = y, month = 1, day = 1;
    if (periods == 36) {
        // Three periods to a month, starting on the 1st, 11th and 21st. Period 5 gives month (5 -
        // 1) / 3 + 1 = 2 and, as 5 % 3 is 2, day 11.
        month = (q - 1) / 3 + 1;
        day = q % 3 == 1 ? 1 : q % 3 == 2 ? 11 : 21;
    } else if (periods == 0) {
        // For 990301 this gives year 99, month 9903 % 100 = 3 and day 1; the 1900 is added further
        // down.
        year = std::lround(number / 10000);
        month = std::lround(number / 100) % 100;
        day = value % 100;
    } else if (periods != 1) {
        // Takes the first month of the period: quarter 3 gives 12 / 4 * 2 + 1 = 7, July.
        month = std::lround(12.0 / periods * static_cast<double>(q - 1) + 1);
    }
    // Small years count from 1900, so 99 becomes 1999 and 100 becomes 2000, while four-digit years
    // from 1900 on stay.
    if (year <= 1899) year += 1900;
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    std::tm when{};
    when.tm_year = static_cast<int>(year - 1900);
    when.tm_mon = static_cast<int>(month - 1);
    when.tm_mday = static_cast<int>(day);
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%x", &when);
    if (n == 0) return false;
    date.assign(buffer, n);
    return true;
}

// Cuts a cell before its first '.', putting back the closing quote it lost.
void StripVersion(std::string& cell, bool quotes) {
    // With quotes on, the erased tail includes the closing quote: "GDP.Q" in quotes is cut after
    // GDP and needs it again. A cell without a dot still has its own.
    const std::size_t dot = cell.find('.');
    if (dot == std::string::npos) return;
    cell.erase(dot);
    if (quotes) cell += '"';
}

}  // namespace

std::string FormatSendNumber(const std::string& cell, int decimals) {
    double value = 0;
    if (!ReadNumber(cell, value)) return cell;
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    // Halves round away from zero, as the format pattern does, not to even as printf does.
    const double scale = std::pow(10.0, decimals);
    // 3.25 at one decimal becomes 32.5, then 33, then 3.3. From 1e15 on a double has hardly any
    // room for fractions, so the value goes to snprintf as it is.
    if (std::fabs(value * scale) < 1e15) value = std::round(value * scale) / scale;
    // The largest double has 309 digits before the point; with sign, point, 15 decimals and the
    // terminator it still fits.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string LayoutSendGrid(const std::string& rows, const std::string& names_text,
                           const std::string& date_line, const send_layout& layout) {
    const std::string names = UpperCase(Trim(names_text));
    std::string text = layout.names ? rows : DropNameColumn(rows);
    std::string shaped;
    shaped.reserve(text.size() + text.size() / 4);
    for (const std::string& line : Lines(text)) {
        std::vector<std::string> cells = Cells(line);
        for (std::string& cell : cells) {
            cell = UpperCase(Trim(cell));
            // Cells are upper-cased before this test because the names are too, and quoted only
            // after it, since a quoted number would no longer parse.
            if (!cell.empty() && cell != "NA" && names.find(cell) == std::string::npos)
                cell = FormatSendNumber(cell, layout.decimals);
            if (layout.quotes) cell = '"' + cell + '"';
        }
        shaped += Join(cells);
        shaped += LineEnd;
    }
    // Rows arrive with one series per line, so series in columns need a transpose. It must precede
    // AddDates, which is told the final orientation through the options.
    if (layout.names_across) shaped = TransposeTable(shaped);
    if (!layout.dates) return shaped;

    std::string labels = date_line;
    if (layout.format_dates) {
        // The first cell ("NAME") stays; the labels after it become dates.
        std::string line = Lines(date_line).empty() ? "" : Lines(date_line).front();
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            labels = line.substr(0, tab + 1) +
                     PeriodLabelsToDates(line.substr(tab + 1), layout.frequency) +
                     std::string(LineEnd);
    }
    send_data_options options;
    options.names = layout.names;
    options.down = !layout.names_across;
    return AddDates(shaped, labels, options);
}

std::string PeriodLabelsToDates(const std::string& labels, int frequency) {
    if (labels.find('/') != std::string::npos) {
        const std::size_t end = labels.find_first_of("\r\n");
        return end == std::string::npos ? labels : labels.substr(0, end);
    }
    const int periods = PeriodsPerYear(frequency);
    std::vector<std::string> cells = Cells(labels);
    for (std::string& cell : cells) {
        std::string date;
        // One bad label discards the cells converted so far, so a row never mixes dates with raw
        // labels.
        if (!LabelToDate(cell, periods, date)) return labels;
        cell = date;
    }
    return Join(cells);
}

std::string ShortenAnnualLabels(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    if (lines.empty()) return text;
    std::vector<std::string> first = Cells(lines.front());
    // The heading must match exactly, without quotes. LayoutSendGrid adds it after quoting, so it
    // is bare there even with quotes on.
    if (first.front() == "NAME") {
        if (first.size() < 2) return text;
        for (std::size_t i = 1; i < first.size(); ++i)
            first[i] = first[i].substr(0, 4);
        lines.front() = Join(first);
    } else if (first.front() == "DATE") {
        // Works on the raw line, as the label comes first: "200001", TAB, "1.00" loses its 5th and
        // 6th characters and starts with "2000".
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i].size() > 4) lines[i].erase(4, 2);
    } else {
        return text;
    }
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += LineEnd;
    }
    return out;
}

std::string StripVersionSuffixes(const std::string& text, bool names_across, bool quotes) {
    std::vector<std::string> lines = Lines(text);
    if (lines.empty()) return text;
    if (names_across) {
        std::vector<std::string> first = Cells(lines.front());
        for (std::string& cell : first)
            StripVersion(cell, quotes);
        lines.front() = Join(first);
    } else {
        for (std::string& line : lines) {
            std::vector<std::string> cells = Cells(line);
            // A line without a value cell means the text is no such table; the original is
            // returned, and names already cut in earlier lines are dropped with the copy.
            if (cells.size() < 2) return text;
            StripVersion(cells.front(), quotes);
            line = Join(cells);
        }
    }
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += LineEnd;
    }
    return out;
}

}  // namespace quorin::frontend::dialogs
