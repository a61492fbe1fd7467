// Frequency conversion checked against values worked out by hand (the formulas beside each
// case) and, for the spline, against an independent solver's table.
#include "datacmd/series_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/console_test_util.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {
namespace {

using Values = std::vector<double>;

// Quarterly, monthly and annual period numbers of 1980.
constexpr std::int32_t Y1980 = 80;
// Periods count from the start of 1900: years since then times the periods in a year, so the first
// quarter of 1980 is 320 and January 1980 is 960.
constexpr std::int32_t Q1980 = 80 * 4;
constexpr std::int32_t M1980 = 80 * 12;

// One row of the solver's table. The knots sit on consecutive periods from first, shift is passed
// on to SplineFillSeries, and expected holds a value for each period from first to last, which may
// lie beyond the last knot.
struct SplineCase {
    const char* name;
    std::int32_t first;
    Values knots;
    double shift;
    std::int32_t last;
    Values expected;
};

// The rows are the text of the included table, compiled straight into the initializer. The static
// is built on first use and shared afterwards.
const std::vector<SplineCase>& SplineCases() {
    static const std::vector<SplineCase> cases{
#include "datacmd/series_conversion_test_table.inc"
    };
    return cases;
}

// Gives each test a fresh pool and fresh settings, plus helpers to put a series in the pool
// (Make), convert it (Convert) and count what is left there (UsedSlots).
class Conversion : public ::testing::Test {
  protected:
    void SetUp() override {
        InitCharTables();
        InitSupportName();
        InitOutput();
        InitMessages();
        InitMemoryPools();
        // The limit is 200 only while InitSeriesPool runs and goes to MaxSeriesSlots directly
        // after it.
        SupportIdentity.series_slot_limit = 200;
        InitSeriesPool();
        SupportIdentity.series_slot_limit = MaxSeriesSlots;
        // Fresh copies keep a test's changes, such as a session COLLAPSE of AVERAGE, from reaching
        // the next test.
        Settings = settings_unit_type{};
        Dates = dates_unit_type{};
        Expressions.G_MAX = 0;
        // 1 is the status of a command without errors; tests compare with it to tell a reported
        // error from a quiet failure.
        CommandStatus = 1;
        CommandLoop.command_ended = 1;
        // Has to follow the resets above, which would otherwise wipe the session frequency again.
        SetFrequency(100);
    }
    // The series pool is emptied first, then each memory pool is released and cleared.
    void TearDown() override {
        ClearSeriesPool();
        for (int pool = PoolSources; pool <= PoolCode; ++pool) {
            ReleasePool(pool);
            ClearPool(pool);
        }
    }

    // A pool series of a frequency holding values from first on, stamped as in use.
    static int Make(std::int32_t code, std::int32_t first, const Values& values) {
        int slot = 0;
        const std::int32_t last = first + static_cast<std::int32_t>(values.size()) - 1;
        FindSeriesSlotFor(slot, first, last);
        series_type* record = SeriesRecord(slot);
        EXPECT_NE(record, nullptr);
        record->use_stamp = SeriesPool.use_stamp;
        record->frequency = code;
        record->first_held = first;
        record->last_held = last;
        // The data range covers all the values given, NA at either end included, so tests can hand
        // the conversion missing ends.
        record->first_data = first;
        record->last_data = last;
        // Puts period first at index 0 under the rule index = t + offset - 1: for first = 960 the
        // offset is -959 and 960 - 959 - 1 = 0.
        record->offset = 1 - first;
        for (std::size_t i = 0; i < values.size(); ++i)
            record->values()[i] = values[i];
        return slot;
    }

    // failed starts as true, so a conversion that leaves the flag unset shows up as a failure.
    struct converted {
        bool failed = true;
        std::int32_t first = 0;  // the caller's range afterwards
        std::int32_t last = 0;
        std::int32_t held_first = 0;  // the new series' periods
        Values values;
    };

    // Converts the series in slot to the frequency code over first..last of that frequency.
    static converted Convert(int slot, std::int32_t code, std::int32_t first, std::int32_t last,
                             conversion_request_type request, bool union_flag = false) {
        // The target is the session frequency, so it is set here, and it stays set after the call.
        // Tests that go on to work at another frequency must set it themselves.
        SetFrequency(code);
        converted out;
        out.first = first;
        out.last = last;
        int result = 0;
        ConvertSeriesFrequency(*SeriesRecord(slot), result, request, out.first, out.last,
                               union_flag, out.failed);
        const series_type* record = SeriesRecord(result);
        // Failure and a missing result must go together: slot 0 when failed, a live record
        // otherwise.
        EXPECT_EQ(out.failed, record == nullptr);
        if (record != nullptr) {
            out.held_first = record->first_held;
            // Indexing from first_held relies on the new series holding just its own periods, with
            // the first of them at element 0.
            for (std::int32_t t = record->first_held; t <= record->last_held; ++t)
                out.values.push_back(record->values()[t - record->first_held]);
            // The values have been copied out, so the result is let go here. This lets tests
            // compare UsedSlots before and after and count only their own sources.
            FreeSeriesSlot(result);
        }
        return out;
    }

    // Lineup and directions keep their defaults, so the frequencies alone decide which way the
    // conversion goes.
    static conversion_request_type Collapse(std::uint8_t method, std::int32_t tolerance = 0,
                                            bool partial = true) {
        conversion_request_type r;
        r.collapse_method = method;
        r.tolerance = tolerance;
        r.partial = partial ? 1 : 0;
        return r;
    }
    static conversion_request_type Interpolate(std::uint8_t method, std::int32_t lineup,
                                               int pattern = 0) {
        conversion_request_type r;
        r.interpolation_method = method;
        r.lineup = lineup;
        r.pattern_slot = pattern;
        return r;
    }

