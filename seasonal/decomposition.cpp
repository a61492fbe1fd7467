/*
 * Splits a series into trend, seasonal factors and irregular in three passes, B, C and D, that
 * work on the same set of vectors. Passes B and C each end by weighting the irregular and writing
 * a series with its extremes damped, from which the next pass starts; D derives the final tables.
 * Because steps overwrite vectors that later steps read, the order of calls is part of the method.
 * Each finished table is copied into the result and then handed to the sink, if there is one.
 */
#include "seasonal/decomposition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorin::seasonal {

namespace {

// Marks a cell where no value was replaced: in the quarterly B 4 and B 9, and in D 9 of both
// programs.
constexpr double kBlank = 1e10;

// Serves one Run, which moves the result out. Settings and sink are held by reference and must
// outlive the object. Vectors are indexed by series position, with two spare years after the last
// one for the factors a year ahead.
class Decomposer {
  public:
    Decomposer(const std::vector<double>& series, int first, int last,
               const DecompositionSettings& settings, const DecompositionSink& sink)
        : s_(settings),
          sink_(sink),
          p_(settings.periods),
          f_(first),
          l_(last),
          size_(static_cast<std::size_t>(last + 2 * settings.periods + 1)) {
        original_.assign(size_, 0.0);
        for (int t = first; t <= last; ++t)
            original_[t] = series[t];
        adjusted_ = modified_ = original_;
        for (auto* v : {&trend_, &si_, &factors_, &sa_, &irregular_, &weights_})
            v->assign(size_, 0.0);
    }

    Decomposition Run() {
        Keep('B', 1, original_, f_, l_);
        for (part_ = 'B'; part_ <= 'D'; ++part_)
            Part();
        return std::move(out_);
    }

  private:
    // a / b: a quotient in per cent, or a difference. A zero divisor in the multiplicative
    // mode gives the neutral value rather than an infinity.
    double Ratio(double a, double b) const {
        if (s_.additive) return a - b;
        return b == 0 ? 100.0 : a / b * 100.0;
    }
    void Divide(std::vector<double>& out, const std::vector<double>& a,
                const std::vector<double>& b, int n1, int n2) const {
        for (int t = n1; t <= n2; ++t)
            out[t] = Ratio(a[t], b[t]);
    }
    void Keep(char part, int number, const std::vector<double>& values, int first, int last) {
        // The whole vector is copied before the sink is called, so the sink finds the table in the
        // result and later steps cannot alter it.
        out_.tables[TableName(part, number)] = values;
        if (sink_) sink_(DecompositionTable{part, number, values, first, last, out_});
    }
    void Seasonal(int n1, int n2, int stage, bool ratios = false) {
        SeasonalSettings settings;
        settings.periods = p_;
        settings.additive = s_.additive;
        settings.filterChoice = s_.seasonalFilter;
        settings.stage = stage;
        settings.computeRatios = ratios;
        for (int t = f_; t <= l_; ++t)
            settings.level = std::max(settings.level, std::fabs(original_[t]));
        EstimateSeasonalFactors(factors_, si_, n1, n2, settings, &out_.ratios);
    }
    void Trend(const std::vector<double>& input) {
        EstimateTrendCycle(trend_, input, f_, l_, p_, s_.trendFilter, s_.additive, out_.trend);
    }
    // Weights run to 1 in the quarterly program and to 100 in the monthly one.
    bool Full(double w) const { return p_ == 4 ? w >= 1.0 : w == 100.0; }
    int Weights() {
        if (p_ == 4) {
            return QuarterlyExtremeValueWeights(irregular_, weights_, out_.yearSigmas, n1_, n2_,
                                                s_.limits, s_.additive);
        }
        return ExtremeValueWeights(irregular_, weights_, out_.yearSigmas, n1_, n2_, s_.limits,
                                   s_.additive);
    }

