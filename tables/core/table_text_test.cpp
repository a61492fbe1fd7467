/*
 * Checks export and import against an in-memory grid and real files in a scratch folder.
 * Table-driven cases compare exact output, so separators, padding and trailing blanks all count.
 * The file tests go through ExportTable and ImportTextFile, including an export whose write is
 * made to fail and a round trip between the two. TextGrid stands for the grid throughout, and
 * SmallTable supplies the data several tests share.
 */
#include "tables/core/table_text.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

// A sparse grid in which a cell not in the map reads as empty text.
class TextGrid : public GridCells {
  public:
    std::string Text(int row, int column) const override {
        const auto at = cells.find({row, column});
        return at == cells.end() ? std::string() : at->second;
    }
    void SetText(int row, int column, const std::string& text) override {
        // Erasing on empty text keeps blank cells out of the map, so tests can compare or walk
        // cells and meet only those that hold text.
        if (text.empty())
            cells.erase({row, column});
        else
            cells[{row, column}] = text;
    }
    std::map<std::pair<int, int>, std::string> cells;
};

// Gives each test its own folder, named by process id and test name, so that tests running at the
// same time do not share files. Tests count the entries in it to detect leftovers.
class TextFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("table_text_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left, since the entry
        // counts need an empty start.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& path, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the test goes on.
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path dir_;
};

// Data in rows 2..4 and columns 2..3, labels in column 1 and a heading in row 1.
TextGrid SmallTable() {
    TextGrid grid;
    grid.SetText(1, 2, "2024");
    grid.SetText(1, 3, "2025");
    grid.SetText(2, 1, "GDP");
    grid.SetText(3, 1, "CPI");
    grid.SetText(2, 2, "1.5");
    grid.SetText(2, 3, "2.25");
    // Cell (3, 3) stays empty on purpose: row 3 then exports without a trailing TAB, and as an
    // empty line when only column 3 is taken.
    grid.SetText(3, 2, "3");
    grid.SetText(4, 2, "7");
    grid.SetText(4, 3, "8");
    return grid;
}

