// The holiday pass of a monthly run: H 1 and H 1A as printed, the factors against an
// independent recomputation in R (tools/fixtures/gen_x11_holiday_pass_fixture.R), the options that
// choose what is applied, series starting in any month, and the lines on the estimation.
#include "seasonal/holiday_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::Agrees;
using testing::command_file;
using testing::count_of;
using testing::PrintedCells;
using testing::read_text;
using testing::Words;

const std::string kFixtures = QUORIN_X11_FIXTURES;
// This folder supplies both the expected printout that the first test reads and the data file that
// the program runs below are fed.
const std::string kCase = kFixtures + "/../../e2e/msadj_holidays_2001.x11/";

// The lines of holiday_pass.txt by their name (the words before the first number).
std::map<std::string, std::vector<double>> Reference() {
    std::map<std::string, std::vector<double>> r;
    // A file that cannot be opened leaves the map empty, and the first at() on it then throws, so
    // the test cannot pass by comparing nothing.
    std::ifstream in(kFixtures + "/holiday_pass.txt");
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = Words(line);
        std::size_t k = 1;
        std::string name = words.at(0);
        // The number after B belongs to the table's name: a line starting "B 1" gets the key "B 1"
        // and its values begin at the third word. Names such as D10 are one word, with values from
        // the second.
        if (name == "B") name += " " + words.at(k++);
        // Values are appended, so a name that occurs on several lines collects them in file order.
        for (; k < words.size(); ++k)
            r[name].push_back(std::stod(words[k]));
    }
    return r;
}

// The cells of a table and of its year ahead together.
std::map<int, std::string> WithYearAhead(const std::string& out, const std::string& name,
                                         const std::string& ahead, int firstYear) {
    std::map<int, std::string> cells = PrintedCells(out, name, 12, firstYear);
    // The search for the ahead block starts at the table's own title. The dot after each name
    // matters, as it keeps "H 1." from matching "H 1A.".
    const std::size_t at = out.find("\n " + ahead + ".", out.find("\n " + name + "."));
    // Both blocks are read with the same first year, so their positions count from the same
    // January. Where both have a cell at one position, emplace keeps the one from the main table.
    for (const auto& [t, cell] : PrintedCells(out.substr(at), ahead, 12, firstYear))
        cells.emplace(t, cell);
    return cells;
}

// Every pair of a holiday's months (first month at positions month, month + 12, ...) whose
// two factors are printed adds up to 200 within the printed precision.
void ExpectPairsSumTo200(const std::map<int, std::string>& h, int month, const char* what) {
    int pairs = 0;
    for (const auto& [t, cell] : h) {
        // A pair is skipped when its second month has no printed cell, as can happen at the end of
        // the year ahead.
        if ((t - 1) % 12 + 1 != month || !h.contains(t + 1)) continue;
        // Each cell is rounded to three decimals and may be off by 0.0005, so a pair may be off by
        // 0.001; the rest of the tolerance absorbs floating-point error.
        EXPECT_NEAR(std::stod(cell) + std::stod(h.at(t + 1)), 200.0, 0.0011) << what << " " << t;
        ++pairs;
    }
    // Without a minimum the check would pass on a table in which no pair was found.
    EXPECT_GE(pairs, 3) << what;
}

