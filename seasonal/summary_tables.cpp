/*
 * Builds and prints the closing E and F tables of a seasonal adjustment run, in a monthly and a
 * quarterly form over one shared base. Each form first composes the series with zero-weight
 * extremes replaced, then takes I/C ratios, a cyclical dominance span and its moving average, and
 * last prints the F 2 and F 3 figures from these. The order matters, because each step reads
 * members the one before it filled. Several work arrays of the run are overwritten on the way, so
 * a later reader of the run finds these results there instead of the earlier contents. The result
 * is false only when the variance shares meet a singular system.
 */
#include "seasonal/summary_tables.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "seasonal/charts.h"
#include "seasonal/numerics.h"
#include "seasonal/quality_measures.h"
#include "seasonal/seasonality_tests.h"
#include "seasonal/spans.h"
#include "seasonal/table_printer.h"

namespace quorin::seasonal {

// Scans from the longest span down, so the answer is one past the last span whose ratio is still 1
// or more, even if a shorter span has already dipped below. Ratios 2.1, 1.2, 0.9, 1.05 and then
// values under 1 give 5, not 3. A ratio of 1 or more at span 12 is capped at 12, and an undefined
// ratio stored as 0 counts as below the limit.
int MonthsForCyclicalDominance(const std::array<double, 12>& icRatios) {
    for (int k = 12; k >= 1; --k) {
        if (icRatios[static_cast<std::size_t>(k - 1)] >= 1.0) return k + 1 > 12 ? 12 : k + 1;
    }
    // No span has a ratio of 1 or more, so a single month is enough.
    return 1;
}

// Works like the monthly scan but over spans 3 to 1, so the result lies in 1..4 without a cap. The
// float constant widens to slightly more than 0.995, so a ratio held as the double 0.995 does not
// count as above it; writing the limit as a double would change that borderline case.
int QuartersForCyclicalDominance(const std::array<double, 12>& icRatios) {
    // Strictly above the single-precision 0.995; the fourth span is never examined.
    for (int k = 3; k >= 1; --k) {
        if (icRatios[static_cast<std::size_t>(k - 1)] > static_cast<double>(0.995f)) return k + 1;
    }
    return 1;
}

// Moving average of `mcd` terms that returns its own valid span through `from` and `to`; positions
// outside that span stay 0. The output has the size of the input, so both share the same 1-based
// positions. When the span has fewer than `mcd` terms, `from` ends up above `to` and nothing is
// averaged, which callers must allow for.
std::vector<double> CyclicalDominanceAverage(const std::vector<double>& values, int first, int last,
                                             int mcd, int& from, int& to) {
    // A length of at least 1 keeps the division valid; an empty span is accepted and gives an
    // empty result.
    assert(mcd >= 1 && SpanFits(values, first, last));
    std::vector<double> out(values.size(), 0);
    // For an even length the window leans one term to the past. With `mcd` 4, h is 3, the window
    // is t-2..t+1, and the valid span runs from first+2 to last-1, so the outermost windows touch
    // exactly first and last. With `mcd` 3 the window is t-1..t+1. Changing h, `from` or `to`
    // alone would read outside the span.
    const int h = (mcd + 2) / 2;
    from = first + mcd / 2;
    to = last - (mcd - 1) / 2;
    for (int t = from; t <= to; ++t) {
        double sum = 0;
        for (int j = t - h + 1; j <= t - h + mcd; ++j)
            sum += values[static_cast<std::size_t>(j)];
        out[static_cast<std::size_t>(t)] = sum / mcd;
    }
    return out;
}

namespace {

// Copies only the length both vectors share. The target keeps its size, and any tail beyond the
// source keeps its old contents.
void copy_into(std::vector<double>& to, const std::vector<double>& from) {
    std::copy_n(from.begin(), std::min(to.size(), from.size()), to.begin());
}

// Rows 0..3 of span statistics: mean absolute change, its square, mean change, S.D.
using Rows = SpanRows;

// What both programs' closing tables share: the E series, the period-to-period changes,
// the variance shares, F 2.G, the F tests of F 2.H, the quality statistics, and the lines
// that name a figure that could not be computed.
class Summary {
  protected:
    // The members initialise in the order they are declared, and `first_` and `last_` read through
    // `a_`, so `a_` must stay declared ahead of them. The code that means no seasonal adjustment
    // is 1 in the monthly program and 2 in the quarterly one.
    explicit Summary(X11Run& run)
        : run_(run),
          a_(run.arrays),
          first_(a_.FirstObs),
          last_(a_.LastObs),
          periods_(run.program.periods),
          additive_(run.codes.AdditiveFlag != 0),
          adjusted_(run.codes.NoSeasonalAdjustment != (run.program.monthly() ? 1 : 2)) {}

    // Average changes (in per cent, or in the series' units in the additive mode) at or
    // below this are rounding left by the filters: no ratio or share can be taken of them.
    double Still() const { return additive_ ? 1e-6 * Level() : 1e-4; }
    // Largest absolute value of the original series over the span, which makes the additive
    // threshold follow the series' units: a peak of 5000 gives a limit of 0.005. It is worked out
    // afresh on each call. An all-zero series gives 0, and the strict comparisons against the
    // threshold still reject a zero change.
    double Level() const {
        double level = 0;
        for (int t = first_; t <= last_; ++t)
            level = std::max(level, std::fabs(a_.OriginalSeries[static_cast<std::size_t>(t)]));
        return level;
    }

    // Fixes the run's period count and mode so that all statistics in the tables are taken alike;
    // only the series, the span and the kind vary.
    Rows stats(const std::vector<double>& x, int n1, int n2, int kind) const {
        return SpanChangeStatistics(x, n1, n2, kind, periods_, additive_);
    }

