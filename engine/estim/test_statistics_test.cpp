// TEST's statistics against R (lmtest, strucchange, tseries) on the Longley regression and on
// a consumption function with the lagged dependent variable (tools/peers/test_references.R), and
// the edge cases of each test.
#include "estim/test_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "estim/distribution_tails.h"
#include "kernel/console_test_util.h"

namespace quorin {
namespace {

// Checks the regression diagnostics in two ways: against figures read from reference files, and
// against a second run on data arranged so that both must agree. For the first, ReadReference
// turns a text file into the data the statistics take plus a map of expected values, and the Check
// helpers look each value up by a key built from the test's name and its lag or break period. For
// the second, a test alters a copy of the data, or builds small columns with Signs and Trend, and
// compares results, failure codes or counts. NA compares here as an ordinary large number, so an
// unavailable statistic is tested with >= NA and an available one with < NA.
class TestStatistics : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
    }
};

// data is passed to the statistics as it stands. stats holds every other line of the file under
// its first word, and the meaning of a value's position depends on the key: "bpg" has the
// statistic, then its degrees of freedom.
struct reference_file {
    test_data_type data;
    std::map<std::string, std::vector<double>> stats;
};

// Each line is a key followed by numbers. The "x" lines may repeat and their order becomes the
// order of the coefficients; for any other key a later line replaces an earlier one. retain and
// constraints keep their defaults, so the whole range is used and nothing is constrained.
reference_file ReadReference(const std::string& name) {
    reference_file out;
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/test/" + name);
    // EXPECT does not stop the read, so an unopened file gives empty data; the tests on whole
    // files then stop at their own ASSERT on the number of regressors.
    EXPECT_TRUE(in) << name;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        // The number of periods is taken from the length of the y line below, so this line is not
        // needed.
        if (key == "rows") continue;
        std::vector<double> values;
        // std::stod throws on a word that does not begin with a number, so a malformed value ends
        // the test instead of shortening a column.
        for (std::string word; words >> word;)
            values.push_back(std::stod(word));
        if (key == "x")
            out.data.regressors.push_back(values);
        else if (key == "y")
            out.data.y = values;
        else if (key == "e")
            out.data.e = values;
        else if (key == "ssr")
            out.data.ssr = values.at(0);
        else
            out.stats[key] = values;
    }
    // With first at 1, the value of period t lies at index t - 1 in every column.
    out.data.first = 1;
    out.data.last = static_cast<std::int32_t>(out.data.y.size());
    return out;
}

// The figures gretl gives for the same fits (tools/peers/test_references_gretl.inp): the lines
// that start with the data set's name.
std::map<std::string, double> GretlReference(const std::string& prefix) {
    // The prefix is cut from the key, so with prefix "longley_" the line "longley_aic" is stored
    // under "aic".
    std::map<std::string, double> out;
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/test/gretl_reference.txt");
    EXPECT_TRUE(in);
    std::string key;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double value = 0.0;
        // rfind with position 0 can match at the start of the line only. A line that has the
        // prefix but no readable number after its key is passed over.
        if (line.rfind(prefix, 0) == 0 && words >> key >> value)
            out[key.substr(prefix.size())] = value;
    }
    return out;
}

// The tolerance scales with the expected value: 200 allows a difference of 2e-6. An expected 0
// would demand exact equality.
void ExpectRelative(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-8 * std::fabs(expected)) << what;
}

// A "sign" line holds the chi-square first, then the counts pp, pm, mp and mm in that order.
void CheckSignTests(const reference_file& r, std::int32_t lags) {
    for (std::int32_t i = 1; i <= lags; ++i) {
        const std::vector<double>& want = r.stats.at("sign" + std::to_string(i));
        const sign_result s = SignTest(r.data, i);
        ExpectRelative(s.chi, want[0], "sign chi " + std::to_string(i));
        EXPECT_EQ(s.pp, want[1]);
        EXPECT_EQ(s.pm, want[2]);
        EXPECT_EQ(s.mp, want[3]);
        EXPECT_EQ(s.mm, want[4]);
        // The first i periods have no lag: 16 periods at lag 2 leave 14 pairs.
        EXPECT_EQ(s.pairs, r.data.last - r.data.first - i + 1);
        EXPECT_EQ(s.zero, 0);
    }
}

