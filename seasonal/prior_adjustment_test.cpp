/*
 * Checks the prior adjustment from the bare calendar arithmetic up to the printout of a whole
 * program run. PriorCases loads expected factors from a fixture, which serve both the direct calls
 * to ComputeTradingDayFactors and, through CaseNamed and RunWithPriorWeights, the comparison with
 * the printed A 1, A 4 and B 1 tables. One test fills an X11Run by hand to follow holiday factors
 * through PriorAdjustment, and the last confirms that a run without prior weights prints no A
 * table.
 */
#include "seasonal/prior_adjustment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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
using testing::monthly_record;
using testing::PrintedCells;
using testing::Words;

// One case of tests/data/x11/prior.txt (tools/fixtures/gen_x11_prior_fixture.R).
struct PriorCase {
    std::string name;
    int lengthTable = 0, firstYear = 0, first = 0, last = 0;
    bool additive = false;
    std::array<double, 7> weights{};
    std::vector<double> factors;  // from January of the first position's year
};

// A line that starts with neither W nor F opens a case, and W and F lines fill the latest one, so
// the opening line must come first in the file. Factors are appended, which lets them spread over
// several F lines. A file that cannot be opened gives an empty list.
std::vector<PriorCase> PriorCases() {
    std::vector<PriorCase> cases;
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/prior.txt");
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = Words(line);
        // A blank line has no first word to test below.
        if (w.empty()) continue;
        if (w[0] == "W") {
            for (std::size_t k = 0; k < 7; ++k)
                cases.back().weights[k] = std::stod(w[k + 1]);
        } else if (w[0] == "F") {
            for (std::size_t k = 1; k < w.size(); ++k)
                cases.back().factors.push_back(std::stod(w[k]));
        } else {
            PriorCase c;
            c.name = w[0];
            c.lengthTable = std::stoi(w[1]);
            c.firstYear = std::stoi(w[2]);
            c.first = std::stoi(w[3]);
            c.last = std::stoi(w[4]);
            c.additive = w[5] == "additive";
            cases.push_back(c);
        }
    }
    return cases;
}

// The reference points into the caller's vector, which must outlive it.
const PriorCase& CaseNamed(const std::vector<PriorCase>& cases, const std::string& name) {
    for (const PriorCase& c : cases) {
        if (c.name == name) return c;
    }
    throw std::runtime_error("no case " + name);
}

TEST(PriorAdjustment, TradingDayFactorsAgreeWithTheCalendar) {
    const std::vector<PriorCase> cases = PriorCases();
    // Also stops a missing or shortened fixture from passing with no cases to check.
    ASSERT_EQ(cases.size(), 6u);
    for (const PriorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The call may scale its weights in place, so it gets a copy and c.weights keeps the sum
        // needed at the end.
        std::array<double, 7> weights = c.weights;
        // The -1 marks elements the call must leave alone. The size has to reach last + 13, which
        // is read below to show that writing stops at last + 12.
        std::vector<double> factors(373, -1.0);
        ComputeTradingDayFactors(weights, factors, c.firstYear, c.first, c.last, c.lengthTable,
                                 c.additive);
        const int from = (c.first - 1) / 12 * 12 + 1;
        // The fixture list starts at the January position, so its element 0 belongs to position
        // from.
        ASSERT_EQ(static_cast<int>(c.factors.size()), c.last + 12 - from + 1);
        for (int t = 1; t < from; ++t)
            EXPECT_EQ(factors[static_cast<std::size_t>(t)], -1.0) << t;
        for (int t = from; t <= c.last + 12; ++t)
            EXPECT_NEAR(factors[static_cast<std::size_t>(t)],
                        c.factors[static_cast<std::size_t>(t - from)], 1e-11)
                << t;
        EXPECT_EQ(factors[static_cast<std::size_t>(c.last + 13)], -1.0);
        double sum = 0;
        for (double w : weights)
            sum += w;
        // Multiplicative weights are scaled in place to sum to 7; additive ones kept.
        double given = 0;
        for (double w : c.weights)
            given += w;
        EXPECT_NEAR(sum, c.additive ? given : 7.0, 1e-12);
    }
}

