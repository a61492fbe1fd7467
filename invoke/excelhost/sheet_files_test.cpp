// The host's file kinds: each kind written and read back by our own readers, by gnumeric's
// ssconvert and by openpyxl; a workbook written by LibreOffice read by ours; damaged files
// refused; a failed save leaving the old file whole.
#include "invoke/excelhost/sheet_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/variant.h"

namespace quorin::excelhost {
namespace {

namespace fs = std::filesystem;

// The tests write a small workbook with WriteWorkbookFile into a folder of their own, then judge
// the result by ReadWorkbookFile or by an outside program started through the shell. Sample
// supplies the cells that most tests compare against. The later tests turn the direction round:
// they hand broken bytes to the reader, or ask for saves that must fail, and check that the call
// reports an error and the earlier file stays as it was. Slurp reads whole files as bytes, so tool
// output and file contents can be compared exactly.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a shell line of the test's own making; its exit status.
int System(const std::string& line) {
    // On POSIX std::system gives a wait status, not the bare exit code, so callers here compare it
    // with 0 and nothing else.
    return std::system(line.c_str());
}

// Each test gets a fresh folder, so tests can reuse file names and run side by side. The folder
// and everything under it goes in TearDown, even after a failed assertion.
class SheetFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quorin-sheetfiles-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Names and a quarter of values as an export leaves them: a title row of dates, names in
    // column A, a missing value, a text with the delimiters in it.
    static SheetImage Sample() {
        SheetImage s;
        s.name = "Data";
        // Indexing the map creates the cell, leaving its style and formula at their defaults.
        auto put = [&s](int r, int c, CellValue v) { s.cells[{r, c}].value = std::move(v); };
        put(1, 1, CellValue::Text("NAME"));
        // These two dates are the serials 32874 and 32964, which the gnumeric test expects as
        // plain numbers.
        put(1, 2, CellValue::Date(com::SerialOfDate(1990, 1, 1)));
        put(1, 3, CellValue::Date(com::SerialOfDate(1990, 4, 1)));
        put(1, 4, CellValue::Text("LABEL"));
        put(2, 1, CellValue::Text("GDP"));
        put(2, 2, CellValue::Number(1234.5));
        put(2, 3, CellValue::Error(com::ErrorNotAvailable));
        // The comma and the quotes have to be escaped in CSV, and the semicolon separates fields
        // in SYLK, so this one text exercises the quoting of several kinds.
        put(2, 4, CellValue::Text("Output, \"real\"; 1990 prices"));
        put(3, 1, CellValue::Text("CPI"));
        put(3, 2, CellValue::Number(-0.25));
        // Row 3 gets no fourth cell, so the sample holds 4 + 4 + 3 = 11 cells. A reader that
        // stored an empty cell for the missing field would fail the size check in the round trip
        // test.
        put(3, 3, CellValue::Number(3));
        return s;
    }