// breakpoint says which of the two tests ChowTest must choose by itself; it is not passed on, but
// selects the reference line, such as "chow8" or "predictive13".
void CheckChow(const reference_file& r, std::int32_t b, std::int32_t freedom, bool breakpoint) {
    test_failure failure = test_failure::None;
    const chow_result c = ChowTest(r.data, b, freedom, failure);
    // ASSERT leaves only this helper, so the calling test goes on with its other checks.
    ASSERT_EQ(failure, test_failure::None);
    EXPECT_EQ(c.breakpoint, breakpoint);
    EXPECT_EQ(c.predictive, !breakpoint);
    const std::vector<double>& want =
        r.stats.at((breakpoint ? "chow" : "predictive") + std::to_string(b));
    ExpectRelative(c.f, want[0], "chow F");
    EXPECT_EQ(c.q1, want[1]);
    EXPECT_EQ(c.q2, want[2]);
    // This holds because the reference data has no RETAIN periods; otherwise the count would end
    // at last - retain.
    EXPECT_EQ(c.after, r.data.last - b);
}

// gretl's AIC and BIC are -2 log-likelihood + 2n and + n ln M: per period, TEST's criteria.
void CheckAgainstGretl(const reference_file& r, const std::string& prefix, std::int32_t b) {
    const std::map<std::string, double> g = GretlReference(prefix);
    // Exactly three figures are expected per data set: the two criteria and one Chow F, whose key
    // carries the break period. A line added to the file under the same prefix makes this fail.
    ASSERT_EQ(g.size(), 3u);
    const criteria_result c = InformationCriteria(r.data);
    ExpectRelative(c.aic, g.at("aic"), "gretl AIC");
    ExpectRelative(c.sc, g.at("sc"), "gretl SC");
    test_failure failure = test_failure::None;
    ExpectRelative(ChowTest(r.data, b, 0, failure).f, g.at("chow" + std::to_string(b)),
                   "gretl chow");
}

// The five-character probability of each chi-square statistic against R's exact tail: the
// same thousandths, up to the rounding of the last one.
void CheckProbabilities(const reference_file& r) {
    // Goes through the keys that start with "p_"; the rest of the key names the statistic whose
    // probability it is. The degrees of freedom come from that name, or for "bpg" from the second
    // value of its line; a name not matched below keeps 1.
    int checked = 0;
    for (const auto& [key, values] : r.stats) {
        if (key.rfind("p_", 0) != 0) continue;
        const std::string name = key.substr(2);
        std::int32_t df = 1;
        // "lmzero" must be tried before "lm", which is also its beginning: "lmzero3" read by the
        // second branch would pass "zero3" to std::stoi, which throws.
        if (name.rfind("lmzero", 0) == 0)
            df = std::stoi(name.substr(6));
        else if (name.rfind("lm", 0) == 0)
            df = std::stoi(name.substr(2));
        else if (name == "jb")
            df = 2;
        else if (name == "bpg")
            df = static_cast<std::int32_t>(r.stats.at("bpg")[1]);
        const std::string text = ChiSquarePValueText(df, r.stats.at(name)[0]);
        ASSERT_EQ(text.size(), 5u) << key;
        // Half a thousandth is what rounding to three decimals can cost: an expected 0.12345
        // accepts a text reading 0.123 and refuses 0.124. The extra 1e-12 covers a value that lies
        // on the boundary.
        EXPECT_NEAR(std::stod(text), values[0], 0.0005 + 1e-12) << key << " " << text;
        ++checked;
    }
    // Without this, a file with no "p_" line would pass with nothing compared.
    EXPECT_GT(checked, 0);
}

