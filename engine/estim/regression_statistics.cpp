// The statistics that end every fit: see regression_statistics.h.
#include "estim/regression_statistics.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "estim/four_lanes.h"
#include "estim/linear_algebra.h"
#include "estim/restriction_rows.h"
#include "kernel/dates.h"
#include "kernel/missing_values.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

// The test that every value of a range is present takes four lanes where the processor has
// them.
#define QUORIN_PRESENT_DISPATCH QUORIN_LANES_BUILT

namespace quorin {
namespace {

// The value of period t, NA outside what the record holds.
double SeriesValue(const series_type* series, std::int32_t t) {
    if (series == nullptr) return NA;
    const std::int64_t index = static_cast<std::int64_t>(t) + series->offset - 1;
    if (index < 0 || index >= series->value_count) return NA;
    return series->values()[index];
}

// The values of periods first .. first + n - 1 as SeriesValue gives each: where they stand
// when the series holds them all, else copied into spare with NA around the held stretch.
const double* SeriesSpan(const series_type* series, std::int32_t first, std::int32_t n,
                         std::vector<double>& spare) {
    const std::int64_t base = series != nullptr ? std::int64_t{first} + series->offset - 1 : 0;
    // Read where it stands when the series holds the whole stretch, as FIT's series do.
    if (series != nullptr && n > 0 && base >= 0 && base + n <= series->value_count)
        return series->values() + base;
    spare.resize(static_cast<std::size_t>(std::max(n, 0)));
    double* const out = spare.data();
    std::fill_n(out, n, NA);
    if (series == nullptr || n <= 0) return out;
    const std::int64_t lo = std::max<std::int64_t>(base, 0);
    const std::int64_t hi = std::min<std::int64_t>(base + n, series->value_count);
    if (lo < hi) std::copy(series->values() + lo, series->values() + hi, out + (lo - base));
    return out;
}

// Joins the mean and sum of squared deviations of n new values to those held for count
// values before them (the pairwise rule).
void JoinCentred(std::int32_t n, std::int32_t count, double own_mean, double own_centred,
                 double& mean, double& centred) {
    if (count == 0) {
        mean = own_mean;
        centred = own_centred;
        return;
    }
    const double total = static_cast<double>(count) + n;
    const double delta = own_mean - mean;
    mean += delta * (n / total);
    centred += own_centred + delta * delta * (static_cast<double>(count) * n / total);
}

// Adds the n values to the running mean and sum of squared deviations held for count
// values before them: the values' own mean and deviations, with no division in the loops,
// then the two sets joined by the pairwise rule. The first value ever seen is the shift; sum
// is that of values[i] - shift in their order, which the caller takes as it gathers them.
void AddCentred(const double* values, std::int32_t n, std::int32_t count, double sum, double& shift,
                double& mean, double& centred) {
    if (n <= 0) return;
    if (count == 0) shift = values[0];
    const double own_mean = sum / n;
    double own_centred = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double d = (values[i] - shift) - own_mean;
        own_centred += d * d;
    }
    JoinCentred(n, count, own_mean, own_centred, mean, centred);
}

// The dependent value the sums describe: transformed by the AR terms when the fit was, and
// scaled by the root of the weight in a weighted fit.
double DescribedValue(const equation_work_record& record, bool ar_transformed, std::int32_t t) {
    double y = SeriesValue(record.dependent, t);
    if (IsMissing(y)) return NA;
    if (ar_transformed) {
        for (std::int32_t i = 0;
             i < record.p && i < static_cast<std::int32_t>(record.ar_lags.size()); ++i) {
            const double rho =
                record.coefficients.v[static_cast<std::size_t>(record.ar_start - 1 + i)];
            const double lagged =
                SeriesValue(record.dependent, t - record.ar_lags[static_cast<std::size_t>(i)]);
            if (IsMissing(lagged) || IsMissing(rho)) return NA;
            NaSubtractProduct(y, rho, lagged);
        }
    }
    if (record.weighted != 0) {
        const double w = SeriesValue(record.weights, t);
        if (IsMissing(w) || w < 0.0) return NA;
        y *= std::sqrt(w);
    }
    return y;
}

SumsPath ForcedSumsPath = SumsPath::Automatic;

bool SumsPathSupported(SumsPath path) {
#if QUORIN_PRESENT_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    return path != SumsPath::Lanes || wide;
#else
    return path != SumsPath::Lanes;
#endif
}

bool LanesTaken() {
    static const bool has_lanes = SumsPathSupported(SumsPath::Lanes);
    return ForcedSumsPath == SumsPath::Automatic ? has_lanes : ForcedSumsPath == SumsPath::Lanes;
}

// The squared deviations of a (about shift_a and own_a) and of b summed side by side, so that
// neither chain waits on the other.
void CentredDeviations(const double* a, const double* b, std::int32_t from, std::int32_t n,
                       double sa, double sb, double own_a, double own_b, double& dev_a,
                       double& dev_b) {
    for (std::int32_t i = from; i < n; ++i) {
        const double da = (a[i] - sa) - own_a;
        const double db = (b[i] - sb) - own_b;
        dev_a += da * da;
        dev_b += db * db;
    }
}

#if QUORIN_PRESENT_DISPATCH
// CentredDeviations four periods at a time: both sums sit in the two lanes of one register
// and take the periods' squares one period after another, as the single loop does, so each
// gets the same bits.
QUORIN_FOUR_LANES void CentredDeviationsAvx2(const double* a, const double* b, std::int32_t n,
                                             double sa, double sb, double own_a, double own_b,
                                             double& dev_a, double& dev_b) {
    const __m256d shift_a = _mm256_set1_pd(sa), shift_b = _mm256_set1_pd(sb);
    const __m256d mean_a = _mm256_set1_pd(own_a), mean_b = _mm256_set1_pd(own_b);
    __m128d dev = _mm_setr_pd(dev_a, dev_b);
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d da = _mm256_sub_pd(_mm256_sub_pd(_mm256_loadu_pd(a + i), shift_a), mean_a);
        const __m256d db = _mm256_sub_pd(_mm256_sub_pd(_mm256_loadu_pd(b + i), shift_b), mean_b);
        const __m256d qa = _mm256_mul_pd(da, da), qb = _mm256_mul_pd(db, db);
        const __m256d even = _mm256_unpacklo_pd(qa, qb);  // periods i and i + 2
        const __m256d odd = _mm256_unpackhi_pd(qa, qb);   // periods i + 1 and i + 3
        dev = _mm_add_pd(dev, _mm256_castpd256_pd128(even));
        dev = _mm_add_pd(dev, _mm256_castpd256_pd128(odd));
        dev = _mm_add_pd(dev, _mm256_extractf128_pd(even, 1));
        dev = _mm_add_pd(dev, _mm256_extractf128_pd(odd, 1));
    }
    dev_a = _mm_cvtsd_f64(dev);
    dev_b = _mm_cvtsd_f64(_mm_unpackhi_pd(dev, dev));
    CentredDeviations(a, b, i, n, sa, sb, own_a, own_b, dev_a, dev_b);
}
#endif