    fs::path folder_;
};

TEST_F(SheetFilesTest, EachKindReadsBackTheCellsItWrote) {
    const SheetImage sample = Sample();
    WorkbookImage book{{sample}};
    struct Case {
        const char* file;
        int format;
        bool dates_as_dates;  // a date comes back as a date, not as its text
    };
    // DIF is the one kind here whose dates come back as text. The .xls name belongs to no
    // extension the reader accepts, so that file has to be recognised by its content.
    const std::vector<Case> cases = {
        {"out.csv", FormatCsv, true},      {"out.txt", FormatText, true},
        {"out.dif", FormatDif, false},     {"out.slk", FormatSylk, true},
        {"out.xls", FormatWorkbook, true},
    };
    for (const Case& c : cases) {
        const std::string path = (folder_ / c.file).string();
        ASSERT_TRUE(WriteWorkbookFile(book, 0, path, c.format).ok()) << c.file;
        WorkbookImage back;
        int format = 0;
        const FileOutcome read = ReadWorkbookFile(path, back, format);
        ASSERT_TRUE(read.ok()) << c.file << ": " << read.error;
        EXPECT_EQ(format, c.format) << c.file;
        ASSERT_EQ(back.sheets.size(), 1u) << c.file;
        for (const auto& [at, cell] : sample.cells) {
            // For DIF the expected value becomes the shown text, so the serial of 1 January 1990
            // is compared as a text in m/d/yyyy form.
            CellValue want = cell.value;
            if (want.kind == CellValue::Kind::Date && !c.dates_as_dates)
                want = CellValue::Text(ShownText(want));
            const auto found = back.sheets[0].cells.find(at);
            // This has to be a fatal assertion, because the next line dereferences the iterator.
            ASSERT_NE(found, back.sheets[0].cells.end())
                << c.file << " " << at.first << "," << at.second;
            EXPECT_EQ(found->second.value, want) << c.file << " " << at.first << "," << at.second;
        }
        // The loop above finds lost or changed cells only; comparing the counts also catches cells
        // the reader invented.
        EXPECT_EQ(back.sheets[0].cells.size(), sample.cells.size()) << c.file;
    }
    // The workbook kind keeps the sheet's name; a single-sheet kind is named after its file.
    WorkbookImage back;
    int format = 0;
    ASSERT_TRUE(ReadWorkbookFile((folder_ / "out.xls").string(), back, format).ok());
    EXPECT_EQ(back.sheets[0].name, "Data");
    // The same image is passed in again, so this also requires a read to replace the sheets
    // already there: appended sheets would leave Data at index 0.
    ASSERT_TRUE(ReadWorkbookFile((folder_ / "out.csv").string(), back, format).ok());
    EXPECT_EQ(back.sheets[0].name, "out");
}

TEST_F(SheetFilesTest, GnumericReadsTheSameCellsFromEveryKind) {
    if (System("command -v ssconvert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ssconvert";
    WorkbookImage book{{Sample()}};
    // Raw values: dates as their serials, whatever gnumeric's own date format.
    const std::string dates = "NAME,32874,32964,LABEL\n";
    // The CPI row ends in a comma because the sheet is four columns wide and that row has no
    // fourth cell. Quotes inside a quoted field are doubled.
    const std::string rows =
        "GDP,1234.5,#N/A,\"Output, \"\"real\"\"; 1990 prices\"\n"
        "CPI,-0.25,3,\n";
    for (const auto& [file, format] :
         std::vector<std::pair<std::string, int>>{{"g.xls", FormatWorkbook},
                                                  {"g.csv", FormatCsv},
                                                  {"g.slk", FormatSylk},
                                                  {"g.dif", FormatDif}}) {
        const fs::path path = folder_ / file;
        ASSERT_TRUE(WriteWorkbookFile(book, 0, path.string(), format).ok()) << file;
        const fs::path csv = folder_ / (file + ".csv");
        // The workbook kind under .xls holds Office Open XML: gnumeric is told so.
        const std::string importer = format == FormatWorkbook ? "-I Gnumeric_Excel:xlsx " : "";
        // The single quotes keep the shell from splitting the export options and the paths. Raw
        // format makes gnumeric print stored values, so a date appears as its serial.
        ASSERT_EQ(System("ssconvert " + importer +
                         "-T Gnumeric_stf:stf_assistant -O 'separator=, format=raw "
                         "quoting-mode=auto' '" +
                         path.string() + "' '" + csv.string() + "' >/dev/null 2>&1"),
                  0)
            << file;
        std::string got = Slurp(csv);
        // Carriage returns are dropped so that the comparison does not depend on the line ending
        // ssconvert writes.
        got.erase(std::remove(got.begin(), got.end(), '\r'), got.end());
        if (format == FormatCsv || format == FormatDif) {
            // These kinds carry dates as texts, which gnumeric reads by its own guess.
            EXPECT_EQ(got.substr(got.find('\n') + 1), rows) << file;
            continue;
        }
        EXPECT_EQ(got, dates + rows) << file;
    }
}

TEST_F(SheetFilesTest, OpenpyxlReadsValuesFormatsWidthsAndSheetNames) {
    SheetImage data = Sample();
    ui::SpreadStyle bold;
    // These codes are checked by name in the openpyxl output below: border side 8 is the bottom
    // edge, border style 1 is thin and alignment 2 is center.
    bold.font = ui::Font{"Arial", 12, true, true, false, false};
    bold.fore_color = ui::Rgb(255, 0, 0);
    bold.back_color = ui::Rgb(0, 255, 0);
    bold.border_sides = 8;
    bold.border_style = 1;
    bold.h_align = 2;
    data.cells[{1, 1}].style = bold;
    data.col_widths[1] = 20;
    data.row_heights[2] = 30;
    SheetImage second;
    second.name = "Second sheet";
    second.cells[{1, 1}].value = CellValue::Text("x");
    const std::string path = (folder_ / "book.xls").string();
    ASSERT_TRUE(WriteWorkbookFile(WorkbookImage{{data, second}}, 0, path, FormatWorkbook).ok());
    const fs::path script = folder_ / "read.py";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python starts.
    std::ofstream(script) << R"(import openpyxl, sys
# openpyxl goes by the name's extension; the content is what it reads.
wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))
ws = wb['Data']
a1 = ws['A1']
print(wb.sheetnames)
print(a1.value, a1.font.name, a1.font.sz, a1.font.b, a1.font.i, a1.font.color.rgb)
print(a1.fill.fgColor.rgb, a1.border.bottom.style, a1.alignment.horizontal)
print(ws['B1'].value, ws['B1'].is_date, ws['B2'].value, ws['C2'].value, ws['D2'].value)
print(ws.column_dimensions['A'].width, ws.row_dimensions[2].height)
)";
    const fs::path out = folder_ / "read.out";
    // QUORIN_PYTHON has to come from the build as a string literal. Unlike the gnumeric and
    // LibreOffice tests this one does not skip: a missing openpyxl fails it, and the redirected
    // error output is then printed.
    ASSERT_EQ(System(std::string(QUORIN_PYTHON) + " '" + script.string() + "' '" + path + "' > '" +
                     out.string() + "' 2>&1"),
              0)
        << Slurp(out);
    const std::string got = Slurp(out);
    EXPECT_NE(got.find("['Data', 'Second sheet']"), std::string::npos) << got;
    // Colours are printed as alpha, red, green, blue, so opaque red reads FFFF0000 and the green
    // fill on the next line FF00FF00.
    EXPECT_NE(got.find("NAME Arial 12.0 True True FFFF0000"), std::string::npos) << got;
    EXPECT_NE(got.find("FF00FF00 thin center"), std::string::npos) << got;
    // openpyxl returns formulas rather than cached results by default, so the #N/A cell shows up
    // as =NA().
    EXPECT_NE(got.find("1990-01-01 00:00:00 True 1234.5 =NA() Output, \"real\"; 1990 prices"),
              std::string::npos)
        << got;
    // The width in the file includes cell padding and so lies slightly above the 20 characters
    // asked for. Only the leading digits are matched here, and the read back below allows 0.75.
    EXPECT_NE(got.find("20."), std::string::npos) << got;
    EXPECT_NE(got.find(" 30"), std::string::npos) << got;
    // And ours reads the formats back.
    WorkbookImage back;
    int format = 0;
    ASSERT_TRUE(ReadWorkbookFile(path, back, format).ok());
    ASSERT_EQ(back.sheets.size(), 2u);
    const ui::SpreadStyle& read = back.sheets[0].cells[{1, 1}].style;
    ASSERT_TRUE(read.font.has_value());
    EXPECT_EQ(read.font->name, "Arial");
    EXPECT_TRUE(read.font->bold);
    EXPECT_TRUE(read.font->italic);
    EXPECT_EQ(read.fore_color, bold.fore_color);
    EXPECT_EQ(read.back_color, bold.back_color);
    EXPECT_EQ(read.border_sides, 8);
    EXPECT_EQ(read.h_align, 2);
    EXPECT_NEAR(back.sheets[0].col_widths[1], 20, 0.75);
    EXPECT_DOUBLE_EQ(back.sheets[0].row_heights[2], 30);
}

