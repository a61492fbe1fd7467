/*
 * Checks the script tokenizer, the streaming pattern matcher and two small host-conversation
 * helpers against fixed tables. Two local helpers turn stateful calls into plain values: one walks
 * a line with a moving position until the end token, the other feeds a text to a matcher one
 * character at a time. The expected values therefore pin down token cutting, number limits and the
 * matcher's fallback after a false start.
 */
#include "server/host_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/engine_base.h"
#include "server/host_link.h"

namespace quorin {
namespace {

// The end token is listed too, so an empty line still gives one entry.
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    std::size_t position = 0;
    for (;;) {
        const script_token t = ScanScriptToken(line, position);
        // Indexed by the token kind, so the order must follow ScriptTokenKind.
        static const char* kinds[] = {"word", "label", "number", "string", "end", "other"};
        std::string shown = std::string(kinds[t.kind]) + ":" + t.text;
        if (t.kind == ScriptNumber) shown += std::to_string(t.number) + (t.too_large ? "!" : "");
        out.push_back(shown);
        if (t.kind == ScriptEnd) return out;
    }
}

TEST(ScriptTokens, KindsOfALine) {
    struct token_case {
        std::string line;
        std::vector<std::string> tokens;
    };
    // A hyphen directly before a letter makes a label, as in S-F1, while one before a blank stays
    // a character of its own.
    const token_case cases[] = {
        {"  waitfor \"login:\" CR", {"word:WAITFOR", "string:login:", "word:CR", "end:"}},
        {"IFFAIL GOTO -retry", {"word:IFFAIL", "word:GOTO", "label:RETRY", "end:"}},
        {"ErrDetection auto", {"word:ERRDETEC", "word:AUTO", "end:"}},
        {"PAUSE 250", {"word:PAUSE", "number:250", "end:"}},
        {"PAUSE 2147483647", {"word:PAUSE", "number:2147483647", "end:"}},
        {"PAUSE 2147483648", {"word:PAUSE", "number:2147483647!", "end:"}},
        {"PAUSE 99999999999999999999999", {"word:PAUSE", "number:2147483647!", "end:"}},
        {"TYPE 'abc", {"word:TYPE", "string:abc", "end:"}},
        {"PRESS S-F1", {"word:PRESS", "word:S", "label:F1", "end:"}},
        {"= - 7x", {"other:=", "other:-", "number:7", "word:X", "end:"}},
        {"", {"end:"}},
    };
    for (const token_case& c : cases)
        EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

TEST(ScriptTokens, StringsAreCutAt80Characters) {
    const std::string line = "TYPE \"" + std::string(100, 'x') + "\" CR";
    const std::vector<std::string> tokens = Tokens(line);
    // The closing quote is still found past the cut, or CR would not be the third token.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1], "string:" + std::string(80, 'x'));
    EXPECT_EQ(tokens[2], "word:CR");
}

// Where in the text the pattern is first seen, or -1.
int FirstMatch(const std::string& pattern, const std::string& text) {
    ScriptMatcher matcher(pattern);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (matcher.Take(text[i])) return static_cast<int>(i);
    // A hit gives the index of the match's last character: "abab" in "aabababx" gives 4.
    return -1;
}

TEST(ScriptMatcher, FindsThePatternAcrossFalseStarts) {
    struct match_case {
        std::string pattern;
        std::string text;
        int end;
    };
    // In "abcabcabd" the sixth character breaks "abcabd" after five matches; falling back to "ab"
    // lets the match end at 8.
    const match_case cases[] = {
        {"login:", "\r\nQUORIN HOST\r\nlogin: ", 20},
        {"abab", "aabababx", 4},
        {"aab", "aaab", 3},
        {"abcabd", "abcabcabd", 8},
        {"ENTER", "ENTE", -1},
        {"x", "yyy", -1},
    };
    for (const match_case& c : cases)
        EXPECT_EQ(FirstMatch(c.pattern, c.text), c.end) << c.pattern;
    ScriptMatcher matcher("aab");
    EXPECT_EQ(matcher.Needed(), 3u);
    matcher.Take('a');
    matcher.Take('a');
    EXPECT_EQ(matcher.Needed(), 1u);
    matcher.Take('a');  // "aa" still stands
    EXPECT_EQ(matcher.Needed(), 1u);
}

TEST(HostConversation, CapabilitySlotsAndVersionCode) {
    EXPECT_EQ(CapabilityIndex('O'), 0);
    EXPECT_EQ(CapabilityIndex('C'), 1);
    EXPECT_EQ(CapabilityIndex('X'), 9);
    EXPECT_EQ(CapabilityIndex('F'), 10);
    // The code is computed from the product's version field, which the units' start fills.
    InitProductIdentity();
    // '/' is 47 and 'A' is 65, so the last term is -18 and the sum 222982.
    EXPECT_EQ(EngineVersionCode(), 200000 + 20000 + 3000 + 0 + ('/' - 'A'));  // "2.30/(..."
}

}  // namespace
}  // namespace quorin
