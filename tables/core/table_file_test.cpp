// The table file: round trips of a fully loaded table through our reader and the engine's,
// the older layout, the definitions-only variant, the tail, and damaged files, each refused
// with its message and never read outside the document.
#include "tables/core/table_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "report/table_reader.h"

namespace quorin::tables {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every section holds something: 8 label and 8 date groups, values, texts, formats, borders,
// hidden columns, notes, reserved blocks, page setup.
TableDocument FullTable() {
    // The fields get values that change with group, row and column, so a record read into the
    // wrong place no longer matches. The tests below rely on these formulas for the numbers they
    // expect.
    TableDocument doc;
    doc.Header.LabelGroupCount = 8;
    doc.Header.DateGroupCount = 8;
    doc.Header.Notes = "Quarterly sales\r\nSecond line\r\n";
    doc.Options.Delimiters = 1;
    doc.Options.Undefined = 4;
    doc.Options.ConvertMethod = 2;
    doc.Options.SuppressMissing = 1;
    doc.Options.ReservedOption2 = 3;
    for (int g = 1; g <= MaxGroups; ++g) {
        // The step of 7 fills rows 1, 8, 15 and so on up to 120, so the last row is used and the
        // gaps between leave rows without a definition. Row 8 of group 3 becomes "SERIES3_8".
        for (int r = 1; r <= MaxTableRows; r += 7) {
            RowDefinition& d = doc.Row(g, r);
            d.Expression = "SERIES" + std::to_string(g) + "_" + std::to_string(r);
            d.DateGroup = r % 3 == 0 ? g : 0;
            d.Decimals = r % 7;
            d.Commas = 1;
            d.Parentheses = 2;
            d.MissingValues = 3;
            d.ZeroFormat = r % 2;
            d.MissingIsZero = r % 5 == 0;
            d.ConvertMethod = r % 4;
            d.AttrA = r % 3;
            d.AttrB = g;
        }
        // Columns 1, 4, 7 up to 49 get a definition. For group 2, column 7 the text is 1990 + 7
        // and 2 % 4 + 1, which gives "1997Q3".
        for (int c = 1; c <= MaxTableColumns; c += 3) {
            ColumnDefinition& d = doc.Column(g, c);
            d.Expression =
                c == 4 ? "$DATE" : std::to_string(1990 + c) + "Q" + std::to_string(g % 4 + 1);
            d.Width = 6 + c % 5;
            d.LabelGroup = c % 2 == 0 ? g : 0;
            d.HasOverrides = 1;
            d.HasDecimals = 1;
            d.Decimals = 2;
        }
        // Column 49 has a definition as well, so the hidden mark and the column record must both
        // survive for the same column.
        doc.SetColumnHidden(g, 49, true);
    }
    doc.Column(1, 50).Width = 20;  // an empty column kept for its width
    // Row 119 has no expression, since 119 is not in the steps of 7. Its height alone must bring
    // it through the file.
    doc.SetRowHeight(119, 400);
    doc.Grid.ColumnTwips[5] = 1700;
    doc.Grid.FrozenColumns = 2;
    doc.Grid.FrozenRows = 1;
    doc.Grid.SolidGridLines = true;
    doc.Grid.Orientation = 2;
    doc.Grid.LeftMargin = 1440;
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            TableCell& cell = doc.Cell(r, c);
            // Half of the cells keep the missing value. Cell (3,5) holds 305.25 while (3,4) stays
            // missing. The quarter is exact in single precision too, so the versions that store
            // singles lose nothing here.
            if ((r + c) % 2 == 0) cell.Value = r * 100.0 + c + 0.25;
            // As 11 is prime, this picks the rows and columns that are multiples of 11. Some of
            // these cells also have a value, such as (11,1) with the sum 12, so text and value
            // must be kept side by side.
            if ((r * c) % 11 == 0) {
                cell.Text = "t" + std::to_string(r) + "," + std::to_string(c);
                cell.TextEntered = true;
            }
            cell.Format.Bold = (r + c) % 3 == 0;
            cell.Format.Alignment = c % 3;
            // The colour differs for every cell, as the column stays below 1000. Cell (5,7) gets
            // 5007, and a style that lands one cell off is noticed.
            cell.Format.ForeColor = r * 1000 + c;
            // The second number of the border varies with the row, so row 2 gives 1 + 2 % 5 = 3,
            // which the engine test looks up at (2,4).
            if (c % 4 == 0) cell.Border = {15, 1 + r % 5};
        }
    doc.Font.Name = "Arial";
    doc.LegacyPrinterCodes = {1, 2, 3, 4, 5, 6, 7, 8};
    doc.BlockB.Texts[2] = "init";
    doc.BlockA.Words[1] = 12;
    doc.BlockC.Texts[0] = "other";
    doc.Print.Header = "&D page &P";
    doc.Print.Footer = "footer";
    doc.Page.PrintDatesLabels = true;
    doc.Page.RowPageBreaks = "10,20";
    doc.Page.Scale = 0.5F;
    doc.Page.FooterFont.Italic = true;
    return doc;
}

