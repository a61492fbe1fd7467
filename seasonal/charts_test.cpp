#include "seasonal/charts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::count_of;
using testing::PrintedCells;
using testing::Words;

const std::string kFixtures = QUORIN_X11_FIXTURES;

// A run whose printout goes to a string.
class Charter {
  public:
    explicit Charter(const ProgramTraits& program = ProgramTraits::monthly_program(),
                     int charset = 1)
        : run(program, ".", out) {
        run.options.BEGYR = 2001;
        run.options.SER = fixed_text("TEST SERIES", 80);
        run.state.RunTitle = fixed_text("TEST SERIES", 80);
        run.state.SeriesName = "TESTSE";
        run.state.PageNumber = 1;
        run.codes.ChartCharset = charset;
        run.codes.ChartLevel = 2;
    }
    // A series over first..last (work-array indices) with the value of each index.
    template <typename F>
    std::vector<double> series(int first, int last, F value) const {
        std::vector<double> v(500, kBlankCell);
        for (int t = first; t <= last; ++t)
            v[static_cast<std::size_t>(t)] = value(t);
        return v;
    }
    // The chart's lines as printed: the heading, the title, 55 grid lines, the labels.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
    // Cell (column, line) of the grid of the chart whose title line is `titleLine`.
    static char cell(const std::vector<std::string>& lines, std::size_t titleLine, int column,
                     int line) {
        const std::string& text = lines.at(titleLine + static_cast<std::size_t>(line));
        const std::size_t at = 10 + static_cast<std::size_t>(column);
        return at < text.size() ? text[at] : '\0';
    }

    std::ostringstream out;
    X11Run run;
};

std::size_t title_line(const std::vector<std::string>& lines, const std::string& title) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(title) != std::string::npos) return i;
    return lines.size();
}

TEST(Charts, BarsFromJulyCarryDecemberSeparatorsAndLabelsFromTheSecondYear) {
    Charter c;
    const auto v = c.series(7, 36, [](int t) { return 100.0 + t; });
    const ChartData d = SetUpChart(c.run, 7, 36, 2001, v, v, 108);
    EXPECT_EQ(d.firstPeriod, 7);
    EXPECT_EQ(d.yearLabels, (std::vector<int>{2001, 2002, 2003}));
    DrawChart(c.run, d, "B1. ORIGINAL SERIES", kChartBars, 1);
    const auto lines = c.lines();
    const std::size_t t = title_line(lines, "B1. ORIGINAL SERIES");
    ASSERT_EQ(lines.size(), t + 57);
    EXPECT_EQ(lines[t - 1].substr(0, 2), "1 ");
    // 30 points: the right border is column 31; line 1 is ten borders, then the cells.
    EXPECT_EQ(lines[t + 1], " " + std::string(10, '+') + "I" + std::string(30, '+') + " ");
    EXPECT_EQ(lines[t + 2].substr(0, 11), "     136.00");
    EXPECT_EQ(lines[t + 54].substr(0, 11), "     107.00");
    EXPECT_EQ(lines[t + 3].substr(0, 11), std::string(11, ' '));
    // December points are in columns 7, 19, 31 (the right border).
    for (int column : {7, 19})
        EXPECT_EQ(Charter::cell(lines, t, column, 5), '.') << column;
    EXPECT_EQ(Charter::cell(lines, t, 31, 1), '+');
    EXPECT_EQ(Charter::cell(lines, t, 8, 5), ' ');
    // The first point (July, the minimum) is a bar of one letter on the bottom line; the
    // last (December, the maximum) a bar from line 2 down.
    EXPECT_EQ(Charter::cell(lines, t, 2, 54), 'J');
    EXPECT_EQ(Charter::cell(lines, t, 2, 53), ' ');
    EXPECT_EQ(Charter::cell(lines, t, 31, 2), 'D');
    EXPECT_EQ(Charter::cell(lines, t, 31, 54), 'D');
    // The dotted grid lines, except where a bar stands.
    EXPECT_EQ(Charter::cell(lines, t, 3, 14), '.');
    EXPECT_EQ(Charter::cell(lines, t, 30, 14), 'N');
    EXPECT_EQ(lines[t + 56], std::string(18, ' ') + "2002        2003");
}

