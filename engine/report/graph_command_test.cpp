// The graph request text: its items, and the delimiter of a text that holds a double quote,
// which must never occur in the text it encloses.
#include "report/graph_command.h"

#include <gtest/gtest.h>

#include <string>

namespace quorin {
namespace {

// Checks the request text without a client or scanner, by building items on a fresh graph_request
// and comparing the whole string, blanks included. The later tests feed TextDelimiter and Quoted
// with texts that hold nearly all byte values, to reach the fallbacks behind the usual delimiters.
TEST(GraphRequestTest, EveryItemEndsWithOneBlank) {
    graph_request r;
    r.Keyword("SCREEN");
    r.ClassValues("1;0;0;5;");
    r.Keyword("USING");
    r.FileName("MY.GRA");
    r.Keyword("ROTATE");
    r.Integer(1);
    r.Keyword("DISPLAY");
    r.YesNo(false);
    r.Keyword("TITLE");
    r.Quoted("Exports, 1999");
    EXPECT_EQ(r.Text(), "SCREEN 1;0;0;5 USING MY.GRA ROTATE 1 DISPLAY NO TITLE \"Exports, 1999\" ");
}

TEST(GraphRequestTest, RealsTakeTenColumnsWithThreeDecimals) {
    struct real_case {
        double value;
        std::string text;
    };
    // The closing blank is not part of the ten columns, so the expected strings are eleven
    // characters long.
    const real_case cases[] = {
        {0.5, "     0.500 "},  {0.0, "     0.000 "},   {1.0, "     1.000 "},
        {0.01, "     0.010 "}, {100.0, "   100.000 "}, {0.12345, "     0.123 "},
    };
    for (const real_case& c : cases) {
        graph_request r;
        r.Real(c.value);
        EXPECT_EQ(r.Text(), c.text) << c.value;
    }
}

TEST(GraphRequestTest, ATextIsEnclosedByACharacterItLacks) {
    struct text_case {
        std::string text;
        std::string item;
    };
    // The last text uses up the usual delimiters, so the search goes on from byte 33. Bytes 33 to
    // 39 are in the text as well, and 40, the opening parenthesis, is the first one free.
    const text_case cases[] = {
        {"plain", "\"plain\" "},
        {"", "\"\" "},
        {"it's", "\"it's\" "},
        {"He said \"no\"", "'He said \"no\"' "},
        {"both \" and '", "|both \" and '| "},
        {"\"'|/#!~%&+=@$`^*?:", "(\"'|/#!~%&+=@$`^*?:( "},
    };
    for (const text_case& c : cases) {
        graph_request r;
        r.Quoted(c.text);
        EXPECT_EQ(r.Text(), c.item) << c.text;
    }
}

TEST(GraphRequestTest, TheDelimiterIsNeitherInTheTextNorWhiteSpaceNorTheEnd) {
    // Byte 200 is left out of the text and is not a usual delimiter, so the fallback search has to
    // find it.
    std::string text;
    for (int b = 1; b < 256; ++b)
        if (b != 200) text += static_cast<char>(b);
    EXPECT_EQ(TextDelimiter(text), static_cast<char>(200));
    std::string every;
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    EXPECT_EQ(TextDelimiter(every), 0);
    std::string only_blanks_left;
    for (int b = 1; b < 256; ++b)
        if (b != ' ' && b != '\t') only_blanks_left += static_cast<char>(b);
    EXPECT_EQ(TextDelimiter(only_blanks_left), 0);
}

TEST(GraphRequestTest, ATextHoldingEveryByteLosesItsDoubleQuotes) {
    std::string every;
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    graph_request r;
    r.Quoted(every);
    const std::string& item = r.Text();
    ASSERT_GE(item.size(), 3u);
    EXPECT_EQ(item.front(), '"');
    EXPECT_EQ(item.substr(item.size() - 2), "\" ");
    // The item is 258 bytes long: 255 of text, two delimiters and a blank. Taking size - 3 bytes
    // from position 1 leaves just the enclosed text.
    EXPECT_EQ(item.substr(1, item.size() - 3).find('"'), std::string::npos);
}

}  // namespace
}  // namespace quorin
