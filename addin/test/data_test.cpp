// Data markers through the workbook double on the host, over a bank the real engine writes:
// the blocks of names, dates, values and labels as cell grids, the date styles, convert items,
// update, clear and preview over several sheets, the export file, and the errors a marker
// reports on its own cell while the others are updated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "addin/common/general.h"
#include "addin/fastfetch/dialogs.h"
#include "addin/fastfetch/quorin_data_form.h"
#include "addin/test/workbook_double.h"
#include "lite/test_engine.h"
#include "lite/web_test_service.h"
#include "platform/com/registry.h"
#include "platform/ui/control.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"

namespace addin::test {
namespace {

namespace fs = std::filesystem;
namespace com = quorin::com;
using com::DispatchPtr;
using com::Variant;
using com::VarType;
using Grid = std::vector<std::vector<std::string>>;

// Calls a member and returns its result as an object. A null receiver, a failed call and a result
// of another type all give nullptr, so nested calls such as O(O(host_, "Workbooks"), "Add") pass a
// failure outwards instead of stopping at it.
DispatchPtr O(const DispatchPtr& o, const std::string& name, std::vector<Variant> args = {}) {
    if (!o) return nullptr;
    const com::CallResult r = o->Call(name, std::move(args));
    return r.ok() && r.value.Target().type() == VarType::Object ? r.value.Target().object()
                                                                : nullptr;
}
// Reads a member as text. Each way to fail gives a text in angle brackets, which no expected value
// in these tests equals, so the failure shows up in the comparison. Where the text goes on to
// std::stoi, such a marker text throws instead of passing as a number.
std::string T(const DispatchPtr& o, const std::string& name, std::vector<Variant> args = {}) {
    if (!o) return "<none>";
    const com::CallResult r = o->Call(name, std::move(args));
    if (!r.ok()) return "<error " + r.description + ">";
    Variant text;
    if (com::ChangeType(r.value, VarType::Str, text) != com::hr::Ok) return "<type>";
    return text.text();
}

// The expected grids are derived from these numbers. CPI has M, a missing value, in 1983, which
// the sheet shows as #N/A; the backslash in its label comes back as a line break. QS runs 1 to 8
// from 1981Q1, so 1981Q3 to 1982Q1 reads 3, 4, 5, and the last quarters of 1981 and 1982 are 4 and
// 8.
constexpr const char* kBankScript =
    "OPEN <PRIMARY> ECON 'Fixture bank';\n"
    "SET FREQ ANNUAL; SET PERIOD 1981 1985;\n"
    "SERIES GDP 'Gross domestic product' = 1.5, 2.5, 3.5, 4.5, 5.5;\n"
    "SERIES CPI 'Prices\\second line' = 100, 101, M, 103, 104;\n"
    "SET FREQ QUARTERLY; SET PERIOD 1981Q1 1982Q4;\n"  // stored as QS.Q
    "SERIES QS = 1, 2, 3, 4, 5, 6, 7, 8;\n"
    "CLOSE ECON;\n";

// The bank is written once per suite and shared by its tests, which request data from it, while
// each test has its own folder tree, environment and workbook. Fixtures derived from this one
// extend SetUp and TearDown and must call these versions too.
class DataMarkers : public ::testing::Test {
  protected:
    // GoogleTest runs this once for each suite, so the derived fixtures write the bank again for
    // themselves. The static pointer can be reused because suites run one after another, each
    // deleting its folder before the next begins.
    static void SetUpTestSuite() {
        bank_folder_ = new fs::path(lite::test_engine::EngineFolder("addin_data"));
        lite::test_engine::RunScript(*bank_folder_, kBankScript);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*bank_folder_);
        delete bank_folder_;
    }
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a bank the engine did not
        // write is reported once and not as many wrong cells.
        ASSERT_TRUE(fs::exists(*bank_folder_ / "ECON.BNK"));
        // mkdtemp replaces the X characters in place, hence a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/quorin-ffdata-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* d : {"config", "run", "work"})
            fs::create_directories(root_ / d);
        // The XDG convention asks for a runtime folder open to its owner alone, while
        // create_directories leaves the mode to the umask.
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        saved_cwd_ = fs::current_path();
        // The working folder belongs to the whole process, so the old one is kept for TearDown.
        // The run marker test names its workbook without a folder and saves it in this one.
        fs::current_path(root_ / "work");
        // The variables are set before the libraries are registered and the workbook is opened, so
        // that whatever those steps read from the environment already points into this test's
        // folders.
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        setenv("QUORIN_CLASSES", (root_ / "classes.ini").c_str(), 1);
        // Markers name the bank as plain ECON; its folder is handed over through this variable.
        setenv("APATH", bank_folder_->c_str(), 1);
        std::string error;
        ASSERT_TRUE(WorkbookDouble::RegisterLibraries(error)) << error;
        ASSERT_TRUE(book_.Open(false, error)) << error;
        ff_ = book_.addin();
        host_ = book_.host();
        // This is workbook 1 of the host, and its active sheet is what Sheet() returns until a
        // test adds or activates another workbook.
        O(O(host_, "Workbooks"), "Add");
    }
    // The workbook is closed while its folders and variables still exist. The working folder is
    // then restored before the tree that contains it is removed.
    void TearDown() override {
        book_.Close();
        fs::current_path(saved_cwd_);
        fs::remove_all(root_);
        unsetenv("QUORIN_CLASSES");
        unsetenv("APATH");
    }
    // An empty name means the active sheet, looked up anew at each call, so the same call can
    // reach another workbook after Add or Activate.
    DispatchPtr Sheet(const std::string& name = "") {
        return name.empty() ? O(host_, "ActiveSheet")
                            : O(host_, "Worksheets", {Variant::Str(name)});
    }
    DispatchPtr Cell(const std::string& address, const std::string& sheet = "") {
        return O(Sheet(sheet), "Range", {Variant::Str(address)});
    }
    // The assertion leaves this helper and not the calling test: a formula that could not be
    // entered is recorded as a failure and the test goes on.
    void Formula(const std::string& address, const std::string& formula,
                 const std::string& sheet = "") {
        ASSERT_TRUE(Cell(address, sheet)->Put("Formula", Variant::Str(formula)).ok()) << address;
    }
    // The shown texts of rows x columns cells from the top-left cell (row, column).
    Grid Shown(int row, int column, int rows, int columns, const std::string& sheet = "") {
        Grid grid;
        for (int r = 0; r < rows; ++r) {
            grid.emplace_back();
            for (int c = 0; c < columns; ++c)
                grid.back().push_back(
                    T(O(Sheet(sheet), "Cells", {Variant::I4(row + r), Variant::I4(column + c)}),
                      "Value"));
        }
        return grid;
    }
    // Success means that the call itself was carried out. Errors of single markers do not fail it;
    // they are counted in StatusFail and described in the text that Log() returns.
    void Run(const char* member) { ASSERT_TRUE(ff_->Call(member).ok()) << member; }
    std::string Log() { return T(ff_, "StatusText"); }
    // Counts the shapes of a sheet, which is how the preview is observed: it draws four for each
    // block it outlines.
    int Lines(const std::string& sheet = "") {
        return std::stoi(T(O(Sheet(sheet), "Shapes"), "Count"));
    }

