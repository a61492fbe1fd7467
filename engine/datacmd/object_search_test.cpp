// SEARCH through whole engine sessions: the names and patterns it visits, the condition's
// grammar, the lists it fills (read back by the independent fixture reader).
#include "datacmd/object_search.h"

#include <gtest/gtest.h>

#include <string>

#include "datacmd/document_test_util.h"

namespace quorin {
namespace {

// Runs complete command texts in a session and checks two results, the printed messages and the
// list the command stored, which List reads back by name and version. Most cases append searches
// to one shared text of series and documents. The work bank outlives a run, so the looping tests
// delete its file before each case, while one test counts on an object left by the run before it.
class SearchSession : public fixture::DocumentSessionTest {
  protected:
    static std::string List(const std::string& name, const std::string& version = "NULL") {
        return Stored(name, 12, version).list;
    }
};

// Four of the five series have a label and two have a document; ZED has neither. The expected
// results rest on this: with DATA NO, GDP is found through its document but ZED is reported as
// NODOC.
const char* const Documented =
    "SERIES GDP LABEL 'GDP at market prices' = 1, 2, 3;\n"
    "SERIES GNP LABEL 'gnp' = 1;\nSERIES CPI LABEL 'prices' = 1;\n"
    "SERIES AAAB LABEL 'AAAB' = 1;\nSERIES ZED = 1;\n"
    "STRUCTURE SERIES SOURCE 'Source' 30 A, DECIMALS 'Decimals' 3 I;\n"
    "DOCUMENT SERIES GDP, GNP (SOURCE='OECD', DECIMALS=2);\n";

TEST_F(SearchSession, DialogFormFillsItsList) {
    const std::string out =
        Run(std::string(Documented) +
            "Search <Data Document No Bank Version Maximum 250 Respect No> ($CAPTION > 'gdp') "
            "Series *.* SEARCH.NULL;\n");
    // The label is 'GDP at market prices', so 'gdp' matches only because Respect No ignores case.
    // All five series are examined and one is selected.
    EXPECT_EQ(List("SEARCH", "NULL"), "WORK:GDP.A") << out;
    EXPECT_NE(out.find("SEARCH: 5"), std::string::npos) << out;
    EXPECT_NE(out.find("SELECT: 1"), std::string::npos) << out;
}

TEST_F(SearchSession, ListsLimitsAndCounts) {
    struct Case {
        const char* command;
        const char* list;
        const char* messages;  // keys expected in the output, in order
    };
    // RESPECT is on by default, so case counts in these conditions: 'g' occurs in 'gnp' but not in
    // 'GDP at market prices', and the AND case selects GNP alone although both have DECIMALS 2. A
    // range includes both of its ends, and a search that finds nothing still stores a list,
    // "null".
    const Case cases[] = {
        {"SEARCH * L 'all';", "AAAB,CPI,GDP,GNP,ZED", "SEARCH: 5"},
        {"SEARCH CPI - GNP L;", "CPI,GDP,GNP", "SEARCH: 3"},
        {"SEARCH NOPE* L;", "null", "SEARCH: 0|CANTFIND: NOPE*"},
        {"SEARCH <LIMIT 2> * L;", "AAAB,CPI", "SEARCH: 2|LIMIT1"},
        {"SET DATABANK LIMIT 3;\nSEARCH * L;", "AAAB,CPI,GDP", "SEARCH: 3|LIMIT2"},
        {"SEARCH ($CAPTION > 'AAB') * L;", "AAAB", "SEARCH: 5|SELECT: 1"},
        {"SEARCH (DECIMALS = 2) AND ($CAPTION > 'g') * L;", "GNP", "SELECT: 1"},
        {"SEARCH (DECIMALS = 2) OR ($CAPTION > 'p') * L;", "CPI,GDP,GNP", "SELECT: 3"},
        {"SEARCH GDP, ZED, NOPE L;", "GDP,ZED", "SEARCH: 2|CANTFIND: SERIES   NOPE"},
        {"SEARCH <DATA NO> GDP, ZED L;", "GDP", "SEARCH: 1|NODOC: DOCUMENT   ZED"},
        {"SEARCH <DATA NO DOCUMENT NO> GDP, ZED L;", "GDP,ZED", "SEARCH: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove("WORK.BNK");
        const std::string out = Run(std::string(Documented) + c.command + "\n");
        EXPECT_EQ(List("L"), c.list) << out;
        std::size_t at = 0;
        std::string messages = c.messages;
        // Each search starts where the previous message was found, which enforces their order.
        // After the last message start becomes size + 1, and the loop ends.
        for (std::size_t start = 0; start <= messages.size();) {
            std::size_t bar = messages.find('|', start);
            if (bar == std::string::npos) bar = messages.size();
            const std::string message = messages.substr(start, bar - start);
            at = out.find(message, at);
            EXPECT_NE(at, std::string::npos) << message << "\n" << out;
            if (at == std::string::npos) break;
            start = bar + 1;
        }
    }
}

TEST_F(SearchSession, ConditionGrammarAndResolutionErrors) {
    struct Case {
        const char* condition;
        const char* key;
    };
    // DECIMALS is declared 3 wide, so the four digits of 1234 give BADLEN, while 40000 is refused
    // for its value first. The last case is stopped at its sixth comparison, before A is looked up
    // as a field.
    const Case cases[] = {
        {"(SOURCE 'x')", "BADEXP"},
        {"(SOURCE = 'x'", "RPAREN"},
        {"(SOURCE = 'x') AND SOURCE", "LPAREN"},
        {"(SOURCE = (", "NOCLASS"},
        {"(SOURCE = -'x')", "NOCLASS"},
        {"(SOURCE = 1)", "BADCLASS"},
        {"(DECIMALS = 1.5)", "BADCLASS"},
        {"(DECIMALS = 1234)", "BADLEN"},
        {"(DECIMALS = 40000)", "BADVALUE"},
        {"($LABEL > 'word')", "NOMATCH"},
        {"($PER1 = X)", "NOCLASS"},
        {"($FREQUENCY = 4)", "NOCLASS"},
        {"(A=1) AND (A=1) AND (A=1) AND (A=1) AND (A=1) OR (A=1)", "MAXCOMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        std::filesystem::remove("WORK.BNK");
        const std::string out = Run(std::string(Documented) + "SEARCH " + c.condition + " * L;\n");
        EXPECT_NE(out.find(std::string(" ** ") + c.key), std::string::npos) << out;
        EXPECT_FALSE(Stored("L", 12, "NULL").found) << out;
    }
}

TEST_F(SearchSession, ExactNameWithDocumentsNeedsAStructure) {
    // No structure for LIST objects: an exact name with DOCUMENT on is NOSTRUCT, even
    // without a document; DOCUMENT NO avoids it.
    std::string out = Run("SERIES X = 1;\nINDEX <SELECT=M> *;\nSEARCH LIST M L;\n");
    EXPECT_NE(out.find(" ** NOSTRUCT: WORK"), std::string::npos) << out;
    EXPECT_FALSE(Stored("L", 12, "NULL").found);
    // M is still in the work bank from the run above, because the bank file is not removed in
    // between.
    out = Run("SEARCH <DOCUMENT NO> LIST M L;\n");
    EXPECT_EQ(List("L"), "M") << out;
}

TEST_F(SearchSession, ObjectAndDocumentAreOneItem) {
    const std::string out = Run(std::string(Documented) + "SEARCH G* L;\nSEARCH GDP L2;\n");
    EXPECT_EQ(List("L"), "GDP,GNP") << out;
    // GDP and GNP each have data and a document; counted apart they would give 4.
    EXPECT_NE(out.find("SEARCH: 2"), std::string::npos) << out;
    EXPECT_EQ(List("L2"), "GDP") << out;
    EXPECT_NE(out.find("SEARCH: 1"), std::string::npos) << out;
}

}  // namespace
}  // namespace quorin
