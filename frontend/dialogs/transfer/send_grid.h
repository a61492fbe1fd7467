// The texts of the send series data dialog that need no window: how the retrieved rows are laid
// out as the grid's table, period labels turned into dates, and the two touches a table gets on
// its way out (annual labels shortened, version suffixes stripped). Tables are TAB-separated
// cells, every line ended by CR LF; the shaping shared with the "senddata" service is reused.
#pragma once

#include <string>

namespace quorin::frontend::dialogs {

struct send_layout {
    bool names = true;
    bool dates = true;
    bool format_dates = false;
    bool quotes = false;
    bool names_across = true;  // each series a column; false: each series a row
    int decimals = 2;
    int frequency = 0;  // FREQUENCY_CODE of the data, for formatted dates
};

// The grid text of the retrieved rows (name TAB values, CR LF each). `names_text` is the names
// box: a cell found in it (upper case) is a name and is not number-formatted; nor is "NA".
// `date_line` is "NAME", TAB, the labels, CR LF, as the engine gave it.
std::string LayoutSendGrid(const std::string& rows, const std::string& names_text,
                           const std::string& date_line, const send_layout& layout);

// One cell as a number with `decimals` places ("0.00" for 2), rounded, no thousands separator;
// a text that is no number stays as it is.
std::string FormatSendNumber(const std::string& cell, int decimals);

// TAB-separated period labels (year × 100 + period, or (year − 1900) × 10000 + month × 100 +
// day for dates) as short dates of the locale; a text holding '/' is kept up to its first line
// break; any label that cannot be converted leaves the whole text unchanged.
std::string PeriodLabelsToDates(const std::string& labels, int frequency);

// Annual labels cut to their year: the first line's cells after "NAME" to 4 characters, or the
// 5th and 6th characters of each later line's first cell after "DATE". Other texts unchanged.
std::string ShortenAnnualLabels(const std::string& text);

// Names without their version: the cells of the first line (names across) or the first cell of
// every line (dates across) cut before their '.', a closing quote put back with quotes on.
std::string StripVersionSuffixes(const std::string& text, bool names_across, bool quotes);

}  // namespace quorin::frontend::dialogs
