/*
 * Runs the complete monthly and quarterly programs on made-up series and judges the decomposition
 * by the text they print. A value function such as Monthly or Step gives one number a position,
 * MonthlyData or QuarterlyData packs the numbers into input records, and MonthlyOptions or
 * QuarterlyOptions supplies the matching command file; RunProgram joins them and returns the
 * status, printout and errors. The tests then search the printout for table names, titles and
 * messages. One test calls SettingsOf directly on run codes instead. The years in options and data
 * are given separately, so a test must keep them in step.
 */
#include "seasonal/decompose_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::command_file;
using testing::count_of;
using testing::monthly_record;
using testing::RunFolder;

using Pairs = std::vector<std::pair<std::string, std::string>>;

const ProgramTraits& kMonthly = ProgramTraits::monthly_program();
const ProgramTraits& kQuarterly = ProgramTraits::quarterly_program();

// A seasonal series with a trend and a few outliers, one value a period from position 1.
double SeasonalValue(int t, int periods) {
    // One full sine wave a year, 15 per cent up and down. With 12 periods, t = 3 is the peak: 512
    // * 1.15 = 588.8, which rounds to 589.
    const double pattern = 1.0 + 0.15 * std::sin(t * 6.283185307179586 / periods);
    // Seventeen shares no factor with 12 or 4, so successive outliers fall in different months or
    // quarters: positions 17, 34 and 51 are May, October and March. An outlier that came back in
    // the same month would look seasonal.
    const double outlier = t % 17 == 0 ? 1.3 : 1.0;
    return std::round((500.0 + 4.0 * t) * pattern * outlier);
}

// Writes one record a year. Positions run on across the years, so January of the second year is
// value(13) and the trend does not restart.
std::string MonthlyData(int firstYear, int years, double (*value)(int)) {
    std::string text;
    for (int y = 0; y < years; ++y) {
        std::vector<long long> values;
        for (int m = 1; m <= 12; ++m)
            values.push_back(static_cast<long long>(value(y * 12 + m)));
        text += monthly_record(values, firstYear + y, "SERIES") + "\n";
    }
    return text;
}

std::string QuarterlyData(int firstYear, int years, double (*value)(int)) {
    std::string text;
    for (int y = 0; y < years; ++y) {
        std::string record;
        for (int q = 1; q <= 4; ++q) {
            // Right-aligns each number in 18 columns, so its text must not be longer than that.
            // Four fields, the two-digit year and the six-letter label fill 80 columns.
            const std::string field = std::to_string(static_cast<long long>(value(y * 4 + q)));
            record += std::string(18 - field.size(), ' ') + field;
        }
        // The record holds the year in two digits, and a year below 10 needs its leading zero to
        // keep the label in its column: 2003 becomes 03.
        const int year = (firstYear + y) % 100;
        text += record + (year < 10 ? "0" : "") + std::to_string(year) + "SERIES\n";
    }
    return text;
}

// The data builders take a plain function of the position, so this wrapper and the next fix the
// number of periods.
double Monthly(int t) {
    return SeasonalValue(t, 12);
}
double Quarterly(int t) {
    return SeasonalValue(t, 4);
}
double Constant(int) {
    return 250.0;
}
// A hundredfold jump at position 20, which is August of the second year in months and the fourth
// quarter of the fifth year in quarters. It strains the trend filters and the extreme-value
// weights.
double Step(int t) {
    return t < 20 ? 50.0 : 5000.0;
}

using Outcome = testing::ProgramRun;

Outcome RunProgram(const ProgramTraits& program, const Pairs& options, const std::string& data) {
    return testing::RunInFolder(program, command_file(options), data);
}

// The last year follows from the count: 10 years from 1985 end in 1994. The data must be built
// with the same count. TableRowsPrintTheirYearsWhole overwrites BEGYR and LSTYR by index 2 and 3,
// so the order of these pairs matters.
Pairs MonthlyOptions(const std::string& level, int years = 10) {
    return {{"FMT", "1"},
            {"SER", "SERIES SEASONAL TEST"},
            {"BEGYR", "1985"},
            {"LSTYR", std::to_string(1985 + years - 1)},
            {"PRTOUT", level}};
}

