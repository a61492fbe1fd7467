// The equation display as golden pictures: fitted equations laid down by the test (until the
// fit writes them), each showing an edge of the picture.
#include "estim/equation_display.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "estim/text_plot.h"
#include "kernel/dates.h"
#include "kernel/expression_test_util.h"
#include "kernel/keywords.h"

namespace quorin {
namespace {

class EquationDisplayTest : public fixture::ExpressionTest {
  protected:
    void SetUp() override {
        ExpressionTest::SetUp();
        InitTextPlot();
        Output.settings.DOTS = true;
        Output.settings.NA = MakeName16("NA");
        SetFrequency(100);
        settings_ = DefaultEquationSettings();
        statistics_.first_period = 90;  // 1990
        statistics_.last_period = 109;
        statistics_.ssr = 12.5;
        statistics_.std_error = 0.85;
        statistics_.lhs_mean = 100.25;
        statistics_.residual_mean = 0.0;
        statistics_.r2 = 0.9876;
        statistics_.adjusted_r2 = 0.9812;
        statistics_.f = 321.5;
        statistics_.f_numerator_df = 2;
        statistics_.f_denominator_df = 17;
        statistics_.dw1 = 1.95;
        statistics_.dws = 2.05;
    }

    static equation_term_type Term(const char* name, std::initializer_list<int> lags) {
        equation_term_type term;
        term.plain_name = 1;
        term.name = MakeName16(name);
        for (int lag : lags)
            SetLag(term.lags, lag, true);
        return term;
    }
    static equation_term_type Expression(const char* text, std::initializer_list<int> lags) {
        equation_term_type term;
        term.text = text;
        for (int lag : lags)
            SetLag(term.lags, lag, true);
        return term;
    }

    // The picture of the report as printed.
    std::string Picture(fit_report_type& r) {
        r.settings = &settings_;
        r.statistics = &statistics_;
        r.date = (2026 - 1980) * 512 + 12 * 32 + 14;
        r.coefficients = coefficients_;
        r.t_values = t_values_;
        r.terms = terms_;
        screen.clear();
        PrintFitReport(r);
        return screen.str();
    }

