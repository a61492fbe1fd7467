// The sections of the regression report as golden text, from a fit laid down by the test:
// the summary with a term of three lags and missing t-values, the residual listing in pages
// of 20 with its pauses, the covariance matrix at WIDTH 10 and the lag distributions with
// their bars, a sum constraint and a flat distribution that gets no bars.
#include "estim/show_sections.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/dates.h"
#include "kernel/keywords.h"
#include "kernel/number_text.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/settings.h"
#include "kernel/word_tables.h"

namespace quorin {
namespace {

int Pauses = 0;
void CountPause() {
    ++Pauses;
}

equation_term_type Term(const char* name, std::initializer_list<int> lags) {
    equation_term_type term;
    term.plain_name = 1;
    term.name = MakeName16(name);
    for (int lag : lags)
        SetLag(term.lags, lag, true);
    if (lags.size() > 0) {
        term.first_lag = *lags.begin();
        term.last_lag = *(lags.end() - 1);
    }
    return term;
}

std::vector<std::string> Lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class ShowSections : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::StartKernelUnits();
        fixture::ReadyForCommand();
        SetFrequency(200);  // quarterly: seasonals 2..4
        saved_words_ = WordTables.frequency_words;
        saved_names_ = WordTables.frequency_names;
        PinFrequencyWords();
        Output.settings.WIDTH = 10;
        Output.settings.PLACES = 2;
        Output.settings.NA = MakeName16("NA");
        Pauses = 0;
        // Y = X (three lags) + Z + a constant + seasonals, AR(1) and MA(2); 1990Q1 .. 2001Q1.
        w_.terms = {Term("Y", {}), Term("X", {0, 1, 2}), Term("Z", {0})};
        w_.constant = true;
        w_.seasonal = true;
        SetLag(w_.ar_lags, 1, true);
        SetLag(w_.ma_lags, 2, true);
        const double b[] = {0.5, 0.25, 0.125, -2.0, 10.0, 1.5, -0.5, 0.25, 0.6, 0.3};
        const double t[] = {5.0, 2.5, 1.25, NA, 20.0, 3.0, 1.0, 0.5, NA, 2.0};
        for (std::size_t i = 0; i < 10; ++i) {
            w_.coefficients[i] = b[i];
            w_.t_values[i] = t[i];
        }
        fit_statistics_type& s = w_.statistics;
        s.first_period = 360;  // 1990Q1
        s.last_period = 404;
        s.ssr = 12.5;
        s.std_error = 0.5625;
        s.lhs_mean = 150.0;
        s.residual_mean = 0.0125;
        s.r2 = 0.98765;
        s.adjusted_r2 = 0.98432;
        s.f = 296.25;
        s.f_numerator_df = 9;
        s.f_denominator_df = 35;
        s.dw1 = 1.87654;
        s.dws = 2.12345;
        s.percent_rmse = 0.375;
        fit_.equation = &w_;
        fit_.first = 360;
        fit_.last = 404;
        fit_.data_first = 358;
        fit_.terms.assign(3, {});
        for (int p = 358; p <= 404; ++p) {
            fit_.terms[0].push_back(100.0 + p - 358);
            fit_.terms[1].push_back(20.0 + 0.5 * (p - 358));
            fit_.terms[2].push_back(p == 380 ? NA : 4.0);
        }
        for (int p = 360; p <= 404; ++p) {
            fit_.actual.push_back(p == 370 ? NA : 100.0 + p - 358);
            fit_.residuals.push_back(0.25 * ((p * 7) % 5 - 2));
        }
        // The covariance of ten coefficients: element (i, j) = (i + 1) / 100 + (j + 1) / 1000.
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j <= i; ++j)
                fit_.covariance.push_back((i + 1) / 100.0 + (j + 1) / 1000.0);
    }

    void TearDown() override {
        WordTables.frequency_words = saved_words_;
        WordTables.frequency_names = saved_names_;
    }

    // Periods are written with the letter of the frequency's word and the sample line names
    // the frequency: both tables are the test's own, not whatever an earlier session in the
    // same process installed.
    void PinFrequencyWords() {
        names_.fill(MakeName16(""));
        names_[FreqQUARTERLY] = MakeName16("QUARTERLY");
        WordTables.frequency_words = names_;
        WordTables.frequency_names = names_;
    }

    std::string RenderSections();

    fixture::ScreenCapture screen_;
    std::array<Name16, 16> names_{};
    std::span<const Name16> saved_words_;
    std::span<const Name16> saved_names_;
    equation_workspace_type w_;
    shown_fit_type fit_;
};