    static fs::path* bank_folder_;
    fs::path root_, saved_cwd_;
    WorkbookDouble book_;
    // Both are taken from book_ once it is open: ff_ is the add-in's object, on which the commands
    // run, and host_ is the application that owns the workbooks.
    DispatchPtr ff_, host_;
};
fs::path* DataMarkers::bank_folder_ = nullptr;

// Each marker stands at B2 of a fresh sheet; the grid is read from B2 with the block's size
// and one row and column more, which must stay empty.
TEST_F(DataMarkers, BlocksEqualTheirGrids) {
    struct Case {
        const char* what;
        // Arguments go by position, and an empty one still needs its comma. They are the series
        // list, frequency, start, end and local bank, then four that stay empty here, then names,
        // dates and labels as Yes or No, the direction and the date style. So eight commas after
        // "ECON" lead to the direction, the thirteenth argument, and nine to the style.
        const char* arguments;
        Grid expected;
    };
    const std::string na = "#N/A";
    // With both names and dates the corner of the block is the marker's own cell, and it shows
    // blank. Otherwise the marker cell shows the first item itself: 3.5 for values only, Q3-81 for
    // dates without names. For "Twice=GDP*2" the name shown is the part after the equals sign, and
    // the values are 1.5 and 2.5 doubled.
    const std::vector<Case> cases = {
        {"across with names and dates",
         "\"GDP,CPI\",\"Annual\",\"1981\",\"1985\",\"ECON\"",
         {{"", "1981", "1982", "1983", "1984", "1985", ""},
          {"GDP", "1.5", "2.5", "3.5", "4.5", "5.5", ""},
          {"CPI", "100", "101", na, "103", "104", ""},
          {"", "", "", "", "", "", ""}}},
        {"down with names and dates",
         "\"GDP,CPI\",\"Annual\",\"1981\",\"1983\",\"ECON\",,,,,,,,\"Down\"",
         {{"", "GDP", "CPI", ""},
          {"1981", "1.5", "100", ""},
          {"1982", "2.5", "101", ""},
          {"1983", "3.5", na, ""},
          {"", "", "", ""}}},
        {"values only, periods descending",
         "\"GDP\",\"Annual\",\"1983\",\"1981\",\"ECON\",,,,,\"No\",\"No\"",
         {{"3.5", "2.5", "1.5", ""}, {"", "", "", ""}}},
        {"labels beside the last value, a CR dropped",
         "\"GDP,CPI\",\"Annual\",\"1981\",\"1982\",\"ECON\",,,,,\"No\",\"No\",\"Yes\"",
         {{"1.5", "2.5", "Gross domestic product", ""},
          {"100", "101", "Prices\nsecond line", ""},
          {"", "", "", ""}}},
        {"a labelled expression and period texts of style 21",
         "\"Twice=GDP*2\",\"Annual\",\"1981\",\"1982\",\"ECON\",,,,,,,,,\"21\"",
         {{"", "A1-1981", "A1-1982", ""}, {"GDP*2", "3", "5", ""}, {"", "", "", ""}}},
        {"quarterly dates of style 22",
         "\"QS.Q\",\"Quarterly\",\"1981Q3\",\"1982Q1\",\"ECON\",,,,,\"No\",,,,\"22\"",
         {{"Q3-81", "Q4-81", "Q1-82", ""}, {"3", "4", "5", ""}, {"", "", "", ""}}},
        {"a convert item, then a plain series without dates",
         "\"CONVERTLAST(QS.Q),GDP\",\"Annual\",\"1981\",\"1982\",\"ECON\",,,,,\"No\"",
         {{"1981", "1982", ""}, {"4", "8", ""}, {"1.5", "2.5", ""}, {"", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DispatchPtr s = Sheet();
        const std::string formula = std::string("=QuorinData(") + c.arguments + ")";
        ASSERT_TRUE(
            O(s, "Range", {Variant::Str("B2")})->Put("Formula", Variant::Str(formula)).ok());
        Run("Update");
        EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 0) << Log();
        // The size comes from the expected grid, with the width taken from its first row, so the
        // rows of a case must all be equally long.
        const int rows = static_cast<int>(c.expected.size());
        const int columns = static_cast<int>(c.expected[0].size());
        Grid got;
        for (int r = 0; r < rows; ++r) {
            got.emplace_back();
            for (int col = 0; col < columns; ++col)
                got.back().push_back(
                    T(O(s, "Cells", {Variant::I4(2 + r), Variant::I4(2 + col)}), "Value"));
        }
        EXPECT_EQ(got, c.expected) << Log();
        // The marker keeps its formula; nothing left of or above the block is written.
        EXPECT_EQ(T(O(s, "Range", {Variant::Str("B2")}), "Formula"), formula);
        EXPECT_EQ(T(O(s, "Range", {Variant::Str("A1")}), "Value"), "");
        // The cases share one sheet, and this is what makes it fresh for the next. Without it the
        // remains of a larger block would appear in the empty margin of a smaller one. B2 gets its
        // formula emptied as well, so that no old marker is left to update.
        O(s, "Range", {Variant::Str("A1:Z40")})->Put("Value", Variant::Str(""));
        O(s, "Range", {Variant::Str("B2")})->Put("Formula", Variant::Str(""));
    }
}

TEST_F(DataMarkers, DateStylesWithNumberFormats) {
    // Names are off in the three markers, so each block is a row of dates with a row of values
    // below, and the markers stand three rows apart to keep the blocks separate.
    Formula("A1",
            "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1982\",\"ECON\",,,,,\"No\",,,,\"14\")");
    Formula("A4",
            "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1981\",\"ECON\",,,,,\"No\",,,,\"15\")");
    Formula(
        "A7",
        "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1981\",\"ECON\",,,,,\"No\",,,,\"d mmm yy\")");
    Run("Update");
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 0) << Log();
    // A spreadsheet date: the serial of the period's first day with the style's format, the
    // marker cell's own included.
    for (const char* cell : {"A1", "B1"}) {
        // The value is read directly and not through T, which would turn it into text and hide
        // whether the cell holds a date.
        const com::CallResult value = Cell(cell)->Call("Value", {});
        ASSERT_TRUE(value.ok());
        EXPECT_EQ(value.value.Target().type(), VarType::Date) << cell;
        EXPECT_EQ(T(Cell(cell), "NumberFormat"), "yyyy-mm-dd") << cell;
    }
    EXPECT_EQ(T(Cell("A1"), "Value"), "1981-01-01");
    EXPECT_EQ(T(Cell("B1"), "Value"), "1982-01-01");
    EXPECT_EQ(T(Cell("A2"), "Value"), "1.5");
    // Style 15 with an annual frequency is a date formatted as a year, not a text.
    EXPECT_EQ(T(Cell("A4"), "Formula").substr(0, 12), "=QuorinData(");
    EXPECT_EQ(T(Cell("A8"), "Value"), "1.5");
    // Start and end are both 1981, so the block is one column wide and B7 lies outside it.
    EXPECT_EQ(T(Cell("B7"), "Value"), "");
}

// A marker that fails reports on its own cell and shows its formula; the other markers of the
// workbook are updated, and a block that would pass the sheet's edge writes nothing.
TEST_F(DataMarkers, ErrorsStayWithTheirMarker) {
    // The range reaches down to the last row of a sheet, 1048576, and so includes the marker at
    // A1048574.
    Formula("A1", "=QuorinOption(\"Range\", \"A1:C1048576\")");
    Formula("A3", "=QuorinData(\"NOSUCH\",\"Annual\",\"1981\",\"1982\",\"ECON\")");
    Formula("A6", "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1982\",\"NOBANK\")");
    Formula("A9", "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"19x2\",\"ECON\")");
    Formula("A12", "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1982\",\"ECON\",,,,,\"No\",\"No\")");
    // Running down, the block needs a row of names and five of periods. From row 1048574 it would
    // end at 1048579, three rows past the edge.
    Formula("A1048574",
            "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1985\",\"ECON\",,,,,,,,\"Down\")");
    Run("Update");
    const std::string log = Log();
    // The four are the unknown series, the unknown bank, the malformed period and the block that
    // does not fit. The marker at A12 succeeds although it comes after three of them.
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 4) << log;
    EXPECT_NE(log.find("** Error: Cannot open NOBANK"), std::string::npos) << log;
    EXPECT_NE(log.find("** Error: Cannot set period 1981 19x2"), std::string::npos) << log;
    // A log entry gives the cell in both address styles, then the formula, then the error, on
    // lines that end in CR LF.
    EXPECT_NE(log.find("A1048574 = R1048574C1\r\n=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1985\","
                       "\"ECON\",,,,,,,,\"Down\")\r\n** Error: The block does not fit in the sheet "
                       "at A1048574"),
              std::string::npos)
        << log;
    EXPECT_EQ(T(Cell("A3"), "Value"), T(Cell("A3"), "Formula"));
    EXPECT_EQ(T(Cell("A12"), "Value"), "1.5");
    EXPECT_EQ(T(Cell("B12"), "Value"), "2.5");
    // The three rows that remain of the sheet are read in two columns: apart from the formula text
    // in the marker's cell they must be blank, so not even the part of the block that would fit is
    // written.
    EXPECT_EQ(Shown(1048574, 1, 3, 2),
              (Grid{{T(Cell("A1048574"), "Formula"), ""}, {"", ""}, {"", ""}}));
    // Colours carry red in the lowest byte, so 255 is pure red.
    EXPECT_EQ(std::stoi(T(O(Cell("A3"), "Font"), "Color")), 255);
}

