// Serving "senddata" requests (send_data.h).

#include "frontend/session/send_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "frontend/session/server_calls.h"
#include "frontend/session/server_session.h"
#include "frontend/session/session_boxes.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend {

namespace {

// Turns a "senddata" request into a TAB-separated table. RunSendData reads the options between the
// angle brackets, resolves a "#" list into its members and asks the source for one line of values
// per series; the dates line is asked for once, with the first series that has values. The
// collected lines then go through ShapeSendData, which drops the names, transposes and adds the
// dates, in that order. Trouble travels in two ways, as a text in the outcome's message and as the
// failed flag the source sets, and either one leaves the result empty.
constexpr std::string_view LineEnd = "\r\n";

// The lines of a table without their CR LF; a last piece without one counts as a line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // The lines are views into the caller's text, which must outlive them. A text that ends in CR
    // LF gives no empty line after it, and an empty text gives no lines.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(LineEnd, start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + LineEnd.size();
    }
    return lines;
}

// Unlike SplitLines this keeps an empty last piece: "a" and a TAB give "a" and "", and an empty
// line gives one empty field. So there is at least one field, also views into the caller's text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // Without a further TAB the length computed here is huge, and substr cuts it to the rest
        // of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

std::vector<std::string> SplitBlanks(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        // Two blanks in a row make end equal to start; the test keeps empty words out.
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The whole text must be a number: "12x" fails at the end test, and "inf" or an overflowing value
// at isfinite. The value may be written even when the answer is false, so use it only after true.
bool ReadNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

// Sets the options from their words; the last error, or "" when every word was understood.
std::string ReadOptions(const std::string& text, send_data_options& options) {
    std::string message;
    // Raising the case before the split lets options be typed in any case; it also raises the
    // MISSING text, so "na" arrives as "NA".
    const std::vector<std::string> words = SplitBlanks(CompactText(UpperCase(text)));
    // Words take effect from left to right, so of NAMES NONAMES the last one wins. An error does
    // not end the loop.
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        if (word == "NONAMES" || word == "NAMES") {
            options.names = word == "NAMES";
        } else if (word == "NODATES" || word == "DATES") {
            options.dates = word == "DATES";
        } else if (word == "ACROSS" || word == "DOWN") {
            options.down = word == "DOWN";
        } else if (word == "MISSING") {
            // The next word is taken whatever it is, even an option's name; with no word left the
            // missing text becomes empty.
            std::string missing = k + 1 < words.size() ? words[++k] : "";
            // The length test keeps a lone quote from serving as both the opening and the closing
            // one.
            if (missing.size() >= 2 && missing.front() == '"' && missing.back() == '"')
                missing = missing.substr(1, missing.size() - 2);
            options.missing = missing;
        } else if (word == "DECIMALS") {
            double value = 0;
            // The next word is used up only if it passes as a number. Otherwise it is read as an
            // option in its turn: DECIMALS X first sets "Check DECIMALS option", then X replaces
            // that with "Unknown Option".
            if (k + 1 < words.size() && ReadNumber(words[k + 1], value) &&
                std::fabs(value) < 32768) {
                // lround takes halves away from zero, so DECIMALS 2.5 gives 3.
                options.decimals = static_cast<int>(std::lround(value));
                ++k;
            } else {
                message = "Check DECIMALS option";
            }
        } else {
            message = "Unknown Option";
        }
    }
    return message;
}

std::string WithLineEnd(std::string line) {
    // The length test comes first because compare throws when its start lies past the end. A line
    // that already ends in CR LF stays as it is; an empty one becomes a bare CR LF.
    if (line.size() < 2 || line.compare(line.size() - 2, 2, LineEnd) != 0) line += LineEnd;
    return line;
}

}  // namespace

// ---- the session as a source

std::string SessionSendDataSource::ListMembers(const std::string& list, bool& failed) {
    std::int16_t count = 0;
    std::int16_t status = 0;
    std::string members = ServerEnumList(session_, list, count, status);
    // A negative status is an unexpected failure, shown here and flagged for the caller. A
    // positive one just gives an empty answer, which RunSendData reports as "No List Found".
    if (status < 0) {
        ShowUnexpectedError(session_.message_title, status, "Enumeration of " + list + " failed");
        failed = true;
        return "";
    }
    return status == 0 ? members : "";
}

