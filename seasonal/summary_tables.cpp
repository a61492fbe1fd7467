#include "seasonal/summary_tables.h"

#include <algorithm>
#include <string>

#include "seasonal/numerics.h"
#include "seasonal/quality_measures.h"
#include "seasonal/seasonality_tests.h"
#include "seasonal/table_printer.h"

namespace quorin::seasonal {

int MonthsForCyclicalDominance(const std::array<double, 12>& icRatios) {
    for (int k = 12; k >= 1; --k) {
        if (icRatios[static_cast<std::size_t>(k - 1)] >= 1.0) return k + 1 > 12 ? 12 : k + 1;
    }
    return 1;
}

std::vector<double> CyclicalDominanceAverage(const std::vector<double>& values, int first, int last,
                                             int mcd, int& from, int& to) {
    std::vector<double> out(values.size(), 0);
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

void copy_into(std::vector<double>& to, const std::vector<double>& from) {
    std::copy_n(from.begin(), std::min(to.size(), from.size()), to.begin());
}

// Rows 0..3 of span statistics: mean absolute change, its square, mean change, S.D.
using Rows = SpanRows;

class MonthlySummary {
  public:
    explicit MonthlySummary(X11Run& run)
        : run_(run),
          a_(run.arrays),
          first_(a_.FirstObs),
          last_(a_.LastObs),
          additive_(run.codes.AdditiveFlag != 0),
          adjusted_(run.codes.NoSeasonalAdjustment != 1) {}

    bool run() {
        ETables();
        CyclicalDominance();
        if (run_.codes.PrintLevel < 1) return true;
        return FTables();
    }

  private:
    void print(int number, const std::vector<double>& values, int first, int last, int kind,
               int summary) {
        if (run_.codes.PrintLevel < MinimumPrintLevel(run_.print.PartLetter(), number)) return;
        PrintTable(run_, number, values, first, last, kind, summary);
    }

    Rows stats(const std::vector<double>& x, int n1, int n2, int kind) const {
        return SpanChangeStatistics(x, n1, n2, kind, 12, additive_);
    }

    void ETables() {
        run_.print.CurrentPart = 5;
        const std::size_t size = a_.OriginalSeries.size();
        const double neutral = additive_ ? 0 : 100;
        e1_.assign(size, 0);
        e2_.assign(size, 0);
        e3_.assign(size, 0);
        for (int t = first_; t <= last_; ++t) {
            const auto i = static_cast<std::size_t>(t);
            if (a_.IrregularWeights[i] == 0) {
                const double td = tradingDay_()[i], s = a_.SeasonalFactors[i];
                const double p = a_.PriorMonthlyFactors[i], c = a_.TrendCycle[i];
                e1_[i] = additive_ ? td + s + p + c : td * s * p * c * 1e-6;
                e2_[i] = c;
                e3_[i] = neutral;
            } else {
                e1_[i] = a_.OriginalSeries[i];
                e2_[i] = a_.SeasonallyAdjustedSeries[i];
                e3_[i] = a_.IrregularSeries[i];
            }
        }
        copy_into(a_.AdjustedSeries, e1_);
        copy_into(a_.ModifiedSeries, e2_);
        copy_into(a_.ModifiedIrregular, e3_);
        print(1, e1_, first_, last_, kTableAverages, kRowAverage);
        if (adjusted_ && run_.codes.PrintLevel >= 2) {
            print(2, e2_, first_, last_, kTableAverages, kRowAverage);
            PrintResidualSeasonalityTest(run_, e2_, first_, last_);
        }
        print(3, e3_, first_, last_, kTableDeviations, kRowDeviation);
        if (adjusted_ && run_.codes.PrintLevel >= 3) AnnualTotals();
        std::vector<double> changes(size, 0);
        Changes(changes, a_.OriginalSeries);
        print(5, changes, first_ + 1, last_, kTableAveragesTotal, 4);
        if (adjusted_) {
            Changes(changes, a_.SeasonallyAdjustedSeries);
            print(6, changes, first_ + 1, last_, kTableAveragesTotal, 4);
        }
    }

    void Changes(std::vector<double>& out, const std::vector<double>& x) const {
        for (int t = first_ + 1; t <= last_; ++t) {
            const auto i = static_cast<std::size_t>(t);
            out[i] = additive_ ? x[i] - x[i - 1]
                               : (x[i - 1] != 0 ? 100 * (x[i] - x[i - 1]) / x[i - 1] : 0);
        }
    }

    void AnnualTotals() {
        int number = 4;
        int n1 = first_;
        int n2 = last_;
        PrintTable(run_, number, e1_, n1, n2, kTableBodyOnly, kRowTotal);
        const int begyr = run_.options.BEGYR;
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
            const double unmodified = additive_ ? s1 - s3 : (s3 != 0 ? 100 * s1 / s3 : 0);
            const double modified = additive_ ? s2 - s4 : (s4 != 0 ? 100 * s2 / s4 : 0);
            run_.write(run_.printout(), "(A1,3X,A4,5X,F8.1,5X,F8.1)",
                       {std::string(" "), X11Run::century_year(begyr + y), unmodified, modified});
        }
    }

    void CyclicalDominance() {
        iStats_ = stats(a_.IrregularSeries, first_, last_, 2);
        cStats_ = stats(a_.TrendCycle, first_, last_, 2);
        for (std::size_t k = 0; k < 12; ++k) {
            if (cStats_[0][k] > 0) {
                ic_[k] = iStats_[0][k] / cStats_[0][k];
            } else {
                ic_[k] = 0;
                icUndefined_ = true;
            }
        }
        mcd_ = MonthsForCyclicalDominance(ic_);
        int from = 0, to = 0;
        f1_ = CyclicalDominanceAverage(a_.SeasonallyAdjustedSeries, first_, last_, mcd_, from, to);
        f1From_ = from;
        f1To_ = to;
        mcdStats_ = stats(f1_, from, to, 3);
        mcdRun_ = AverageDurationOfRun(f1_, from, to);
        copy_into(a_.TradingDayFactors, f1_);
        run_.print.CurrentPart = 6;
        run_.print.MCD = mcd_;
        print(1, f1_, from, to, kTableAveragesTotal, kRowAverage);
    }

    bool FTables() {
        PrintContext& pc = run_.print;
        const Rows o = stats(a_.OriginalSeries, first_, last_, 2);
        const Rows s = stats(a_.SeasonalFactors, first_, last_, 2);
        const Rows ci = stats(a_.SeasonallyAdjustedSeries, first_, last_, 3);
        const Rows modO = stats(e1_, first_, last_, 4);
        const Rows modCI = adjusted_ ? stats(e2_, first_, last_, 4) : modO;
        const Rows modI = stats(e3_, first_, last_, 4);
        const Rows p = stats(a_.PriorMonthlyFactors, first_, last_, 1);
        const Rows td = stats(tradingDay_(), first_, last_, 1);
        const double runCI = AverageDurationOfRun(a_.SeasonallyAdjustedSeries, first_, last_);
        const double runI = AverageDurationOfRun(a_.IrregularSeries, first_, last_);
        const double runC = AverageDurationOfRun(a_.TrendCycle, first_, last_);
        const Rows mcd = mcd_ == 1 ? ci : mcdStats_;
        const double runMCD = mcd_ == 1 ? runCI : mcdRun_;

        int number = 2;
        int n1 = first_, n2 = last_;
        PrintTable(run_, number, a_.OriginalSeries, n1, n2, kTableBodyOnly, kRowTotal);
        const bool tradingMark = !(run_.codes.TradingDayMode != 2 &&
                                   (run_.state.PriorKind == 1 || run_.state.PriorKind == 3));
        const std::string mark = tradingMark ? "****" : "    ";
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
        static constexpr int kSpans[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 12};
        std::array<std::array<double, 7>, 12> shares{};  // I C S P TD total ratio
        bool sharesUndefined = false;
        for (int k : kSpans) {
            const auto i = static_cast<std::size_t>(k - 1);
            run_.write(
                out, "(15X,I2,8F8.2,9X,3F8.2)",
                {static_cast<long long>(k), o[0][i], ci[0][i], iStats_[0][i], cStats_[0][i],
                 s[0][i], p[0][i], td[0][i], mcd[0][i], modO[0][i], modCI[0][i], modI[0][i]});
            const double parts[] = {iStats_[1][i], cStats_[1][i], s[1][i], p[1][i], td[1][i]};
            double total = 0;
            for (double v : parts)
                total += v;
            auto& row = shares[i];
            if (total > 0) {
                for (int j = 0; j < 5; ++j)
                    row[static_cast<std::size_t>(j)] = parts[j] / total;
            } else {
                sharesUndefined = true;
            }
            row[5] = total;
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
            if (sharesUndefined)
                run_.write(out,
                           "(15X,'SPANS WITHOUT ANY CHANGE HAVE NO CONTRIBUTIONS; SHOWN AS 0')");
        }
        run_.write(
            out,
            "(/,' F 2.C:',2X,'AVERAGE DURATION OF RUN      CI      I','       C      MCD',"
            "/,33X,4F8.2,/,/,' F 2.D:',2X,'I/C RATIO FOR MONTHS SPAN',/,23X,'1       2    "
            "   3       4       5       6       7','       8       9      10      11      "
            "12',/,17X,12F8.2,/,/,9X,'MONTHS FOR CYCLICAL DOMINANCE  ',I2,/)",
            {runCI, runI, runC, runMCD, ic_[0], ic_[1], ic_[2], ic_[3], ic_[4], ic_[5], ic_[6],
             ic_[7], ic_[8], ic_[9], ic_[10], ic_[11], static_cast<long long>(mcd_)});
        if (icUndefined_)
            run_.write(out,
                       "(9X,'SPANS WITHOUT TREND-CYCLE CHANGE HAVE NO I/C RATIO; SHOWN AS 0',/)");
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

        VarianceInputs vin;
        vin.periods = 12;
        vin.additive = additive_;
        vin.firstObs = first_;
        vin.lastObs = last_;
        vin.trendCycle = &a_.TrendCycle;
        vin.seasonalFactors = &a_.SeasonalFactors;
        vin.irregular = &e3_;
        vin.modifiedOriginal = &e1_;
        vin.priorFactors = &a_.PriorMonthlyFactors;
        vin.tradingDaySquares = SumOfSquares(tradingDay_(), first_, last_, 1, additive_);
        const VarianceShares v = StationaryVarianceShares(vin);
        if (v.singular) return false;
        run_.PrintPageHeading();
        run_.write(out,
                   "(/,/,' F 2.F:',2X,'RELATIVE CONTRIBUTION OF THE ','COMPONENTS TO THE "
                   "STATIONARY PORTION OF THE VARIANCE IN ','THE ORIGINAL SERIES',/,24X,'I',7X,"
                   "'C',7X,'S',7X,'P',6X,'TD',4X,'TOTAL',/,19X,6F8.2,/)",
                   {v.irregular, v.cycle, v.seasonal, v.prior, v.tradingDay, v.total});
        if (v.noVariance)
            run_.write(out, "(19X,'THE SERIES DOES NOT VARY ABOUT ITS TREND; SHOWN AS 0',/)");
        run_.write(out,
                   "(/,' F 2.G:',2X,'THE FINAL I/C RATIO FROM TABLE D12:',F12.2,/,9X,'THE FINAL "
                   "I/S RATIO FROM TABLE D10:',F12.2)",
                   {pc.ICRatio, pc.MovingSeasonalityRatio});
        run_.write(out, "(/,' F 2.H:',77X,'STATISTIC PROBABILITY',/,100X,'LEVEL')");
        run_.write(out,
                   "(10X,'F-TEST FOR STABLE SEASONALITY FROM TABLE D 8.',26X,':',F11.3,F8.2,'%',"
                   "/,10X,'F-TEST FOR MOVING SEASONALITY FROM TABLE D 8.',26X,':',F11.3,F8.2,'%')",
                   {pc.StableF, pc.StableFProbability, pc.MovingF, pc.MovingFProbability});
        if (tradingMark)
            run_.write(out,
                       "(/,/,10X,'* (TRADING DAY ADJUSTMENT FACTORS WITH',A3,' LENGTH OF MONTH "
                       "ADJUSTMENT)')",
                       {std::string(run_.codes.LengthOfMonth == 0 ? "OUT" : "   ")});

        QualityInputs q;
        q.periods = 12;
        q.additive = additive_;
        q.irregularShortSpan = shares[2][0];
        q.priorShortSpan = shares[2][3];
        q.irregularStationary = v.irregular;
        q.priorStationary = v.prior;
        q.finalICRatio = pc.ICRatio;
        q.cyclicalDominance = mcd_;
        q.icBySpan = ic_;
        q.averageDurationOfRun = runI;
        q.movingSeasonalityRatio = pc.MovingSeasonalityRatio;
        q.t1 = pc.T1;
        q.t2 = pc.T2;
        q.seasonalFactors = &a_.SeasonalFactors;
        q.n1 = first_;
        q.n2 = last_;
        q.seasonalFilter = run_.codes.SeasonalFilter;
        PrintQualityStatistics(run_, QualityMeasures(q));
        return true;
    }

    // The final combined trading-day factors (F 1 takes over their array).
    const std::vector<double>& tradingDay_() const { return a_.PriorTradingDayFactors; }

    X11Run& run_;
    WorkArrays& a_;
    int first_, last_;
    bool additive_, adjusted_;
    std::vector<double> e1_, e2_, e3_, f1_;
    Rows iStats_{}, cStats_{}, mcdStats_{};
    std::array<double, 12> ic_{};
    bool icUndefined_ = false;
    int mcd_ = 1;
    int f1From_ = 0, f1To_ = 0;
    double mcdRun_ = 0;
};

}  // namespace

bool PrintSummaryTables(X11Run& run) {
    if (run.codes.PrintLevel < 1 || run.codes.HolidayMode == 1) return true;
    if (!run.program.monthly()) return true;  // the quarterly layouts are not built yet
    return MonthlySummary(run).run();
}

}  // namespace quorin::seasonal
