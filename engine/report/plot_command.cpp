// PLOT and SCATTER: reading the commands, choosing periods and scales, placing the points.
#include "report/plot_command.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "estim/text_plot.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/session.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

namespace {

// Draws character plots of series over the session's periods: one command sets several expressions
// against time, the other sets one expression against a second. Both read the command to its end
// before loading any series, evaluate each expression into a pool slot, find the range of its
// values, draw the frame and then place points through a scale and an origin. The frame has to
// come first, because the positions of the points are built on the left and bottom it leaves. A
// CommandStatus other than 1 makes a command return early, and the element list then releases the
// slots already filled.
struct plot_element {
    expr_node_type* code = nullptr;
    std::string caption;
    char symbol = '*';
    int slot = 0;
};

// Releases the pool series of the elements when the command ends, however it ends.
struct plot_elements {
    std::vector<plot_element> items;
    plot_elements() = default;
    // A copy would release the same pool slots a second time, so the list cannot be copied.
    plot_elements(const plot_elements&) = delete;
    plot_elements& operator=(const plot_elements&) = delete;
    ~plot_elements() {
        for (const plot_element& e : items)
            if (e.slot != 0) ReleaseExprSeries(e.code, e.slot);
    }
};

std::string TextOf(text_type text) {
    return text == nullptr ? std::string() : TextToString(text);
}

// An expression option and its caption: the quoted text after it, else its own text.
bool ReadPlotExpression(const Key8& key, plot_element& e) {
    text_type quoted = nullptr;
    {
        // The recorder lives in its own block, so the caption is taken from the expression just
        // read and from no later option.
        ExpressionTextRecorder recorder;
        ReadExpressionOption(key, e.code, quoted, 0, 0);
        e.caption = recorder.Text();
    }
    if (CommandStatus != 1 || e.code == nullptr) return false;
    // A quoted text replaces the recorded one even when it is empty, because only null means that
    // none was given.
    if (quoted != nullptr) e.caption = TextOf(quoted);
    return true;
}

double ValueAt(int slot, std::int32_t period) {
    const series_type* record = SeriesRecord(slot);
    if (record == nullptr || period < record->first_data || period > record->last_data) return NA;
    // The pool numbers values from 1 after the offset, hence the - 1. The range test above must
    // come first, as the index itself is not checked.
    return record->values()[period + record->offset - 1];
}

bool Present(double v) {
    // A NaN fails this comparison and so counts as missing, like NA itself.
    return std::fabs(v) < NA;
}

// The series of the command loaded over one frequency, the session's; false after an error.
bool LoadPlotSeries(std::int32_t& first, std::int32_t& last) {
    first = Settings.session.first_period;
    last = Settings.session.last_period;
    LoadCommandSeries(first, last, UnionRange);
    if (CommandStatus != 1) return false;
    // Points are placed by counting session periods, so a series of another frequency would land
    // in the wrong columns.
    if (SeriesPool.MixedFrequency != 0 ||
        SeriesPool.CommandFrequency != Settings.session.frequency_code) {
        ReportCommandError("MIXFREQ");
        return false;
    }
    return true;
}

// A row or column for a value on a scale, or none when it would leave the canvas: far values
// are judged before they are turned into positions.
bool Position(double value, double scale, double origin, int& at) {
    // Positions fall as values rise, which suits rows counted from the top. For columns the caller
    // passes the value negated.
    const double p = origin - std::round(value * scale);
    // The test is made on the double, because converting a value outside the range of int is
    // undefined. It is only a coarse limit; callers check rows and columns against the frame
    // afterwards.
    if (!std::isfinite(p) || p < 1 || p > PlotColumns) return false;
    at = static_cast<int>(p);
    return true;
}

void PutPoint(int row, int column, char symbol) {
    if (row < 1 || row > PlotCommandRows || column < 1 || column > PlotColumns) return;
    int c = column;
    PutPlotChar(symbol, row, c);
}

// Low and high of the present values; 0..0 when there are none.
void ValueRange(int slot, std::int32_t first, std::int32_t last, double& low, double& high,
                bool& any) {
    // The flag any carries over between calls, so calling this for several slots gives one common
    // range. The caller starts it as false with low and high at 0.
    for (std::int32_t t = first; t <= last; ++t) {
        const double v = ValueAt(slot, t);
        if (!Present(v)) continue;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
}

int OutputWidth() {
    return std::clamp(Output.settings.WIDTH, 0, 20);
}

int OutputPlaces() {
    return std::clamp(Output.settings.PLACES, 0, 10);
}

// The scale per row or column of a value span over count positions.
double ScaleOf(int count, double low, double high) {
    // With 24 rows and values from 0 to 46 this gives 23 / 46 = 0.5 rows per unit. A flat series
    // gets 0, which avoids the division and puts all its points on one row.
    return high > low ? (count - 1) / (high - low) : 0.0;
}

}  // namespace

void RunPlotOne() {
    ParseCommandOptions();
    text_type heading_text = nullptr;
    ReadTextOption(MakeKey8("HEADING"), heading_text);
    std::string heading = TextOf(heading_text);
    plot_elements elements;
    for (;;) {
        plot_element e;
        if (!ReadPlotExpression(MakeKey8("ELEMENT"), e)) return;
        static constexpr char Symbols[] = {'*', '+', 'x', 'o', '.'};
        // The default symbol goes by the element's place: '*' for the first, '+' for the second.
        // The index is the count before this element is added.
        ReadCharOption(MakeKey8("SYMBOL"), e.symbol, Symbols[elements.items.size()]);
        if (CommandStatus != 1) return;
        elements.items.push_back(e);
        const int count = static_cast<int>(elements.items.size());
        if (MoreItems(MakeKey8("TARGETS"), count, MaxPlotElements) == 0) continue;
        if (CommandStatus != 1) return;
        bool another = false;
        ReadYesNoOption(MakeKey8("SERIES"), another, false);
        if (CommandStatus != 1) return;
        if (!another) break;
        if (count >= MaxPlotElements) {
            ReportCommandError("TOOMANY");
            return;
        }
    }
    text_type axis_text = nullptr;
    ReadTextOption(MakeKey8("AXIS"), axis_text);
    text_type footing_text = nullptr;
    ReadTextOption(MakeKey8("FOOTING"), footing_text);
    bool suppress = false;
    ReadYesNoOption(MakeKey8("SUPPRESS"), suppress, false);
    ExpectEndOfCommand();
    // One check covers the options read since the loop, and nothing has been loaded up to here.
    if (CommandStatus != 1) return;
    const std::string axis = TextOf(axis_text);
    std::string footing = TextOf(footing_text);

    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!LoadPlotSeries(first, last)) return;
    // The number of periods that fit beside the value labels: a label width of 10 and no axis text
    // give 74 - 10 + 1 = 65.
    const int n = std::max(1, 74 - OutputWidth() + (axis.empty() ? 1 : 0));
    // Only the latest n periods are kept. The subtraction is done in 64 bits so that it cannot
    // overflow for a very low last period.
    first = std::max<std::int64_t>(first, std::int64_t{last} - n + 1);
    for (plot_element& e : elements.items) {
        std::int32_t frequency = 0;
        EvaluateToPool(e.code, e.slot, first, frequency, last);
        if (CommandStatus != 1) return;
    }

