// Character charts and autoregressive spectra of the seasonal adjustment printout.
#include "seasonal/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "seasonal/quality_measures.h"
#include "seasonal/seasonality_tests.h"

namespace quorin::seasonal {

namespace {

constexpr int kColumns = 110;
constexpr int kLines = 55;
// Stands for a value that is not there: an index outside the series in SetUpChart, or a year
// without the period in by_period.
constexpr float kEmptyCell = 1.0e10f;

struct FrameCharacters {
    char horizontal, vertical, topLeft, bottomLeft, second;
};

FrameCharacters frame_characters(int charset) {
    // The printout is bytes: the box-drawing characters of code page 437 are written as such.
    if (charset == 0) return {'\xCD', '\xBA', '\xCB', '\xCA', '\xDF'};
    return {'+', 'I', 'I', 'I', '@'};
}

// The drawing surface, addressed from 1 in both directions. It has one column more than kColumns
// because print reads one cell past the right border.
class Grid {
  public:
    Grid() { cells_.fill(' '); }
    // Cells outside the grid are neither drawn nor read: a value far below the scale
    // gives a line past the frame.
    void put(int column, int line, char c) {
        if (inside(column, line)) cells_[index(column, line)] = c;
    }
    char at(int column, int line) const {
        return inside(column, line) ? cells_[index(column, line)] : ' ';
    }

  private:
    static bool inside(int column, int line) {
        return column >= 1 && column <= kColumns + 1 && line >= 1 && line <= kLines;
    }
    static std::size_t index(int column, int line) {
        return static_cast<std::size_t>(line - 1) * (kColumns + 1) +
               static_cast<std::size_t>(column - 1);
    }
    std::array<char, static_cast<std::size_t>(kLines*(kColumns + 1))> cells_{};
};

// Draws one chart into the grid and then prints it. It keeps references to the run and the chart
// data, so both must outlive it; draw has to come before print, and once per object, since column_
// is not reset.
class ChartDrawing {
  public:
    ChartDrawing(X11Run& run, const ChartData& d, int kind)
        : run_(run),
          d_(d),
          frame_(frame_characters(run.codes.ChartCharset)),
          kind_(kind),
          width_(std::min(d.points() + 1, kColumns)) {
        // The letters follow the program, not d_.periods, which is 10 for a monthly spectrum
        // chart.
        letters_ = run.program.monthly() ? "JFMAMJJASOND" : "1234";
    }

    void draw(int seriesCount) {
        // The frame and guide marks go in first because the data are drawn over them, and the bar
        // and spectrum charts test which marks are already in a cell.
        lay_out();
        switch (kind_) {
            case 0:
            case 5:
            case 6:
                point_by_point(seriesCount);
                break;
            case 7:
                by_period();
                break;
            case 9:
                deviations();
                break;
            default:
                break;
        }
    }

    void print(const std::string& title) {
        std::ostream& out = run_.printout();
        // Only the monthly heading is written here; for the quarterly program SetUpChart has
        // already started the page.
        if (run_.program.monthly()) run_.PrintPageHeading();
        run_.write(out, "(' ',A80)", {title});
        // Chosen once from the maximum, so all scale labels of a chart share one format.
        const bool exponent = run_.program.monthly() && d_.maximum >= 100000000.0f;
        for (int line = 1; line <= kLines; ++line) {
            std::string cells;
            for (int c = 1; c <= width_ + 1; ++c)
                cells += grid_.at(c, line);
            if (line == 1 || line == kLines) {
                out << ' ' << std::string(10, frame_.horizontal) << cells << '\n';
            } else if ((line - 2) % 4 == 0) {
                const int j = (line - 2) / 4 + 1;
                const double value = static_cast<double>(d_.minimum) +
                                     (52 - 4 * (j - 1)) * static_cast<double>(d_.range) / 52;
                out << Format::of(exponent ? "(1X,E10.2)" : "(1X,F10.2)").write({{value}})[0]
                    << cells << '\n';
            } else {
                out << std::string(11, ' ') << cells << '\n';
            }
        }
        print_labels(out);
    }

