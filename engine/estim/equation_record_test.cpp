// The fit methods: each is the number an EQUATION record stores, and that number's display
// text names the method.
#include "estim/equation_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace quorin {
namespace {

// Checks the numbering of the fit methods against the message file: the lines whose key is FM and
// a number are read into a map from number to text, and a table of method, number and text is
// compared with both the enum and that map. If the file cannot be opened the map comes back empty,
// so the test then also stops at its first lookup.
std::map<std::int32_t, std::string> MethodTexts() {
    std::ifstream in(std::string(QUORIN_TEST_DATA_DIR) + "/../../engine/support/messages.txt");
    EXPECT_TRUE(in);
    std::map<std::int32_t, std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        // Only a line that starts with FM and has a tab can be a method text; the tab then stands
        // at position 2 or later, which keeps the length tab - 2 below from going negative.
        if (line.rfind("FM", 0) != 0 || tab == std::string::npos) continue;
        // For a line of FM12, a tab and a text, the tab is at 4, so two characters are taken from
        // position 2: "12".
        const std::string digits = line.substr(2, tab - 2);
        // Other keys may start with the same two letters. Requiring at least one character, and
        // digits only, keeps them out of the map and keeps std::stoi from throwing on text that is
        // no number.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        // The text runs from after the tab to the end of the line. If a number occurs twice the
        // later line wins, and leading zeros make no difference to the key.
        texts[std::stoi(digits)] = line.substr(tab + 1);
    }
    return texts;
}

// The numbers are written out here rather than taken from the enum, because equation records
// already stored hold them: inserting or reordering an enumerator must fail the test. A new method
// has to be added to this table by hand, since nothing here walks the enum. Two methods may share
// one text, as 5 and 7 do, so a text does not identify its method. The table has no entry for 42
// or 49, which no method uses.
TEST(FitMethods, EachMethodIsTheStoredNumberOfItsText) {
    const struct {
        FitMethod method;
        std::int32_t code;
        const char* text;
    } cases[] = {
        {FitMethod::Specified, 0, "Specified, not fitted"},
        {FitMethod::Identity, 1, "Identity"},
        {FitMethod::Fitted, 2, "Fitted"},
        {FitMethod::Imposed, 3, "Imposed coefficients"},
        {FitMethod::LeastSquares, 4, "Least squares"},
        {FitMethod::SystemTwoStage, 5, "Two-stage least squares"},
        {FitMethod::ThreeStage, 6, "Three-stage least squares"},
        {FitMethod::TwoStage, 7, "Two-stage least squares"},
        {FitMethod::RestrictedLeastSquares, 8, "Restricted least squares"},
        {FitMethod::RestrictedTwoStage, 9, "Restricted two-stage least squares"},
        {FitMethod::Marquardt, 10, "Marquardt nonlinear least squares"},
        {FitMethod::NoCoefficients, 11, "No coefficients"},
        {FitMethod::CochraneOrcutt, 12, "Cochrane-Orcutt"},
        {FitMethod::Grid, 13, "Grid search"},
        {FitMethod::GridMarquardt, 14, "Grid search with Marquardt"},
        {FitMethod::GridCochraneOrcutt, 15, "Grid search with Cochrane-Orcutt"},
        {FitMethod::GridTransformed, 16, "Grid search with least squares on AR-transformed data"},
        {FitMethod::GridAllLags, 17, "Grid search, all lags on the grid"},
        {FitMethod::GridStartValues, 18, "Grid search with start values"},
        {FitMethod::RestrictedCochraneOrcutt, 19, "Restricted Cochrane-Orcutt"},
        {FitMethod::RestrictedGridTransformed, 20,
         "Restricted grid search with least squares on AR-transformed data"},
        {FitMethod::PooledLeastSquares, 21, "Pooled least squares"},
        {FitMethod::PooledCrossSection, 22, "Pooled cross-section"},
        {FitMethod::AutomaticArima, 23, "Automatic ARIMA"},
        {FitMethod::Var, 24, "Vector autoregression"},
        {FitMethod::BayesianVar, 25, "Bayesian vector autoregression"},
        {FitMethod::SeeminglyUnrelated, 26, "Seemingly unrelated regressions"},
        {FitMethod::PraisWinsten, 27, "Cochrane-Orcutt with the Prais-Winsten first observation"},
        {FitMethod::GridPraisWinsten, 28, "Grid search with Cochrane-Orcutt and Prais-Winsten"},
        {FitMethod::RestrictedPraisWinsten, 29, "Restricted Cochrane-Orcutt with Prais-Winsten"},
        {FitMethod::PooledAutoregressive, 30, "Pooled least squares with autoregression"},
        {FitMethod::PooledPraisWinsten, 31,
         "Pooled least squares with first-order autoregression and Prais-Winsten"},
        {FitMethod::Ridge, 32, "Ridge regression"},
        {FitMethod::RidgeTwoStage, 33, "Ridge regression with instruments"},
        {FitMethod::RidgeCochraneOrcutt, 34, "Cochrane-Orcutt with ridge"},
        {FitMethod::RidgePraisWinsten, 35, "Cochrane-Orcutt with ridge and Prais-Winsten"},
        {FitMethod::GridRidgeTransformed, 36, "Grid search with ridge on AR-transformed data"},
        {FitMethod::Prior, 37, "Least squares with priors"},
        {FitMethod::PriorTwoStage, 38, "Least squares with priors and instruments"},
        {FitMethod::PriorCochraneOrcutt, 39, "Cochrane-Orcutt with priors"},
        {FitMethod::PriorPraisWinsten, 40, "Cochrane-Orcutt with priors and Prais-Winsten"},
        {FitMethod::GridPriorTransformed, 41, "Grid search with priors on AR-transformed data"},
        {FitMethod::PooledCrossSectionAutoregressive, 43,
         "Pooled cross-section with autoregression"},
        {FitMethod::PooledCrossSectionPraisWinsten, 44,
         "Pooled cross-section with first-order autoregression and Prais-Winsten"},
        {FitMethod::GridTransformedPraisWinsten, 45,
         "Grid search on AR-transformed data with Prais-Winsten"},
        {FitMethod::GridRidgeTransformedPraisWinsten, 46,
         "Grid search with ridge on AR-transformed data with Prais-Winsten"},
        {FitMethod::GridRidgeCochraneOrcutt, 47, "Grid search with ridge and Cochrane-Orcutt"},
        {FitMethod::GridRidgeCochraneOrcuttPraisWinsten, 48,
         "Grid search with ridge, Cochrane-Orcutt and Prais-Winsten"},
        {FitMethod::GridPriorTransformedPraisWinsten, 50,
         "Grid search with priors on AR-transformed data with Prais-Winsten"},
    };
    // The file is read once for the whole table. Numbers found in it that the table does not list
    // go unnoticed.
    const std::map<std::int32_t, std::string> texts = MethodTexts();
    for (const auto& c : cases) {
        EXPECT_EQ(FitCode(c.method), c.code) << c.text;
        // The conversion back is a plain cast that accepts any number, so this confirms the round
        // trip for the listed codes and not that an unlisted code is rejected.
        EXPECT_EQ(FitMethodOf(c.code), c.method) << c.text;
        const auto text = texts.find(c.code);
        // This must be an ASSERT: the next line dereferences the iterator, which is not allowed at
        // the end of the map. A missing text therefore ends the test at once, while a wrong number
        // or wording is reported and the loop goes on.
        ASSERT_NE(text, texts.end()) << c.code;
        EXPECT_EQ(text->second, c.text) << c.code;
    }
}

}  // namespace
}  // namespace quorin
