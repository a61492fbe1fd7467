// The formatting before a table is computed leaves out the cells that formatting after it
// rewrites: over the fixtures of versions 1000 on, with marks, styles, layouts, headings and
// missing series varied, the grid after computing is the same as when every cell is
// formatted first.
#include "report/table_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/command_loop.h"
#include "kernel/command_state.h"
#include "kernel/console_test_util.h"
#include "kernel/engine_base.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "report/table_format.h"
#include "report/table_model.h"
#include "report/table_reader.h"
#include "report/table_series.h"

namespace quorin {
namespace {

// Runs each fixture through computing twice from the same bytes and with the same change, once by
// way of FormatLoadedTable and once with every cell formatted first, and expects equal values and
// grid lines. Compute does one such run; the variants are small edits of the loaded table, each
// aimed at a case where leaving out a cell could show. The series the formulas use are made by a
// short script, which must have run before the first table is computed.
std::vector<std::uint8_t> Fixture(const std::string& name) {
    // A file that cannot be opened gives an empty vector, which the test checks for before using
    // it.
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/tables/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct computed_table {
    std::vector<std::string> lines;
    std::vector<double> values;
};

// Loads the table, changes it, formats it before computing (every cell, or leaving out what
// computing rewrites), computes it and gives back its grid and values.
computed_table Compute(const std::vector<std::uint8_t>& bytes,
                       const std::function<void(loaded_table&)>& change, bool leave_out) {
    // Reset for each run, so that a failure in one variant does not carry over into the next.
    CommandStatus = 1;
    table_read_request request;
    request.exptable = true;
    request.widen_columns = true;
    table_read_outcome read = ReadTableBytes(bytes, request);
    EXPECT_EQ(read.result, TableLoaded);
    // EXPECT_EQ does not stop the function, so a failed load has to leave here before the pointer
    // is used.
    if (!read.table) return {};
    loaded_table& table = *read.table;
    change(table);
    const bool align = table.version >= 1010;
    if (leave_out) {
        FormatLoadedTable(table, align);
    } else {
        // The reference path formats in the loaded layout and aligns afterwards. Aligning first
        // would put the cells in other places than the commands do.
        FormatAllCells(table, false, true);
        if (align) AlignColumnGroups(table);
    }
    // The result is not looked at: a variant whose formula fails must still give the same grid on
    // both paths.
    ComputeTable(table, cc_table_type{}, true);
    // Lines and values are copied out because the table is freed with read on return.
    return {table.table_lines, table.cell_values};
}

void EveryRowAndColumn(loaded_table& table, const std::function<void(table_row_type&)>& row,
                       const std::function<void(table_column_type&)>& column) {
    for (int r = 1; r <= TableRowLimit; ++r)
        row(table.Row(1, r));
    for (int c = 1; c <= TableColumnLimit; ++c)
        column(table.Column(1, c));
}

// A mark over the first quarter's cell of a line, and a loaded value too wide for the
// cell, whose asterisks drop the mark when it is formatted.
void MarkAndWiden(loaded_table& table, int line) {
    // Positions count from 1 and the string from 0, so position + 1 is the third character of the
    // cell: for a cell at 14 it is index 15, character 16.
    table.Line(line)[table.Column(1, 2).position + 1] = '\x02';
    table.Cell(line, 2) = 1.0E+12;
}

class TableFirstFormatting : public fixture::SupportSessionTest {};

TEST_F(TableFirstFormatting, ComputingGivesTheGridOfFormattingEveryCellFirst) {
    struct variant {
        const char* name;
        std::function<void(loaded_table&)> change;
    };
    const std::vector<variant> variants = {
        {"as loaded", [](loaded_table&) {}},
        {"missing style 0 and a series not found",
         [](loaded_table& table) {
             // Set on every row and column of group 1, so that no other style there can step in
             // for the missing cells.
             EveryRowAndColumn(
                 table, [](table_row_type& r) { r.missing_style = 0; },
                 [](table_column_type& c) { c.missing_style = 0; });
             table.Row(1, 4).text = TableText("NOSUCH");
         }},
        {"a column's own missing style 0",
         [](loaded_table& table) {
             table.Row(1, 3).text = TableText("NOSUCH");
             table.Column(1, 3).flags[OwnMissing] = 1;
             table.Column(1, 3).missing_style = 0;
         }},
        {"UN style 0, uncomputed as UN",
         [](loaded_table& table) {
             table.current.un_style = 0;
             table.current.uncomputed_as_un = 1;
             table.Row(1, 4).text = TableText("NOSUCH");
         }},
        {"NC style 0, a division by zero",
         [](loaded_table& table) {
             table.current.nc_style = 0;
             table.Row(1, 4).text = TableText("=R3/0");
         }},
        {"group not selected",
         [](loaded_table& table) {
             EveryRowAndColumn(
                 table, [](table_row_type& r) { r.missing_style = 0; },
                 [](table_column_type& c) { c.missing_style = 0; });
             // The array counts from 0, so this deselects group 1, the one the other edits work
             // on.
             table.group_selected[0] = 0;
         }},
        {"attribute marks", [](loaded_table& table) { MarkAndWiden(table, 3); }},
        {"attribute marks, numbers to the left",
         [](loaded_table& table) {
             MarkAndWiden(table, 4);
             table.current.number_alignment = 1;
         }},
        {"attribute marks, decimals aligned",
         [](loaded_table& table) {
             MarkAndWiden(table, 5);
             table.current.number_alignment = 3;
         }},
        {"a column moved",
         [](loaded_table& table) {
             // Moves the cell close to the right end of the line: with lines of 540 characters and
             // a width of 8 it starts at 531 and ends at 538. Where the groups are aligned, it is
             // laid back next to column 1 before computing, so the loaded and the computed place
             // differ.
             table.Column(1, 2).position = TableLineWidth - table.Column(1, 2).width - 1;
             // One character less makes the columns after it start one position earlier once they
             // are laid end to end.
             table.Column(1, 3).width -= 1;
         }},
        {"a heading column reading its lines, transposed",
         [](loaded_table& table) {
             table.current.transposed = 1;
             const char* dates[] = {"1995Q1", "1995Q2", "1995Q3"};
             // Rows 3 to 5 take the three dates in turn, and the columns below take the formulas,
             // the reverse of a table with series in its rows.
             for (int r = 3; r <= 5; ++r)
                 table.Row(1, r).text = TableText(dates[r - 3]);
             const char* formulas[] = {"$X", "SALES", "COSTS", "SALES+COSTS", "COSTS*2"};
             for (int c = 1; c <= 5; ++c) {
                 table.Column(1, c).text = TableText(formulas[c - 1]);
                 table.Column(1, c).row_group = 1;
             }
         }},
        {"transposed", [](loaded_table& table) { table.current.transposed = 1; }},
    };
    // Arrays rather than literals, since argv needs characters that may be written to; the closing
    // null is not part of the count of 2.
    char arg0[] = "squor32";
    char arg1[] = "-c";
    char* argv[] = {arg0, arg1, nullptr};
    SetProgramArguments(2, argv);
    fixture::RunInStartedEngine(
        "SET FREQ QUARTERLY;\nSET PERIOD 1995Q1 1995Q4;\n"
        "SERIES SALES = 1234.5, 2000, 2500.25, -300;\n"
        "SERIES COSTS = 1000, 1100, 1200, 1300;\n",
        [&] {
            // Works through the script above, so SALES and COSTS exist when the tables are
            // computed.
            RunCommandLoop();
            // The table functions are called directly here and not from the command loop, so the
            // command code is set by hand.
            CommandLoop.current_code = CmdEXPTABLE;
            for (const char* name :
                 {"V1000.TBL", "V1002.TBL", "V1003.TBL", "V1004.TBL", "V1005.TBL", "V1006.TBL",
                  "V1009.TBL", "V1010.TBL", "V1011.TBL", "V1015.TBL", "V1016.TBL", "V1017.TBL",
                  "HIDDEN.TBL", "GAP.TBL"}) {
                const std::vector<std::uint8_t> bytes = Fixture(name);
                // ASSERT_FALSE returns from the lambda only, which also skips the fixtures still
                // to come.
                ASSERT_FALSE(bytes.empty()) << name;
                for (const variant& v : variants) {
                    SCOPED_TRACE(std::string(name) + ", " + v.name);
                    // Each call loads the table anew from the bytes, so the change is applied once
                    // per run and never adds up.
                    const computed_table every = Compute(bytes, v.change, false);
                    const computed_table left_out = Compute(bytes, v.change, true);
                    EXPECT_EQ(left_out.values, every.values);
                    for (std::size_t l = 0; l < every.lines.size(); ++l)
                        EXPECT_EQ(left_out.lines[l], every.lines[l]) << "line " << l + 1;
                }
            }
        });
}

}  // namespace
}  // namespace quorin