TEST_F(DataMarkers, UpdateClearAndPreviewOverSheets) {
    const std::string data = "=QuorinData(\"GDP,CPI\",\"Annual\",\"1981\",\"1983\",\"ECON\")";
    Formula("B2", data, "Sheet1");
    // The name is shown as gdp: the bank prefix and the .V1 ending are left off and the case is
    // lowered.
    Formula("A1", "=QuorinNames(\"ECON:GDP.V1,CPI\",\"Across\",\"Name\",\"Lower\")", "Sheet2");
    // The start is later than the end, so the dates run backwards from Q4-81 to Q2-81.
    Formula("A3", "=QuorinDates(\"Down\",\"22\",\"Quarterly\",\"1981Q4\",\"1981Q2\")", "Sheet2");
    // The data marker beside this one leaves frequency, start and end empty and takes its periods
    // from here: 1982 and 1983 give 2.5 and 3.5.
    Formula("C5", "=QuorinPeriod(\"1982\", \"1983\")", "Sheet3");
    Formula("D5", "=QuorinData(\"GDP\",,,,\"ECON\",,,,,\"No\",\"No\")", "Sheet3");
    Run("Update");
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 0) << Log();
    EXPECT_EQ(Shown(2, 2, 3, 4, "Sheet1"), (Grid{{"", "1981", "1982", "1983"},
                                                 {"GDP", "1.5", "2.5", "3.5"},
                                                 {"CPI", "100", "101", "#N/A"}}));
    EXPECT_EQ(Shown(1, 1, 1, 3, "Sheet2"), (Grid{{"gdp", "cpi", ""}}));
    EXPECT_EQ(Shown(3, 1, 4, 1, "Sheet2"), (Grid{{"Q4-81"}, {"Q3-81"}, {"Q2-81"}, {""}}));
    EXPECT_EQ(Shown(5, 4, 1, 3, "Sheet3"), (Grid{{"2.5", "3.5", ""}}));

    Run("Preview");
    // Four shapes outline each block. Sheet3 has four as well although it holds two markers, since
    // the period marker writes no block.
    EXPECT_EQ(Lines("Sheet1"), 4);
    EXPECT_EQ(Lines("Sheet2"), 8);  // the names and the dates
    EXPECT_EQ(Lines("Sheet3"), 4);
    // Preview is a switch: run a second time, it takes its shapes away again.
    Run("Preview");
    EXPECT_EQ(Lines("Sheet1") + Lines("Sheet2") + Lines("Sheet3"), 0);

    Run("Clear");
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 0) << Log();
    // The windows C2:E3 and B3:D4 go round B2, the marker's own cell, whose formula is checked at
    // the end.
    EXPECT_EQ(Shown(2, 3, 2, 3, "Sheet1"), (Grid{{"", "", ""}, {"", "", ""}}));
    EXPECT_EQ(Shown(3, 2, 2, 3, "Sheet1"), (Grid{{"", "", ""}, {"", "", ""}}));
    EXPECT_EQ(Shown(1, 1, 1, 2, "Sheet2"), (Grid{{"", ""}}));
    EXPECT_EQ(Shown(4, 1, 2, 1, "Sheet2"), (Grid{{""}, {""}}));
    EXPECT_EQ(Shown(5, 5, 1, 2, "Sheet3"), (Grid{{"", ""}}));
    // Clear empties the block and leaves the marker's formula, so a later update has its request
    // to work from.
    EXPECT_EQ(T(Cell("B2", "Sheet1"), "Formula"), data);
}

