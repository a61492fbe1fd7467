/*
 * Checks the scanner by comparing tokens, printed as one line with the position after them,
 * against expected strings. The largest test runs a table of flags and texts; others read reals
 * against strtod, scan whole texts to their end, or follow start and position through repeated
 * calls. The scanner's flags are process-wide, so the fixture puts the defaults back before and
 * after each test, and tests that need other flags set them themselves.
 */
#include "portlib/scan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The kind and values of a token as one line, e.g. "3 AB:CD.E" or "10 1990 Q 1 4".
std::string Describe(const ScanToken& t) {
    std::ostringstream out;
    // The kind is an 8-bit integer, which a stream would print as a character without the cast.
    out << int(t.kind);
    switch (t.kind) {
        case SCAN_DELIMITER:
        case SCAN_QUOTED_CLOSED:
        case SCAN_QUOTED_OPEN:
            out << ' ' << t.character;
            break;
        case SCAN_IDENTIFIER:
        case SCAN_WILD_IDENTIFIER:
            out << ' ' << t.identifier;
            break;
        case SCAN_OBJECT:
        case SCAN_WILD_OBJECT:
            // The three wildcard marks are printed together in the order bank, name, qualifier:
            // "101" means a wildcard in the bank and the qualifier but not in the name. An absent
            // part prints as nothing, so AB.CD without a bank gives ":AB.CD 000".
            out << ' ' << t.object.bank << ':' << t.object.name << '.' << t.object.qualifier << ' '
                << int(t.object.bankWild) << int(t.object.nameWild) << int(t.object.qualifierWild);
            break;
        case SCAN_FILE:
        case SCAN_WILD_FILE:
            out << ' ' << t.file;
            break;
        case SCAN_INT16:
            out << ' ' << t.int16;
            break;
        case SCAN_INT32:
            out << ' ' << t.int32;
            break;
        case SCAN_REAL:
            // The stream's default precision of six digits rounds what is shown: 2147483647 as a
            // real prints as 2.14748e+09. Exact values are compared in the test of reals instead.
            out << ' ' << t.real.value << ' ' << t.real.decimals;
            break;
        case SCAN_PERIOD:
            out << ' ' << t.period.year << ' ' << t.period.separator << ' '
                << int(t.period.digitsPresent) << ' ' << t.period.number;
            break;
        case SCAN_DATE:
            out << ' ' << t.date.day << ' ' << t.date.month << ' ' << t.date.year;
            break;
        case SCAN_TIME:
            out << ' ' << t.time.hours << ' ' << t.time.minutes << ' ' << t.time.seconds << ' '
                << t.time.fraction;
            break;
        case SCAN_STAMP:
            out << ' ' << t.stamp.day << ' ' << t.stamp.month << ' ' << t.stamp.year << ' '
                << t.stamp.hours << ' ' << t.stamp.minutes << ' ' << t.stamp.seconds << ' '
                << t.stamp.fraction;
            break;
        // Bad tokens and the end of the text carry no values, so they print as the bare number,
        // such as "18" or "17".
        default:
            break;
    }
    return out.str();
}

class ScanTest : public ::testing::Test {
  protected:
    // Flags left by one test would otherwise change how the next one's texts are classified.
    void SetUp() override { ScanConfig(SCAN_DEFAULT_FLAGS); }
    void TearDown() override { ScanConfig(SCAN_DEFAULT_FLAGS); }

    // Every token of the text up to its end, each followed by "@" and the position after it.
    static std::vector<std::string> ScanAll(const char* text) {
        std::vector<std::string> tokens;
        std::int32_t position = 0;
        // The bound turns a scan that stops advancing into a test failure instead of an endless
        // loop. Texts passed here must have fewer than 100 tokens, as the end needs a round of its
        // own.
        for (int guard = 0; guard < 100; ++guard) {
            ScanToken token{};
            std::int32_t start = 0;
            Scan(text, &start, &position, &token);
            // The end token itself is not listed.
            if (token.kind == SCAN_TEXT_END) return tokens;
            tokens.push_back(Describe(token) + "@" + std::to_string(position));
        }
        ADD_FAILURE() << "scanning did not end";
        return tokens;
    }
};

