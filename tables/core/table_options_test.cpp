/*
 * Exercises the working copies behind the options dialogs and the way their values survive the
 * table file. The dialog tests build a choice object from a document, change it through value-box
 * indexes, write it back and then look at the document, including neighbours that must stay as
 * they were. The file tests encode a document, read the bytes into a fresh one and compare values
 * or bytes, across several layout versions. No document outlives its test, so the tests depend on
 * no order.
 */
#include "tables/core/table_options.h"

#include "tables/core/table_file.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorin::tables {
namespace {

// The option parameters are plain ints, so the enumerators are cast once here.
constexpr int Decimals = static_cast<int>(RowOption::Decimals);
constexpr int Height = static_cast<int>(RowOption::RowHeight);

// Grid rows 4 to 6 are table rows 3 to 5, because the heading row takes grid row 1. Height entries
// stand for steps of 18 twips: 250 twips rounds to entry 14, and 3700 twips, which would be about
// 205, stops at entry 200.
TEST(RowOptions, AChoiceAppliesToEveryRowOfTheRange) {
    TableDocument doc;
    doc.Header.LabelGroupCount = 2;
    doc.Row(1, 3).Expression = "GDP";
    doc.Grid.RowTwips[4] = 250;
    doc.Grid.RowTwips[5] = 3700;
    LineOptions options(doc, SelectedLines(4, 6, true), false);
    ASSERT_EQ(options.items(), (std::vector<std::string>{"GDP", "(Row 4)", "(Row 5)"}));
    options.SelectItem(1);
    EXPECT_EQ(options.ValueIndex(Height), 14);
    options.SelectItem(2);
    EXPECT_EQ(options.ValueIndex(Height), 200);
    // The shown item does not limit a choice: Decimals is chosen with item 2 current and Height
    // with item 1, yet both must reach all three rows.
    options.ChooseValue(Decimals, 2);
    options.SelectItem(1);
    options.ChooseValue(Height, 14);
    options.Apply(doc);
    // Decimals belongs to one label group, so group 2 keeps 0. Height belongs to the grid row and
    // shows up in both groups and in RowTwips as 14 * 18 = 252.
    for (int r = 3; r <= 5; ++r) {
        EXPECT_EQ(doc.Row(1, r).Decimals, 2);
        EXPECT_EQ(doc.Row(2, r).Decimals, 0);  // another label group
        EXPECT_EQ(doc.Row(2, r).Height, 252);
        EXPECT_EQ(doc.Grid.RowTwips[static_cast<std::size_t>(r)], 252);
    }
    // Row 6 lies just past the range and guards against an upper bound that is one too high.
    EXPECT_EQ(doc.Row(1, 6).Decimals, 0);
}

// A bound of -1 selects whole lines, giving 120 rows or 50 columns. Bounds may come in reverse
// order: for 7 and 3 the smaller one counts, and 3 lowered by the label column gives 2.
TEST(RowOptions, SelectionRanges) {
    EXPECT_EQ(SelectedLines(1, 1, true).First, 1);  // the heading row shows table row 1
    EXPECT_EQ(SelectedLines(-1, -1, true).Last, 120);
    EXPECT_EQ(SelectedLines(-1, -1, false).Last, 50);
    EXPECT_EQ(SelectedLines(7, 3, false).First, 2);
}

// A column option either overrides the table's value or follows it through a "Default" entry.
// Commas has no override here and so shows entry 2, while Decimals shows its own 3 until entry 7
// clears it.
TEST(ColumnOptions, DefaultClearsTheOverrideAndWidthGoesToEveryGroup) {
    TableDocument doc;
    doc.Options.Decimals = 1;
    doc.CurrentDateGroup = 2;
    doc.Header.DateGroupCount = 2;
    ColumnDefinition& d = doc.Column(2, 3);
    d.HasDecimals = 1;
    d.Decimals = 3;
    d.HasOverrides = 1;
    LineOptions options(doc, SelectedLines(4, 4, false), true);
    EXPECT_EQ(options.ValueIndex(static_cast<int>(ColumnOption::Decimals)), 3);
    EXPECT_EQ(options.ValueIndex(static_cast<int>(ColumnOption::Commas)), 2);
    options.ChooseValue(static_cast<int>(ColumnOption::Decimals), 7);
    options.ChooseValue(static_cast<int>(ColumnOption::ColumnWidth), 12);
    options.ChooseValue(static_cast<int>(ColumnOption::HideColumn), 1);
    options.Apply(doc);
    // Clearing the override also resets the stored value to the table's Decimals, 1. HasOverrides
    // drops to 0 although width and hiding were set, so those two do not count as overrides.
    EXPECT_EQ(d.HasDecimals, 0);
    EXPECT_EQ(d.Decimals, 1);
    EXPECT_EQ(d.HasOverrides, 0);
    // Width reaches groups 1 and 8 even though the header counts two date groups; hiding stays
    // with the current group, 2.
    EXPECT_EQ(doc.Column(1, 3).Width, 12);
    EXPECT_EQ(doc.Column(8, 3).Width, 12);
    EXPECT_TRUE(doc.ColumnHidden(2, 3));
    EXPECT_FALSE(doc.ColumnHidden(1, 3));
    // A second object is built from the changed document, and one new override must raise
    // HasOverrides again. The reference d is still used here, so Apply has to change the column in
    // place.
    LineOptions again(doc, SelectedLines(4, 4, false), true);
    again.ChooseValue(static_cast<int>(ColumnOption::Dollar), 1);
    again.Apply(doc);
    EXPECT_EQ(d.HasDollar, 1);
    EXPECT_EQ(d.Dollar, 1);
    EXPECT_EQ(d.HasOverrides, 1);
}

// Width entries start at 1, so the index is the width less one: 300 is held to 128 and shown as
// entry 127, and entry 19 writes back 20.
TEST(TableOptions, ChoiceCopiesBackAndClampsTheLabelWidth) {
    TableOptions o;
    o.LabelColumnWidth = 300;
    TableOptionsChoice choice(o);
    EXPECT_EQ(choice.LabelColumnWidth, 128);
    EXPECT_EQ(choice.ValueIndex(static_cast<int>(TableListOption::LabelColumnWidth)), 127);
    choice.ChooseValue(static_cast<int>(TableListOption::LabelColumnWidth), 19);
    choice.ChooseValue(static_cast<int>(TableListOption::Undefined), 4);
    // The check boxes are bools in the choice but numbers in TableOptions, hence the comparison
    // with 1.
    choice.Transpose = true;
    choice.ApplyTo(o);
    EXPECT_EQ(o.LabelColumnWidth, 20);
    EXPECT_EQ(o.Undefined, 4);
    EXPECT_EQ(o.Transpose, 1);
    EXPECT_EQ(TableOptionEntries()[3].Values[4], "NA");
}

}  // namespace
}  // namespace quorin::tables

