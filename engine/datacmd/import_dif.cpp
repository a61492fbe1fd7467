// IMPORT of DIF files: the header items, then tuples of typed cells holding names, dates and
// values, the series in columns or in rows. Any breach of the format is the error IMPORT with
// the number of the line where it was found.
#include "datacmd/import_dif.h"

#include <algorithm>
#include <string>
#include <vector>

#include "datacmd/interchange.h"
#include "kernel/command_state.h"
#include "kernel/messages.h"
#include "kernel/output.h"

namespace quorin {

namespace {

// Counts above this are not a table this system can hold.
constexpr std::int64_t MaxDifCount = 100000000;

enum DifCellType : int { CellSpecial = -1, CellNumber = 0, CellString = 1 };

struct dif_cell {
    std::size_t line = 0;  // of its numbers line
    int type = CellSpecial;
    std::string word;  // special cells: BOT or EOD
    std::string text;  // string cells: up to 15 characters, upper-cased
    std::string number_text;
    double value = 0.0;  // numeric cells (NA for NA)
};

class dif_reader {
  public:
    explicit dif_reader(import_state_type& state) : state_(state) {}

    // Reports IMPORT at the current line, or at the line given; always false.
    bool Fail(std::size_t line = 0) {
        if (CommandStatus == 1) {
            ReportCommandError("IMPORT");
            OutputInteger(static_cast<std::int64_t>(line > 0 ? line : state_.next_line), -5);
            EndOutputLine();
        }
        return false;
    }

    void Restart() { state_.next_line = 0; }

    bool Line(std::string& line) {
        if (state_.next_line >= state_.lines.size()) return false;
        line = state_.lines[state_.next_line++];
        return true;
    }

    // A word: its first 8 characters as written; the rest of the line is ignored.
    bool Word(std::string& word) {
        std::string line;
        if (!Line(line)) return Fail();
        std::size_t i = line.find_first_not_of(' ');
        if (i == std::string::npos) return Fail();
        std::size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        word = line.substr(i, std::min<std::size_t>(end - i, 8));
        return true;
    }

    // A numbers line: the one-character type (with its minus), the comma and what follows.
    bool Numbers(int& type, std::string& rest) {
        std::string line;
        if (!Line(line)) return Fail();
        std::size_t i = line.find_first_not_of(' ');
        if (i == std::string::npos) return Fail();
        bool minus = false;
        if (line[i] == '-') {
            minus = true;
            ++i;
        }
        if (i >= line.size()) return Fail();
        const char c = line[i];
        if (i + 1 >= line.size() || line[i + 1] != ',') return Fail();
        type = c >= '0' && c <= '9' ? c - '0' : 99;
        if (minus) type = -type;
        rest = line.substr(i + 2);
        return true;
    }

    // The value of a header item: unsigned digits, then a blank or the end of the line.
    static bool Count(std::string_view rest, std::int64_t& value) {
        std::size_t i = 0;
        value = 0;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            value = value * 10 + (rest[i] - '0');
            if (value > MaxDifCount) return false;
            ++i;
        }
        return i > 0 && (i == rest.size() || rest[i] == ' ');
    }

    // topic, numbers line, string line; a first item that is not TABLE fails at its word.
    bool HeaderItem(std::string& topic, std::int64_t& value, bool first = false) {
        if (!Word(topic)) return false;
        if (first && topic != "TABLE") return Fail();
        int type = 0;
        std::string rest;
        if (!Numbers(type, rest)) return false;
        if (!Count(rest, value) || (first && value != 1)) return Fail();
        std::string skipped;
        if (!Line(skipped)) return Fail();
        return true;
    }

    // Header items from TABLE up to DATA.
    bool Header(std::int64_t& vectors, std::int64_t& tuples) {
        std::string topic;
        std::int64_t value = 0;
        if (!HeaderItem(topic, value, true)) return false;
        vectors = 0;
        tuples = 0;
        for (;;) {
            if (!HeaderItem(topic, value)) return false;
            if (topic == "VECTORS") vectors = value;
            if (topic == "TUPLES") tuples = value;
            if (topic == "DATA") break;
        }
        return true;
    }

