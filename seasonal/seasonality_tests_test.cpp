/*
 * Checks the seasonality tests in three ways: F values against reference results from fixture
 * files, verdicts, markers and spans against worked cases, and printed text against expected
 * layouts. The fixture case runs each stored series through the decomposition and tests its D 8
 * and D11 tables, while the other cases build small inputs directly. Series are 1-based, so index
 * 0 is padding. The layout cases share a helper that writes a printout file into a run folder and
 * reads it back.
 */
#include "seasonal/seasonality_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/decomposition.h"
#include "seasonal/numerics.h"
#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::count_of;
using testing::RunFolder;

// The series of tests/data/x11/decomposition.txt and the F values R's analysis of variance
// gives on them (tests/data/x11/seasonality.txt, tools/fixtures/gen_x11_seasonality_fixture.R).
struct Series {
    std::string name;
    int periods = 12, first = 1, last = 0;
    bool additive = false;
    std::vector<double> values;  // 1-based
};

// A "case" line opens a series with its name, periods, first and last index and mode; a "B 1" line
// supplies its values, and other lines are skipped. The case line has to come first, because
// values go to the series added last.
std::vector<Series> ReadSeries() {
    std::vector<Series> all;
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/decomposition.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) == 0) {
            std::istringstream words(line.substr(5));
            Series s;
            std::string mode;
            words >> s.name >> s.periods >> s.first >> s.last >> mode;
            s.additive = mode == "additive";
            all.push_back(s);
        } else if (line.rfind("B 1 ", 0) == 0) {
            Series& s = all.back();
            std::istringstream values(line.substr(4));
            // Zeros fill indices 0 to first - 1, so the first value read lands at index first;
            // with first = 4, four zeros precede it.
            s.values.assign(static_cast<std::size_t>(s.first), 0.0);
            for (double v; values >> v;)
                s.values.push_back(v);
        }
    }
    return all;
}

TEST(SeasonalityTests, AgreeWithAnalysisOfVarianceOnOurFinalSIValues) {
    const std::vector<Series> series = ReadSeries();
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/seasonality.txt");
    std::map<std::string, std::vector<double>> reference;
    // Each record is a tag, a name, a mode and four F values, in the order stable, moving,
    // residual over the entire series, residual over the last years. The array of our values below
    // must keep that order. The tag is read only to step over it.
    for (std::string tag, name, mode; in >> tag >> name >> mode;) {
        std::vector<double>& f = reference[name + " " + mode];
        for (int i = 0; i < 4; ++i) {
            double v = 0;
            in >> v;
            f.push_back(v);
        }
    }
    // Without these counts, a fixture that could not be opened would leave the loop with nothing
    // to compare and the test would pass.
    ASSERT_EQ(series.size(), 7u);
    ASSERT_EQ(reference.size(), 7u);
    for (const Series& s : series) {
        const std::string key = s.name + (s.additive ? " additive" : " multiplicative");
        SCOPED_TRACE(key);
        DecompositionSettings settings;
        settings.periods = s.periods;
        settings.additive = s.additive;
        const Decomposition d = DecomposeSeriesValues(s.values, s.first, s.last, settings);
        const auto& d8 = d.tables.at("D 8");
        const StableSeasonality stable = StableSeasonalityTest(d8, s.first, s.last, s.periods);
        const MovingSeasonality moving =
            MovingSeasonalityTest(d8, s.first, s.last, s.periods, s.additive);
        const ResidualSeasonality residual =
            ResidualSeasonalityTest(d.tables.at("D11"), s.first, s.last, s.periods);
        // Stops here if the second residual test did not run, since its F would be a default 0 and
        // not a computed value.
        ASSERT_TRUE(residual.lastYearsTested);
        const double ours[] = {stable.f, moving.f, residual.entire.f, residual.lastYears.f};
        const std::vector<double>& r = reference.at(key);
        // D11 agrees to 1e-10 of its level; its changes are small beside it.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(ours[i], r[i], (i < 2 ? 1e-8 : 1e-7) * r[i]) << i;
        EXPECT_EQ(stable.count, s.last - s.first + 1);
        // Counts complete years another way: years ended by last, minus years begun before first.
        // For first = 4, last = 48 and 12 periods this is 4 - 14 / 12 = 3 in integer division.
        EXPECT_EQ(moving.years, s.last / s.periods - (s.first + s.periods - 2) / s.periods);
        // The probability is compared exactly, since it repeats the same call on the same F and
        // degrees of freedom.
        double f = stable.f;
        EXPECT_EQ(stable.probability,
                  100 * FProbability(f, s.periods - 1, stable.count - s.periods));
    }
}