TEST(PriorAdjustment, TradingDayFactorsOfTheWorkedCases) {
    std::vector<double> factors(373, 0.0);
    // These already sum to 7, so scaling changes nothing and a factor depends on month length
    // alone: April gives (28 + 2) / 30 * 100 = 100.
    std::array<double, 7> equal{1, 1, 1, 1, 1, 1, 1};
    ComputeTradingDayFactors(equal, factors, 1990, 1, 48, 0, false);
    EXPECT_EQ(factors[4], 100.0);                     // April 1990, 30 days
    EXPECT_DOUBLE_EQ(factors[2], 28 / 28.25 * 100);   // February 1990
    // Position 26 is two full years plus two months after the start, hence February 1992, a leap
    // year with one day beyond the 28th.
    EXPECT_DOUBLE_EQ(factors[26], 29 / 28.25 * 100);  // February 1992
    std::array<double, 7> uneven{0.8, 1.3, 1, 1.1, 1.4, 0.9, 0.5};
    ComputeTradingDayFactors(uneven, factors, 1990, 1, 48, 8, false);
    // No day lies beyond the 28th, so the uneven weights have no effect and 28 / 28 * 100 is left.
    EXPECT_DOUBLE_EQ(factors[2], 100.0);  // a 28-day February with the regression divisors
    // February 2100 has 28 days: the calendar, not every fourth year.
    std::vector<double> late(373, 0.0);
    std::array<double, 7> weights{1.2, 1.1, 1, 1, 0.9, 0.5, 0.3};
    ComputeTradingDayFactors(weights, late, 2099, 1, 12, 0, false);
    // Position 14 lies in the year after last = 12, so this also covers the months computed ahead.
    EXPECT_DOUBLE_EQ(late[14], 28 / 28.25 * 100);
}

// A monthly run of AirPassengers labelled 1995 to 2006, March of the first year to October
// of the last, with prior daily weights.

testing::ProgramRun RunWithPriorWeights(const std::array<double, 7>& weights,
                                        const std::string& lom, const std::string& level) {
    // The fixture's second line holds the series after a four-character label, and it must supply
    // at least 144 values for the twelve yearly records built below.
    std::ifstream cases(std::string(QUORIN_X11_FIXTURES) + "/decomposition.txt");
    std::string line;
    std::getline(cases, line);
    std::getline(cases, line);  // B 1 of AirPassengers
    std::istringstream values(line.substr(4));
    std::vector<long long> all;
    for (double v; values >> v;)
        all.push_back(std::llround(v));
    std::string data;
    for (std::size_t y = 0; y < 12; ++y)
        data += monthly_record(std::vector<long long>(all.begin() + 12 * static_cast<long>(y),
                                                      all.begin() + 12 * static_cast<long>(y) + 12),
                               1995 + static_cast<int>(y), "AIRPAS") +
                "\n";
    // The records cover whole calendar years, while BEGOB and LSTOB cut the run to positions 3 to
    // 142.
    std::vector<std::pair<std::string, std::string>> options = {
        {"FMT", "1"},      {"SER", "AIRPAS PRIOR WEIGHTS"},
        {"BEGYR", "1995"}, {"BEGOB", "3"},
        {"LSTYR", "2006"}, {"LSTOB", "10"},
        {"PRTOUT", level}, {"LOM", lom}};
    for (std::size_t d = 0; d < 7; ++d) {
        // Written with a decimal point: a value without one has implied decimals.
        char w[32];
        std::snprintf(w, sizeof w, "%.4f", weights[d]);
        // The option subscripts count from 1, the array from 0.
        options.emplace_back("PTDWT(" + std::to_string(d + 1) + ")", w);
    }
    return testing::RunInFolder(ProgramTraits::monthly_program(), command_file(options), data);
}

