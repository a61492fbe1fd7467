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

TEST_F(LeastSquares, DropRulesKeepASmallIndependentColumn) {
    // A column of small but independent values: its weight is far below any tolerance, its
    // share of its own squares is whole. Neither rule judges it by its units.
    const Rows rows = {
        {1, 1e-6, 2.0}, {1, -2e-6, 3.1}, {1, 3e-6, 3.9}, {1, 1e-6, 4.2}, {1, -1e-6, 5.3}};
    const std::vector<double> flat = Flat(rows);
    const std::vector<double> expected = Lapack(rows);
    for (singular_rule rule : {singular_rule::DropScaledBySquares, singular_rule::GivensTest}) {
        least_squares_problem problem = Given(flat, 2);
        problem.singular = rule;
        const least_squares_solution kept = SolveLeastSquares(problem);
        EXPECT_EQ(kept.dropped, 0);
        ExpectNear(kept.coefficients, expected, 1e-9, "small column");
    }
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

// Spans over the rows' values: span j points at column j.
struct span_data {
    std::vector<std::vector<double>> values;
    std::vector<const double*> spans;
    explicit span_data(const Rows& rows) {
        const std::size_t m = rows.front().size();
        values.assign(m, std::vector<double>(rows.size()));
        for (std::size_t t = 0; t < rows.size(); ++t)
            for (std::size_t j = 0; j < m; ++j)
                values[j][t] = rows[t][j];
        for (const std::vector<double>& v : values)
            spans.push_back(v.data());
    }
};

least_squares_problem Spans(const span_data& data, std::int32_t n, fold_rule fold,
                            const double* weights = nullptr) {
    least_squares_problem problem;
    problem.k = static_cast<std::int32_t>(data.spans.size()) - 1;
    problem.spans = data.spans;
    problem.row_count = n;
    problem.span_weights = weights;
    problem.missing = missing_row_rule::MissingOrNegativeWeight;
    problem.fold = fold;
    return problem;
}

// Every fold form gives the triangle and solution of the fold row by row: Block bit for bit,
// Reflections to rounding where it stands in; both leave out the same rows.
TEST_F(LeastSquares, FoldFormsAgreeWithTheFoldRowByRow) {
    Rows rows;
    for (int t = 0; t < 40; ++t)
        rows.push_back({1.0, 0.5 * t, std::sin(0.3 * t),
                        2.0 + 0.7 * t - std::sin(0.3 * t) + 0.01 * std::cos(1.7 * t)});
    rows[7][1] = NA;      // a missing value: left out
    rows[11][2] = 1e-20;  // taken as 0
    std::vector<double> weights(rows.size(), 1.0);
    weights[3] = -1.0;  // a negative weight: left out
    weights[5] = 2.5;
    const span_data data(rows);
    const auto n = static_cast<std::int32_t>(rows.size());
    least_squares_problem one = Spans(data, n, fold_rule::RowByRow, weights.data());
    least_squares_problem block = Spans(data, n, fold_rule::Block, weights.data());
    least_squares_problem reflected = Spans(data, n, fold_rule::Reflections, weights.data());
    for (least_squares_problem* p : {&one, &block, &reflected}) {
        p->refine = refine_rule::Weighted;
        p->column_sums = p != &block;
    }
    const least_squares_solution a = SolveLeastSquares(one);
    const least_squares_solution b = SolveLeastSquares(block);
    const least_squares_solution c = SolveLeastSquares(reflected);
    EXPECT_EQ(a.missing, 2);
    EXPECT_EQ(a.rows, 38);
    EXPECT_EQ(b.triangle, a.triangle);
    EXPECT_EQ(b.coefficients, a.coefficients);
    EXPECT_EQ(c.missing, 2);
    EXPECT_EQ(c.column_sums, a.column_sums);
    ExpectNear(c.coefficients, a.coefficients, 1e-12, "reflections");
    Rows kept;
    std::vector<double> kept_weights;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        if (t == 3 || t == 7) continue;
        kept.push_back(rows[t]);
        if (t == 11) kept.back()[2] = 0.0;
        kept_weights.push_back(weights[t]);
    }
    ExpectNear(a.coefficients, Lapack(kept, kept_weights), 1e-10, "against LAPACK");
}