  private:
    int line_of(float value) const {
        // A reference far below the scale is a line past the frame; bounded, it cannot
        // overflow.
        const float scaled = (value - d_.minimum) / d_.range * 52.0f;
        return 54 - static_cast<int>(std::clamp(scaled, -1000.0f, 1000.0f));
    }
    bool above(float value) const { return value > d_.maximum; }
    char letter(int period) const {
        return letters_[static_cast<std::size_t>((period - 1) % static_cast<int>(letters_.size()))];
    }
    // Both k and the period count from 1. For a chart starting in July, point 6 gives (6 + 5) % 12
    // + 1 = 12 and point 7 gives 1.
    int period_of_point(int k) const { return (d_.firstPeriod - 1 + k - 1) % d_.periods + 1; }

    void lay_out() {
        grid_.put(1, 1, frame_.topLeft);
        grid_.put(1, kLines, frame_.bottomLeft);
        for (int line = 2; line <= 54; ++line) {
            grid_.put(1, line, frame_.vertical);
            grid_.put(width_, line, frame_.vertical);
        }
        // Dotted separators stand in the column of each year's last period. From July the first is
        // 12 - 7 + 2 = 7, then 19 and 31; one that falls on the right border replaces it.
        if (kind_ == 6) {
            for (int c = d_.periods - d_.firstPeriod + 2; c <= width_; c += d_.periods)
                for (int line = 2; line <= 54; ++line)
                    grid_.put(c, line, '.');
        }
        if (kind_ == 0) {
            for (int c = 2; c <= width_; ++c) {
                const int k = c - 2;
                // Column 2 is frequency 0, so k is the index into the spectrum levels. Multiples
                // of 10 are the seasonal frequencies: k = 10 is 10/120, one cycle in 12 months.
                // The mark at k = 60 replaces the right border.
                const char mark = k == 42 || k == 52 ? 'T' : k >= 1 && k % 10 == 0 ? 'S' : ' ';
                if (mark == ' ') continue;
                for (int line = 2; line <= 54; ++line)
                    grid_.put(c, line, mark);
            }
        }
        // Starts at column 2 to leave the corner characters alone. The dotted lines of the bar
        // chart lie on lines that also carry a scale value, 12 lines apart.
        for (int c = 2; c <= width_; ++c) {
            grid_.put(c, 1, frame_.horizontal);
            grid_.put(c, kLines, frame_.horizontal);
            if (kind_ == 6)
                for (int line : {14, 26, 38, 50})
                    grid_.put(c, line, '.');
        }
    }

    // A reference below the scale lies past the frame; its bars stop at the bottom line.
    void put_inside(int column, int line, char c) {
        if (line >= 2 && line <= 54) grid_.put(column, line, c);
    }

    static bool frequency_mark(char c) { return c == 'S' || c == 'T'; }

    void point_by_point(int seriesCount) {
        for (int k = 1; k <= d_.points(); ++k) {
            const int c = k + 1;
            const float v1 = d_.series1[static_cast<std::size_t>(k - 1)];
            if (above(v1)) continue;
            const int l1 = line_of(v1);
            const int period = period_of_point(k);
            const char symbol = kind_ == 0 ? '*' : letter(period);
            grid_.put(c, l1, symbol);
            if (kind_ == 6) {
                for (int line = l1; line <= 54; ++line)
                    grid_.put(c, line, symbol);
                // The bar of a year's last period shares its column with a dotted separator.
                // Blanking the dot next to the top of the bar keeps the two apart.
                if (period == d_.periods) {
                    for (int line : {l1 - 1, l1 + 1})
                        if (grid_.at(c, line) == '.') grid_.put(c, line, ' ');
                }
            } else if (kind_ == 0) {
                for (int line = 2; line < l1; ++line)
                    if (frequency_mark(grid_.at(c, line))) grid_.put(c, line, ' ');
                for (int line = l1 + 1; line <= 54; ++line)
                    if (!frequency_mark(grid_.at(c, line))) grid_.put(c, line, '*');
            }
            if (kind_ == 5 && seriesCount == 2) {
                const float v2 = d_.series2[static_cast<std::size_t>(k - 1)];
                if (above(v2)) continue;
                const int l2 = line_of(v2);
                grid_.put(c, l2, frame_.second);
                for (int line = std::min(l1, l2) + 1; line < std::max(l1, l2); ++line)
                    grid_.put(c, line, '.');
            }
        }
    }

