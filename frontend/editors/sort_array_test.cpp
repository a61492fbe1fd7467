// The numeric sort of texts: leading numbers, the area chart's keys, and random arrays
// against the standard sort of the same numbers.
#include "frontend/editors/sort_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quorin::frontend {
namespace {

// Checks the numeric text sort from its parts upward: the number read from a text, a small fixed
// sort, random arrays and a single partition step. The random test uses LeadingNumber for its
// expected order too, so it relies on the first test for the parsing itself.
TEST(SortArray, TheLeadingNumberOfATextOrZero) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"12.3", 12.3}, {"  -4.5abc", -4.5}, {"300.2", 300.2}, {"1E3", 1000}, {"2.5D-1", 0.25},
        {"7E", 7},      {"abc", 0},          {"", 0},          {".5", 0.5},   {"-", 0},
        {"+8", 8},      {"1.2.3", 1.2},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(LeadingNumber(text), value) << text;
}

TEST(SortArray, AreaKeysTakenInReverseGiveTheLargestTotalFirst) {
    std::vector<std::string> keys = {"50.1", "300.2", "120.3"};
    SortArray(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"50.1", "120.3", "300.2"}));
}

TEST(SortArray, RandomArraysSortAsTheirNumbersAndThePumpRunsPerComparison) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 39, so empty and one-element arrays occur as well. With only 21
        // possible numbers, longer arrays are bound to hold duplicates.
        std::vector<std::string> array(random() % 40);
        for (auto& text : array)
            text = std::to_string(static_cast<int>(random() % 21) - 10) +
                   (random() % 3 == 0 ? "x" : "");
        // A text without a number must sort as 0, between the negative and positive ones.
        if (round % 5 == 0) array.push_back("none");
        std::vector<double> want;
        for (const auto& text : array)
            want.push_back(LeadingNumber(text));
        std::sort(want.begin(), want.end());
        int comparisons = 0;
        SortArray(array, [&] { ++comparisons; });
        // Numbers are compared instead of texts because "3" and "3x" are equal to the sort and may
        // end in either order.
        std::vector<double> got;
        for (const auto& text : array)
            got.push_back(LeadingNumber(text));
        EXPECT_EQ(got, want);
        // Shorter arrays return before the first comparison.
        if (array.size() > 1) {
            EXPECT_GT(comparisons, 0);
        }
    }
}

TEST(SortArray, PartitionLeavesThePivotWhereNothingBeforeIsAboveIt) {
    std::vector<std::string> array = {"5", "9", "1", "5", "7", "2", "8"};
    // Here p is 2, with 2 and 1 before it; the other "5" stays behind the pivot, hence GE in the
    // second loop.
    const int p = PartitionArray(array, 0, 6);
    EXPECT_EQ(array[p], "5");
    for (int i = 0; i < p; ++i)
        EXPECT_LT(LeadingNumber(array[i]), 5) << i;
    for (int i = p + 1; i < 7; ++i)
        EXPECT_GE(LeadingNumber(array[i]), 5) << i;
}

}  // namespace
}  // namespace quorin::frontend
