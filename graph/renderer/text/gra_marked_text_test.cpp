// Marked-up texts: line breaks, sized fonts, entities, other tags and broken markup that stays
// as text; tags read one by one; plain texts cut at a separator.
#include "graph/renderer/text/gra_marked_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::graph {
namespace {

// Each line as its text, with "@size" when it carries a size.
std::vector<std::string> Describe(const GraTextLines& lines) {
    std::vector<std::string> out;
    for (const GraTextLine& line : lines) {
        std::string d(line.text.View());
        // The cast cuts off the fraction, so a size of 7.5 shows as "@7". Sizes of lines without
        // the flag are left out, since the parser may leave an old number there.
        if (line.sizeSet) d += "@" + std::to_string(static_cast<int>(line.size));
        out.push_back(d);
    }
    return out;
}

// Runs whole texts through the parser and compares the described lines, so text, line count and
// sizes are checked together.
TEST(GraMarkedText, LinesSizesEntitiesAndBrokenMarkup) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // Some rows show limits: a quoted size is no number and leaves the line unsized, and
    // upper-case FONT is dropped like an unknown tag. With size=x1 the start tag stays as text,
    // yet its end tag is well formed and vanishes.
    const Case cases[] = {
        {"Sales<br><font size=14>Total</font>", {"Sales", "Total@14"}},
        {"A &lt;b&gt; &amp; c", {"A <b> & c"}},
        {"&lt&gt&amp", {"<>&"}},
        {"<font size=\"14\">quoted</font>", {"quoted"}},
        {"a < b", {"a < b"}},
        {"<FONT size=9>caps</FONT>", {"caps"}},
        {"x<br>", {"x", ""}},
        {"", {""}},
        {"<font size=20>a<br>b</font><br>c", {"a@20", "b@20", "c"}},
        {"<font size=20><font size=30>a</font></font>", {"a@20"}},
        {"&nbsp;", {"&nbsp;"}},
        {"&", {"&"}},
        {"& x", {"& x"}},
        {"<br/>", {"<br/>"}},
        {"<font size=12 color=red>x", {"<font size=12 color=red>x"}},
        {"<b>bold</b>", {"bold"}},
        {"<br   >two<br >lines", {"", "two", "lines"}},
        {"<font size = 7.5 >s</font>", {"s@7"}},
        {"<font face=arial>f</font>", {"f"}},
        {"<font size=x1>w</font>", {"<font size=x1>w"}},
        {"<font size=12", {"<font size=12"}},
        {"<font size='3'", {"<font size='3'"}},
        {"<br", {"<br"}},
        {"<", {"<"}},
        {"</", {"</"}},
        {"</font>after", {"after"}},
        {"<font size=10>a</font>b<br>c", {"ab@10", "c"}},
    };
    for (const Case& c : cases) {
        // A new vector for each row, because the parser appends and would keep the lines of the
        // row before.
        GraTextLines lines;
        parseMarkedUpText(c.text, lines);
        EXPECT_EQ(Describe(lines), c.lines) << c.text;
    }
}

