// TABULATE: reading the command, composing the cell names, computing the cells and laying
// out the one page.
#include "report/tabulate_command.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "datacmd/series_conversion.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "report/page_image.h"

namespace quorin {

// Prints a grid of series values with one row and one column per list item. RunTabulateOne reads
// the command into a tabulate_command_type, registers a series target for each row and column pair
// and for the deflator, loads them in one call, then computes and prints. Targets must exist
// before the load, because LoadedSeries later finds each record through its target's pool slot.
// One value_plan, made from the session range, fixes the value lines that the deflator factors and
// the cells share. An error ends the run before the page is written, since LayOut builds the whole
// image first.
tabulate_options_type TabulateOptions;

void DefineTabulateOptions(settings_request_type& request) {
    tabulate_options_type& o = TabulateOptions;
    // MARGIN fixes the caption area: captions end at column MARGIN + 3, the bar stands at MARGIN +
    // 4 and the first value column starts at MARGIN + 5.
    SettingInteger(request, MakeKey8("MARGIN"), o.MARGIN, 20, 10, 50);
    SettingBool(request, MakeKey8("SPAN"), o.SPAN, false);
}

namespace {

// Applies to the rows and to the columns separately.
constexpr int MaxTabulateLines = 25;
constexpr int MaxCellLines = 10;
// Limits the parts written in the command; a missing row or column part is still added beyond it.
constexpr int MaxNameParts = 5;

enum PartKind : std::uint8_t { PartLiteral, PartRow, PartColumn };

// The text counts only for a literal part; CellName takes the text of a row or column part from
// the line being composed.
struct name_part {
    PartKind kind = PartLiteral;
    std::string text;
};

// One item of the row or the column list. Rows leave width, places, position and group_end unused.
struct tabulate_line {
    std::string subhead;
    std::string caption;
    // Goes into the cell's series name, and is printed as the caption when there is none.
    std::string name;
    int width = 12;
    int places = 2;
    int position = 0;   // columns: the first column
    int group_end = 0;  // columns with a subheading: the last column of the group
};

struct tabulate_command_type {
    std::string heading;
    std::string footing;
    std::vector<name_part> pattern;
    std::vector<tabulate_line> rows;
    std::vector<tabulate_line> columns;
    period_date_type base_date;
    bool based = false;
    Name16 deflator = MakeName16("");
    // The cell of row r and column k is at r * columns.size() + k; LayOut relies on RunTabulateOne
    // filling it in that order.
    std::vector<target_node*> cells;  // row by row
    target_node* deflator_target = nullptr;
    int table_width = 0;
    tabulate_options_type settings;  // the class settings as the command's options left them
};

std::string TextOf(text_type text) {
    return text == nullptr ? std::string() : TextToString(text);
}

std::string NameText(const Name16& name) {
    std::string s(name.data(), name.size());
    // A name using all 16 characters has no blank, so find gives npos and the minimum keeps the
    // full length.
    return s.substr(0, std::min(s.find(' '), s.size()));
}

// A name option: a word, or a number taken by its characters; empty when absent.
std::string ReadNameOrNumber(const Key8& key) {
    bool found = false;
    SeekOption(key, KindSet({TokWord, TokInteger}), found);
    if (!found) return {};
    std::string name;
    if (tokenBuffer.kind == TokWord)
        name = NameText(tokenBuffer.word);
    else if (tokenBuffer.kind == TokInteger)
        name = std::to_string(tokenBuffer.integer);
    else
        return {};
    // Marks the token as used, so that the readers that follow do not meet it again.
    tokenBuffer.kind = TokNone;
    return name.substr(0, 16);
}

// Reads parts joined by slashes, where the words ROWS and COLS stand for the row's and the
// column's name. Whichever is not mentioned is added at the end, so the pattern depends on both:
// X/COLS becomes X, COLS, ROWS, and no CELLNAME at all becomes ROWS, COLS.
bool ReadCellName(tabulate_command_type& c) {
    bool found = false;
    SeekOption(MakeKey8("CELLNAME"), KindSet({TokWord, TokInteger}), found);
    bool rows = false;
    bool columns = false;
    while (found && CommandStatus == 1) {
        name_part part;
        if (tokenBuffer.kind == TokWord) {
            part.text = NameText(tokenBuffer.word);
            if (part.text == "ROWS") part.kind = PartRow;
            if (part.text == "COLS") part.kind = PartColumn;
        } else if (tokenBuffer.kind == TokInteger) {
            part.text = std::to_string(tokenBuffer.integer);
        } else {
            break;
        }
        tokenBuffer.kind = TokNone;
        // ROWS and COLS may each appear once; literal parts may repeat.
        if ((part.kind == PartRow && rows) || (part.kind == PartColumn && columns)) {
            ReportCommandError("BADSPEC");
            return false;
        }
        rows = rows || part.kind == PartRow;
        columns = columns || part.kind == PartColumn;
        if (static_cast<int>(c.pattern.size()) == MaxNameParts) {
            ReportCommandError("TOOMANY");
            return false;
        }
        c.pattern.push_back(part);
        bool slash = false;
        AcceptSymbol('/', slash);
        if (!slash) break;
        EnsureToken();
        found = tokenBuffer.kind == TokWord || tokenBuffer.kind == TokInteger;
    }
    if (CommandStatus != 1) return false;
    if (!rows) c.pattern.push_back({PartRow, {}});
    if (!columns) c.pattern.push_back({PartColumn, {}});
    return true;
}

// The items of the row or the column list; false after an error.
bool ReadLines(std::vector<tabulate_line>& lines, bool columns) {
    // Each pass reads one item in a fixed order: subheading, name, caption and, for columns, width
    // and places. The loop is left only by a return.
    for (;;) {
        tabulate_line line;
        text_type subhead = nullptr;
        ReadTextOptionByPlace(MakeKey8(columns ? "COLSUBH" : "ROWSUBH"), subhead);
        line.subhead = TextOf(subhead);
        line.name = ReadNameOrNumber(MakeKey8(columns ? "COLNAME" : "ROWNAME"));
        if (CommandStatus != 1) return false;
        // Every item needs a name, because the cell's series name is composed from it; a caption
        // cannot take its place.
        if (line.name.empty()) {
            ReportCommandError("NOSUFFIX");
            return false;
        }
        text_type caption = nullptr;
        ReadTextOptionByPlace(MakeKey8("CAPTION"), caption);
        line.caption = TextOf(caption);
        if (columns) {
            // The default follows the general output width plus its gap, held within the option's
            // own limits: a width of 9 and a gap of 2 give 11, while a sum of 24 gives 20.
            ReadIntegerOption(MakeKey8("WIDTH"), line.width,
                              std::clamp(Output.settings.WIDTH + Output.settings.GAP, 5, 20), 5,
                              20);
            ReadIntegerOption(MakeKey8("PLACES"), line.places,
                              std::clamp(Output.settings.PLACES, 0, 10), 0, 10);
        }
        if (CommandStatus != 1) return false;
        lines.push_back(line);
        const int count = static_cast<int>(lines.size());
        bool comma = false;
        AcceptSymbol(',', comma);
        if (CommandStatus != 1) return false;
        // A comma announces another item; without one, the LIST option can still do so.
        if (!comma) {
            bool another = false;
            ReadYesNoOption(MakeKey8("LIST"), another, false);
            if (CommandStatus != 1) return false;
            if (!another) return true;
        }
        // Tested only once another item is announced, so a list of exactly 25 passes and the
        // announcement of a 26th fails.
        if (count >= MaxTabulateLines) {
            ReportCommandError("TOOMANY");
            return false;
        }
    }
}

bool ReadTabulateCommand(tabulate_command_type& c) {
    ParseCommandOptions();
    // Copied after the options are parsed, so the layout sees this command's MARGIN and SPAN.
    c.settings = TabulateOptions;
    text_type heading = nullptr;
    ReadTextOptionByPlace(MakeKey8("HEADING"), heading);
    c.heading = TextOf(heading);
    if (!ReadCellName(c)) return false;
    if (!ReadLines(c.rows, false)) return false;
    if (!ReadLines(c.columns, true)) return false;
    text_type footing = nullptr;
    ReadTextOption(MakeKey8("FOOTING"), footing);
    c.footing = TextOf(footing);
    // The date as written: a year or a quarter stands for all its days.
    bool based = false;
    ReadDateValue(MakeKey8("BASEDATE"), c.base_date, based);
    // A date without a year counts as no base date.
    c.based = based && c.base_date.year != 0;
    ReadName16Option(MakeKey8("DEFLATOR"), c.deflator, false);
    ExpectEndOfCommand();
    return CommandStatus == 1;
}

// Each part gives its first character and then its characters up to a blank; 15 at most.
std::string CellName(const std::vector<name_part>& pattern, const std::string& row,
                     const std::string& column) {
    std::string name;
    for (const name_part& part : pattern) {
        const std::string& text = part.kind == PartRow      ? row
                                  : part.kind == PartColumn ? column
                                                            : part.text;
        if (text.empty()) continue;
        // The first character is taken as it is and the search for a blank starts after it. For
        // the text "AB CD" the blank is at 2, so one more character follows and the part gives
        // "AB". Row SALES and column 90 under the default pattern give SALES90.
        name += text[0];
        const std::size_t blank = text.find(' ', 1);
        name += text.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    }
    return name.substr(0, 15);
}

// Only registers the name; the data arrive with LoadCommandSeries. Callers check CommandStatus
// before they go on.
target_node* AddSeriesTarget(const std::string& name) {
    target_node* node = nullptr;
    AddTarget(BlankName16, MakeName16(name), BlankName16, node, true, false, ObjectTypeSeries);
    return node;
}

// Columns advance by their own width and a separator; groups run to the column before the
// next subheading.
void PlaceColumns(tabulate_command_type& c) {
    // With MARGIN 20 and two columns of width 12, the columns start at 25 and 38, and the table
    // width becomes 50, which is the place of the right-hand bar.
    int position = c.settings.MARGIN + 5;
    for (tabulate_line& column : c.columns) {
        column.position = position;
        position += column.width + 1;
    }
    c.table_width = position - 1;
    // With three columns of width 12 starting at 25, 38 and 51 and a subheading on the first
    // alone, its group ends at 51 + 12 - 1 = 62. The value is also computed for columns without a
    // subheading, where LayOut does not use it.
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
        std::size_t j = i;
        while (j + 1 < c.columns.size() && c.columns[j + 1].subhead.empty())
            ++j;
        c.columns[i].group_end = c.columns[j].position + c.columns[j].width - 1;
    }
}

// Gives null for a target that was not found, has no record or has an empty data range. LayOut
// then leaves the cell blank, while DeflatorFactors reports an error.
const series_type* LoadedSeries(const target_node* target) {
    if (target == nullptr || target->found == 0) return nullptr;
    const series_type* record = SeriesRecord(target->pool_slot);
    return record != nullptr && record->first_data <= record->last_data ? record : nullptr;
}

double ValueAt(const series_type& s, std::int32_t period) {
    if (period < s.first_data || period > s.last_data) return NA;
    // The offset turns a period into a position counted from 1, hence the - 1: with offset 0,
    // period 1 is the first element. The range test above must come first, as it keeps the index
    // within the data.
    return s.values()[period + s.offset - 1];
}

// The periods and the method shared by all cells. A base_last below base_first means that there is
// no base period.
struct value_plan {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t base_first = 0;
    std::int32_t base_last = 0;
    std::uint8_t method = CollapseEMPTY;
    bool span = false;
    std::vector<std::pair<std::int32_t, std::int32_t>> years;  // periods of each value line
    int lines = 0;
};

// The periods of each value line: one for the whole range, a year each, or a period each.
bool PlanLines(value_plan& p) {
    if (p.span) {
        p.years.push_back({p.first, p.last});
    } else if (p.method != CollapseEMPTY) {
        std::int32_t start = p.first;
        for (std::int32_t t = p.first; t <= p.last; ++t) {
            period_date_type date;
            period_date_type next;
            PeriodToDate(t, true, date);
            PeriodToDate(t + 1, true, next);
            // A line closes at the last period, where the next period falls in another year, or at
            // every period of annual data. Quarters from the third of one year to the second of
            // the next give two lines of two quarters, so years at the ends may be partial.
            if (t == p.last || next.year != date.year ||
                Settings.session.frequency_kind == FreqANNUAL) {
                p.years.push_back({start, t});
                start = t + 1;
                // One line over the limit is enough to raise BIGCELL below, so a long range is not
                // walked to its end.
                if (static_cast<int>(p.years.size()) > MaxCellLines) break;
            }
        }
    } else {
        for (std::int32_t t = p.first; t <= p.last && p.years.size() <= MaxCellLines; ++t)
            p.years.push_back({t, t});
    }
    p.lines = static_cast<int>(p.years.size());
    if (p.lines > MaxCellLines) {
        ReportCommandError("BIGCELL");
        return false;
    }
    // Reached when the range is empty, with first after last; a span always gives one line.
    if (p.lines == 0) {
        ReportCommandError("NODATA");
        return false;
    }
    return true;
}

double Summary(const series_type& s, const value_plan& p, std::int32_t from, std::int32_t to) {
    // Without a collapse method each value line is a single period, so its from and to are equal
    // and the value is taken directly.
    if (!p.span && p.method == CollapseEMPTY) return ValueAt(s, from);
    return SummarizeSeries(s, p.method, from, to, s.first_data, s.last_data);
}

// (number of base periods) / the summary over them; missing when that is near 0 or huge.
double BaseFactor(const series_type& s, const value_plan& p) {
    const double sum =
        SummarizeSeries(s, p.method, p.base_first, p.base_last, s.first_data, s.last_data);
    // Written as a negated range test so that a NaN also ends as missing.
    if (!(std::fabs(sum) >= 1e-8 && std::fabs(sum) <= 1e8)) return NA;
    // Four base periods with a summary of 200 give 4 / 200 = 0.02.
    return static_cast<double>(p.base_last - p.base_first + 1) / sum;
}

// Fills one multiplier per value line, which CellValues applies to every cell. Without a deflator
// they all stay 1.0, so the cells need no special case.
bool DeflatorFactors(const tabulate_command_type& c, const value_plan& p,
                     std::vector<double>& factors) {
    factors.assign(static_cast<std::size_t>(p.lines), 1.0);
    if (c.deflator_target == nullptr) return true;
    const series_type* d = LoadedSeries(c.deflator_target);
    // The deflator must cover the whole table range, while a cell's own series may fall short and
    // show missing values.
    if (d == nullptr || d->first_data > p.first || d->last_data < p.last) {
        ReportCommandError("DEFLATE1");
        return false;
    }
    for (std::int32_t t = p.first; t <= p.last; ++t) {
        // A value of NA's size or more counts as missing; a single one within the range stops the
        // command.
        if (std::fabs(ValueAt(*d, t)) >= NA) {
            ReportCommandError("DEFLATE2");
            return false;
        }
    }
    const double base = c.based ? BaseFactor(*d, p) : 1.0;
    for (int k = 0; k < p.lines; ++k) {
        const auto [from, to] = p.years[static_cast<std::size_t>(k)];
        const double v = Summary(*d, p, from, to);
        // Keeps the division below away from zero.
        if (std::fabs(v) <= 1e-8) {
            ReportCommandError("DEFLATE3");
            return false;
        }
        // The inverse of the deflator's value: 125 without a base gives 0.008, so a cell value of
        // 250 prints as 2.
        factors[static_cast<std::size_t>(k)] = 1.0 / (v * base);
    }
    return true;
}

// The values of one cell's value lines, missing where the series gives none.
std::vector<double> CellValues(const series_type& s, const value_plan& p,
                               const std::vector<double>& deflators) {
    // Rebasing needs both a base period and a collapse method; single-period lines keep their
    // level.
    const double base =
        p.base_last >= p.base_first && p.method != CollapseEMPTY ? BaseFactor(s, p) : 1.0;
    std::vector<double> values;
    for (int k = 0; k < p.lines; ++k) {
        const auto [from, to] = p.years[static_cast<std::size_t>(k)];
        double x = Summary(s, p, from, to);
        // A missing value must not be scaled, or it could pass for a number, so the test is
        // repeated before the second multiplication.
        if (std::fabs(x) < NA) {
            x = std::fabs(base) < NA ? x * base : NA;
            if (std::fabs(x) < NA) x *= deflators[static_cast<std::size_t>(k)];
        }
        values.push_back(x);
    }
    return values;
}

std::string_view MissingText() {
    // The view points into the output settings and stays valid only while they do.
    return std::string_view(Output.settings.NC.data(), Output.settings.NC.size());
}

// The variable line is the next free line throughout, and each block moves it on by the number of
// lines PutText reports. The vertical bars and the footing come last, since they need the final
// line.
void LayOut(tabulate_command_type& c, const value_plan& p, const std::vector<double>& deflators) {
    page_image image;
    const int width = c.table_width;
    const int depth = std::clamp(Output.settings.PAGE_DEP, 1, PageImageLines);
    const int margin = c.settings.MARGIN;
    const bool grid = Output.settings.GRID;
    const bool dots = Output.settings.DOTS;
    const int footing_lines = image.PutText(c.footing, 0, 1, width, true, false);
    int line = 1;
    // The heading may take all but ten lines of the page, and at least one.
    line += image.PutText(c.heading, line, 1, width, true, false, std::max(depth - 10, 1));
    if (grid) image.Rule(line, 1, width);
    // The line is passed with or without a grid, so both layouts keep the same spacing here.
    const int box_top = ++line;
    int tallest = 0;
    for (const tabulate_line& column : c.columns)
        if (!column.subhead.empty())
            tallest = std::max(tallest, image.PutText(column.subhead, line, column.position,
                                                      column.group_end, true, false, 5));
    // The tallest subheading moves all columns down together; without subheadings nothing is
    // added.
    line += tallest;
    if (grid && tallest > 0) image.Rule(line++, 1, width);
    tallest = 1;
    for (const tabulate_line& column : c.columns) {
        // A name standing in for a caption may also use the separator column after it, one more
        // than a caption gets.
        const int used = column.caption.empty()
                             ? image.PutText(column.name, line, column.position,
                                             column.position + column.width, true, false, 5)
                             : image.PutText(column.caption, line, column.position,
                                             column.position + column.width - 1, true, false, 5);
        tallest = std::max(tallest, used);
    }
    line += tallest;
    if (grid) image.Rule(line, 1, width);
    ++line;
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
        const tabulate_line& row = c.rows[r];
        // Leaves a blank line between rows. A later row with a subheading moves on once more, and
        // a grid draws its rule on the line between.
        if (r > 0) ++line;
        if (!row.subhead.empty()) {
            if (r > 0) {
                if (grid) image.Rule(line, 1, width);
                ++line;
            }
            line += image.PutText(row.subhead, line, 2, margin + 3, false, dots, 5);
        }
        const int caption_lines =
            row.caption.empty() ? image.PutText(row.name, line, 5, margin + 3, false, dots, 1)
                                : image.PutText(row.caption, line, 4, margin + 3, false, dots, 5);
        line += std::max(caption_lines, 1) - 1;
        if (line + p.lines - 1 + footing_lines > depth - 5) {
            ReportCommandError("MANYROW");
            return;
        }
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            const tabulate_line& column = c.columns[k];
            const series_type* s = LoadedSeries(c.cells[r * c.columns.size() + k]);
            // A series without data leaves its cell blank, and the other cells go on.
            if (s == nullptr) continue;
            const std::vector<double> values = CellValues(*s, p, deflators);
            for (int v = 0; v < p.lines; ++v)
                image.PutValue(line + v, column.position - Output.settings.GAP, column.width,
                               column.places, values[static_cast<std::size_t>(v)], MissingText());
        }
        line += p.lines;
    }
    if (grid) {
        image.Rule(line, 1, width);
        image.Bar(1, box_top, line - 1);
        image.Bar(margin + 4, box_top, line - 1);
        image.Bar(width, box_top, line - 1);
        // Inner bars stand only before columns that start a subheading group, in the separator
        // column to their left. The first column is left out because the margin bar already stands
        // there.
        for (std::size_t k = 1; k < c.columns.size(); ++k)
            if (!c.columns[k].subhead.empty())
                image.Bar(c.columns[k].position - 1, box_top, line - 1);
    }
    int last = line;
    // The footing is printed only if all its lines fit within the depth; last then takes in its
    // lines.
    if (line + 1 + footing_lines - 1 <= depth)
        last = line + image.PutText(c.footing, line + 1, 1, width, true, false);
    WritePageImage(image, last, width, false);
}

}  // namespace