    // Part B: seasonal estimate, irregular, weights and the replacement of extreme SI values.
    void ReplaceExtremes(int offset) {
        // The first factors still contain the extremes; they serve to find the irregular and its
        // weights. si_ is then corrected in place, and the caller estimates the factors again from
        // it.
        Seasonal(n1_, n2_, stage_);
        Divide(irregular_, si_, factors_, n1_, n2_);
        Weights();
        std::vector<double> table(size_, 0.0);
        if (p_ == 12) {
            for (int t = f_; t <= l_; ++t)
                table[t] = kMonthlyNotReplaced;
            ReplaceExtremeValues(si_, weights_, table, n1_, n2_);
        } else {
            for (int t = n1_; t <= n2_; ++t)
                table[t] = kBlank;
            // Takes each quarter's values across the years as a series of its own: from n1_ = 3
            // the starts are 3, 4, 5 and 6.
            for (int s = n1_; s < n1_ + 4 && s <= n2_; ++s) {
                std::vector<double> y, w;
                for (int t = s; t <= n2_; t += 4) {
                    y.push_back(si_[t]);
                    w.push_back(weights_[t]);
                }
                const std::vector<double> replaced = ReplaceExtremeQuarterValues(y, w);
                for (std::size_t k = 0; k < y.size(); ++k) {
                    const int t = s + 4 * static_cast<int>(k);
                    if (replaced[k] != si_[t]) table[t] = si_[t] = replaced[k];
                }
            }
        }
        Keep('B', offset + 4, table, n1_, n2_);
    }

    void Part() {
        const int h = p_ / 2;
        stage_ = 1;
        n1_ = f_ + h;
        n2_ = l_ - h;
        // Centred 2x12 (2x4) average of the modified series.
        for (int t = n1_; t <= n2_; ++t) {
            // The two ends count once and the inner values twice. For quarters the weights 1, 2,
            // 2, 2, 1 add up to 8, the divisor 2 * p_.
            double sum = modified_[t - h] + modified_[t + h];
            for (int j = 1 - h; j <= h - 1; ++j)
                sum += 2.0 * modified_[t + j];
            trend_[t] = sum / (2.0 * p_);
        }
        Keep(part_, 2, trend_, n1_, n2_);
        Divide(si_, modified_, trend_, n1_, n2_);
        if (part_ == 'B') {
            Keep('B', 3, si_, n1_, n2_);
            ReplaceExtremes(0);
        } else {
            Keep(part_, 4, si_, n1_, n2_);
        }
        Seasonal(n1_, n2_, stage_);
        for (int k = 1; k <= h; ++k) {
            // The centred average loses half a year at both ends, so the factors there are
            // borrowed from the neighbouring year: with f_ = 1 and 12 periods, position 1 takes
            // the factor of 13. The division below needs the full span.
            factors_[f_ - 1 + k] = factors_[f_ - 1 + k + p_];
            factors_[l_ - k + 1] = factors_[l_ - k + 1 - p_];
        }
        Divide(sa_, modified_, factors_, f_, l_);
        Keep(part_, 5, factors_, f_, l_);
        Keep(part_, 6, sa_, f_, l_);
        stage_ = 2;
        if (part_ == 'B') out_.trend.trendTerm = 999;
        Trend(sa_);
        Keep(part_, 7, trend_, f_, l_);
        Divide(si_, modified_, trend_, f_, l_);
        // The trend now covers the whole series, so the following factors and weights do too.
        n1_ = f_;
        n2_ = l_;
        if (part_ == 'D') {
            Final();
            return;
        }
        if (part_ == 'B') {
            Keep('B', 8, si_, f_, l_);
            ReplaceExtremes(5);
        } else {
            Keep('C', 9, si_, f_, l_);
        }
        Seasonal(n1_, n2_, 2);
        Keep(part_, 10, factors_, f_, l_);
        // Divides the original and not the modified series, so that extremes show up in the
        // irregular and can be weighted.
        Divide(sa_, original_, factors_, f_, l_);
        Keep(part_, 11, sa_, f_, l_);
        Divide(irregular_, sa_, trend_, f_, l_);
        Keep(part_, 13, irregular_, f_, l_);
        const std::vector<double>* combined =
            s_.tradingDay ? s_.tradingDay(part_, irregular_) : nullptr;
        Weights();
        Keep(part_, 17, weights_, f_, l_);
        // Starts again from the base in both parts, so the correction of part C replaces that of B
        // and does not add to it.
        if (combined && s_.adjustmentBase) Divide(adjusted_, *s_.adjustmentBase, *combined, f_, l_);
        if (s_.tradingDay) Keep(part_, 19, adjusted_, f_, l_);
        // The series modified for extremes: each value moved by its irregular's lost weight.
        for (int t = f_; t <= l_; ++t) {
            const double y = adjusted_[t];
            const double i = irregular_[t];
            const double w = p_ == 4 ? weights_[t] : weights_[t] / 100.0;
            modified_[t] = y;
            // Full weight leaves the value untouched. Otherwise, with y = 520 and i = 130, weight
            // 0 gives 520 * 100 / 130 = 400 and half weight gives 460.
            if (Full(weights_[t])) continue;
            if (s_.additive)
                modified_[t] = y - (1.0 - w) * i;
            else if (i != 0)
                modified_[t] = y * (100.0 + w * (i - 100.0)) / i;
        }
        Keep(part_ == 'B' ? 'C' : 'D', 1, modified_, f_, l_);
    }

