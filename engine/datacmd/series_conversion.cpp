// Frequency conversion of pool series. Periods of two frequencies are tied through calendar
// days (the dates unit); pairs whose regular periods per year divide step through whole
// groups. Work arrays are vectors owned by the routine that needs them; only the result
// lives in the series pool.
#include "datacmd/series_conversion.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "banks/targets.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/engine_types.h"
#include "kernel/expressions.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/output.h"
#include "kernel/series_pool.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

// A value counts as missing when its magnitude reaches NA, whatever its sign. NaN and infinities
// fail the comparison too, so the arithmetic below can pass its result through this one test
// instead of checking for overflow.
bool Present(double v) {
    return std::abs(v) < NA;
}

// The value of period t, NA outside the periods the record holds.
double At(const series_type& s, std::int64_t t) {
    if (t < s.first_held || t > s.last_held) return NA;
    const std::int64_t i = t - s.first_held;
    // The record's value count can be smaller than its held range, so the index is checked as well
    // as the period.
    if (i >= s.value_count) return NA;
    return s.values()[i];
}

// Writes value v at period t. A period the record does not hold is dropped silently, so callers
// can walk a range without clipping it to the record first.
void Put(series_type& s, std::int64_t t, double v) {
    if (t < s.first_held || t > s.last_held) return;
    const std::int64_t i = t - s.first_held;
    if (i >= s.value_count) return;
    s.values()[i] = v;
}

// The first (start) or last day of a period at a frequency, as a calendar date.
period_date_type DayOf(std::int32_t period, std::int32_t code, bool start) {
    period_date_type date;
    PeriodToDateAt(period, code, start, date);
    date.kind = CalendarDateKind;
    return date;
}

// The period of a frequency that holds a calendar day (for a day set, the first live day
// from that day on).
std::int32_t PeriodHolding(const period_date_type& day, std::int32_t code) {
    std::int32_t period = 0;
    DateToPeriodAt(day, true, code, period);
    return period;
}

int DayCount(std::int32_t code) {
    // The low seven bits of code - 400 are one flag per weekday. Code 462 leaves 62, binary
    // 0111110, which counts as five days.
    int bits = (code - 400) & 127;
    int count = 0;
    // Clearing the lowest set bit on each turn makes the loop run once per day in the set.
    for (; bits != 0; bits &= bits - 1)
        ++count;
    return count;
}

// Whether weekday w (0 = Sunday) belongs to the day set of a day-based code.
bool DayInSet(std::int32_t code, int w) {
    // Sunday is the highest of the seven bits and Saturday the lowest. For code 462, w = 1 looks
    // at bit 5 and finds it set, while w = 0 looks at bit 6 and finds it clear.
    return (((code - 400) >> (6 - w)) & 1) != 0;
}

// What one conversion works from. The references are borrowed from the arguments of
// ConvertSeriesFrequency and hold only during that call. first and last count session periods
// while s1 and s2 count source periods, so the two pairs cannot be compared without going through
// the dates.
struct conversion_context {
    const series_type& source;
    conversion_request_type& request;
    std::int32_t source_code;
    std::int32_t target_code;
    frequency_shape_type from;
    frequency_shape_type to;
    std::int32_t first;  // the wanted range, session frequency
    std::int32_t last;
    std::int32_t s1;  // source periods holding its first and last day
    std::int32_t s2;
};

// A fresh result series over the wanted range; nullptr (slot 0) after a pool failure.
series_type* NewResult(int& slot, std::int32_t first, std::int32_t last) {
    bool failed = false;
    NewMissingSeries(slot, first, last, failed);
    if (failed) {
        slot = 0;
        return nullptr;
    }
    return SeriesRecord(slot);
}

// ---------------------------------------------------------------- collapse

bool CollapseSeries(const conversion_context& c, series_type& result) {
    std::int32_t step = 0;
    // In these pairs the number of source periods in a target period varies, so the group borders
    // are looked up in the calendar for each period. The other accepted pairs have a fixed step.
    const bool by_dates =
        (c.from.kind == FreqWEEKLY && c.to.kind == FreqMONTHLY) ||
        (c.from.kind == FreqDAILY && (c.to.kind == FreqMONTHLY || c.to.kind == FreqTENDAY ||
                                      c.to.kind == FreqLUNAR || c.to.kind == FreqWEEKLY));
    if (!by_dates) {
        // Twelve months against four quarters gives a step of 3. A kind with no regular count per
        // year has 0 here and must not reach the division.
        if (c.from.regular != 0 && c.to.regular != 0 && c.from.regular % c.to.regular == 0)
            step = c.from.regular / c.to.regular;
        else if (c.from.kind == FreqMONTHLY && c.to.kind == FreqBIMONTHLY && c.to.regular == 0)
            step = 2;
        else
            return false;
    }
    const conversion_request_type& r = c.request;
    // Counts the target periods that had a usable group, even if its value came out missing. With
    // none the conversion fails, and FinishConversion gives the slot back.
    std::int32_t formed = 0;
    std::int64_t next_start =
        by_dates ? PeriodHolding(DayOf(c.first, c.target_code, true), c.source_code) : 0;
    for (std::int64_t t = c.first; t <= c.last; ++t) {
        std::int64_t g1 = 0;
        std::int64_t g2 = 0;
        if (step != 0) {
            // With quarters read into years, s1 = 320 for year 80, so year 81 takes quarters 324
            // to 327.
            g1 = c.s1 + step * (t - c.first);
            g2 = g1 + step - 1;
        } else {
            // Each group starts where the one before it ended, so no source period is counted
            // twice or lost between two groups, and each border is looked up once.
            g1 = next_start;
            // The start of the following target period closes this group. The minimum keeps t + 1
            // inside 32 bits when t is the largest period number.
            next_start = PeriodHolding(DayOf(static_cast<std::int32_t>(std::min<std::int64_t>(
                                                 t + 1, std::numeric_limits<std::int32_t>::max())),
                                             c.target_code, true),
                                       c.source_code);
            g2 = next_start - 1;
        }
        // A target period in which no source period begins gives an empty group. It is skipped and
        // stays as NewResult left it.
        if (g1 > g2 || g1 < 1 || g2 > std::numeric_limits<std::int32_t>::max()) continue;
        ++formed;
        // The limits passed are the periods the source holds, so a group reaching past either end
        // is refused or counted as having missing values, depending on partial.
        Put(result, t,
            CollapseGroup(c.source, r.collapse_method, static_cast<std::int32_t>(g1),
                          static_cast<std::int32_t>(g2), r.tolerance, r.partial != 0,
                          c.source.first_held, c.source.last_held));
    }
    return formed > 0;
}