std::string ShowSections::RenderSections() {
    std::ostringstream all;
    screen_.clear();
    PrintRegressionSummary(fit_);
    all << "== summary\n" << screen_.str();
    screen_.clear();
    PrintResidualListing(fit_, CountPause);
    all << "== residuals\n" << screen_.str();
    screen_.clear();
    PrintCovarianceMatrix(fit_, CountPause);
    all << "== covariance at WIDTH 10\n" << screen_.str();
    {
        // W with six lags, a polynomial lag with a sum constraint, and a distribution of zeros
        // with no spread (range 0: no bars).
        w_.terms = {Term("Y", {}), Term("W", {0, 1, 2, 3, 4, 5}), Term("V", {0, 1, 2, 3, 4}),
                    Term("F", {1, 2, 3, 4, 5})};
        equation_term_type& v = w_.terms[2];
        v.pdl.flag = 1;
        v.pdl.degree = 2;
        v.pdl.from = 0;
        v.pdl.to = 4;
        v.pdl.near_end = 1;
        v.pdl.sum = 1.0;
        w_.constant = false;
        w_.seasonal = false;
        w_.ar_lags = {};
        w_.ma_lags = {};
        const double b[] = {0.3, 0.25, 0.2, 0.15, 0.1, 0.05, 0.1, 0.3,
                            0.2, 0.3,  0.1, 0.0,  0.0, 0.0,  0.0, 0.0};
        const double t[] = {3.0, 2.5, 2.0, 1.5, 1.0, 0.5, 1.0, 3.0,
                            2.0, 3.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
        for (std::size_t i = 0; i < 16; ++i) {
            w_.coefficients[i] = b[i];
            w_.t_values[i] = t[i];
        }
        fit_.covariance.clear();
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j <= i; ++j)
                fit_.covariance.push_back(i == j ? 0.01 : 0.001);
        screen_.clear();
        PrintLagDistributions(fit_, CountPause);
        all << "== lag distributions\n" << screen_.str();
    }
    return all.str();
}

void ExpectGolden(const std::string& text) {
    const std::string golden =
        std::string(QUORIN_TEST_DATA_DIR) + "/../../engine/estim/testdata/show_sections.txt";
    if (std::getenv("QUORIN_BLESS") != nullptr) std::ofstream(golden) << text;
    std::ifstream in(golden);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text, expected.str());
}

TEST_F(ShowSections, SectionsGolden) {
    ExpectGolden(RenderSections());
}

// A session earlier in the same process leaves the language's frequency names installed;
// the sections must read the same.
TEST_F(ShowSections, SectionsGoldenAfterASessionLeftItsWords) {
    const auto saved = Keywords.frequency_names;
    Keywords.frequency_names.fill(MakeName16("LEFTOVER"));
    InstallWordTables();
    PinFrequencyWords();
    ExpectGolden(RenderSections());
    Keywords.frequency_names = saved;
    InstallWordTables();
}

TEST_F(ShowSections, TheSummaryRowsFollowTheirRules) {
    screen_.clear();
    PrintRegressionSummary(fit_);
    const std::vector<std::string> lines = Lines(screen_.str());
    auto find = [&](const std::string& start) {
        for (const std::string& line : lines)
            if (line.rfind(start, 0) == 0) return line;
        return std::string();
    };
    // Three lags: the total, then 12 blanks for the T-value and 5 for the P-value.
    const std::string x = find("X    ");
    // label 18, then " " and 12 places for the total and the T-value, " " and 5 for the
    // P-value, " " and 12 for the mean and for the elasticity.
    ASSERT_EQ(x.size(), 76u) << x;
    EXPECT_EQ(x.substr(32, 12), std::string(12, ' '));
    EXPECT_EQ(x.substr(45, 5), std::string(5, ' '));
    // The mean of X over 1990Q1 - 2 .. 2001Q1 - 0 and its elasticity.
    const double mean = 20.0 + 0.5 * (404 - 358) / 2.0;
    std::string text;
    bool ok = false;
    FormatRealExponent(12, text, ok, mean);
    EXPECT_EQ(x.substr(51, 12), text);
    // A missing t-value prints NA in the AR row; MA coefficients are shown with their sign
    // turned.
    EXPECT_NE(find("RHO    1").find("          NA"), std::string::npos);
    EXPECT_NE(find("THETA  2 (- MA_2)").find("-0.3000E+00"), std::string::npos);
    // Quarterly D.W.(s) names its four periods; the seasonals are numbered 2 to 4.
    EXPECT_NE(find("D.W.( 1)").find("D.W.( 4) "), std::string::npos);
    EXPECT_FALSE(find("Seasonal  4").empty());
    EXPECT_TRUE(find("Seasonal  5").empty());
}