// The first token of each text and the position after it.
TEST_F(ScanTest, FirstTokenOfEachForm) {
    struct Case {
        std::uint16_t flags;
        const char* text;
        const char* token;
    };
    const std::uint16_t d = SCAN_DEFAULT_FLAGS;
    // Expected strings show where the scan stopped as well as what it read. "1990Q32760" gives
    // "18@9" because 3276 accepts no further digit and the position stays on the last one.
    // "12.12345.2003" gives "9 12.1235 5@8": five decimals rule out a date, so the real ends
    // before the second point, and the value is rounded in print.
    const Case cases[] = {
        {d, "  abc def", "2 ABC@5"},
        {d | SCAN_LOWER_CASE, "aBc", "2 ABC@3"},
        {SCAN_LOWER_CASE, "aBc", "2 abc@3"},
        {0, "aBc", "2 aBc@3"},
        {d, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "2 ABCDEFGHIJKLMNOPQRS@26"},
        {d, "AB.CD", "3 :AB.CD 000@5"},
        {d, "AB:CD.E", "3 AB:CD.E 000@7"},
        {d, "AB:", "3 AB:. 000@3"},
        {d, "AB:CD", "3 AB:CD. 000@5"},
        {d, "AB.", "18@3"},
        {d, "AB:.X", "18@3"},
        {d, "AB:CD.", "18@6"},
        {d, "1990Q4", "10 1990 Q 1 4@6"},
        {d, "1990Q", "10 1990 Q 0 0@5"},
        {d, "1990M12X", "18@7"},
        {d, "40000Q1", "18@5"},
        {d, "1990Q32760", "18@9"},
        {d, "1990Q32759", "10 1990 Q 1 32759@10"},
        {d, "12.5.2003", "11 12 5 2003@9"},
        {d, "1.05.2003", "11 1 5 2003@9"},
        {d, "12.12345.2003", "9 12.1235 5@8"},
        {d, "12.5.", "9 12.5 1@4"},
        {d, "12.5.2003@10:15:30.25", "13 12 5 2003 10 15 30 25@21"},
        {d, "12.5.2003@10", "18@12"},
        {d, "12.5.2003@x", "18@10"},
        {d, "12:30:15.5", "12 12 30 15 5@10"},
        {d, "12:30", "12 12 30 0 0@5"},
        {d, "12:30.5", "12 12 30 0 5@7"},
        {d, "12:", "18@3"},
        {d, "12:30:", "18@6"},
        {d | SCAN_PERIODS, "1990:4", "10 1990 : 1 4@6"},
        {d | SCAN_PERIODS, "12:30:15", "12 12 30 15 0@8"},
        {d | SCAN_PERIODS, "1990:", "10 1990 : 0 0@5"},
        {d | SCAN_PERIODS | SCAN_COLON_SEPARATOR, "1990:4", "10 1990 : 1 4@6"},
        {d | SCAN_COLON_SEPARATOR, "1990:4", "18@6"},
        {d | SCAN_COLON_SEPARATOR, "12:5:2003", "11 12 5 2003@9"},
        {d | SCAN_SLASH_SEPARATOR, "12/5/2003", "11 12 5 2003@9"},
        {d | SCAN_SLASH_SEPARATOR, "12/5", "18@4"},
        {d | SCAN_SLASH_SEPARATOR, "12/x", "7 12@2"},
        {d | SCAN_SLASH_SEPARATOR, "12.5.2003", "9 12.5 1@4"},
        {d | SCAN_PERIODS | SCAN_COLON_SEPARATOR, ":5", "10 0 : 1 5@2"},
        {d, ":5", "12 0 5 0 0@2"},
        {d, "3.25", "9 3.25 2@4"},
        {d, ".5", "9 0.5 1@2"},
        {d, "7", "7 7@1"},
        {d, "32767", "7 32767@5"},
        {d, "32768", "8 32768@5"},
        {d, "40000", "8 40000@5"},
        {d, "2147483639", "8 2147483639@10"},
        {d, "2147483647", "9 2.14748e+09 0@10"},
        {d, "21474836470.25", "9 2.14748e+10 2@14"},
        {d, "21474836470Q", "18@11"},
        {d, "12.", "7 12@2"},
        {d, "\"ab c\" x", "5 \"@6"},
        {d, "'ab c", "6 '@5"},
        {d | SCAN_APOSTROPHE_DELIM, "'ab", "1 '@1"},
        {d, "+", "1 +@1"},
        {d, "*", "1 *@1"},
        {d | SCAN_WILDCARDS, "AB*", "14 AB*@3"},
        {d | SCAN_WILDCARDS, "A?:B.C*", "15 A?:B.C* 101@7"},
        {d, "A_B", "2 A@1"},
        {d | SCAN_EXTENDED_IDS, "A_B$", "2 A_B$@4"},
        {d | SCAN_EXTENDED_IDS, "_X", "2 _X@2"},
        {d | SCAN_BACKSLASH_PATHS, "C:\\DIR\\f.txt x", "4 C:\\DIR\\f.txt@12"},
        {d | SCAN_BACKSLASH_PATHS, "AB.CD", "4 AB.CD@5"},
        {d | SCAN_BACKSLASH_PATHS, "\\x.y", "4 \\x.y@4"},
        {d | SCAN_BACKSLASH_PATHS, "AB:CD", "3 AB:CD. 000@5"},
        {d | SCAN_BACKSLASH_PATHS | SCAN_WILDCARDS, "dir\\*.txt", "16 dir\\*.txt@9"},
        {d | SCAN_SLASH_PATHS, "/usr/lib.so", "4 /usr/lib.so@11"},
        {d | SCAN_SLASH_PATHS, "a\\b", "2 A@1"},
        {d, "\x01x", "18@1"},
        {d, "\xE9x", "18@1"},
        {d, "   ", "17@3"},
        {d, "", "17@0"},
    };
    for (const Case& c : cases) {
        // Names the flags and text in a failure message, since all rows share the one expectation
        // below.
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " text " << c.text);
        // Set for each row, because the previous row's flags are still in force.
        ScanConfig(c.flags);
        ScanToken token{};
        std::int32_t start = 0;
        std::int32_t position = 0;
        Scan(c.text, &start, &position, &token);
        EXPECT_EQ(Describe(token) + "@" + std::to_string(position), c.token);
    }
}