// ---------------------------------------------------------------- interpolation

// The low-frequency values placed at their anchors, and where the groups start.
struct anchor_table {
    std::vector<std::int32_t> periods;  // every anchor inside the range, ascending
    std::vector<double> values;         // the low-frequency value of each (NA when missing)
    // How many anchors carry a value. first_present and last_present mean something only once this
    // is above 0.
    std::int32_t present = 0;
    std::int32_t first_present = 0;
    std::int32_t last_present = 0;
};

// Last period of group g (the period before the next anchor, the range end for the last).
std::int32_t GroupEnd(const anchor_table& a, std::size_t g, std::int32_t last) {
    // Anchors 320, 324 and 328 with a range ending at 331 give groups ending at 323, 327 and 331.
    // An anchor whose value is missing still closes the group before it.
    return g + 1 < a.periods.size() ? a.periods[g + 1] - 1 : last;
}

// Turns the lineup into the shift SplineFillSeries expects, which it halves after taking off 1.
// With rho = 4, LAST gives 7 and moves the knots 3 periods on, to the last of the four; CENTER
// gives 4 and moves them 1.5. The floor of 1 keeps a knot from moving before its own anchor.
double KnotShift(std::int32_t lineup, double rho) {
    double s = 1.0;
    if (lineup == LineupLAST) s = 2.0 * rho - 1.0;
    if (lineup == LineupCENTER) s = rho;
    return s < 1.0 ? 1.0 : s;
}

// Slope (LINEAR) or growth rate (GEOMETRIC) from group g towards group h; NA when the rate
// cannot be formed.
double GroupRate(const anchor_table& a, std::size_t g, std::size_t h, bool geometric) {
    const double from = a.values[g];
    const double to = a.values[h];
    // The subtraction is done in double so that two distant period numbers cannot overflow.
    const double distance = static_cast<double>(a.periods[h]) - a.periods[g];
    if (distance == 0.0) return NA;
    if (!geometric) return (to - from) / distance;
    if (from == 0.0) return NA;
    // Both values must have the same sign and neither may be zero, or there is no logarithm. Going
    // from 100 to 200 over 4 periods gives log(2)/4, about 0.173, and four steps at that rate
    // double the value again.
    const double ratio = to / from;
    if (!(ratio > 0.0)) return NA;
    return std::log(ratio) / distance;
}

bool DistributeGroups(const anchor_table& a, series_type& result, const series_type* pattern,
                      std::uint8_t method, std::int32_t lineup, std::int32_t last) {
    if (a.periods.size() < 2) return false;
    // The pattern is read period by period next to the result, so it must have the same frequency
    // and reach from the result's first period to the end of the range.
    if (method == InterpolPATTERN &&
        (pattern == nullptr || pattern->frequency != result.frequency ||
         pattern->first_held > result.first_held || pattern->last_held < last))
        return false;
    const bool geometric = method == InterpolGEOMETRIC;
    // Kept across the groups on purpose, since a group with no neighbour to measure against reuses
    // it. Years 4, 8, 20 spread linearly over quarters with lineup FIRST give rates 1 and 3, and
    // the third year goes on at 3: 20, 23, 26, 29.
    double rate = NA;
    bool have_rate = false;
    const std::size_t groups = a.periods.size();
    for (std::size_t g = 0; g < groups; ++g) {
        const std::int32_t start = a.periods[g];
        const std::int32_t end = GroupEnd(a, g, last);
        const std::int32_t r = end - start + 1;
        // InterpolateSeries has already written the low-frequency value at the anchor. Clearing
        // the group first keeps that single value from surviving when the group is skipped further
        // down.
        for (std::int64_t t = start; t <= end; ++t)
            Put(result, t, NA);
        const double v = a.values[g];
        if (!Present(v)) continue;
        // Distance in periods from the point that carries v to the group's first period. For r = 4
        // it runs 0 to 3 by default, -3 to 0 for LAST and -1.5 to 1.5 for CENTER.
        double d = 0.0;
        if (lineup == LineupLAST) d = 1.0 - r;
        if (lineup == LineupCENTER) d = (1.0 - r) / 2.0;

        if (method == InterpolLINEAR || method == InterpolGEOMETRIC) {
            // The neighbouring groups with a present value.
            std::size_t previous = groups;
            // Searches backwards. The index is unsigned, so it is tested before it is lowered, and
            // a result equal to groups means that no neighbour was found.
            for (std::size_t h = g; h-- > 0;)
                if (Present(a.values[h])) {
                    previous = h;
                    break;
                }
            std::size_t next = groups;
            for (std::size_t h = g + 1; h < groups; ++h)
                if (Present(a.values[h])) {
                    next = h;
                    break;
                }
            // With LAST the periods of a group lead up to its value, so the rate comes from the
            // group before. The first group has none and falls back to the rate towards the next
            // one.
            if (lineup == LineupLAST && previous < groups) {
                rate = GroupRate(a, previous, g, geometric);
                have_rate = true;
            } else if (next < groups) {
                rate = GroupRate(a, g, next, geometric);
                have_rate = true;
            }
            // Otherwise the group keeps the rate of the group before it.
            if (!have_rate || !Present(rate)) continue;
        }
        double anchor_pattern = 1.0;
        if (method == InterpolPATTERN) {
            // The pattern is scaled to equal v at this one period, the end of the group for LAST
            // and otherwise its start. A missing or zero pattern value there leaves the whole
            // group missing, since it is the divisor.
            anchor_pattern = At(*pattern, lineup == LineupLAST ? end : start);
            if (!Present(anchor_pattern) || anchor_pattern == 0.0) continue;
        }
        for (std::int64_t t = start; t <= end; ++t, d += 1.0) {
            double value = NA;
            switch (method) {
                case InterpolREPEAT:
                    value = v;
                    break;
                case InterpolLINEAR:
                    value = v + d * rate;
                    break;
                case InterpolGEOMETRIC:
                    value = v * std::exp(d * rate);
                    break;
                case InterpolPRORATE:
                    // The value is shared out equally: a year of 20 gives 5 in each of its four
                    // quarters.
                    value = v / r;
                    break;
                case InterpolPATTERN: {
                    const double p = At(*pattern, t);
                    // With v = 10 and a pattern of 2, 3, 4 anchored at its first period, the group
                    // becomes 10, 15, 20.
                    if (Present(p)) value = v * p / anchor_pattern;
                    break;
                }
                default:
                    break;
            }
            // Growth and scaling can overflow, and such a result is stored as the plain missing
            // value.
            Put(result, t, Present(value) ? value : NA);
        }
    }
    return true;
}

