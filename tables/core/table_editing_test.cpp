/*
 * Checks by worked examples how the editing commands rewrite a table: formulas renumbered when
 * rows or columns move, texts found and replaced, and overflow marks set and taken away.
 * Renumbering is tried first on bare strings from a list of cases, then through EditRows and
 * EditColumns on a small document. Several tests run one command after another on the same
 * document, so a later expectation depends on what the earlier call left behind. In the search
 * results a grid position is one higher than the number of the definition it belongs to.
 */
#include "tables/core/table_editing.h"

#include <gtest/gtest.h>

namespace quorin::tables {
namespace {

// Insert false stands for a deletion at At. Formula and Kept are the two expected RenumberResult
// flags; a text can be partly rewritten and still keep one reference back, as "=r1+r5" does when
// row 1 is deleted.
struct RenumberCase {
    bool Rows;
    const char* Before;
    int At;
    bool Insert;
    const char* After;
    bool Formula;
    bool Kept;
};

// A single reference keeps the case of its letter ("=R7*2" gives "=R6*2"), while a rewritten range
// comes out with a small s ("=S2..4" gives "=s1..3"). A number beyond the table from the start,
// such as r500, is neither changed nor reported, unlike r120, which an insert would push to 121.
const RenumberCase RenumberCases[] = {
    {true, "=r2+r5", 3, false, "=r2+r4", true, false},
    {true, "=r3", 3, false, "=r2", true, false},
    {true, "=R7*2", 3, false, "=R6*2", true, false},
    {true, "=r7*2", 3, true, "=r8*2", true, false},
    {true, "=r2+r3", 3, true, "=r2+r4", true, false},
    {true, "=s1..4", 2, true, "=s1..5", true, false},
    {true, "=s2..4", 2, true, "=s3..5", true, false},
    {true, "=S2..4", 2, false, "=s1..3", true, false},
    {true, "=r10/c3", 4, true, "=r11/c3", true, false},
    {true, "=r9r9", 1, true, "=r10r9", true, false},  // the character behind a number is skipped
    {true, "GDP", 1, true, "GDP", false, false},
    {true, "$LABEL", 1, true, "$LABEL", false, false},
    {true, "=", 1, true, "=", true, false},
    // References that would leave the table stay as they are.
    {true, "=r1", 1, false, "=r1", true, true},
    {true, "=r1+r5", 1, false, "=r1+r4", true, true},
    {true, "=r120", 5, true, "=r120", true, true},
    {true, "=s1..120", 1, true, "=s2..120", true, true},
    {true, "=r500", 5, true, "=r500", true, false},
    {false, "=c3+c5", 3, false, "=c3+c4", true, false},
    {false, "=c2+c3", 3, true, "=c2+c4", true, false},
    {false, "=C4*r4", 2, false, "=C3*r4", true, false},
    {false, "=s1..4", 2, true, "=s1..5", true, false},
    {false, "=c1", 1, false, "=c1", true, false},  // a deleted column's references stay
    {false, "=c50", 1, true, "=c50", true, true},
    {false, "=s1..3", 1, false, "=s1..2", true, true},
};

TEST(Renumbering, TextsOfRowAndColumnFormulas) {
    for (const RenumberCase& c : RenumberCases) {
        std::string text = c.Before;
        const RenumberResult r = c.Rows ? RenumberRowText(text, c.At, c.Insert)
                                        : RenumberColumnText(text, c.At, c.Insert);
        // Before is printed with a failure because the loop gives no other sign of which case
        // broke.
        EXPECT_EQ(text, c.After) << c.Before;
        EXPECT_EQ(r.Formula, c.Formula) << c.Before;
        EXPECT_EQ(r.KeptOutside, c.Kept) << c.Before;
    }
}

// Row r of group 1 starts as "S" and its number, with the value r in column 1, so after a move the
// text and value tell which row arrived. The formulas in group 2 show that the other label group
// is renumbered too.
struct EditFixture : ::testing::Test {
    void SetUp() override {
        doc.Header.LabelGroupCount = 2;
        for (int r = 1; r <= 6; ++r) {
            doc.Row(1, r).Expression = "S" + std::to_string(r);
            doc.Cell(r, 1).Value = r;
        }
        // This replaces "S6"; the formula row turns up later at row 5 after a deletion and at row
        // 8 after two insertions.
        doc.Row(1, 6).Expression = "=r2+r5";
        doc.Row(2, 4).Expression = "=r3";
        doc.Row(2, 5).Expression = "=r1";
        doc.Cell(3, 2).Text = "note";
        doc.Cell(3, 2).TextEntered = true;
    }
    TableDocument doc;
};

TEST_F(EditFixture, DeletingRowsMovesEveryGroupAndTheCells) {
    const EditOutcome out = EditRows(doc, EditAction::Delete, 3, 1);
    EXPECT_EQ(doc.Row(1, 3).Expression, "S4");
    // r2 lies above the deleted row and stays, r5 becomes r4.
    EXPECT_EQ(doc.Row(1, 5).Expression, "=r2+r4");
    EXPECT_EQ(doc.Row(2, 3).Expression, "=r2");
    EXPECT_EQ(doc.Cell(3, 1).Value, 4);
    EXPECT_EQ(doc.Cell(3, 2).Text, "");
    EXPECT_TRUE(out.KeptReferences.empty());
    // Deleting row 1 would turn =r1 into =r0: it stays, and its row is reported.
    const EditOutcome first = EditRows(doc, EditAction::Delete, 1, 1);
    // This is the formula that began in row 5 of group 2 and has moved up twice. The number
    // reported for it is its place after the deletion, 3.
    EXPECT_EQ(doc.Row(2, 3).Expression, "=r1");
    ASSERT_EQ(first.KeptReferences, std::vector<int>{3});
    EXPECT_NE(KeptReferencesMessage(true, first.KeptReferences).find("rows 3"), std::string::npos);
}

TEST_F(EditFixture, InsertingPushesTheLastRowOutAndClearKeepsTheRest) {
    doc.Row(1, 120).Expression = "LAST";
    doc.Row(1, 119).Expression = "=r120";
    // Rows from 2 on shift by two. Row 119 would become 121, so its formula leaves the table and
    // there is nothing left to report for it.
    const EditOutcome out = EditRows(doc, EditAction::InsertBefore, 2, 2);
    EXPECT_EQ(doc.Row(1, 2).Expression, "");
    EXPECT_EQ(doc.Row(1, 4).Expression, "S2");
    EXPECT_EQ(doc.Row(1, 8).Expression, "=r4+r7");
    EXPECT_EQ(doc.Row(1, 120).Expression, "");  // LAST went, and "=r120" with it
    EXPECT_TRUE(out.KeptReferences.empty());
    EditRows(doc, EditAction::Clear, 4, 1);
    EXPECT_EQ(doc.Row(1, 4).Expression, "");
    // Clearing resets the value along with the definition, but the rows below do not close the
    // gap.
    EXPECT_EQ(doc.Cell(4, 1).Value, MissingValue);
    EXPECT_EQ(doc.Row(1, 5).Expression, "S3");
}

TEST_F(EditFixture, CountsAreCutAtTheTableEnd) {
    doc.Row(1, 118).Expression = "KEEP";
    doc.Row(1, 119).Expression = "GONE";
    // Five rows are asked for and three exist from 118 on, so "GONE" in row 119 is deleted as well
    // instead of moving up into 118.
    EditRows(doc, EditAction::Delete, 118, 5);
    EXPECT_EQ(doc.Row(1, 118).Expression, "");
    EXPECT_EQ(doc.Row(1, 1).Expression, "S1");
}

TEST(EditColumns, DeleteAndInsertRenumberAndRecomputePositions) {
    TableDocument doc;
    doc.Header.DateGroupCount = 2;
    doc.Column(1, 1).Expression = "1980";
    doc.Column(1, 2).Expression = "1981";
    doc.Column(1, 2).Width = 12;
    doc.Column(1, 3).Expression = "=c1+c2";
    doc.Column(2, 4).Expression = "=c2";
    EditColumns(doc, EditAction::Delete, 2, 1);
    // c2 named the deleted column and stays as written, though the formula itself has moved from
    // column 3 to column 2.
    EXPECT_EQ(doc.Column(1, 2).Expression, "=c1+c2");
    EXPECT_EQ(doc.Column(2, 3).Expression, "=c2");
    // The start follows from column 1 alone: its start 1, plus its width, plus 1. The width of 12
    // went with the deleted column.
    EXPECT_EQ(doc.Column(1, 2).Position, 10);
    EditColumns(doc, EditAction::InsertBefore, 1, 1);
    EXPECT_EQ(doc.Column(1, 3).Expression, "=c2+c3");
    EXPECT_EQ(doc.Column(1, 2).Expression, "1980");
    EXPECT_EQ(EditItemText(doc, false, 1), "(Column 1)");
    EXPECT_EQ(EditItemText(doc, false, 2), "1980");
}

TEST(FindReplace, ReplaceInTextSearchesOnBehindTheInsertedText) {
    std::string text = "banana";
    // Were the inserted "aa" searched again, it would match without end; each of the three letters
    // is replaced once instead.
    EXPECT_TRUE(ReplaceInText(text, "a", "aa", true));
    EXPECT_EQ(text, "baanaanaa");
    text = "Gdp and GDP";
    EXPECT_TRUE(ReplaceInText(text, "gdp", "X", false));
    EXPECT_EQ(text, "X and X");
    text = "Gdp";
    EXPECT_FALSE(ReplaceInText(text, "gdp", "X", true));
}

struct FindFixture : ::testing::Test {
    void SetUp() override {
        doc.Header.LabelGroupCount = 2;
        doc.Row(1, 1).Expression = "GDP";
        doc.Row(1, 3).Expression = "real gdp";
        doc.Row(2, 2).Expression = "GDP deflator";
        doc.Column(1, 2).Expression = "GDP 1980";
        place = {2, 2, 10, 10};
    }
    TableDocument doc;
    FindState state;
    SearchPlace place;
};

TEST_F(FindFixture, FindForwardBackwardAndTransposed) {
    ConfirmFind(state, "gdp", false, false);
    EXPECT_EQ(FindLabelText(doc, state, place, 0), (std::pair{2, 1}));
    EXPECT_EQ(FindLabelText(doc, state, place, 1), (std::pair{4, 1}));
    place.Row = 4;
    EXPECT_EQ(FindLabelText(doc, state, place, 1), std::nullopt);  // never wraps
    state.FindMatchCase = true;
    place.Row = 2;
    EXPECT_EQ(FindLabelText(doc, state, place, 0), (std::pair{4, 1}));
    state.FindMatchCase = false;
    state.FindBackward = true;
    // One step back from row 2 would reach the heading row, so the search starts at row 2 itself
    // and finds the text there.
    EXPECT_EQ(FindLabelText(doc, state, place, 1), (std::pair{2, 1}));  // start never below 2
    doc.CurrentLabelGroup = 2;
    // Group 2 holds the word in definition 2, which is grid row 3 and so out of reach of a
    // backward search from row 2.
    EXPECT_EQ(FindLabelText(doc, state, place, 0), std::nullopt);
    place.Row = 3;
    EXPECT_EQ(FindLabelText(doc, state, place, 0), (std::pair{3, 1}));
    doc.Options.Transpose = 1;
    state.FindBackward = false;
    EXPECT_EQ(FindLabelText(doc, state, place, 0), (std::pair{1, 3}));
}

TEST_F(FindFixture, ReplaceAllAcrossGroupsConfirmAndCancel) {
    std::vector<std::string> infos;
    int asked = 0;
    std::vector<ReplaceAnswer> answers;
    // answers.at throws when Confirm is called more often than the test has answers, so the first
    // replacement, run with an empty list, also proves that no question is asked.
    ReplacePort port{[](int, int) {}, [&] { return answers.at(static_cast<std::size_t>(asked++)); },
                     [&](const std::string& s) { infos.push_back(s); }};
    ConfirmReplace(state, "gdp", "Output", false, false, true, false);
    EXPECT_EQ(state.FindText, "gdp");
    EXPECT_TRUE(ReplaceLabelText(doc, state, place, 0, port));
    EXPECT_EQ(doc.Row(1, 1).Expression, "Output");
    EXPECT_EQ(doc.Row(1, 3).Expression, "real Output");
    EXPECT_EQ(doc.Row(2, 2).Expression, "GDP deflator");  // another group
    ASSERT_EQ(infos.size(), 1U);
    EXPECT_EQ(infos[0], " 2 items replaced");

    doc.CurrentLabelGroup = 2;
    ConfirmReplace(state, "deflator", "price", false, false, false, true);
    // Declining the one match lets the search run on, and as no other row of group 2 holds the
    // word it ends with the message that nothing was found.
    answers = {ReplaceAnswer::No};
    asked = 0;
    EXPECT_FALSE(ReplaceLabelText(doc, state, place, 0, port));
    EXPECT_EQ(infos.back(), "Cannot find deflator");
    answers = {ReplaceAnswer::Yes};
    asked = 0;
    EXPECT_TRUE(ReplaceLabelText(doc, state, place, 0, port));
    EXPECT_EQ(doc.Row(2, 2).Expression, "GDP price");
}

TEST(Overflow, MarkThenRemoveGivesTheTableBack) {
    TableDocument doc;
    doc.Row(1, 1).Expression = "GDP";
    doc.Column(1, 1).Expression = "1980";
    doc.Column(1, 1).Width = 4;
    doc.Column(1, 2).Expression = "1981";
    doc.Column(1, 3).Width = 4;
    // Eleven characters in a column 4 wide, and the cell to the right counts as occupied because
    // row 1 and column 2 both have definitions.
    doc.Cell(1, 1).Text = "a long text";
    doc.Cell(1, 1).TextEntered = true;
    doc.Cell(1, 1).Format.ForeColor = 0x102030;
    doc.Cell(2, 3).Text = "longer than four";  // its neighbour is empty
    doc.Cell(2, 3).TextEntered = true;
    doc.Cell(3, 50).Text = "column fifty is never marked";
    doc.Cell(3, 50).TextEntered = true;
    const TableDocument before = doc;
    EXPECT_TRUE(MarkOverflow(doc));
    EXPECT_EQ(doc.Cell(1, 1).Text, "#Overflow#a long text");
    EXPECT_EQ(doc.Cell(1, 1).Format.ForeColor, 0x102030 ^ 0xFFFFFF);
    EXPECT_EQ(doc.Cell(2, 3).Text, "longer than four");
    // A second pass must not set another mark before the first, which would make the text begin
    // with "#Overflow##".
    EXPECT_FALSE(MarkOverflow(doc) && doc.Cell(1, 1).Text.rfind("#Overflow##", 0) == 0);
    RemoveOverflowMarks(doc);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= MaxTableColumns; ++c) {
            EXPECT_EQ(doc.Cell(r, c).Text, before.Cell(r, c).Text);
            EXPECT_EQ(doc.Cell(r, c).Format, before.Cell(r, c).Format);
            EXPECT_EQ(doc.Cell(r, c).BackColor, before.Cell(r, c).BackColor);
        }
}

TEST(Overflow, OccupiedNeighbours) {
    TableDocument doc;
    doc.Column(1, 2).Expression = "1980";
    doc.Row(1, 1).Expression = "#Heading";
    EXPECT_TRUE(IsCellOccupied(doc, 1, 2));
    EXPECT_TRUE(IsCellOccupied(doc, 3, 2));  // under a "#" heading
    doc.Row(1, 2).Expression = "GDP";
    EXPECT_FALSE(IsCellOccupied(doc, 1, 3));
    EXPECT_FALSE(IsCellOccupied(doc, 3, 3));
    // An expression that begins with a blank does not define its row, so the cell is free again
    // although column 2 still has its expression.
    doc.Row(1, 1).Expression = " blank";
    EXPECT_FALSE(IsCellOccupied(doc, 1, 2));
}

}  // namespace
}  // namespace quorin::tables
