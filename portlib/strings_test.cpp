/*
 * Runs the string calls on small buffers and compares the text left behind with the expected one,
 * grouping related calls in one test. The buffers are preset with a marker byte, so a check can
 * also look beyond the terminator for a stray write. The cases gather at the limits: positions
 * just outside the text, sizes reached exactly and counts running past the end.
 */
#include "portlib/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A text in a 32-byte buffer whose unused bytes hold '#', so writes past the text show.
struct Text {
    // strcpy leaves the markers after the NUL in place. The initial text may have at most 31
    // characters.
    explicit Text(const char* initial) {
        std::memset(bytes, '#', sizeof bytes);
        std::strcpy(bytes, initial);
    }
    std::string Str() const { return bytes; }
    char bytes[32];
};

TEST(StringCalls, CharactersOutsideTheTextReadAsNulAndAreNotSet) {
    Text t("abc");
    EXPECT_EQ(SzLength(t.bytes), 3);
    EXPECT_EQ(SzChr(t.bytes, 1), 'a');
    EXPECT_EQ(SzChr(t.bytes, 3), 'c');
    EXPECT_EQ(SzChr(t.bytes, 0), '\0');
    EXPECT_EQ(SzChr(t.bytes, 4), '\0');
    SzSetChr(t.bytes, 2, 'X');
    SzSetChr(t.bytes, 4, 'Y');
    SzSetChr(t.bytes, 0, 'Y');
    EXPECT_EQ(t.Str(), "aXc");
    EXPECT_EQ(t.bytes[4], '#');
}

TEST(StringCalls, CompareUsesUnsignedBytes) {
    EXPECT_LT(SzCompare("abc", "abd"), 0);
    EXPECT_EQ(SzCompare("abc", "abc"), 0);
    EXPECT_GT(SzCompare("abc", "ab"), 0);
    // 0xE9 is 233 as an unsigned byte and sorts after 'z' (122); as a signed char it would be
    // negative and sort first.
    EXPECT_GT(SzCompare("\xE9", "z"), 0);
}

TEST(StringCalls, AppendStopsAtTheSizeWithTerminator) {
    Text t("abc");
    // Size 6 holds 5 characters: 3 are present, so only "de" goes in and the NUL lands in byte 5,
    // leaving byte 6 a marker.
    SzAppend(t.bytes, 6, "defgh");
    EXPECT_EQ(t.Str(), "abcde");
    EXPECT_EQ(t.bytes[6], '#');
    SzAppend(t.bytes, 6, "x");
    EXPECT_EQ(t.Str(), "abcde");
    SzAppChr(t.bytes, 6, 'x');
    EXPECT_EQ(t.Str(), "abcde");
    Text u("ab");
    SzAppChr(u.bytes, 4, 'c');
    // The text now has size - 1 = 3 characters, so 'd' is dropped.
    SzAppChr(u.bytes, 4, 'd');
    EXPECT_EQ(u.Str(), "abc");
    SzCopy(u.bytes, "copied");
    EXPECT_EQ(u.Str(), "copied");
}

TEST(StringCalls, RemoveAndSubstrCutAtTheEnds) {
    struct Case {
        std::int32_t position;
        std::int32_t count;
        const char* removed;
        const char* substr;
    };
    // At {5, 9} only 6 - 5 + 1 = 2 characters remain, so 9 is cut to 2. Refused input leaves the
    // text whole in SzRemove but empties the destination in SzSubstr.
    const Case cases[] = {
        {2, 2, "adef", "bc"}, {1, 6, "", "abcdef"}, {5, 9, "abcd", "ef"},  {7, 1, "abcdef", ""},
        {3, 0, "abcdef", ""}, {0, 2, "abcdef", ""}, {-4, 2, "abcdef", ""}, {2, -1, "abcdef", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << "," << c.count);
        Text t("abcdef");
        SzRemove(t.bytes, c.position, c.count);
        EXPECT_EQ(t.Str(), c.removed);
        Text d("");
        SzSubstr(d.bytes, "abcdef", c.position, c.count);
        EXPECT_EQ(d.Str(), c.substr);
    }
}

TEST(StringCalls, PadFillsToTheWidthAndCutsLongerTexts) {
    Text t("abc");
    SzPad(t.bytes, 6, '.');
    EXPECT_EQ(t.Str(), "abc...");
    Text u("abcdefghij");
    SzPad(u.bytes, 4, ' ');
    EXPECT_EQ(u.Str(), "abcd");
}

TEST(StringCalls, StripRemovesOnlyTheGivenCharacterAtOneEnd) {
    Text t("  ab  ");
    EXPECT_EQ(SzStrip(t.bytes, ' '), 4);
    EXPECT_EQ(t.Str(), "  ab");
    SzLStrip(t.bytes, ' ');
    EXPECT_EQ(t.Str(), "ab");
    Text all("xxx");
    EXPECT_EQ(SzStrip(all.bytes, 'x'), 0);
    EXPECT_EQ(all.Str(), "");
    Text lead("xxx");
    SzLStrip(lead.bytes, 'x');
    EXPECT_EQ(lead.Str(), "");
}

TEST(StringCalls, CaseConversionTouchesOnlyAsciiLetters) {
    Text t("aZ9_\xE9");
    SzUpper(t.bytes);
    EXPECT_EQ(t.Str(), "AZ9_\xE9");
    SzLower(t.bytes);
    EXPECT_EQ(t.Str(), "az9_\xE9");
}

}  // namespace