    // The number rule: sign, digits, point and digits, exponent of at most 35, then a blank
    // or the end of the line.
    static bool Number(std::string_view rest, std::string& text, double& value) {
        std::size_t i = 0;
        while (i < rest.size() && rest[i] == ' ')
            ++i;
        const std::size_t start = i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
        std::size_t digits = 0;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            ++i;
            ++digits;
        }
        if (i < rest.size() && rest[i] == '.') {
            ++i;
            while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
                ++i;
                ++digits;
            }
        }
        if (digits == 0) return false;
        if (i < rest.size() && (rest[i] == 'E' || rest[i] == 'e')) {
            ++i;
            bool minus = false;
            if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) minus = rest[i++] == '-';
            std::int64_t exponent = 0;
            std::size_t exponent_digits = 0;
            while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
                exponent = std::min<std::int64_t>(exponent * 10 + (rest[i] - '0'), 1000);
                ++i;
                ++exponent_digits;
            }
            if (exponent_digits == 0) return false;
            if (!minus && exponent > 35) return false;
        }
        if (i < rest.size() && rest[i] != ' ') return false;
        text = std::string(rest.substr(start, i - start));
        return DecimalToDouble(text, value);
    }

    bool Cell(dif_cell& cell) {
        cell.line = state_.next_line + 1;
        std::string rest;
        if (!Numbers(cell.type, rest)) return false;
        switch (cell.type) {
            case CellSpecial: {
                if (rest.empty() || rest[0] != '0') return Fail();
                if (!Word(cell.word)) return false;
                return true;
            }
            case CellString: {
                std::string line;
                if (!Line(line)) return Fail();
                std::size_t i = line.find_first_not_of(' ');
                if (i == std::string::npos || line[i] != '"') return Fail();
                ++i;
                while (i < line.size() && line[i] == ' ')
                    ++i;
                const std::size_t close = line.find('"', i);
                if (close == std::string::npos || close == i) return Fail();
                cell.text = line.substr(i, std::min<std::size_t>(close - i, 15));
                for (char& c : cell.text)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                return true;
            }
            case CellNumber: {
                if (!Number(rest, cell.number_text, cell.value)) return Fail();
                std::string indicator;
                if (!Word(indicator)) return false;
                if (indicator == "NA") {
                    cell.value = NA;
                } else if (indicator != "V") {
                    return Fail();
                }
                return true;
            }
            default:
                return Fail();
        }
    }

    bool Special(std::string_view word) {
        dif_cell cell;
        if (!Cell(cell)) return false;
        if (cell.type != CellSpecial || cell.word != word) return Fail();
        return true;
    }

    bool Skip(std::int64_t cells) {
        dif_cell cell;
        for (std::int64_t i = 0; i < cells; ++i)
            if (!Cell(cell)) return false;
        return true;
    }

    bool NumberCell(double& value) {
        dif_cell cell;
        if (!Cell(cell)) return false;
        if (cell.type != CellNumber) return Fail();
        value = cell.value;
        return true;
    }

    bool StringCell(std::string& text) {
        dif_cell cell;
        if (!Cell(cell)) return false;
        if (cell.type != CellString) return Fail();
        text = cell.text;
        return true;
    }

    // A date cell at the place of the period after previous (any period when first).
    bool DateCell(std::int32_t& period, bool first) {
        dif_cell cell;
        if (!Cell(cell)) return false;
        if (cell.type != CellNumber) return Fail();
        std::int32_t p = 0;
        if (!ParseImportDate(cell.number_text, p)) return Fail(cell.line);
        if (!first && p != period + 1) return Fail(cell.line);
        period = p;
        return true;
    }

  private:
    import_state_type& state_;
};

bool IsDateText(std::string_view text) {
    return text.find_first_not_of("0123456789 ") == std::string_view::npos;
}

bool StoreRowSeries(import_state_type& state, const std::string& name, std::vector<double> values) {
    import_series_type series;
    series.name = MakeName16(name);
    series.first = state.first;
    series.last = state.last;
    series.values = std::move(values);
    StoreImportedSeries(state, series);
    return CommandStatus == 1;
}

// The shape of the file: the header counts, whether it opens with a NAME or DATE heading and
// whether the series stand in rows.
struct dif_layout {
    std::int64_t vectors = 0;
    std::int64_t tuples = 0;
    bool heading = false;
    bool rows = false;
};

// Reads the header and the first cells to learn the layout; false after an error.
bool ReadDifLayout(dif_reader& reader, dif_layout& layout) {
    if (!reader.Header(layout.vectors, layout.tuples)) return false;
    if (layout.vectors < 1 || layout.tuples < 1) return reader.Fail();
    if (!reader.Special("BOT")) return false;
    dif_cell first_cell;
    if (!reader.Cell(first_cell)) return false;
    if (first_cell.type != CellString) return reader.Fail();
    layout.heading = first_cell.text == "NAME" || first_cell.text == "DATE";
    if (layout.heading && layout.vectors == 1) return reader.Fail();
    if (layout.vectors > 1) {
        dif_cell second;
        if (!reader.Cell(second)) return false;
        if (second.type == CellNumber) {
            layout.rows = true;
        } else if (second.type == CellString && IsDateText(second.text)) {
            if (layout.heading) return reader.Fail();
            layout.rows = true;
        } else if (second.type != CellString) {
            return reader.Fail();
        }
    }
    return true;
}

