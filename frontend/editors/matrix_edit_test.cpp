// The matrix editor headless against the real engine: the fresh editor, a fetch with a value
// beyond the display range, cells typed through the cell box with its key rules, rows and
// columns grown and shrunk within the element limit and with the questions for non-empty
// ones, the detail dialog, Update to a bank that is not open, and a matrix of 8,000 cells
// written and fetched whole.
#include "frontend/editors/matrix_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/srvlink.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::editors {
namespace {

// The texts are one flat list cut by the column count: with 2 rows of 3, entries 0 to 2 make the
// first row and the empty entry 2 becomes M before the bar.
TEST(MatrixValueText, RowsBetweenBarsAndEmptyCellsAsM) {
    EXPECT_EQ(MatrixValueText({"1", "2", "", "4", "5", "6"}, 2, 3), "[1,2,M]||[4,5,6];");
    EXPECT_EQ(MatrixValueText({"1.50", "2.00", "", "4.00"}, 2, 2), "[1.50,2.00]||[M,4.00];");
    // A cell holding nothing but a blank counts as empty too, and a one-cell matrix has no bars.
    EXPECT_EQ(MatrixValueText({" "}, 1, 1), "[M];");
}

// Each case gives a typed character, the text already in the box, the caret, the selection length
// and the expected answer.
TEST(CellBox, TakesSignsFirstAndMAlone) {
    struct key_case {
        char typed;
        const char* text;
        int caret;
        int selected;
        bool accepted;
    };
    // The two cases of 7 on M differ in the selection alone: with M selected the digit replaces it
    // and is taken, with the caret behind it the digit would make M7 and is refused. E is refused,
    // so no exponent can be typed.
    const key_case cases[] = {
        {'-', "", 0, 0, true},    {'-', "12", 2, 0, false}, {'+', "12", 0, 0, true},
        {'7', "M", 1, 0, false},  {'7', "M", 0, 1, true},   {'.', "1", 1, 0, true},
        {',', "1", 1, 0, true},   {'M', "", 0, 0, true},    {'m', "12", 0, 0, true},
        {'M', "12", 2, 0, false}, {'-', "M", 0, 0, false},  {'x', "", 0, 0, false},
        {'E', "1", 1, 0, false},
    };
    for (const key_case& c : cases)
        EXPECT_EQ(CellBoxAccepts(c.typed, c.text, c.caret, c.selected), c.accepted)
            << c.typed << " on '" << c.text << "' at " << c.caret;
}

// Each test registers its own editor against the engine session of the base fixture. The helpers
// go through the form driver, so the key, focus and click handlers run as they would for a user.
class MatrixEditTest : public dialogs::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the registration would go on with an environment that may not be there.
        if (HasFatalFailure()) return;
        editor_ = RegisterMatrixEditor(*env_);
    }
    void TearDown() override {
        // The order matters: the forms go while the editor still exists for their handlers, and
        // the editor, which holds a reference to the environment, is released before the base
        // fixture is torn down.
        ui::App().UnloadAll();
        editor_.reset();
        DialogTest::TearDown();
    }
    ui::Form& Open() { return Show(MatrixEditFormName); }
    ui::Grid& Grid() { return driver_->Find<ui::Grid>(MatrixEditFormName, "MyGrid"); }
    std::vector<std::string> Row(int r) {
        std::vector<std::string> texts;
        for (int c = 1; c <= editor_->columns(); ++c)
            texts.push_back(Grid().TextMatrix(r, c));
        return texts;
    }
    // The engine's values of a matrix, row by row.
    std::vector<double> Values(const std::string& name, int& rows, int& columns) {
        // The buffer has room for the largest matrix the editor allows, because the size is known
        // only after the call. It is then cut to rows times columns; counts left at 0 give an
        // empty list.
        std::vector<double> values(MaxMatrixElements);
        std::int16_t r = 0, c = 0, status = 0;
        SrvMatrix(&session_.handle, name.c_str(), MaxMatrixElements, values.data(), &r, &c,
                  &status);
        rows = r;
        columns = c;
        values.resize(static_cast<std::size_t>(std::max(0, r * c)));
        return values;
    }
    // Types into the grid's current cell through the cell box and commits it with Enter.
    void TypeCell(ui::Form& form, int row, int col, const std::string& keys) {
        driver_->ClickCell(Grid(), row, col);
        driver_->Focus(Grid());
        driver_->Keys(form, keys + "{ENTER}");
    }
    void SetCount(ui::Form& form, const char* box, const std::string& value) {
        // Typing alone does not apply a count. Moving the focus on to the grid makes the box lose
        // it, and that is when the editor grows or shrinks the matrix.
        driver_->Focus(form.Get(box));
        Type(form, box, value);
        driver_->Focus(Grid());
    }

    std::shared_ptr<MatrixEditor> editor_;
};