    // E 1, E 2 and E 3: an extreme given no weight is left out of the series (replaced by
    // `rebuilt`), the adjusted series (by the trend-cycle) and the irregular (by neutral).
    template <typename Rebuilt>
    void ComposeModifiedSeries(const std::vector<double>& series, Rebuilt rebuilt) {
        // The neutral irregular is 0 where components add and 100 where they multiply as per cent
        // factors. All three series are zero outside first..last.
        const std::size_t size = series.size();
        const double neutral = additive_ ? 0 : 100;
        e1_.assign(size, 0);
        e2_.assign(size, 0);
        e3_.assign(size, 0);
        for (int t = first_; t <= last_; ++t) {
            const auto i = static_cast<std::size_t>(t);
            // Only a weight of exactly 0 triggers the replacement; an observation with a reduced
            // but nonzero weight keeps its own values in all three series.
            if (a_.IrregularWeights[i] == 0) {
                e1_[i] = rebuilt(i);
                e2_[i] = a_.TrendCycle[i];
                e3_[i] = neutral;
            } else {
                e1_[i] = series[i];
                e2_[i] = a_.SeasonallyAdjustedSeries[i];
                e3_[i] = a_.IrregularSeries[i];
            }
        }
        // The copies are made after the loop has finished reading the work arrays. They replace
        // the previous contents of these arrays, zeros outside the span included.
        copy_into(a_.AdjustedSeries, e1_);
        copy_into(a_.ModifiedSeries, e2_);
        copy_into(a_.ModifiedIrregular, e3_);
    }

    // Per cent changes from the previous period (additive: differences) from first + 1.
    std::vector<double> Changes(const std::vector<double>& x) const {
        // The first position has no predecessor and stays 0, so callers print from first + 1. In
        // per cent mode a move from 80 to 84 gives 5; a zero predecessor gives 0 instead of a
        // division by zero.
        std::vector<double> out(x.size(), 0);
        for (int t = first_ + 1; t <= last_; ++t) {
            const auto i = static_cast<std::size_t>(t);
            out[i] = additive_ ? x[i] - x[i - 1]
                               : (x[i - 1] != 0 ? 100 * (x[i] - x[i - 1]) / x[i - 1] : 0);
        }
        return out;
    }

    // The I/C ratios of spans 1..periods from the average absolute changes of D13 and D12.
    void IrregularToTrendRatios() {
        // The statistics are kept as members because the F 2 tables print them again, so this must
        // run before either form's F tables.
        iStats_ = stats(a_.IrregularSeries, first_, last_, 2);
        cStats_ = stats(a_.TrendCycle, first_, last_, 2);
        for (std::size_t k = 0; k < static_cast<std::size_t>(periods_); ++k) {
            // A trend that hardly moves would turn rounding into a huge ratio. The span gets 0 and
            // the flag instead, which also keeps it from lengthening the cyclical dominance span.
            // Entries past the program's period count stay 0 from initialisation.
            if (cStats_[0][k] > Still()) {
                ic_[k] = iStats_[0][k] / cStats_[0][k];
            } else {
                ic_[k] = 0;
                icUndefined_ = true;
            }
        }
    }

    // F 1 over the periods of cyclical dominance, with its statistics, kept in place of the
    // trading-day factors.
    void CyclicalDominanceAverageOfAdjusted(int mcd) {
        // Needs the dominance span chosen from the I/C ratios. The statistics and the run length
        // are taken over the shortened span `f1From_`..`f1To_` only, since the zeros outside it
        // would count as false changes. From the copy into the work array on, trading-day factors
        // can no longer be read there.
        mcd_ = mcd;
        f1_ = CyclicalDominanceAverage(a_.SeasonallyAdjustedSeries, first_, last_, mcd_, f1From_,
                                       f1To_);
        mcdStats_ = stats(f1_, f1From_, f1To_, 3);
        mcdRun_ = AverageDurationOfRun(f1_, f1From_, f1To_);
        copy_into(a_.TradingDayFactors, f1_);
        run_.print.MCD = mcd_;
    }

    // Called at most once, after the whole F 2.B table, however many spans were without change.
    void NoteSharesUndefined() {
        run_.write(run_.printout(),
                   "(15X,'SPANS WITHOUT ANY CHANGE HAVE NO CONTRIBUTIONS; SHOWN AS 0')");
    }

    void NoteRatiosUndefined() {
        if (icUndefined_)
            run_.write(run_.printout(),
                       "(9X,'SPANS WITHOUT TREND-CYCLE CHANGE HAVE NO I/C RATIO; SHOWN AS 0',/)");
    }

    // The shares of F 2.F; false when the trend fit met a singular system.
    bool VarianceSharesOf(const std::vector<double>* prior, double tradingDaySquares) {
        // Reads the modified series and the modified irregular, so the E series must have been
        // composed first. `prior` may be null: the quarterly form passes null and a trading-day
        // sum of 0. The result stays in `shares_`, where the F 2.F lines and the quality
        // statistics pick it up.
        VarianceInputs vin;
        vin.periods = periods_;
        vin.additive = additive_;
        vin.firstObs = first_;
        vin.lastObs = last_;
        vin.trendCycle = &a_.TrendCycle;
        vin.seasonalFactors = &a_.SeasonalFactors;
        vin.irregular = &e3_;
        vin.modifiedOriginal = &e1_;
        vin.priorFactors = prior;
        vin.tradingDaySquares = tradingDaySquares;
        shares_ = StationaryVarianceShares(vin);
        return !shares_.singular;
    }

    // Meaningful only after the variance shares have been computed, because until then `shares_`
    // holds its defaults.
    void NoteNoVariance() {
        if (shares_.noVariance)
            run_.write(run_.printout(),
                       "(19X,'THE SERIES DOES NOT VARY ABOUT ITS TREND; SHOWN AS 0',/)");
    }