// Reads the dates of the heading into file_first..file_last; false after an error.
bool ReadDifDates(dif_reader& reader, import_state_type& state, const dif_layout& layout,
                  std::int32_t& file_first, std::int32_t& file_last) {
    state.next_line = 0;
    std::int64_t v = 0;
    std::int64_t t = 0;
    if (!reader.Header(v, t) || !reader.Special("BOT") || !reader.Skip(1)) return false;
    std::int32_t period = 0;
    if (layout.rows) {
        for (std::int64_t i = 0; i < layout.vectors - 1; ++i) {
            if (!reader.DateCell(period, i == 0)) return false;
            if (i == 0) file_first = period;
        }
        file_last = period;
        return true;
    }
    if (!reader.Skip(layout.vectors - 1)) return false;
    for (std::int64_t i = 0;; ++i) {
        dif_cell cell;
        if (!reader.Cell(cell)) return false;
        if (cell.type != CellSpecial) return reader.Fail();
        if (cell.word == "EOD") return true;
        if (cell.word != "BOT") return reader.Fail();
        if (!reader.DateCell(period, i == 0)) return false;
        if (i == 0) file_first = period;
        file_last = period;
        if (!reader.Skip(layout.vectors - 1)) return false;
    }
}

// Which part of the file's periods is imported: `before` periods are passed over, then
// `in_range` are read.
struct dif_window {
    std::int64_t series_count = 0;
    std::int64_t before = 0;
    std::int64_t in_range = 0;
};

// Series in columns: one tuple of names, then one tuple per period.
void ReadDifColumns(dif_reader& reader, import_state_type& state, const dif_layout& layout,
                    const dif_window& window) {
    if (window.series_count > static_cast<std::int64_t>(MaxTableSeries)) {
        ReportCommandError("BADMAX");
        return;
    }
    if (!reader.Special("BOT")) return;
    if (layout.heading && !reader.Skip(1)) return;
    for (std::int64_t i = 0; i < window.series_count; ++i) {
        std::string name;
        if (!reader.StringCell(name)) return;
        if (!UsableImportName(name, state.next_line)) return;
        if (AllocateImportSeries(state, MakeName16(name)) == nullptr) return;
    }
    for (std::int64_t i = 0; i < window.before; ++i)
        if (!reader.Special("BOT") || !reader.Skip(window.series_count + (layout.heading ? 1 : 0)))
            return;
    for (std::int64_t i = 0; i < window.in_range; ++i) {
        if (!reader.Special("BOT")) return;
        if (layout.heading && !reader.Skip(1)) return;
        for (import_series_type& series : state.table) {
            double value = NA;
            if (!reader.NumberCell(value)) return;
            series.values[static_cast<std::size_t>(i)] = value;
        }
    }
    for (import_series_type& series : state.table) {
        StoreImportedSeries(state, series);
        if (CommandStatus != 1) return;
    }
}

// Series in rows: one tuple per series, its name first.
void ReadDifRows(dif_reader& reader, import_state_type& state, const dif_layout& layout,
                 const dif_window& window) {
    if (layout.heading && (!reader.Special("BOT") || !reader.Skip(layout.vectors))) return;
    const std::int64_t after = (layout.vectors - 1) - window.before - window.in_range;
    for (std::int64_t s = 0; s < window.series_count; ++s) {
        std::string name;
        if (!reader.Special("BOT") || !reader.StringCell(name)) return;
        if (!UsableImportName(name, state.next_line)) return;
        if (!reader.Skip(window.before)) return;
        std::vector<double> values(static_cast<std::size_t>(window.in_range), NA);
        for (double& value : values)
            if (!reader.NumberCell(value)) return;
        if (after > 0 && !reader.Skip(after)) return;
        if (!StoreRowSeries(state, name, std::move(values))) return;
    }
    reader.Special("EOD");
}

}  // namespace

void ImportDif(import_state_type& state) {
    const bool nodate = state.options.NODATE;
    dif_reader reader(state);
    dif_layout layout;
    if (!ReadDifLayout(reader, layout)) return;
    const bool heading = layout.heading;
    const bool rows = layout.rows;

    // The periods of the file.
    dif_window window;
    window.series_count = heading ? (rows ? layout.tuples - 1 : layout.vectors - 1)
                                  : (rows ? layout.tuples : layout.vectors);
    const std::int64_t period_count = rows ? layout.vectors - 1 : layout.tuples - 1;
    std::int32_t file_first = state.first;
    std::int32_t file_last = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{state.first} + period_count - 1, state.last));
    if (heading && !nodate) {
        if (!ReadDifDates(reader, state, layout, file_first, file_last)) return;
    } else if (period_count < 1) {
        reader.Fail();
        return;
    }
    const std::int32_t file_start = file_first;
    state.first = std::max(state.first, file_first);
    state.last = std::min(state.last, file_last);
    if (state.first > state.last) {
        ReportCommandError("BADPER");
        return;
    }
    window.before = std::int64_t{state.first} - file_start;
    window.in_range = std::int64_t{state.last} - state.first + 1;

    reader.Restart();
    if (!reader.Header(layout.vectors, layout.tuples)) return;
    if (rows)
        ReadDifRows(reader, state, layout, window);
    else
        ReadDifColumns(reader, state, layout, window);
}

}  // namespace quorin
