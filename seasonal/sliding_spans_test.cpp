/*
 * Checks the sliding-spans analysis at three depths. The first tests call the planning and
 * comparison functions directly with hand-made inputs. The next run the whole monthly or quarterly
 * program in a folder, cut the printout into sections, rows and numbers, and hold these against a
 * text fixture or expected wording. The last compare two program runs with each other, with and
 * without spans, or a span against a separate run of its years. The printout readers work by fixed
 * columns and line beginnings, so a change in report layout must be made here too. Indexes are
 * 1-based by span index, while the vectors of rows and fixture words start at 0.
 */
#include "seasonal/sliding_spans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::Agrees;
using testing::command_file;
using testing::count_of;
using testing::monthly_record;
using testing::read_text;
using testing::RunInFolder;
using Pairs = std::vector<std::pair<std::string, std::string>>;

const std::string kFixtures = QUORIN_X11_FIXTURES;
// The golden runs lie outside the fixture folder, two levels up; their option and data files serve
// as input here, so editing one of them changes these tests as well.
const std::string kE2e = kFixtures + "/../../e2e/";

// Cuts at newlines only. A final newline adds no empty line after it, and an empty text gives no
// lines, while blank lines in the middle are kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Words are separated by runs of white space, so the padding between fixture columns does not
// matter and a blank line gives an empty list.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Strips blanks only, not tabs or line ends. The early return is needed because a text of nothing
// but blanks would give substr a start past its end, which throws.
std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// ---- the plan ---------------------------------------------------------------------------

struct PlanCase {
    // Printed with a failing check, since the cases share one loop and the line number alone would
    // not tell them apart.
    const char* what;
    // firstObs is the work-array position of the first observation, so 5 in a monthly case means
    // May; n is the number of observations. filter takes the codes of SpanPlanInput::FilterClass.
    int periods, firstObs, n, filter;
    // A count of 0 means that no plan is expected, and the fields after it are then not read.
    // firstYearOffset counts from 1990, the year the test sets for the series. In the cases with a
    // plan, unionLength = length + periods x (count - 1), for instance 96 + 12 x 3 = 132.
    int count, length, unionLength, firstYearOffset, firstPeriod;
};

// Pins the four choices a plan makes: how many spans, how long, where the first one starts, and
// when to refuse. The cases come in neighbouring pairs where a limit matters: 107 months give
// nothing with the 3x5 filter and 108 give two spans of 96, and 47 and 48 do the same for the
// stable filter.
TEST(SlidingSpans, PlansFollowTheLongestFilterAndTheSeriesLength) {
    const PlanCase cases[] = {
        {"3x5 from January", 12, 1, 132, 3, 4, 96, 132, 0, 1},
        {"3x5 one year short of two spans", 12, 1, 107, 3, 0, 0, 0, 0, 0},
        {"3x5 two spans", 12, 1, 108, 3, 2, 96, 108, 0, 1},
        {"stable, too short", 12, 1, 47, 5, 0, 0, 0, 0, 0},
        {"stable, two spans", 12, 1, 48, 5, 2, 24, 36, 1, 1},
        {"stable, capped, moved to January", 12, 1, 200, 5, 4, 140, 176, 2, 1},
        {"3x3 monthly", 12, 1, 120, 2, 4, 84, 120, 0, 1},
        {"3x3 quarterly", 4, 1, 60, 2, 4, 24, 36, 6, 1},
        {"3x5 quarterly", 4, 1, 108, 3, 4, 32, 44, 16, 1},
        {"3x9 monthly from May, stretched back", 12, 5, 196, 4, 4, 140, 176, 2, 1},
        {"3-term covering exactly from December", 12, 12, 108, 1, 4, 72, 108, 0, 12},
        {"3x5 in the first year, stretched to the first observation", 12, 3, 140, 3, 4, 104, 140, 0,
         3},
        {"stable quarterly, left in quarter 4", 4, 3, 69, 5, 4, 48, 60, 2, 4},
    };
    for (const PlanCase& c : cases) {
        SpanPlanInput in;
        in.periods = c.periods;
        in.FirstObs = c.firstObs;
        // Positions are inclusive, hence the - 1: 196 observations from May occupy 5..200.
        in.LastObs = c.firstObs + c.n - 1;
        in.BeginYear = 1990;
        in.FilterClass = c.filter;
        const auto plan = PlanSpans(in);
        // The refused cases leave the loop here, because the checks below dereference the plan.
        if (c.count == 0) {
            EXPECT_FALSE(plan) << c.what;
            continue;
        }
        ASSERT_TRUE(plan) << c.what;
        EXPECT_EQ(plan->SpanCount, c.count) << c.what;
        EXPECT_EQ(plan->SpanLength, c.length) << c.what;
        EXPECT_EQ(plan->SpanUnionLength, c.unionLength) << c.what;
        EXPECT_EQ(plan->SpanFirstYear, 1990 + c.firstYearOffset) << c.what;
        EXPECT_EQ(plan->SpanFirstPeriod, c.firstPeriod) << c.what;
        // The last span ends at the last observation.
        const int lastSpanEnd =
            plan->FirstSpanStart() + c.periods * (plan->SpanCount - 1) + plan->SpanLength - 1;
        // Traced for the 3x9 case from May: the first span starts at 200 - 176 + 1 = 25, which is
        // January of the third year, and 25 + 12 x 3 + 140 - 1 = 200.
        EXPECT_EQ(lastSpanEnd, in.LastObs) << c.what;
    }
}

// A comparison needs an observation that at least two spans hold, and a change also needs the
// earlier value it is measured from. With spans a year apart, the second span begins at index 13,
// so levels start at 13, changes over one month at 14 and changes over one year at 25.
// ComparisonLowerBound gives the index just before, hence the + 1.
TEST(SlidingSpans, ComparisonsStartAfterTheFirstYearOfEachKind) {
    SpanPlanInput in;
    // The remaining inputs keep their defaults, monthly, from January and the 3x5 filter, so this
    // is the plan of four spans of 96 months over 132.
    in.LastObs = 132;
    in.BeginYear = 1990;
    const SpanPlan plan = *PlanSpans(in);
    EXPECT_EQ(ComparisonLowerBound(plan, 0) + 1, 13);
    EXPECT_EQ(ComparisonLowerBound(plan, 1) + 1, 14);
    EXPECT_EQ(ComparisonLowerBound(plan, 2) + 1, 25);
    // The last index that two spans share: the third span covers 25..120, and after that only the
    // fourth has values.
    EXPECT_EQ(plan.SpanUnionLength - plan.periods, 120);
    // The last year and period are those of the first span, not of the series: 96 months from
    // January 1990 end in December 1997.
    EXPECT_EQ(plan.SpanLastYear, 1997);
    EXPECT_EQ(plan.SpanLastPeriod, 12);

    in.ComparisonYear = 1992;
    const SpanPlan late = *PlanSpans(in);
    // January 1992 is two years after index 1, so its index is 12 x 2 + 1 = 25.
    EXPECT_EQ(late.ComparisonStartIndex, 25);
    EXPECT_EQ(late.ComparisonStartYear, 1992);
    in.ComparisonYear = 1990;  // not after the first span's year: no effect
    EXPECT_EQ(PlanSpans(in)->ComparisonStartIndex, 1);
}