// Moves each group so that its mean is the low-frequency value, by adding (spline, linear)
// or by scaling (geometric, pattern).
void MatchGroupMeans(const anchor_table& a, series_type& result, std::uint8_t method,
                     std::int32_t last) {
    const bool additive =
        method == InterpolSPLINE || method == InterpolLINEAR || method == InterpolEMPTY;
    // The remaining methods are left alone. REPEAT already has the right mean, and PRORATE keeps
    // the group's total rather than its mean.
    const bool scaled = method == InterpolGEOMETRIC || method == InterpolPATTERN;
    if (!additive && !scaled) return;
    for (std::size_t g = 0; g < a.periods.size(); ++g) {
        const double target = a.values[g];
        const std::int32_t start = a.periods[g];
        const std::int32_t end = GroupEnd(a, g, last);
        // A group without its low-frequency value has no mean to keep.
        if (!Present(target)) {
            for (std::int64_t t = start; t <= end; ++t)
                Put(result, t, NA);
            continue;
        }
        double sum = 0.0;
        int count = 0;
        for (std::int64_t t = start; t <= end; ++t) {
            const double v = At(result, t);
            // Missing periods count neither in the sum nor in the number, so the mean is that of
            // the present values.
            if (!Present(v)) continue;
            sum += v;
            ++count;
        }
        if (count == 0) continue;
        const double mean = sum / count;
        // No factor can bring a mean of zero to another value, so the group keeps its values.
        if (scaled && mean == 0.0) continue;
        for (std::int64_t t = start; t <= end; ++t) {
            const double v = At(result, t);
            if (!Present(v)) continue;
            // For values 20, 23, 26, 29 the mean is 24.5. A target of 20 lowers each by 4.5 when
            // adding, and multiplies each by 20/24.5 when scaling.
            const double moved = additive ? v + (target - mean) : v * (target / mean);
            Put(result, t, Present(moved) ? moved : NA);
        }
    }
}

// The cumulated weights w and cumulated totals v of a Lagrange interpolation; index rho + j
// stands for the j-th period from the first anchor, node rho * k ends the k-th group.
struct lagrange_nodes {
    // Periods per group and the spacing of the nodes in w and v. The node at index rho stands just
    // before the first period, and both totals are 0 there.
    std::int64_t rho = 0;
    std::int64_t p = 0;  // points of each polynomial
    std::int64_t anchors = 0;
    std::vector<double> w;
    std::vector<double> v;
};

// The cumulated totals at rho + 1..q: at each period, the polynomial through the p nodes
// nearest its group, in the cumulated weights.
std::vector<double> CumulateByPolynomials(const lagrange_nodes& g, std::int64_t q) {
    const std::int64_t rho = g.rho;
    const std::int64_t p = g.p;
    const std::int64_t anchors = g.anchors;
    const std::vector<double>& w = g.w;
    const std::vector<double>& v = g.v;
    std::vector<double> cumulated(static_cast<std::size_t>(q + 1), 0.0);
    // The base for the first difference the caller takes, at rho + 1.
    cumulated[static_cast<std::size_t>(rho)] = v[static_cast<std::size_t>(rho)];
    // Each polynomial uses p + 1 nodes starting h before node k. Near either end the window is
    // held inside nodes 1 to anchors + 1. For p = 3 and 5 anchors, groups 1 and 2 use nodes 1 to
    // 4, group 3 uses 2 to 5, and groups 4 and 5 use 3 to 6. The caller must have checked that
    // there are at least p anchors, or the first window would run past the last node.
    const std::int64_t h = (p - 1) / 2;
    for (std::int64_t k = 1; k <= anchors; ++k) {
        std::int64_t j0 = k - h;
        std::int64_t j1 = k - h + p;
        if (k <= h) {
            j0 = 1;
            j1 = p + 1;
        } else if (k >= anchors - h + 1) {
            j0 = anchors - 2;
            j1 = anchors + 1;
        }
        // The range may end inside the last group, and the totals are needed only up to q.
        const std::int64_t to = std::min(rho * k + rho, q);
        for (std::int64_t r = rho * k + 1; r <= to; ++r) {
            const double x = w[static_cast<std::size_t>(r)];
            double total = 0.0;
            // The usual Lagrange sum: each node's total times a product that is 1 at that node and
            // 0 at the others.
            for (std::int64_t jk = j0; jk <= j1; ++jk) {
                const double xk = w[static_cast<std::size_t>(rho * jk)];
                double term = v[static_cast<std::size_t>(rho * jk)];
                for (std::int64_t jm = j0; jm <= j1; ++jm) {
                    if (jm == jk) continue;
                    const double xm = w[static_cast<std::size_t>(rho * jm)];
                    // Two nodes have the same cumulated weight when the pattern is zero all
                    // through the periods between them. Skipping the factor avoids a division by
                    // zero.
                    if (xk - xm == 0.0) continue;
                    term *= (x - xm) / (xk - xm);
                }
                total += term;
            }
            cumulated[static_cast<std::size_t>(r)] = total;
        }
    }
    return cumulated;
}

