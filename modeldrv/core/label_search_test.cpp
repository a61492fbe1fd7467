// The label search's texts and flow over a scripted engine: the command texts byte for byte as
// the dialog composes them, before the client word table.
#include "modeldrv/core/label_search.h"

#include <gtest/gtest.h>

#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::RecordingPresenter;
using testing::ScriptedEngine;

// Checks the label search on two levels. The LabelSearchTexts tests call the composing and parsing
// functions directly and compare whole strings. The LabelSearchFlow tests run load, search, index
// text and list saving on a scripted engine: replies and refusals are planted first, then the sent
// commands, the message boxes and the dialog state are examined. That state carries over from one
// call to the next within a test, so the order of steps there is part of what is tested.
TEST(LabelSearchTexts, CommandTextsOfTheDialogsChoices) {
    struct case_type {
        const char* what;
        std::array<std::string, 5> keywords;
        std::vector<search_row_type> rows;
        std::string version;
        bool all_banks;
        std::vector<std::string> banks;
        const char* expected;
    };
    // The blank and the angle brackets belong to the block, since SearchCommand puts it straight
    // after the word "Search".
    const std::string block = " <" + SearchOptionBlock(true) + ">";
    // In the first case the empty box drops out and " product " is trimmed, so two conditions
    // remain around one "And". With no keywords the blanks on both sides of the empty condition
    // stay. Version "Q" is appended to each chosen bank, or to a bare "*" when none is chosen. In
    // the last case "~" goes before ', " and #, while ; < > and the byte \xe9 pass unchanged.
    const case_type cases[] = {
        {"boxes 1 and 3 in box order",
         {"gross", "", " product ", "", ""},
         {},
         "",
         true,
         {},
         "Search <Data Document No Bank Version Maximum 100 Respect No> ($label > 'gross') And "
         "($label > 'product') Series *.* SEARCH.NULL;"},
        {"no keywords leave two blanks",
         {"", " ", "", "", ""},
         {},
         "",
         true,
         {},
         "Search <Data Document No Bank Version Maximum 100 Respect No>  Series *.* "
         "SEARCH.NULL;"},
        {"chosen banks at a version",
         {"wage", "", "", "", ""},
         {},
         "Q",
         false,
         {"MYSIM", "QSAMPLE"},
         "Search <Data Document No Bank Version Maximum 100 Respect No> ($label > 'wage') Series "
         "MYSIM:*.Q,QSAMPLE:*.Q SEARCH.NULL;"},
        {"no bank chosen is every bank",
         {"wage", "", "", "", ""},
         {},
         "Q",
         false,
         {},
         "Search <Data Document No Bank Version Maximum 100 Respect No> ($label > 'wage') Series "
         "*.Q SEARCH.NULL;"},
        {"within the results whatever the banks say",
         {"wage", "", "", "", ""},
         {{"mysim", "w", "q"}, {"qsample", "wr", "q"}},
         "A",
         false,
         {"OTHER"},
         "Search <Data Document No Bank Version Maximum 100 Respect No> ($label > 'wage') Series "
         "mysim:w.q,qsample:wr.q SEARCH.NULL;"},
        {"quotes and the reader's characters reach the engine as typed",
         {"Moody's", "say \"hi\"; #x", "a<b>c", "caf\xe9", ""},
         {},
         "",
         true,
         {},
         "Search <Data Document No Bank Version Maximum 100 Respect No> ($label > 'Moody~'s') "
         "And ($label > 'say ~\"hi~\"; ~#x') And ($label > 'a<b>c') And ($label > 'caf\xe9') "
         "Series *.* SEARCH.NULL;"},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SearchCommand(block, KeywordCondition(c.keywords), "Series",
                                SearchScope(c.rows, c.version, c.all_banks, c.banks)),
                  c.expected);
    }
    EXPECT_EQ(SearchOptionBlock(false), "Data No Document Bank Version Maximum 100 Respect No");
}

