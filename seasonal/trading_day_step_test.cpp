// The trading-day step inside the monthly decomposition: the report's figures hold
// together, the factors follow the printed weights and the calendar, the adjusted series
// and D20 use them, and TD chooses where they are applied.
#include "seasonal/trading_day_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "seasonal/x11_test_util.h"

namespace quorin::seasonal {
namespace {

using testing::command_file;
using testing::count_of;
using testing::PrintedCells;
using testing::read_text;
using testing::Words;

const std::string kE2e = std::string(QUORIN_X11_FIXTURES) + "/../../e2e/";

// The fields stand in the order of the printed columns, which the brace initialisation in
// ReportRows relies on.
struct ReportRow {
    double combined, prior, coefficient, error, tOne, tPrior;
};

// The seven weekday rows of the regression report after a table's title.
std::vector<ReportRow> ReportRows(const std::string& out, const std::string& title) {
    std::vector<ReportRow> rows;
    // The leading line break and the closing dot pin the search to a title. If the title is
    // absent, substr throws and the test fails instead of reading another table.
    std::istringstream lines(out.substr(out.find("\n " + title + ".")));
    for (std::string line; std::getline(lines, line) && rows.size() < 7;) {
        std::vector<std::string> w = Words(line);
        // Headings and blank lines have too few words or no DAY in the first, so they are passed
        // over. The loop stops at seven rows, before any later report.
        if (w.size() < 7 || w[0].find("DAY") == std::string::npos) continue;
        for (std::string& word : w)
            while (!word.empty() && word.back() == '*')
                word.pop_back();
        rows.push_back({std::stod(w[1]), std::stod(w[2]), std::stod(w[3]), std::stod(w[4]),
                        std::stod(w[5]), std::stod(w[6])});
    }
    return rows;
}

// The numbers after a label on its line, marks and per cent signs left out.
std::vector<double> NumbersOn(const std::string& out, std::size_t from, const std::string& label) {
    // The search begins at from, so the caller can aim at one of several reports that share a
    // label. The label has to occur after that point.
    const std::size_t at = out.find(label, from);
    std::vector<double> numbers;
    for (const std::string& w : Words(out.substr(at + label.size(), out.find('\n', at) - at))) {
        std::string v = w;
        while (!v.empty() && (v.back() == '*' || v.back() == '%'))
            v.pop_back();
        // A word of marks alone is empty by now, and std::stod would throw on it. A line ending in
        // 4.321*** still yields 4.321.
        if (v.find_first_of("0123456789") == std::string::npos) continue;
        numbers.push_back(std::stod(v));
    }
    return numbers;
}

// Checks a stored printout against itself, without running the program: what one column or table
// prints must follow from the others, within the rounding of the printed figures.
TEST(TradingDayStep, TheReportAndTheFactorsHoldTogether) {
    const std::string out = read_text(kE2e + "msadj_trading_day_2001.x11/expected.out");
    ASSERT_FALSE(out.empty());
    for (const char* table : {"B15", "C15"}) {
        SCOPED_TRACE(table);
        const std::vector<ReportRow> rows = ReportRows(out, table);
        ASSERT_EQ(rows.size(), 7u);
        double sum = 0;
        for (const ReportRow& r : rows) {
            // Leaves room for two figures rounded to three decimals, up to 0.0005 each.
            EXPECT_NEAR(r.combined, r.prior + r.coefficient, 0.0011);
            // The margin grows with T because the divisor is rounded too: an error printed as
            // 0.050 may be off by one per cent, and T with it.
            EXPECT_NEAR(r.tOne, (r.combined - 1) / r.error, 0.02 * std::fabs(r.tOne) + 0.01);
            EXPECT_NEAR(r.tPrior, r.coefficient / r.error, 0.02 * std::fabs(r.tPrior) + 0.01);
            sum += r.coefficient;
        }
        // Seven roundings of 0.0005 can add up to 0.0035.
        EXPECT_NEAR(sum, 0.0, 0.004);
        const std::size_t at = out.find("SOURCE OF", out.find("\n " + std::string(table) + "."));
        // The two blanks after the word select the row of the variance table and pass over the
        // later phrase about regression coefficients, where one blank follows.
        const std::vector<double> regression = NumbersOn(out, at, "REGRESSION  ");
        const std::vector<double> error = NumbersOn(out, at, " ERROR ");
        const std::vector<double> total = NumbersOn(out, at, " TOTAL ");
        // The regression row has squares, degrees of freedom, mean square and F. The error row
        // lacks F, and the total row has just squares and months.
        ASSERT_EQ(regression.size(), 4u);
        ASSERT_EQ(error.size(), 3u);
        ASSERT_EQ(total.size(), 2u);
        EXPECT_NEAR(regression[0] + error[0], total[0], 0.002);
        // Whole numbers survive printing, so they are compared exactly. The 6 is the number of
        // fitted coefficients.
        EXPECT_EQ(error[1], total[1] - 6);
        EXPECT_NEAR(error[2], error[0] / error[1], 0.001);
        EXPECT_EQ(regression[1], 6);
        EXPECT_NEAR(regression[2], regression[0] / 6, 0.001);
        EXPECT_NEAR(regression[3], regression[2] / error[2], 0.01 * regression[3]);
    }

    // C16 from the printed weights and the calendar: 28 plus the weights of the days
    // beyond the 28th, over 31, 30, 29 or 28.25 days.
    const std::size_t c16 = out.find("\n C16A.");
    // The weights are on the line straight after the title, Monday first.
    const std::size_t weights = out.find('\n', c16 + 1) + 1;
    const std::vector<std::string> w =
        Words(out.substr(weights, out.find('\n', weights) - weights));
    ASSERT_EQ(w.size(), 7u);
    const std::map<int, std::string> factors = PrintedCells(out, "C16", 12, 2001);
    // Twelve years of twelve months, 2001 to 2012.
    ASSERT_EQ(factors.size(), 144u);
    namespace chrono = std::chrono;
    for (const auto& [t, cell] : factors) {
        const chrono::year year{2001 + (t - 1) / 12};
        const chrono::month month{static_cast<unsigned>((t - 1) % 12 + 1)};
        const int days = static_cast<int>(unsigned((year / month / chrono::last).day()));
        // The 29th falls on the same weekday as the 1st, four full weeks later, so the walk over
        // the extra days can start from the weekday of the 1st.
        unsigned day = chrono::weekday{chrono::sys_days{year / month / 1}}.iso_encoding();
        double sum = 28;
        for (int k = 28; k < days; ++k, day = day % 7 + 1)
            sum += std::stod(w[day - 1]);
        // Both kinds of February share the divisor 28.25. A short one therefore gets 28 / 28.25,
        // about 99.12, and a leap one with a weight of 1 about 102.65.
        const double divisor = days == 29 ? 28.25 : days == 28 ? 28.25 : days;
        EXPECT_NEAR(std::stod(cell), sum / divisor * 100, 0.012) << t;
    }

    // The adjusted series divides the original by them; D20 multiplies D10 by them.
    const std::map<int, std::string> original = PrintedCells(out, "B 1", 12, 2001);
    const std::map<int, std::string> adjusted = PrintedCells(out, "C19", 12, 2001);
    const std::map<int, std::string> seasonal = PrintedCells(out, "D10", 12, 2001);
    const std::map<int, std::string> combined = PrintedCells(out, "D20", 12, 2001);
    ASSERT_EQ(adjusted.size(), 144u);
    ASSERT_EQ(combined.size(), 144u);
    // The factors are in per cent, hence the 100 on either side: dividing by 102 lowers the
    // series, multiplying by 102 raises the seasonal factor.
    for (int t = 1; t <= 144; ++t) {
        const double f = std::stod(factors.at(t));
        EXPECT_NEAR(std::stod(adjusted.at(t)), std::stod(original.at(t)) / f * 100, 1.0) << t;
        EXPECT_NEAR(std::stod(combined.at(t)), std::stod(seasonal.at(t)) * f / 100, 0.015) << t;
    }
    // Exactly one note per part: table 18 has nothing to add to table 16 here, so it is printed as
    // a reference to it.
    EXPECT_EQ(count_of(out, "\n         (SAME AS TABLE B16.)\n"), 1);
    EXPECT_EQ(count_of(out, "\n         (SAME AS TABLE C16.)\n"), 1);
    EXPECT_EQ(count_of(out, "\n *SEASONAL AND TRADING DAY FACTORS\n"), 1);

    // F 2.H repeats part C's F; F 2.A has a trading-day column.
    const std::size_t c15 = out.find("SOURCE OF", out.find("\n C15."));
    const std::vector<double> f2h =
        NumbersOn(out, out.find(" F 2.H:"), "TRADING DAY REGESSION IN TABLE C15.");
    ASSERT_EQ(f2h.size(), 2u);
    // The same figure is printed in two places, so the parsed values must be equal without a
    // tolerance.
    EXPECT_EQ(f2h[0], NumbersOn(out, c15, "REGRESSION  ")[3]);
    EXPECT_EQ(count_of(out, "TD*     MCD"), 1);
}

// Part B's regression reads the irregular before any trading-day factor: R recomputes it
// from the independent decomposition and fits it with lm (trading_day_run.txt).
TEST(TradingDayStep, PartBAgreesWithLmOnTheRunsOwnIrregular) {
    const std::string out = read_text(kE2e + "msadj_trading_day_2001.x11/expected.out");
    // A line of the reference file is a name followed by numbers. Lines that repeat a name extend
    // its list, so a long series may span several lines.
    std::map<std::string, std::vector<double>> ref;
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/trading_day_run.txt");
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        for (std::size_t k = 1; k < w.size(); ++k)
            ref[w[0]].push_back(std::stod(w[k]));
    }
    ASSERT_EQ(ref.at("B16").size(), 144u);
    const std::vector<ReportRow> rows = ReportRows(out, "B15");
    ASSERT_EQ(rows.size(), 7u);
    // The report prints three decimals.
    const auto agrees = [](double printed, double value) {
        // Half a unit of the third decimal, plus a little for values that binary fractions cannot
        // hold exactly.
        return std::fabs(printed - value) <= 0.0005 + 1e-9;
    };
    for (std::size_t k = 0; k < 7; ++k) {
        const double b = ref.at("B")[k];
        const double se = ref.at("SE")[k];
        EXPECT_TRUE(agrees(rows[k].coefficient, b)) << k << " " << rows[k].coefficient;
        EXPECT_TRUE(agrees(rows[k].error, se)) << k << " " << rows[k].error;
        // T is formed from the unrounded reference values, which allows a far tighter bound than
        // dividing the printed figures would.
        EXPECT_TRUE(agrees(rows[k].tPrior, b / se)) << k << " " << rows[k].tPrior;
    }
    const std::size_t anova = out.find("SOURCE OF", out.find("\n B15."));
    EXPECT_TRUE(agrees(NumbersOn(out, anova, "REGRESSION  ")[3], ref.at("F")[0]));
    // The second F value is the number of months in the fit. An exact match shows that as many
    // months were excluded here as in the reference.
    EXPECT_EQ(NumbersOn(out, anova, " TOTAL ")[1], ref.at("F")[1]);
    const std::map<int, std::string> b16 = PrintedCells(out, "B16", 12, 2001);
    ASSERT_EQ(b16.size(), 144u);
    // Printed positions count from 1 and the reference list from 0.
    for (const auto& [t, cell] : b16)
        EXPECT_TRUE(testing::Agrees(cell, ref.at("B16")[static_cast<std::size_t>(t - 1)])) << t;
}

// The whole TD A run recomputed in R: the decomposition with the regression of parts B
// and C, the irregular divided by their factors and the adjusted series of tables 19
// feeding the modified series and part D (trading_day_parts.txt). Every printed cell.
TEST(TradingDayStep, EveryTableOfTheRunAgreesWithTheIndependentRun) {
    const std::string out = read_text(kE2e + "msadj_trading_day_2001.x11/expected.out");
    std::map<std::string, std::vector<double>> ref;
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/trading_day_parts.txt");
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        std::size_t k = 1;
        std::string name = w.at(0);
        // Splitting on blanks breaks a name such as C 1 in two. Joining it again gives the key
        // used in the table list, and k then points at the first number.
        if (name.size() == 1) name += " " + w.at(k++);
        for (; k < w.size(); ++k)
            ref[name].push_back(std::stod(w[k]));
    }
    const char* const tables[] = {"B16", "B17", "B19", "C 1", "C 2", "C 4", "C 5", "C 6", "C 7",
                                  "C 9", "C10", "C11", "C13", "C16", "C17", "C19", "D 1", "D 2",
                                  "D 4", "D 5", "D 6", "D 7", "D 8", "D10", "D11", "D12", "D13"};
    for (const char* name : tables) {
        const std::vector<double>& values = ref.at(name);
        const std::map<int, std::string> cells = PrintedCells(out, name, 12, 2001);
        // Guards the loop below, which would pass without a single comparison if the table were
        // missing or misread.
        EXPECT_GT(cells.size(), 100u) << name;
        for (const auto& [t, cell] : cells)
            EXPECT_TRUE(testing::Agrees(cell, values.at(static_cast<std::size_t>(t - 1))))
                << name << " " << t << " printed " << cell << " R "
                << values[static_cast<std::size_t>(t - 1)];
    }
    // The year ahead of the seasonal factors.
    const std::size_t d10a = out.find("\n D10A.", out.find("\n D10."));
    // Positions restart at 1 in 2013 because the text is cut at this title. The reference runs on
    // past the 144 months, so position 1 is matched with index 144.
    const std::map<int, std::string> ahead = PrintedCells(out.substr(d10a), "D10A", 12, 2013);
    ASSERT_EQ(ahead.size(), 12u);
    for (const auto& [t, cell] : ahead)
        EXPECT_TRUE(testing::Agrees(cell, ref.at("D10").at(static_cast<std::size_t>(143 + t))))
            << "D10A " << t;
    const std::vector<ReportRow> rows = ReportRows(out, "C15");
    ASSERT_EQ(rows.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k)
        EXPECT_NEAR(rows[k].coefficient, ref.at("C15")[k], 0.0005 + 1e-9) << k;
    const std::size_t anova = out.find("SOURCE OF", out.find("\n C15."));
    // The reference list for C15 holds the seven coefficients first and F at index 7.
    EXPECT_NEAR(NumbersOn(out, anova, "REGRESSION  ")[3], ref.at("C15")[7], 0.0005 + 1e-9);
}