// One entry in each section, small enough to cut at every byte.
TableDocument SmallTable() {
    // Texts are one letter long to keep the file short. The byte offsets in the test of damaged
    // files are counted for exactly this content, so an added record or a longer text here means
    // counting them again.
    TableDocument one;
    one.Header.Notes = "n";
    one.Row(1, 1).Expression = "A";
    one.Row(1, 1).ZeroFormat = 1;
    one.Row(1, 1).MissingIsZero = 1;
    one.Row(1, 1).AttrA = 2;
    one.Column(1, 1).Expression = "B";
    one.Cell(1, 1).Value = 1.0;
    one.Cell(1, 1).Text = "t";
    one.Cell(1, 1).Format.Bold = true;
    one.Cell(1, 1).Border = {1, 1};
    one.SetColumnHidden(1, 2, true);
    one.LegacyStyle(1)[0] = 1;
    return one;
}

// Takes the document by value because EncodeTable updates the one it is given: heights, positions,
// counts and cut texts. The caller's document stays as it was built and can still be compared with
// what is read back.
Bytes Encode(TableDocument doc, int version = 1017, bool definitionsOnly = false) {
    Bytes bytes;
    const TableFileOutcome written = EncodeTable(doc, version, definitionsOnly, "x.tbl", bytes);
    EXPECT_TRUE(written.ok) << written.errorText;
    return bytes;
}

// ReadTableBytes expects the state of a new table, so the document is reset first. That also lets
// a test decode twice into the same document without remains of the first load.
TableFileOutcome Decode(const Bytes& bytes, TableDocument& doc) {
    doc.InitTable({});
    return ReadTableBytes(bytes, "T.TBL", doc);
}

TEST(TableFile, WritingWhatWasReadGivesTheSameBytes) {
    // 1009 is the oldest version that can be written and 1017 the newest. 1015 is the first that
    // stores values as doubles, and 1011 the first with the tag blocks at the end.
    for (int version : {1009, 1011, 1015, 1017}) {
        SCOPED_TRACE(version);
        const Bytes first = Encode(FullTable(), version);
        TableDocument read;
        const TableFileOutcome outcome = Decode(first, read);
        ASSERT_TRUE(outcome.ok) << outcome.errorText;
        // Bytes are compared instead of documents because an older version may drop part of the
        // table. What is left after the first save must then stay stable through a second one.
        EXPECT_EQ(Encode(read, version), first);
    }
}

TEST(TableFile, ReadingLoadsEveryField) {
    const TableDocument full = FullTable();
    TableDocument read;
    ASSERT_TRUE(Decode(Encode(full), read).ok);
    EXPECT_EQ(read.Header.Version, 1017);
    EXPECT_EQ(read.Header.LabelGroupCount, 8);
    EXPECT_EQ(read.Header.DateGroupCount, 8);
    EXPECT_EQ(read.Header.Notes, full.Header.Notes);
    EXPECT_EQ(read.Options, full.Options);
    for (int g = 1; g <= MaxGroups; ++g) {
        for (int r = 1; r <= MaxTableRows; ++r)
            EXPECT_EQ(read.Row(g, r), full.Row(g, r)) << g << "," << r;
        for (int c = 1; c <= MaxTableColumns; ++c) {
            ColumnDefinition expected = full.Column(g, c);
            ColumnDefinition got = read.Column(g, c);
            expected.Position = got.Position = 0;  // recomputed on save
            // The width of column 1 in group 1 is left out of the comparison. The reader can
            // derive it from the position of column 2, as the codec test further down shows.
            if (c == 1 && g == 1) expected.Width = got.Width;
            EXPECT_EQ(got, expected) << g << "," << c;
        }
        EXPECT_TRUE(read.ColumnHidden(g, 49));
    }
    EXPECT_EQ(read.Column(1, 50).Width, 20);
    for (int r = 1; r <= MaxTableRows; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            const TableCell& want = full.Cell(r, c);
            const TableCell& got = read.Cell(r, c);
            EXPECT_EQ(got.Value, want.Value);
            EXPECT_EQ(got.Text, want.Text);
            EXPECT_EQ(got.Format, want.Format) << r << "," << c;
            EXPECT_EQ(got.Border, want.Border);
        }
    EXPECT_EQ(read.Grid.ColumnTwips, full.Grid.ColumnTwips);
    EXPECT_EQ(read.Grid.RowTwips[119], 400);
    EXPECT_EQ(read.Grid.FrozenColumns, 2);
    EXPECT_TRUE(read.Grid.SolidGridLines);
    EXPECT_EQ(read.Grid.Orientation, 2);
    EXPECT_EQ(read.Grid.LeftMargin, 1440);
    EXPECT_EQ(read.LegacyPrinterCodes[0], 255);  // not kept from version 1010 on
    EXPECT_EQ(read.BlockB.Texts[2], "init");
    EXPECT_EQ(read.BlockA.Words[1], 12);
    EXPECT_EQ(read.BlockC.Texts[0], "other");
    EXPECT_EQ(read.Print.Header, "&D page &P");
    EXPECT_EQ(read.Page.RowPageBreaks, "10,20");
    EXPECT_EQ(read.Page.Scale, 0.5F);
    EXPECT_TRUE(read.Page.FooterFont.Italic);
    EXPECT_TRUE(read.Page.PrintDatesLabels);
}