void CheckWholeSampleTests(const reference_file& r) {
    ExpectRelative(JarqueBera(r.data), r.stats.at("jb")[0], "Jarque-Bera");
    const criteria_result c = InformationCriteria(r.data);
    ExpectRelative(c.aic, r.stats.at("aic")[0], "AIC");
    ExpectRelative(c.sc, r.stats.at("sc")[0], "SC");
    const lm_statistic bpg = BreuschPaganGodfrey(r.data);
    ExpectRelative(bpg.lm, r.stats.at("bpg")[0], "BPG");
    EXPECT_EQ(bpg.df, r.stats.at("bpg")[1]);
    const lm_statistic arch = ArchTest(r.data);
    ExpectRelative(arch.lm, r.stats.at("arch")[0], "ARCH");
    EXPECT_EQ(arch.df, 1);
}

TEST_F(TestStatistics, LongleyAgainstR) {
    const reference_file r = ReadReference("longley_reference.txt");
    ASSERT_EQ(r.data.Count(), 7);
    ASSERT_EQ(r.data.last, 16);
    CheckSignTests(r, 2);
    // 8 periods on each side exceed 7 coefficients + 0, so both sub-samples can be estimated.
    CheckChow(r, 8, 0, true);
    // With freedom 5 a side needs more than 12 periods: the first has 13, the second only 3, which
    // leaves the predictive test.
    CheckChow(r, 13, 5, false);
    CheckWholeSampleTests(r);
    CheckAgainstGretl(r, "longley_", 8);
    CheckProbabilities(r);
    // 16 periods are too few for an LM test with 7 coefficients.
    test_failure failure = test_failure::None;
    SerialCorrelationLmTest(r.data, 1, true, failure);
    EXPECT_EQ(failure, test_failure::TooFewPeriods);
}

TEST_F(TestStatistics, LaggedDependentRegressionAgainstR) {
    const reference_file r = ReadReference("greene5_1_reference.txt");
    ASSERT_EQ(r.data.Count(), 3);
    for (std::int32_t i = 1; i <= 4; ++i)
        for (bool zero : {false, true}) {
            test_failure failure = test_failure::None;
            const lm_result lm = SerialCorrelationLmTest(r.data, i, zero, failure);
            ASSERT_EQ(failure, test_failure::None);
            const std::string key = (zero ? "lmzero" : "lm") + std::to_string(i);
            ExpectRelative(lm.lm, r.stats.at(key)[0], key);
            // With presample residuals taken as zero no row is lost; otherwise the first i periods
            // lack a lagged residual.
            EXPECT_EQ(lm.rows, zero ? r.data.last : r.data.last - i) << key;
            // The reference figures for Durbin's m are compared only for the regression that
            // starts after the missing lag.
            if (i == 1 && !zero) {
                ExpectRelative(lm.m_t, r.stats.at("dmt")[0], "Durbin m t");
                ExpectRelative(lm.m_b, r.stats.at("dmb")[0], "Durbin m coefficient");
            }
        }
    CheckSignTests(r, 3);
    CheckChow(r, 40, 5, true);
    // A side needs more than 3 + 5 = 8 periods. The first 80 are plenty, so it is the rest of the
    // range that is too short for a regression of its own.
    CheckChow(r, 80, 5, false);
    CheckWholeSampleTests(r);
    CheckAgainstGretl(r, "greene_", 40);
    CheckProbabilities(r);
}