TEST(LabelSearchTexts, StoredOptionsAndTheirSetCommand) {
    struct case_type {
        const char* stored;
        bool data, bank, version;
        const char* command;
    };
    // Fields are taken by position: in "0;1;1;0;250" the third turns the bank on, while the second
    // and fifth have no effect on the command. Any number but 0 is on, so "-1;0;2;3" sets all
    // three options.
    const case_type cases[] = {
        {"", true, false, false, "Set Search Data Bank No Version No;"},
        {"0;1;1;0;250", false, true, false, "Set Search Data No Bank Version No;"},
        {"1;0;0;1;", true, false, true, "Set Search Data Bank No Version;"},
        {"-1;0;2;3", true, true, true, "Set Search Data Bank Version;"},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.stored);
        const search_options_type options = ParseSearchOptions(c.stored);
        EXPECT_EQ(options.search_data, c.data);
        EXPECT_EQ(options.list_bank, c.bank);
        EXPECT_EQ(options.list_version, c.version);
        EXPECT_EQ(SaveSearchOptionsCommand(options), c.command);
    }
}

TEST(LabelSearchTexts, ReplyRowsChosenNamesAndTheListCommand) {
    // The blanks around the middle item do not matter; it names no object, so it counts in `items`
    // but gives no row: 3 items, 2 rows.
    const search_reply_type reply = ParseSearchReply("MYSIM:CP.Q, bad.item:x ,QSAMPLE:W.Q");
    EXPECT_EQ(reply.items, 3);
    ASSERT_EQ(reply.rows.size(), 2u);
    EXPECT_EQ(reply.rows[0].FullName(), "mysim:cp.q");
    EXPECT_EQ(reply.rows[1].FullName(), "qsample:w.q");

    // An empty choice means every row, not none. In the next call {1} is the second row, as the
    // numbers start at 0.
    EXPECT_EQ(ChosenSearchNames(reply.rows, {}, false, false), "cp,w");
    EXPECT_EQ(ChosenSearchNames(reply.rows, {1}, true, true), "qsample:w.q");
    EXPECT_EQ(ChosenSearchNames(reply.rows, {0, 1}, true, false), "mysim:cp,qsample:w");

    EXPECT_EQ(SearchListCommand("FOUND", "", "cp,w"), "LIST FOUND  = cp,w;");
    EXPECT_EQ(SearchListCommand("FOUND", "Moody's list", "cp"), "LIST FOUND 'Moody~'s list' = cp;");
    // A label that already begins with a single or double quote is sent as it stands, neither
    // wrapped again nor escaped. The label above begins with a letter, so it is wrapped and its
    // inner quote gets a "~".
    EXPECT_EQ(SearchListCommand("FOUND", "'as typed'", "cp"), "LIST FOUND 'as typed' = cp;");
    EXPECT_EQ(SearchListCommand("FOUND", "\"as typed\"", "cp"), "LIST FOUND \"as typed\" = cp;");

    EXPECT_EQ(SearchIdleStatusText(), "Search Banks, Maximum 100 Objects");
    EXPECT_EQ(SearchResultStatusText(1), "Search Results, 1 Object");
    EXPECT_EQ(SearchResultStatusText(2), "Search Results, 2 Objects");
}

// Each test gets a fresh fixture, so planted replies and state never pass from one test to
// another.
class LabelSearchFlow : public ::testing::Test {
  protected:
    LabelSearchFlow() {
        engine_.globals["#BASEBANK"] = "QSAMPLE";
        engine_.globals["#MODFREQ"] = "Q";
        // The banks are not in alphabetical order and "Q" occurs in all three, so the load test
        // can tell engine order from sorted order and notice a version listed twice.
        engine_.items[0] = "WORK,QSAMPLE,MYSIM";
        engine_.bank_names["0 WORK "] = "A";
        engine_.bank_names["0 QSAMPLE "] = "Q,A";
        engine_.bank_names["0 MYSIM "] = "Q";
    }
    // Counts back from the newest command, 0 being the last one sent. With too few commands the
    // index is out of range, also when the subtraction wraps on an empty list, and at() throws
    // instead of reading outside the vector.
    std::string Sent(std::size_t back = 0) const {
        return engine_.sent.at(engine_.sent.size() - 1 - back);
    }
    ScriptedEngine engine_;
    RecordingPresenter presenter_;
    label_search_state_type state_;
    frontend::CommandOptionSlots slots_;
};

