/*
 * Checks the filters against values read from a fixture file and against numbers worked out by
 * hand. Reference loads the file and Case hands out one named, 1-based series, which ExpectClose
 * or a direct comparison sets against the result. The weight tables are tested weight by weight
 * and through ApplyFilter, and again through the seasonal factors and the trend built on them.
 * Constant, nearly constant and zero inputs have their own cases, because there the changes or
 * centring values used as divisors vanish.
 */
#include "seasonal/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::seasonal {
namespace {

// Cases of tests/data/x11/filters.txt (tools/fixtures/gen_x11_filter_fixture.R), each 1-based.
const std::map<std::string, std::vector<double>>& Reference() {
    // The lambda runs once, on the first call, and later calls share the map. If the file can't be
    // opened the map stays empty and the first Case lookup throws.
    static const std::map<std::string, std::vector<double>> cases = [] {
        std::map<std::string, std::vector<double>> all;
        std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/filters.txt");
        std::string word, name;
        int count = 0;
        // A case is a word that is skipped, a name, a count and that many values. A name met twice
        // keeps its last values.
        while (in >> word >> name >> count) {
            std::vector<double> values{0.0};
            std::string text;
            for (int i = 0; i < count && in >> text; ++i)
                values.push_back(text == "NA" ? std::nan("") : std::stod(text));
            all[name] = values;
        }
        return all;
    }();
    return cases;
}

const std::vector<double>& Case(const std::string& name) {
    const auto found = Reference().find(name);
    if (found == Reference().end()) throw std::runtime_error("missing fixture case " + name);
    return found->second;
}

int Size(const std::vector<double>& oneBased) {
    return static_cast<int>(oneBased.size()) - 1;
}

// The tolerance is relative plus absolute, about 4e-10 at 400, so values near 0 still get 1e-12 of
// room. A NaN in the reference or the result fails.
void ExpectClose(const std::vector<double>& want, const std::vector<double>& got, int n1, int n2,
                 const std::string& what) {
    for (int t = n1; t <= n2; ++t)
        EXPECT_NEAR(got[t], want[t], 1e-12 * std::fabs(want[t]) + 1e-12) << what << " at " << t;
}

// Picks out one calendar period: from 1, step 12 and count 12 read positions 1, 13 and so on to
// 133 into a new 1-based series.
std::vector<double> Every(const std::vector<double>& series, int from, int step, int count) {
    std::vector<double> out{0.0};
    for (int i = 0; i < count; ++i)
        out.push_back(series[from + i * step]);
    return out;
}

TEST(Filters, SeasonalAndHendersonTablesAgreeWithStatsFilter) {
    const std::vector<double> january = Every(Case("air"), 1, 12, 12);
    std::vector<double> longer = january;
    // Twelve years would give the 11-term symmetric row just positions 6 and 7; the three added
    // values widen that to 6..10. The fixture's 3x9 case has to come from the same 15 values.
    for (int k = 1; k <= 3; ++k)
        longer.push_back(january[k] + 7);
    std::vector<double> q1 = january;
    struct Row {
        std::string name;
        std::vector<double> in;
        FilterTable table;
        bool normalised;
    };
    const std::vector<Row> rows{
        {"three_term", january, SeasonalTable(SeasonalFamily::ThreeTerm), false},
        {"3x3", january, SeasonalTable(SeasonalFamily::ThreeByThree), false},
        {"3x5", january, SeasonalTable(SeasonalFamily::ThreeByFive), false},
        {"3x9", longer, SeasonalTable(SeasonalFamily::ThreeByNine), false},
        {"3x9_short7", Every(Case("air"), 1, 12, 7),
         ShortSeasonalTable(SeasonalFamily::ThreeByNine, 7), false},
        {"3x5_short4", Every(Case("air"), 1, 12, 4),
         ShortSeasonalTable(SeasonalFamily::ThreeByFive, 4), false},
        {"henderson9_air", Case("air"), HendersonTable(9), false},
        {"henderson5_austres_normalised", Case("austres"), HendersonTable(5), true},
        {"henderson7_austres_normalised", Case("austres"), HendersonTable(7), true},
    };
    for (const Row& row : rows) {
        std::vector<double> out(row.in.size(), -1.0);
        ApplyFilter(out, row.in, 1, Size(row.in), row.table, row.normalised);
        ExpectClose(Case(row.name), out, 1, Size(row.in), row.name);
    }
}

TEST(Filters, ApplyFilterLeavesPositionsOutsideTheSpanAlone) {
    std::vector<double> in(20, 0.0);
    // Squares are neither constant nor linear, so a window shifted by one place changes the
    // result.
    for (int t = 1; t < 20; ++t)
        in[t] = t * t;
    std::vector<double> out(20, -1.0);
    ApplyFilter(out, in, 4, 15, HendersonTable(9));
    for (int t : {1, 2, 3, 16, 17, 18, 19})
        EXPECT_EQ(out[t], -1.0) << t;
    // The first value's row from the span's own start.
    const std::vector<float> r1{0.581f, 0.424f, 0.185f, -0.034f, -0.156f};
    // The row meets in[4] to in[8], which are 16, 25, 36, 49 and 64, and the sum is 14.906.
    // Reading from position 1 instead of n1 would give another value.
    double want = 0;
    for (int k = 0; k < 5; ++k)
        want += static_cast<double>(r1[k]) * in[4 + k];
    EXPECT_DOUBLE_EQ(out[4], want);
}

TEST(Filters, ProgramHendersonWeightsFollowHendersonAndMusgrave) {
    for (int length : {9, 13, 23}) {
        const FilterTable table = HendersonTable(length);
        for (int row = 1; row <= length / 2 + 1; ++row) {
            const std::vector<double>& want =
                Case("henderson_" + std::to_string(length) + "_row" + std::to_string(row));
            for (int k = 1; k <= Size(want); ++k) {
                // The 23-term centre weight is the program's own 0.148.
                if (length == 23 && row == 12 && k == 12) {
                    EXPECT_FLOAT_EQ(table.rows[11][11], 0.148f);
                    continue;
                }
                EXPECT_NEAR(table.rows[row - 1][k - 1], want[k], 0.0035)
                    << length << " row " << row << " weight " << k;
            }
        }
    }
    // For 5 and 7 terms just the symmetric row is held against the reference: row 3 or 4, at index
    // length / 2.
    for (int length : {5, 7}) {
        const FilterTable table = HendersonTable(length);
        const std::vector<double>& want =
            Case("henderson_" + std::to_string(length) + "_row" + std::to_string(length / 2 + 1));
        for (int k = 1; k <= length; ++k)
            EXPECT_NEAR(table.rows[length / 2][k - 1], want[k], 0.0035) << length << " " << k;
    }
    // Every row of every table is a moving average: its weights sum to one (three decimals).
    std::vector<FilterTable> all;
    for (int length : {5, 7, 9, 13, 23})
        all.push_back(HendersonTable(length));
    for (auto family : {SeasonalFamily::ThreeTerm, SeasonalFamily::ThreeByThree,
                        SeasonalFamily::ThreeByFive, SeasonalFamily::ThreeByNine})
        all.push_back(SeasonalTable(family));
    for (const FilterTable& table : all)
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            double sum = 0;
            for (float w : table.rows[r])
                sum += w;
            // The 0.0025 leaves room for rounding that adds up along a row; the 3x3 rows, for
            // instance, reach 0.999.
            EXPECT_NEAR(sum, 1.0, 0.0025) << table.length << " row " << r + 1;
            EXPECT_EQ(table.rows[r].size(), static_cast<std::size_t>(table.length));
        }
}

