// The correlogram: see correlogram.h.
#include "estim/correlogram.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "estim/text_plot.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/number_text.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"

namespace quorin {

namespace {

// NA and anything beyond it in either direction is missing; a NaN fails both comparisons and so
// counts as missing too.
bool Present(double x) {
    return x < NA && x > -NA;
}

std::string Fixed(double value, int width, int decimals) {
    std::string text;
    bool ok = false;
    FormatRealFixed(width, decimals, text, ok, value);
    return ok ? text : std::string(static_cast<std::size_t>(width), '*');
}

constexpr int ChartRows = 15;
constexpr int ZeroRow = 8;

// The row of a correlation in the chart: 1 for +1, 8 for 0, 15 for -1.
int ChartRow(double value) {
    // The cast cuts the fraction off, so the 8.5 rounds to the nearest row: 0.5 gives 8.5 - 3.5 =
    // 5, and -0.95 gives 15.15, row 15.
    return static_cast<int>(8.5 - 7.0 * value);
}

// The chart: the characters of each row, the gaps between lags filled with "-" on the zero
// line, which runs on to the width of a page.
void PrintCorrelogramChart(const correlogram_values& c) {
    std::array<std::string, ChartRows + 1> rows;
    for (std::int32_t k = 1; k <= c.lags; ++k) {
        const auto K = static_cast<std::size_t>(k);
        // A row grows only as far as its last mark. The * is put after the X of the same lag, so
        // where both fall in one row the * shows.
        auto put = [&](double value, char mark) {
            const int row = ChartRow(value);
            if (row < 1 || row > ChartRows) return;
            std::string& text = rows[static_cast<std::size_t>(row)];
            if (text.size() < K) text.resize(K, ' ');
            text[K - 1] = mark;
        };
        if (c.d != 0.0) put(c.r[K], 'X');
        // A partial outside [-1, 1], or a NaN, fails this test and gets no mark, so ChartRow never
        // casts it to int.
        if (std::fabs(c.p[K]) <= 1.0) put(c.p[K], '*');
    }
    // A lag takes 73 / L characters, mark and gap together: 12 lags give 6 - 1 = 5 fill
    // characters. The min keeps the gap from going negative.
    const int gap = c.lags > 0 ? 73 / std::min(c.lags, 73) - 1 : 0;
    for (int row = 1; row <= ChartRows && BreakFlag.load() == 0; ++row) {
        const char fill = row == ZeroRow ? '-' : ' ';
        const std::string& marks = rows[static_cast<std::size_t>(row)];
        std::string line = "    |";
        for (std::size_t i = 0; i < marks.size(); ++i) {
            line += marks[i];
            if (i + 1 < marks.size()) line.append(static_cast<std::size_t>(gap), fill);
        }
        if (row == ZeroRow) {
            // v is the next free column, so the line is filled to 77 characters: 12 marks with
            // gaps of 5 end at 5 + 12 + 55 = 72 and get 5 more.
            const int v = 6 + static_cast<int>(line.size()) - 5;
            line.append(static_cast<std::size_t>(std::max(78 - v, 0)), '-');
        }
        OutputString(line);
        EndOutputLine();
    }
}

}  // namespace

// The stages build on each other: mean, squares, r, then p and Q from r. Without a present value
// it returns early, with lags set, r and p 0 and both Q still NA.
correlogram_values CorrelogramOf(std::span<const double> x, std::int32_t largest_lag,
                                 std::int32_t periods_per_year) {
    correlogram_values c;
    const std::int32_t n = static_cast<std::int32_t>(x.size());
    c.periods = n;
    // Missing periods count towards the half: 10 periods with 20 lags asked give 5. The clamp
    // turns a negative request into 0 and keeps k inside the arrays.
    c.lags = std::clamp(std::min(largest_lag, n / 2), 0, CorrelogramLagLimit);
    // Two passes over the present values: the mean, then the squares about it, which keeps
    // the digits that sum(x^2) - N m^2 loses for a level far above the spread.
    double sum = 0.0;
    for (double v : x) {
        if (!Present(v)) continue;
        sum += v;
        ++c.present;
    }
    if (c.present == 0) return c;
    const double mean = sum / c.present;
    double d = 0.0;
    for (double v : x)
        if (Present(v)) d += (v - mean) * (v - mean);
    c.d = d;
    for (std::int32_t k = 1; k <= c.lags; ++k) {
        // No spread: r stays 0 rather than becoming 0 / 0.
        if (d == 0.0) continue;
        double s = 0.0;
        for (std::int32_t t = k; t < n; ++t) {
            const double a = x[static_cast<std::size_t>(t)];
            const double b = x[static_cast<std::size_t>(t - k)];
            // d covers every present value, so a missing one acts as if it stood at the mean, and
            // r stays within [-1, 1] but for rounding.
            if (Present(a) && Present(b)) s += (a - mean) * (b - mean);
        }
        c.r[static_cast<std::size_t>(k)] = s / d;
    }
    // Durbin-Levinson: phi[k][j] the partial regression coefficients of order k.
    std::vector<std::array<double, CorrelogramLagLimit + 1>> phi(CorrelogramLagLimit + 1);
    phi[0][0] = 1.0;
    for (std::int32_t k = 1; k <= c.lags; ++k) {
        const auto K = static_cast<std::size_t>(k);
        double numerator = c.r[K];
        double denominator = 1.0;
        // With r1 = 0.5 and r2 = 0.4, order 2 has numerator 0.4 - 0.25 = 0.15 and denominator 1 -
        // 0.25 = 0.75, so p2 = 0.2 and phi[2][1] = 0.5 - 0.2 * 0.5 = 0.4.
        for (std::size_t j = 1; j < K; ++j) {
            numerator -= phi[K - 1][j] * c.r[K - j];
            denominator -= phi[K - 1][j] * c.r[j];
        }
        phi[K][K] = denominator != 0.0 ? numerator / denominator : 0.0;
        for (std::size_t j = 1; j < K; ++j)
            phi[K][j] = phi[K - 1][j] - phi[K][K] * phi[K - 1][K - j];
        c.p[K] = phi[K][K];
    }
    const std::int32_t s = periods_per_year;
    // Code that prints Q must repeat this test, since otherwise both stay NA.
    if (2 * s < c.lags) {
        const double m = c.present;
        double q1 = 0.0, q2 = 0.0;
        for (std::int32_t k = 1; k <= 2 * s; ++k) {
            const double term =
                c.r[static_cast<std::size_t>(k)] * c.r[static_cast<std::size_t>(k)] / (m - k);
            if (k <= s) q1 += term;
            q2 += term;
        }
        c.q_year = m * (m + 2) * q1;
        c.q_two_years = m * (m + 2) * q2;
    }
    return c;
}

void ComputeCorrelogram(const series_type& series, std::int32_t largest_lag, double* result,
                        bool plot, bool table, bool box_pierce, std::int32_t last,
                        std::int32_t first, correlogram_values* out) {
    std::vector<double> x;
    for (std::int64_t t = first; t <= last; ++t) {
        // The zero-based place of period t. A period the series does not hold enters as NA and
        // still counts in the periods that limit the lags.
        const std::int64_t i = t + series.offset - 1;
        x.push_back(i >= 0 && i < series.value_count ? series.values()[i] : NA);
    }
    DrawCorrelogramValues(x, largest_lag, result, plot, table, box_pierce, out);
}

// The figures reach out whatever the flags and the status. The later parts test CommandStatus
// again after the page pause and eject, so a status other than 1 by then skips them, result
// included.
void DrawCorrelogramValues(std::span<const double> x, std::int32_t largest_lag, double* result,
                           bool plot, bool table, bool box_pierce, correlogram_values* out) {
    const correlogram_values c = CorrelogramOf(x, largest_lag, Dates.periods_per_year);
    if (out != nullptr) *out = c;
    if (plot || table || box_pierce) {
        EndOutputLine();
        OutputString(" Correlogram( X ) and Partial correlogram( * )");
        if (box_pierce) OutputString(" for residuals");
        EndOutputLine();
        EndOutputLine();
        if (plot) PrintCorrelogramChart(c);
        if (CommandStatus == 1) PausePage();
        EjectPage();
    }
    const std::int32_t s = Dates.periods_per_year;
    if (box_pierce && CommandStatus == 1 && 2 * s < c.lags) {
        EndOutputLine();
        OutputString(" Modified Box-Pierce statistics");
        OutputString("  Q(");
        OutputInteger(s, 3);
        OutputString(" ) =");
        OutputString(Fixed(c.q_year, 7, 2));
        OutputString("  Q(");
        OutputInteger(2 * s, 3);
        OutputString(" ) =");
        OutputString(Fixed(c.q_two_years, 7, 2));
        EndOutputLine();
    }
    if (table && CommandStatus == 1 && BreakFlag.load() == 0) {
        EndOutputLine();
        for (int i = 0; i < 3; ++i)
            OutputString(" Lag     X        *    ");
        for (std::int32_t k = 1; k <= c.lags; ++k) {
            // Lags 1, 4, 7 and so on open a line; an entry takes 3 + 9 + 9 + 2 = 23 characters,
            // the width of one heading.
            if (k % 3 == 1) EndOutputLine();
            OutputInteger(k, 3);
            OutputString(Fixed(c.r[static_cast<std::size_t>(k)], 9, 3));
            OutputString(Fixed(c.p[static_cast<std::size_t>(k)], 9, 3));
            OutputString("  ");
        }
        EndOutputLine();
    }
    if (result != nullptr && CommandStatus == 1) {
        // Runs to the limit, not to L, so no value from an earlier call survives; places 0 and 37
        // are not written.
        for (std::int32_t k = 1; k <= CorrelogramLagLimit; ++k) {
            const bool inside = k <= c.lags;
            result[k] = inside ? c.r[static_cast<std::size_t>(k)] : 0.0;
            result[CorrelogramLagLimit + 1 + k] = inside ? c.p[static_cast<std::size_t>(k)] : 0.0;
        }
    }
}

}  // namespace quorin

namespace quorin {

// first and last stand in other places than in ComputeCorrelogram and share a type with
// largest_lag, so a swapped call still compiles.
void DrawCorrelogram(const series_type& series, std::int32_t largest_lag, std::int32_t first,
                     double* result, bool plot, bool table, bool box_pierce, std::int32_t last) {
    ComputeCorrelogram(series, largest_lag, result, plot, table, box_pierce, last, first);
}

}  // namespace quorin
