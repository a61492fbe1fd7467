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

TEST_F(SecretMaskingTest, LinesWithoutALoginTextAreUnchanged) {
    const char* lines[] = {
        "",
        "SERIES X = 1;",
        "OPEN WORK AS W;",
        "PRINT 'LOGIN secret';",         // the word is inside a quoted text
        "OPEN <LOGINS 'x'> F;",          // longer than the option word
        "OPEN <XLOGIN 'x'> F;",          // LOGIN ends a longer word
        "OPEN <%L 'x'> F;",              // a longer name ending in L
        "OPEN <LOGON 'x'> F;",           // not an abbreviation of LOGIN
        "OPEN <LOGIN ^PW DRIVER X> F;",  // not a quoted text: nothing to hide
        "OPEN <LOGIN> F AS 'label';",    // the quoted text belongs to a later option
        "OPEN <DRIVER 'x'> F;",
        "SET OPEN LOGIN ~'x';",  // an escaped quote opens no text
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
