// The table file reader on files of every version written by tools/fixtures/gen_table_fixtures.py,
// section by section, and on damaged files: truncated at every length and mutated at random,
// each giving its key and never touching memory outside the table.
#include "report/table_reader.h"
#include "report/table_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/screen_capture_test_util.h"

namespace quorin {
namespace {

// Reads the fixture in binary mode, so no byte is translated on the way in. A file that cannot be
// opened gives an empty vector rather than an error here, so a missing fixture shows up as a
// failed load in the test that asked for it.
std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/tables/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Row, column and line texts are compared without their padding: the row text "SALES" is held in
// 75 characters.
std::string Trim(const std::string& s) {
    return TrimmedText(s);
}

class TableReader : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }

    // Reads the bytes into table: the table read, or as far as a damaged file was read.
    int Load(const std::vector<std::uint8_t>& bytes, bool export_sections = false,
             bool exptable = true) {
        table_read_request request;
        request.exptable = exptable;
        request.export_sections = export_sections;
        table_read_outcome read = ReadTableBytes(bytes, request);
        // A damaged file still hands over its partial table, which lets tests look at what was
        // read. When no table comes back the member keeps the one from the previous load, so check
        // the result before using it.
        if (read.table) table = std::move(*read.table);
        return read.result;
    }

    loaded_table table;
};

TEST_F(TableReader, EveryVersionLoadsRowsColumnsValuesAndText) {
    for (int version :
         {0, 1000, 1002, 1003, 1004, 1005, 1006, 1009, 1010, 1011, 1015, 1016, 1017}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(Load(Fixture("V" + std::to_string(version) + ".TBL")), TableLoaded);
        EXPECT_EQ(table.version, version);
        EXPECT_EQ(table.row_group_count, 1);
        EXPECT_EQ(table.column_group_count, 1);
        EXPECT_EQ(Trim(table.Row(1, 3).text), "SALES");
        EXPECT_EQ(table.Row(1, 3).text.size(), 75U);
        EXPECT_EQ(table.Row(1, 3).decimals, 1);
        EXPECT_EQ(table.Row(1, 3).thousands, 1);
        EXPECT_EQ(table.Row(1, 5).negative_style, 1);
        EXPECT_EQ(Trim(table.Row(1, 5).text), "=R3-R4");
        EXPECT_EQ(Trim(table.Column(1, 2).text), "1995Q1");
        EXPECT_EQ(Trim(table.Column(1, 5).text), "1995Q4");
        EXPECT_EQ(table.Column(1, 2).row_group, 1);
        EXPECT_DOUBLE_EQ(table.Cell(3, 2), 1234.5);
        EXPECT_DOUBLE_EQ(table.Cell(3, 3), -2.25);
        // Row 5 is the formula row "=R3-R4", and its cell is expected to be NA after reading, not
        // a computed difference.
        EXPECT_EQ(table.Cell(5, 2), NA);
        EXPECT_EQ(table.Line(1).substr(0, 11), "Sales table");
        EXPECT_EQ(Trim(table.Line(3)), "Sales");
        // Notes and title items are expected from version 1003 on. Earlier files must load just as
        // well and leave both empty.
        const bool notes = version >= 1003;
        EXPECT_EQ(table.table_notes[0], notes ? "Quarterly sales" : "");
        EXPECT_EQ(table.title_items[2].line, notes ? 2 : 0);
        if (notes) {
            EXPECT_EQ(table.title_items[2].last_column, 5);
            EXPECT_EQ(table.title_items[2].style, '-');
        }
        // Marking needs both a version of at least 1010 and the exptable request, which Load sets
        // by default.
        EXPECT_EQ(table.TextCellMarked(3, 1), version >= 1010);
    }
}

TEST_F(TableReader, StreamTextStopsAfterTheVersionsLastLine) {
    ASSERT_EQ(Load(Fixture("LONG0.TBL")), TableLoaded);
    EXPECT_EQ(Trim(table.Line(60)), "line 60");
    EXPECT_EQ(Trim(table.Line(61)), "");
}

TEST_F(TableReader, WidthZeroColumnIsHiddenAndFreeSpaceGoesToTextColumns) {
    ASSERT_EQ(Load(Fixture("V1010.TBL")), TableLoaded);
    EXPECT_TRUE(table.ColumnHidden(1, 6));
    // The hidden column still has width 3, so a width alone does not tell whether a column is
    // shown; ColumnHidden does.
    EXPECT_EQ(table.Column(1, 6).width, 3);
    EXPECT_EQ(table.Column(1, 7).width, 3);
    // 540 less the 236 the columns take, over 6 text columns: 50 more each.
    EXPECT_EQ(table.Column(1, 1).width, 62);
    // The free space is 540 - 236 = 304, and 304 / 6 gives 50 in whole numbers with 4 left over.
    // Column 2 therefore goes from 10 to 60, as column 1 goes from 12 to 62.
    EXPECT_EQ(table.Column(1, 2).width, 60);
    EXPECT_EQ(table.Column(1, 2).position, 64);
    // Character 160 stands for the fifth blank of a run.
    EXPECT_EQ(table.Line(7).substr(0, 7), std::string("a    \xA0") + "b");
}