    equation_settings_block settings_;
    fit_statistics_type statistics_;
    std::vector<double> coefficients_;
    std::vector<double> t_values_;
    std::vector<equation_term_type> terms_;
};

// However many items come before it, a label that wraps (on the last row of a page too)
// carries on with the items after it on their own line: no run of empty rows opens in the
// picture where rows were left behind, and no item writes over the wrapped label.
TEST_F(EquationDisplayTest, ALabelWrappedAtThePageEndKeepsTheItemsTogether) {
    for (int shift = 0; shift < 6; ++shift)
        for (int n = 1; n <= 30; ++n) {
            SCOPED_TRACE(std::to_string(shift) + " " + std::to_string(n));
            // The heading takes 0 to 5 more rows: missing observations, a caption of lines.
            statistics_.missing = shift % 2 == 0 ? 0 : 2;
            const char* captions[] = {"", "", "one\\two", "one\\two", "a\\b\\c\\d", "a\\b\\c\\d"};
            terms_ = {Term("Y", {})};
            static const char* names[] = {"A", "B", "C", "D", "E", "F",  "G",  "H",  "I",  "J",
                                          "K", "L", "M", "N", "O", "P",  "Q",  "R",  "S",  "T",
                                          "U", "V", "W", "X", "Z", "AA", "AB", "AC", "AD", "AE"};
            for (int i = 0; i < n; ++i)
                terms_.push_back(Term(names[i], {0}));
            terms_.push_back(
                Expression("LOG(CONSUMPTION_OF_HOUSEHOLDS)+LOG(PRICE_INDEX_OF_GOODS)*"
                           "LOG(WEALTH_OF_HOUSEHOLDS)",
                           {0}));
            coefficients_.assign(static_cast<std::size_t>(n + 2), 0.5);
            t_values_.assign(coefficients_.size(), 2.0);
            fit_report_type r;
            r.fit_status = FitMethod::LeastSquares;
            r.constant = true;
            r.caption = captions[shift];
            const std::string shown = Picture(r);
            std::istringstream lines(shown);
            int empty = 0;
            int longest = 0;
            for (std::string line; std::getline(lines, line);) {
                empty = line.empty() ? empty + 1 : 0;
                longest = std::max(longest, empty);
            }
            EXPECT_LE(longest, 2) << shown;
            // The item after the wrapped label writes over neither of its lines.
            EXPECT_NE(shown.find("log(consumption_of_households)+log(price_index_of_goods)*"),
                      std::string::npos)
                << shown;
            EXPECT_NE(shown.find("  log(wealth_of_households)\n"), std::string::npos) << shown;
        }
}

TEST_F(EquationDisplayTest, Pictures) {
    std::ostringstream all;
    {
        // A constant only.
        terms_ = {Term("GDP", {})};
        coefficients_ = {100.25};
        t_values_ = {55.5};
        fit_report_type r;
        r.fit_status = FitMethod::LeastSquares;
        r.constant = true;
        r.caption = "The mean of output";
        all << "== constant only\n" << Picture(r);
    }
    {
        // A negative first coefficient, a lagged dependent variable and ACCURACY 6.
        terms_ = {Term("CONS", {1}), Term("INCOME", {0, 1}), Term("RATE", {0})};
        coefficients_ = {-0.1234567, 0.75, 0.125, -2.5, 10.0};
        t_values_ = {1.5, 12.25, 2.0, 3.5, 4.75};
        fit_report_type r;
        r.fit_status = FitMethod::LeastSquares;
        r.constant = true;
        r.decimals = 6;
        statistics_.missing = 2;
        statistics_.residual_mean = 0.5;
        statistics_.percent_rmse = 1.25;
        settings_.durbin_h = 0.35;
        all << "== negative first coefficient, missing observations, Durbin h\n" << Picture(r);
        statistics_.missing = 0;
        statistics_.residual_mean = 0.0;
        settings_ = DefaultEquationSettings();
    }
    {
        // A long expression wraps after its last operator.
        terms_ = {Term("Y", {}),
                  Expression("LOG(CONSUMPTION_OF_HOUSEHOLDS)+LOG(PRICE_INDEX_OF_GOODS)*"
                             "LOG(WEALTH_OF_HOUSEHOLDS)",
                             {0})};
        coefficients_ = {0.5};
        t_values_ = {3.0};
        fit_report_type r;
        r.fit_status = FitMethod::RestrictedLeastSquares;
        all << "== a long expression\n" << Picture(r);
    }
    {
        // Monthly seasonal dummies, AR and MA processes and a normalization.
        SetFrequency(300);
        statistics_.first_period = 90 * 12;
        statistics_.last_period = 90 * 12 + 35;
        terms_ = {Term("SALES", {}), Term("PRICE", {0})};
        coefficients_.assign(1 + 1 + 11 + 2 + 1, 0.0);
        t_values_.assign(coefficients_.size(), 0.0);
        for (std::size_t i = 0; i < coefficients_.size(); ++i) {
            coefficients_[i] = 0.1 * static_cast<double>(i + 1);
            t_values_[i] = static_cast<double>(i + 1);
        }
        fit_report_type r;
        r.fit_status = FitMethod::Marquardt;
        r.constant = true;
        r.seasonal = true;
        r.decimals = 4;
        SetLag(r.ar_lags, 1, true);
        SetLag(r.ar_lags, 12, true);
        SetLag(r.ma_lags, 1, true);
        r.normalization = "EXP(SALES)";
        r.lhs_name = MakeName16("LEVEL");
        all << "== monthly seasonals, AR and MA, normalization\n" << Picture(r);
    }
    {
        // Quarterly, a polynomial lag, specified only.
        SetFrequency(200);
        statistics_.first_period = 90 * 4;
        statistics_.last_period = 90 * 4 + 19;
        equation_term_type pdl = Term("X", {0, 1, 2, 3, 4});
        pdl.pdl.flag = 1;
        pdl.pdl.degree = 2;
        pdl.pdl.from = 0;
        pdl.pdl.to = 4;
        pdl.pdl.far_end = 1;
        terms_ = {Term("Y", {}), pdl};
        coefficients_ = {0.1, 0.2, 0.3, 0.2, 0.1};
        t_values_ = {1, 2, 3, 2, 1};
        fit_report_type r;
        r.fit_status = FitMethod::RestrictedLeastSquares;
        all << "== quarterly polynomial lag\n" << Picture(r);
    }
    {
        // A parameter inside an expression, and more items than a page holds.
        SetFrequency(100);
        statistics_.first_period = 90;
        statistics_.last_period = 109;
        terms_ = {Term("Y", {})};
        for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"})
            terms_.push_back(Term(name, {0, 1, 2, 3}));
        terms_.push_back(Expression("X**C:P[1,1]", {0}));
        coefficients_.assign(34, 0.0);
        t_values_.assign(34, 0.0);
        for (std::size_t i = 0; i < coefficients_.size(); ++i) {
            coefficients_[i] = -0.5 + 0.05 * static_cast<double>(i);
            t_values_[i] = 1.0 + static_cast<double>(i);
        }
        const std::vector<std::string> texts = {"", "", "", "C:P[1,1]\\"};
        fit_report_type r;
        r.fit_status = FitMethod::Marquardt;
        r.parameters = 1;
        r.texts = texts;
        all << "== a nonlinear parameter over two pages\n" << Picture(r);
    }
    {
        // A polynomial lag with an end-point weight, a sum constraint and a sum weight.
        equation_term_type pdl = Term("X", {0, 1, 2, 3});
        pdl.pdl.flag = 1;
        pdl.pdl.degree = 2;
        pdl.pdl.from = 0;
        pdl.pdl.to = 3;
        pdl.pdl.near_end = 1;
        pdl.pdl.far_end = 1;
        pdl.pdl.weight = 0.5;
        pdl.pdl.sum = 1.25;
        pdl.pdl.weight_again = 2.0;
        equation_term_type exact = Term("Z", {0, 1, 2});
        exact.pdl.flag = 1;
        exact.pdl.degree = 1;
        exact.pdl.from = 0;
        exact.pdl.to = 2;
        exact.pdl.sum = -1.0;
        terms_ = {Term("Y", {}), pdl, exact};
        coefficients_ = {0.1, 0.2, 0.3, 0.2, -0.5, -0.3, -0.2};
        t_values_ = {1, 2, 3, 2, 5, 3, 2};
        fit_report_type r;
        r.fit_status = FitMethod::RestrictedLeastSquares;
        r.decimals = 3;
        all << "== polynomial lags with weights and sums\n" << Picture(r);
    }
    {
        // A system record of two blocks: the income coefficient and the constant vary by
        // block, the price coefficient and AR(1) are shared. The sample spans both blocks.
        terms_ = {Term("CONS", {}), Term("INCOME", {0}), Term("PRICE", {0})};
        // Shared layout: income, price, constant, AR 1. Pooled vector: income of each block,
        // price, constant of each block, AR 1.
        coefficients_ = {0.8, 0.7, -0.25, 10.0, 12.5, 0.4};
        t_values_ = {8.0, 7.0, 2.5, 3.0, 3.5, 4.0};
        fit_system_record system;
        fit_system_block north;
        north.name = "NORTH";
        north.first_period = 90;
        north.last_period = 109;
        north.coefficient_index = {0, 2, 3, 5};
        fit_system_block south = north;
        south.name = "SOUTH";
        south.first_period = 85;
        south.last_period = 104;
        south.coefficient_index = {1, 2, 4, 5};
        system.blocks = {north, south};
        system.items.resize(7);
        system.items[1].varies = true;                  // INCOME
        system.items[3].name = MakeName16("CONSTANT");  // the constant, by its name
        fit_report_type r;
        r.fit_status = FitMethod::LeastSquares;
        r.constant = true;
        r.decimals = 3;
        SetLag(r.ar_lags, 1, true);
        r.system = &system;
        all << "== a system record of two blocks\n" << Picture(r);
    }
    const std::string golden =
        std::string(QUORIN_TEST_DATA_DIR) + "/../../engine/estim/testdata/equation_display.txt";
    if (std::getenv("QUORIN_BLESS") != nullptr) {
        std::ofstream(golden) << all.str();
    }
    std::ifstream in(golden);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(all.str(), expected.str());
}

}  // namespace
}  // namespace quorin