    // F 2.G and the seasonality lines of F 2.H (after its heading and trading-day line).
    void FinalRatios() {
        // The I/S ratio counts as not computed only when the flag is set for every one of the
        // program's periods; a single month or quarter with a ratio is enough to print the figure.
        const PrintContext& pc = run_.print;
        auto& out = run_.printout();
        const auto undefined = pc.D9ARatioUndefined.begin();
        const bool noRatio = std::all_of(undefined, undefined + periods_, [](bool u) { return u; });
        if (!pc.ICRatioUndefined && !noRatio) {
            run_.write(out,
                       "(/,' F 2.G:',2X,'THE FINAL I/C RATIO FROM TABLE D12:',F12.2,/,9X,'THE "
                       "FINAL I/S RATIO FROM TABLE D10:',F12.2)",
                       {pc.ICRatio, pc.MovingSeasonalityRatio});
            // With both figures at hand the two lines go out in one write. Past this point at
            // least one is missing, and each line is chosen by itself.
            return;
        }
        // A figure that could not be computed is named, not printed as a number.
        if (pc.ICRatioUndefined)
            run_.write(out,
                       "(/,' F 2.G:',2X,'THE FINAL I/C RATIO FROM TABLE D12: NOT COMPUTED, THE "
                       "SERIES HAS NO IRREGULAR VARIATION')");
        else
            run_.write(out, "(/,' F 2.G:',2X,'THE FINAL I/C RATIO FROM TABLE D12:',F12.2)",
                       {pc.ICRatio});
        // Printed as the second line of F 2.G, whichever form the I/C line took; its format
        // therefore has no table label and only indents to match.
        if (!noRatio)
            run_.write(out, "(9X,'THE FINAL I/S RATIO FROM TABLE D10:',F12.2)",
                       {pc.MovingSeasonalityRatio});
        else
            run_.write(out,
                       "(9X,'THE FINAL I/S RATIO FROM TABLE D10: NOT COMPUTED, THE SERIES HAS NO "
                       "IRREGULAR OR SEASONAL VARIATION')");
    }
    // Prints the stable and moving F tests in one write when both exist. Otherwise each test picks
    // its own line, so one missing variance does not hide the other test's figure.
    void SeasonalityFTests() {
        const PrintContext& pc = run_.print;
        auto& out = run_.printout();
        if (!pc.StableFUndefined && !pc.MovingFUndefined) {
            run_.write(out,
                       "(10X,'F-TEST FOR STABLE SEASONALITY FROM TABLE D 8.',26X,':',F11.3,F8.2,"
                       "'%',/,10X,'F-TEST FOR MOVING SEASONALITY FROM TABLE D 8.',26X,':',F11.3,"
                       "F8.2,'%')",
                       {pc.StableF, pc.StableFProbability, pc.MovingF, pc.MovingFProbability});
            return;
        }
        // These repeat the two lines of the combined format above, one each, so a change of
        // wording or column has to be made in both places.
        const char* const computed[] = {
            "(10X,'F-TEST FOR STABLE SEASONALITY FROM TABLE D 8.',26X,':',F11.3,F8.2,'%')",
            "(10X,'F-TEST FOR MOVING SEASONALITY FROM TABLE D 8.',26X,':',F11.3,F8.2,'%')"};
        const char* const notComputed[] = {
            "(10X,'F-TEST FOR STABLE SEASONALITY FROM TABLE D 8.',26X,': NOT COMPUTED, NO "
            "RESIDUAL VARIANCE')",
            "(10X,'F-TEST FOR MOVING SEASONALITY FROM TABLE D 8.',26X,': NOT COMPUTED, NO ERROR "
            "VARIANCE')"};
        if (pc.StableFUndefined)
            run_.write(out, notComputed[0]);
        else
            run_.write(out, computed[0], {pc.StableF, pc.StableFProbability});
        if (pc.MovingFUndefined)
            run_.write(out, notComputed[1]);
        else
            run_.write(out, computed[1], {pc.MovingF, pc.MovingFProbability});
    }

    // F 3 from the figures of F 2.
    void Quality(double irregularShortSpan, double priorShortSpan, double durationOfRun) {
        // Gathers inputs from three sources: the print context, the variance shares and the
        // dominance results. It therefore has to come after the ratios and the variance shares.
        // The figures for the short span come in as arguments, because the two programs take them
        // from different spans.
        const PrintContext& pc = run_.print;
        QualityInputs q;
        q.periods = periods_;
        q.additive = additive_;
        q.irregularShortSpan = irregularShortSpan;
        q.priorShortSpan = priorShortSpan;
        q.irregularStationary = shares_.irregular;
        q.priorStationary = shares_.prior;
        q.finalICRatio = pc.ICRatio;
        // The undefined flags travel with the figures, since the stored number alone does not tell
        // that a ratio or test was not computed. The test for the moving seasonality ratio is the
        // same as in F 2.G and must stay in step with it.
        q.icRatioUndefined = pc.ICRatioUndefined;
        const auto undefined = pc.D9ARatioUndefined.begin();
        q.msrUndefined = std::all_of(undefined, undefined + periods_, [](bool u) { return u; });
        q.stableFUndefined = pc.StableFUndefined;
        q.cyclicalDominance = mcd_;
        q.icBySpan = ic_;
        q.averageDurationOfRun = durationOfRun;
        q.movingSeasonalityRatio = pc.MovingSeasonalityRatio;
        q.t1 = pc.T1;
        q.t2 = pc.T2;
        q.seasonalFactors = &a_.SeasonalFactors;
        q.level = Level();
        q.n1 = first_;
        q.n2 = last_;
        q.seasonalFilter = run_.codes.SeasonalFilter;
        PrintQualityStatistics(run_, QualityMeasures(q));
    }