// AddCentred of two sets of n values each, their sums side by side in the same loop so
// that neither chain waits on the other: each set's bits are those AddCentred gives it.
void AddCentredPair(const double* a, const double* b, std::int32_t n, std::int32_t count_a,
                    std::int32_t count_b, double sum_a, double sum_b, double& shift_a,
                    double& mean_a, double& centred_a, double& shift_b, double& mean_b,
                    double& centred_b) {
    if (n <= 0) return;
    if (count_a == 0) shift_a = a[0];
    if (count_b == 0) shift_b = b[0];
    const double sa = shift_a, sb = shift_b;
    const double own_a = sum_a / n, own_b = sum_b / n;
    double dev_a = 0.0, dev_b = 0.0;
#if QUORIN_PRESENT_DISPATCH
    if (LanesTaken())
        CentredDeviationsAvx2(a, b, n, sa, sb, own_a, own_b, dev_a, dev_b);
    else
#endif
        CentredDeviations(a, b, 0, n, sa, sb, own_a, own_b, dev_a, dev_b);
    JoinCentred(n, count_a, own_a, dev_a, mean_a, centred_a);
    JoinCentred(n, count_b, own_b, dev_b, mean_b, centred_b);
}

double TStatistic(double b, double variance) {
    if (!(variance > 0.0) || IsMissing(variance) || IsMissing(b)) return NA;
    return std::fabs(b / std::sqrt(variance));
}

std::int32_t LagCount(const std::array<std::uint8_t, 13>& set, std::int32_t from, std::int32_t to) {
    std::int32_t count = 0;
    for (std::int32_t j = from; j <= to; ++j)
        if ((set[static_cast<std::size_t>(j / 8)] >> (j % 8)) & 1) ++count;
    return count;
}