TEST(Charts, TheWindowShowsTheLastPointsAndTheirFirstYear) {
    struct Case {
        int first, last, window;
        int start, labels;
        std::string below;
    };
    const std::vector<Case> cases = {
        // 130 months: the last 108 from November 2002; labels from 2003.
        {1, 130, 108, 23, 10, std::string(18, ' ') + "2003        2004"},
        // a window starting with a December point belongs to that December's year
        {1, 120, 109, 12, 10, std::string(18, ' ') + "2002        2003"},
        {5, 40, 108, 5, 4, std::string(12, ' ') + "2001        2002"},
    };
    for (const Case& k : cases) {
        Charter c;
        const auto v = c.series(k.first, k.last, [](int t) { return 50.0 + (t % 7); });
        const ChartData d = SetUpChart(c.run, k.first, k.last, 2001, v, v, k.window);
        EXPECT_EQ(d.start, k.start) << k.last;
        EXPECT_EQ(static_cast<int>(d.yearLabels.size()), k.labels) << k.last;
        DrawChart(c.run, d, "D11. FINAL SEASONALLY ADJUSTED SERIES", kChartBars, 1);
        const auto lines = c.lines();
        EXPECT_EQ(lines.back().substr(0, k.below.size()), k.below) << k.last;
        EXPECT_LE(lines.back().size(), 12u + 4 + 8 * 12) << k.last;
    }
}

TEST(Charts, TwoSeriesShowTheSecondSymbolOverTheFirstAndDotsBetween) {
    Charter c;
    // Points: equal values, one line apart, far apart.
    const auto a = c.series(1, 3, [](int t) { return t == 3 ? 0.0 : 52.0; });
    const auto b = c.series(1, 3, [](int t) { return t == 1 ? 52.0 : t == 2 ? 51.0 : 40.0; });
    const ChartData d = SetUpChart(c.run, 1, 3, 2001, a, b, 108);
    DrawChart(c.run, d, "E0", kChartTwoSeries, 2);
    const auto lines = c.lines();
    const std::size_t t = title_line(lines, " E0");
    EXPECT_EQ(Charter::cell(lines, t, 2, 2), '@');
    EXPECT_EQ(Charter::cell(lines, t, 3, 2), 'F');
    EXPECT_EQ(Charter::cell(lines, t, 3, 3), '@');
    // March at 0 on line 54, the second series at 40 on line 14: dots on lines 15..53.
    EXPECT_EQ(Charter::cell(lines, t, 4, 54), 'M');
    EXPECT_EQ(Charter::cell(lines, t, 4, 14), '@');
    for (int line = 15; line <= 53; ++line)
        EXPECT_EQ(Charter::cell(lines, t, 4, line), '.') << line;
    // The last point stands in the right border's column.
    EXPECT_EQ(Charter::cell(lines, t, 4, 13), 'I');
}

TEST(Charts, ByPeriodGroupsEachPeriodsValuesInYearOrder) {
    Charter c;
    // July 2001 to March 2004: April, May and June have one value fewer.
    const int first = 7, last = 39;
    const auto v = c.series(first, last, [](int t) {
        const int year = (t - 1) / 12;
        return 100.0 + (t - 1) % 12 + 5.0 * year * year;
    });
    const ChartData d = SetUpChart(c.run, first, last, 2001, v, v, 108);
    DrawChart(c.run, d, "D8. FINAL UNMODIFIED SI RATIOS", kChartByPeriod, 1);
    const auto lines = c.lines();
    const std::size_t t = title_line(lines, "D8. FINAL");
    std::string order;
    for (int column = 2; column <= 34; ++column) {
        std::set<char> letters;
        for (int line = 2; line <= 54; ++line) {
            const char ch = Charter::cell(lines, t, column, line);
            // the last group stands in the right border's column
            if (ch != ' ' && ch != '*' && ch != 'I') letters.insert(ch);
        }
        ASSERT_EQ(letters.size(), 1u) << column;
        order += *letters.begin();
    }
    EXPECT_EQ(order, "JJJFFFMMMAAMMJJJJJAAASSSOOONNNDDD");
    EXPECT_EQ(Charter::cell(lines, t, 35, 30), ' ');
    EXPECT_EQ(lines.back(), std::string(19, ' ') + "2001  TO  2004");
}