    // References into the caller's run: what is written through them outlives this object, and the
    // run must outlive it.
    X11Run& run_;
    WorkArrays& a_;
    int first_, last_, periods_;
    bool additive_, adjusted_;
    // The e series are filled by the E tables and `f1_` by the dominance step. All of them use the
    // work arrays' 1-based positions.
    std::vector<double> e1_, e2_, e3_, f1_;
    Rows iStats_{}, cStats_{}, mcdStats_{};
    std::array<double, 12> ic_{};
    bool icUndefined_ = false;
    // A span of 1 means no averaging.
    int mcd_ = 1;
    int f1From_ = 0, f1To_ = 0;
    double mcdRun_ = 0;
    VarianceShares shares_;
};

// The monthly form works on the original series itself, so its rebuilt values and its F tables
// also carry prior monthly and trading-day factors.
class MonthlySummary : Summary {
  public:
    // The final trading-day factors are kept before F 1 takes over their array.
    explicit MonthlySummary(X11Run& run)
        : Summary(run), finalTradingDay_(run.arrays.TradingDayFactors) {}

    // The E tables fill the modified series and the dominance step fills the ratios and F 1; the F
    // tables read both, so the three calls cannot be reordered.
    bool run() {
        ETables();
        CyclicalDominance();
        if (run_.codes.PrintLevel < 1) return true;
        return FTables();
    }

  private:
    // The lowest print level that shows a table depends on the part letter and the table number,
    // so a table may be skipped here although its values were computed.
    void print(int number, const std::vector<double>& values, int first, int last, int kind,
               int summary) {
        if (run_.codes.PrintLevel < MinimumPrintLevel(run_.print.PartLetter(), number)) return;
        PrintTable(run_, number, values, first, last, kind, summary);
    }

    void ETables() {
        run_.print.CurrentPart = 5;
        // Three per cent factors multiply the trend, and 1e-6 removes their three hundreds. A
        // trend of 500 with trading day 102, seasonal 110 and prior 100 gives 561, the same as 500
        // * 1.02 * 1.10. In the additive mode the four parts simply add up.
        ComposeModifiedSeries(a_.OriginalSeries, [&](std::size_t i) {
            const double td = tradingDay_()[i], s = a_.SeasonalFactors[i];
            const double p = a_.PriorMonthlyFactors[i], c = a_.TrendCycle[i];
            return additive_ ? td + s + p + c : td * s * p * c * 1e-6;
        });
        ChartOriginalAndAdjusted(run_, a_.OriginalSeries, a_.SeasonallyAdjustedSeries, first_,
                                 last_);
        print(1, e1_, first_, last_, kTableAverages, kRowAverage);
        if (adjusted_ && run_.codes.PrintLevel >= 2) {
            print(2, e2_, first_, last_, kTableAverages, kRowAverage);
            PrintResidualSeasonalityTest(run_, e2_, first_, last_);
        }
        print(3, e3_, first_, last_, kTableDeviations, kRowDeviation);
        if (adjusted_ && run_.codes.PrintLevel >= 3) AnnualTotals();
        // Changes begin at the second observation, so the printed span does too. The table for the
        // adjusted series follows only when there is a seasonal adjustment.
        print(5, Changes(a_.OriginalSeries), first_ + 1, last_, kTableAveragesTotal, 4);
        if (adjusted_)
            print(6, Changes(a_.SeasonallyAdjustedSeries), first_ + 1, last_, kTableAveragesTotal,
                  4);
    }

    void AnnualTotals() {
        int number = 4;
        int n1 = first_;
        int n2 = last_;
        PrintTable(run_, number, e1_, n1, n2, kTableBodyOnly, kRowTotal);
        const int begyr = run_.options.BEGYR;
        // Only complete years get a ratio. Month m of year y sits at y * 12 + m, so a start after
        // position 1 leaves year 0 incomplete. With a last position of 30, 30 / 12 - 1 is 1, and
        // the six months from position 25 on are left out.
        const int fromYear = first_ == 1 ? 0 : 1;
        const int toYear = last_ / 12 - 1;
        for (int y = fromYear; y <= toYear; ++y) {
            double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
            for (int m = 1; m <= 12; ++m) {
                const auto i = static_cast<std::size_t>(y * 12 + m);
                s1 += a_.OriginalSeries[i];
                s2 += e1_[i];
                s3 += a_.SeasonallyAdjustedSeries[i];
                s4 += e2_[i];
            }
            // Ratio of the original to the adjusted annual total, first as observed and then with
            // extremes replaced. Totals of 1212 and 1200 give 101.0, or a difference of 12 in the
            // additive mode. A zero adjusted total shows as 0.
            const double unmodified = additive_ ? s1 - s3 : (s3 != 0 ? 100 * s1 / s3 : 0);
            const double modified = additive_ ? s2 - s4 : (s4 != 0 ? 100 * s2 / s4 : 0);
            run_.write(run_.printout(), "(A1,3X,A4,5X,F8.1,5X,F8.1)",
                       {std::string(" "), X11Run::century_year(begyr + y), unmodified, modified});
        }
    }

    // The ratios must come first because the number of months is chosen from them. The part number
    // changes before F 1 is printed, as that table already belongs to the next part.
    void CyclicalDominance() {
        IrregularToTrendRatios();
        CyclicalDominanceAverageOfAdjusted(MonthsForCyclicalDominance(ic_));
        run_.print.CurrentPart = 6;
        print(1, f1_, f1From_, f1To_, kTableAveragesTotal, kRowAverage);
    }

