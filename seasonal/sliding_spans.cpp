// Sliding spans: the plan, the span runs, the comparisons and the reports S 0 to S 7.
#include "seasonal/sliding_spans.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "seasonal/decompose_series.h"
#include "seasonal/holiday_pass.h"
#include "seasonal/prior_adjustment.h"
#include "seasonal/spans.h"

namespace quorin::seasonal {

namespace {

// Filter classes from this value on take the stable branch of PlanSpans, which sizes the spans
// from the series length instead of the tables below. It also keeps the table index at 4 or less.
constexpr double kStableAt = 5;
// Span lengths in years of the seasonal filters 3-term, 3x3, 3x5 and 3x9.
constexpr std::array<int, 5> kMonthlyYears{0, 6, 7, 8, 11};
// Indexed by filter class 1 to 4. Entry 0 is a filler that PlanSpans does not reach, because it
// raises the class to at least 1.
constexpr std::array<int, 5> kQuarterlyYears{0, 6, 6, 8, 11};

// A plain cast without a range check: a negative index turns into a huge one, so callers must keep
// theirs in range. Tables held by observation or by period number count from 1 and have a spare
// slot 0; those held by span or by year offset count from 0.
std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

}  // namespace

// Turns SSYEAR into a full year, with 0 for no comparison year. Two digits are tried in the
// century of firstYear and moved on by 100 if that falls before the series. For 1995 to 2006, the
// digits 03 give 1903 and then 2003; 90 gives 2090, beyond the end, and falls back to 1990, which
// is nearer. A tie goes to the earlier year.
int ComparisonYearOf(int ssyear, int firstYear, int lastYear) {
    if (ssyear <= 0) return 0;
    if (ssyear >= 100) return ssyear;
    int year = firstYear / 100 * 100 + ssyear;
    if (year < firstYear) year += 100;
    if (year <= lastYear) return year;
    // No year of the window ends in these digits: the nearer of the two around it.
    return firstYear - (year - 100) <= year - lastYear ? year - 100 : year;
}

// Fixes the number, length and start of the spans, each one starting a year after the one before.
// For 120 months and filter class 3 a span has 8 * 12 = 96 months, (120 - 96) / 12 + 1 = 3 spans
// fit, and together they cover 96 + 24 = 120. The result is empty when fewer than two spans fit.
std::optional<SpanPlan> PlanSpans(const SpanPlanInput& in) {
    const int P = in.periods;
    const int n = in.LastObs - in.FirstObs + 1;
    SpanPlan plan;
    plan.periods = P;
    plan.LastObs = in.LastObs;
    const bool stable = in.FilterClass >= kStableAt;
    if (stable) {
        plan.SpanCount = 4;
        // Three years are set aside for the later starts of the other three spans, and a span is
        // held to twelve years. For 120 months this gives 84, and 84 + 36 uses the whole series;
        // for 200 months the limit of 144 applies.
        plan.SpanLength = std::min(n - 3 * P, 12 * P);
        if (plan.SpanLength < 3 * P) {
            plan.SpanCount = (n - 3 * P) / P + 1;
            if (plan.SpanCount <= 1) return std::nullopt;
            plan.SpanLength = n - P * plan.SpanCount;
        }
    } else {
        const int years =
            (P == 12 ? kMonthlyYears : kQuarterlyYears)[at(std::max(in.FilterClass, 1))];
        plan.SpanLength = years * P;
        const int k = (n - plan.SpanLength) / P + 1;
        // A single span has nothing to be compared with, so there is no plan. Four is the upper
        // limit however long the series is.
        if (k < 2) return std::nullopt;
        plan.SpanCount = std::min(k, 4);
    }
    plan.SpanUnionLength = plan.SpanLength + P * (plan.SpanCount - 1);
    if (plan.SpanUnionLength == n) {
        plan.SpanFirstYear = in.BeginYear;
        plan.SpanFirstPeriod = in.FirstObs;
    } else {
        // The surplus is dropped at the start, so that the last span still ends with the series. A
        // surplus of 18 months moves the start by one year and six months.
        const int skip = n - plan.SpanUnionLength;
        plan.SpanFirstYear = in.BeginYear + skip / P;
        plan.SpanFirstPeriod = in.FirstObs + skip % P;
        // FirstObs plus the remainder can run past the end of the year, as 10 + 6 = 16 does in a
        // monthly series; that becomes period 4 of the next year.
        if (plan.SpanFirstPeriod > P) {
            plan.SpanFirstPeriod -= P;
            ++plan.SpanFirstYear;
        }
        if (!stable) {
            // The first span reaches back to the start of its calendar year, or to the first
            // observation in that year.
            if (plan.SpanFirstYear == in.BeginYear) {
                // With 136 months from January and 96-month spans, four spans cover 132. The
                // surplus of 4 would start them in May; stretching every span to 100 starts them
                // in January and covers all 136.
                plan.SpanLength += plan.SpanFirstPeriod - in.FirstObs;
                plan.SpanFirstPeriod = in.FirstObs;
            } else if (plan.SpanFirstPeriod > 1) {
                plan.SpanLength += plan.SpanFirstPeriod - 1;
                plan.SpanFirstPeriod = 1;
            }
        } else if (P == 12 && plan.SpanFirstPeriod > 1) {
            // Stable spans are shortened instead of stretched. A start in September gives up 13 -
            // 9 = 4 months and moves to January of the next year, while the end of the span stays
            // where it was. Quarterly spans keep their start within the year.
            plan.SpanLength -= 13 - plan.SpanFirstPeriod;
            plan.SpanFirstPeriod = 1;
            ++plan.SpanFirstYear;
        }
        // The length may have changed above, so the stretch covered has to be worked out again.
        plan.SpanUnionLength = plan.SpanLength + P * (plan.SpanCount - 1);
    }
    // Indexes count from period 1 of SpanFirstYear, not from the first observation. A comparison
    // year two years after it gives 12 * 2 + 1 = 25 for months. A comparison year of 0, or one not
    // after the first span's year, starts the comparison with the span itself.
    if (in.ComparisonYear > plan.SpanFirstYear) {
        plan.ComparisonStartYear = in.ComparisonYear;
        plan.ComparisonStartPeriod = 1;
        plan.ComparisonStartIndex = P * (in.ComparisonYear - plan.SpanFirstYear) + 1;
    } else {
        plan.ComparisonStartYear = plan.SpanFirstYear;
        plan.ComparisonStartPeriod = plan.SpanFirstPeriod;
        plan.ComparisonStartIndex = plan.SpanFirstPeriod;
    }
    // The number of the last observation counted in periods from year 0, starting at 1. A span of
    // 96 months from January 1990 gives 23976, which divides evenly into 1998; the remainder 0
    // therefore stands for December of the year before, 1997.
    const int a = plan.SpanFirstYear * P + plan.SpanFirstPeriod - 1 + plan.SpanLength;
    plan.SpanLastPeriod = a % P;
    plan.SpanLastYear = a / P;
    if (plan.SpanLastPeriod == 0) {
        plan.SpanLastPeriod = P;
        --plan.SpanLastYear;
    }
    plan.TradingDayAnalyzed = P == 12 && in.TradingDayMode > 1 ? 1 : 0;
    return plan;
}

// Collects the plan's input from the run. The strongest filter among the periods decides the span
// length, and a filter code of 0 counts as class 3.
std::optional<SpanPlan> PlanSpans(const X11Run& run) {
    SpanPlanInput in;
    in.periods = run.program.periods;
    in.FirstObs = run.arrays.FirstObs;
    in.LastObs = run.arrays.LastObs;
    in.BeginYear = run.options.BEGYR;
    int filter = 0;
    for (int p = 0; p < in.periods; ++p) {
        const int f = run.codes.SeasonalFilter[at(p)];
        filter = std::max(filter, f == 0 ? 3 : f);
    }
    in.FilterClass = filter;
    in.ComparisonYear =
        ComparisonYearOf(run.options.SSYEAR, run.options.BEGYR, run.year_of(run.arrays.LastObs));
    in.TradingDayMode = run.codes.TradingDayMode;
    return PlanSpans(in);
}

// The marker for a cell without a value. Both numbers can be held exactly in a float, which the
// equality tests against the blank rely on. A table must be read with the same marker it was
// filled with.
float SpanBlankMarker(bool monthly) {
    return monthly ? 1.0e10f : 1410065408.0f;
}

// Each column has one slot more than its cells, because indexes start at 1. Filling with the
// marker first means that a span leaves blanks wherever nothing is stored for it later.
SpanTables::SpanTables(const SpanPlan& plan, float blank_)
    : blank(blank_), cells(plan.ColumnCells()) {
    for (Columns* table :
         {&SeasonalFactors, &TradingDayFactors, &AdjustedSeries, &PeriodChanges, &YearChanges}) {
        for (auto& column : *table)
            column.assign(at(cells + 1), blank);
    }
    TestsRan.fill(false);
}

// Copies one span's results from series positions first to last into its column. The span number
// follows from the start: 24 months after the first span's start gives 24 / 12 + 1 = 3. For an
// additive adjusted series the factor column is filled as well, with implied factors. Calls whose
// start belongs to no planned span change nothing.
void StoreSpanResults(SpanTables& tables, const SpanPlan& plan, bool additive,
                      const std::vector<double>& values, int first, int last, SpanResultKind kind,
                      const std::vector<double>& original) {
    assert(SpanFits(values, first, last));
    assert(kind != SpanResultKind::AdjustedSeries || !additive || SpanFits(original, first, last));
    const int P = plan.periods;
    const int s = (first - plan.FirstSpanStart()) / P + 1;
    if (s < 1 || s > plan.SpanCount) return;
    std::vector<SpanTables::Columns*> targets;
    switch (kind) {
        case SpanResultKind::TradingDayFactors:
            targets.push_back(&tables.TradingDayFactors);
            break;
        case SpanResultKind::SeasonalFactors:
            targets.push_back(&tables.SeasonalFactors);
            break;
        case SpanResultKind::AdjustedSeries:
            targets.push_back(&tables.AdjustedSeries);
            if (additive) targets.push_back(&tables.SeasonalFactors);
            break;
    }
    // The stretch covered is rounded up to whole years, so 136 months are blanked up to 144, but
    // not beyond the column.
    const int end = std::min(P * ((plan.SpanUnionLength + P - 1) / P), tables.cells);
    const int lastIndex = std::min(plan.IndexOf(last), tables.cells);
    for (SpanTables::Columns* table : targets) {
        std::vector<float>& column = (*table)[at(s - 1)];
        for (int j = 1; j < plan.IndexOf(first); ++j)
            column[at(j)] = tables.blank;
        for (int j = lastIndex + 1; j <= end; ++j)
            column[at(j)] = tables.blank;
    }
    std::vector<float>& main = (*targets.front())[at(s - 1)];
    for (int t = first; t <= last; ++t) {
        const int j = plan.IndexOf(t);
        if (j < 1 || j > tables.cells) continue;
        // Tables hold floats, so values lose precision here, before the comparisons. This keeps
        // them of the same type as the blank marker.
        main[at(j)] = static_cast<float>(values[at(t)]);
        if (kind == SpanResultKind::AdjustedSeries && additive) {
            // A zero adjusted value has no implied factor.
            const double v = values[at(t)];
            // Original over adjusted, in percent: 95 against an adjusted 100 gives an implied
            // factor of 95.
            tables.SeasonalFactors[at(s - 1)][at(j)] =
                v == 0 ? tables.blank : static_cast<float>(original[at(t)] / v * 100);
        }
    }
}

// Derives the period-to-period and year-to-year changes from the adjusted series, so every span's
// adjusted values must be stored before this runs. Each span is worked in its own column, and a
// change does not mix values from two spans.
void SpanChanges(SpanTables& tables, const SpanPlan& plan) {
    const int P = plan.periods;
    const int yearsInFirstSpan = plan.SpanLastYear - plan.SpanFirstYear + 1;
    const float blank = tables.blank;
    for (int s = 1; s <= plan.SpanCount; ++s) {
        const auto& x = tables.AdjustedSeries[at(s - 1)];
        auto& period = tables.PeriodChanges[at(s - 1)];
        auto& year = tables.YearChanges[at(s - 1)];
        // B and A bound the calendar years the span touches. For span 3 of spans touching eight
        // years they are 25 and 96 + 24 = 120. Months inside these years but outside the span are
        // blank in the adjusted series and so stay blank here.
        const int B = 1 + P * (s - 1);
        const int A = std::min(P * yearsInFirstSpan + P * (s - 1), tables.cells);
        for (int j = 1; j <= tables.cells; ++j) {
            if (j < B || j > A) {
                period[at(j)] = blank;
                year[at(j)] = blank;
            }
        }
        const auto change = [&](int j, int back) {
            const float previous = x[at(j - back)];
            // A zero base has no percentage change, and a blank one has no value to start from;
            // both give the blank marker.
            if (previous == blank || previous == 0) return blank;
            // Dividing by the absolute value keeps the sign in line with the direction: from -50
            // to -40 is a change of +20 percent.
            return static_cast<float>((static_cast<double>(x[at(j)]) - previous) /
                                      std::fabs(static_cast<double>(previous)) * 100);
        };
        for (int j = B; j <= A; ++j) {
            period[at(j)] = blank;
            year[at(j)] = blank;
            if (x[at(j)] == blank) continue;
            // The first period of the span has no predecessor in it, and the first P periods have
            // no counterpart a year earlier.
            if (j >= B + 1) period[at(j)] = change(j, 1);
            if (j >= B + P) year[at(j)] = change(j, P);
        }
    }
}

// Lists the quantities to compare in the order of the reports. The number q moves on even when a
// quantity is left out, so report numbers do not shift: the yearly change is 5 in a monthly run
// and 4 in a quarterly one. The entries point into the tables, which must outlive the list.
std::vector<SpanQuantity> ComparedQuantities(const SpanTables& tables, const SpanPlan& plan,
                                             bool monthly, bool additive) {
    std::vector<SpanQuantity> out;
    const auto level = [](int q, const char* label, char symbol, std::array<double, 4> t,
                          const SpanTables::Columns& table) {
        SpanQuantity x;
        x.q = q;
        x.label = fixed_text(label, 24);
        x.symbol = symbol;
        x.thresholds = t;
        x.table = &table;
        return x;
    };
    const bool tradingDay = monthly && plan.TradingDayAnalyzed == 1;
    int q = 1;
    if (!additive) {
        SpanQuantity x = level(q, "SEASONAL FACTORS", '%', {3, 4, 5, 6}, tables.SeasonalFactors);
        x.seasonalFactors = true;
        out.push_back(x);
    }
    ++q;
    if (monthly) {
        if (!additive && tradingDay) {
            SpanQuantity x =
                level(q, "TRADING DAY FACTORS", '+', {2, 3, 4, 5}, tables.TradingDayFactors);
            x.tradingDayFactors = true;
            out.push_back(x);
        }
        ++q;
    }
    if (additive || tradingDay) {
        SpanQuantity x =
            level(q, "SEASONALLY ADJUSTED DATA", '#', {3, 4, 5, 6}, tables.AdjustedSeries);
        x.adjustedSeries = true;
        out.push_back(x);
    }
    ++q;
    SpanQuantity period =
        level(q, "CHANGES IN S. A. DATA", '$', {3, 5, 7, 10}, tables.PeriodChanges);
    period.changeKind = 1;
    // The labels are padded to the exact field widths used in the titles, 14 characters for a
    // monthly run and 18 for a quarterly one.
    period.changeLabel = monthly ? "MONTH-TO-MONTH" : "QUARTER-TO-QUARTER";
    out.push_back(period);
    SpanQuantity year =
        level(q + 1, "CHANGES IN S. A. DATA", '@', {3, 4, 5, 6}, tables.YearChanges);
    year.changeKind = 2;
    year.changeLabel = monthly ? "YEAR-TO-YEAR  " : "   YEAR-TO-YEAR   ";
    out.push_back(year);
    return out;
}

// Gives the last index that is not compared; the comparison starts one later. Levels start where
// the second span does, as two spans are needed. Its first period change comes one period later
// and its first yearly change a year later. For monthly spans from January the first indexes
// compared are 13, 14 and 25.
int ComparisonLowerBound(const SpanPlan& plan, int changeKind) {
    const int P = plan.periods;
    if (changeKind == 0) return plan.SpanFirstPeriod + P - 1;
    if (changeKind == 1) return plan.SpanFirstPeriod + P;
    return plan.SpanFirstPeriod + 2 * P - 1;
}

namespace {

// A February trading-day factor of a year that is not a leap year is fixed: it takes no part
// in the averages and statistics.
bool FixedFebruary(const SpanPlan& plan, const SpanQuantity& quantity, int i) {
    if (!quantity.tradingDayFactors) return false;
    // Turns the index back into a date. With 1990 as the first year, index 26 gives period 2 and
    // year 1990 + 25 / 12 = 1992, a leap year, whose February does take part.
    const int period = (i - 1) % plan.periods + 1;
    const int year = plan.SpanFirstYear + (i - 1) / plan.periods;
    return period == 2 && year % 4 != 0;
}

// Compares one date across the spans that hold a value for it and adds the outcome to the counts
// and sums. The difference is found first, then flags and averages, and last the change of sign
// and the turning point. The early returns depend on this order.
void CompareObservation(const SpanPlan& plan, const SpanQuantity& quantity, float blank, int i,
                        SpanComparison& c, std::vector<double>& periodSums,
                        std::vector<double>& yearSums, std::vector<int>& periodCounts,
                        std::vector<int>& yearCounts) {
    const auto& table = *quantity.table;
    // Spans start a year apart, so those that contain a date are neighbours. j0 and j1 are the
    // first and last of that unbroken group; a date with no value in any span is left as blank.
    int j0 = 0;
    while (j0 < plan.SpanCount && table[at(j0)][at(i)] == blank)
        ++j0;
    if (j0 == plan.SpanCount) return;
    int j1 = j0;
    while (j1 + 1 < plan.SpanCount && table[at(j1 + 1)][at(i)] != blank)
        ++j1;
    const auto value = [&](int j) { return static_cast<double>(table[at(j)][at(i)]); };
    double mx = value(j0);
    double mn = value(j0);
    for (int j = j0 + 1; j <= j1; ++j) {
        mx = std::max(mx, value(j));
        mn = std::min(mn, value(j));
    }
    // Changes are percentages already, so their spread is a plain difference in points. Levels are
    // set against the smallest value: 98 and 101 give 3 / 98 * 100, or about 3.06 percent.
    double mpd;
    if (quantity.changeKind != 0) {
        mpd = mx - mn;
    } else if (mn != 0) {
        mpd = (mx - mn) / std::fabs(mn) * 100;
    } else {
        // A level of zero gives no percentage difference; equal zeros differ by nothing.
        if (mx != mn) return;
        mpd = 0;
    }
    // The rounded float is used for the thresholds, the sums and the printed value, so that flag
    // and printed number come from the same figure.
    const float stored = static_cast<float>(mpd);
    c.MaxPercentDifference[at(i)] = stored;
    // Dates before the comparison starts keep their difference for the S 7 table, but return here
    // and so enter no count, average or mark.
    if (i < plan.ComparisonStartIndex) {
        c.DifferenceFlag[at(i)] = " -- ";
        return;
    }
    const int P = plan.periods;
    const int p = (i - 1) % P + 1;
    const int y = (i - 1) / P;
    // The thresholds rise, so a difference counts in every class it reaches. With 3, 4, 5 and 6, a
    // difference of 4.5 gives two symbols and adds to the first two bins;
    // ComputeMaximumDifferences separates the classes afterwards.
    if (stored >= quantity.thresholds[0]) {
        std::string flag(4, ' ');
        for (std::size_t k = 0; k < 4; ++k) {
            if (stored >= quantity.thresholds[k]) {
                flag[k] = quantity.symbol;
                ++c.bins[k];
            }
        }
        c.DifferenceFlag[at(i)] = flag;
        ++c.flagged;
        ++c.flaggedByPeriod[at(p)];
        ++c.flaggedByYear[at(y)];
    }
    if (!FixedFebruary(plan, quantity, i)) {
        periodSums[at(p)] += stored;
        yearSums[at(y)] += stored;
        ++periodCounts[at(p)];
        ++yearCounts[at(y)];
    }

    // Looks for spans that disagree on the direction: factors on both sides of 100, or changes on
    // both sides of 0. The adjusted series has no such neutral level and is left out. A value
    // exactly on the reference counts for neither side.
    if (!quantity.adjustedSeries) {
        const double reference = quantity.changeKind == 0 ? 100 : 0;
        int first = 0;
        for (int j = j0; j <= j1; ++j) {
            const double v = value(j);
            const int sign = v > reference ? 1 : v < reference ? -1 : 0;
            if (sign == 0) continue;
            if (first == 0) {
                first = sign;
            } else if (sign != first) {
                c.SignMark[at(i)] = '*';
                ++c.signChanges;
                // Ends the whole comparison of this date, so a date marked for a change of sign is
                // not examined for a turning point and carries at most one of the two marks.
                return;
            }
        }
    }
    // A turn needs two steps between neighbouring spans, so at least three values.
    if (plan.SpanCount == 2 || j1 - j0 + 1 < 3) return;
    int d = 0;
    int e = 0;
    for (int j = j0 + 1; j <= j1 && c.TurningMark[at(i)] == ' '; ++j) {
        double diff = value(j) - value(j - 1);
        // An unchanged value leaves d at the last direction seen, so a level stretch does not
        // count as a turn.
        if (diff < 0) d = -1;
        if (diff > 0) d = 1;
        if (e == 0) {
            e = d;
        } else if (d != e) {
            if ((quantity.seasonalFactors || quantity.changeKind != 0) && value(j - 1) != 0)
                diff = diff / value(j - 1) * 100;
            if (diff > 1.0) {
                c.TurningMark[at(i)] = '^';
                ++c.turningPoints;
            } else {
                e = d;
            }
        }
    }
}

}  // namespace

// Runs CompareObservation over the dates that at least two spans can share and turns the collected
// sums into averages. Vectors by observation and by period have a spare slot 0; those by year
// start at 0 for SpanFirstYear.
SpanComparison ComputeMaximumDifferences(const SpanPlan& plan, const SpanQuantity& quantity,
                                         float blank) {
    const int P = plan.periods;
    const int n = plan.SpanUnionLength;
    const int years = (n - 1) / P + 2;
    SpanComparison c;
    c.MaxPercentDifference.assign(at(n + 1), blank);
    c.DifferenceFlag.assign(at(n + 1), "    ");
    c.SignMark.assign(at(n + 1), ' ');
    c.TurningMark.assign(at(n + 1), ' ');
    c.flaggedByPeriod.assign(at(P + 1), 0);
    c.flaggedByYear.assign(at(years), 0);
    std::vector<double> periodSums(at(P + 1), 0.0);
    std::vector<double> yearSums(at(years), 0.0);
    std::vector<int> periodCounts(at(P + 1), 0);
    std::vector<int> yearCounts(at(years), 0);
    const int lower = ComparisonLowerBound(plan, quantity.changeKind);
    // The last P indexes are left out: with spans starting in period 1, the final year belongs to
    // the last span alone. For 132 months in all, the loop ends at 120.
    for (int i = std::max(lower + 1, 1); i < n - P + 1; ++i)
        CompareObservation(plan, quantity, blank, i, c, periodSums, yearSums, periodCounts,
                           yearCounts);
    // Up to here a bin counts the differences at or above its threshold. Subtracting the next bin
    // leaves those between two thresholds: 10, 6, 1 and 0 become 4, 5, 1 and 0. This must happen
    // once, after the loop.
    c.bins = {c.bins[0] - c.bins[1], c.bins[1] - c.bins[2], c.bins[2] - c.bins[3], c.bins[3]};

    // The averages divide by the observations actually compared in each period and year.
    c.periodAverage.assign(at(P + 1), std::nullopt);
    c.yearAverage.assign(at(years), std::nullopt);
    for (int p = 1; p <= P; ++p) {
        // Adds up the counts behind the averages, so fixed Februaries are missing from the total
        // tested too.
        c.tested += periodCounts[at(p)];
        if (periodCounts[at(p)] > 0)
            c.periodAverage[at(p)] = periodSums[at(p)] / periodCounts[at(p)];
    }
    for (int y = 0; y < years; ++y) {
        if (yearCounts[at(y)] > 0) c.yearAverage[at(y)] = yearSums[at(y)] / yearCounts[at(y)];
    }

    const int from = quantity.changeKind == 2 ? 2 * P + 1 : P + 1;
    for (int i = from; i <= std::min(n - P + 1, n); ++i) {
        // Dates marked as not compared pass this test, but they add nothing, since
        // CompareObservation left them before setting a sign or turning mark.
        if (c.DifferenceFlag[at(i)] == "    ") continue;
        if (c.SignMark[at(i)] == '*') ++c.flaggedSignChanges;
        if (c.TurningMark[at(i)] == '^') ++c.flaggedTurningPoints;
    }
    return c;
}

// Sorts the differences of the compared dates and returns, in printing order, the minimum, the
// 25th percentile, the median, the 65th, 75th and 85th percentiles and the maximum. Without any
// difference the result is empty, and the report shows blanks.
std::optional<std::array<double, 7>> DifferenceStatistics(const SpanPlan& plan,
                                                          const SpanQuantity& quantity,
                                                          const SpanComparison& c, float blank) {
    std::vector<double> x;
    for (int i = std::max(plan.ComparisonStartIndex, 1); i <= plan.SpanUnionLength - plan.periods;
         ++i) {
        const float v = c.MaxPercentDifference[at(i)];
        if (v == blank) continue;
        // Period 2 of the trading-day factors with a difference of exactly 0 is skipped, so that
        // the fixed Februaries do not pull the percentiles down.
        if (v == 0 && quantity.tradingDayFactors && (i - 1) % plan.periods == 1) continue;
        x.push_back(v);
    }
    if (x.empty()) return std::nullopt;
    std::sort(x.begin(), x.end());
    const int n = static_cast<int>(x.size());
    const auto X = [&x](int k) { return x[at(k - 1)]; };
    std::array<double, 7> s{};
    s[0] = X(1);
    s[6] = X(n);
    s[2] = n % 2 == 1 ? X((n + 1) / 2) : (X(n / 2) + X(n / 2 + 1)) * 0.5;
    // The quartiles are the medians of the lower and upper halves, with the middle value in both
    // when n is odd. For n = 9, d is 5 and the third and seventh values are taken. For n = 7, d is
    // 4 and the averages of values 2 and 3 and of values 5 and 6 are used.
    const int d = (n + 1) / 2;
    if (d % 2 == 1) {
        const int h = (d + 1) / 2;
        s[1] = X(h);
        s[4] = X(n - h + 1);
    } else {
        const int k = d / 2;
        s[1] = (X(k) + X(k + 1)) * 0.5;
        s[4] = (X(n - k) + X(n - k + 1)) * 0.5;
    }
    const auto upper = [&](float share) {
        // Counts down from the top: for n = 20 and a share of 0.35, k is 7 and value 13 is taken.
        // The float share matters at the edge: 0.35f is a little below 0.35, so n = 10 gives k =
        // 3, where a double would give 4. The lower limit of 1 keeps the index inside the sorted
        // values.
        const int k = static_cast<int>(static_cast<double>(share) * n + 0.5);
        return X(std::max(n - k, 1));
    };
    s[3] = upper(0.35f);
    s[5] = upper(0.15f);
    return s;
}

// Measures how far the factors spread, per span and over all spans together, from the seasonal or
// implied factor columns. The total pools the single values instead of averaging the spans' means,
// so a period that appears in more spans weighs more.
RangeMeasures ComputeRangeMeasures(const SpanTables& tables, const SpanPlan& plan, bool monthly) {
    const int P = plan.periods;
    RangeMeasures r;
    std::array<double, 12> allSums{};
    std::array<int, 12> allCounts{};
    // Means, marks and ratios of one column from its sums.
    const auto finish = [&](RangeColumn& col, const std::array<double, 12>& sums,
                            const std::array<int, 12>& counts) {
        col.range = col.max - col.min;
        // A minimum of 0 has no ratio; the blank marker takes its place and is left alone by the
        // absolute values below.
        col.ratio = col.min == 0 ? tables.blank : col.max / col.min;
        // Both limits start at 100, so the range of means includes 100 even if no mean lies there.
        // Means from 101 to 108 give a range of 8 and a ratio of 1.08, and no period is then
        // marked MIN.
        double largest = 100;
        double smallest = 100;
        for (int p = 0; p < P; ++p) {
            if (counts[at(p)] == 0) continue;
            const double mean = sums[at(p)] / counts[at(p)];
            col.means[at(p)] = mean;
            largest = std::max(largest, mean);
            smallest = std::min(smallest, mean);
        }
        col.rangeOfMeans = largest - smallest;
        col.ratioOfMeans = smallest == 0 ? tables.blank : largest / smallest;
        if (monthly) {
            if (col.ratio != tables.blank) col.ratio = std::fabs(col.ratio);
            if (col.ratioOfMeans != tables.blank) col.ratioOfMeans = std::fabs(col.ratioOfMeans);
        }
        // A second pass, because the extremes are known only after the first. The exact comparison
        // works since largest and smallest are copies of a mean or the starting 100.
        for (int p = 0; p < P; ++p) {
            std::string& mark = col.marks[at(p)];
            mark = "   ";
            if (!col.means[at(p)]) continue;
            const double m = *col.means[at(p)];
            const bool isMax = m == largest;
            const bool isMin = m == smallest;
            if (isMax && isMin)
                mark = monthly ? "MIN" : "MAX";
            else if (isMax)
                mark = "MAX";
            else if (isMin)
                mark = "MIN";
        }
    };
    // The shared sums grow along with each span's own, and finish closes the span's column before
    // its extremes go into the total.
    for (int s = 0; s < plan.SpanCount; ++s) {
        RangeColumn& col = r.spans[at(s)];
        std::array<double, 12> sums{};
        std::array<int, 12> counts{};
        const auto& column = tables.SeasonalFactors[at(s)];
        for (int j = std::max(plan.ComparisonStartIndex, 1); j <= plan.SpanUnionLength; ++j) {
            const float v = column[at(j)];
            if (v == tables.blank) continue;
            const int p = (j - 1) % P;
            sums[at(p)] += v;
            allSums[at(p)] += v;
            ++counts[at(p)];
            ++allCounts[at(p)];
            col.min = std::min(col.min, static_cast<double>(v));
            col.max = std::max(col.max, static_cast<double>(v));
        }
        finish(col, sums, counts);
        r.all.min = std::min(r.all.min, col.min);
        r.all.max = std::max(r.all.max, col.max);
    }
    finish(r.all, allSums, allCounts);
    for (int p = 0; p < P; ++p) {
        std::optional<double> hi;
        std::optional<double> lo;
        for (int s = 0; s < plan.SpanCount; ++s) {
            const auto& m = r.spans[at(s)].means[at(p)];
            if (!m) continue;
            hi = hi ? std::max(*hi, *m) : *m;
            lo = lo ? std::min(*lo, *m) : *m;
        }
        // The spread of one period's means across the spans: 100 and 104 give 4 percent. Without a
        // mean, or with a lowest mean of 0, the entry stays empty.
        if (hi && lo && *lo != 0) r.periodMpd[at(p)] = (*hi - *lo) / *lo * 100;
    }
    // With factors from 96 to 104 the range is 8, which is too low: the summary measures are then
    // suppressed, and the S 7 tables are printed with statistics of their own.
    r.RangeTooLow = r.all.range < 10.0;
    return r;
}

namespace {

// Padded to nine characters to fill the A9 field of the row layouts.
constexpr const char* kMonthNames[] = {"JANUARY  ", "FEBRUARY ", "MARCH    ", "APRIL    ",
                                       "MAY      ", "JUNE     ", "JULY     ", "AUGUST   ",
                                       "SEPTEMBER", "OCTOBER  ", "NOVEMBER ", "DECEMBER "};
constexpr const char* kSpanHeadings[] = {"SPAN 1", "SPAN 2", "SPAN 3", "SPAN 4"};

// A number, or blanks where it has no value.
FormatValue number(const std::optional<double>& v) {
    if (v) return *v;
    return std::string();
}

// Gives blanks when nothing was counted, which also avoids a division by zero; 3 of 60 gives 5.0.
FormatValue percentage(int part, int whole) {
    if (whole <= 0) return std::string();
    return static_cast<double>(part) / whole * 100;
}

// The span reports of one analysis on the run's printout.
class SpanReports {
  public:
    SpanReports(X11Run& run, const SpanPlan& plan, const SpanTables& tables)
        : run_(run),
          plan_(plan),
          tables_(tables),
          monthly_(run.program.monthly()),
          additive_(run.codes.AdditiveFlag != 0),
          breakdownOnly_(run.codes.BreakdownOnly != 0) {}