// The cases cover 0 for a year not given, years inside a window that crosses 2000, both ends of a
// window, and years outside it. For 70 with 2001..2012 the choices are 1970, 31 years before the
// window, and 2070, 58 years after it, so 1970 is expected.
TEST(SlidingSpans, TwoDigitComparisonYearsFallInTheSeriesWindow) {
    struct Case {
        int ssyear, first, last, year;
    } cases[] = {
        {0, 1990, 2010, 0},     {5, 1995, 2010, 2005},  {98, 1990, 2003, 1998},
        {3, 2001, 2012, 2003},  {49, 1949, 1960, 1949}, {60, 1949, 1960, 1960},
        {70, 2001, 2012, 1970}, {95, 2001, 2012, 1995},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComparisonYearOf(c.ssyear, c.first, c.last), c.year)
            << c.ssyear << " in " << c.first << ".." << c.last;
}

// Every plan of both programs, with every filter and every first period, stores, changes
// and compares its spans inside the columns it sized (the address sanitizer watches).
TEST(SlidingSpans, EveryPlanStaysInsideItsColumns) {
    // The two counters show that the loops did real work. Without them a planner that refused
    // every series would pass, since refused plans are skipped.
    int plans = 0;
    int beyondFixedColumns = 0;
    // Positions start at 1 and cell 0 stays unused. The longest series ends at 12 + 360 - 1 = 371,
    // so 400 cells are enough. The values stay near 100 and never reach 0, which matters because
    // the additive branch divides by them.
    std::vector<double> values(400, 0.0);
    for (std::size_t t = 1; t < values.size(); ++t)
        values[t] = 100 + 5 * std::sin(static_cast<double>(t)) + 0.01 * static_cast<double>(t);
    for (int periods : {12, 4}) {
        const bool monthly = periods == 12;
        const int fixedCells = monthly ? 180 : 60;
        for (int filter = 1; filter <= 5; ++filter) {
            for (int firstObs = 1; firstObs <= periods; ++firstObs) {
                // From two years, where plans may still be refused, to thirty, which is far beyond
                // the lengths at which span lengths are capped.
                for (int n = 2 * periods; n <= 30 * periods; ++n) {
                    SpanPlanInput in;
                    in.periods = periods;
                    in.FirstObs = firstObs;
                    in.LastObs = firstObs + n - 1;
                    in.BeginYear = 1980;
                    in.FilterClass = filter;
                    in.TradingDayMode = 2;
                    const auto plan = PlanSpans(in);
                    if (!plan) continue;
                    ++plans;
                    // Two different bounds are taken. This one is the index of the last
                    // observation; the next runs to the end of the last calendar year touched,
                    // which is further when the series stops in mid-year. For spans of 1990 to
                    // 1997 it is 12 x (7 + 4) = 132.
                    const int reach = plan->IndexOf(in.LastObs);
                    const int yearsEnd =
                        periods * (plan->SpanLastYear - plan->SpanFirstYear + plan->SpanCount);
                    ASSERT_LE(std::max(reach, yearsEnd), plan->ColumnCells())
                        << n << " " << firstObs;
                    // fixedCells is fifteen years of periods, 180 months or 60 quarters.
                    if (std::max(reach, yearsEnd) > fixedCells) ++beyondFixedColumns;
                    // The stable plans are those the fixed columns could not hold.
                    if (filter != 5 || n > 20 * periods) continue;
                    // New tables for each plan, sized from it, so that a write past the end falls
                    // outside the allocation where the sanitizer can see it.
                    SpanTables tables(*plan, SpanBlankMarker(monthly));
                    for (int s = 1; s <= plan->SpanCount; ++s) {
                        // Each span starts one year after the one before and has the same length,
                        // so the last one ends at LastObs.
                        const int first = plan->FirstSpanStart() + periods * (s - 1);
                        const int last = first + plan->SpanLength - 1;
                        // Even spans are stored as additive and odd ones as multiplicative, which
                        // takes both branches through the same plan. The same vector serves as
                        // values and as original, so the implied factors come out as 100.
                        for (auto kind :
                             {SpanResultKind::TradingDayFactors, SpanResultKind::SeasonalFactors,
                              SpanResultKind::AdjustedSeries})
                            StoreSpanResults(tables, *plan, s % 2 == 0, values, first, last, kind,
                                             values);
                    }
                    // Must follow the stores, because the changes are computed from the adjusted
                    // series held in the columns.
                    SpanChanges(tables, *plan);
                    // The reads stay below the union length; a sample of plans runs them.
                    if (n % 7 != 0) continue;
                    for (const SpanQuantity& q :
                         ComparedQuantities(tables, *plan, monthly, false)) {
                        const SpanComparison c = ComputeMaximumDifferences(*plan, q, tables.blank);
                        DifferenceStatistics(*plan, q, c, tables.blank);
                    }
                    ComputeRangeMeasures(tables, *plan, monthly);
                }
            }
        }
    }
    // The loops try 12 x 5 x 337 = 20220 monthly and 4 x 5 x 113 = 2260 quarterly inputs, 22480
    // together, so more than ten thousand have to give a plan.
    EXPECT_GT(plans, 10000);
    // Plans that the old fixed columns of 15 years could not hold.
    EXPECT_GT(beyondFixedColumns, 0);
}

// ---- one observation over the spans -----------------------------------------------------

struct ObservationCase {
    const char* what;
    // 0 puts the values in the seasonal factors, where a sign change means crossing 100; the other
    // value used, 1, puts them in the period changes, where it means crossing 0.
    int changeKind;
    std::vector<float> values;  // of spans 1..3 at the observation
    // For levels the spread is taken in percent of the smallest value: (101.0 - 99.5) / 99.5 x 100
    // = 1.5075. For changes, which are percentages already, it is the plain difference: 1.1 -
    // (-0.2) = 1.3.
    float mpd;
    // Four characters, filled from the left and padded with blanks, so the padding is part of the
    // comparison.
    const char* flag;
    char sign;
    char turn;
};

