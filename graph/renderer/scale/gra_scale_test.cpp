// Axis scales against the cases that tests/gra_draw/scale_check.py wrote from the rules in plain
// Python (ranges, the linear and decade searches, decimals, widths and label texts), and the
// data ranges of stacked and plain groups.
#include "graph/renderer/scale/gra_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::graph {
namespace {

// A separator at the end adds no empty part, because getline finds nothing after it: "a,b," gives
// two parts, "a,,b" three.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

double Number(const std::string& text) {
    return std::stod(text);
}

// The tolerance is relative above 1 and absolute below it: an expected 5000 allows 5e-9, an
// expected 0.001 still 1e-12.
void ExpectNear(double expected, double actual, const std::string& what) {
    const double tolerance = 1e-12 * std::max(1.0, std::fabs(expected));
    EXPECT_NEAR(expected, actual, tolerance) << what;
}

TEST(GraScale, MatchesPythonTranscription) {
    std::ifstream in(std::string(QUORIN_GRA_DRAW_FIXTURES) + "/scale_cases.txt");
    ASSERT_TRUE(in.good());
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto halves = Split(line, '|');
        ASSERT_EQ(halves.size(), 2u) << line;
        std::istringstream inputs(halves[0]);
        std::string name, low, high, dmin, dmax;
        int kind, y, le, he, fs, fc, groups, copy, ckind, dec, width, reverse;
        // The extraction order is the column order of the fixture, 17 fields; a new setting has to
        // take the same place here and in the script that writes the cases.
        inputs >> name >> kind >> y >> le >> he >> low >> high >> fs >> fc >> groups >> dmin >>
            dmax >> copy >> ckind >> dec >> width >> reverse;
        ASSERT_FALSE(inputs.fail()) << line;
        SCOPED_TRACE(name);
        ++cases;

        ScaleSettings settings;
        settings.Kind = static_cast<ScaleKind>(kind);
        settings.IsY = y != 0;
        settings.LowExplicit = le != 0;
        settings.HighExplicit = he != 0;
        settings.Low = Number(low);
        settings.High = Number(high);
        settings.FixedCount = fs != 0;
        settings.FixedTickCount = fc;
        settings.Reverse = reverse != 0;
        AxisDataRange range;
        range.Min = Number(dmin);
        range.Max = Number(dmax);
        ScaleOutcome outcome = MakeAxisScale(settings, range, groups != 0);
        // A copy of 1 puts a second axis on the finished range, and 2 takes the ticks over as
        // well. A first scale that failed is not copied, so its own result is compared. The second
        // axis differs from the first only in Kind.
        if (outcome.Result == ScaleResult::Ok && copy != 0) {
            ScaleSettings own = settings;
            own.Kind = static_cast<ScaleKind>(ckind);
            outcome = CopyAxisScale(own, outcome.Scale, copy == 2);
        }

        std::istringstream expected(halves[1]);
        // Stays -1 when the right half holds only blanks, and no ScaleResult has that value.
        int result = -1;
        expected >> result;
        ASSERT_EQ(static_cast<int>(outcome.Result), result);
        if (result != 0) continue;
        std::string min, max, ticks, labels;
        int log, rev, count, digits, decimals, text_width;
        expected >> min >> max >> log >> rev >> count >> ticks >> labels >> digits >> decimals >>
            text_width;
        ASSERT_FALSE(expected.fail()) << line;
        const AxisScale& scale = outcome.Scale;
        ExpectNear(Number(min), scale.Min, "Min");
        ExpectNear(Number(max), scale.Max, "Max");
        EXPECT_EQ(scale.Log, log);
        EXPECT_EQ(scale.Reverse, rev);
        EXPECT_EQ(scale.TickCount, count);
        const auto tick_texts = Split(ticks, ',');
        // The leading 0 entry makes Ticks one longer than the list, so text i belongs to Ticks[i +
        // 1]. The size is asserted because the loops below index Ticks by the length of the list.
        ASSERT_EQ(scale.Ticks.size(), tick_texts.size() + 1);
        EXPECT_EQ(scale.Ticks[0], 0.0);
        for (std::size_t i = 0; i < tick_texts.size(); ++i)
            ExpectNear(Number(tick_texts[i]), scale.Ticks[i + 1], "tick " + std::to_string(i));

        // The format follows the ends of the finished scale, not the data range, so an end moved
        // out to a tick counts for the digits and decimals.
        const NumberFormat format = ChooseNumberFormat(scale.Min, scale.Max, dec, width);
        EXPECT_EQ(format.Digits, digits);
        EXPECT_EQ(format.Decimals, decimals);
        EXPECT_EQ(format.Width, text_width);
        const auto label_texts = Split(labels, ',');
        ASSERT_EQ(label_texts.size(), tick_texts.size());
        for (std::size_t i = 0; i < label_texts.size(); ++i)
            EXPECT_EQ(FormatValue(scale.Ticks[i + 1], format), label_texts[i]);
    }
    // A fixture that opens but is empty or cut short would otherwise pass with hardly a case run.
    EXPECT_GT(cases, 50);
}