    // The order is binding: PrintRangeAnalysis sets range_ and may clear breakdownOnly_, and both
    // steer what follows. The comparisons are kept because the S 7 tables come after the
    // breakdowns of all quantities.
    void Run() {
        PrintSpanOptions();
        SpanFTestSummary();
        run_.PrintPageHeading();
        PrintRangeAnalysis();
        const std::vector<SpanQuantity> quantities =
            ComparedQuantities(tables_, plan_, monthly_, additive_);
        std::vector<SpanComparison> comparisons;
        for (const SpanQuantity& q : quantities)
            comparisons.push_back(CompareSpanQuantity(q));
        if (breakdownOnly_) return;
        for (std::size_t k = 0; k < quantities.size(); ++k)
            PrintSpanTable(quantities[k], comparisons[k]);
    }

  private:
    std::ostream& out() { return run_.printout(); }
    void write(std::string_view layout, const std::vector<FormatValue>& values = {}) {
        run_.write(out(), layout, values);
    }
    FormatValue name() const {
        return monthly_ ? FormatValue(run_.state.SeriesName)
                        : FormatValue(fixed_text(run_.options.SER, 15));
    }
    // The number of spans as text, joined into the layouts as a repeat count, so that a row has as
    // many columns as there are spans.
    std::string count() const { return std::to_string(plan_.SpanCount); }
    const char* periodsWord() const { return monthly_ ? "MONTH" : "QUARTER"; }