// Feeds one observation by hand and checks its four results. The three turning-point cases belong
// together: the direction matters, as only a fall followed by a rise is marked, and a sign change
// takes precedence over it.
TEST(SlidingSpans, ObservationsAreFlaggedMarkedAndMeasured) {
    const ObservationCase cases[] = {
        {"a sign change suppresses the turning point",
         0,
         {99.5f, 100.4f, 101.0f},
         1.5075f,
         "    ",
         '*',
         ' '},
        {"a fall then a rise of 1.5 percent",
         0,
         {101.0f, 100.5f, 102.0f},
         1.4925f,
         "    ",
         ' ',
         '^'},
        {"a rise then a fall is no turning point",
         0,
         {100.5f, 102.0f, 100.5f},
         1.4925f,
         "    ",
         ' ',
         ' '},
        {"two symbols at 4.5 percent", 0, {104.5f, 100.0f, 100.0f}, 4.5f, "%%  ", ' ', ' '},
        {"four symbols at 6 percent", 0, {106.0f, 100.0f, 100.0f}, 6.0f, "%%%%", ' ', ' '},
        {"changes differ plainly", 1, {0.4f, -0.2f, 1.1f}, 1.3f, "    ", '*', ' '},
    };
    SpanPlanInput in;
    in.LastObs = 72;
    in.FilterClass = 5;
    in.BeginYear = 1990;
    SpanPlan plan = *PlanSpans(in);  // spans of 36 months; three of them hold index 30
    // Index 30 lies in spans 1..36, 13..48 and 25..60, while the fourth would begin at 37. Only
    // the count is changed; the length and the union stay those of the four-span plan.
    plan.SpanCount = 3;
    for (const ObservationCase& c : cases) {
        // Built again for each case so that no value of an earlier case remains. The cells not
        // written hold the blank marker, and index 30 is then the only one with something to
        // compare.
        SpanTables tables(plan, SpanBlankMarker(true));
        const int i = 30;
        // A reference, so that the assignments below reach the tables themselves and not a copy.
        SpanTables::Columns& table =
            c.changeKind == 0 ? tables.SeasonalFactors : tables.PeriodChanges;
        for (int s = 0; s < 3; ++s)
            table[static_cast<std::size_t>(s)][i] = c.values[static_cast<std::size_t>(s)];
        const auto quantities = ComparedQuantities(tables, plan, true, false);
        // The list ends with the period-to-period and then the year-to-year changes, so the period
        // changes are found next to last whatever levels come before them.
        const SpanQuantity& q =
            c.changeKind == 0 ? quantities.front() : quantities[quantities.size() - 2];
        const SpanComparison r = ComputeMaximumDifferences(plan, q, tables.blank);
        EXPECT_NEAR(r.MaxPercentDifference[i], c.mpd, 1e-3) << c.what;
        EXPECT_EQ(r.DifferenceFlag[i], c.flag) << c.what;
        EXPECT_EQ(r.SignMark[i], c.sign) << c.what;
        EXPECT_EQ(r.TurningMark[i], c.turn) << c.what;
        // No span has a value at index 1, and the result must be the marker and not 0, which would
        // read as perfect agreement.
        EXPECT_EQ(r.MaxPercentDifference[1], tables.blank) << c.what;
    }
    // The histogram counts exact symbol numbers: 4.5 in the second row, 6.0 in the fourth.
    SpanTables tables(plan, SpanBlankMarker(true));
    // Two spans are enough for a comparison; the third stays blank at both indexes.
    tables.SeasonalFactors[0][30] = 104.5f;
    tables.SeasonalFactors[1][30] = 100.0f;
    tables.SeasonalFactors[0][31] = 106.0f;
    tables.SeasonalFactors[1][31] = 100.0f;
    // A copy is needed here, because the vector that the call returns is gone at the end of the
    // statement.
    const SpanQuantity q = ComparedQuantities(tables, plan, true, false).front();
    const SpanComparison r = ComputeMaximumDifferences(plan, q, tables.blank);
    // An observation counts in one row only, that of its number of symbols, so the rows add up to
    // the flagged total: 1 + 1 = 2.
    EXPECT_EQ(r.bins, (std::array<int, 4>{0, 1, 0, 1}));
    EXPECT_EQ(r.flagged, 2);
}

// Pins how each order statistic is picked for small samples, where the rules for halves and for
// rounding show.
TEST(SlidingSpans, OrderStatisticsTakeHingesAndUpperPercentiles) {
    SpanPlanInput in;
    in.LastObs = 200;
    in.FilterClass = 1;
    const SpanPlan plan = *PlanSpans(in);
    const auto nothingCompared = [&] {
        SpanComparison c;
        // One cell more than the union, because index 0 is not used. The marker written here must
        // equal the one later passed to DifferenceStatistics, or the blank cells would count as
        // huge differences.
        c.MaxPercentDifference.assign(static_cast<std::size_t>(plan.SpanUnionLength + 1), 1.0e10f);
        return c;
    };
    // 7 has no common factor with these sizes, so (k x 7) % n + 1 takes each number from 1 to n
    // once, and the value v ends at index 20 + v, above the first compared index for levels.
    for (int n : {10, 30, 1, 2, 3}) {
        SpanComparison c = nothingCompared();
        // Values k at indexes 20 + k, out of order in the table.
        for (int k = 1; k <= n; ++k)
            c.MaxPercentDifference[static_cast<std::size_t>(20 + (k * 7) % n + 1)] =
                static_cast<float>((k * 7) % n + 1);
        SpanQuantity q;
        const auto s = DifferenceStatistics(plan, q, c, 1.0e10f);
        ASSERT_TRUE(s);
        if (n == 10) {
            // The quartiles are medians of the halves: 3 of 1..5 and 8 of 6..10. The upper
            // percentiles round differently: 65 percent of 10 is 6.5 and gives the 7th value,
            // while 85 percent is 8.5 and gives the 8th.
            EXPECT_EQ(*s, (std::array<double, 7>{1, 3, 5.5, 7, 8, 8, 10}));
        } else if (n == 30) {
            // The same two directions with a larger sample: 19.5 goes up to 20 and 25.5 goes down
            // to 25.
            EXPECT_EQ((*s)[3], 20);  // the 65th percentile
            EXPECT_EQ((*s)[5], 25);  // the 85th
        } else if (n == 1) {
            EXPECT_EQ(*s, (std::array<double, 7>{1, 1, 1, 1, 1, 1, 1}));
        } else if (n == 3) {
            // With an odd count the middle value belongs to both halves: {1, 2} has the median 1.5
            // and {2, 3} has 2.5.
            EXPECT_EQ((*s)[1], 1.5);
            EXPECT_EQ((*s)[4], 2.5);
        }
    }
    // Nothing compared: no statistics.
    EXPECT_FALSE(DifferenceStatistics(plan, SpanQuantity{}, nothingCompared(), 1.0e10f));
}

// ---- whole runs against the independent recomputation -------------------------------------

// The fixture's lines of one case by their leading words ("mpd 4", "values 1 2", "plan").
using CaseLines = std::map<std::string, std::vector<std::string>>;

// Builds a map by case name, each case a map from the leading words of a line to the words after
// them. A case line has to come first, since the lines after it are stored through a pointer to
// the current case. That pointer stays valid when more cases are added, as a std::map does not
// move its elements.
std::map<std::string, CaseLines> ReadSpanFixture() {
    std::map<std::string, CaseLines> cases;
    CaseLines* current = nullptr;
    for (const std::string& line : Lines(read_text(kFixtures + "/sliding_spans.txt"))) {
        std::vector<std::string> w = Split(line);
        if (w.empty()) continue;
        if (w[0] == "case") {
            current = &cases[w[1]];
            (*current)["case"] = w;
            continue;
        }
        // The length of the key depends on the kind of line: values needs quantity and span,
        // series, plan and rangempd stand once in a case, and the rest carry one number or word.
        // Too short a key would make later lines overwrite earlier ones.
        std::size_t keyWords = 1;
        if (w[0] == "values")
            keyWords = 3;
        else if (w[0] != "series" && w[0] != "plan" && w[0] != "rangempd")
            keyWords = 2;
        std::string key = w[0];
        for (std::size_t k = 1; k < keyWords; ++k)
            key += " " + w[k];
        (*current)[key] =
            std::vector<std::string>(w.begin() + static_cast<long>(keyWords), w.end());
    }
    return cases;
}

// The S 7 rows of one table letter, in index order from the first span's first period.
struct SpanRow {
    // The printed text of each span's value, kept as text so that a cell of asterisks can be told
    // from a number and the printed decimals still count in the comparison.
    std::vector<std::string> values;
    char sign = ' ';
    char turn = ' ';
    std::string mpd;
    std::string flag;
};

// Collects the rows over all pages of the table, relying on a heading with the letter to switch
// reading on and one with another letter to switch it off. The label of a row takes 10 characters
// and each span 15, of which the value fills the first 10. With four spans the marks are thus at
// columns 73 and 74, the maximum difference starts at 78 and the flags at 93.
std::vector<SpanRow> PrintedSpanTable(const std::string& printout, char letter, int spans) {
    std::vector<SpanRow> rows;
    bool inside = false;
    static const std::regex row(R"(^  [ \d]\d-\d\d   .*)");
    for (const std::string& line : Lines(printout)) {
        if (line.rfind(" S 7.", 0) == 0) inside = line[5] == letter;
        if (!inside || !std::regex_match(line, row)) continue;
        SpanRow r;
        for (int s = 0; s < spans; ++s)
            r.values.push_back(Trim(line.substr(static_cast<std::size_t>(10 + 15 * s), 10)));
        const std::size_t pos = static_cast<std::size_t>(10 + 15 * spans);
        r.sign = line[pos + 3];
        r.turn = line[pos + 4];
        r.mpd = Trim(line.substr(pos + 8, 10));
        // Unflagged rows may end before the flag column, so the flag is read only if present and
        // then padded to the four characters that the expected text has.
        r.flag = line.size() > pos + 23 ? line.substr(pos + 23) : "";
        r.flag.resize(4, ' ');
        rows.push_back(r);
    }
    return rows;
}