    bool FTables() {
        PrintContext& pc = run_.print;
        const Rows o = stats(a_.OriginalSeries, first_, last_, 2);
        const Rows s = stats(a_.SeasonalFactors, first_, last_, 2);
        const Rows ci = stats(a_.SeasonallyAdjustedSeries, first_, last_, 3);
        const Rows modO = stats(e1_, first_, last_, 4);
        // Without a seasonal adjustment the modified original stands in for the modified adjusted
        // series.
        const Rows modCI = adjusted_ ? stats(e2_, first_, last_, 4) : modO;
        const Rows modI = stats(e3_, first_, last_, 4);
        const Rows p = stats(a_.PriorMonthlyFactors, first_, last_, 1);
        const Rows td = stats(tradingDay_(), first_, last_, 1);
        const double runCI = AverageDurationOfRun(a_.SeasonallyAdjustedSeries, first_, last_);
        const double runI = AverageDurationOfRun(a_.IrregularSeries, first_, last_);
        const double runC = AverageDurationOfRun(a_.TrendCycle, first_, last_);
        // An average over one month is the adjusted series itself on the same span, so its
        // statistics and run length are reused.
        const Rows mcd = mcd_ == 1 ? ci : mcdStats_;
        const double runMCD = mcd_ == 1 ? runCI : mcdRun_;

        int number = 2;
        int n1 = first_, n2 = last_;
        PrintTable(run_, number, a_.OriginalSeries, n1, n2, kTableBodyOnly, kRowTotal);
        // The mark is dropped in one case only: the trading-day mode is not 2, the regression was
        // not significant, and the prior kind is 1 or 3. It puts asterisks into the F 2.A and F
        // 2.B headings and calls for the footnote at the end, so all three depend on this one
        // flag.
        const bool tradingMark = !(run_.codes.TradingDayMode != 2 && !pc.TradingDaySignificant &&
                                   (run_.state.PriorKind == 1 || run_.state.PriorKind == 3));
        const std::string mark = tradingMark ? "****" : "    ";
        // Both labels are exactly 16 characters, because the headings take them in four pieces of
        // four; another length would shift or cut the text.
        const std::string label = additive_ ? "    DIFFERENCES " : " PER CENT CHANGE";
        const std::string source = pc.PriorAdjusted ? "A" : "B";
        auto& out = run_.printout();
        std::vector<FormatValue> head = {
            label.substr(0, 4), label.substr(4, 4), label.substr(8, 4), label.substr(12, 4), source,
            mark.substr(0, 1)};
        run_.write(out,
                   "(' F 2.A:',2X,'AVERAGE',4A4,' WITHOUT REGARD TO SIGN OVER INDICATED SPAN ',/,"
                   "14X,'SPAN',/,15X,'IN',6X,A1,'1     D11     D13     D12     D10      ','A2     "
                   "C18      F1             E1      E2      E3',/,13X,'MONTHS    O      CI       "
                   "I       C       S       P      ','TD',A1,'     MCD           MOD.O   MOD.CI  "
                   "MOD.I')",
                   head);
        // Spans 8 and 10 are left out of the tables by span. Their rows in `shares` stay 0 and are
        // not read, while the I/C line of F 2.D still shows all 12 spans.
        static constexpr int kSpans[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 12};
        std::array<std::array<double, 7>, 12> shares{};  // I C S P TD total ratio
        bool sharesUndefined = false;
        for (int k : kSpans) {
            const auto i = static_cast<std::size_t>(k - 1);
            run_.write(
                out, "(15X,I2,8F8.2,9X,3F8.2)",
                {static_cast<long long>(k), o[0][i], ci[0][i], iStats_[0][i], cStats_[0][i],
                 s[0][i], p[0][i], td[0][i], mcd[0][i], modO[0][i], modCI[0][i], modI[0][i]});
            // Row 1 holds squared average changes, so the parts can be summed and compared as
            // variances.
            const double parts[] = {iStats_[1][i], cStats_[1][i], s[1][i], p[1][i], td[1][i]};
            double total = 0;
            for (double v : parts)
                total += v;
            auto& row = shares[i];
            // The total is a sum of squares, so the limit is squared too. The shares are kept as
            // fractions, and the 2P in the F 2.B format prints them as per cent: 0.25 appears as
            // 25.00. At or below the limit they stay 0 and the note is printed after the table.
            if (total > Still() * Still()) {
                for (int j = 0; j < 5; ++j)
                    row[static_cast<std::size_t>(j)] = parts[j] / total;
            } else {
                sharesUndefined = true;
            }
            row[5] = total;
            // Shows how far the components' squared changes together account for those of the
            // original; a total of 0.9 against 1.0 prints as 90.00. An original without change
            // gives 0.
            row[6] = o[1][i] > 0 ? total / o[1][i] : 0;
        }
        if (adjusted_) {
            run_.write(out,
                       "(/,' F 2.B:',2X,'RELATIVE CONTRIBUTIONS OF COMPONENTS ','TO VARIANCE IN "
                       "ORIGINAL SERIES',/,14X,'SPAN',/,15X,'IN    D13     D12     D10      A2     "
                       "C18            ','RATIO',/,13X,'MONTHS   I       C       S       P      "
                       "TD',A1,'    TOTAL   (X100)')",
                       {mark.substr(0, 1)});
            for (int k : kSpans) {
                const auto& row = shares[static_cast<std::size_t>(k - 1)];
                run_.write(
                    out, "(15X,I2,2P,5F8.2,'   100.00',F8.2)",
                    {static_cast<long long>(k), row[0], row[1], row[2], row[3], row[4], row[6]});
            }
            if (sharesUndefined) NoteSharesUndefined();
        }
        run_.write(
            out,
            "(/,' F 2.C:',2X,'AVERAGE DURATION OF RUN      CI      I','       C      MCD',"
            "/,33X,4F8.2,/,/,' F 2.D:',2X,'I/C RATIO FOR MONTHS SPAN',/,23X,'1       2    "
            "   3       4       5       6       7','       8       9      10      11      "
            "12',/,17X,12F8.2,/,/,9X,'MONTHS FOR CYCLICAL DOMINANCE  ',I2,/)",
            {runCI, runI, runC, runMCD, ic_[0], ic_[1], ic_[2], ic_[3], ic_[4], ic_[5], ic_[6],
             ic_[7], ic_[8], ic_[9], ic_[10], ic_[11], static_cast<long long>(mcd_)});
        NoteRatiosUndefined();
        run_.write(out,
                   "(' F 2.E:',2X,'AVERAGE',4A4,' WITH REGARD TO SIGN AND ','STANDARD DEVIATION "
                   "OVER INDICATED SPAN',/,14X,'SPAN',8X,A1,'1',15X,'D13',14X,'D12',14X,'D10',14X,"
                   "'D11',15X,'F1',/,15X,'IN',10X,'O',16X,'I',16X,'C',16X,'S',16X,'CI',14X,'MCD',/"
                   ",13X,'MONTHS   AVGE    S.D.     AVGE    ','S.D.     AVGE    S.D.     AVGE    "
                   "S.D.     AVGE','    S.D.     AVGE    S.D.')",
                   {label.substr(0, 4), label.substr(4, 4), label.substr(8, 4), label.substr(12, 4),
                    source});
        for (int k : kSpans) {
            const auto i = static_cast<std::size_t>(k - 1);
            run_.write(out, "(15X,I2,6(F9.2,F8.2))",
                       {static_cast<long long>(k), o[2][i], o[3][i], iStats_[2][i], iStats_[3][i],
                        cStats_[2][i], cStats_[3][i], s[2][i], s[3][i], ci[2][i], ci[3][i],
                        mcd[2][i], mcd[3][i]});
        }

        // A singular system ends the tables here: F 2.A to F 2.E are already out, while F 2.F
        // onwards and the quality statistics are not printed. The trading-day squares come from
        // the factors kept at construction.
        if (!VarianceSharesOf(&a_.PriorMonthlyFactors,
                              SumOfSquares(tradingDay_(), first_, last_, 1, additive_)))
            return false;
        const VarianceShares& v = shares_;
        PrintSummaryPageHeading(run_);
        run_.write(out,
                   "(/,/,' F 2.F:',2X,'RELATIVE CONTRIBUTION OF THE ','COMPONENTS TO THE "
                   "STATIONARY PORTION OF THE VARIANCE IN ','THE ORIGINAL SERIES',/,24X,'I',7X,"
                   "'C',7X,'S',7X,'P',6X,'TD',4X,'TOTAL',/,19X,6F8.2,/)",
                   {v.irregular, v.cycle, v.seasonal, v.prior, v.tradingDay, v.total});
        NoteNoVariance();
        FinalRatios();
        run_.write(out, "(/,' F 2.H:',77X,'STATISTIC PROBABILITY',/,100X,'LEVEL')");
        if (run_.codes.TradingDayMode > 0)
            run_.write(out,
                       "(10X,'F-TEST FOR THE TRADING DAY REGESSION IN TABLE ','C15.',21X,':',"
                       "F11.3,F8.2,'%')",
                       {pc.TradingDayF, pc.TradingDayFProbability});
        SeasonalityFTests();
        if (tradingMark)
            run_.write(out,
                       "(/,/,10X,'* (TRADING DAY ADJUSTMENT FACTORS WITH',A3,' LENGTH OF MONTH "
                       "ADJUSTMENT)')",
                       {std::string(run_.codes.LengthOfMonth == 0 ? "OUT" : "   ")});
        // Index 2 is the span of three months, and columns 0 and 3 are the irregular and the prior
        // factors. Span 3 has to stay in `kSpans`, or these figures would be 0.
        Quality(shares[2][0], shares[2][3], runI);
        // The spectra are made only when charts are asked for and the pass is not silent. The
        // adjusted series enters from its second observation, the modified irregular from its
        // first.
        if (run_.codes.ChartLevel > 0 && !run_.print.SilentPass) {
            EstimateSpectrum(run_, a_.SeasonallyAdjustedSeries, first_ + 1, last_, 1);
            EstimateSpectrum(run_, e3_, first_, last_, 2);
        }
        return true;
    }