// Checks readTag alone, including the position it hands back, which the line tests see only
// indirectly.
TEST(GraMarkedText, TagTokens) {
    struct Case {
        const char* text;
        TagKind kind;
        const char* name;
        const char* attribute;
        TagValueKind value_kind;
        const char* value;
        std::size_t next;
    };
    // The last column is the index after the ">", blanks before it included: "<a b=cd >" has nine
    // characters and gives 9. Rejected tags give 1, just past the "<", with all fields empty, even
    // when the name and attribute had already been read.
    const Case cases[] = {
        {"<br>", TagKind::Start, "br", "", TagValueKind::None, "", 4},
        {"</font>x", TagKind::End, "font", "", TagValueKind::None, "", 7},
        {"<a b>", TagKind::Start, "a", "b", TagValueKind::NoValue, "", 5},
        {"<a b=12.5>", TagKind::Start, "a", "b", TagValueKind::Number, "12.5", 10},
        {"<a b=cd >", TagKind::Start, "a", "b", TagValueKind::Word, "cd", 9},
        {"<a b='c d'>", TagKind::Start, "a", "b", TagValueKind::Quoted, "c d", 11},
        {"<a b=\"c'\">", TagKind::Start, "a", "b", TagValueKind::Quoted, "c'", 10},
        {"<a b=>", TagKind::NotATag, "", "", TagValueKind::None, "", 1},
        {"<a b='c>", TagKind::NotATag, "", "", TagValueKind::None, "", 1},
        {"<a b='c'", TagKind::NotATag, "", "", TagValueKind::None, "", 1},
        {"<1>", TagKind::NotATag, "", "", TagValueKind::None, "", 1},
    };
    for (const Case& c : cases) {
        GraTagToken token;
        std::size_t next = 0;
        readTag(c.text, 0, token, next);
        EXPECT_EQ(token.kind, c.kind) << c.text;
        EXPECT_EQ(token.name, c.name) << c.text;
        EXPECT_EQ(token.attribute, c.attribute) << c.text;
        EXPECT_EQ(token.valueKind, c.value_kind) << c.text;
        EXPECT_EQ(token.value, c.value) << c.text;
        EXPECT_EQ(next, c.next) << c.text;
    }
    std::string result;
    std::size_t next = 0;
    // The "&" is at index 1, "amp" fills 2 to 4 and the semicolon is at 5, so reading goes on at
    // 6.
    readEntity("x&amp;y", 1, result, next);
    EXPECT_EQ(result, "&");
    EXPECT_EQ(next, 6u);
    // An unknown name yields only the "&" and goes on at 2, leaving "copy;" to be read as plain
    // text. The result is overwritten, not appended to.
    readEntity("x&copy;y", 1, result, next);
    EXPECT_EQ(result, "&");
    EXPECT_EQ(next, 2u);
}

TEST(GraMarkedText, AnyTextGivesLinesWithoutReadingPastIt) {
    // Texts made of markup characters, cut at every length: the readers stay inside the text
    // (checked by the sanitizers) and always give a line.
    const std::string alphabet = "<>&/=;'\" \tbrfontsizeltgamp1.9";
    // A fixed start value makes every run try the same texts, so a failure can be repeated. The
    // unsigned arithmetic below wraps around by definition.
    std::uint32_t state = 12345;
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        // Lengths run from 0 to 23; the first is 12345 % 24 = 9. Length 0 puts the empty text
        // among the inputs.
        const int length = static_cast<int>(state % 24);
        for (int i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            // The index comes from the upper bits, as the low bits of such a generator repeat in
            // short cycles.
            text += alphabet[(state >> 16) % alphabet.size()];
        }
        // This step is needed for length 0, where the inner loop does not run: without it the
        // state would stay the same and all later texts would be empty too.
        state = state * 1103515245u + 12345u;
        // A buffer of exactly the text's length: no terminator follows it.
        const std::vector<char> exact(text.begin(), text.end());
        GraTextLines lines;
        parseMarkedUpText(std::string_view(exact.data(), exact.size()), lines);
        // Holds for the empty text as well, since the parser always closes a last line.
        EXPECT_FALSE(lines.empty()) << text;
    }
}

TEST(GraMarkedText, PlainTextsSplitAtTheSeparator) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A text with n separators gives n + 1 lines: two line feeds alone give three empty lines, and
    // the empty text gives one.
    const Case cases[] = {
        {"one", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\n", {"one", ""}},
        {"\n\n", {"", "", ""}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        GraTextLines lines;
        splitTextLines(c.text, lines, '\n');
        // Describe would add an "@" to a line with a size, so this also checks that plain lines
        // carry none.
        EXPECT_EQ(Describe(lines), c.lines) << c.text;
    }
}

}  // namespace
}  // namespace quorin::graph