    // One list of values as bars from the reference line, each in the next column.
    template <typename Symbol>
    void bars(const std::vector<float>& values, float reference, Symbol symbol) {
        // A reference above the scale leaves the chart with its frame only, as when the neutral
        // value is 100 and the largest value is 92.
        if (above(reference)) return;
        const int reference_line = line_of(reference);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (above(values[i])) continue;
            const int line = line_of(values[i]);
            // The bar runs up or down from the reference, whichever side the value is on. The star
            // is written afterwards so that it shows over the letters; it is dropped when the
            // reference lies below the scale.
            for (int l = std::min(line, reference_line); l <= std::max(line, reference_line); ++l)
                put_inside(column_, l, symbol(i));
            put_inside(column_, reference_line, '*');
            // The column moves on only for a value that was drawn, and it carries over between
            // calls. That is how by_period sets its groups side by side without gaps.
            ++column_;
        }
    }

    void deviations() {
        // An additive irregular varies around 0, a multiplicative one around 100 percent.
        const float neutral = run_.codes.AdditiveFlag != 0 ? 0.0f : 100.0f;
        bars(d_.series1, neutral,
             [&](std::size_t i) { return letter(period_of_point(static_cast<int>(i) + 1)); });
    }

    void by_period() {
        // Enough for the 108-point window: 108 quarters starting within a year touch 28 calendar
        // years. Points of later years are left out.
        constexpr int kYears = 31;
        const int p = d_.periods;
        std::vector<float> table(static_cast<std::size_t>(kYears * p), kEmptyCell);
        const int first_year = (d_.start - 1) / p;
        for (int k = 1; k <= d_.points(); ++k) {
            const int index = d_.start + k - 1;
            const int year = (index - 1) / p - first_year;
            if (year >= kYears) break;
            // Rows are calendar years counted from that of the first point, columns are periods.
            // With a start in July, point 1 goes to row 0, column 6, and point 7 to row 1, column
            // 0.
            table[static_cast<std::size_t>(year * p + (index - 1) % p)] =
                d_.series1[static_cast<std::size_t>(k - 1)];
        }
        for (int period = 1; period <= p; ++period) {
            std::vector<float> list;
            for (int year = 0; year < kYears; ++year) {
                const float v = table[static_cast<std::size_t>(year * p + period - 1)];
                // Any cell from 1.0e9 up counts as empty, so periods missing from the first or
                // last year take no column and do not enter the mean.
                if (v < 1.0e9f) list.push_back(v);
            }
            if (list.empty()) continue;
            const float mean =
                std::accumulate(list.begin(), list.end(), 0.0f) / static_cast<float>(list.size());
            bars(list, mean, [&](std::size_t) { return letter(period); });
        }
    }

    void print_labels(std::ostream& out) {
        const auto& labels = d_.yearLabels;
        auto label = [&](int i) -> FormatValue {
            return static_cast<long long>(labels[static_cast<std::size_t>(i - 1)]);
        };
        if (kind_ == 7) {
            run_.write(out, "(T20,I4,'  TO  ',I4)", {label(1), label(d_.yearsSpanned)});
            return;
        }
        if (kind_ == 0) {
            run_.write(out, "(12X,'S=SEASONAL FREQUENCIES, T=TRADING DAY FREQUENCIES')");
            return;
        }
        std::vector<FormatValue> values;
        if (run_.program.monthly()) {
            const int n = std::min(d_.yearsSpanned, width_ <= 61 ? 5 : 9);
            // A start in the first half year puts the first label under the first point. A later
            // start begins with the second year, six columns further on, where January stands when
            // the chart starts in July. Labels then follow every 12 columns.
            const bool from_first = d_.firstPeriod <= 6;
            for (int i = from_first ? 1 : 2; i <= n; ++i)
                values.push_back(label(i));
            run_.write(out, from_first ? "(12X,I4,8(8X,I4))" : "(18X,I4,7(8X,I4))", values);
            return;
        }
        // Quarterly labels name every second year, as four digits and four blanks take the eight
        // columns of two years.
        const int most = width_ <= 61 ? 8 : 14;
        for (int i = d_.firstPeriod == 1 ? 1 : 2;
             i <= d_.yearsSpanned && static_cast<int>(values.size()) < most; i += 2)
            values.push_back(label(i));
        // Indexed by the first quarter; the offset puts the label under the next first quarter.
        // Starting in quarter 2, that is point 4 in column 5, hence 15 blanks.
        static const char* const lead[] = {"12X", "15X", "14X", "13X"};
        const std::string layout = "(" + std::string(lead[d_.firstPeriod - 1]) + ",I4," +
                                   (d_.firstPeriod == 1 ? "13" : "12") + "(4X,I4))";
        run_.write(out, layout, values);
    }

