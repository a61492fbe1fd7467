// Unit tests: splitting name patterns into their bounding keys, matching keys against
// general patterns and name ranges.
#include "banks/name_patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace quorin {
namespace {

BankKey Name(const std::string& text, std::uint8_t type) {
    return MakeBankKey(text, type);
}

BankKey Filled(const std::string& head, std::uint8_t fill, std::uint8_t type) {
    BankKey key;
    key.fill(fill);
    for (std::size_t i = 0; i < head.size(); ++i)
        key[i] = static_cast<std::uint8_t>(head[i]);
    key[15] = type;
    return key;
}

TEST(NamePatterns, ATrailingStarIsPositionalAndBoundsEveryLongerName) {
    BankKey low, mask, high;
    std::uint8_t mode = 9;
    SplitNamePattern(Name("GDP*", 2), low, mask, mode, high);
    EXPECT_EQ(mode, PatternPositional);
    EXPECT_EQ(low, Filled("GDP", 0, 2));
    EXPECT_EQ(high, Filled("GDP", 255, 2));
    EXPECT_EQ(mask, Filled("\xff\xff\xff", 0, 255));
}

TEST(NamePatterns, ModesFollowTheWildcards) {
    struct mode_case {
        const char* name;
        std::uint8_t type;
        std::uint8_t mode;
    };
    const mode_case cases[] = {
        {"GDP", 2, PatternExact},        {"G?P", 2, PatternPositional}, {"G*P", 2, PatternGeneral},
        {"GDP", '?', PatternPositional}, {"*", 2, PatternPositional},   {"*P*", 2, PatternGeneral},
    };
    for (const mode_case& c : cases) {
        BankKey low, mask, high;
        std::uint8_t mode = 9;
        SplitNamePattern(Name(c.name, c.type), low, mask, mode, high);
        EXPECT_EQ(mode, c.mode) << c.name;
        EXPECT_LE(low, Name(c.name, c.type)) << c.name;
    }
}

TEST(NamePatterns, GeneralPatternsMatchWholeNames) {
    struct match_case {
        const char* pattern;
        const char* key;
        bool matches;
    };
    const match_case cases[] = {
        {"G*P", "GP", true},      {"G*P", "GDP", true},     {"G*P", "GPX", false},
        {"G*P", "GDPP", true},    {"G*P", "XGP", false},    {"*P*", "GDP", true},
        {"*P*", "GDX", false},    {"G*D?", "GXDZ", true},   {"G*D?", "GXD", false},
        {"A*B*C", "AXBYC", true}, {"A*B*C", "AXBY", false},
    };
    for (const match_case& c : cases) {
        const name_pattern p = MakeNamePattern(Name(c.pattern, 2));
        ASSERT_EQ(p.mode, PatternGeneral) << c.pattern;
        EXPECT_EQ(KeyMatches(p, Name(c.key, 2)), c.matches) << c.pattern << " " << c.key;
        // Every match lies between the pattern's bounds, which walks rely on.
        if (c.matches) {
            EXPECT_LE(p.low, Name(c.key, 2));
            EXPECT_LE(Name(c.key, 2), p.high);
        }
    }
}

TEST(NamePatterns, TheTypeByteOfAPatternSelectsTheType) {
    const name_pattern any = MakeNamePattern(Name("G*P", '?'));
    EXPECT_TRUE(KeyMatches(any, Name("GDP", 2)));
    EXPECT_TRUE(KeyMatches(any, Name("GDP", 3)));
    const name_pattern series = MakeNamePattern(Name("G*P", 2));
    EXPECT_FALSE(KeyMatches(series, Name("GDP", 3)));
    const name_pattern positional = MakeNamePattern(Name("G?P", 2));
    EXPECT_TRUE(KeyMatches(positional, Name("GDP", 2)));
    EXPECT_FALSE(KeyMatches(positional, Name("GDP", 4)));
    EXPECT_FALSE(KeyMatches(positional, Name("GDPX", 2)));
}

TEST(NamePatterns, ARangeHoldsItsBothEnds) {
    const name_pattern range = MakeNameRange(Name("B", '?'), Name("D", '?'));
    EXPECT_FALSE(KeyMatches(range, Name("AZ", 2)));
    EXPECT_TRUE(KeyMatches(range, Name("B", 2)));
    EXPECT_TRUE(KeyMatches(range, Name("CAT", 5)));
    EXPECT_TRUE(KeyMatches(range, Name("D", 2)));
    EXPECT_FALSE(KeyMatches(range, Name("DA", 2)));
    const name_pattern typed = MakeNameRange(Name("B", 2), Name("D", 2));
    EXPECT_FALSE(KeyMatches(typed, Name("C", 4)));
}

TEST(NamePatterns, TheTypeFilterPassesDataAndDocumentsAsAsked) {
    walk_type_filter versions{TypeVersion, true, true};
    EXPECT_TRUE(PassesTypeFilter(versions, TypeVersion));
    EXPECT_FALSE(PassesTypeFilter(versions, DeadVersionKeyByte));
    EXPECT_FALSE(PassesTypeFilter(versions, TypeSeries));
    walk_type_filter documents_only{TypeAny, false, true};
    EXPECT_FALSE(PassesTypeFilter(documents_only, TypeSeries));
    EXPECT_TRUE(PassesTypeFilter(documents_only, TypeSeries + 1));
    walk_type_filter series{TypeSeries, true, false};
    EXPECT_TRUE(PassesTypeFilter(series, TypeSeries));
    EXPECT_FALSE(PassesTypeFilter(series, TypeSeries + 1));
    EXPECT_FALSE(PassesTypeFilter(series, TypeMatrix));
}

}  // namespace
}  // namespace quorin