// The engine reads the same file for its table commands: it must find our definitions, values,
// texts, styles, borders and sizes where it looks for them.
TEST(TableFile, TheEnginesReaderLoadsOurFile) {
    // The engine's reader runs on kernel state, so the units are started and made ready for a
    // command before it is called.
    fixture::StartKernelUnits();
    fixture::ReadyForCommand();
    const TableDocument full = FullTable();
    const Bytes bytes = Encode(full);
    table_read_request request;
    request.exptable = true;
    request.export_sections = true;
    // The qualified name selects the engine's reader. Inside this namespace the plain name would
    // find the one declared in table_file.h, which takes other arguments.
    const table_read_outcome read = quorin::ReadTableBytes(bytes, request);
    ASSERT_EQ(read.result, TableLoaded);
    const loaded_table& t = *read.table;
    EXPECT_EQ(t.version, 1017);
    EXPECT_EQ(t.row_group_count, 8);
    EXPECT_EQ(t.column_group_count, 8);
    EXPECT_EQ(TrimmedText(t.Row(3, 8).text), "SERIES3_8");
    EXPECT_EQ(t.Row(3, 8).decimals, 1);
    EXPECT_EQ(TrimmedText(t.Column(2, 7).text), "1997Q3");
    EXPECT_DOUBLE_EQ(t.Cell(3, 5), 305.25);
    // 3 + 4 is odd, so FullTable left this cell without a value, and the engine must report it as
    // NA instead of a number.
    EXPECT_EQ(t.Cell(3, 4), NA);
    EXPECT_EQ(t.table_notes[0], "Quarterly sales");
    EXPECT_EQ(t.other.texts[1], "other");  // the blocks line up
    EXPECT_EQ(t.page_header, "&D page &P");
    const cell_border_type* border = FindCellBorder(t, 2, 4);
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->code, 15);
    EXPECT_EQ(border->kept, 3);
    ASSERT_FALSE(t.cell_styles.empty());
    EXPECT_EQ(t.cell_styles.front().font, "Arial");
    const cell_style_type* style = FindCellStyle(t, 5, 7);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->text_colour, 5007);
    EXPECT_EQ(style->alignment, 1);
    // The engine's arrays have a slot 0 in front: 51 entries for 50 columns and, below, 121 for
    // 120 rows. Index 5 here is therefore the same column as ColumnTwips[5] in the document.
    ASSERT_EQ(t.column_twips.size(), 51U);
    EXPECT_EQ(t.column_twips[5], 1700);
    ASSERT_EQ(t.line_twips.size(), 121U);
    EXPECT_EQ(t.line_twips[119], 400);
    EXPECT_TRUE(t.ColumnHidden(1, 49));
}