// Clears the sums for a new series of calls (keeping their work memory) and the outcome,
// and settles the seasonal lag the range allows.
void StartSums(const equation_work_record& record, const fit_statistics_request& request,
               fit_accumulator_type& sums, fit_statistics_outcome& outcome) {
    const std::int32_t periods = record.last_period - record.first_period + 1;
    fit_statistics_workspace work = std::move(sums.work);
    sums = fit_accumulator_type{};
    sums.work = std::move(work);
    outcome = fit_statistics_outcome{};
    outcome.lagged_dependent = request.fixed_first ? 0 : request.lagged_dependent;
    outcome.summary.first_period = record.first_period;
    outcome.summary.last_period = record.last_period;
    const std::int32_t q = SeasonalLagOf(Settings.session.frequency_kind,
                                         PeriodsPerYearOf(Settings.session.frequency_code));
    sums.seasonal_test = q > 0;
    sums.seasonal_lag = q > 0 ? std::min(q, std::max(periods, 1)) : 1;
    if (!sums.seasonal_test) sums.sseas = NA;
}

// Whether none of the n residuals and dependent values is missing.
bool AllPresentWith(const double* e, const double* y, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        if (IsMissing(e[i]) || IsMissing(y[i])) return false;
    return true;
}

#if QUORIN_PRESENT_DISPATCH
// The same four periods at a time, every value looked at (a missing one is rare): a size of NA
// or more is missing, a NaN is not, as IsMissing has it.
QUORIN_FOUR_LANES bool AllPresentAvx2(const double* e, const double* y, std::int32_t n) {
    __m256d gone = _mm256_setzero_pd();
    std::int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        gone = _mm256_or_pd(gone, MissingInEither(_mm256_loadu_pd(e + i), _mm256_loadu_pd(y + i)));
    return _mm256_movemask_pd(gone) == 0 && AllPresentWith(e + i, y + i, n - i);
}
#endif

bool AllPresent(const double* e, const double* y, std::int32_t n) {
#if QUORIN_PRESENT_DISPATCH
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) return AllPresentAvx2(e, y, n);
#endif
    return AllPresentWith(e, y, n);
}

// The sums a range adds to, held in locals through its loops: in the accumulator each would
// go through memory every period.
struct range_sums {
    double ssr, se1, slag, sdw, sseas, sy2, sy, say, sre;
    bool zero_y_seen;
};

range_sums TakeRangeSums(const fit_accumulator_type& sums) {
    return {sums.ssr, sums.se1, sums.slag, sums.sdw, sums.sseas,
            sums.sy2, sums.sy,  sums.say,  sums.sre, sums.zero_y_seen};
}

void KeepRangeSums(const range_sums& running, fit_accumulator_type& sums) {
    sums.ssr = running.ssr;
    sums.se1 = running.se1;
    sums.slag = running.slag;
    sums.sdw = running.sdw;
    sums.sseas = running.sseas;
    sums.sy2 = running.sy2;
    sums.sy = running.sy;
    sums.say = running.say;
    sums.sre = running.sre;
    sums.zero_y_seen = running.zero_y_seen;
}

// The residual of the range's last period and of its retained post-sample periods.
void AddEndSums(const equation_work_record& record, fit_accumulator_type& sums) {
    const std::int32_t last = record.last_period;
    const double final_e = SeriesValue(record.residuals, last);
    if (IsMissing(final_e) || IsMissing(sums.elast2))
        sums.elast2 = NA;
    else
        sums.elast2 += final_e * final_e;
    for (std::int32_t t = last + 1; t <= last + record.retain; ++t) {
        const double e = SeriesValue(record.residuals, t);
        if (!IsMissing(e)) sums.spost += e * e;
    }
}

// The sums over each period's own residual and dependent value, held in locals through
// their loops (in the accumulator each would go through memory every period); shifted_e and
// shifted_y are those of the values less the shifts the centred sums take.
struct level_sums {
    double ssr, se1, shifted_e, sy2, sy, say, shifted_y, sre;
    bool zero_y_seen;
};

// The sums over a residual and the one a period and a seasonal lag before it.
struct change_sums {
    double slag, sdw, sseas;
};

// The level sums of periods from .. n - 1, each added in period order.
void AddLevelSums(const double* e, const double* y, std::int32_t from, std::int32_t n,
                  double shift_e, double shift_y, level_sums& sums) {
    level_sums s = sums;
    for (std::int32_t i = from; i < n; ++i) {
        const double ei = e[i], yi = y[i];
        s.ssr += ei * ei;
        s.se1 += ei;
        s.shifted_e += ei - shift_e;
        s.sy2 += yi * yi;
        s.sy += yi;
        s.say += std::fabs(yi);
        s.shifted_y += yi - shift_y;
        if (yi == 0.0) s.zero_y_seen = true;
        if (!s.zero_y_seen) s.sre += (ei / yi) * (ei / yi);
    }
    sums = s;
}