// The text from the first line starting with `from` up to the next page.
std::string Section(const std::string& printout, const std::string& from) {
    // The newline in front ties the match to the start of a line, so a mention within a line is
    // not taken for the heading.
    const std::size_t a = printout.find("\n" + from);
    if (a == std::string::npos) return "";
    // A 1 in the first column is the printer control for a new page. The length b - a keeps the
    // newline that ends the last line of the section.
    const std::size_t b = printout.find("\n1", a + 1);
    return printout.substr(a + 1, b == std::string::npos ? std::string::npos : b - a);
}

// Numbers of the lines holding `marker`, each line's numbers in order.
std::vector<std::vector<std::string>> NumbersOf(const std::string& text,
                                                const std::string& marker) {
    // One entry for each matching line, even when it holds no number, so that entry k is the k-th
    // matching line.
    std::vector<std::vector<std::string>> out;
    // The decimal form has to come first, or 12.5 would be read as 12 and 5. Digits in labels are
    // numbers too, such as the 8 of D 8 or the 1 of SPAN 1, and the callers step over them.
    static const std::regex number(R"(-?\d+\.\d+|\d+)");
    for (const std::string& line : Lines(text)) {
        // An empty marker is found in any line, which is how a single row is turned into its
        // numbers.
        if (line.find(marker) == std::string::npos) continue;
        std::vector<std::string> numbers;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), number);
             it != std::sregex_iterator(); ++it)
            numbers.push_back(it->str());
        out.push_back(numbers);
    }
    return out;
}

bool Blank(const std::string& v) {
    return v == "NA";
}

struct WholeRun {
    const char* name;
    bool monthly;
    // Four digits; the fixture gives its first span year as an offset from this one.
    int beginYear;
    std::string commands;
    std::string data;
};

// Lays the series out as whole-year records. A series from July, firstObs 7, gets six zero cells
// in front, and the last year is filled up with zeros; the BEGOB and LSTOB commands tell the
// program which cells count.
std::string MonthlyData(const std::vector<std::string>& series, int firstObs, int beginYear,
                        const std::string& ident) {
    std::vector<long long> cells(static_cast<std::size_t>(firstObs - 1), 0);
    for (const std::string& v : series)
        cells.push_back(std::llround(std::stod(v)));
    while (cells.size() % 12 != 0)
        cells.push_back(0);
    std::string text;
    for (std::size_t k = 0; k < cells.size(); k += 12) {
        text += monthly_record(std::vector<long long>(cells.begin() + static_cast<long>(k),
                                                      cells.begin() + static_cast<long>(k + 12)),
                               beginYear + static_cast<int>(k / 12), ident) +
                "\n";
    }
    return text;
}