    void PrintSpanOptions() {
        run_.PrintPageHeading();
        write(monthly_
                  ? "(/,/,'  SLIDING SPANS ANALYSIS',/,/,'  S 0.   SUMMARY OF OPTIONS SELECTED "
                    "FOR THIS RUN',/,/)"
                  : "(/,/,' SLIDING SPANS ANALYSIS',/,/,' S 0.   SUMMARY OF OPTIONS SELECTED "
                    "FOR THIS RUN',/,/)");
        write(breakdownOnly_ ? "('  PRINT ONLY BREAKDOWN TABLES')" : "('  PRINT ALL TABLES')");
        if (monthly_) {
            if (plan_.TradingDayAnalyzed == 1) {
                write("('  TRADING DAY FACTORS ANALYZED')");
            } else {
                write("('  TRADING DAY FACTORS NOT ANALYZED')");
                // -1 is set by RunSpanAdjustments for an additive run that would otherwise have
                // analysed trading-day factors; 0 means that they were not due in the first place.
                if (plan_.TradingDayAnalyzed == -1)
                    write(
                        "('  TRADING DAY OPTION TURNED OFF DUE TO ADDITIVE ','SEASONAL "
                        "ADJUSTMENT')");
            }
        }
        write(monthly_
                  ? "('  YEAR-TO-YEAR CHANGES ANALYZED',/,'  NUMBER OF SPANS : ',I5,/,'  LENGTH "
                    "OF SPANS : ',I5,/,'  MONTH OF FIRST ','OBSERVATION IN FIRST SPAN : ',I5,/,'  "
                    "YEAR  OF FIRST ','OBSERVATION IN FIRST SPAN : ',I5)"
                  : "('  YEAR-TO-YEAR CHANGES ANALYZED',/,'  NUMBER OF SPANS : ',I5,/,'  LENGTH "
                    "OF SPANS : ',I5,/,'  QUARTER OF FIRST ','OBSERVATION IN FIRST SPAN : ',I5,/,"
                    "'  YEAR    OF FIRST ','OBSERVATION IN FIRST SPAN : ',I5)",
              {static_cast<long long>(plan_.SpanCount), static_cast<long long>(plan_.SpanLength),
               static_cast<long long>(plan_.SpanFirstPeriod),
               X11Run::short_year(plan_.SpanFirstYear)});
        // The two indexes are equal when the comparison begins with the first span; the line
        // appears only for a later comparison year.
        if (plan_.ComparisonStartIndex != plan_.SpanFirstPeriod) {
            write(
                monthly_
                    ? "('  YEAR   OF FIRST OBSERVATION USED IN SLIDING SPANS ','COMPARISON : ',I5)"
                    : "('  YEAR    OF FIRST OBSERVATION USED IN SLIDING SPANS ','COMPARISON : "
                      "',I5)",
                {X11Run::short_year(plan_.ComparisonStartYear)});
        }
        write(monthly_ ? "('  NAME OF SERIES BEING ADJUSTED : ',A6)"
                       : "('  NAME OF SERIES BEING ADJUSTED : ',A15)",
              {name()});
        if (plan_.SpanCount < 4) {
            write(
                "(/,'   WARNING: DUE TO THE LENGTH OF THE SERIES, FEWER ','THAN FOUR SPANS HAVE "
                "BEEN "
                "USED TO COMPILE THE MEASURES ','GENERATED BELOW.',/,12X,'IN THIS SITUATION, THE "
                "THRESHOLD ','VALUES USED TO DETERMINE ADJUSTABILITY (15%, 25%, 40%) ','WHICH "
                "APPEAR "
                "WITH THE',/,12X,'SUMMARY TABLES SHOULD BE ','LOWERED.',/)");
        }
    }

