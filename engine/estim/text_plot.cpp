// The character plot canvas.
#include "estim/text_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"
#include "kernel/word_tables.h"

namespace quorin {

// Draws text, numbers, borders and axes as characters on one shared canvas, then prints it row by
// row. InitTextPlot has to run first, because it blanks the canvas and fills the steps from which
// ChoosePlotScale picks. DrawPlotFrame clears the area, places the texts, chooses the scale and
// hands back the left column, bottom row and value range that a caller needs to plot points and to
// call DrawPlotTimeAxis. Single characters go through Put, which takes 1-based positions and drops
// those off the canvas, so drawing code need not clip. Printing does not clear the canvas.
text_plot_type TextPlot;

namespace {

bool Inside(int row, int column) {
    return row >= 1 && row <= PlotRows && column >= 1 && column <= PlotColumns;
}

// The subtraction of 1 turns 1-based positions into array indexes, so the Inside test must come
// first: row 0 would otherwise wrap to a huge unsigned index.
void Put(int row, int column, char c) {
    if (Inside(row, column))
        TextPlot.canvas[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
            c;
}

// The pieces of a text between its backslashes.
template <class Action>
void ForEachLine(std::string_view text, Action action) {
    // An empty text still gives one empty piece, and a backslash at the end gives a further empty
    // piece after it.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\\', start);
        action(text.substr(start,
                           end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return;
        // After a final backslash start equals the text size, which substr accepts, so the last
        // piece is empty and the loop ends.
        start = end + 1;
    }
}

// Without a backslash find returns npos, the largest size, so the minimum falls back to the whole
// text.
std::string_view FirstLine(std::string_view text) {
    return text.substr(0, std::min(text.find('\\'), text.size()));
}

// The length of the first width places of a row without its trailing blanks, taken eight
// places at a time while they are all blank.
std::size_t ShownLength(const char* row, std::size_t width) {
    // Eight blank characters in one word; all bytes are equal, so the comparison holds in either
    // byte order.
    constexpr std::uint64_t Blanks = 0x2020202020202020;
    std::size_t end = width;
    while (end >= 8) {
        std::uint64_t eight = 0;
        // The copy avoids an alignment requirement, since row + end - 8 can be any address.
        std::memcpy(&eight, row + end - 8, 8);
        if (eight != Blanks) break;
        end -= 8;
    }
    // Finishes one character at a time: a blank row of width 38 drops to 6 in blocks of eight, and
    // this loop takes the rest to 0.
    while (end > 0 && row[end - 1] == ' ')
        --end;
    return end;
}

std::string WordText(const Name16& word) {
    return std::string(TrimRightName(word));
}

}  // namespace

void InitTextPlot() {
    // The steps must ascend, because ChoosePlotScale takes the first that is large enough, and
    // must end with 10, because the scaled interval it compares is below 10.
    TextPlot.steps = {1.0, 1.2, 1.6, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0};
    for (auto& row : TextPlot.canvas)
        row.fill(' ');
}

char PlotCharAt(int row, int column) {
    if (!Inside(row, column)) return ' ';
    return TextPlot.canvas[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string PlotRowText(int row) {
    // A row off the canvas reads as a full row of blanks, so callers can cut columns from the
    // result without checking its length.
    if (row < 1 || row > PlotRows) return std::string(PlotColumns, ' ');
    const auto& r = TextPlot.canvas[static_cast<std::size_t>(row - 1)];
    return std::string(r.begin(), r.end());
}

void ClearPlotArea(int first_row, int last_row, int first_column, int last_column) {
    // The bounds are cut to the canvas first, so a rectangle that sticks out clears only its inner
    // part and an inverted one clears nothing.
    const int from = std::max(first_column, 1), to = std::min(last_column, PlotColumns);
    if (from > to) return;
    for (int r = std::max(first_row, 1); r <= std::min(last_row, PlotRows); ++r)
        std::fill_n(TextPlot.canvas[static_cast<std::size_t>(r - 1)].begin() + (from - 1),
                    to - from + 1, ' ');
}

void ShowPlotCanvas(int rows, int width, bool pause) {
    (void)pause;
    // The clamp keeps margin plus width within the line buffer and the row copy within the row.
    width = std::clamp(width, 0, PlotColumns);
    EjectPage();
    // Centres the width on the page and adds one column: width 38 gives (78 - 38) / 2 + 1 = 21
    // blanks.
    const int margin = (PlotColumns - width) / 2 + 1;
    // One line buffer for every row: the margin written once, each row copied after it.
    std::array<char, PlotColumns / 2 + 1 + PlotColumns> line;
    std::fill_n(line.begin(), margin, ' ');
    for (int r = 1; r <= std::min(rows, PlotRows); ++r) {
        // The flag is read before each row, so a break leaves whole lines printed, after the page
        // has already been ejected.
        if (BreakFlag.load() != 0) break;
        // Blanks count only before a character that shows, the margin's too: a blank row is
        // an empty line.
        const char* const row = TextPlot.canvas[static_cast<std::size_t>(r - 1)].data();
        const std::size_t shown = ShownLength(row, static_cast<std::size_t>(width));
        const std::size_t end = shown == 0 ? 0 : static_cast<std::size_t>(margin) + shown;
        std::copy_n(row, shown, line.begin() + margin);
        OutputString(std::string_view(line.data(), end));
        EndOutputLine();
    }
}

int PutPlotTextLines(std::string_view text, int row, int first_column, bool centre,
                     int last_column) {
    const int field = last_column - first_column + 1;
    if (field <= 0) return 0;
    int count = 0;
    int last_row = 0;
    int last_end = first_column - 1;
    ForEachLine(text, [&](std::string_view line) {
        // The body runs before the test, so an empty line still takes a row; a longer line loops
        // once per field width, eight characters in a field of four taking two rows.
        do {
            const std::string_view piece = line.substr(0, static_cast<std::size_t>(field));
            line.remove_prefix(piece.size());
            int start = first_column;
            const int length = static_cast<int>(piece.size());
            // An odd leftover blank goes to the right, since the division rounds down.
            if (centre && length < field) start += (field - length) / 2;
            if (row != 0) {
                for (int i = 0; i < length; ++i)
                    Put(row, start + i, piece[static_cast<std::size_t>(i)]);
                last_row = row;
                last_end = start + length - 1;
                ++row;
            }
            ++count;
        } while (!line.empty());
    });
    // last_end is where the last written piece stopped: "AB" in columns 1 to 6 gets dots in 3 to
    // 6. Row 0 never sets last_row, so counting draws no dots.
    if (last_row != 0 && !centre && Output.settings.DOTS)
        for (int c = last_end + 1; c <= last_column; ++c)
            Put(last_row, c, '.');
    return count;
}

void PutPlotTextBlock(std::string_view text, int& row, int first_column, int last_column) {
    // Without this return an empty text would advance row by one, because PutPlotTextLines counts
    // it as one empty line.
    if (text.empty()) return;
    row += PutPlotTextLines(text, row, first_column, true, last_column);
}

int PutPlotCaption(const Key8& key, int row, int first_column, bool centre, int last_column) {
    // The slot starts at the value that stands for no caption, so a lookup that leaves it
    // unchanged ends in the return of 0 below.
    std::uint8_t slot = TemporaryOptionSlot;
    FindOptionSlot(key, slot);
    if (slot == TemporaryOptionSlot) return 0;
    const text_type help = Keywords.option_slots[slot].help;
    if (help == nullptr) return 0;
    return PutPlotTextLines(TextToString(help), row, first_column, centre, last_column);
}

int PutPlotMessage(const Key8& key, int row, int first_column, std::string_view extra, bool centre,
                   int last_column) {
    bool found = false;
    LoadMessageText(key, ObjectTypeMsg, found);
    if (!found) return 0;
    // The length is bounded by the buffer size, so a text that fills the buffer without a
    // terminator is not read past its end.
    std::string text(CurrentMessage.text, strnlen(CurrentMessage.text, MessageTextSize));
    if (!extra.empty()) {
        text += ' ';
        text += extra;
    }
    return PutPlotTextLines(text, row, first_column, centre, last_column);
}

void PutPlotName(const Name16& name, int row, int first_column, bool centre, int last_column) {
    const int field = last_column - first_column + 1;
    if (field <= 0) return;
    // At most 15 of the name's 16 places are shown, then the field may cut it further.
    std::string_view shown = TrimName(name).substr(0, 15);
    shown = shown.substr(0, static_cast<std::size_t>(field));
    int start = first_column;
    if (centre && static_cast<int>(shown.size()) < field)
        start += (field - static_cast<int>(shown.size())) / 2;
    for (std::size_t i = 0; i < shown.size(); ++i)
        Put(row, start + static_cast<int>(i), shown[i]);
}

void PutPlotObjectName(const target_node& object, int row, int& column) {
    const object_search_port& banks = ObjectSearch();
    // The bank prefix needs a nonzero slot, both lookup functions to be set, and a bank other than
    // the primary one.
    if (object.bank_slot != 0 && banks.primary_bank != nullptr &&
        object.bank_slot != banks.primary_bank() && banks.bank_name != nullptr) {
        PutPlotBytes(TrimName(banks.bank_name(object.bank_slot)), row, column);
        PutPlotChar(':', row, column);
    }
    PutPlotBytes(TrimName(TargetKeyName(object.key)), row, column);
    if (object.version != nullptr) {
        const Name16 version = TargetKeyName(object.version->key);
        if (TrimName(version) != TrimName(TargetVersionOrDefault(BlankName16, object.type))) {
            PutPlotChar('.', row, column);
            PutPlotBytes(TrimName(version), row, column);
        }
    }
    PutPlotChar(' ', row, column);
}

void PutPlotChar(char c, int row, int& column) {
    Put(row, column, c);
    // The column advances even when Put drops the character, so later pieces keep their relative
    // positions.
    ++column;
}

void PutPlotBytes(std::string_view bytes, int row, int& column) {
    for (char c : bytes)
        PutPlotChar(c, row, column);
}

void PutPlotNumber(int row, int column, int width, int back_shift, int decimals, double value) {
    if (width <= 0) return;
    // The field covers start to end whichever form is chosen: column 12 with back_shift 2 and
    // width 6 gives columns 10 to 15.
    const int start = column - back_shift;
    const int end = start + width - 1;
    auto place = [&](std::string_view text) {
        // A text longer than the field keeps its last characters, and a shorter one is placed
        // against the right edge.
        const int length = std::min<int>(static_cast<int>(text.size()), width);
        const std::string_view shown = text.substr(text.size() - static_cast<std::size_t>(length));
        const int from = end - length + 1;
        if (Inside(row, from) && Inside(row, end)) {
            // The whole field on the canvas: one copy.
            std::copy(shown.begin(), shown.end(),
                      TextPlot.canvas[static_cast<std::size_t>(row - 1)].begin() + (from - 1));
            return;
        }
        for (int i = 0; i < length; ++i)
            Put(row, from + i, shown[static_cast<std::size_t>(i)]);
    };
    const double magnitude = std::fabs(value);
    if (magnitude >= NA || std::isnan(value)) {
        const Name16& na = Output.settings.NA;
        int c = end;
        // The NA name is copied from its last place backwards with its blanks skipped, which
        // right-aligns it without measuring its length.
        for (int i = 15; i >= 0 && c >= start; --i) {
            if (na[static_cast<std::size_t>(i)] == ' ') continue;
            Put(row, c--, na[static_cast<std::size_t>(i)]);
        }
        return;
    }
    if (magnitude <= 2147483647.0) {
        int d = std::max(decimals, 0);
        // The places of the rounded integer part, at least one.
        auto whole = static_cast<long long>(std::floor(magnitude + 0.5));
        int n = 1;
        while (whole >= 10) {
            whole /= 10;
            ++n;
        }
        // The sign needs a place of its own; decimals add their digits and the point.
        if (value < 0) ++n;
        if (d > 0) n += d + 1;
        // Decimals are given up one by one until the number fits: 99.99 with two decimals in width
        // 4 rounds to 100 and needs 6 places, then 5, then 3 once the point goes too, and prints
        // as " 100".
        while (n > width && d > 0) {
            --d;
            --n;
            if (d == 0) --n;  // the point goes with the last decimal
        }
        if (n <= width) {
            fixed_text quick;
            // The second formatter is tried only when this one declines; if both do, the number
            // falls through to the exponent form or the asterisks.
            if (FormatRealFixedChars(width, d, quick, value)) {
                place(quick.View());
                return;
            }
            std::string text;
            bool ok = false;
            FormatRealFixed(width, d, text, ok, value);
            if (ok) {
                place(text);
                return;
            }
        }
    }
    if (width > 6 && magnitude >= 1000) {
        std::string text;
        bool ok = false;
        FormatRealExponent(width, text, ok, value);
        if (ok) {
            place(text);
            return;
        }
    }
    // Asterisks fill the whole field, so a value that does not fit cannot be mistaken for a
    // shorter number.
    for (int c = start; c <= end; ++c)
        Put(row, c, '*');
}

void PutPlotDigits(std::int64_t value, int row, int column, int width) {
    if (width <= 0 || value < 0) return;
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) > width)
        digits = digits.substr(digits.size() - static_cast<std::size_t>(width));
    const int start = column + width - static_cast<int>(digits.size());
    for (std::size_t i = 0; i < digits.size(); ++i)
        Put(row, start + static_cast<int>(i), digits[i]);
}

int CountTextLines(std::string_view text) {
    if (text.empty()) return 0;
    // Counts pieces as ForEachLine cuts them, except that an empty text counts 0 here.
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\\'));
}

void ChoosePlotScale(int lines, double& low, double& step, double& high) {
    double hi = high;
    double lo = low;
    const double a = hi == 0 ? 1.0 : std::fabs(hi);
    // A range that is tiny relative to its upper end would give almost no step, so it is stretched
    // to zero: 5..5 becomes 0..5, and a negative constant runs up to 0. The tests read high, which
    // is unchanged, so exactly one branch applies; 0..0 becomes 0..1.
    if ((hi - lo) / a <= 5e-6) {
        if (high < 0) hi = 0;
        if (high == 0) hi = 1;
        if (high > 0) lo = 0;
    }
    const int intervals = std::max(lines - 1, 1);
    const double raw = (hi - lo) / intervals;
    // Scales the raw interval into 1 up to 10 for comparison with the steps: -0.7..-0.05 over 10
    // intervals gives 0.065, so m is 6.5.
    double m = raw;
    if (m > 0) {
        while (m < 1)
            m *= 10;
        while (m >= 10)
            m /= 10;
    } else {
        m = 1;
    }
    double s = TextPlot.steps.back();
    for (double candidate : TextPlot.steps) {
        // The tolerance lets an interval a rounding error above a step still take that step.
        if (m - 0.0001 <= candidate) {
            s = candidate;
            break;
        }
    }
    // Dividing by m restores the power of ten: 0.065 * 8 / 6.5 = 0.08.
    step = raw * s / m;
    if (step <= 0) step = 1;
    const double span = intervals * step;
    // Finds the multiple of step at which the span lies about evenly around the data: 12..31 with
    // step 4 and span 20 gives u = 3.375, so j is 3 and the scale runs 12 to 32.
    const double u = ((hi + lo - span) / step + 1) * 0.5;
    std::int64_t j = static_cast<std::int64_t>(u - 0.0001);
    // The cast rounds towards zero, so negative values need one less to round down: -14.5 becomes
    // -14, then -15.
    if (u < 0) --j;
    // Data that is not negative starts at zero when the span reaches its top, as 0..97 with span
    // 100 does; the last block mirrors this for data at or below zero.
    if (lo >= 0 && span >= hi) {
        low = 0;
    } else {
        low = step * static_cast<double>(j);
    }
    high = low + span;
    if (hi <= 0 && span >= -lo) {
        high = 0;
        low = -span;
    }
}

void DrawPlotHorizontal(int from, int to, int row) {
    for (int c = from; c <= to; ++c)
        Put(row, c, '-');
}

void DrawPlotVertical(int from, int to, int column) {
    for (int r = from; r <= to; ++r)
        Put(r, column, '|');
}

void PutPlotVerticalText(std::string_view text, int& column, int first_row, int height) {
    const std::string_view line =
        FirstLine(text).substr(0, static_cast<std::size_t>(std::max(height, 0)));
    const int start = first_row + (height - static_cast<int>(line.size())) / 2;
    for (std::size_t i = 0; i < line.size(); ++i)
        Put(start + static_cast<int>(i), column, line[i]);
    ++column;
}

void DrawPlotFrame(std::string_view title, std::string_view vertical_caption,
                   std::string_view bottom_text, int column_step, int& left_column, int& bottom_row,
                   double& high, double& low, int decimals, int label_width, int& rows) {
    ClearPlotArea(1, rows, 1, PlotColumns);
    int row = 1;
    if (!title.empty()) row += PutPlotTextLines(title, row, 10, true, PlotColumns);
    // Leaves the border row, two rows for DrawPlotTimeAxis below it, and then the bottom text: 20
    // rows with one text line put the border at 16 and the text at 19.
    bottom_row = rows - CountTextLines(bottom_text) - 3;
    if (bottom_row < row) {
        ReportCommandError("TOOFEW");
        // Only bottom_row has been set here; left_column, rows, high and low keep the caller's
        // values, so the caller must look at the command status before plotting.
        return;
    }
    int column = 1;
    if (!vertical_caption.empty())
        PutPlotVerticalText(vertical_caption, column, row, bottom_row - row);
    // PutPlotVerticalText has moved column on by one if there was a caption: label width 6 then
    // gives 6 + 2 + 1 = 9.
    const int left = label_width + column + 1;
    int right = left + 1 + column_step;
    // Moves the right border by whole steps while it stays within column 78, so column_step must
    // be positive for the loop to end.
    while (right + column_step < 79)
        right += column_step;
    left_column = left;
    DrawPlotHorizontal(left, right, row);
    const int first_plot_row = row + 1;
    const int plot_rows = bottom_row - first_plot_row;
    double step = 0;
    // Each plot row is one step of the scale, so low belongs to the row just above the bottom
    // border and high to the first plot row.
    ChoosePlotScale(plot_rows, low, step, high);
    DrawPlotVertical(first_plot_row, bottom_row - 1, left);
    DrawPlotVertical(first_plot_row, bottom_row - 1, right);
    double value = low;
    for (int r = bottom_row - 1; r >= first_plot_row; --r) {
        // Labels start at the lowest plot row and repeat every fifth: with the border at 16 they
        // fall on rows 15, 10 and 5, and value rises by five steps each time.
        if ((bottom_row - r) % 5 != 1) continue;
        if (label_width > 0) PutPlotNumber(r, column, label_width, 0, decimals, value);
        Put(r, left, '-');
        Put(r, right, '-');
        value += 5 * step;
    }
    DrawPlotHorizontal(left, right, bottom_row);
    if (!bottom_text.empty()) PutPlotTextLines(bottom_text, bottom_row + 3, left, true, right);
    // Done last, because rows means the total height until here.
    rows = plot_rows;
}

void DrawPlotTimeAxis(int first_column, int column_step, std::int32_t last_period,
                      std::int32_t first_period, int row) {
    const std::uint8_t kind = std::min<std::uint8_t>(Settings.session.frequency_kind, 9);
    const int w = FrequencyDateWidths[kind];
    // Far enough left that the first period gets a label whatever the first column is.
    int last_label = -1000;
    int year_mark = first_column;
    int column = first_column + 1;
    for (std::int32_t t = first_period; t <= last_period; ++t, column += column_step) {
        period_date_type date;
        PeriodToDate(t, true, date);
        // A label is drawn only when more than its width has passed since the last labelled
        // column, so narrow steps skip periods instead of overlapping.
        if (column > last_label + w) {
            std::string label;
            switch (kind) {
                case FreqANNUAL:
                    label = std::to_string(1900 + date.year);
                    break;
                case FreqSEMIANNUAL:
                case FreqQUARTERLY:
                    label = std::string(1, FrequencyLetter(kind)) +
                            std::to_string(std::max<int>(date.period, 1) % 10);
                    break;
                case FreqBIMONTHLY:
                case FreqMONTHLY:
                    label = WordText(TableWord(WordTables.months, date.month - 1)).substr(0, 3);
                    break;
                case FreqPERIODIC: {
                    std::string p = std::to_string(date.period % 100);
                    label = std::string(2 - std::min<std::size_t>(p.size(), 2), ' ') + p;
                    break;
                }
                default: {
                    std::string day = std::to_string(date.day);
                    if (day.size() < 2) day.insert(0, 1, ' ');
                    label =
                        WordText(TableWord(WordTables.months, date.month - 1)).substr(0, 3) + day;
                    break;
                }
            }
            int c = column - (w + 1) / 2;
            for (char ch : label)
                Put(row + 1, c++, ch);
            // The mark goes on the border row itself, above its label.
            Put(row, column, '+');
            last_label = column;
        }
        period_date_type next;
        PeriodToDate(t + 1, true, next);
        const bool year_ends = next.year != date.year || t + 1 > last_period;
        // Annual labels already show the year, and a span of four columns or fewer gets none.
        if (year_ends && column > year_mark + 4 && kind != FreqANNUAL) {
            // The field ends two places beyond the middle of the year's columns: a span of 36
            // gives (36 + 4) / 2 = 20.
            const int field = (column - year_mark + column_step + 4) / 2;
            PutPlotDigits(date.year, row + 2, year_mark, field);
            year_mark = column + column_step;
        }
    }
}

void SeriesValueRange(const series_type& series, std::int32_t first, std::int32_t last,
                      double& high, double& low) {
    const double* values = series.values();
    // high and low are only widened, so the caller sets their starting values; periods the series
    // does not hold are left out. The 64-bit counter can pass the largest 32-bit period without
    // overflow.
    for (std::int64_t t = std::max(first, series.first_held); t <= std::min(last, series.last_held);
         ++t) {
        const std::int64_t i = t + series.offset - 1;
        if (i < 0 || i >= series.value_count) continue;
        const double v = values[i];
        // Missing values are far larger than data and would swallow the range if they were
        // compared.
        if (std::fabs(v) >= NA) continue;
        high = std::max(high, v);
        low = std::min(low, v);
    }
}

void FitPlotHook() {}

void PausePage() {}

}  // namespace quorin
