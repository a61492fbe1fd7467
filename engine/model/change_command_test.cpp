// CHANGE's arithmetic: the seven operations, CUMULATE, missing values and faults.
#include "model/change_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/engine_base.h"
#include "model/model_settings.h"

namespace quorin {
namespace {

// Runs small hand-worked series through ChangeItem and compares the resulting values and faults
// with a table. Each case starts at period 10, so index k stands for period 10 + k. Its items are
// applied in order to one series with one running total, so a later item sees what the earlier
// ones wrote. Series, total and fault list start afresh with every case.
struct item {
    std::int32_t from;
    std::int32_t to;
    double value;
};

// expected must be as long as start, because the whole series is compared, including periods that
// no item touches. periods_per_year matters only under ChangePERCENT.
struct change_case {
    const char* name;
    std::uint8_t mode;
    bool cumulate;
    std::int32_t periods_per_year;
    std::vector<double> start;  // periods 10..
    std::int32_t data_first;
    std::vector<double> base;  // empty: none
    std::vector<item> items;
    std::vector<double> expected;
    std::vector<std::string> faults;  // "key@period"
};

// An ordinary number that equals itself, unlike a NaN, which is why the test can look for it with
// ==.
const double M = NA;
// The growth factor per quarter for 10 percent a year, about 1.0241. The old value of a period is
// not used under ChangePERCENT: each result builds on the one just written before it, so 100 in
// period 10 gives 100 * q in 11 and about 107.41 in 13.
const double q = std::pow(1.1, 0.25);

const change_case Cases[] = {
    {"three values replace the first periods",
     ChangeREPLACE,
     false,
     1,
     {5, 5, 5, 5},
     10,
     {},
     {{10, 10, 1}, {11, 11, 2}, {12, 12, 3}},
     {1, 2, 3, 5},
     {}},
    {"replace fills a missing value",
     ChangeREPLACE,
     false,
     1,
     {M, 5},
     10,
     {},
     {{10, 11, 7}},
     {7, 7},
     {}},
    {"cumulated plus adds 1, 2 and 3",
     ChangePLUS,
     true,
     1,
     {10, 10, 10, 10},
     10,
     {},
     {{10, 10, 1}, {11, 11, 1}, {12, 12, 1}},
     {11, 12, 13, 10},
     {}},
    {"a missing value skips and keeps the total",
     ChangePLUS,
     true,
     1,
     {10, 10, 10},
     10,
     {},
     {{10, 10, 1}, {11, 11, M}, {12, 12, 1}},
     {11, 10, 12},
     {}},
    {"a missing old value stays missing",
     ChangePLUS,
     false,
     1,
     {1, M, 3},
     10,
     {},
     {{10, 12, 1}},
     {2, M, 4},
     {}},
    {"minus, over a range", ChangeMINUS, false, 1, {5, 6, 7}, 10, {}, {{11, 12, 2}}, {5, 4, 5}, {}},
    {"times", ChangeTIMES, false, 1, {5, M, 7}, 10, {}, {{10, 12, 2}}, {10, M, 14}, {}},
    {"divide, by zero a missing value and ZERODIV",
     ChangeDIVIDE,
     false,
     1,
     {8, 6},
     10,
     {},
     {{10, 10, 4}, {11, 11, 0}},
     {2, M},
     {"ZERODIV@11"}},
    {"a result at the missing value's size is RANGE",
     ChangeTIMES,
     false,
     1,
     {1e10, 2},
     10,
     {},
     {{10, 11, 1e6}},
     {M, 2e6},
     {"RANGE@10"}},
    {"an overflow is RANGE",
     ChangeDIVIDE,
     false,
     1,
     {1e14},
     10,
     {},
     {{10, 10, 1e-300}},
     {M},
     {"RANGE@10"}},
    {"percentage of the base",
     ChangeBASE,
     false,
     1,
     {1, 1, 1},
     10,
     {200, M, 40},
     {{10, 12, 50}},
     {100, M, 20},
     {}},
    {"quarterly growth of 10 a year on the period before",
     ChangePERCENT,
     false,
     4,
     {100, 100, 100, 100},
     10,
     {},
     {{10, 13, 10}},
     {100, 100 * q, 100 * q* q, 100 * q* q* q},
     {}},
    {"growth needs the period before",
     ChangePERCENT,
     false,
     1,
     {M, 50, 60},
     11,
     {},
     {{11, 12, 10}},
     {M, 50, 55},
     {}},
    {"growth on a missing value is missing",
     ChangePERCENT,
     false,
     1,
     {10, M, 60},
     10,
     {},
     {{12, 12, 10}},
     {10, M, M},
     {}},
};

TEST(ChangeItem, Operations) {
    for (const change_case& c : Cases) {
        SCOPED_TRACE(c.name);
        change_values series{10, c.start, c.data_first};
        change_values base{10, c.base, 10};
        change_rules rules{c.mode, c.cumulate, c.periods_per_year};
        // Declared outside the item loop so that CUMULATE carries over: items 1, missing, 1 on a
        // series of 10s give 11, 10, 12, the missing one adding nothing.
        double total = 0.0;
        std::vector<std::string> faults;
        for (const item& i : c.items) {
            std::vector<change_fault> found;
            ChangeItem(series, c.base.empty() ? nullptr : &base, i.from, i.to, i.value, rules,
                       total, found);
            for (const change_fault& f : found)
                faults.push_back(std::string(f.key) + "@" + std::to_string(f.period));
        }
        // Stops the case here on a mismatch, since the loop below indexes both vectors by the same
        // k.
        ASSERT_EQ(series.values.size(), c.expected.size());
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            if (c.expected[k] == M) {
                EXPECT_EQ(series.values[k], M) << k;
            } else {
                // The tolerance is relative to the expected value, as the growth cases go through
                // pow and are not exact.
                EXPECT_NEAR(series.values[k], c.expected[k], 1e-12 * std::abs(c.expected[k])) << k;
            }
        }
        EXPECT_EQ(faults, c.faults);
    }
}

}  // namespace
}  // namespace quorin
