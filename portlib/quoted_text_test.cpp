#include "portlib/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorin::portlib {
namespace {

TEST(QuotedText, EveryCharacterTheReaderActsOnGetsATildeUnlessItTrailsALeadByte) {
    const struct {
        int code_page;
        std::string text;
        std::string escaped;
    } cases[] = {
        {1252, "plain; text, with $ : % \\", "plain; text, with $ : % \\"},
        {1252, "it's \"quoted\"", "it~'s ~\"quoted~\""},
        {1252, "!#~^|", "~!~#~~~^~|"},
        {1252, "\xFC\xFD\xFE\xFF", "~\xFC~\xFD~\xFE\xFF"},
        // A byte that leads a two-byte character protects the byte after it, and only there.
        {1252, "\x81|", "\x81~|"},
        {932, "\x81|", "\x81|"},
        {932, "\xA0|", "\xA0~|"},
        {936, "\xFE\"a\"", "~\xFE\"a~\""},
        {0, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeQuotedText(c.text, c.code_page), c.escaped)
            << c.code_page << " " << c.text;
}

}  // namespace
}  // namespace quorin::portlib