// LSTOB sits between the two years here, so LSTYR is at index 4 and not at 3 as in the monthly
// list.
Pairs QuarterlyOptions(const std::string& level, int years = 12) {
    return {{"FMT", "1"},
            {"SER", "SERIES QUARTERS"},
            {"BEGYR", "1985"},
            {"LSTOB", "4"},
            {"LSTYR", std::to_string(1985 + years - 1)},
            {"PRTOUT", level}};
}

// The identifiers of the B, C and D tables in the order they are printed.
std::vector<std::string> PrintedTables(const std::string& printout) {
    std::vector<std::string> tables;
    std::istringstream lines(printout);
    for (std::string line; std::getline(lines, line);) {
        // A heading has a blank, the part letter, a two-column number and then a full stop, as in
        // " B 1." or " D10.". Subtables such as " D 9A." have a letter where the full stop is
        // expected and are left out. The length test comes first because the later ones read up to
        // index 4.
        if (line.size() > 5 && line[0] == ' ' && line[1] >= 'B' && line[1] <= 'D' &&
            (line[2] == ' ' || line[2] == '1' || line[2] == '2') && std::isdigit(line[3]) &&
            line[4] == '.')
            tables.push_back(line.substr(1, 3));
    }
    return tables;
}

// Names are three characters wide with one blank between them, hence the step of 4: "B 1 B10"
// gives "B 1" and "B10". A single-digit number needs its inner blank, or all later names shift.
std::vector<std::string> Split(const std::string& names) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k + 3 <= names.size(); k += 4)
        out.push_back(names.substr(k, 3));
    return out;
}

// The full printout without trading-day weights, the same for both programs. There is no C 3 or C
// 8 because extremes of the SI ratios are replaced in part B alone; parts C and D store their
// first ratios as table 4. The first literal must end in a blank to keep the names aligned.
const std::string kEveryTable =
    "B 1 B 2 B 3 B 4 B 5 B 6 B 7 B 8 B 9 B10 B11 B13 B17 C 1 C 2 C 4 C 5 C 6 C 7 C 9 C10 C11 "
    "C13 C17 D 1 D 2 D 4 D 5 D 6 D 7 D 8 D 9 D10 D11 D12 D13";

// Compares whole ordered lists, so a missing, extra or misplaced table fails. The two programs
// differ at level L alone, where the monthly one prints B17 and the quarterly one does not.
TEST(DecomposeSeries, EachPrintoutLevelPrintsItsTablesInOrder) {
    struct Case {
        const ProgramTraits& program;
        std::string level;
        std::string tables;
    };
    const std::vector<Case> cases{
        {kMonthly, "S", "B 1 C17 D 8 D 9 D10 D11"},
        {kMonthly, "D", "B 1 C17 D 8 D 9 D10 D11 D12 D13"},
        {kMonthly, "L", "B 1 B 2 B10 B13 B17 C 1 C 7 C10 C13 C17 D 1 D 7 D 8 D 9 D10 D11 D12 D13"},
        {kMonthly, "F", kEveryTable},
        {kQuarterly, "S", "B 1 C17 D 8 D 9 D10 D11"},
        {kQuarterly, "D", "B 1 C17 D 8 D 9 D10 D11 D12 D13"},
        {kQuarterly, "L", "B 1 B 2 B10 B13 C 1 C 7 C10 C13 C17 D 1 D 7 D 8 D 9 D10 D11 D12 D13"},
        {kQuarterly, "F", kEveryTable},
    };
    for (const Case& c : cases) {
        const bool monthly = c.program.monthly();
        const Outcome run =
            monthly ? RunProgram(c.program, MonthlyOptions(c.level), MonthlyData(1985, 10, Monthly))
                    : RunProgram(c.program, QuarterlyOptions(c.level),
                                 QuarterlyData(1985, 12, Quarterly));
        const std::string what = (monthly ? "monthly " : "quarterly ") + c.level;
        // Stops at a run that failed, since its printout would only add misleading mismatches
        // below.
        ASSERT_EQ(run.status, kRunCompleted) << what << run.errors;
        EXPECT_EQ(PrintedTables(run.printout), Split(c.tables)) << what;
        // Part D always ends with the moving seasonality ratios and the year ahead.
        EXPECT_EQ(count_of(run.printout, " D 9A. YEAR TO YEAR CHANGE"), 1) << what;
        // PrintedTables skips headings with an A suffix, so the year-ahead table needs its own
        // search. Its title is spelled differently in the two programs.
        EXPECT_EQ(count_of(run.printout, monthly ? "D10A. SEASONAL FACTORS, ONE YEAR AHEAD"
                                                 : " D10A. SEASONAL FACTORS ONE YEAR AHEAD"),
                  1)
            << what;
    }
}