TEST_F(MatrixEditTest, AFreshEditorIsAnEmptyTwoByTwoWithoutAName) {
    ui::Form& form = Open();
    EXPECT_EQ(form.caption, "Matrix Edit and Display");
    EXPECT_EQ(form.help_context_id, 16800);
    EXPECT_EQ(form.Get("lblMatrixName").caption, "(UnNamed)");
    EXPECT_EQ(editor_->rows(), 2);
    EXPECT_EQ(editor_->columns(), 2);
    EXPECT_EQ(Row(1), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Grid().TextMatrix(0, 2), "2");
    EXPECT_EQ(Grid().TextMatrix(2, 0), "2");
    EXPECT_FALSE(form.Get("btnUpdate").enabled());
    // The answer is queued before the call because the box comes up inside Update. Update is
    // called directly here, as its button is disabled.
    driver_->AnswerBox(platform::AnswerOk, "A Matrix Name Is Required.");
    editor_->Update();
}

TEST_F(MatrixEditTest, FetchedEditedAndWrittenBackWithUntouchedValuesWhole) {
    // The values are picked for the display: 1.125 lies exactly halfway between two decimals and
    // shows as 1.12, and 2500000000000 does not fit a 32-bit integer.
    Engine("MATRIX RATES 'Rates' = [1.125,2500000000000]||[M,4];");
    ui::Form& form = Open();
    ASSERT_TRUE(editor_->Fetch("rates"));
    EXPECT_EQ(form.Get("lblMatrixName").caption, "RATES");
    EXPECT_EQ(editor_->record().label, "Rates");
    EXPECT_EQ(Row(1), (std::vector<std::string>{"1.12", "2500000000000.00"}));
    EXPECT_EQ(Row(2), (std::vector<std::string>{"M", "4.00"}));
    EXPECT_FALSE(form.Get("btnUpdate").enabled());

    // "M" then a digit: the digit is refused; a sign only first.
    TypeCell(form, 2, 2, "7-.5");
    // The minus comes after the 7 and is refused, while the point and the 5 are taken, which
    // leaves 7.5.
    EXPECT_EQ(Grid().TextMatrix(2, 2), "7.5");
    TypeCell(form, 2, 1, "M5");
    EXPECT_EQ(Grid().TextMatrix(2, 1), "M");
    EXPECT_TRUE(form.Get("btnUpdate").enabled());
    driver_->AnswerBox(platform::AnswerOk, "Matrix RATES has been updated");
    Click(form, "btnUpdate");
    // The untouched first cell goes out as 1.125 although the grid shows 1.12. The typed cell goes
    // out as 7.5, the text entered, without padding to two decimals.
    EXPECT_EQ(editor_->last_command(),
              "Matrix <Pack No Unpack No> RATES 'Rates' = [1.125,2500000000000]||[M,7.5];");
    EXPECT_FALSE(form.Get("btnUpdate").enabled());
    int r = 0, c = 0;
    const std::vector<double> values = Values("RATES", r, c);
    ASSERT_EQ(r, 2);
    ASSERT_EQ(c, 2);
    // The values lie row by row, so index 3 is row 2, column 2. Index 2 is the M cell and is not
    // compared.
    EXPECT_EQ(values[0], 1.125);
    EXPECT_EQ(values[1], 2.5E+12);
    EXPECT_EQ(values[3], 7.5);

    // A failed fetch changes nothing.
    TypeCell(form, 1, 1, "9");
    EXPECT_FALSE(editor_->Fetch("NOSUCH"));
    EXPECT_EQ(Grid().TextMatrix(1, 1), "9");
    EXPECT_TRUE(editor_->record().modified);
    EXPECT_EQ(form.Get("lblMatrixName").caption, "RATES");
}

