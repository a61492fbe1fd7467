/*
 * Drives DecomposeSeriesValues with made-up series and with series read from a text file, and
 * inspects the tables it returns by name. The made-up series check what must hold without a known
 * answer: finite values, factors and adjusted values that multiply or add back to the input, and a
 * fixed pattern found again. The last test feeds each stored case's own "B 1" to the run and
 * compares the results with the stored values, by closeness and then by printed digits. Series are
 * 1-based throughout: a vector has last + 1 elements and the slots before the first position stay
 * zero.
 */
#include "seasonal/decomposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::seasonal {
namespace {

// The names looked for in each monthly result. The test asks only that each is present, so a
// further table would pass here; the count is checked against the reference cases instead. Numbers
// below ten carry a blank, and a key without it would not be found.
const std::vector<std::string> kMonthlyTables{
    "B 1", "B 2", "B 3", "B 4", "B 5", "B 6", "B 7", "B 8", "B 9", "B10", "B11", "B13",
    "B17", "C 1", "C 2", "C 4", "C 5", "C 6", "C 7", "C 9", "C10", "C11", "C13", "C17",
    "D 1", "D 2", "D 4", "D 5", "D 6", "D 7", "D 8", "D 9", "D10", "D11", "D12", "D13"};

// A generated series over the inclusive span first..last. The span need not begin at a year's
// start, which is how partial first years get covered.
struct Shape {
    const char* what;
    int periods;
    int first;
    int last;
    double (*value)(int t);
};

// The address of this function also serves as a marker: the test compares shape.value with it to
// decide whether the neutral factors are checked.
double Constant(int) {
    return 250.0;
}
// A hundredfold jump that stays positive, so the same series can run in the multiplicative mode
// too.
double Step(int t) {
    return t < 20 ? 50.0 : 5000.0;
}
// 0.5236 is about pi/6, so the wave repeats every 12 positions: a year of months, but three years
// of quarters. The factor stays between 0.8 and 1.2, which keeps the series positive.
double Seasonal(int t) {
    return (100.0 + t) * (1.0 + 0.2 * std::sin(t * 0.5236));
}
double Ramp(int t) {
    return 10.0 + 3.0 * t;
}

TEST(Decomposition, EveryTableFiniteForAnySeriesThatPassedTheChecks) {
    // The two "shortest" spans sit exactly on the three-year minimum: 4..39 is 36 months and 2..13
    // is 12 quarters. Both start inside a year, so fewer than three full calendar years are left.
    const std::vector<Shape> shapes{
        {"constant", 12, 1, 120, Constant},
        {"step", 12, 1, 60, Step},
        {"shortest from April", 12, 4, 39, Seasonal},
        {"ramp", 12, 7, 150, Ramp},
        {"constant quarters", 4, 1, 40, Constant},
        {"shortest quarters", 4, 2, 13, Seasonal},
        {"step quarters", 4, 1, 24, Step},
    };
    for (const Shape& shape : shapes)
        for (bool additive : {false, true}) {
            std::vector<double> y(static_cast<std::size_t>(shape.last) + 1, 0.0);
            for (int t = shape.first; t <= shape.last; ++t)
                y[t] = shape.value(t);
            DecompositionSettings settings;
            settings.periods = shape.periods;
            settings.additive = additive;
            const Decomposition d = DecomposeSeriesValues(y, shape.first, shape.last, settings);
            // Only D10 is read a year past the end. The access through at() makes a table that is
            // too short throw rather than read beyond its storage.
            for (const auto& [name, values] : d.tables) {
                const int last = name == "D10" ? shape.last + shape.periods : shape.last;
                for (int t = shape.first; t <= last; ++t)
                    ASSERT_TRUE(std::isfinite(values.at(t)))
                        << shape.what << (additive ? " additive " : " ") << name << " at " << t;
            }
            if (shape.periods == 12) {
                for (const std::string& name : kMonthlyTables)
                    EXPECT_TRUE(d.tables.count(name)) << name;
            }
            EXPECT_TRUE(std::isfinite(d.trend.finalICRatio));
            // The three-decimal weights do not sum to exactly one: near, not equal.
            if (shape.value == Constant) {
                // A constant series has no seasonal or irregular movement, so its factors are 0
                // when they are subtracted and 100 when they divide as percentages.
                const double neutral = additive ? 0.0 : 100.0;
                for (int t = shape.first; t <= shape.last; ++t) {
                    EXPECT_NEAR(d.tables.at("D10")[t], neutral, 0.1) << shape.what;
                    EXPECT_NEAR(d.tables.at("D11")[t], 250.0, 0.25) << shape.what;
                    EXPECT_NEAR(d.tables.at("D13")[t], neutral, 0.1) << shape.what;
                }
            }
        }
}

TEST(Decomposition, FinalTablesHoldTogether) {
    for (int periods : {12, 4})
        for (bool additive : {false, true}) {
            const int last = periods * 12;
            std::vector<double> y(static_cast<std::size_t>(last) + 1, 0.0);
            // The extra 9 on every seventh position does not line up with 12 or 4 periods, so it
            // moves through the calendar and leaves irregular movement for the run to deal with.
            for (int t = 1; t <= last; ++t)
                y[t] = Seasonal(t) + (t % 7 == 0 ? 9.0 : 0.0);
            DecompositionSettings settings;
            settings.periods = periods;
            settings.additive = additive;
            const Decomposition d = DecomposeSeriesValues(y, 1, last, settings);
            // D10 is read up to last + periods below. The year-ahead formula adds half of the
            // latest yearly change: factors of 102 and then 104 give (3 * 104 - 102) / 2 = 105.
            const auto& d10 = d.tables.at("D10");
            const auto& d11 = d.tables.at("D11");
            const auto& d12 = d.tables.at("D12");
            const auto& d13 = d.tables.at("D13");
            for (int t = 1; t <= last; ++t) {
                const double rebuilt = additive ? d11[t] + d10[t] : d11[t] * d10[t] / 100.0;
                EXPECT_NEAR(rebuilt, y[t], 1e-9 * y[t]);
                const double irregular = additive ? d11[t] - d12[t] : d11[t] / d12[t] * 100.0;
                EXPECT_NEAR(d13[t], irregular, 1e-9);
            }
            // The year ahead: linear from the same period's last two years.
            for (int t = last + 1; t <= last + periods; ++t)
                EXPECT_DOUBLE_EQ(d10[t], (3.0 * d10[t - periods] - d10[t - 2 * periods]) / 2.0);
            // D 9 holds a value only where part D replaced an SI value.
            const auto& d8 = d.tables.at("D 8");
            // 1e10 equals kQuarterlyNotReplaced. Any other value has to differ from the SI value
            // in D 8 at the same position.
            const auto& d9 = d.tables.at("D 9");
            for (int t = 1; t <= last; ++t)
                EXPECT_TRUE(d9[t] == 1e10 || d9[t] != d8[t]) << t;
            if (periods == 12) {
                for (double msr : d.ratios.msr)
                    EXPECT_GT(msr, 0.0);
            }
        }
}

TEST(Decomposition, RecoversAStableSeasonalPattern) {
    // A linear trend times a fixed pattern: the stable filter finds the pattern again.
    const std::vector<double> pattern{0.9,  0.95, 1.1, 1.05, 1.0,  1.2,
                                      0.85, 0.9,  1.0, 1.05, 0.95, 1.05};
    // The twelve pattern values sum to 12, so their mean is 1 and the factors can be compared with
    // 100 * pattern directly. Position 30, for example, has index 29 % 12 = 5 and expects 120.
    std::vector<double> y(121, 0.0);
    for (int t = 1; t <= 120; ++t)
        y[t] = (200.0 + t) * pattern[(t - 1) % 12];
    DecompositionSettings settings;
    settings.seasonalFilter.fill(5);
    const Decomposition d = DecomposeSeriesValues(y, 1, 120, settings);
    // Two years are left out at each end, and the check covers the six years between them.
    for (int t = 25; t <= 96; ++t)
        EXPECT_NEAR(d.tables.at("D10")[t], 100.0 * pattern[(t - 1) % 12], 0.5) << t;
}

TEST(Decomposition, WithoutSeasonalAdjustmentD11IsTheSeries) {
    std::vector<double> y(73, 0.0);
    for (int t = 1; t <= 72; ++t)
        y[t] = Seasonal(t);
    DecompositionSettings settings;
    settings.noSeasonalAdjustment = true;
    const Decomposition d = DecomposeSeriesValues(y, 1, 72, settings);
    // Exact equality is meant: the values must come through without any arithmetic that could
    // round them.
    for (int t = 1; t <= 72; ++t)
        EXPECT_EQ(d.tables.at("D11")[t], y[t]);
    EXPECT_EQ(TableName('D', 8), "D 8");
    EXPECT_EQ(TableName('C', 17), "C17");
}

// One case of tests/data/x11/decomposition.txt (tools/fixtures/gen_x11_decomposition_fixture.R): an
// independent recomputation of every table of a classic series, 1-based from `first`.
struct ReferenceCase {
    std::string series;
    int periods = 12;
    int first = 1;
    int last = 0;
    bool additive = false;
    std::map<std::string, std::vector<double>> tables;  // values from `first` on
};

// A file that cannot be opened yields an empty list, which the caller's minimum case count turns
// into a failure. A "case" line must come before the value lines, because these are stored in
// cases.back().
std::vector<ReferenceCase> ReadReference() {
    std::vector<ReferenceCase> cases;
    std::ifstream in(std::string(QUORIN_X11_FIXTURES) + "/decomposition.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) == 0) {
            std::istringstream words(line.substr(5));
            ReferenceCase c;
            std::string mode;
            words >> c.series >> c.periods >> c.first >> c.last >> mode;
            c.additive = mode == "additive";
            cases.push_back(c);
            continue;
        }
        // Table names may hold a blank ("B 1"): the name is the first three characters,
        // or up to the first blank for the D 9A lines.
        const std::size_t cut = line.rfind("D9A.", 0) == 0 ? 5 : 3;
        std::istringstream values(line.substr(cut));
        // The key keeps its inner blank and so matches the names used by the decomposition. Lines
        // that repeat a name within a case append to the same table.
        std::vector<double>& table = cases.back().tables[line.substr(0, cut)];
        for (double v; values >> v;)
            table.push_back(v);
    }
    return cases;
}

