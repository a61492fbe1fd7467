// The fit of an expression with coefficients inside it: see marquardt_expression.h.
#include "estim/marquardt_expression.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "banks/object_bodies.h"
#include "banks/series_store.h"
#include "estim/arma_residuals.h"
#include "estim/jacobian_rows.h"
#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "estim/vectors.h"
#include "kernel/command_state.h"
#include "kernel/evaluator.h"
#include "kernel/expressions.h"
#include "kernel/object_lists.h"

namespace quorin {

namespace {

// One row of derivatives (the residual last) folded into the triangle, listed first under
// SHOWJAC; a row with a missing value is reported with MISOBS and counted instead.
void IncludeDerivativeRow(equation_work_record& r, std::int32_t t, const std::vector<double>& row,
                          std::vector<double>& triangle, double w, bool present, bool list,
                          notice_sink& sink) {
    // The row holds m derivatives at places 0 to m - 1 and the residual at place m, so its size
    // alone fixes the width handed to the fold.
    const auto m = static_cast<std::int32_t>(row.size()) - 1;
    if (present && list) {
        sink.Text("    Observation for ");
        sink.Period(t, true);
        sink.EndLine();
        // Five values go to a line, and the last line may be short: with m = 6 the seven values
        // print as five and then two.
        for (std::int32_t j = 0; j <= m; ++j) {
            if (j % 5 == 0) sink.Text("    ");
            sink.Exponent(row[static_cast<std::size_t>(j)]);
            if (j % 5 == 4 || j == m) sink.EndLine();
        }
    }
    // A row with a gap has to stay out of the fold whole, since one NA would spread through the
    // triangle and spoil the periods already folded.
    if (present) {
        GivensInclude(m + 1, row.data(), triangle.data(), w);
    } else {
        sink.Message("MISOBS");
        sink.Period(t, true);
        sink.EndLine();
        ++r.missing;
    }
}

// Blanks and NULs are dropped wherever they stand, inner ones too, and letters are raised to
// capitals. Names padded differently in 16-character and 15-character fields thus compare equal.
// The cast to unsigned char is needed because toupper is undefined for negative char values.
std::string Trimmed(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\0')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Coefficient i of the fit sits at first + i in the record's coefficient vector, so the order of
// fit.coefficients must match the order of that block.
std::size_t Place(const expression_fit_type& fit, std::size_t i) {
    return static_cast<std::size_t>(fit.first) + i;
}

// Evaluates the expression from whatever the matrix elements hold at the moment, so a caller has
// to write the coefficients first. The value starts as NA and any missing result is turned into
// plain NA; the evaluator's own count of missing values is dropped.
double Fitted(const expression_fit_type& fit, std::int32_t t) {
    double value = NA;
    std::int32_t missing = 0;
    EvaluateAtPeriod(fit.code, value, t, missing);
    return IsMissing(value) ? NA : value;
}

std::int32_t FromPeriod(const equation_work_record& r) {
    return r.first_period;
}

}  // namespace

// For each element wanted, walks the code's nodes for a matrix reference with the same row, column
// and name. The output keeps the order of elements, which is what lets place i of the list stand
// for coefficient first + i. On a false return the list holds just the elements found before the
// failure.
bool LocateExpressionCoefficients(expr_node_type* code,
                                  const std::vector<coefficient_element_type>& elements,
                                  std::vector<expression_coefficient_type>& out) {
    out.clear();
    for (const coefficient_element_type& element : elements) {
        expression_coefficient_type found;
        const std::string wanted = Trimmed(std::string_view(element.matrix.data(), 16));
        for (expr_node_type* node = code; node != nullptr; node = NextExprNode(node)) {
            if (node->kind == ExprMatrix) {
                const auto& s = NodeAs<expr_series_node>(node);
                if (s.target != nullptr && s.row == element.row && s.column == element.column &&
                    Trimmed(std::string_view(reinterpret_cast<const char*>(s.target->key.data()),
                                             15)) == wanted) {
                    // The record attached to the node is preferred, and the target's pool slot
                    // serves when there is none. The walk goes on after a match, so with several
                    // references to one element the last one decides.
                    found.matrix =
                        s.record != nullptr ? s.record : SeriesRecord(s.target->pool_slot);
                    found.row = element.row;
                    found.column = element.column;
                }
            }
            if (node->kind == ExprEnd) break;
        }
        if (found.matrix == nullptr) return false;
        out.push_back(found);
    }
    return true;
}

double ReadElement(const expression_coefficient_type& c) {
    if (c.matrix == nullptr) return NA;
    // Elements are stored row by row and numbered from 1: row 2, column 3 of a matrix with 4
    // columns is (2 - 1) * 4 + 3 - 1 = 6. The product is taken in 64 bits so that it can't
    // overflow 32. The range test is on this flat index, so the column must already lie within the
    // matrix.
    const std::int64_t i = std::int64_t{c.row - 1} * c.matrix->columns + c.column - 1;
    return i >= 0 && i < c.matrix->value_count ? c.matrix->values()[i] : NA;
}

// Uses the same index as ReadElement. A null matrix or an index out of range leaves everything
// unchanged, with no sign to the caller.
void WriteElement(const expression_coefficient_type& c, double value) {
    if (c.matrix == nullptr) return;
    const std::int64_t i = std::int64_t{c.row - 1} * c.matrix->columns + c.column - 1;
    if (i >= 0 && i < c.matrix->value_count) c.matrix->values()[i] = value;
}

void RefreshTermSeries(equation_work_record& r, const expression_fit_type& fit) {
    for (std::size_t i = 0; i < fit.coefficients.size(); ++i)
        WriteElement(fit.coefficients[i], r.coefficients.v[Place(fit, i)]);
    if (!r.regressors.empty())
        for (std::int32_t t = FromPeriod(r); t <= r.last_period; ++t)
            SetRecordValue(r.regressors[0], t, Fitted(fit, t));
    r.refresh = 0;
}

void ExpressionResiduals(equation_work_record& r, const expression_fit_type& fit) {
    // Every element is written before the first evaluation, because one evaluation may read
    // several coefficients. This happens whatever the refresh flag says.
    for (std::size_t i = 0; i < fit.coefficients.size(); ++i)
        WriteElement(fit.coefficients[i], r.coefficients.v[Place(fit, i)]);
    double sum = 0.0;
    std::int32_t missing = 0;
    for (std::int32_t t = FromPeriod(r); t <= r.last_period; ++t) {
        const double f = Fitted(fit, t);
        if (!r.regressors.empty()) SetRecordValue(r.regressors[0], t, f);
        const double y = Dependent(r, t);
        // A gap in either the fitted or the dependent value gives a missing residual, which is
        // stored as NA and counted rather than summed.
        const double e = IsMissing(f) || IsMissing(y) ? NA : y - f;
        SetRecordValue(r.residuals, t, e);
        // Retained periods get a residual but stay out of the sum and the count: with periods 1 to
        // 100 and 10 retained, residuals are stored for 1 to 100 and summed over 1 to 90.
        if (t > r.last_period - r.retain) continue;
        if (IsMissing(e))
            ++missing;
        else
            sum += e * e;
    }
    r.refresh = 0;
    r.rss = sum;
    r.missing = missing;
}

// Reads the stored residuals as the base of the differences, so ExpressionResiduals must have run
// at the present coefficients; that call also leaves the matrix elements in step with the record.
// The rows are folded into the triangle as passed, with no sizing or clearing here.
void ExpressionJacobianRows(equation_work_record& r, const expression_fit_type& fit,
                            std::vector<double>& triangle, const nonlinear_settings& nl,
                            notice_sink& sink) {
    const std::int32_t m = static_cast<std::int32_t>(fit.coefficients.size());
    const std::int32_t first = r.first_period;
    const std::int32_t last = r.last_period - r.retain;
    const std::int32_t periods = std::max(last - first + 1, 0);
    // Each coefficient moved once over the whole range: one pass of the expression per
    // coefficient rather than one per coefficient and period.
    std::vector<double> derivatives(static_cast<std::size_t>(periods) * static_cast<std::size_t>(m),
                                    NA);
    for (std::int32_t l = 0; l < m; ++l) {
        const expression_coefficient_type& c = fit.coefficients[static_cast<std::size_t>(l)];
        const double b = r.coefficients.v[Place(fit, static_cast<std::size_t>(l))];
        // The column of a missing coefficient stays NA, so each period of the range is then
        // reported as missing and none is folded.
        if (IsMissing(b)) continue;
        const double step = DifferenceStep(b, nl);
        WriteElement(c, b + step);
        for (std::int32_t t = first; t <= last; ++t) {
            const double moved = Fitted(fit, t);
            const double y = Dependent(r, t);
            const double base = Residual(r, t);
            double d = NA;
            // This is the change of the residual, not of the fitted value. With y = 10, a base
            // residual of 4, a moved fit of 6.5 and a step of 0.1 it gives (3.5 - 4) / 0.1 = -5.
            if (!IsMissing(moved) && !IsMissing(y) && !IsMissing(base))
                d = ((y - moved) - base) / step;
            derivatives[static_cast<std::size_t>(t - first) * static_cast<std::size_t>(m) +
                        static_cast<std::size_t>(l)] = d;
        }
        // The element goes back before the next coefficient is moved, so that each column reflects
        // one change alone. The stored residuals and the term's series aren't touched by the
        // moves.
        WriteElement(c, b);
    }
    std::vector<double> row(static_cast<std::size_t>(m + 1));
    for (std::int32_t t = first; t <= last; ++t) {
        bool present = true;
        for (std::int32_t l = 0; l < m; ++l) {
            const double d =
                derivatives[static_cast<std::size_t>(t - first) * static_cast<std::size_t>(m) +
                            static_cast<std::size_t>(l)];
            present = present && !IsMissing(d);
            // The sign is turned here so that the row carries the derivative of the fitted value:
            // the -5 of a residual falling as the coefficient rises becomes 5.
            row[static_cast<std::size_t>(l)] = IsMissing(d) ? NA : -d;
        }
        const double e = Residual(r, t);
        row[static_cast<std::size_t>(m)] = e;
        const double w = Weight(r, t);
        present = present && !IsMissing(e) && !IsMissing(w);
        IncludeDerivativeRow(r, t, row, triangle, w, present, nl.SHOWJAC, sink);
    }
    r.refresh = 0;
}

void WriteCoefficientMatrices(const std::vector<equation_term_type>& terms,
                              const std::vector<Name16>& names) {
    // A matrix often supplies several coefficients and may appear in several terms; this list
    // keeps it from being written more than once.
    std::vector<target_node*> written;
    for (const equation_term_type& term : terms)
        for (expr_node_type* node = term.code; node != nullptr; node = NextExprNode(node)) {
            if (node->kind == ExprMatrix) {
                target_node* target = NodeAs<expr_series_node>(node).target;
                if (target != nullptr &&
                    std::find(written.begin(), written.end(), target) == written.end()) {
                    const std::string name = Trimmed(
                        std::string_view(reinterpret_cast<const char*>(target->key.data()), 15));
                    const bool listed =
                        std::any_of(names.begin(), names.end(), [&](const Name16& n) {
                            return Trimmed(std::string_view(n.data(), 16)) == name;
                        });
                    // Nothing is opened while CommandStatus is 0, and the status is tested again
                    // after the open so that a failed open isn't followed by a write. The target
                    // is listed before the attempt, so a failure isn't tried again at its next
                    // reference.
                    if (listed && CommandStatus != 0) {
                        written.push_back(target);
                        std::string label;
                        std::int32_t date = 0;
                        OpenObjectRecord(*target, label, date);
                        if (CommandStatus != 0) WriteMatrixObject(*target, label);
                    }
                }
            }
            if (node->kind == ExprEnd) break;
        }
}

void RefreshCoefficientTerms(equation_work_record& r, const coefficient_terms_type& fit) {
    for (std::size_t i = 0; i < fit.coefficients.size(); ++i)
        WriteElement(fit.coefficients[i],
                     r.coefficients.v[static_cast<std::size_t>(fit.first) + i]);
    for (const coefficient_term_type& term : fit.terms) {
        series_type* series = term.series;
        if (series == nullptr) continue;
        // The whole held range is evaluated, not just the fit range, because lagged columns read
        // periods before the first one fitted. Periods below 1 are skipped: a series held from -3
        // starts at 1.
        for (std::int32_t t = std::max(series->first_held, 1); t <= series->last_held; ++t) {
            double value = NA;
            std::int32_t missing = 0;
            EvaluateAtPeriod(term.code, value, t, missing);
            SetRecordValue(series, t, IsMissing(value) ? NA : value);
        }
    }
    r.refresh = 0;
}

// JMIN is the floor that keeps the step from vanishing at b = 0, and callers divide by the result,
// so it must be positive. With JRATIO 0.01 and JMIN 0.001, b = -3 gives 0.03 and b = 0 gives
// 0.001.
double DifferenceStep(double b, const nonlinear_settings& nl) {
    return std::max(nl.JRATIO * std::fabs(b), nl.JMIN);
}

// Places run linear regressors first, then expression coefficients, then the residual: with n1 =
// 2, n2 = 1 and two coefficients, places 0 to 2 are linear, 3 and 4 are differences and 5 is the
// residual. Each difference needs a full refresh and residual pass, since a moved term can reach a
// residual through its lags.
void CoefficientTermRows(equation_work_record& r, const coefficient_terms_type& fit,
                         std::vector<double>& triangle, const nonlinear_settings& nl,
                         notice_sink& sink) {
    const std::int32_t linear = r.n1 + r.n2;
    const std::int32_t m = static_cast<std::int32_t>(fit.coefficients.size());
    const std::int32_t k = linear + m;
    const std::int32_t first = r.first_period;
    const std::int32_t last = r.last_period - r.retain;
    triangle.assign(static_cast<std::size_t>(TriangleSize(k)), 0.0);
    // The restrictions enter the cleared triangle before any observation is folded, so with an
    // empty range the triangle returned carries them alone.
    const std::vector<restriction_row_type> restrictions = RestrictionsForWidth(r, linear, k);
    parameter_vector_type zero;
    StartRestrictedTriangle(k + 1, static_cast<std::int32_t>(restrictions.size()),
                            restrictions.data(), triangle.data(), zero.v.data(),
                            r.lag_constraints.data(),
                            static_cast<std::int32_t>(r.lag_constraints.size()));
    r.missing = 0;
    if (last < first) return;
    const std::size_t span = static_cast<std::size_t>(last - first + 1);
    if (r.refresh != 0) RefreshCoefficientTerms(r, fit);
    ComputeResiduals(r);
    // The base is copied because each later ComputeResiduals overwrites the residuals in the
    // record.
    std::vector<double> base(span);
    for (std::int32_t t = first; t <= last; ++t)
        base[static_cast<std::size_t>(t - first)] = Residual(r, t);
    // derivative[l][t - first]: the change of the fitted value per unit of coefficient l.
    std::vector<std::vector<double>> derivative(static_cast<std::size_t>(m),
                                                std::vector<double>(span, NA));
    for (std::int32_t l = 0; l < m; ++l) {
        // The move is made in the record itself, through a reference, because
        // RefreshCoefficientTerms copies the coefficients from there into the matrices.
        double& b = r.coefficients.v[static_cast<std::size_t>(fit.first + l)];
        const double keep = b;
        const double step = DifferenceStep(keep, nl);
        b = keep + step;
        RefreshCoefficientTerms(r, fit);
        ComputeResiduals(r);
        for (std::int32_t t = first; t <= last; ++t) {
            const double u = Residual(r, t);
            const double u0 = base[static_cast<std::size_t>(t - first)];
            derivative[static_cast<std::size_t>(l)][static_cast<std::size_t>(t - first)] =
                IsMissing(u) || IsMissing(u0) ? NA : -(u - u0) / step;
        }
        // The saved value is put back rather than the step subtracted, which could leave a
        // rounding error. The matrices and series still hold the moved value until the next
        // refresh.
        b = keep;
    }
    // Undoes the last move in the matrices, series and residuals. It has to come before the rows
    // are built, since the regressors and the residual are read from the record there.
    RefreshCoefficientTerms(r, fit);
    ComputeResiduals(r);
    std::vector<double> row(static_cast<std::size_t>(k + 1));
    for (std::int32_t t = first; t <= last; ++t) {
        bool present = true;
        for (std::int32_t j = 0; j < linear; ++j) {
            const double x = Regressor(r, j, t);
            row[static_cast<std::size_t>(j)] = x;
            present = present && !IsMissing(x);
        }
        for (std::int32_t l = 0; l < m; ++l) {
            const double d =
                derivative[static_cast<std::size_t>(l)][static_cast<std::size_t>(t - first)];
            row[static_cast<std::size_t>(linear + l)] = d;
            present = present && !IsMissing(d);
        }
        const double e = Residual(r, t);
        row[static_cast<std::size_t>(k)] = e;
        const double w = Weight(r, t);
        present = present && !IsMissing(e) && !IsMissing(w);
        IncludeDerivativeRow(r, t, row, triangle, w, present, nl.SHOWJAC, sink);
    }
    r.refresh = 0;
}

// The model's functions hold fit, nl and sink by reference, so these must outlive it. Residuals
// re-evaluate the terms just when the refresh flag is set, so code that changes a coefficient has
// to set that flag.
marquardt_model CoefficientTermsModel(const coefficient_terms_type& fit,
                                      const nonlinear_settings& nl, notice_sink& sink) {
    marquardt_model model;
    model.expression = true;
    model.residuals = [&fit](equation_work_record& r) {
        if (r.refresh != 0) RefreshCoefficientTerms(r, fit);
        ComputeResiduals(r);
    };
    model.fold_rows = [&fit, &nl, &sink](equation_work_record& r, std::vector<double>& triangle) {
        CoefficientTermRows(r, fit, triangle, nl, sink);
    };
    return model;
}

double MeanNumericDerivative(equation_work_record& r, const coefficient_terms_type& fit,
                             std::int32_t l, const nonlinear_settings& nl) {
    const std::int32_t first = r.first_period;
    const std::int32_t last = r.last_period - r.retain;
    // These early returns come before anything is moved, so the record is left as it was.
    if (l < 0 || l >= static_cast<std::int32_t>(fit.coefficients.size()) || last < first) return NA;
    double& b = r.coefficients.v[static_cast<std::size_t>(fit.first + l)];
    const double keep = b;
    if (IsMissing(keep)) return NA;
    RefreshCoefficientTerms(r, fit);
    // Base and moved residuals both come from StructuralResiduals, so that their difference
    // reflects the coefficient alone.
    StructuralResiduals(r);
    std::vector<double> base(static_cast<std::size_t>(last - first + 1));
    for (std::int32_t t = first; t <= last; ++t)
        base[static_cast<std::size_t>(t - first)] = Residual(r, t);
    const double step = DifferenceStep(keep, nl);
    b = keep + step;
    RefreshCoefficientTerms(r, fit);
    StructuralResiduals(r);
    double sum = 0.0;
    std::int32_t present = 0;
    for (std::int32_t t = first; t <= last; ++t) {
        const double u = Residual(r, t);
        const double u0 = base[static_cast<std::size_t>(t - first)];
        // A period missing on either side leaves both the sum and the count: derivatives of 2,
        // missing and 4 average to 3.
        if (IsMissing(u) || IsMissing(u0)) continue;
        sum += -(u - u0) / step;
        ++present;
    }
    b = keep;
    // The record is left with the residuals of ComputeResiduals, not the structural ones used for
    // the differences.
    RefreshCoefficientTerms(r, fit);
    ComputeResiduals(r);
    return present > 0 ? sum / present : NA;
}

void ScaledNumericDerivative(equation_work_record& r, const coefficient_terms_type& fit,
                             std::int32_t l, const nonlinear_settings& nl, double lhs_mean,
                             double& mean, double& elasticity) {
    mean = MeanNumericDerivative(r, fit, l, nl);
    // The range of l is tested again because MeanNumericDerivative answers a bad index with NA,
    // while reading the vector there would go out of bounds. The mean comes first and has put the
    // coefficient back, so b is the unmoved value. With b = 2, a mean of 3 and lhs_mean 12 the
    // elasticity is 0.5.
    const double b = l >= 0 && l < static_cast<std::int32_t>(fit.coefficients.size())
                         ? r.coefficients.v[static_cast<std::size_t>(fit.first + l)]
                         : NA;
    elasticity = IsMissing(mean) || IsMissing(b) || IsMissing(lhs_mean) || lhs_mean == 0.0
                     ? NA
                     : b * mean / lhs_mean;
}

// The residuals function must run before fold_rows at any new coefficients, because the rows take
// their base from the stored residuals. No refresh flag is tested, as ExpressionResiduals writes
// the coefficients on each call. The captured references must outlive the model.
marquardt_model ExpressionFitModel(const expression_fit_type& fit, const nonlinear_settings& nl,
                                   notice_sink& sink) {
    marquardt_model model;
    model.expression = true;
    model.residuals = [&fit](equation_work_record& r) { ExpressionResiduals(r, fit); };
    model.fold_rows = [&fit, &nl, &sink](equation_work_record& r, std::vector<double>& triangle) {
        ExpressionJacobianRows(r, fit, triangle, nl, sink);
    };
    return model;
}

}  // namespace quorin