    // Prints the F values kept by AdjustSpan. A span whose tests did not run gets blanks, not the
    // numbers its slots happen to hold.
    void SpanFTestSummary() {
        write("(/)");
        write("(5X,'SUMMARY OF F-TESTS FOR STABLE AND MOVING SEASONALITY ','FOR EACH SPAN',/)");
        std::vector<FormatValue> headings;
        for (int s = 0; s < plan_.SpanCount; ++s)
            headings.emplace_back(kSpanHeadings[s]);
        write("(27X," + count() + "(9X,A6))", headings);
        const std::string values = "(5X,A18,3X,A5," + count() + "(3X,F8.2,4X))";
        for (int k = 0; k < 2; ++k) {
            std::vector<FormatValue> line{k == 0 ? "STABLE SEASONALITY" : "MOVING SEASONALITY",
                                          "(D 8)"};
            for (int s = 0; s < plan_.SpanCount; ++s) {
                const double f = k == 0 ? tables_.StableF[at(s)] : tables_.MovingF[at(s)];
                line.push_back(tables_.TestsRan[at(s)] ? FormatValue(f)
                                                       : FormatValue(std::string()));
            }
            write(values, line);
        }
        std::vector<FormatValue> verdicts;
        for (int s = 0; s < plan_.SpanCount; ++s) {
            static constexpr const char* kWords[] = {"YES", "???", " NO"};
            const int v = tables_.Identifiable[at(s)];
            // The range test guards the index into the three words; a verdict outside 0 to 2
            // prints as blanks.
            verdicts.emplace_back(tables_.TestsRan[at(s)] && v >= 0 && v <= 2 ? kWords[v] : "   ");
        }
        write("(5X,25HIDENTIFIABLE SEASONALITY?,9X," + count() + "(A3,12X))", verdicts);
        write("(' ')");
        write(
            "(/,10X,'YES = IDENTIFIABLE SEASONALITY PRESENT',/,10X,'??? = IDENTIFIABLE SEASONALITY "
            "PROBABLY NOT PRESENT',/,10X,' NO = IDENTIFIABLE SEASONALITY NOT PRESENT',/,/)");
    }