    X11Run& run_;
    const ChartData& d_;
    FrameCharacters frame_;
    int kind_;
    int width_;
    std::string letters_;
    Grid grid_;
    int column_ = 2;
};

// Also cuts a longer title to 80 characters.
std::string blank_filled(std::string title) {
    title.resize(80, ' ');
    return title;
}

// Sets up and draws one chart of a table over first..last with the run's year code.
void chart_table(X11Run& run, const std::vector<double>& values, int first, int last,
                 const std::string& title, int kind) {
    // The same values serve as both series, so the second has no effect on the scale.
    const ChartData d = SetUpChart(run, first, last, run.options.BEGYR, values, values, 108);
    DrawChart(run, d, title, kind, 1);
}

}  // namespace

// Call it once for each chart, just before DrawChart: in the quarterly program it writes a page
// heading, even if the chart then turns out to have nothing to draw.
ChartData SetUpChart(X11Run& run, int first, int last, int yearCode,
                     const std::vector<double>& series1, const std::vector<double>& series2,
                     int window) {
    ChartData d;
    // Keeps the end of the series: 1 to 130 with a window of 108 starts at 23, which is November.
    // A window of 0 means no limit.
    d.start = last - window + 1;
    if (d.start < first || window == 0) d.start = first;
    d.last = last;
    d.periods = run.program.periods;
    if (run.program.monthly() && yearCode == 0) d.periods = 10;
    const int p = d.periods;
    d.firstPeriod = (d.start - 1) % p + 1;
    d.lastPeriod = (last - 1) % p + 1;
    auto value = [](const std::vector<double>& s, int i) {
        return i >= 0 && static_cast<std::size_t>(i) < s.size()
                   ? static_cast<float>(s[static_cast<std::size_t>(i)])
                   : kEmptyCell;
    };
    for (int i = d.start; i <= last; ++i) {
        d.series1.push_back(value(series1, i));
        d.series2.push_back(value(series2, i));
        // Both series enter the extremes, so one scale serves both in the two-series chart.
        d.minimum = std::min({d.minimum, d.series1.back(), d.series2.back()});
        d.maximum = std::max({d.maximum, d.series1.back(), d.series2.back()});
    }
    d.range = d.maximum - d.minimum;
    // Index 1 is the first period of the year yearCode. With 2001 and monthly indices 7 to 36 the
    // years are 2001 + 0 and 2001 + 2, three labels.
    const int first_year = yearCode + (d.start - 1) / p;
    const int last_year = yearCode + (last - 1) / p;
    d.yearsSpanned = last_year - first_year + 1;
    for (int i = 1; i <= d.yearsSpanned; ++i)
        d.yearLabels.push_back(yearCode == 0 ? 0 : first_year + i - 1);
    // The quarterly page number is raised before its heading is written.
    if (!run.program.monthly()) PrintSummaryPageHeading(run);
    return d;
}

void DrawChart(X11Run& run, const ChartData& data, const std::string& title, int kind,
               int seriesCount) {
    // The scale divides by the range, so a constant series cannot be drawn. Written as a negation,
    // the test also turns away a NaN.
    if (!(data.maximum > data.minimum) || data.points() < 1) return;
    // The callers' numbers 15, 29 and 20 become the 5, 9 and 0 that ChartDrawing switches on; 6
    // and 7 are the same in both.
    int internal = kind;
    if (kind == kChartTwoSeries) internal = 5;
    if (kind == kChartDeviations) internal = 9;
    if (kind == kChartSpectrum) internal = 0;
    ChartDrawing drawing(run, data, internal);
    drawing.draw(seriesCount);
    drawing.print(blank_filled(title));
}