TEST(Filters, ShortTablesAndTheChoiceByYears) {
    // Strips the zeros that Table pads with, so a row can be compared with its real weights. A
    // zero weight inside a row survives, since the loop stops at the last non-zero one.
    auto rowOf = [](const FilterTable& t, int r) {
        std::vector<float> row = t.rows[r];
        while (!row.empty() && row.back() == 0.0f)
            row.pop_back();
        return row;
    };
    const FilterTable nine7 = ShortSeasonalTable(SeasonalFamily::ThreeByNine, 7);
    ASSERT_EQ(nine7.length, 7);
    ASSERT_EQ(nine7.rows.size(), 4u);
    EXPECT_EQ(rowOf(nine7, 0),
              (std::vector<float>{0.246f, 0.221f, 0.197f, 0.173f, 0.112f, 0.051f}));
    EXPECT_EQ(rowOf(nine7, 1).size(), 7u);
    EXPECT_EQ(rowOf(nine7, 2), std::vector<float>(7, 0.143f));
    EXPECT_EQ(rowOf(nine7, 3), std::vector<float>(7, 0.143f));
    const FilterTable five4 = ShortSeasonalTable(SeasonalFamily::ThreeByFive, 4);
    ASSERT_EQ(five4.rows.size(), 2u);
    EXPECT_EQ(rowOf(five4, 0), (std::vector<float>{0.283f, 0.283f, 0.283f, 0.150f}));
    EXPECT_EQ(rowOf(five4, 1), std::vector<float>(4, 0.250f));
    // Choice 0 at stage 1 with 3 years leads to the short 3x3 table: its first end row has 3
    // weights and fits, and the middle row becomes the plain mean.
    const FilterTable three3 = ChooseSeasonalFilter(0, 1, 3);
    ASSERT_EQ(three3.rows.size(), 2u);
    EXPECT_EQ(rowOf(three3, 0), (std::vector<float>{0.407f, 0.407f, 0.185f}));
    EXPECT_EQ(rowOf(three3, 1), std::vector<float>(3, 0.333f));

    struct Choice {
        int choice, stage, years, length;  // length 0: stable mean
    };
    // The years sit on both sides of each bound in the three rules: at stage 2 the default gives
    // the stable mean for 3, short tables for 4 and 6, and the full table at 7. Choices 1, 4 and 5
    // are run at both stages, which must make no difference to them.
    const std::vector<Choice> choices{
        {0, 1, 2, 0},   {0, 2, 2, 0},   {0, 1, 3, 3},  {0, 2, 3, 0}, {0, 1, 4, 4}, {0, 1, 5, 5},
        {0, 1, 30, 5},  {0, 2, 4, 4},   {0, 2, 6, 6},  {0, 2, 7, 7}, {1, 1, 3, 3}, {1, 2, 20, 3},
        {2, 2, 4, 4},   {3, 1, 3, 0},   {3, 1, 7, 7},  {4, 1, 5, 0}, {4, 2, 6, 6}, {4, 1, 10, 10},
        {4, 1, 11, 11}, {4, 1, 30, 11}, {5, 1, 30, 0}, {5, 2, 3, 0},
    };
    for (const Choice& c : choices)
        EXPECT_EQ(ChooseSeasonalFilter(c.choice, c.stage, c.years).length, c.length)
            << c.choice << " stage " << c.stage << " years " << c.years;
    // The 3-term filter keeps its own end weights with only three years.
    EXPECT_EQ(rowOf(ChooseSeasonalFilter(1, 1, 3), 0), (std::vector<float>{0.610f, 0.390f}));
}