    static int UsedSlots() {
        int used = 0;
        // Slots are numbered from 1, as 0 stands for no series.
        for (int s = 1; s <= SeriesPool.slots_in_use; ++s)
            if (SeriesRecord(s) != nullptr) ++used;
        return used;
    }
};

void ExpectValues(const Values& actual, const Values& expected, const std::string& what) {
    // A failed size check leaves only this helper, which is enough to keep the loop from reading
    // past the shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Missing values must match exactly. Others may differ by a margin that grows with their
        // size: about 1e-9 near 0 and 1e-6 near 1000.
        if (expected[i] == NA)
            EXPECT_EQ(actual[i], NA) << what << " at " << i;
        else
            EXPECT_NEAR(actual[i], expected[i], 1e-9 * (1.0 + std::abs(expected[i])))
                << what << " at " << i;
    }
}

// ---------------------------------------------------------------- collapse

TEST_F(Conversion, EachCollapseMethodSummarisesTheMonthsOfAQuarter) {
    // Q1 2 4 9; Q2 1 NA 3; Q3 5 5 5 (a constant group); Q4 10 -2 7.
    const int m = Make(300, M1980, {2, 4, 9, 1, NA, 3, 5, 5, 5, 10, -2, 7});
    struct Case {
        std::uint8_t method;
        std::int32_t tolerance;
        Values expected;
    };
    // Tolerance matters to TOTAL and AVERAGE, where the second quarter is NA at 0 and 4 or 2 at 1;
    // MINIMUM, MAXIMUM and RANGE pass over the gap even at 0. For SPREAD the first quarter has
    // mean 5 and deviations -3, -1 and 4, so 26 / 2 = 13; the fourth has 5, -7 and 2, so 78 / 2 =
    // 39.
    const Case cases[] = {
        {CollapseTOTAL, 0, {15, NA, 15, 15}},
        {CollapseTOTAL, 1, {15, 4, 15, 15}},
        {CollapseAVERAGE, 0, {5, NA, 5, 5}},
        {CollapseAVERAGE, 1, {5, 2, 5, 5}},
        {CollapseMINIMUM, 0, {2, 1, 5, -2}},
        {CollapseMAXIMUM, 0, {9, 3, 5, 10}},
        {CollapseFIRST, 0, {2, 1, 5, 10}},
        {CollapseLAST, 0, {9, 3, 5, 7}},
        {CollapseRANGE, 0, {7, 2, 0, 12}},
        // sqrt(sum of squared deviations / (q - 1)); two present values are too few.
        {CollapseSPREAD, 0, {std::sqrt(13.0), NA, 0, std::sqrt(39.0)}},
        {CollapseSPREAD, 1, {std::sqrt(13.0), NA, 0, std::sqrt(39.0)}},
    };
    for (const Case& c : cases) {
        const converted q = Convert(m, 200, Q1980, Q1980 + 3, Collapse(c.method, c.tolerance));
        const std::string what =
            "method " + std::to_string(c.method) + " tolerance " + std::to_string(c.tolerance);
        ASSERT_FALSE(q.failed) << what;
        // The first quarter is present in each case, so the result starts there; a missing second
        // quarter lies inside and is kept as NA.
        EXPECT_EQ(q.held_first, Q1980) << what;
        ExpectValues(q.values, c.expected, what);
    }
}

// The first call finds the session setting empty as well and so totals: 1 + 2 + 3 = 6 and 4 + 5 +
// 6 = 15. With the session set to AVERAGE the same request gives 2 and 5.
TEST_F(Conversion, SessionCollapseSettingStandsForAnEmptyMethodAndTotalForBoth) {
    const int m = Make(300, M1980, {1, 2, 3, 4, 5, 6});
    ExpectValues(Convert(m, 200, Q1980, Q1980 + 1, Collapse(CollapseEMPTY)).values, {6, 15},
                 "EMPTY");
    Dates.calendar.COLLAPSE = CollapseAVERAGE;
    ExpectValues(Convert(m, 200, Q1980, Q1980 + 1, Collapse(CollapseEMPTY)).values, {2, 5},
                 "session AVERAGE");
}

TEST_F(Conversion, QuarterPartlyOutsideTheSourceFollowsPartialAndTolerance) {
    // February to December: the first quarter has two of its months, 3 and 4.
    const int m = Make(300, M1980 + 1, {3, 4, 1, 2, 3, 1, 1, 1, 1, 1, 1});
    struct Case {
        std::uint8_t method;
        std::int32_t tolerance;
        bool partial;
        double first_quarter;
    };
    // January lies outside the source and counts as one missing value. TOTAL therefore needs a
    // tolerance of 1 to give 3 + 4 = 7, and FIRST needs it to step on to February's 3. LAST finds
    // March at once, and MAXIMUM passes over the gap at any tolerance tried. Without partial the
    // quarter is NA for both methods tried.
    const Case cases[] = {
        {CollapseTOTAL, 1, false, NA}, {CollapseTOTAL, 0, true, NA},
        {CollapseTOTAL, 1, true, 7},   {CollapseMAXIMUM, 0, true, 4},
        {CollapseMAXIMUM, 5, true, 4}, {CollapseMAXIMUM, 0, false, NA},
        {CollapseFIRST, 0, true, NA},  {CollapseFIRST, 1, true, 3},
        {CollapseLAST, 0, true, 4},
    };
    for (const Case& c : cases) {
        const converted q =
            Convert(m, 200, Q1980, Q1980 + 3, Collapse(c.method, c.tolerance, c.partial));
        const std::string what = "method " + std::to_string(c.method) + " tolerance " +
                                 std::to_string(c.tolerance) + (c.partial ? " partial" : "");
        ASSERT_FALSE(q.failed) << what;
        // The result starts at its first present value.
        if (c.first_quarter == NA)
            EXPECT_EQ(q.held_first, Q1980 + 1) << what;
        else
            EXPECT_EQ(q.values.front(), c.first_quarter) << what;
    }
}