// The change sums of periods from .. n - 1 that have a period (and with the seasonal test, q
// periods) before them in the range, each added in period order.
void AddChangeSums(const double* e, std::int32_t from, std::int32_t n, std::int32_t q,
                   bool seasonal, change_sums& sums) {
    change_sums s = sums;
    for (std::int32_t i = std::max(from, 1); i < n; ++i) {
        s.slag += e[i] * e[i - 1];
        s.sdw += (e[i] - e[i - 1]) * (e[i] - e[i - 1]);
    }
    if (seasonal)
        for (std::int32_t i = std::max(from, q); i < n; ++i)
            s.sseas += (e[i] - e[i - q]) * (e[i] - e[i - q]);
    sums = s;
}

#if QUORIN_PRESENT_DISPATCH
// Adds four periods' terms of four sums (a, b, c and d: one register a sum, one lane a period)
// to sums (one lane a sum), period after period. Each lane takes its sum's terms one after
// another, as the single loop adds them, and so keeps that loop's bits.
QUORIN_FOUR_LANES inline void AddFourPeriods(__m256d& sums, __m256d a, __m256d b, __m256d c,
                                             __m256d d) {
    const __m256d ab_even = _mm256_unpacklo_pd(a, b);  // a0 b0 a2 b2
    const __m256d ab_odd = _mm256_unpackhi_pd(a, b);   // a1 b1 a3 b3
    const __m256d cd_even = _mm256_unpacklo_pd(c, d);
    const __m256d cd_odd = _mm256_unpackhi_pd(c, d);
    sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(ab_even, cd_even, 0x20));
    sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(ab_odd, cd_odd, 0x20));
    sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(ab_even, cd_even, 0x31));
    sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(ab_odd, cd_odd, 0x31));
}

// AddLevelSums from the range's start, four periods at a time until a block holds a zero
// dependent value (from there the percent error's sum stops, which the single loop follows).
QUORIN_FOUR_LANES void AddLevelSumsAvx2(const double* e, const double* y, std::int32_t n,
                                        double shift_e, double shift_y, level_sums& sums) {
    std::int32_t i = 0;
    if (!sums.zero_y_seen) {
        const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
        const __m256d by_e = _mm256_set1_pd(shift_e), by_y = _mm256_set1_pd(shift_y);
        __m256d first = _mm256_setr_pd(sums.ssr, sums.se1, sums.shifted_e, sums.sy2);
        __m256d second = _mm256_setr_pd(sums.sy, sums.say, sums.shifted_y, sums.sre);
        for (; i + 4 <= n; i += 4) {
            const __m256d ev = _mm256_loadu_pd(e + i), yv = _mm256_loadu_pd(y + i);
            if (_mm256_movemask_pd(_mm256_cmp_pd(yv, zero, _CMP_EQ_OQ)) != 0) break;
            const __m256d r = _mm256_div_pd(ev, yv);
            AddFourPeriods(first, _mm256_mul_pd(ev, ev), ev, _mm256_sub_pd(ev, by_e),
                           _mm256_mul_pd(yv, yv));
            AddFourPeriods(second, yv, _mm256_andnot_pd(sign, yv), _mm256_sub_pd(yv, by_y),
                           _mm256_mul_pd(r, r));
        }
        alignas(32) double lanes[8];
        _mm256_store_pd(lanes, first);
        _mm256_store_pd(lanes + 4, second);
        sums.ssr = lanes[0];
        sums.se1 = lanes[1];
        sums.shifted_e = lanes[2];
        sums.sy2 = lanes[3];
        sums.sy = lanes[4];
        sums.say = lanes[5];
        sums.shifted_y = lanes[6];
        sums.sre = lanes[7];
    }
    AddLevelSums(e, y, i, n, shift_e, shift_y, sums);
}

