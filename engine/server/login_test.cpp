// Share keys and their comparison.
#include "server/login.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quorin {
namespace {

// Checks that new share keys are 32 lowercase hex digits without repeats, and that KeysMatch
// accepts only an identical key.
TEST(ShareKey, IsThirtyTwoHexDigitsAndFreshEachTime) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string key = NewShareKey();
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
        seen.insert(key);
    }
    // The set drops duplicates, so a single repeated key would leave 49.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(ShareKey, MatchesOnlyTheWholeKey) {
    struct match_case {
        std::string given;
        std::string expected;
        bool match;
    };
    // The mismatches differ at either end, in length, or by a final 0 byte; the explicit length 8
    // keeps that byte, which would otherwise end the string at seven characters.
    const std::vector<match_case> cases = {
        {"0123abcd", "0123abcd", true},
        {"0123abce", "0123abcd", false},
        {"1123abcd", "0123abcd", false},
        {"0123abc", "0123abcd", false},
        {"0123abcd0", "0123abcd", false},
        {"", "0123abcd", false},
        {std::string("0123abc\0", 8), "0123abcd", false},
    };
    for (const match_case& c : cases)
        EXPECT_EQ(KeysMatch(c.given, c.expected), c.match) << c.given;
}

}  // namespace
}  // namespace quorin
