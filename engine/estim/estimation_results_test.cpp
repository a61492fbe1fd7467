// Estimation results on the bank: version words of the stages, the statistics, coefficient
// and t-value matrices, result series and the equation record of an estimator, read back
// through the engine's readers.
#include "estim/estimation_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banks/equation_bodies.h"
#include "banks/object_bodies_test_util.h"
#include "kernel/session.h"

namespace quorin {
namespace {

TEST(StageVersionName, TheFirstBlankTakesTheStageDigit) {
    struct Case {
        const char* word;
        char last;  // the word's 16th character
        std::int32_t stage;
        const char* version;  // 16 characters
    };
    // The first three words take the digit at a blank, the fourth has none in its first 15
    // characters and loses its X, and the last two have stages just outside the range on either
    // side.
    const Case cases[] = {
        {"RESIDUAL", ' ', 1, "RESIDUAL1       "}, {"PREDICT", ' ', 2, "PREDICT2        "},
        {"T_VALUE", ' ', 3, "T_VALUE3        "},  {"ABCDEFGHIJKLMNO", 'X', 2, "ABCDEFGHIJKLMNO2"},
        {"COEFF", 'X', 0, "COEFF           "},    {"STATS", 'X', 4, "STATS           "},
    };
    for (const Case& c : cases) {
        Name16 word = MakeName16(c.word);
        // Set by hand because the words are shorter than 16 characters and could not otherwise put
        // anything in the last place.
        word[15] = c.last;
        const Name16 version = StageVersionName(word, c.stage);
        // Compares all 16 characters, so trailing blanks count as well.
        EXPECT_EQ(std::string(version.begin(), version.end()), c.version)
            << c.word << " " << c.stage;
    }
}

// Gives each test a WORK bank to store into and the means to read a matrix back from it, so the
// tests check what reached the bank rather than what was passed in.
class EstimationResultsTest : public BodiesTest {
  protected:
    void SetUp() override {
        BodiesTest::SetUp();
        NewBanks({"WORK"});
    }

    // Reads name.version back as a flat list of values. A missing record gives rows -1 and an
    // empty list, which a test can tell from a stored matrix of 0 rows.
    std::vector<double> Matrix(const char* name, const char* version, std::int32_t& rows) {
        // Starts a new command so that the read does not work with the targets of the command that
        // stored the matrix.
        NextCommand();
        target_node* node = nullptr;
        AddTarget(BlankName16, MakeName16(name), MakeName16(version), node, true, true,
                  ObjectTypeMatrix);
        LocateAllTargets();
        std::string label;
        std::int32_t date = 0;
        ReadMatrix(*node, label, date);
        // An ASSERT cannot be used here, since it returns without a value and this method returns
        // a vector.
        EXPECT_EQ(CommandStatus, 1) << screen_.str();
        const series_type* record = SeriesRecord(node->pool_slot);
        rows = record != nullptr ? record->rows : -1;
        if (record == nullptr) return {};
        // Copies the values out, so the result does not depend on the pool record staying in
        // place.
        return std::vector<double>(record->values(),
                                   record->values() + record->rows * record->columns);
    }

