// The object selector's Find: mask checks, criteria from label keywords and update dates, the
// command text, and searches of a real bank with several types and versions.
#include "frontend/dialogs/common/object_selector.h"

#include "client/srv_dialog_words.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_test_util.h"

namespace quorin::frontend::dialogs {
namespace {

using testing::SessionTest;

// Checks the selector's logic in two stages. The first tests feed tables of input and expected
// output to functions that need no engine. SelectorEngineTest then connects a local session,
// creates series and a matrix in its bank and runs whole searches through FindObjects. The
// fixture's runner plays the part of the dialog ports' one and notes each command in sent_, which
// is how a test tells a refused search from one that reached the engine.
TEST(SelectorMask, BanksAndVersionsAreRefusedAndAnEmptyMaskSearchesAll) {
    struct mask_case {
        std::string mask;
        std::string status;
        std::string checked;
    };
    // A dot is taken for a version and a colon for a bank, whatever stands around them. Blanks at
    // the ends are dropped before anything else is decided, so three spaces count as an empty mask
    // and become "*".
    const std::vector<mask_case> cases = {
        {"GDP.A", "Version not allowed in mask", ""},
        {"MYBANK:GDP", "Bank not allowed in mask", ""},
        {"", "", "*"},
        {"   ", "", "*"},
        {" G* ", "", "G*"},
    };
    for (const mask_case& c : cases) {
        std::string checked;
        const SelectorRefusal refusal = CheckSelectorMask(c.mask, checked);
        EXPECT_EQ(refusal.status, c.status) << c.mask;
        // The checked mask has a meaning only when the mask is accepted, so a refused row compares
        // the focus field instead and its third value is not used.
        if (c.status.empty()) {
            EXPECT_EQ(checked, c.checked) << c.mask;
        } else {
            EXPECT_EQ(refusal.field, SelectorField::Mask);
        }
    }
}

TEST(SelectorCriteria, KeywordsAndDatesMakeAtMostFiveCriteria) {
    struct criteria_case {
        std::string keywords;
        std::string from;
        std::string to;
        std::string status;
        std::string criteria;
    };
    // In " gross , ,product " the blank middle piece is skipped and the others are trimmed, which
    // leaves two criteria. Dates count towards the limit too: four keywords and two dates make six
    // and are refused, while five keywords alone pass. Leading zeros go, so 2024-01-05 becomes
    // 2024:1:5, and the calendar is respected: 29 February is taken in 2024 and refused in 2023.
    const std::vector<criteria_case> cases = {
        {"", "", "", "", ""},
        {"price", "", "", "", "($Label >= 'price')"},
        {" gross , ,product ", "", "", "", "($Label >= 'gross') And ($Label >= 'product')"},
        {"Men's", "", "", "", "($Label >= 'Men~'s')"},
        {"", "2024-01-05", "", "", "($Date >= 2024:1:5)"},
        {"", "", "12/31/2025", "", "($Date <= 2025:12:31)"},
        {"wage", "2024-01-05", "2024-02-29", "",
         "($Label >= 'wage') And ($Date >= 2024:1:5) And ($Date <= 2024:2:29)"},
        {"a,b,c,d,e", "", "", "",
         "($Label >= 'a') And ($Label >= 'b') And ($Label >= 'c') And "
         "($Label >= 'd') And ($Label >= 'e')"},
        {"a,b,c,d,e,f", "", "", "Maximum number of search fields is 5", ""},
        {"a,b,c,d", "2024-01-01", "2024-12-31", "Maximum number of search fields is 5", ""},
        {"", "2023-02-29", "", "Update is not correct", ""},
        {"", "", "yesterday", "Update is not correct", ""},
    };
    for (const criteria_case& c : cases) {
        SelectorSearch search;
        search.keywords = c.keywords;
        search.updated_from = c.from;
        search.updated_to = c.to;
        // Starts with text in it, so the row without keywords and dates passes only if the
        // function empties the output itself.
        std::string criteria = "stale";
        const SelectorRefusal refusal = BuildSearchCriteria(search, criteria);
        EXPECT_EQ(refusal.status, c.status) << c.keywords << c.from << c.to;
        if (c.status.empty()) {
            EXPECT_EQ(criteria, c.criteria) << c.keywords << c.from << c.to;
        }
    }
}

TEST(SelectorCommand, OneTextDropsTheScratchListAndSearchesIntoIt) {
    SelectorSearch search;
    search.type_word = "Series";
    search.bank = "MYBANK";
    search.version = "A";
    // The deletion has to come first: otherwise a search that finds nothing could leave the names
    // of the previous one to be read back. The mask sits between bank and version, here
    // MYBANK:*.A.
    EXPECT_EQ(BuildFindCommand(search, "($Label >= 'price')", "*"),
              "Delete List Work:WQUORIN.Null; Search<Document No Bank No Version No Maximum 1500 "
              "Respect No Limit 1500> ($Label >= 'price') Series MYBANK:*.A Work:WQUORIN.Null;");
}

TEST(SelectorNames, TypeWordsAndReturnedNames) {
    struct kind_case {
        int kind;
        std::string open_on;
        std::string index_word;
    };
    // The last two rows show where the two functions part: 30 and 0 still open the selector on
    // Series, but put no type word into the index query.
    const std::vector<kind_case> kinds = {
        {2, "Series", "Series"},
        {4, "Matrix", "Matrix"},
        {6, "Model", "Model"},
        {8, "Equation", "Equation"},
        {10, "Metric", "Metric"},
        {12, "List", "List"},
        {14, "Procedure", "Procedure"},
        {16, "Function", "Function"},
        {28, "Structure", "Structure"},
        {30, "Series", ""},
        {0, "Series", ""},
    };
    for (const kind_case& k : kinds) {
        EXPECT_EQ(SelectorTypeWord(k.kind), k.open_on) << k.kind;
        EXPECT_EQ(IndexTypeWord(k.kind), k.index_word) << k.kind;
    }
    EXPECT_EQ(SelectorEntryName("GDP", "MYBANK", "A", true, true), "MYBANK:GDP.A");
    EXPECT_EQ(SelectorEntryName("GDP", "MYBANK", "A", false, true), "GDP.A");
    EXPECT_EQ(SelectorEntryName("GDP", "MYBANK", "A", true, false), "MYBANK:GDP");
    EXPECT_EQ(SelectorEntryName("GDP", "MYBANK", "A", false, false), "GDP");
    EXPECT_EQ(FoundStatus(3), "3 Objects found");
}

TEST(SelectorOk, ExtendedSelectionJoinsTheSelectedOrTakesTheFocusedEntry) {
    struct ok_case {
        std::string name;
        SelectorChoice choice;
        bool with_bank;
        bool with_version;
        std::string result;
    };
    const std::vector<std::string> three = {"GDP", "CPI", "GNP"};
    // The first two rows keep the focus on entry 0 although the second does not select it, which
    // shows that focus counts for nothing once an entry is selected. The last row has a focused
    // entry and still gives "", because falling back to the focus belongs to extended selection
    // alone.
    const std::vector<ok_case> cases = {
        {"bare names", {three, {true, true, false}, 0, false}, false, false, "GDP,CPI"},
        {"bank and version",
         {three, {false, true, true}, 0, false},
         true,
         true,
         "MYBANK:CPI.A,MYBANK:GNP.A"},
        {"nothing selected, one focused",
         {three, {false, false, false}, 2, false},
         false,
         true,
         "GNP.A"},
        {"nothing at all", {{}, {}, -1, false}, true, true, ""},
        {"single selection", {three, {false, true, false}, 0, true}, true, false, "MYBANK:CPI"},
        {"single, none selected", {three, {false, false, false}, 1, true}, false, false, ""},
    };
    for (const ok_case& c : cases)
        EXPECT_EQ(SelectorOkResult(c.choice, "MYBANK", "A", c.with_bank, c.with_version), c.result)
            << c.name;
}

TEST(SelectorOk, AnyKindCallerGetsTheChosenTypesPosition) {
    // The refused call comes with type index 7, so a bank scope of 8 afterwards would mean that
    // the request was changed despite the empty result.
    SelectorRequest any{30, 0, 6, "", ""};
    EXPECT_FALSE(CompleteSelectorRequest(any, "", 7));
    EXPECT_EQ(any.bank_scope, 0);
    // The two ends of the nine type words, and Series at 7.
    for (int index : {0, 7, 8}) {
        SelectorRequest request{30, 0, 6, "", ""};
        EXPECT_TRUE(CompleteSelectorRequest(request, "GDP", index));
        EXPECT_EQ(request.bank_scope, index + 1);  // Equation 1 ... Structure 9
        EXPECT_EQ(request.result, "GDP");
    }
    // For a fixed kind the bank scope stays what the caller put in: type index 2 would have made
    // it 3 here.
    SelectorRequest lists{12, 1, 14, "", ""};
    EXPECT_TRUE(CompleteSelectorRequest(lists, "WORK:L.A", 2));
    EXPECT_EQ(lists.bank_scope, 1);
}

TEST(SelectorVersions, TheEnginesCurrentVersionIsSelectedElseTheFirst) {
    const std::vector<std::string> versions = {"A", "NEWV", "B"};
    // The third call names a version that is in the list but says the question failed, so the
    // match at 1 is ignored and 0 comes back. An empty list gives -1 even with an answer, as there
    // is no entry to select.
    EXPECT_EQ(CurrentVersionIndex(versions, "NEWV", true), 1);
    EXPECT_EQ(CurrentVersionIndex(versions, "newv", true), 0);  // exact comparison
    EXPECT_EQ(CurrentVersionIndex(versions, "NEWV", false), 0);
    EXPECT_EQ(CurrentVersionIndex(versions, "C", true), 0);
    EXPECT_EQ(CurrentVersionIndex({}, "A", true), -1);
}

class SelectorEngineTest : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A fatal failure in the base class only returns from its own SetUp, so without this check
        // the connection would be tried on a fixture that is not ready.
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
        run_ = [this](const std::string& command, int flags, bool& failed) {
            // Noted before ApplyDialogWords, so sent_ holds the text as the selector built it.
            sent_.push_back(command);
            std::string text = client::ApplyDialogWords(command);
            std::int16_t mode = 0;
            std::string out = ExecuteCommand(session_, text, flags, mode);
            failed = mode != 0;
            return out;
        };
    }
    void Run(const std::string& command) {
        // Starts as true, so a runner that forgot to report would count as a failure. The
        // assertion below leaves only Run, not the test that called it.
        bool failed = true;
        const std::string out = run_(command, 0, failed);
        ASSERT_FALSE(failed) << command << ": " << out;
    }
    SelectorFound Find(SelectorSearch search, SelectorRefusal& refusal) {
        return FindObjects(session_, run_, search, refusal);
    }