TEST(Filters, HendersonLengthByICRatio) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int periods, option;
        double ratio;
        int trendTerm, length;
    };
    // The double 0.995 is below the widened 0.995f and gives 9 terms, while double(0.995f) is not
    // below itself and gives 13. A ratio of 3.5 gives 23 after a 9-term estimate but 13 with 999.
    // Option 7 has no fixed length and falls to the ratio. Quarterly ratios are tripled first, so
    // 3.495 / 3 sits at the border and gives 7.
    const std::vector<Case> cases{
        {12, 0, 0.99, 13, 9},    {12, 0, 1.0, 13, 13},
        {12, 0, 3.5, 9, 23},     {12, 0, 3.5, 999, 13},
        {12, 0, 0.995, 13, 9},   {12, 0, double(0.995f), 13, 13},
        {12, 0, 3.495, 13, 23},  {12, 0, double(3.495f), 13, 23},
        {12, 0, 3.4949, 13, 13}, {12, 0, inf, 13, 23},
        {12, 0, inf, 999, 13},   {12, 1, 50, 13, 9},
        {12, 2, 0.1, 13, 13},    {12, 3, 0.1, 999, 23},
        {12, 7, 0.5, 13, 9},     {4, 0, 1.1, 5, 5},
        {4, 0, 1.2, 5, 7},       {4, 0, 3.495 / 3, 5, 7},
        {4, 0, inf, 5, 7},       {4, 1, 9, 7, 5},
        {4, 2, 0.1, 5, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseHendersonLength(c.periods, c.option, c.ratio, c.trendTerm), c.length)
            << c.periods << " option " << c.option << " ratio " << c.ratio << " term "
            << c.trendTerm;
}

