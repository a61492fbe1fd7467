// IMPORT of PRN files: blank-separated tokens with an optional heading line, series in
// columns (a line per period) or in rows (a line per series).
#include "datacmd/import_prn.h"

#include <algorithm>
#include <string>
#include <vector>

#include "datacmd/interchange.h"
#include "kernel/command_state.h"
#include "kernel/messages.h"

namespace quorin {

namespace {

// Reads a PRN file in two passes over the lines held in the import state. The first pass takes the
// opening line to decide between rows and columns, then scans the rest to count series and work
// out the period of each position, narrowing the import range in state to what the file covers.
// The line position then goes back to 0, and the second pass converts the values, trims missing
// ends and hands the series over for storing. CommandStatus is shared by all steps: once it is no
// longer 1, loops stop and Fail keeps the first error.
struct prn_token {
    std::string text;  // upper-cased, without its quotes
    bool quoted = false;
};

// Names may begin with these besides letters.
bool StartsText(const prn_token& token) {
    if (token.quoted) return true;
    if (token.text.empty()) return false;
    const char c = token.text.front();
    return (c >= 'A' && c <= 'Z') || c == '$' || c == '%' || c == '&' || c == '@' || c == '_';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The next token of a line from cursor; false at the end of the line or after BADDATA.
bool ReadPrnToken(std::string_view line, std::size_t& cursor, prn_token& token) {
    // Only blanks separate tokens. A quoted token runs to the next quote, or to the end of the
    // line if none follows, so it may hold blanks or be empty.
    while (cursor < line.size() && line[cursor] == ' ')
        ++cursor;
    if (cursor >= line.size()) return false;
    token.text.clear();
    token.quoted = line[cursor] == '"';
    const char end = token.quoted ? '"' : ' ';
    if (token.quoted) ++cursor;
    while (cursor < line.size() && line[cursor] != end)
        token.text.push_back(Upper(line[cursor++]));
    if (cursor < line.size()) ++cursor;  // the character that ended it
    // The limit is on the text without its quotes: 15 characters pass, 16 give BADDATA. False then
    // looks like the end of the line, so callers must test CommandStatus or call Fail, which stays
    // silent after an earlier error.
    if (token.text.size() > 15) {
        ReportCommandError("BADDATA");
        return false;
    }
    return true;
}

// On an over-long token the list holds just the tokens before it, so it is usable only while
// CommandStatus is still 1.
std::vector<prn_token> Tokens(std::string_view line) {
    std::vector<prn_token> tokens;
    std::size_t cursor = 0;
    prn_token token;
    while (CommandStatus == 1 && ReadPrnToken(line, cursor, token))
        tokens.push_back(token);
    return tokens;
}

bool IsBlankLine(std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos;
}

// The next line that holds more than blanks; false at the end of the file. A PRN line has
// no length limit: EXPORT writes a series in rows as one line, however many periods it
// holds, and what EXPORT writes must read back.
bool ReadNonBlankLine(import_state_type& state, std::string& line) {
    while (TakeImportLine(state, line, false))
        if (!IsBlankLine(line)) return true;
    // False can also follow an error, which is why the scans test CommandStatus after their loops
    // before trusting the counts.
    return false;
}

// ReadPrnToken dropped the quotes, so they are put back here and ParseImportReal can tell a quoted
// token from a bare one. The value itself is discarded.
bool IsNumber(const prn_token& token) {
    double value = 0.0;
    return ParseImportReal(token.quoted ? "\"" + token.text + "\"" : token.text, value, true);
}

bool TokenValue(const prn_token& token, double& value) {
    // NA is tested before the quotes, so NA, na and "NA" all give the missing value, whereas a
    // quoted number is refused.
    if (token.text == "NA") {
        value = NA;
        return true;
    }
    return !token.quoted && ParseImportReal(token.text, value, false);
}

struct prn_layout {
    bool rows = false;
    bool heading = false;
    std::int32_t file_first = 0;  // periods of the file
    std::int32_t file_last = -1;
    // The period of each position in the file (value index or data line), in file order.
    std::vector<std::int32_t> period_of_position;
    std::size_t series = 0;
};

bool Fail(std::string_view key) {
    if (CommandStatus == 1) ReportCommandError(key);
    return false;
}

// Periods of the file's positions: from dates, or from the import first period one per
// position.
bool SettlePeriods(import_state_type& state, prn_layout& layout,
                   const std::vector<std::string>& dates, std::size_t positions) {
    // One entry per value in a row, or per data line in columns. The entries never decrease, and
    // the second pass relies on that to stop at the first one past the range.
    layout.period_of_position.assign(positions, 0);
    if (dates.empty()) {
        if (positions == 0) return Fail("BADFORMT");
        layout.file_first = state.first;
        layout.file_last = static_cast<std::int32_t>(std::min<std::int64_t>(
            std::int64_t{state.first} + static_cast<std::int64_t>(positions) - 1, state.last));
        // Positions past the range all get last + 1, which keeps the 64-bit sum within 32 bits.
        // With a range of 10 to 14 and 8 positions the entries are 10, 11, 12, 13, 14, 15, 15, 15,
        // and file_last is 14.
        for (std::size_t i = 0; i < positions; ++i) {
            const std::int64_t p = std::int64_t{state.first} + static_cast<std::int64_t>(i);
            layout.period_of_position[i] =
                static_cast<std::int32_t>(std::min<std::int64_t>(p, std::int64_t{state.last} + 1));
        }
    } else {
        std::int32_t previous = 0;
        for (std::size_t i = 0; i < dates.size(); ++i) {
            std::int32_t p = 0;
            if (!ParseImportDate(dates[i], p)) return Fail("BADFORMT");
            // Dates must rise strictly, but gaps are allowed: periods 5, 7, 8 give a file range of
            // 5 to 8 in which no position stands for 6.
            if (i > 0 && p <= previous) return Fail("BADFORMT");
            previous = p;
            if (i == 0) layout.file_first = p;
            layout.file_last = p;
            layout.period_of_position[i] = p;
        }
    }
    // The import range becomes its overlap with the file's: 10 to 20 against a file of 15 to 30
    // leaves 15 to 20. This has to happen before the second pass, which sizes and indexes the
    // series by it.
    state.first = std::max(state.first, layout.file_first);
    state.last = std::min(state.last, layout.file_last);
    if (state.first > state.last) {
        ReportCommandError("BADPER");
        return false;
    }
    return true;
}

bool ScanPrnRowLayout(import_state_type& state, prn_layout& layout,
                      const std::vector<prn_token>& first_line, bool nodate) {
    // Stays empty under NODATE even when a heading is present, and SettlePeriods then counts
    // periods from the start of the import range.
    std::vector<std::string> dates;
    if (layout.heading && !nodate)
        for (std::size_t i = 1; i < first_line.size(); ++i)
            dates.push_back(first_line[i].text);
    const std::size_t positions = first_line.size() - 1;
    // Without a heading the line already read is itself a series, so the count starts at 1.
    layout.series = layout.heading ? 0 : 1;
    std::string line;
    while (ReadNonBlankLine(state, line)) {
        const std::vector<prn_token> tokens = Tokens(line);
        if (CommandStatus != 1) return false;
        // Only the name is checked here. Too few values or a bad number in a line come to light in
        // ReadPrnRows.
        if (tokens.empty() || !StartsText(tokens.front())) return Fail("BADFORMT");
        ++layout.series;
    }
    if (CommandStatus != 1) return false;
    if (layout.series == 0) return Fail("BADFORMT");
    return SettlePeriods(state, layout, dates, positions);
}

bool ScanPrnColumnLayout(import_state_type& state, prn_layout& layout,
                         const std::vector<prn_token>& first_line, bool nodate) {
    // With a heading the first token is the word DATE above the date column, not a series name.
    const std::size_t names_from = layout.heading ? 1 : 0;
    if (first_line.size() <= names_from) return Fail("BADFORMT");
    for (std::size_t i = names_from; i < first_line.size(); ++i)
        if (!StartsText(first_line[i])) return Fail("BADFORMT");
    layout.series = first_line.size() - names_from;
    std::vector<std::string> dates;
    std::size_t positions = 0;
    std::string line;
    while (ReadNonBlankLine(state, line)) {
        ++positions;
        if (layout.heading && !nodate) {
            std::size_t cursor = 0;
            prn_token token;
            // The line is not blank, so a token is there to read; failure means an over-long one,
            // already reported as BADDATA, and Fail adds nothing.
            if (!ReadPrnToken(line, cursor, token)) return Fail("BADFORMT");
            dates.push_back(token.text);
        }
    }
    if (CommandStatus != 1) return false;
    if (positions == 0) return Fail("BADFORMT");
    return SettlePeriods(state, layout, dates, positions);
}

// The range of a series narrowed to its first and last known value; all missing: as it is.
void NarrowToKnownValues(import_series_type& series) {
    // For periods 10 to 14 holding NA, 3, NA, 4, NA the result is 11 to 13 with 3, NA, 4: missing
    // values between known ones stay.
    std::int32_t from = series.first;
    std::int32_t to = series.last;
    while (from <= to && IsMissingValue(series.at(from)))
        ++from;
    while (to >= from && IsMissingValue(series.at(to)))
        --to;
    if (from > to) return;
    std::vector<double> kept(series.values.begin() + (from - series.first),
                             series.values.begin() + (to - series.first) + 1);
    // The offsets above count from the old series.first, so the values are cut before first and
    // last change.
    series.values = std::move(kept);
    series.first = from;
    series.last = to;
}

void ReadPrnRows(import_state_type& state, const prn_layout& layout) {
    std::string line;
    if (layout.heading) ReadNonBlankLine(state, line);
    while (CommandStatus == 1 && ReadNonBlankLine(state, line)) {
        std::size_t cursor = 0;
        prn_token token;
        if (!ReadPrnToken(line, cursor, token)) {
            Fail("BADFORMT");
            return;
        }
        if (!UsableImportName(token.text, state.next_line)) return;
        import_series_type series;
        series.name = MakeName16(token.text);
        series.first = state.first;
        series.last = state.last;
        // Starts as all NA, so a period skipped by the file's dates stays missing.
        series.values.assign(static_cast<std::size_t>(state.last - state.first + 1), NA);
        for (const std::int32_t p : layout.period_of_position) {
            if (p > state.last) break;
            // The token is taken before the test against state.first, because a period ahead of
            // the range still uses up its place in the line. Such a token is not checked for being
            // a number.
            if (!ReadPrnToken(line, cursor, token)) {
                Fail("BADFORMT");
                return;
            }
            if (p < state.first) continue;
            double value = NA;
            if (!TokenValue(token, value)) {
                Fail("BADFORMT");
                return;
            }
            series.at(p) = value;
        }
        NarrowToKnownValues(series);
        // Each series is handed over as soon as its line is read, so an error in a later line
        // comes after earlier series have been passed on.
        StoreImportedSeries(state, series);
    }
}

void ReadPrnColumns(import_state_type& state, const prn_layout& layout,
                    const std::vector<prn_token>& names) {
    // Columns need every series in state.table at once, hence this limit; rows are handled one
    // series at a time and have none.
    if (layout.series > MaxTableSeries) {
        ReportCommandError("BADMAX");
        return;
    }
    std::string line;
    ReadNonBlankLine(state, line);  // the names
    // Allocation follows the order of the names, since the value loop below pairs the columns with
    // state.table by position.
    for (std::size_t i = layout.heading ? 1 : 0; i < names.size(); ++i) {
        if (!UsableImportName(names[i].text, state.next_line)) return;
        if (AllocateImportSeries(state, MakeName16(names[i].text)) == nullptr) return;
    }
    for (const std::int32_t p : layout.period_of_position) {
        if (CommandStatus != 1 || p > state.last) break;
        if (!ReadNonBlankLine(state, line)) {
            Fail("BADFORMT");
            return;
        }
        // Tested after the line is read, so that a period ahead of the range uses up its line.
        if (p < state.first) continue;
        std::size_t cursor = 0;
        prn_token token;
        // Steps over the date, which stands in the line even under NODATE; the scan has already
        // turned it into a period where dates count.
        if (layout.heading && !ReadPrnToken(line, cursor, token)) {
            Fail("BADFORMT");
            return;
        }
        for (import_series_type& series : state.table) {
            double value = NA;
            if (!ReadPrnToken(line, cursor, token) || !TokenValue(token, value)) {
                Fail("BADFORMT");
                return;
            }
            series.at(p) = value;
        }
    }
    // Storing begins after the value lines have been read, so a bad value in any of them means no
    // series is stored.
    for (import_series_type& series : state.table) {
        if (CommandStatus != 1) return;
        NarrowToKnownValues(series);
        StoreImportedSeries(state, series);
    }
}

}  // namespace

void ImportPrn(import_state_type& state) {
    const bool nodate = state.options.NODATE;
    std::string line;
    if (!ReadNonBlankLine(state, line)) {
        Fail("BADFORMT");
        return;
    }
    const std::vector<prn_token> first_line = Tokens(line);
    if (CommandStatus != 1) return;
    if (first_line.empty() || !StartsText(first_line.front())) {
        Fail("BADFORMT");
        return;
    }
    prn_layout layout;
    const std::string& word = first_line.front().text;
    // Tokens are upper-cased and lose their quotes, so name and "Name" open a heading too.
    if (word == "NAME") {
        layout.rows = layout.heading = true;
    } else if (word == "DATE") {
        layout.heading = true;
    } else {
        // Without a heading the second token decides: GNP 1.5 2.0 is a row, GNP CPI is a line of
        // column names, and a lone name is a single column.
        layout.rows = first_line.size() > 1 && IsNumber(first_line[1]);
    }
    const bool scanned = layout.rows ? ScanPrnRowLayout(state, layout, first_line, nodate)
                                     : ScanPrnColumnLayout(state, layout, first_line, nodate);
    if (!scanned || CommandStatus != 1) return;
    // The periods before the import range were classed against the range as the file set it.
    state.next_line = 0;
    if (layout.rows) {
        ReadPrnRows(state, layout);
    } else {
        ReadPrnColumns(state, layout, first_line);
    }
}

}  // namespace quorin