// At tolerance 0 the first quarter is NA and is trimmed off the front, which leaves only the 1 of
// the second. At 1, FIRST moves on to the 7, and AVERAGE divides by the two present months: (7 +
// 8) / 2 = 7.5.
TEST_F(Conversion, MissingFirstMonthIsPassedOverOnlyWithinTheTolerance) {
    const int m = Make(300, M1980, {NA, 7, 8, 1, 2, 3});
    EXPECT_EQ(Convert(m, 200, Q1980, Q1980 + 1, Collapse(CollapseFIRST, 0)).values, (Values{1}));
    EXPECT_EQ(Convert(m, 200, Q1980, Q1980 + 1, Collapse(CollapseFIRST, 1)).values, (Values{7, 1}));
    EXPECT_EQ(Convert(m, 200, Q1980, Q1980 + 1, Collapse(CollapseAVERAGE, 1)).values,
              (Values{7.5, 2}));
}

TEST_F(Conversion, RegularFrequenciesCollapseInWholeSteps) {
    struct Case {
        const char* what;
        std::int32_t source_code;
        std::int32_t source_first;
        std::int32_t code;
        std::int32_t first;
        Values expected;
    };
    // The six values 1 to 6 are grouped by the ratio of the two frequencies: threes give 6 and 15,
    // pairs give 3 and 7 (the third pair is not asked for), and all six give 21. For the periodic
    // codes 12 and 4 the code itself is the number of periods in a year.
    const Case cases[] = {
        {"ten-day to monthly", 800, 80 * 36, 300, M1980, {6, 15}},
        {"monthly to bimonthly", 300, M1980, 700, 80 * 6, {3, 7}},
        // The first period of the January variant is December and January.
        {"monthly to bimonthly from December", 300, M1980 - 1, 701, 80 * 6, {3, 7}},
        {"monthly to semiannual", 300, M1980, 600, 80 * 2, {21}},
        {"twelve periods to four", 12, 80 * 12, 4, 80 * 4, {6, 15}},
    };
    for (const Case& c : cases) {
        const int slot = Make(c.source_code, c.source_first, {1, 2, 3, 4, 5, 6});
        // The range asked for is as long as the expected list, so a wrong group size shows in the
        // values and not as extra periods.
        const converted r = Convert(slot, c.code, c.first,
                                    c.first + static_cast<std::int32_t>(c.expected.size()) - 1,
                                    Collapse(CollapseTOTAL));
        ASSERT_FALSE(r.failed) << c.what;
        EXPECT_EQ(r.held_first, c.first) << c.what;
        ExpectValues(r.values, c.expected, c.what);
    }
}

TEST_F(Conversion, WeeksAndDaysCollapseIntoTheMonthsHoldingTheirFirstDays) {
    // Weeks ending on Friday, one each: a month gathers the week holding its first day up
    // to the week before the one holding the next month's first. 1 Jan 1980 is a Tuesday,
    // 1 Feb a Friday, 1 Mar a Saturday, 1 Apr a Tuesday.
    SetFrequency(402);
    std::int32_t week = 0;
    // The source starts one week before the week that holds 1 January, so January's group lies
    // wholly inside it. Its weeks end on 4, 11, 18 and 25 January; the one ending on 1 February
    // already belongs to February, which gets five.
    DateToPeriodAt(MakeDate(1979, 12, 28), true, 402, week);
    const int w = Make(402, week, Values(30, 1.0));
    ExpectValues(Convert(w, 300, M1980, M1980 + 2, Collapse(CollapseTOTAL)).values, {4, 5, 4},
                 "weeks");
    // Monday to Friday: 23 working days in January 1980, 21 in February.
    std::int32_t day = 0;
    // Monday 31 December comes before January's first day, so the month starts inside the source.
    // January 1980 has five Tuesdays, Wednesdays and Thursdays and four Mondays and Fridays, 23 in
    // all; February has five Fridays and four of each other working day, 21.
    DateToPeriodAt(MakeDate(1979, 12, 31), true, 462, day);
    const int d = Make(462, day, Values(70, 1.0));
    ExpectValues(Convert(d, 300, M1980, M1980 + 1, Collapse(CollapseTOTAL)).values, {23, 21},
                 "days");
}

TEST_F(Conversion, SummaryOfARunLongerThanAGroupIsMissing) {
    const int m = Make(300, M1980, Values(400, 1.0));
    const series_type& s = *SeriesRecord(m);
    // Both ends count, so this run is exactly 366 periods, the largest group allowed, and each
    // period adds 1. The next line is one period longer and gives NA.
    EXPECT_EQ(SummarizeSeries(s, CollapseTOTAL, M1980, M1980 + 365, M1980, M1980 + 399), 366);
    EXPECT_EQ(SummarizeSeries(s, CollapseTOTAL, M1980, M1980 + 366, M1980, M1980 + 399), NA);
    // Without partial groups a run reaching outside the bounds is missing.
    EXPECT_EQ(SummarizeSeries(s, CollapseMAXIMUM, M1980 - 1, M1980 + 2, M1980, M1980 + 399), NA);
}

// ---------------------------------------------------------------- interpolation

