// The display and compare requests' lists and command texts, byte for byte.

#include "modeldrv/core/display_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "modeldrv/core/driver_test_util.h"

namespace quorin::modeldrv {
namespace {

using testing::ScriptedEngine;

// Checks two layers: the helpers that expand lists and build names and command texts, then
// RunDisplayRequest and RunCompareRequest, which combine them. The request tests fill a
// ScriptedEngine with globals, lists and exports keyed by exact text, run a request, and read the
// outcome, the view state and what the engine was sent. The later compare tests reuse
// CompareCommand and CompareReopenCommand as expected values, so the literal texts pinned here
// support them too. A changed blank or comma in a command or export name therefore fails several
// tests.
TEST(DisplayLists, ListNamesAreQualifiedForTheRunningTool) {
    struct qualify_case {
        const char* name;
        tool_flags_type tools;
        const char* qualified;
    };
    const qualify_case cases[] = {
        {" gdplist ", {false, true}, "DPLISTS:GDPLIST"},
        {"gdplist", {true, false}, "CHLISTS:GDPLIST"},
        {"gdplist", {true, true}, "DPLISTS:GDPLIST"},  // the display tools win
        {"gdplist", {false, false}, "GDPLIST"},
        {"mybank:gdplist", {false, true}, "MYBANK:GDPLIST"},
    };
    for (const qualify_case& c : cases)
        EXPECT_EQ(QualifyListName(c.name, c.tools), c.qualified) << c.name;
}

// The engine's lists are keyed by qualified names, so "#gdplist" is found only after the display
// tools turn it into DPLISTS:GDPLIST. A name that already carries a bank keeps it, which is why
// MYBANK's own list gives INV.
TEST(DisplayLists, ListItemsAreExpandedWhereTheyBeginWithAHash) {
    ScriptedEngine engine;
    engine.lists["DPLISTS:GDPLIST"] = "GDP,CONS";
    engine.lists["MYBANK:GDPLIST"] = "INV";
    const tool_flags_type display{false, true};
    EXPECT_EQ(ExpandSeriesList(engine, "A,#gdplist,B", display), "A,GDP,CONS,B");
    EXPECT_EQ(ExpandSeriesList(engine, "#MYBANK:GDPLIST", display), "INV");
    // A blank before the "#" keeps the item as it stands.
    EXPECT_EQ(ExpandSeriesList(engine, "A, #GDPLIST", display), "A, #GDPLIST");
    // An unknown list and empty items stand for nothing.
    EXPECT_EQ(ExpandSeriesList(engine, "A,,#NOLIST,B", display), "A,B");
    EXPECT_EQ(ExpandSeriesList(engine, "", display), "");
}

// The bank ends at the first colon and the version starts at the first dot: "a:b:c.q.x" loses "a:"
// and ".q.x" and leaves "B:C". Blanks are trimmed and the rest is put in upper case.
TEST(DisplayLists, BareNamesLoseBankAndVersion) {
    EXPECT_EQ(BareSeriesName(" mysim:gdp.q "), "GDP");
    EXPECT_EQ(BareSeriesName("gdp"), "GDP");
    EXPECT_EQ(BareSeriesName("a:b:c.q.x"), "B:C");
}

// The picked numbers are zero-based positions in DisplayFunctions, so 15 is the last of the 16.
// The result holds items times functions: two series with two functions give four entries, grouped
// by series.
TEST(DisplayRequest, FunctionsWrapEachItemInListOrder) {
    EXPECT_EQ(DisplayFunctions.size(), 16u);
    // Percent Change is entry 9, Simple Difference entry 3; the order they were picked in rules.
    EXPECT_EQ(ApplyDisplayFunctions("A,B", {3, 9}), "DIFF(A),PCH(A),DIFF(B),PCH(B)");
    EXPECT_EQ(ApplyDisplayFunctions("A,B", {}), "A,B");
    // Function 0 passes the item through unwrapped, so picking it along with another shows the
    // plain series beside the computed one.
    EXPECT_EQ(ApplyDisplayFunctions("GDP", {0, 15}), "GDP,YTDSUM(GDP)");
    // Each item gets its own quotes, but 'B', already quoted, is not quoted again, and the empty
    // item between the two commas is dropped.
    EXPECT_EQ(OwnListCommand("PCH(A),'B',,C"), "LIST WORK:OWNLIST = 'PCH(A)','B','C';");
}

// The second argument of ViewFrequencyOf is the annual switch: "2" turns any of the frequencies
// tried here into A, while "1" keeps the model's own.
TEST(DisplayRequest, ViewAndExportNamesFollowTheAnnualSwitch) {
    EXPECT_EQ(ViewFrequencyOf("Q", "1"), "Q");
    EXPECT_EQ(ViewFrequencyOf("Q", "2"), "A");
    EXPECT_EQ(ViewFrequencyOf("A", "2"), "A");
    EXPECT_EQ(DisplayExportNames(1, "Q"), "WORK:MYSIM1.Q");
    EXPECT_EQ(DisplayExportNames(3, "A"), "WORK:MYSIM1.A,WORK:MYSIM2.A,WORK:MYSIM3.A");
    // The blank after the first comma belongs to the text: the export is looked up by the whole
    // string, and the compare test below uses the same spelling as its key.
    EXPECT_EQ(CompareExportNames(false, "Q"), "WORK:X1.Q, WORK:X2.Q,WORK:DIFF.Q,WORK:PCTD.Q");
    // With the annual flag set the frequency passed in is ignored, so "Q" still gives names ending
    // in .A, and the first two names change from X1 and X2 to SOLU and BASE.
    EXPECT_EQ(CompareExportNames(true, "Q"), "WORK:SOLU.A,WORK:BASE.A,WORK:DIFF.A,WORK:PCTD.A");
    // The period splits into a four-digit year and a two-digit number, with the frequency letter
    // put between them.
    EXPECT_EQ(ChartPeriodLabel("200103", "Q"), "2001Q03");
}

// The four texts come from two choices: a plain name or an expression, and the model's own
// frequency or the annual view. HasExpressionChars tells the first two apart.
TEST(CompareRequest, TheFourCommandTextsAsWritten) {
    EXPECT_TRUE(HasExpressionChars("GDP/POP"));
    EXPECT_FALSE(HasExpressionChars("GDP"));
    compare_setting_type plain{"GDP", "BASE", "Q", "AVERAGE", "", "", false};
    EXPECT_EQ(CompareCommand(plain),
              "Delete Series WORK:*.*;Compress WORK;Series WORK:X1.Q = MYSIM:GDP.Q;Close "
              "MYSIM;Close BASE;Open <Auto=Yes Pri=No Protect=No Multiple=No Path=''> BASE;Series "
              "WORK:X2.Q = BASE:GDP.Q;Close BASE;Open <Auto=No Pri=No Protect=No Multiple=No "
              "Path=''> BASE;Open <Auto=Yes Pri=Yes Protect=No Multiple=No Path=''> MYSIM;Series  "
              "<DATABANK MODIFY REPLACE> WORK:DIFF.Q = WORK:X1.Q - WORK:X2.Q;Close MYSIM;Series  "
              "<DATABANK MODIFY REPLACE> WORK:PCTD.Q = 100.0 * ((WORK:DIFF.Q) / WORK:X2.Q);Open "
              "<Auto=Yes Pri=Yes Protect=No Multiple=No Path=''> MYSIM;");
    compare_setting_type expression = plain;
    expression.series = "GDP/POP";
    // An expression cannot take one bank prefix as GDP does in MYSIM:GDP.Q. The same text GDP/POP
    // is evaluated twice instead, and the closes and opens between the two decide which bank its
    // names are found in.
    EXPECT_EQ(CompareCommand(expression),
              "Delete Series WORK:*.*;Compress WORK;Series WORK:X1.Q = GDP/POP;Close "
              "MYSIM;Close BASE;Open <Auto=Yes Pri=No Protect=No Multiple=No Path=''> BASE;Series "
              "WORK:X2.Q = GDP/POP;Close BASE;Open <Auto=No Pri=No Protect=No Multiple=No "
              "Path=''> BASE;Open <Auto=Yes Pri=Yes Protect=No Multiple=No Path=''> MYSIM;Series  "
              "<DATABANK MODIFY REPLACE> WORK:DIFF.Q = WORK:X1.Q - WORK:X2.Q;Close MYSIM;Series  "
              "<DATABANK MODIFY REPLACE> WORK:PCTD.Q = 100.0 * ((WORK:DIFF.Q) / WORK:X2.Q);Open "
              "<Auto=Yes Pri=Yes Protect=No Multiple=No Path=''> MYSIM;");
    // For a plain series the annual view needs no working copies: each bank's series is collapsed
    // straight into WORK. The count after MISSING is one less than the periods in a year, 11 for
    // monthly data and 3 for the quarterly case below.
    compare_setting_type annual{"GDP", "BASE", "M", "AVERAGE", "2001", "2010", true};
    // Both annual texts share this ending, the quarterly one included, because it works on SOLU.A
    // and BASE.A, which are annual whatever the source frequency was.
    const std::string tail_monthly =
        "Series    <ANNUAL 2001 2010 DATABANK MODIFY REPLACE> WORK:DIFF.A = WORK:SOLU.A - "
        "WORK:BASE.A;Series    <ANNUAL 2001 2010 DATABANK MODIFY REPLACE> WORK:PCTD.A = 100.0 * "
        "((WORK:DIFF.A) / WORK:BASE.A);";
    EXPECT_EQ(CompareCommand(annual),
              "Delete Series WORK:*.*;Compress WORK;Collapse  <ANNUAL 2001 2010 CALCULATIONS "
              "MISSING 11 DATABANK MODIFY REPLACE PARTIAL> WORK:SOLU.A = MYSIM:GDP.M "
              "AVERAGE;Collapse  <ANNUAL 2001 2010 CALCULATIONS MISSING 11 DATABANK MODIFY "
              "REPLACE PARTIAL> WORK:BASE.A = BASE:GDP.M AVERAGE;" +
                  tail_monthly);
    compare_setting_type annual_expression = annual;
    annual_expression.series = "GDP/POP";
    annual_expression.frequency = "Q";
    // Here the expression is first evaluated at the model's frequency into X1.Q and X2.Q, and only
    // those results are collapsed. The ratio is thus averaged over the year, not formed from
    // yearly averages.
    EXPECT_EQ(
        CompareCommand(annual_expression),
        "Delete Series WORK:*.*;Compress WORK;Open <Auto=Yes Pri=Yes Protect=No Multiple=No "
        "Path=''> MYSIM;Open <Auto=No Pri=No Protect=No Multiple=No Path=''> BASE;Series "
        "<Number=No Modsource=No Textsource=Yes Version=Q> WORK:X1.Q = GDP/POP;Close MYSIM;Close "
        "BASE;Open <Auto=Yes Pri=No Protect=No Multiple=No Path=''> BASE;Series <Number=No "
        "Modsource=No Textsource=Yes Version=Q> WORK:X2.Q = GDP/POP;Open <Auto=Yes Pri=Yes "
        "Protect=No Multiple=No Path=''> MYSIM;Close BASE;Open <Auto=No Pri=No Protect=No "
        "Multiple=No Path=''> BASE;Collapse  <ANNUAL 2001 2010 CALCULATIONS MISSING 3 DATABANK "
        "MODIFY REPLACE PARTIAL> WORK:SOLU.A = WORK:X1.Q AVERAGE;Collapse  <ANNUAL 2001 2010 "
        "CALCULATIONS MISSING 3 DATABANK MODIFY REPLACE PARTIAL> WORK:BASE.A = WORK:X2.Q "
        "AVERAGE;" +
            tail_monthly);
    // The SERIES options reach the engine in its words.
    const std::string sent = client::ApplyDialogWords(CompareCommand(annual_expression));
    EXPECT_NE(sent.find("<Number=No MOD=No TEXT=Yes Version=Q>"), std::string::npos) << sent;
    // MYSIM is opened before the comparison bank and is the one with Pri=Yes. RunCompareRequest
    // sends this same text after a refused compare.
    EXPECT_EQ(CompareReopenCommand("BASE"),
              "Open <Auto=Yes Pri=Yes Protect=No Multiple=No Path=''> MYSIM;Open <Auto=No Pri=No "
              "Protect=No Multiple=No Path=''> BASE;");
}

TEST(DisplayRequest, OkEvaluatesTheExpressionsAndFetchesATable) {
    ScriptedEngine engine;
    engine.globals = {{"#MODFREQ", "Q"}, {"#CHANNUAL", "2"}, {"#DPDECI", "2"}};
    engine.lists["DPLISTS:PAIR"] = "A,B";
    // Two series with two functions need four columns, so the request must ask for MYSIM1 to
    // MYSIM4, with .A because #CHANNUAL is "2". Any other name text finds no export and the fetch
    // fails.
    engine.exports["WORK:MYSIM1.A,WORK:MYSIM2.A,WORK:MYSIM3.A,WORK:MYSIM4.A"] =
        "2001\t1.00\t2.00\t3.00\t4.00\r\n2002\t1.50\tNA\t3.50\t4.50\r\n";
    series_view_state_type view;
    // Leftovers from an earlier view, set so the checks below can show that a display request
    // clears them.
    view.XAxisLabels = "x,y";
    view.SeriesName = "GDP";
    const display_outcome_type outcome =
        RunDisplayRequest(engine, " #pair ", {9, 3}, {false, true}, view);
    ASSERT_TRUE(outcome.Ok()) << outcome.message;
    // The entry comes back with its list expanded but without the functions, which appear only in
    // the headings and the legend.
    EXPECT_EQ(outcome.entry, "A,B");
    // Comparing the whole vector proves the order as well: the list is written before DPVVARS
    // runs, and no further command is sent.
    EXPECT_EQ(engine.sent,
              (std::vector<std::string>{
                  "LIST WORK:OWNLIST = 'PCH(A)','DIFF(A)','PCH(B)','DIFF(B)';", "DPVVARS;"}));
    EXPECT_EQ(outcome.table.headings,
              (std::vector<std::string>{"PCH(A)", "DIFF(A)", "PCH(B)", "DIFF(B)"}));
    ASSERT_EQ(outcome.table.rows.size(), 2u);
    // Column 0 of a row is the period, so row 1 reads 2002, 1.50, NA and so on, and index 2 is the
    // second series. The missing mark stays as text.
    EXPECT_EQ(outcome.table.rows[1][2], "NA");
    EXPECT_EQ(view.LegendTexts, "PCH(A),DIFF(A),PCH(B),DIFF(B)");
    EXPECT_EQ(view.XAxisLabels, "");
    EXPECT_EQ(view.ViewFrequency, "A");
    EXPECT_EQ(view.FirstPeriod, "2001");
    EXPECT_EQ(view.LastPeriod, "2002");
    EXPECT_EQ(view.SeriesName, "");
    // The chart text is the table turned on its side: one line for each of the first two series,
    // one value for each period, and the period column left out.
    EXPECT_EQ(ChartDataText(outcome.table, 2), "1.00\t1.50\r\n2.00\tNA\r\n");
    // Percent Change picked before Simple Difference comes first for each series.
    EXPECT_EQ(ApplyDisplayFunctions("A,B", {9, 3}), "PCH(A),DIFF(A),PCH(B),DIFF(B)");
}

TEST(DisplayRequest, EachFailureStopsWithItsMessage) {
    struct failure_case {
        const char* entry;
        const char* failing;   // a command the engine refuses
        const char* exported;  // the fetched text; null: the fetch fails
        const char* message;
    };
    // The rows follow the order of the request's steps, each letting the earlier ones succeed. In
    // the last two the fetch works: periods without values count as no series, and a single period
    // is too little to show.
    const failure_case cases[] = {
        {"  ", nullptr, nullptr, "No Series Specified"},
        {"GDP", "LIST WORK:OWNLIST = 'GDP';", nullptr, "Cannot Create WORK:OWNLIST"},
        {"GDP", "DPVVARS;", nullptr, "Cannot Create Temporary Variables"},
        {"GDP", nullptr, nullptr, "Cannot Retrieve Series"},
        {"GDP", nullptr, "2001\r\n2002\r\n", "Series Not Found"},
        {"GDP", nullptr, "2001\t1\r\n", "Insufficient Data"},
    };
    for (const failure_case& c : cases) {
        ScriptedEngine engine;
        // With the annual switch at "1" the view stays quarterly, so the export key below must end
        // in .Q.
        engine.globals = {{"#MODFREQ", "Q"}, {"#CHANNUAL", "1"}, {"#DPDECI", "2"}};
        if (c.failing != nullptr) engine.failing.insert(c.failing);
        if (c.exported != nullptr) engine.exports["WORK:MYSIM1.Q"] = c.exported;
        series_view_state_type view;
        EXPECT_EQ(RunDisplayRequest(engine, c.entry, {}, {false, true}, view).message, c.message)
            << c.message;
    }
}

// The compare state carries the expanded list from call to call, so one entry with three series is
// worked off by three calls on the same state object.
TEST(CompareRequest, SeriesAreComparedOneByOneAndEachFailureSaysWhich) {
    ScriptedEngine engine;
    engine.globals = {{"#DPBANK", "BASE"},
                      {"#MODFREQ", "Q"},
                      {"#CHANNUAL", "1"},
                      {"#DPCONV", "AVERAGE"},
                      {"#DPDECI", "1"}};
    engine.lists["DPLISTS:PAIR"] = "CONS,INV";
    const std::string four = "WORK:X1.Q, WORK:X2.Q,WORK:DIFF.Q,WORK:PCTD.Q";
    engine.exports[four] = "200101\t2.0\t1.0\t1.0\t100.0\r\n200102\t3.0\t2.0\t1.0\t50.0\r\n";
    series_view_state_type view;
    compare_state_type state;
    const tool_flags_type display{false, true};
    display_outcome_type first =
        RunCompareRequest(engine, " base:gdp.q,#pair ", state, display, view);
    ASSERT_TRUE(first.Ok()) << first.message;
    // The entry keeps bank and version on BASE:GDP.Q, while the series to compare is the bare GDP.
    EXPECT_EQ(first.entry, "BASE:GDP.Q,CONS,INV");
    EXPECT_EQ(first.series, "GDP");
    EXPECT_TRUE(first.plain);
    EXPECT_EQ(state.count, 3);
    EXPECT_EQ(first.table.headings,
              (std::vector<std::string>{"Forecast", "Baseline", "Difference", "% Difference"}));
    EXPECT_EQ(view.SeriesName, "GDP");
    // The legend names only the two compared series, though the table has four value columns.
    EXPECT_EQ(view.LegendTexts, "Forecast, Baseline");
    // The 1 is the number of decimals taken from #DPDECI, and NA is the text asked for missing
    // values.
    EXPECT_EQ(engine.reads.back(), "export " + four + " NA 1 252");
    compare_setting_type setting{"GDP", "BASE", "Q", "AVERAGE", "", "", false};
    EXPECT_EQ(engine.sent.back(), client::ApplyDialogWords(CompareCommand(setting)));
    // The next two steps need no entry; then the list is read anew.
    EXPECT_EQ(RunCompareRequest(engine, "", state, display, view).series, "CONS");
    EXPECT_EQ(RunCompareRequest(engine, "", state, display, view).series, "INV");
    EXPECT_EQ(RunCompareRequest(engine, "", state, display, view).message, "No Series Specified");

    // A refused compare puts the banks back; a fetch that fails names the series.
    engine.failing.insert(engine.sent.back());
    compare_state_type fresh;
    engine.sent.clear();
    EXPECT_EQ(RunCompareRequest(engine, "INV", fresh, display, view).message,
              "Cannot Compare Series INV");
    EXPECT_EQ(engine.sent.back(), CompareReopenCommand("BASE"));
    engine.exports.clear();
    EXPECT_EQ(RunCompareRequest(engine, "GDP/POP", fresh, display, view).message,
              "Cannot Retreive Series GDP/POP");
    // Only three values follow each period where four series were asked for, so the fetch succeeds
    // but the table is turned down.
    engine.exports[four] = "200101\t2.0\t1.0\t1.0\r\n200102\t3.0\t2.0\t1.0\r\n";
    EXPECT_EQ(RunCompareRequest(engine, "GDP", fresh, display, view).message, "Series Not Found");
}

// A monthly model seen annually: the years of the range come from #DPFY and #DPLY, the 11 from the
// monthly frequency, and the closing word TOTAL from #DPCONV.
TEST(CompareRequest, AnnualViewComparesTheCollapsedSeries) {
    ScriptedEngine engine;
    engine.globals = {{"#DPBANK", "BASE"},  {"#MODFREQ", "M"}, {"#CHANNUAL", "2"},
                      {"#DPCONV", "TOTAL"}, {"#DPDECI", "2"},  {"#DPFY", "2001"},
                      {"#DPLY", "2004"}};
    engine.exports["WORK:SOLU.A,WORK:BASE.A,WORK:DIFF.A,WORK:PCTD.A"] =
        "200101\t2\t1\t1\t100\r\n200201\t3\t2\t1\t50\r\n";
    series_view_state_type view;
    compare_state_type state;
    const display_outcome_type outcome =
        RunCompareRequest(engine, "GDP", state, {false, true}, view);
    ASSERT_TRUE(outcome.Ok()) << outcome.message;
    // Both frequencies are kept: the view shows years, while the model's own M is still needed to
    // name the source series MYSIM:GDP.M.
    EXPECT_EQ(view.ViewFrequency, "A");
    EXPECT_EQ(view.ModelFrequency, "M");
    // Sent in the engine's words.
    EXPECT_NE(engine.sent.back().find("<ANNUAL 2001 2004 CALCULATE G_MAX 11 DATABANK"),
              std::string::npos)
        << engine.sent.back();
    EXPECT_NE(engine.sent.back().find("MYSIM:GDP.M TOTAL;"), std::string::npos);
}

}  // namespace
}  // namespace quorin::modeldrv