// Sets F values and probabilities by hand, without running the variance tests, so that each rule
// of the verdict can be met right at its boundary.
TEST(SeasonalityTests, CombinedVerdictAndItsRatios) {
    constexpr double kTenth = static_cast<double>(0.1f);
    struct Case {
        const char* what;
        double fs, ps, fm, pm;
        int verdict;
        double t1, t2;
    };
    // T1 is 7 / fs and T2 is 3 * fm / fs, each capped at 9. F values 30 and 10 give T2 = 30 / 30 =
    // 1, enough by itself for verdict 1. F values 5 and 1 give 1.4 and 0.6 with a mean of 1, but
    // the moving probability of 50 keeps the verdict from becoming 2.
    const Case cases[] = {
        {"strong stable, weak moving", 100, 0, 1, 50, 0, 0.07, 0.03},
        {"stable F 5 gives T1 above 1", 5, 0.01, 1, 50, 1, 1.4, 0.6},
        {"moving F makes T2 reach 1", 30, 0, 10, 50, 1, 7.0 / 30, 1},
        {"stable probability 0.5", 100, 0.5, 0.1, 90, 2, 0.07, 0.003},
        {"stable probability exactly 0.1 stays below the single 0.1", 100, 0.1, 1, 50, 0, 0.07,
         0.03},
        {"stable probability the single 0.1", 100, kTenth, 1, 50, 2, 0.07, 0.03},
        {"moving probability 5 and T exactly 1", 14, 0, 7, 5, 2, 0.5, 1.5},
        {"moving probability just above 5", 14, 0, 7, 5.0001, 1, 0.5, 1.5},
        {"tiny stable F caps both at 9", 0.001, 99, 1, 50, 2, 9, 9},
        {"stable F 7/9 gives T1 9", 7.0 / 9, 50, 0.5, 70, 2, 9, 1.9285714285714286},
    };
    for (const Case& c : cases) {
        StableSeasonality stable;
        stable.f = c.fs;
        stable.probability = c.ps;
        MovingSeasonality moving;
        moving.f = c.fm;
        moving.probability = c.pm;
        const CombinedSeasonality r = CombinedSeasonalityTest(stable, moving);
        EXPECT_EQ(r.verdict, c.verdict) << c.what;
        EXPECT_NEAR(r.t1, c.t1, 1e-12) << c.what;
        EXPECT_NEAR(r.t2, c.t2, 1e-12) << c.what;
        EXPECT_FALSE(r.undefined) << c.what;
    }
    // A stable F of 0 leaves T2 at 0 and says so; the verdict is "not present".
    StableSeasonality zero;
    zero.undefined = true;
    // Both inputs keep their default probability of 100. The stable one alone forces verdict 2,
    // and T1 comes from its cap of 9.
    const CombinedSeasonality r = CombinedSeasonalityTest(zero, MovingSeasonality{});
    EXPECT_TRUE(r.undefined);
    EXPECT_EQ(r.t1, 9);
    EXPECT_EQ(r.t2, 0);
    EXPECT_EQ(r.verdict, 2);
}

// The values 0.1 and 0.1f fall on different sides of the bound. Widened to double, the float is
// slightly larger than 0.1, so 0.1 is below it and gets two stars, while 0.1f equals it and gets
// one. The upper bound is strict too, so 1 gives blanks.
TEST(SeasonalityTests, ResidualMarkerAtItsLevels) {
    const struct {
        double probability;
        const char* marker;
    } cases[] = {{0, "**"},   {0.05, "**"},  {0.1, "**"}, {static_cast<double>(0.1f), "* "},
                 {0.5, "* "}, {0.999, "* "}, {1, "  "},   {5, "  "},
                 {100, "  "}};
    for (const auto& c : cases)
        EXPECT_EQ(ResidualSeasonalityMarker(c.probability), c.marker) << c.probability;
}