// AddChangeSums from the range's start: the periods before the seasonal lag one at a time,
// then the three sums four periods at a time.
QUORIN_FOUR_LANES void AddChangeSumsAvx2(const double* e, std::int32_t n, std::int32_t q,
                                         bool seasonal, change_sums& sums) {
    const std::int32_t start = std::min(seasonal ? std::max(q, 1) : 1, n);
    AddChangeSums(e, 0, start, q, false, sums);
    const std::int32_t back = seasonal ? q : 1;  // without the seasonal test lane 3 is dropped
    const __m256d zero = _mm256_setzero_pd();
    __m256d lanes = _mm256_setr_pd(sums.slag, sums.sdw, seasonal ? sums.sseas : 0.0, 0.0);
    std::int32_t i = std::max(start, 1);
    for (; i + 4 <= n; i += 4) {
        const __m256d ev = _mm256_loadu_pd(e + i);
        const __m256d lag = _mm256_sub_pd(ev, _mm256_loadu_pd(e + i - 1));
        const __m256d seasonal_change = _mm256_sub_pd(ev, _mm256_loadu_pd(e + i - back));
        AddFourPeriods(lanes, _mm256_mul_pd(ev, _mm256_loadu_pd(e + i - 1)),
                       _mm256_mul_pd(lag, lag), _mm256_mul_pd(seasonal_change, seasonal_change),
                       zero);
    }
    alignas(32) double kept[4];
    _mm256_store_pd(kept, lanes);
    sums.slag = kept[0];
    sums.sdw = kept[1];
    if (seasonal) sums.sseas = kept[2];
    AddChangeSums(e, i, n, q, seasonal, sums);
}
#endif

// AddRangeSums of a range whose n residuals e and dependent values y (unweighted, not
// transformed) are all present: the same sums, each taken in the same order, without the
// tests the general loop makes every period.
void AddPresentRangeSums(const equation_work_record& record, const double* e, const double* y,
                         std::int32_t n, fit_accumulator_type& sums) {
    const std::int32_t q = sums.seasonal_lag;
    const double shift_e = n > 0 && sums.ne == 0 ? e[0] : sums.shift_e;
    const double shift_y = n > 0 && sums.ny == 0 ? y[0] : sums.shift_y;
    level_sums level{sums.ssr, sums.se1, 0.0,      sums.sy2,        sums.sy,
                     sums.say, 0.0,      sums.sre, sums.zero_y_seen};
    change_sums change{sums.slag, sums.sdw, sums.sseas};
#if QUORIN_PRESENT_DISPATCH
    if (LanesTaken()) {
        AddLevelSumsAvx2(e, y, n, shift_e, shift_y, level);
        AddChangeSumsAvx2(e, n, q, sums.seasonal_test, change);
    } else
#endif
    {
        AddLevelSums(e, y, 0, n, shift_e, shift_y, level);
        AddChangeSums(e, 0, n, q, sums.seasonal_test, change);
    }
    sums.ssr = level.ssr;
    sums.se1 = level.se1;
    sums.sy2 = level.sy2;
    sums.sy = level.sy;
    sums.say = level.say;
    sums.sre = level.sre;
    sums.zero_y_seen = level.zero_y_seen;
    sums.slag = change.slag;
    sums.sdw = change.sdw;
    sums.sseas = change.sseas;
    AddEndSums(record, sums);
    AddCentredPair(e, y, n, sums.ne, sums.ny, level.shifted_e, level.shifted_y, sums.shift_e,
                   sums.mean_e, sums.centred_e, sums.shift_y, sums.mean_y, sums.centred_y);
    sums.ny += n;
    sums.ne += n;
}