// Prior trading-day weights: tables 18 and 19 point at the tables that hold their values,
// and D20 combines the seasonal factors with them.
TEST(DecomposeSeries, PriorTradingDayWeightsBringTables18And19) {
    Pairs options = MonthlyOptions("F");
    options.emplace_back("PTDWT(1)", "1.2");
    const Outcome run = RunProgram(kMonthly, options, MonthlyData(1985, 10, Monthly));
    ASSERT_EQ(run.status, kRunCompleted) << run.errors;
    std::string tables = kEveryTable;
    // Adding 3 to the position found puts the new names right after "B17". Each added name brings
    // its own leading blank, so the text keeps the four-character rhythm that Split relies on.
    tables.replace(tables.find("B17") + 3, 0, " B18 B19");
    tables.replace(tables.find("C17") + 3, 0, " C18 C19");
    tables += " D20";
    EXPECT_EQ(PrintedTables(run.printout), Split(tables));
    EXPECT_EQ(count_of(run.printout, "\n *SEASONAL AND TRADING DAY FACTORS\n"), 1);
    EXPECT_EQ(count_of(run.printout, "\n D20A. COMBINED FACTORS, ONE YEAR AHEAD\n"), 1);
    // Parts B and C each print tables 18 and 19, which makes four tables without values of their
    // own: two refer to A 4 and two to B 1.
    EXPECT_EQ(count_of(run.printout, "\n         (SAME AS TABLE A 4.)\n"), 2);
    EXPECT_EQ(count_of(run.printout, "\n         (SAME AS TABLE B 1.)\n"), 2);
    EXPECT_EQ(count_of(run.printout, "*ADJUSTED BY...PRIOR TRADING DAY ADJUSTMENT FACTORS"), 2);
}

// The words the run state puts into the titles as the parts go on.
TEST(DecomposeSeries, TitlesFollowTheRunState) {
    // The full level is needed because the titles checked include tables that shorter levels leave
    // out, such as B 4 and C 4.
    const Outcome monthly =
        RunProgram(kMonthly, MonthlyOptions("F"), MonthlyData(1985, 10, Monthly));
    // C 1 says PRELIM and D 1 says FINAL because each is modified with the weights of the part
    // before it, B17 and C17. A word switched too early or too late changes the title, and the
    // count of 1 fails.
    for (const char* title : {
             " B 4.          REPLACEMENT VALUES FOR EXTREME  SI RATIOS",
             " B17. PRELIM   WEIGHTS FOR IRREGULAR COMPONENT",
             " C 1.              ORIGINAL SERIES MODIFIED BY PRELIM WEIGHTS",
             " C 4.             MODIFIED SI RATIOS",
             " C17.  FINAL   WEIGHTS FOR IRREGULAR COMPONENT",
             " D 1.              ORIGINAL SERIES MODIFIED BY FINAL  WEIGHTS",
             " D 7.         TREND CYCLE - HENDERSON CURVE",
             " D 8.  FINAL    UNMODIFIED SI RATIOS",
             " D 9.  FINAL   REPLACEMENT VALUES FOR EXTREME  SI RATIOS",
             " D12.  FINAL  TREND CYCLE - HENDERSON CURVE",
         })
        EXPECT_EQ(count_of(monthly.printout, title), 1) << title;
    EXPECT_EQ(count_of(monthly.printout, "\n         GRADUATION RANGE FROM 1.5 TO 2.5 SIGMA"), 2);
    // One Henderson line with each of B 7, C 7, D 7 and D12.
    EXPECT_EQ(count_of(monthly.printout, "-TERM MOVING AVERAGE SELECTED.   I/C RATIO IS"), 4);

    const Outcome quarterly =
        RunProgram(kQuarterly, QuarterlyOptions("F"), QuarterlyData(1985, 12, Quarterly));
    // The default average shows in the titles: 3 X 3 for the first factors of a part, table 5, and
    // 3 X 5 for the second, table 10. The quarterly program names its Henderson length in the
    // title of D 7.
    for (const char* title : {
             " B 5.        SEASONAL FACTORS,  3 X 3 MOVING AVERAGE",
             " B10.        SEASONAL FACTORS,  3 X 5 MOVING AVERAGE",
             " B17. PRELIM WEIGHTS FOR IRREGULAR SERIES",
             " C 1. ORIGINAL SERIES MODIFIED BY PRELIM WEIGHTS",
             " C 5.        SEASONAL FACTORS,  3 X 3 MOVING AVERAGE",
             " C17. FINAL  WEIGHTS FOR IRREGULAR SERIES",
             " D 1. ORIGINAL SERIES MODIFIED BY FINAL  WEIGHTS",
             " D 7.        TREND-CYCLE, 5-TERM HENDERSON CURVE",
             " D 8. FINAL  UNMODIFIED SI RATIOS",
             " D10. FINAL  SEASONAL FACTORS,  3 X 5 MOVING AVERAGE",
             " D11. FINAL  SEASONALLY ADJUSTED SERIES",
             " D13. FINAL  IRREGULAR SERIES",
         })
        EXPECT_EQ(count_of(quarterly.printout, title), 1) << title;
    // The monthly line about the chosen Henderson average has no counterpart in the quarterly
    // printout.
    EXPECT_EQ(count_of(quarterly.printout, "-TERM MOVING AVERAGE SELECTED"), 0);
}