TEST_F(LabelSearchFlow, LoadReadsTheOptionsBanksAndVersions) {
    // Must be planted before the load, which reads the stored options while it resets the state.
    engine_.option_settings["Search"] = "0;1;1;1;100";
    LoadLabelSearch(engine_, state_);
    EXPECT_EQ(state_.base_bank, "QSAMPLE");
    EXPECT_EQ(state_.model_frequency, "Q");
    EXPECT_FALSE(state_.options.search_data);
    EXPECT_TRUE(state_.options.list_bank);
    EXPECT_TRUE(state_.options.list_version);
    EXPECT_EQ(state_.banks, (std::vector<std::string>{"WORK", "QSAMPLE", "MYSIM"}));
    EXPECT_EQ(state_.versions, (std::vector<std::string>{"A", "Q"}));
    EXPECT_TRUE(state_.rows.empty());
}

TEST_F(LabelSearchFlow, SearchReadsRowsThenSearchesWithinThem) {
    LoadLabelSearch(engine_, state_);
    // Set after the load, because the reset inside it turns Save Options off.
    state_.save_options = true;
    slots_.slot[0] = "Quarterly";
    search_request_type request;
    request.keywords = {"wage", "", "", "", ""};
    // The reply is planted by hand before the run, which reads this list once the search command
    // has been sent.
    engine_.lists["SEARCH.NULL"] = "QSAMPLE:W.Q,QSAMPLE:WR.Q";
    ASSERT_TRUE(RunLabelSearch(engine_, presenter_, state_, request, slots_));
    ASSERT_EQ(engine_.sent.size(), 2u);
    // The options go out before the search, and the slot's "Quarterly" appears in the search block
    // only, not in the Set command.
    EXPECT_EQ(engine_.sent[0], "Set Search Data Bank No Version No;");
    EXPECT_EQ(engine_.sent[1],
              "Search <Quarterly Data Document No Bank Version Maximum 100 Respect No> ($label > "
              "'wage') Series *.* SEARCH.NULL;");
    EXPECT_FALSE(state_.save_options);
    ASSERT_EQ(state_.rows.size(), 2u);
    EXPECT_TRUE(presenter_.boxes.empty());

    std::string text;
    // The key is the lower-cased full name of the row. The backslash in the engine's text becomes
    // a line break and the letters become capitals.
    engine_.index_texts["qsample:wr.q"] = "wr\\real wage";
    EXPECT_TRUE(SearchRowIndexText(engine_, state_, 2, text));
    EXPECT_EQ(text, "WR\r\nREAL WAGE");
    EXPECT_FALSE(SearchRowIndexText(engine_, state_, 2, text));  // already shown
    EXPECT_FALSE(SearchRowIndexText(engine_, state_, 3, text));
    EXPECT_TRUE(SearchRowIndexText(engine_, state_, 1, text));  // none: the object's name
    EXPECT_EQ(text, "QSAMPLE:W.Q");

    // The second search narrows the rows; the banks and version chosen do not count.
    request.keywords = {"", "", "real", "", ""};
    request.all_banks = false;
    request.banks = {"WORK"};
    engine_.lists["SEARCH.NULL"] = "QSAMPLE:WR.Q";
    ASSERT_TRUE(RunLabelSearch(engine_, presenter_, state_, request, slots_));
    // Save Options went off with the first search: the options are not stored again.
    EXPECT_EQ(engine_.sent.size(), 3u);
    EXPECT_EQ(Sent(),
              "Search <Quarterly Data Document No Bank Version Maximum 100 Respect No> ($label > "
              "'real') Series qsample:w.q,qsample:wr.q SEARCH.NULL;");
    ASSERT_EQ(state_.rows.size(), 1u);
    // New results forget the shown row. Row 1 was the last one shown, and without this its index
    // text would be refused as already shown although the row now holds another object.
    EXPECT_EQ(state_.shown_row, 0);
}