// Adds the record's estimation range and its retained post-sample periods to the sums.
void AddRangeSums(const equation_work_record& record, bool ar_transformed,
                  fit_accumulator_type& sums) {
    const std::int32_t t0 = record.first_period;
    const std::int32_t last = record.last_period;
    const std::int32_t periods = last - t0 + 1;
    std::int32_t missing_e = 0, missing_y = 0;
    const std::int32_t q = sums.seasonal_lag;
    fit_statistics_workspace& work = sums.work;
    // The present values, kept for their centred sums.
    std::vector<double>& present_e = work.present_e;
    std::vector<double>& present_y = work.present_y;
    present_e.clear();
    present_y.clear();
    // The residuals, the dependent values and the weights of the range read once: every
    // period the loop looks at (t, t - 1 and t - Q for t past them) lies in the range.
    const std::int32_t span = std::max(periods, 0);
    const double* const es = SeriesSpan(record.residuals, t0, span, work.e_span);
    const bool plain_y = !ar_transformed;
    const bool weighted = record.weighted != 0;
    const double* ys = nullptr;
    const double* ws = nullptr;
    if (plain_y) {
        ys = SeriesSpan(record.dependent, t0, span, work.y_span);
        if (weighted) ws = SeriesSpan(record.weights, t0, span, work.w_span);
    }
    // DescribedValue of period t0 + i from the spans read.
    auto described = [&](std::int32_t i) -> double {
        if (!plain_y) return DescribedValue(record, ar_transformed, t0 + i);
        double y = ys[i];
        if (IsMissing(y)) return NA;
        if (weighted) {
            const double w = ws[i];
            if (IsMissing(w) || w < 0.0) return NA;
            y *= std::sqrt(w);
        }
        return y;
    };
    if (span > 0 && plain_y && !weighted && AllPresent(es, ys, span)) {
        AddPresentRangeSums(record, es, ys, span, sums);
        return;
    }
    range_sums running = TakeRangeSums(sums);
    auto& [ssr, se1, slag, sdw, sseas, sy2, sy, say, sre, zero_y_seen] = running;
    const bool seasonal_test = sums.seasonal_test;
    present_e.resize(static_cast<std::size_t>(span));
    present_y.resize(static_cast<std::size_t>(span));
    double* const to_e = present_e.data();
    double* const to_y = present_y.data();
    std::size_t count_e = 0, count_y = 0;
    // The centred sums' first pass taken along: the shift is the first value ever seen.
    const bool fresh_e = sums.ne == 0, fresh_y = sums.ny == 0;
    double shift_e = sums.shift_e, shift_y = sums.shift_y;
    double shifted_e = 0.0, shifted_y = 0.0;
    for (std::int32_t t = t0; t <= last; ++t) {
        const std::int32_t i = t - t0;
        const double e = es[i];
        const bool e_present = !IsMissing(e);
        const double previous = t > t0 ? es[i - 1] : NA;
        const bool previous_present = !IsMissing(previous);
        if (!e_present) {
            ++missing_e;
        } else {
            ssr += e * e;
            se1 += e;
            if (fresh_e && count_e == 0) shift_e = e;
            shifted_e += e - shift_e;
            to_e[count_e++] = e;
            if (previous_present) slag += e * previous;
        }
        // The dependent value of a period the fit left out (its residual is missing) is not
        // described either: TSS, R² and the mean must cover the rows SSR covers.
        const double y = e_present ? described(i) : NA;
        const bool y_present = !IsMissing(y);
        if (!y_present) {
            ++missing_y;
        } else {
            sy2 += y * y;
            sy += y;
            say += std::fabs(y);
            if (fresh_y && count_y == 0) shift_y = y;
            shifted_y += y - shift_y;
            to_y[count_y++] = y;
            if (y == 0.0) zero_y_seen = true;
            if (!zero_y_seen && e_present) sre += (e / y) * (e / y);
        }
        if (e_present && previous_present) sdw += (e - previous) * (e - previous);
        if (seasonal_test && t >= t0 + q && y_present && e_present) {
            const double seasonal = es[i - q];
            if (!IsMissing(seasonal)) sseas += (e - seasonal) * (e - seasonal);
        }
    }
    present_e.resize(count_e);
    present_y.resize(count_y);
    KeepRangeSums(running, sums);
    AddEndSums(record, sums);
    if (present_e.size() == present_y.size()) {
        AddCentredPair(present_e.data(), present_y.data(),
                       static_cast<std::int32_t>(present_e.size()), sums.ne, sums.ny, shifted_e,
                       shifted_y, sums.shift_e, sums.mean_e, sums.centred_e, sums.shift_y,
                       sums.mean_y, sums.centred_y);
    } else {
        AddCentred(present_e.data(), static_cast<std::int32_t>(present_e.size()), sums.ne,
                   shifted_e, sums.shift_e, sums.mean_e, sums.centred_e);
        AddCentred(present_y.data(), static_cast<std::int32_t>(present_y.size()), sums.ny,
                   shifted_y, sums.shift_y, sums.mean_y, sums.centred_y);
    }
    sums.ny += periods - missing_y;
    sums.ne += periods - missing_e;
}

// The variance of the coefficient at a 1-based place, NA for one the triangle does not hold
// (the held first coefficient).
double CoefficientVariance(const double* triangle, std::int32_t place, bool fixed_first,
                           std::int32_t k_estimated) {
    const std::int32_t row = place - (fixed_first ? 1 : 0);
    if (row < 1 || row > k_estimated) return NA;
    return triangle[PackedIndex(row, row) - 1];
}