namespace quorin::tables {
namespace {

// Rows and columns that between them take every value of every option, and every table
// option value, come back from the file as they were, byte for byte.
TEST(OptionsInTheFile, EveryOptionValueRoundTripsByteForByte) {
    TableDocument doc;
    doc.Header.LabelGroupCount = 2;
    doc.Header.DateGroupCount = 2;
    // Odd rows go to label group 2 and even rows to group 1, which is why row 5 is looked up in
    // group 2 below. The remainders keep values in range, and 14 rows run twice through the seven
    // ConvertMethod values. Divided forms such as (r / 2) % 2 change at another pace than r % 2,
    // so the flags mix.
    for (int r = 1; r <= 14; ++r) {
        RowDefinition& d = doc.Row(1 + r % 2, r);
        d.Expression = "S" + std::to_string(r);
        d.Commas = r % 2;
        d.ConvertMethod = r % 7;
        d.Decimals = r % 7;
        d.Dollar = (r / 2) % 2;
        d.MissingValues = r % 4;
        d.MissingIsZero = (r / 3) % 2;
        d.Parentheses = r % 3;
        d.ZeroFormat = (r / 4) % 2;
        doc.SetRowHeight(r, r * 18);
    }
    for (int c = 1; c <= 10; ++c) {
        // The range {c, c} is a single column, and c % values keeps the index inside the option's
        // box. Column 1 thus takes entry 1 of HideColumn, which the last check relies on.
        LineOptions options(doc, {c, c}, true);
        for (int option = 0; option < static_cast<int>(ColumnOptionEntries().size()); ++option) {
            const int values = static_cast<int>(
                ColumnOptionEntries()[static_cast<std::size_t>(option)].Values.size());
            options.ChooseValue(option, c % values);
        }
        doc.Column(1, c).Expression = std::to_string(1990 + c);
        options.Apply(doc);
    }
    TableOptionsChoice choice(doc.Options);
    choice.EuropeanFormat = choice.MissingIsUndefined = choice.SuppressMissing = true;
    choice.RowFormulas = false;
    choice.Delimiters = 4;
    choice.LabelColumnWidth = 128;
    choice.NotCalculated = 3;
    choice.Undefined = 4;
    choice.ApplyTo(doc.Options);
    for (const int version : {CurrentTableVersion, OldTableVersion}) {
        std::vector<std::uint8_t> first;
        ASSERT_TRUE(EncodeTable(doc, version, false, "T", first).ok);
        TableDocument back;
        ASSERT_TRUE(ReadTableBytes(first, "T", back).ok);
        std::vector<std::uint8_t> second;
        ASSERT_TRUE(EncodeTable(back, version, false, "T", second).ok);
        EXPECT_EQ(first, second) << version;
        // Equal bytes alone would not reveal a value the encoder leaves out both times, so a few
        // values are also compared with what was set.
        EXPECT_EQ(back.Row(2, 5).ConvertMethod, 5);
        EXPECT_EQ(back.Column(1, 4).HasMissingValues, 0);  // 4 is "Default" for missing values
        EXPECT_EQ(back.Column(1, 3).MissingValues, 3);
        EXPECT_EQ(back.Options.Undefined, 4);
        // The older layout keeps no hidden columns.
        EXPECT_EQ(back.ColumnHidden(1, 1), version == CurrentTableVersion);
    }
}

}  // namespace
}  // namespace quorin::tables

