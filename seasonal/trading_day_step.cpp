/*
 * Estimates trading-day weights from the irregular of part B and again of part C, and decides
 * whether they adjust it. The call operator runs Regression, which excludes extremes, fits, stores
 * weights and factors in the run's arrays and calls Report; the operator then divides the
 * irregular and builds the combined factors. Part B must run before part C on the same object,
 * because part C reuses its month types and tests against the factors it left in the run.
 * AdjustmentCode carries the outcome to Table18Kind and to the returned pointer.
 */
#include "seasonal/trading_day_step.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "seasonal/prior_adjustment.h"
#include "seasonal/table_printer.h"

namespace quorin::seasonal {

namespace {

// The last position to fill: twelve months past the data, cut to the last index of the vector.
// With LastObs 144 a vector of 200 gives 156, one of 150 gives 149. Callers add 1 for the end of a
// range.
int Ahead(const X11Run& run, const std::vector<double>& factors) {
    return std::min(run.arrays.LastObs + 12, static_cast<int>(factors.size()) - 1);
}

bool PriorWeightsExist(int priorKind) {
    return priorKind == 2 || priorKind == 4;
}

}  // namespace

// The code is the prior kind, plus 4 once the regression is applied. So 2 and 4 mean prior weights
// alone, 5 and 7 the regression without prior weights, 6 and 8 both together.
int Table18Kind(const X11Run& run, char part) {
    switch (run.print.AdjustmentCode) {
        case 2:
        case 4:
            return kTableSameAsA4;
        case 5:
        case 7:
            if (part == 'B' || run.codes.LengthOfMonth == 0) return kTableSameAs16;
            return kTableTotalOnly;
        case 6:
        case 8:
            return kTableTotalOnly;
        default:
            return 0;
    }
}

// When no weight is positive, unit weights stand in. They are neutral in the sums below: adding 1
// and taking 1 away leaves the regression's weight.
std::array<double, 7> TradingDayStep::PriorWeights() const {
    const auto& w = run_.codes.PriorDailyWeights;
    if (std::none_of(w.begin(), w.end(), [](double v) { return v > 0; }))
        return {1, 1, 1, 1, 1, 1, 1};
    return w;
}

const std::vector<double>* TradingDayStep::operator()(char part, std::vector<double>& irregular) {
    DerivedCodes& c = run_.codes;
    PrintContext& pc = run_.print;
    WorkArrays& a = run_.arrays;
    const int priorKind = run_.state.PriorKind;
    const bool additive = c.AdditiveFlag != 0;
    int first = a.FirstObs;
    int last = a.LastObs;

    // Reset on each call, so the 4 added in part B does not carry over into part C.
    pc.AdjustmentCode = priorKind;
    if (c.TradingDayMode > 0) {
        Regression(part, irregular);
        // Mode 2 applies the factors in both parts. Mode 3 applies them in part B whatever the
        // test says, but in part C only if significant. Any other positive mode estimates without
        // applying, and a failed fit is not applied.
        const bool applied =
            estimated_ &&
            (c.TradingDayMode == 2 || (c.TradingDayMode == 3 && (part == 'B' || significant_)));
        if (applied) {
            pc.AdjustmentCode += 4;
            for (int t = first; t <= last; ++t) {
                const auto i = static_cast<std::size_t>(t);
                const double f = a.TradingDayFactors[i];
                // An irregular of 102 with a factor of 101.2 becomes about 100.79. A zero factor
                // gives the neutral 100 in place of a division by zero.
                irregular[i] = additive ? irregular[i] - f : f != 0 ? irregular[i] / f * 100 : 100;
            }
        }
    }

    const int ahead = Ahead(run_, a.CombinedFactors);
    // The prior factors are the starting point and remain when table 18 repeats A4 or is not
    // shown; the branches below overwrite them in the other cases.
    std::copy(a.PriorTradingDayFactors.begin() + first,
              a.PriorTradingDayFactors.begin() + ahead + 1, a.CombinedFactors.begin() + first);
    const int kind = Table18Kind(run_, part);
    if (kind == kTableSameAs16) {
        std::copy(a.TradingDayFactors.begin() + first, a.TradingDayFactors.begin() + ahead + 1,
                  a.CombinedFactors.begin() + first);
    } else if (kind == kTableTotalOnly) {
        // The regression's weights over the prior ones.
        const std::array<double, 7> prior = PriorWeights();
        std::array<double, 7> combined{};
        // Both sets of weights centre on 1, so one 1 is taken off: 1.10 from the regression with a
        // prior of 0.95 gives 1.05.
        for (std::size_t k = 0; k < 7; ++k)
            combined[k] = a.DailyWeights[k] + prior[k] - 1;
        ComputeTradingDayFactors(combined, a.CombinedFactors, run_.options.BEGYR, first, last,
                                 c.LengthOfMonth, additive);
        a.CombinedDailyWeights = combined;
    }
    // Left until part C because part C's exclusion compares the irregular with part B's own
    // regression factors, which this copy would replace.
    if (part == 'C')
        std::copy(a.CombinedFactors.begin() + first, a.CombinedFactors.begin() + ahead + 1,
                  a.TradingDayFactors.begin() + first);
    // Codes 1 and 3 have neither prior weights nor an applied regression. Otherwise the pointer
    // leads into the run's own array, whose contents change at the next call.
    if (pc.AdjustmentCode == 1 || pc.AdjustmentCode == 3) return nullptr;
    return &a.CombinedFactors;
}

void TradingDayStep::Regression(char part, const std::vector<double>& irregular) {
    DerivedCodes& c = run_.codes;
    PrintContext& pc = run_.print;
    WorkArrays& a = run_.arrays;
    const bool additive = c.AdditiveFlag != 0;
    const double neutral = additive ? 0.0 : 100.0;
    int first = a.FirstObs;
    int last = a.LastObs;
    const int level = c.PrintLevel;

    // Part B builds fresh types. Part C keeps them, marks included, and ExcludeAgainstFactors
    // clears the marks before testing again.
    if (part == 'B') {
        types_ = MonthTypes(run_.options.BEGYR, first, last);
        ExcludeAgainstTypeMeans(types_, irregular, first, last, pc.TradingDaySigma, neutral,
                                excluded_);
    } else {
        ExcludeAgainstFactors(types_, irregular, a.TradingDayFactors, first, last,
                              pc.TradingDaySigma, excluded_);
    }
    const bool tables = level >= 2 || (part == 'C' && level == 1);
    if (tables) {
        int number = 14;
        PrintTable(run_, number, excluded_, first, last, kTableBodyOnly, 4);
        number = 15;
        PrintTable(run_, number, excluded_, first, last, kTableBodyOnly, 4);
    }

    TradingDayRegressionSettings settings;
    settings.additive = additive;
    settings.priorWeights = PriorWeightsExist(run_.state.PriorKind);
    settings.lengthTable = c.LengthOfMonth;
    settings.priorDailyWeights = PriorWeights();
    const TradingDayRegressionResult r =
        FitTradingDayRegression(types_, irregular, first, last, settings);
    const int ahead = Ahead(run_, a.TradingDayFactors);
    // Both flags are rewritten at every fit, so a failure in part C cannot leave part B's verdict
    // standing.
    estimated_ = r.failure == TradingDayFailure::None;
    significant_ = estimated_ && r.significant;
    pc.TradingDayF = r.f;
    pc.TradingDayFProbability = r.probability;
    pc.TradingDaySignificant = significant_;
    // Without this reset the arrays would still hold the weights and factors of an earlier fit.
    if (!estimated_) {
        // The factors stay neutral and the run goes on.
        a.DailyWeights.fill(additive ? 0.0 : 1.0);
        std::fill(a.TradingDayFactors.begin() + first, a.TradingDayFactors.begin() + ahead + 1,
                  neutral);
        if (!pc.SilentPass && level > 0) {
            const std::string cause = r.failure == TradingDayFailure::ZeroPivot
                                          ? "SOME DAY OF THE WEEK IS NEVER AN EXTRA DAY."
                                          : "TOO FEW MONTHS.";
            run_.write(run_.printout(),
                       "(/,10X,'TRADING DAY REGRESSION CANNOT BE COMPUTED - ',A,/,10X,"
                       "'TRADING DAY FACTORS ARE NOT APPLIED.')",
                       {cause});
        }
        return;
    }
    // A multiplicative coefficient is a departure from 1, so 0.12 is stored as a weight of 1.12;
    // an additive one is stored unchanged.
    for (std::size_t k = 0; k < 7; ++k)
        a.DailyWeights[k] = r.coefficients[k] + (additive ? 0.0 : 1.0);
    // The level test matches the one for tables 14 and 15, so the report follows the heading of
    // table 15. A silent pass drops it.
    if (!pc.SilentPass && level > 0 && !(part == 'B' && level == 1)) Report(part, r);

    std::array<double, 7> weights = a.DailyWeights;
    ComputeTradingDayFactors(weights, a.TradingDayFactors, run_.options.BEGYR, first, last,
                             PriorWeightsExist(run_.state.PriorKind) ? 8 : 0, additive);
    if (level >= 2 || part == 'C') {
        int number = 16;
        PrintTable(run_, number, a.TradingDayFactors, first, last, kTableTotalOnly, 4,
                   std::span<const double>(a.DailyWeights));
    }
}

void TradingDayStep::Report(char part, const TradingDayRegressionResult& r) {
    std::ostream& out = run_.printout();
    const bool additive = run_.codes.AdditiveFlag != 0;
    const std::array<double, 7> prior = PriorWeights();
    const double critical = static_cast<double>(2.62f);
    static const char* const days[] = {"   MONDAY", "  TUESDAY", "WEDNESDAY", " THURSDAY",
                                       "   FRIDAY", " SATURDAY", "   SUNDAY"};
    run_.write(out,
               "(22X,'COMBINED      PRIOR    REGRESSION   ST.ERROR         T          T',/,23X,"
               "'WEIGHT      WEIGHT      COEFF.    (COMB.WT.)       (',I1,')     (PRIOR WT.)')",
               {static_cast<long long>(additive ? 0 : 1)});
    bool anyOne = false, anyPrior = false;
    // A zero standard error yields the blank cell instead of a quotient. The tests below also
    // require a nonzero error, so that the blank's value cannot earn a mark.
    const auto ratio = [](double a, double b) { return b != 0 ? a / b : kReplacementBlankCell; };
    for (std::size_t k = 0; k < 7; ++k) {
        const double b = r.coefficients[k];
        const double se = r.standardErrors[k];
        // With b 0.15, prior 0.9 and error 0.05 the combined weight is 1.05. Its T against 1 is
        // 1.0 and gets no mark, while T against the prior is 3.0, beyond 2.62, and gets two stars.
        // An additive weight is tested against 0 and has no prior test.
        const double combined = additive ? b : b + prior[k];
        const double tOne = ratio(additive ? b : combined - 1, se);
        const double tPrior = additive ? kReplacementBlankCell : ratio(b, se);
        const bool one = std::fabs(tOne) > critical && se != 0;
        const bool againstPrior = !additive && se != 0 && std::fabs(tPrior) > critical;
        anyOne = anyOne || one;
        anyPrior = anyPrior || againstPrior;
        run_.write(
            out, "(11X,A9,F9.3,7X,F5.3,3F12.3,A1,4X,F7.3,A2)",
            {std::string(days[k]), combined, additive ? kReplacementBlankCell : prior[k], b, se,
             tOne, std::string(one ? "*" : " "), tPrior, std::string(againstPrior ? "**" : "  ")});
    }
    if (anyOne)
        run_.write(out,
                   "(26X,'*   COMBINED WT. SIGNIFICANTLY DIFFERENT FROM ',I1,' AT 1 PER CENT "
                   "LEVEL')",
                   {static_cast<long long>(additive ? 0 : 1)});
    if (anyPrior)
        run_.write(out,
                   "(26X,'**  COMBINED WT. SIGNIFICANTLY DIFFERENT FROM PRIOR WEIGHT AT 1 PER "
                   "CENT LEVEL')");
    // Three blanks keep the field as wide as the stars.
    const std::string mark = r.significant ? "***" : "   ";
    // The values must follow the order of the format. The regression's 6 degrees of freedom are
    // literal text there and take no value from the list.
    run_.write(out,
               "(/,/,21X,'SOURCE OF',9X,'SUM OF',5X,'DGRS.OF',9X,'MEAN',/,22X,'VARIANCE',9X,"
               "'SQUARES',4X,'FREEDOM',9X,'SQUARE',9X,'F',/,/,20X,'REGRESSION',F17.3,7X,'6.',"
               "F17.3,F12.3,A3,/,25X,'ERROR',F17.3,F9.0,F17.3,/,25X,'TOTAL',F17.3,F9.0)",
               {r.regressionSquares, r.regressionSquares / 6, r.f, mark, r.errorSquares,
                static_cast<double>(r.months - 6), r.errorMeanSquare, r.totalSquares,
                static_cast<double>(r.months)});
    if (r.significant)
        run_.write(out,
                   "(26X,'*** RESIDUAL TRADING DAY VARIATION PRESENT AT THE 1 PER CENT LEVEL',/)");
    // The 28-day line is fixed at .00, since such a month has no extra day and hence no regression
    // term.
    run_.write(out,
               "(11X,'STANDARD ERRORS OF TRADING DAY ADJUSTMENT FACTORS DERIVED FROM REGRESSION "
               "COEFFICIENTS',/,15X,'31-DAY MONTHS- ',F8.2,/,15X,'30-DAY MONTHS- ',F8.2,/,15X,"
               "'29-DAY MONTHS- ',F8.2,/,15X,'28-DAY MONTHS-      .00')",
               {r.factorError31, r.factorError30, r.factorError29});
    if (part == 'C')
        run_.write(out,
                   "(/,/,22X,'IF THE TRADING DAY F-STATISTIC IS LESS THAN 7.0, ','EXAMINE "
                   "SPECTRAL PLOT FROM',/,23X,'AN Z-11.2 RUN WITHOUT ','TRADING DAY FOR SPIKES "
                   "AT THE TRADING DAY FREQUENCIES')");
}

}  // namespace quorin::seasonal