// Measures the common start of both files, then requires the rest of the short file to be the end
// of the full one. Together this shows that the variant leaves out one continuous stretch and
// changes nothing else.
TEST(TableFile, DefinitionsOnlyIsTheFullFileWithoutTextsFormatsAndGrid) {
    const Bytes full = Encode(FullTable());
    const Bytes defs = Encode(FullTable(), 1017, true);
    ASSERT_LT(defs.size(), full.size());
    std::size_t prefix = 0;
    // Checking the size of defs is enough to stay inside both arrays, because the assertion above
    // has stopped the test unless defs is the shorter one.
    while (prefix < defs.size() && defs[prefix] == full[prefix])
        ++prefix;
    const std::size_t tail = defs.size() - prefix;
    EXPECT_TRUE(std::equal(defs.begin() + static_cast<std::ptrdiff_t>(prefix), defs.end(),
                           full.end() - static_cast<std::ptrdiff_t>(tail)));
    // The cut lies where the cell texts begin: the tail is the heading height and tag blocks.
    TableDocument read;
    ASSERT_TRUE(Decode(full, read).ok);
    // The two bounds keep the comparison meaningful. A tail of a few bytes could match by chance,
    // and a long one would mean that the files part before the cell texts.
    EXPECT_LT(tail, 200U);
    EXPECT_GT(tail, 40U);
}

TEST(TableFile, OldLayoutKeepsSinglesTwentySixColumnsAndTextLines) {
    TableDocument doc;
    doc.Row(1, 1).Expression = "SALES";
    doc.Column(1, 2).Expression = "1995";
    // 0.1 has no exact binary form, so storing it as a single changes it visibly: it comes back as
    // 0.100000001490116. A value such as 0.25 would not show the difference.
    doc.Cell(1, 2).Value = 0.1;
    doc.Cell(2, 1).Text = "abc";
    doc.Cell(2, 3).Text = "x   y";
    // Column 30 lies beyond the 26 the older layout holds. The text must be reported before saving
    // as "R2C30" and be absent after reading.
    doc.Cell(2, 30).Text = "lost";
    EXPECT_EQ(TextsLostInOldLayout(doc), std::vector<std::string>{"R2C30"});
    // The path has a dot in its directory and two in its name, yet the last extension decides,
    // which makes this version 1009.
    const Bytes bytes = Encode(doc, VersionForPath("dir.v2/a.b.tab"));
    TableDocument read;
    ASSERT_TRUE(Decode(bytes, read).ok);
    EXPECT_EQ(read.Header.Version, 1009);
    EXPECT_EQ(read.Header.RowCount, 120);
    EXPECT_EQ(read.Cell(1, 2).Value, static_cast<double>(0.1F));
    EXPECT_NEAR(read.Cell(1, 2).Value, 0.100000001490116, 1e-15);
    // No delimiters: the whole line is one piece of column 1, blanks kept.
    EXPECT_EQ(read.Cell(2, 1).Text, "abc" + std::string(8, ' ') + "x   y");
    EXPECT_TRUE(read.Cell(2, 30).Text.empty());
}

TEST(TableFile, OldTextLinesPlaceDelimitedFieldsByTheirLeadingBlanks) {
    TableDocument doc;
    doc.Options.Delimiters = 1;
    doc.Cell(1, 1).Text = "[a]";
    // The blank in front of the bracket adds to the 16 of the two empty cells, giving 17. The
    // blanks around the field are not part of the text that comes back.
    doc.Cell(1, 4).Text = " [b] ";
    doc.Cell(2, 2).Text = "[c]";
    // The width of 20 moves the limit of column 3 to 9 + 21 = 30. As 17 lies between 9 and 30, the
    // field that was written from column 4 is read into column 3.
    doc.Column(1, 2).Width = 20;
    // Only empty cells are padded: "[b]" follows 2 x 8 + 1 blanks, which reach past column 2
    // (8 + 1) but not past column 3 (20 + 1 more).
    TableDocument read;
    ASSERT_TRUE(Decode(Encode(doc, 1009), read).ok);
    EXPECT_EQ(read.Cell(1, 1).Text, "[a]");
    EXPECT_TRUE(read.Cell(1, 2).Text.empty());
    EXPECT_EQ(read.Cell(1, 3).Text, "[b]");
    EXPECT_TRUE(read.Cell(1, 3).TextEntered);
    // Eight blanks stay within column 1's width.
    EXPECT_EQ(read.Cell(2, 1).Text, "[c]");
}

TEST(TableFile, VersionOfThePathTakesTheExtensionAfterTheLastSeparator) {
    // Dots in a directory name must not count, with either kind of slash as separator:
    // "/home/u/old.tab/t" has no extension and gives 1017. Letter case makes no difference.
    const std::pair<const char*, int> cases[] = {
        {"x.tab", 1009},        {"a.b.TaB", 1009},          {"sales.tbl", 1017},
        {"sales", 1017},        {"/home/u/.cache/t", 1017}, {"/home/u/old.tab/t", 1017},
        {"c:\\d.tab\\t", 1017}, {"/u/.cache/t.tab", 1009},
    };
    for (const auto& [path, version] : cases)
        EXPECT_EQ(VersionForPath(path), version) << path;
}