TEST(GraScale, WorkedExamplesOfTheRules) {
    ScaleSettings y;
    AxisDataRange range{0, 100};
    ScaleOutcome out = MakeAxisScale(y, range, true);
    ASSERT_EQ(out.Result, ScaleResult::Ok);
    // The free low end of a Y axis is widened before the search, so 0 to 100 is drawn from -20 in
    // steps of 20: -20, 0, 20, 40, 60, 80, 100.
    EXPECT_EQ(out.Scale.Min, -20);
    EXPECT_EQ(out.Scale.Max, 100);
    EXPECT_EQ(out.Scale.TickCount, 7);

    // A right axis in Mode 3 shows exactly the left axis's ticks.
    const ScaleOutcome copy = CopyAxisScale(ScaleSettings{}, out.Scale, true);
    EXPECT_EQ(copy.Scale.Ticks, out.Scale.Ticks);
    EXPECT_EQ(copy.Scale.TickCount, 7);

    struct FormatCase {
        double min, max;
        int decimals;
    };
    // The two -1 arguments leave decimals and width to the function. The last two ranges differ
    // only in the low end, whose fraction raises the decimals from 0 to 1.
    for (const FormatCase& c : {FormatCase{0.002, 0.009, 4}, FormatCase{3, 7, 1},
                                FormatCase{10, 500, 0}, FormatCase{10.5, 500, 1}})
        EXPECT_EQ(ChooseNumberFormat(c.min, c.max, -1, -1).Decimals, c.decimals) << c.min;
}

TEST(GraScale, ValueTextsWithAffixesPointsAndNoDigits) {
    // Width keeps its default of 1 while longer texts are expected, so the width must not cut a
    // text.
    NumberFormat format;
    format.Digits = 0;
    format.Decimals = 2;
    format.Point = true;
    EXPECT_EQ(FormatValue(0.25, format), ".25");
    EXPECT_EQ(FormatValue(-0.25, format), "-.25");
    format.Digits = 1;
    EXPECT_EQ(FormatValue(0.25, format, "$", "%"), "$0.25%");
    format.Decimals = 0;
    EXPECT_EQ(FormatValue(7, format), "7.");
    format.Point = false;
    EXPECT_EQ(FormatValue(7, format), "7");
}

TEST(GraScale, ValuesBeyondTheDoublesFailWithoutLooping) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double min, max;
        ScaleKind kind;
        ScaleResult result;
    };
    // Each case breaks the arithmetic in its own way: 1.7e308 minus -1.7e308 overflows to
    // infinity, a fraction of 4.9e-324, the smallest double, rounds to a step of 0, and the decade
    // after 1.7e308 would start at 1e309, which no double holds.
    const Case cases[] = {
        {"span beyond the doubles", -1.7e308, 1.7e308, ScaleKind::Linear, ScaleResult::Failed},
        {"infinite end", 0, inf, ScaleKind::Linear, ScaleResult::Failed},
        {"span too small to step", 0, 4.9e-324, ScaleKind::Linear, ScaleResult::Failed},
        {"decades past the top of the doubles", 1e-300, 1.7e308, ScaleKind::LogExponential,
         ScaleResult::Failed},
    };
    for (const Case& c : cases) {
        ScaleSettings settings;
        settings.Kind = c.kind;
        const ScaleOutcome out = MakeAxisScale(settings, AxisDataRange{c.min, c.max}, true);
        EXPECT_EQ(out.Result, c.result) << c.name;
        if (out.Result == ScaleResult::Ok) {
            for (double t : out.Scale.Ticks)
                EXPECT_TRUE(std::isfinite(t)) << c.name;
        }
    }
    // Data and low end are ordinary here, so only the NaN can cause the failure. Comparisons such
    // as less-than are false for NaN, so an end test by comparison alone would not notice it.
    ScaleSettings fixed;
    fixed.HighExplicit = true;
    fixed.High = std::nan("");
    EXPECT_EQ(MakeAxisScale(fixed, AxisDataRange{0, 1}, true).Result, ScaleResult::Failed);
}

TEST(GraScale, DataRangesSumStackedGroupsAndSkipMissing) {
    const double m = kMissingValue;
    const double nan = std::nan("");
    const std::vector<double> a{1, 2, m, -4};
    const std::vector<double> b{10, m, 5, 3};
    const std::vector<double> c{nan, -0.5, 7, 0};
    struct Case {
        const char* name;
        bool stacked, log;
        double min, max;
    };
    // Stacked: period sums 1, 11; 2; 5; -4, -1; nan skipped, then 1.5, 12, -1 from c.
    const Case cases[] = {
        {"plain", false, false, -4, 10},
        {"stacked", true, false, -4, 12},
        {"plain log", false, true, 1, 10},
        {"stacked log", true, true, 1, 12},
    };
    // The stacked maximum 12 is 5 + 7 in the third period, where a is missing. The stacked minimum
    // -4 is the running sum after the first plot, not the final -1, so partial sums count. On a
    // log axis the negative sums drop out and the minimum becomes 1.
    for (const Case& k : cases) {
        RangeGroup group;
        group.Stacked = k.stacked;
        group.Plots = {a, b, c};
        // WidenDataRange adds to what the range already holds, so each case starts from a fresh
        // one.
        AxisDataRange range;
        WidenDataRange(range, std::span<const RangeGroup>(&group, 1), k.log);
        EXPECT_EQ(range.Min, k.min) << k.name;
        EXPECT_EQ(range.Max, k.max) << k.name;
    }
    RangeGroup missing;
    const std::vector<double> none{m, nan, m};
    missing.Plots = {none};
    AxisDataRange range;
    WidenDataRange(range, std::span<const RangeGroup>(&missing, 1), false);
    EXPECT_FALSE(range.Seen());
}

}  // namespace
}  // namespace quorin::graph