// The options of the command file reach the decomposition.
TEST(DecomposeSeries, OptionsChooseTheFiltersAndLimits) {
    // The pairs in extra are added to the full-level defaults, and all the texts in shown must
    // then appear.
    struct Case {
        const ProgramTraits& program;
        Pairs extra;
        std::vector<std::string> shown;
    };
    // The choices are read back from the printed words: for SMA(1) in the quarterly program, S
    // gives a stable average, 9 gives 3 X 9 and 1 gives a 3-term average. The quarterly program
    // prints the sigma limits in wider fields, hence the two blanks before 1.2 and 1.8.
    const std::vector<Case> cases{
        {kMonthly, {{"TREND", "23"}}, {"23-TERM MOVING AVERAGE SELECTED"}},
        {kMonthly, {{"TREND", "9T"}}, {" 9-TERM MOVING AVERAGE SELECTED"}},
        {kMonthly,
         {{"SIGLIM(1)", "1.0"}, {"SIGLIM(2)", "2.0"}},
         {"GRADUATION RANGE FROM 1.0 TO 2.0 SIGMA"}},
        {kMonthly, {{"SMA(1)", "S"}}, {"OVERALL MOVING SEASONALITY RATIO"}},
        {kQuarterly,
         {{"SMA(1)", "S"}},
         {" B 5.        SEASONAL FACTORS, STABLE MOVING AVERAGE",
          " D10. FINAL  SEASONAL FACTORS, STABLE MOVING AVERAGE"}},
        {kQuarterly, {{"SMA(1)", "9"}}, {" C10.        SEASONAL FACTORS,  3 X 9 MOVING AVERAGE"}},
        {kQuarterly, {{"SMA(1)", "1"}}, {" B 5.        SEASONAL FACTORS, 3-TERM MOVING AVERAGE"}},
        {kQuarterly,
         {{"SIGLIM(1)", "1.2"}, {"SIGLIM(2)", "1.8"}},
         {"GRADUATION RANGE FROM  1.2 TO  1.8 SIGMA"}},
    };
    for (const Case& c : cases) {
        const bool monthly = c.program.monthly();
        Pairs options = monthly ? MonthlyOptions("F") : QuarterlyOptions("F");
        options.insert(options.end(), c.extra.begin(), c.extra.end());
        const Outcome run =
            monthly ? RunProgram(c.program, options, MonthlyData(1985, 10, Monthly))
                    : RunProgram(c.program, options, QuarterlyData(1985, 12, Quarterly));
        ASSERT_EQ(run.status, kRunCompleted) << run.errors;
        for (const std::string& text : c.shown)
            EXPECT_NE(run.printout.find(text), std::string::npos) << text;
        // A moving average chosen by the user: no recommendation.
        const bool chosen = c.extra[0].first == "SMA(1)";
        // Looks at the first extra pair alone, so each case needs at least one, and SMA(1) must
        // come first where it is used. Without it the printout recommends an average exactly once.
        EXPECT_EQ(count_of(run.printout, "TRY A "), chosen ? 0 : 1) << c.extra[0].second;
    }
}

