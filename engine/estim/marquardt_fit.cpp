// Marquardt's nonlinear least squares: see marquardt_fit.h.
#include "estim/marquardt_fit.h"

#include <cmath>
#include <memory>
#include <string>

#include "estim/linear_algebra.h"
#include "estim/vectors.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/missing_values.h"

namespace quorin {

namespace {

// Both i and j count from 1, as do the loops that use them, and MatrixIndex gives a position from
// 1 as well, hence the subtraction. The reference returned lets Trial scale and damp entries in
// place.
double& At(column_matrix_type& a, std::int32_t n, std::int32_t i, std::int32_t j) {
    return a.a[static_cast<std::size_t>(MatrixIndex(n, i, j) - 1)];
}

// One object serves one fit. Start evaluates the first point and its derivatives, then Run repeats
// iterations, each a series of Trial and Judge pairs that ends when a step is accepted or the
// search is over. The triangle, b_ and g0_ change only when Jacobian runs, at the start or at a
// point being accepted, so a rejected trial leaves them at the best point and RestoreBest has no
// rows to fold again.
class marquardt_search {
  public:
    marquardt_search(equation_work_record& r, const marquardt_model& model,
                     const nonlinear_settings& nl, std::vector<double>& triangle,
                     std::int32_t tolerated, notice_sink& sink)
        : r_(r),
          model_(model),
          triangle_(triangle),
          nl_(nl),
          sink_(sink),
          tolerated_(tolerated),
          n_(r.k),
          a_(new_pcolmat(r.k)),
          b_(new_pcolmat(r.k)) {}

    // An iteration may hold several trials with a rising lambda, but limit counts iterations, not
    // trials. If Start failed, done_ is already set and the loop body does not run.
    marquardt_outcome Run(std::int32_t limit) {
        Start();
        while (!done_) {
            // The break flag is looked at between iterations only, so a running series of trials
            // finishes first. The flag is cleared here, and the record goes back to the best point
            // before its values are shown.
            if (BreakFlag.load() != 0) {
                sink_.Message("MRQINTER");
                BreakFlag.store(0);
                done_ = true;
                RestoreBest();
                if (nl_.COEFFS) CoefficientList("COEFFL");
                if (nl_.SHOWSSQ) ValueLine("LASTSSQ", r_.rss);
            }
            if (!done_) {
                ++count_;
                trial_finished_ = false;
                // The count is raised before the test, so exactly limit iterations can run. With
                // limit 0 the first pass has count_ 1 > 0 and stops at the start values. Reaching
                // the limit is not a failure, so failed_ is cleared.
                if (count_ > limit) {
                    done_ = true;
                    limit_reached_ = true;
                    failed_ = false;
                    RestoreBest();
                } else if (nl_.TRACE) {
                    sink_.Message("MITER");
                    sink_.Integer(count_, 3);
                    sink_.EndLine();
                }
            }
            // Judge must follow each Trial at once: it reads solve_failed_, the missing count and
            // rss that the trial left, and sets the lambda for the next one.
            while (!done_ && !trial_finished_) {
                Trial();
                Judge();
            }
        }
        return {limit_reached_, failed_, stuck_};
    }

  private:
    equation_work_record& r_;
    const marquardt_model& model_;
    std::vector<double>& triangle_;
    const nonlinear_settings& nl_;
    notice_sink& sink_;
    std::int32_t tolerated_;
    std::int32_t n_;
    // a_ and g_ are working copies that the solve overwrites; b_ and g0_ keep the undamped
    // equations of the last Jacobian, so that a further trial can start from them with another
    // lambda.
    std::unique_ptr<column_matrix_type> a_;
    std::unique_ptr<column_matrix_type> b_;
    parameter_vector_type g_, g0_, s_, best_;
    double best_rss_ = NA;
    double lambda_ = 0.0;
    // NA means not yet computed for the current Jacobian. CriticalLambda fills it on first need,
    // and Jacobian sets it back to NA.
    double lambda_c_ = NA;
    std::int32_t count_ = 0;
    // This only decides when a missing count is told: from the first missing row with SHOWMISS,
    // otherwise above the tolerated number. Whether the search fails is up to TooManyMissing.
    std::int32_t threshold_ = 0;
    bool done_ = false;
    bool trial_finished_ = false;
    bool solve_failed_ = true;
    bool failed_ = false;
    bool limit_reached_ = false;
    bool collinear_ = false;
    bool stuck_ = false;