    void Final() {
        std::vector<double> unmodified(size_, 0.0);
        Divide(unmodified, adjusted_, trend_, f_, l_);
        Seasonal(f_, l_, 2, true);
        Keep('D', 8, unmodified, f_, l_);
        std::vector<double> replaced(size_, 0.0);
        // si_ comes from the modified series and unmodified from the adjusted one, so they differ
        // where an extreme was damped.
        for (int t = f_; t <= l_; ++t)
            replaced[t] = si_[t] != unmodified[t] ? si_[t] : kBlank;
        Keep('D', 9, replaced, f_, l_);
        // Adds half of the last yearly change: 100 then 102 gives (306 - 100) / 2 = 103. This runs
        // before D 10 is kept, so the stored copy includes the year ahead.
        for (int t = l_ + 1; t <= l_ + p_; ++t)
            factors_[t] = (3.0 * factors_[t - p_] - factors_[t - 2 * p_]) / 2.0;
        Keep('D', 10, factors_, f_, l_);
        if (s_.noSeasonalAdjustment) {
            Trend(modified_);
            sa_ = original_;
        } else {
            // The trend is fitted to the series without extremes; sa_ is then recomputed with
            // them, so they end up in the irregular of D 13.
            Divide(sa_, modified_, factors_, f_, l_);
            Trend(sa_);
            Divide(sa_, adjusted_, factors_, f_, l_);
        }
        Keep('D', 11, sa_, f_, l_);
        Keep('D', 12, trend_, f_, l_);
        Divide(irregular_, sa_, trend_, f_, l_);
        Keep('D', 13, irregular_, f_, l_);
    }

    const DecompositionSettings& s_;
    const DecompositionSink& sink_;
    const int p_;
    const int f_;
    const int l_;
    const std::size_t size_;
    char part_ = 'B';
    int stage_ = 1;
    int n1_ = 0;
    int n2_ = 0;
    std::vector<double> original_, adjusted_, modified_, trend_, si_, factors_, sa_, irregular_,
        weights_;
    Decomposition out_;
};

}  // namespace

// Pads the number to two columns, giving keys of three characters such as "B 1" and "D10".
std::string TableName(char part, int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%c%2d", part, number);
    return text;
}

Decomposition DecomposeSeriesValues(const std::vector<double>& series, int first, int last,
                                    const DecompositionSettings& settings,
                                    const DecompositionSink& sink) {
    return Decomposer(series, first, last, settings, sink).Run();
}

}  // namespace quorin::seasonal