    void PrintRangeAnalysis() {
        if (monthly_) {
            write(additive_
                      ? "(/,/,' S 1.  RANGE ANALYSIS OF IMPLIED ADJUSTMENT ','FACTORS FOR ',A6,/,/,"
                        "9X,'MEANS OF IMPLIED ADJUSTMENT ','FACTORS FOR EACH MONTH',/,9X,"
                        "'(MOVEMENTS WITHIN A ','MONTH SHOULD BE SMALL)')"
                      : "(/,/,' S 1.  RANGE ANALYSIS OF SEASONAL FACTORS FOR ',A6,/,/,9X,'MEANS "
                        "OF SEASONAL FACTORS FOR EACH MONTH',/,9X,'(MOVEMENTS WITHIN A MONTH "
                        "SHOULD BE SMALL)')",
                  {name()});
        } else {
            write(additive_
                      ? "(/,/,' S 1. RANGE ANALYSIS OF IMPLIED ADJUSTMENT FACTORS',' FOR ',A15,/,/,"
                        "9X,'MEANS OF IMPLIED ADJUSTMENT FACTORS FOR EACH',' QUARTER',/,/,9X,"
                        "'(MOVEMENTS WITHIN A QUARTER SHOULD BE SMALL)')"
                      : "(/,/,' S 1.  RANGE ANALYSIS OF SEASONAL FACTORS FOR ',A15,/,/,9X,'MEANS "
                        "OF SEASONAL FACTORS FOR EACH QUARTER',/,9X,'(MOVEMENTS WITHIN A "
                        "QUARTER SHOULD BE SMALL)')",
                  {name()});
        }
        range_ = ComputeRangeMeasures(tables_, plan_, monthly_);
        // A user's wish for breakdown tables alone is overruled here. With too low a range the
        // breakdowns are not printed, so without the S 7 tables there would be no comparison at
        // all on the printout.
        if (range_.RangeTooLow) breakdownOnly_ = false;
        std::vector<FormatValue> headings;
        for (int s = 0; s < plan_.SpanCount; ++s)
            headings.emplace_back(kSpanHeadings[s]);
        headings.emplace_back("  MPD ");
        headings.emplace_back(" TOTAL");
        write("(//,8X," + count() + "(9X,A6),2(9X,A6),/)", headings);
        const std::string row =
            monthly_ ? "(2X,A9,3X," + count() + "(F10.2,2X,A3),F10.2,5X,F10.2,2X,A3)"
                     : "(2X,8HQUARTER ,I1,3X," + count() + "(F10.2,2X,A3),F10.2,5X,F10.2,2X,A3)";
        // One row per period: mean and mark for each span, then the difference between the spans'
        // means, then the pooled mean with its mark. This must match the order of the fields in
        // row.
        for (int p = 0; p < plan_.periods; ++p) {
            std::vector<FormatValue> line;
            if (monthly_)
                line.emplace_back(kMonthNames[p]);
            else
                line.emplace_back(static_cast<long long>(p + 1));
            for (int s = 0; s < plan_.SpanCount; ++s) {
                line.push_back(number(range_.spans[at(s)].means[at(p)]));
                line.emplace_back(range_.spans[at(s)].marks[at(p)]);
            }
            line.push_back(number(range_.periodMpd[at(p)]));
            line.push_back(number(range_.all.means[at(p)]));
            line.emplace_back(range_.all.marks[at(p)]);
            write(row, line);
        }
        write(
            "(/,10X,'MPD = MAXIMUM PERCENT DIFFERENCE = (MAX - MIN) ','/ MIN',/,10X,'TOTAL = "
            "AVERAGE "
            "TAKEN OVER ALL ',I1,' SPANS',/,/,10X,'SUMMARY OF RANGE MEASURES')",
            {static_cast<long long>(plan_.SpanCount)});
        const char* sf = additive_ ? "IAF" : " SF";
        write(
            "(/,20X,'RANGE',9X,'R-R',14X,'MIN',12X,'MAX',11X,'RANGE',9X,'R-R',/,20X,'MEANS',8X,"
            "'MEANS',13X,A3,12X,A3,12X,A3,10X,A3,/)",
            {sf, sf, sf, sf});
        const auto measures = [](const RangeColumn& c) {
            // The six values stand in the order of the two heading lines, means first; the span
            // rows and the ALL SPANS row share it.
            return std::vector<FormatValue>{c.rangeOfMeans, c.ratioOfMeans, c.min,
                                            c.max,          c.range,        c.ratio};
        };
        for (int s = 0; s < plan_.SpanCount; ++s) {
            std::vector<FormatValue> line{static_cast<long long>(s + 1)};
            for (FormatValue& v : measures(range_.spans[at(s)]))
                line.push_back(std::move(v));
            write(monthly_ ? "(4X,'SPAN ',I1,5X,F10.2,5X,F10.4,3(5X,F10.2),5X,F10.4)"
                           : "(4X,'SPAN ',I1,5X,F10.2,5X,F10.4,3(5X,F10.2),5X,F10.4,/)",
                  line);
        }
        write("(2X,'ALL SPANS',4X,F10.2,5X,F10.4,3(5X,F10.2),5X,F10.4,/)", measures(range_.all));
        write("(10X,'R-R = RANGE RATIO = MAX / MIN')");
        write(additive_ ? "(10X,'IAF = IMPLIED ADJUSTMENT FACTORS')"
                        : "(10X,'SF = SEASONAL FACTORS')");
        if (range_.RangeTooLow) {
            write(
                "(/,5X,'WARNING : RANGE OF SEASONAL FACTORS IS TOO LOW ','FOR SUMMARY SLIDING "
                "SPANS "
                "MEASURES TO BE RELIABLE.',/,15X,'SUMMARY SLIDING SPANS STATISTICS NOT PRINTED "
                "OUT')");
        }
    }