TEST(ExportText, TabsAndFixedWidthsByBlock) {
    const TextGrid grid = SmallTable();
    TableDocument doc;
    // Fields are 6, 8 and 3 wide. With labels included they start at 0, 6 and 14, so the heading
    // line is six blanks, "2024", four blanks, then "202" and the closing blank.
    doc.Options.LabelColumnWidth = 6;
    doc.Column(doc.CurrentDateGroup, 1).Width = 8;
    doc.Column(doc.CurrentDateGroup, 2).Width = 3;  // "2.25" and "2025" are cut to 3
    struct Case {
        const char* name;
        std::optional<GridSelection> selection;
        bool tabs;
        const char* text;
    } cases[] = {
        {"data area with tabs", std::nullopt, true, "1.5\t2.25\r\n3\r\n7\t8\r\n"},
        {"data area fixed", std::nullopt, false, "1.5     2.2 \r\n3 \r\n7         8 \r\n"},
        {"selection with labels and headings", GridSelection{1, 1, 3, 3}, true,
         "\t2024\t2025\r\nGDP\t1.5\t2.25\r\nCPI\t3\r\n"},
        {"selection fixed with the corner", GridSelection{1, 1, 2, 3}, false,
         "      2024    202 \r\nGDP   1.5     2.2 \r\n"},
        {"whole columns", GridSelection{-1, 3, -1, 3}, true, "2.25\r\n\r\n8\r\n"},
        {"whole rows", GridSelection{3, -1, 3, -1}, true, "3\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportText(doc, grid, ExportBlockOf(grid, c.selection), c.tabs), c.text)
            << c.name;
    }
}

// The first data column is not cut by its own step but by the start of the next field: the label
// is added whole, then shortened to 8 characters. In row 3 that field is empty, so 8 blanks for it
// and 8 of padding stand before "42".
TEST(ExportText, FixedFieldsRightAlignFromTheSecondDataColumn) {
    TextGrid grid;
    grid.SetText(2, 2, "a-very-long-label");
    grid.SetText(2, 3, "12345678901234");
    grid.SetText(3, 3, "42");
    TableDocument doc;
    doc.Column(doc.CurrentDateGroup, 1).Width = 8;
    doc.Column(doc.CurrentDateGroup, 2).Width = 10;
    EXPECT_EQ(ExportText(doc, grid, ExportBlockOf(grid, std::nullopt), false),
              "a-very-l1234567890 \r\n                42 \r\n");
}

TEST(ExportText, FileNames) {
    EXPECT_EQ(ExportFileName("table"), "table.PRI");
    EXPECT_EQ(ExportFileName("table.txt"), "table.txt");
    EXPECT_EQ(ExportFileName("a.b.c"), std::nullopt);
    EXPECT_EQ(ExportFileName(""), std::nullopt);
}

TEST_F(TextFiles, ExportReplacesTheFileWhole) {
    const TextGrid grid = SmallTable();
    const TableDocument doc;
    const std::string path = Path("out.pri");
    Write(path, "old content\r\n");
    const TextFileOutcome done = ExportTable(path, doc, grid, std::nullopt, true);
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.message, std::string(ExportedMessage) + "\r" + path);
    EXPECT_EQ(Read(path), "1.5\t2.25\r\n3\r\n7\t8\r\n");
    // One entry means that the replacement left no working file beside the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(TextFiles, AFailedExportKeepsTheOldFile) {
    // The file-size limit stops the write half way, in a child so the limit stays there.
    TextGrid grid;
    // 99 lines of 20 characters and CR LF make 2178 bytes, far beyond the 64-byte limit set below.
    for (int r = 2; r <= 100; ++r)
        grid.SetText(r, 2, "value of some length");
    const TableDocument doc;
    const std::string path = Path("out.pri");
    Write(path, "old content\r\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when the limit is passed. Ignored, the write
        // returns an error instead, and ExportTable can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const TextFileOutcome outcome = ExportTable(path, doc, grid, std::nullopt, true);
        // The path follows the fixed text in the message, so only the beginning is compared. The
        // child leaves by _exit so that it never returns into the test framework, where TearDown
        // would delete the folder the parent still has to inspect.
        const bool reported = !outcome.ok && outcome.message.rfind(ExportErrorMessage, 0) == 0;
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has meaning only after a normal exit; a child ended by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not reported";
    EXPECT_EQ(Read(path), "old content\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Exporting and importing with the same selection must put each cell back at its own position. For
// whole column 3 this rests on the empty line written for row 3, without which "8" would land one
// row too high.
TEST_F(TextFiles, ExportThenImportGivesTheCellsBack) {
    const TextGrid grid = SmallTable();
    const TableDocument doc;
    struct Case {
        const char* name;
        std::optional<GridSelection> exported;
        std::optional<GridSelection> imported;
    } cases[] = {
        {"whole table", std::nullopt, std::nullopt},
        {"a block into the same block", GridSelection{3, 2, 4, 3}, GridSelection{3, 2, 4, 3}},
        {"a whole column into a whole column", GridSelection{-1, 3, -1, 3},
         GridSelection{-1, 3, -1, 3}},
    };
    for (const Case& c : cases) {
        const std::string path = Path("round.pri");
        ASSERT_TRUE(ExportTable(path, doc, grid, c.exported, true).ok) << c.name;
        // A fresh grid for each case, so cells from an earlier case cannot hide a missing one.
        TextGrid back;
        const TextFileOutcome in = ImportTextFile(path, back, c.imported, true);
        ASSERT_TRUE(in.ok) << c.name << ": " << in.message;
        const TextBlock block = ExportBlockOf(grid, c.exported);
        for (int r = block.FirstRow; r <= block.LastRow; ++r)
            for (int col = block.FirstColumn; col <= block.LastColumn; ++col)
                EXPECT_EQ(back.Text(r, col), grid.Text(r, col)) << c.name << " " << r << "," << col;
        // The loop above looks only inside the block; this one catches cells placed above it or to
        // its left.
        for (const auto& [at, text] : back.cells) {
            EXPECT_GE(at.first, block.FirstRow) << c.name;
            EXPECT_GE(at.second, block.FirstColumn) << c.name;
        }
    }
}

TEST_F(TextFiles, ImportRefusesWhatIsNotTabDelimitedText) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<GridSelection> selection;
        bool check;
        bool ok;
        const char* message;
    } cases[] = {
        {"control characters", "a\tb\x01\r\n", std::nullopt, true, false, NotTextMessage},
        {"no tab for many columns", "a\r\nb\r\n", std::nullopt, true, false, NotTabbedMessage},
        {"no tab for one column", "a\r\nb\r\n", GridSelection{2, 3, 5, 3}, true, true, ""},
        {"unchecked data file", "a\r\nb\r\n", std::nullopt, false, true, ""},
    };
    for (const Case& c : cases) {
        const std::string path = Path("in.pri");
        Write(path, c.text);
        TextGrid grid;
        // Cell (2, 2) is the first target of an import without a selection, so a refusal that came
        // after pasting had begun would overwrite it.
        grid.SetText(2, 2, "kept");
        const TextFileOutcome outcome = ImportTextFile(path, grid, c.selection, c.check);
        EXPECT_EQ(outcome.ok, c.ok) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        if (!c.ok) {
            EXPECT_EQ(grid.Text(2, 2), "kept") << c.name;
        }
    }
    TextGrid grid;
    EXPECT_EQ(ImportTextFile(Path("missing.pri"), grid, std::nullopt, true).message,
              ImportErrorMessage);
    // An empty path fails before any file is opened.
    EXPECT_FALSE(ImportTextFile("", grid, std::nullopt, true).ok);
}

// The block is rows 3..4 and columns 2..3. "c" falls in column 4 and is dropped, LF moves to row
// 4, and the lone CR after "e" moves to row 5, where reading stops before "f". Comparing the whole
// map also shows that no other cell was set.
TEST(PasteTextIntoBlock, NothingIsWrittenOutsideTheBlock) {
    TextGrid grid;
    PasteTextIntoBlock("a\tb\tc\nd\te\rf\r\ng\th\r\n", grid, TextBlock{3, 4, 2, 3});
    const std::map<std::pair<int, int>, std::string> expected{
        {{3, 2}, "a"}, {{3, 3}, "b"}, {{4, 2}, "d"}, {{4, 3}, "e"}};
    EXPECT_EQ(grid.cells, expected);
}

}  // namespace
}  // namespace quorin::tables