    bool TooManyMissing() const { return r_.missing > tolerated_; }

    void ValueLine(const char* key, double value) {
        sink_.Message(key);
        sink_.Exponent(value);
        sink_.EndLine();
    }

    void Evaluate() { model_.residuals(r_); }

    void CoefficientList(const char* key) {
        sink_.Message(key);
        sink_.EndLine();
        for (std::int32_t i = 1; i <= n_; ++i) {
            sink_.Message("INDENT");
            sink_.Integer(i, 3);
            sink_.Text(". ");
            sink_.Exponent(r_.coefficients.v[static_cast<std::size_t>(i - 1)]);
            sink_.EndLine();
        }
    }

    void ShowSystem(const char* key) {
        sink_.Message(key);
        sink_.EndLine();
        // Values go four to a line. The test j < n_ avoids an empty continuation line: 6 columns
        // break once after the fourth, while 4 columns do not break at all.
        auto values = [&](auto value_of) {
            for (std::int32_t j = 1; j <= n_; ++j) {
                sink_.Exponent(value_of(j));
                if (j % 4 == 0 && j < n_) {
                    sink_.EndLine();
                    sink_.Message("INDENT");
                    sink_.Text("    ");
                }
            }
            sink_.EndLine();
        };
        sink_.Message("INDENT");
        sink_.Text(" A: ");
        for (std::int32_t j = 1; j <= n_; ++j) {
            sink_.Integer(j, 14);
            sink_.Text(".");
            if (j % 4 == 0 && j < n_) {
                sink_.EndLine();
                sink_.Message("INDENT");
                sink_.Text("    ");
            }
        }
        sink_.EndLine();
        for (std::int32_t i = 1; i <= n_; ++i) {
            sink_.Message("INDENT");
            sink_.Integer(i, 2);
            sink_.Text(". ");
            values([&](std::int32_t j) { return At(*a_, n_, i, j); });
        }
        sink_.Message("INDENT");
        sink_.Text(" g: ");
        values([&](std::int32_t j) { return g_.v[static_cast<std::size_t>(j - 1)]; });
    }

    // Evaluating again is needed because rss, the missing count and the residuals in the record
    // still belong to the last trial, not to the coefficients just put back.
    void RestoreBest() {
        r_.coefficients = best_;
        if (model_.expression) r_.refresh = 1;
        Evaluate();
    }

    void Start() {
        solve_failed_ = true;
        done_ = false;
        if (nl_.TRACE) sink_.Message("STARTMRQ");
        threshold_ = nl_.SHOWMISS ? 0 : tolerated_;
        if (nl_.COEFFS) CoefficientList("COEFF0");
        lambda_ = nl_.STARTLAM;
        if (nl_.SHOWLAM) ValueLine("LAMBDAIS", lambda_);
        r_.refresh = 0;
        Evaluate();
        failed_ = TooManyMissing();
        if (failed_) {
            sink_.Message("STARTMIS");
            done_ = true;
        } else {
            if (nl_.SHOWSSQ) ValueLine("STARTSSQ", r_.rss);
            failed_ = Jacobian();
            if (failed_) {
                sink_.Message("BADJACMI");
                done_ = true;
            }
        }
        // The start counts as the best point even when it failed, so the later steps have
        // something to compare with and to return to.
        best_ = r_.coefficients;
        best_rss_ = r_.rss;
        limit_reached_ = false;
        count_ = 0;
    }