    // Each field that has a row in the statistics matrix holds its own row number, so a swapped
    // pair shows up at once. Numbers 11 and 13 are left out because those rows come from the
    // settings and the lag order.
    static fit_statistics_type Statistics() {
        fit_statistics_type s;
        s.first_period = 81;
        s.last_period = 84;
        s.ssr = 1;
        s.std_error = 2;
        s.residual_mean = 3;
        s.percent_rmse = 4;
        s.r2 = 5;
        s.adjusted_r2 = 6;
        s.f = 7;
        s.lhs_mean = 8;
        s.dw1 = 9;
        s.dws = 10;
        s.chi = 12;
        s.f_numerator_df = 14;
        s.f_denominator_df = 15;
        s.chi_df = 16;
        s.missing = 17;
        s.reserved_real2 = 18;
        s.reserved_real3 = 19;
        s.reserved_count1 = 20;
        s.reserved_count2 = 21;
        // This field has no row in the matrix; the -1 would match no row number if it were stored
        // by mistake.
        s.reserved_real1 = -1;
        return s;
    }
};

TEST_F(EstimationResultsTest, EachStatisticHasItsRow) {
    equation_settings_block settings = DefaultEquationSettings();
    settings.durbin_h = 11.0;
    // The 13 is the lag order and fills row 13, as the durbin_h set above fills row 11. Together
    // with Statistics() they complete the run from 1 to 21.
    StoreStatsMatrix(MakeName16("Y"), MakeName16("STATS"), false, 13, settings, Statistics());
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    std::int32_t rows = 0;
    const std::vector<double> values = Matrix("Y", "STATS", rows);
    ASSERT_EQ(rows, StatisticsRows);
    for (int row = 1; row <= StatisticsRows; ++row)
        EXPECT_EQ(values[static_cast<std::size_t>(row - 1)], row) << "row " << row;
}

TEST_F(EstimationResultsTest, CoefficientAndTValueMatricesHoldKValues) {
    const std::vector<double> coefficients = {0.5, -1.5, 2.5};
    const std::vector<double> t_values = {5.0, 6.0, 7.0};
    // Statistics are supplied but statistics_wanted stays false, so only the flag can keep them
    // off the bank. The version words are the defaults, COEFF and T_VALUE.
    StoreFitMatrices({.name = MakeName16("Y"),
                      .coefficients_wanted = true,
                      .t_values = t_values,
                      .coefficients = coefficients,
                      .k = 3,
                      .statistics = Statistics()});
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    std::int32_t rows = 0;
    // Comparing whole vectors checks length and order along with the values.
    EXPECT_EQ(Matrix("Y", "COEFF", rows), coefficients);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(Matrix("Y", "T_VALUE", rows), t_values);
    // No statistics were asked for.
    NextCommand();
    target_node* stats = Add("", "Y", true, ObjectTypeMatrix);
    LocateAllTargets();
    EXPECT_EQ(stats->found, 0);
}

TEST_F(EstimationResultsTest, NoCoefficientsMakeAnEmptyMatrix) {
    // With k left at 0 both columns have no rows, yet the matrices are still written as objects.
    StoreFitMatrices(
        {.name = MakeName16("Y"), .coefficients_wanted = true, .statistics = Statistics()});
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    std::int32_t rows = -1;
    EXPECT_TRUE(Matrix("Y", "COEFF", rows).empty());
    // The empty list alone would also fit a failed read; 0 rather than -1 shows that a record was
    // there.
    EXPECT_EQ(rows, 0);
}

TEST_F(EstimationResultsTest, StoredObjectsAreReportedOnlyUnderTrace) {
    const fit_matrices_type matrices = {.name = MakeName16("Y"),
                                        .coefficients_wanted = true,
                                        .statistics_wanted = true,
                                        .statistics = Statistics()};
    StoreFitMatrices(matrices);
    // The first store runs with trace off and must print nothing, so what is on the screen later
    // comes from the traced store.
    EXPECT_EQ(screen_.str(), "");
    NextCommand();
    // Only trace differs between the two stores, so any output is due to it.
    fit_matrices_type traced = matrices;
    traced.trace = true;
    StoreFitMatrices(traced);
    const std::string shown = screen_.str();
    std::size_t entries = 0;
    // Counts the word MATRIX, which each listed entry shows once: one for the statistics, one for
    // the coefficients and one for the t-values. No k is given, so this also shows that empty
    // matrices are reported.
    for (std::size_t at = shown.find("MATRIX"); at != std::string::npos;
         at = shown.find("MATRIX", at + 1))
        ++entries;
    EXPECT_EQ(entries, 3u) << shown;
    for (const char* stored : {"Y.STATS", "Y.COEFF", "Y.T_VALUE"})
        EXPECT_NE(shown.find(stored), std::string::npos) << shown;
}

TEST_F(EstimationResultsTest, AResultSeriesIsStoredOverItsRange) {
    // Four values starting at 81 fill the periods 81 to 84, with an NA inside the range to show
    // that a gap is stored and not cut off.
    target_node* pool = PoolSeries("", "SCRATCH", 81, {1.0, 2.0, NA, 4.0});
    ASSERT_NE(pool, nullptr);
    const int slot = pool->pool_slot;
    // The last period comes before the first in this call.
    StoreSeriesAs(MakeName16("RES"), DefaultVersion(ObjectTypeSeries), slot, false, 84, 81);
    ASSERT_EQ(CommandStatus, 1) << screen_.str();
    const fixture::ReadSeries stored = StoredSeries("WORK", "RES");
    ASSERT_TRUE(stored.ok);
    EXPECT_EQ(stored.first, 81);
    EXPECT_EQ(stored.last, 84);
    // The comparison relies on NA being equal to itself.
    EXPECT_EQ(stored.values, (std::vector<double>{1.0, 2.0, NA, 4.0}));
}

// Results are stored under fixed names without looking them up first: each store replaces
// the record and gives the old one's blocks back, so estimating again does not grow the bank.
TEST_F(EstimationResultsTest, StoringAResultAgainTakesTheOldRecordsBlocksBack) {
    constexpr int Stores = 200;
    std::int32_t blocks_after_first = 0;
    for (int i = 0; i < Stores; ++i) {
        NextCommand();
        // The first value changes with each round, so the final check can tell the last store from
        // an earlier one.
        target_node* pool = PoolSeries("", "SCRATCH", 81, {double(i), 2.0, NA, 4.0});
        ASSERT_NE(pool, nullptr);
        StoreSeriesAs(MakeName16("RES"), DefaultVersion(ObjectTypeSeries), pool->pool_slot, false,
                      84, 81);
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        // Measured after the first store, when the bank already holds one complete RES record;
        // later rounds should only replace it.
        if (i == 0) blocks_after_first = BankAt(1)->block_count;
    }
    // Leaves room for a few blocks of working space. Losing even one block per store would add 199
    // over the remaining rounds, far beyond the 4 allowed.
    EXPECT_LE(BankAt(1)->block_count, blocks_after_first + 4);
    // The last round has i equal to 199, so that is the first value expected.
    EXPECT_EQ(StoredSeries("WORK", "RES").values, (std::vector<double>{Stores - 1, 2.0, NA, 4.0}));
}

// What an estimator writes reads back through the one reader, the chosen term first.
TEST_F(EstimationResultsTest, AnEstimatedEquationReadsBackThroughTheOneReader) {
    std::vector<equation_term_type> terms(3);
    const char* names[] = {"X", "Y", "Z"};
    for (std::size_t i = 0; i < terms.size(); ++i) {
        // Each term has a different name and a different lag, so after reordering a term can be
        // recognised by either.
        terms[i].plain_name = 1;
        terms[i].name = MakeName16(names[i]);
        SetLag(terms[i].lags, static_cast<std::int32_t>(i), true);  // X: 0 Y: 1 Z: 2
        terms[i].first_lag = terms[i].last_lag = static_cast<std::int32_t>(i);
    }
    const std::vector<std::uint8_t> ar = {1, 3};
    // Coefficients and t-values share no number, so an exchange of the two lists cannot go
    // unnoticed.
    const std::vector<double> coefficients = {1, 2, 3, 4, 5, 6};
    const std::vector<double> t_values = {11, 12, 13, 14, 15, 16};
    const fit_statistics_type statistics = Statistics();
    const equation_settings_block settings = DefaultEquationSettings();
    // Fewer than eight on purpose, so that the padding is tested too.
    const std::vector<std::string> texts = {"", "M", "W"};
    // The second round stores over the EQ of the first and fills the same kept record room again,
    // this time with settings.
    for (bool with_settings : {false, true}) {
        SCOPED_TRACE(with_settings);
        NextCommand();
        target_node* node = Add("", "EQ", false, ObjectTypeEquation);
        // The target must be located before WriteEquationRecord, which takes it as it is and does
        // no lookup.
        LocateAllTargets();
        estimated_equation_type e;
        e.terms = terms;
        // Picks Y, which is not the first in the list, so the stored order must differ from the
        // given one.
        e.first_term = 1;
        e.label = "stage one";
        e.constant = true;
        e.normalization = "LOG(Y)";
        e.normalized = true;
        e.dependent = MakeName16("Y");
        e.t_values = t_values;
        e.coefficients = coefficients;
        e.settings_wanted = with_settings;
        // The pointer is set in both rounds; only settings_wanted decides whether the settings are
        // written.
        e.settings = &settings;
        e.texts = texts;
        e.statistics = &statistics;
        e.fit_code = FitMethod::SystemTwoStage;
        e.ar_lags = ar;
        WriteEquationRecord(*node, e, false);
        ASSERT_EQ(CommandStatus, 1) << screen_.str();

        NextCommand();
        // The target is added anew for reading, in place of the one that belonged to the storing
        // command.
        node = Add("", "EQ", true, ObjectTypeEquation);
        LocateAllTargets();
        std::string label;
        std::int32_t date = 0;
        // Reading follows the order of writing: opening yields the label, then comes the head,
        // then the body, which needs the head already read.
        OpenObjectWithLabel(*node, label, date);
        equation_head_type head;
        equation_body_type body;
        ReadEquationHead(true, head);
        ReadEquationBody(true, head, body);
        ASSERT_EQ(CommandStatus, 1) << screen_.str();
        EXPECT_EQ(label, "stage one");
        // This is the code that FitCode gives for SystemTwoStage.
        EXPECT_EQ(head.fit_status, 5);
        EXPECT_EQ(head.fit_first, 81);
        ASSERT_EQ(head.terms.size(), 3u);
        // Given X, Y, Z with first_term 1, the record holds Y, X, Z. The lag 2 in the last place
        // shows that Z came along with its own lags.
        EXPECT_EQ(head.terms[0].name, MakeName16("Y"));
        EXPECT_EQ(head.terms[1].name, MakeName16("X"));
        EXPECT_EQ(head.terms[2].lags, (std::vector<std::int16_t>{2}));
        EXPECT_TRUE(head.constant);
        EXPECT_EQ(body.lhs_name, MakeName16("Y"));
        EXPECT_EQ(body.normalization, "LOG(Y)");
        // The lags were given as bytes and come back as 16-bit numbers with the same values.
        EXPECT_EQ(body.ar_lags, (std::vector<std::int16_t>{1, 3}));
        EXPECT_EQ(body.coefficients, coefficients);
        EXPECT_EQ(body.t_values, t_values);
        // The 12 is the chi set in Statistics(), so the value has passed through both the storing
        // and the loading conversion.
        EXPECT_EQ(LoadFitStatistics(body.statistics).chi, 12);
        EXPECT_EQ(body.settings_stored, with_settings);
        // Three texts were given, but eight are on the record because the writer pads them;
        // without settings there are none.
        EXPECT_EQ(body.text_count, with_settings ? 8 : 0);
        if (with_settings) {
            EXPECT_EQ(body.texts[1], "M");
            EXPECT_EQ(body.texts[2], "W");
        }
        EXPECT_TRUE(body.statistics_read);
    }
}

}  // namespace
}  // namespace quorin