TEST_F(TableReader, SkippedColumnsShareTheGapAndOldFilesAreNotWidened) {
    ASSERT_EQ(Load(Fixture("GAP.TBL")), TableLoaded);
    EXPECT_EQ(table.Column(1, 2).width, 13);
    // The two widths differ by one because their total of 27 is odd; the later column has the
    // extra position.
    EXPECT_EQ(table.Column(1, 3).width, 14);
    EXPECT_EQ(table.Column(1, 4).position, 41);
    EXPECT_EQ(table.Column(1, 5).width, 3);
}

TEST_F(TableReader, HiddenColumnTextsOfOldFilesAndPrinterSettings) {
    ASSERT_EQ(Load(Fixture("HIDDEN.TBL")), TableLoaded);
    EXPECT_TRUE(table.ColumnHidden(1, 3));
    const auto& texts = table.hidden_texts[2];
    ASSERT_EQ(texts.size(), 2U);
    EXPECT_EQ(texts[0].line, 3);
    EXPECT_EQ(texts[0].text, "abcdefghijk");
    // Trailing blanks are kept here, 3 letters and 8 blanks making the same 11 characters as the
    // first text, so this comparison must not go through Trim.
    EXPECT_EQ(texts[1].text, "xyz        ");
    EXPECT_EQ(table.current.printer_kind, 2);
    EXPECT_EQ(table.laser.orientation, 1);
    EXPECT_EQ(table.laser.pitch, 2);
    EXPECT_EQ(table.laser.texts[3], "INIT");
    EXPECT_EQ(table.laser.texts[1], "FONT");
    EXPECT_EQ(table.laser.page_width, 80);
    EXPECT_EQ(table.epson.texts[1], "EPINIT");
    EXPECT_EQ(table.epson.line_spacing, 1);
    EXPECT_EQ(table.epson.compressed, 1);
    EXPECT_EQ(table.other.texts[0], "OTKEPT");
    EXPECT_EQ(table.page_header, "Header");
    EXPECT_EQ(table.first_page, 3);
}

TEST_F(TableReader, ExportSectionsStylesBordersAndSizes) {
    ASSERT_EQ(Load(Fixture("V1017.TBL"), true), TableLoaded);
    ASSERT_EQ(table.cell_styles.size(), 2U);
    // No entry matches (4, 4), so the default style, the first one read, answers. The size check
    // above ensures that styles exist, without which the lookup would return nullptr.
    EXPECT_EQ(FindCellStyle(table, 4, 4)->font, "Arial");
    const cell_style_type* s = FindCellStyle(table, 1, 1);
    EXPECT_EQ(s->font, "Times");
    EXPECT_FLOAT_EQ(s->size, 10.0F);  // not a finite size in the file
    EXPECT_EQ(s->alignment, 2);
    EXPECT_EQ(s->text_colour, 0x0000FF);
    ASSERT_NE(FindCellBorder(table, 5, 2), nullptr);
    EXPECT_EQ(FindCellBorder(table, 5, 2)->code, 12);
    EXPECT_EQ(FindCellBorder(table, 3, 2)->kept, 7);
    // Borders have no default, unlike styles: a cell without an entry gives nullptr, and callers
    // must test for it.
    EXPECT_EQ(FindCellBorder(table, 4, 2), nullptr);
    ASSERT_EQ(table.column_twips.size(), 51U);
    EXPECT_EQ(table.line_twips[120], 120);
}

TEST_F(TableReader, ExportSectionsCutShortGiveTheirKeys) {
    const auto whole = Fixture("V1017.TBL");
    // 51 column sizes and 121 line sizes of 4 bytes each make 688 bytes at the end of the file.
    const std::size_t sizes_bytes = (51 + 121) * 4;
    struct cut {
        std::size_t drop;
        // Dropping 1 byte cuts the sizes, 689 also takes the last byte of the borders, and 702
        // removes all 13 border bytes and one byte of the last style. Each load still gives
        // TableLoaded, as only the export sections suffer.
        const char* key;
    };
    // Borders end 2 x 6 + 1 bytes before the sizes; the last style ends before them.
    for (const cut& c :
         {cut{1, "ET_WIDTH"}, cut{sizes_bytes + 1, "ET_BORD"}, cut{sizes_bytes + 14, "ET_FONT"}}) {
        SCOPED_TRACE(c.key);
        fixture::ScreenCapture screen;
        std::vector<std::uint8_t> bytes(whole.begin(), whole.end() - c.drop);
        EXPECT_EQ(Load(bytes, true), TableLoaded);
        EXPECT_NE(screen.str().find(c.key), std::string::npos) << screen.str();
    }
}

TEST_F(TableReader, NotesOfTheUsingHelp) {
    EXPECT_EQ(TableNotesOfBytes(Fixture("V1003.TBL")), "Quarterly sales by region ");
    EXPECT_EQ(TableNotesOfBytes(Fixture("V1000.TBL")), "No notes for this TAB file.");
    EXPECT_EQ(TableNotesOfBytes(Fixture("V0.TBL")), "Sorry, not a TAB file!");
    EXPECT_EQ(TableNotesOfBytes({}), "Sorry, not a TAB file!");
}