    // The normal equations at the current coefficients into A and g; true on failure.
    bool FormNormalEquations() {
        bool f = false;
        // The count left by the residuals is cleared first, since fold_rows adds its own rows with
        // missing places to it. From here on, missing describes the derivatives.
        r_.missing = 0;
        if (nl_.SHOWJAC) sink_.EndLine();
        triangle_.assign(static_cast<std::size_t>(TriangleSize(n_)), 0.0);
        GivensClear(n_ + 1, triangle_.data());
        model_.fold_rows(r_, triangle_);
        bool singular = false;
        GivensFlatTest(n_, triangle_.data(), singular, 0.0);
        if (singular) {
            if (nl_.SHOWJAC) sink_.Message("COLINFIX");
            collinear_ = true;
            GivensDropFlat(n_, triangle_.data(), 0.0);
        }
        parameter_vector_type step;
        std::int32_t empty = 0;
        // The step itself is not used. The solve is made for its count of empty columns: one is
        // enough to make the Jacobian fail as collinear.
        GivensSolve(n_, empty, triangle_.data(), step.v.data());
        if (empty > 0) {
            collinear_ = true;
            f = true;
            if (nl_.SHOWJAC) {
                sink_.Message("BACKJAC");
                sink_.Integer(n_, 0);
                sink_.EndLine();
            }
        } else {
            collinear_ = false;
        }
        if (f) return f;
        // J'WJ = R'DR and J'We = R'D theta straight from the triangle's unit upper factor R,
        // its reciprocal weights and its right-hand column: the same values as inverting the
        // covariance back, without squaring the condition number on the way.
        auto factor = [&](std::int32_t k, std::int32_t i) {
            return k == i ? 1.0 : triangle_[static_cast<std::size_t>(PackedIndex(k, i) - 1)];
        };
        // The diagonal of the packed triangle holds the reciprocal of each weight, so it has to be
        // turned over. It also means that factor must supply the 1 of the unit diagonal itself.
        auto weight = [&](std::int32_t k) {
            return 1.0 / triangle_[static_cast<std::size_t>(PackedIndex(k, k) - 1)];
        };
        // Both sums stop at k = i because R is zero below its diagonal. With weights 4 and 3, R12
        // = 0.5 and right-hand values 2 and 1: A11 = 4, A12 = 4 * 0.5 = 2, A22 = 0.25 * 4 + 3 = 4,
        // g1 = 4 * 2 = 8 and g2 = 0.5 * 4 * 2 + 3 * 1 = 7.
        for (std::int32_t j = 1; j <= n_; ++j)
            for (std::int32_t i = 1; i <= j; ++i) {
                double sum = 0.0;
                for (std::int32_t k = 1; k <= i; ++k)
                    sum += factor(k, i) * weight(k) * factor(k, j);
                At(*a_, n_, i, j) = sum;
                At(*a_, n_, j, i) = sum;
            }
        for (std::int32_t i = 1; i <= n_; ++i) {
            double sum = 0.0;
            for (std::int32_t k = 1; k <= i; ++k)
                sum += factor(k, i) * weight(k) *
                       triangle_[static_cast<std::size_t>(PackedIndex(k, n_ + 1) - 1)];
            g_.v[static_cast<std::size_t>(i - 1)] = sum;
        }
        return false;
    }

    // The Jacobian stage; true on failure.
    bool Jacobian() {
        if (r_.missing > threshold_) {
            sink_.Message("RESQMISS");
            sink_.Integer(r_.missing, 0);
            sink_.Message("RESQMISS");
            sink_.EndLine();
        }
        if (nl_.SHOWSSQ && !TooManyMissing()) ValueLine("CURSSQ", r_.rss);
        bool f = TooManyMissing();
        if (f) {
            sink_.Message("MISSJACO");
            sink_.Integer(r_.missing, 0);
            sink_.EndLine();
        } else {
            if (nl_.TRACE) sink_.Message("STARTJAC");
            f = FormNormalEquations();
            if (nl_.TRACE) sink_.Message("DONE");
            // Success saves the equations for the trials to come. Failure ends both loops in Run
            // by setting done_ and trial_finished_ together.
            if (!f) {
                *b_ = *a_;
                g0_ = g_;
            } else {
                done_ = true;
                trial_finished_ = true;
                if (collinear_) {
                    // Iteration 0 is the start values.
                    sink_.Message("COLLJAC");
                    sink_.Integer(count_, 0);
                    sink_.Message("COLLJAC");
                } else {
                    sink_.Message("JACOFAIL");
                }
            }
        }
        // The critical lambda is the determinant of the scaled matrix, which belongs to one
        // Jacobian, so a new one makes the old value void.
        lambda_c_ = NA;
        return f;
    }

