// The trading-day regression of the monthly program: the type of each month by its length
// and the weekday of its first day, the exclusion of extreme irregulars, and the least
// squares estimate of the seven daily weights with its analysis of variance. Pure numerics:
// arrays are 1-based by period position (1 = January of the first year); nothing prints.
#pragma once

#include <array>
#include <vector>

namespace quorin::seasonal {

// Month types: 1..7 a 30-day month beginning on weekday d = type (1 Monday .. 7 Sunday),
// 8..14 a 31-day month beginning on d = type - 7, 15 a 28-day February, 16..22 a 29-day
// February beginning on d = type - 15. An excluded month carries its type + 22.
inline constexpr int kMonthTypes = 22;

// The types of positions start..last (0 elsewhere); firstYear is the four-digit year of
// position 1.
std::vector<int> MonthTypes(int firstYear, int start, int last);

// The irregular of each excluded month over start..last, kBlankCell elsewhere.
using ExcludedIrregulars = std::vector<double>;

// Part B's exclusion: two passes against the mean irregular of each type 1..15 (leap
// Februaries against the centre: 100, or 0 additive); the limit is sigmaLimit times the
// root mean square deviation of the months of types 1..15 still in. A type without months
// has no mean and tests none.
void ExcludeAgainstTypeMeans(std::vector<int>& types, const std::vector<double>& irregular,
                             int start, int last, double sigmaLimit, double centre,
                             ExcludedIrregulars& excluded);

// Part C's exclusion: part B's exclusions undone, then two passes against the trading-day
// factors of part B.
void ExcludeAgainstFactors(std::vector<int>& types, const std::vector<double>& irregular,
                           const std::vector<double>& factors, int start, int last,
                           double sigmaLimit, ExcludedIrregulars& excluded);

enum class TradingDayFailure { None, ZeroPivot, TooFewMonths };

struct TradingDayRegressionResult {
    TradingDayFailure failure = TradingDayFailure::None;
    std::array<double, 7> coefficients{};    // b1..b7, Monday to Sunday; b7 = -(b1+..+b6)
    std::array<double, 7> standardErrors{};  // of b1..b7
    std::array<double, 36> inverse{};        // of the 6 x 6 cross products, row by row
    double regressionSquares = 0;
    double errorSquares = 0;
    double totalSquares = 0;
    double errorMeanSquare = 0;
    double f = 0;
    double probability = 100;  // per cent
    int months = 0;            // n
    bool significant = false;  // probability below 1 per cent
    // Standard errors of the factors of 31-, 30- and 29-day months, per cent.
    double factorError31 = 0, factorError30 = 0, factorError29 = 0;
};

struct TradingDayRegressionSettings {
    bool additive = false;
    bool priorWeights = false;  // prior kind 2 or 4
    int lengthTable = 0;        // 0, or 4 with the length of month adjusted
    std::array<double, 7> priorDailyWeights{1, 1, 1, 1, 1, 1, 1};
};

// Regresses the irregular of the months start..last that are not excluded on their extra
// days. A zero pivot or fewer than seven months give no estimate (failure set, weights 0).
TradingDayRegressionResult FitTradingDayRegression(const std::vector<int>& types,
                                                   const std::vector<double>& irregular, int start,
                                                   int last,
                                                   const TradingDayRegressionSettings& settings);

}  // namespace quorin::seasonal