// Builds the six bytes that open a file: three 16-bit words, low byte first. Version 1018 becomes
// FA 03, and -1 becomes FF FF.
std::vector<std::uint8_t> Header(int version, int rows, int columns) {
    auto word = [](int v) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v & 0xFF),
                                         static_cast<std::uint8_t>((v >> 8) & 0xFF)};
    };
    std::vector<std::uint8_t> out;
    for (int v : {version, rows, columns}) {
        const auto w = word(v);
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

TEST_F(TableReader, HeaderBeyondItsLimitsIsRejected) {
    struct header_case {
        int version, rows, columns;
    };
    for (const header_case& h : {header_case{1018, 0, 0}, header_case{1006, 961, 0},
                                 header_case{1006, 0, 401}, header_case{1006, -1, 0}}) {
        // Packs the three numbers into one label: version 1006 with 961 rows shows as 1006961000.
        SCOPED_TRACE(h.version * 1000000 + h.rows * 1000 + h.columns);
        fixture::ScreenCapture screen;
        EXPECT_EQ(Load(Header(h.version, h.rows, h.columns)), TableBadFile);
        EXPECT_NE(screen.str().find("BADTABFL"), std::string::npos);
    }
}

TEST_F(TableReader, NumbersBeyondTheirLimitsSkipTheirRecords) {
    // One row of group 9, one of row 121, one good; a value at line 121; all else empty.
    std::vector<std::uint8_t> bytes = Header(1006, 3, 0);
    // Each record has the same 13 bytes whatever its numbers. A rejected record must still be read
    // to its end, or the next one would start at the wrong byte and row C would not be found.
    auto row = [&](std::uint8_t g, std::uint8_t r, char letter) {
        const std::vector<std::uint8_t> rec{
            g, r, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, static_cast<std::uint8_t>(letter)};
        bytes.insert(bytes.end(), rec.begin(), rec.end());
    };
    bytes.push_back(0);  // notes
    bytes.insert(bytes.end(), {16, 8, 0, 0, 0, 1, 1, 0, 0, 0, 0});
    row(9, 1, 'A');
    row(1, 121, 'B');
    row(2, 7, 'C');
    bytes.insert(bytes.end(), {121, 1, 0, 0, 0x80, 0x3F, 0});  // value at line 121
    EXPECT_EQ(Load(bytes, false, false), TableBadFile);        // ends early: what was read stays
    // The rejected group 9 must not raise the count; the highest group with an accepted row is 2.
    // Group 1 is allocated even though its only row, 121, was refused.
    EXPECT_EQ(table.row_group_count, 2);
    EXPECT_TRUE(table.RowGroupAllocated(1));
    EXPECT_FALSE(table.RowGroupAllocated(3));
    EXPECT_EQ(Trim(table.Row(2, 7).text), "C");
}

TEST_F(TableReader, DamagedFilesGiveTheirKeyNeverACrash) {
    fixture::ScreenCapture screen;
    // The fixed seed makes the damage the same on every run, so a failure can be repeated.
    std::mt19937 random(46);
    for (const char* name : {"V0.TBL", "V1005.TBL", "HIDDEN.TBL", "V1011.TBL", "V1017.TBL"}) {
        const auto whole = Fixture(name);
        for (std::size_t n = 0; n < whole.size(); ++n) {
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + n);
            const int result = Load(cut, true);
            // Both results are allowed, since a file cut within its export sections still loads.
            EXPECT_TRUE(result == TableLoaded || result == TableBadFile);
        }
        for (int round = 0; round < 400; ++round) {
            auto bytes = whole;
            for (int k = 0; k < 4; ++k)
                bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            const int result = Load(bytes, true);
            EXPECT_TRUE(result == TableLoaded || result == TableBadFile);
            // Widths are checked only after a full load, because a table from a bad file may have
            // stopped at any point. Groups that were not allocated are skipped before their
            // columns are touched.
            for (int g = 1; g <= TableGroupLimit && result == TableLoaded; ++g) {
                if (!table.ColumnGroupAllocated(g)) continue;
                for (int c = 1; c <= TableColumnLimit; ++c) {
                    ASSERT_GE(table.Column(g, c).width, 3);
                }
            }
        }
    }
}

// Letters count in base 26 without a zero digit, in either case: AB is 1 x 26 + 2 = 28 and ZZ is
// 26 x 26 + 26 = 702. Columns start at 1, which leaves 0 free to mean that the text is not a
// column.
TEST(TableColumnLetters, OneOrTwoLettersOnly) {
    const struct {
        const char* letters;
        int column;
    } cases[] = {{"A", 1}, {"z", 26}, {"AA", 27}, {"AB", 28}, {"ZZ", 702},
                 {"", 0},  {"A1", 0}, {"ABC", 0}, {"-", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ColumnOfLetters(c.letters), c.column) << c.letters;
}

}  // namespace
}  // namespace quorin