void ChartAfterTable(X11Run& run, const std::vector<double>& values, int first, int last, char part,
                     int number) {
    // Only D10 and D13 depend on this level here; A1, B1 and D11 are drawn whatever it is.
    const bool all = run.codes.ChartLevel == 2;
    const bool monthly = run.program.monthly();
    if (part == 'A' && number == 1) {
        chart_table(run, values, first, last, "A1. ORIGINAL SERIES", kChartBars);
    } else if (part == 'B' && number == 1) {
        chart_table(run, values, first, last, "B1. ORIGINAL SERIES", kChartBars);
    } else if (part == 'D' && number == 11) {
        // The test is printed ahead of the D11 chart, and for the monthly program only.
        if (monthly && run.codes.HolidayMode != 1)
            PrintResidualSeasonalityTest(run, values, first, last);
        chart_table(run, values, first, last, "D11. FINAL SEASONALLY ADJUSTED SERIES", kChartBars);
    } else if (all && part == 'D' && number == 10 && monthly) {
        // The twelve months ahead count towards the window: with last = 144 the chart covers 49 to
        // 156, so 96 months up to last and 12 ahead.
        ChartSeasonalFactors(run, values, first, last + 12);
    } else if (all && part == 'D' && number == 13) {
        chart_table(run, values, first, last,
                    monthly ? "D13. FINAL IRREGUAR SERIES" : "D13. FINAL IRREGULAR SERIES",
                    kChartDeviations);
    }
}

void ChartFinalSIRatios(X11Run& run, const std::vector<double>& values, int first, int last) {
    if (run.codes.ChartLevel != 2 || run.print.SilentPass) return;
    chart_table(run, values, first, last, "D8. FINAL UNMODIFIED SI RATIOS", kChartByPeriod);
}

void ChartSeasonalFactors(X11Run& run, const std::vector<double>& values, int first, int last) {
    chart_table(run, values, first, last, "D10. FINAL SEASONAL FACTORS WITH ONE YEAR FORECAST",
                kChartByPeriod);
}

void ChartOriginalAndAdjusted(X11Run& run, const std::vector<double>& original,
                              const std::vector<double>& adjusted, int first, int last) {
    if (run.codes.ChartLevel == 0 || run.print.SilentPass) return;
    std::string title =
        run.program.monthly()
            ? "E0. ORIGINAL SERIES,@-SEASONALLY ADJUSTED SERIES COINCIDENCE OF POINTS"
            : "E0.ORIGINAL SERIES,@-SEASONALLY ADJUSTED SERIES,COINCIDENCE OF POINTS";
    // The title must name the symbol that frame_characters gives the second series for this
    // character set. Both titles contain an @, which the lookup relies on.
    if (run.codes.ChartCharset == 0) title[title.find('@')] = '\xDF';
    const ChartData d = SetUpChart(run, first, last, run.options.BEGYR, original, adjusted, 108);
    DrawChart(run, d, title, kChartTwoSeries, 2);
}