// Interpolation of cumulated totals by Lagrange polynomials through the ends of the
// low-frequency periods. Only annual to quarterly and quarterly to monthly.
bool LagrangeInterpolate(const conversion_context& c, const anchor_table& a, series_type& result,
                         const series_type* pattern) {
    lagrange_nodes g;
    if (c.source_code == 100 && c.target_code == 200) {
        g.rho = 4;
        g.p = 5;
    } else if (c.source_code == 200 && c.target_code == 300) {
        g.rho = 3;
        g.p = 3;
    } else {
        return false;
    }
    const std::int64_t rho = g.rho;
    g.anchors = static_cast<std::int64_t>(a.periods.size());
    const std::int64_t anchors = g.anchors;
    // The node windows in CumulateByPolynomials need at least p whole groups to fit.
    if (anchors < g.p) {
        ReportCommandError("TOOFEW");
        return false;
    }
    // Index rho + j stands for the j-th period from the first anchor, so that every node
    // rho * k ends a whole group even when the range starts inside one.
    const std::int32_t start = a.periods.front();
    const std::int64_t n = std::int64_t{c.last} - start + 1;
    const std::int64_t q = n + rho;
    // The arrays must reach both the last period wanted and the last node, whichever lies further,
    // with some slack beyond.
    const std::int64_t size = std::max(q, rho * (anchors + 1)) + 12;
    std::vector<double>& w = g.w;
    std::vector<double>& v = g.v;
    w.assign(static_cast<std::size_t>(size + 1), 0.0);
    v.assign(static_cast<std::size_t>(size + 1), 0.0);
    // Weights run to the end of the last whole group, past the range when it ends inside one,
    // so that the last node stands where that group's total ends.
    const std::int64_t weighted = std::max(n, rho * anchors);
    for (std::int64_t j = 1; j <= weighted; ++j) {
        double weight = 1.0;
        // Without a pattern the weights are all 1 and the polynomials run over plain period
        // counts. With one, a period it does not hold reads as missing and ends the command's
        // conversion.
        if (pattern != nullptr) weight = At(*pattern, start + j - 1);
        if (!Present(weight)) {
            ReportCommandError("MANYMISS");
            return false;
        }
        w[static_cast<std::size_t>(rho + j)] = weight;
    }
    for (std::size_t k = 0; k < a.periods.size(); ++k) {
        // One missing low-frequency value would leave a wrong total at every later node, so the
        // whole interpolation is refused.
        if (!Present(a.values[k])) {
            ReportCommandError("MANYMISS");
            return false;
        }
        // The low-frequency value is taken as the mean level of its group, so the group adds rho
        // times it to the total. It is entered at the group's first period and the running sum
        // carries it to the closing node: years 4 and 8 give node totals 0, 16 and 48.
        v[static_cast<std::size_t>(rho + a.periods[k] - start + 1)] =
            static_cast<double>(rho) * a.values[k];
    }
    // Turns both arrays into running totals in place. Index 1 lies before the first period and is
    // still 0, so the sum starts at 2.
    for (std::int64_t i = 2; i <= size; ++i) {
        w[static_cast<std::size_t>(i)] += w[static_cast<std::size_t>(i - 1)];
        v[static_cast<std::size_t>(i)] += v[static_cast<std::size_t>(i - 1)];
    }

    const std::vector<double> cumulated = CumulateByPolynomials(g, q);

    // Differenced back, shifted by the lineup, written from the first anchor on.
    double shift = 0.0;
    std::size_t group = 0;
    for (std::int64_t r = rho + 1; r <= q; ++r) {
        const std::int32_t t = static_cast<std::int32_t>(start + (r - rho - 1));
        const double value =
            cumulated[static_cast<std::size_t>(r)] - cumulated[static_cast<std::size_t>(r - 1)];
        if (group < a.periods.size() && t == a.periods[group]) {
            const double low = a.values[group];
            if (c.request.lineup == LineupFIRST) {
                shift = value - low;
            } else if (c.request.lineup == LineupLAST) {
                // The group's last period expressed as an index of the totals, held at q, since
                // cumulated has nothing beyond it.
                const std::int64_t end =
                    std::min<std::int64_t>(r + (GroupEnd(a, group, c.last) - t), q);
                shift = cumulated[static_cast<std::size_t>(end)] -
                        cumulated[static_cast<std::size_t>(end - 1)] - low;
            }
            ++group;
        }
        Put(result, t, Present(value - shift) ? value - shift : NA);
    }
    return true;
}

bool InterpolateSeries(const conversion_context& c, series_type& result) {
    // The average number of target periods in a source period, fractional where the calendar
    // varies. It is used only to place the spline knots. step is the exact number and stays 0 when
    // anchors have to be found through dates.
    double rho = 0.0;
    std::int32_t step = 0;
    bool first_anchor_in_session = false;
    if (c.to.kind == FreqWEEKLY && c.from.kind == FreqMONTHLY) {
        // 365 days are 52.14 weeks, or 4.35 weeks a month.
        rho = 365.0 / 7.0 / 12.0;
    } else if (c.to.kind == FreqDAILY) {
        const double d = DayCount(c.target_code);
        if (c.from.kind == FreqMONTHLY) {
            // A set of five days a week gives about 21.7 days a month.
            rho = d * 365.0 / 7.0 / 12.0;
        } else if (c.from.kind == FreqTENDAY) {
            rho = d * 365.0 / 7.0 / 36.0;
        } else if (c.from.kind == FreqLUNAR) {
            rho = 4.0 * d;
        } else if (c.from.kind == FreqWEEKLY) {
            rho = d;
            first_anchor_in_session = true;
        } else {
            return false;
        }
    } else if (c.from.regular != 0 && c.to.regular != 0 && c.to.regular % c.from.regular == 0) {
        // Quarters to months gives 12 / 4 = 3 periods in each group.
        step = c.to.regular / c.from.regular;
        rho = step;
    } else if (c.from.kind == FreqBIMONTHLY && c.from.regular == 0 && c.to.kind == FreqMONTHLY) {
        step = 2;
        rho = 2.0;
    } else {
        return false;
    }

    const std::uint8_t method = c.request.interpolation_method;
    const series_type* pattern = SeriesRecord(c.request.pattern_slot);
    // PATTERN cannot work without its series. LAGRANGE takes the same series as weights when there
    // is one and does without it otherwise.
    if (method == InterpolPATTERN && pattern == nullptr) return false;

    anchor_table a;
    // For a fixed step one date lookup is enough, and the other anchors follow by counting. This
    // first one can lie before the range when the range starts inside a source period.
    const std::int64_t first_anchor =
        step != 0 ? PeriodHolding(DayOf(c.s1, c.source_code, true), c.target_code) : 0;
    for (std::int64_t i = c.s1; i <= c.s2; ++i) {
        std::int64_t u = 0;
        if (step != 0)
            u = first_anchor + step * (i - c.s1);
        else
            u = PeriodHolding(DayOf(static_cast<std::int32_t>(i), c.source_code, true),
                              c.target_code);
        // A week that began before the session is anchored at the session's first day.
        if (first_anchor_in_session && i == c.s1)
            u = std::max<std::int64_t>(u, Settings.session.first_period);
        // A source period that begins outside the range gets no anchor, so the periods of a group
        // already under way at the range start belong to no group.
        if (u < c.first || u > c.last) continue;
        // Keeps the anchors strictly ascending, which GroupEnd, GroupRate and the spline's knot
        // widths depend on. When two source periods land on the same target period the earlier one
        // stays.
        if (!a.periods.empty() && u <= a.periods.back()) continue;
        const double v = At(c.source, i);
        // Missing values get an anchor too. They mark where a group ends, so that the value before
        // them does not spread over their periods.
        a.periods.push_back(static_cast<std::int32_t>(u));
        a.values.push_back(Present(v) ? v : NA);
        if (!Present(v)) continue;
        // The spline below reads its knots from the result itself, so the values have to be in
        // place first.
        Put(result, u, v);
        if (a.present == 0) a.first_present = static_cast<std::int32_t>(u);
        a.last_present = static_cast<std::int32_t>(u);
        ++a.present;
    }
    if (a.present == 1) {
        ReportMessage("NEEDTWO");
        return false;
    }
    // Nothing to interpolate: the result stays missing throughout.
    if (a.present == 0) return true;

    switch (method) {
        case InterpolSPLINE:
        case InterpolEMPTY:
            // The result is both input and output. This works because the knots are copied into
            // vectors of their own before the first period is written.
            SplineFillSeries(result, result, a.first_present, a.last_present, c.last,
                             KnotShift(c.request.lineup, rho));
            // The spline returns nothing and reports trouble only through the command status.
            if (CommandStatus != 1) return false;
            break;
        case InterpolLAGRANGE:
            // Leaves before the step that matches means. The polynomials pass through the totals
            // at the group ends, so with distinct node weights and no shift the mean of a whole
            // group already equals its low-frequency value.
            return LagrangeInterpolate(c, a, result, pattern);
        default:
            if (!DistributeGroups(a, result, pattern, method, c.request.lineup, c.last))
                return false;
            break;
    }
    // Has to come last, because it moves finished groups and would be undone by anything that
    // fills them again.
    if (c.request.lineup == LineupAVERAGE) MatchGroupMeans(a, result, method, c.last);
    return true;
}

