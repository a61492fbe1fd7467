#include "seasonal/summary_tables.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(SummaryTables, MonthsForCyclicalDominance) {
    struct Case {
        std::array<double, 12> ratios;
        int mcd;
    };
    const Case cases[] = {
        {{2.13, 1.02, 0.71, 0.5, 0.38, 0.31, 0.29, 0.24, 0.2, 0.18, 0.17, 0.16}, 3},
        {{0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.1, 0.1, 0.1}, 1},
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1.0}, 12},  // span 12 at 1: 12, not 13
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1.0, 0.99}, 12},
        {{1.0, 0.5}, 2},
        {{0.5, 0.5, 1.2, 0.3}, 4},  // the longest qualifying span counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonthsForCyclicalDominance(c.ratios), c.mcd);
}

TEST(SummaryTables, CyclicalDominanceAverageWindows) {
    std::vector<double> x(21, 0.0);
    for (int t = 1; t <= 20; ++t)
        x[t] = t * t;
    struct Case {
        int mcd, from, to;
        int before, after;  // terms before and after t
    };
    const Case cases[] = {{1, 1, 20, 0, 0}, {3, 2, 19, 1, 1}, {4, 3, 19, 2, 1}, {12, 7, 15, 6, 5}};
    for (const Case& c : cases) {
        int from = 0, to = 0;
        const std::vector<double> f = CyclicalDominanceAverage(x, 1, 20, c.mcd, from, to);
        EXPECT_EQ(from, c.from) << c.mcd;
        EXPECT_EQ(to, c.to) << c.mcd;
        for (int t = from; t <= to; ++t) {
            double sum = 0;
            for (int j = t - c.before; j <= t + c.after; ++j)
                sum += x[j];
            EXPECT_DOUBLE_EQ(f[t], sum / c.mcd) << c.mcd << " " << t;
        }
        EXPECT_EQ(f[from - 1 < 0 ? 0 : from - 1], 0) << c.mcd;
    }
}

struct Outcome {
    int status = -1;
    std::string printout;
};

// A monthly run at the full printout of value(t) from `firstMonth` of 1985 to `lastMonth`
// of 1985 + years - 1.
Outcome MonthlyRun(int years, int firstMonth, int lastMonth, double (*value)(int),
               const Pairs& extra = {}) {
    Pairs options = {{"FMT", "1"},
                     {"SER", "SERIES SUMMARY TEST"},
                     {"BEGYR", "1985"},
                     {"LSTYR", std::to_string(1985 + years - 1)},
                     {"BEGOB", std::to_string(firstMonth)},
                     {"LSTOB", std::to_string(lastMonth)},
                     {"PRTOUT", "F"}};
    options.insert(options.end(), extra.begin(), extra.end());
    std::string data;
    for (int y = 0; y < years; ++y) {
        std::vector<long long> values;
        for (int m = 1; m <= 12; ++m)
            values.push_back(std::llround(value(y * 12 + m)));
        data += monthly_record(values, 1985 + y, "SERIES") + "\n";
    }
    RunFolder folder;
    folder.write("msadj.opt", command_file(options));
    folder.write("msadj.dat", data);
    std::string console;
    Outcome r;
    r.status = folder.run(ProgramTraits::monthly_program(), console);
    r.printout = folder.read("msadj.out");
    return r;
}

double Seasonal(int t) {
    return 1000 + 3 * t + 120 * std::sin(t * 0.5235987755982988) + 25 * std::sin(t * 2.3);
}
double Smooth(int t) {
    return 100000 + 900 * t + 9000 * std::sin(t * 0.5235987755982988);
}

// The text of a printout from `from` up to (not including) `to`.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t a = text.find(from);
    if (a == std::string::npos) return {};
    const std::size_t b = text.find(to, a);
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

TEST(SummaryTables, MonthlyTablesOfAPartialFirstAndLastYear) {
    const Outcome run = MonthlyRun(10, 4, 9, Seasonal);
    ASSERT_EQ(run.status, kRunCompleted);
    for (const char* title :
         {" E 1.", " E 2.", " E 3.", " E 4.", " E 5.", " E 6.", " F 1.", " F 2.A:", " F 2.B:",
          " F 2.C:", " F 2.D:", " F 2.E:", " F 2.F:", " F 2.G:", " F 2.H:", " F 3."})
        EXPECT_EQ(count_of(run.printout, title), 1) << title;
    // Annual totals only for the complete years 1986 to 1993.
    const std::string e4 = Between(run.printout, " E 4.", " E 5.");
    for (int year = 1985; year <= 1994; ++year)
        EXPECT_EQ(count_of(e4, "\n    " + std::to_string(year) + " "),
                  year >= 1986 && year <= 1993 ? 1 : 0)
            << year;
    // Spans 8 and 10 are left out of F 2.A, F 2.B and F 2.E; F 2.D has all twelve.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"F 2.A:", "F 2.B:"},
                                   {"F 2.B:", "F 2.C:"},
                                   {"F 2.E:", "F 2.F:"}}) {
        const std::string block = Between(run.printout, from, to);
        for (int k = 1; k <= 12; ++k) {
            const std::string row = std::string("\n") + std::string(15, ' ') + (k < 10 ? " " : "") +
                                    std::to_string(k) + " ";
            EXPECT_EQ(count_of(block, row), k == 8 || k == 10 ? 0 : 1) << from << k;
        }
    }
    EXPECT_EQ(count_of(Between(run.printout, "F 2.B:", "F 2.C:"), "100.00"), 10);
    EXPECT_EQ(count_of(run.printout, "*** AT THE LEVEL"), 1);
    for (const char* bad : {"nan", "inf", "INF"})
        EXPECT_EQ(count_of(run.printout, bad), 0);
}

TEST(SummaryTables, DominantTrendGivesMcdOne) {
    const Outcome run = MonthlyRun(8, 1, 12, Smooth);
    ASSERT_EQ(run.status, kRunCompleted);
    EXPECT_EQ(count_of(run.printout, "            MCD IS  1\n         SEE TABLE D11\n"), 1);
    EXPECT_EQ(count_of(run.printout, "MONTHS FOR CYCLICAL DOMINANCE   1"), 1);
}

TEST(SummaryTables, WithoutSeasonalAdjustment) {
    const Outcome run = MonthlyRun(8, 1, 12, Seasonal, {{"SEAADJ", "N"}});
    ASSERT_EQ(run.status, kRunCompleted);
    for (const char* absent : {" E 2.", " E 4.", " E 6.", " F 2.B:"})
        EXPECT_EQ(count_of(run.printout, absent), 0) << absent;
    for (const char* present : {" E 1.", " E 3.", " E 5.", " F 2.A:", " F 3."})
        EXPECT_EQ(count_of(run.printout, present), 1) << present;
}

TEST(SummaryTables, ShortPrintoutHasNone) {
    const Outcome run = MonthlyRun(8, 1, 12, Seasonal, {{"PRTOUT", "S"}});
    ASSERT_EQ(run.status, kRunCompleted);
    EXPECT_EQ(count_of(run.printout, " E "), 0);
    EXPECT_EQ(count_of(run.printout, " F 2"), 0);
    EXPECT_EQ(count_of(run.printout, " F 3."), 0);
}

}  // namespace
}  // namespace quorin::seasonal