TEST(PriorAdjustment, PriorWeightsAdjustTheSeriesBeforePartB) {
    const std::vector<PriorCase> cases = PriorCases();
    // Pairs each fixture case with the LOM setting its factors belong to.
    for (const auto& [name, lom] :
         {std::pair<std::string, std::string>{"lom", "Y"}, {"plain", "N"}}) {
        SCOPED_TRACE(name);
        const PriorCase& c = CaseNamed(cases, name);
        const testing::ProgramRun run = RunWithPriorWeights(c.weights, lom, "S");
        ASSERT_EQ(run.status, kRunCompleted);
        const std::string& out = run.printout;
        // A 1 and A 4 at every level, before B 1, which is the prior-adjusted series.
        const std::size_t a1 = out.find("\n A 1.");
        const std::size_t a4 = out.find("\n A 4.");
        const std::size_t b1 = out.find("\n B 1.");
        ASSERT_NE(a1, std::string::npos);
        ASSERT_NE(a4, std::string::npos);
        ASSERT_NE(b1, std::string::npos);
        EXPECT_LT(a1, a4);
        EXPECT_LT(a4, b1);
        // Three blanks stand where OUT would be, so the expected heading has the same width for
        // both settings.
        EXPECT_EQ(count_of(out, "PRIOR TRADING DAY ADJUSTMENT FACTORS WITH" +
                                    std::string(lom == "Y" ? "   " : "OUT") +
                                    " LENGTH OF MONTH ADJUSTMENT"),
                  1);
        EXPECT_EQ(count_of(out, " A4C. PRIOR TRADING DAY ADJUSTMENT FACTORS, ONE YEAR AHEAD"), 1);
        EXPECT_EQ(count_of(out, "PRIOR ADJUSTED ORIGINAL SERIES"), 1);
        // The weights as used: scaled to sum to 7.
        double sum = 0;
        for (double w : c.weights)
            sum += w;
        // Rebuilds the printed row of weights: seven cells of eight characters after 23 blanks.
        std::ostringstream weights;
        for (double w : c.weights) {
            char cell[16];
            std::snprintf(cell, sizeof cell, "%8.3f", w * 7 / sum);
            weights << cell;
        }
        EXPECT_EQ(count_of(out, "\n" + std::string(23, ' ') + weights.str() + "\n"), 1);

        // Cutting the text at the table's own heading keeps the search from starting in an earlier
        // table.
        const std::map<int, std::string> original = PrintedCells(out.substr(a1), "A 1", 12, 1995);
        const std::map<int, std::string> factors = PrintedCells(out.substr(a4), "A 4", 12, 1995);
        const std::map<int, std::string> adjusted = PrintedCells(out.substr(b1), "B 1", 12, 1995);
        // Ten months of 1995, ten full years and ten months of 2006 make 140.
        ASSERT_EQ(original.size(), 140u);
        ASSERT_EQ(factors.size(), 140u);
        ASSERT_EQ(adjusted.size(), 140u);
        for (int t = c.first; t <= c.last; ++t) {
            // Index t - 1 holds because position 1 is the January at which the case's factors
            // start.
            const double f = c.factors[static_cast<std::size_t>(t - 1)];
            EXPECT_TRUE(Agrees(factors.at(t), f)) << t << " " << factors.at(t) << " vs " << f;
            // Starts from the printed A 1 value, so the three tables are checked against one
            // another as well as against the fixture.
            const double b = std::stod(original.at(t)) / f * 100;
            EXPECT_TRUE(Agrees(adjusted.at(t), b)) << t << " " << adjusted.at(t) << " vs " << b;
        }
    }
}