// A real's value is the double nearest to its digits (as strtod reads them), its decimals
// the digits after the point.
TEST_F(ScanTest, RealsReadAsTheNearestDoubleOfTheirDigits) {
    struct Case {
        std::string text;
        std::int32_t decimals;
    };
    // 9007199254740993 lies halfway between two doubles and must go to the even one,
    // 9007199254740992; the next row adds a tiny fraction, which tips it to 9007199254740994. The
    // last two rows lie outside the range of a double, one too small and one too large, and so
    // reach the scanner's strtod branch.
    std::vector<Case> cases = {
        {"57.213", 3},
        {"0.1", 1},
        {".3", 1},
        {"1.005", 3},
        {"9007199254740993", 0},
        {"9007199254740993.0000000000001", 13},
        {"0.30000000000000004440892098500626162", 35},
        {"3.14159265358979323846264338327950288", 35},
        {"123456789012345678901234567890.5", 1},
        {"21474836470.25", 2},
        {"0." + std::string(400, '0') + "1", 401},
        {std::string(400, '9'), 0},
    };
    // A fixed seed gives the same numbers on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> whole(0, 99999);
    std::uniform_int_distribution<int> thousandths(0, 999);
    // Adding 1000 and dropping the first digit pads the fraction to three places: 7 becomes 1007
    // and then "007".
    for (int i = 0; i < 20000; ++i)
        cases.push_back({std::to_string(whole(random)) + "." +
                             std::to_string(1000 + thousandths(random)).substr(1),
                         3});
    int differ = 0;
    for (const Case& c : cases) {
        ScanToken token{};
        std::int32_t start = 0;
        std::int32_t position = 0;
        Scan(c.text.c_str(), &start, &position, &token);
        // Stops the test at once, since the real field has no meaning for another kind.
        ASSERT_EQ(token.kind, SCAN_REAL) << c.text.substr(0, 40);
        EXPECT_EQ(token.real.decimals, c.decimals) << c.text.substr(0, 40);
        // The whole text must be one token; a number cut short would otherwise show just as a
        // wrong value.
        EXPECT_EQ(position, static_cast<std::int32_t>(c.text.size()));
        const double nearest = std::strtod(c.text.c_str(), nullptr);
        // Compares the bits, so a difference in the last place or in the sign of zero counts. The
        // counter rises just for a mismatch, and the first four are reported one by one so that a
        // general fault does not flood the log.
        if (std::memcmp(&token.real.value, &nearest, sizeof nearest) != 0 && ++differ < 5)
            ADD_FAILURE() << c.text.substr(0, 40) << " read as " << token.real.value;
    }
    // Catches the mismatches that were counted but not reported above.
    EXPECT_EQ(differ, 0);
}

TEST_F(ScanTest, StartIsTheFirstCharacterAfterWhiteSpace) {
    ScanToken token{};
    std::int32_t start = 0;
    std::int32_t position = 2;
    Scan("ab  cd", &start, &position, &token);
    // Two characters are already consumed and two blanks are skipped, so "c" is the fifth
    // character counted from 1, while the position after "cd" is 6.
    EXPECT_EQ(start, 5);
    EXPECT_EQ(position, 6);
    position = 99;  // beyond the text: the end
    Scan("ab", &start, &position, &token);
    EXPECT_EQ(token.kind, SCAN_TEXT_END);
    // A negative position is taken as 0, so the first token is read.
    position = -3;
    Scan("ab", &start, &position, &token);
    EXPECT_EQ(Describe(token), "2 AB");
}

