// The texts of the index, search, export and import dialogs against their exact forms.
#include "frontend/dialogs/reports/report_texts.h"

#include <gtest/gtest.h>

#include "client/srv_dialog_words.h"

namespace quorin::frontend::dialogs {
namespace {

using Names = std::vector<std::string>;

// Pins the composed texts to their exact characters, since blanks, word order and quoting are all
// part of what is handed on. The tests call the functions directly with plain values and need no
// fixture; several run through a table of cases whose input is printed on failure. One check also
// passes a search command through the client's word table, tying the wording used here to the word
// the engine gets. Cases cover empty boxes and values that a format ignores as well as ordinary
// input.
TEST(IndexTexts, NamesFollowBanksVersionAndType) {
    struct names_case {
        const char* what;
        bool version_type;
        const char* version;
        bool all;
        Names selected;
        const char* names;
    };
    // The full bank list shows up only in the case of versions of all banks; in the others the
    // names come from the selection or the pattern.
    const Names banks = {"WORK", "A", "B"};
    // The version "V2" in the third case must have no effect, because version mode lists banks
    // without a pattern. The last two cases differ only in mode: no bank chosen gives "*.*" or an
    // empty text.
    const names_case cases[] = {
        {"all banks, all versions", false, "", true, {}, "*.*"},
        {"all banks, one version", false, "V2", true, {}, "*.V2"},
        {"versions of all banks", true, "V2", true, {}, "WORK,A,B"},
        {"two banks, one version", false, "V2", false, {"A", "B"}, "A:*.V2,B:*.V2"},
        {"versions of two banks", true, "", false, {"A", "B"}, "A,B"},
        {"no bank chosen", false, "", false, {}, "*.*"},
        {"no bank chosen, versions", true, "", false, {}, ""},
    };
    for (const names_case& c : cases)
        EXPECT_EQ(IndexNamesText(c.version_type, c.version, c.all, banks, c.selected), c.names)
            << c.what;
}

TEST(IndexTexts, ListTokensLeaveOutEmptyAndNullNames) {
    IndexLists lists;
    EXPECT_EQ(IndexListTokens(lists), "");
    // Five slots, one per key: "NULL" and "" drop out, while the lower case "null" in the fourth
    // slot is an ordinary name and comes out under MISSING=.
    lists.names = {"sel", "NULL", "", "null", "all"};
    // The first token shows no leading blank although each is added with one. With FILE in front,
    // SELECT= keeps its blank.
    EXPECT_EQ(IndexListTokens(lists), "SELECT=sel MISSING=null ALL=all");
    lists.files = true;
    EXPECT_EQ(IndexListTokens(lists), "FILE SELECT=sel MISSING=null ALL=all");
}

TEST(IndexTexts, ArgumentsEndWithTheListAndItsQuotedLabel) {
    EXPECT_EQ(IndexArguments("Series", "*.*", "gdplist", "GDP series"),
              " Series *.* gdplist 'GDP series'");
    EXPECT_EQ(IndexArguments("", "*.*", "gdplist", ""), " *.* gdplist");
    // With no list the label has nothing to belong to and must disappear.
    EXPECT_EQ(IndexArguments("Version", "WORK,A", "", "ignored"), " Version WORK,A");
    // A quote in the label reaches the engine as typed.
    EXPECT_EQ(IndexArguments("List", "", "l", "Men's"), " List l 'Men~'s'");
    // Plain string order puts "A2" between "A" and "B", and the duplicates vanish although they
    // were not neighbours in the input.
    EXPECT_EQ(MergeVersions({"B", "A", "B", "A2", "A"}), (Names{"A", "A2", "B"}));
}

TEST(SearchTexts, CriteriaInBoxOrderAndTheEngineWord) {
    // Empty boxes between filled ones leave no stray " And ", and the blanks around "a" are
    // trimmed before quoting.
    EXPECT_EQ(SearchCriteria({"", " a ", "", "b", ""}), "($label > 'a') And ($label > 'b')");
    EXPECT_EQ(SearchCriteria({"", "", "", "", ""}), "");
    // The client's word table gives the engine its own word for the label.
    EXPECT_EQ(client::ApplyDialogWords("Search ($label > 'a') Series *.* SEARCH.NULL;"),
              "Search ($CAPTION > 'a') Series *.* SEARCH.NULL;");
    // The 250 comes from SearchRows, so changing that constant changes these texts and the idle
    // status checked further down.
    EXPECT_EQ(SearchOptionText(true), "Data Document No Bank Version Maximum 250 Respect No");
    EXPECT_EQ(SearchOptionText(false), "Data No Document Bank Version Maximum 250 Respect No");
    // Bank is off here and Version in the next check, which shows "No" landing behind its own word
    // in the middle and at the end.
    EXPECT_EQ(SearchSetCommand(true, false, true), "Set Search Data Bank No Version;");
    EXPECT_EQ(SearchSetCommand(false, true, false), "Set Search Data No Bank Version No;");
}

TEST(SearchTexts, NamePatternsComeFromTheResultOnceThereIsOne) {
    EXPECT_EQ(SearchNamePatterns({}, "", true, {}), "*.*");
    // No bank chosen behaves like all banks: the pattern has no bank prefix.
    EXPECT_EQ(SearchNamePatterns({}, "V2", false, {}), "*.V2");
    EXPECT_EQ(SearchNamePatterns({}, "", false, {"A", "B"}), "A:*.*,B:*.*");
    const std::vector<SearchRow> result = {{"WORK", "GDP", "A"}, {"B", "X", "V2"}};
    // Version "V9" and bank "A" are given on purpose: neither may appear once there is a result.
    EXPECT_EQ(SearchNamePatterns(result, "V9", false, {"A"}), "WORK:GDP.A,B:X.V2");
}

TEST(SearchTexts, MembersSplitAtTheirFirstColonAndDot) {
    struct member_case {
        const char* member;
        bool split;
        const char* bank;
        const char* name;
        const char* version;
    };
    // Each element names its type because the loop deduces the type of the braced list from its
    // elements. "B:X.V.2" checks that only the first dot splits; "A.B:C" has both marks but in the
    // wrong order.
    for (const member_case& c :
         {member_case{"WORK:GDP.A", true, "WORK", "GDP", "A"},
          member_case{"B:X.V.2", true, "B", "X", "V.2"}, member_case{"GDP.A", false, "", "", ""},
          member_case{"WORK:GDP", false, "", "", ""}, member_case{"A.B:C", false, "", "", ""}}) {
        SearchRow row;
        EXPECT_EQ(SplitSearchMember(c.member, row), c.split) << c.member;
        // The parts are compared only after a successful split; for a refused member the return
        // value is the whole check.
        if (!c.split) continue;
        EXPECT_EQ(row.bank, c.bank);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.version, c.version);
    }
}

TEST(SearchTexts, StatusIndexEntryAndListNames) {
    EXPECT_EQ(SearchIdleStatus(), "Search Banks, Maximum 250 Objects");
    EXPECT_EQ(SearchResultStatus(1), "Search Results, 1 Object");
    EXPECT_EQ(SearchResultStatus(2), "Search Results, 2 Objects");
    // Only the backslash is replaced: the blank after it survives at the start of the new line.
    EXPECT_EQ(SearchIndexText("series gdp\\ annual"), "SERIES GDP\r\n ANNUAL");
    const SearchRow row{"WORK", "GDP", "A"};
    EXPECT_EQ(SearchListName(row, true, true), "WORK:GDP.A");
    EXPECT_EQ(SearchListName(row, false, true), "GDP.A");
    EXPECT_EQ(SearchListName(row, true, false), "WORK:GDP");
    EXPECT_EQ(CopyListText({"A", "B"}, true), "A,B");
    // The last name has its line break too, unlike the comma form above, which ends without a
    // separator.
    EXPECT_EQ(CopyListText({"A", "B"}, false), "A\r\nB\r\n");
    EXPECT_EQ(SaveListCommand("found", "Gross things", {"GDP", "GNP"}),
              "LIST found 'Gross things' = GDP,GNP;");
    // Labels that already begin with a single or double quote must not be quoted again.
    EXPECT_EQ(SaveListCommand("found", "'typed'", {"GDP"}), "LIST found 'typed' = GDP;");
    EXPECT_EQ(SaveListCommand("found", "\"typed\"", {"GDP"}), "LIST found \"typed\" = GDP;");
}

TEST(TransferTexts, ExportAndImportOptionTexts) {
    ExportChoice prn;
    prn.format = "PRN";
    // The defaults: dates across gives plain "Rows", and the two switches that are off are still
    // written, each with "No".
    EXPECT_EQ(ExportOptionText(prn), "Format=PRN Rows Nodate No Noname No");
    prn.names_across = true;
    prn.tabs = true;
    prn.no_date = true;
    // Set although PRN takes no missing value; the expected text shows it being ignored.
    prn.missing = "-99";
    EXPECT_EQ(ExportOptionText(prn), "Format=PRN Tabs Rows No Nodate Noname No");
    ExportChoice tsd;
    tsd.format = "TSD";
    // The reverse case: Tabs belongs to PRN alone and is dropped for TSD, while the missing value
    // now appears.
    tsd.tabs = true;
    tsd.missing = "1.0E+15";
    EXPECT_EQ(ExportOptionText(tsd), "Format=TSD Rows Nodate No Noname No Missing=1.0E+15");
    // Without a format the text still has its full shape, with nothing after "Format=".
    ExportChoice none;
    EXPECT_EQ(ExportOptionText(none), "Format= Rows Nodate No Noname No");

    ImportChoice in;
    in.format = "PRN";
    EXPECT_EQ(ImportOptionText(in), "PRN Nodate No");
    in.format = "TSD";
    // TSD has no Nodate switch on import, so this choice leaves no trace in the text.
    in.no_dates = true;
    in.missing = "-1";
    EXPECT_EQ(ImportOptionText(in), "TSD Missing=-1");
    // no_dates and missing are still set from the step before, and XOF must ignore both.
    in.format = "XOF";
    EXPECT_EQ(ImportOptionText(in), "XOF");

    EXPECT_EQ(ExportFileName("XNC", "out"), "out.XNC");
    EXPECT_EQ(ExportFileName("XNC", "out.txt"), "out.txt");
    EXPECT_EQ(ExportFileName("PRN", "out"), "out");
    // The dot in the folder "a.b" must not be taken for an extension, whereas "out.txt" above
    // keeps its own.
    EXPECT_EQ(ExportFileName("XNC", "/tmp/a.b/out"), "/tmp/a.b/out.XNC");
    EXPECT_EQ(FormatFilter("PRN"), "PRN Files (*.PRN)|*.PRN|All files (*.*)|*.*");
    // ROWS puts the dates along the rows: the setting 1 is "Dates Across".
    EXPECT_FALSE(NamesAcrossFromSetting(1));
    EXPECT_TRUE(NamesAcrossFromSetting(0));
}

TEST(ReportTexts, TabulateWriteAndTell) {
    TabulateChoice tab{"CPI_", "US,UK", "A,B", "Prices", "", "1990", "gdpdef"};
    // The heading comes before the table's name and the other options after the columns; the empty
    // footnote leaves no double blank.
    EXPECT_EQ(TabulateArguments(tab),
              " Heading='Prices' CPI_ US,UK By A,B Basedate 1990 Deflator gdpdef");
    // Every member is replaced, so the base date and deflator of the first case cannot leak into
    // this one. The apostrophe in the footnote comes out as ~' inside the quotes.
    tab = {"CPI_", "US", "A", "", "Men's note", "", ""};
    EXPECT_EQ(TabulateArguments(tab), " CPI_ US By A Footnote='Men~'s note'");

    struct clause_case {
        const char* text;
        const char* clause;
    };
    // Covers blank text, text without parentheses, text with both, and text with only one of the
    // two, which gets the other added.
    for (const clause_case& c :
         {clause_case{"", ""}, clause_case{"  ", ""}, clause_case{"x > 0", " (x > 0)"},
          clause_case{" (x > 0) ", " (x > 0)"}, clause_case{"(a", " (a)"},
          clause_case{"a)", " (a)"}})
        EXPECT_EQ(WriteClause(c.text), c.clause) << c.text;
    WriteChoice write;
    write.type_word = "Series";
    write.names = "gdp*";
    write.compare = "x > 0";
    write.format = "F10.2";
    write.file = "report.lst";
    // The compare clause stands before the type word and the format after the names, with the file
    // last.
    EXPECT_EQ(WriteArguments(write), " (x > 0) Series gdp* (F10.2) report.lst");
    // Starts afresh so that names is empty while a file is set, the combination that brings in
    // "*.*".
    write = WriteChoice{};
    write.type_word = "List";
    write.header = "'Head'";
    write.footnote = "'Foot'";
    write.file = "out.lst";
    EXPECT_EQ(WriteArguments(write), " List *.* ('Head') ('Foot') out.lst");
    // With the file gone and names still empty, "*.*" must vanish as well. The half-open compare
    // text is completed on the way.
    write.file.clear();
    write.compare = "(a";
    EXPECT_EQ(WriteArguments(write), " (a) List ('Head') ('Foot')");

    TellChoice tell;
    tell.message = "Done";
    // "0" is a filled-in indent, not an absent one: only an empty text leaves the word out.
    tell.indent = "0";
    EXPECT_EQ(TellCommand(tell), "Tell Indent=0 'Done';");
    tell.indent.clear();
    tell.center = true;
    tell.carriage_return = false;
    tell.message = "Men's";
    EXPECT_EQ(TellCommand(tell), "Tell Center NOCR 'Men~'s';");
}

TEST(MetaShiftTexts, CommandArgumentsAndSizes) {
    MetaShiftChoice choice;
    choice.source = "chart";
    // The command keeps a place for everything: an absent target is "" and absent sizes are 0. The
    // argument list below leaves the same values out altogether.
    EXPECT_EQ(MetaShiftCommand(choice), "MetaShift \"chart.EMF\" \"\" JPG 70 0 0;");
    EXPECT_EQ(MetaShiftArguments(choice),
              (std::vector<std::string>{"chart.EMF", "-m", "JPG", "-q", "70"}));
    // A folder with a dot and a name with a wildcard: neither stops ".EMF" from being appended.
    choice.source = "/tmp/a.b/chart*";
    choice.target = "out";
    choice.quality = "90";
    choice.width = " 640 ";
    choice.height = "";
    EXPECT_EQ(MetaShiftCommand(choice),
              "MetaShift \"/tmp/a.b/chart*.EMF\" \"out.JPG\" JPG 90 640 0;");
    // The blanks around 640 are gone, and the empty height yields no "-y" at all.
    EXPECT_EQ(MetaShiftArguments(choice),
              (std::vector<std::string>{"/tmp/a.b/chart*.EMF", "out.JPG", "-m", "JPG", "-q", "90",
                                        "-x", "640"}));
    struct size_case {
        const char* text;
        int most;
        bool accepted;
        int size;
    };
    // Both limits are tested from inside and outside: 100 and 1600 pass, 99 and 1601 do not, and
    // 1201 fails against the lower limit of 1200. "99.6" passes because it is rounded to 100
    // before the comparison.
    for (const size_case& c :
         {size_case{"", 1600, true, 0}, size_case{"  ", 1200, true, 0},
          size_case{"100", 1600, true, 100}, size_case{"1600", 1600, true, 1600},
          size_case{"99", 1600, false, 0}, size_case{"1601", 1600, false, 0},
          size_case{"1201", 1200, false, 0}, size_case{"99.6", 1600, true, 100},
          size_case{"abc", 1600, false, 0}, size_case{"12x", 1600, false, 0}}) {
        // Starts at a value no accepted case expects, so a call that returned true without setting
        // the size would be caught.
        int size = -1;
        EXPECT_EQ(MetaShiftSize(c.text, c.most, size), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(size, c.size) << c.text;
        }
    }
}

}  // namespace
}  // namespace quorin::frontend::dialogs
