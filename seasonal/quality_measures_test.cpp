/*
 * Quality measures are worked out from small hand-made inputs and compared with figures recomputed
 * inside each test, so the expected numbers do not come from the routine under test. The tests of
 * the measures start from Typical() and change just the fields their rule concerns, which keeps
 * the other measures at known finite values. The small statistics get series whose answers can be
 * done by hand, and table F 3 is printed into a temporary folder, read back and searched for whole
 * lines. Series vectors count from 1 as in the program, so element 0 is filler.
 */
#include "seasonal/quality_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::count_of;
using testing::RunFolder;

// Inputs giving M1 = 0.4, M2 = 0.6, M3 = 0.5, M6 = 0.8, M7 = 0.7 and finite M4, M5.
QualityInputs Typical(int periods = 12) {
    QualityInputs in;
    in.periods = periods;
    // The monthly value is a fraction and the quarterly one is in per cent, yet both give M1 =
    // 0.4.
    in.irregularShortSpan = periods == 12 ? 0.04 : 4;
    in.irregularStationary = 6;
    // The neutral point of the I/C ratio depends on the periodicity, so 2 for months and 2/3 for
    // quarters both lead to M3 = 0.5.
    in.finalICRatio = periods == 12 ? 2 : 2.0 / 3;
    // Two agrees with the ratios below: R(1) = 2.5 is above 1 and R(2) = 0.8 is the first below
    // it. A test that changes one of the two fields has to keep the other in step.
    in.cyclicalDominance = 2;
    in.icBySpan = {2.5, 0.8, 0.5, 0.3, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    in.averageDurationOfRun = 1.6;
    in.movingSeasonalityRatio = 2;
    // With T1 = T2 = 0.49, M7 is the square root of their mean, 0.7.
    in.t1 = 0.49;
    in.t2 = 0.49;
    in.n1 = 1;
    // Four years of data keep the adjustment at seven measures; tests that want eleven raise n2.
    in.n2 = periods * 4;
    return in;
}

TEST(QualityMeasures, QWeightsWithAndWithoutM6AndTheLaterMeasures) {
    // Seven measures (four years): M7 stands in for M8 and M9, M1 for M10, M2 for M11; M6
    // only when every period uses the 3x5 filter.
    for (bool every3x5 : {false, true}) {
        QualityInputs in = Typical();
        // Code 3 is the place of '5' in the list "D1359S" that CheckOptions decodes, which is the
        // 3x5 filter. Left at 0, the filters keep M6 out of Q.
        if (every3x5) in.seasonalFilter.fill(3);
        const QualityResult r = QualityMeasures(in);
        ASSERT_EQ(r.computed, 7);
        const auto& m = r.m;
        EXPECT_NEAR(m[1], 0.4, 1e-12);
        EXPECT_NEAR(m[2], 0.6, 1e-12);
        EXPECT_NEAR(m[3], 0.5, 1e-12);
        EXPECT_NEAR(m[6], 0.8, 1e-12);
        EXPECT_NEAR(m[7], 0.7, 1e-12);
        const double sum = 10 * m[1] + 11 * m[2] + 10 * m[3] + 8 * m[4] + 11 * m[5] + 18 * m[7] +
                           7 * m[7] + 7 * m[7] + 4 * m[1] + 4 * m[2];
        if (every3x5)
            EXPECT_NEAR(r.q, (sum + 10 * m[6]) / 100, 1e-12);
        else
            EXPECT_NEAR(r.q, sum / 90, 1e-12);
    }
    // Eleven measures (six years, not every period stable).
    QualityInputs in = Typical();
    // Six years with seasonal factors present bring in M8 to M11. The factors are filled to 84,
    // one year past n2.
    in.n2 = 72;
    std::vector<double> s(85, 0.0);
    // Twelve steps of the sine argument make a full circle, so the pattern repeats each year,
    // while 0.01 a month moves every period by 0.12 a year and keeps the year-to-year changes from
    // vanishing.
    for (int t = 1; t <= 84; ++t)
        s[t] = 100 + 8 * std::sin(t * 0.5235987755982988) + 0.01 * t;
    in.seasonalFactors = &s;
    const QualityResult r = QualityMeasures(in);
    ASSERT_EQ(r.computed, 11);
    double sum = 0;
    // Indexed by measure number: place 0 is filler and M6 has weight 0 because the filters are not
    // all 3x5. The rest sum to 90, the divisor below.
    const double w[] = {0, 10, 11, 10, 8, 11, 0, 18, 7, 7, 4, 4};
    for (int j = 1; j <= 11; ++j)
        sum += w[j] * r.m[static_cast<std::size_t>(j)];
    EXPECT_NEAR(r.q, sum / 90, 1e-12);
    // Every period stable: seven measures even for a long series.
    in.seasonalFilter.fill(5);
    EXPECT_EQ(QualityMeasures(in).computed, 7);
}

TEST(QualityMeasures, MeasureFiveAtItsRules) {
    // The span v is MCD + (R(MCD) - 1) / (R(MCD - 1) - R(MCD)), with R(1) and R(2) used when MCD
    // is 1. For {0.9, 0.5} that is 1 - 0.1 / 0.4 = 0.75 and M5 = (0.75 - 0.5) * 0.2 = 0.05. For
    // MCD 1, v is held within 0.5 and 1: {1.7, 2.7} gives 0.3, raised to 0.5, hence M5 = 0.
    // Quarterly spans are multiplied by 3 before the 0.5 is taken off.
    struct Case {
        const char* what;
        int periods, mcd;
        std::array<double, 12> r;
        double m5;
    };
    const Case cases[] = {
        {"MCD 1, v 0.3 raised to 0.5", 12, 1, {1.7, 2.7}, 0},
        {"MCD 1, v lowered to 1", 12, 1, {0.9, 0.95}, 0.1},
        {"MCD 1 interpolated", 12, 1, {0.9, 0.5}, (0.75 - 0.5) * 0.2},
        {"MCD 3 interpolated", 12, 3, {3, 1.5, 0.8}, ((3 + (0.8 - 1) / (1.5 - 0.8)) - 0.5) * 0.2},
        {"MCD 12 with R(12) >= R(11)", 12, 12, {5, 4, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2}, 3},
        {"quarterly MCD 4 with R(4) >= R(3): 27.8 shown as 3", 4, 4, {5, 4, 2, 2.5}, 3},
        {"quarterly MCD 2", 4, 2, {3, 0.5}, (3 * (2 + (0.5 - 1) / 2.5) - 0.5) * 0.2},
    };
    for (const Case& c : cases) {
        QualityInputs in = Typical(c.periods);
        in.cyclicalDominance = c.mcd;
        in.icBySpan = c.r;
        const QualityResult r = QualityMeasures(in);
        EXPECT_NEAR(r.m[5], std::clamp(c.m5, 0.0, 3.0), 1e-12) << c.what;
        // A last span that does not fall below the one before it scores the worst value, 3, and is
        // not reported as undefined, unlike the equal R(1) and R(2) in the zero-denominator test.
        EXPECT_TRUE(r.undefined.empty()) << c.what;
    }
}

TEST(QualityMeasures, FailuresAndClamping) {
    QualityInputs in = Typical();
    in.finalICRatio = 3;             // M3 exactly 1: failed
    in.movingSeasonalityRatio = 20;  // M6 6.4: shown as 3, failed
    const QualityResult r = QualityMeasures(in);
    EXPECT_EQ(r.m[3], 1);
    EXPECT_EQ(r.m[6], 3);
    // M3 and M6 are counted already. M6 counts as a failure here although the default filters
    // leave it out of Q.
    int expected = 2;
    // The others are recounted from the clamped values by the rule that M3 has just shown: exactly
    // 1 is a failure.
    for (int j : {1, 2, 4, 5, 7})
        expected += r.m[static_cast<std::size_t>(j)] >= 1;
    EXPECT_EQ(r.failed, expected);
    in.finalICRatio = 0.2;  // M3 negative: shown as 0
    EXPECT_EQ(QualityMeasures(in).m[3], 0);
}

TEST(QualityMeasures, SeasonalMovementMeasuresOfADriftingPattern) {
    // Each period drifts by d a year: every year-to-year change of Z is d / R, so M8, M9,
    // M10 and M11 all equal 10 d / R with R the root-mean-square of S - 100.
    const double d = 0.05;
    QualityInputs in = Typical(4);
    in.n2 = 28;
    std::vector<double> s(33, 0.0);
    // The pattern sums to 0, so the factors of the first year average exactly 100.
    const double pattern[] = {8, -3, -6, 1};
    // The integer division gives the year number from 0: t = 1..4 have no drift, t = 5..8 have
    // 0.05.
    for (int t = 1; t <= 32; ++t)
        s[t] = 100 + pattern[(t - 1) % 4] + d * ((t - 1) / 4);
    in.seasonalFactors = &s;
    const QualityResult r = QualityMeasures(in);
    ASSERT_EQ(r.computed, 11);
    // The spread is taken about 100 and not about the mean, so the drift is part of it. Here the
    // mean square is 27.5 + 0.0025 * 13 = 27.5325, R is about 5.247 and each measure about 0.095.
    double squares = 0;
    for (int t = 1; t <= 28; ++t)
        squares += (s[t] - 100) * (s[t] - 100);
    const double expected = 10 * d / std::sqrt(squares / 28);
    for (int j = 8; j <= 11; ++j)
        EXPECT_NEAR(r.m[static_cast<std::size_t>(j)], expected, 1e-12) << j;
}

TEST(QualityMeasures, ZeroDenominatorsLeaveTheMeasureAtZeroAndAreNamed) {
    QualityInputs in = Typical();
    in.priorShortSpan = 1;     // 1 - P3 = 0
    in.priorStationary = 100;  // 100 - PF = 0
    in.averageDurationOfRun = 0;
    in.cyclicalDominance = 1;
    in.icBySpan = {1.3, 1.3};  // R(1) = R(2)
    in.n2 = 72;
    const std::vector<double> flat(85, 100.0);  // R = 0
    in.seasonalFactors = &flat;
    const QualityResult r = QualityMeasures(in);
    // The list is in ascending measure order. M3, M6 and M7 are missing from it because their
    // inputs are untouched.
    EXPECT_EQ(r.undefined, (std::vector<int>{1, 2, 4, 5, 8, 9, 10, 11}));
    for (int j : r.undefined)
        EXPECT_EQ(r.m[static_cast<std::size_t>(j)], 0) << j;
    // Undefined measures enter the average as 0, so Q must still come out as a number and not as
    // NaN or infinity.
    EXPECT_TRUE(std::isfinite(r.q));
}

// A measure made of a ratio or F test that could not be computed is left at 0 and named,
// not printed as the figure its placeholder input would give; factors that stay within
// rounding of neutral have no spread to standardise by.
TEST(QualityMeasures, MeasuresOfInputsNotComputedAreNamed) {
    struct Case {
        std::string what;
        void (*spoil)(QualityInputs&);
        std::vector<int> named;
    };
    std::vector<double> rounded(85, 100.0);
    // A deviation of 1e-9 lies far below a millionth of 100, which is 1e-4, so these factors must
    // be treated like the flat ones although their spread is not exactly 0.
    for (std::size_t t = 1; t < rounded.size(); t += 5)
        rounded[t] += 1e-9;
    const Case cases[] = {
        {"I/C ratio", [](QualityInputs& in) { in.icRatioUndefined = true; }, {3}},
        {"moving seasonality ratio", [](QualityInputs& in) { in.msrUndefined = true; }, {6}},
        {"stable F", [](QualityInputs& in) { in.stableFUndefined = true; }, {7}},
        {"factors within rounding", [](QualityInputs&) {}, {8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        QualityInputs in = Typical();
        in.n2 = 72;
        // Without factors the measures of seasonal movement are not taken at all.
        in.seasonalFactors = c.named.front() == 8 ? &rounded : nullptr;
        c.spoil(in);
        const QualityResult r = QualityMeasures(in);
        EXPECT_EQ(r.undefined, c.named) << c.what;
        for (int j : c.named)
            EXPECT_EQ(r.m[static_cast<std::size_t>(j)], 0) << c.what << " M" << j;
    }
}

TEST(QualityMeasures, SmallStatistics) {
    struct RunCase {
        std::vector<double> x;  // from index 1
        double adr;
    };
    // The expected figure is the number of changes over the number of runs: 1, 2, 3, 2, 1, 2 has
    // five changes in three runs (up, down, up), hence 5/3. In 5, 4, 4, 3 the flat step continues
    // the fall, leaving one run of three changes.
    const RunCase runs[] = {
        {{0, 1, 2, 3, 2, 1, 2}, 5.0 / 3},
        {{0, 1, 1, 2, 1}, 3.0 / 2},  // a flat start counts as rising; zero changes nothing
        {{0, 5, 4, 4, 3}, 3.0 / 1},
        {{0, 1, 2, 1, 2, 1}, 4.0 / 4},
    };
    for (const RunCase& c : runs)
        EXPECT_DOUBLE_EQ(AverageDurationOfRun(c.x, 1, static_cast<int>(c.x.size()) - 1), c.adr);

    // The five values sum to 500 and average 100, so deviations about 100 (mode 2) and about the
    // mean (mode 0) must agree.
    const std::vector<double> x{0, 98, 102, 97, 103, 100};
    EXPECT_DOUBLE_EQ(StridedSum(x, 1, 5, 1, false), 500);
    EXPECT_DOUBLE_EQ(StridedSum(x, 1, 5, 2, true), (98 + 97 + 100) / 3.0);
    EXPECT_DOUBLE_EQ(DeviationAbout(x, 1, 5, 1, 2), std::sqrt((4 + 4 + 9 + 9) / 5.0));
    EXPECT_DOUBLE_EQ(DeviationAbout(x, 1, 5, 1, 0), std::sqrt((4 + 4 + 9 + 9) / 5.0));
    EXPECT_DOUBLE_EQ(DeviationAbout(x, 2, 4, 2, 1), std::sqrt((102.0 * 102 + 103 * 103) / 2));

    // Changes over spans: a straight additive line and a steady multiplicative growth.
    std::vector<double> line(40, 0.0), growth(40, 0.0);
    // The line rises by 2 a step, so each change over span k is 2k with no spread at all. The
    // growth series gives (1.01^k - 1) * 100 per cent, 1 for k = 1 and about 12.68 for k = 12.
    for (int t = 1; t < 40; ++t) {
        line[t] = 50 + 2 * t;
        growth[t] = 100 * std::pow(1.01, t);
    }
    const SpanRows additive = SpanChangeStatistics(line, 1, 39, 2, 12, true);
    const SpanRows multiplicative = SpanChangeStatistics(growth, 1, 39, 1, 12, false);
    for (int k = 1; k <= 12; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        EXPECT_DOUBLE_EQ(additive[0][i], 2.0 * k);
        EXPECT_DOUBLE_EQ(additive[1][i], 4.0 * k * k);
        EXPECT_DOUBLE_EQ(additive[2][i], 2.0 * k);
        EXPECT_EQ(additive[3][i], 0);
        EXPECT_NEAR(multiplicative[0][i], (std::pow(1.01, k) - 1) * 100, 1e-9);
        EXPECT_EQ(multiplicative[2][i], 0);  // mode 1 fills rows 1 and 2 only
    }
    // Mode 1 would ask for squares in a monthly call; the quarterly call ignores it and fills the
    // mean and the deviation instead. Span 4 of the line changes by 8.
    const SpanRows quarterly = SpanChangeStatistics(line, 1, 39, 1, 4, true);
    EXPECT_DOUBLE_EQ(quarterly[2][3], 8);
    EXPECT_EQ(quarterly[1][3], 0);  // no squares
    EXPECT_EQ(quarterly[0][4], 0);  // spans 1..4 only
}

std::string PrintedF3(const ProgramTraits& program, const QualityResult& r) {
    RunFolder folder;
    std::ostringstream console;
    {
        // The run lives in its own block so that it is destroyed, and its printout stream flushed
        // and closed, before the file is read back.
        X11Run run(program, folder.path(), console);
        run.state.RunTitle = fixed_text("TEST SERIES", 80);
        run.state.SeriesName = "TESTSR";
        run.printout_file.open(folder.path() / "printout");
        run.printout_open = true;
        PrintQualityStatistics(run, r);
    }
    return folder.read("printout");
}

TEST(QualityMeasures, VerdictLinesAtTheirThresholds) {
    struct Case {
        double q;
        const char* line;
    };
    // The first threshold is the single-precision 0.8, slightly above the double 0.8. The double
    // is therefore still accepted, while 0.8f widened to double is not, though both print as 0.80.
    // At 1.0 the verdict is already conditional rejection, and 1.2 still gets it.
    const Case cases[] = {
        {0.79, "                                          *** ACCEPTED *** AT THE LEVEL   0.79\n"},
        {0.8, "                                          *** ACCEPTED *** AT THE LEVEL   0.80\n"},
        {static_cast<double>(0.8f),
         "                            *** CONDITIONALLY ACCEPTED *** AT THE LEVEL   0.80\n"},
        {1.0, "                            *** CONDITIONALLY REJECTED *** AT THE LEVEL  1.00\n"},
        {1.2, "                            *** CONDITIONALLY REJECTED *** AT THE LEVEL  1.20\n"},
        {1.5, "                                          *** REJECTED *** AT THE LEVEL  1.50\n"},
    };
    for (const Case& c : cases) {
        QualityResult r;
        r.q = c.q;
        const std::string text = PrintedF3(ProgramTraits::monthly_program(), r);
        EXPECT_EQ(count_of(text, c.line), 1) << c.q << "\n" << text;
        EXPECT_EQ(count_of(text, "*** AT THE LEVEL"), 1);
        // A default result has no failed measures, so the line about failures must be absent.
        EXPECT_EQ(count_of(text, "CHECK THE"), 0);
    }
}

TEST(QualityMeasures, PrintedTable) {
    QualityInputs in = Typical();
    in.n2 = 72;
    std::vector<double> s(85, 0.0);
    for (int t = 1; t <= 84; ++t)
        s[t] = 100 + 8 * std::sin(t * 0.5235987755982988) + 0.01 * t;
    in.seasonalFactors = &s;
    // |9 - 4| / 2.5 = 2. The measure is printed and counted as failed although the filters keep it
    // out of Q.
    in.movingSeasonalityRatio = 9;  // M6 = 2: failed
    const QualityResult r = QualityMeasures(in);
    const std::string monthly = PrintedF3(ProgramTraits::monthly_program(), r);
    EXPECT_EQ(count_of(monthly, " F 3. MONITORING AND QUALITY ASSESSMENT STATISTICS\n"), 1);
    EXPECT_EQ(count_of(monthly, "OVER THREE MONTHS SPAN"), 1);
    EXPECT_EQ(count_of(monthly, "THE AMOUNT OF  MONTH  TO  MONTH  CHANGE"), 1);
    EXPECT_EQ(count_of(monthly, "M6  = 2.000\n"), 1);
    EXPECT_EQ(count_of(monthly, "M11 = "), 1);
    // The values stand at column 99 (the record's first character is its carriage control).
    const std::size_t m1 = monthly.find("M1  = 0.400\n");
    ASSERT_NE(m1, std::string::npos);
    EXPECT_EQ(m1 - monthly.rfind('\n', m1) - 1, 98u);
    EXPECT_EQ(count_of(monthly, "*** CHECK THE  " + std::to_string(r.failed) +
                                    " ABOVE MEASURES WHICH FAILED."),
              1);
    const std::string quarterly =
        PrintedF3(ProgramTraits::quarterly_program(), QualityMeasures(Typical(4)));
    EXPECT_EQ(count_of(quarterly, "OVER ONE QUARTER  SPAN"), 1);
    EXPECT_EQ(count_of(quarterly, "THE NUMBER OF QUARTERS IT TAKES"), 1);
    // Four years give seven measures, and those not taken must have no line in the table, not even
    // one with a zero.
    EXPECT_EQ(count_of(quarterly, "M8  ="), 0);
    EXPECT_EQ(count_of(quarterly, "PAGE  1, SERIES"), 1);
}

}  // namespace
}  // namespace quorin::seasonal
