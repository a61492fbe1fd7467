// The least-squares driver: small problems against LAPACK, the same rows read from columns
// and handed over ready-made, and each rule of the problem shown to change the answer.
#include "estim/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "estim/lapack_test_util.h"
#include "estim/vectors.h"
#include "kernel/console_test_util.h"

namespace quorin {
namespace {

class LeastSquares : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }
};

using Rows = std::vector<std::vector<double>>;  // k regressors, then the dependent value

std::vector<double> Flat(const Rows& rows) {
    std::vector<double> out;
    for (const std::vector<double>& row : rows)
        out.insert(out.end(), row.begin(), row.end());
    return out;
}

// LAPACK's least-squares solution of the rows, each scaled by the root of its weight.
std::vector<double> Lapack(const Rows& rows, const std::vector<double>& weights = {}) {
    const int n = static_cast<int>(rows.size());
    const int k = static_cast<int>(rows.front().size()) - 1;
    std::vector<double> a(static_cast<std::size_t>(n * k)), b(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) {
        const double root = weights.empty() ? 1.0 : std::sqrt(weights[static_cast<std::size_t>(t)]);
        const std::vector<double>& row = rows[static_cast<std::size_t>(t)];
        for (int j = 0; j < k; ++j)
            a[static_cast<std::size_t>(j * n + t)] = root * row[static_cast<std::size_t>(j)];
        b[static_cast<std::size_t>(t)] = root * row[static_cast<std::size_t>(k)];
    }
    int lwork = -1, info = 0, nrhs = 1;
    double query = 0;
    dgels_("N", &n, &k, &nrhs, a.data(), &n, b.data(), &n, &query, &lwork, &info, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgels_("N", &n, &k, &nrhs, a.data(), &n, b.data(), &n, work.data(), &lwork, &info, 1);
    EXPECT_EQ(info, 0);
    b.resize(static_cast<std::size_t>(k));
    return b;
}

// A problem over the given rows, as the rules given.
least_squares_problem Given(const std::vector<double>& flat, std::int32_t k,
                            missing_row_rule missing = missing_row_rule::FoldRefuses) {
    least_squares_problem problem;
    problem.k = k;
    problem.rows = flat;
    problem.row_count = static_cast<std::int32_t>(flat.size() / static_cast<std::size_t>(k + 1));
    problem.missing = missing;
    return problem;
}

// Columns over periods first.. of the rows' values, column j at values[j].
struct column_data {
    std::vector<std::vector<double>> values;
    std::vector<ls_column> columns;
    column_data(const Rows& rows, std::int32_t first) {
        const std::size_t m = rows.front().size();
        values.assign(m, std::vector<double>(rows.size()));
        for (std::size_t t = 0; t < rows.size(); ++t)
            for (std::size_t j = 0; j < m; ++j)
                values[j][t] = rows[t][j];
        for (const std::vector<double>& v : values)
            columns.push_back({v.data(), static_cast<std::int64_t>(v.size()), -first, NA});
    }
};

void ExpectNear(const std::vector<double>& found, const std::vector<double>& expected,
                double tolerance, const std::string& what) {
    ASSERT_EQ(found.size(), expected.size()) << what;
    for (std::size_t j = 0; j < found.size(); ++j)
        EXPECT_NEAR(found[j], expected[j], tolerance * (1.0 + std::fabs(expected[j])))
            << what << " coefficient " << j;
}

struct lapack_case {
    const char* what;
    Rows rows;
    std::vector<double> weights;  // empty: unweighted
};

const std::vector<lapack_case>& LapackCases() {
    static const std::vector<lapack_case> cases = {
        {"line through three points", {{1, 1, 2}, {1, 2, 3.5}, {1, 3, 3.9}}, {}},
        {"exactly determined", {{2, 1, 5}, {1, 3, 10}}, {}},
        {"three regressors, noise",
         {{1, 0.5, -2, 1.3},
          {1, 1.5, 0, 2.9},
          {1, 2.5, 1, 4.1},
          {1, 3.5, 4, 7.2},
          {1, 4.5, -1, 6.6},
          {1, 5.5, 2, 9.4}},
         {}},
        {"large mean and small spread",
         {{1, 1e5, 3e5 + 0.1},
          {1, 1e5 + 1, 3e5 + 3.2},
          {1, 1e5 + 2, 3e5 + 5.9},
          {1, 1e5 + 3, 3e5 + 9.1}},
         {}},
        {"weighted", {{1, 1, 2}, {1, 2, 3.5}, {1, 3, 3.9}, {1, 4, 6.2}}, {1, 4, 0.25, 2}},
    };
    return cases;
}

TEST_F(LeastSquares, AgreesWithLapackFromRowsAndFromColumnsAlike) {
    for (const lapack_case& c : LapackCases()) {
        const std::vector<double> flat = Flat(c.rows);
        const auto k = static_cast<std::int32_t>(c.rows.front().size()) - 1;
        const std::vector<double> expected = Lapack(c.rows, c.weights);
        for (refine_rule refine : {refine_rule::None, refine_rule::Weighted}) {
            least_squares_problem given = Given(flat, k);
            given.row_weights = c.weights;
            given.refine = refine;
            const least_squares_solution from_rows = SolveLeastSquares(given);
            ExpectNear(from_rows.coefficients, expected, 1e-9, c.what);
            EXPECT_EQ(from_rows.rows, static_cast<std::int32_t>(c.rows.size())) << c.what;
            EXPECT_EQ(from_rows.missing, 0) << c.what;

            const column_data data(c.rows, 3);
            std::vector<double> w = c.weights;
            const ls_column weights{w.data(), static_cast<std::int64_t>(w.size()), -3, NA};
            least_squares_problem read = given;
            read.rows = {};
            read.row_weights = {};
            read.row_count = 0;
            read.columns = data.columns;
            read.first = 3;
            read.last = 3 + static_cast<std::int32_t>(c.rows.size()) - 1;
            read.weights = c.weights.empty() ? nullptr : &weights;
            const least_squares_solution from_columns = SolveLeastSquares(read);
            EXPECT_EQ(from_columns.coefficients, from_rows.coefficients) << c.what;
            EXPECT_EQ(from_columns.triangle, from_rows.triangle) << c.what;
        }
    }
}

TEST_F(LeastSquares, FitSumsAreThoseOfTheResidualsAboutTheSolution) {
    const Rows rows = {{1, 1, 2}, {1, 2, 3.5}, {1, 3, 3.9}, {1, 4, 6.2}};
    const std::vector<double> flat = Flat(rows);
    least_squares_problem problem = Given(flat, 2);
    EXPECT_EQ(SolveLeastSquares(problem).ssr, NA);
    problem.fit_sums = true;
    const least_squares_solution fit = SolveLeastSquares(problem);
    const std::vector<double> b = Lapack(rows);
    double ssr = 0, mean = 0, tss = 0;
    for (const std::vector<double>& row : rows) {
        const double u = row[2] - b[0] * row[0] - b[1] * row[1];
        ssr += u * u;
        mean += row[2] / 4;
    }
    for (const std::vector<double>& row : rows)
        tss += (row[2] - mean) * (row[2] - mean);
    EXPECT_NEAR(fit.ssr, ssr, 1e-12);
    EXPECT_NEAR(fit.tss, tss, 1e-12);
    EXPECT_NEAR(fit.r2, 1 - ssr / tss, 1e-12);

    // A dependent value that does not vary leaves R² without a value.
    const std::vector<double> flat_y = Flat({{1, 1, 3}, {1, 2, 3}, {1, 3, 3}});
    least_squares_problem constant = Given(flat_y, 2);
    constant.fit_sums = true;
    EXPECT_EQ(SolveLeastSquares(constant).r2, NA);
}

// Four good rows and a fifth with a doubtful value or weight.
struct missing_case {
    const char* what;
    double value;                                            // the fifth row's regressor
    double weight;                                           // and its weight
    bool not_present, missing_or_nonpositive, fold_refuses;  // left out under each rule
};

TEST_F(LeastSquares, EachMissingRuleLeavesOutItsOwnRows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<missing_case> cases = {
        {"plain row", 5, 1, false, false, false},
        {"value NA", NA, 1, true, true, true},
        {"value below -NA", -2 * NA, 1, true, true, true},
        {"value NaN", nan, 1, true, false, false},
        {"weight NA", 5, NA, true, true, true},
        {"weight 0", 5, 0, false, true, false},
        {"weight below 0", 5, -1, false, true, false},
    };
    const Rows good = {{1, 1, 2}, {1, 2, 3.5}, {1, 3, 3.9}, {1, 4, 6.2}};
    for (const missing_case& c : cases) {
        Rows rows = good;
        rows.push_back({1, c.value, 7.1});
        const std::vector<double> flat = Flat(rows);
        const std::vector<double> weights = {1, 1, 1, 1, c.weight};
        const std::pair<missing_row_rule, bool> rules[] = {
            {missing_row_rule::NotPresent, c.not_present},
            {missing_row_rule::MissingOrNonPositiveWeight, c.missing_or_nonpositive},
            {missing_row_rule::FoldRefuses, c.fold_refuses}};
        for (const auto& [rule, left_out] : rules) {
            least_squares_problem problem = Given(flat, 2, rule);
            problem.row_weights = weights;
            const least_squares_solution fit = SolveLeastSquares(problem);
            EXPECT_EQ(fit.missing, left_out ? 1 : 0) << c.what;
            EXPECT_EQ(fit.rows, left_out ? 4 : 5) << c.what;
            EXPECT_EQ(fit.left_out,
                      left_out ? std::vector<std::int32_t>{4} : std::vector<std::int32_t>{})
                << c.what;
            if (left_out) ExpectNear(fit.coefficients, Lapack(good), 1e-9, c.what);
        }
    }
}

TEST_F(LeastSquares, RowsReadFromColumnsAreLeftOutWhereAValueIsMissing) {
    // x is known from period 2 on; before its first value the lagged column reads NA, the
    // column with a presample value reads 0.
    const std::vector<double> x = {1, 2, 3, 4, 5, 6};
    const std::vector<double> y = {2, 3.5, 3.9, 6.2, 7.1, NA};
    const std::vector<double> ones(6, 1.0);
    least_squares_problem problem;
    problem.k = 2;
    problem.columns = {{ones.data(), 6, -2, NA}, {x.data(), 6, -3, NA}, {y.data(), 6, -2, NA}};
    problem.first = 2;
    problem.last = 8;  // period 8 is past every column
    const least_squares_solution fit = SolveLeastSquares(problem);
    EXPECT_EQ(fit.left_out, (std::vector<std::int32_t>{0, 5, 6}));
    EXPECT_EQ(fit.missing, 3);
    EXPECT_EQ(fit.rows, 4);
    ExpectNear(fit.coefficients, Lapack({{1, 1, 3.5}, {1, 2, 3.9}, {1, 3, 6.2}, {1, 4, 7.1}}), 1e-9,
               "lagged");

    problem.columns[1].before_start = 0.0;
    const least_squares_solution zero = SolveLeastSquares(problem);
    EXPECT_EQ(zero.left_out, (std::vector<std::int32_t>{5, 6}));
    ExpectNear(zero.coefficients,
               Lapack({{1, 0, 2}, {1, 1, 3.5}, {1, 2, 3.9}, {1, 3, 6.2}, {1, 4, 7.1}}), 1e-9,
               "presample zero");
}

// y = x1 + 0.5 x3 + noise, with x2 = 2 x1 but for a part in ten billion: the pair is
// collinear to all but rounding.
const Rows& CollinearRows() {
    static const Rows rows = {{1, 2 + 1e-10, 3, 2.6},  {2, 4 - 3e-10, -1, 1.4},
                              {3, 6 + 2e-10, 2, 4.1},  {4, 8, 0.5, 4.2},
                              {5, 10 - 1e-10, 1, 5.6}, {6, 12 + 4e-10, -2, 4.9}};
    return rows;
}

TEST_F(LeastSquares, CollinearPairLosesItsSecondColumnUnderEitherDropRule) {
    const std::vector<double> flat = Flat(CollinearRows());
    Rows without;  // the same fit without x2
    for (const std::vector<double>& row : CollinearRows())
        without.push_back({row[0], row[2], row[3]});
    const std::vector<double> reduced = Lapack(without);
    for (singular_rule rule : {singular_rule::DropScaledBySquares, singular_rule::GivensTest}) {
        least_squares_problem problem = Given(flat, 3);
        problem.singular = rule;
        const least_squares_solution fit = SolveLeastSquares(problem);
        EXPECT_EQ(fit.dropped, 1);
        EXPECT_EQ(fit.coefficients[1], 0.0);
        ExpectNear({fit.coefficients[0], fit.coefficients[2]}, reduced, 1e-6, "collinear");
    }
    // Kept, the pair's difference is solved for as if it were information.
    const least_squares_solution fit = SolveLeastSquares(Given(flat, 3));
    EXPECT_EQ(fit.dropped, 0);
    EXPECT_GT(std::fabs(fit.coefficients[1]), 1.0);
}

TEST_F(LeastSquares, DropRulesJudgeASmallColumnApart) {
    // A column of small but independent values: its weight is below the absolute bound, its
    // share of its own squares is whole.
    const Rows rows = {
        {1, 1e-6, 2.0}, {1, -2e-6, 3.1}, {1, 3e-6, 3.9}, {1, 1e-6, 4.2}, {1, -1e-6, 5.3}};
    const std::vector<double> flat = Flat(rows);
    const std::vector<double> expected = Lapack(rows);
    least_squares_problem scaled = Given(flat, 2);
    scaled.singular = singular_rule::DropScaledBySquares;
    const least_squares_solution kept = SolveLeastSquares(scaled);
    EXPECT_EQ(kept.dropped, 0);
    ExpectNear(kept.coefficients, expected, 1e-9, "scaled");

    least_squares_problem tested = Given(flat, 2);
    tested.singular = singular_rule::GivensTest;
    EXPECT_EQ(SolveLeastSquares(tested).dropped, 1);
    EXPECT_EQ(SolveLeastSquares(tested).coefficients[1], 0.0);
    // A smaller tolerance keeps it.
    tested.singular_tolerance = 1e-14;
    EXPECT_EQ(SolveLeastSquares(tested).dropped, 0);
}

TEST_F(LeastSquares, NegativePivotsAreZeroedOnlyWhenAsked) {
    const std::vector<double> flat = Flat(CollinearRows());
    least_squares_problem problem = Given(flat, 3);
    problem.singular = singular_rule::GivensTest;
    const double left = SolveLeastSquares(problem).triangle[PackedIndex(2, 2) - 1];
    EXPECT_LT(left, 0.0);
    problem.zero_negative_pivots = true;
    const least_squares_solution zeroed = SolveLeastSquares(problem);
    EXPECT_EQ(zeroed.triangle[PackedIndex(2, 2) - 1], 0.0);
    EXPECT_EQ(zeroed.dropped, 1);
    EXPECT_GT(zeroed.triangle[PackedIndex(1, 1) - 1], 0.0);
}

TEST_F(LeastSquares, RefinementUsesTheWeightsItIsTold) {
    const lapack_case& c = LapackCases().back();
    const std::vector<double> flat = Flat(c.rows);
    const std::vector<double> expected = Lapack(c.rows, c.weights);
    least_squares_problem problem = Given(flat, 2);
    problem.row_weights = c.weights;
    problem.refine = refine_rule::Weighted;
    ExpectNear(SolveLeastSquares(problem).coefficients, expected, 1e-12, "weighted");
    // Refined with unit weights, the step pulls towards the unweighted fit.
    problem.refine = refine_rule::Unweighted;
    const std::vector<double> pulled = SolveLeastSquares(problem).coefficients;
    EXPECT_GT(std::fabs(pulled[1] - expected[1]), 1e-3);
}

TEST_F(LeastSquares, RefinementRecoversDigitsAnIllConditionedFoldLoses) {
    // A polynomial of degree seven in x = 1 .. 20 with an exact integer fit: the fold alone
    // keeps few digits of the top coefficient, one refinement step nearly all.
    Rows rows;
    for (int t = 1; t <= 20; ++t) {
        std::vector<double> row;
        double y = 0, power = 1;
        for (int j = 0; j <= 7; ++j) {
            row.push_back(power);
            y += power;  // every coefficient 1
            power *= t;
        }
        row.push_back(y);
        rows.push_back(row);
    }
    const std::vector<double> flat = Flat(rows);
    least_squares_problem problem = Given(flat, 8);
    const double plain = std::fabs(SolveLeastSquares(problem).coefficients[0] - 1.0);
    problem.refine = refine_rule::Unweighted;
    const double refined = std::fabs(SolveLeastSquares(problem).coefficients[0] - 1.0);
    EXPECT_LT(refined, plain / 100);
}

TEST_F(LeastSquares, KeptRowsAreTheFoldedOnesAndRefinementNeedsNoKeeping) {
    const Rows rows = {{1, 1, 2}, {1, NA, 3.5}, {1, 3, 3.9}, {1, 4, 6.2}};
    const std::vector<double> flat = Flat(rows);
    const std::vector<double> prior = {0, 1, 1};
    const std::vector<double> prior_weights = {0.5};
    least_squares_problem problem = Given(flat, 2);
    problem.prior_rows = prior;
    problem.prior_weights = prior_weights;
    problem.refine = refine_rule::Weighted;
    const least_squares_solution bare = SolveLeastSquares(problem);
    EXPECT_TRUE(bare.kept_rows.empty());
    problem.keep_rows = true;
    const least_squares_solution kept = SolveLeastSquares(problem);
    EXPECT_EQ(kept.kept_rows, (std::vector<double>{1, 1, 2, 1, 3, 3.9, 1, 4, 6.2, 0, 1, 1}));
    EXPECT_EQ(kept.kept_weights, (std::vector<double>{1, 1, 1, 0.5}));
    EXPECT_EQ(kept.coefficients, bare.coefficients);
}

TEST_F(LeastSquares, PriorRowsFoldAfterTheDataAndAreCountedApart) {
    const Rows data = {{1, 1, 2}, {1, 2, 3.5}, {1, 3, 3.9}, {1, NA, 6.2}};
    const std::vector<double> flat = Flat(data);
    const std::vector<double> prior = {0, 1, 1, 1, 0, 0.5, 1, 1, NA};
    const std::vector<double> prior_weights = {4, NA, 1};
    least_squares_problem problem = Given(flat, 2);
    problem.prior_rows = prior;
    problem.prior_weights = prior_weights;
    const least_squares_solution fit = SolveLeastSquares(problem);
    EXPECT_EQ(fit.missing, 1);
    EXPECT_EQ(fit.prior_missing, 2);  // a missing weight, and a value the fold refuses
    EXPECT_EQ(fit.rows, 3);
    ExpectNear(fit.coefficients,
               Lapack({{1, 1, 2}, {1, 2, 3.5}, {1, 3, 3.9}, {0, 1, 1}}, {1, 1, 1, 4}), 1e-9,
               "prior");
}

TEST_F(LeastSquares, ExactRowsHoldTheirPlacesAndBindTheSolution) {
    const Rows rows = {{1, 1, 2}, {1, 2, 3.5}, {1, 3, 3.9}, {1, 4, 6.2}};
    const std::vector<double> flat = Flat(rows);
    // b1 + b2 = 2 exactly: b2 = 2 - b1, so y - 2 x2 = b1 (x1 - x2).
    std::vector<restriction_row_type> restrictions(2);
    restrictions[0].row.v[0] = 1;
    restrictions[0].row.v[1] = 1;
    restrictions[0].row.v[2] = 2;
    restrictions[1].row.v[1] = 1;  // a weighted one is the caller's
    restrictions[1].weight = 3;
    least_squares_problem problem = Given(flat, 2);
    problem.restrictions = restrictions;
    const least_squares_solution fit = SolveLeastSquares(problem);
    EXPECT_EQ(fit.held, 1);
    Rows substituted;
    for (const std::vector<double>& row : rows)
        substituted.push_back({row[0] - row[1], row[2] - 2 * row[1]});
    const double b1 = Lapack(substituted)[0];
    ExpectNear(fit.coefficients, {b1, 2 - b1}, 1e-9, "restricted");

    // The constraints of a polynomial lag: two lag coefficients on a line of degree 0 are
    // equal.
    lag_constraint_type pdl;
    pdl.active = 1;
    pdl.degree = 0;
    pdl.first_lag = 0;
    pdl.last_lag = 1;
    pdl.first_place = 1;
    const std::vector<lag_constraint_type> constraints = {pdl};
    least_squares_problem lagged = Given(flat, 2);
    lagged.constraints = constraints;
    const least_squares_solution equal = SolveLeastSquares(lagged);
    EXPECT_EQ(equal.held, 1);
    EXPECT_NEAR(equal.coefficients[0], equal.coefficients[1], 1e-12);
    pdl.active = 0;
    const std::vector<lag_constraint_type> inactive = {pdl};
    lagged.constraints = inactive;
    EXPECT_EQ(SolveLeastSquares(lagged).held, 0);
}

}  // namespace
}  // namespace quorin