// Works on the stored printout and does not run the program, so it ties that printout to the
// recomputed values.
TEST(HolidayPass, AirPassengersFrom2001AgreeWithTheRecomputation) {
    const std::string out = read_text(kCase + "expected.out");
    ASSERT_FALSE(out.empty());
    const auto ref = Reference();
    // Twelve years of 12 months and the year ahead: 144 + 12 = 156.
    ASSERT_EQ(ref.at("H").size(), 156u);

    // H 1 with four-digit years and H 1A: every factor against R, pairs summing to 200.
    EXPECT_EQ(count_of(out, "\n    2001    100.000  100.000  100.187   99.813"), 1);
    const std::map<int, std::string> h = WithYearAhead(out, "H 1", "H 1A", 2001);
    ASSERT_EQ(h.size(), 156u);
    for (const auto& [t, cell] : h)
        EXPECT_TRUE(Agrees(cell, ref.at("H")[static_cast<std::size_t>(t - 1)]))
            << "H 1 at " << t << ": " << cell;
    ExpectPairsSumTo200(h, 3, "Easter");
    ExpectPairsSumTo200(h, 8, "Labor Day");
    ExpectPairsSumTo200(h, 11, "Thanksgiving");

    // The equals sign is part of the search because the line on missing significance starts with
    // the same words but has none.
    const std::size_t labor = out.find("F-TEST FOR LABOR DAY REGRESSION =");
    const std::size_t thanksgiving = out.find("F-TEST FOR THANKSGIVING REGRESSION =");
    ASSERT_NE(labor, std::string::npos);
    ASSERT_NE(thanksgiving, std::string::npos);
    // The value is the word after the equals sign. LABOR DAY is two words and THANKSGIVING one,
    // hence index 6 for the first and 5 for the second.
    const auto f_line = [&](std::size_t at) { return Words(out.substr(at, 70)); };
    EXPECT_TRUE(Agrees(f_line(labor)[6], ref.at("LABOR")[0]));
    // The label takes 37 characters and the F10.3 field 10, so the degrees of freedom start at
    // offset 47. Twelve pairs give 24 months; 21 degrees are n - 2 for n = 23, so one month was
    // dropped as extreme.
    EXPECT_EQ(out.substr(labor + 47, 11), " (1, 21 D.F") << out.substr(labor, 60);
    EXPECT_TRUE(Agrees(f_line(thanksgiving)[5], ref.at("THANKSGIVING")[0]));
    EXPECT_EQ(count_of(out, "NOT SIGNIFICANT"), 0);

    // The printed run adjusts the series divided by the holiday factors.
    for (const char* name : {"B 1", "D10", "D11", "D13", "D20"}) {
        SCOPED_TRACE(name);
        const std::string n = name;
        // Only these two of the five tables are compared together with a year ahead; the others
        // end with the last observation.
        const std::map<int, std::string> cells = n == "D10" || n == "D20"
                                                     ? WithYearAhead(out, n, n + "A", 2001)
                                                     : PrintedCells(out, n, 12, 2001);
        const std::vector<double>& want = ref.at(n);
        // Equal sizes are needed because the loop walks the printed cells alone and would not
        // notice a missing one.
        ASSERT_EQ(cells.size(), want.size());
        for (const auto& [t, cell] : cells)
            EXPECT_TRUE(Agrees(cell, want[static_cast<std::size_t>(t - 1)]))
                << t << ": " << cell << " vs " << want[static_cast<std::size_t>(t - 1)];
    }
    EXPECT_EQ(count_of(out, " *SEASONAL AND HOLIDAY FACTORS"), 1);
    EXPECT_EQ(count_of(out, "(SAME AS TABLE H.1)"), 1);
}