    // The equations are scaled to a unit diagonal before lambda is added, so the damping acts
    // alike on coefficients of very different size. With A = 4 and g = 8, s is 2 and the scaled
    // pair is 1 and 4: lambda 0 gives 4 / 1 / 2 = 2, the full step 8 / 4, and lambda 1 gives 4 / 2
    // / 2 = 1.
    void Trial() {
        if (nl_.SHOWSOL) ShowSystem("RAWAG");
        *a_ = *b_;
        g_ = g0_;
        // The normal equations are sums of products, not data: their entries may well pass
        // the missing-value mark of the series (squared derivatives of a cubic in x do), so
        // only a value that is not a number at all counts as missing here.
        auto bad = [](double x) { return !std::isfinite(x); };
        // A diagonal that is zero, negative or not finite gets NAN as its scale. Division carries
        // that into the scaled entries, usable turns false below, and the trial counts as a failed
        // solve.
        for (std::int32_t i = 1; i <= n_; ++i) {
            const double d = At(*a_, n_, i, i);
            s_.v[static_cast<std::size_t>(i - 1)] = d > 0.0 && !bad(d) ? std::sqrt(d) : NAN;
        }
        auto scale = [&](std::int32_t i) { return s_.v[static_cast<std::size_t>(i - 1)]; };
        for (std::int32_t i = 1; i <= n_; ++i) {
            double& gi = g_.v[static_cast<std::size_t>(i - 1)];
            gi = gi / scale(i);
        }
        for (std::int32_t j = 1; j <= n_; ++j)
            for (std::int32_t i = 1; i <= n_; ++i) {
                double& x = At(*a_, n_, i, j);
                x = x / (scale(i) * scale(j));
            }
        bool usable = true;
        for (std::int32_t i = 1; i <= n_; ++i) {
            double& x = At(*a_, n_, i, i);
            x += lambda_;
            usable = usable && !bad(g_.v[static_cast<std::size_t>(i - 1)]);
            for (std::int32_t j = 1; j <= n_; ++j)
                usable = usable && !bad(At(*a_, n_, i, j));
        }
        if (nl_.SHOWSOL) ShowSystem("SCALEDAG");
        bool parity = true;
        permutation_vector_type permutation;
        solve_failed_ = !usable;
        if (usable) LuSolve(*a_, g_, n_, solve_failed_, parity, permutation, 1e-20);
        if (solve_failed_) {
            sink_.Message("MSOLFAIL");
            return;
        }
        for (std::int32_t i = 1; i <= n_; ++i) {
            const std::size_t k = static_cast<std::size_t>(i - 1);
            // The solution is in scaled units and is divided by the scale to get back to the
            // coefficient's own. Steps start from best_, not from the last trial, so rejected
            // trials do not add up.
            const double d = g_.v[k] / scale(i);
            r_.coefficients.v[k] = bad(d) || IsMissing(best_.v[k]) ? NA : best_.v[k] + d;
        }
        if (model_.expression) r_.refresh = 1;
        Evaluate();
        if (nl_.COEFFS) CoefficientList("COEFFS");
    }

    void Stop() {
        done_ = true;
        trial_finished_ = true;
        RestoreBest();
        if (TooManyMissing()) {
            sink_.Message("BESTBAD");
            failed_ = true;
        }
    }

    // The determinant of the scaled matrix of the current Jacobian, undamped: its diagonal is
    // 1, so the value lies in (0, 1], smaller the more collinear the derivatives. Taken after
    // a damped trial, the factors' determinant would grow as lambda to the n-th power, and a
    // single failed trial after it would throw lambda up by orders of magnitude.
    double ScaledDeterminant() {
        column_matrix_type c = *b_;
        for (std::int32_t j = 1; j <= n_; ++j)
            for (std::int32_t i = 1; i <= n_; ++i) {
                // The two roots are multiplied instead of taking the root of the product, because
                // the product of two large diagonals can overflow where the product of their roots
                // does not.
                const double d = std::sqrt(At(*b_, n_, i, i)) * std::sqrt(At(*b_, n_, j, j));
                double& x = At(c, n_, i, j);
                x = d > 0.0 && std::isfinite(d) ? x / d : NA;
            }
        permutation_vector_type permutation;
        bool fail = false;
        bool parity = true;
        LuDecompose(c, n_, permutation, fail, 1e-20, parity);
        return fail ? 0.01 : LuDeterminant(c, n_, parity);
    }

    void CriticalLambda() {
        lambda_c_ = solve_failed_ ? 0.01 : ScaledDeterminant();
        // The negated comparison also catches NaN, which would pass a plain test for below zero. A
        // value at or above MAXLAM is pulled under it, since LambdaUp would otherwise stop at once
        // when it restarts from here.
        if (!(lambda_c_ >= 0.0) || IsMissing(lambda_c_))
            lambda_c_ = 0.0;
        else if (lambda_c_ >= nl_.MAXLAM)
            lambda_c_ = nl_.MAXLAM / nl_.NU;
        if (nl_.SHOWLAM) ValueLine("LAMBDAC", lambda_c_);
    }