// A bad character must not stop a reader that scans on to the end of the text.
TEST_F(ScanTest, ReadingOnPassesBadCharacters) {
    // Both control characters have no class and come out as one bad token apiece, each moving the
    // position by one. The blank before "b" is skipped, which takes the last position from 3 to 5.
    EXPECT_EQ(ScanAll("a\x02\x7F b"), (std::vector<std::string>{"2 A@1", "18@2", "18@3", "2 B@5"}));
    // Tokens need no white space between them: the period ends at "+" and the real at ";".
    EXPECT_EQ(ScanAll("x=1990Q4+3.5;"),
              (std::vector<std::string>{"2 X@1", "1 =@2", "10 1990 Q 1 4@8", "1 +@9", "9 3.5 1@12",
                                        "1 ;@13"}));
}

TEST_F(ScanTest, QuotedTextsAreFramedFromTheOpeningQuote) {
    ScanToken token{};
    std::int32_t start = 0;
    std::int32_t position = 0;
    Scan("  'ab' c", &start, &position, &token);
    EXPECT_EQ(token.kind, SCAN_QUOTED_CLOSED);
    // The start is at the opening quote, not at the text inside it, and the position is past the
    // closing quote.
    EXPECT_EQ(start, 3);
    EXPECT_EQ(position, 6);
}

TEST_F(ScanTest, ClosedContinuesAnOpenQuoteWithReversedKinds) {
    ScanToken token{};
    // The quote to look for is passed in through the token, as an earlier open quoted text would
    // have left it.
    token.character = '\'';
    std::int32_t start = 0;
    std::int32_t position = 0;
    ScanClosed("more text", &start, &position, &token);
    EXPECT_EQ(token.kind, SCAN_QUOTED_CLOSED);
    EXPECT_EQ(token.character, '\'');
    EXPECT_EQ(position, 9);
    // The token still holds the quote from the call above, so the same record continues. Starting
    // after two characters, the quote is the sixth character, which puts the position at 6.
    position = 2;
    ScanClosed("x end' y", &start, &position, &token);
    EXPECT_EQ(token.kind, SCAN_QUOTED_OPEN);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(position, 6);
}

TEST_F(ScanTest, WhiteFramesAWordOfAnyCharacters) {
    ScanToken token{};
    std::int32_t start = 0;
    std::int32_t position = 0;
    // The literal is split after \x01 because a hexadecimal escape would otherwise take the
    // following "c" as one more digit.
    ScanWhite(
        "  a+b'\x01"
        "c  d",
        &start, &position, &token);
    EXPECT_EQ(start, 3);
    // Quote, operator and control character do not end the word; the blank after "c" does.
    EXPECT_EQ(position, 8);
    EXPECT_STREQ(token.file,
                 "a+b'\x01"
                 "c");
    // The position carries over from the first call, so this one begins at the blanks before "d".
    ScanWhite(
        "  a+b'\x01"
        "c  d",
        &start, &position, &token);
    EXPECT_EQ(Describe(token), "4 d");
    // The same text with two blanks added: the position now stands after "d" and just white space
    // is left.
    ScanWhite(
        "  a+b'\x01"
        "c  d  ",
        &start, &position, &token);
    EXPECT_EQ(token.kind, SCAN_TEXT_END);
}

TEST_F(ScanTest, ConfigSetsTheFlagsAndGetConfigReadsThem) {
    std::uint16_t flags = 0;
    ScanGetConfig(&flags);
    EXPECT_EQ(flags, SCAN_DEFAULT_FLAGS);
    // The case flags are off here too, which is why the letters below stay in lower case.
    ScanConfig(SCAN_BACKSLASH_PATHS | SCAN_SLASH_PATHS);
    ScanGetConfig(&flags);
    EXPECT_EQ(flags, SCAN_BACKSLASH_PATHS | SCAN_SLASH_PATHS);
    // Backslash paths win; "/" stays a delimiter.
    EXPECT_EQ(ScanAll("a/b"), (std::vector<std::string>{"2 a@1", "1 /@2", "2 b@3"}));
    ScanConfig(SCAN_DEFAULT_FLAGS);  // and back: "." and "\" are delimiters again
    // Had either character kept its path class from the flags above, the two would have been read
    // as one file name.
    EXPECT_EQ(ScanAll("\\."), (std::vector<std::string>{"1 \\@1", "1 .@2"}));
}

}  // namespace
