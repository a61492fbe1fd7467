/*
 * Turns seven daily weights into a percentage factor for each month and takes a monthly series
 * through its prior adjustments, printing the A tables as it goes. PriorAdjustment works in place
 * on the run's arrays between FirstObs and LastObs: it folds in holiday factors, divides by the
 * monthly factors when PriorKind is above 2 and, unless PriorKind is 3, divides by the trading-day
 * factors. That last division reads PriorAdjustedOriginal, so the array must already hold the
 * series when the monthly step is skipped.
 */
#include "seasonal/prior_adjustment.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <span>

#include "seasonal/spans.h"
#include "seasonal/table_printer.h"

namespace quorin::seasonal {

// With equal weights the default divisors cancel a month's length except in February, where 29 /
// 28.25 * 100 gives 102.65. Table 4 divides every month by 30.4375, so length stays in the factor:
// 31 days give 101.85.
std::array<double, 4> MonthLengthDivisors(int lengthTable) {
    switch (lengthTable) {
        case 4:
            return {30.4375, 30.4375, 30.4375, 30.4375};
        case 8:
            return {29, 30, 31, 28};
        default:
            return {28.25, 30, 31, 28.25};
    }
}

void ComputeTradingDayFactors(std::array<double, 7>& weights, std::vector<double>& factors,
                              int firstYear, int first, int last, int lengthTable, bool additive) {
    // Position 1 is January of a four-digit year.
    assert(firstYear >= 1000 && firstYear <= 9999 && first >= 1);
    namespace chrono = std::chrono;
    double base = 0;
    const std::array<double, 4> divisors = MonthLengthDivisors(lengthTable);
    if (!additive) {
        // Each weekday falls four times in the first 28 days, so weights that sum to 7 contribute
        // 4 * 7 = 28 whatever day the month starts on.
        base = 28;
        double sum = 0;
        for (double w : weights)
            sum += w;
        if (sum > 0) {
            for (double& w : weights)
                w = w * 7 / sum;
        }
    }
    // Rounds down to a January: first = 15 gives 13.
    const int from = (first - 1) / 12 * 12 + 1;
    const int to = std::min(last + 12, static_cast<int>(factors.size()) - 1);
    for (int t = from; t <= to; ++t) {
        // The calendar decides the month's length and the weekdays of its days beyond the
        // 28th, which fall on the weekdays of its first days.
        const chrono::year year{firstYear + (t - 1) / 12};
        const chrono::month month{static_cast<unsigned>((t - 1) % 12 + 1)};
        const auto days =
            static_cast<int>(static_cast<unsigned>((year / month / chrono::last).day()));
        // The ISO encoding runs from 1 for Monday to 7 for Sunday, so weights[0] belongs to
        // Monday.
        unsigned weekday = chrono::weekday{chrono::sys_days{year / month / 1}}.iso_encoding();
        double extra = 0;
        for (int k = 28; k < days; ++k) {
            extra += weights[weekday - 1];
            weekday = weekday % 7 + 1;
        }
        double factor = base + extra;
        if (!additive) {
            const double divisor = days == 29   ? divisors[0]
                                   : days == 30 ? divisors[1]
                                   : days == 31 ? divisors[2]
                                                : divisors[3];
            factor = factor / divisor * 100;
        }
        factors[static_cast<std::size_t>(t)] = factor;
    }
}

void PriorAdjustment(X11Run& run) {
    WorkArrays& a = run.arrays;
    PrintContext& pc = run.print;
    int& priorKind = run.state.PriorKind;
    if (priorKind == 1 && run.codes.HolidayMode != 2) return;
    const bool additive = run.codes.AdditiveFlag != 0;
    const int first = a.FirstObs;
    const int last = a.LastObs;
    auto print = [&](int number, const std::vector<double>& values, int from, int to, int kind,
                     int summary, std::span<const double> extra = {}) {
        PrintTable(run, number, values, from, to, kind, summary, extra);
    };
    auto divide = [&](std::vector<double>& out, const std::vector<double>& x,
                      const std::vector<double>& factors) {
        for (int t = first; t <= last; ++t) {
            const auto i = static_cast<std::size_t>(t);
            // Factors are percentages, and a zero factor leaves the value undivided.
            out[i] =
                additive ? x[i] - factors[i] : (factors[i] != 0 ? x[i] / factors[i] * 100 : x[i]);
        }
    };

    pc.CurrentPart = 4;
    print(1, a.OriginalSeries, first, last, kTableAverages, kRowAverage);
    pc.AdjustmentCode = 0;
    if (priorKind > 2) print(2, a.PriorMonthlyFactors, first, last, kTableAverages, 3);
    if (run.codes.HolidayMode == 2) {
        for (int t = first; t <= last; ++t) {
            const auto i = static_cast<std::size_t>(t);
            // Both operands are percentages, so 0.01 brings the product back to one: 98 and 100
            // give 98.
            a.PriorMonthlyFactors[i] = a.HolidayFactors[i] * a.PriorMonthlyFactors[i] * 0.01;
        }
        if (priorKind <= 2) {
            print(6, a.PriorMonthlyFactors, first, last, kTableAverages, 3);
            // Kind 1 becomes 3 and 2 becomes 4, so the tests below treat the holiday factors as
            // monthly ones; 3 stops before the trading-day step and 4 goes on to it.
            priorKind += 2;
        } else {
            print(5, a.PriorMonthlyFactors, first, last, kTableAverages, 3);
        }
    }
    if (priorKind > 2) {
        divide(a.PriorAdjustedOriginal, a.OriginalSeries, a.PriorMonthlyFactors);
        pc.PriorAdjusted = true;
        std::copy(a.PriorAdjustedOriginal.begin() + first,
                  a.PriorAdjustedOriginal.begin() + last + 1,
                  a.PriorAdjustedSeries.begin() + first);
        if (priorKind == 4)
            print(3, a.PriorAdjustedOriginal, first, last, kTableAveragesTotal, kRowAverage);
    }
    if (priorKind == 3) return;

    ComputeTradingDayFactors(run.codes.PriorDailyWeights, a.PriorTradingDayFactors,
                             run.options.BEGYR, first, last, run.codes.LengthOfMonth, additive);
    const int ahead = std::min(last + 12, static_cast<int>(a.TradingDayFactors.size()) - 1);
    std::copy(a.PriorTradingDayFactors.begin() + first,
              a.PriorTradingDayFactors.begin() + ahead + 1, a.TradingDayFactors.begin() + first);
    // Printed after the computation, so multiplicative weights appear as scaled.
    print(4, a.PriorTradingDayFactors, first, last, kTableAveragesTotal, 4,
          std::span<const double>(run.codes.PriorDailyWeights));
    pc.PriorAdjusted = true;
    divide(a.PriorAdjustedSeries, a.PriorAdjustedOriginal, a.PriorTradingDayFactors);
}

}  // namespace quorin::seasonal
