/*
 * Pins down the rules a transfer has to keep: the coding of text lines, the joining of rename
 * patterns with object names, and the check that turns a received name into a key. Each test calls
 * the functions directly with literal inputs, so no host is connected and no command runs. The
 * coding test needs no setup, the name test needs only the character tables, and the pattern test
 * needs the started kernel because a refused pattern reports a message.
 */
#include "server/host_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

// The members are constructed before SetUp runs, so the screen and message captures already exist
// when the kernel units start.
class HostTransferRules : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }
    fixture::ScreenCapture screen;
    fixture::MessageKeys messages;
};

TEST(HostTransferText, LinesAreCodedWithRunsGravesAndEnds) {
    struct Case {
        std::string file;
        std::string wire;
    };
    // A run is a grave accent, a character for 32 plus the count, then the repeated character:
    // four A's give "$" (36), and 94 gives "~" (126), the last printable character, so 100 z's
    // split into 94 and 6. Runs start at three, which leaves "!" (1) for a line end, the quote (2)
    // for a single grave accent and the blank (0) for the end mark.
    const std::vector<Case> cases = {
        {"AAAA  \n", "`$A`!` "},  // a run of four, trailing blanks dropped
        {"", "` "},
        {"\n\n", "`!`!` "},
        {"a`b\n", "a`\"b`!` "},
        {"no end", "no end`!` "},
        {"AA\r\n", "AA`!` "},
        {"```x", "`#`x`!` "},  // a run of grave accents is a run like any other
        {std::string(100, 'z') + "\n", "`~z`&z`!` "},  // 94, then 6
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeTransferText(c.file), c.wire) << c.file;
        std::string back;
        ASSERT_TRUE(DecodeTransferText(c.wire, back)) << c.wire;
    }
    // A round trip is not byte for byte: trailing blanks go, a line of blanks becomes empty, and
    // the last line gains an end it did not have.
    std::string back;
    ASSERT_TRUE(DecodeTransferText(EncodeTransferText("x `a` \n   \nyyyyyy"), back));
    EXPECT_EQ(back, "x `a`\n\nyyyyyy\n");
    EXPECT_FALSE(DecodeTransferText("no end mark", back));
    EXPECT_FALSE(DecodeTransferText("cut`", back));
    EXPECT_FALSE(DecodeTransferText("`%", back));  // a run without its character
}

TEST_F(HostTransferRules, RenamePatternsTakeTheObjectsOwnParts) {
    object_name_type typed;
    typed.no_bank = 0;
    typed.bank = MakeName16("");
    typed.name = MakeName16("H*X");
    typed.version = MakeName16("");
    rename_pattern pattern;
    ASSERT_TRUE(ReadRenamePattern(typed, pattern));
    object_name_type name;
    name.bank = MakeName16("WORK");
    name.name = MakeName16("GDP");
    name.version = MakeName16("V1");
    object_name_type out = ApplyRenamePattern(pattern, name);
    EXPECT_EQ(out.bank, MakeName16("WORK"));  // a blank part counts as "*"
    EXPECT_EQ(out.name, MakeName16("HGDPX"));
    EXPECT_EQ(out.version, MakeName16("V1"));
    // The prefix has 11 characters and the joined name stops at 15, so only VERY is left of
    // VERYLONGNAME.
    typed.name = MakeName16("ALONGPREFIX*");
    ASSERT_TRUE(ReadRenamePattern(typed, pattern));
    name.name = MakeName16("VERYLONGNAME");
    EXPECT_EQ(ApplyRenamePattern(pattern, name).name, MakeName16("ALONGPREFIXVERY"));
    for (const char* bad : {"A*B*", "G?", "*?"}) {
        // Cleared for each pattern, so that the TOWILD found below comes from this call and not
        // from the one before.
        messages.looked_up.clear();
        CommandStatus = 1;
        typed.name = MakeName16(bad);
        EXPECT_FALSE(ReadRenamePattern(typed, pattern)) << bad;
        EXPECT_EQ(messages.LastError(), "TOWILD") << bad;
    }
}

TEST(HostReceivedNames, AreKeysAsATypedNameWouldBe) {
    InitCharTables();  // names are upper-cased through the engine's character tables
    struct Case {
        const char* received;
        bool sound;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"gdp", true, "GDP"}, {"Mixed_1", true, "MIXED_1"},
        {"", true, ""},       {"A B", false, ""},
        {"C*", false, ""},    {"D?", false, ""},
        {"E:F", false, ""},   {"G.H", false, ""},
        {"I,J", false, ""},   {"K\x01", false, ""},
        {"L\x7f", false, ""},
    };
    for (const Case& c : cases) {
        Name16 name = MakeName16(c.received);
        EXPECT_EQ(MakeReceivedName(name), c.sound) << c.received;
        // A refused name has no key to compare; its table entry is just a blank filler.
        if (c.sound) {
            EXPECT_EQ(name, MakeName16(c.key)) << c.received;
        }
    }
    // Every byte inside a name: refused as a control, a blank, DEL or a character that means
    // something in a command; taken otherwise, bytes above 127 too.
    const std::string_view refused = "*?:.,;()<>=\"'/\\|&!@#$%^[]{}+~`";
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // Tests the int b, not c, because a plain char may be signed and bytes above 127 would
        // then compare as negative.
        const bool sound = b > 0x20 && b != 0x7F && refused.find(c) == std::string_view::npos;
        // The byte stands between two letters so that a blank counts as one inside the name, not
        // as trailing padding.
        Name16 name = MakeName16(std::string{'A', c, 'Z'});
        EXPECT_EQ(MakeReceivedName(name), sound) << "byte " << b;
    }
}

}  // namespace
}  // namespace quorin