    // Read the trading-day factors through this and not from the work array, which holds F 1 once
    // the dominance step has run.
    const std::vector<double>& tradingDay_() const { return finalTradingDay_; }
    // A full copy, not a reference. The base is constructed first but does not write to the array,
    // so the copy still gets the factors.
    std::vector<double> finalTradingDay_;
};

// The quarterly form takes B 1 as its starting series and has no prior or trading-day component in
// its shares.
class QuarterlySummary : Summary {
  public:
    explicit QuarterlySummary(X11Run& run) : Summary(run) {}

    // Same required order as in the monthly form: modified series, then ratios and F 1, then the F
    // tables that read them.
    bool run() {
        ETables();
        CyclicalDominance();
        return FTables();
    }

  private:
    const std::vector<double>& b1() const { return a_.PriorAdjustedSeries; }

    // Unlike the monthly helper this one does not look at the print level, so callers must test it
    // themselves. The arguments also come in another order, with the table number after the span.
    // `ratios` affects only the number of decimals.
    void print(const std::vector<double>& values, int first, int last, int number, bool ratios,
               int rowSummary) {
        PrintQuarterlyTable(run_, values, first, last, 1, number, QuarterlyDecimals(run_, ratios),
                            rowSummary);
    }

    void ETables() {
        run_.print.CurrentPart = 4;
        // Without an adjustment the replacement is the trend alone. Otherwise a trend of 200 with
        // a seasonal factor of 105 gives 210, or the plain sum in the additive mode.
        ComposeModifiedSeries(b1(), [&](std::size_t i) {
            const double c = a_.TrendCycle[i], s = a_.SeasonalFactors[i];
            if (!adjusted_) return c;
            return additive_ ? c + s : c * s / 100;
        });
        ChartOriginalAndAdjusted(run_, b1(), a_.SeasonallyAdjustedSeries, first_, last_);
        const int level = run_.codes.PrintLevel;
        if (level >= 2) {
            print(e1_, first_, last_, 1, false, 4);
            if (adjusted_) {
                print(e2_, first_, last_, 2, false, 4);
                PrintResidualSeasonalityTest(run_, e2_, first_, last_);
            }
            print(e3_, first_, last_, 3, true, 3);
        }
        if (adjusted_ && level >= 3) AnnualTotals();
        std::vector<double> changes = Changes(b1());
        print(changes, first_ + 1, last_, 5, true, 2);
        if (adjusted_) {
            changes = Changes(a_.SeasonallyAdjustedSeries);
            print(changes, first_ + 1, last_, 6, true, 2);
        }
        // Keeps the last changes computed: those of the adjusted series when there is an
        // adjustment, otherwise those of B 1. The combined factors held here before are lost.
        copy_into(a_.CombinedFactors, changes);
    }