TEST(Filters, TrendCycleTakesTheICRatioAndSurvivesAConstantSeries) {
    const std::vector<double>& air = Case("air");
    std::vector<double> trend(air.size(), 0.0);
    TrendState state;
    EstimateTrendCycle(trend, air, 1, 144, 12, 0, false, state);
    EXPECT_NEAR(state.finalICRatio, Case("icratio_air")[1], 1e-12);
    // The call has replaced the 999 that the fresh state came in with, so it is written out here.
    // The capped ratio leads to the same choice as the raw one because the cap lies far above both
    // thresholds.
    EXPECT_EQ(state.trendTerm, ChooseHendersonLength(12, 0, state.finalICRatio, 999));
    std::vector<double> want(air.size(), 0.0);
    ApplyFilter(want, air, 1, 144, HendersonTable(state.trendTerm));
    ExpectClose(want, trend, 1, 144, "trend");

    EXPECT_FALSE(state.icRatioUndefined);

    // A constant series (exactly, or within the rounding its filters leave): neither
    // component changes, so there is no ratio to report; the longest filter allowed.
    for (bool additive : {false, true})
        for (int periods : {12, 4}) {
            const int n = periods * 3;
            std::vector<double> flat(static_cast<std::size_t>(n) + 1, 50.0);
            std::vector<double> rounded = flat;
            // Every third value is off by 5e-11 on 50, a relative 1e-12, far below the tolerance
            // of 1e-6 per step.
            for (int t = 1; t <= n; t += 3)
                rounded[t] *= 1 + 1e-12;
            std::vector<double> out(flat.size(), 0.0);
            TrendState s;
            EstimateTrendCycle(out, rounded, 1, n, periods, 0, additive, s);
            EXPECT_TRUE(s.icRatioUndefined) << periods << " rounding";
            EXPECT_EQ(s.finalICRatio, 0.0) << periods << " rounding";
            // Without a new state, the length left by the rounded run would stand in for 999 and
            // let the flat monthly series reach 23 at once.
            s = TrendState{};
            EstimateTrendCycle(out, flat, 1, n, periods, 0, additive, s);
            EXPECT_EQ(s.trendTerm, periods == 12 ? 13 : 7);
            EXPECT_TRUE(s.icRatioUndefined);
            EXPECT_EQ(s.finalICRatio, 0.0);
            if (periods == 12) {
                // This run starts from 13, so the infinite ratio now picks the longest filter; 36
                // months are enough for its 23 terms.
                EstimateTrendCycle(out, flat, 1, n, periods, 0, additive, s);
                EXPECT_EQ(s.trendTerm, 23);
            }
            for (int t = 1; t <= n; ++t)
                EXPECT_TRUE(std::isfinite(out[t])) << t;
        }
}