TEST(Charts, DeviationsFromTheNeutralValue) {
    struct Case {
        int additive;
        double base;
        bool letters;
        int stars;  // one at the reference line of each drawn value
    };
    const Case cases[] = {
        {0, 100.0, true, 24},
        // a multiplicative irregular that never reaches 100: the reference is above the
        // scale and the chart shows only its frame
        {0, 90.0, false, 0},
        {1, 0.0, true, 24},
        // a reference far below the scale: the bars reach the bottom line, no reference
        {1, 5.0e4, true, 0},
    };
    for (const Case& k : cases) {
        Charter c;
        c.run.codes.AdditiveFlag = k.additive;
        const auto v = c.series(1, 24, [&](int t) { return k.base + (t % 2 ? 2.0 : -1.5); });
        const ChartData d = SetUpChart(c.run, 1, 24, 2001, v, v, 108);
        DrawChart(c.run, d, "D13. FINAL IRREGUAR SERIES", kChartDeviations, 1);
        const auto lines = c.lines();
        const std::size_t t = title_line(lines, "D13.");
        int letters = 0, stars = 0;
        for (int column = 2; column <= 25; ++column)
            for (int line = 2; line <= 54; ++line) {
                const char ch = Charter::cell(lines, t, column, line);
                letters += std::string("JFMASOND").find(ch) != std::string::npos ? 1 : 0;
                stars += ch == '*' ? 1 : 0;
            }
        EXPECT_EQ(letters > 0, k.letters) << k.base;
        EXPECT_EQ(stars, k.stars) << k.base;
        EXPECT_EQ(lines.at(t + 55).substr(11, 3), "I++") << k.base;
        if (k.letters) {
            // January (2.0 above) from the reference line up to the top.
            EXPECT_EQ(Charter::cell(lines, t, 2, 2), 'J');
            EXPECT_EQ(Charter::cell(lines, t, 3, 54), 'F');
        }
    }
}

TEST(Charts, AConstantSeriesPrintsNothing) {
    for (const ProgramTraits* program :
         {&ProgramTraits::monthly_program(), &ProgramTraits::quarterly_program()}) {
        Charter c(*program);
        const auto v = c.series(1, 20, [](int) { return 7.0; });
        const ChartData d = SetUpChart(c.run, 1, 20, 2001, v, v, 108);
        DrawChart(c.run, d, "B1. ORIGINAL SERIES", kChartBars, 1);
        // The quarterly program has started its page in the set-up.
        EXPECT_EQ(count_of(c.out.str(), "\n"), program->monthly() ? 0 : 1);
        EXPECT_EQ(c.out.str().find("ORIGINAL"), std::string::npos);
    }
}

TEST(Charts, ScaleAndFrameCharacters) {
    struct Case {
        const ProgramTraits* program;
        int charset;
        std::string top, scale;
    };
    const std::vector<Case> cases = {
        {&ProgramTraits::monthly_program(), 0, " " + std::string(10, '\xCD') + "\xCB",
         "   0.12E+09\xBA"},
        {&ProgramTraits::quarterly_program(), 1, " " + std::string(10, '+') + "I", " **********I"},
    };
    for (const Case& k : cases) {
        Charter c(*k.program, k.charset);
        const auto v = c.series(1, 8, [](int t) { return t == 8 ? 123456789.0 : 1000.0 * t; });
        const ChartData d = SetUpChart(c.run, 1, 8, 2001, v, v, 108);
        DrawChart(c.run, d, "B1. ORIGINAL SERIES", kChartBars, 1);
        const auto lines = c.lines();
        const std::size_t t = title_line(lines, "B1. ORIGINAL SERIES");
        EXPECT_EQ(lines[t + 1].substr(0, 12), k.top) << k.charset;
        EXPECT_EQ(lines[t + 2].substr(0, 12), k.scale) << k.charset;
        EXPECT_EQ(lines[t + 55].substr(0, 12),
                  k.charset == 0 ? " " + std::string(10, '\xCD') + "\xCA" : k.top);
    }
}

TEST(Charts, OriginalAndAdjustedTitleCarriesTheSecondSymbol) {
    for (int charset : {0, 1}) {
        for (const ProgramTraits* program :
             {&ProgramTraits::monthly_program(), &ProgramTraits::quarterly_program()}) {
            Charter c(*program, charset);
            const auto a = c.series(1, 30, [](int t) { return 100.0 + t; });
            const auto b = c.series(1, 30, [](int t) { return 110.0 + t / 2; });
            ChartOriginalAndAdjusted(c.run, a, b, 1, 30);
            const auto lines = c.lines();
            const std::size_t t = title_line(lines, "ORIGINAL SERIES,");
            ASSERT_LT(t, lines.size());
            const std::size_t at = program->monthly() ? 21 : 20;
            EXPECT_EQ(lines[t][at], charset == 0 ? '\xDF' : '@');
            EXPECT_EQ(lines[t].size(), 81u);
            EXPECT_GT(count_of(c.out.str(), charset == 0 ? "\xDF" : "@"), 1);
        }
    }
}

