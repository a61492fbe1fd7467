/*
 * Turns holiday dates into day numbers and estimates from the irregular how each holiday shifts
 * activity between two neighbouring months. EstimateHolidayFactors is the entry: it fills the
 * dates, then runs a regression for Thanksgiving and for Labor Day and a method of window means
 * for Easter. All work on the same HolidayArrays by month position. Each estimator mirrors the
 * second months of its holiday in place, so it may run only once on the same arrays. The factors
 * of a pair add up to 200.
 */
#include "seasonal/holidays.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>

#include "seasonal/extremes.h"
#include "seasonal/numerics.h"
#include "seasonal/spans.h"

namespace quorin::seasonal {

namespace {

// Days after 22 March of Gregorian Easter Sunday (the anonymous Gregorian computus).
int EasterAfter22March(int year) {
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    // 31 March is 9 and 1 April 10. For 2024, h = 4, l = 5 and m = 0, so 123 / 31 = 3 and 123 % 31
    // + 1 = 31: 31 March, number 9.
    return month == 3 ? day - 22 : day + 9;
}

int DayOf(std::chrono::year_month_weekday date) {
    return static_cast<int>(static_cast<unsigned>(std::chrono::year_month_day{date}.day()));
}

}  // namespace

HolidayDateNumbers HolidayDatesOf(int year) {
    using namespace std::chrono;
    const std::chrono::year y{year};
    HolidayDateNumbers n;
    n.easter = EasterAfter22March(year);
    n.laborDay = DayOf(y / September / Monday[1]);
    // The fourth Thursday falls on 22 to 28, so the number runs from 1 to 7, as for the first
    // Monday of September.
    n.thanksgiving = DayOf(y / November / Thursday[4]) - 21;
    return n;
}

std::vector<int> HolidayDatePositions(int firstYear, int yearCount) {
    assert(yearCount >= 0);
    std::vector<int> dates(static_cast<std::size_t>(12 * yearCount + 1), 0);
    for (int k = 0; k < yearCount; ++k) {
        const HolidayDateNumbers n = HolidayDatesOf(firstYear + k);
        const auto january = static_cast<std::size_t>(12 * k + 1);
        // Both months of a pair carry the same number, so a fit can look up the date from either;
        // months without a holiday stay 0.
        dates[january + 2] = dates[january + 3] = n.easter;
        dates[january + 7] = dates[january + 8] = n.laborDay;
        dates[january + 10] = dates[january + 11] = n.thanksgiving;
    }
    return dates;
}

namespace {

template <typename T>
T& At(std::vector<T>& v, int position) {
    return v[static_cast<std::size_t>(position)];
}

// A fitted line a + b * x with the number of months used and the sum of their values, from which
// the F-test takes its mean.
struct Line {
    double a = 0.0, b = 0.0;
    int n = 0;
    double sumW = 0.0;
    double fitted(double x) const { return a + b * x; }
};

// The months of the pairs a fit uses: the first month always, the second where k < last.
template <typename Visit>
void ForEachPairMonth(int holidayMonth, int last, Visit visit) {
    for (int k = holidayMonth; k <= last; k += 12) {
        // The second argument is the pair's first month, under which its date and its fitted
        // factor are found.
        visit(k, k);
        if (k < last) visit(k + 1, k);
    }
}

}  // namespace

// Fits the mirrored irregular on the date number, drops extreme months, fits again and sets the
// factors through the year ahead. False means that no line could be fitted. A fit that fails the
// significance test still returns true, with state -1 and factors of 100.
bool FitHolidayRegression(HolidayArrays& arrays, int holidayMonth, int monthBeforeStart, int last,
                          double& fValue, int& degreesOfFreedom, int& state) {
    std::vector<char> excluded(arrays.irregular.size() + 2, 0);
    // Mirroring about 100 makes both months measure the same effect: 103 in August and 97 in
    // September both count as 103.
    for (int k = holidayMonth; k + 1 <= last; k += 12)
        At(arrays.irregular, k + 1) = 200.0 - At(arrays.irregular, k + 1);

    const auto x = [&](int position) { return static_cast<double>(At(arrays.dates, position)); };
    const auto w = [&](int position) { return At(arrays.irregular, position); };
    const auto fit = [&](Line& line) {
        double sx = 0.0, sw = 0.0, sxw = 0.0, sxx = 0.0;
        int n = 0;
        ForEachPairMonth(holidayMonth, last, [&](int m, int) {
            if (At(excluded, m)) return;
            ++n;
            sx += x(m);
            sw += w(m);
            sxw += x(m) * w(m);
            sxx += x(m) * x(m);
        });
        const double denominator = n * sxx - sx * sx;
        // Equal dates make the denominator zero, and fewer than three months would leave no
        // degrees of freedom for the division by n - 2.
        if (n < 3 || denominator == 0.0) return false;
        line = {(sxx * sw - sx * sxw) / denominator, (n * sxw - sx * sw) / denominator, n, sw};
        return true;
    };
    const auto setFactors = [&](const Line& line) {
        for (int k = holidayMonth; k <= last + 12; k += 12) {
            At(arrays.factors, k) = line.fitted(x(k));
            At(arrays.factors, k + 1) = 200.0 - At(arrays.factors, k);
        }
    };
    const auto reset = [&] {
        for (int k = holidayMonth; k <= last + 12; k += 12)
            At(arrays.factors, k) = At(arrays.factors, k + 1) = 100.0;
    };

    Line line;
    bool ok = fit(line);
    if (ok) {
        setFactors(line);
        double ss = 0.0;
        ForEachPairMonth(holidayMonth, last, [&](int m, int k) {
            const double r = w(m) - line.fitted(x(k));
            ss += r * r;
        });
        // The line has two coefficients, hence n - 2; months at 2.5 standard errors or more are
        // left out of the second fit.
        const double limit = 2.5 * std::sqrt(ss / (line.n - 2));
        ForEachPairMonth(holidayMonth, last, [&](int m, int k) {
            if (std::fabs(w(m) - line.fitted(x(k))) >= limit) At(excluded, m) = 1;
        });
        ok = fit(line);
    }
    if (!ok) {
        // The first fit may already have written its factors, so they have to go back to 100.
        reset();
        fValue = 0.0;
        degreesOfFreedom = 0;
        state = -1;
        return false;
    }
    setFactors(line);

    const double mean = line.sumW / line.n;
    double sse = 0.0, sst = 0.0;
    // Extreme months get a residual too, but stay out of both sums, which have to cover the same
    // months as the fit.
    ForEachPairMonth(holidayMonth, last, [&](int m, int k) {
        const double r = w(m) - line.fitted(x(k));
        At(arrays.residuals, m) = r;
        if (At(excluded, m)) return;
        sse += r * r;
        sst += (w(m) - mean) * (w(m) - mean);
    });
    degreesOfFreedom = line.n - 2;
    // The slope has one degree of freedom, so the explained sum is not divided further.
    fValue = (sst - sse) / (sse / degreesOfFreedom);

    if (state == 2) {
        double f = fValue;
        // On 21 degrees of freedom F has to reach about 4.32; an F of 1.61 sets the factors back
        // to 100.
        if (100.0 * FProbability(f, 1, degreesOfFreedom) > 5.0) {
            reset();
            state = -1;
        }
    }
    // A series starting in September has its August at position 8, outside the fit; position 9
    // still gets 200 minus the line at that year's date. After a failed test state is -1 and the
    // month stays at 100.
    if (state > 0 && monthBeforeStart > 0)
        At(arrays.factors, monthBeforeStart + 1) = 200.0 - line.fitted(x(monthBeforeStart));
    return true;
}

namespace {

// Easter's March factor by its date number from the four window means.
double EasterMarchFactor(int x, const double m[5]) {
    // Straight pieces join the four means at 10, 14, 21 and 25, so the factor has no jumps. For x
    // = 12 the weight (14 - 12) / 4 = 0.5 puts it midway between m[1] and m[3].
    if (x <= 10) return m[1];
    if (x >= 25) return m[2];
    if (x <= 14) return m[3] + (m[1] - m[3]) * (14 - x) / 4.0;
    if (x <= 21) return m[4] + (m[3] - m[4]) * (21 - x) / 7.0;
    return m[2] + (m[4] - m[2]) * (25 - x) / 4.0;
}

// The middle windows are 11 to 17 and 18 to 24; their centres, 14 and 21, are where
// EasterMarchFactor takes their means unmixed.
int EasterWindow(int x) {
    if (x <= 10) return 1;
    if (x >= 25) return 2;
    return x <= 17 ? 3 : 4;
}

}  // namespace

void EstimateEasterFactors(HolidayArrays& arrays, int holidayMonth, int monthBeforeStart, int last,
                           HolidayOutcome& outcome) {
    for (int k = holidayMonth; k + 1 <= last; k += 12)
        At(arrays.irregular, k + 1) = 200.0 - At(arrays.irregular, k + 1);

    const auto x = [&](int position) { return At(arrays.dates, position); };
    const auto w = [&](int position) { return At(arrays.irregular, position); };
    std::vector<double> values[5];
    ForEachPairMonth(holidayMonth, last,
                     [&](int m, int k) { values[EasterWindow(x(k))].push_back(w(m)); });

    double m[5] = {};
    for (int window = 1; window <= 4; ++window) {
        const std::vector<double>& v = values[window];
        // Interpolation needs all four means, so one empty window gives up Easter. No factor has
        // been written yet, and the lowest empty window is the one reported.
        if (v.empty()) {
            outcome.easterGap = window;
            outcome.easterAdjustment = 0;
            return;
        }
        double sum = 0.0;
        for (double value : v)
            sum += value;
        m[window] = sum / static_cast<double>(v.size());
    }
    // The outer windows drop months far from their mean; equal values keep the plain mean.
    for (int window = 1; window <= 2; ++window) {
        const std::vector<double>& v = values[window];
        if (v.size() < 2) continue;
        double ss = 0.0;
        for (double value : v)
            ss += (value - m[window]) * (value - m[window]);
        const double limit = 2.0 * std::sqrt(ss / static_cast<double>(v.size()));
        double sum = 0.0;
        int kept = 0;
        for (double value : v)
            if (std::fabs(value - m[window]) < limit) sum += value, ++kept;
        if (kept > 0) m[window] = sum / kept;
    }

    const auto setFactors = [&](bool middleOnly) {
        for (int k = holidayMonth; k <= last + 12; k += 12) {
            const int window = EasterWindow(x(k));
            if (middleOnly && window <= 2) continue;
            At(arrays.factors, k) = EasterMarchFactor(x(k), m);
            // April of a middle-window year waits for the second pass, when the means are final;
            // the outer means no longer change after the first.
            if (window <= 2 || middleOnly)
                At(arrays.factors, k + 1) = 200.0 - At(arrays.factors, k);
        }
    };
    setFactors(false);

    // The middle windows drop months far from the year's first factor.
    double ss[5] = {}, sum[5] = {};
    int kept[5] = {};
    ForEachPairMonth(holidayMonth, last, [&](int month, int k) {
        const int window = EasterWindow(x(k));
        // Measured from the year's own factor, not the window mean, because within a middle window
        // the factor varies with the date.
        const double r = w(month) - At(arrays.factors, k);
        if (window >= 3) ss[window] += r * r;
    });
    ForEachPairMonth(holidayMonth, last, [&](int month, int k) {
        const int window = EasterWindow(x(k));
        if (window < 3) return;
        const double limit =
            2.0 * std::sqrt(ss[window] / static_cast<double>(values[window].size()));
        if (std::fabs(w(month) - At(arrays.factors, k)) < limit)
            sum[window] += w(month), ++kept[window];
    });
    for (int window = 3; window <= 4; ++window)
        if (kept[window] > 0) m[window] = sum[window] / kept[window];
    // Both middle means must be final first, as a date between 14 and 21 mixes the two.
    setFactors(true);

    if (monthBeforeStart > 0)
        At(arrays.factors, monthBeforeStart + 1) =
            200.0 - EasterMarchFactor(x(monthBeforeStart), m);
}

void EstimateHolidayFactors(HolidayArrays& arrays, int yearCount, int first, int firstYear,
                            int last, HolidayOutcome& outcome) {
    arrays.dates = HolidayDatePositions(firstYear, yearCount);
    const auto size = arrays.dates.size() + 1;
    if (arrays.factors.size() < size) arrays.factors.resize(size, 100.0);
    if (arrays.irregular.size() < size) arrays.irregular.resize(size, 0.0);
    arrays.residuals.assign(size, 0.0);
    // The span lies within the years set up, and no holiday has acted on the factors yet.
    assert(SpanInside(arrays.dates, first, last));
    assert(std::all_of(arrays.factors.begin() + first,
                       arrays.factors.begin() + std::min<std::size_t>(last + 13, size),
                       [](double f) { return f == 100.0; }));
    // Marks the whole span first; the regressions then overwrite the months of their pairs, while
    // Easter writes no residuals.
    for (int k = first; k <= last; ++k)
        At(arrays.residuals, k) = kMonthlyNotReplaced;

    // A holiday month before the first month moves to the next year; the skipped one just
    // before the start still gives the first second month its factor.
    const int c = (first - 1) % 12 + 1;
    const int december = first - c;  // the position before January of first's year
    // A series starting in April (first = 4, december = 0) begins its Easter pairs at position 15,
    // and position 3 is passed on below as the month before the start.
    const int march = december + (c > 3 ? 15 : 3);
    const int august = december + (c > 8 ? 20 : 8);
    const int november = december + (c == 12 ? 23 : 11);
    // The three holidays use separate months, so none disturbs another's factors.
    if (outcome.thanksgivingState > 0)
        outcome.thanksgivingEstimated = FitHolidayRegression(
            arrays, november, c == 12 ? november - 12 : 0, last, outcome.thanksgivingF,
            outcome.thanksgivingDf, outcome.thanksgivingState);
    if (outcome.laborDayState > 0)
        outcome.laborDayEstimated =
            FitHolidayRegression(arrays, august, c == 9 ? august - 12 : 0, last, outcome.laborDayF,
                                 outcome.laborDayDf, outcome.laborDayState);
    if (outcome.easterAdjustment > 0)
        EstimateEasterFactors(arrays, march, c == 4 ? march - 12 : 0, last, outcome);
}

}  // namespace quorin::seasonal