// The export file: engine command text laid out five values to a line, written in the scratch
// folder; a display name outside the engine's name rule is left out and logged.
TEST_F(DataMarkers, ExportFileOfTheUpdate) {
    Formula("A1", "=QuorinExport(\"out\", 1)");
    Formula("A3", "=QuorinData(\"GDP,CPI\",\"Annual\",\"1981\",\"1985\",\"ECON\")");
    // The part before the equals sign is the name the export would write. Its semicolon would end
    // the Series command early, and the rest would be read as a command of its own, which is why
    // the name is refused.
    Formula("A7", "=QuorinData(\"X;DELETE GDP=GDP*2\",\"Annual\",\"1985\",\"1981\",\"ECON\")");
    Run("Update");
    const std::string path = ScratchFilePath("out.cmd");
    std::ifstream in(path, std::ios::binary);
    // The empty braces stand for the end-of-stream iterator, so the whole file is read. A file
    // that could not be opened gives an empty text, which fails the comparison below.
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The missing CPI value of 1983 is written as M, the same sign the engine accepts in a series
    // command. Values have at least one decimal, so 100 becomes 100.0. The refused third series
    // leaves no trace in the text.
    EXPECT_EQ(text,
              "Series <Annual 1981 1985> GDP =\r\n 1.5 2.5 3.5 4.5 5.5\r\n;\r\n\r\n"
              "Series <Annual 1981 1985> CPI =\r\n 100.0 101.0 M 103.0 104.0\r\n;\r\n\r\n");
    EXPECT_NE(Log().find("** Error: Cannot export the name X;DELETE GDP"), std::string::npos)
        << Log();
    // The comparison is exact: the owner may read and write, and group and others have no access
    // at all.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace addin::test

namespace addin::test {
namespace {

// An older marker stands at the first value of its block, the new one at the corner, so Convert
// moves the formula by the space that names and dates take up. "Both" across moves B5 one up and
// one left to A4; "Names" down moves D10 up to D9; "Dates" down moves F20 left to E20.
TEST_F(DataMarkers, ConvertRewritesOlderMarkers) {
    Formula("B5", "=QuorinGetSeries(\"GDP,CPI\",\"Across\",\"Annual\",\"1981\",\"1985\",\"Both\")");
    Formula("D10", "=QuorinGetSeries(\"GDP\",\"Down\",\"Annual\",\"1981\",\"1985\",\"Names\")");
    // The method is a separate argument in the older form. In the new one it is wrapped round each
    // item, so "Last" gives ConvertLast(QS.Q),ConvertLast(QT.Q).
    Formula("F20",
            "=QuorinGetConvert(\"QS.Q,QT.Q\",\"Down\",\"Last\",,\"Annual\",\"1981\","
            "\"1982\",\"Dates\")");
    Formula("A30", "=QuorinOption(\"Include\", \"Both\")");
    Formula("A31", "=QuorinOption(\"Missing\", \"-\")");
    Run("Convert");
    EXPECT_EQ(T(Cell("B5"), "Formula"), "");
    EXPECT_EQ(T(Cell("A4"), "Formula"),
              "=QuorinData(\"GDP,CPI\",\"Annual\",\"1981\",\"1985\",,,,,,\"Yes\",\"Yes\",\"No\","
              "\"Across\")");
    EXPECT_EQ(T(Cell("D9"), "Formula"),
              "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1985\",,,,,,\"Yes\",\"No\",\"No\","
              "\"Down\")");
    EXPECT_EQ(T(Cell("E20"), "Formula"),
              "=QuorinData(\"ConvertLast(QS.Q),ConvertLast(QT.Q)\",\"Annual\",\"1981\",\"1982\","
              ",,,,,\"No\",\"Yes\",\"No\",\"Down\")");
    // The Include option is removed, as each converted marker now states its names and dates
    // itself. The Missing option stays as it was.
    EXPECT_EQ(T(Cell("A30"), "Formula"), "");
    EXPECT_EQ(T(Cell("A31"), "Formula"), "=QuorinOption(\"Missing\", \"-\")");
    // The converted marker is a working request.
    Formula("A32", "=QuorinBank(\"ECON\")");
    Run("Update");
    EXPECT_EQ(Shown(4, 1, 2, 3), (Grid{{"", "1981", "1982"}, {"GDP", "1.5", "2.5"}}));
}

// A run marker opens another workbook, sets its assignment, updates it and saves it.
TEST_F(DataMarkers, RunMarkerUpdatesAnotherWorkbook) {
    // Adding a workbook also makes it the active one, so its cells are reached through this object
    // and not through Sheet().
    const DispatchPtr report = O(O(host_, "Workbooks"), "Add");
    const DispatchPtr sheet = O(report, "Worksheets", {Variant::I4(1)});
    // The saved file asks for 1981, which would give 1.5. The run marker below assigns 1983, so
    // the 3.5 found at the end shows that the assignment reached the request.
    O(sheet, "Range", {Variant::Str("A1")})
        ->Put("Formula", Variant::Str("=QuorinAssign(\"Year\", \"1981\")"));
    O(sheet, "Range", {Variant::Str("A3")})
        ->Put("Formula",
              Variant::Str("=QuorinData(\"GDP\",\"Annual\",\"#Year\",\"#Year\",\"ECON\",,,,,"
                           "\"No\",\"No\")"));
    const std::string file = (root_ / "work" / "Report.xlsx").string();
    const com::CallResult saved = sheet->Call("SaveAs", {Variant::Str(file)});
    ASSERT_TRUE(saved.ok()) << saved.description;
    // Once closed, the report exists only on disk, and the run marker has to open it from there.
    ASSERT_TRUE(report->Call("Close").ok());

    // Item 1 is the workbook that SetUp added. It must be active again, as Formula writes to the
    // active sheet.
    O(O(host_, "Workbooks"), "Item", {Variant::I4(1)})->Call("Activate");
    Formula("A1", "=QuorinRun(\"Report.xlsx\", \"Year=1983\")");
    // The name has no extension and no such file exists; the message gives it with .xls added.
    // This is the one failure counted.
    Formula("B1", "=QuorinRun(\"Missing\")");
    Run("Update");
    const std::string log = Log();
    EXPECT_NE(log.find("** Error: Cannot find Missing.xls"), std::string::npos) << log;
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 1) << log;

    // The workbook is opened again from disk, so the assignment and value checked below are those
    // that were saved.
    const DispatchPtr again = O(O(host_, "Workbooks"), "Open", {Variant::Str(file)});
    ASSERT_TRUE(again);
    const DispatchPtr s = O(again, "Worksheets", {Variant::I4(1)});
    EXPECT_EQ(T(O(s, "Range", {Variant::Str("A1")}), "Formula"),
              "=QuorinAssign(\"Year\", \"1983\")");
    EXPECT_EQ(T(O(s, "Range", {Variant::Str("A3")}), "Value"), "3.5");
}

// The export file read by the real engine: the values are stored; the engine answers the lone
// ";" line as it answers an empty command.
TEST_F(DataMarkers, EngineObeysTheExportFile) {
    Formula("A1", "=QuorinExport(\"obey\", 2)");
    Formula("A3", "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1985\",\"ECON\")");
    Run("Update");
    const fs::path folder = lite::test_engine::EngineFolder("addin_obey");
    // The script names the file as plain obey, without folder or extension, so it is copied into
    // the folder in which the engine runs.
    fs::copy_file(ScratchFilePath("obey.cmd"), folder / "obey.cmd");
    lite::test_engine::RunScript(folder,
                                 "OPEN <PRIMARY> OUT;\nOBEY obey;\nSET FREQ ANNUAL;\n"
                                 "SET PERIOD 1981 1985;\nPRINT GDP;\nCLOSE OUT;\n");
    const std::string out = lite::test_engine::ReadText(folder / "engine.out");
    // This is a search for substrings, so it does not depend on how the engine lays out the
    // printed table or how many decimals it adds.
    for (const char* value : {"1.5", "2.5", "3.5", "4.5", "5.5"})
        EXPECT_NE(out.find(value), std::string::npos) << value << "\n" << out;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace addin::test

namespace addin::test {
namespace {

// The saved workbook read by openpyxl: the marker cells hold their formulas, and the values
// saved beside them are those the sheet shows.
TEST_F(DataMarkers, SavedWorkbookKeepsMarkersAndShownValues) {
    Formula("A1", "=QuorinText(\"gross product\", \"Proper\")");
    Formula("A3", "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1982\",\"ECON\",,,,,\"No\",\"No\")");
    Run("Update");
    const std::string file = (root_ / "work" / "saved.xlsx").string();
    const com::CallResult saved = Sheet()->Call("SaveAs", {Variant::Str(file)});
    ASSERT_TRUE(saved.ok()) << saved.description;
    const fs::path script = root_ / "read.py", out = root_ / "read.txt";
    // The stream is a temporary that is destroyed at the end of the statement, so the script is
    // flushed and closed before Python starts. It loads the workbook twice because openpyxl gives
    // either the formulas or, with data_only, the values saved beside them.
    std::ofstream(script)
        << "import openpyxl, sys\n"
           "f = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
           "v = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]\n"
           "with open(sys.argv[2], 'w') as out:\n"
           "    for a in ('A1', 'A3', 'B3'):\n"
           "        out.write('%s|%s|%s\\n' % (a, f[a].value, v[a].value))\n";
    const std::string command =
        std::string(QUORIN_PYTHON) + " " + script.string() + " " + file + " " + out.string();
    // The exit status is non-zero if the import or the loading fails, which stops the test before
    // it reads an output file that may not exist.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // A1 and A3 hold markers, so formula and value differ. B3 is a plain cell filled by the block
    // of A3, and both ways of loading give 2.5.
    EXPECT_EQ(
        text,
        "A1|=QuorinText(\"gross product\", \"Proper\")|Gross Product\n"
        "A3|=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1982\",\"ECON\",,,,,\"No\",\"No\")|1.5\n"
        "B3|2.5|2.5\n");
}

}  // namespace
}  // namespace addin::test

namespace addin::test {
namespace {

// The data dialog as a script: each call takes the next answer (formula text and save flag)
// and records the formula text it was opened with; when the script is done it cancels.
class ScriptedDialogs : public com::Dispatch {
  public:
    struct Answer {
        std::string formula;
        bool save = false;
    };
    // Answers are used in order, one per opening of the dialog. An empty script cancels at the
    // first opening.
    std::vector<Answer> script;
    std::vector<std::string> opened_with;

    const com::MemberTable& Members() const override {
        static const com::Param in{VarType::Variant, false};
        // The table is static and shared by all instances, so the handler captures nothing and
        // finds its object through self.
        static const com::MemberTable table(
            "Test.ScriptedDialogs",
            {{1, "QuorinData", com::Method, {in, in, in, in}, [](Dispatch& self, com::Args a) {
                  auto& me = static_cast<ScriptedDialogs&>(self);
                  Variant text;
                  // The third argument works both ways: it brings the formula text of the cell and
                  // takes the answer's text back. The fourth takes the save flag.
                  com::ChangeType(a[2].Target(), VarType::Str, text);
                  me.opened_with.push_back(text.text());
                  // The text is recorded first, so the size is the number of this call counted
                  // from 1: call 1 uses script[0], and with one answer call 2 returns False, which
                  // is the cancel that ends the command.
                  if (me.opened_with.size() > me.script.size())
                      return com::CallResult::Value(Variant::Bool(false));
                  const Answer& answer = me.script[me.opened_with.size() - 1];
                  a[2].Target() = Variant::Str(answer.formula);
                  a[3].Target() = Variant::Bool(answer.save);
                  return com::CallResult::Value(Variant::Bool(true));
              }}});
        return table;
    }
};

class Quick : public DataMarkers {
  protected:
    void SetUp() override {
        dialogs_ = std::make_shared<ScriptedDialogs>();
        // The class is registered before the base SetUp opens the workbook. The factory hands out
        // the same object each time, so the texts recorded during the command are those the test
        // reads from dialogs_.
        com::RegisterLocalClass("FastFetchLibrary.FastFetchDialogs", [d = dialogs_] {
            return com::CallResult::Value(Variant::Object(d));
        });
        DataMarkers::SetUp();
        // This has to follow the base SetUp, which is where ff_ is set.
        ASSERT_TRUE(ff_->Put("OptionLocal", Variant::Bool(true)).ok());
    }
    void TearDown() override {
        // The order is the reverse of SetUp: the workbook is closed first, and then the class it
        // may use is withdrawn.
        DataMarkers::TearDown();
        com::UnregisterLocalClass("FastFetchLibrary.FastFetchDialogs");
    }
    // Builds the formula exactly as the command saves it, with all fourteen arguments quoted,
    // empty ones included, and a space after each comma. The tests compare whole strings, so the
    // spacing matters.
    static std::string Request(const std::string& list, const std::string& frequency,
                               const std::string& dates = "Yes") {
        return "=QuorinData(\"" + list + "\", \"" + frequency + "\", \"1981\", \"1982\", " +
               "\"ECON\", \"\", \"\", \"\", \"\", \"Yes\", \"" + dates + "\", \"No\", " +
               "\"Across\", \"0\")";
    }
    std::shared_ptr<ScriptedDialogs> dialogs_;
};

// A list longer than a stored piece is saved as several formulas, one block further each,
// the later ones without dates.
TEST_F(Quick, LongListIsSavedInPieces) {
    // The first ten items, such as S00=GDP*0, have 9 characters and the other twenty have 10. With
    // 29 commas the list is 319 characters long.
    std::string list;
    for (int i = 0; i < 30; ++i)
        list += (i ? "," : "") + std::string("S") + (i < 10 ? "0" : "") + std::to_string(i) +
                "=GDP*" + std::to_string(i);
    ASSERT_GT(list.size(), 247u);
    dialogs_->script = {{Request(list, "Annual"), true}};
    // Quick works on the active cell. B2 is empty, so the dialog opens with an empty text.
    Cell("B2")->Call("Activate");
    Run("Quick");
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 0) << Log();
    ASSERT_EQ(dialogs_->opened_with.size(), 1u);  // a fetch that succeeds ends the dialog
    EXPECT_EQ(dialogs_->opened_with[0], "");
    const std::string first = T(Cell("B2"), "Formula");
    const std::size_t cut = list.rfind(",S", 247 - 1);
    // The part before the frequency holds no commas but those between items, so the items are one
    // more than the commas: 23 here.
    int first_items = 0;
    for (char c : first.substr(0, first.find("\", \"Annual\"")))
        first_items += c == ',';
    ++first_items;
    // A piece ends at the last comma that leaves it no more than 247 characters. Here that comma
    // is at index 242, so the first piece holds S00 to S22 and no item is split.
    EXPECT_EQ(first, Request(list.substr(0, list.substr(0, 248).rfind(',')), "Annual"));
    (void)cut;
    // The second piece is one block further down (its items plus the dates row) without dates.
    const std::string second = T(Cell("B" + std::to_string(2 + first_items + 1)), "Formula");
    EXPECT_EQ(second, Request(list.substr(list.substr(0, 248).rfind(',') + 1), "Annual", "No"));
    // The fetched block stays: the first piece's first series in the row below the dates.
    EXPECT_EQ(T(Cell("B3"), "Value"), "GDP*0");
    EXPECT_EQ(T(Cell("D4"), "Value"), "2.5");  // S01 = GDP*1 for 1982
}

// With the frequency "*" each run of series of one frequency gets its own block and formula.
// (The light object learns a local series' frequency from its name's frequency suffix.)
TEST_F(Quick, OneFormulaPerFrequency) {
    dialogs_->script = {{Request("GDP.A,CPI.A,QS.Q", "*"), true}};
    Cell("A1")->Call("Activate");
    Run("Quick");
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 0) << Log();
    // The first block takes a row of dates and two series, rows 1 to 3, so the next formula stands
    // in A4. Unlike the later pieces of a long list, it keeps its dates, since its periods are of
    // another frequency.
    EXPECT_EQ(T(Cell("A1"), "Formula"), Request("GDP.A,CPI.A", "Annual"));
    EXPECT_EQ(T(Cell("A4"), "Formula"), Request("QS.Q", "Quarterly"));
    EXPECT_EQ(Shown(1, 1, 3, 3),
              (Grid{{"", "1981", "1982"}, {"GDP.A", "1.5", "2.5"}, {"CPI.A", "100", "101"}}));
    EXPECT_EQ(T(Cell("A5"), "Value"), "QS.Q");
    EXPECT_EQ(T(Cell("B5"), "Value"), "1");
}

// A failing fetch opens the dialog again with the formula as it came back; a cancel ends.
TEST_F(Quick, FailedFetchReopensTheDialog) {
    dialogs_->script = {{Request("NOSUCH", "Annual"), false}};
    Formula("C3", Request("GDP", "Annual"));
    Cell("C3")->Call("Activate");
    Run("Quick");
    // One opening is answered with a series that does not exist, and the second is cancelled
    // because the script is used up. The assertion also guards the two indexes below.
    ASSERT_EQ(dialogs_->opened_with.size(), 2u);
    EXPECT_EQ(dialogs_->opened_with[0], Request("GDP", "Annual"));
    EXPECT_EQ(dialogs_->opened_with[1], Request("NOSUCH", "Annual"));
}

// Quick with the dialogs library's own data request form: the request typed into the form is
// fetched and saved as the cell's formula; the form opens again on that formula.
class QuickWithForm : public DataMarkers {
  protected:
    void SetUp() override {
        // Here the real dialogs object is created, a new one for each request, so the command
        // drives the actual form.
        com::RegisterLocalClass(kDialogsClassId, [] {
            return com::CallResult::Value(Variant::Object(NewFastFetchDialogs()));
        });
        DataMarkers::SetUp();
        ASSERT_TRUE(ff_->Put("OptionLocal", Variant::Bool(true)).ok());
        // Problems the driver meets while it handles a form are turned into failures of the
        // running test.
        driver_.SetFailureSink([](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    void TearDown() override {
        DataMarkers::TearDown();
        com::UnregisterLocalClass(kDialogsClassId);
    }
    quorin::ui::UiDriver driver_;
};

TEST_F(QuickWithForm, TypedRequestIsFetchedAndSaved) {
    namespace ui = quorin::ui;
    // The handler is set before Quick runs, because the form opens and closes inside that call. It
    // may capture by reference, as the call returns before the test ends.
    driver_.OnModal(kQuorinDataFormName, [&](ui::Form& form) {
        form.Get<ui::TextBox>("txtLocalBanks").SetText("ECON");
        // The form takes one expression per line; in the saved formula the lines become a list
        // separated by commas.
        form.Get<ui::TextBox>("txtExpressions").SetText("GDP\r\nCPI");
        form.Get<ui::TextBox>("txtStartPeriod").SetText("1981");
        form.Get<ui::TextBox>("txtEndPeriod").SetText("1982");
        driver_.Choose(form.Get("cmbFrequency"), "Annual");
        form.Get<ui::CheckBox>("chkSave").SetValue(1);
        driver_.Click(form.Get("btnOK"));
    });
    Cell("B2")->Call("Activate");
    Run("Quick");
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 0) << Log();
    // The handler sets neither names, dates, labels, direction nor style, so the last five
    // arguments are what the form supplies by itself.
    const std::string formula =
        "=QuorinData(\"GDP,CPI\", \"Annual\", \"1981\", \"1982\", \"ECON\", \"\", \"\", "
        "\"\", \"\", \"Yes\", \"Yes\", \"Yes\", \"Across\", \"0\")";
    EXPECT_EQ(T(Cell("B2"), "Formula"), formula);
    EXPECT_EQ(T(Cell("B3"), "Value"), "GDP");
    EXPECT_EQ(T(Cell("D3"), "Value"), "2.5");
    // On the saved formula the form opens with the request filled in; Cancel changes nothing.
    driver_.OnModal(kQuorinDataFormName, [&](ui::Form& form) {
        // Filled from a formula, the box has a line end after every expression, the last included,
        // unlike the text typed above.
        EXPECT_EQ(form.Get<ui::TextBox>("txtExpressions").text(), "GDP\r\nCPI\r\n");
        EXPECT_EQ(form.Get<ui::ComboBox>("cmbFrequency").text(), "Annual");
        driver_.Click(form.Get("btnCancel"));
    });
    Run("Quick");
    EXPECT_EQ(T(Cell("B2"), "Formula"), formula);
}

}  // namespace
}  // namespace addin::test

namespace addin::test {
namespace {

// Each convert method over the quarterly series 1, 2, 3, 4 of 1981, to annual.
TEST_F(DataMarkers, ConvertItemsByMethod) {
    // The sum of 1 to 4 is 10 and the average 10 / 4 = 2.5. Plain CONVERT gives the same result as
    // CONVERTAVERAGE for this series.
    const std::pair<const char*, const char*> cases[] = {
        {"CONVERT", "2.5"},     {"CONVERTAVERAGE", "2.5"}, {"CONVERTFIRST", "1"},
        {"CONVERTLAST", "4"},   {"CONVERTMAXIMUM", "4"},   {"CONVERTMINIMUM", "1"},
        {"CONVERTTOTAL", "10"},
    };
    // Names and dates are off and there is one period, so each marker fills its own cell alone and
    // the seven can stand in consecutive rows.
    int row = 1;
    for (const auto& [method, value] : cases)
        Formula("A" + std::to_string(row++),
                std::string("=QuorinData(\"") + method +
                    "(QS.Q)\",\"Annual\",\"1981\",\"1981\",\"ECON\",,,,,\"No\",\"No\")");
    Formula("A9", "=QuorinData(\"CONVERTLAST(QS.Q\",\"Annual\",\"1981\",\"1981\",\"ECON\")");
    Run("Update");
    row = 1;
    for (const auto& [method, value] : cases)
        EXPECT_EQ(T(Cell("A" + std::to_string(row++)), "Value"), value) << method << Log();
    // Without its closing parenthesis the item is a plain expression that does not compute.
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 1) << Log();
}

}  // namespace
}  // namespace addin::test

namespace addin::test {
namespace {

// A data marker over a databank of the test web service, with its login in the marker.
TEST_F(DataMarkers, WebDatabankThroughTheLightObject) {
    lite::test::WebTestFolder web("addin_data");
    lite::test::WebTestService service(web.path() / "service", {"--tls"});
    // A port above zero is the sign that the service is listening; without it the requests below
    // would fail for an unrelated reason.
    ASSERT_GT(service.port(), 0);
    // OpenSSL takes its trusted certificates from the file this variable names, so the client
    // accepts the certificate of the test service.
    setenv("SSL_CERT_FILE", service.ca().c_str(), 1);
    // This replaces the folder that SetUp chose, so that the server address written next is the
    // one in force. The SetUp of a later test sets its own folder again.
    setenv("XDG_CONFIG_HOME", (web.path() / "config").c_str(), 1);
    web.WriteSettings("[Remote]\nserver=" + service.host() + "\n");
    Formula("A1",
            "=QuorinData(\"MACRO:GDP.Q\",\"Quarterly\",\"2000Q1\",\"2000Q4\",,\"MACRO\","
            "\"Guest\",\"Lanterns\",,\"Yes\",\"No\",\"Yes\")");
    // The same bank with a wrong password: the login belongs to each marker, so this request fails
    // while the one in A1 delivers its values.
    Formula("A3",
            "=QuorinData(\"GDP.Q\",\"Quarterly\",\"2000Q1\",\"2000Q2\",,\"MACRO\","
            "\"Guest\",\"wrong\",,\"No\",\"No\")");
    Run("Update");
    const std::string log = Log();
    // The row is the name with its bank prefix, four quarters of which the third is missing, the
    // label with its line break, and one cell that must stay blank.
    EXPECT_EQ(Shown(1, 1, 1, 7), (Grid{{"MACRO:GDP.Q", "100", "101.5", "#N/A", "104",
                                        "Gross domestic product\nreal & chained", ""}}))
        << log;
    EXPECT_NE(log.find("A3 = R3C1\r\n=QuorinData(\"GDP.Q\",\"Quarterly\",\"2000Q1\",\"2000Q2\",,"
                       "\"MACRO\",\"Guest\",\"wrong\",,\"No\",\"No\")\r\n** Error: Login failed, "
                       "check user id and password"),
              std::string::npos)
        << log;
    EXPECT_EQ(T(Cell("B3"), "Value"), "");
}

}  // namespace
}  // namespace addin::test

namespace addin::test {
namespace {

// A FindDate marker sets a parameter that a data marker then uses.
TEST_F(DataMarkers, FindDateSetsAParameter) {
    ASSERT_TRUE(ff_->Put("OptionLocal", Variant::Bool(true)).ok());  // the options' local banks
    Formula("A1", "=QuorinBank(\"ECON\")");
    Formula("A2", "=QuorinFindDate(\"GDP,CPI\", \"Last\", \"MaxEndDate\", \"0\")");
    Formula("A3", "=QuorinFindDate(\"GDP\", \"Freq\", \"Frequency\")");
    // GDP is annual and QS.Q quarterly, so there is no common start date: the marker reports an
    // error and its parameter stays empty.
    Formula("A4", "=QuorinFindDate(\"GDP,QS.Q\", \"Mixed\", \"MinStartDate\")");
    Formula("A5", "=QuorinFindDate(\"GDP\", \"Bad\", \"Middle\")");
    // The parameters supply the frequency and both ends of the range. GDP ends in 1985, so this
    // becomes a request for one year and shows 5.5.
    Formula("A7", "=QuorinData(\"GDP\",\"#Freq\",\"#Last\",\"#Last\",,,,,,\"No\",\"No\")");
    ff_->Call("SettingsPasses");
    EXPECT_EQ(T(ff_, "Parameter", {Variant::Str("Last")}), "1985");
    EXPECT_EQ(T(ff_, "Parameter", {Variant::Str("Freq")}), "Annual");
    EXPECT_EQ(T(ff_, "Parameter", {Variant::Str("Mixed")}), "");
    const std::string log = Log();
    EXPECT_NE(log.find("** Error: The series are not the same frequency"), std::string::npos)
        << log;
    EXPECT_NE(log.find("** Error: Valid items are Frequency,MinStartDate,MaxStartDate,"
                       "MinEndDate,MaxEndDate"),
              std::string::npos)
        << log;
    // The two markers that fail on purpose are taken out, so that the update can be expected to
    // end without failures.
    Formula("A4", "");
    Formula("A5", "");
    Run("Update");
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 0) << Log();
    EXPECT_EQ(T(Cell("A7"), "Value"), "5.5");
}

}  // namespace
}  // namespace addin::test

namespace addin::test {
namespace {

// Detail markers read the series of the banks open at that moment: those of the last data
// request.
TEST_F(DataMarkers, DetailMarkerWritesFieldsOfSeries) {
    Formula("A1", "=QuorinData(\"GDP\",\"Annual\",\"1981\",\"1981\",\"ECON\",,,,,\"No\",\"No\")");
    // The detail marker names no bank of its own; it reads ECON because the data marker in A1 has
    // just used it. With "Down" each series has a row and the fields run across.
    Formula("A3",
            "=QuorinFindDetail(\"GDP,NOSUCH\",\"Name,Label,Frequency,StartDate,Bogus\","
            "\"Down\",,\"Upper\")");
    Run("Update");
    EXPECT_EQ(std::stoi(T(ff_, "StatusFail")), 0) << Log();
    // An unknown field gives #N/A in its column and an unknown series a whole row of #N/A. Neither
    // counts as a failure, as the zero above shows.
    EXPECT_EQ(Shown(3, 1, 3, 6),
              (Grid{{"GDP", "GROSS DOMESTIC PRODUCT", "ANNUAL", "1981", "#N/A", ""},
                    {"#N/A", "#N/A", "#N/A", "#N/A", "#N/A", ""},
                    {"", "", "", "", "", ""}}))
        << Log();
    Run("Clear");
    // Row 4 is the second row of the detail block, below the marker's own cell in A3.
    EXPECT_EQ(Shown(4, 1, 1, 5), (Grid{{"", "", "", "", ""}}));
}

}  // namespace
}  // namespace addin::test