// A residual missing (TOLERATE above 0) leaves its periods out of the auxiliary regressions
// instead of entering them as a huge number.
TEST_F(TestStatistics, MissingResidualsLeaveTheirRowsOut) {
    const reference_file r = ReadReference("greene5_1_reference.txt");
    test_data_type holed = r.data;
    test_data_type shorter = r.data;
    holed.e.back() = NA;
    // last and all the columns have to shrink together, since the statistics index the columns by
    // period up to last.
    shorter.last -= 1;
    for (std::vector<double>& x : shorter.regressors)
        x.pop_back();
    shorter.y.pop_back();
    shorter.e.pop_back();
    for (std::int32_t i = 1; i <= 3; ++i)
        for (bool zero : {false, true}) {
            test_failure f1 = test_failure::None, f2 = test_failure::None;
            const double with_hole = SerialCorrelationLmTest(holed, i, zero, f1).lm;
            const double without = SerialCorrelationLmTest(shorter, i, zero, f2).lm;
            EXPECT_NEAR(with_hole, without, 1e-9 * without) << i << zero;
        }
    EXPECT_NEAR(BreuschPaganGodfrey(holed).lm, BreuschPaganGodfrey(shorter).lm, 1e-9);
    EXPECT_NEAR(ArchTest(holed).lm, ArchTest(shorter).lm, 1e-9);
    EXPECT_NEAR(JarqueBera(holed), JarqueBera(shorter), 1e-9);
    const criteria_result a = InformationCriteria(holed), b = InformationCriteria(shorter);
    EXPECT_NEAR(a.aic, b.aic, 1e-12);
    EXPECT_NEAR(a.sc, b.sc, 1e-12);

    // A hole inside the range drops the row of that period from BPG alone.
    test_data_type inner = r.data;
    test_data_type removed = r.data;
    inner.e[20] = NA;
    auto erase = [](std::vector<double>& v) { v.erase(v.begin() + 20); };
    for (std::vector<double>& x : removed.regressors)
        erase(x);
    erase(removed.y);
    erase(removed.e);
    removed.last -= 1;
    EXPECT_NEAR(BreuschPaganGodfrey(inner).lm, BreuschPaganGodfrey(removed).lm, 1e-9);
    EXPECT_NEAR(JarqueBera(inner), JarqueBera(removed), 1e-9);
}

// Central moments taken from raw ones lose every digit when the residuals' mean is large
// against their spread.
TEST_F(TestStatistics, JarqueBeraTakesMomentsAboutTheMean) {
    // Adding a constant leaves the central moments unchanged, so the reference value still
    // applies. The tolerance is wider than elsewhere because a double near 1e7 has a spacing of
    // about 2e-9, which already rounds the shifted residuals.
    const reference_file r = ReadReference("greene5_1_reference.txt");
    test_data_type shifted = r.data;
    for (double& e : shifted.e)
        e += 1.0e7;
    EXPECT_NEAR(JarqueBera(shifted), r.stats.at("jb")[0], 1e-6 * r.stats.at("jb")[0]);
    // Equal residuals have zero variance, by which skewness and kurtosis would be divided, so the
    // result has to be NA.
    test_data_type flat = r.data;
    for (double& e : flat.e)
        e = 2.5;
    EXPECT_GE(JarqueBera(flat), NA);
    test_data_type none = r.data;
    for (double& e : none.e)
        e = NA;
    EXPECT_GE(JarqueBera(none), NA);
    // The ssr of the fit is still in this copy; with no residual present the criteria must
    // nevertheless be NA.
    const criteria_result c = InformationCriteria(none);
    EXPECT_GE(c.aic, NA);
    EXPECT_GE(c.sc, NA);
}

// Fills only what SignTest needs, the range and the residuals; there are no regressors and no y
// for the other statistics.
test_data_type Signs(std::vector<double> e) {
    test_data_type d;
    d.first = 1;
    // The size has to be read before the next statement moves the vector away.
    d.last = static_cast<std::int32_t>(e.size());
    d.e = std::move(e);
    return d;
}

TEST_F(TestStatistics, SignTestCountsAndEmptyTables) {
    // Residuals at 1e-6 or less in magnitude count as zero pairs only.
    sign_result s = SignTest(Signs({1.0, -1.0, 1.0e-6, 2.0, 3.0, -1.0, -2.0}), 1);
    EXPECT_EQ(s.pairs, 6);
    // The one tiny residual spoils two pairs, once as the current value and once as the lag. The
    // remaining 4 of the 6 pairs are spread over the table.
    EXPECT_EQ(s.zero, 2);
    EXPECT_EQ(s.pm, 2);  // 1 then -1, 3 then -1
    EXPECT_EQ(s.pp, 1);  // 2 then 3
    EXPECT_EQ(s.mp, 0);
    EXPECT_EQ(s.mm, 1);
    // Every pair of equal signs: the table has an empty row and column.
    s = SignTest(Signs({1.0, 2.0, 3.0, 4.0}), 1);
    EXPECT_EQ(s.pp, 3);
    // Pearson's statistic divides by the expected counts, which are 0 for an empty row or column.
    EXPECT_GE(s.chi, NA);
    // Alternating signs: every expected count is 1, every observed 0 or 2.
    s = SignTest(Signs({1.0, -2.0, 3.0, -4.0, 5.0}), 1);
    // Each of the four cells contributes (0 - 1)² / 1 or (2 - 1)² / 1, which is 1.
    EXPECT_DOUBLE_EQ(s.chi, 4.0);
}