std::string SessionSendDataSource::SeriesValues(const std::string& name, const std::string& missing,
                                                int decimals, std::int32_t& frequency,
                                                bool& failed) {
    // The call needs places for the range, the indexes and the count, but only the frequency goes
    // back to the caller. The status is read as in ListMembers.
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int16_t first_index = 0;
    std::int16_t last_index = 0;
    std::int16_t count = 0;
    std::int16_t status = 0;
    std::string values =
        ServerCompute(session_, name, missing, static_cast<std::int16_t>(decimals), 0, 0, 0,
                      frequency, first, last, first_index, last_index, count, status);
    if (status < 0) {
        ShowUnexpectedError(session_.message_title, status, "Retrieval of " + name + " failed");
        failed = true;
        return "";
    }
    return status == 0 ? values : "";
}

std::string SessionSendDataSource::DatesLine(const std::string& name, const std::string& missing,
                                             std::int32_t frequency, bool& failed) {
    // No quotes, the session's current range, not every series required.
    constexpr std::int16_t ExportFlags = 104;
    std::int32_t out_frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int16_t status = 0;
    // The engine exports no empty list: the first series' export brings the date row, which
    // is all that is kept of it.
    std::string dates = ServerExport(session_, name, missing, 0, ExportFlags, frequency, 0, 0,
                                     out_frequency, first, last, status);
    if (status < 0) {
        ShowUnexpectedError(session_.message_title, status, "Export of the dates failed");
        failed = true;
        return "";
    }
    if (status != 0) return "";
    // An answer without CR LF is kept whole; RunSendData adds the line end.
    const std::size_t end = dates.find(LineEnd);
    return end == std::string::npos ? dates : dates.substr(0, end + LineEnd.size());
}

// ---- the request

send_data_outcome RunSendData(const std::string& text, SendDataSource& source) {
    send_data_outcome out;
    send_data_options& options = out.options;
    const std::string_view word = SendDataWord;
    // Only the length is tested, so the caller must already know that the text begins with the
    // word.
    if (text.size() <= word.size()) {
        out.message = "Missing Command Elements";
        return out;
    }
    std::string series;
    // In "senddata <ACROSS> GDP" the brackets stand at 9 and 16, so the options are the 6
    // characters from 10 and the series text is all that follows 16.
    const std::size_t open = text.find('<');
    if (open != std::string::npos) {
        const std::size_t close = text.find('>');
        // A ">" before the first "<" closes nothing.
        if (close == std::string::npos || close < open) {
            out.message = "No Closing Bracket";
            return out;
        }
        const std::string option_text = text.substr(open + 1, close - open - 1);
        // A bad option does not return at once: the series part is still read, and an error there
        // replaces this message.
        if (!option_text.empty()) out.message = ReadOptions(option_text, options);
        series = text.substr(close + 1);
    } else {
        series = text.substr(word.size());
    }

    series = Trim(series);
    if (series.empty()) {
        out.message = "Series Missing";
    } else {
        if (series.back() == ';') series.pop_back();
        // A lone ";" has just become empty, and front() must not be called on an empty string.
        if (!series.empty() && series.front() == '#') {
            const std::string list = Trim(series.substr(1));
            if (list.empty()) {
                out.message = "No Listname Follows";
            } else {
                // The members take the place of the "#" name, so from here on a list is handled
                // like series typed with commas.
                series = source.ListMembers(list, out.failed);
                if (out.failed)
                    out.message = "Enumeration Failed";
                else if (Trim(series).empty())
                    out.message = "No List Found";
            }
        }
    }
    if (!out.message.empty() || out.failed) return out;

    series = Trim(series);
    options.missing = Trim(options.missing);
    std::string collected;
    std::string dates_line;
    std::int32_t kept_frequency = 0;
    bool have_frequency = false;
    const int count = CountFields(series, ',');
    for (int k = 1; k <= count; ++k) {
        const std::string name = Trim(NthField(k, series, ','));
        std::int32_t frequency = 0;
        const std::string values =
            source.SeriesValues(name, options.missing, options.decimals, frequency, out.failed);
        // The loop goes on with the other series, but the message or the flag already set makes
        // the whole request fail.
        if (values.empty()) {
            if (!out.failed) out.message = "Retrieve Failed For " + name + " .";
            continue;
        }
        if (!have_frequency) {
            // This series sets the frequency for the request: there is one dates line, so later
            // series must share its periods to line up with it.
            have_frequency = true;
            kept_frequency = frequency;
            dates_line =
                WithLineEnd(source.DatesLine(name, options.missing, frequency, out.failed));
        } else if (frequency != kept_frequency) {
            out.message = "Mixed Frequency Data Sending Not Implemented.";
            // Emptying the collected lines skips the shaping below.
            collected.clear();
            dates_line.clear();
            break;
        }
        // Each row is name, TAB, values, CR LF; DropNameColumn relies on the name being the first
        // field.
        collected += name;
        collected += '\t';
        collected += WithLineEnd(values);
    }
    if (!collected.empty()) out.result = ShapeSendData(collected, dates_line, options);
    out.success = !out.failed && !collected.empty() && out.message.empty();
    // A table that lacks one of the requested series is dropped whole, not handed over in part.
    if (!out.success) out.result.clear();
    return out;
}

