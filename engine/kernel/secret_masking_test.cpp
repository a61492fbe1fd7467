#include "kernel/secret_masking.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/engine_base.h"

namespace quorin {
namespace {

class SecretMaskingTest : public ::testing::Test {
  protected:
    void SetUp() override { InitCharTables(); }
};

struct masking_case {
    const char* line;
    const char* shown;
};

TEST_F(SecretMaskingTest, LoginTextsAreMaskedToTheSameLength) {
    const masking_case cases[] = {
        {"OPEN <EXTERNAL LOGIN 'sa/secret' DRIVER X> F AS B;",
         "OPEN <EXTERNAL LOGIN '*********' DRIVER X> F AS B;"},
        {"OPEN <E L 'sa/secret' D X> F AS B;", "OPEN <E L '*********' D X> F AS B;"},
        {"open <ext logi=\"sa/secret\"> f;", "open <ext logi=\"*********\"> f;"},
        {"OPEN <LOGIN'pw'> F;", "OPEN <LOGIN'**'> F;"},
        {"OPEN <LoG  =  'pw'> F;", "OPEN <LoG  =  '**'> F;"},
        {"OPEN <LOGIN\t'pw'> F;", "OPEN <LOGIN\t'**'> F;"},
        {"SET OPEN LOGIN 'sa/secret';", "SET OPEN LOGIN '*********';"},
        {"SET OPEN LO 'a';SET OPEN LOGIN \"b\";", "SET OPEN LO '*';SET OPEN LOGIN \"*\";"},
        // The escaped quote belongs to the password; the text ends at the unescaped one.
        {"OPEN <LOGIN 'it~'s~~' DRIVER X> F;", "OPEN <LOGIN '*******' DRIVER X> F;"},
        {"OPEN <LOGIN \"a'b\"> F;", "OPEN <LOGIN \"***\"> F;"},
        // Left open, the text runs to the end of the line.
        {"OPEN <LOGIN 'sa/secret", "OPEN <LOGIN '*********"},
        {"OPEN <LOGIN 'sa/sec~", "OPEN <LOGIN '*******"},
        {"OPEN <LOGIN ''> F;", "OPEN <LOGIN ''> F;"},
    };
    for (const masking_case& c : cases) {
        const std::string shown = MaskSecrets(c.line);
        EXPECT_EQ(shown, c.shown) << c.line;
        EXPECT_EQ(shown.size(), std::string(c.line).size()) << c.line;
    }
}

TEST_F(SecretMaskingTest, UnquotedLoginValuesAreMaskedUpToABracketSemicolonOrBlank) {
    const masking_case cases[] = {
        {"OPEN <EXTERNAL LOGIN=sa/secret DRIVER X> DB;",
         "OPEN <EXTERNAL LOGIN=********* DRIVER X> DB;"},
        {"OPEN <E LOGIN=sa/secret> DB;", "OPEN <E LOGIN=*********> DB;"},
        {"SET OPEN LOGIN sa/secret;", "SET OPEN LOGIN *********;"},
        {"OPEN <E L sa/secret D X> DB;", "OPEN <E L ********* D X> DB;"},
        {"OPEN <lo  =  pw> F;", "OPEN <lo  =  **> F;"},
        {"OPEN <LOGIN=pw\tDRIVER X> F;", "OPEN <LOGIN=**\tDRIVER X> F;"},
        {"OPEN <LOGIN ^PW DRIVER X> F;", "OPEN <LOGIN *** DRIVER X> F;"},
        // An escaped quote opens no text: it is part of the value.
        {"SET OPEN LOGIN ~'x';", "SET OPEN LOGIN ****;"},
        // At the end of the line the value runs to the end.
        {"OPEN <LOGIN=sa/secret", "OPEN <LOGIN=*********"},
        // A quote inside the value does not end it early.
        {"OPEN <LOGIN=sa'x DRIVER Y> F AS 'L';", "OPEN <LOGIN=**** DRIVER Y> F AS 'L';"},
        {"OPEN <LOGIN=a> F; OPEN <LOGIN=b> G;", "OPEN <LOGIN=*> F; OPEN <LOGIN=*> G;"},
        {"set open l=pw;", "set open l=**;"},
        {"OPEN <E> F; SET OPEN LO pw;", "OPEN <E> F; SET OPEN LO **;"},
        // The block was opened on the line before (a command going on in an OBEY file).
        {"LOGIN=sa/secret DRIVER X> DB;", "LOGIN=********* DRIVER X> DB;"},
        {"  EXTERNAL L pw>DB;", "  EXTERNAL L **>DB;"},
    };
    for (const masking_case& c : cases) {
        const std::string shown = MaskSecrets(c.line);
        EXPECT_EQ(shown, c.shown) << c.line;
        EXPECT_EQ(shown.size(), std::string(c.line).size()) << c.line;
    }
}

TEST_F(SecretMaskingTest, HostLinkPasswordsAndAccessKeysAreMasked) {
    const masking_case cases[] = {
        {"LINK <PASSWORD 'hostpw'> HOSTBANK;", "LINK <PASSWORD '******'> HOSTBANK;"},
        {"link <pass=hostpw> HOSTBANK;", "link <pass=******> HOSTBANK;"},
        {"UNLINK <READ 'r1' WRITE=w2 MANAGE m3> HB;", "UNLINK <READ '**' WRITE=** MANAGE **> HB;"},
        {"UNL <R 'r1'> HB;", "UNL <R '**'> HB;"},
        {"SET LINK PASSWORD 'pw';", "SET LINK PASSWORD '**';"},
        {"SET UNLINK MANAGE key;", "SET UNLINK MANAGE ***;"},
        {"LINK <P 'a'> X; UNLINK <W 'b'> X;", "LINK <P '*'> X; UNLINK <W '*'> X;"},
        // The bank list takes its options without brackets.
        {"LINK PRICES AS PR PASSWORD KEY123;", "LINK PRICES AS PR PASSWORD ******;"},
        {"link prices pass=key123, rates p 'k2';", "link prices pass=******, rates p '**';"},
        {"LINK 'PRICES.BNK' P KEY123;", "LINK 'PRICES.BNK' P ******;"},
        {"LINK <DRIVER X> PRICES PASSWORD KEY123;", "LINK <DRIVER X> PRICES PASSWORD ******;"},
        {"UNLINK HB READ r1 WRITE=w2 MANAGE m3;", "UNLINK HB READ ** WRITE=** MANAGE **;"},
        // A value that could be the password's word hides the value after it as well.
        {"LINK PRICES AS P PASSWORD KEY123;", "LINK PRICES AS P ******** ******;"},
        {"UNLINK HB READ M WRITE w2;", "UNLINK HB READ * ***** **;"},
    };
    for (const masking_case& c : cases) {
        EXPECT_EQ(MaskSecrets(c.line), c.shown) << c.line;
    }
    // The words are secrets of those commands only.
    for (const char* line : {"OPEN <READ 'x'> F;", "SET OPEN PASSWORD 'x';",
                             "LINK <DRIVER 'x'> HB; OPEN <PASSWORD 'y'> F;", "LIST <P 'x'> L;",
                             // The first word of an entry is a file or bank name.
                             "LINK P AS X;", "LINK A, P AS X;", "UNLINK R, W;"}) {
        EXPECT_EQ(MaskSecrets(line), line) << line;
    }
}

TEST_F(SecretMaskingTest, LinesWithoutALoginTextAreUnchanged) {
    const char* lines[] = {
        "",
        "SERIES X = 1;",
        "OPEN WORK AS W;",
        "PRINT 'LOGIN secret';",       // the word is inside a quoted text
        "OPEN <LOGINS 'x'> F;",        // longer than the option word
        "OPEN <XLOGIN 'x'> F;",        // LOGIN ends a longer word
        "OPEN <%L 'x'> F;",            // a longer name ending in L
        "OPEN <LOGON 'x'> F;",         // not an abbreviation of LOGIN
        "OPEN <LOGIN> F AS 'label';",  // the quoted text belongs to a later option
        "OPEN <DRIVER 'x'> F;",
        "OPEN <LOGIN;> F;",        // no value at all
        "SERIES Y = LOG(X) + 1;",  // a function name that LOGIN begins with
        "SERIES Y = X + L;",       // a name at the end of the command
    };
    for (const char* line : lines) {
        EXPECT_EQ(MaskSecrets(line), line) << line;
    }
}

TEST_F(SecretMaskingTest, QuotedTextsBeforeAndAfterTheLoginStay) {
    EXPECT_EQ(MaskSecrets("TELL 'LOGIN \"x\"'; OPEN <LOGIN 'pw'> F AS 'L \"y\"';"),
              "TELL 'LOGIN \"x\"'; OPEN <LOGIN '**'> F AS 'L \"y\"';");
}

}  // namespace
}  // namespace quorin