TEST_F(LabelSearchFlow, FailuresShowTheirMessageAndKeepTheRows) {
    LoadLabelSearch(engine_, state_);
    state_.rows = {{"qsample", "w", "q"}};
    state_.save_options = true;
    // A planted refusal works by the exact command text, so these strings must follow any change
    // in how the commands are composed.
    engine_.failing.insert("Set Search Data Bank No Version No;");
    const std::string search =
        "Search <Data Document No Bank Version Maximum 100 Respect No> ($label > 'x') Series "
        "qsample:w.q SEARCH.NULL;";
    engine_.failing.insert(search);
    search_request_type request;
    request.keywords = {"x", "", "", "", ""};
    // A refused Set command does not stop the search: both commands are tried and each refusal
    // brings its own box, in that order.
    EXPECT_FALSE(RunLabelSearch(engine_, presenter_, state_, request, slots_));
    ASSERT_EQ(presenter_.boxes.size(), 2u);
    EXPECT_EQ(presenter_.boxes[0].text, "Could not Set Search Options.");
    EXPECT_EQ(presenter_.boxes[0].title, LabelSearchTitle);
    EXPECT_EQ(presenter_.boxes[1].text, "Search command failed.");
    EXPECT_TRUE(state_.save_options);  // still asked for
    EXPECT_EQ(state_.rows.size(), 1u);

    engine_.failing.clear();
    state_.save_options = false;
    // No list to read, an empty or "null" list.
    EXPECT_FALSE(RunLabelSearch(engine_, presenter_, state_, request, slots_));
    EXPECT_EQ(presenter_.boxes.back().text, "Could not retrieve Search results.");
    // The word "null" is recognised in either case and with blanks around it. All three replies
    // mean no match, which leaves the earlier rows in place.
    for (const char* reply : {"", "NULL", " null "}) {
        engine_.lists["SEARCH.NULL"] = reply;
        EXPECT_FALSE(RunLabelSearch(engine_, presenter_, state_, request, slots_));
        EXPECT_EQ(presenter_.boxes.back().text, "No matching objects found by Search.");
    }
    EXPECT_EQ(state_.rows.size(), 1u);

    // An item that names no object is reported; the others stay.
    engine_.lists["SEARCH.NULL"] = "QSAMPLE:W.Q,NOBANK";
    // Emptied so that the single box counted below can only come from this run.
    presenter_.boxes.clear();
    EXPECT_TRUE(RunLabelSearch(engine_, presenter_, state_, request, slots_));
    ASSERT_EQ(presenter_.boxes.size(), 1u);
    EXPECT_EQ(presenter_.boxes[0].text, "Could not retrieve Search results.");
    EXPECT_EQ(state_.rows.size(), 1u);
    // Here the list has an item but no item gives a row. Unlike an empty reply, this replaces the
    // old rows with nothing, and the search returns false.
    engine_.lists["SEARCH.NULL"] = "NOBANK.Q";
    EXPECT_FALSE(RunLabelSearch(engine_, presenter_, state_, request, slots_));
    EXPECT_TRUE(state_.rows.empty());
}

TEST_F(LabelSearchFlow, SaveListSendsTheChosenRowsAsTheBoxesSay) {
    LoadLabelSearch(engine_, state_);
    // The load has left no rows, so saving stops before a command is composed.
    EXPECT_FALSE(SaveSearchList(engine_, presenter_, state_, {}));
    EXPECT_EQ(presenter_.boxes.back().text, "There are no objects to save.");
    EXPECT_TRUE(engine_.sent.empty());

    state_.rows = {{"qsample", "w", "q"}, {"qsample", "wr", "q"}};
    state_.list_name = "FOUND";
    // The bank and version options of the search also decide how names are written into the list:
    // bank on and version off gives "qsample:w".
    state_.options.list_bank = true;
    EXPECT_TRUE(SaveSearchList(engine_, presenter_, state_, {}));
    EXPECT_EQ(Sent(), "LIST FOUND  = qsample:w,qsample:wr;");
    EXPECT_EQ(presenter_.boxes.back().text, "List FOUND saved.");

    state_.list_label = "Wages";
    state_.options.list_bank = false;
    state_.options.list_version = true;
    // This also checks the command text: the refusal takes effect only if the label is quoted and
    // the one chosen row is written with its version and without its bank.
    engine_.failing.insert("LIST FOUND 'Wages' = wr.q;");
    EXPECT_FALSE(SaveSearchList(engine_, presenter_, state_, {1}));
    EXPECT_EQ(presenter_.boxes.back().text, "List command failed.");
}

}  // namespace
}  // namespace quorin::modeldrv
