/*
 * Checks the printed text of monthly and quarterly tables, and the printout level assigned to a
 * table, against expected lines and values. A small fixture owns a run that writes to a string
 * stream; a test adjusts that run's options, codes or print state, builds a series indexed from 1,
 * prints it and searches or compares the text. The stream accumulates and the printer alters run
 * state such as the page number, so the looped printing tests construct a new fixture for each
 * case. Settings must be in place before the print call. The level test needs no run, because the
 * level depends on part and number alone.
 */
#include "seasonal/table_printer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::count_of;

// A run whose printout goes to a string, with the options a table needs.
class Printer {
  public:
    explicit Printer(const ProgramTraits& program = ProgramTraits::monthly_program())
        : run(program, ".", out) {
        // Position 1 of a series is the first period of this year, so monthly position 4 is April
        // 1985 and position 13 is January 1986.
        run.options.BEGYR = 1985;
        run.options.SER = fixed_text("TEST SERIES", 80);
        run.options.OUTDEC = 1;
        run.state.RunTitle = fixed_text("TEST SERIES", 80);
        run.state.SeriesName = "TESTSE";
        run.state.PageNumber = 1;
    }
    // Fills positions first to last inclusive, counting from 1; slot 0 and everything outside the
    // range keep the blank marker, which prints as asterisks.
    std::vector<double> values(int first, int last, double (*value)(int)) const {
        // The 12 extra slots leave room for a year ahead beyond the longest series.
        std::vector<double> v(run.arrays.OriginalSeries.size() + 12, kBlankCell);
        for (int p = first; p <= last; ++p)
            v[static_cast<std::size_t>(p)] = value(p);
        return v;
    }
    // Takes number, first and last by value, so PrintTable's reference parameters bind to local
    // copies and the caller sees no change. The result is everything printed so far, not just the
    // latest table.
    std::string print(int number, const std::vector<double>& v, int first, int last, int kind,
                      int rowSummary) {
        PrintTable(run, number, v, first, last, kind, rowSummary);
        return out.str();
    }

    // Must stay declared before run: members are constructed in declaration order, and run's
    // constructor is handed this stream.
    std::ostringstream out;
    X11Run run;
};

TEST(TablePrinter, ASeriesFromAprilPrintsItsRowsSummaryRowAndTotals) {
    Printer p;
    // Values 104 to 127 over 24 months: nine in 1985, twelve in 1986 and three in 1987, so both
    // partial rows are exercised.
    const auto v = p.values(4, 27, [](int t) { return 100.0 + t; });
    // Blank months do not count in the averages: 1985 gives 108.0 from nine values, and January
    // gives (113 + 125) / 2 = 119.0. The deviation divides by the full count: the square root of
    // (24 * 24 - 1) / 12 is 6.9.
    EXPECT_EQ(
        p.print(1, v, 4, 27, kTableAverages, kRowAverage),
        "1                 TEST SERIES                                                             "
        "         P. 1, SERIES TESTSE\n"
        " B 1.  ORIGINAL SERIES                                                                \n"
        "    YEAR       JAN      FEB      MAR      APR      MAY      JUN      JUL      AUG      "
        "SEP "
        "     OCT      NOV      DEC         AVGE\n"
        "    1985   ******** ******** ********    104.0    105.0    106.0    107.0    108.0    "
        "109.0 "
        "   110.0    111.0    112.0         108.0\n"
        "    1986      113.0    114.0    115.0    116.0    117.0    118.0    119.0    120.0    "
        "121.0 "
        "   122.0    123.0    124.0         118.5\n"
        "    1987      125.0    126.0    127.0 ******** ******** ******** ******** ******** "
        "******** "
        "******** ******** ********         126.0\n"
        " \n"
        "    AVGE      119.0    120.0    121.0    110.0    111.0    112.0    113.0    114.0    "
        "115.0 "
        "   116.0    117.0    118.0\n"
        "              TABLE TOTAL-       2772.0         MEAN-     115.5        STD. DEVIATION-    "
        "   "
        "6.9\n");
    // The heading shows page 1 and the counter then moves on, so it holds the next page to print.
    EXPECT_EQ(p.run.state.PageNumber, 2);
}