TEST_F(MatrixEditTest, RowsAndColumnsGrowAndShrinkWithinTheLimit) {
    ui::Form& form = Open();
    SetCount(form, "txtRows", "5");
    EXPECT_EQ(editor_->rows(), 5);
    EXPECT_EQ(Grid().TextMatrix(5, 0), "5");
    // Empty trailing rows go without a question.
    SetCount(form, "txtRows", "4");
    EXPECT_EQ(editor_->rows(), 4);
    TypeCell(form, 4, 1, "1");
    // A non-empty row asks; No leaves the grid and the box as they were.
    driver_->AnswerBox(platform::AnswerNo, "Delete Row 4?");
    // Row 4 now holds a value, so going from 4 to 3 rows brings up the question queued above.
    SetCount(form, "txtRows", "3");
    EXPECT_EQ(editor_->rows(), 4);
    EXPECT_EQ(form.Get<ui::TextBox>("txtRows").text(), "4");
    TypeCell(form, 3, 2, "2");
    // Going from 4 rows to 2 drops rows 3 and 4 together, and one question names the whole range.
    driver_->AnswerBox(platform::AnswerYes, "Delete Rows 3 - 4?");
    SetCount(form, "txtRows", "2");
    EXPECT_EQ(editor_->rows(), 2);
    // Spin down of a column with a value asks too; at 1 nothing happens.
    TypeCell(form, 1, 2, "3");
    driver_->AnswerBox(platform::AnswerYes, "Delete Column 2?");
    driver_->Spin(form.Get<ui::SpinButton>("spnColumns"), false);
    EXPECT_EQ(editor_->columns(), 1);
    // No answer is queued here, since a spin down from one column is expected to do nothing and
    // ask nothing.
    driver_->Spin(form.Get<ui::SpinButton>("spnColumns"), false);
    EXPECT_EQ(editor_->columns(), 1);

    // 81 columns: 100 rows are beyond 8,000 elements; the box offers 98.
    SetCount(form, "txtColumns", "81");
    EXPECT_EQ(editor_->columns(), 81);
    driver_->AnswerBox(platform::AnswerOk, "Maximum of 8000 Matrix Elements Allowed.");
    SetCount(form, "txtRows", "100");
    EXPECT_EQ(editor_->rows(), 2);
    // 8000 / 81 is 98.77, so 98 is the largest row count that fits. It is put in the box but not
    // applied yet: the matrix still has 2 rows.
    EXPECT_EQ(form.Get<ui::TextBox>("txtRows").text(), "98");
    // Entering and leaving the box without typing accepts the offered 98.
    driver_->Focus(form.Get("txtRows"));
    driver_->Focus(Grid());
    EXPECT_EQ(editor_->rows(), 98);
    // At 98 x 81 = 7,938 one more row would pass the limit.
    driver_->AnswerBox(platform::AnswerOk, "Maximum of 8000 Matrix Elements Allowed.");
    driver_->Spin(form.Get<ui::SpinButton>("spnRows"), true);
    // 99 x 81 = 8,019 is over the limit, so the count stays.
    EXPECT_EQ(editor_->rows(), 98);
}