// ---------------------------------------------------------------- re-map

bool RemapSeries(const conversion_context& c, series_type& result) {
    const std::uint8_t kind = c.from.kind;
    // Both codes are of one kind but cut time differently, such as weeks closing on different days
    // or bimonthly codes 700 and 701. Other kinds have no such variants and are refused.
    if (kind != c.to.kind ||
        (kind != FreqBIMONTHLY && kind != FreqLUNAR && kind != FreqWEEKLY && kind != FreqDAILY))
        return false;
    for (std::int64_t t = c.first; t <= c.last; ++t) {
        if (kind == FreqDAILY) {
            // A day only the target's set holds stays missing.
            const period_date_type day = DayOf(static_cast<std::int32_t>(t), c.target_code, true);
            std::int32_t number = 0;
            std::uint8_t weekday = 0;
            DateToDayNumber(day, number, weekday);
            // PeriodHolding moves on to the next live day of the source's set, so without this
            // test a day the source lacks would receive a copy of a later day's value.
            if (!DayInSet(c.source_code, weekday)) continue;
            Put(result, t, At(c.source, PeriodHolding(day, c.source_code)));
        } else {
            // Apart from days, the two frequencies advance in step, so one lookup for the first
            // period, s1, serves the whole range.
            Put(result, t, At(c.source, c.s1 + (t - c.first)));
        }
    }
    return true;
}

// The name a pool series was read under (blank for a work series).
Name16 SeriesName(const series_type& s) {
    Name16 name = BlankName16;
    // Copies 15 characters of the key and leaves the last place of the name blank.
    for (int i = 0; i < 15; ++i)
        name[i] = static_cast<char>(s.key[i]);
    return name;
}

// Cuts the result to its present values and settles the caller's range.
void FinishConversion(bool ok, const Name16& name, int& slot, std::int32_t& first,
                      std::int32_t& last, bool union_flag, bool& failed) {
    series_type* result = SeriesRecord(slot);
    // Every failed conversion ends here. The slot is freed and zeroed so that no half-filled work
    // series stays in the pool, and the caller's range is left as it was.
    if (!ok || CommandStatus != 1 || result == nullptr) {
        if (slot != 0) FreeSeriesSlot(slot);
        slot = 0;
        failed = true;
        return;
    }
    std::int32_t low = result->first_held;
    std::int32_t high = result->last_held;
    while (low <= high && !Present(At(*result, low)))
        ++low;
    while (high >= low && !Present(At(*result, high)))
        --high;
    // A result without any present value still counts as converted. It is reported under the
    // source's name and keeps its full range.
    if (low > high) {
        ReportMessage("ALLMISS");
        OutputName(name);
        EndOutputLine();
        low = result->first_held;
        high = result->last_held;
    } else if (low > result->first_held) {
        double* values = result->values();
        const std::int64_t shift = std::int64_t{low} - result->first_held;
        // At and Put take the first stored value as that of first_held, so cutting the front means
        // moving the rest down. With 80..85 held and values present in 82..84, three values move
        // down by two places. The areas can overlap, hence memmove; cutting the end needs no move.
        std::memmove(values, values + shift,
                     sizeof(double) * static_cast<std::size_t>(std::int64_t{high} - low + 1));
    }
    result->first_held = low;
    result->last_held = high;
    result->first_data = low;
    result->last_data = high;
    // Adding the offset to a period gives its position counted from 1: with low = 82 the offset is
    // -81, and period 82 is value 1.
    result->offset = static_cast<std::int32_t>(1 - std::int64_t{low});
    // A union lets the command run wherever some series has data, an intersection only where all
    // do. The intersection can leave first after last, which CheckTargetPeriods reports.
    if (union_flag) {
        first = std::min(first, low);
        last = std::max(last, high);
    } else {
        first = std::max(first, low);
        last = std::min(last, high);
    }
    failed = false;
}

}  // namespace

