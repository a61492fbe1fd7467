/*
 * Grades each irregular value by its distance from the centre, measured in a moving sigma, and
 * replaces values that lack full weight. Both weighting functions make two passes: the first finds
 * far-off values using a sigma over everything, the second takes sigma again without them and sets
 * the final weights. The replacement functions take such weights and average full-weight
 * neighbours of the same calendar period. The monthly pair uses weights 0..100 and replaces in
 * place over 1-based positions, while the quarterly replacement takes weights 0..1 and a 0-based
 * list for one quarter and returns a copy.
 */
#include "seasonal/extremes.h"

#include <cassert>
#include <cmath>
#include <functional>

#include "seasonal/spans.h"

namespace quorin::seasonal {

namespace {

constexpr int kSpanYears = 5;

// The sigma that applies to each position n1..n2: spans of five years from the first full
// year, each serving its middle year (the first and last also their outer years). When there
// is room for one span only, the monthly program takes sigma over the full years and the
// quarterly one over every position; either way it applies to all.
std::vector<double> MovingSigmas(const std::vector<double>& x, int n1, int n2, int periods,
                                 double centre, const std::function<bool(int)>& counts) {
    // Position 1 is taken as the start of a calendar year. For months, n1 = 7 gives (17 / 12) * 12
    // + 1 = 13, the next January, and n1 = 1 gives 1; n2 = 70 gives a last full year ending at 60.
    const int first = ((n1 + periods - 2) / periods) * periods + 1;
    const int last = (n2 / periods) * periods;
    const int span = kSpanYears * periods;
    // Root mean square about the fixed centre, not about the span's own mean. If no position in
    // the span counts, all of them are used, so leaving values out cannot empty a span. The result
    // is 0 for an empty range or when the values used all equal the centre.
    auto sigma = [&](int from, int to) {
        bool any = false;
        for (int t = from; t <= to && !any; ++t)
            any = counts(t);
        double sum = 0;
        int count = 0;
        for (int t = from; t <= to; ++t) {
            if (any && !counts(t)) continue;
            sum += (x[t] - centre) * (x[t] - centre);
            ++count;
        }
        return count > 0 ? std::sqrt(sum / count) : 0.0;
    };
    std::vector<double> sigmas(x.size(), 0.0);
    // At most one span fits when this is not past first. With n1 = 7 and n2 = 72 both are 13, so
    // the sigma of 13..72 also serves 7..12. Without any full year the monthly range is empty and
    // sigma is 0, which the callers turn into full weight.
    const int lastStart = last - span + 1;
    if (lastStart <= first) {
        const double s = periods == 4 ? sigma(n1, n2) : sigma(first, last);
        for (int t = n1; t <= n2; ++t)
            sigmas[t] = s;
        return sigmas;
    }
    for (int start = first; start <= lastStart; start += periods) {
        const double s = sigma(start, start + span - 1);
        // The served stretches join without gaps. For 1..120 the first span serves 1..36, the span
        // starting at 13 serves 37..48, and the last, starting at 61, serves 85..120.
        const int from = start == first ? n1 : start + 2 * periods;
        const int to = start == lastStart ? n2 : start + 3 * periods - 1;
        for (int t = from; t <= to; ++t)
            sigmas[t] = s;
    }
    return sigmas;
}

}  // namespace

int ExtremeValueWeights(const std::vector<double>& irregular, std::vector<double>& weights,
                        std::vector<double>& yearSigmas, int n1, int n2, SigmaLimits limits,
                        bool additive) {
    assert(SpanInside(irregular, n1, n2) && SpanInside(weights, n1, n2));
    const double centre = additive ? 0.0 : 100.0;
    const double upper = limits.upper;
    const double lower = limits.lower;
    // Divides by s, so both uses test for a positive sigma first.
    auto distance = [&](int t, double s) { return std::fabs(irregular[t] - centre) / s; };
    for (int t = n1; t <= n2; ++t)
        weights[t] = 100.0;

    std::vector<double> sigmas =
        MovingSigmas(irregular, n1, n2, 12, centre, [](int) { return true; });
    int lastMark = n1 - 1;
    for (int t = n1; t <= n2; ++t) {
        // The mark is negative so that it cannot be mistaken for a weight, and the second sigma
        // can leave these positions out by sign alone.
        if (sigmas[t] > 0 && distance(t, sigmas[t]) >= upper && weights[t] >= 0) {
            weights[t] = -99.0;
            lastMark = t;
        }
    }

    sigmas = MovingSigmas(irregular, n1, n2, 12, centre, [&](int t) { return weights[t] >= 0; });
    int extremes = 0;
    for (int t = n1; t <= n2; ++t) {
        // This comes before the distance to avoid dividing by zero, and it lifts an earlier mark
        // as well: one outlier among values that all sit at the centre ends with full weight.
        if (sigmas[t] <= 0) {
            weights[t] = 100.0;
            continue;
        }
        const double d = distance(t, sigmas[t]);
        // With limits 1.5 and 2.5, a distance of 2.25 gets (2.5 - 2.25) / 1 * 100 = 25. Equal
        // limits cannot divide by zero, since any distance above lower has already been caught
        // here. An unmarked value at or below lower keeps the 100 set at the start.
        if (d >= upper) {
            if (weights[t] >= 0) weights[t] = 0.0;
            ++extremes;
        } else if (d > lower) {
            weights[t] = (upper - d) / (upper - lower) * 100.0;
        }
    }
    // Turns the marks still standing into weight 0, so that no negative weight reaches the caller.
    // None lies beyond lastMark.
    for (int t = n1; t <= lastMark; ++t)
        if (weights[t] < 0) weights[t] = 0.0;

    // Years are counted from n1, not from January, and a partial one is rounded up: 7..72 gives 77
    // / 12 = 6, sampled at 7, 19 and so on to 67. Index 0 is unused.
    const int years = (n2 - n1 + 12) / 12;
    yearSigmas.assign(static_cast<std::size_t>(years) + 2, 0.0);
    for (int k = 1; k <= years; ++k)
        yearSigmas[k] = sigmas[n1 + 12 * (k - 1)];
    yearSigmas[years + 1] = yearSigmas[years];
    return extremes;
}

int QuarterlyExtremeValueWeights(const std::vector<double>& irregular, std::vector<double>& weights,
                                 std::vector<double>& sigmas, int n1, int n2, SigmaLimits limits,
                                 bool additive) {
    assert(SpanInside(irregular, n1, n2) && SpanInside(weights, n1, n2));
    const double centre = additive ? 0.0 : 100.0;
    const double upper = limits.upper;
    const double lower = limits.lower;
    int extremes = 0;
    // Runs once per pass on the current sigmas. It resets the count and assigns every weight anew,
    // so only the second pass decides what is returned.
    auto weigh = [&] {
        extremes = 0;
        for (int t = n1; t <= n2; ++t) {
            if (sigmas[t] <= 0) {
                weights[t] = 1.0;
                continue;
            }
            const double d = std::fabs(irregular[t] - centre) / sigmas[t];
            // The comparison is strict, unlike the monthly one. A distance exactly at upper
            // reaches the graded formula, gets 0 and is counted there; if the limits are equal it
            // gets full weight instead.
            if (d > upper) {
                weights[t] = 0.0;
                ++extremes;
            } else if (d > lower) {
                weights[t] = (upper - d) / (upper - lower);
                if (weights[t] <= 0) ++extremes;
            } else {
                weights[t] = 1.0;
            }
        }
    };
    sigmas = MovingSigmas(irregular, n1, n2, 4, centre, [](int) { return true; });
    weigh();
    const std::vector<double> firstPass = weights;
    // Only weights of 0 are left out. Values with a partial weight enter the second sigma
    // undiminished.
    sigmas = MovingSigmas(irregular, n1, n2, 4, centre, [&](int t) { return firstPass[t] > 0; });
    weigh();
    return extremes;
}

void ReplaceExtremeValues(std::vector<double>& si, const std::vector<double>& weights,
                          std::vector<double>& replacements, int n1, int n2) {
    assert(SpanInside(si, n1, n2) && SpanInside(weights, n1, n2) &&
           SpanInside(replacements, n1, n2));
    for (int t = n1; t <= n2; ++t)
        replacements[t] = kMonthlyNotReplaced;
    for (int t0 = n1; t0 < n1 + 12 && t0 <= n2; ++t0) {
        double sum = 0;
        int count = 0;
        for (int t = t0; t <= n2; t += 12) {
            sum += si[t];
            ++count;
        }
        // Taken before any value of this month changes, and it includes the extremes themselves.
        // It is the fallback when too few full-weight neighbours exist: 10, 20, 90 gives 40.
        const double mean = sum / count;
        for (int t = t0; t <= n2; t += 12) {
            if (weights[t] == 100.0) continue;
            // The target is neighbour weight at 100 each: three neighbours in the month's first
            // two or last two years, four elsewhere. The value's own weight is not part of it.
            const double target = t <= t0 + 12 || t > n2 - 24 ? 300.0 : 400.0;
            double accumulated = weights[t] * si[t] / 100.0;
            double total = 0;
            int before = t - 12;
            int after = t + 12;
            bool beforeDone = false;
            bool afterDone = false;
            bool lookBefore = true;
            // Sides alternate, earlier years first, and once the earlier side runs out its turns
            // go to the later one. In the third of eight years, a value of 100 at weight 50 with
            // neighbours 20, 40, 10 and 50 gives 170 / 450 * 100, about 37.8.
            while (total < target && !(beforeDone && afterDone)) {
                if (lookBefore && !beforeDone) {
                    while (before >= t0 && weights[before] != 100.0)
                        before -= 12;
                    if (before >= t0) {
                        accumulated += si[before];
                        total += 100.0;
                        before -= 12;
                    } else {
                        beforeDone = true;
                    }
                } else if (!afterDone) {
                    while (after <= n2 && weights[after] != 100.0)
                        after += 12;
                    if (after <= n2) {
                        accumulated += si[after];
                        total += 100.0;
                        after += 12;
                    } else {
                        afterDone = true;
                    }
                }
                lookBefore = !lookBefore;
            }
            const double value =
                total >= target ? accumulated / (total + weights[t]) * 100.0 : mean;
            // Overwriting in place does not affect later replacements, because only full-weight
            // values are read as neighbours and those are not changed.
            si[t] = value;
            replacements[t] = value;
        }
    }
}

std::vector<double> ReplaceExtremeQuarterValues(const std::vector<double>& values,
                                                const std::vector<double>& weights) {
    assert(!values.empty() && weights.size() == values.size());
    const int n = static_cast<int>(values.size());
    double mean = 0;
    for (double v : values)
        mean += v;
    mean /= n;
    std::vector<double> out = values;
    auto full = [&](int j) { return weights[j] >= 1.0; };
    for (int i = 0; i < n; ++i) {
        if (weights[i] >= 1.0) continue;
        double sum = 0;
        int found = 0;
        int needed = 0;
        // Near either end the search starts from the end itself, not from i, and i is skipped
        // because it lacks full weight. A last value of 80 at weight 0.5 after 50, 60, 70 gives
        // (40 + 180) / 3.5.
        if (i <= 1 || i >= n - 2) {
            needed = 3;
            const bool forward = i <= 1;
            for (int j = forward ? 0 : n - 1; j >= 0 && j < n && found < 3; j += forward ? 1 : -1)
                if (full(j)) {
                    sum += values[j];
                    ++found;
                }
        } else {
            needed = 4;
            // Declared outside the loops so that the third search resumes where the first stopped
            // and no neighbour is used twice. The search behind fills up to four in total, so it
            // takes three when only one was found ahead.
            int ahead = i + 1;
            for (; ahead < n && found < 2; ++ahead)
                if (full(ahead)) {
                    sum += values[ahead];
                    ++found;
                }
            for (int j = i - 1; j >= 0 && found < 4; --j)
                if (full(j)) {
                    sum += values[j];
                    ++found;
                }
            for (; ahead < n && found < 4; ++ahead)
                if (full(ahead)) {
                    sum += values[ahead];
                    ++found;
                }
        }
        out[i] = found == needed ? (weights[i] * values[i] + sum) / (found + weights[i]) : mean;
    }
    return out;
}

}  // namespace quorin::seasonal
