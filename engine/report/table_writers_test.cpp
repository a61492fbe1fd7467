// The writers from a table file's bytes alone: the table read by ReadTableBytes, its
// formulas run and its cells formatted, then written as each format, with no command and no
// session; and two tables alive at once, each written as if it were the only one.
#include "report/table_writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "report/table_command.h"
#include "report/table_format.h"
#include "report/table_formulas.h"
#include "report/table_model.h"
#include "report/table_print.h"
#include "report/table_reader.h"

namespace quorin {
namespace {

std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/tables/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TableWritersFromBytes : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        folder_ = std::filesystem::temp_directory_path() / "quorin_table_writers";
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The table of a fixture as EXPTABLE makes it ready to write, its typed-in values kept
    // (no series are computed): formatted, laid out, its formulas run, formatted again.
    static std::unique_ptr<loaded_table> Ready(const std::string& name, bool export_sections) {
        table_read_request request;
        request.exptable = true;
        request.export_sections = export_sections;
        table_read_outcome read = ReadTableBytes(Fixture(name), request);
        EXPECT_EQ(read.result, TableLoaded) << name;
        if (!read.table) return nullptr;
        loaded_table& table = *read.table;
        FormatLoadedTable(table, table.version >= 1010);
        EXPECT_EQ(RunTableFormulas(table).code, 0) << name;
        FormatAllCells(table, false, true);
        return std::move(read.table);
    }

    // What a writer puts into a file, read back byte for byte.
    std::string Written(const std::function<bool(text_file&)>& write) {
        filename name;
        name.directory = folder_.string() + "/";
        name.name = "OUT";
        name.extension = MakeName16("TXT");
        text_file file;
        EXPECT_EQ(RewriteTextFile(file, name, ""), 0);
        EXPECT_TRUE(write(file));
        EXPECT_EQ(CloseTextFile(file), 0);
        std::ifstream in(folder_ / "OUT.TXT", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string Csv(const loaded_table& table) {
        const table_extent extent = TableExtent(table);
        return Written([&](text_file& file) {
            return WriteDelimited(file, table, extent.lines, extent.columns, ' ', ',');
        });
    }

    // Every format's bytes of a table, one after another.
    std::string EveryFormat(const loaded_table& table) {
        const table_extent extent = TableExtent(table);
        const table_extent rtf = RtfExtent(table, extent);
        std::string out = Csv(table);
        out += Written([&](text_file& file) {
            return WriteDelimited(file, table, extent.lines, extent.columns, ' ', '\t');
        });
        out += Written([&](text_file& file) {
            return WriteTableRtf(file, table, rtf.lines, rtf.columns, {});
        });
        out += Written([&](text_file& file) {
            return WriteTableHtml(file, table, extent.lines, extent.columns, {});
        });
        out += Written([&](text_file& file) { return PrintTableTo(file, table, {}); });
        out += HandOverText(table);
        return out;
    }

    std::filesystem::path folder_;
};

TEST_F(TableWritersFromBytes, DelimitedCellsOfTheTypedInValuesAndTheirFormula) {
    const std::unique_ptr<loaded_table> table = Ready("V1017.TBL", false);
    ASSERT_NE(table, nullptr);
    // The file's own values of SALES and COSTS, and MARGIN its formula =R3-R4 of them.
    // A missing value shows as nothing; the comma of a thousand becomes a blank.
    EXPECT_EQ(Csv(*table),
              "Sales table,,\r\n"
              ",,\r\n"
              "Sales,1 234.5,-2.3\r\n"
              "Costs,1000.0,\r\n"
              "Margin,234.5,\r\n"
              ",,\r\n"
              "a     b,,\r\n");
    EXPECT_DOUBLE_EQ(table->Cell(5, 2), 1234.5 - 1000.0);
}

TEST_F(TableWritersFromBytes, TwoTablesAliveAtOnceAreWrittenAsEachAlone) {
    for (const bool sections : {false, true}) {
        SCOPED_TRACE(sections);
        std::string alone;
        {
            const std::unique_ptr<loaded_table> first = Ready("V1017.TBL", sections);
            ASSERT_NE(first, nullptr);
            alone = EveryFormat(*first);
        }
        const std::unique_ptr<loaded_table> first = Ready("V1017.TBL", sections);
        const std::unique_ptr<loaded_table> other = Ready("LABELS.TBL", sections);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(other, nullptr);
        const std::string other_alone = EveryFormat(*other);
        EXPECT_EQ(EveryFormat(*first), alone);
        EXPECT_EQ(EveryFormat(*other), other_alone);
        EXPECT_NE(alone, other_alone);
    }
}

TEST_F(TableWritersFromBytes, ADamagedFileGivesItsKeyAndTheTableAsFarAsRead) {
    std::vector<std::uint8_t> bytes = Fixture("V1017.TBL");
    bytes.resize(12);  // the header and a little of the notes
    table_read_request request;
    const table_read_outcome read = ReadTableBytes(bytes, request);
    EXPECT_EQ(read.result, TableBadFile);
    ASSERT_NE(read.table, nullptr);
    EXPECT_EQ(read.table->version, 1017);
    filename missing;
    missing.directory = folder_.string() + "/";
    missing.name = "NOTHERE";
    missing.extension = MakeName16("TBL");
    const table_read_outcome none = ReadTableFile(missing, "", request);
    EXPECT_EQ(none.result, TableCannotOpen);
    EXPECT_EQ(none.table, nullptr);
}

}  // namespace
}  // namespace quorin