// Runs four series through the programs and compares the printed analysis with the fixture number
// by number: plan, F-tests, range measures and then each compared quantity. The set mixes monthly
// and quarterly, multiplicative and additive runs, and a series that starts and ends in mid-year.
TEST(SlidingSpans, WholeRunsAgreeWithTheIndependentRecomputation) {
    const auto fixture = ReadSpanFixture();
    ASSERT_EQ(fixture.size(), 4u);
    // The monthly and quarterly runs are those of the golden printouts, charts included.
    const std::string airCase = kE2e + "msadj_spans_2001.x11/";
    const std::string gasCase = kE2e + "qsadj_spans_ukgas.x11/";
    const std::string air = read_text(airCase + "msadj.dat");
    const std::string gas = read_text(gasCase + "qsadj.dat");
    ASSERT_FALSE(air.empty());
    ASSERT_FALSE(gas.empty());
    const std::vector<WholeRun> runs = {
        {"AirPassengers", true, 2001, read_text(airCase + "msadj.opt"), air},
        {"UKgas", false, 1960, read_text(gasCase + "qsadj.opt"), gas},
        {"USAccDeaths", true, 1973,
         command_file({{"FMT", "1"},
                       {"SER", "USACCD US ACCIDENTAL DEATHS"},
                       {"BEGYR", "1973"},
                       {"LSTYR", "1978"},
                       {"ADDMUL", "A"},
                       {"SMA(1)", "S"},
                       {"SSPAN", "A"}}),
         MonthlyData(fixture.at("USAccDeaths").at("series"), 1, 1973, "USACCD")},
        {"UKDriverDeaths", true, 1969,
         command_file({{"FMT", "1"},
                       {"SER", "UKDRIV UK DRIVER DEATHS"},
                       {"BEGOB", "7"},
                       {"BEGYR", "1969"},
                       {"LSTOB", "2"},
                       {"LSTYR", "1984"},
                       {"SMA(1)", "S"},
                       {"SSPAN", "A"}}),
         MonthlyData(fixture.at("UKDriverDeaths").at("series"), 7, 1969, "UKDRIV")},
    };
    // The fixture names the cases as the runs do, so a name found in only one of them makes the
    // lookup throw.
    for (const WholeRun& run : runs) {
        SCOPED_TRACE(run.name);
        const CaseLines& ref = fixture.at(run.name);
        const testing::ProgramRun result = RunInFolder(
            run.monthly ? ProgramTraits::monthly_program() : ProgramTraits::quarterly_program(),
            run.commands, run.data);
        const std::string& out = result.printout;
        ASSERT_NE(out.find("S 0.   SUMMARY OF OPTIONS"), std::string::npos) << result.errors;
        const int periods = run.monthly ? 12 : 4;
        // The words are the number of spans, their length, the union length, the offset of the
        // first year and the first period.
        const std::vector<std::string>& plan = ref.at("plan");
        const int spans = std::stoi(plan[0]);
        EXPECT_NE(out.find("NUMBER OF SPANS :     " + plan[0]), std::string::npos);
        // The length is printed right-aligned in five columns, so 96 has three blanks more before
        // it than the label itself ends with.
        EXPECT_NE(out.find("LENGTH OF SPANS : " + std::string(5 - plan[1].size(), ' ') + plan[1]),
                  std::string::npos);
        const int unionLength = std::stoi(plan[2]);
        const int firstPeriod = std::stoi(plan[4]);

        // The F-tests of each span.
        const auto stable = NumbersOf(out, "STABLE SEASONALITY   (D 8)");
        const auto moving = NumbersOf(out, "MOVING SEASONALITY   (D 8)");
        ASSERT_EQ(stable.size(), 1u);
        ASSERT_EQ(stable[0].size(), static_cast<std::size_t>(spans + 1));  // "8" of D 8 first
        // Position 0 of the line is the 8 from the table name, so span s stands at position s
        // without a shift.
        for (int s = 1; s <= spans; ++s) {
            const auto& f = ref.at("ftest " + std::to_string(s));
            EXPECT_TRUE(Agrees(stable[0][static_cast<std::size_t>(s)], std::stod(f[0])))
                << "stable F of span " << s;
            EXPECT_TRUE(Agrees(moving[0][static_cast<std::size_t>(s)], std::stod(f[1])))
                << "moving F of span " << s;
        }

        // S 1: the means of each period by span, the periods' MPD and the total; the range lines.
        const std::string s1 = Section(out, " S 1.");
        ASSERT_FALSE(s1.empty());
        // Counts the rows recognised so far and gives the place of the period in the fixture.
        // After the last period, further lines that look like rows are passed over.
        int period = 0;
        for (const std::string& line : Lines(s1)) {
            const bool row = run.monthly ? line.size() > 14 && line.substr(11, 3) == "   " &&
                                               std::isalpha(static_cast<unsigned char>(line[2])) &&
                                               line.find("SPAN") == std::string::npos &&
                                               line.find("R-R") == std::string::npos
                                         : line.rfind("  QUARTER ", 0) == 0;
            if (!row || period >= periods) continue;
            const std::vector<std::string> w = NumbersOf(line, "")[0];
            // A quarterly row begins with the number of its quarter, which comes before the means;
            // month names hold no digits.
            const std::size_t skip = run.monthly ? 0 : 1;
            for (int s = 1; s <= spans; ++s) {
                const double mean = std::stod(
                    ref.at("range " + std::to_string(s))[static_cast<std::size_t>(period)]);
                EXPECT_TRUE(Agrees(w[skip + static_cast<std::size_t>(s - 1)], mean)) << line;
            }
            EXPECT_TRUE(Agrees(w[skip + static_cast<std::size_t>(spans)],
                               std::stod(ref.at("rangempd")[static_cast<std::size_t>(period)])))
                << line;
            EXPECT_TRUE(Agrees(w[skip + static_cast<std::size_t>(spans + 1)],
                               std::stod(ref.at("range all")[static_cast<std::size_t>(period)])))
                << line;
            ++period;
        }
        // Rows are recognised by their look, so without this count a change of layout would leave
        // them unread and the test would still pass.
        EXPECT_EQ(period, periods);
        // 0 stands for the line over all spans, which has no span number in its label and
        // therefore nothing to skip.
        for (int s = 0; s <= spans; ++s) {
            const std::string label = s == 0 ? "ALL SPANS" : "SPAN " + std::to_string(s) + "     ";
            const auto lines = NumbersOf(s1.substr(s1.find("SUMMARY OF RANGE MEASURES")), label);
            ASSERT_EQ(lines.size(), 1u) << label;
            const auto& r =
                ref.at(s == 0 ? std::string("range all") : "range " + std::to_string(s));
            const std::size_t skip = s == 0 ? 0 : 1;
            // RANGE MEANS, R-R MEANS, MIN, MAX, RANGE, R-R
            const std::size_t order[] = {4, 5, 0, 1, 2, 3};
            for (std::size_t k = 0; k < 6; ++k)
                EXPECT_TRUE(Agrees(lines[0][skip + k],
                                   std::stod(r[static_cast<std::size_t>(periods) + order[k]])))
                    << label << " measure " << k;
        }

        // Each quantity: every S 7 row, the S n.A counts and averages, S n.B, S n.C.
        std::vector<int> quantities;
        // The quantities are taken from the fixture, because their numbers depend on the run:
        // additive runs do not compare factors, and quarterly ones have no trading days.
        for (const auto& [key, v] : ref)
            if (key.rfind("mpd ", 0) == 0) quantities.push_back(std::stoi(key.substr(4)));
        ASSERT_EQ(quantities.size(), 3u);
        for (int q : quantities) {
            SCOPED_TRACE("quantity " + std::to_string(q));
            const std::string Q = std::to_string(q);
            const auto rows = PrintedSpanTable(out, "ABCDE"[q - 1], spans);
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(unionLength - firstPeriod + 1));
            const auto& mpd = ref.at("mpd " + Q);
            const auto& flag = ref.at("flag " + Q);
            const auto& sign = ref.at("sign " + Q);
            const auto& turn = ref.at("turn " + Q);
            // A symbol belongs to a kind of quantity, not to its number. Without trading days the
            // quarterly numbers after 1 are one lower, so monthly quantity 4 and quarterly
            // quantity 3, both period-to-period changes, give $.
            const char symbol = "%+#$@"[run.monthly ? q - 1 : (q == 1 ? 0 : q)];
            for (int i = firstPeriod; i <= unionLength; ++i) {
                // Two offsets are in play: the printed rows begin at the first period of the first
                // span, while the fixture lists begin at index 1. For a series whose spans start
                // in July, index 7 is row 0 but word 6.
                const SpanRow& r = rows[static_cast<std::size_t>(i - firstPeriod)];
                const auto k = static_cast<std::size_t>(i - 1);
                for (int s = 1; s <= spans; ++s) {
                    const std::string& v = ref.at("values " + Q + " " + std::to_string(s))[k];
                    const std::string& printed = r.values[static_cast<std::size_t>(s - 1)];
                    if (Blank(v))
                        EXPECT_EQ(printed, "**********") << "index " << i << " span " << s;
                    else
                        EXPECT_TRUE(Agrees(printed, std::stod(v)))
                            << "index " << i << " span " << s << ": " << printed << " " << v;
                }
                if (Blank(mpd[k])) {
                    EXPECT_EQ(r.mpd, "**********") << "index " << i;
                } else {
                    EXPECT_TRUE(Agrees(r.mpd, std::stod(mpd[k])))
                        << "index " << i << ": " << r.mpd << " " << mpd[k];
                }
                const int symbols = std::stoi(flag[k]);
                std::string expected(4, ' ');
                for (int c = 0; c < symbols; ++c)
                    expected[static_cast<std::size_t>(c)] = symbol;
                EXPECT_EQ(r.flag, expected) << "index " << i;
                EXPECT_EQ(r.sign, sign[k] == "1" ? '*' : ' ') << "index " << i;
                EXPECT_EQ(r.turn, turn[k] == "1" ? '^' : ' ') << "index " << i;
            }

            // Quantity 1 has table S 2, because S 1 is the range analysis.
            const std::string n = std::to_string(q + 1);
            const std::string breakdown = Section(out, " S " + n + ".A");
            ASSERT_FALSE(breakdown.empty());
            const auto& counts =
                ref.at("counts " + Q);  // flagged tested sign fsign turn fturn b1..b4
            const auto total = NumbersOf(breakdown, "TOTAL :");
            ASSERT_EQ(total.size(), 1u);
            EXPECT_EQ(total[0][0], counts[0]);
            EXPECT_EQ(total[0][1], counts[1]);
            const auto direction = NumbersOf(breakdown, "HAD A CHANGE OF DIRECTION");
            // The lines on direction are checked only where they are printed, since taking the
            // first entry of an empty list is undefined.
            if (!direction.empty()) {
                EXPECT_EQ(direction[0][0], counts[2]);
                EXPECT_EQ(NumbersOf(breakdown, "WITH CHANGES OF DIRECTION WERE FLAGGED")[0][0],
                          counts[3]);
            }
            EXPECT_EQ(NumbersOf(breakdown, "HAD A TURNING POINT")[0][0], counts[4]);
            EXPECT_EQ(NumbersOf(breakdown, "WITH TURNING POINTS WERE FLAGGED")[0][0], counts[5]);
            const auto bins = NumbersOf(breakdown, " : GREATER THAN OR EQUAL TO");
            ASSERT_EQ(bins.size(), 4u);
            // The threshold limits come earlier on the line and differ in how many numbers they
            // hold, so the count is taken from the end.
            for (std::size_t b = 0; b < 4; ++b)
                EXPECT_EQ(bins[b].back(), counts[6 + b]) << "bin " << b;
            const auto averages = NumbersOf(breakdown, "(AMPD =");
            const auto& byPeriod = ref.at("ampdp " + Q);
            // The period lines come first and the year lines after them, both with the same
            // marker, so the first P entries are the periods.
            ASSERT_GE(averages.size(), static_cast<std::size_t>(periods));
            for (std::size_t p = 0; p < static_cast<std::size_t>(periods); ++p)
                EXPECT_TRUE(Agrees(averages[p].back(), std::stod(byPeriod[p])))
                    << "period " << p + 1;
            // Year lines: the four-digit year, its flagged count and, where it has compared
            // observations, its average.
            std::map<int, std::string> printedYears;
            for (const auto& line : averages) {
                // The year is the only leading number of four digits; period lines begin with a
                // count or a quarter number. Three numbers are year, count and average, and two
                // mean that no observation of the year was compared.
                if (line[0].size() == 4)
                    printedYears[std::stoi(line[0])] = line.size() == 3 ? line[2] : "";
            }
            const auto& byYear = ref.at("ampdy " + Q);  // offset, average pairs
            const int firstYear = run.beginYear + std::stoi(plan[3]);
            std::size_t withAverage = 0;
            for (const auto& [year, average] : printedYears)
                withAverage += average.empty() ? 0 : 1;
            // Catches an average printed for a year that should have none, which the loop below,
            // going by the fixture's years, would miss.
            EXPECT_EQ(withAverage, byYear.size() / 2);
            for (std::size_t y = 0; y + 1 < byYear.size(); y += 2) {
                const int year = firstYear + std::stoi(byYear[y]);
                ASSERT_TRUE(printedYears.contains(year)) << year;
                EXPECT_TRUE(Agrees(printedYears[year], std::stod(byYear[y + 1]))) << year;
            }
            const auto& expectedStats = ref.at("stats " + Q);
            const char* names[] = {"MINIMUM",         "25TH PERCENTILE", "MEDIAN",
                                   "65TH PERCENTILE", "75TH PERCENTILE", "85TH PERCENTILE",
                                   "MAXIMUM"};
            const std::string statistics = breakdown.substr(breakdown.find(".C  STATISTICS"));
            for (std::size_t k = 0; k < 7; ++k) {
                std::string value;
                for (const std::string& line : Lines(statistics)) {
                    // The colon at column 21 separates the value lines from the heading, which
                    // also contains the word MAXIMUM. The length check comes first, so that column
                    // 21 exists and substr may start at 23.
                    if (line.find(names[k]) != std::string::npos && line.size() > 22 &&
                        line[21] == ':')
                        value = Trim(line.substr(23, 10));
                }
                ASSERT_FALSE(value.empty()) << names[k];
                EXPECT_TRUE(Agrees(value, std::stod(expectedStats[k]))) << names[k] << " " << value;
            }
        }
    }
}