    // A single element without a heading lends its caption to the heading and gets no legend,
    // whatever SUPPRESS says.
    if (elements.items.size() == 1 && heading.empty()) {
        heading = elements.items.front().caption;
    } else if (!suppress) {
        std::string legend;
        int line_length = 0;
        for (const plot_element& e : elements.items) {
            const std::string entry = std::string(1, e.symbol) + " " + e.caption + "   ";
            // A backslash starts a new text line. With n at 65, two entries of 35 characters would
            // need 70, so the second begins a line of its own; an entry longer than n still goes
            // in whole.
            if (line_length > 0 && line_length + static_cast<int>(entry.size()) > n) {
                legend += '\\';
                line_length = 0;
            }
            legend += entry;
            line_length += static_cast<int>(entry.size());
        }
        while (!legend.empty() && legend.back() == ' ')
            legend.pop_back();
        footing = footing.empty() ? legend : legend + "\\" + footing;
    }

    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (const plot_element& e : elements.items)
        ValueRange(e.slot, first, last, low, high, any);
    int left = 0;
    int bottom = 0;
    int rows = PlotCommandRows;
    InitTextPlot();
    DrawPlotFrame(heading, axis, footing, 1, left, bottom, high, low, OutputPlaces(), OutputWidth(),
                  rows);
    if (CommandStatus != 1) return;
    const std::int32_t periods = last - first + 1;
    // Periods are spread over the free columns: with left at 12, 20 periods get (77 - 12) / 20 = 3
    // columns each. More periods than columns still give a step of 1.
    const int step = std::max(1, (77 - left) / std::max(periods, 1));
    DrawPlotTimeAxis(left, step, last, first, bottom);
    // Points fill the rows above the bottom rule, the lowest value on the row just above it.
    const double c = ScaleOf(rows, low, high);
    // Adding round(low * c) makes the lowest value cancel out to row bottom - 1. With low 0, c 0.5
    // and bottom 25, the value 46 goes to row 24 - 23 = 1.
    const double origin = bottom - 1 + std::round(low * c);
    for (const plot_element& e : elements.items) {
        for (std::int32_t t = first; t <= last; ++t) {
            const double v = ValueAt(e.slot, t);
            int row = 0;
            if (!Present(v) || !Position(v, c, origin, row)) continue;
            // Rows from bottom - rows to bottom - 1 belong to the points; anything else would
            // write over the frame.
            if (row >= bottom || row < bottom - rows) continue;
            PutPoint(row, left + 1 + step * (t - first), e.symbol);
        }
    }
    ShowPlotCanvas(PlotCommandRows, PlotColumns, true);
}

