// A table's series names as list items: plain names as they stand, everything else one quoted
// item that the engine's reader cannot split or run.
#include "tables/core/series_names.h"

#include <gtest/gtest.h>

namespace quorin::tables {
namespace {

TEST(SeriesNames, ItemsAreNamesOrOneQuotedText) {
    const std::pair<const char*, const char*> cases[] = {
        {"GDP", "GDP"},
        {"  cpi  ", "cpi"},
        {"WORK:GDP.V1", "WORK:GDP.V1"},
        {"LOG(GDP)", "'LOG(GDP)'"},
        {"SALES-COSTS", "'SALES-COSTS'"},
        {"A;SYSTEM 'rm x'", "'A;SYSTEM ~'rm x~''"},
        {"A|B!C", "'A~|B~!C'"},
        {"$LABEL", ""},
        {"=", ""},
        {"   ", ""},
    };
    for (const auto& [expression, item] : cases)
        EXPECT_EQ(SeriesListItem(expression), item) << expression;
}

TEST(SeriesNames, GroupsAllGroupsAndSelections) {
    TableDocument doc;
    doc.Header.LabelGroupCount = 2;
    doc.Row(1, 1).Expression = "GDP";
    doc.Row(1, 2).Expression = "$DATE";
    doc.Row(1, 3).Expression = "LOG(GDP)";
    doc.Row(1, 5).Expression = "CPI";
    doc.Row(2, 1).Expression = "GDP";
    EXPECT_EQ(GroupSeriesNames(doc, 1), "GDP,'LOG(GDP)',CPI");
    EXPECT_EQ(GroupSeriesNames(doc, 3), "");
    EXPECT_EQ(AllSeriesNames(doc), "GDP,'LOG(GDP)',CPI,GDP");
    EXPECT_EQ(SelectedSeriesNames(doc, 2, 4, false), "'LOG(GDP)'");
    EXPECT_EQ(SelectedSeriesNames(doc, 0, 0, true), "GDP,'LOG(GDP)',CPI");
    EXPECT_EQ(SaveListCommand("MYLIST", "GDP,CPI"), "List MYLIST=GDP,CPI;");
    // A transposed table lists its column definitions.
    doc.Options.Transpose = 1;
    doc.Column(1, 2).Expression = "X";
    EXPECT_EQ(AllSeriesNames(doc), "X");
}

}  // namespace
}  // namespace quorin::tables