TEST(Filters, SeasonalFactorsCentredOnTheNearestAverage) {
    SeasonalSettings monthly;
    // Choice 5 is the stable mean, so these results test the centring with no weight table
    // involved.
    monthly.filterChoice.fill(5);
    const std::vector<double>& air = Case("air");
    std::vector<double> factors(air.size(), 0.0);
    EstimateSeasonalFactors(factors, air, 1, 144, monthly);
    ExpectClose(Case("stable_factors_air"), factors, 1, 144, "monthly");
    EstimateSeasonalFactors(factors, air, 1, 144, SeasonalSettings{});
    ExpectClose(Case("3x3_factors_air"), factors, 1, 144, "monthly 3x3");

    SeasonalSettings quarterly = monthly;
    quarterly.periods = 4;
    const std::vector<double>& gas = Case("ukgas");
    factors.assign(gas.size(), 0.0);
    EstimateSeasonalFactors(factors, gas, 1, 108, quarterly);
    ExpectClose(Case("stable_factors_ukgas"), factors, 1, 108, "quarterly");

    // Additive: factors about 0, the centring subtracts.
    SeasonalSettings additive = monthly;
    additive.additive = true;
    std::vector<double> si(49, 0.0);
    // t % 12 runs through 0..11 with mean 5.5, so a year averages 7 and the centring must take
    // exactly that away: the first value goes from 2.5 to -4.5.
    for (int t = 1; t <= 48; ++t)
        si[t] = (t % 12) - 5.5 + 7.0;
    factors.assign(si.size(), 0.0);
    EstimateSeasonalFactors(factors, si, 1, 48, additive);
    double sum = 0;
    for (int t = 1; t <= 12; ++t)
        sum += factors[t];
    EXPECT_NEAR(sum, 0.0, 1e-9);
    EXPECT_NEAR(factors[1], (1 % 12) - 5.5, 1e-9);

    // A zero centring value keeps the uncentred factor rather than dividing by it.
    std::vector<double> zero(49, 0.0);
    // Starting from 7 shows that the zeros are written, not left over; 0 / 0 would give NaN and
    // fail the comparison.
    factors.assign(zero.size(), 7.0);
    EstimateSeasonalFactors(factors, zero, 1, 48, monthly);
    for (int t = 1; t <= 48; ++t)
        EXPECT_EQ(factors[t], 0.0) << t;
}

// The three-decimal rows do not all sum to 1 (the 3x3 rows sum to 0.999, a 3x5 row to
// 1.001): constant SI values must still give neutral factors, with every filter choice and
// every number of years, in both programs.
TEST(Filters, ConstantSiValuesGiveNeutralFactors) {
    struct Case {
        int periods;
        int choice;  // 0 program, 1 3-term, 2 3x3, 3 3x5, 4 3x9
        int stage;
        int years;
    };
    // Besides full tables the list has short ones: 3x5 with 5 and 6 years, 3x9 with 8 and 3x3 with
    // 3. At 5 years the 3x5 rows sum to 0.999, 1.000 and 1.000, so without normalising the years
    // would differ and centring could not bring them all to 100.
    const Case cases[] = {{12, 0, 1, 10}, {12, 0, 2, 10}, {12, 1, 1, 10}, {12, 3, 1, 5},
                          {12, 4, 1, 12}, {12, 4, 1, 8},  {12, 2, 1, 3},  {4, 0, 1, 12},
                          {4, 3, 2, 6},   {4, 4, 1, 11}};
    for (const Case& c : cases) {
        SeasonalSettings settings;
        settings.periods = c.periods;
        settings.filterChoice.fill(c.choice);
        settings.stage = c.stage;
        const int n = c.periods * c.years;
        const std::vector<double> si(static_cast<std::size_t>(n) + 1, 100.0);
        std::vector<double> factors(si.size(), 0.0);
        EstimateSeasonalFactors(factors, si, 1, n, settings);
        for (int t = 1; t <= n; ++t)
            EXPECT_NEAR(factors[t], 100.0, 1e-9)
                << c.periods << " periods, choice " << c.choice << ", stage " << c.stage << ", "
                << c.years << " years, at " << t;
    }
}