    // E 4: plain quotients (additive: differences) of the annual totals of complete years.
    void AnnualTotals() {
        print(e1_, first_, last_, 4, false, 4);
        // The first year is rounded up to a complete one: a start at position 1 gives year 0,
        // positions 2 to 5 give year 1, and 6 gives year 2. The upper limit likewise drops an
        // unfinished last year.
        for (int y = (first_ + 2) / 4; y <= last_ / 4 - 1; ++y) {
            double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
            for (int q = 1; q <= 4; ++q) {
                const auto i = static_cast<std::size_t>(y * 4 + q);
                s1 += b1()[i];
                s2 += e1_[i];
                s3 += a_.SeasonallyAdjustedSeries[i];
                s4 += e2_[i];
            }
            // A plain quotient without the factor 100 of the monthly table: totals of 1212 and
            // 1200 print as 1.01.
            const double unmodified = additive_ ? s1 - s3 : (s3 != 0 ? s1 / s3 : 0);
            const double modified = additive_ ? s2 - s4 : (s4 != 0 ? s2 / s4 : 0);
            run_.write(run_.printout(), "(4X,A4,15X,F7.2,29X,F7.2)",
                       {X11Run::century_year(run_.options.BEGYR + y), unmodified, modified});
        }
    }

    void CyclicalDominance() {
        IrregularToTrendRatios();
        CyclicalDominanceAverageOfAdjusted(QuartersForCyclicalDominance(ic_));
        run_.print.CurrentPart = 5;
        // F 1 is computed and stored at any print level that gets here; only its printing waits
        // for level 3.
        if (run_.codes.PrintLevel >= 3) print(f1_, f1From_, f1To_, 1, false, 1);
    }