// Gives the kind, the regular number of periods per year and the nominal one. The regular number
// is 0 where periods do not divide the year evenly, which rules out stepping by whole groups. The
// nominal one is rough and serves to tell which of two frequencies is finer.
frequency_shape_type FrequencyShape(std::int32_t code) {
    switch (code) {
        case 100:
            return {FreqANNUAL, 1, 1};
        case 600:
            return {FreqSEMIANNUAL, 2, 2};
        case 200:
            return {FreqQUARTERLY, 4, 4};
        case 700:
            return {FreqBIMONTHLY, 6, 6};
        case 701:
            // The same kind and nominal count as code 700, so converting between the two is a
            // re-map; without a regular count, only the special cases with months can use a step
            // of 2.
            return {FreqBIMONTHLY, 0, 6};
        case 300:
            return {FreqMONTHLY, 12, 12};
        case 800:
            return {FreqTENDAY, 36, 36};
        default:
            break;
    }
    if (code >= 900 && code <= 999) return {FreqLUNAR, 0, 13};
    // For these codes the code itself is the number of periods in a year.
    if (code >= 1 && code <= 99) return {FreqPERIODIC, code, code};
    // Code 400 would be a set with no days and is left out. A set of one day is a week, a larger
    // one is daily whatever its size.
    if (code > 400 && code <= 499 && code - 400 < 128) {
        if (DayCount(code) == 1) return {FreqWEEKLY, 0, 52};
        return {FreqDAILY, 0, 365};
    }
    // An unknown code gets the default shape; ConvertSeriesFrequency turns away any shape whose
    // nominal count is 0.
    return {};
}

void NewMissingSeries(int& slot, std::int32_t first, std::int32_t last, bool& failed) {
    // Failure is assumed from the start, so each early return below reports it without further
    // work. Only the last line clears it.
    failed = true;
    slot = 0;
    if (CommandStatus != 1) return;
    FindSeriesSlotFor(slot, first, last);
    series_type* record = CommandStatus == 1 ? SeriesRecord(slot) : nullptr;
    if (record == nullptr) {
        slot = 0;
        return;
    }
    record->use_stamp = SeriesPool.use_stamp;
    record->bank_slot = 0;
    record->frequency = Settings.session.frequency_code;
    record->first_held = first;
    // A range given backwards still holds one period, while the data range below keeps last as it
    // was given.
    record->last_held = std::max(first, last);
    record->first_data = first;
    record->last_data = last;
    record->offset = static_cast<std::int32_t>(1 - std::int64_t{first});
    failed = false;
}

// Collapses the source periods first..last to one number in a single pass that gathers what every
// method needs. Periods outside lower..upper count as missing. tolerance is the number of missing
// values a method may overlook, and the result is NA whenever the method's conditions fail.
double CollapseGroup(const series_type& series, std::uint8_t method, std::int32_t first,
                     std::int32_t last, std::int32_t tolerance, bool partial, std::int32_t lower,
                     std::int32_t upper) {
    if (method > CollapseSPREAD) return NA;
    const bool inside = first <= last && first >= lower && last <= upper;
    // Without partial, a group must lie wholly inside the limits. The quarters 320 to 323 of a
    // year are refused when the data begins at 322, however large the tolerance.
    if (!partial && !inside) return NA;
    if (first > last) return NA;
    const std::int64_t group = std::int64_t{last} - first + 1;
    // Missing values before the first and after the last present one, for FIRST and LAST.
    std::int64_t present = 0;
    std::int64_t leading = 0;
    std::int64_t trailing = 0;
    double first_value = NA;
    double last_value = NA;
    double sum = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    // Running mean and sum of squared deviations keep SPREAD away from cancellation.
    double mean = 0.0;
    double squares = 0.0;
    for (std::int64_t t = first; t <= last; ++t) {
        const double v = t < lower || t > upper ? NA : At(series, t);
        if (!Present(v)) {
            // leading stops growing at the first present value, while trailing starts again after
            // each one, so they measure the gaps at the two ends and ignore those in between.
            if (present == 0) ++leading;
            ++trailing;
            continue;
        }
        trailing = 0;
        ++present;
        if (present == 1) {
            first_value = v;
            minimum = v;
            maximum = v;
        }
        last_value = v;
        sum += v;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        // The deviation is taken before the mean moves and multiplied by the one after. For 2, 4,
        // 6 the mean ends at 4 and squares at 8, so SPREAD gives sqrt(8 / 2) = 2.
        const double delta = v - mean;
        mean += delta / static_cast<double>(present);
        squares += delta * (v - mean);
    }
    const std::int64_t missing = group - present;
    // Applies to totals and averages, where every missing value matters. FIRST and LAST look only
    // at the gap on their own side, and the extremes need just one present value. For NA, 5, 7
    // with tolerance 0, TOTAL and FIRST are missing while LAST is 7 and MINIMUM is 5.
    const bool tolerated = present > 0 && missing <= tolerance;
    double value = NA;
    switch (method) {
        case CollapseEMPTY:
        case CollapseTOTAL:
            if (tolerated) value = sum;
            break;
        case CollapseAVERAGE:
            if (tolerated) value = sum / static_cast<double>(present);
            break;
        case CollapseMINIMUM:
            if (present > 0) value = minimum;
            break;
        case CollapseMAXIMUM:
            if (present > 0) value = maximum;
            break;
        case CollapseRANGE:
            if (present > 0) value = maximum - minimum;
            break;
        case CollapseFIRST:
            if (present > 0 && leading <= tolerance) value = first_value;
            break;
        case CollapseLAST:
            if (present > 0 && trailing <= tolerance) value = last_value;
            break;
        case CollapseSPREAD:
            // The divisor is present - 1, and fewer than three values are not accepted as a
            // spread. The maximum with 0 keeps a rounding error from reaching the square root as a
            // negative number.
            if (present >= 3 && missing <= tolerance)
                value = std::sqrt(std::max(0.0, squares) / static_cast<double>(present - 1));
            break;
        default:
            break;
    }
    return Present(value) ? value : NA;
}

double SummarizeSeries(const series_type& series, std::uint8_t method, std::int32_t first,
                       std::int32_t last, std::int32_t lower, std::int32_t upper) {
    // Measured in 64 bits, so that a very wide range is refused rather than wrapping round to a
    // small length.
    if (std::int64_t{last} - first + 1 > MaxCollapseGroup) return NA;
    // An unset method takes the session's. If that is unset too, CollapseGroup treats it as a
    // total.
    if (method == CollapseEMPTY) method = Dates.calendar.COLLAPSE;
    // Partial groups are not allowed here, so the whole of first..last must lie inside
    // lower..upper.
    return CollapseGroup(series, method, first, last, Expressions.G_MAX, false, lower, upper);
}