TEST_F(Conversion, AnnualToQuarterlyDistributesEachYearByMethodAndLineup) {
    // The yearly steps are spread over four quarters: (8 - 4) / 4 = 1, (20 - 8) / 4 = 3 and (12 -
    // 20) / 4 = -2, the slopes used in the linear cases below.
    const int a = Make(100, Y1980, {4, 8, 20, 12});
    const double r2 = std::sqrt(2.0);
    // The quarterly growth factors for the geometric case: 16 to 4 shrinks by the square root of 2
    // each quarter, 4 to 8 grows by the fourth root of 2, and 1 to 16 simply doubles.
    const double r4 = std::pow(2.0, 0.25);
    const int g = Make(100, Y1980, {1, 16, 4, 8});
    struct Case {
        const char* what;
        int source;
        std::uint8_t method;
        std::int32_t lineup;
        Values expected;
    };
    // For linear average the first year starts as 4, 5, 6, 7 with mean 5.5; moving it down by 1.5
    // gives mean 4 and the values 2.5 to 5.5. On a straight line the middle and the mean agree, so
    // the center and average cases expect the same numbers.
    const Case cases[] = {
        // The value in every quarter; a quarter of it.
        {"repeat",
         a,
         InterpolREPEAT,
         LineupAVERAGE,
         {4, 4, 4, 4, 8, 8, 8, 8, 20, 20, 20, 20, 12, 12, 12, 12}},
        {"prorate",
         a,
         InterpolPRORATE,
         LineupAVERAGE,
         {1, 1, 1, 1, 2, 2, 2, 2, 5, 5, 5, 5, 3, 3, 3, 3}},
        // Slopes towards the next year 1, 3, -2; the last year keeps -2.
        {"linear first",
         a,
         InterpolLINEAR,
         LineupFIRST,
         {4, 5, 6, 7, 8, 11, 14, 17, 20, 18, 16, 14, 12, 10, 8, 6}},
        // The value on the fourth quarter, slopes from the year before (forwards for the
        // first year): 1, 1, 3, -2.
        {"linear last",
         a,
         InterpolLINEAR,
         LineupLAST,
         {1, 2, 3, 4, 5, 6, 7, 8, 11, 14, 17, 20, 18, 16, 14, 12}},
        // Offsets -1.5, -0.5, 0.5, 1.5 times the slope.
        {"linear center",
         a,
         InterpolLINEAR,
         LineupCENTER,
         {2.5, 3.5, 4.5, 5.5, 3.5, 6.5, 9.5, 12.5, 23, 21, 19, 17, 15, 13, 11, 9}},
        // The first-lineup values moved so that each year's mean is its value.
        {"linear average",
         a,
         InterpolLINEAR,
         LineupAVERAGE,
         {2.5, 3.5, 4.5, 5.5, 3.5, 6.5, 9.5, 12.5, 23, 21, 19, 17, 15, 13, 11, 9}},
        // Growth ln(16)/4, ln(1/4)/4, ln(2)/4 a quarter, the last year keeping ln(2)/4.
        {"geometric first",
         g,
         InterpolGEOMETRIC,
         LineupFIRST,
         {1, 2, 4, 8, 16, 16 / r2, 8, 8 / r2, 4, 4 * r4, 4 * r2, 4 * r2 * r4, 8, 8 * r4, 8 * r2,
          8 * r2 * r4}},
    };
    for (const Case& c : cases) {
        const converted q =
            Convert(c.source, 200, Q1980, Q1980 + 15, Interpolate(c.method, c.lineup));
        ASSERT_FALSE(q.failed) << c.what;
        EXPECT_EQ(q.held_first, Q1980) << c.what;
        ExpectValues(q.values, c.expected, c.what);
    }
}

// The range stops after the second quarter of 1981, so that year's 12 is split over two quarters,
// 6 each, while the whole first year gives 4 / 4 = 1.
TEST_F(Conversion, LastGroupCutByTheRangeEndIsProratedOverItsPeriods) {
    const int a = Make(100, Y1980, {4, 12});
    ExpectValues(
        Convert(a, 200, Q1980, Q1980 + 5, Interpolate(InterpolPRORATE, LineupAVERAGE)).values,
        {1, 1, 1, 1, 6, 6}, "prorate");
}

// Each quarter's value belongs to its last month and the two months before lead up to it. The
// third quarter climbs by (12 - 6) / 3 = 2 a month: 8, 10, 12.
TEST_F(Conversion, QuarterlyToMonthlyLinearWithLastLineupPutsTheValueOnTheThirdMonth) {
    const int q = Make(200, Q1980, {3, 6, 12});
    // Slopes 1 (forwards for the first quarter), 1, 2 from the quarter before.
    ExpectValues(Convert(q, 300, M1980, M1980 + 8, Interpolate(InterpolLINEAR, LineupLAST)).values,
                 {1, 2, 3, 4, 5, 6, 8, 10, 12}, "linear last");
}

// Both ratios, -4 / 2 and 8 / -4, are negative, so no year gets a rate. The conversion itself
// still succeeds; its result is all NA and the caller's range is not narrowed.
TEST_F(Conversion, GeometricGroupWithoutAPositiveRatioStaysMissing) {
    const int a = Make(100, Y1980, {2, -4, 8});
    const converted q =
        Convert(a, 200, Q1980, Q1980 + 11, Interpolate(InterpolGEOMETRIC, LineupFIRST));
    ASSERT_FALSE(q.failed);
    // 2 to -4 and -4 to 8 have no growth rate; the last year keeps the one before it.
    EXPECT_EQ(q.values, Values(12, NA));
    EXPECT_EQ(q.first, Q1980);
}

// With the first lineup the pattern is scaled by value over first pattern value, 10 / 1 and 20 /
// 1. With the average lineup it is scaled by value over the pattern's mean of 2.5, which is 4 for
// the first year and 8 for the second.
TEST_F(Conversion, PatternSharesEachYearInProportionToThePatternSeries) {
    const int a = Make(100, Y1980, {10, 20});
    const int p = Make(200, Q1980, {1, 2, 3, 4, 1, 2, 3, 4});
    ExpectValues(
        Convert(a, 200, Q1980, Q1980 + 7, Interpolate(InterpolPATTERN, LineupFIRST, p)).values,
        {10, 20, 30, 40, 20, 40, 60, 80}, "pattern first");
    // Scaled so that each year's mean is its value: 10 x (1..4) / 2.5.
    ExpectValues(
        Convert(a, 200, Q1980, Q1980 + 7, Interpolate(InterpolPATTERN, LineupAVERAGE, p)).values,
        {4, 8, 12, 16, 8, 16, 24, 32}, "pattern average");
    // Without a pattern series, or with one that does not cover the range, it fails.
    const int before = UsedSlots();
    EXPECT_TRUE(
        Convert(a, 200, Q1980, Q1980 + 7, Interpolate(InterpolPATTERN, LineupFIRST)).failed);
    // Covers only three of the eight quarters asked for.
    const int short_pattern = Make(200, Q1980, {1, 2, 3});
    EXPECT_TRUE(
        Convert(a, 200, Q1980, Q1980 + 7, Interpolate(InterpolPATTERN, LineupFIRST, short_pattern))
            .failed);
    // The count was taken after the first two sources were made, so the one extra slot is the
    // short pattern; the two failed conversions have left nothing behind.
    EXPECT_EQ(UsedSlots(), before + 1);
}

