/*
 * Checks the scrambler from its parts to the whole: first the two alphabets, then the key built
 * from a user name, then the stored form and the way back. The tables hold edge cases such as
 * empty names, lone brackets and bytes outside ASCII.
 */
#include "lite/password_scrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace lite {
namespace {

TEST(PasswordScrambler, AlphabetsHoldEachLetterAndDigitOnce) {
    // Equal sorted strings make the cipher a permutation of PlainAlphabet. Without that, two
    // characters could share one substitute and a password could not be read back.
    for (const std::string_view alphabet : {PlainAlphabet, CipherAlphabet}) {
        std::string sorted(alphabet);
        std::sort(sorted.begin(), sorted.end());
        std::string expected(PlainAlphabet);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    }
}

TEST(PasswordScrambler, KeyIsTheCipherRotatedToTheLastLetterOrDigit) {
    struct Case {
        const char* user;
        char first;  // '\0': the cipher alphabet unchanged
    };
    const Case cases[] = {
        {"", '\0'},      {"-- ..", '\0'}, {"anna", 'a'}, {"ANNA", 'a'},
        {"jones7", '7'}, {"7jones", 's'}, {"x_!", 'x'},  {"\xE9t\xE9", 't'},
    };
    for (const Case& c : cases) {
        const std::string key = BuildKeyAlphabet(CipherAlphabet, c.user);
        ASSERT_EQ(key.size(), CipherAlphabet.size()) << c.user;
        if (c.first == '\0') {
            EXPECT_EQ(key, CipherAlphabet) << c.user;
            // '\0' only marks the case; it is no character to look for in the alphabet.
            continue;
        }
        EXPECT_EQ(key.front(), c.first) << c.user;
        const std::size_t p = CipherAlphabet.find(c.first);
        // The whole key is compared, not only its front: for "jones7" it starts at position 1 of
        // the cipher, and the "q" before it moves to the end.
        EXPECT_EQ(key,
                  std::string(CipherAlphabet.substr(p)) + std::string(CipherAlphabet.substr(0, p)))
            << c.user;
    }
}

TEST(PasswordScrambler, StoredFormsAndPlainValues) {
    struct Case {
        const char* stored;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"", "smith", ""},              // an empty password is stored empty
        {"[]", "smith", ""},            // ... and an empty stored form reads empty
        {"secret", "smith", "secret"},  // typed plainly into a file: used as it stands
        {"[", "smith", "["},            // a lone bracket is no stored form
        {"]", "smith", "]"},
        {"[abc", "smith", "[abc"},
        {"abc]", "smith", "abc]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnprotectPassword(c.stored, c.user), c.password) << c.stored;
    }
    EXPECT_EQ(ProtectPassword("", "smith"), "");
    const std::string once = ProtectPassword("pw", "smith");
    ASSERT_EQ(once.front(), '[');
    ASSERT_EQ(once.back(), ']');
    // A value already in stored form is wrapped again, not recognised.
    const std::string twice = ProtectPassword(once, "smith");
    // The brackets are outside the 62 characters, so the inner "[" passes through unchanged behind
    // the new outer one.
    EXPECT_EQ(twice.substr(0, 2), "[[");
    // Reading removes one pair of brackets only, which gives back the first stored form and not
    // "pw".
    EXPECT_EQ(UnprotectPassword(twice, "smith"), once);
}

TEST(PasswordScrambler, RoundTripsEveryByteForUsersOfEveryKind) {
    std::string every;
    // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
    for (int b = 1; b < 256; ++b)
        every += static_cast<char>(b);
    // The zero byte is added last; it must survive too, since the strings carry their length.
    every += '\0';
    for (const char* user : {"", "smith", "SMITH", "user42", "4711", "--", "a.b@c"}) {
        const std::string stored = ProtectPassword(every, user);
        EXPECT_NE(stored.substr(1, stored.size() - 2), every) << user;
        EXPECT_EQ(UnprotectPassword(stored, user), every) << user;
        // Blanks and punctuation pass through unchanged.
        EXPECT_EQ(ProtectPassword(" !?,", user), "[ !?,]") << user;
    }
}

// "jones" and "hans" both end in "s" and so share a key, as do "ab9" and "9"; "jonet" ends in "t"
// and gets another.
TEST(PasswordScrambler, UsersWithTheSameLastLetterOrDigitScrambleAlike) {
    const std::string password = "Tr0ub4dor";
    EXPECT_EQ(ProtectPassword(password, "jones"), ProtectPassword(password, "hans"));
    EXPECT_EQ(ProtectPassword(password, "jones"), ProtectPassword(password, "JONES"));
    EXPECT_EQ(ProtectPassword(password, "ab9"), ProtectPassword(password, "9"));
    EXPECT_NE(ProtectPassword(password, "jones"), ProtectPassword(password, "jonet"));
    // Read back under another user name, the text is a different one.
    EXPECT_NE(UnprotectPassword(ProtectPassword(password, "jones"), "jonet"), password);
}

}  // namespace
}  // namespace lite