// Sets the codes on a run object by hand and calls SettingsOf, with no command file, data or
// decomposition involved.
TEST(DecomposeSeries, SettingsComeFromTheRunsCodes) {
    std::ostringstream console;
    X11Run monthly(kMonthly, ".", console);
    monthly.codes.AdditiveFlag = 1;
    monthly.codes.NoSeasonalAdjustment = 1;
    monthly.codes.SeasonalFilter.fill(4);
    monthly.codes.TrendFilter = 3;
    // Both limits are exact in binary, so the comparisons below can ask for equality even if the
    // values are widened to double.
    monthly.options.SIGLIM = {1.25f, 2.75f};
    DecompositionSettings s = SettingsOf(monthly);
    EXPECT_EQ(s.periods, 12);
    EXPECT_TRUE(s.additive);
    EXPECT_TRUE(s.noSeasonalAdjustment);
    // The last month is checked to show that the filter choice reaches the end of the year and not
    // just its first entry.
    EXPECT_EQ(s.seasonalFilter[11], 4);
    EXPECT_EQ(s.trendFilter, 3);
    EXPECT_EQ(s.limits.lower, 1.25f);
    EXPECT_EQ(s.limits.upper, 2.75f);

    // The quarterly SEAADJ codes are 1 "Y" and 2 "N".
    X11Run quarterly(kQuarterly, ".", console);
    // The same code 1 that switched adjustment off in the monthly run means adjust in the
    // quarterly one. SettingsOf therefore has to look at the program before reading it.
    quarterly.codes.NoSeasonalAdjustment = 1;
    EXPECT_FALSE(SettingsOf(quarterly).noSeasonalAdjustment);
    quarterly.codes.NoSeasonalAdjustment = 2;
    s = SettingsOf(quarterly);
    EXPECT_TRUE(s.noSeasonalAdjustment);
    EXPECT_EQ(s.periods, 4);
}

// Any series that passed the checks completes at the full printout with finite numbers
// and leaves its input files as they were.
TEST(DecomposeSeries, EverySeriesThatPassedTheChecksCompletes) {
    struct Case {
        std::string what;
        const ProgramTraits& program;
        Pairs options;
        std::string data;
    };
    Pairs additive = MonthlyOptions("F");
    additive.emplace_back("ADDMUL", "A");
    Pairs unadjusted = QuarterlyOptions("F");
    unadjusted.emplace_back("SEAADJ", "N");
    // The constant series makes variances zero, the step gives extreme ratios, and three years
    // leave the filters just 36 months or 12 quarters to work on. The last case also takes the
    // branch without seasonal adjustment.
    const std::vector<Case> cases{
        {"constant", kMonthly, MonthlyOptions("F"), MonthlyData(1985, 10, Constant)},
        {"step", kMonthly, MonthlyOptions("F", 5), MonthlyData(1985, 5, Step)},
        {"shortest", kMonthly, MonthlyOptions("F", 3), MonthlyData(1985, 3, Monthly)},
        {"additive constant", kMonthly, additive, MonthlyData(1985, 10, Constant)},
        {"constant quarters", kQuarterly, QuarterlyOptions("F"), QuarterlyData(1985, 12, Constant)},
        {"shortest quarters", kQuarterly, QuarterlyOptions("F", 3),
         QuarterlyData(1985, 3, Quarterly)},
        {"step quarters unadjusted", kQuarterly, unadjusted, QuarterlyData(1985, 12, Step)},
    };
    for (const Case& c : cases) {
        const Outcome run = RunProgram(c.program, c.options, c.data);
        EXPECT_EQ(run.status, kRunCompleted) << c.what << run.errors;
        // Short spans and unadjusted runs must still print the full list; a table may not be
        // dropped because there is little to show in it.
        EXPECT_EQ(PrintedTables(run.printout), Split(kEveryTable)) << c.what;
        // A failed division would reach the printout as one of these words, so searching the text
        // covers all tables and statistics at once.
        for (const char* bad : {"nan", "NAN", "inf", "INF"}) {
            // "CYCLICAL DOMINANCE" of table F 2 holds the letters NAN.
            const int words = std::string(bad) == "NAN" ? count_of(run.printout, "DOMINANCE") : 0;
            EXPECT_EQ(count_of(run.printout, bad), words) << c.what << " " << bad;
        }
        EXPECT_TRUE(run.inputsUnchanged) << c.what;
    }
}