// Holidays and trading days together: the holiday factors come from the irregular of a
// decomposition with the trading-day regression, and the printed run applies both. Every
// printed cell of the tables R recomputes: TD A with HOLDAY A
// (tools/fixtures/gen_x11_calendar_run_fixture.R), and prior daily weights with the length of
// month, TD F and HOLDAY F, where neither Labor Day nor Thanksgiving is significant
// (tools/fixtures/gen_x11_calendar_prior_fixture.R).
TEST(HolidayPass, WithTradingDaysEveryTableAgreesWithTheRecomputation) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string fixture;
        Pairs options;
        // How many of the two regressions print the line saying that their factors are not
        // applied.
        int notSignificant;
    };
    const std::vector<Case> cases = {
        {"calendar_run.txt", {{"TD", "A"}, {"HOLDAY", "A"}}, 0},
        {"calendar_prior.txt",
         {{"TD", "F"},
          {"HOLDAY", "F"},
          {"LOM", "Y"},
          {"PTDWT(1)", "1.2"},
          {"PTDWT(2)", "1.0"},
          {"PTDWT(3)", "1.0"},
          {"PTDWT(4)", "1.0"},
          {"PTDWT(5)", "1.0"},
          {"PTDWT(6)", "0.9"},
          {"PTDWT(7)", "0.9"}},
         2},
    };
    // The tables printed with their year ahead, and the ahead block's name.
    const std::map<std::string, std::string> aheads = {
        {"A 4", "A4C"}, {"C16", "C16C"}, {"C18", "C18C"}, {"D10", "D10A"}, {"D20", "D20A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::map<std::string, std::vector<double>> ref;
        std::ifstream in(kFixtures + "/" + c.fixture);
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> words = Words(line);
            std::size_t k = 1;
            std::string name = words.at(0);
            // A one-letter name takes the following number with it, as in "A 4". H has to stay
            // whole, because the word after it is already the first factor.
            if (name.size() == 1 && name != "H") name += " " + words.at(k++);
            for (; k < words.size(); ++k)
                ref[name].push_back(std::stod(words[k]));
        }
        ASSERT_EQ(ref.at("H").size(), 156u);
        Pairs options = {
            {"FMT", "1"}, {"SER", "AIRPAS"}, {"BEGYR", "2001"}, {"LSTYR", "2012"}, {"PRTOUT", "F"}};
        // The case's options follow the common ones, so both runs share series, years and printout
        // level and differ only in the calendar options.
        options.insert(options.end(), c.options.begin(), c.options.end());
        const testing::ProgramRun run =
            testing::RunInFolder(ProgramTraits::monthly_program(), command_file(options),
                                 read_text(kCase + "msadj.dat"));
        ASSERT_EQ(run.status, kRunCompleted) << run.errors;
        const std::string& out = run.printout;

        const std::size_t labor = out.find("F-TEST FOR LABOR DAY REGRESSION =");
        const std::size_t thanksgiving = out.find("F-TEST FOR THANKSGIVING REGRESSION =");
        ASSERT_NE(labor, std::string::npos);
        ASSERT_NE(thanksgiving, std::string::npos);
        EXPECT_TRUE(Agrees(Words(out.substr(labor, 70))[6], ref.at("LABOR")[0]));
        EXPECT_TRUE(Agrees(Words(out.substr(thanksgiving, 70))[5], ref.at("THANKSGIVING")[0]));
        // The two format strings split this sentence at different places but print the same words,
        // so one search counts both holidays.
        EXPECT_EQ(count_of(out, "NOT SIGNIFICANT AT THE 5 PERCENT LEVEL"), c.notSignificant);

        int compared = 0;
        for (const auto& [name, want] : ref) {
            // These entries are not tables with one cell a month under their own name. The F
            // values are checked above, and C15 and H after the loop.
            if (name == "H" || name == "LABOR" || name == "THANKSGIVING" || name == "C15") continue;
            // A reference table that this run does not print is passed over; the minimum on the
            // compared count below keeps that from hiding a large loss of tables.
            if (count_of(out, "\n " + name + ".") == 0) continue;
            SCOPED_TRACE(name);
            const auto ahead = aheads.find(name);
            const std::map<int, std::string> cells =
                ahead != aheads.end() ? WithYearAhead(out, name, ahead->second, 2001)
                                      : PrintedCells(out, name, 12, 2001);
            // Tables of replaced values print only those.
            const bool sparse = name == "B 4" || name == "B 9" || name == "D 9";
            // The comparison loop runs over printed cells only, so a table that was hardly parsed
            // has to fail here.
            EXPECT_GT(cells.size(), sparse ? 10u : 100u);
            if (ahead != aheads.end()) {
                EXPECT_EQ(cells.size(), want.size());
            }
            // Position t is looked up at t - 1, so the reference needs a value for each month even
            // where the printed table leaves the cell empty.
            for (const auto& [t, cell] : cells)
                EXPECT_TRUE(Agrees(cell, want.at(static_cast<std::size_t>(t - 1))))
                    << t << ": " << cell << " vs " << want[static_cast<std::size_t>(t - 1)];
            ++compared;
        }
        EXPECT_GE(compared, 30);
        // Part C's regression F.
        const std::size_t anova = out.find("SOURCE OF", out.find("\n C15."));
        // The search goes from the C15 title to the heading of its variance table and then to the
        // regression row, because the word REGRESSION also occurs elsewhere in the printout.
        const std::size_t regression = out.find("REGRESSION  ", anova);
        ASSERT_NE(regression, std::string::npos);
        std::string f = Words(out.substr(regression, out.find('\n', regression) - regression))[4];
        // Asterisks may be attached to the value and would spoil the comparison. Without one, find
        // returns npos and the whole word is kept.
        f = f.substr(0, f.find('*'));
        EXPECT_TRUE(Agrees(f, ref.at("C15").at(7))) << f;
        const std::map<int, std::string> h = WithYearAhead(out, "H 1", "H 1A", 2001);
        ASSERT_EQ(h.size(), 156u);
        for (const auto& [t, cell] : h)
            EXPECT_TRUE(Agrees(cell, ref.at("H")[static_cast<std::size_t>(t - 1)]))
                << "H 1 at " << t << ": " << cell;
    }
}