// Under the rule that keeps weight 0, a row of weight 0 binds the solution exactly.
TEST_F(LeastSquares, AZeroWeightRowIsExactUnderTheRuleThatKeepsIt) {
    const Rows rows = {{1, 1, 2}, {1, 2, 3.5}, {1, 3, 3.9}, {1, 4, 6.2}, {1, 0, 1}};
    const span_data data(rows);
    const std::vector<double> weights = {1, 1, 1, 1, 0};
    for (fold_rule fold : {fold_rule::RowByRow, fold_rule::Reflections}) {
        const least_squares_solution fit = SolveLeastSquares(Spans(data, 5, fold, weights.data()));
        EXPECT_EQ(fit.missing, 0);
        EXPECT_NEAR(fit.coefficients[0], 1.0, 1e-12);  // the exact row: b1 = 1
    }
}

// The hook sees each data row once, in order, with the rows left out so far and the triangle
// holding exactly the rows before and at it.
TEST_F(LeastSquares, AfterRowSeesEachRowWithTheTriangleSoFar) {
    const Rows rows = {{1, 1, 2}, {1, NA, 3.5}, {1, 3, 3.9}, {1, 4, 6.2}};
    const span_data data(rows);
    least_squares_problem problem = Spans(data, 4, fold_rule::RowByRow);
    std::vector<std::pair<std::int32_t, std::int32_t>> seen;
    std::vector<double> third;
    problem.after_row = [&](std::int32_t r, std::int32_t missing,
                            const std::vector<double>& triangle) {
        seen.emplace_back(r, missing);
        if (r == 2) third = triangle;
    };
    SolveLeastSquares(problem);
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {1, 1}, {2, 1}, {3, 1}}));
    const span_data two(Rows{{1, 1, 2}, {1, 3, 3.9}});
    least_squares_problem first_two = Spans(two, 2, fold_rule::RowByRow);
    EXPECT_EQ(SolveLeastSquares(first_two).triangle.size(), third.size());
    least_squares_problem keep = first_two;
    keep.singular = singular_rule::Keep;
    const least_squares_solution at_two = SolveLeastSquares(keep);
    EXPECT_EQ(at_two.triangle, third);
}

// Ridge rows pull the solution toward 0 as LAPACK's solution of the stacked rows; priors
// weighted by the residual variance use the variance of the data and ridge rows.
TEST_F(LeastSquares, RidgeAndVarianceWeightedPriorsAreRowsAfterTheData) {
    const Rows rows = {{1, 1, 2}, {1, 2, 3.5}, {1, 3, 3.9}, {1, 4, 6.2}, {1, 5, 6.8}};
    const std::vector<double> flat = Flat(rows);
    least_squares_problem ridge = Given(flat, 2);
    ridge.ridge = 0.25;
    Rows stacked = rows;
    stacked.push_back({0.5, 0, 0});
    stacked.push_back({0, 0.5, 0});
    ExpectNear(SolveLeastSquares(ridge).coefficients, Lapack(stacked), 1e-10, "ridge");

    least_squares_problem plain = Given(flat, 2);
    const least_squares_solution unprior = SolveLeastSquares(plain);
    double ssr = 0;
    for (const std::vector<double>& row : rows) {
        const double u = row[2] - unprior.coefficients[0] - unprior.coefficients[1] * row[1];
        ssr += u * u;
    }
    const double s2 = ssr / 3;  // 5 rows, 2 coefficients
    const std::vector<double> prior = {0, 1, 1.5};
    const std::vector<double> tightness = {0.1};
    least_squares_problem weighted = Given(flat, 2);
    weighted.prior_rows = prior;
    weighted.prior_weights = tightness;
    weighted.priors = prior_rule::TightnessOverResidualVariance;
    const least_squares_solution fit = SolveLeastSquares(weighted);
    EXPECT_EQ(fit.residual_df, 3);
    EXPECT_EQ(fit.df, 3);
    Rows with_prior = rows;
    with_prior.push_back({0, 1, 1.5});
    ExpectNear(fit.coefficients, Lapack(with_prior, {1, 1, 1, 1, 1, s2 / 0.01}), 1e-9,
               "prior weight s2 / t^2");
    // Fewer rows than leave a degree of freedom: the prior has no weight and is left out.
    const std::vector<double> two_rows = Flat({{1, 1, 2}, {1, 2, 3.5}});
    least_squares_problem short_of_rows = Given(two_rows, 2);
    short_of_rows.prior_rows = prior;
    short_of_rows.prior_weights = tightness;
    short_of_rows.priors = prior_rule::TightnessOverResidualVariance;
    const least_squares_solution bare = SolveLeastSquares(short_of_rows);
    EXPECT_EQ(bare.prior_missing, 1);
    EXPECT_LT(bare.residual_df, 1);
}

