// ANALYSE: the statistics, the correlation matrix and the correlogram of each expression
// (drawn by the estimation library's correlogram), and the matrices they are saved as.
#include "datacmd/analyse_command.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "banks/object_bodies.h"
#include "banks/series_store.h"
#include "banks/targets.h"
#include "estim/correlogram.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/evaluator.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/object_lists.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

namespace quorin {

// Computes descriptive statistics, correlograms and a correlation matrix for a list of expressions
// over the session's sample. RunAnalyseCommand drives it: it reads the options and expressions,
// loads and evaluates the series into pool slots, then describes each item in turn. Each item
// leaves its window of values and its result rows in one analyse_results, from which the
// correlations and the saved matrices are made once all items have passed. CommandStatus is the
// shared error state: a value other than 1 ends the command, so it is tested after steps that can
// fail. AnalyseOptions holds the command's switches and is read directly by the helpers.
analyse_options_type AnalyseOptions;

void DefineAnalyseOptions(settings_request_type& request) {
    analyse_options_type& o = AnalyseOptions;
    SettingBool(request, MakeKey8("MATRIX"), o.MATRIX, false);
    // A LAG of 0 turns off both the correlogram and the ACF and PACF matrices. The bound here is a
    // fixed one; RunAnalyseCommand also holds LAG against the sample length once the periods are
    // known.
    SettingInteger(request, MakeKey8("LAG"), o.LAG, 0, 0, MaxAnalyseLag);
    SettingBool(request, MakeKey8("SAVESTAT"), o.SAVESTAT, false);
    SettingBool(request, MakeKey8("SAVEACF"), o.SAVEACF, false);
}

namespace {

// NA is the upper bound of real data, so anything at or above it counts as missing. A NaN fails
// the comparison too and is treated as missing.
bool Present(double v) {
    return v < NA;
}

}  // namespace

// Takes count, sum and extremes in one pass and the deviation in a second. Positions are 0-based
// indexes into the span, not periods. With no value present the extremes stay at their starting
// values -NA and NA, so a caller must look at present first.
series_statistics DescribeValues(std::span<const double> values) {
    series_statistics s;
    double sum = 0.0;
    s.maximum = -NA;
    s.minimum = NA;
    // From the last period back, so that a later extreme is kept when an earlier one ties.
    for (std::size_t i = values.size(); i-- > 0;) {
        const double x = values[i];
        if (!Present(x)) continue;
        ++s.present;
        sum += x;
        // The comparison is strict, which together with the backward walk decides ties: in 5, 9, 9
        // the index 2 is met first and the equal value at index 1 does not replace it.
        if (x > s.maximum) {
            s.maximum = x;
            s.maximum_at = static_cast<std::int32_t>(i);
        }
        if (x < s.minimum) {
            s.minimum = x;
            s.minimum_at = static_cast<std::int32_t>(i);
        }
    }
    if (s.present == 0) return s;
    s.mean = sum / s.present;
    // The second pass about the mean: the squares of deviations lose nothing to the level.
    double squares = 0.0;
    double correction = 0.0;
    for (double x : values) {
        if (!Present(x)) continue;
        const double d = x - s.mean;
        squares += d * d;
        correction += d;
    }
    // The deviations' own sum corrects the rounding of the mean.
    const double w = squares - correction * correction / s.present;
    // The divisor is present - 1. For 2, 4, 6 the mean is 4, the squares sum to 8 and the result
    // is sqrt(8 / 2) = 2. A single value, or a sum that rounding leaves at or below zero, gives 0
    // instead of a division by zero or a NaN.
    s.deviation = s.present > 1 && w > 0.0 ? std::sqrt(w / (s.present - 1)) : 0.0;
    return s;
}

// Fills packed with the lower triangle row by row, 0-based: the element at row r, column c sits at
// c + r * (r + 1) / 2, so row 2, column 1 is element 4. The columns must have equal length.
void CorrelateColumns(const std::vector<std::span<const double>>& columns,
                      std::vector<double>& packed, std::int32_t& used,
                      std::vector<bool>& constant) {
    const std::size_t n = columns.size();
    const std::size_t rows = n == 0 ? 0 : columns[0].size();
    assert(std::all_of(columns.begin(), columns.end(),
                       [rows](const auto& c) { return c.size() == rows; }));
    // A period counts only when every column has a value there, so all the pairs rest on the same
    // periods. With gaps, the means below can therefore differ from those DescribeValues gives for
    // the same series.
    std::vector<bool> complete(rows, true);
    for (std::size_t t = 0; t < rows; ++t)
        for (const auto& c : columns)
            if (!Present(c[t])) complete[t] = false;
    used = static_cast<std::int32_t>(std::count(complete.begin(), complete.end(), true));
    std::vector<double> mean(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t t = 0; t < rows; ++t)
            if (complete[t]) mean[i] += columns[i][t];
        // With no complete period the means stay 0, the cross-products stay 0 and each column ends
        // up marked constant.
        if (used > 0) mean[i] /= used;
    }
    // Cross-products of deviations from the means, lower triangle with diagonal.
    packed.assign(n * (n + 1) / 2, 0.0);
    for (std::size_t t = 0; t < rows; ++t) {
        if (!complete[t]) continue;
        for (std::size_t r = 0; r < n; ++r) {
            const double dr = columns[r][t] - mean[r];
            for (std::size_t c = 0; c <= r; ++c)
                packed[c + r * (r + 1) / 2] += dr * (columns[c][t] - mean[c]);
        }
    }
    constant.assign(n, false);
    std::vector<double> scale(n, 0.0);
    // The scales are taken from the diagonal in a loop of their own, because the next loop
    // overwrites the diagonal with correlations while later rows still need them.
    for (std::size_t i = 0; i < n; ++i) {
        const double s = packed[i + i * (i + 1) / 2];
        scale[i] = s > 0.0 ? std::sqrt(s) : 0.0;
        // The limit applies to the root of the summed squared deviations, not to the standard
        // deviation, and does not adapt to the level of the series.
        constant[i] = scale[i] <= 1e-6;
    }
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c <= r; ++c) {
            double& v = packed[c + r * (r + 1) / 2];
            // A constant column gets 0 throughout, its own diagonal included, which avoids
            // dividing by a scale of zero. For the other columns the diagonal comes out as 1, up
            // to rounding.
            v = constant[r] || constant[c] ? 0.0 : v / (scale[r] * scale[c]);
        }
    }
}