TEST(SeasonalityTests, SeriesWithoutResidualVarianceLeaveFAtZero) {
    // D 8 constant, constant but for the rounding of the filters, or the same pattern every
    // year: no residual or error variance.
    std::vector<double> constant(61, 100.0), rounded(61, 100.0), periodic(61, 0.0), line(61, 0.0);
    for (int t = 1; t <= 60; ++t) {
        // Deviations of at most 1e-7 leave residual squares of no more than about 60 * 1e-14 =
        // 6e-13, far under the bound of 1e-12 * 600000 = 6e-7, so the series counts as constant.
        rounded[t] += 1e-7 * std::sin(t * t * 0.7);
        // The factor is 2 pi / 12, so the sine repeats every 12 values, and the extra 0.1 falls on
        // the same month each year. The months differ widely here; F is undefined because nothing
        // is left as residual.
        periodic[t] = 100 + 7.3 * std::sin(t * 0.5235987755982988) + (t % 12 == 3 ? 0.1 : 0);
        // Each change of this line is 3.7 up to rounding, so its differences have no variance for
        // the residual test.
        line[t] = 1000 + 3.7 * t;
    }
    for (const auto* x : {&constant, &rounded, &periodic}) {
        for (bool additive : {false, true}) {
            const StableSeasonality s = StableSeasonalityTest(*x, 1, 60, 12);
            EXPECT_TRUE(s.undefined);
            EXPECT_EQ(s.f, 0);
            EXPECT_EQ(s.probability, 100);
            const MovingSeasonality m = MovingSeasonalityTest(*x, 1, 60, 12, additive);
            EXPECT_TRUE(m.undefined);
            EXPECT_EQ(m.f, 0);
            EXPECT_EQ(m.probability, 100);
            // The mean squares are formed before the early return and are printed even when F is
            // not, so they have to be finite.
            EXPECT_TRUE(std::isfinite(s.residualMean) && std::isfinite(m.errorMean));
        }
    }
    const ResidualSeasonality r = ResidualSeasonalityTest(line, 1, 60, 12);
    EXPECT_TRUE(r.entire.undefined && r.lastYears.undefined);
    EXPECT_EQ(r.entire.f, 0);
}

TEST(SeasonalityTests, SpansOfTheTests) {
    std::vector<double> x(80, 0.0);
    // The sine's period is about 12.1 values, not quite a year, and the cosine adds faster
    // movement, so the error variance is well above rounding and the F values compared at the end
    // are real ones.
    for (int t = 1; t < 80; ++t)
        x[t] = 100 + 10 * std::sin(t * 0.52) + std::cos(t * 3.1);
    // From April of year 1 to the December of year 4 (45 values): the stable test counts all,
    // the moving test the three complete years.
    const StableSeasonality s = StableSeasonalityTest(x, 4, 48, 12);
    EXPECT_EQ(s.count, 45);
    EXPECT_EQ(MovingSeasonalityTest(x, 4, 48, 12, false).years, 3);
    // Ending at 50 adds two values of an unfinished year, which are dropped, so the count stays at
    // 3.
    EXPECT_EQ(MovingSeasonalityTest(x, 4, 50, 12, false).years, 3);
    EXPECT_EQ(MovingSeasonalityTest(x, 1, 48, 12, false).years, 4);
    // With four periods the start rounds up from 2 to 5 and the end down from 13 to 12, leaving
    // two years in 5..12.
    EXPECT_EQ(MovingSeasonalityTest(x, 2, 13, 4, false).years, 2);
    // The residual test has a last-three-years pass only when longer than 36 (12) values.
    EXPECT_FALSE(ResidualSeasonalityTest(x, 1, 36, 12).lastYearsTested);
    // The 37th value makes 36 changes available, 2..37, each with its predecessor inside the span.
    // The quarterly pair below does the same with 12 and 13 values.
    EXPECT_TRUE(ResidualSeasonalityTest(x, 1, 37, 12).lastYearsTested);
    EXPECT_FALSE(ResidualSeasonalityTest(x, 1, 12, 4).lastYearsTested);
    EXPECT_TRUE(ResidualSeasonalityTest(x, 1, 13, 4).lastYearsTested);
    // The moving test's sums of squares scale by 10000 in the multiplicative mode; F not.
    std::vector<double> shifted(x);
    // After this, |x| in additive mode equals |x - 100| in multiplicative mode, so the two results
    // differ only by the scale factor.
    for (double& v : shifted)
        v -= 100;
    const MovingSeasonality mult = MovingSeasonalityTest(x, 1, 48, 12, false);
    const MovingSeasonality add = MovingSeasonalityTest(shifted, 1, 48, 12, true);
    EXPECT_NEAR(mult.yearSquares, 10000 * add.yearSquares, 1e-6 * mult.yearSquares);
    EXPECT_NEAR(mult.f, add.f, 1e-9 * add.f);
}

