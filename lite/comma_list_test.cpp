// Comma lists keep quoted and parenthesised commas in their item; the word splitter's count
// has its own rule for a trailing delimiter.
#include "lite/comma_list.h"

#include <gtest/gtest.h>

namespace lite {
namespace {

// A blank text has no items, yet the gap in A,,B is an item of its own and brings the count to 3.
// An unclosed quote protects the commas up to the end, so that row counts 1.
TEST(CommaList, CountsItemsOutsideQuotesAndParentheses) {
    const struct {
        const char* text;
        std::int32_t count;
    } cases[] = {
        {"", 0},     {"   ", 0},       {"A", 1},          {"A,B", 2},         {"Max(A,B),C", 2},
        {"A,,B", 3}, {"\"x,y\",z", 2}, {"\"open,a,b", 1}, {"A, (B,C) ,D", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListCount(c.text), c.count) << c.text;
}

// Indices start at zero. Index -1 and index 3 of a three-item list give an empty string, the same
// answer as the empty middle item of A,,B, so a caller needs ListCount to tell them apart.
TEST(CommaList, ItemsAreTrimmedAndKeepTheirProtectedCommas) {
    const struct {
        const char* text;
        std::int32_t index;
        const char* item;
    } cases[] = {
        {"A, (B,C) ,D", 1, "(B,C)"},
        {"A, (B,C) ,D", 3, ""},
        {"A, (B,C) ,D", 0, "A"},
        {"A,,B", 1, ""},
        {"A,,B", 2, "B"},
        {"\"x,y\", z", 0, "\"x,y\""},
        {"\"open, a, b", 0, "\"open, a, b"},
        {"Max(A, B)", 0, "Max(A, B)"},
        {"A,B", -1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListItem(c.text, c.index), c.item) << c.text << " #" << c.index;
    }
}

TEST(WordSplitter, CutsAtDelimitersAndCountsATrailingEmptyPiece) {
    const WordSplitter sum("2001 + 4");
    ASSERT_EQ(sum.Count(), 3);
    EXPECT_EQ(sum.Piece(0), "2001");
    EXPECT_EQ(sum.Piece(1), "+");
    EXPECT_EQ(sum.Piece(2), "4");
    EXPECT_EQ(sum.Piece(3), "");
    EXPECT_EQ(sum.Piece(-1), "");

    const WordSplitter leading("   A B");
    EXPECT_EQ(leading.Count(), 2);
    EXPECT_EQ(leading.Piece(0), "A");

    // One closing blank adds an empty third piece, while the three blanks before A in the case
    // above add none.
    const WordSplitter trailing("A B ");
    EXPECT_EQ(trailing.Count(), 3);
    EXPECT_EQ(trailing.Piece(2), "");

    EXPECT_EQ(WordSplitter("").Count(), 0);
    // The doubled semicolon makes no empty piece between the two folders.
    const WordSplitter folders("/a;;/b/", ";");
    EXPECT_EQ(folders.Piece(0), "/a");
    EXPECT_EQ(folders.Piece(1), "/b/");
}

}  // namespace
}  // namespace lite
