// Marquardt's search on NIST's Misra1a problem with exact derivatives, so that what is
// checked is the search itself: its end states, its flags and the point it leaves behind.
#include "estim/marquardt_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "estim/fit_options.h"
#include "estim/linear_algebra.h"
#include "estim/vectors.h"
#include "kernel/console_test_util.h"
#include "kernel/machine.h"

namespace quorin {
namespace {

const double MisraY[] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                         44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
const double MisraX[] = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                         378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
// Certified by NIST.
constexpr double CertifiedB1 = 2.3894212918E+02;
constexpr double CertifiedB2 = 5.5015643181E-04;
constexpr double CertifiedRss = 1.2455138894E-01;

// y = b1 (1 - exp(-b2 x)); collinear: the second derivative column a copy of the first,
// both multiplied by scale; missing: the residual of the first period missing.
struct misra_model {
    bool collinear = false;
    double scale = 1.0;
    bool missing = false;
    bool overflow = false;   // the sum of squares overflows away from NIST's first start
    int collinear_from = 0;  // with collinear: from this Jacobian on (0: every one)
    int evaluations = 0;
    int jacobians = 0;
    marquardt_model Model() {
        marquardt_model m;
        m.residuals = [this](equation_work_record& r) {
            ++evaluations;
            double sum = 0.0;
            r.missing = 0;
            for (int t = 0; t < 14; ++t) {
                if (missing && t == 0) {
                    ++r.missing;
                    continue;
                }
                const double e = MisraY[t] - Fitted(r, t);
                sum += e * e;
            }
            r.rss = sum;
            if (overflow && (r.coefficients.v[0] != 500.0 || r.coefficients.v[1] != 1e-4))
                r.rss = NA;
        };
        m.fold_rows = [this](equation_work_record& r, std::vector<double>& triangle) {
            const double b1 = r.coefficients.v[0], b2 = r.coefficients.v[1];
            const bool copied = collinear && ++jacobians > collinear_from;
            for (int t = 0; t < 14; ++t) {
                const double x = MisraX[t];
                const double d1 = 1.0 - std::exp(-b2 * x);
                const double d2 = copied ? d1 : b1 * x * std::exp(-b2 * x);
                const double row[] = {scale * d1, scale * d2, MisraY[t] - Fitted(r, t)};
                GivensInclude(3, row, triangle.data(), 1.0);
            }
        };
        return m;
    }
    static double Fitted(const equation_work_record& r, int t) {
        return r.coefficients.v[0] * (1.0 - std::exp(-r.coefficients.v[1] * MisraX[t]));
    }
};

class Marquardt : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        ResetFitOptions();
        record_.k = 2;
    }
    void TearDown() override {
        ResetFitOptions();
        BreakFlag.store(0);
    }
    bool Looked(const std::string& key) const {
        return std::any_of(keys_.looked_up.begin(), keys_.looked_up.end(),
                           [&](const auto& k) { return k.first == key; });
    }
    void Fit(misra_model& model, double b1, double b2, std::int32_t limit = 99,
             notice_sink& sink = SessionNotices()) {
        record_.coefficients.v[0] = b1;
        record_.coefficients.v[1] = b2;
        const marquardt_model m = model.Model();
        const marquardt_outcome out =
            MarquardtFit(record_, m, FitUnit.nonlinear, limit, 0, triangle_, sink);
        limit_reached_ = out.limit_reached;
        failed_ = out.failed;
        stuck_ = out.stuck;
    }
    fixture::MessageKeys keys_;
    equation_work_record record_;
    std::vector<double> triangle_;
    bool limit_reached_ = false;
    bool failed_ = false;
    bool stuck_ = false;
};

TEST_F(Marquardt, ReachesTheCertifiedValuesFromBothStarts) {
    FitUnit.nonlinear.CONVERGE = 1e-12;
    FitUnit.nonlinear.TRACE = true;
    const struct { double b1, b2; } starts[] = {{500.0, 1e-4}, {250.0, 5e-4}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.b1);
        misra_model model;
        keys_.looked_up.clear();
        Fit(model, start.b1, start.b2);
        EXPECT_FALSE(failed_);
        EXPECT_FALSE(limit_reached_);
        EXPECT_TRUE(Looked("DONEMARQ"));
        EXPECT_NEAR(record_.coefficients.v[0] / CertifiedB1, 1.0, 1e-8);
        EXPECT_NEAR(record_.coefficients.v[1] / CertifiedB2, 1.0, 1e-8);
        EXPECT_NEAR(record_.rss / CertifiedRss, 1.0, 1e-9);
        // The triangle left behind belongs to the best point: its covariance gives NIST's
        // standard deviations.
        std::vector<double> c = triangle_;
        GivensCovariance(2, c.data(), record_.rss / 12.0);
        EXPECT_NEAR(std::sqrt(c[0]) / 2.7070075241E+00, 1.0, 1e-6);
        EXPECT_NEAR(std::sqrt(c[2]) / 7.2668688436E-06, 1.0, 1e-6);
    }
}