void RunTabulateOne() {
    // Puts the class settings back on every return, so options given in this command do not carry
    // over to the next.
    const scoped_restore<tabulate_options_type> restore(TabulateOptions);
    // SPAN may change the collapse method for this command only.
    const scoped_restore<std::uint8_t> restore_collapse(Dates.calendar.COLLAPSE);
    tabulate_command_type c;
    if (!ReadTabulateCommand(c)) return;
    // A span is one summary over the whole range, so it needs a method; a method already set is
    // kept.
    if (c.settings.SPAN && Dates.calendar.COLLAPSE == CollapseEMPTY)
        Dates.calendar.COLLAPSE = CollapseAVERAGE;
    PlaceColumns(c);
    // Checked before any series is requested, so a table that is too wide costs no loading.
    if (c.table_width > PageImageColumns) {
        ReportCommandError("TAB2WIDE");
        return;
    }
    for (const tabulate_line& row : c.rows)
        for (const tabulate_line& column : c.columns) {
            c.cells.push_back(AddSeriesTarget(CellName(c.pattern, row.name, column.name)));
            if (CommandStatus != 1) return;
        }
    if (!IsBlankName(c.deflator)) c.deflator_target = AddSeriesTarget(NameText(c.deflator));
    if (CommandStatus != 1) return;

    value_plan p;
    // Taken before the session range is widened below, so the base periods do not become value
    // lines.
    p.first = Settings.session.first_period;
    p.last = Settings.session.last_period;
    p.method = Dates.calendar.COLLAPSE;
    p.span = c.settings.SPAN;
    // The range 1 to 0 is empty, which CellValues reads as no base.
    p.base_first = 1;
    p.base_last = 0;
    if (c.based) {
        period_date_type start = c.base_date;
        period_date_type end = c.base_date;
        // The two copies are completed to opposite ends, so a base date giving only a year covers
        // four periods of quarterly data.
        CompleteDate(start, true);
        CompleteDate(end, false);
        p.base_first = DateToPeriod(start, true);
        p.base_last = DateToPeriod(end, false);
    }
    {
        // The series are loaded over the base periods as well.
        const scoped_restore<std::int32_t> session_first(Settings.session.first_period);
        const scoped_restore<std::int32_t> session_last(Settings.session.last_period);
        if (c.based) {
            Settings.session.first_period = std::min(p.first, p.base_first);
            Settings.session.last_period = std::max(p.last, p.base_last);
        }
        std::int32_t first = Settings.session.first_period;
        std::int32_t last = Settings.session.last_period;
        LoadCommandSeries(first, last, UnionRange);
    }
    if (CommandStatus != 1) return;
    if (!PlanLines(p)) return;
    std::vector<double> deflators;
    if (!DeflatorFactors(c, p, deflators)) return;
    LayOut(c, p, deflators);
}

}  // namespace quorin
