// Grids of trial values read from the matrices of a fixture bank: resolved into the grid
// items of the work record, and refused before any fit when a grid, of whatever kind, could
// not be searched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banks/object_bodies_test_util.h"
#include "estim/equation_terms.h"

namespace quorin {
namespace {

// Writes small matrices into a bank and has ResolveGrid turn the form's grid entries into the work
// record's grid items. The form and record are fixture members, so each test fills form.grid,
// makes the call, then reads the items, the error key and the screen text. A matrix of one column
// is accepted as a plain list of trial values, and one of three columns as rows whose third value
// is the step. A refused grid leaves the record's item count at 0.
fixture::RawRecord Matrix(const std::string& name, std::int16_t rows, std::int16_t columns,
                          std::vector<double> values) {
    const fixture::Key16 key = fixture::Key(name, TypeMatrix);
    return fixture::RawRecord{key, [key, rows, columns, values](fixture::RecordWriter& w) {
                                  w.Mark(3);
                                  w.Key(key);
                                  w.Text("");
                                  w.Int32(0);
                                  w.Int16(rows);
                                  w.Int16(columns);
                                  // The values follow the two dimensions with no count of their
                                  // own, so the caller must pass exactly rows times columns of
                                  // them, as the six for the 2 by 3 RHO.
                                  for (double v : values)
                                      w.Real(v);
                              }};
}

// An entry for an AR or MA lag leaves matrix_element at its default; the tests build an entry for
// a coefficient by hand, setting that flag with the matrix, row and column instead.
grid_entry_type LagGrid(const char* word, std::int32_t lag, const char* grid) {
    grid_entry_type entry;
    entry.target = MakeName16(word);
    entry.lag = lag;
    entry.grid_name = MakeName16(grid);
    return entry;
}

class EquationGrid : public BodiesTest {
  protected:
    void SetUp() override {
        BodiesTest::SetUp();
        FixtureBank("DATA", {},
                    {Matrix("RHO", 2, 3, {0.1, 0.5, 0.1, 0.6, 0.9, 0.3}),
                     Matrix("LIST", 3, 1, {0.2, 0.4, 0.6}), Matrix("STUCK", 1, 3, {0.1, 0.9, 0.0}),
                     Matrix("BACK", 1, 3, {0.1, 0.9, -0.2}), Matrix("WIDE", 1, 2, {0.1, 0.2})});
        // Lag 4 is in the second place and MA lag 2 in the first, so an index that was really the
        // lag itself would show up in the assertions.
        record.ar_lags = {1, 4};
        record.ma_lags = {2};
        form.coefficients = {{MakeName16("C"), 1, 1}, {MakeName16("C"), 2, 1}};
    }
    // Status 1 counts as no error and gives an empty string; otherwise the first error key,
    // without its padding.
    std::string Error() const {
        return CommandStatus == 1 ? "" : std::string(TrimRightName(FirstErrorKey));
    }

    equation_work_record record;
    equation_form_type form;
};

TEST_F(EquationGrid, GridsBecomeItemsWithTheirMatrices) {
    grid_entry_type element;
    element.matrix_element = true;
    element.coefficient_matrix = MakeName16("C");
    element.row = 2;
    element.column = 1;
    element.grid_name = MakeName16("LIST");
    form.grid = {LagGrid("AR", 4, "RHO"), LagGrid("MA", 2, "LIST"), element};
    ResolveGrid(form, record);
    ASSERT_EQ(Error(), "") << screen_.str();
    ASSERT_EQ(record.g, 3);
    EXPECT_EQ(record.grid_items[0].kind, 1);
    EXPECT_EQ(record.grid_items[0].index, 2);  // lag 4 is the second AR lag
    EXPECT_EQ(record.grid_items[1].kind, 3);
    EXPECT_EQ(record.grid_items[1].index, 1);
    EXPECT_EQ(record.grid_items[2].kind, 2);
    EXPECT_EQ(record.grid_items[2].index, 2);
    ASSERT_NE(record.grid_items[0].matrix, nullptr);
    EXPECT_EQ(record.grid_items[0].matrix->rows, 2);
    EXPECT_EQ(record.grid_items[0].matrix->columns, 3);
    EXPECT_EQ(record.grid_items[0].row, 1);
    EXPECT_EQ(record.grid_items[0].value, 0.1);
    EXPECT_EQ(record.grid_items[1].value, 0.2);
}

// A row whose step is not above 0 would hold the search on its first value for ever; AR and
// MA grids are checked as coefficient grids are.
TEST_F(EquationGrid, UnsearchableGridsOfEveryKindAreRefused) {
    // Here shown is the key of the detailed message looked for on the screen; the command's own
    // error is GRIDSPEC in each case.
    struct refusal {
        const char* what;
        grid_entry_type entry;
        const char* shown;
    };
    grid_entry_type element;
    element.matrix_element = true;
    element.coefficient_matrix = MakeName16("C");
    element.row = 1;
    element.column = 1;
    element.grid_name = MakeName16("STUCK");
    const std::vector<refusal> cases = {
        {"an AR grid with step 0", LagGrid("AR", 1, "STUCK"), "GRIDSTZR"},
        {"an MA grid with a negative step", LagGrid("MA", 2, "BACK"), "GRIDSTZR"},
        {"a coefficient grid with step 0", element, "GRIDSTZR"},
        {"an AR grid of two columns", LagGrid("AR", 1, "WIDE"), "BADNCOLS"},
    };
    for (const refusal& c : cases) {
        // The cases share one fixture. An error or screen text left from the case before would let
        // a grid that was wrongly accepted pass.
        NextCommand();
        screen_.clear();
        record.grid_items.clear();
        record.g = 0;
        form.grid = {c.entry};
        ResolveGrid(form, record);
        EXPECT_EQ(Error(), "GRIDSPEC") << c.what;
        EXPECT_NE(screen_.str().find(c.shown), std::string::npos) << c.what << screen_.str();
        EXPECT_EQ(record.g, 0) << c.what;
    }
}

// AR lag 1 is in the record, so the failure can only come from the matrix, which the bank does not
// hold.
TEST_F(EquationGrid, MissingGridMatrixIsNamed) {
    form.grid = {LagGrid("AR", 1, "NOSUCH")};
    ResolveGrid(form, record);
    EXPECT_EQ(Error(), "GRIDMISS");
    EXPECT_NE(screen_.str().find("NOSUCH"), std::string::npos) << screen_.str();
}

}  // namespace
}  // namespace quorin