namespace {

// One expression of the list. A slot of 0 means that no pool series is held yet, and the clean-up
// in RunAnalyseCommand relies on that.
struct analyse_item {
    expr_node_type* code = nullptr;
    std::string text;
    int slot = 0;
};

std::string Fixed(double x, int width, int places) {
    std::string field;
    bool ok = false;
    FormatRealFixed(width, places, field, ok, x);
    // When the fixed form reports that it failed, the automatic form is used with the same width,
    // so that columns stay aligned.
    if (!ok) FormatRealAuto(width, field, ok, x);
    return field;
}

// The values of a pool series over first..last, NA outside what it holds.
std::vector<double> WindowValues(int slot, std::int32_t first, std::int32_t last) {
    std::vector<double> values;
    const series_type* record = SeriesRecord(slot);
    for (std::int32_t t = first; t <= last; ++t) {
        double v = NA;
        // Periods and the series' own storage have different origins: offset turns period t into a
        // 1-based position, and the - 1 makes it an index. The range test must come first, since
        // outside it the index would not point at held values.
        if (record != nullptr && t >= record->first_held && t <= record->last_held)
            v = record->values()[t + record->offset - 1];
        values.push_back(v);
    }
    return values;
}

// Prints the lower triangle in blocks of as many columns as the page takes. With 3 places a field
// is 8 wide, so a page width of 80 gives (80 - 2) / 8 = 9 columns, and 12 items are printed as
// columns 1 to 9 and then 10 to 12.
void PrintCorrelations(const std::vector<double>& packed, std::int32_t n, std::int32_t used) {
    const int places = std::clamp<int>(Output.settings.PLACES, 0, 15);
    const int field = places + 5;
    const int per_block = std::max(1, (Output.settings.PAGE_WID - 2) / field);
    for (int from = 1; from <= n; from += per_block) {
        const int to = std::min<int>(n, from + per_block - 1);
        EndOutputLine();
        // Every block is headed by the number of periods it was computed over.
        ReportMessage("ANALCC");
        std::string count = std::to_string(used);
        // Pads the count on the left to four characters, so 25 gets two blanks; a longer count is
        // printed whole.
        count.insert(
            0, static_cast<std::size_t>(std::max<int>(0, 4 - static_cast<int>(count.size()))), ' ');
        OutputString(count);
        ReportMessage("ANALCC");
        EndOutputLine();
        OutputRepeat(' ', std::max(0, 3 - field / 2));
        for (int c = from; c <= to; ++c)
            OutputInteger(c, field);
        EndOutputLine();
        // Rows start at the block's first column, because the rows above it have nothing in these
        // columns of the lower triangle.
        for (int r = from; r <= n; ++r) {
            OutputChar(' ');
            OutputInteger(r, 2);
            // Rows and columns are 1-based here, so the packed index is c + r * (r - 1) / 2 - 1:
            // row 3, column 2 is element 4, the same one CorrelateColumns stores for its row 2,
            // column 1.
            for (int c = from; c <= std::min(r, to); ++c)
                OutputString(Fixed(packed[static_cast<std::size_t>(c + r * (r - 1) / 2 - 1)], field,
                                   places));
            EndOutputLine();
        }
    }
}

}  // namespace

