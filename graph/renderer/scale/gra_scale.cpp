/*
 * Chooses an axis's range and round tick values, and formats numbers for its labels.
 * WidenDataRange first gathers the lowest and highest data values; MakeAxisScale then applies the
 * explicit ends and tries decade ticks, for ScaleKind::LogExponential only, or the linear search.
 * CopyAxisScale starts from another axis's scale instead of from data. The tick lists built here
 * hold a 0.0 filler at index 0, so the real ticks run from 1 to TickCount.
 */
#include "graph/renderer/scale/gra_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace quorin::graph {
namespace {

constexpr std::array<int, 3> kLinearSteps{1, 2, 5};
// With the tick count fixed only the step can vary, so each leading digit is tried.
constexpr std::array<int, 9> kFixedCountSteps{1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr std::array<int, 3> kDecadeSteps{1, 2, 5};

double Pow10(int k) {
    return std::pow(10.0, static_cast<double>(k));
}

bool IsPresent(double v) {
    return v != kMissingValue && std::isfinite(v);
}

// A zero span is widened by half the ends' sizes, or to -0.5 .. 0.5 when both are 0.
void WidenZeroSpan(AxisScale& scale) {
    // 10 and 10 become 5 and 15; -4 and -4 become -6 and -2. A positive value keeps a positive low
    // end, which LogTicks needs.
    if (scale.Max - scale.Min != 0) return;
    scale.Max += std::fabs(scale.Max) / 2;
    scale.Min -= std::fabs(scale.Min) / 2;
    if (scale.Max - scale.Min == 0) {
        scale.Min = -0.5;
        scale.Max = 0.5;
    }
}

// The smallest m x 10^k at least `target` (a positive normal number).
double StepAtLeast(int m, double target) {
    // The logarithm gives a first guess, and the loops correct its rounding in both directions.
    // For m = 2 and target 25 the guess k = 1 gives 20, too small, so the result is 200.
    int k = static_cast<int>(std::floor(std::log10(target / m)));
    while (m * Pow10(k) < target)
        ++k;
    while (m * Pow10(k - 1) >= target)
        --k;
    return m * Pow10(k);
}

// The largest integer d with 10^d below v (v positive and finite).
int DecadeBelow(double v) {
    // Strictly below: 100 gives 1 and 101 gives 2, so a mantissa taken against this decade lies
    // above 1 and reaches 10.
    int d = static_cast<int>(std::floor(std::log10(v)));
    while (Pow10(d) >= v)
        --d;
    while (Pow10(d + 1) < v)
        ++d;
    return d;
}

// Clears rounding noise, so that 9.99999 counts as 10 when it is floored or compared.
double SnapMantissa(double m) {
    const double whole = std::round(m);
    return std::fabs(m - whole) < 0.0001 ? whole : m;
}

bool TicksFinite(const AxisScale& scale) {
    return std::isfinite(scale.Min) && std::isfinite(scale.Max) &&
           std::all_of(scale.Ticks.begin(), scale.Ticks.end(),
                       [](double t) { return std::isfinite(t); });
}

}  // namespace

void WidenDataRange(AxisDataRange& range, std::span<const RangeGroup> groups, bool log) {
    std::vector<double> sums;
    for (const RangeGroup& group : groups) {
        // The sums restart for each stacked group and are as long as its longest plot, since plots
        // may differ in length.
        if (group.Stacked) {
            std::size_t longest = 0;
            for (const auto& plot : group.Plots)
                longest = std::max(longest, plot.size());
            sums.assign(longest, 0.0);
        }
        for (const auto& plot : group.Plots) {
            for (std::size_t i = 0; i < plot.size(); ++i) {
                if (!IsPresent(plot[i])) continue;
                double value = plot[i];
                // Each partial sum widens the range, not only the total: plots {1, 2} and {3, -5}
                // give 1, 2, 4 and -3, so the range is -3 to 4. A missing value leaves the sum as
                // it was.
                if (group.Stacked) value = sums[i] += plot[i];
                // Adding finite values can still overflow.
                if (!std::isfinite(value)) continue;
                if (log && value <= 0) continue;
                range.Min = std::min(range.Min, value);
                range.Max = std::max(range.Max, value);
            }
        }
    }
}

bool LinearTicks(AxisScale& scale, bool low_fixed, bool high_fixed, bool search_wider_low,
                 bool fixed_count, std::int32_t fixed_tick_count) {
    if (!std::isfinite(scale.Min) || !std::isfinite(scale.Max)) return false;
    WidenZeroSpan(scale);
    const double span = scale.Max - scale.Min;
    // A span beyond the doubles, or one whose step would underflow, has no ticks.
    if (!std::isfinite(span) || !std::isnormal(span / 8)) return false;
    // Looking from a little below the minimum keeps the lowest value off the axis's edge: for 0 to
    // 100 the search starts near -5.3 and picks -20 to 100 instead of 0 to 100.
    const double search_low = search_wider_low ? scale.Min - span / 19 : scale.Min;

    int lowest_n = 5, highest_n = 9;
    std::span<const int> steps = kLinearSteps;
    // A fixed count below 2 is ignored, as the step is the span divided by n - 1.
    if (fixed_count && fixed_tick_count >= 2) {
        lowest_n = highest_n = fixed_tick_count;
        steps = kFixedCountSteps;
    }
    bool found = false;
    int best_n = 0;
    double best_first = 0, best_last = 0;
    for (int n = lowest_n; n <= highest_n; ++n) {
        for (int m : steps) {
            const double s = StepAtLeast(m, span / (n - 1));
            const double first = std::floor(search_low / s) * s;
            const double last = first + s * (n - 1);
            // Rounding the first tick down to a multiple of the step can leave the last one short
            // of the maximum.
            if (!(last >= scale.Max)) continue;
            // The tightest range wins and the earlier candidate keeps a tie. For 0 to 100 without
            // the lower search start, n = 6 with step 20 fits exactly, while n = 5 needs 200 with
            // step 50.
            if (!found || last - first < best_last - best_first) {
                found = true;
                best_n = n;
                best_first = first;
                best_last = last;
            }
        }
    }
    if (!found) return false;
    // A fixed end replaces the round one and the ticks are spread evenly between the ends, so they
    // may stop being round: a fixed 3 with a found 100 and six ticks gives 3, 22.4, 41.8 .. 100.
    const double low = low_fixed ? scale.Min : best_first;
    const double high = high_fixed ? scale.Max : best_last;
    scale.TickCount = best_n;
    scale.Ticks.assign(1, 0.0);
    for (int i = 0; i < best_n; ++i)
        scale.Ticks.push_back(low + (high - low) * i / (best_n - 1));
    scale.Min = low;
    scale.Max = high;
    return TicksFinite(scale);
}

// Seeks 5 to 9 ticks at 1, 2 or 5 steps within each decade, with a margin below a low end that is
// not fixed. It changes the scale even when it returns false, so callers pass a copy.
bool LogTicks(AxisScale& scale, bool low_fixed, bool high_fixed) {
    WidenZeroSpan(scale);
    if (!(scale.Min > 0) || !std::isfinite(scale.Max)) return false;
    const double lo = std::log10(scale.Min);
    const double hi = std::log10(scale.Max);
    const double margin = (hi - lo) / 19;
    int du = DecadeBelow(scale.Min);
    int dt = DecadeBelow(scale.Max);
    // Ends within one decade, such as 20 and 90, are left to the linear search.
    if (du == dt) return false;

    // Taken in logarithms: a margin below the smallest double would give a mantissa of 0.
    // The bottom margin can reach into the decades below; the mantissa is snapped once it is
    // back in its decade.
    double low_mantissa = std::pow(10.0, (low_fixed ? lo : lo - margin) - du);
    if (!(low_mantissa > 0)) return false;
    while (low_mantissa < 1 && SnapMantissa(low_mantissa) != 1) {
        low_mantissa *= 10;
        --du;
    }
    low_mantissa = SnapMantissa(low_mantissa);
    // A mantissa of 1 is the same value as 10 in the decade below; using that form keeps the tick
    // counts and loops from seeing a decade's edge twice.
    if (low_mantissa == 1) {
        low_mantissa = 10;
        --du;
    }
    double high_mantissa = SnapMantissa(scale.Max / Pow10(dt));
    if (high_mantissa == 1) {
        high_mantissa = 10;
        --dt;
    }
    if (dt <= du) return false;

    struct Choice {
        int total = 0;
        double bottom = 0;  // mantissa in decade du
        double top = 0;     // mantissa in decade dt
    };
    std::array<Choice, 3> choices;
    for (std::size_t c = 0; c < kDecadeSteps.size(); ++c) {
        const int s = kDecadeSteps[c];
        Choice& choice = choices[c];
        int bottom_count = 0;
        // The bottom starts at 1 when the mantissa lies below the first multiple of s: for s = 5
        // the decade then has 1, 5 and 10, which is 1 + 10 / 5 ticks.
        if (low_mantissa < s) {
            choice.bottom = 1;
            bottom_count = 1 + 10 / s;
        } else {
            choice.bottom = std::floor(low_mantissa / s) * s;
            bottom_count = static_cast<int>((10 - choice.bottom) / s) + 1;
        }
        // Counts 2 to 10, or 2, 4 .. 10, or 5 and 10. The decade's 1 is left out because it is the
        // 10 of the decade before; the top count drops it for the same reason.
        const int per_full = s == 1 ? 9 : s == 2 ? 5 : 2;
        const int full = per_full * std::max(0, dt - du - 1);
        choice.top = std::ceil(high_mantissa / s) * s;
        const int top_count = static_cast<int>(choice.top / s) - (s == 1 ? 1 : 0);
        choice.total = bottom_count + full + top_count;
    }

    int best = -1;
    double best_span = 0;
    for (std::size_t c = 0; c < choices.size(); ++c) {
        const Choice& choice = choices[c];
        // From 1 to 1000 with no end fixed, s = 1, 2 and 5 give 32, 18 and 8 ticks, so s = 5 is
        // taken: 0.5, 1, 5, 10 .. 1000.
        if (choice.total < 5 || choice.total > 9) continue;
        const double span =
            std::log10(choice.top * Pow10(dt)) - std::log10(choice.bottom * Pow10(du));
        if (best < 0 || span < best_span) {
            best = static_cast<int>(c);
            best_span = span;
        }
    }

    scale.Ticks.assign(1, 0.0);
    if (best < 0) {
        // Too many ticks at each step means a wide range, where whole powers of ten are enough.
        // Otherwise no decade layout fits and the caller goes linear.
        const bool all_above = std::all_of(choices.begin(), choices.end(),
                                           [](const Choice& c) { return c.total > 9; });
        if (!all_above) return false;
        for (int k = low_mantissa == 10 ? du + 1 : du; k <= dt + 1; ++k)
            scale.Ticks.push_back(Pow10(k));
        scale.Min = scale.Ticks[1];
        scale.Max = scale.Ticks.back();
        scale.TickCount = static_cast<std::int32_t>(scale.Ticks.size()) - 1;
        return TicksFinite(scale);
    }

    const int s = kDecadeSteps[static_cast<std::size_t>(best)];
    const Choice& choice = choices[static_cast<std::size_t>(best)];
    // With a fixed high end the first value beyond it is replaced by it and ends the ticks.
    bool ended = false;
    // With s = 2 and a fixed high end of 300, the tick at 400 becomes 300 and nothing follows it.
    auto add = [&](double mantissa, int decade) {
        if (ended) return;
        double value = mantissa * Pow10(decade);
        if (high_fixed && value > scale.Max) {
            value = scale.Max;
            ended = true;
        }
        scale.Ticks.push_back(value);
    };
    // These loops must add just the values counted above for the chosen step, or the total would
    // not hold.
    if (low_mantissa < s) add(1, du);
    for (double m = low_mantissa < s ? s : choice.bottom; m <= 10; m += s)
        add(m, du);
    for (int d = du + 1; d < dt; ++d)
        for (int m = s == 1 ? 2 : s; m <= 10; m += s)
            add(m, d);
    for (int m = s == 1 ? 2 : s; m <= choice.top; m += s)
        add(m, dt);

    scale.Min = choice.bottom * Pow10(du);
    if (!high_fixed) scale.Max = choice.top * Pow10(dt);
    scale.TickCount = static_cast<std::int32_t>(scale.Ticks.size()) - 1;
    return TicksFinite(scale);
}

namespace {

// Steps 4 and 5 of every scale: decade ticks where asked and possible, else the linear search.
ScaleResult FinishScale(const ScaleSettings& settings, AxisScale& scale, bool low_fixed,
                        bool high_fixed) {
    // The decade search works on a copy, so a failed try leaves the ends as they were for the
    // linear search.
    if (settings.Kind == ScaleKind::LogExponential) {
        AxisScale trial = scale;
        if (LogTicks(trial, low_fixed, high_fixed)) {
            scale = std::move(trial);
            return ScaleResult::Ok;
        }
    }
    // A logarithmic axis keeps its low end in the linear search: rounding 3 down to a multiple of
    // 200 would give 0, which has no logarithm.
    const bool linear_low_fixed = scale.Log != 0 || low_fixed;
    const bool ok =
        LinearTicks(scale, linear_low_fixed, high_fixed, settings.IsY && !linear_low_fixed,
                    settings.FixedCount, settings.FixedTickCount);
    return ok ? ScaleResult::Ok : ScaleResult::Failed;
}

}  // namespace

// Settles the ends, then leaves the ticks to FinishScale. An explicit end is checked before it is
// used, and each early return carries its reason in Result, with no ticks made.
ScaleOutcome MakeAxisScale(const ScaleSettings& settings, const AxisDataRange& range,
                           bool has_groups) {
    ScaleOutcome out;
    AxisScale& scale = out.Scale;
    scale.Log = settings.Kind != ScaleKind::Linear ? 1 : 0;
    scale.Reverse = settings.Reverse ? 1 : 0;
    bool low_fixed = false, high_fixed = false;

    // An axis without groups still gets a plain scale. With LogExponential, 0.1 to 1 is ticked at
    // 0.1, 0.2, 0.4 .. 1.
    if (!has_groups) {
        scale.Min = scale.Log ? 0.1 : 0.0;
        scale.Max = 1.0;
        out.Result = FinishScale(settings, scale, true, true);
        return out;
    }
    // On a logarithmic axis values of 0 and below were not counted, so an empty range there means
    // no positive data.
    if (!range.Seen()) {
        out.Result = scale.Log ? ScaleResult::NoPositiveData : ScaleResult::OnlyMissingData;
        return out;
    }
    scale.Min = range.Min;
    scale.Max = range.Max;
    if ((settings.LowExplicit && !std::isfinite(settings.Low)) ||
        (settings.HighExplicit && !std::isfinite(settings.High))) {
        out.Result = ScaleResult::Failed;
        return out;
    }
    if (settings.LowExplicit && settings.HighExplicit) {
        if (scale.Log && (settings.Low <= 0 || settings.High <= 0)) {
            out.Result = ScaleResult::LogEndNotPositive;
            return out;
        }
        if (settings.Low == settings.High) {
            out.Result = ScaleResult::EqualEnds;
            return out;
        }
        // The ends may be given in either order; swapping them does not reverse the axis.
        scale.Min = std::min(settings.Low, settings.High);
        scale.Max = std::max(settings.Low, settings.High);
        low_fixed = high_fixed = true;
    } else if (settings.LowExplicit) {
        if (scale.Log && settings.Low <= 0) {
            out.Result = ScaleResult::LogEndNotPositive;
            return out;
        }
        // A lone low end at or above the highest value is ignored and the data's own minimum
        // stays, so the range cannot turn over. The high end below works the same way.
        if (settings.Low < range.Max) {
            scale.Min = settings.Low;
            low_fixed = true;
        }
    } else if (settings.HighExplicit) {
        if (scale.Log && settings.High <= 0) {
            out.Result = ScaleResult::LogEndNotPositive;
            return out;
        }
        if (settings.High > range.Min) {
            scale.Max = settings.High;
            high_fixed = true;
        }
    }
    out.Result = FinishScale(settings, scale, low_fixed, high_fixed);
    return out;
}

// With `copy_ticks` the other axis's ticks are taken as they are; otherwise new ones are made
// under these settings, with both copied ends passed as fixed.
ScaleOutcome CopyAxisScale(const ScaleSettings& settings, const AxisScale& other, bool copy_ticks) {
    ScaleOutcome out;
    AxisScale& scale = out.Scale;
    scale.Min = other.Min;
    scale.Max = other.Max;
    scale.Log = other.Log;
    scale.Reverse = other.Reverse;
    if (copy_ticks) {
        scale.TickCount = other.TickCount;
        scale.Ticks = other.Ticks;
        return out;
    }
    out.Result = FinishScale(settings, scale, true, true);
    return out;
}

// A negative `decimals` or `width` leaves that choice to the range. The natural width counts sign,
// digits, point and decimals: -20 to 100 gives 1 + 3 = 4.
NumberFormat ChooseNumberFormat(double min, double max, std::int32_t decimals, std::int32_t width) {
    NumberFormat format;
    const double largest = std::max(std::fabs(min), std::fabs(max));
    format.Digits = largest < 1 || !std::isfinite(largest)
                        ? 1
                        : static_cast<std::int32_t>(std::log10(largest)) + 1;
    if (decimals >= 0) {
        format.Decimals = decimals;
    } else {
        // Rounding to float absorbs the noise of the subtraction: 1.1 - 1.0 is slightly above 0.1
        // in double but equals 0.1f here, so it gets 3 decimals, not 2.
        const float difference = static_cast<float>(max - min);
        if (difference <= 0.00001f)
            format.Decimals = 7;
        else if (difference <= 0.0001f)
            format.Decimals = 6;
        else if (difference <= 0.001f)
            format.Decimals = 5;
        else if (difference <= 0.01f)
            format.Decimals = 4;
        else if (difference <= 0.1f)
            format.Decimals = 3;
        else if (difference <= 1.0f)
            format.Decimals = 2;
        else if (difference < 5.0f)
            format.Decimals = 1;
        else
            format.Decimals = (min != std::floor(min) || max != std::floor(max)) ? 1 : 0;
    }
    format.Point = format.Decimals != 0;
    const std::int32_t sign = min < 0 ? 1 : 0;
    format.Width = (format.Point ? 1 : 0) + format.Digits + format.Decimals + sign;
    // A wider request adds digits and a narrower one takes decimals first. For 0 to 0.5 the
    // natural width is 4 with 2 decimals: width 3 leaves 1 decimal, while width 2 drops the
    // decimals and the point and leaves 2 digits.
    if (width >= 0 && width != format.Width) {
        if (width > format.Width) {
            format.Digits += width - format.Width;
        } else if (format.Decimals > format.Width - width) {
            format.Decimals -= format.Width - width;
        } else {
            format.Decimals = 0;
            format.Point = false;
            format.Digits = std::max(0, width - sign);
        }
        format.Width = width;
    }
    return format;
}

// Digits matters here only when it is 0, and Width is not used, so the text is not padded.
std::string FormatValue(double value, const NumberFormat& format, const std::string& prefix,
                        const std::string& suffix) {
    char text[400];
    // Below 1e300 a number has at most 300 digits, so with sign, point and 40 decimals it fits the
    // buffer.
    const int decimals = std::clamp(format.Decimals, 0, 40);
    // Values beyond the buffer's reach are shown by their exponent rather than cut.
    if (!std::isfinite(value) || std::fabs(value) >= 1e300)
        std::snprintf(text, sizeof text, "%g", value);
    else if (format.Point && decimals == 0)
        std::snprintf(text, sizeof text, "%#.*f", decimals, value);
    else
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string number = text;
    if (format.Digits == 0) {
        // "0.25" reads ".25", "-0.25" reads "-.25".
        const std::size_t zero = number[0] == '-' ? 1 : 0;
        // Only a zero directly before the point goes; a plain "0" stays.
        if (number.compare(zero, 2, "0.") == 0) number.erase(zero, 1);
    }
    return prefix + number + suffix;
}

}  // namespace quorin::graph