TEST(TablePrinter, DecimalsFollowTheTableAndTheSdRowHasOne) {
    struct Case {
        int additive;
        int outdec;
        int rowSummary;
        const char* cell;  // January of the first year
    };
    // With OUTDEC 0, two decimals appear only in the multiplicative run whose row summary is not
    // the average. A nonzero OUTDEC of 3 is used as it stands.
    for (const Case& c : std::vector<Case>{{0, 0, kRowAverage, "     101."},
                                           {0, 0, kRowDeviation, "   101.00"},
                                           {1, 0, kRowDeviation, "     101."},
                                           {0, 3, kRowDeviation, "  101.000"}}) {
        Printer p;
        p.run.codes.AdditiveFlag = c.additive;
        p.run.options.OUTDEC = c.outdec;
        p.run.print.CurrentPart = 3;
        const auto v = p.values(1, 36, [](int t) { return 100.0 + t; });
        const std::string text = p.print(13, v, 1, 36, kTableDeviations, c.rowSummary);
        EXPECT_NE(text.find("\n    1985  " + std::string(c.cell)), std::string::npos) << text;
        // The months' deviations from the neutral value, always with one decimal.
        const std::string sd = c.additive ? "\n    S.D.      113.4" : "\n    S.D.       16.3";
        // January holds 101, 113 and 125. Around a neutral 100 the root mean square is sqrt((1 +
        // 169 + 625) / 3) = 16.3; around the additive neutral 0 it is 113.4.
        EXPECT_NE(text.find(sd), std::string::npos) << text;
    }
}