namespace {

// The TARGET expressions with their texts; false when one failed to compile.
bool ReadAnalyseItems(std::vector<analyse_item>& items) {
    do {
        analyse_item item;
        text_type quoted = nullptr;
        {
            ExpressionTextRecorder recorder;
            ReadExpressionOption(MakeKey8("TARGET"), item.code, quoted, 0, 0);
            // The text has to be taken while the recorder still exists; the block gives each
            // expression a recorder of its own.
            item.text = recorder.Text();
        }
        if (CommandStatus != 1 || item.code == nullptr) return false;
        // The item is moved from here, so its fields must not be read after this line. MoreItems
        // is then given the count with this item included.
        items.push_back(std::move(item));
    } while (MoreItems(MakeKey8("LIST"), static_cast<int>(items.size()), MaxAnalyseItems) == 0);
    return true;
}

// The item's number or indent, its text, its sample and its mean, deviation and extremes.
void PrintItemStatistics(int number, const analyse_item& item, const series_statistics& s,
                         std::int32_t first, std::int32_t last, int places) {
    EndOutputLine();
    // The number is shown only with MATRIX, where it identifies the item's row and column in the
    // printed correlations.
    if (AnalyseOptions.MATRIX) {
        OutputInteger(number, 3);
        OutputChar(' ');
    } else {
        OutputRepeat(' ', 4);
    }
    OutputString(item.text);
    EndOutputLine();
    // The third argument is the number of missing periods: 20 periods with 18 values present give
    // 2.
    ReportSample(first, last, last - first + 1 - s.present, false);
    ReportMessage("ANALMMM");
    OutputString(Fixed(s.mean, 10, places));
    ReportMessage("ANALMMM");
    OutputString(Fixed(s.deviation, 10, places));
    ReportMessage("ANALMMM");
    OutputString(Fixed(s.maximum, 10, places));
    ReportMessage("ANALMMM");
    // The position is 0-based from the start of the sample, so first = 101 and maximum_at = 4
    // stand for period 105.
    OutputPeriod(first + s.maximum_at, true);
    ReportMessage("ANALMMM");
    OutputString(Fixed(s.minimum, 10, places));
    ReportMessage("ANALMMM");
    OutputPeriod(first + s.minimum_at, true);
    EndOutputLine();
}

// What the items leave for the matrices: their windows, a STATS row each and, with
// SAVEACF, a row of LAG autocorrelations and partial ones each.
struct analyse_results {
    std::vector<double> stats;
    std::vector<double> acf;
    std::vector<double> pacf;
    // Work area shared by the items; DescribeItem clears it before each use.
    std::vector<double> result = std::vector<double>(CorrelogramResultSize, 0.0);
    // Kept until all items are described, since CorrelateItems builds spans over these vectors and
    // needs them alive and unchanged.
    std::vector<std::vector<double>> windows;
};

// One item's statistics and correlogram; false (NODATA) when it has fewer than two values.
bool DescribeItem(int i, const analyse_item& item, std::int32_t first, std::int32_t last,
                  bool save_acf, analyse_results& r) {
    const int places = std::clamp<int>(Output.settings.PLACES, 0, 15);
    const auto lags = static_cast<std::size_t>(AnalyseOptions.LAG);
    r.windows.push_back(WindowValues(item.slot, first, last));
    const series_statistics s = DescribeValues(r.windows.back());
    if (s.present <= 1) {
        ReportCommandError("NODATA");
        OutputString(item.text);
        EndOutputLine();
        return false;
    }
    PrintItemStatistics(i + 1, item, s, first, last, places);
    const std::int32_t periods = last - first + 1;
    if (AnalyseOptions.SAVESTAT) {
        // The order of these eight values is the column order of STATS. Positions are saved
        // 1-based within the sample, so a maximum_at of 4 is saved as 5, while the printed output
        // shows the period itself.
        const double row[] = {s.mean,
                              s.deviation,
                              s.maximum,
                              static_cast<double>(s.maximum_at + 1),
                              s.minimum,
                              static_cast<double>(s.minimum_at + 1),
                              static_cast<double>(s.present),
                              static_cast<double>(periods)};
        r.stats.insert(r.stats.end(), std::begin(row), std::end(row));
    }
    // Without this, an item that gets no correlogram would save the autocorrelations of the item
    // before it.
    std::fill(r.result.begin(), r.result.end(), 0.0);
    // The correlogram is drawn only for a series without gaps in the sample. An item with a
    // missing period still adds its rows below, filled with zeros, so that row numbers in ACF and
    // PACF keep matching item numbers.
    if (AnalyseOptions.LAG >= 2 && s.present == periods) {
        EndOutputLine();
        EjectPage();
        DrawCorrelogram(*SeriesRecord(item.slot), AnalyseOptions.LAG, first,
                        save_acf ? r.result.data() : nullptr, true, true, false, last);
        EjectPage();
    }
    if (save_acf) {
        // The autocorrelations start at element 1 and the partial ones at CorrelogramLagLimit + 2.
        // With LAG 4 the first copy takes elements 1 to 4 of the work area.
        r.acf.insert(r.acf.end(), r.result.begin() + 1, r.result.begin() + 1 + lags);
        r.pacf.insert(r.pacf.end(), r.result.begin() + CorrelogramLagLimit + 2,
                      r.result.begin() + CorrelogramLagLimit + 2 + lags);
    }
    return true;
}

// The correlations of the items' windows: a warning for each constant one, the matrix
// printed and saved as asked; false when fewer than 3 rows are complete or the save fails.
bool CorrelateItems(const std::vector<std::vector<double>>& windows, target_node* save, bool mute) {
    const int n = static_cast<int>(windows.size());
    std::vector<std::span<const double>> columns;
    for (const auto& w : windows)
        columns.emplace_back(w);
    std::vector<double> packed;
    std::int32_t used = 0;
    std::vector<bool> constant;
    CorrelateColumns(columns, packed, used, constant);
    if (used < 3) {
        ReportCommandError("MANYMISS");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!constant[static_cast<std::size_t>(i)]) continue;
        // A constant item is only a warning: it is named by its number, its correlations are 0 and
        // the command goes on.
        ReportMessage("WARNING");
        OutputInteger(i + 1, 0);
        EndOutputLine();
    }
    if (AnalyseOptions.MATRIX && !mute) PrintCorrelations(packed, n, used);
    if (save != nullptr) {
        LocateTarget(*save);
        // LocateTarget can fail, so the matrix is written only if the status is still 1; the test
        // after it catches a failure of either step.
        if (CommandStatus == 1) WriteSymmetricMatrix(*save, "", n, packed);
        if (CommandStatus != 1) return false;
    }
    return true;
}

