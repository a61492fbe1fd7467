// The converter over the fixture bank compute.bnk: monthly prices to quarters by every method,
// with shift and missing months, the method names, the pairs of frequencies it refuses, and
// the errors of bad input.
#include "lite/converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "lite/test_engine.h"

namespace lite {
namespace {

namespace fs = std::filesystem;
using namespace test_engine;

// These tests drive Converter through its public calls and compare its numbers with values worked
// out apart from it. The Convert fixture reads a prepared bank, and its expected values come from
// the formula in Cpi or from short sums. CalendarConversion first has the engine write a bank from
// the series of the included table, then checks the monthly statistics against the cases of that
// table. The last test calls ConvertMethodOf and GroupStatistic directly, without a bank. A
// missing value is 1.0e15 throughout, and results are compared with it exactly.
constexpr double NA = 1.0e15;

struct conversion_series {
    const char* name;
    const char* first;  // the engine's date text
    // One value per period from first onwards; NA entries are written to the engine as M.
    std::vector<double> values;
};
struct conversion_case {
    const char* series;
    const char* method;
    std::vector<double> months;  // 2004M1 .. 2004M6
};
#include "test/conversion_table.inc"

// Each test gets a new source and converter, but the loops inside a test reuse one converter, so
// they also check that nothing of the previous request remains.
class Convert : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(source_.Banks().OpenBank(
            (fs::path(QUORIN_LITE_FIXTURES) / "compute.bnk").string(), "COMP", true));
    }
    // Empty after a failed conversion, because PeriodCount is then 0.
    std::vector<double> Row(std::int32_t expression = 0) const {
        std::vector<double> row;
        for (std::int32_t a = 0; a < converter_.PeriodCount(); ++a)
            row.push_back(converter_.Value(expression, a));
        return row;
    }

    DataSource source_;
    // Declared after source_, because members are built in this order and the converter holds a
    // reference to the source.
    Converter converter_{source_};
};

// CPI.M in the fixture: 200 + 0.25 i + (i mod 5) for month i from 2000M1, with 2000M1 and
// 2001M3 missing.
double Cpi(int i) {
    // For example, April 2001 is i = 15: 200 + 3.75 + 0 = 203.75. May is 205 and June 206.25.
    return (i == 0 || i == 14) ? NA : 200.0 + 0.25 * i + (i % 5);
}