    CommandRunner run_;
    std::vector<std::string> sent_;
};

TEST_F(SelectorEngineTest, FindSearchesTheBankByTypeVersionMaskLabelAndDate) {
    Run("SERIES GDP LABEL 'Gross domestic product' = 1, 2, 3;");
    Run("SERIES GNP LABEL 'Gross national product' = 4, 5, 6;");
    Run("SERIES WAGES LABEL 'Men~'s wages' = 1;");
    // Puts GDP under a second version, which lets the "other version" row find GDP and nothing
    // else.
    Run("COPY GDP AS *.NEWV;");
    Run("MATRIX MX 'Gross matrix' = [1, 2];");
    std::int16_t count = 0, preselect = 0, status = 0;
    // The rows below have the bank name written into them, so it is confirmed before they run.
    const std::string bank = ServerEnumItem(session_, 0, count, preselect, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(bank, "WORK");

    struct find_case {
        std::string name;
        SelectorSearch search;
        std::string refused;  // nothing is sent then
        std::string status;
        std::vector<std::string> names;
    };
    // Order matters for "nothing found": the row before it leaves GDP and GNP in the scratch list,
    // and they must be gone. "gross" matches "Gross", so case does not count in labels.
    // "gross,national" drops GDP, whose label has only the first word, because criteria are joined
    // by And.
    const std::vector<find_case> cases = {
        {"every series", {"Series", "WORK", "A", "", "", "", ""}, "", "", {"GDP", "GNP", "WAGES"}},
        {"mask", {"Series", "WORK", "A", "G*", "", "", ""}, "", "", {"GDP", "GNP"}},
        // The previous list must not survive a search that finds nothing.
        {"nothing found", {"Series", "WORK", "A", "NOPE*", "", "", ""}, "", "No objects found", {}},
        {"label keyword", {"Series", "WORK", "A", "*", "gross", "", ""}, "", "", {"GDP", "GNP"}},
        {"keyword with an apostrophe",
         {"Series", "WORK", "A", "*", "Men's", "", ""},
         "",
         "",
         {"WAGES"}},
        {"two keywords", {"Series", "WORK", "A", "*", "gross,national", "", ""}, "", "", {"GNP"}},
        {"other version", {"Series", "WORK", "NEWV", "*", "", "", ""}, "", "", {"GDP"}},
        {"other type", {"Matrix", "WORK", "NULL", "*", "gross", "", ""}, "", "", {"MX"}},
        {"updated since",
         {"Series", "WORK", "A", "G*", "", "2000-01-01", ""},
         "",
         "",
         {"GDP", "GNP"}},
        {"updated before",
         {"Series", "WORK", "A", "G*", "", "", "1/1/2000"},
         "",
         "No objects found",
         {}},
        {"version in mask",
         {"Series", "WORK", "A", "GDP.A", "", "", ""},
         "Version not allowed in mask",
         "",
         {}},
        {"bank in mask",
         {"Series", "WORK", "A", "WORK:GDP", "", "", ""},
         "Bank not allowed in mask",
         "",
         {}},
        {"six criteria",
         {"Series", "WORK", "A", "*", "a,b,c,d,e,f", "", ""},
         "Maximum number of search fields is 5",
         "",
         {}},
    };
    for (const find_case& c : cases) {
        // Forgets the setup commands and those of the previous row, so the counts below belong to
        // this search alone.
        sent_.clear();
        SelectorRefusal refusal;
        const SelectorFound found = Find(c.search, refusal);
        EXPECT_EQ(refusal.status, c.refused) << c.name;
        if (!c.refused.empty()) {
            EXPECT_TRUE(sent_.empty()) << c.name;
            continue;
        }
        // Deleting and searching travel as one text, hence one call of the runner even when
        // nothing is found.
        EXPECT_EQ(sent_.size(), 1u) << c.name;
        EXPECT_EQ(found.status, c.status) << c.name;
        EXPECT_EQ(found.names, c.names) << c.name;
    }
}

}  // namespace
}  // namespace quorin::frontend::dialogs