TEST_F(Conversion, SplineThroughACubicGivesTheCubic) {
    // Knots on a cubic of the quarterly period: a not-a-knot spline is that cubic.
    const auto f = [](double x) {
        const double u = x - Q1980;
        return 0.01 * u * u * u - 0.2 * u * u + 3 * u + 5;
    };
    Values annual;
    // One knot every four quarters, as the first lineup places an annual value on the first
    // quarter. The sixth knot falls on quarter 20, which is also the end of the range below, so
    // nothing is extended beyond the knots.
    for (int y = 0; y < 6; ++y)
        annual.push_back(f(Q1980 + 4 * y));
    const int a = Make(100, Y1980, annual);
    const converted q =
        Convert(a, 200, Q1980, Q1980 + 20, Interpolate(InterpolSPLINE, LineupFIRST));
    ASSERT_FALSE(q.failed);
    Values expected;
    for (int t = 0; t <= 20; ++t)
        expected.push_back(f(Q1980 + t));
    ExpectValues(q.values, expected, "cubic");
}

// The missing year lies inside the series, so both end knots are present and the spline can run.
// Its quarters must still come out as NA and not be bridged.
TEST_F(Conversion, SplineWithAverageLineupKeepsEachYearsMeanAndAMissingYearMissing) {
    const Values annual{5, 9, 4, NA, 12, 7, 15};
    const int a = Make(100, Y1980, annual);
    const converted q =
        Convert(a, 200, Q1980, Q1980 + 27, Interpolate(InterpolSPLINE, LineupAVERAGE));
    ASSERT_FALSE(q.failed);
    // An assertion that ends the test, because the loop below indexes all 28 quarters directly.
    ASSERT_EQ(q.values.size(), 28u);
    for (std::size_t k = 0; k < annual.size(); ++k) {
        double sum = 0;
        for (std::size_t j = 0; j < 4; ++j)
            sum += q.values[4 * k + j];
        // Only the first quarter of the missing year is looked at; a mean over NA values would
        // mean nothing.
        if (annual[k] == NA)
            EXPECT_EQ(q.values[4 * k], NA);
        else
            EXPECT_NEAR(sum / 4, annual[k], 1e-9) << "year " << k;
    }
}

TEST_F(Conversion, SplineFillMatchesTheIndependentSolver) {
    for (const SplineCase& c : SplineCases()) {
        const int slot = Make(100, c.first, c.knots);
        const std::int32_t last_knot = c.first + static_cast<std::int32_t>(c.knots.size()) - 1;
        int out = 0;
        bool failed = true;
        // The output runs to c.last, which may lie beyond the last knot, so the straight extension
        // past the end is compared as well.
        NewMissingSeries(out, c.first, c.last, failed);
        ASSERT_FALSE(failed);
        SplineFillSeries(*SeriesRecord(slot), *SeriesRecord(out), c.first, last_knot, c.last,
                         c.shift);
        ASSERT_EQ(CommandStatus, 1) << c.name;
        Values actual(SeriesRecord(out)->values(),
                      SeriesRecord(out)->values() + (c.last - c.first + 1));
        ExpectValues(actual, c.expected, c.name);
        // Filled in place, the present values come out unchanged.
        if (c.shift == 1.0) {
            SplineFillSeries(*SeriesRecord(slot), *SeriesRecord(slot), c.first, last_knot,
                             last_knot, 1.0);
            Values in_place(SeriesRecord(slot)->values(),
                            SeriesRecord(slot)->values() + c.knots.size());
            // In place the series ends at the last knot, so only that leading part of the expected
            // values applies.
            ExpectValues(in_place, Values(c.expected.begin(), c.expected.begin() + c.knots.size()),
                         std::string(c.name) + " in place");
        }
    }
}

TEST_F(Conversion, SplineRefusesMissingEndsAndTooFewKnots) {
    struct Case {
        Values knots;
        const char* key;
    };
    // The third case has both ends present, so it passes the end check and fails on its count: the
    // two gaps leave three knots, and more than three are needed.
    const Case cases[] = {
        {{NA, 1, 2, 3, 4, 5}, "ENDMISS"},
        {{1, 2, 3, 4, 5, NA}, "ENDMISS"},
        {{1, NA, 2, NA, 3}, "TOOFEW"},
    };
    fixture::MessageKeys keys;
    for (const Case& c : cases) {
        // The case before has left an error status and a recorded message; without the reset this
        // case would start as a failed command.
        CommandStatus = 1;
        ResetMessageRecord();
        const int slot = Make(100, 10, c.knots);
        const std::int32_t last = 10 + static_cast<std::int32_t>(c.knots.size()) - 1;
        SplineFillSeries(*SeriesRecord(slot), *SeriesRecord(slot), 10, last, last, 1.0);
        EXPECT_EQ(keys.LastError(), c.key);
        EXPECT_NE(CommandStatus, 1);
    }
}

// One present year is too few for a line, and three are too few for a spline. The two are reported
// differently: NEEDTWO leaves CommandStatus at 1, so it is looked for among the keys looked up,
// while TOOFEW is the last error.
TEST_F(Conversion, TooFewAnnualValuesForAnInterpolation) {
    fixture::MessageKeys keys;
    const int before = UsedSlots();
    const int one = Make(100, Y1980, {NA, 5, NA});
    EXPECT_TRUE(
        Convert(one, 200, Q1980, Q1980 + 11, Interpolate(InterpolLINEAR, LineupFIRST)).failed);
    EXPECT_EQ(keys.looked_up.front().first, "NEEDTWO");
    EXPECT_EQ(CommandStatus, 1);
    const int three = Make(100, Y1980, {1, 5, 2});
    EXPECT_TRUE(
        Convert(three, 200, Q1980, Q1980 + 11, Interpolate(InterpolSPLINE, LineupFIRST)).failed);
    EXPECT_EQ(keys.LastError(), "TOOFEW");
    // Only the two sources made here remain; neither failed conversion has kept a slot.
    EXPECT_EQ(UsedSlots(), before + 2);
}