TEST_F(Marquardt, EndStatesKeepTheBestPoint) {
    struct end_case {
        const char* title;
        std::int32_t limit;
        bool constlam;
        bool brk;
        const char* key;
        bool limit_reached;
        bool overflow = false;
    };
    const end_case cases[] = {
        {"limit 0 keeps the start", 0, false, false, "", true},
        {"a failed trial with constant lambda", 99, true, false, "CONVFIX", false},
        {"a break before the first iteration", 99, false, true, "MRQINTER", false},
        // The search stops on a trial whose sum of squares is missing, at the best point.
        {"a trial whose sum of squares overflows", 99, false, false, "CONVMISS", false, true},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.title);
        ResetFitOptions();
        FitUnit.nonlinear.CONSTLAM = c.constlam;
        if (c.brk) BreakFlag.store(1);
        keys_.looked_up.clear();
        misra_model model;
        model.overflow = c.overflow;
        // From NIST's first start the Gauss-Newton step overshoots: the first trial fails.
        Fit(model, 500.0, 1e-4, c.limit);
        EXPECT_EQ(limit_reached_, c.limit_reached);
        EXPECT_FALSE(failed_);
        if (*c.key != '\0') {
            EXPECT_TRUE(Looked(c.key));
        }
        EXPECT_EQ(record_.coefficients.v[0], 500.0);
        EXPECT_EQ(record_.coefficients.v[1], 1e-4);
        EXPECT_FALSE(IsMissing(record_.rss));
        EXPECT_EQ(BreakFlag.load(), 0);
    }
}

// Derivatives that turn collinear at an accepted point stop the search there: told with the
// iteration that reached the point, and flagged apart from a failed start.
TEST_F(Marquardt, CollinearDerivativesAreToldWithTheirIteration) {
    struct stuck_case {
        int collinear_from;
        bool failed;
        bool stuck;
        const char* iteration;
    };
    const stuck_case cases[] = {{0, true, false, "INTEGER 0 0"},
                                {1, false, true, "INTEGER 1 0"},
                                {2, false, true, "INTEGER 2 0"}};
    for (const stuck_case& c : cases) {
        SCOPED_TRACE(c.collinear_from);
        misra_model model;
        model.collinear = true;
        model.collinear_from = c.collinear_from;
        recorded_notices told;
        Fit(model, 250.0, 5e-4, 99, told);
        EXPECT_EQ(failed_, c.failed);
        EXPECT_EQ(stuck_, c.stuck);
        const auto at = std::find(told.told.begin(), told.told.end(), "MESSAGE COLLJAC");
        ASSERT_NE(at, told.told.end());
        ASSERT_LT(at + 2, told.told.end());
        EXPECT_EQ(*(at + 1), c.iteration);
        EXPECT_EQ(*(at + 2), "MESSAGE COLLJAC");
        EXPECT_EQ(std::count(told.keys.begin(), told.keys.end(), "JACSTUCK"), c.stuck ? 1 : 0);
    }
}

TEST_F(Marquardt, StartFailuresFailTheSearch) {
    {
        misra_model model;
        model.collinear = true;
        Fit(model, 250.0, 5e-4);
        EXPECT_TRUE(failed_);
        EXPECT_TRUE(Looked("COLLJAC"));
        EXPECT_TRUE(Looked("BADJACMI"));
    }
    // The copied column is told apart at any scale of the derivatives, not only where its
    // weight falls below the absolute bound.
    for (const double scale : {1e-6, 1e6, 1e13}) {
        SCOPED_TRACE(scale);
        keys_.looked_up.clear();
        misra_model model;
        model.collinear = true;
        model.scale = scale;
        Fit(model, 250.0, 5e-4);
        EXPECT_TRUE(failed_);
        EXPECT_TRUE(Looked("COLLJAC"));
    }
    {
        keys_.looked_up.clear();
        misra_model model;
        model.missing = true;
        Fit(model, 250.0, 5e-4);
        EXPECT_TRUE(failed_);
        EXPECT_TRUE(Looked("STARTMIS"));
        EXPECT_EQ(model.evaluations, 1);
    }
}

// Lambda after a good damped trial: the critical value is the determinant of the scaled
// matrix (at most 1), not that of the damped factors, which grows as lambda squared here; a
// large STARTLAM must not drive the search into stopping far from the minimum.
TEST_F(Marquardt, ALargeStartingLambdaStillReachesTheMinimum) {
    FitUnit.nonlinear.CONVERGE = 1e-12;
    FitUnit.nonlinear.STARTLAM = 1000.0;
    misra_model model;
    Fit(model, 500.0, 1e-4, 500);
    EXPECT_FALSE(failed_);
    EXPECT_NEAR(record_.coefficients.v[0] / CertifiedB1, 1.0, 1e-8);
}

}  // namespace
}  // namespace quorin