// Whether two values print alike with d decimals; a value at a decimal tie may not.
bool PrintAlike(double ours, double reference, int d) {
    // Shifts the last printed digit to the units and looks for a fraction of one half: 2.345 at
    // two decimals becomes about 234.5 and is accepted without comparing the text. The caller's
    // separate closeness check still covers such values.
    const double scaled = std::fabs(reference) * std::pow(10.0, d);
    if (std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-6) return true;
    char a[64], b[64];
    std::snprintf(a, sizeof a, "%.*f", d, ours);
    std::snprintf(b, sizeof b, "%.*f", d, reference);
    return std::string(a) == b;
}

TEST(Decomposition, AgreesWithAnIndependentRecomputationOnClassicSeries) {
    const std::vector<ReferenceCase> cases = ReadReference();
    ASSERT_GE(cases.size(), 7u);
    for (const ReferenceCase& c : cases) {
        const std::string what = c.series + (c.additive ? " additive " : " multiplicative ");
        // The stored "B 1" is the input as well as a table to compare, so the series is not kept
        // twice.
        const std::vector<double>& input = c.tables.at("B 1");
        std::vector<double> y(static_cast<std::size_t>(c.last) + 1, 0.0);
        for (int t = c.first; t <= c.last; ++t)
            y[t] = input[static_cast<std::size_t>(t - c.first)];
        DecompositionSettings settings;
        settings.periods = c.periods;
        settings.additive = c.additive;
        const Decomposition d = DecomposeSeriesValues(y, c.first, c.last, settings);
        // The three extra entries on the reference side are the D9A lines, whose values live in
        // ratios and not in tables. With each name looked up below, equal counts also rule out a
        // table the reference lacks.
        EXPECT_EQ(d.tables.size() + 3, c.tables.size()) << what;
        for (const auto& [name, reference] : c.tables) {
            std::vector<double> ours;
            if (name.rfind("D9A.", 0) == 0) {
                const auto& by_period = name == "D9A.S"   ? d.ratios.seasonalChange
                                        : name == "D9A.I" ? d.ratios.irregularChange
                                                          : d.ratios.msr;
                // Only the first c.periods entries are compared, so a quarterly case uses four.
                ours.assign(by_period.begin(), by_period.begin() + c.periods);
            } else {
                ASSERT_TRUE(d.tables.count(name)) << what << name;
                const std::vector<double>& table = d.tables.at(name);
                // The length comes from the reference, so a factor table that was stored with its
                // year ahead is compared over that year too.
                ours.assign(table.begin() + c.first,
                            table.begin() + c.first + static_cast<long>(reference.size()));
            }
            ASSERT_EQ(ours.size(), reference.size()) << what << name;
            // The centred average and the SI ratios of its step hold values only half a
            // year (two quarters) inside either end.
            const int number = name[0] == 'D' && name[1] == '9' ? 0 : std::stoi(name.substr(1, 2));
            // Six months or two quarters are skipped at both ends for numbers 2 to 4. D9A names
            // were given number 0 and are compared in full.
            const std::size_t inside =
                number >= 2 && number <= 4 ? static_cast<std::size_t>(c.periods / 2) : 0;
            int misprinted = 0;
            for (std::size_t k = inside; k + inside < reference.size(); ++k) {
                EXPECT_NEAR(ours[k], reference[k], 1e-10 * std::max(1.0, std::fabs(reference[k])))
                    << what << name << " at " << c.first + static_cast<int>(k);
                // Two values within the tolerance can still round to different digits, so they are
                // also compared as printed with 0 to 3 decimals. Mismatches are summed and
                // reported once per table.
                for (int decimals = 0; decimals <= 3; ++decimals)
                    misprinted += PrintAlike(ours[k], reference[k], decimals) ? 0 : 1;
            }
            EXPECT_EQ(misprinted, 0) << what << name;
        }
    }
}

}  // namespace
}  // namespace quorin::seasonal