TEST_F(ShowSections, ResidualsComeInPagesOfTwentyWithAPauseBetween) {
    screen_.clear();
    PrintResidualListing(fit_, CountPause);
    const std::vector<std::string> lines = Lines(screen_.str());
    int rows = 0;
    std::vector<int> pages;
    for (const std::string& line : lines) {
        if (line.find("   Actual") != std::string::npos) pages.push_back(0);
        if (line.find(" : ") != std::string::npos) ++pages.back();
        rows += line.find(" : ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(pages, (std::vector<int>{20, 20, 5}));
    EXPECT_EQ(rows, 45);
    EXPECT_EQ(Pauses, 2);
    int missing = 0;
    for (const std::string& line : lines)
        missing += line.find("Observation missing") != std::string::npos ? 1 : 0;
    EXPECT_EQ(missing, 1);
}

TEST_F(ShowSections, CovarianceLinesHoldSevenValuesAtWidthTen) {
    screen_.clear();
    PrintCovarianceMatrix(fit_, CountPause);
    const std::vector<std::string> lines = Lines(screen_.str());
    std::size_t row10 = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("10  ", 0) == 0) row10 = i;
    ASSERT_GT(row10, 0u);
    EXPECT_EQ(lines[row10].size(), 4u + 7u * 10u);
    EXPECT_EQ(lines[row10 + 1].size(), 4u + 3u * 10u);
    EXPECT_EQ(lines[row10 + 1].substr(0, 4), "    ");
}

// Every AR and MA row keeps the 19 places of its label whatever the width of its lag, so
// that its value stands under the constant's.
TEST_F(ShowSections, ArmaRowLabelsKeepTheirPlacesForTwoDigitLags) {
    w_.ar_lags = {};
    w_.ma_lags = {};
    SetLag(w_.ar_lags, 1, true);
    SetLag(w_.ar_lags, 12, true);
    SetLag(w_.ma_lags, 2, true);
    SetLag(w_.ma_lags, 11, true);
    screen_.clear();
    PrintRegressionSummary(fit_);
    const std::vector<std::string> lines = Lines(screen_.str());
    const struct {
        const char* label;
    } cases[] = {{"Constant           "}, {"Seasonal  2        "}, {"RHO    1           "},
                 {"RHO   12           "}, {"THETA  2 (- MA_2)  "}, {"THETA 11 (- MA_11) "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string row;
        for (const std::string& line : lines)
            if (line.rfind(c.label, 0) == 0) row = line;
        ASSERT_FALSE(row.empty());
        // label, 12 places for the coefficient, " ", 12 for the T-value, " ", 5 for the P-value
        EXPECT_EQ(row.size(), 19u + 12u + 1u + 12u + 1u + 5u) << row;
        EXPECT_NE(row[19 + 11], ' ') << row;
    }
}

// The sum of a lag distribution has a standard error only when the covariance reaches the
// term's last coefficient, and none under a sum constraint.
TEST_F(ShowSections, TheSumOfALagDistributionHasAStandardErrorWhenTheCovarianceReachesIt) {
    w_.terms = {Term("Y", {}), Term("W", {0, 1, 2, 3, 4, 5})};
    w_.constant = false;
    w_.seasonal = false;
    w_.ar_lags = {};
    w_.ma_lags = {};
    const double b[] = {0.3, 0.25, 0.2, 0.15, 0.1, 0.05};
    for (std::size_t i = 0; i < 6; ++i) {
        w_.coefficients[i] = b[i];
        w_.t_values[i] = 3.0;
    }
    // 0.01 on the diagonal, 0.001 off it: the block of six sums to 0.09, a standard error of
    // 0.3 for a sum of 1.05.
    const std::string known = "  Sum     1.05      0.30      3.50";
    const std::string unknown = "  Sum     1.05        NA        NA";
    const std::string constrained = "  Sum       NA        NA        NA";
    const struct {
        const char* name;
        int order;  // of the covariance's triangle
        int cut;    // elements left off its end
        bool sum_constraint;
        const std::string& sum_line;
    } cases[] = {
        {"the triangle of the term", 6, 0, false, known}, {"a larger triangle", 7, 0, false, known},
        {"one element short", 6, 1, false, unknown},      {"no covariance", 0, 0, false, unknown},
        {"a sum constraint", 6, 0, true, constrained},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        equation_term_type& term = w_.terms[1];
        term.pdl = {};
        if (c.sum_constraint) {
            term.pdl.flag = 1;
            term.pdl.degree = 2;
            term.pdl.to = 5;
            term.pdl.sum = 1.05;
        }
        fit_.covariance.clear();
        for (int i = 0; i < c.order; ++i)
            for (int j = 0; j <= i; ++j)
                fit_.covariance.push_back(i == j ? 0.01 : 0.001);
        fit_.covariance.resize(fit_.covariance.size() - static_cast<std::size_t>(c.cut));
        screen_.clear();
        PrintLagDistributions(fit_, nullptr);
        std::string sum;
        for (const std::string& line : Lines(screen_.str()))
            if (line.rfind("  Sum", 0) == 0) sum = line;
        EXPECT_EQ(sum, c.sum_line);
    }
}

}  // namespace
}  // namespace quorin
