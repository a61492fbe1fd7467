// Store mode's marks on the formula-side texts: removed before a store, put on each stored
// entry after it.
#include "report/table_series.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/console_test_util.h"
#include "report/table_model.h"

namespace quorin {
namespace {

// Checks the marks that store mode puts on formula-side texts, without running a whole table. Each
// test starts from a table with row groups 1 and 2 and column group 1 allocated, since the tests
// write straight into those rows and columns. One test marks loose strings; the other strips marks
// from the table in place, first as rows and then as columns.
class TableStoreMarks : public ::testing::Test {
  protected:
    loaded_table table{{}, false};
    void SetUp() override {
        fixture::StartKernelUnits();
        table.AllocateRowGroup(1);
        table.AllocateRowGroup(2);
        table.AllocateColumnGroup(1);
    }
};

TEST_F(TableStoreMarks, StoredEntriesBecomeCommentsOfTheirKind) {
    struct mark_case {
        std::string text;
        bool assignment;
        std::string marked;
    };
    // This name fills all 75 characters, so a '!' in front has to push its last character out.
    const std::string long_name(75, 'N');
    const mark_case cases[] = {
        {"SALES", false, "!SALES"},
        {"PROFIT=SALES-COSTS", true, "~PROFIT=SALES-COSTS"},
        {long_name, false, "!" + long_name.substr(0, 74)},  // kept at 75 characters
    };
    for (const mark_case& c : cases) {
        std::string text = TableText(c.text);
        MarkStoredEntry(text, c.assignment);
        EXPECT_EQ(text, TableText(c.marked)) << c.text;
    }
}

TEST_F(TableStoreMarks, RemovedFromRowsOfEveryGroupOrColumnsWhenTransposed) {
    table.Row(1, 1).text = TableText("!SALES");
    table.Row(2, 7).text = TableText("!" + std::string(74, 'X'));
    table.Row(1, 2).text = TableText("~PROFIT=SALES");  // a '~' stays
    table.Column(1, 3).text = TableText("!1995");
    RemoveStoreMarks(table);
    EXPECT_EQ(table.Row(1, 1).text, TableText("SALES"));
    EXPECT_EQ(table.Row(2, 7).text, std::string(74, 'X') + ' ');
    EXPECT_EQ(table.Row(1, 2).text, TableText("~PROFIT=SALES"));
    EXPECT_EQ(table.Column(1, 3).text, TableText("!1995"));
    // Setting the flag moves the formula side from rows to columns, so the "!1995" the first pass
    // left alone now loses its mark.
    table.current.transposed = 1;
    RemoveStoreMarks(table);
    EXPECT_EQ(table.Column(1, 3).text, TableText("1995"));
}

}  // namespace
}  // namespace quorin