// Runs the whole program once per case and judges the choice by which table titles appear. Tables
// 18 and 19 of a part, and D20, show up where factors are in force.
TEST(TradingDayStep, TheOptionChoosesWhereTheFactorsApply) {
    struct Case {
        const char* td;
        bool airPassengers;  // otherwise a series without trading-day variation
        std::vector<std::string> tables;
        std::vector<std::string> absent;
    };
    // The two F cases differ in the data alone, which shows that significance decides part C while
    // part B applies the factors either way.
    const Case cases[] = {
        {"D", true, {"B15", "C15", "B16", "C16"}, {"B18", "B19", "C18", "C19", "D20"}},
        {"A", true, {"B15", "C15", "B18", "B19", "C18", "C19", "D20"}, {}},
        {"F", true, {"B19", "C19", "D20"}, {}},
        // Not significant in part C: applied in part B only.
        {"F", false, {"B15", "C15", "B19", "C16"}, {"C18", "C19"}},
    };
    const std::string air = read_text(kE2e + "msadj_trading_day_2001.x11/msadj.dat");
    // A seasonal series with a trend and a pseudo-random irregular only.
    std::string noisy;
    unsigned long long state = 3;
    for (int y = 2001; y <= 2012; ++y) {
        std::vector<long long> values;
        for (int m = 1; m <= 12; ++m) {
            // A fixed seed and whole-number steps give the same series on every run. The product
            // stays below 2.4e18, within 64 bits.
            state = (state * 1103515245 + 12345) % 2147483648ULL;
            const double noise = static_cast<double>(state) / 2147483648.0 - 0.5;
            const int t = (y - 2001) * 12 + m;
            // January 2001 is 1000 + 3 + 80 * 0.5 = 1043 before noise. The noise stays within 20
            // either way and takes no account of weekdays.
            values.push_back(
                std::llround(1000 + 3 * t + 80 * std::sin(2 * M_PI * m / 12) + 40 * noise));
        }
        noisy += testing::monthly_record(values, y, "SERIES") + "\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.td) + (c.airPassengers ? " air" : " flat"));
        const testing::ProgramRun run =
            testing::RunInFolder(ProgramTraits::monthly_program(),
                                 command_file({{"FMT", "1"},
                                               {"SER", c.airPassengers ? "AIRPAS" : "SERIES"},
                                               {"BEGYR", "2001"},
                                               {"LSTYR", "2012"},
                                               {"PRTOUT", "F"},
                                               {"TD", c.td}}),
                                 c.airPassengers ? air : noisy);
        // A failed run ends the test here, so the remaining cases are not tried.
        ASSERT_EQ(run.status, kRunCompleted) << run.errors;
        // The dot after the name keeps C16 from also matching the title C16A.
        for (const std::string& table : c.tables)
            EXPECT_EQ(count_of(run.printout, "\n " + table + "."), 1) << table;
        for (const std::string& table : c.absent)
            EXPECT_EQ(count_of(run.printout, "\n " + table + "."), 0) << table;
        // Standard formatting writes a non-finite number as nan or inf, so a division by zero
        // anywhere in the tables would show up here.
        EXPECT_EQ(run.printout.find("nan"), std::string::npos);
        EXPECT_EQ(run.printout.find("inf"), std::string::npos);
    }
}

}  // namespace
}  // namespace quorin::seasonal