// One HOLDAY option with what it should give: how often each F line and the line on missing
// significance appear, and whether the factors of the two regression holidays differ from 100.
// Easter has no field because each case applies it.
struct OptionCase {
    const char* holday;
    int laborLines, thanksgivingLines, notSignificant;
    bool laborApplied, thanksgivingApplied;
};

// Whether any factor of a holiday's two months differs from 100.
bool Applied(const std::map<int, std::string>& h, int month) {
    for (const auto& [t, cell] : h) {
        const int m = (t - 1) % 12 + 1;
        // The printed text is compared, so a factor that rounds to 100.000 counts as not applied.
        if ((m == month || m == month + 1) && cell != "100.000") return true;
    }
    return false;
}

// A applies both regressions whatever their F, F drops the one that is not significant, and E
// leaves both regressions out, so that neither prints a line. The series is the same in each case,
// so differences come from the option alone.
TEST(HolidayPass, TheOptionChoosesWhatIsApplied) {
    // The Thanksgiving line of this series is not significant at 5 per cent (F 1.61 on 21).
    const OptionCase cases[] = {
        {"A", 1, 1, 0, true, true},
        {"F", 1, 1, 1, true, false},
        {"E", 0, 0, 0, false, false},
    };
    const std::string data = read_text(kCase + "msadj.dat");
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.holday);
        const testing::ProgramRun run = testing::RunInFolder(ProgramTraits::monthly_program(),
                                                             command_file({{"FMT", "1"},
                                                                           {"SER", "AIRPAS"},
                                                                           {"BEGYR", "2001"},
                                                                           {"LSTYR", "2012"},
                                                                           {"PRTOUT", "S"},
                                                                           {"HOLDAY", c.holday}}),
                                                             data);
        ASSERT_EQ(run.status, kRunCompleted) << run.errors;
        const std::string& out = run.printout;
        EXPECT_EQ(count_of(out, "F-TEST FOR LABOR DAY REGRESSION ="), c.laborLines);
        EXPECT_EQ(count_of(out, "F-TEST FOR THANKSGIVING REGRESSION ="), c.thanksgivingLines);
        EXPECT_EQ(count_of(out, "NOT SIGNIFICANT"), c.notSignificant);
        // The same count as for the short phrase above shows that the line, if there is one,
        // belongs to Thanksgiving and not to Labor Day.
        EXPECT_EQ(count_of(out,
                           "F-TEST FOR THANKSGIVING REGRESSION NOT SIGNIFICANT AT THE 5 "
                           "PERCENT LEVEL, FACTORS NOT APPLIED"),
                  c.notSignificant);
        const std::map<int, std::string> h = WithYearAhead(out, "H 1", "H 1A", 2001);
        // The table is complete even when a holiday is not applied, since its months are then
        // printed as 100.
        ASSERT_EQ(h.size(), 156u);
        EXPECT_TRUE(Applied(h, 3));
        EXPECT_EQ(Applied(h, 8), c.laborApplied);
        EXPECT_EQ(Applied(h, 11), c.thanksgivingApplied);
        ExpectPairsSumTo200(h, 3, "Easter");
        // D20 is the seasonal factors with the holiday factors.
        EXPECT_EQ(count_of(out, "\n D20."), 1);
    }
}