namespace {

// The cubic pieces between the knots x, y: widths, divided differences, and the first,
// second and third derivatives at each knot.
struct spline_pieces {
    // Piece i runs from knot i to knot i + 1, so n knots give n - 1 widths, differences, second
    // and third derivatives, but n slopes.
    std::vector<double> h;
    std::vector<double> delta;
    std::vector<double> slope;
    std::vector<double> second;
    std::vector<double> third;
};

// Slopes at the knots: a tridiagonal system whose first and last rows ask the third
// derivative to be continuous at the second and the last but one knot. False when the
// system is singular. Needs four knots or more.
bool SolveKnotSlopes(const std::vector<double>& x, const std::vector<double>& y, spline_pieces& s) {
    const std::size_t n = x.size();
    assert(n > 3 && y.size() == n);
    std::vector<double>& h = s.h;
    std::vector<double>& delta = s.delta;
    h.resize(n - 1);
    delta.resize(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Knots must be strictly ascending, or the width would be zero and the next line would
        // divide by it.
        h[i] = x[i + 1] - x[i];
        delta[i] = (y[i + 1] - y[i]) / h[i];
    }
    std::vector<double> sub(n, 0.0);
    std::vector<double> diag(n, 0.0);
    std::vector<double> super(n, 0.0);
    std::vector<double> rhs(n, 0.0);
    const double x31 = x[2] - x[0];
    diag[0] = h[1];
    super[0] = x31;
    rhs[0] = ((h[0] + 2.0 * x31) * h[1] * delta[0] + h[0] * h[0] * delta[1]) / x31;
    // Each inner row makes the second derivative continuous at its knot. With equal widths it
    // reduces to slope[i-1] + 4 slope[i] + slope[i+1] = 3 (delta[i-1] + delta[i]).
    for (std::size_t i = 1; i + 1 < n; ++i) {
        sub[i] = h[i];
        diag[i] = 2.0 * (h[i - 1] + h[i]);
        super[i] = h[i - 1];
        rhs[i] = 3.0 * (h[i] * delta[i - 1] + h[i - 1] * delta[i]);
    }
    const double xn = x[n - 1] - x[n - 3];
    sub[n - 1] = xn;
    diag[n - 1] = h[n - 3];
    rhs[n - 1] =
        (h[n - 2] * h[n - 2] * delta[n - 3] + (2.0 * xn + h[n - 2]) * h[n - 3] * delta[n - 2]) / xn;
    // Elimination without exchanging rows. Only an exactly zero pivot is taken as singular.
    for (std::size_t i = 1; i < n; ++i) {
        if (diag[i - 1] == 0.0) return false;
        const double m = sub[i] / diag[i - 1];
        diag[i] -= m * super[i - 1];
        rhs[i] -= m * rhs[i - 1];
    }
    if (diag[n - 1] == 0.0) return false;
    std::vector<double>& slope = s.slope;
    slope.resize(n);
    slope[n - 1] = rhs[n - 1] / diag[n - 1];
    // Back substitution from the last but one knot down to 0. The unsigned index is tested before
    // it is lowered.
    for (std::size_t i = n - 1; i-- > 0;)
        slope[i] = (rhs[i] - super[i] * slope[i + 1]) / diag[i];
    return true;
}

// The second and third derivatives from the slopes; a derivative too small to tell from
// zero keeps its sign at 1e-25.
void FloorDerivatives(spline_pieces& s) {
    const auto floor = [](double v) {
        if (std::abs(v) >= 1e-25) return v;
        return v < 0.0 ? -1e-25 : 1e-25;
    };
    const std::size_t pieces = s.h.size();
    s.second.resize(pieces);
    s.third.resize(pieces);
    for (std::size_t i = 0; i < pieces; ++i) {
        // Both derivatives are those at the left knot of the piece, worked out from its mean slope
        // and the slopes at its two ends.
        s.second[i] = floor(2.0 * (3.0 * s.delta[i] - 2.0 * s.slope[i] - s.slope[i + 1]) / s.h[i]);
        s.third[i] =
            floor(6.0 * (s.slope[i] + s.slope[i + 1] - 2.0 * s.delta[i]) / (s.h[i] * s.h[i]));
    }
    // The slopes are floored last, because the derivatives above must be formed from the solved
    // values.
    for (double& v : s.slope)
        v = floor(v);
}

}  // namespace

void SplineFillSeries(const series_type& values, series_type& output, std::int32_t first,
                      std::int32_t last_knot, std::int32_t last, double shift) {
    if (CommandStatus != 1) return;
    // The range is defined by its end knots, so both must have values. Gaps in between are allowed
    // and just give wider pieces.
    if (!Present(At(values, first)) || !Present(At(values, last_knot))) {
        ReportCommandError("ENDMISS");
        return;
    }
    std::vector<double> x;
    std::vector<double> y;
    // A shift of 1 leaves each knot on its period. A shift of 7 moves the knots 3 periods later,
    // and a shift of 4 puts them halfway between two periods.
    const double offset = (shift - 1.0) / 2.0;
    for (std::int64_t t = first; t <= last_knot; ++t) {
        const double v = At(values, t);
        if (!Present(v)) continue;
        x.push_back(static_cast<double>(t) + offset);
        y.push_back(v);
    }
    const std::size_t n = x.size();
    // SolveKnotSlopes needs at least four knots for its two end conditions.
    if (n <= 3) {
        ReportCommandError("TOOFEW");
        return;
    }

    spline_pieces pieces;
    if (!SolveKnotSlopes(x, y, pieces)) {
        ReportCommandError("TOOFEW");
        return;
    }
    FloorDerivatives(pieces);
    const std::vector<double>& slope = pieces.slope;
    const std::vector<double>& second = pieces.second;
    const std::vector<double>& third = pieces.third;

    // Filling goes on past the last knot to the end of the range, but does not stop short of that
    // knot when the range is shorter.
    const std::int64_t end = std::max(last, last_knot);
    // A period lies in the piece of the knots at or before it; with a knot shift above 1 a
    // period can come before the knot of its own value.
    std::size_t passed = 0;
    for (std::int64_t t = first; t <= end; ++t) {
        const double at = static_cast<double>(t);
        // Both the periods and the knots ascend, so the count only moves forward and no search is
        // needed for each period.
        while (passed < n && x[passed] <= at)
            ++passed;
        double v = 0.0;
        if (passed == 0) {
            // Before the first knot the curve goes on as the straight line through the first two,
            // since a cubic would run off quickly outside its piece.
            v = y[0] + (at - x[0]) * (y[1] - y[0]) / (x[1] - x[0]);
        } else if (passed >= n) {
            // After the last knot the line through the last two is used. Knots 8 at 324 and 20 at
            // 328 give 26 at 330. The last knot itself also comes here and gets its exact value.
            v = y[n - 1] + (at - x[n - 1]) * (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);
        } else {
            const std::size_t i = passed - 1;
            const double d = at - x[i];
            // The cubic expanded from the left knot of the piece, so at d = 0 it returns that
            // knot's value.
            v = y[i] + d * slope[i] + d * d * second[i] / 2.0 + d * d * d * third[i] / 6.0;
        }
        Put(output, t, Present(v) ? v : NA);
    }
}