// ---- the reports -------------------------------------------------------------------------

std::string AirData(int years) {
    const std::vector<std::string> lines =
        Lines(read_text(kE2e + "msadj_trading_day_2001.x11/msadj.dat"));
    std::string text;
    // One record a year from 2001 on; asking for more years than the file has gives the whole
    // file.
    for (int y = 0; y < years && y < static_cast<int>(lines.size()); ++y)
        text += lines[static_cast<std::size_t>(y)] + "\n";
    return text;
}

Pairs AirCommands(int lastYear, Pairs more) {
    Pairs pairs{{"FMT", "1"},
                {"SER", "AIRPAS AIR PASSENGERS"},
                {"BEGYR", "2001"},
                {"LSTYR", std::to_string(lastYear)}};
    pairs.insert(pairs.end(), more.begin(), more.end());
    return pairs;
}

// Eight years of a series whose seasonal factors stay within a range of a few per cent.
std::string WeaklySeasonalData() {
    std::string text;
    // Twelve records of twelve months, 144 observations.
    for (int y = 0; y < 12; ++y) {
        std::vector<long long> values;
        for (int m = 1; m <= 12; ++m) {
            const int t = 12 * y + m;
            // The first sine has a period of 12 months and an amplitude of 60 on about 5000,
            // little more than one percent, which keeps the seasonal range small. The second
            // repeats after 2.99 months, so it drifts slowly against the calendar.
            values.push_back(
                std::llround(5000 + 4 * t + 60 * std::sin(t * 0.5236) + 25 * std::sin(t * 2.1)));
        }
        text += monthly_record(values, 90 + y, "WEAKLY") + "\n";
    }
    return text;
}

// The printout up to the page that starts the analysis.
std::string BeforeSpans(const std::string& printout) {
    const std::size_t s0 = printout.find("SLIDING SPANS ANALYSIS\n");
    if (s0 == std::string::npos) return printout;
    // Goes back from the title to the page break before it; the + 1 keeps the newline that ends
    // the last line of the earlier page. A printout without the analysis is returned whole, which
    // leaves nothing after it for the callers.
    return printout.substr(0, printout.rfind("\n1", s0) + 1);
}

