/*
 * Pins down fixed values and character tables that the rest of the engine relies on, using three
 * of the start-up routines rather than the whole engine.
 */
#include "kernel/engine_base.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

class StartupConstants : public ::testing::Test {
  protected:
    // Runs before each test, calling the three routines in the same relative order as
    // StartAllUnits.
    void SetUp() override {
        InitCharTables();
        InitProductIdentity();
        InitSupportName();
    }
};

// As in the DOS date layout: year 1980 gives 0, month 1 shifted left by 5 gives 32, and day 1
// makes 33.
TEST_F(StartupConstants, PackedDateOfFirstJanuary1980Is33) {
    EXPECT_EQ(PackFileDate(1980, 1, 1), 33);
}

TEST_F(StartupConstants, UpperCaseMapTouchesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCase('a'), 'A');
    EXPECT_EQ(UpperCase('z'), 'Z');
    EXPECT_EQ(UpperCase('A'), 'A');
    EXPECT_EQ(UpperCase('1'), '1');
    // Plain char may be signed, so without the cast '\xe9' could compare as -23 instead of 233.
    EXPECT_EQ(static_cast<unsigned char>(UpperCase('\xe9')), 0xE9);
    EXPECT_EQ(static_cast<unsigned char>(UpperCase('\xff')), 0xFF);
}

// Whatever follows the first blank is dropped, even when it is not padding; a full eight-character
// key has no blank and comes back whole.
TEST_F(StartupConstants, PackName8StopsAtTheFirstBlank) {
    EXPECT_EQ(PackName8(MakeKey8("AB CDEFG")), "AB");
    EXPECT_EQ(PackName8(MakeKey8("ABCDEFGH")), "ABCDEFGH");
    EXPECT_EQ(PackName8(MakeKey8("QUORIN")), "QUORIN");
}

TEST_F(StartupConstants, CharacterClassesFollowTheLanguage) {
    const char_tables_type& t = CharTables;
    for (char c : std::string("()*+,-/<=>?[\\]"))
        EXPECT_TRUE(t.punctuation.test(static_cast<unsigned char>(c))) << c;
    EXPECT_FALSE(t.punctuation.test('.'));
    for (char c : std::string("$%&@AZ_az"))
        EXPECT_TRUE(t.name_start.test(static_cast<unsigned char>(c))) << c;
    EXPECT_FALSE(t.name_start.test('['));
    // A digit may continue a name but not begin one.
    EXPECT_TRUE(t.name_chars.test('7'));
    EXPECT_FALSE(t.name_start.test('7'));
}

TEST_F(StartupConstants, RecordFormatVersions) {
    EXPECT_EQ(RecordFormatVersion[2], 3);
    EXPECT_EQ(RecordFormatVersion[8], 5);
    EXPECT_EQ(RecordFormatVersion[14], 4);
    EXPECT_EQ(RecordFormatVersion[16], 7);
    EXPECT_EQ(RecordFormatVersion[20], 4);
}

TEST_F(StartupConstants, ProductIdentity) {
    // The explicit length of 16 takes in the trailing blank and needs no terminator.
    EXPECT_EQ(std::string(ProductIdentity.version.data(), 16), "2.30/(10:21:03) ");
    EXPECT_EQ(ProductIdentity.platform, 8);
    EXPECT_EQ(std::string(SupportIdentity.name.data(), 8), "SUPPORT ");
    EXPECT_EQ(Name8To16(MakeKey8("ERRKEY")), MakeName16("ERRKEY"));
}

}  // namespace
}  // namespace quorin
