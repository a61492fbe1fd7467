// IMPORT and EXPORT: the options of the three classes of flat-file interchange (DUMP is
// dump_command's) and the shared rules of every format (import range, missing values, names,
// dates and numbers as text). The commands' flow is interchange_command's; the formats
// themselves are the import_* and export_writers units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/engine_types.h"
#include "kernel/file_search.h"

namespace quorin {

struct settings_request_type;

// Positions of the format words, as the choice options hold them.
enum InterchangeFormat : std::uint8_t {
    FormatDIF = 1,
    FormatPRN = 2,
    FormatTSD = 3,
    FormatXOF = 4,
    FormatXNC = 5,
};

struct import_options_type {
    std::uint8_t FORMAT = FormatPRN;
    bool NODATE = false;
    double MISSING = NA;
};

struct export_options_type {
    std::uint8_t FORMAT = FormatPRN;
    bool ROWS = false;
    bool NODATE = false;
    bool NONAME = false;
    double MISSING = NA;
    bool TABS = false;
};

struct dump_options_type {
    bool RESPECT = false;
};

struct interchange_unit_type {
    import_options_type import_options;
    export_options_type export_options;
    dump_options_type dump_options;
};
extern interchange_unit_type Interchange;

// A value at or above NA is missing.
inline bool IsMissingValue(double value) {
    return value >= NA;
}

// A table layout holds at most this many series.
inline constexpr std::size_t MaxTableSeries = 200;
// Columns of a line of the line-based formats; a character beyond is LINELMT.
inline constexpr std::size_t ImportLineLimit = 1000;

void DefineImportOptions(settings_request_type& request);
void DefineExportOptions(settings_request_type& request);
void DefineDumpOptions(settings_request_type& request);
void ResetInterchangeOptions();

// ---- IMPORT ------------------------------------------------------------------------------

// One series being imported: its values over first..last at the session frequency.
struct import_series_type {
    Name16 name = BlankName16;
    Name16 version = BlankName16;  // blank: the session's default series version
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::vector<double> values;
    double& at(std::int32_t period) { return values[static_cast<std::size_t>(period - first)]; }
};

// The state of one IMPORT command. The file is held as its lines (without their ends, a CR
// before LF dropped); next_line counts the lines taken, so that it is the number of the line
// last taken.
struct import_state_type {
    import_options_type options;  // the command's, once it has read them
    std::vector<std::string> lines;
    std::size_t next_line = 0;
    std::int32_t first = 0;  // the import range
    std::int32_t last = 0;
    std::int32_t count = 0;  // series stored
    std::optional<std::string> label;
    std::optional<std::string> source;
    std::vector<import_series_type> table;
};

// Whether a series name read from a file can be stored: a blank name would meet the next
// blank one, and a byte 0 would cut it. IMPNAME with the line number when it cannot.
bool UsableImportName(std::string_view name, std::size_t line);

// Splits a file's bytes into lines; a last line without an end still counts.
std::vector<std::string> SplitImportLines(std::string_view bytes);
// The next line, or false at the end of the file. With limit, a non-blank character after
// column 1000 is LINELMT (false) and the line is cut to 1000 columns.
bool TakeImportLine(import_state_type& state, std::string& line, bool limit);
// The characters of a line from column `column` (1-based), `width` of them, blank beyond
// the line's end.
std::string_view LineField(std::string_view line, std::size_t column, std::size_t width);

// While a block of its own frequency is read the session takes that frequency and the
// import range is converted to it; both are put back when the guard goes.
class block_frequency {
  public:
    explicit block_frequency(import_state_type& state);
    block_frequency(const block_frequency&) = delete;
    block_frequency& operator=(const block_frequency&) = delete;
    ~block_frequency();
    // False after an error.
    bool Switch(std::int32_t frequency_code);

  private:
    import_state_type& state_;
    frequency_state_type frequency_;
    std::int32_t session_first_;
    std::int32_t session_last_;
    std::int32_t first_;
    std::int32_t last_;
};

// Stores one series of an import (every format): name check, MISSING rule, put_series.
void StoreImportedSeries(import_state_type& state, import_series_type& series);
// Takes a series over the import range for a column of a table; BADMAX past 200.
import_series_type* AllocateImportSeries(import_state_type& state, const Name16& name);

// A date text of the session frequency as its period; false when it is not one.
bool ParseImportDate(std::string_view text, std::int32_t& period);
// A number as the formats write it (NA only when na_allowed, as NA); false when invalid.
bool ParseImportReal(std::string_view text, double& value, bool na_allowed);
// The value the decimal text denotes, rounded once to the nearest double; false when the
// text is no number or its magnitude is beyond every double.
bool DecimalToDouble(std::string_view sign_and_digits, double& value);

// ---- EXPORT ------------------------------------------------------------------------------

// The output of one EXPORT: lines gathered and written through the kernel's text writer in
// large pieces; the old file is replaced only by Commit.
struct export_output_type {
    export_output_type() = default;
    export_output_type(const export_output_type&) = delete;
    export_output_type& operator=(const export_output_type&) = delete;
    // Whatever was not committed is given up: the old file stays.
    ~export_output_type() { AbandonTextFile(file); }
    text_file file;
    std::string pending;
    bool failed = false;
    void Put(std::string_view text);
    void Put(char c) { pending.push_back(c); }
    void EndLine() { Put('\n'); }
    void EndDifLine() { Put("\r\n"); }
    void Flush();
};

struct export_state_type {
    export_output_type out;
    const export_options_type* options = nullptr;
    std::int32_t first = 0;  // export range and frequency, saved at the start
    std::int32_t last = 0;
    std::int32_t frequency = 0;
    bool nothing_written = true;
    std::int32_t count = 0;     // series exported
    std::int32_t selected = 0;  // series the command selected
    std::int32_t tuples = 0;    // DIF one series at a time: tuples written
    std::int32_t width = 10;
    std::int32_t places = 2;
    char separator = ' ';
    std::int32_t na_width = 10;
    bool first_series_done = false;
};

// One series being exported, over first..last of the current session frequency.
struct export_series_type {
    Name16 name = BlankName16;
    std::string label;
    std::string source;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::int32_t stored_first = 0;
    std::int32_t stored_last = -1;
    std::int32_t date_stamp = 0;
    std::vector<double> values;
    double at(std::int32_t period) const {
        return values[static_cast<std::size_t>(period - first)];
    }
};

// The export date text of a period of the session frequency.
std::string WriteExportDate(std::int32_t period);
// A PRN value: right-aligned in WIDTH with PLACES decimals (no blanks with TABS); NA in
// double quotes when missing; a value too wide for WIDTH in exponent form (at most 15
// characters), so that nothing present is lost.
std::string PrnValueText(const export_state_type& state, double value);
// A DIF value: fixed with PLACES decimals, no padding.
std::string DifValueText(const export_state_type& state, double value);
// The 15-column exponent form of TSD and XOF: blank or '-', d.dddddd, E, sign, 4 digits.
std::string ExponentField(double value);
// The name without trailing blanks, and up to its first blank.
std::string TrimmedName(const Name16& name);
std::string NameToFirstBlank(const Name16& name);

// Opens the file EXPORT or DUMP writes, once the name is checked as one that may be written
// there; BADDUMP when it cannot be. False after an error.
bool OpenOutputFile(filename& name, text_file& file);

}  // namespace quorin