// The printed tests of one run on the given D 8 and seasonally adjusted series.
std::string Printed(const ProgramTraits& program, bool additive, const std::vector<double>& d8,
                    const std::vector<double>& adjusted, int n1, int n2) {
    RunFolder folder;
    std::ostringstream console;
    {
        // The run lives in its own block so that it is destroyed, along with its open printout
        // file, before the text is read back; buffered output could otherwise be missing.
        X11Run run(program, folder.path(), console);
        run.codes.AdditiveFlag = additive ? 1 : 0;
        run.state.RunTitle = fixed_text("TEST SERIES", 80);
        run.state.SeriesName = "TESTSR";
        run.printout_file.open(folder.path() / "printout");
        run.printout_open = true;
        PrintSeasonalityTests(run, d8, n1, n2);
        PrintResidualSeasonalityTest(run, adjusted, n1, n2);
    }
    return folder.read("printout");
}

TEST(SeasonalityTests, PrintedLayouts) {
    std::vector<double> d8(49, 0.0), adjusted(49, 0.0);
    for (int t = 1; t <= 48; ++t) {
        // A yearly sine of amplitude 10 against a cosine of amplitude 2 makes the stable pattern
        // dominate, which the check for the PRESENT verdict below relies on.
        d8[t] = 100 + 10 * std::sin(t * 0.5235987755982988) + 2 * std::cos(t * 2.9);
        adjusted[t] = 500 + t + 3 * std::sin(t * 1.7);
    }
    const std::string monthly =
        Printed(ProgramTraits::monthly_program(), false, d8, adjusted, 1, 48);
    const std::string expected_start =
        "1                 TEST SERIES                                                             "
        "   "
        "      P. 0, SERIES TESTSR\n"
        "\n"
        "                    STABLE SEASONALITY TEST\n"
        "                                           SUM OF     DGRS.OF         MEAN\n"
        "                                          SQUARES    FREEDOM         SQUARE         F\n";
    EXPECT_EQ(monthly.substr(0, expected_start.size()), expected_start);
    EXPECT_EQ(count_of(monthly, "BETWEEN MONTHS"), 1);
    // These are the 11 degrees of freedom between months; the blanks around the number keep it
    // from matching part of a longer one.
    EXPECT_EQ(count_of(monthly, "       11  "), 1);
    EXPECT_EQ(count_of(monthly, "MOVING SEASONALITY TEST"), 1);
    // The title of the combined test ends in "SEASONALITY :" and the other verdicts have NOT
    // before PRESENT, so only this verdict can match.
    EXPECT_EQ(count_of(monthly, "IDENTIFIABLE SEASONALITY PRESENT"), 1);
    // Both wordings of the result contain this text, so the check holds whether or not residual
    // seasonality is found. The same goes for the line about the last 3 years.
    EXPECT_EQ(count_of(monthly, "ENTIRE SERIES AT THE 1 PER CENT LEVEL"), 1);
    EXPECT_EQ(count_of(monthly, "LAST 3 YEARS AT THE 1 PER CENT LEVEL"), 1);
    EXPECT_EQ(count_of(monthly, "LAST THREE YEAR PERIOD."), 1);
    EXPECT_EQ(count_of(monthly, "SMALL RESIDUAL MEAN SQUARE"), 0);
    EXPECT_EQ(count_of(monthly, "NOT COMPUTED"), 0);

    // 36 values: the entire series only, no last-three-years lines.
    const std::string shortRun =
        Printed(ProgramTraits::monthly_program(), false, d8, adjusted, 1, 36);
    EXPECT_EQ(count_of(shortRun, "ENTIRE SERIES"), 1);
    EXPECT_EQ(count_of(shortRun, "LAST 3 YEARS"), 0);
    EXPECT_EQ(count_of(shortRun, "NOTE: SUDDEN"), 0);

    // A constant D 8 and a straight adjusted series: finite numbers, F 0, the lines saying
    // what could not be computed, the not-significant forms; the note on the small residual
    // mean square only in the multiplicative mode.
    const std::vector<double> flat(49, 100.0);
    std::vector<double> straight(49, 0.0);
    for (int t = 1; t <= 48; ++t)
        straight[t] = 200 + 2 * t;
    for (bool additive : {false, true}) {
        const std::string text =
            Printed(ProgramTraits::monthly_program(), additive, flat, straight, 1, 48);
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
        // Undefined tests keep probability 100, so the residual lines carry the blank marker.
        EXPECT_EQ(text.find("**"), std::string::npos) << text;
        // One comes from the stable test of D 8 and two from the residual test, for the entire
        // series and for the last three years.
        EXPECT_EQ(count_of(text, "NO RESIDUAL VARIANCE: F NOT COMPUTED, TAKEN AS 0"), 3);
        EXPECT_EQ(count_of(text, "NO ERROR VARIANCE: F NOT COMPUTED, TAKEN AS 0"), 1);
        EXPECT_EQ(count_of(text, "STABLE F IS 0: T2 NOT COMPUTED, TAKEN AS 0"), 1);
        EXPECT_EQ(count_of(text, "IDENTIFIABLE SEASONALITY NOT PRESENT"), 1);
        EXPECT_EQ(count_of(text, "NO EVIDENCE OF RESIDUAL SEASONALITY IN THE ENTIRE"), 1);
        // The residual mean square of 0 is under the limit of 0.01 in both modes, so the additive
        // flag alone decides whether the note appears.
        EXPECT_EQ(count_of(text, "SMALL RESIDUAL MEAN SQUARE"), additive ? 0 : 1);
    }

    // The quarterly program prints its own page heading and title.
    std::vector<double> q8(21, 0.0), qa(21, 0.0);
    for (int t = 1; t <= 20; ++t) {
        // The factor is pi / 2, which gives a cycle of four quarters.
        q8[t] = 100 + 10 * std::sin(t * 1.5707963267948966) + std::cos(t * 2.9);
        qa[t] = 300 + t + std::sin(t * 1.7);
    }
    const std::string quarterly = Printed(ProgramTraits::quarterly_program(), false, q8, qa, 1, 20);
    // The leading 1 is the printer's new-page control character. The page number is 1 because the
    // quarterly branch raises it before printing, whereas the monthly heading above shows 0.
    const std::string expected_quarterly =
        "1" + std::string(15, ' ') + fixed_text("TEST SERIES", 80) +
        "  PAGE  1, SERIES TEST SERIES    \n"
        "\n"
        "\n"
        "                                   STABLE SEASONALITY TEST\n"
        "                                           SUM OF   DEGREES OF    MEAN\n"
        "                                          SQUARES    FREEDOM     SQUARE        F\n"
        "                    BETWEEN QUARTERS";
    EXPECT_EQ(quarterly.substr(0, expected_quarterly.size()), expected_quarterly);
    // Four quarters give 3 degrees of freedom, printed in a two-character field after eight
    // blanks, hence the nine blanks searched for.
    EXPECT_EQ(count_of(quarterly, "         3  "), 1);
    EXPECT_EQ(count_of(quarterly, "MOVING SEASONALITY TEST"), 1);
    EXPECT_EQ(count_of(quarterly, "LAST 3 YEARS AT THE 1 PER CENT LEVEL"), 1);
}

}  // namespace
}  // namespace quorin::seasonal