// A constant series has nothing to adjust: its final factors and irregular are neutral.
TEST(DecomposeSeries, ConstantSeriesHasNeutralFactorsAndIrregular) {
    struct Case {
        Outcome run;
        int periods;
    };
    // Both runs finish while the array is being built; the loop below examines stored results.
    const Case cases[] = {
        {RunProgram(kMonthly, MonthlyOptions("F"), MonthlyData(1985, 10, Constant)), 12},
        {RunProgram(kQuarterly, QuarterlyOptions("F"), QuarterlyData(1985, 12, Constant)), 4}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.run.status, kRunCompleted) << c.run.errors;
        for (const char* table : {"D10", "D13"}) {
            // Cells are looked up from the start year 1985. The count expected is 12 * 10 = 120
            // for months and 4 * 12 = 48 for quarters, so missing cells cannot pass unnoticed.
            const auto cells = testing::PrintedCells(c.run.printout, table, c.periods, 1985);
            EXPECT_EQ(cells.size(),
                      static_cast<std::size_t>(c.periods) * (c.periods == 12 ? 10 : 12))
                << table;
            // Neutral in the multiplicative mode is 100 per cent: 250 divided by a trend of 250,
            // times 100. The text is compared, so the two decimals count as well.
            for (const auto& [position, cell] : cells)
                EXPECT_EQ(cell, "100.00") << table << " at " << position;
        }
    }
}

// A constant series leaves nothing to compare in the ratios and F tests of the decomposition:
// each says in one line that it was not computed instead of printing a figure left by
// rounding or a cap, in both modes and both programs.
TEST(DecomposeSeries, ConstantSeriesNamesTheFiguresItCannotCompute) {
    Pairs monthlyAdditive = MonthlyOptions("F");
    monthlyAdditive.emplace_back("ADDMUL", "A");
    Pairs quarterlyAdditive = QuarterlyOptions("F");
    quarterlyAdditive.emplace_back("ADDMUL", "A");
    struct Case {
        std::string what;
        Outcome run;
        bool monthly;
    };
    const Case cases[] = {
        {"monthly", RunProgram(kMonthly, MonthlyOptions("F"), MonthlyData(1985, 10, Constant)),
         true},
        {"monthly additive", RunProgram(kMonthly, monthlyAdditive, MonthlyData(1985, 10, Constant)),
         true},
        {"quarterly",
         RunProgram(kQuarterly, QuarterlyOptions("F"), QuarterlyData(1985, 12, Constant)), false},
        {"quarterly additive",
         RunProgram(kQuarterly, quarterlyAdditive, QuarterlyData(1985, 12, Constant)), false}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.run.status, kRunCompleted) << c.what << c.run.errors;
        const std::string& out = c.run.printout;
        // B 7, C 7, D 7 and D12 of the monthly program state their I/C ratio.
        if (c.monthly) {
            // One message for each of the four trend fits, and the next check makes sure that no
            // fit prints a ratio beside it.
            EXPECT_EQ(count_of(out,
                               "I/C RATIO NOT COMPUTED: THE SERIES HAS NO IRREGULAR "
                               "VARIATION"),
                      4)
                << c.what;
            EXPECT_EQ(count_of(out, "I/C RATIO IS"), 0) << c.what;
        }
        EXPECT_EQ(count_of(out,
                           "OVERALL MOVING SEASONALITY RATIO NOT COMPUTED: THE SERIES HAS "
                           "NO IRREGULAR OR SEASONAL VARIATION"),
                  1)
            << c.what;
        // The colon after RATIO sets the line with a figure apart from the message above, which
        // begins with the same words.
        EXPECT_EQ(count_of(out, "OVERALL MOVING SEASONALITY RATIO :"), 0) << c.what;
        EXPECT_EQ(count_of(out, "TRY A "), 0) << c.what;
        EXPECT_EQ(count_of(out, "NO ERROR VARIANCE: F NOT COMPUTED"), 1) << c.what;
        // Each text must occur exactly once, blanks included, so a change to the column padding of
        // these summary lines fails here too.
        for (const char* line :
             {"THE FINAL I/C RATIO FROM TABLE D12: NOT COMPUTED, THE SERIES HAS NO IRREGULAR "
              "VARIATION",
              "THE FINAL I/S RATIO FROM TABLE D10: NOT COMPUTED, THE SERIES HAS NO IRREGULAR OR "
              "SEASONAL VARIATION",
              "F-TEST FOR STABLE SEASONALITY FROM TABLE D 8.                          : NOT "
              "COMPUTED, NO RESIDUAL VARIANCE",
              "F-TEST FOR MOVING SEASONALITY FROM TABLE D 8.                          : NOT "
              "COMPUTED, NO ERROR VARIANCE",
              "SPANS WITHOUT ANY CHANGE HAVE NO CONTRIBUTIONS; SHOWN AS 0",
              "SPANS WITHOUT TREND-CYCLE CHANGE HAVE NO I/C RATIO; SHOWN AS 0",
              "THE SERIES DOES NOT VARY ABOUT ITS TREND; SHOWN AS 0",
              "M 8 COULD NOT BE COMPUTED (ZERO DENOMINATOR) AND IS TAKEN AS 0."})
            EXPECT_EQ(count_of(out, line), 1) << c.what << ": " << line;
    }
}

