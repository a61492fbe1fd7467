// Transfer-series files: keys and defaults, the table's text for the layouts, the cell walk,
// the spreadsheet target and the mail message, and runs against a real engine (quarterly data
// with a missing value, a list named with "#", two expressions on one line, Before and After
// commands, an old output file kept when a run fails).
#include "dialogs/zolt32d/transfer_series.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/clipboard.h"

namespace quorin::dialogs {
namespace {

using testing::DialogsTest;
using testing::ReadAll;
namespace fs = std::filesystem;

// A record of two series over two observations, cells as a run would leave them.
TSFType SmallTable(bool names, bool dates, bool across, bool tabs) {
    TSFType r;
    r.IncludeNames = names;
    r.IncludeDates = dates;
    r.NamesAcross = across;
    r.Tabs = tabs;
    r.Observations = 2;
    r.SeriesCount = 2;
    // Lays out a block as BuildTable does: the header only with names, then one cell for each
    // observation.
    const auto block = [&](const std::string& head, const std::string& a, const std::string& b) {
        if (names) r.Cells.push_back(head);
        r.Cells.push_back(a);
        r.Cells.push_back(b);
    };
    if (dates) block("Date", "2001Q1", "2001Q2");
    block("GDP", "1.50", "2.25");
    // The 20-character header is above the minimum width of 15 and so widens the columns; the
    // empty last cell shows that an empty text is still padded and walked.
    block("A_LONG_SERIES_NAME_X", "3.00", "");
    return r;
}

// One table is rendered under different flags, so any difference comes from the layout alone. With
// names the other columns are 21 wide, so a names-across line is 11 + 21 + 21 = 53 characters.
TEST(TransferTable, LayoutsPaddingAndTabs) {
    // Names across: the dates block left in 11, the others right in W + 1 (W raised to the
    // longest header, 20).
    EXPECT_EQ(TsfTableText(SmallTable(true, true, true, false)),
              "Date                         GDP A_LONG_SERIES_NAME_X\r\n"
              "2001Q1                      1.50                 3.00\r\n"
              "2001Q2                      2.25                     \r\n");
    // Names down: one line a block, its header left in W + 1.
    EXPECT_EQ(TsfTableText(SmallTable(true, true, false, false)),
              "Date                                2001Q1               2001Q2\r\n"
              "GDP                                   1.50                 2.25\r\n"
              "A_LONG_SERIES_NAME_X                  3.00                     \r\n");
    // Tabs: the same cells unpadded, no TAB at a line end.
    EXPECT_EQ(TsfTableText(SmallTable(true, true, true, true)),
              "Date\tGDP\tA_LONG_SERIES_NAME_X\r\n2001Q1\t1.50\t3.00\r\n2001Q2\t2.25\t\r\n");
    // Without names W stays 15; without dates there is no dates block.
    EXPECT_EQ(TsfTableText(SmallTable(false, false, true, false)),
              "            1.50            3.00\r\n            2.25                \r\n");
}

// Every layout against an independent transcription of the rules (testdata/transfer_tables.py).
TEST(TransferTable, EveryLayoutMatchesTheReference) {
    // 1.0e15 sits exactly on the missing limit, 2.5 and 3.5 are ties when rounded to integers, and
    // the 23-character name pushes the width past 15.
    const std::vector<std::pair<std::string, std::vector<double>>> series = {
        {"GDP", {1.5, 2.5, 1.0e15}}, {"A_VERY_LONG_SERIES_NAME", {-0.125, 1234.5678, 3.5}}};
    // The period texts are given ready-made, so this test covers their placement and not their
    // formatting.
    const std::vector<std::string> codes = {"2001Q01", "2001Q02", "2001Q03"};
    const std::vector<std::string> dates = {"01/01/2001", "04/01/2001", "07/01/2001"};
    std::ifstream in(QUORIN_TRANSFER_TABLES);
    ASSERT_TRUE(in);
    int checked = 0;
    // Each line is a key, one separator and the escaped table. Reading the key stops at the
    // separator, which getline then takes as the first character, so decoding starts at index 1.
    for (std::string key, escaped; in >> key && std::getline(in, escaped);) {
        std::string expected;
        for (std::size_t i = 1; i < escaped.size(); ++i) {
            // A backslash that ends the line has nothing to escape and is kept as it is.
            if (escaped[i] != '\\' || i + 1 == escaped.size()) {
                expected += escaped[i];
                continue;
            }
            const char c = escaped[++i];
            // Letters other than t, r and n stand for themselves, so a doubled backslash gives a
            // single one.
            expected += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        }
        TSFType r;
        // Five flag digits and one decimals digit: "101103" means names, no dates, names across,
        // tabs, unformatted dates and 3 decimals.
        r.IncludeNames = key[0] == '1';
        r.IncludeDates = key[1] == '1';
        r.NamesAcross = key[2] == '1';
        r.Tabs = key[3] == '1';
        r.FormatDates = key[4] == '1';
        r.Decimals = static_cast<std::int16_t>(key[5] - '0');
        r.Missing = "NA";
        r.Observations = 3;
        r.SeriesCount = 2;
        if (r.IncludeDates) {
            if (r.IncludeNames) r.Cells.emplace_back("Date");
            for (const std::string& d : r.FormatDates ? dates : codes) r.Cells.push_back(d);
        }
        for (const auto& [name, values] : series) {
            if (r.IncludeNames) r.Cells.push_back(name);
            // The cells pass through the real TsfNumberText, so the reference checks rounding and
            // missing values along with the layout.
            for (double v : values) r.Cells.push_back(TsfNumberText(v, r.Decimals, r.Missing));
        }
        EXPECT_EQ(TsfTableText(r), expected) << key;
        ++checked;
    }
    // The loop would pass silently on a shortened or empty file; the count makes that a failure.
    EXPECT_EQ(checked, 128) << "the reference file is whole";
}

TEST(TransferTable, NumbersKeysAndNames) {
    // Integers round ties to even, so 2.5 gives 2 and 3.5 gives 4. 1.005 is stored slightly below
    // its decimal value and prints as 1.00. Negative decimals act like 0, and the missing limit
    // holds for both signs.
    const struct {
        double value;
        int decimals;
        const char* text;
    } numbers[] = {{2.5, 0, "2"},      {3.5, 0, "4"},           {-2.5, -1, "-2"},
                   {1.005, 2, "1.00"}, {1234.5, 3, "1234.500"}, {1.0e15, 2, "NA"},
                   {-2.0e15, 0, "NA"}};
    for (const auto& n : numbers)
        EXPECT_EQ(TsfNumberText(n.value, n.decimals, "NA"), n.text) << n.value;

    // Each line tries one reading rule: a key in another case, a flag that is not "1", a trailing
    // blank, words in place of numbers, and a repeated key.
    const std::vector<std::string> lines = {
        "[Options]",    "includenames=1", "IncludeDates=yes",  "NamesAcross=1 ",
        "Decimals=two", "Missing= - ",    "ExcelRow=x",        "ExcelCol=3",
        "Tabs=0",       "Series=2",       "Series1= GDP, CPI", "Series=7"};
    EXPECT_EQ(TsfValue(lines, "SERIES1"), " GDP, CPI") << "untrimmed";
    EXPECT_EQ(TsfValue(lines, "Series"), "2") << "the first line wins";
    EXPECT_EQ(TsfValue(lines, "After"), "");
    TSFType r;
    ReadTsfOptions(lines, r);
    EXPECT_EQ(r.IncludeNames, 1);
    EXPECT_EQ(r.IncludeDates, 0) << "only 1 turns a flag on";
    // The line reads "NamesAcross=1 ", and the blank after the digit is enough to keep the flag
    // off.
    EXPECT_EQ(r.NamesAcross, 0);
    // "two" is no number, so the default applies; ExcelRow=x falls back to 1 in the same way.
    EXPECT_EQ(r.Decimals, 2);
    EXPECT_EQ(r.Missing, "-");
    EXPECT_EQ(r.ExcelRow, 1);
    EXPECT_EQ(r.ExcelCol, 3);

    EXPECT_EQ(WithDefaultExtension("daily", "TSF"), "daily.TSF");
    EXPECT_EQ(WithDefaultExtension("out.txt", "PRN"), "out.txt");
    // The dot in the folder name must not pass for an extension.
    EXPECT_EQ(WithDefaultExtension("/data/v1.2/out", "PRN"), "/data/v1.2/out.PRN");
}

TEST(TransferTable, CellWalkGoesRowByRow) {
    for (const bool across : {true, false}) {
        TSFType r = SmallTable(true, true, across, false);
        std::vector<std::string> walked;
        std::int16_t row = 0, column = 0;
        // Room for 7 characters and the NUL, so the long header comes back as "A_LONG_".
        char text[8] = {};
        // The loop has to go by the return value: the last cell is empty text but still a cell,
        // returned with 0.
        while (GetTSFCell(&r, &row, &column, sizeof text, text) == 0)
            walked.push_back(text);
        const std::vector<std::string> expected =
            across ? std::vector<std::string>{"Date", "GDP",    "A_LONG_", "2001Q1", "1.50",
                                              "3.00", "2001Q2", "2.25",    ""}
                   : std::vector<std::string>{"Date", "2001Q1",  "2001Q2", "GDP", "1.50",
                                              "2.25", "A_LONG_", "3.00",   ""};
        EXPECT_EQ(walked, expected) << across;
        // The walk has already stepped past the end; asking again must neither restart it nor
        // leave the old text behind.
        EXPECT_EQ(GetTSFCell(&r, &row, &column, sizeof text, text), 1) << "past the end";
        EXPECT_STREQ(text, "");
    }
}

TEST(TransferTable, SpreadsheetTargetAndMail) {
    TSFType r;
    // Starting values that differ from the expected 1 and 4, so the checks below show that both
    // were written.
    std::int16_t row = 9, column = 9;
    char file[64] = {}, sheet[64] = {};
    EXPECT_EQ(GetTSFExcel(&r, &row, &column, sizeof file, file, sheet), 1);
    r.ExcelFile = "book";
    r.ExcelRow = 0;
    r.ExcelCol = 4;
    EXPECT_EQ(GetTSFExcel(&r, &row, &column, sizeof file, file, sheet), 0);
    EXPECT_STREQ(file, "book.XLW");
    EXPECT_STREQ(sheet, "QUORIN");
    // The completed name is kept in the record, not just copied out.
    EXPECT_EQ(r.ExcelFile, "book.XLW");
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 4);