void RunScatterOne() {
    ParseCommandOptions();
    text_type heading_text = nullptr;
    ReadTextOption(MakeKey8("HEADING"), heading_text);
    const std::string heading = TextOf(heading_text);
    plot_elements elements;
    // Places 0 and 1 are fixed for the vertical and the horizontal expression; the optional split
    // expression follows as place 2.
    elements.items.resize(2);
    if (!ReadPlotExpression(MakeKey8("VERTAXIS"), elements.items[0])) return;
    if (!ReadPlotExpression(MakeKey8("HORIAXIS"), elements.items[1])) return;
    bool showing = false;
    ReadYesNoOption(MakeKey8("SHOWING"), showing, false);
    if (CommandStatus != 1) return;
    if (showing) {
        elements.items.emplace_back();
        if (!ReadPlotExpression(MakeKey8("SPLIT"), elements.items[2])) return;
    }
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;

    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!LoadPlotSeries(first, last)) return;
    for (plot_element& e : elements.items) {
        std::int32_t frequency = 0;
        EvaluateToPool(e.code, e.slot, first, frequency, last);
        if (CommandStatus != 1) return;
    }
    // These references hold because the list does not grow after this point.
    const plot_element& vertical = elements.items[0];
    const plot_element& horizontal = elements.items[1];
    double vlow = 0.0, vhigh = 0.0, hlow = 0.0, hhigh = 0.0;
    bool vany = false, hany = false;
    ValueRange(vertical.slot, first, last, vlow, vhigh, vany);
    ValueRange(horizontal.slot, first, last, hlow, hhigh, hany);

    int left = 0;
    int bottom = 0;
    // Each caption line beyond the first under the horizontal axis costs a row: a caption of two
    // lines leaves 23.
    int rows = PlotCommandRows + 1 - CountTextLines(horizontal.caption);
    InitTextPlot();
    DrawPlotFrame(heading, vertical.caption, "", 1, left, bottom, vhigh, vlow, OutputPlaces(),
                  OutputWidth(), rows);
    if (CommandStatus != 1) return;
    const int width = std::max(1, 76 - left);
    double hstep = 0.0;
    // This has to run before the labels and the column scale, since both use hlow as it stands
    // afterwards, and the labels also need hstep.
    ChoosePlotScale(width, hlow, hstep, hhigh);
    if (OutputWidth() > 0) {
        // Marks stand a label width and two columns apart, so that neighbouring labels do not
        // touch; a width of 10 gives one every 12 columns. A width of 0 leaves the marks out.
        for (int column = left; column <= PlotColumns; column += OutputWidth() + 2) {
            int at = column;
            PutPlotChar('+', bottom, at);
            PutPlotNumber(bottom + 1, column - OutputWidth() / 2, OutputWidth(), 0, OutputPlaces(),
                          hlow + (column - left) * hstep);
        }
    }
    PutPlotTextLines(horizontal.caption, bottom + 3, left, true, PlotColumns);
    const double cv = ScaleOf(rows, vlow, vhigh);
    const double ch = ScaleOf(width, hlow, hhigh);
    const double row_origin = std::round(vlow * cv) + bottom - 1;
    const double column_origin = left - std::round(hlow * ch) + 1;
    for (std::int32_t t = first; t <= last; ++t) {
        const double v = ValueAt(vertical.slot, t);
        const double h = ValueAt(horizontal.slot, t);
        if (!Present(v) || !Present(h)) continue;
        int row = 0;
        int column = 0;
        // The negated h turns the falling positions of Position into columns that grow to the
        // right: the lowest value comes out at left + 1.
        if (!Position(v, cv, row_origin, row) || !Position(-h, ch, column_origin, column)) continue;
        if (row >= bottom || row < bottom - rows || column <= left || column > PlotColumns)
            continue;
        char symbol = '*';
        if (showing) {
            const double s = ValueAt(elements.items[2].slot, t);
            // The sign of the split expression picks the symbol, and a period where it is missing
            // shows 'M' instead of being dropped.
            symbol = !Present(s) ? 'M' : s > 0 ? '+' : s == 0 ? '0' : '-';
        }
        PutPoint(row, column, symbol);
    }
    ShowPlotCanvas(PlotCommandRows, PlotColumns, true);
}

}  // namespace quorin