TEST(TableFile, LongTextsAreCutInMemoryAndInTheFile) {
    TableDocument doc;
    doc.Row(1, 2).Expression = std::string(80, 'e');
    doc.Column(1, 2).Expression = std::string(90, 'c');
    doc.Cell(1, 1).Text = std::string(250, 't');
    // Ten lines, of which the ninth has 70 characters. Nine lines come back and the ninth is cut
    // to 60, so one text covers both the limit on lines and the limit on length.
    doc.Header.Notes =
        "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + std::string(70, 'n') + "\r\nten\r\n";
    Bytes bytes;
    // Calls EncodeTable directly, since the Encode helper works on a copy and the cuts made in the
    // caller's document could not be seen.
    ASSERT_TRUE(EncodeTable(doc, 1017, false, "x", bytes).ok);
    EXPECT_EQ(doc.Row(1, 2).Expression, std::string(75, 'e'));
    EXPECT_EQ(doc.Column(1, 2).Expression.size(), 75U);
    TableDocument read;
    ASSERT_TRUE(Decode(bytes, read).ok);
    EXPECT_EQ(read.Row(1, 2).Expression, std::string(75, 'e'));
    EXPECT_EQ(read.Cell(1, 1).Text.size(), 240U);
    EXPECT_EQ(read.Header.Notes,
              "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + std::string(60, 'n') + "\r\n");
}

TEST(TableFile, GreyBackgroundComesBackWhite) {
    TableDocument doc;
    doc.Cell(3, 3).Format.BackColor = GroupGrey;
    // Bold is set next to the grey to show that the cell's format is still saved and the loss
    // concerns the background.
    doc.Cell(3, 3).Format.Bold = true;
    TableDocument read;
    ASSERT_TRUE(Decode(Encode(doc), read).ok);
    EXPECT_EQ(read.Cell(3, 3).BackColor, White);
    EXPECT_TRUE(read.Cell(3, 3).Format.Bold);
}

// The counts in the header follow the heights the grid gives, so the records that follow are
// the ones counted, whatever the rows held before.
TEST(TableFile, HeaderCountsMatchTheRowsWrittenAfterHeightsComeFromTheGrid) {
    TableDocument doc;
    doc.Row(1, 5).Height = 300;  // stale: the grid row is back at the default
    doc.Grid.RowTwips[6] = 500;  // changed in the grid only
    Bytes bytes;
    ASSERT_TRUE(EncodeTable(doc, 1017, false, "x", bytes).ok);
    // Row 5 falls back to the default height and needs no record any more, while row 6 takes 500
    // from the grid and needs one. Counting before the heights are copied would count row 5
    // instead.
    EXPECT_EQ(doc.Header.RowDefCount, 1);
    TableDocument read;
    ASSERT_TRUE(Decode(bytes, read).ok);
    EXPECT_EQ(read.Row(1, 6).Height, 500);
    EXPECT_EQ(read.Row(1, 5).Height, DefaultRowHeight);
    fixture::StartKernelUnits();
    fixture::ReadyForCommand();
    table_read_request request;
    request.export_sections = true;
    // The engine reads the sections one after another, so a count that does not fit the records
    // would shift what follows. Reaching the line heights with all 121 entries shows that the
    // sections still line up.
    const table_read_outcome engine = quorin::ReadTableBytes(bytes, request);
    ASSERT_EQ(engine.result, TableLoaded);
    EXPECT_EQ(engine.table->line_twips.size(), 121U);
}

std::size_t FontBytes(const TableFont& f) {
    // A font takes 18 bytes besides its name, so a name of five letters makes 23.
    return 18 + f.Name.size();
}

// The tag blocks after the heading height, which may end early.
std::size_t TailBytes(const TableDocument& doc) {
    // Without the page break texts and font names the sum is 71: 35 bytes of fixed parts and 18
    // for each of the two fonts. The terms from the last 2 before the fonts onward are what the
    // next test cuts off.
    return 2 + 2 + 2 + doc.Page.RowPageBreaks.size() + doc.Page.ColPageBreaks.size() + 16 + 3 + 2 +
           2 + FontBytes(doc.Page.HeaderFont) + FontBytes(doc.Page.FooterFont) + 2 + 4;
}

TEST(TableFile, TailCutAfterThePageLayoutKeepsTheOtherDefaults) {
    TableDocument doc = FullTable();
    // Version 1011 is used because the tag blocks exist from there on; in 1009 there would be no
    // tail to cut.
    Bytes bytes = Encode(doc, 1011);
    // The header and footer fonts and the scale follow the page layout block.
    bytes.resize(bytes.size() -
                 (2 + FontBytes(doc.Page.HeaderFont) + FontBytes(doc.Page.FooterFont) + 2 + 4));
    TableDocument read;
    const TableFileOutcome outcome = Decode(bytes, read);
    ASSERT_TRUE(outcome.ok) << outcome.errorText;
    EXPECT_EQ(read.Page.RowPageBreaks, "10,20");
    // FullTable set the scale to 0.5 and the footer font to italic, so 1.0 and upright can come
    // only from the defaults the document had before reading.
    EXPECT_EQ(read.Page.Scale, 1.0F);
    EXPECT_FALSE(read.Page.FooterFont.Italic);
}

// Words are stored with the low byte first: 1006 is written as 238 and then 3, as 3 x 256 + 238 =
// 1006.
void Put16(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

TEST(TableFile, DamagedFilesAreRefusedWithTheirMessage) {
    const Bytes good = Encode(SmallTable());
    // Offsets: header 6, one note 4, options 11, then the row record: group, row.
    const std::size_t rowRecord = 21;
    // The one row record of SmallTable takes 15 bytes and the one column record 23, which puts the
    // column record at 36 and the first value entry at 59.
    const std::size_t columnRecord = rowRecord + 15;
    const std::size_t valueEntry = columnRecord + 23;
    // A case overwrites one place in an intact file: two bytes when word is set, otherwise one.
    // The values lie just outside what is allowed: 961 is one more than 8 groups of 120 rows, and
    // 401 one more than 8 groups of 50 columns.
    struct Case {
        const char* what;
        std::size_t at;
        int value;
        bool word;
        std::string message;
    };
    const std::string cannotRead = "Cannot read T.TBL";
    const Case cases[] = {
        {"version 1006", 0, 1006, true, "Cannot read this Table file version"},
        {"version 1018", 0, 1018, true, "Cannot read this Table file version"},
        {"row count", 2, 961, true, cannotRead},
        {"column count", 4, 401, true, cannotRead},
        {"row group 9", rowRecord, 9, false, cannotRead},
        {"row 121", rowRecord + 1, 121, false, cannotRead},
        {"column group 0", columnRecord, 0, false, cannotRead},
        {"column 51", columnRecord + 1, 51, false, cannotRead},
        {"value row 121", valueEntry, 121, false, cannotRead},
        {"value column 51", valueEntry + 1, 51, false, cannotRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts again from the intact bytes, so the refusal is caused by this one change and not
        // by an earlier case.
        Bytes bad = good;
        if (c.word)
            Put16(bad, c.at, c.value);
        else
            bad[c.at] = static_cast<std::uint8_t>(c.value);
        TableDocument read;
        const TableFileOutcome outcome = Decode(bad, read);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.errorText, c.message);
    }
    TableDocument read;
    // The intact file must load. Otherwise the refusals above could have a cause other than the
    // damage.
    ASSERT_TRUE(Decode(good, read).ok);
    EXPECT_EQ(read.Cell(1, 1).Value, 1.0);
}

TEST(TableFile, LegacyStyleIndexOutsideTwelveIsRefused) {
    TableDocument doc;
    doc.LegacyStyle(3)[0] = 2;
    Bytes bytes = Encode(doc, 1009);
    // The style list follows the eight printer codes and the European byte.
    const std::vector<std::uint8_t> entry{3, 2, 1, 1, 1, 32};
    // The entry is searched by its content because its offset depends on the sections before it.
    // It starts with the style's number, 3, followed by the 2 that was set above.
    const auto at = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
    ASSERT_NE(at, bytes.end());
    TableDocument read;
    ASSERT_TRUE(Decode(bytes, read).ok);
    EXPECT_EQ(read.LegacyStyle(3)[0], 2);
    *at = 13;
    // The first byte is now 13, one past the last style. Decode resets the document, so the style
    // loaded a moment ago plays no part in this second read.
    const TableFileOutcome outcome = Decode(bytes, read);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorText, "Cannot read T.TBL");
}

TEST(TableFile, EveryCutBeforeTheTailIsRefusedCleanly) {
    for (int version : {1009, 1017}) {
        const TableDocument doc = SmallTable();
        const Bytes full = Encode(doc, version);
        // Version 1009 has no tag blocks, so there a file short by a single byte is refused. In
        // 1017 the last TailBytes bytes may be missing, and the cuts that must fail end just
        // before them.
        const std::size_t tail = version > 1010 ? TailBytes(doc) : 0;
        for (std::size_t n = 0; n < full.size() - tail; ++n) {
            const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            TableDocument read;
            const TableFileOutcome outcome = Decode(cut, read);
            ASSERT_FALSE(outcome.ok) << version << " cut at " << n;
            if (n == 0) {
                EXPECT_EQ(outcome.errorText, "Zero length file T.TBL");
            }
        }
        // Within the tail the blocks read so far stand.
        for (std::size_t n = full.size() - tail; n <= full.size(); ++n) {
            // The range includes the full length, so the uncut file is tested too. For 1009, with
            // a tail of 0, that is the one length tried here.
            const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            TableDocument read;
            EXPECT_TRUE(Decode(cut, read).ok) << version << " cut at " << n;
        }
    }
}

TEST(TableFile, SavingReplacesTheFileWholeOrLeavesTheOldOne) {
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // directory, which matters for the count of files below.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tables_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "SALES.TBL").string();
    TableDocument doc = FullTable();
    ASSERT_TRUE(WriteTableFile(doc, path, false).ok);
    const auto before = std::filesystem::file_size(path);
    TableDocument broken = FullTable();
    // A text can have at most 255 bytes in the file, so a name of 300 makes the encoding fail when
    // SALES.TBL already exists.
    broken.Font.Name = std::string(300, 'f');  // cannot be written
    const TableFileOutcome failed = WriteTableFile(broken, path, false);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.errorText, "Cannot write " + path);
    EXPECT_EQ(std::filesystem::file_size(path), before);
    TableDocument read;
    ASSERT_TRUE(ReadTableFile(path, {}, read).ok);
    EXPECT_EQ(read.Cell(2, 2).Value, doc.Cell(2, 2).Value);
    // One entry means that neither the successful save nor the failed one left its temporary file
    // beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);

    // A failed read leaves the document as it was.
    std::ofstream(dir / "BAD.TBL", std::ios::binary) << "xy";
    // Two bytes are less than the six of the file header. The document still holds SALES.TBL from
    // the read above and must keep it, including 202.25 in cell (2,2).
    const TableFileOutcome bad = ReadTableFile((dir / "BAD.TBL").string(), {}, read);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.errorText, "Cannot read " + (dir / "BAD.TBL").string());
    EXPECT_EQ(read.Cell(2, 2).Value, doc.Cell(2, 2).Value);
    const TableFileOutcome missing = ReadTableFile((dir / "NONE.TBL").string(), {}, read);
    EXPECT_EQ(missing.errorText, "Cannot find " + (dir / "NONE.TBL").string());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorin::tables