// Scales the triangle into the covariance of the estimated coefficients and fills their
// t-statistics (the system's, when the request has one); without degrees of freedom every
// t-statistic is NA.
void FillTStatistics(equation_work_record& record, const fit_statistics_request& request,
                     std::int32_t k_estimated, std::int32_t df, fit_accumulator_type& sums) {
    double* const t_statistics = request.t_statistics;
    const bool fixed_first = request.fixed_first;
    if (df != 0) {
        assert(request.triangle != nullptr);
        if (!request.ar_transformed)
            GivensCovariance(k_estimated, request.triangle, (sums.ssr + request.dummy_ssr) / df);
        if (request.system != nullptr) {
            SystemTStatistics(*request.system);
        } else {
            for (std::int32_t i = 1; i <= record.k; ++i)
                t_statistics[i - 1] =
                    TStatistic(record.coefficients.v[static_cast<std::size_t>(i - 1)],
                               CoefficientVariance(request.triangle, i, fixed_first, k_estimated));
            if (fixed_first && record.k >= 1) t_statistics[0] = NA;
        }
    } else {
        for (std::int32_t i = 0; i < record.k; ++i)
            t_statistics[i] = NA;
        sums.no_degrees_of_freedom = true;
    }
}

// Derives the summary, the covariance and t-statistics and the Durbin h from the sums of
// every call.
void DeriveSummary(equation_work_record& record, const fit_statistics_request& request,
                   fit_accumulator_type& sums, fit_statistics_outcome& outcome) {
    const bool fixed_first = request.fixed_first, ar_transformed = request.ar_transformed;
    fit_summary_type& summary = outcome.summary;
    assert(record.k >= 0 && static_cast<std::size_t>(record.k) <= record.coefficients.v.size());
    assert(!request.coefficient_statistics || request.system != nullptr ||
           request.t_statistics != nullptr || record.k == 0);
    const std::int32_t ny = sums.ny, ne = sums.ne;
    summary.observations = ne;
    summary.ssr = sums.ssr;
    if (ny > 0) {
        summary.tss = sums.centred_y;
        summary.mean_abs_y = sums.say / ny;
        summary.mean_y = sums.shift_y + sums.mean_y;
    }
    std::int32_t restrictions = 0;
    CountRestrictionRows(record, restrictions);
    summary.restrictions = restrictions;
    if (restrictions > 0 && request.system == nullptr) {
        sums.given_method = request.method;
        outcome.method = RestrictedMethod(request.method);
    }
    const std::int32_t k_estimated = record.k - (fixed_first ? 1 : 0);
    const std::int32_t parameters = record.k - restrictions - (ar_transformed ? record.p : 0) -
                                    (fixed_first ? 1 : 0) - request.empty;
    summary.parameters = parameters;
    std::int32_t& df = outcome.df;
    df = ne + request.dummy_rows - parameters;
    const std::int32_t denominator = ne + request.extra_df - parameters;
    summary.f_denominator_df = denominator;

    summary.mean_residual = ne > 0 ? NaDivide(sums.se1, ne) : NA;
    // With a constant the residuals' mean is 0 but for rounding, and their spread is taken
    // about it: SSR - SE1^2/NE, here without cancellation. Without one nothing holds the mean
    // at 0, and the spread about 0 is the one the coefficients' deviations are formed from.
    const double spread =
        ne > 0 ? (request.constant ? sums.centred_e : sums.ssr) + request.dummy_ssr : NA;
    if (df > 0 && ne > 0 && spread >= 0.0) summary.std_error = std::sqrt(spread / df);
    if (!sums.zero_y_seen && ny > 0) summary.percent_rmse = 100.0 * std::sqrt(sums.sre / ny);

    if (request.coefficient_statistics)
        FillTStatistics(record, request, k_estimated, df, sums);
    else if (df == 0)
        sums.no_degrees_of_freedom = true;

    summary.r2 = NaSubtract(1.0, NaDivide(sums.ssr, summary.tss));
    const double c = denominator != 0 ? static_cast<double>(ne - 1) / denominator : NA;
    if (!IsMissing(c) && c > 0.0)
        summary.adjusted_r2 = NaSubtract(1.0, NaMultiply(c, NaSubtract(1.0, summary.r2)));

    const bool centred_residuals = !IsMissing(summary.mean_residual) &&
                                   !IsMissing(summary.mean_abs_y) &&
                                   std::fabs(summary.mean_residual) <= 1.0E-4 * summary.mean_abs_y;
    const std::int32_t numerator =
        request.constant || centred_residuals ? std::max(parameters - 1, 0) : parameters;
    summary.f_numerator_df = numerator;
    const double r2 = summary.r2;
    if (denominator > 0 && numerator > 0 && !IsMissing(r2) && r2 > 0.0 && r2 < 1.0) {
        summary.f = (static_cast<double>(denominator) / numerator) * r2 / (1.0 - r2);
    } else {
        summary.f = NA;
        sums.no_f_test = true;
    }

    summary.durbin_watson = NaDivide(sums.sdw, sums.ssr);
    summary.seasonal_durbin_watson = IsMissing(sums.sseas) ? NA : NaDivide(sums.sseas, sums.ssr);

    double& durbin_h = outcome.durbin_h;
    durbin_h = NA;
    if (request.coefficient_statistics && outcome.lagged_dependent == 1 && df != 0 &&
        !IsMissing(sums.ssr) && !IsMissing(sums.elast2)) {
        const double v11 = CoefficientVariance(request.triangle, 1, fixed_first, k_estimated);
        if (!IsMissing(v11) && ne * v11 < 1.0 && sums.ssr != sums.elast2)
            durbin_h = std::sqrt(ne / (1.0 - ne * v11)) * sums.slag / (sums.ssr - sums.elast2);
    }
    const double s2 = NaMultiply(summary.std_error, summary.std_error);
    summary.post_sample_test = IsMissing(summary.std_error) ? NA : NaDivide(sums.spost, s2);
}

}  // namespace