    // Compares one quantity and prints its A, B and C parts if the range allows. The comparison is
    // returned in either case, since the S 7 table needs it.
    SpanComparison CompareSpanQuantity(const SpanQuantity& q) {
        if (range_.RangeTooLow)
            ++run_.state.PageNumber;
        else
            run_.PrintPageHeading();
        SpanComparison c = ComputeMaximumDifferences(plan_, q, tables_.blank);
        if (!range_.RangeTooLow) {
            PrintBreakdown(q, c);
            PrintDifferenceStatistics(q, c, true);
        }
        return c;
    }

    // The change label with the blank that follows it, as the change titles carry it.
    std::vector<FormatValue> labels(const SpanQuantity& q) const {
        if (q.changeKind == 0) return {q.label};
        return {q.changeLabel, q.label};
    }

    void PrintBreakdown(const SpanQuantity& q, const SpanComparison& c) {
        // S 1 is the range analysis, so quantity q is reported under q + 1.
        const long long n = q.q + 1;
        std::vector<FormatValue> title{n, q.thresholds[0]};
        for (FormatValue& v : labels(q))
            title.push_back(std::move(v));
        title.push_back(name());
        if (q.changeKind == 0) {
            write(monthly_
                      ? "(' S ',I1,'.A  BREAKDOWN OF ',F3.1,' PERCENT OR MORE ','DIFFERENCES IN ',"
                        "A24,' FOR ',A6,/)"
                      : "(' S ',I1,'.A  BREAKDOWN OF ',F3.1,' PERCENT OR MORE ','DIFFERENCES IN ',"
                        "A24,' FOR ',A15,/)",
                  title);
        } else {
            write(monthly_
                      ? "(' S ',I1,'.A  BREAKDOWN OF ',F3.1,' PERCENT OR MORE ','DIFFERENCES IN ',"
                        "A14,1X,A24,' FOR ',A6,/)"
                      : "(' S ',I1,'.A  BREAKDOWN OF ',F3.1,' PERCENT OR MORE ','DIFFERENCES IN ',"
                        "A18,' ',A24,' FOR ',A15,/)",
                  title);
        }
        write("(2X,'TOTAL : ',I3,' OUT OF ',I3,' (',F5.1,' %)')",
              {static_cast<long long>(c.flagged), static_cast<long long>(c.tested),
               percentage(c.flagged, c.tested)});
        if (q.seasonalFactors) write("(2X,'(USUALLY, 15% IS TOO HIGH, AND 25% IS MUCH TOO HIGH)')");
        if (q.changeKind == 1) write("(2X,'(USUALLY, 35% IS TOO HIGH, AND 40% IS MUCH TOO HIGH)')");
        if (q.changeKind == 2) write("(2X,'(USUALLY, 10% IS TOO HIGH)')");
        write("(/)");
        for (int p = 1; p <= plan_.periods; ++p) {
            const FormatValue ampd = number(c.periodAverage[at(p)]);
            const long long flagged = c.flaggedByPeriod[at(p)];
            if (monthly_) {
                write("(10X,A9,' : ',I3,5X,'(AMPD = ',F5.1,')')",
                      {kMonthNames[p - 1], flagged, ampd});
            } else {
                write("(10X,'QUARTER ',I1,' : ',I3,5X,'(AMPD = ',F5.1,')')",
                      {static_cast<long long>(p), flagged, ampd});
            }
        }
        write("(/)");
        // Offset of the first year listed. Without a later comparison year it skips the first
        // year, which the first span alone covers, and one more for yearly changes. Period changes
        // skip one more too when the spans begin in the last period: from December, the first
        // index compared is 25, in the third year.
        int first = plan_.ComparisonStartYear - plan_.SpanFirstYear;
        if (plan_.ComparisonStartYear == plan_.SpanFirstYear) {
            first = 1;
            if (q.changeKind == 2) ++first;
            if (q.changeKind == 1 && plan_.SpanFirstPeriod == plan_.periods) ++first;
        }
        // Ends one year before the last span does. Four spans with the first running from 1990 to
        // 1997 end in 2000, and 7 + 4 - 2 = 9 gives 1999 as the last row.
        const int lastYearOffset = plan_.SpanLastYear - plan_.SpanFirstYear + plan_.SpanCount - 2;
        for (int y = first; y <= lastYearOffset; ++y) {
            // A year beyond the vectors still gets its row, with a count of 0 and a blank average.
            const bool held = y >= 0 && y < static_cast<int>(c.yearAverage.size());
            write("(10X,I4,5X,' : ',I3,5X,'(AMPD = ',F5.1,')')",
                  {static_cast<long long>(plan_.SpanFirstYear + y),
                   static_cast<long long>(held ? c.flaggedByYear[at(y)] : 0),
                   held ? number(c.yearAverage[at(y)]) : FormatValue(std::string())});
        }
        write("(/,'  AMPD = AVERAGE MAXIMUM PERCENTAGE DIFFERENCE')");
        PrintDirectionCounts(q, c, 0);

        std::vector<FormatValue> histogram{n};
        for (FormatValue& v : labels(q))
            histogram.push_back(std::move(v));
        if (q.changeKind == 0) {
            write(monthly_
                      ? "(/,' S ',I1,'.B  HISTOGRAM OF MAXIMUM PERCENTAGE ','DIFFERENCE IN ',A24,' "
                        "FOR FLAGGED MONTHS',/)"
                      : "(/,' S ',I1,'.B  HISTOGRAM OF MAXIMUM PERCENTAGE ','DIFFERENCE IN ',A24,' "
                        "FOR FLAGGED QUARTERS',/)",
                  histogram);
        } else {
            write(
                monthly_
                    ? "(/,' S ',I1,'.B  HISTOGRAM OF MAXIMUM PERCENTAGE ','DIFFERENCE IN ',A14,1X,"
                      "A24,' FOR FLAGGED MONTHS',/)"
                    : "(/,' S ',I1,'.B  HISTOGRAM OF MAXIMUM PERCENTAGE ','DIFFERENCE IN ',A18,' "
                      "',A24,' FOR FLAGGED QUARTERS',/)",
                histogram);
        }
        // Three classes with an upper limit, shown by one to three symbols as in the flags; the
        // fourth class is open and printed separately.
        for (int k = 1; k <= 3; ++k) {
            write(
                "('  ',A4,' : GREATER THAN OR EQUAL TO ',F4.1,'% BUT LESS ','THAN ',F4.1,'% "
                ":',1X,I3)",
                {fixed_text(std::string(at(k), q.symbol), 4), q.thresholds[at(k - 1)],
                 q.thresholds[at(k)], static_cast<long long>(c.bins[at(k - 1)])});
        }
        write("('  ',A4,' : GREATER THAN OR EQUAL TO ',F4.1,'%',T61,':',1X,I3)",
              {std::string(4, q.symbol), q.thresholds[3], static_cast<long long>(c.bins[3])});
    }