// Column 0 is the constant and the others are sine waves of different frequency with a slight
// slope, so none repeats another. The residuals and ssr are made up, not taken from a fit of y, so
// this data serves to check choices, counts and failure codes and not the value of a statistic.
test_data_type Trend(std::int32_t periods, std::int32_t n) {
    test_data_type d;
    d.first = 1;
    d.last = periods;
    for (std::int32_t j = 0; j < n; ++j) {
        std::vector<double> x;
        for (std::int32_t t = 1; t <= periods; ++t)
            x.push_back(j == 0 ? 1.0 : std::sin(t * (j + 0.3)) + 0.01 * t * j);
        d.regressors.push_back(x);
    }
    for (std::int32_t t = 1; t <= periods; ++t) {
        d.y.push_back(1.0 + 0.5 * t + std::cos(3.1 * t));
        d.e.push_back(std::cos(3.1 * t) - 0.1 * std::sin(t * 1.3));
    }
    d.ssr = 1.0;
    for (double e : d.e)
        d.ssr += e * e;
    return d;
}

TEST_F(TestStatistics, ChowChoosesItsTestBySubSampleSize) {
    // after is compared only when failure is None, so its value in the other rows has no effect.
    struct chow_case {
        std::int32_t periods, n, freedom, b;
        test_failure failure;
        bool breakpoint, predictive;
        std::int32_t after;
    };
    const chow_case cases[] = {
        // The break on the first or the last period of the range.
        {28, 3, 5, 1, test_failure::BadChowDate, false, false, 0},
        {28, 3, 5, 28, test_failure::BadChowDate, false, false, 0},
        // 8 periods on one side and 20 on the other: 8 is not more than 3 + 5.
        {28, 3, 5, 8, test_failure::None, false, true, 20},
        {28, 3, 5, 20, test_failure::None, false, true, 8},
        {28, 3, 5, 14, test_failure::None, true, false, 14},
        {16, 3, 5, 8, test_failure::ChowTooShort, false, false, 8},
    };
    // A side needs more than 3 + 5 = 8 periods. A break at 20 of 28 leaves 8 after it, too few,
    // while 14 gives both sides enough. With 16 periods broken at 8 neither side qualifies, and
    // there is no test to run.
    for (const chow_case& c : cases) {
        const test_data_type d = Trend(c.periods, c.n);
        test_failure failure = test_failure::None;
        const chow_result r = ChowTest(d, c.b, c.freedom, failure);
        EXPECT_EQ(failure, c.failure) << c.b;
        EXPECT_EQ(r.breakpoint, c.breakpoint) << c.b;
        EXPECT_EQ(r.predictive, c.predictive) << c.b;
        if (c.failure == test_failure::None) {
            EXPECT_EQ(r.after, c.after) << c.b;
            EXPECT_LT(r.f, NA) << c.b;
        }
    }
    // RETAIN periods are outside the test's range.
    test_data_type d = Trend(28, 3);
    // The range now ends at 28 - 4 = 24, so a break at 24 falls on its last period and one at 14
    // leaves 10 periods after it.
    d.retain = 4;
    test_failure failure = test_failure::None;
    ChowTest(d, 24, 5, failure);
    EXPECT_EQ(failure, test_failure::BadChowDate);
    EXPECT_EQ(ChowTest(d, 14, 5, failure).after, 10);
}

TEST_F(TestStatistics, BreuschPaganGodfreyNeedsARegressorBesideTheConstant) {
    for (std::int32_t n : {0, 1}) {
        const lm_statistic s = BreuschPaganGodfrey(Trend(30, n));
        // The degrees of freedom leave out the constant, which gives -1 with no regressors and 0
        // with the constant alone; the statistic is NA in both cases.
        EXPECT_EQ(s.df, n - 1);
        EXPECT_GE(s.lm, NA);
    }
    EXPECT_LT(BreuschPaganGodfrey(Trend(30, 2)).lm, NA);
}