TEST_F(SheetFilesTest, AWorkbookWrittenByLibreOfficeOpens) {
    if (System("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no LibreOffice";
    std::ofstream(folder_ / "lo.csv") << "NAME,Q1,Q2\nGDP,1.5,2.5\nCPI,3,\n";
    // A profile inside the test folder keeps the run apart from the user's own LibreOffice
    // settings and from an instance that is already open.
    const std::string profile = "file://" + (folder_ / "lo-profile").string();
    // The converter writes into the current folder, so the cd is what puts lo.xlsx where the read
    // below looks for it.
    ASSERT_EQ(System("cd '" + folder_.string() + "' && soffice -env:UserInstallation=" + profile +
                     " --headless --convert-to xlsx lo.csv >/dev/null 2>&1"),
              0);
    WorkbookImage book;
    int format = 0;
    const FileOutcome read = ReadWorkbookFile((folder_ / "lo.xlsx").string(), book, format);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(format, FormatWorkbook);
    ASSERT_FALSE(book.sheets.empty());
    // Indexing inserts an empty cell when one is missing, so a lost cell shows as a failed
    // comparison rather than a crash.
    auto at = [&book](int r, int c) { return book.sheets[0].cells[{r, c}].value; };
    EXPECT_EQ(at(1, 1), CellValue::Text("NAME"));
    EXPECT_EQ(at(2, 2), CellValue::Number(1.5));
    EXPECT_EQ(at(3, 2), CellValue::Number(3));
    EXPECT_EQ(at(3, 1), CellValue::Text("CPI"));
}

TEST_F(SheetFilesTest, DamagedFilesAreRefusedWithAReason) {
    // A good workbook to damage.
    const std::string good = (folder_ / "good.xls").string();
    ASSERT_TRUE(WriteWorkbookFile(WorkbookImage{{Sample()}}, 0, good, FormatWorkbook).ok());
    const std::string bytes = Slurp(good);
    struct Case {
        const char* file;
        std::string content;
    };
    std::string flipped = bytes;
    // Changes every seventh byte from 200 up to 1194, at most 143 bytes. XOR with a nonzero value
    // alters each byte it touches, and the untouched start keeps the file looking like a zip
    // archive.
    for (std::size_t i = 200; i < flipped.size() && i < 1200; i += 7)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    // Several cases sit just outside one rule. Half a zip lacks the directory stored at its end;
    // far.slk names a row above 1048576 and wide.slk a column above 16384; noend.slk lacks the
    // closing E record; the 20000 commas of far.csv put its x in column 20001.
    const std::vector<Case> cases = {
        {"cut.xls", bytes.substr(0, bytes.size() / 2)},
        {"flipped.xls", flipped},
        {"zip.xls", std::string("PK\x03\x04", 4) + std::string(100, '\0')},
        {"foreign.xls", "this is not a workbook"},
        {"open.csv", "a,\"never closed\n1,2\n"},
        {"bad.dif", "TABLE\r\n0,1\r\n\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n-1,0\r\nBOT\r\n0,x\r\nV\r\n"},
        {"short.dif", "TABLE\r\n0,1\r\n"},
        {"far.slk", "ID;P\r\nC;Y99999999;X1;K1\r\nE\r\n"},
        {"wide.slk", "ID;P\r\nC;Y1;X70000;K1\r\nE\r\n"},
        {"noend.slk", "ID;P\r\nC;Y1;X1;K1\r\n"},
        {"far.csv", std::string(20000, ',') + "x\n"},
        {"lotus.wk1", "\x00\x00\x02\x00\x06\x04"},
    };
    for (const Case& c : cases) {
        const fs::path path = folder_ / c.file;
        std::ofstream(path, std::ios::binary) << c.content;
        WorkbookImage book;
        int format = 0;
        EXPECT_FALSE(ReadWorkbookFile(path.string(), book, format).ok()) << c.file;
    }
}

// Bounded mutation runs over each kind: whatever the bytes, a read answers (under the
// sanitizers: without a read outside a buffer).
TEST_F(SheetFilesTest, MutatedFilesOfEveryKindAreReadOrRefusedSafely) {
    WorkbookImage book{{Sample()}};
    // The fixed seed gives the same mutations on each run, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, and the shift drops the low bits, which repeat soonest in a
    // generator of this type.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (const auto& [file, format] :
         std::vector<std::pair<std::string, int>>{{"m.xls", FormatWorkbook},
                                                  {"m.csv", FormatCsv},
                                                  {"m.dif", FormatDif},
                                                  {"m.slk", FormatSylk}}) {
        const fs::path path = folder_ / file;
        ASSERT_TRUE(WriteWorkbookFile(book, 0, path.string(), format).ok());
        const std::string good = Slurp(path);
        for (int round = 0; round < 150; ++round) {
            // Each round starts again from the good bytes, so damage does not build up beyond the
            // one to eight changes made here.
            std::string bad = good;
            const int changes = 1 + static_cast<int>(next() % 8);
            for (int i = 0; i < changes; ++i) {
                const std::size_t at = next() % bad.size();
                // Overwrites one byte, removes up to 16, or inserts one to four copies of a byte.
                // An erase that runs past the end stops at the end.
                switch (next() % 3) {
                    case 0:
                        bad[at] = static_cast<char>(next());
                        break;
                    case 1:
                        bad.erase(at, 1 + next() % 16);
                        break;
                    default:
                        bad.insert(at, std::string(1 + next() % 4, static_cast<char>(next())));
                }
                // Keeps the size above zero, since the next change takes a remainder by it.
                if (bad.empty()) bad = "x";
            }
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
            WorkbookImage read;
            int kind = 0;
            const FileOutcome outcome = ReadWorkbookFile(path.string(), read, kind);
            // Either outcome is accepted, as a mutation may leave a readable file. Cells that were
            // read still have to keep to the sheet: rows from 1 and columns up to 16384.
            if (outcome.ok()) {
                for (const SheetImage& sheet : read.sheets)
                    for (const auto& [at, cell] : sheet.cells) {
                        EXPECT_GE(at.first, 1);
                        EXPECT_LE(at.second, kMaxSheetCols);
                    }
            } else {
                EXPECT_FALSE(outcome.error.empty());
            }
        }
    }
}

TEST_F(SheetFilesTest, AFailedSaveKeepsTheOldFileWhole) {
    const fs::path path = folder_ / "keep.xls";
    std::ofstream(path) << "the user's old workbook";
    WorkbookImage book{{Sample()}};
    // A kind the host does not write, and a sheet name no workbook may hold.
    EXPECT_FALSE(WriteWorkbookFile(book, 0, path.string(), FormatLotusWk1).ok());
    WorkbookImage bad = book;
    // A slash is among the characters Excel forbids in sheet names, so this save fails on the
    // workbook's content, whereas the one above fails on the format number.
    bad.sheets[0].name = "bad/name";
    EXPECT_FALSE(WriteWorkbookFile(bad, 0, path.string(), FormatWorkbook).ok());
    EXPECT_EQ(Slurp(path), "the user's old workbook");
    // A folder the writer may not create files in.
    if (::geteuid() != 0) {
        const fs::path locked = folder_ / "locked";
        fs::create_directory(locked);
        std::ofstream(locked / "a.csv") << "old";
        // Without write permission on the folder no new file can be created in it, while a.csv
        // itself stays writable. The save therefore fails only if it builds a new file first
        // instead of writing over the old one. Root ignores these bits, hence the check around
        // this block.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(WriteWorkbookFile(book, 0, (locked / "a.csv").string(), FormatCsv).ok());
        // Permission has to be restored before the test ends, or TearDown could not delete the
        // folder's contents.
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_EQ(Slurp(locked / "a.csv"), "old");
    }
    // No temporary file is left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_))
        ++entries;
    // Expects keep.xls, plus the locked folder when not running as root. The iterator does not
    // descend, so a.csv is not counted.
    EXPECT_EQ(entries, 1 + (::geteuid() != 0 ? 1 : 0));
}

}  // namespace
}  // namespace quorin::excelhost