struct ReportCase {
    const char* what;
    bool monthly;
    Pairs commands;
    std::string data;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// Each case names texts that must and must not appear, so that the choice of tables and wording is
// checked both ways.
TEST(SlidingSpans, ReportsChooseTheirVariantsAndWording) {
    const std::string gas = read_text(kE2e + "qsadj_ukgas.x11/qsadj.dat");
    const Pairs gasCommands{{"FMT", "1"},      {"SER", "UKGAS UK GAS"}, {"BEGYR", "1960"},
                            {"LSTYR", "1986"}, {"LSTOB", "4"},          {"INDEC", "1"}};
    const auto with = [](Pairs pairs, Pairs more) {
        pairs.insert(pairs.end(), more.begin(), more.end());
        return pairs;
    };
    // Twelve years from 2001 give four spans of 96 months, the first from January 2002. Indexes
    // 13..120 are compared, hence year lines for 2003 to 2011 and none for 2002 or 2012.
    // Comparisons from 2012 would start at index 12 x 10 + 1 = 121, past the last compared one, so
    // the averages and percentages are expected blank.
    const std::vector<ReportCase> cases = {
        {"all tables, trading days analysed, years after 1999",
         true,
         AirCommands(2012, {{"SSPAN", "A"}, {"TD", "A"}}),
         AirData(12),
         {"  PRINT ALL TABLES\n  TRADING DAY FACTORS ANALYZED\n",
          "  YEAR  OF FIRST OBSERVATION IN FIRST SPAN :    02\n",
          " S 3.A  BREAKDOWN OF 2.0 PERCENT OR MORE DIFFERENCES IN TRADING DAY FACTORS      FOR "
          "AIRPAS\n",
          " S 4.A  BREAKDOWN OF 3.0 PERCENT OR MORE DIFFERENCES IN SEASONALLY ADJUSTED DATA FOR "
          "AIRPAS\n",
          " S 5.A  BREAKDOWN OF 3.0 PERCENT OR MORE DIFFERENCES IN MONTH-TO-MONTH CHANGES IN S. A. "
          "DATA    FOR AIRPAS\n",
          " S 6.B  HISTOGRAM OF MAXIMUM PERCENTAGE DIFFERENCE IN YEAR-TO-YEAR   CHANGES IN S. A. "
          "DATA    FOR FLAGGED MONTHS\n",
          "\n          2003      :", "\n          2011      :",
          "              1/02 -         1/03 -         1/04 -         1/05 -             MAXIMUM\n",
          "             12/09          12/10          12/11          12/12               % DIFF.\n",
          " S 7.E  SLIDING SPANS ANALYSIS OF YEAR-TO-YEAR   CHANGES IN S. A. DATA    FOR AIRPAS\n",
          "\n  * - SIGN CHANGE FOR OBSERVATION OVER ALL SPANS\n  ^ - TURNING POINT FOR OBSERVATION "
          "OVER ALL SPANS\n"},
         {"WARNING: DUE TO THE LENGTH", " -- - OBSERVATION NOT INCLUDED",
          "          2002      :", "          2012      :", "COMPARISON :"}},
        {"two spans",
         true,
         AirCommands(2009, {{"SSPAN", "A"}}),
         AirData(9),
         {"  NUMBER OF SPANS :     2\n",
          "\n   WARNING: DUE TO THE LENGTH OF THE SERIES, FEWER THAN FOUR SPANS HAVE BEEN USED TO "
          "COMPILE THE MEASURES GENERATED BELOW.\n"
          "            IN THIS SITUATION, THE THRESHOLD VALUES USED TO DETERMINE ADJUSTABILITY "
          "(15%, "
          "25%, 40%) WHICH APPEAR WITH THE\n"
          "            SUMMARY TABLES SHOULD BE LOWERED.\n",
          "TOTAL = AVERAGE TAKEN OVER ALL 2 SPANS", "  TRADING DAY FACTORS NOT ANALYZED\n"},
         {"TURNING POINT", "SPAN 3", "S 3.A", "S 4.A"}},
        {"comparisons from a two-digit year",
         true,
         AirCommands(2012, {{"SSPAN", "A"}, {"SSYEAR", "05"}}),
         AirData(12),
         {"  YEAR   OF FIRST OBSERVATION USED IN SLIDING SPANS COMPARISON :    05\n",
          "\n          2005      :",
          " -- - OBSERVATION NOT INCLUDED IN SLIDING SPANS COMPARISONS\n", "   1-03       ",
          " -- \n"},
         {"\n          2004      :"}},
        {"comparisons from beyond the last compared year",
         true,
         AirCommands(2012, {{"SSPAN", "A"}, {"SSYEAR", "12"}}),
         AirData(12),
         {"  TOTAL :   0 OUT OF   0 (      %)\n", "     MEDIAN          :           \n",
          "          JANUARY   :   0     (AMPD =      )\n",
          "    0 OUT OF   0 (      %) OF THE MONTHS TESTED HAD A CHANGE OF DIRECTION.\n"},
         {}},
        {"breakdown tables only",
         true,
         AirCommands(2012, {{"SSPAN", "s"}}),
         AirData(12),
         {"  PRINT ONLY BREAKDOWN TABLES\n", " S 2.C  STATISTICS"},
         {" S 7.", "TOO LOW"}},
        {"range too low: S 7 tables with their statistics instead",
         true,
         {{"FMT", "1"}, {"SER", "WEAKLY"}, {"BEGYR", "1990"}, {"LSTYR", "2001"}, {"SSPAN", "S"}},
         WeaklySeasonalData(),
         {"\n     WARNING : RANGE OF SEASONAL FACTORS IS TOO LOW FOR SUMMARY SLIDING SPANS "
          "MEASURES TO BE "
          "RELIABLE.\n               SUMMARY SLIDING SPANS STATISTICS NOT PRINTED OUT\n",
          " S 7.A  SLIDING SPANS ANALYSIS OF SEASONAL FACTORS         FOR WEAKLY\n",
          "\n     STATISTICS FOR MAXIMUM PERCENTAGE DIFFERENCE OF THE SEASONAL FACTORS        \n",
          "\n     STATISTICS FOR MAXIMUM PERCENTAGE DIFFERENCE OF THE MONTH-TO-MONTH CHANGES IN S. "
          "A. DATA   \n",
          "OF THE MONTHS TESTED HAD A TURNING POINT OVER ALL  4 SPANS.\n \n  * - SIGN"},
         {" S 2.A", " S 5.A", "WERE FLAGGED"}},
        {"additive with trading days",
         true,
         {{"FMT", "1"},
          {"SER", "AIRPAS"},
          {"BEGYR", "2001"},
          {"LSTYR", "2012"},
          {"ADDMUL", "A"},
          {"TD", "A"},
          {"SSPAN", "A"}},
         AirData(12),
         {"  TRADING DAY FACTORS NOT ANALYZED\n  TRADING DAY OPTION TURNED OFF DUE TO ADDITIVE "
          "SEASONAL "
          "ADJUSTMENT\n",
          " S 1.  RANGE ANALYSIS OF IMPLIED ADJUSTMENT FACTORS FOR AIRPAS\n",
          "          IAF = IMPLIED ADJUSTMENT FACTORS\n", " S 4.A", " S 7.C", " S 7.D", " S 7.E"},
         {" S 2.A", " S 3.A", " S 7.A", " S 7.B"}},
        {"quarterly",
         false,
         with(gasCommands, {{"SSPAN", "A"}}),
         gas,
         {" S 0.   SUMMARY OF OPTIONS SELECTED FOR THIS RUN\n",
          "  QUARTER OF FIRST OBSERVATION IN FIRST SPAN :     1\n", "          QUARTER 1 :",
          " S 5.A  BREAKDOWN OF 3.0 PERCENT OR MORE DIFFERENCES IN    YEAR-TO-YEAR    "
          "CHANGES IN S. A. DATA    FOR UKGAS UK GAS   \n",
          "OF THE QUARTERS TESTED HAD A CHANGE OF DIRECTION.",
          " S 4.C  STATISTICS FOR MAXIMUM PERCENTAGE DIFFERENCE OF THE QUARTER-TO-QUARTER CHANGES "
          "IN S. A. DATA",
          " S 7.C  SLIDING SPANS ANALYSIS OF QUARTER-TO-QUARTER   CHANGES IN S. A. DATA    FOR "
          "UKGAS UK GAS"},
         {"TRADING DAY", "MONTH"}},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& program =
            c.monthly ? ProgramTraits::monthly_program() : ProgramTraits::quarterly_program();
        const testing::ProgramRun run = RunInFolder(program, command_file(c.commands), c.data);
        EXPECT_EQ(run.status, 0) << run.errors;
        // Only the text from the analysis on is searched. The absent texts, such as TRADING DAY,
        // may well stand in the pages before it.
        const std::string spans = run.printout.substr(BeforeSpans(run.printout).size());
        ASSERT_FALSE(spans.empty());
        for (const std::string& text : c.present)
            EXPECT_NE(spans.find(text), std::string::npos) << text;
        for (const std::string& text : c.absent)
            EXPECT_EQ(spans.find(text), std::string::npos) << text;
    }
}

// The span runs leave nothing of the printed run changed: the printout before S 0 and the
// error file are those of the run without spans. A series too short for two spans is
// adjusted and printed as without them, with one line in the error file.
TEST(SlidingSpans, ThePrintedRunIsTheSameWithAndWithoutSpans) {
    const std::string gas = read_text(kE2e + "qsadj_ukgas.x11/qsadj.dat");
    struct Case {
        const char* what;
        bool monthly;
        Pairs commands;
        std::string data;
        // True for nine years less their last month: 107 observations, one fewer than two spans of
        // 96 need.
        bool refused;
    } cases[] = {
        {"trading days and holidays, full printout", true,
         AirCommands(2012, {{"TD", "F"}, {"HOLDAY", "A"}, {"PRTOUT", "F"}}), AirData(12), false},
        {"additive with trading days", true,
         AirCommands(2012, {{"ADDMUL", "A"}, {"TD", "A"}, {"PRTOUT", "L"}}), AirData(12), false},
        {"trading days, holidays and all charts", true,
         AirCommands(
             2012,
             {{"TD", "A"}, {"HOLDAY", "A"}, {"CHART", "A"}, {"ASCIBM", "Y"}, {"PRTOUT", "F"}}),
         AirData(12), false},
        {"quarterly",
         false,
         {{"FMT", "1"},
          {"SER", "UKGAS UK GAS"},
          {"BEGYR", "1960"},
          {"LSTYR", "1986"},
          {"LSTOB", "4"},
          {"INDEC", "1"},
          {"PRTOUT", "F"}},
         gas,
         false},
        {"too short for two spans", true, AirCommands(2009, {{"LSTOB", "11"}}), AirData(9), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& program =
            c.monthly ? ProgramTraits::monthly_program() : ProgramTraits::quarterly_program();
        Pairs spans = c.commands;
        spans.emplace_back("SSPAN", "A");
        // Both runs get the same commands and data apart from the added SSPAN, so a difference
        // between them comes from the analysis.
        const testing::ProgramRun without = RunInFolder(program, command_file(c.commands), c.data);
        const testing::ProgramRun with = RunInFolder(program, command_file(spans), c.data);
        EXPECT_EQ(with.status, 0);
        const std::string before = BeforeSpans(with.printout);
        ASSERT_LE(before.size(), without.printout.size());
        // The size was checked just before, so the substring has the full length and the two texts
        // are compared to the last character.
        EXPECT_EQ(before, without.printout.substr(0, before.size()));
        // After the spans the run ends as it does without them.
        const std::string rest = without.printout.substr(before.size());
        // Together with the check above, this shows that the analysis is inserted in one block and
        // that the pages after it, such as charts, are unchanged.
        EXPECT_EQ(with.printout.substr(with.printout.size() - rest.size()), rest);
        if (c.refused) {
            EXPECT_EQ(with.printout, without.printout);
            EXPECT_EQ(
                count_of(with.errors, "    NOT ENOUGH DATA TO PERFORM SLIDING SPANS ANALYSIS\n"),
                1);
        } else {
            EXPECT_NE(with.printout.find(" S 0."), std::string::npos);
            EXPECT_EQ(with.errors, without.errors);
        }
    }
}

// The S 7 table of a level quantity from January: pages of 48 rows, the first and last year
// not compared, the page numbers continuing those of the breakdown pages.
TEST(SlidingSpans, SpanTablesRunOverPagesOfFortyEightRows) {
    const testing::ProgramRun run =
        RunInFolder(ProgramTraits::monthly_program(),
                    command_file(AirCommands(2012, {{"SSPAN", "A"}})), AirData(12));
    const auto rows = PrintedSpanTable(run.printout, 'A', 4);
    ASSERT_EQ(rows.size(), 132u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // i counts from 0, so this is index 13..120 of 1..132.
        const bool compared = i >= 12 && i < 120;
        EXPECT_EQ(rows[i].mpd == "**********", !compared) << i + 1;
        if (!compared) {
            EXPECT_EQ(rows[i].flag, "    ") << i + 1;
        }
    }
    // The first row belongs to span 1 alone, so its own first value is put in the expected list
    // and the test is that the other three are blank.
    EXPECT_EQ(rows.front().values, (std::vector<std::string>{rows.front().values[0], "**********",
                                                             "**********", "**********"}));
    EXPECT_NE(rows.back().values[3], "**********");
    EXPECT_EQ(rows.back().values[0], "**********");
    EXPECT_EQ(rows.back().values[2], "**********");
    // Three pages of 48, 48 and 36 rows.
    std::vector<int> perPage;
    bool inside = false;
    for (const std::string& line : Lines(run.printout)) {
        if (line.rfind(" S 7.", 0) == 0) {
            inside = line[5] == 'A';
            // The heading is repeated on each page of the table, so a heading starts a new count.
            if (inside) perPage.push_back(0);
        } else if (inside && std::regex_match(line, std::regex(R"(^  [ \d]\d-\d\d   .*)"))) {
            ++perPage.back();
        }
    }
    EXPECT_EQ(perPage, (std::vector<int>{48, 48, 36}));
    // The page numbers run on without a gap: S 0, S 1, three breakdowns, the S 7 pages.
    const std::regex page(R"(P\.(\d+), SERIES)");
    std::vector<int> pages;
    for (auto it = std::sregex_iterator(run.printout.begin(), run.printout.end(), page);
         it != std::sregex_iterator(); ++it)
        pages.push_back(std::stoi((*it)[1]));
    // Goes through the page numbers of the whole printout, so the step from the adjustment's pages
    // to those of the analysis is checked too.
    for (std::size_t k = 1; k < pages.size(); ++k)
        EXPECT_EQ(pages[k], pages[k - 1] + 1);
}

// Each span is adjusted as a run of its own would adjust the span's observations, trading
// days and holidays included: the span columns of S 7 equal the tables of that run.
TEST(SlidingSpans, EachSpanIsTheRunOfItsOwnObservations) {
    const Pairs calendar{{"TD", "A"}, {"HOLDAY", "A"}};
    const testing::ProgramRun spans =
        RunInFolder(ProgramTraits::monthly_program(),
                    command_file(AirCommands(2012, {{"TD", "A"}, {"HOLDAY", "A"}, {"SSPAN", "A"}})),
                    AirData(12));
    const std::vector<std::string> air = Lines(AirData(12));
    // The first and the last span, which lie furthest apart: a state left over from the printed
    // run or from an earlier span would show in the last one.
    for (int s : {1, 4}) {
        SCOPED_TRACE("span " + std::to_string(s));
        // Span 1 covers 2002 to 2009 and span 4 covers 2005 to 2012.
        const int firstYear = 2001 + s;  // spans of eight years from 2002
        std::string data;
        for (int y = firstYear; y < firstYear + 8; ++y)
            data += air[static_cast<std::size_t>(y - 2001)] + "\n";
        const Pairs own{{"FMT", "1"},
                        {"SER", "AIRPAS AIR PASSENGERS"},
                        {"BEGYR", std::to_string(firstYear)},
                        {"LSTYR", std::to_string(firstYear + 7)},
                        {"TD", "A"},
                        {"HOLDAY", "A"},
                        {"PRTOUT", "F"}};
        const testing::ProgramRun alone =
            RunInFolder(ProgramTraits::monthly_program(), command_file(own), data);
        ASSERT_EQ(alone.status, 0);
        // Pairs the S 7 letter with the table of a separate run that holds the same figures:
        // seasonal factors, trading day factors and the adjusted series.
        const struct {
            char letter;
            const char* table;
        } compared[] = {{'A', "D10"}, {'B', "C16"}, {'C', "D11"}};
        for (const auto& c : compared) {
            const auto cells = testing::PrintedCells(alone.printout, c.table, 12, firstYear);
            // 96 cells are the eight full years, which shows that no cell was lost in reading the
            // table.
            ASSERT_EQ(cells.size(), 96u) << c.table;
            const auto rows = PrintedSpanTable(spans.printout, c.letter, 4);
            ASSERT_EQ(rows.size(), 132u);
            for (const auto& [t, cell] : cells) {
                // Index 1 is January 2002; the span starts at index 12 (s - 1) + 1.
                const std::string& v = rows[static_cast<std::size_t>(12 * (s - 1) + t - 1)]
                                           .values[static_cast<std::size_t>(s - 1)];
                // The printed table rounds to its own decimals, the span table to three.
                const std::size_t point = cell.find('.');
                // Half a unit of the last printed decimal: a cell 112.3 has one decimal and gives
                // 0.05. The 0.0006 added below covers the rounding of the span table, 0.0005 at
                // three decimals, with a little to spare.
                const double half =
                    0.5 * std::pow(10.0, -static_cast<double>(cell.size() - point - 1));
                EXPECT_NEAR(std::stod(v), std::stod(cell), half + 0.0006) << c.table << " at " << t;
            }
        }
    }
}

}  // namespace
}  // namespace quorin::seasonal