TEST_F(Convert, MonthsToQuartersByEveryMethodWithShift) {
    struct Case {
        const char* method;
        const char* shift;
        const char* from;
        const char* to;
        std::vector<double> want;
    };
    // March, i = 14, has no name here because it is missing and drops out of each group that
    // covers it.
    const double jan = Cpi(12), feb = Cpi(13), apr = Cpi(15), may = Cpi(16), jun = Cpi(17);
    const double q1[] = {Cpi(1), Cpi(2)};  // 2000Q1 without January
    const Case cases[] = {
        {"Average", "", "2001Q2", "2001Q2", {(apr + may + jun) / 3}},
        {"ave", "0", "2001Q1", "2001Q1", {(jan + feb) / 2}},  // March is missing
        {"AVERAGE", " 1 ", "2001Q1", "2001Q1", {(feb + apr) / 2}},
        {"Average", "-1", "2001Q2", "2001Q2", {(apr + may) / 2}},  // March is missing
        {"", "", "2001Q2", "2001Q2", {apr + may + jun}},
        {"Empty", "", "2001Q2", "2001Q2", {apr + may + jun}},
        {"Total", "", "2001Q2", "2001Q2", {apr + may + jun}},
        {"First", "", "2000Q1", "2000Q1", {q1[0]}},
        {"Last", "", "2001Q1", "2001Q1", {feb}},
        {"Maximum", "", "2001Q2", "2001Q2", {std::max({apr, may, jun})}},
        {"Minimum", "", "2001Q2", "2001Q2", {std::min({apr, may, jun})}},
        {"Range", "", "2001Q2", "2001Q2", {std::max({apr, may, jun}) - std::min({apr, may, jun})}},
        {"Range", "", "2000Q1", "2000Q1", {std::fabs(q1[1] - q1[0])}},
        {"Spread", "", "2001Q1", "2001Q1", {NA}},  // two present months
        {"Spread",
         "",
         "2001Q2",
         "2001Q2",
         {std::sqrt(((apr - (apr + may + jun) / 3) * (apr - (apr + may + jun) / 3) +
                     (may - (apr + may + jun) / 3) * (may - (apr + may + jun) / 3) +
                     (jun - (apr + may + jun) / 3) * (jun - (apr + may + jun) / 3)) /
                    2)}},
        {"Average", "", "2005Q4", "2005Q4", {(Cpi(69) + Cpi(70) + Cpi(71)) / 3}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(converter_.Convert("Quarterly", c.from, c.to, "CPI.M", c.method, c.shift))
            << c.method << ": " << converter_.ErrorText();
        const std::vector<double> got = Row();
        ASSERT_EQ(got.size(), c.want.size()) << c.method;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.method << " shift " << c.shift;
    }
    EXPECT_EQ(converter_.Frequency(), 200);
}

// Two expressions over four quarters show that results are kept by expression and then by period,
// and that indexes past either end give 0 or a missing value.
TEST_F(Convert, ResultsDescribeTheTargetRange) {
    ASSERT_TRUE(converter_.Convert("Q", "2001Q1", "2001Q4", "CPI.M, CPI.M * 2", "Ave", ""));
    EXPECT_EQ(converter_.PeriodCount(), 4);
    // Quarters are counted from 1900: (2001 - 1900) * 4 + 0 = 404 for the first quarter of 2001.
    EXPECT_EQ(converter_.PeriodAt(0), 404);
    EXPECT_EQ(converter_.PeriodAt(4), 0);
    EXPECT_EQ(converter_.ExpressionCount(), 2);
    EXPECT_EQ(converter_.ExpressionAt(1), "CPI.M * 2");
    // The second expression is twice the first, so a mix-up of rows and periods in the result
    // array would show here.
    EXPECT_NEAR(converter_.Value(1, 1), 2 * converter_.Value(0, 1), 1e-9);
    EXPECT_EQ(converter_.Value(2, 0), NA);
    // Quarters to a year.
    ASSERT_TRUE(converter_.Convert("Annual", "2001", "2001", "GDP.Q", "Total", ""));
    EXPECT_NEAR(converter_.Value(0, 0), 112 + 116 + 120 + 124, 1e-9);
}

// Squares of values near 1e9 are near 1e18, beyond the 53 bits of a double, so a spread taken from
// a plain sum of squares would lose the small deviations. Around the mean they are -0.75, 0.25,
// 1.25 and -0.75; their squares sum to 2.75, and the root of 2.75 / 3 is the value expected.
TEST_F(Convert, SpreadAtAHighLevelKeepsItsDigits) {
    // BIG.Q is 1e9, 1e9 + 1, 1e9 + 2, 1e9 in 2000: the sample standard deviation 0.957...
    ASSERT_TRUE(converter_.Convert("Annual", "2000", "2000", "BIG.Q", "Spread", ""));
    EXPECT_NEAR(converter_.Value(0, 0), 0.9574271077563381, 1e-12);
}

TEST_F(Convert, BadInputGivesCodeAndText) {
    struct Case {
        const char* frequency;
        const char* from;
        const char* to;
        const char* list;
        const char* method;
        const char* shift;
        std::int32_t code;
        std::string text;
    };
    // Apart from the entry under test the arguments are good, so no earlier check in Convert hides
    // the code. "2*3" names no series and so has no source frequency; "GDP.Q, CPI.M" has two. In
    // the last row the shift of -20 months moves the range below period 1.
    const Case cases[] = {
        {"Q", "2001Q1", "2001Q4", " ", "", "", 3, "There are no series to convert"},
        {"Nonsense", "2001Q1", "2001Q4", "CPI.M", "", "", 4, "Invalid frequency"},
        {"Q", "2001Q4", "2001Q1", "CPI.M", "", "", 7, "Invalid period"},
        {"Q", "2001Q1", "2001Q4", "CPI.M", "Av", "", 6, "Invalid method"},
        {"Q", "2001Q1", "2001Q4", "CPI.M", "Sum", "", 6, "Invalid method"},
        {"Monthly", "2001M1", "2001M4", "GDP.Q", "", "", 4, "Invalid frequency"},
        {"Annual", "2001", "2001", "GDP.Q, CPI.M", "", "", 4, "Invalid frequency"},
        {"Annual", "2001", "2001", "2*3", "", "", 4, "Invalid frequency"},
        {"Annual", "2001", "2001", "#LOOP", "", "", 1, "List #LOOP"},
        {"Annual", "2001", "2001", "Abs(CPI.M", "", "", 1, "Missing right parenthesis"},
        {"Annual", "2001", "2001", "NOSUCH.M", "", "", 1, "Cannot find NOSUCH.M"},
        {"Q", "1901Q1", "1901Q2", "CPI.M", "", "-20", 7, "Invalid period"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(converter_.Convert(c.frequency, c.from, c.to, c.list, c.method, c.shift))
            << c.list;
        EXPECT_EQ(converter_.ErrorCode(), c.code) << c.list;
        // Only the beginning is compared, so a message may go on with further detail.
        EXPECT_EQ(converter_.ErrorText().substr(0, c.text.size()), c.text) << c.list;
        EXPECT_EQ(converter_.PeriodCount(), 0);
        EXPECT_EQ(converter_.Value(0, 0), NA);
    }
}

// Business days and Wednesday weeks to months, by every method, against the reference table
// worked out with Python's calendar and statistics (the B series at a level of 1e9 against
// its statistics.stdev), on series the real engine writes.
class CalendarConversion : public ::testing::Test {
  protected:
    // Runs once for the suite, since starting the engine is the slow part; the tests only read the
    // bank it leaves.
    static void SetUpTestSuite() {
        folder_ = EngineFolder("convert");
        std::ostringstream script;
        // 17 significant digits bring a double back unchanged from text, which the series at a
        // level of 1e9 needs.
        script.precision(17);
        script << "OPEN <PRIMARY> CONV;\n";
        for (const conversion_series& s : ConversionSeries) {
            const bool weekly = std::string(s.name) == "W";
            // The daily series run to 6 July, past the last month converted, so June's group has
            // to stop at the end of its month. 30 June 2004 is a Wednesday and closes the last
            // week of June.
            script << (weekly ? "SET FREQ WEEKLY WEDNESDAY;" : "SET FREQ DAILY MONDAY - FRIDAY;")
                   << " SET PERIOD " << s.first << " " << (weekly ? "2004:6:30" : "2004:7:6")
                   << ";\nSERIES " << s.name << " =";
            for (std::size_t i = 0; i < s.values.size(); ++i) {
                script << (i ? ", " : " ");
                if (s.values[i] == NA)
                    script << "M";
                else
                    script << s.values[i];
            }
            script << ";\n";
        }
        script << "CLOSE CONV;\n";
        RunScript(folder_, script.str());
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    // Static because SetUpTestSuite fills it before any fixture object exists.
    static fs::path folder_;
};
fs::path CalendarConversion::folder_;

TEST_F(CalendarConversion, DaysAndWeeksToMonthsByEveryMethod) {
    DataSource source;
    ASSERT_TRUE(source.Banks().OpenBank((folder_ / "CONV.BNK").string(), "", true))
        << ReadText(folder_ / "engine.out");
    Converter converter(source);
    for (const conversion_case& c : ConversionCases) {
        const std::string name =
            std::string(c.series) + (std::string(c.series) == "W" ? ".W" : ".D");
        ASSERT_TRUE(converter.Convert("Monthly", "2004M1", "2004M6", name, c.method, ""))
            << name << " " << c.method << ": " << converter.ErrorText() << "\n"
            << ReadText(folder_ / "engine.out");
        for (std::int32_t m = 0; m < 6; ++m) {
            const double want = c.months[static_cast<std::size_t>(m)];
            const double got = converter.Value(0, m);
            // Missing is compared exactly: the relative tolerance below would allow an error of
            // 1e6 at 1e15.
            if (want == NA)
                EXPECT_EQ(got, NA) << name << " " << c.method << " month " << m + 1;
            else
                EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want)))
                    << name << " " << c.method << " month " << m + 1;
        }
    }
    // A week goes to the month of its Wednesday; a daily source may also feed weeks.
    ASSERT_TRUE(converter.Convert("Weekly Wednesday", "2004:1:14", "2004:1:21", "D.D", "Total", ""))
        << converter.ErrorText();
    EXPECT_EQ(converter.PeriodCount(), 2);
    // Thursday 8 January (missing) to Wednesday 14 January.
    EXPECT_NEAR(converter.Value(0, 0), 105.5 + 106.0 + 106.75 + 107.5, 1e-9);
    // A weekly source converts to months only, so quarters are refused with the frequency code.
    EXPECT_FALSE(converter.Convert("Quarterly", "2004Q1", "2004Q2", "W.W", "Total", ""));
    EXPECT_EQ(converter.ErrorCode(), 4);
}