// The spectra against R's ar.yw on the printed D11 and E 3 of a trading-day run.
TEST(Spectrum, AgreesWithAnIndependentYuleWalkerFit) {
    std::ifstream golden(kFixtures + "/../../e2e/msadj_trading_day_2001.x11/expected.out",
                         std::ios::binary);
    std::stringstream text;
    text << golden.rdbuf();
    const auto d11 = PrintedCells(text.str(), "D11", 12, 2001);
    const auto e3 = PrintedCells(text.str(), "E 3", 12, 2001);
    ASSERT_EQ(d11.size(), 144u);
    ASSERT_EQ(e3.size(), 144u);
    auto values = [](const std::map<int, std::string>& cells, int from, int to) {
        std::vector<double> v;
        for (int t = from; t <= to; ++t)
            v.push_back(std::stod(cells.at(t)));
        return v;
    };
    auto changes = [](const std::vector<double>& x) {
        std::vector<double> d;
        for (std::size_t i = 1; i < x.size(); ++i)
            d.push_back(x[i] - x[i - 1]);
        return d;
    };
    const std::map<std::string, std::vector<double>> inputs = {
        {"D11", changes(values(d11, 1, 144))},
        {"E3", values(e3, 1, 144)},
        {"D11SHORT", changes(values(d11, 1, 36))},
    };

    std::ifstream in(kFixtures + "/spectrum.txt");
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        int n = 0, order = 0;
        double variance = 0;
        fields >> name >> n >> order >> variance;
        std::array<double, 30> a{};
        std::array<double, 61> levels{};
        for (double& x : a)
            fields >> x;
        for (double& x : levels)
            fields >> x;
        ASSERT_TRUE(fields) << name;
        const std::vector<double>& x = inputs.at(name);
        ASSERT_EQ(static_cast<int>(x.size()), n) << name;
        const std::optional<ArSpectrum> s = EstimateArSpectrum(x);
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(s->order, order) << name;
        for (std::size_t i = 0; i < 30; ++i)
            EXPECT_NEAR(s->coefficients[i], a[i], 1e-10) << name << " a" << i + 1;
        // R's prediction variance carries the factor n / (n - p - 1).
        const double factor = static_cast<double>(n) / (n - order - 1);
        EXPECT_NEAR(s->variance * factor, variance, 1e-10 * variance) << name;
        for (std::size_t k = 0; k < 61; ++k)
            EXPECT_NEAR(s->levels[k] + 10 * std::log10(factor), levels[k], 1e-9)
                << name << " k " << k;
        ++cases;
    }
    EXPECT_EQ(cases, 3);
}

TEST(Spectrum, ValuesThatDoNotVaryGiveNoSpectrum) {
    const std::vector<std::vector<double>> cases = {{}, {5.0}, {3.0, 3.0, 3.0, 3.0}};
    for (const auto& x : cases)
        EXPECT_FALSE(EstimateArSpectrum(x)) << x.size();
    // A short series: the order is one less than the number of values.
    const auto s = EstimateArSpectrum(std::vector<double>{1, 4, 2, 8, 5, 7});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->order, 5);
}

TEST(Spectrum, TheChartMarksSeasonalAndTradingDayFrequencies) {
    Charter c;
    std::vector<double> d11(200, kBlankCell);
    for (int t = 1; t <= 72; ++t)
        d11[static_cast<std::size_t>(t)] =
            100 + 10 * std::sin(t * 0.7) + 3 * std::cos(t * 2.1) + (t * 37 % 11);
    EstimateSpectrum(c.run, d11, 2, 72, 1);
    const auto lines = c.lines();
    const std::size_t t = title_line(lines, " G 1. 10 * LOG(SPECTRUM)");
    ASSERT_LT(t, lines.size());
    EXPECT_EQ(lines[t].substr(0, 6), "  G 1.");
    // 61 frequencies: columns 2..62, the right border on column 62.
    EXPECT_EQ(lines[t + 1].size(), 11u + 63);
    EXPECT_EQ(lines.back(),
              std::string(12, ' ') + "S=SEASONAL FREQUENCIES, T=TRADING DAY FREQUENCIES");
    for (int k = 0; k <= 60; ++k) {
        const int column = k + 2;
        const char mark = k == 42 || k == 52 ? 'T' : k >= 1 && k % 10 == 0 ? 'S' : '\0';
        // Above the value blank, the value "*", below it the mark or "*".
        int line = 2;
        while (Charter::cell(lines, t, column, line) == ' ')
            ++line;
        ASSERT_LE(line, 54) << k;
        EXPECT_EQ(Charter::cell(lines, t, column, line), '*') << k;
        for (++line; line <= 54; ++line)
            EXPECT_EQ(Charter::cell(lines, t, column, line), mark ? mark : '*') << k << " " << line;
    }
    // G 2 of a constant series draws nothing.
    Charter flat;
    std::vector<double> e3(200, 100.0);
    EstimateSpectrum(flat.run, e3, 1, 72, 2);
    EXPECT_EQ(flat.out.str(), "");
}

}  // namespace
}  // namespace quorin::seasonal