TEST(TablePrinter, SeasonalFactorsEndWithTheirYearAhead) {
    Printer p;
    p.run.options.OUTDEC = 0;
    p.run.print.CurrentPart = 3;
    p.run.print.TablePrefix = " FINAL  ";
    // Factors run 91 to 102 in every year. The fourth year, positions 37 to 48, lies past the last
    // position passed to the printer and supplies the 1988 row.
    auto v = p.values(1, 48, [](int t) { return 90.0 + (t - 1) % 12 + 1; });
    const std::string text = p.print(10, v, 1, 36, kTableNoSummary, 4);
    EXPECT_NE(text.find(" D10.  FINAL   SEASONAL FACTORS   "), std::string::npos) << text;
    EXPECT_NE(text.find("\n              TABLE TOTAL-      3474.00         MEAN-     96.50        "
                        "STD. DEVIATION-      3.45\n D10A. SEASONAL FACTORS, ONE YEAR AHEAD\n    "
                        "YEAR       JAN"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("\n    1988      91.00    92.00    93.00    94.00    95.00    96.00    97.00 "
                  "   98.00    99.00   100.00   101.00   102.00         96.50\n \n"),
        std::string::npos)
        << text;
    // The totals cover the 36 printed months only, 36 * 96.5 = 3474, and the year ahead adds no
    // totals line of its own.
    EXPECT_EQ(count_of(text, "TABLE TOTAL"), 1);
}

TEST(TablePrinter, TheD9ABlockRecommendsAnAverageClosedBelowEachThreshold) {
    struct Case {
        int last_obs;
        double ratio;
        const char* choice;
    };
    // A ratio equal to a threshold takes the choice above it: 5.0 gives 3 X 9 while 4.999 gives 3
    // X 5. The value 6.5 is exact in binary, so the float literal widens without rounding.
    for (const Case& c : std::vector<Case>{{240, 5.0, " 3 X 9"},
                                           {240, 4.999, " 3 X 5"},
                                           {120, 6.5f, "STABLE"},
                                           {120, 1.0, "3-TERM"}}) {
        Printer p;
        p.run.print.CurrentPart = 3;
        p.run.arrays.LastObs = c.last_obs;
        // Irregular over seasonal equals the stored ratio in every month, so the three arrays
        // agree with one another.
        p.run.print.D9AIrregular.fill(c.ratio);
        p.run.print.D9ASeasonal.fill(1.0);
        p.run.print.D9ARatio.fill(c.ratio);
        const auto v = p.values(1, 36, [](int) { return 100.0; });
        const std::string text = p.print(9, v, 1, 36, kTableBodyOnly, 4);
        EXPECT_NE(text.find("\n D 9A. YEAR TO YEAR CHANGE IN IRREGULAR AND SEASONAL COMPONENTS AND "
                            "MOVING SEASONALITY RATIO\n               JAN      FEB"),
                  std::string::npos);
        EXPECT_NE(
            text.find("\n    TRY A " + std::string(c.choice) + " MOVING AVERAGE FOR ALL MONTHS\n"),
            std::string::npos)
            << c.ratio << "\n"
            << text;
        // Printing the block also changes the run: it leaves this flag set.
        EXPECT_TRUE(p.run.print.MovingSeasonalityRatioSet);
    }
}

TEST(TablePrinter, TableA6PrintsTheHeadingOfA2AndKeepsItsNumber) {
    Printer p;
    p.run.print.CurrentPart = 4;
    // Calls PrintTable directly, since the fixture's helper copies the number and would hide
    // whether it was restored.
    int number = 6;
    int first = 1, last = 36;
    const auto v = p.values(1, 36, [](int) { return 100.0; });
    PrintTable(p.run, number, v, first, last, kTableNoSummary, 4);
    EXPECT_EQ(number, 6);
    const std::string text = p.out.str();
    EXPECT_NE(text.find("\n A 2. PRIOR MONTHLY ADJUSTMENT FACTORS"), std::string::npos) << text;
    EXPECT_NE(text.find("\n         (SAME AS TABLE H.1) \n"), std::string::npos) << text;
    // No column heading means no body was printed, although 36 values were passed.
    EXPECT_EQ(count_of(text, "YEAR"), 0);
}

TEST(TablePrinter, YearRowsPrintTheirYearOnBothSidesOf2000) {
    struct Case {
        int begyr;
        std::vector<std::string> rows;
    };
    for (const Case& c : std::vector<Case>{{1949, {"    1949  ", "    1950  ", "    1951  "}},
                                           {1999, {"    1999  ", "    2000  ", "    2001  "}}}) {
        Printer p;
        p.run.options.BEGYR = c.begyr;
        const auto v = p.values(1, 36, [](int) { return 100.0; });
        const std::string text = p.print(1, v, 1, 36, kTableAverages, kRowAverage);
        for (const std::string& row : c.rows)
            EXPECT_NE(text.find("\n" + row), std::string::npos) << text;
        // All 36 months are filled, so asterisks could not come from blank cells.
        EXPECT_EQ(count_of(text, "**"), 0);
    }
}

TEST(TablePrinter, QuarterlyTablesUseTheirOwnLayouts) {
    Printer p(ProgramTraits::quarterly_program());
    // The quarterly heading advances the counter before printing, so 4 yields page 5; the monthly
    // one prints the counter first.
    p.run.state.PageNumber = 4;
    const auto v = p.values(2, 12, [](int t) { return 50 + t * 0.5; });
    int first = 2, last = 12;
    PrintQuarterlyTable(p.run, v, first, last, 1, 1, 1, 4);
    // The blank first quarter is left out of the sums: 51.0 + 51.5 + 52.0 = 154.5. Eleven values
    // give 588.5 / 11 = 53.5, and their deviation is 0.5 * sqrt(10) = 1.581. The totals line keeps
    // three decimals though the body was asked for one.
    EXPECT_EQ(
        p.out.str(),
        "1               TEST SERIES                                                         "
        "              PAGE  5, SERIES TEST SERIES    \n"
        " B 1. ORIGINAL SERIES\n"
        "0   YEAR          1ST QUAR                2ND QUAR                3RD QUAR            "
        "    4TH QUAR                TOTAL \n"
        "    1985        **********                    51.0                    51.5            "
        "        52.0                 154.5\n"
        "    1986              52.5                    53.0                    53.5            "
        "        54.0                 213.0\n"
        "    1987              54.5                    55.0                    55.5            "
        "        56.0                 221.0\n"
        " \n"
        "     AVG              53.5                    53.0                    53.5            "
        "        54.0\n"
        "                    TABLE TOTAL      588.500   MEAN       53.500   STD. DEVIATION     "
        "   1.581\n");
}

TEST(TablePrinter, MonthlyTablesHaveTheirPrintoutLevels) {
    struct Case {
        char part;
        int number;
        int level;
    };
    // Grouped by expected level. The same number can differ by part: 14 gives -1 in B but 4 in D,
    // and 1 gives 0, 2, 3 and -1 in B, C, F and A.
    for (const Case& c : std::vector<Case>{
             {'B', 1, 0},  {'C', 17, 0}, {'D', 20, 0}, {'D', 13, 1},  {'E', 6, 1},
             {'F', 2, 1},  {'B', 18, 2}, {'C', 1, 2},  {'E', 3, 2},   {'B', 3, 3},
             {'B', 19, 3}, {'D', 6, 3},  {'F', 1, 3},  {'B', 12, 4},  {'C', 8, 4},
             {'D', 14, 4}, {'D', 19, 4}, {'A', 1, -1}, {'B', 14, -1}, {'C', 15, -1}}) {
        EXPECT_EQ(MinimumPrintLevel(c.part, c.number), c.level) << c.part << c.number;
    }
}

}  // namespace
}  // namespace quorin::seasonal