// Covers the starts at which a holiday pair is cut. April, September and December are second
// months whose first month lies before the series, while a March start has the whole Easter pair.
TEST(HolidayPass, ASeriesMayStartAndEndInAnyMonth) {
    struct Case {
        int begob;
        // Zero means that the series does not start inside a pair, and the last check is then left
        // out.
        int secondMonth;  // the first month of the series that follows a skipped holiday month
    };
    const Case cases[] = {{3, 0}, {4, 4}, {9, 9}, {12, 12}};
    const std::string data = read_text(kCase + "msadj.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.begob);
        // Each run ends in August 2012, position 12 * 11 + 8 = 140. The last Labor Day pair
        // therefore has only its August observed, and its September factor comes from the year
        // ahead.
        const testing::ProgramRun run =
            testing::RunInFolder(ProgramTraits::monthly_program(),
                                 command_file({{"FMT", "1"},
                                               {"SER", "AIRPAS"},
                                               {"BEGOB", std::to_string(c.begob)},
                                               {"BEGYR", "2001"},
                                               {"LSTOB", "8"},
                                               {"LSTYR", "2012"},
                                               {"PRTOUT", "S"},
                                               {"HOLDAY", "A"}}),
                                 data);
        ASSERT_EQ(run.status, kRunCompleted) << run.errors;
        const std::string& out = run.printout;
        const std::size_t h1 = out.find("\n H 1.");
        ASSERT_NE(h1, std::string::npos);
        // Months before the first observation and after the last are empty cells.
        const std::size_t row = out.find("\n    2001 ", h1);
        // An empty cell overflows its F8.3 field into eight asterisks, and a blank separates the
        // cells, so each counts once. A start in April gives three. The 120 characters cover this
        // one row.
        EXPECT_EQ(count_of(out.substr(row, 120), "********"), c.begob - 1);
        const std::map<int, std::string> h = WithYearAhead(out, "H 1", "H 1A", 2001);
        // Starred cells must not be counted. A start in March gives 140 - 3 + 1 = 138 observed
        // months and 12 ahead, 150 in all.
        EXPECT_EQ(h.size(), static_cast<std::size_t>(140 - c.begob + 1 + 12));
        // H 1A straddles 2012 and 2013.
        const std::size_t ahead = out.find("\n H 1A.");
        EXPECT_EQ(count_of(out.substr(ahead, 400), "\n    2012 "), 1);
        EXPECT_EQ(count_of(out.substr(ahead, 400), "\n    2013 "), 1);
        ExpectPairsSumTo200(h, 3, "Easter");
        ExpectPairsSumTo200(h, 8, "Labor Day");
        ExpectPairsSumTo200(h, 11, "Thanksgiving");
        if (c.secondMonth > 0) {
            // This month's pair is not in the regression or the Easter means, as its first month
            // is not observed, yet it still has to get a factor from the holiday's date in that
            // year.
            EXPECT_NE(h.at(c.secondMonth), "100.000") << "the first month keeps its holiday";
        }
    }
}