    bool FTables() {
        const Rows o = stats(b1(), first_, last_, 2);
        const Rows s = stats(a_.SeasonalFactors, first_, last_, 2);
        const Rows ci = stats(a_.SeasonallyAdjustedSeries, first_, last_, 3);
        const Rows modO = stats(e1_, first_, last_, 4);
        const Rows modCI = stats(e2_, first_, last_, 4);
        const Rows modI = stats(e3_, first_, last_, 4);
        const double runCI = AverageDurationOfRun(a_.SeasonallyAdjustedSeries, first_, last_);
        const double runI = AverageDurationOfRun(a_.IrregularSeries, first_, last_);
        const double runC = AverageDurationOfRun(a_.TrendCycle, first_, last_);
        // As in the monthly form, a dominance span of 1 makes F 1 equal to the adjusted series, so
        // its figures serve for both.
        const Rows qcd = mcd_ == 1 ? ci : mcdStats_;
        const double runQCD = mcd_ == 1 ? runCI : mcdRun_;

        print(b1(), first_, last_, 2, false, 1);
        auto& out = run_.printout();
        const std::string label = additive_ ? " DIFFERENCE     " : " PERCENT CHANGE ";
        // The 16 characters are split as 6, 6 and the rest for the 2A6 headings. F 2.A takes only
        // three of the last four because its next text begins with a blank; F 2.B and F 2.E take
        // all four, and the fourth supplies that blank.
        const std::string w1 = label.substr(0, 6), w2 = label.substr(6, 6);
        run_.write(out,
                   "(/,' F 2.A:',2X,'AVERAGE',2A6,A3,' WITHOUT REGARD TO SIGN ','OVER INDICATED "
                   "SPAN',/,14X,'SPAN',22X,'TABLE NO. AND SYMBOL',37X,'MODIFIED SERIES',/,15X,"
                   "'IN',9X,'B1',8X,'D11',7X,'D13',7X,'D12',7X,'D10',7X,'F1',18X,'E1',8X,'E2',8X,"
                   "'E3',/,12X,'QUARTERS',7X,'O',8X,'CI',9X,'I',9X,'C',9X,'S',8X,'QCD',18X,'O',8X,"
                   "'CI',9X,'I')",
                   {w1, w2, label.substr(12, 3)});
        for (std::size_t i = 0; i < 4; ++i)
            run_.write(out, "(16X,I1,3X,6F10.2,10X,3F10.2)",
                       {static_cast<long long>(i + 1), o[0][i], ci[0][i], iStats_[0][i],
                        cStats_[0][i], s[0][i], qcd[0][i], modO[0][i], modCI[0][i], modI[0][i]});

        // Shares in per cent of I² + C² + S² of the average absolute changes.
        std::array<std::array<double, 5>, 4> shares{};  // I C S total ratio
        bool sharesUndefined = false;
        for (std::size_t i = 0; i < 4; ++i) {
            // Squares the average absolute changes themselves instead of using the squared row
            // that the monthly form reads.
            const double parts[] = {iStats_[0][i] * iStats_[0][i], cStats_[0][i] * cStats_[0][i],
                                    s[0][i] * s[0][i]};
            const double v = parts[0] + parts[1] + parts[2];
            auto& row = shares[i];
            // Shares are stored in per cent here, not as fractions. Average changes of 1, 2 and 2
            // give squares of 1, 4 and 4 and shares of 11.11, 44.44 and 44.44, with `row[3]`
            // adding up to 100. At or below the limit the whole sum is taken as rounding and the
            // shares stay 0.
            if (v > Still() * Still()) {
                for (std::size_t j = 0; j < 3; ++j) {
                    row[j] = 100 * parts[j] / v;
                    row[3] += row[j];
                }
            } else {
                sharesUndefined = true;
            }
            const double o2 = o[0][i] * o[0][i];
            // The ratio has its factor 100 built in, so the F 2.B format needs no scaling. An
            // original without change gives 0.
            row[4] = o2 > 0 ? 100 * v / o2 : 0;
        }
        if (adjusted_) {
            run_.write(out,
                       "(/,' F 2.B:',2X,'RELATIVE CONTRIBUTIONS OF COMPONENTS TO',2A6,A4,'IN "
                       "ORIGINAL SERIES',/,14X,'SPAN',7X,'TABLE NO. AND ','SYMBOL',/,15X,'IN',9X,"
                       "'D13',7X,'D12',7X,'D10',/,12X,'QUARTERS',7X,'I',9X,'C',9X,'S',7X,'TOTAL',"
                       "5X,'RATIO')",
                       {w1, w2, label.substr(12, 4)});
            for (std::size_t i = 0; i < 4; ++i) {
                const auto& row = shares[i];
                run_.write(out, "(16X,I1,3X,5F10.2)",
                           {static_cast<long long>(i + 1), row[0], row[1], row[2], row[3], row[4]});
            }
            if (sharesUndefined) NoteSharesUndefined();
        }
        run_.write(out,
                   "(/,' F 2.C:',2X,'AVERAGE DURATION OF RUN',6X,'CI',9X,'I',9X,'C',7X,'QCD',/,"
                   "30X,4F10.2)",
                   {runCI, runI, runC, runQCD});
        run_.write(out,
                   "(/,' F 2.D:',2X,'I/C RATIO FOR QUARTERS SPAN',/,19X,'1',9X,'2',9X,'3',9X,'4',"
                   "/,10X,4F10.2,/,/,7X,'QUARTERS FOR CYCLICAL DOMINANCE',11X,I1)",
                   {ic_[0], ic_[1], ic_[2], ic_[3], static_cast<long long>(mcd_)});
        NoteRatiosUndefined();
        run_.write(out,
                   "(/,' F 2.E:',2X,'AVERAGE',2A6,A4,'WITH REGARD TO SIGN AND ','STANDARD "
                   "DEVIATION OVER INDICATED SPAN',/,14X,'SPAN',11X,' B1',13X,'D13',13X,'D12',13X,"
                   "'D10',13X,'D11',13X,' F1',/,15X,'IN',13X,'O',15X,'I',15X,'C',15X,'S',15X,'CI',"
                   "13X,'QCD',/,12X,'QUARTERS     AVG    S.D.     AVG    S.D.    ',' AVG    S.D.  "
                   "   AVG    S.D.     AVG    S.D.     AVG    S.D.')",
                   {w1, w2, label.substr(12, 4)});
        for (std::size_t i = 0; i < 4; ++i)
            run_.write(out, "(16X,I1,3X,12F8.2)",
                       {static_cast<long long>(i + 1), o[2][i], o[3][i], iStats_[2][i],
                        iStats_[3][i], cStats_[2][i], cStats_[3][i], s[2][i], s[3][i], ci[2][i],
                        ci[3][i], qcd[2][i], qcd[3][i]});

        // Null and 0 state that there is no prior and no trading-day component. On a singular
        // system the tables stop after F 2.E.
        if (!VarianceSharesOf(nullptr, 0)) return false;
        const VarianceShares& v = shares_;
        PrintSummaryPageHeading(run_);
        run_.write(out,
                   "(/,/,' F 2.F:',2X,'RELATIVE CONTRIBUTION OF THE ','COMPONENTS TO THE "
                   "STATIONARY PORTION OF THE VARIANCE IN ','THE ORIGINAL SERIES',/,24X,'I',7X,"
                   "'C',7X,'S',4X,'TOTAL',/,19X,4F8.2,/)",
                   {v.irregular, v.cycle, v.seasonal, v.total});
        NoteNoVariance();
        FinalRatios();
        run_.write(out, "(/,' F 2.H:',77X,'STATISTIC PROBABILITY',/,100X,'LEVEL')");
        SeasonalityFTests();
        // Uses the irregular's share at a span of one quarter, where the monthly form uses three
        // months, and 0 for the missing prior component.
        Quality(shares[0][0], 0, runI);
        return true;
    }
};

}  // namespace

// Returns true also when nothing is to be printed, at a print level below 1 or with holiday mode
// 1. In those cases none of the work arrays is touched, so they keep what earlier stages left
// there.
bool PrintSummaryTables(X11Run& run) {
    if (run.codes.PrintLevel < 1 || run.codes.HolidayMode == 1) return true;
    if (!run.program.monthly()) return QuarterlySummary(run).run();
    return MonthlySummary(run).run();
}

}  // namespace quorin::seasonal