// The limits stop before anything is solved: data rows left out past the limit (the prior
// rows counted only when asked), or too few rows for the coefficients.
TEST_F(LeastSquares, LimitsStopTheSolution) {
    const std::vector<double> flat = Flat({{1, 1, 2}, {1, NA, 3.5}, {1, 3, 3.9}, {1, 4, 6.2}});
    const std::vector<double> prior = {0, 1, NA};
    const std::vector<double> weight = {1};
    struct limit_case {
        std::int32_t limit;
        bool counts_priors;
        bool stopped;
    };
    for (const limit_case& c : std::vector<limit_case>{
             {0, false, true}, {1, false, false}, {1, true, true}, {2, true, false}}) {
        least_squares_problem problem = Given(flat, 2);
        problem.prior_rows = prior;
        problem.prior_weights = weight;
        problem.missing_limit = c.limit;
        problem.limit_counts_priors = c.counts_priors;
        const least_squares_solution fit = SolveLeastSquares(problem);
        EXPECT_EQ(fit.too_many_missing, c.stopped) << c.limit << " " << c.counts_priors;
        EXPECT_EQ(fit.coefficients.empty(), c.stopped);
    }
    const std::vector<double> two_rows = Flat({{1, 1, 2}, {1, 2, 3.5}});
    least_squares_problem exact = Given(two_rows, 2);
    exact.need_more_rows = true;
    EXPECT_TRUE(SolveLeastSquares(exact).too_few_rows);
    exact.need_more_rows = false;
    EXPECT_FALSE(SolveLeastSquares(exact).coefficients.empty());
}

// The rule that warns or drops: a nearly collinear column (questioned at the tolerance, not at
// 1e-8) is kept with a warning, one that is a combination of the others to rounding dropped.
TEST_F(LeastSquares, WarnOrDropTellsWhichItDid) {
    struct collinear_case {
        double wobble;
        double tolerance;
        collinearity expected;
    };
    for (const collinear_case& c : std::vector<collinear_case>{{0.0, 1e-6, collinearity::Dropped},
                                                               {1e-4, 1e-2, collinearity::Warned},
                                                               {1e-4, 1e-12, collinearity::None}}) {
        Rows rows;
        for (int t = 0; t < 8; ++t)
            rows.push_back(
                {1.0, double(t), 0.1 * t + 1.0 / 3.0 + (t % 2 ? c.wobble : -c.wobble), 1.0 + t});
        const std::vector<double> flat = Flat(rows);
        least_squares_problem problem = Given(flat, 3);
        problem.singular = singular_rule::WarnOrDrop;
        problem.singular_tolerance = c.tolerance;
        EXPECT_EQ(SolveLeastSquares(problem).collinear, c.expected) << c.wobble;
    }
}

}  // namespace
}  // namespace quorin
