// The fit of an equation whose only right-hand term is an expression with coefficients
// inside it, elements of INCLUDEd matrices: the fitted value is the expression itself (its
// own coefficient held at 1), the residuals are re-evaluated whenever the search moves the
// coefficients, and the derivatives are forward differences.
#pragma once

#include <cstdint>
#include <vector>

#include "estim/equation_record.h"
#include "estim/equation_terms.h"
#include "estim/estimation_notices.h"
#include "estim/fit_options.h"
#include "estim/marquardt_fit.h"
#include "kernel/series_pool.h"

namespace quorin {

struct expr_node_type;

// One coefficient: its matrix's pool record and the element's place.
struct expression_coefficient_type {
    series_type* matrix = nullptr;
    std::int32_t row = 0;
    std::int32_t column = 0;
};

struct expression_fit_type {
    expr_node_type* code = nullptr;  // the expression term
    std::vector<expression_coefficient_type> coefficients;
    std::int32_t first = 0;  // the record's block of expression coefficients, 0-based
};

// The pool records of the elements named, as the term's code reads them; false when one
// is not found there.
bool LocateExpressionCoefficients(expr_node_type* code,
                                  const std::vector<coefficient_element_type>& elements,
                                  std::vector<expression_coefficient_type>& out);

double ReadElement(const expression_coefficient_type& c);
void WriteElement(const expression_coefficient_type& c, double value);

// Writes the record's expression coefficients into their matrix elements and evaluates the
// term into its series (the record's first regressor); clears the refresh flag.
void RefreshTermSeries(equation_work_record& record, const expression_fit_type& fit);
// The residuals y - f over the fit range and the periods retained, their sum of squares over
// the fit range and the periods without one.
void ExpressionResiduals(equation_work_record& record, const expression_fit_type& fit);
// Folds the forward-difference rows (step max(JRATIO |b|, JMIN)) and the residuals;
// MISOBS for a period with a missing place.
void ExpressionJacobianRows(equation_work_record& record, const expression_fit_type& fit,
                            std::vector<double>& triangle, const nonlinear_settings& nl,
                            notice_sink& sink);

// Writes every matrix of names that the terms' expressions read back to its bank, with the
// estimated elements its pool copy holds and its label kept.
void WriteCoefficientMatrices(const std::vector<equation_term_type>& terms,
                              const std::vector<Name16>& names);

marquardt_model ExpressionFitModel(const expression_fit_type& fit, const nonlinear_settings& nl,
                                   notice_sink& sink);

// Expression terms beside other terms: each term's series (a column of the regression at
// each of its lags) is evaluated again whenever the search moves the coefficients inside it,
// and the derivatives of the regression residuals by those coefficients are forward
// differences of whole re-evaluations.
struct coefficient_term_type {
    expr_node_type* code = nullptr;
    series_type* series = nullptr;  // the term's values, read by the record's columns
};
struct coefficient_terms_type {
    std::vector<coefficient_term_type> terms;
    std::vector<expression_coefficient_type> coefficients;
    std::int32_t first = 0;  // the record's block of expression coefficients, 0-based
};

// Writes the record's expression coefficients into their matrix elements and evaluates every
// term into its series over the periods it holds; clears the refresh flag.
void RefreshCoefficientTerms(equation_work_record& record, const coefficient_terms_type& fit);
// The difference step of a coefficient: max(JRATIO |b|, JMIN).
double DifferenceStep(double b, const nonlinear_settings& nl);
// Folds the rows (the linear places the regressors, the expression places the differences of
// the fitted value) and the regression residuals; MISOBS for a period with a missing place.
void CoefficientTermRows(equation_work_record& record, const coefficient_terms_type& fit,
                         std::vector<double>& triangle, const nonlinear_settings& nl,
                         notice_sink& sink);
marquardt_model CoefficientTermsModel(const coefficient_terms_type& fit,
                                      const nonlinear_settings& nl, notice_sink& sink);

// The mean over first .. last - RETAIN of the derivative of the fitted value by expression
// coefficient l (0-based in the block): minus the forward difference of the regression
// residual of each period, over the periods where both residuals are present; NA when none
// is. The coefficient, the terms and the residuals are restored.
double MeanNumericDerivative(equation_work_record& record, const coefficient_terms_type& fit,
                             std::int32_t l, const nonlinear_settings& nl);
// That mean and the elasticity b * mean / lhs_mean (NA when either is missing or lhs_mean
// is 0).
void ScaledNumericDerivative(equation_work_record& record, const coefficient_terms_type& fit,
                             std::int32_t l, const nonlinear_settings& nl, double lhs_mean,
                             double& mean, double& elasticity);

}  // namespace quorin