// ---- the shaping

std::string DropNameColumn(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::string_view line : SplitLines(text)) {
        const std::size_t tab = line.find('\t');
        // A line without a TAB becomes an empty line, so the number of rows stays the same.
        if (tab != std::string_view::npos) out += line.substr(tab + 1);
        out += LineEnd;
    }
    return out;
}

// Rows "A 1 2" and "B 3 4", with TABs between the fields, become "A B", "1 3" and "2 4". An empty
// text stays empty.
std::string TransposeTable(const std::string& text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.empty()) return "";
    std::vector<std::vector<std::string_view>> rows;
    rows.reserve(lines.size());
    for (std::string_view line : lines)
        rows.push_back(SplitTabs(line));
    // The first line gives the number of columns; a shorter line gives empty fields.
    const std::size_t columns = rows.front().size();
    std::string out;
    out.reserve(text.size() + columns * 2);
    // Fields beyond the first line's count are left out.
    for (std::size_t j = 0; j < columns; ++j) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) out += '\t';
            if (j < rows[i].size()) out += rows[i][j];
        }
        out += LineEnd;
    }
    return out;
}

std::string AddDates(const std::string& text, const std::string& dates_line,
                     const send_data_options& options) {
    if (options.down) {
        std::string_view dates = dates_line;
        // Five characters are "NAME" and its TAB, which must go because the rows below have lost
        // their name column. The min keeps remove_prefix within a shorter line.
        if (!options.names) dates.remove_prefix(std::min<std::size_t>(5, dates.size()));
        return std::string(dates) + text;
    }
    std::string_view dates = dates_line;
    // Otherwise the last date would carry the CR LF into the middle of its row.
    if (dates.size() >= 2 && dates.substr(dates.size() - 2) == LineEnd) dates.remove_suffix(2);
    const std::vector<std::string_view> fields = SplitTabs(dates);
    std::string out;
    out.reserve(text.size() + dates_line.size() + 16);
    std::size_t i = 0;
    for (std::string_view line : SplitLines(text)) {
        ++i;
        // Field n (1-based) of the dates line; field 1 is "NAME".
        const std::size_t n = options.names ? i : i + 1;
        // With names, row 1 holds the series names and gets "DATE", and row 2 takes field 2, the
        // first date. Without names, row 1 is already the first period and takes field 2. Rows
        // past the last date get an empty first column.
        if (options.names && i == 1)
            out += "DATE";
        else if (n <= fields.size())
            out += fields[n - 1];
        out += '\t';
        out += line;
        out += LineEnd;
    }
    return out;
}

std::string ShapeSendData(const std::string& data, const std::string& dates_line,
                          const send_data_options& options) {
    // The names must go while they are still the first column; after the transposing they would be
    // the first row. AddDates comes last because it works on the final layout.
    std::string text = options.names ? data : DropNameColumn(data);
    if (!options.down) text = TransposeTable(text);
    if (options.dates) text = AddDates(text, dates_line, options);
    return text;
}

}  // namespace quorin::frontend