// A constant series has nothing to adjust: in the additive mode every component prints
// as a plain zero, never as a negative one left by rounding.
TEST(DecomposeSeries, ConstantAdditiveSeriesPrintsPlainZeros) {
    Pairs monthly = MonthlyOptions("F");
    monthly.emplace_back("ADDMUL", "A");
    Pairs quarterly = QuarterlyOptions("F");
    quarterly.emplace_back("ADDMUL", "A");
    struct Case {
        Outcome run;
        int periods;
    };
    const Case cases[] = {
        {RunProgram(kMonthly, monthly, MonthlyData(1985, 10, Constant)), 12},
        {RunProgram(kQuarterly, quarterly, QuarterlyData(1985, 12, Constant)), 4}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.run.status, kRunCompleted) << c.run.errors;
        // Three ways a negative zero can be printed: without decimals, with decimals, and without
        // the leading 0. The second would also match a small value such as -0.04, which a constant
        // series should not produce either.
        for (const char* negative_zero : {" -0. ", " -0.0", " -.0"})
            EXPECT_EQ(count_of(c.run.printout, negative_zero), 0) << negative_zero;
        const auto d13 = testing::PrintedCells(c.run.printout, "D13", c.periods, 1985);
        // Without this check an empty D13 would pass, as the loop below would have nothing to look
        // at.
        EXPECT_FALSE(d13.empty());
        for (const auto& [position, cell] : d13)
            EXPECT_EQ(cell.find('-'), std::string::npos) << position << " " << cell;
    }
}

// Rows of every table print the year whole from 2000 on.
TEST(DecomposeSeries, TableRowsPrintTheirYearsWhole) {
    Pairs options = MonthlyOptions("D");
    // Replaces the start and end years by their index in MonthlyOptions. 1995 to 2006 makes 12
    // years, the count given to MonthlyData, and crosses the century.
    options[2].second = "1995";
    options[3].second = "2006";
    const Outcome run = RunProgram(kMonthly, options, MonthlyData(1995, 12, Monthly));
    ASSERT_EQ(run.status, kRunCompleted) << run.errors;
    // B 1, C17, D 8, D 9, D10, D11, D12, D13, E 5 and E 6 each have a row for 2006; D10A one
    // for 2007.
    EXPECT_EQ(count_of(run.printout, "\n    2006   "), 10);
    // The data end in 2006, so the one row for 2007 comes from the factors a year ahead.
    EXPECT_EQ(count_of(run.printout, "\n    2007   "), 1);
    // Catches a year from the nineties that is split or cut after its first two digits.
    EXPECT_EQ(count_of(run.printout, "\n    19 "), 0);
}

}  // namespace
}  // namespace quorin::seasonal