    // Prints how many dates changed direction or had a turning point. Mode 0, used with the
    // breakdowns, adds how many of those were flagged; mode 1, used below the S 7 tables, leaves
    // that out.
    void PrintDirectionCounts(const SpanQuantity& q, const SpanComparison& c, int mode) {
        const std::string word = periodsWord();
        // "N OUT OF M (P %)" of the counted periods; the shares flagged read 0.0 when none
        // were counted.
        const auto share = [&](const char* lead, int part, int whole, const std::string& what,
                               bool zeroIfNone, std::vector<FormatValue> after = {}) {
            std::vector<FormatValue> values = {
                static_cast<long long>(part), static_cast<long long>(whole),
                zeroIfNone && whole == 0 ? FormatValue(0.0) : percentage(part, whole)};
            values.insert(values.end(), after.begin(), after.end());
            write(std::string("(") + lead + "2X,I3,' OUT OF ',I3,' (',F5.1,' %)',' OF THE ','" +
                      word + what,
                  values);
        };
        if (!q.adjustedSeries) {
            share("/,", c.signChanges, c.tested, "S TESTED HAD A CHANGE OF DIRECTION.')", false);
            if (mode == 0)
                share("", c.flaggedSignChanges, c.signChanges,
                      "(S) WITH CHANGES OF DIRECTION WERE FLAGGED.',/)", true);
        }
        if (plan_.SpanCount > 2) {
            // A turning point needs three spans. At each end of the compared stretch there is a
            // year that just two spans share, so two years are taken off: 108 months tested leave
            // 84. If nothing is left, the percentage is blank.
            const int base = c.tested - 2 * plan_.periods;
            share("/,", c.turningPoints, base,
                  "S TESTED HAD A TURNING POINT OVER ALL ',I2,' SPANS.')", false,
                  {static_cast<long long>(plan_.SpanCount)});
            if (mode == 0)
                share("", c.flaggedTurningPoints, c.turningPoints,
                      "(S) WITH TURNING POINTS WERE FLAGGED.',/,/)", true);
        }
    }

    // With numbered set, this is part C of a quantity's report. Without it, the title has no
    // number and the block follows the S 7 table. The title values must then match the layout,
    // which has no I1 field.
    void PrintDifferenceStatistics(const SpanQuantity& q, const SpanComparison& c, bool numbered) {
        std::vector<FormatValue> title;
        if (numbered) title.emplace_back(static_cast<long long>(q.q + 1));
        for (FormatValue& v : labels(q))
            title.push_back(std::move(v));
        const std::string change = monthly_ ? "A14,1X" : "A18,1X";
        if (numbered) {
            write(q.changeKind == 0
                      ? "(/,' S ',I1,'.C  STATISTICS FOR MAXIMUM PERCENTAGE ','DIFFERENCE "
                        "OF THE ',A24,/)"
                      : "(/,' S ',I1,'.C  STATISTICS FOR MAXIMUM PERCENTAGE ','DIFFERENCE "
                        "OF THE '," +
                            change + ",A24,/)",
                  title);
        } else {
            write(q.changeKind == 0
                      ? "(/,5X,'STATISTICS FOR MAXIMUM PERCENTAGE DIFFERENCE OF ','THE ',"
                        "A24,/)"
                      : "(/,5X,'STATISTICS FOR MAXIMUM PERCENTAGE DIFFERENCE OF ','THE '," +
                            change + ",A24,/)",
                  title);
        }
        const auto s = DifferenceStatistics(plan_, q, c, tables_.blank);
        std::vector<FormatValue> values;
        // The seven values follow the order set in DifferenceStatistics, to which the row names in
        // the layout are tied.
        for (int k = 0; k < 7; ++k)
            values.push_back(s ? FormatValue((*s)[at(k)]) : FormatValue(std::string()));
        write(
            "(5X,'MINIMUM',T22,': ',F10.3,/,5X,'25TH PERCENTILE',T22,': ',F10.3,/,5X,'MEDIAN',T22,"
            "': ',F10.3,/,3X,'->65TH PERCENTILE',T22,': ',F10.3,'<-',/,5X,'75TH PERCENTILE',T22,': "
            "',"
            "F10.3,/,3X,'->85TH PERCENTILE',T22,': ',F10.3,'<-',/,5X,'MAXIMUM',T22,': ',F10.3)",
            values);
    }