    MapiMessage* message = nullptr;
    std::int16_t dialog = 7;
    EXPECT_EQ(GetTSFMail(&r, &message, &dialog), 1) << "no recipient, no dialog";
    // The dialog flag alone is enough for a message, which then has no recipients.
    r.MailDialog = 1;
    EXPECT_EQ(GetTSFMail(&r, &message, &dialog), 0);
    EXPECT_EQ(message->nRecipCount, 0u);
    EXPECT_EQ(dialog, 1);
    r.MailDialog = 0;
    r.ExportFile = "/tmp/out.PRN";
    r.MailSubject = "Quarterly data";
    // Blanks around names are trimmed and the blank piece between two semicolons is dropped,
    // leaving three To recipients; MailCopy adds the fourth.
    r.MailTo = " anna@example.org ; ;bo ;carl";
    r.MailCopy = "dora";
    // Uses the areas made by the call before, so it also shows that reused structures are filled
    // afresh.
    ASSERT_EQ(GetTSFMail(&r, &message, &dialog), 0);
    EXPECT_EQ(dialog, 0);
    EXPECT_STREQ(message->lpszSubject, "Quarterly data");
    EXPECT_STREQ(message->lpszNoteText, "  ");
    ASSERT_EQ(message->nRecipCount, 4u);
    const char* names[] = {"anna@example.org", "bo", "carl", "dora"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(message->lpRecips[i].lpszName, names[i]);
        EXPECT_EQ(message->lpRecips[i].ulRecipClass, i < 3 ? 1u : 2u);
    }
    ASSERT_EQ(message->nFileCount, 1u);
    EXPECT_STREQ(message->lpFiles->lpszPathName, "/tmp/out.PRN");
    EXPECT_STREQ(message->lpFiles->lpszFileName, "SERIES.TXT");
    EXPECT_EQ(message->lpFiles->nPosition, 1u);
    // Thirty recipients: 25 are taken; long texts are never cut.
    r.MailTo.clear();
    // The semicolon after the last name adds no empty recipient; the limit of 25 alone shortens
    // the list.
    for (int i = 0; i < 30; ++i)
        r.MailTo += "person" + std::to_string(i) + "@example.org;";
    r.MailSubject = std::string(2000, 's');
    ASSERT_EQ(GetTSFMail(&r, &message, &dialog), 0);
    EXPECT_EQ(message->nRecipCount, 25u);
    EXPECT_EQ(std::string(message->lpszSubject).size(), 2000u);
}

// Gives each test a quarterly session with four periods, two series and a list of both, plus
// helpers that write a file and run it.
class TransferRunTest : public DialogsTest {
  protected:
    void SetUp() override {
        DialogsTest::SetUp();
        StartEngine();
        // Four quarters make four observations. The M in GDP is the missing third value, which has
        // to survive as missing through expressions.
        ASSERT_EQ(DoMuteCmd(session_,
                            "SET FREQ Q; SET PERIOD 2001Q1 2001Q4;"
                            " SERIES GDP = 1.5, 2.25, M, 4;"
                            " SERIES CPI = 100, 101.5, 102, 103.25;"
                            " LIST MAIN = GDP,CPI;"),
                  0);
    }
    void WriteTsf(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // DoTSF opens it; binary mode keeps the CR LF as written.
        std::ofstream(work_ / name, std::ios::binary) << text;
    }
    // Runs the file; the output file's text.
    std::string Run(const std::string& name, std::int16_t expected = 0) {
        TSFType* record = nullptr;
        // EXPECT lets the helper go on after a wrong result, so the record is still freed.
        EXPECT_EQ(DoTSF(session_, name.c_str(), &record), expected) << name;
        std::string out;
        // Must come before DoTSFFree, because the output path belongs to the record. The path is
        // the one the run settled on, with any added extension.
        if (record != nullptr) out = ReadAll(record->ExportFile);
        DoTSFFree(&record);
        EXPECT_EQ(record, nullptr);
        return out;
    }
};

TEST_F(TransferRunTest, ListsExpressionsMissingValuesAndDates) {
    // #MAIN gives two columns, Series2 two more, and the unknown list one under its own text,
    // filled with NA: five series from three lines.
    WriteTsf("QUARTER.TSF",
             "[Series]\r\nSeries1=#MAIN\r\nSeries2=GDP*2,CPI-100\r\nSeries3=#NOSUCHLIST\r\n"
             "Series=3\r\n[Options]\r\nIncludeNames=1\r\nIncludeDates=1\r\nNamesAcross=1\r\n"
             "FormatDates=0\r\nDecimals=1\r\nMissing=NA\r\n[Export]\r\nExportFile=quarter\r\n"
             "Tabs=1\r\n");
    // Called in lower case and without extension, so the lookup of QUARTER.TSF is tried too. At
    // one decimal the exact ties 2.25 and 103.25 print as 2.2 and 103.2.
    EXPECT_EQ(Run("quarter"),
              "Date\tGDP\tCPI\tGDP*2\tCPI-100\t#NOSUCHLIST\r\n"
              "2001Q01\t1.5\t100.0\t3.0\t0.0\tNA\r\n"
              "2001Q02\t2.2\t101.5\t4.5\t1.5\tNA\r\n"
              "2001Q03\tNA\t102.0\tNA\t2.0\tNA\r\n"
              "2001Q04\t4.0\t103.2\t8.0\t3.2\tNA\r\n");
    EXPECT_TRUE(fs::exists(work_ / "quarter.PRN"));
}

TEST_F(TransferRunTest, BeforeAndAfterCommandsAndTheClipboard) {
    // NEWS does not exist until Before1 defines it, so the numbers in the table prove that the
    // commands run first. The empty Before2 must be skipped, not fail the run.
    WriteTsf(
        "CMDS.TSF",
        "[Series]\r\nSeries1=NEWS\r\nSeries=1\r\n[Before]\r\nBefore1=SERIES NEWS = 1,2,3,4;\r\n"
        "Before2=\r\nBefore=2\r\n[After]\r\nAfter1=SERIES DONE = 1;\r\nAfter=1\r\n"
        "[Options]\r\nDecimals=0\r\n[Export]\r\nExportFile=cmds.txt\r\nClipboard=1\r\n");
    // Without names or dates the single series is one line of four cells, each right-aligned in 16
    // characters.
    EXPECT_EQ(Run("CMDS.TSF"),
              "               1               2               3               4\r\n");
    // The clipboard gets the same text without the final CR LF.
    EXPECT_EQ(ui::TheClipboard().GetText(),
              "               1               2               3               4");
    double value = 0;
    std::int32_t count = 0;
    EXPECT_EQ(GetSeries(session_, "DONE", 1, &value, &count), 0) << "the After command ran";

    // A failing Before command skips the table, the output and the After commands; the old
    // output file stays as it was.
    std::ofstream(work_ / "fail.txt") << "old table\r\n";
    // Written without section headings, as the keys are found regardless of sections.
    WriteTsf("FAIL.TSF",
             "Series1=GDP\r\nSeries=1\r\nBefore1=NO SUCH COMMAND;\r\nBefore=1\r\n"
             "After1=SERIES AFTERFAIL = 1;\r\nAfter=1\r\nExportFile=fail.txt\r\n");
    TSFType* record = nullptr;
    EXPECT_EQ(DoTSF(session_, "FAIL.TSF", &record), 1);
    EXPECT_NE(record, nullptr) << "the record exists once the file was read";
    DoTSFFree(&record);
    EXPECT_EQ(ReadAll(work_ / "fail.txt"), "old table\r\n");
    // The lookup fails because the After command that would have defined the series did not run.
    EXPECT_NE(GetSeries(session_, "AFTERFAIL", 1, &value, &count), 0);
}

TEST_F(TransferRunTest, FilesThatCannotBeRun) {
    // Starts as a non-null pointer, so the check shows that DoTSF itself sets it to null before
    // failing.
    TSFType* record = reinterpret_cast<TSFType*>(this);
    EXPECT_EQ(DoTSF(session_, "MISSING.TSF", &record), 1);
    EXPECT_EQ(record, nullptr);
    // An output file that cannot be made fails the run.
    WriteTsf("BADOUT.TSF", "Series1=GDP\r\nSeries=1\r\nExportFile=no/such/folder/out.txt\r\n");
    // Only the result 1 is checked; by then a record exists, and the helper frees it.
    Run("BADOUT.TSF", 1);
}

}  // namespace
}  // namespace quorin::dialogs
