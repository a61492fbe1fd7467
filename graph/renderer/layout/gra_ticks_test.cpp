// Value-axis ticks: linear, logarithmic, reversed and customised positions, minor counts,
// placements, the right axis mirrored and the tick extent.
#include "graph/renderer/layout/gra_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorin::graph {
namespace {

constexpr double kEps = 1e-12;

// The scale is not reversed, and its tick list opens with the 0.0 filler that MakeValueTicks
// skips; the tick count leaves the filler out.
AxisScale Scale(double min, double max, int log, std::vector<double> ticks) {
    AxisScale s{min, max, log, 0, static_cast<std::int32_t>(ticks.size()), {0.0}};
    s.Ticks.insert(s.Ticks.end(), ticks.begin(), ticks.end());
    return s;
}

// Keeps the order in which the marks were made, which the expected lists below depend on.
std::vector<double> MarkFractions(const ValueTicks& t, bool major) {
    std::vector<double> out;
    for (const TickMark& m : t.Marks)
        if (m.Major == major) out.push_back(m.Fraction);
    return out;
}

// The size check is fatal only inside this helper: it prevents reading past the end of `got`,
// while the calling test goes on. `what` names the failing case.
void ExpectFractions(const std::vector<double>& got, const std::vector<double>& want,
                     const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << what;
}

TEST(GraTicks, LinearLogReversedAndMinorPositions) {
    TickSettings plain;
    // The range spans 120 in steps of 20, so neighbouring ticks stand 1/6 apart.
    const AxisScale linear = Scale(-20, 100, 0, {-20, 0, 20, 40, 60, 80, 100});
    ValueTicks t = MakeValueTicks(linear, plain, 3, 1);
    ExpectFractions(t.Fractions, {0, 1 / 6., 2 / 6., 3 / 6., 4 / 6., 5 / 6., 1}, "linear");
    // With the default settings each tick value, the lowest included, has one major mark.
    ExpectFractions(MarkFractions(t, true), t.Fractions, "linear marks");
    EXPECT_EQ(t.Marks[0].Length, 3);

    // Only the direction changes: the lowest value now stands at 1 and the list keeps the order of
    // the values.
    AxisScale reversed = linear;
    reversed.Reverse = 1;
    t = MakeValueTicks(reversed, plain, 3, 1);
    ExpectFractions(t.Fractions, {1, 5 / 6., 4 / 6., 3 / 6., 2 / 6., 1 / 6., 0}, "reversed");

    // 1 to 1000 with decade ticks at thirds and minor ticks at 2 .. 9 times each decade.
    TickSettings minor = plain;
    minor.Minor = true;
    minor.MinorCount = 8;
    const AxisScale log = Scale(1, 1000, 1, {1, 10, 100, 1000});
    t = MakeValueTicks(log, minor, 3, 1);
    ExpectFractions(t.Fractions, {0, 1 / 3., 2 / 3., 1}, "log");
    std::vector<double> want;
    // k runs down because minor marks are laid from each tick back to the one before: for the
    // decade ending at 100 they are 90, 80 .. 20. Dividing by 3 turns log10 into a fraction of the
    // axis from 1 to 1000.
    for (double decade : {10.0, 100.0, 1000.0})
        for (int k = 9; k >= 2; --k)
            want.push_back(std::log10(k * decade / 10) / 3);
    ExpectFractions(MarkFractions(t, false), want, "log minor");

    // Majors off: the minor ticks take the major positions too, and the start has a minor one.
    TickSettings only_minor = minor;
    only_minor.Major = false;
    only_minor.MinorCount = 1;
    // The marks follow the ticks 0, 2 and 4, each with its midpoint right after it: 0, then 2 and
    // 1, then 4 and 3.
    t = MakeValueTicks(Scale(0, 4, 0, {0, 2, 4}), only_minor, 3, 1);
    ExpectFractions(MarkFractions(t, true), {}, "no majors");
    ExpectFractions(MarkFractions(t, false), {0, 0.5, 0.25, 1, 0.75}, "minor only");
    for (const TickMark& m : t.Marks)
        EXPECT_EQ(m.Length, 1);

    // Turning off the start tick removes only the mark at the lowest value.
    TickSettings no_start = plain;
    no_start.AtStart = false;
    t = MakeValueTicks(Scale(0, 4, 0, {0, 2, 4}), no_start, 3, 1);
    ExpectFractions(MarkFractions(t, true), {0.5, 1}, "no tick at start");
    // Hidden ticks leave no marks, but the fractions of all seven values are still reported.
    TickSettings hidden = plain;
    hidden.Drawn = false;
    EXPECT_TRUE(MakeValueTicks(linear, hidden, 3, 1).Marks.empty());
    EXPECT_EQ(MakeValueTicks(linear, hidden, 3, 1).Fractions.size(), 7u);
}

// Customised values replace the scale's own ticks. On the axis from 1 to 1000, 0 has no logarithm
// and is recorded as -1, while 2000 is recorded at about 1.1; both are left without a mark.
TEST(GraTicks, CustomisedValuesRecordedAndDrawnInRange) {
    TickSettings custom;
    custom.Customised = true;
    custom.CustomValues = {0, 5, 10, 50, 2000};
    ValueTicks t = MakeValueTicks(Scale(1, 1000, 1, {1, 10, 100, 1000}), custom, 3, 1);
    ExpectFractions(t.Fractions,
                    {-1, std::log10(5) / 3, 1 / 3., std::log10(50) / 3, std::log10(2000) / 3},
                    "custom log");
    ExpectFractions(MarkFractions(t, true), {std::log10(5) / 3, 1 / 3., std::log10(50) / 3},
                    "custom drawn");
}

// The vertical axis stands at x = 10 with the tick at y = 5; the horizontal tick stands at x = 3.
// Exact comparison works because the lengths and their halves are exact in binary.
TEST(GraTicks, PlacementsMirrorOnTheRightAxis) {
    struct Case {
        TickPlacement placement;
        double length;
        TickLine vertical, horizontal;
    };
    const Case cases[] = {
        {TickPlacement::Inside, 2, {12, 5, 10, 5}, {3, 2, 3, 0}},
        {TickPlacement::Centered, 2, {9, 5, 11, 5}, {3, -1, 3, 1}},
        {TickPlacement::Outside, 2, {8, 5, 10, 5}, {3, -2, 3, 0}},
        // The right axis passes negative lengths: "inside" points left.
        {TickPlacement::Inside, -2, {8, 5, 10, 5}, {3, -2, 3, 0}},
        {TickPlacement::Outside, -2, {12, 5, 10, 5}, {3, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        const TickLine v = VerticalAxisTick(c.placement, 10, 5, c.length);
        EXPECT_EQ(v.X1, c.vertical.X1);
        EXPECT_EQ(v.Y1, c.vertical.Y1);
        EXPECT_EQ(v.X2, c.vertical.X2);
        EXPECT_EQ(v.Y2, c.vertical.Y2);
        const TickLine h = HorizontalAxisTick(c.placement, 3, c.length);
        EXPECT_EQ(h.X1, c.horizontal.X1);
        EXPECT_EQ(h.Y1, c.horizontal.Y1);
        EXPECT_EQ(h.X2, c.horizontal.X2);
        EXPECT_EQ(h.Y2, c.horizontal.Y2);
    }
}

// On a page of 100 the larger size, 6, gives the reach outside the line and half of it when
// centred. With the minor size cut to 2 the major size 4 decides, giving 2; with majors off the
// minor size gives 1.
TEST(GraTicks, ExtentOutsideTheAxisLine) {
    TickSettings s;
    s.MajorSize = 4;
    s.MinorSize = 6;
    s.Minor = true;
    s.Placement = TickPlacement::Inside;
    EXPECT_EQ(TickExtent(s, 100), 0);
    s.Placement = TickPlacement::Outside;
    EXPECT_NEAR(TickExtent(s, 100), 6, kEps);
    s.Placement = TickPlacement::Centered;
    EXPECT_NEAR(TickExtent(s, 100), 3, kEps);
    s.MinorSize = 2;
    EXPECT_NEAR(TickExtent(s, 100), 2, kEps);
    s.Major = false;
    EXPECT_NEAR(TickExtent(s, 100), 1, kEps);
    s.Minor = false;
    EXPECT_EQ(TickExtent(s, 100), 0);
    s.Major = true;
    s.Drawn = false;
    EXPECT_EQ(TickExtent(s, 100), 0);
}

// The fractions of the marks of one kind (major or minor).
std::vector<double> FractionsOf(const std::vector<TickMark>& marks, bool major) {
    std::vector<double> out;
    for (const TickMark& m : marks)
        if (m.Major == major) out.push_back(m.Fraction);
    return out;
}

TEST(GraTicks, TimeTicksStandAtThePeriodStartsOfTheirFrequencies) {
    // 2000 to 2001 on the all-days calendar: 731 days; quarters start on days 0, 91, 182, 274.
    const auto axis = MakeTimeAxis(GraFrequency::FromCode(kAllDaysCode), GraDate{2000, 1, 1},
                                   GraDate{2001, 12, 31});
    ASSERT_TRUE(axis);
    // 366 days of the leap year 2000 and 365 of 2001.
    ASSERT_EQ(axis->DayCount, 731);
    TimeTickSettings time;
    time.MajorFrequency = GraFrequency::FromLetter('A');
    time.MinorFrequency = GraFrequency::FromLetter('Q');
    TickSettings s;
    s.Minor = true;
    const std::vector<TickMark> marks = MakeTimeTicks(*axis, s, time, 4, 2);
    const std::vector<double> quarters = {0,           91 / 731.0,  182 / 731.0, 274 / 731.0,
                                          366 / 731.0, 456 / 731.0, 547 / 731.0, 639 / 731.0};
    const std::vector<double> minor = FractionsOf(marks, false);
    // The minor quarter at each year's start is kept beside the major mark, so all eight quarters
    // are present.
    ASSERT_EQ(minor.size(), quarters.size());
    for (std::size_t i = 0; i < minor.size(); ++i)
        EXPECT_NEAR(minor[i], quarters[i], kEps) << i;
    const std::vector<double> major = FractionsOf(marks, true);
    // The two years start on days 0 and 366.
    ASSERT_EQ(major.size(), 2u);
    EXPECT_NEAR(major[1], 366 / 731.0, kEps);
    for (const TickMark& m : marks)
        EXPECT_EQ(m.Length, m.Major ? 4 : 2);

    // Without a tick at the start the first period of each frequency goes without; with only
    // the labelled periods ticked, a label step of 2 from the second period leaves the years
    // 2001 (the second) alone.
    s.AtStart = false;
    // Eight quarters less the one at the start.
    EXPECT_EQ(FractionsOf(MakeTimeTicks(*axis, s, time, 4, 2), false).size(), 7u);
    s.AtStart = true;
    // Period 2 is the first labelled and the next would be period 4, beyond the two years, so one
    // mark remains.
    time.EveryPeriod = false;
    time.FirstLabel = 2;
    time.Step = 2;
    const std::vector<double> labelled = FractionsOf(MakeTimeTicks(*axis, s, time, 4, 2), true);
    ASSERT_EQ(labelled.size(), 1u);
    EXPECT_NEAR(labelled[0], 366 / 731.0, kEps);
    // With EveryPeriod off, only labelled periods are ticked, so hiding the labels takes the major
    // marks away too.
    time.LabelsShown = false;
    EXPECT_TRUE(FractionsOf(MakeTimeTicks(*axis, s, time, 4, 2), true).empty());
    // Ticks that are not drawn give no marks.
    s.Drawn = false;
    EXPECT_TRUE(MakeTimeTicks(*axis, s, time, 4, 2).empty());
}

}  // namespace
}  // namespace quorin::graph