    // Below the critical value, damping is dropped altogether and the next step is a plain
    // Gauss-Newton step. With NU 10, lambda 0.01 goes to 0.001; if the critical value is 0.005,
    // lambda becomes 0.
    void LambdaDown() {
        const double old = lambda_;
        if (lambda_ > 0.0) {
            lambda_ /= nl_.NU;
            if (IsMissing(lambda_c_)) CriticalLambda();
            if (lambda_ < lambda_c_) lambda_ = 0.0;
        }
        if (lambda_ > old)
            lambda_ = old;
        else if (lambda_ < old && nl_.SHOWLAM)
            ValueLine("LAMBDOWN", lambda_);
    }

    // From 0 there is nothing to multiply, so lambda restarts at the critical value. If that is 0
    // too, lambda has not risen, the same trial would only repeat, and the search stops with
    // CONVLR.
    void LambdaUp() {
        const double old = lambda_;
        if (lambda_ > 0.0) {
            lambda_ *= nl_.NU;
        } else {
            if (IsMissing(lambda_c_)) CriticalLambda();
            lambda_ = lambda_c_;
        }
        if (lambda_ >= nl_.MAXLAM) {
            if (nl_.SHOWLAM) ValueLine("LAMBDAUP", lambda_);
            sink_.Message("LAMBDMAX");
            Stop();
        } else if (lambda_ > old) {
            if (nl_.SHOWLAM) ValueLine("LAMBDAUP", lambda_);
        } else {
            sink_.Message("CONVLR");
            Stop();
        }
    }

    void Judge() {
        bool improved = false;
        bool accept = false;
        if (solve_failed_ || TooManyMissing()) {
            failed_ = true;
        } else {
            failed_ = false;
            const double change = r_.rss - best_rss_;
            // A best sum of 0 cannot be divided by, so it gives NA like a missing sum and ends the
            // search. Otherwise, best 100 and trial 99.5 give 0.005, which ends the search when
            // CONVERGE is 0.01.
            const double ratio = IsMissing(r_.rss) || IsMissing(best_rss_) || best_rss_ == 0.0
                                     ? NA
                                     : std::fabs(change / best_rss_);
            if (IsMissing(ratio)) {
                sink_.Message("CONVMISS");
                done_ = true;
                // The search ends where the sum of squares was last known, not at the trial
                // that lost it: the caller reads the record as the best point.
                RestoreBest();
            } else {
                done_ = ratio < nl_.CONVERGE;
                if (nl_.TRACE && done_) sink_.Message("DONEMARQ");
            }
            if (!IsMissing(ratio)) {
                // A converged trial takes the accepting branch even if its sum rose slightly.
                // Jacobian then runs at that point, so the triangle agrees with the coefficients
                // that are kept.
                if (!done_ && r_.rss > best_rss_) {
                    if (nl_.SHOWSSQ) ValueLine("TRIALSSQ", r_.rss);
                } else {
                    const bool f = Jacobian();
                    accept = true;
                    if (f || TooManyMissing()) {
                        sink_.Message("JACSTUCK");
                        stuck_ = true;
                        done_ = true;
                    } else {
                        improved = true;
                        trial_finished_ = true;
                    }
                }
            }
        }
        if (!done_) {
            if (improved) {
                if (nl_.CONSTLAM)
                    trial_finished_ = true;
                else
                    LambdaDown();
            } else if (nl_.CONSTLAM) {
                sink_.Message("CONVFIX");
                Stop();
            } else {
                LambdaUp();
            }
        }
        // This comes after the lambda step, and best_ is set even when the Jacobian failed: the
        // record and the triangle already stand at the accepted point.
        if (accept) {
            best_ = r_.coefficients;
            best_rss_ = r_.rss;
        }
    }
};

}  // namespace

// The results come back through the record and the triangle, both changed in place; the return
// value holds only the flags. The record must arrive with k and the starting coefficients set.
marquardt_outcome MarquardtFit(equation_work_record& record, const marquardt_model& model,
                               const nonlinear_settings& nl, std::int32_t limit,
                               std::int32_t tolerated, std::vector<double>& triangle,
                               notice_sink& sink) {
    marquardt_search search(record, model, nl, triangle, tolerated, sink);
    return search.Run(limit);
}

}  // namespace quorin