std::int32_t SeasonalLagOf(std::uint8_t frequency_kind, std::int32_t periods_per_year) {
    switch (frequency_kind) {
        case FreqLUNAR:
        case FreqWEEKLY:
        case FreqDAILY:
            return 0;
        case FreqANNUAL:
            return 2;
        default:
            return periods_per_year > 0 ? periods_per_year : 0;
    }
}

FitMethod RestrictedMethod(FitMethod method) {
    switch (method) {
        case FitMethod::LeastSquares:
            return FitMethod::RestrictedLeastSquares;
        case FitMethod::TwoStage:
            return FitMethod::RestrictedTwoStage;
        case FitMethod::CochraneOrcutt:
            return FitMethod::RestrictedCochraneOrcutt;
        case FitMethod::GridTransformed:
            return FitMethod::RestrictedGridTransformed;
        case FitMethod::PraisWinsten:
            return FitMethod::RestrictedPraisWinsten;
        default:
            return method;
    }
}

FitMethod InstrumentedMethod(FitMethod method) {
    switch (method) {
        case FitMethod::LeastSquares:
            return FitMethod::TwoStage;
        case FitMethod::Ridge:
            return FitMethod::RidgeTwoStage;
        case FitMethod::Prior:
            return FitMethod::PriorTwoStage;
        default:
            return method;
    }
}

bool SetSumsPath(SumsPath path) {
    if (!SumsPathSupported(path)) return false;
    ForcedSumsPath = path;
    return true;
}

void FitStatistics(equation_work_record& record, const fit_statistics_request& request,
                   fit_accumulator_type& sums, fit_statistics_outcome& outcome) {
    assert(request.member_count >= 1);
    if (request.first_call) StartSums(record, request, sums, outcome);
    outcome.method = request.method;
    outcome.summary.post_sample += record.retain;
    AddRangeSums(record, request.ar_transformed, sums);
    if (!request.last_call) return;
    DeriveSummary(record, request, sums, outcome);
}

void BlockTStatistics(std::int32_t block, std::int32_t count, bool flag, bool blank_name,
                      system_estimate_type& system) {
    if (block < 1 || block > SystemBlocks) return;
    const std::size_t equations = !flag && blank_name
                                      ? std::min<std::size_t>(1, system.equations.size())
                                      : system.equations.size();
    for (std::size_t e = 0; e < equations; ++e) {
        system_equation_type& eq = system.equations[e];
        const std::int32_t start = eq.block_start[static_cast<std::size_t>(block - 1)];
        if (start <= 0) continue;
        for (std::int32_t d = start; d < start + count; ++d) {
            const std::int32_t place = eq.system_offset + d;
            const double v = system.covariance[PackedIndex(place, place) - 1];
            eq.t_statistics[d - 1] = TStatistic(eq.coefficients[d - 1], v);
        }
    }
}

void SystemTStatistics(system_estimate_type& system) {
    for (std::size_t term = 0; term < system.term_lags.size() && term < 15; ++term) {
        const std::int32_t count = LagCount(system.term_lags[term], term == 0 ? 1 : 0, 103);
        BlockTStatistics(static_cast<std::int32_t>(term) + 1, count, true, false, system);
    }
    if (system.constant) BlockTStatistics(ConstantBlock, 1, true, false, system);
    if (system.seasonal)
        BlockTStatistics(SeasonalBlock, system.periods_per_year - 1, true, false, system);
    if (system.dummies)
        BlockTStatistics(DummyBlock, LagCount(system.dummy_marks, 1, 103), true, false, system);
}

}  // namespace quorin