// Expects rows * columns values, one item's row after another: in STATS the second item's mean is
// element 8. The copy goes by the length of values, so a longer vector would run past the slot
// that was asked for.
void WriteResultMatrix(const char* name, std::int32_t rows, std::int32_t columns,
                       const std::vector<double>& values) {
    // An earlier failed save makes the later ones do nothing, so the caller can write STATS, ACF
    // and PACF in a row without testing in between.
    if (CommandStatus != 1) return;
    int slot = 0;
    FindMatrixSlot(slot, rows, columns);
    if (CommandStatus != 1) return;
    series_type& matrix = *SeriesRecord(slot);
    matrix.use_stamp = SeriesPool.use_stamp;
    std::copy(values.begin(), values.end(), matrix.values());
    WriteWorkMatrix(MakeName16(name), rows, columns, slot);
}

}  // namespace

void RunAnalyseCommand() {
    const scoped_restore<analyse_options_type> options(AnalyseOptions);
    ParseCommandOptions();
    text_type heading = nullptr;
    ReadTextOption(MakeKey8("HEADING"), heading);
    std::vector<analyse_item> items;
    if (!ReadAnalyseItems(items)) return;
    if (CommandStatus != 1) return;
    object_name_type save_name;
    ReadObjectNameOption(MakeKey8("SAVE"), save_name, false);
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    target_node* save = nullptr;
    // The target is registered before any series is loaded, so one that is refused ends the
    // command early.
    if (!IsBlankName(save_name.name)) {
        AddTarget(save_name.bank, save_name.name, save_name.version, save, false, false,
                  ObjectTypeMatrix);
        if (CommandStatus != 1) return;
    }

    std::int32_t first = Settings.session.first_period;
    std::int32_t last = Settings.session.last_period;
    LoadCommandSeries(first, last, IntersectionRange);
    if (CommandStatus != 1) return;
    // The sample must be longer than twice LAG: 20 periods allow LAG 9 but not 10. An empty sample
    // also fails here, even with LAG 0, so at least one period is certain afterwards. The 64-bit
    // arithmetic keeps the period difference from overflowing.
    if (2 * std::int64_t{AnalyseOptions.LAG} >= std::int64_t{last} - first + 1) {
        ReportCommandError("LONGLAG");
        return;
    }
    if (SeriesPool.MixedFrequency != 0 ||
        SeriesPool.CommandFrequency != Settings.session.frequency_code) {
        ReportCommandError("MIXFREQ");
        return;
    }
    // Gives the pool series back on every way out from here on. It is declared before the
    // evaluation so that a failure halfway releases the items already evaluated, and after items
    // so that it runs while the list still exists.
    struct release_items {
        std::vector<analyse_item>& items;
        ~release_items() {
            for (const analyse_item& item : items)
                if (item.slot != 0) ReleaseExprSeries(item.code, item.slot);
        }
    } release{items};
    for (analyse_item& item : items) {
        std::int32_t frequency = 0;
        EvaluateToPool(item.code, item.slot, first, frequency, last);
        if (CommandStatus != 1) return;
    }
    const bool mute = Output.settings.MUTE;
    if (!mute) {
        EjectPage();
        if (heading != nullptr) {
            OutputText(0, heading);
            EndOutputLine();
        }
    }

    const int n = static_cast<int>(items.size());
    const bool save_acf = AnalyseOptions.SAVEACF && AnalyseOptions.LAG > 0;
    analyse_results results;
    for (int i = 0; i < n && CommandStatus == 1; ++i)
        if (!DescribeItem(i, items[static_cast<std::size_t>(i)], first, last, save_acf, results))
            return;
    if (CommandStatus != 1) return;
    // Correlations need at least two items and a use for them, printed or saved. They come before
    // the other matrices, so a failure here leaves STATS, ACF and PACF unwritten.
    if (n >= 2 && (save != nullptr || AnalyseOptions.MATRIX) &&
        !CorrelateItems(results.windows, save, mute))
        return;
    if (AnalyseOptions.SAVESTAT) WriteResultMatrix("STATS", n, 8, results.stats);
    if (save_acf) {
        WriteResultMatrix("ACF", n, AnalyseOptions.LAG, results.acf);
        WriteResultMatrix("PACF", n, AnalyseOptions.LAG, results.pacf);
    }
}

}  // namespace quorin