// Converts source to the session frequency in a new pool series. first and last are the wanted
// session periods on entry and are joined or cut with the result's data range on success. On
// failure slot is 0, failed is true and the range is unchanged. Unset methods in request are
// filled in for the caller to see.
void ConvertSeriesFrequency(const series_type& source, int& slot, conversion_request_type& request,
                            std::int32_t& first, std::int32_t& last, bool union_flag,
                            bool& failed) {
    slot = 0;
    failed = true;
    // An unset method falls back first to the session's setting and then, if that is unset too, to
    // a fixed one: totals for collapsing, splines for interpolating.
    if (request.collapse_method == CollapseEMPTY) request.collapse_method = Dates.calendar.COLLAPSE;
    if (request.collapse_method == CollapseEMPTY) request.collapse_method = CollapseTOTAL;
    if (request.interpolation_method == InterpolEMPTY)
        request.interpolation_method = Dates.calendar.INTERPOL;
    if (request.interpolation_method == InterpolEMPTY)
        request.interpolation_method = InterpolSPLINE;
    if (CommandStatus != 1) return;

    const std::int32_t target_code = Settings.session.frequency_code;
    // A series already at the session frequency counts as failed here, so callers should ask only
    // for those that differ.
    if (source.frequency == target_code || first > last) return;
    conversion_context c{source,
                         request,
                         source.frequency,
                         target_code,
                         FrequencyShape(source.frequency),
                         FrequencyShape(target_code),
                         first,
                         last,
                         0,
                         0};
    if (c.from.nominal == 0 || c.to.nominal == 0) return;
    // The first day of the range fixes s1 and the last day fixes s2. For years 80 to 82 over
    // quarterly data that gives 320 and 331.
    c.s1 = PeriodHolding(DayOf(first, target_code, true), source.frequency);
    c.s2 = PeriodHolding(DayOf(last, target_code, false), source.frequency);
    // A source with no data in the wanted range fails before a pool slot is taken.
    if (source.last_held < c.s1 || source.first_held > c.s2 || c.s1 > c.s2) return;

    // Equal nominal counts mean a re-map. The direction alone does not promise a conversion: weeks
    // to quarters is a collapse by count, yet CollapseSeries finds no step for it and fails.
    std::int32_t direction = ConvertRemap;
    if (c.from.nominal > c.to.nominal) direction = ConvertCollapse;
    if (c.from.nominal < c.to.nominal) direction = ConvertInterpolate;
    if ((request.directions & direction) == 0) return;

    series_type* result = NewResult(slot, first, last);
    bool ok = false;
    if (result != nullptr) {
        if (direction == ConvertCollapse)
            ok = CollapseSeries(c, *result);
        else if (direction == ConvertInterpolate)
            ok = InterpolateSeries(c, *result);
        else
            ok = RemapSeries(c, *result);
    }
    // Called in every case from here on, since it also releases the slot of a conversion that
    // failed.
    FinishConversion(ok, SeriesName(source), slot, first, last, union_flag, failed);
}

// Replaces each series of the target memory that is at another frequency with a converted copy.
// The command's range is passed through each conversion in turn, so it ends up fitting all of them
// together.
void CheckTargetPeriods(std::int32_t& first, std::int32_t& last, bool union_flag, bool need_access,
                        bool need_read) {
    if (CommandStatus != 1) return;
    bool unconverted = false;
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        for (target_node* t = v->child; t != nullptr; t = t->next) {
            if (t->type != ObjectTypeSeries) continue;
            const series_type* record = SeriesRecord(t->pool_slot);
            if (record == nullptr || record->frequency == Settings.session.frequency_code) continue;
            // Every node of the target memory was referenced by the command.
            const bool accessed = true;
            // With need_read, nodes that are not read-only are passed over and keep their own
            // frequency, because a series the command writes is not converted.
            if ((need_access && !accessed) || (need_read && t->read_only == 0)) continue;
            // Built anew for each series, since the conversion writes its choice of methods back
            // into the request.
            conversion_request_type request;
            request.collapse_method = Dates.calendar.COLLAPSE;
            request.interpolation_method = Dates.calendar.INTERPOL;
            request.lineup = LineupAVERAGE;
            request.directions = ConvertAnyDirection;
            request.tolerance = Expressions.G_MAX;
            request.partial = Dates.calendar.PARTIAL ? 1 : 0;
            int slot = 0;
            bool failed = false;
            ConvertSeriesFrequency(*record, slot, request, first, last, union_flag, failed);
            // A reported error stops the walk at once. A conversion that merely fails is
            // remembered, and the other series still get their turn at the range.
            if (CommandStatus != 1) return;
            if (failed) {
                unconverted = true;
                continue;
            }
            // The stored copy stays in the pool for later commands; this one reads the new.
            t->pool_slot = static_cast<std::int16_t>(slot);
            // The child node refers to the same series and must follow it to the new slot, or it
            // would go on reading the unconverted one.
            if (t->child != nullptr) t->child->pool_slot = t->pool_slot;
        }
    }
    // An empty range is reported ahead of a failed conversion, so only one of the two errors
    // appears.
    if (last < first) {
        ReportCommandError("NODATA");
    } else if (unconverted) {
        ReportCommandError("MIXFREQ");
    }
}

}  // namespace quorin