// Fits the model from the autocovariances of the values and evaluates its spectrum at 61
// frequencies. The levels are not checked for being finite; EstimateSpectrum does that.
std::optional<ArSpectrum> EstimateArSpectrum(std::span<const double> values) {
    const int n = static_cast<int>(values.size());
    if (n < 2) return std::nullopt;
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / n;
    std::vector<double> w(values.begin(), values.end());
    for (double& x : w)
        x -= mean;
    const int lags = std::min(n - 1, 60);
    std::vector<double> c(static_cast<std::size_t>(lags + 1), 0.0);
    for (int j = 0; j <= lags; ++j) {
        double sum = 0;
        for (int t = 0; t + j < n; ++t)
            sum += w[static_cast<std::size_t>(t + j)] * w[static_cast<std::size_t>(t)];
        // Dividing by n at every lag, not by the number of products, keeps the autocovariances
        // positive semidefinite, so the recursion's prediction variance does not go negative apart
        // from rounding.
        c[static_cast<std::size_t>(j)] = sum / n;
    }
    if (!(c[0] > 0)) return std::nullopt;

    ArSpectrum s;
    s.order = std::min(n - 1, 30);
    auto& a = s.coefficients;  // a[i - 1] is a(i)
    double sigma2 = c[0];
    for (int j = 1; j <= s.order; ++j) {
        // Once almost nothing is left to predict, dividing by sigma2 would only magnify rounding.
        // The coefficients not yet reached stay zero, while order keeps its full value.
        if (sigma2 / c[0] < 0.00001) break;
        double num = c[static_cast<std::size_t>(j)];
        for (int i = 1; i < j; ++i)
            num -= a[static_cast<std::size_t>(i - 1)] * c[static_cast<std::size_t>(j - i)];
        // The part of lag j that the model of order j - 1 does not explain, over its prediction
        // variance. With c = 1, 0.5, 0.4 the first step gives phi = 0.5 and sigma2 = 0.75; the
        // second gives (0.4 - 0.25) / 0.75 = 0.2, a(1) = 0.5 - 0.2 * 0.5 = 0.4 and sigma2 = 0.72.
        const double phi = num / sigma2;
        // The update pairs a(i) with a(j - i) of the preceding order, so it needs a copy; in
        // place, later terms would read values already changed.
        const std::array<double, 30> previous = a;
        for (int i = 1; i < j; ++i)
            a[static_cast<std::size_t>(i - 1)] =
                previous[static_cast<std::size_t>(i - 1)] -
                phi * previous[static_cast<std::size_t>(j - i - 1)];
        a[static_cast<std::size_t>(j - 1)] = phi;
        sigma2 *= 1 - phi * phi;
    }
    s.variance = sigma2;

    constexpr double kPi = 3.1415926536;
    for (int k = 0; k <= 60; ++k) {
        const double omega = kPi * k / 60;
        // re and im are the parts of 1 minus the sum of a(i) exp(-i omega). With the single
        // coefficient 0.5 and variance 0.75, k = 0 gives 0.75 / 0.25 = 3, or 4.77, and k = 60
        // gives 0.75 / 2.25, or -4.77.
        double re = 1, im = 0;
        for (int i = 1; i <= s.order; ++i) {
            re -= a[static_cast<std::size_t>(i - 1)] * std::cos(i * omega);
            im += a[static_cast<std::size_t>(i - 1)] * std::sin(i * omega);
        }
        s.levels[static_cast<std::size_t>(k)] =
            10 * std::log10(std::fabs(sigma2 / (re * re + im * im)));
    }
    return s;
}

void EstimateSpectrum(X11Run& run, const std::vector<double>& series, int first, int last,
                      int kind) {
    // Index 0 is not an observation, and with first at least 1 the difference below never reads
    // before the vector. For kind 1, first has to be one past the first observation, so that
    // series[first - 1] is one.
    if (first < 1 || last < first || static_cast<std::size_t>(last) >= series.size()) return;
    std::vector<double> w;
    for (int t = first; t <= last; ++t) {
        const auto i = static_cast<std::size_t>(t);
        w.push_back(kind == 1 ? series[i] - series[i - 1] : series[i]);
    }
    const std::optional<ArSpectrum> s = EstimateArSpectrum(w);
    // One infinite level would ruin the scale of the whole chart. Returning before SetUpChart
    // leaves the printout untouched, with no quarterly page started either.
    if (!s ||
        !std::all_of(s->levels.begin(), s->levels.end(), [](double v) { return std::isfinite(v); }))
        return;
    const std::vector<double> levels(s->levels.begin(), s->levels.end());
    // The chart arrays are indexed from 1, as the work arrays are.
    std::vector<double> indexed(1, 0.0);
    indexed.insert(indexed.end(), levels.begin(), levels.end());
    // Level k sits at index k + 1, so the 61 levels are points 1 to 61. Year code 0 marks a
    // spectrum, which has no year labels.
    const ChartData d = SetUpChart(run, 1, 61, 0, indexed, indexed, 61);
    DrawChart(run, d,
              kind == 1 ? " G 1. 10 * LOG(SPECTRUM) OF THE DIFFERENCED SEASONALLY ADJUSTED DATA "
                          "(TABLE D11)"
                        : " G 2. 10 * LOG(SPECTRUM) OF THE MODIFIED IRREGULAR (TABLE E3)",
              kChartSpectrum, 1);
}

}  // namespace quorin::seasonal