namespace quorin::tables {
namespace {

// The independent codec under tests/tables writes files of every version and reads ours.
std::string Codec(const std::string& arguments) {
    // Runs the script from the source tree and collects what it prints. An exit status other than
    // 0 fails the calling test and shows the command.
    const std::string command = "python3 " + std::string(QUORIN_SOURCE_DIR) +
                                "/tests/tables/table_file_codec.py " + arguments;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return out;
}

// The codec prints one field per line as name, blank, value. From "version 1017" followed by a
// line "left_over 0", the name left_over yields "0".
std::string Field(const std::string& decoded, const std::string& name) {
    const auto at = decoded.find("\n" + name + " ");
    // A field is found by the line break before its name, which the first line lacks. The rfind at
    // position 0 looks at the very start of the text for that case.
    const auto start = decoded.rfind(name + " ", 0) == 0 ? 0 : at + 1;
    if (at == std::string::npos && start != 0) return "<none>";
    const auto from = start + name.size() + 1;
    return decoded.substr(from, decoded.find('\n', from) - from);
}

TEST(TableFileCodec, EveryVersionTheCodecWritesLoadsFieldByField) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tables_codec_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Covers 1007 and 1008 as well, which can be read but not written, so files made by the codec
    // are the way to test them.
    for (int version = 1007; version <= 1017; ++version) {
        SCOPED_TRACE(version);
        const std::string path = (dir / ("V" + std::to_string(version) + ".TBL")).string();
        Codec("encode " + std::to_string(version) + " " + path);
        TableDocument doc;
        const TableFileOutcome read = ReadTableFile(path, {}, doc);
        ASSERT_TRUE(read.ok) << read.errorText;
        EXPECT_EQ(doc.Header.Version, version);
        EXPECT_EQ(doc.Header.RowCount, version < 1009 ? 99 : 120);
        EXPECT_EQ(doc.Header.Notes, "Made by the codec\r\n");
        // Reading keeps all 80 characters. The limit of 75 is applied on saving, as the end of
        // this loop checks.
        EXPECT_EQ(doc.Row(1, 2).Expression, std::string(80, 'E'));
        EXPECT_EQ(doc.Row(1, 2).Decimals, 1);
        EXPECT_EQ(doc.Row(1, 2).ConvertMethod, 1);
        EXPECT_EQ(doc.Column(1, 2).Expression, "1995Q1");
        EXPECT_EQ(doc.Column(1, 1).Width, 16);  // from column 2's position
        EXPECT_EQ(doc.Options.Undefined, 2);
        EXPECT_NEAR(doc.Cell(2, 2).Value, version < 1015 ? 0.100000001490116 : 0.1, 1e-15);
        EXPECT_EQ(doc.ColumnHidden(1, 3), version >= 1010);
        if (version >= 1008) {
            EXPECT_EQ(doc.Options.ReservedOption1, 1);
        }
        if (version > 1008) {
            EXPECT_EQ(doc.Print.Header, "Head");
        }
        // Before 1010 the cell texts are stored as whole lines, so without delimiters the line
        // ends up in column 1. Later versions store a text with its own row and column.
        if (version < 1010) {
            EXPECT_EQ(doc.Cell(1, 1).Text, "codec   line");
        } else {
            EXPECT_EQ(doc.Cell(2, 3).Text, "codec text");
            EXPECT_EQ(doc.Font.Name, "Arial");
            EXPECT_EQ(doc.Cell(2, 3).Format.Name, "Courier");
            EXPECT_TRUE(doc.Cell(2, 3).Format.Bold);
            EXPECT_EQ(doc.Cell(2, 3).Border, (CellBorder{15, 1}));
            EXPECT_EQ(doc.Grid.FrozenColumns, 2);
        }
        if (version > 1010) {
            EXPECT_EQ(doc.Page.RowPageBreaks, "5");
            EXPECT_EQ(doc.Grid.Orientation, 2);
            EXPECT_EQ(doc.Page.Scale, 0.5F);
            EXPECT_EQ(doc.Page.HeaderFont.Name, "Times");
        }
        // Saved again, the expression keeps its first 75 characters.
        Bytes bytes;
        ASSERT_TRUE(EncodeTable(doc, 1017, false, path, bytes).ok);
        EXPECT_EQ(doc.Row(1, 2).Expression, std::string(75, 'E'));
    }
    const std::string shortTail = (dir / "SHORT.TBL").string();
    Codec("encode-short " + shortTail);
    TableDocument doc;
    ASSERT_TRUE(ReadTableFile(shortTail, {}, doc).ok);
    // The short file ends after the page breaks were stored, so these are loaded while the scale
    // keeps its default.
    EXPECT_EQ(doc.Page.RowPageBreaks, "5");
    EXPECT_EQ(doc.Page.Scale, 1.0F);
    std::filesystem::remove_all(dir);
}

TEST(TableFileCodec, TheCodecReadsEveryFileWeWrite) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tables_decode_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        bool definitionsOnly;
        const char* version;
    };
    // The extension selects the version here: OLD.TAB must be written as 1009, the two others as
    // 1017.
    for (const Case& c : {Case{"FULL.TBL", false, "1017"}, Case{"OLD.TAB", false, "1009"},
                          Case{"DEFS.TBL", true, "1017"}}) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        TableDocument doc = FullTable();
        ASSERT_TRUE(WriteTableFile(doc, path, c.definitionsOnly).ok);
        const std::string decoded = Codec("decode " + path + (c.definitionsOnly ? " defs" : ""));
        EXPECT_EQ(Field(decoded, "version"), c.version);
        // Nothing left over means that the codec's idea of every length agrees with ours up to the
        // last byte of the file.
        EXPECT_EQ(Field(decoded, "left_over"), "0");
        EXPECT_EQ(Field(decoded, "notes"), "['Quarterly sales', 'Second line']");
        EXPECT_EQ(Field(decoded, "print_text"), "['&D page &P', 'footer', 1]");
        // The grid settings are missing from the definitions-only file and the scale from version
        // 1009, so both are checked for the full 1017 file.
        if (!c.definitionsOnly && std::string(c.version) == "1017") {
            EXPECT_EQ(Field(decoded, "grid"), "[2, 1, 1, 1, 0]");
            EXPECT_EQ(Field(decoded, "scale"), "0.5");
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorin::tables