// The lines under H 1A follow the estimation's outcome.
TEST(HolidayPass, TheLinesUnderTheFactorsTellTheOutcome) {
    struct Case {
        const char* name;
        HolidayOutcome outcome;
        std::vector<std::string> lines;
        // Counts the lines that show an F value. The line on missing significance also begins with
        // F-TEST FOR and is added separately in the check below.
        int fLines;
    };
    // The estimated flags keep their defaults, which have to be true for the expected F lines to
    // appear.
    HolidayOutcome applied;
    applied.laborDayState = 1;
    applied.laborDayF = 12.5;
    applied.laborDayDf = 21;
    applied.thanksgivingState = -1;
    applied.thanksgivingF = 0.25;
    applied.thanksgivingDf = 20;
    HolidayOutcome gap = applied;
    gap.easterGap = 3;
    // With state 0 no regression line may appear, although the F values copied from the first case
    // are still set.
    gap.laborDayState = gap.thanksgivingState = 0;
    HolidayOutcome failed = applied;
    // State -1 with a failed fit must give the line on the estimation only, not the one on
    // significance as well.
    failed.laborDayState = -1;
    failed.laborDayEstimated = false;
    failed.thanksgivingState = 1;
    // An infinite F must reach the page as a field of asterisks; its degrees of freedom, 20, come
    // from the first case.
    failed.thanksgivingF = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"applied and not significant",
         applied,
         {"\n          F-TEST FOR LABOR DAY REGRESSION =        12.500 (1, 21 D.F)\n",
          "\n          F-TEST FOR THANKSGIVING REGRESSION =      0.250 (1, 20 D.F)\n"
          "          F-TEST FOR THANKSGIVING REGRESSION NOT SIGNIFICANT AT THE 5 PERCENT LEVEL, "
          "FACTORS NOT APPLIED\n"},
         2},
        {"Easter gap",
         gap,
         {"\n          NO YEARS WITH EASTER BETWEEN APRIL 2ND AND APRIL 8TH.  EASTER ADJUSTMENT "
          "CANNOT BE PERFORMED \n"},
         0},
        {"no line and a perfect fit",
         failed,
         {"\n          LABOR DAY REGRESSION CANNOT BE ESTIMATED (TOO FEW YEARS OR ALL DATES "
          "EQUAL), FACTORS NOT APPLIED\n",
          "\n          F-TEST FOR THANKSGIVING REGRESSION = ********** (1, 20 D.F)\n"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        // No series is decomposed here. The run is filled by hand with just what the printing
        // reads, and its printout goes to a string.
        X11Run run(ProgramTraits::monthly_program(), ".", out);
        run.options.BEGYR = 1990;
        run.state.RunTitle = fixed_text("HOLIDAYS", 80);
        run.state.SeriesName = "HOLIDA";
        run.arrays.FirstObs = 1;
        // Three full years from 1990 end in a December, so the year ahead is the single row 1993.
        run.arrays.LastObs = 36;
        // With equal factors each row and the averages show 100.000, so the checks below can look
        // for rows by their label.
        std::fill(run.arrays.HolidayFactors.begin(), run.arrays.HolidayFactors.end(), 100.0);
        PrintHolidayFactors(run, c.outcome);
        const std::string text = out.str();
        for (const std::string& line : c.lines)
            EXPECT_EQ(count_of(text, line), 1) << line << "\n" << text;
        // The first case expects 2 + 1 = 3: two F lines and the Thanksgiving line on significance.
        // In the last case Labor Day has state -1 too but was not estimated, so it adds nothing.
        EXPECT_EQ(
            count_of(text, "F-TEST FOR"),
            c.fLines +
                (c.outcome.thanksgivingState == -1 && c.outcome.thanksgivingEstimated ? 1 : 0));
        EXPECT_EQ(count_of(text, "NO YEARS WITH EASTER"), c.outcome.easterGap ? 1 : 0);
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
        // Three years, their averages and the year ahead.
        EXPECT_EQ(count_of(text, "\n    1992    100.000"), 1);
        EXPECT_EQ(count_of(text, "\n    AVGE    100.000"), 1);
        EXPECT_EQ(count_of(text, "\n    1993    100.000"), 1);
    }
}

}  // namespace
}  // namespace quorin::seasonal