namespace quorin::tables {
namespace {

// Lays the numbers out as four bytes each, lowest byte first, the form searched for in the file.
// 70000 becomes 70 11 01 00 in hexadecimal. The cast to unsigned comes before the shift so that
// negative values shift as plain bits.
std::vector<std::uint8_t> Int32s(const auto& values) {
    std::vector<std::uint8_t> out;
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return out;
}

// Finds the part as one unbroken run, so the sizes must lie side by side and in order.
bool Holds(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// A version 1016 file holds the 51 column widths and no row heights; 1017 holds both; a
// version 1015 file neither. Read back, the grid keeps them.
TEST(GridSizesInTheFile, WidthsFrom1016AndHeightsFrom1017) {
    TableDocument doc;
    // Widths above 65535 would not survive a 16-bit field, and distinct values per column and row
    // expose a shifted or swapped entry.
    for (int c = 0; c < GridColumns; ++c)
        doc.Grid.ColumnTwips[static_cast<std::size_t>(c)] = 70000 + c;
    for (int r = 0; r < GridRows; ++r)
        doc.Grid.RowTwips[static_cast<std::size_t>(r)] = 300 + r;
    const auto widths = Int32s(doc.Grid.ColumnTwips);
    const auto heights = Int32s(doc.Grid.RowTwips);
    for (const int version : {1015, 1016, 1017}) {
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(EncodeTable(doc, version, false, "T", bytes).ok);
        // The comparison works both ways: the run must be present from its version on and absent
        // before it.
        EXPECT_EQ(Holds(bytes, widths), version >= 1016) << version;
        EXPECT_EQ(Holds(bytes, heights), version >= 1017) << version;
        TableDocument back;
        ASSERT_TRUE(ReadTableBytes(bytes, "T", back).ok);
        if (version >= 1016) {
            EXPECT_EQ(back.Grid.ColumnTwips, doc.Grid.ColumnTwips);
        }
        if (version >= 1017) {
            EXPECT_EQ(back.Grid.RowTwips, doc.Grid.RowTwips);
        }
    }
}

}  // namespace
}  // namespace quorin::tables