// Cumulated totals of a straight line are a parabola, which the Lagrange polynomials give
// back exactly: for A(k) = a + b k the i-th quarter from the first is a + b (2i + 3) / 8 and
// the i-th month a + b (i + 1) / 3.
TEST_F(Conversion, LagrangeOfAStraightLineGivesItsParabolaDifferences) {
    const double a0 = 10;
    const double b = 4;
    Values annual;
    // The values are 14, 18, up to 38. For the first year the quarter formula gives 12.5, 13.5,
    // 14.5 and 15.5, whose mean is again 14.
    for (int k = 1; k <= 7; ++k)
        annual.push_back(a0 + b * k);
    const int a = Make(100, Y1980, annual);
    Values quarters;
    for (int i = 1; i <= 28; ++i)
        quarters.push_back(a0 + b * (2 * i + 3) / 8.0);
    ExpectValues(
        Convert(a, 200, Q1980, Q1980 + 27, Interpolate(InterpolLAGRANGE, LineupAVERAGE)).values,
        quarters, "annual to quarterly");

    SetFrequency(200);
    const int q = Make(200, Q1980, annual);
    Values months;
    // Seven quarters of three months. The first quarter's months are 12.67, 14 and 15.33, again
    // with mean 14.
    for (int i = 1; i <= 21; ++i)
        months.push_back(a0 + b * (i + 1) / 3.0);
    ExpectValues(
        Convert(q, 300, M1980, M1980 + 20, Interpolate(InterpolLAGRANGE, LineupAVERAGE)).values,
        months, "quarterly to monthly");
}

// Uses uneven yearly values, so keeping the mean is tested away from the straight line of the test
// above.
TEST_F(Conversion, LagrangeKeepsEveryYearsMeanAndLinesUpFirstAndLast) {
    const Values annual{5, 9, 4, 12, 7, 15, 6};
    const int a = Make(100, Y1980, annual);
    const converted avg =
        Convert(a, 200, Q1980, Q1980 + 27, Interpolate(InterpolLAGRANGE, LineupAVERAGE));
    ASSERT_FALSE(avg.failed);
    ASSERT_EQ(avg.values.size(), 28u);
    for (std::size_t k = 0; k < annual.size(); ++k) {
        double sum = 0;
        for (std::size_t j = 0; j < 4; ++j)
            sum += avg.values[4 * k + j];
        EXPECT_NEAR(sum / 4, annual[k], 1e-9) << "year " << k;
    }
    const converted first =
        Convert(a, 200, Q1980, Q1980 + 27, Interpolate(InterpolLAGRANGE, LineupFIRST));
    const converted last =
        Convert(a, 200, Q1980, Q1980 + 27, Interpolate(InterpolLAGRANGE, LineupLAST));
    // The first lineup puts the annual value on the year's first quarter and the last lineup on
    // its fourth. The step from the first to the second quarter must stay that of the average
    // lineup, since a lineup only shifts a whole year up or down.
    for (std::size_t k = 0; k < annual.size(); ++k) {
        EXPECT_NEAR(first.values[4 * k], annual[k], 1e-9) << "year " << k;
        EXPECT_NEAR(last.values[4 * k + 3], annual[k], 1e-9) << "year " << k;
        // Only the level moves with the lineup.
        EXPECT_NEAR(first.values[4 * k + 1] - first.values[4 * k],
                    avg.values[4 * k + 1] - avg.values[4 * k], 1e-9);
    }
}

TEST_F(Conversion, LagrangeRangeStartingInsideAYearBeginsAtTheNextYear) {
    // A straight line again, its quarters counted from the first whole year in the range.
    Values annual;
    // Starts at k = 0, so 1980 has 10 and 1981, the first whole year in the range, has 14. That
    // makes 1981 the year k = 1 of the formula.
    for (int k = 0; k <= 7; ++k)
        annual.push_back(10 + 4 * k);
    const int a = Make(100, Y1980, annual);
    const converted q =
        Convert(a, 200, Q1980 + 2, Q1980 + 29, Interpolate(InterpolLAGRANGE, LineupAVERAGE));
    ASSERT_FALSE(q.failed);
    EXPECT_EQ(q.held_first, Q1980 + 4);
    Values expected;
    // From the first quarter of 1981 (Q1980 + 4) to Q1980 + 29 there are 26 quarters; the last
    // year is cut after its second quarter and still gets values.
    for (int i = 1; i <= 26; ++i)
        expected.push_back(10 + 4 * (2 * i + 3) / 8.0);
    ExpectValues(q.values, expected, "from 1981");
}