TEST(ConvertMethod, NamesNeedThreeLetters) {
    struct Case {
        const char* text;
        std::int32_t method;
    };
    // "Totals" fails because it is longer than the name, "Av" because it is too short. Blanks
    // alone count as an empty text.
    for (const Case& c :
         {Case{"", MethodEmpty}, Case{"  ", MethodEmpty}, Case{"Ave", MethodAverage},
          Case{"average", MethodAverage}, Case{"Av", -1}, Case{"EMP", MethodEmpty},
          Case{"Spr", MethodSpread}, Case{"Totals", -1}, Case{"max", MethodMaximum},
          Case{"min", MethodMinimum}, Case{"Rang", MethodRange}}) {
        EXPECT_EQ(ConvertMethodOf(c.text), c.method) << c.text;
    }
    const std::vector<double> two{1, NA, 3};
    // The count that matters is that of present values: the group has three entries but only two
    // of them count.
    EXPECT_EQ(GroupStatistic(MethodSpread, two), NA);
    EXPECT_EQ(GroupStatistic(MethodFirst, std::vector<double>{NA, 2, 3, NA}), 2);
    EXPECT_EQ(GroupStatistic(MethodLast, std::vector<double>{NA, 2, 3, NA}), 3);
    EXPECT_EQ(GroupStatistic(MethodAverage, std::vector<double>{NA, NA}), NA);
    // An empty group gives a missing value, not a sum of 0.
    EXPECT_EQ(GroupStatistic(MethodTotal, std::vector<double>{}), NA);
    EXPECT_EQ(GroupStatistic(MethodRange, std::vector<double>{5}), 0);
}

}  // namespace
}  // namespace lite