// An equation whose two lag coefficients must sum to 0.8 is the unconstrained regression of
// y - 0.8 x2 on x1 - x2: its tests must agree with that one's. The residual regressions hold
// the deviations to a sum of 0; only the regression of y itself keeps the sum.
TEST_F(TestStatistics, ConstrainedLagSumMatchesItsReparametrization) {
    const reference_file r = ReadReference("greene5_1_reference.txt");
    const std::vector<double>& x1 = r.data.regressors[0];
    const std::vector<double>& x2 = r.data.regressors[1];
    const std::size_t rows = x1.size();
    std::vector<double> y(rows), z(rows), ones(rows, 1.0);
    for (std::size_t t = 0; t < rows; ++t) {
        // The coefficients built in are 0.32 on x1 and 0.5 on x2, a sum of 0.82, so holding the
        // sum to 0.8 really changes the fit. The sine term leaves residuals with serial
        // correlation.
        y[t] = 0.3 * x1[t] + 0.5 * x2[t] + 40.0 + 20.0 * std::sin(0.9 * t) + 0.02 * x1[t];
        z[t] = x1[t] - x2[t];
    }
    constexpr double Sum = 0.8;
    std::vector<double> shifted(rows);
    for (std::size_t t = 0; t < rows; ++t)
        shifted[t] = y[t] - Sum * x2[t];

    // The reparametrized fit and its residuals.
    test_data_type free;
    free.first = 1;
    free.last = static_cast<std::int32_t>(rows);
    free.regressors = {z, ones};
    free.y = shifted;
    // The last column is the dependent variable, so b[0] belongs to z and b[1] to the constant.
    const aux_result fit = AuxiliaryRegression(
        {{&z, 1, 0, NA}, {&ones, 1, 0, NA}, {&shifted, 1, 0, NA}}, 1, free.last, {});
    ASSERT_EQ(fit.dropped, 0);
    for (std::size_t t = 0; t < rows; ++t)
        free.e.push_back(shifted[t] - fit.b[0] * z[t] - fit.b[1]);
    free.ssr = fit.ssr;

    // The same fit with the constraint, and the same residuals.
    test_data_type held = free;
    held.regressors = {x1, x2, ones};
    held.y = y;
    lag_constraint_type sum;
    sum.active = 1;
    // A straight line passes through any two coefficients, so degree 1 over lags 0 and 1 restricts
    // nothing and only the sum binds. first_place counts from 1 and points at x1, with x2
    // following.
    sum.degree = 1;
    sum.first_lag = 0;
    sum.last_lag = 1;
    sum.first_place = 1;
    sum.sum = Sum;
    sum.sum_weight = 0.0;
    held.constraints = {sum};
    const aux_result constrained =
        AuxiliaryRegression({{&x1, 1, 0, NA}, {&x2, 1, 0, NA}, {&ones, 1, 0, NA}, {&y, 1, 0, NA}},
                            1, held.last, held.constraints);
    // Confirms that the constraint is obeyed and gives the same fit before any statistic is
    // compared; otherwise a mismatch below could come from the setup.
    ASSERT_NEAR(constrained.b[0] + constrained.b[1], Sum, 1e-10);
    ASSERT_NEAR(constrained.ssr, free.ssr, 1e-8 * free.ssr);

    for (std::int32_t i = 1; i <= 2; ++i)
        for (bool zero : {false, true}) {
            test_failure f1 = test_failure::None, f2 = test_failure::None;
            const lm_result a = SerialCorrelationLmTest(held, i, zero, f1);
            const lm_result b = SerialCorrelationLmTest(free, i, zero, f2);
            EXPECT_NEAR(a.lm, b.lm, 1e-8 * b.lm) << i << zero;
            if (i == 1) {
                EXPECT_NEAR(a.m_t, b.m_t, 1e-7 * std::fabs(b.m_t)) << zero;
            }
        }
    // The breakpoint test, and the predictive test of each side.
    for (std::int32_t b : {40, 5, 78}) {
        test_failure failure = test_failure::None;
        const chow_result one = ChowTest(held, b, 5, failure);
        const chow_result two = ChowTest(free, b, 5, failure);
        EXPECT_EQ(one.breakpoint, b == 40) << b;
        EXPECT_EQ(two.breakpoint, b == 40) << b;
        // The constrained form has 3 columns against 2. Equal degrees of freedom require that the
        // place held by the constraint is not counted as an estimated coefficient; the same goes
        // for df of the Breusch-Pagan-Godfrey test below.
        EXPECT_EQ(one.q1, two.q1) << b;
        EXPECT_EQ(one.q2, two.q2) << b;
        EXPECT_NEAR(one.f, two.f, 1e-8 * two.f) << b;
    }
    const lm_statistic one = BreuschPaganGodfrey(held), two = BreuschPaganGodfrey(free);
    EXPECT_EQ(one.df, two.df);
    EXPECT_NEAR(one.lm, two.lm, 1e-8 * two.lm);
}