TEST_F(MatrixEditTest, NewMatrixAndUpdateToABankThatIsNotOpen) {
    ui::Form& form = Open();
    // The handler is set before the click because the dialog is modal: it runs, and must close the
    // dialog, while the click on New is still being handled.
    driver_->OnModal(MatrixDetailFormName, [this](ui::Form& detail) {
        EXPECT_EQ(detail.caption, "New Matrix");
        EXPECT_TRUE(detail.Get("txtRows").visible);
        driver_->AnswerBox(platform::AnswerOk, "A Matrix Name Is Required.");
        Click(detail, "btnOK");
        Type(detail, "txtName", "newm");
        Type(detail, "txtVersion", "v2");
        detail.Get<ui::ComboBox>("cboBankName").SetText("nobank");
        Type(detail, "txtLabel", "Two by three");
        Type(detail, "txtRows", "2");
        Type(detail, "txtColumns", "3");
        Click(detail, "btnOK");
    });
    Click(form, "btnNew");
    EXPECT_EQ(editor_->rows(), 2);
    EXPECT_EQ(editor_->columns(), 3);
    EXPECT_EQ(form.Get("lblMatrixName").caption, "NEWM.V2");
    EXPECT_EQ(editor_->record().bank_state, -1);
    EXPECT_FALSE(ui::App().FindForm(MatrixDetailFormName)->Get("txtRows").visible);
    // Column c gets c in row 1 and c + 3 in row 2. The last cell is left to the line after the
    // loop.
    for (int c = 1; c <= 3; ++c) {
        TypeCell(form, 1, c, std::to_string(c));
        if (c != 3) TypeCell(form, 2, c, std::to_string(c + 3));
    }
    TypeCell(form, 2, 3, "6");
    // One backspace takes away the single digit 3, so the cell is empty and is written as M below.
    TypeCell(form, 1, 3, "{BS}");
    // No: nothing is written.
    driver_->AnswerBox(platform::AnswerNo,
                       "Bank NOBANK is Not Open.\r\nCreate Matrix NEWM.V2 In Primary Bank?");
    // Clearing the record of sent commands first makes the check below cover this click alone.
    sent_.clear();
    Click(form, "btnUpdate");
    EXPECT_TRUE(Commands().empty());
    driver_->AnswerBox(platform::AnswerYes,
                       "Bank NOBANK is Not Open.\r\nCreate Matrix NEWM.V2 In Primary Bank?");
    driver_->AnswerBox(platform::AnswerOk, "Matrix NEWM.V2 has been updated");
    Click(form, "btnUpdate");
    // The command names no bank, in line with the question about creating the matrix in the
    // primary bank.
    EXPECT_EQ(editor_->last_command(),
              "Matrix <Pack No Unpack No> NEWM.V2 'Two by three' = [1,2,M]||[4,5,6];");
    int r = 0, c = 0;
    EXPECT_EQ(Values("NEWM.V2", r, c).size(), 6u);
}

TEST_F(MatrixEditTest, AMatrixOfEightThousandCellsIsWrittenAndFetchedWhole) {
    ui::Form& form = Open();
    driver_->OnModal(MatrixDetailFormName, [this](ui::Form& detail) {
        Type(detail, "txtName", "BIG");
        Type(detail, "txtRows", "100");
        Type(detail, "txtColumns", "80");
        Click(detail, "btnOK");
    });
    Click(form, "btnNew");
    ASSERT_EQ(editor_->rows() * editor_->columns(), 8000);
    // Cells too long for one command: refused, not passed off as written.
    for (int r = 1; r <= 100; ++r)
        for (int c = 1; c <= 80; ++c)
            Grid().SetTextMatrix(r, c, std::to_string(r * 1000 + c) + ".123456789");
    // The shortest text, 1001.123456789, has 14 characters, so 8,000 cells need at least 112,000,
    // well past the 65,535 of MaxCommandLength.
    driver_->AnswerBox(platform::AnswerOk, "Matrix BIG is too large to be written in one command.");
    Click(form, "btnUpdate");
    EXPECT_TRUE(editor_->record().modified);
    for (int r = 1; r <= 100; ++r)
        for (int c = 1; c <= 80; ++c)
            Grid().SetTextMatrix(r, c, std::to_string(r + c) + ".5");
    // Now a cell has at most 5 characters, as in 180.5, so with separators the text stays near
    // 48,000 and fits one command.
    driver_->AnswerBox(platform::AnswerOk, "Matrix BIG has been updated");
    Click(form, "btnUpdate");
    ui::App().Unload(form);
    ui::Form& again = Open();
    ASSERT_TRUE(editor_->Fetch("BIG"));
    EXPECT_EQ(editor_->rows(), 100);
    EXPECT_EQ(editor_->columns(), 80);
    // Cell (100, 80) was written as 100 + 80 with .5 behind it and comes back with two decimals.
    // Being the last cell, it also shows that nothing was cut off.
    EXPECT_EQ(Grid().TextMatrix(100, 80), "180.50");
    EXPECT_EQ(Grid().TextMatrix(1, 1), "2.50");
    EXPECT_EQ(again.Get<ui::TextBox>("txtRows").text(), "100");
}

}  // namespace
}  // namespace quorin::frontend::editors