TEST(Filters, MovingSeasonalityRatio) {
    // Values constant, exactly or within rounding: neither component changes, so there is
    // no ratio (it is not the cap of a seasonal change of 0 against a real irregular one).
    std::vector<double> rounded(8, 100.0);
    // An offset of 1e-9 on 100 is far below the additive bound, 0.000001 x 100 = 0.0001, and below
    // the relative one too.
    rounded[3] += 1e-9;
    for (const bool additive : {false, true})
        for (const auto& values : {std::vector<double>(8, 100.0), rounded}) {
            const SeasonalityRatio flat = MovingSeasonalityRatio(values, additive);
            EXPECT_TRUE(flat.undefined) << additive;
            EXPECT_EQ(flat.msr, 0.0) << additive;
        }

    // Hand-computed: values 1..5 additive. Extended 2,2,2,1..5,4,4,4; Z = 16/7, 19/7, 3, 23/7,
    // 26/7; SC = mean |dZ| = (26/7 - 16/7) / 4; I = Y - Z.
    const std::vector<double> y{1, 2, 3, 4, 5};
    const SeasonalityRatio r = MovingSeasonalityRatio(y, true);
    // z rises all the way, so its absolute steps add up to last minus first, 10/7; over 4 steps
    // that is 0.357. With an irregular change of 0.643 the ratio comes to 1.8.
    EXPECT_NEAR(r.seasonalChange, 10.0 / 7 / 4, 1e-12);
    const std::vector<double> z{16.0 / 7, 19.0 / 7, 3, 23.0 / 7, 26.0 / 7};
    double ic = 0;
    for (int k = 0; k < 4; ++k)
        ic += std::fabs((y[k] - z[k]) - (y[k + 1] - z[k + 1]));
    EXPECT_NEAR(r.irregularChange, ic / 4, 1e-12);
    EXPECT_NEAR(r.msr, r.irregularChange / r.seasonalChange, 1e-12);
    EXPECT_FALSE(r.undefined);

    // Filled per period only when asked.
    SeasonalSettings settings;
    settings.stage = 2;
    const std::vector<double>& air = Case("air");
    std::vector<double> factors(air.size(), 0.0);
    SeasonalityRatios ratios;
    // The pointer alone is not enough: with computeRatios off the entries keep their initial 0.
    EstimateSeasonalFactors(factors, air, 1, 144, settings, &ratios);
    EXPECT_EQ(ratios.msr[0], 0.0);
    settings.computeRatios = true;
    EstimateSeasonalFactors(factors, air, 1, 144, settings, &ratios);
    for (int p = 0; p < 12; ++p)
        EXPECT_NEAR(ratios.msr[p], Case("msr_air")[p + 1], 1e-12) << p;
}

TEST(Filters, RatioOrDifferenceInPlace) {
    // Index 0 is the unused slot of a 1-based series and must stay 0. As percentages, 50 / 100
    // gives 50 and 120 / 60 gives 200.
    std::vector<double> a{0, 50, 120}, b{0, 100, 60};
    std::vector<double> out = a;
    RatioOrDifference(out, out, b, 1, 2, false);
    EXPECT_EQ(out, (std::vector<double>{0, 50, 200}));
    RatioOrDifference(a, a, b, 1, 2, true);
    EXPECT_EQ(a, (std::vector<double>{0, -50, 60}));
    std::vector<double> plain(3, 0.0);
    PlainRatioOrDifference(plain, std::vector<double>{0, 3, 9}, std::vector<double>{0, 2, 3}, 1, 2,
                           false);
    EXPECT_EQ(plain, (std::vector<double>{0, 1.5, 3}));
}

}  // namespace
}  // namespace quorin::seasonal