TEST_F(TestStatistics, LmTestLimits) {
    test_failure failure = test_failure::None;
    // At lag 2 with ZERO 15 periods and 3 coefficients are enough; without it 13 are not.
    const test_data_type d = Trend(15, 3);
    SerialCorrelationLmTest(d, 2, true, failure);
    EXPECT_EQ(failure, test_failure::None);
    SerialCorrelationLmTest(d, 2, false, failure);
    EXPECT_EQ(failure, test_failure::TooFewPeriods);
    // Lags and coefficients together beyond 50.
    const test_data_type wide = Trend(200, 45);
    SerialCorrelationLmTest(wide, 6, true, failure);
    EXPECT_EQ(failure, test_failure::TooManyLags);
    // failure still holds TooManyLags from the call before, so expecting None also requires that a
    // successful call resets it.
    SerialCorrelationLmTest(wide, 5, true, failure);
    EXPECT_EQ(failure, test_failure::None);
}

// A regressor that repeats others is dropped and counted; a constant beside trending
// regressors in the hundred thousands (Longley's) is kept, as the fit keeps it.
TEST_F(TestStatistics, AuxiliaryRegressionDropsOnlyRegressorsThatRepeatOthers) {
    const reference_file r = ReadReference("longley_reference.txt");
    std::vector<aux_column> columns;
    for (const std::vector<double>& x : r.data.regressors)
        columns.push_back({&x, 1, 0, NA});
    columns.push_back({&r.data.y, 1, 0, NA});
    const aux_result whole = AuxiliaryRegression(columns, 1, 16, {});
    EXPECT_EQ(whole.dropped, 0);
    EXPECT_NEAR(whole.ssr, r.data.ssr, 1e-8 * r.data.ssr);
    // 8 periods for 7 coefficients leave a single degree of freedom, and still no regressor may be
    // taken for a repeat.
    const aux_result half = AuxiliaryRegression(columns, 1, 8, {});
    EXPECT_EQ(half.dropped, 0);
    EXPECT_EQ(half.rows, 8);

    // Twice one regressor less a fixed number is an exact combination of that regressor and the
    // constant, though it equals neither.
    std::vector<double> twice_gnp = r.data.regressors[1];
    for (double& x : twice_gnp)
        x = 2.0 * x - r.data.regressors[0][0];
    // The copy goes in before y, because the last column is the dependent variable. The columns
    // hold pointers, so twice_gnp has to outlive the regression.
    std::vector<aux_column> repeated(columns.begin(), columns.end() - 1);
    repeated.push_back({&twice_gnp, 1, 0, NA});
    repeated.push_back(columns.back());
    const aux_result with_copy = AuxiliaryRegression(repeated, 1, 16, {});
    EXPECT_EQ(with_copy.dropped, 1);
    // The extra column adds nothing to what the regressors can explain, so the fit must be the
    // same apart from rounding.
    EXPECT_NEAR(with_copy.ssr, whole.ssr, 1e-6 * whole.ssr);
    EXPECT_NEAR(with_copy.r2, whole.r2, 1e-10);
}

}  // namespace
}  // namespace quorin