    // Lists every date with its value in each span, the marks, the difference and the flag, 48
    // rows to a page, which is four years of months. It starts at SpanFirstPeriod, as earlier
    // indexes lie before the first observation.
    void PrintSpanTable(const SpanQuantity& q, const SpanComparison& c) {
        const int first = plan_.SpanFirstPeriod;
        const int last = plan_.SpanUnionLength;
        const std::string letter(1, "ABCDE"[q.q - 1]);
        std::vector<FormatValue> title{letter};
        for (FormatValue& v : labels(q))
            title.push_back(std::move(v));
        title.push_back(name());
        const std::string heading = "(10X," + count() + "(3X,I2,A1,I2,1X,A1,5X),8X,A7)";
        const std::string row = "(2X,I2,A1,I2,3X," + count() + "(F10.3,5X),3X,2A1,3X,F10.3,5X,A4)";
        for (int top = first; top <= last; top += 48) {
            run_.PrintPageHeading();
            if (q.changeKind == 0) {
                write(monthly_ ? "(' S 7.',A1,'  SLIDING SPANS ANALYSIS OF ',A24,' FOR ',A6)"
                               : "(' S 7.',A1,'  SLIDING SPANS ANALYSIS OF ',A26,' FOR ',A15)",
                      title);
            } else {
                write(monthly_
                          ? "(' S 7.',A1,'  SLIDING SPANS ANALYSIS OF ',A14,1X,A24,' FOR ',A6)"
                          : "(' S 7.',A1,'  SLIDING SPANS ANALYSIS OF ',A18,' ',A26,' FOR ',A15)",
                      title);
            }
            write("(' ')");
            std::vector<FormatValue> starts;
            std::vector<FormatValue> ends;
            // Two heading lines give the first and last date of each span. The periods are the
            // same for all spans and the years rise by one, as each span is the first one moved on
            // by a year.
            for (int s = 0; s < plan_.SpanCount; ++s) {
                starts.insert(starts.end(), {static_cast<long long>(plan_.SpanFirstPeriod), "/",
                                             X11Run::short_year(plan_.SpanFirstYear + s), "-"});
                ends.insert(ends.end(), {static_cast<long long>(plan_.SpanLastPeriod), "/",
                                         X11Run::short_year(plan_.SpanLastYear + s), " "});
            }
            starts.emplace_back("MAXIMUM");
            ends.emplace_back("% DIFF.");
            write(heading, starts);
            write(heading, ends);
            write("(' ')");
            for (int i = top; i <= std::min(top + 47, last); ++i) {
                // Index 14 of a monthly table is period 13 % 12 + 1 = 2 of the second year.
                std::vector<FormatValue> line{
                    static_cast<long long>((i - 1) % plan_.periods + 1), "-",
                    X11Run::short_year(plan_.SpanFirstYear + (i - 1) / plan_.periods)};
                for (int s = 0; s < plan_.SpanCount; ++s)
                    line.emplace_back(static_cast<double>((*q.table)[at(s)][at(i)]));
                line.emplace_back(std::string(1, c.SignMark[at(i)]));
                line.emplace_back(std::string(1, c.TurningMark[at(i)]));
                line.emplace_back(static_cast<double>(c.MaxPercentDifference[at(i)]));
                line.emplace_back(c.DifferenceFlag[at(i)]);
                write(row, line);
            }
        }
        // CompareSpanQuantity left these out when the range was too low, so they are added here
        // under the table.
        if (range_.RangeTooLow) {
            PrintDifferenceStatistics(q, c, false);
            PrintDirectionCounts(q, c, 1);
        }
        write("(' ')");
        if (!q.adjustedSeries) write("('  * - SIGN CHANGE FOR OBSERVATION OVER ALL SPANS')");
        if (plan_.SpanCount > 2) write("('  ^ - TURNING POINT FOR OBSERVATION OVER ALL SPANS')");
        if (plan_.ComparisonStartIndex != plan_.SpanFirstPeriod)
            write("(' -- - OBSERVATION NOT INCLUDED IN SLIDING SPANS ','COMPARISONS')");
    }

    X11Run& run_;
    const SpanPlan& plan_;
    const SpanTables& tables_;
    bool monthly_;
    bool additive_;
    // Starts as the run's option, but PrintRangeAnalysis can clear it, so it is kept apart from
    // the run's own code.
    bool breakdownOnly_;
    RangeMeasures range_;
};

// The state of a run before its printed adjustment, from which every span starts afresh.
struct RunSnapshot {
    RunOptions options;
    DerivedCodes codes;
    RunState state;
    WorkArrays arrays;
    PrintContext print;
};

// Adjusts span s silently on a copy of the run and keeps its results.
void AdjustSpan(const X11Run& run, const RunSnapshot& before, const SpanPlan& plan, int s,
                SpanTables& tables) {
    // A stream without a buffer drops whatever is written to it, so the span's console output
    // disappears.
    std::ostream discard(nullptr);
    X11Run span(run.program, run.folder, discard);
    span.options = before.options;
    span.options.NUMTBL = 0;
    span.codes = before.codes;
    span.state = before.state;
    span.arrays = before.arrays;
    span.print = before.print;
    const int P = plan.periods;
    const bool monthly = run.program.monthly();
    const bool additive = span.codes.AdditiveFlag != 0;
    WorkArrays& a = span.arrays;
    // Span s is the first span's window moved on by s - 1 years at the same length. With a start
    // at 13 and 96 months, span 3 runs from 37 to 132.
    a.FirstObs = plan.FirstSpanStart() + P * (s - 1);
    a.LastObs = a.FirstObs + plan.SpanLength - 1;
    span.codes.ChartLevel = 0;
    // A negative value stands for tests that have not run. Without it, the value copied from the
    // snapshot could pass for this span's result at the end.
    span.print.StableF = -1;
    bool done = true;
    if (monthly) {
        span.codes.SlidingSpansMode = 1;
        const int year = plan.SpanFirstYear + s - 1;
        // Trading-day years that lie before the span are moved up to its first year, with the
        // position set to its first observation. Starting years later than that are kept.
        if (year > span.codes.TradingDayStartYear) {
            span.codes.TradingDayStartYear = year;
            span.codes.TradingDayStartPos = a.FirstObs;
        }
        if (year > span.codes.TradingDayApplyYear) {
            span.codes.TradingDayApplyYear = year;
            span.codes.TradingDayApplyPos = a.FirstObs;
        }
        span.print.CurrentPart = 4;
        if (span.codes.TradingDayMode == 3) span.codes.TradingDayMode = 2;
        if (span.codes.HolidayMode == 1) HolidayPass(span);
        span.print.SilentPass = true;
        PriorAdjustment(span);
        done = DecomposeSeries(span);
    } else {
        span.codes.SlidingSpansMode = 2;
        span.codes.PrintLevel = 0;
        span.print.SilentPass = true;
        done = DecomposeSeries(span);
    }
    (void)done;  // a failure of the span's summary tables leaves its factors as they are
    // The original values matter for the implied factors of an additive run: monthly runs divide
    // the series as read, quarterly runs the prior-adjusted one.
    const std::vector<double>& original = monthly ? a.OriginalSeries : a.PriorAdjustedSeries;
    if (monthly)
        StoreSpanResults(tables, plan, additive, a.TradingDayFactors, a.FirstObs, a.LastObs,
                         SpanResultKind::TradingDayFactors, original);
    // In an additive run the factor column is filled by the call for the adjusted series below,
    // with implied factors, so the run's own additive factors must not be stored in it.
    if (!additive)
        StoreSpanResults(tables, plan, additive, a.SeasonalFactors, a.FirstObs, a.LastObs,
                         SpanResultKind::SeasonalFactors, original);
    StoreSpanResults(tables, plan, additive, a.SeasonallyAdjustedSeries, a.FirstObs, a.LastObs,
                     SpanResultKind::AdjustedSeries, original);
    // Still negative if the decomposition did not get as far as the tests; the span then stays
    // marked as not run and prints blanks.
    if (span.print.StableF >= 0) {
        tables.TestsRan[at(s - 1)] = true;
        tables.StableF[at(s - 1)] = span.print.StableF;
        tables.MovingF[at(s - 1)] = span.print.MovingF;
        tables.Identifiable[at(s - 1)] = span.print.CombinedVerdict;
    }
}

}  // namespace

void SlidingSpansAnalysis(X11Run& run, const SpanPlan& plan, const SpanTables& tables) {
    SpanReports(run, plan, tables).Run();
}

// Wraps the printed run: plan and snapshot before it, the silent span runs and reports after it.
// When the series is too short for two spans, the printed run is all that happens, and its result
// is passed on.
bool RunSpanAdjustments(X11Run& run, const std::function<bool()>& printedRun) {
    std::optional<SpanPlan> plan = PlanSpans(run);
    if (!plan) return printedRun();
    // Must come before the plan is used, as the quantities and the options page both read this
    // code; any value but 1 leaves the trading-day factors out.
    if (run.codes.AdditiveFlag && plan->TradingDayAnalyzed == 1) plan->TradingDayAnalyzed = -1;
    // Taken before printedRun, which works on the same run and may change it; the spans are to
    // start from the state the printed run started from.
    const RunSnapshot before{run.options, run.codes, run.state, run.arrays, run.print};
    const bool monthly = run.program.monthly();
    if (monthly) run.codes.SlidingSpansMode = 2;
    const bool done = printedRun();
    run.codes.SlidingSpansMode = monthly ? 1 : 2;
    // A failed printed run ends here, before any span is adjusted.
    if (!done) return false;

    SpanTables tables(*plan, SpanBlankMarker(monthly));
    // Each span works on its own copy of the snapshot, so nothing carries over from one to the
    // next. The changes can be derived once all columns are filled, and the reports need both.
    for (int s = 1; s <= plan->SpanCount; ++s)
        AdjustSpan(run, before, *plan, s, tables);
    SpanChanges(tables, *plan);
    SlidingSpansAnalysis(run, *plan, tables);
    return true;
}

}  // namespace quorin::seasonal