// Holiday factors take the place of prior monthly factors: A 2 is printed as the same as
// H 1 and the series is divided by them, then by the prior trading-day factors if any.
TEST(PriorAdjustment, HolidayFactorsBecomePriorMonthlyFactors) {
    struct Case {
        int priorKind;
        int priorKindAfter;
        bool a3, a4;
    };
    // Kind 1 ends as 3 and returns before A 3 and A 4; kind 2 ends as 4 and prints both.
    const Case cases[] = {{1, 3, false, false}, {2, 4, true, true}};
    for (const Case& c : cases) {
        std::ostringstream out;
        X11Run run(ProgramTraits::monthly_program(), ".", out);
        run.options.BEGYR = 1985;
        run.options.OUTDEC = 1;
        run.state.RunTitle = fixed_text("HOLIDAY TEST", 80);
        run.state.SeriesName = "HOLIDA";
        run.state.PriorKind = c.priorKind;
        // Without mode 2, kind 1 would return at once and print nothing.
        run.codes.HolidayMode = 2;
        run.codes.PriorDailyWeights = {1, 1, 1, 1, 1, 1, 1};
        WorkArrays& a = run.arrays;
        a.FirstObs = 1;
        a.LastObs = 36;
        for (std::size_t t = 1; t <= 36; ++t) {
            a.OriginalSeries[t] = 100.0 + static_cast<double>(t);
            a.PriorAdjustedOriginal[t] = a.PriorAdjustedSeries[t] = a.OriginalSeries[t];
            // A monthly factor of 100 is neutral, so the product with the holiday factor is the
            // holiday factor itself.
            a.PriorMonthlyFactors[t] = a.PriorTradingDayFactors[t] = a.TradingDayFactors[t] = 100;
            // March and April get opposite shifts of 2 percent, so a factor applied to the wrong
            // month shows up.
            a.HolidayFactors[t] = t % 12 == 3 ? 98 : t % 12 == 4 ? 102 : 100;
        }
        PriorAdjustment(run);
        const std::string text = out.str();
        SCOPED_TRACE(c.priorKind);
        EXPECT_EQ(run.state.PriorKind, c.priorKindAfter);
        EXPECT_EQ(count_of(text, "\n A 1."), 1);
        EXPECT_EQ(count_of(text, "\n A 2."), 1);
        EXPECT_EQ(count_of(text, "(SAME AS TABLE H.1)"), 1);
        EXPECT_EQ(count_of(text, "\n A 3."), c.a3 ? 1 : 0);
        EXPECT_EQ(count_of(text, "\n A 4."), c.a4 ? 1 : 0);
        for (std::size_t t = 1; t <= 36; ++t) {
            const double prior = a.HolidayFactors[t];
            EXPECT_DOUBLE_EQ(a.PriorMonthlyFactors[t], prior) << t;
            EXPECT_DOUBLE_EQ(a.PriorAdjustedOriginal[t], a.OriginalSeries[t] / prior * 100) << t;
            // Kind 3 has no trading-day division, so 100 leaves the monthly-adjusted value as it
            // is.
            const double td = c.a4 ? a.PriorTradingDayFactors[t] : 100.0;
            EXPECT_DOUBLE_EQ(a.PriorAdjustedSeries[t], a.PriorAdjustedOriginal[t] / td * 100) << t;
        }
        EXPECT_TRUE(run.print.PriorAdjusted);
    }
}

TEST(PriorAdjustment, WithoutPriorWeightsThereAreNoATables) {
    const testing::ProgramRun run =
        testing::RunInFolder(ProgramTraits::monthly_program(),
                             command_file({{"FMT", "1"},
                                           {"SER", "SERIES"},
                                           {"BEGYR", "1985"},
                                           {"LSTYR", "1994"},
                                           {"PRTOUT", "F"}}),
                             testing::monthly_series("SERIES", 1985, 1994));
    // Checked first, because a run that stopped early could also lack the tables.
    ASSERT_EQ(run.status, kRunCompleted);
    const std::string& out = run.printout;
    // The prefix matches a line for any A table, whatever its number.
    EXPECT_EQ(count_of(out, "\n A "), 0);
    EXPECT_EQ(count_of(out, "PRIOR ADJUSTED"), 0);
}

}  // namespace
}  // namespace quorin::seasonal