TEST_F(Conversion, LagrangeRefusesFewYearsMissingYearsAndOtherPairs) {
    fixture::MessageKeys keys;
    const int few = Make(100, Y1980, {1, 2, 3, 4});
    EXPECT_TRUE(
        Convert(few, 200, Q1980, Q1980 + 15, Interpolate(InterpolLAGRANGE, LineupAVERAGE)).failed);
    EXPECT_EQ(keys.LastError(), "TOOFEW");
    // The TOOFEW above has moved the status off 1; it is put back so that the next conversion
    // starts as a fresh command.
    CommandStatus = 1;
    const int gap = Make(100, Y1980, {1, 2, NA, 4, 5, 6});
    EXPECT_TRUE(
        Convert(gap, 200, Q1980, Q1980 + 23, Interpolate(InterpolLAGRANGE, LineupAVERAGE)).failed);
    EXPECT_EQ(keys.LastError(), "MANYMISS");
    CommandStatus = 1;
    // Six complete years are enough, so this fails for its frequencies alone: annual to monthly is
    // refused without a command error, and the status stays 1.
    const int six = Make(100, Y1980, {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(
        Convert(six, 300, M1980, M1980 + 71, Interpolate(InterpolLAGRANGE, LineupAVERAGE)).failed);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(Conversion, MonthsSpreadOverWeeksAndWeeksOverDays) {
    // January's anchor is the week ending Friday 4 January, February's the week ending
    // 1 February: January repeats over four weeks, February over five.
    SetFrequency(402);
    std::int32_t week = 0;
    DateToPeriodAt(MakeDate(1980, 1, 4), true, 402, week);
    const int m = Make(300, M1980, {8, 10, 12});
    // Thirteen weeks from the one ending on 4 January, split 4, 5 and 4 over the three months.
    // Prorating gives 8 / 4 = 2, 10 / 5 = 2 and 12 / 4 = 3.
    const converted w =
        Convert(m, 402, week, week + 12, Interpolate(InterpolREPEAT, LineupAVERAGE));
    ASSERT_FALSE(w.failed);
    ExpectValues(w.values, {8, 8, 8, 8, 10, 10, 10, 10, 10, 12, 12, 12, 12}, "repeat");
    ExpectValues(
        Convert(m, 402, week, week + 12, Interpolate(InterpolPRORATE, LineupAVERAGE)).values,
        {2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3}, "prorate");

    // A week (Saturday to Friday) lands on the Monday to Friday that it holds.
    std::int32_t monday = 0;
    DateToPeriodAt(MakeDate(1980, 1, 7), true, 462, monday);
    // The period after week is the one ending on Friday 11 January; it runs from Saturday the 5th
    // and so holds Monday the 7th to Friday the 11th. Its 5 becomes 1 for each of five days, and
    // the next week's 10 becomes 2.
    const int wk = Make(402, week + 1, {5, 10});
    ExpectValues(
        Convert(wk, 462, monday, monday + 9, Interpolate(InterpolPRORATE, LineupAVERAGE)).values,
        {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, "week to days");
}

// ---------------------------------------------------------------- re-map and the frame

TEST_F(Conversion, WorkingDaysMappedOntoSixDayWeeksLeaveSaturdaysMissing) {
    // Monday 7 January 1980 onwards, Monday to Friday into Monday to Saturday.
    std::int32_t monday5 = 0;
    DateToPeriodAt(MakeDate(1980, 1, 7), true, 462, monday5);
    const int d = Make(462, monday5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    std::int32_t monday6 = 0;
    DateToPeriodAt(MakeDate(1980, 1, 7), true, 463, monday6);
    // Twelve days are asked for, two weeks of six, but eleven come back: the first Saturday stays
    // as NA between present days, while the second is at the end and is trimmed off.
    const converted six =
        Convert(d, 463, monday6, monday6 + 11, Interpolate(InterpolEMPTY, LineupAVERAGE));
    ASSERT_FALSE(six.failed);
    ExpectValues(six.values, {1, 2, 3, 4, 5, NA, 6, 7, 8, 9, 10}, "six days");
}

TEST_F(Conversion, WeeksEndingOnAnotherDayAreCopiedWeekForWeek) {
    SetFrequency(402);
    std::int32_t friday = 0;
    DateToPeriodAt(MakeDate(1980, 1, 4), true, 402, friday);
    const int w = Make(402, friday, {1, 2, 3, 4});
    std::int32_t thursday = 0;
    // The week ending on Thursday 10 January runs from Friday the 4th, so it holds the last day of
    // the first source week. The four values go over one to one, and no totals are formed although
    // TOTAL is asked for.
    DateToPeriodAt(MakeDate(1980, 1, 10), true, 404, thursday);
    const converted t = Convert(w, 404, thursday, thursday + 3, Collapse(CollapseTOTAL));
    ASSERT_FALSE(t.failed);
    EXPECT_EQ(t.values, (Values{1, 2, 3, 4}));
}

// Each of these is left for the caller to report: the conversion sets failed, keeps CommandStatus
// at 1 and looks up no message key.
TEST_F(Conversion, ImpossibleOrUnallowedConversionsFailWithoutLeavingASeries) {
    fixture::MessageKeys keys;
    const int before = UsedSlots();
    const int m = Make(300, M1980, {1, 2, 3, 4, 5, 6});
    std::int32_t friday = 0;
    DateToPeriodAt(MakeDate(1980, 1, 4), true, 402, friday);
    const int w = Make(402, friday, Values(30, 1.0));
    const int q = Make(200, Q1980, {1, 2, 3, 4});
    struct Case {
        const char* what;
        int source;
        std::int32_t code;
        std::int32_t first;
        std::int32_t last;
        std::int32_t directions;
    };
    const Case cases[] = {
        {"same frequency", m, 300, M1980, M1980 + 5, ConvertAnyDirection},
        {"empty range", m, 200, Q1980 + 1, Q1980, ConvertAnyDirection},
        {"no overlap", m, 200, Q1980 + 8, Q1980 + 11, ConvertAnyDirection},
        {"collapse not allowed", m, 200, Q1980, Q1980 + 1, ConvertInterpolate},
        {"interpolation not allowed", m, 800, M1980 * 3, M1980 * 3 + 5, ConvertCollapse},
        {"weeks to quarters", w, 200, Q1980, Q1980 + 1, ConvertAnyDirection},
        {"quarters to weeks", q, 402, friday, friday + 20, ConvertAnyDirection},
    };
    for (const Case& c : cases) {
        conversion_request_type r;
        r.directions = c.directions;
        EXPECT_TRUE(Convert(c.source, c.code, c.first, c.last, r).failed) << c.what;
        EXPECT_EQ(CommandStatus, 1) << c.what;
    }
    // The three sources m, w and q are all that is left in the pool.
    EXPECT_EQ(UsedSlots(), before + 3);
    EXPECT_TRUE(keys.looked_up.empty());
}

// April to September fill the second and third quarters with 6 and 15. Without the union flag the
// caller's range shrinks to those two. With it the range stays at all four quarters, yet the
// series itself still holds only two.
TEST_F(Conversion, RangeIsNarrowedToTheResultOrWidenedWithTheUnionFlag) {
    const int m = Make(300, M1980 + 3, {1, 2, 3, 4, 5, 6});  // April to September
    const converted narrow = Convert(m, 200, Q1980, Q1980 + 3, Collapse(CollapseTOTAL));
    EXPECT_EQ(narrow.first, Q1980 + 1);
    EXPECT_EQ(narrow.last, Q1980 + 2);
    EXPECT_EQ(narrow.values, (Values{6, 15}));
    const converted wide = Convert(m, 200, Q1980, Q1980 + 3, Collapse(CollapseTOTAL), true);
    EXPECT_EQ(wide.first, Q1980);
    EXPECT_EQ(wide.last, Q1980 + 3);
    EXPECT_EQ(wide.values, (Values{6, 15}));
}

// Having no present value is not a failure: a message is looked up, a result is still built, and
// the range cannot be narrowed because there is nothing to narrow it to.
TEST_F(Conversion, AllMissingResultIsReportedAndKeepsTheWholeRange) {
    fixture::MessageKeys keys;
    const int m = Make(300, M1980, Values(6, NA));
    const converted q = Convert(m, 200, Q1980, Q1980 + 1, Collapse(CollapseTOTAL));
    EXPECT_FALSE(q.failed);
    EXPECT_EQ(q.values, (Values{NA, NA}));
    EXPECT_EQ(q.first, Q1980);
    EXPECT_EQ(q.last, Q1980 + 1);
    EXPECT_EQ(keys.looked_up.front().first, "ALLMISS");
}

// A target memory of one version holding series nodes, as loading leaves it.
class TargetPeriods : public Conversion {
  protected:
    void SetUp() override {
        Conversion::SetUp();
        InitTargetMemory();
        // The root points at a member of the fixture, and the nodes are members as well. TearDown
        // therefore clears it before the objects it leads to are gone.
        TargetMemory.root = &version_;
    }
    void TearDown() override {
        TargetMemory.root = nullptr;
        Conversion::TearDown();
    }
    // Puts a node at the head of the version's list. The nodes live in a fixed array, so the
    // pointers between them stay valid; asking for a fifth makes at() throw.
    target_node& Node(int slot, bool read_only) {
        target_node& node = nodes_.at(count_);
        node.type = ObjectTypeSeries;
        node.pool_slot = static_cast<std::int16_t>(slot);
        node.read_only = read_only ? 1 : 0;
        node.next = version_.child;
        version_.child = &node;
        ++count_;
        return node;
    }
    // Starts each check as a fresh command and returns the last error key, empty when there was
    // none. The union flag is set, so the converted series can only widen the range passed in.
    std::string Check(std::int32_t& first, std::int32_t& last) {
        fixture::MessageKeys keys;
        CommandStatus = 1;
        ResetMessageRecord();
        CheckTargetPeriods(first, last, true, true, true);
        return keys.LastError();
    }

  private:
    target_node version_;
    std::array<target_node, 4> nodes_{};
    std::size_t count_ = 0;
};

// Only the node marked read-only qualifies, and it gets a new slot with the quarterly copy. Its
// child node must follow to the same slot, or the two would refer to different series.
TEST_F(TargetPeriods, ReadSeriesAreConvertedAndTheWrittenTargetIsLeftAlone) {
    const int m = Make(300, M1980, {1, 2, 3, 4, 5, 6});
    const int written = Make(300, M1980, {1, 2, 3});
    target_node twin;
    target_node& read = Node(m, true);
    read.child = &twin;
    target_node& target = Node(written, false);
    SetFrequency(200);
    std::int32_t first = Q1980;
    std::int32_t last = Q1980 + 1;
    EXPECT_EQ(Check(first, last), "");
    ASSERT_NE(read.pool_slot, m);
    EXPECT_EQ(twin.pool_slot, read.pool_slot);
    const series_type* converted = SeriesRecord(read.pool_slot);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->frequency, 200);
    // Index 1 is the second quarter: 4 + 5 + 6.
    EXPECT_EQ(converted->values()[1], 15);
    // The stored copy stays in the pool for later commands.
    EXPECT_EQ(SeriesRecord(m)->frequency, 300);
    EXPECT_EQ(target.pool_slot, written);
}

// Weeks cannot be collapsed to quarters, which gives MIXFREQ. The same node is still in the list
// for the second check, where the reversed range is reported instead: NODATA takes precedence over
// MIXFREQ.
TEST_F(TargetPeriods, EmptyRangeIsNodataAndAnUnconvertibleSeriesMixfreq) {
    SetFrequency(402);
    std::int32_t friday = 0;
    DateToPeriodAt(MakeDate(1980, 1, 4), true, 402, friday);
    const int w = Make(402, friday, Values(30, 1.0));
    Node(w, true);
    SetFrequency(200);
    std::int32_t first = Q1980;
    std::int32_t last = Q1980 + 1;
    EXPECT_EQ(Check(first, last), "MIXFREQ");
    first = Q1980 + 1;
    last = Q1980;
    EXPECT_EQ(Check(first, last), "NODATA");
}

TEST_F(Conversion, FrequencyShapesOfTheCodes) {
    struct Case {
        std::int32_t code;
        std::uint8_t kind;
        std::int32_t regular;
        std::int32_t nominal;
    };
    // regular is 0 where periods have to be mapped through dates: weeks, days, the lunar code, and
    // the bimonthly variant whose first period begins in December (701, against 6 for 700).
    // nominal still gives a yearly count for these. The last three codes name no frequency and
    // must give 255 and zeros.
    const Case cases[] = {
        {100, FreqANNUAL, 1, 1},    {600, FreqSEMIANNUAL, 2, 2},
        {200, FreqQUARTERLY, 4, 4}, {700, FreqBIMONTHLY, 6, 6},
        {701, FreqBIMONTHLY, 0, 6}, {300, FreqMONTHLY, 12, 12},
        {800, FreqTENDAY, 36, 36},  {913, FreqLUNAR, 0, 13},
        {402, FreqWEEKLY, 0, 52},   {464, FreqWEEKLY, 0, 52},
        {462, FreqDAILY, 0, 365},   {12, FreqPERIODIC, 12, 12},
        {400, 255, 0, 0},           {0, 255, 0, 0},
        {1000, 255, 0, 0},
    };
    for (const Case& c : cases) {
        const frequency_shape_type s = FrequencyShape(c.code);
        EXPECT_EQ(s.kind, c.kind) << c.code;
        EXPECT_EQ(s.regular, c.regular) << c.code;
        EXPECT_EQ(s.nominal, c.nominal) << c.code;
    }
}

}  // namespace
}  // namespace quorin
