/*
 * Computes analysis-of-variance F tests for seasonality and writes them to the run's printout. The
 * stable and moving tests read the same span n1..n2, and their F values and probabilities feed the
 * combined verdict; the residual test reuses the stable one on first differences. The calculating
 * routines keep no state and return small structs, while the Print routines also write to the
 * X11Run they are given. A test that cannot form its F returns early with F 0 and probability 100,
 * which the later steps read as not significant.
 */
#include "seasonal/seasonality_tests.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "seasonal/numerics.h"
#include "seasonal/spans.h"

namespace quorin::seasonal {

namespace {

// Sums of squares left by cancellation below this share of the raw sum of squares are
// rounding, not variance.
constexpr double kNegligible = 1e-12;
// The single-precision 0.1 of the thresholds.
constexpr double kTenthPerCent = static_cast<double>(0.1f);

}  // namespace

// Groups values by their offset from n1, so it does not matter where in the year the span starts.
// Sums of squares are taken about the correction total * total / n, and the residual is total
// minus between. For 1, 3, 2, 4 with two periods the group sums are 3 and 7 and the correction is
// 25; total squares are 5, between 4, residual 1, and F is 4 / 0.5 = 8.
StableSeasonality StableSeasonalityTest(const std::vector<double>& x, int n1, int n2, int periods,
                                        double level) {
    assert(periods >= 1 && SpanFits(x, n1, n2));
    StableSeasonality r;
    double between = 0;
    double total = 0;
    double squares = 0;
    int n = 0;
    for (int b = 0; b < periods; ++b) {
        int count = 0;
        double sum = 0;
        for (int t = n1 + b; t <= n2; t += periods) {
            ++count;
            sum += x[t];
            squares += x[t] * x[t];
        }
        n += count;
        total += sum;
        // A span shorter than one year leaves some offsets without values; skipping them avoids 0
        // / 0.
        if (count > 0) between += sum * sum / count;
    }
    const double c = total * (total / n);
    r.count = n;
    r.totalSquares = squares - c;
    r.betweenSquares = between - c;
    r.residualSquares = r.totalSquares - r.betweenSquares;
    r.betweenMean = r.betweenSquares * (1.0 / (periods - 1));
    r.residualMean = r.residualSquares / (n - periods);
    // The negated comparison makes a NaN residual undefined too. For 60 values near 100 the bound
    // is 1e-12 * 600000 = 6e-7. The sums and mean squares are already stored here and still get
    // printed.
    if (!(r.residualSquares > kNegligible * std::max(squares, n * level * level))) {
        r.undefined = true;
        return r;
    }
    r.f = r.betweenMean / r.residualMean;
    double f = r.f;
    r.probability = 100 * FProbability(f, periods - 1, n - periods);
    // Set after the call, so r.f ends with whatever value FProbability leaves in f.
    r.f = f;
    return r;
}

// Arranges the absolute deviations as a table of years by periods with one value per cell. What is
// left after removing year and period effects serves as the error. F sets the year means against
// it, so it grows when the size of the seasonal swings shifts from year to year.
MovingSeasonality MovingSeasonalityTest(const std::vector<double>& x, int n1, int n2, int periods,
                                        bool additive, double level) {
    assert(periods >= 1 && SpanFits(x, n1, n2));
    MovingSeasonality r;
    const int p = periods;
    // Rounds n1 up to the start of a year and n2 down to the end of one, with index 1 as the first
    // period. For n1 = 4, n2 = 50 and 12 periods, first is (14 / 12) * 12 + 1 = 13, last is 48 and
    // years is 35 / 12 + 1 = 3.
    const int first = ((n1 + p - 2) / p) * p + 1;
    const int last = (n2 / p) * p;
    const int years = (last - first) / p + 1;
    r.years = years;
    // A single year would leave zero degrees of freedom for both years and error, so the mean
    // squares are not formed.
    if (years < 2) {
        r.undefined = true;
        return r;
    }
    // Multiplies the year squares, the error squares and the negligible bound alike, so it changes
    // the printed sums but cancels in F.
    const double scale = additive ? 1 : 10000;
    auto v = [&](int t) { return additive ? std::abs(x[t]) : std::abs(x[t] - 100); };
    double grand = 0;
    double raw = 0;
    double values = 0;
    for (int t = first; t <= last; ++t) {
        grand += v(t);
        raw += v(t) * v(t);
        values += std::max(x[t] * x[t], level * level);
    }
    grand /= p * years;
    double periodsSquares = 0;
    for (int k = 0; k < p; ++k) {
        double mean = 0;
        for (int t = first + k; t <= last; t += p)
            mean += v(t);
        mean /= years;
        periodsSquares += (mean - grand) * (mean - grand);
    }
    double yearsSquares = 0;
    double deviations = 0;
    for (int j = 0; j < years; ++j) {
        double mean = 0;
        for (int k = 0; k < p; ++k)
            mean += v(first + j * p + k);
        mean /= p;
        yearsSquares += (mean - grand) * (mean - grand);
    }
    for (int t = first; t <= last; ++t)
        deviations += (v(t) - grand) * (v(t) - grand);
    const double betweenPeriods = years * scale * periodsSquares;
    r.yearSquares = p * scale * yearsSquares;
    // The total splits into year, period and error parts; all three must carry the same scale
    // before the subtraction.
    r.errorSquares = scale * deviations - r.yearSquares - betweenPeriods;
    const int yearDf = years - 1;
    const int errorDf = (p - 1) * (years - 1);
    r.yearMean = r.yearSquares / yearDf;
    r.errorMean = r.errorSquares / errorDf;
    // SI values within rounding of 100 (or of 0) give V values of rounding size only, so the
    // error is measured against the SI values or the series' level, not against those V.
    if (!(r.errorSquares > kNegligible * scale * std::max(raw, values))) {
        r.undefined = true;
        return r;
    }
    double f = r.yearMean / r.errorMean;
    r.probability = 100 * FProbability(f, yearDf, errorDf);
    r.f = f;
    return r;
}

CombinedSeasonality CombinedSeasonalityTest(const StableSeasonality& stable,
                                            const MovingSeasonality& moving) {
    CombinedSeasonality r;
    const double fs = stable.f;
    // Comparing before dividing caps T1 at 9 and keeps a zero F out of the division.
    r.t1 = fs * 9 <= 7 ? 9 : 7 / fs;
    if (fs > 0) {
        r.t2 = 3 * moving.f / fs;
        if (r.t2 > 9) r.t2 = 9;
    } else {
        r.undefined = true;
    }
    const double t = (r.t1 + r.t2) / 2;
    if (r.t1 >= 1 || r.t2 >= 1) r.verdict = 1;
    // Must come after the check for verdict 1, which it overrides. The widened 0.1f is slightly
    // above the double 0.1, so a stable probability of exactly 0.1 does not trigger it.
    if (stable.probability >= kTenthPerCent || (moving.probability <= 5 && t >= 1)) r.verdict = 2;
    return r;
}

// Each result is two characters wide to fill the A2 field, and the caller compares it with two
// blanks to choose its wording.
std::string ResidualSeasonalityMarker(double probability) {
    if (probability < kTenthPerCent) return "**";
    if (probability < 1) return "* ";
    return "  ";
}

// Differencing turns a straight trend into a constant, which the stable test then removes with the
// mean. No level is passed, so rounding is judged against the squares of the changes alone.
ResidualSeasonality ResidualSeasonalityTest(const std::vector<double>& x, int n1, int n2,
                                            int periods) {
    assert(periods >= 1 && SpanFits(x, n1, n2));
    // As long as x, so changes keep their indices. The entry at n1 stays 0 and untested, since its
    // change would need a value from before the span.
    std::vector<double> changes(x.size(), 0);
    for (int t = n1 + 1; t <= n2; ++t)
        changes[t] = x[t] - x[t - 1];
    ResidualSeasonality r;
    r.entire = StableSeasonalityTest(changes, n1 + 1, n2, periods);
    const int span = 3 * periods;
    // Three years of changes need one value more than three years. With 12 periods and n1 = 1, n2
    // = 37 gives 1 < 2 and tests changes 2..37; n2 = 36 gives 1 < 1 and skips the test.
    if (n1 < n2 - (span - 1)) {
        r.lastYearsTested = true;
        r.lastYears = StableSeasonalityTest(changes, n2 - (span - 1), n2, periods);
    }
    return r;
}

namespace {

// The degrees of freedom between groups are fixed as 11 and 3, so the two layouts suit only 12 and
// 4 periods. The quarterly branch starts its own page, while the monthly heading must already have
// been written by the caller.
void PrintStable(X11Run& run, const StableSeasonality& s) {
    auto& out = run.printout();
    const long long residualDf = s.count - run.program.periods;
    const long long totalDf = s.count - 1;
    if (run.program.monthly()) {
        run.write(out,
                  "(43X,'SUM OF',5X,'DGRS.OF',9X,'MEAN',/,42X,'SQUARES',4X,'FREEDOM',9X,"
                  "'SQUARE',9X,'F',/,20X,'BETWEEN MONTHS',F17.3,7X,'11',F17.3,F12.3,/,26X,"
                  "'RESIDUAL',F17.3,I9,F17.3,/,29X,'TOTAL',F17.3,I9)",
                  {s.betweenSquares, s.betweenMean, s.f, s.residualSquares, residualDf,
                   s.residualMean, s.totalSquares, totalDf});
        if (!run.codes.AdditiveFlag && s.residualMean <= 0.01)
            run.write(out,
                      "(/,28X,'DUE TO THE SMALL RESIDUAL MEAN SQUARE ERROR ALL ','THE ANALYSIS "
                      "OF VARIANCE TESTS FOR THIS SERIES MAY BE ','INVALID')");
    } else {
        ++run.state.PageNumber;
        run.write(out, "('1',15X,A80,2X,'PAGE',I3,', SERIES ',A15,/,/)",
                  {run.state.RunTitle, static_cast<long long>(run.state.PageNumber),
                   fixed_text(run.state.RunTitle, 15)});
        run.write(out,
                  "(35X,'STABLE SEASONALITY TEST',/,43X,'SUM OF   DEGREES OF    MEAN',/,42X,"
                  "'SQUARES    FREEDOM     SQUARE        F',/,20X,'BETWEEN QUARTERS',F13.3,8X,"
                  "I2,F12.3,F12.3,/,20X,'RESIDUAL',6X,F15.3,I10,F12.3,/,20X,'TOTAL',9X,F15.3,"
                  "I10)",
                  {s.betweenSquares, 3LL, s.betweenMean, s.f, s.residualSquares, residualDf,
                   s.residualMean, s.totalSquares, totalDf});
    }
    if (s.undefined) run.write(out, "(/,20X,'NO RESIDUAL VARIANCE: F NOT COMPUTED, TAKEN AS 0')");
}

void PrintMoving(X11Run& run, const MovingSeasonality& m) {
    auto& out = run.printout();
    const long long errorDf = static_cast<long long>(run.program.periods - 1) * (m.years - 1);
    run.write(out,
              "(/,/,20X,'MOVING SEASONALITY TEST',/,43X,'SUM OF',5X,'DGRS.OF',9X,'MEAN',/,42X,"
              "'SQUARES',5X,'FREEDOM',8X,'SQUARE',7X,'F-VALUE',/,21X,'BETWEEN YEARS',F17.4,I9,"
              "F17.6,F12.3,/,29X,'ERROR',F17.4,I9,F17.6,/)",
              {m.yearSquares, static_cast<long long>(m.years - 1), m.yearMean, m.f, m.errorSquares,
               errorDf, m.errorMean});
    if (m.undefined) run.write(out, "(20X,'NO ERROR VARIANCE: F NOT COMPUTED, TAKEN AS 0')");
}

void PrintCombined(X11Run& run, const CombinedSeasonality& c) {
    auto& out = run.printout();
    run.write(out, "(/,/,20X,'COMBINED TEST FOR THE PRESENCE OF IDENTIFIABLE SEASONALITY :')");
    static const char* const verdicts[] = {
        "(/,30X,'IDENTIFIABLE SEASONALITY PRESENT')",
        "(/,30X,'IDENTIFIABLE SEASONALITY PROBABLY NOT PRESENT')",
        "(/,30X,'IDENTIFIABLE SEASONALITY NOT PRESENT')"};
    // The verdict is the array index, so the strings must stay in the order of the codes 0, 1 and
    // 2.
    run.write(out, verdicts[c.verdict]);
    if (c.undefined) run.write(out, "(/,30X,'STABLE F IS 0: T2 NOT COMPUTED, TAKEN AS 0')");
}

}  // namespace

SeasonalityResults PrintSeasonalityTests(X11Run& run, const std::vector<double>& d8, int n1,
                                         int n2) {
    const int p = run.program.periods;
    SeasonalityResults r;
    // Multiplicative SI values are per cent about 100 whatever the series' level.
    const bool additive = run.codes.AdditiveFlag != 0;
    // Stays 0 in multiplicative mode, because additive is part of the loop condition. The size
    // check ends the scan early when the series is shorter than the span.
    double level = 0;
    const std::vector<double>& series = run.arrays.PriorAdjustedSeries;
    for (int t = n1; additive && t <= n2 && t < static_cast<int>(series.size()); ++t)
        level = std::max(level, std::fabs(series[t]));
    r.stable = StableSeasonalityTest(d8, n1, n2, p, level);
    r.moving = MovingSeasonalityTest(d8, n1, n2, p, additive, level);
    r.combined = CombinedSeasonalityTest(r.stable, r.moving);
    if (run.program.monthly()) {
        run.PrintPageHeading();
        run.write(run.printout(), "(/,20X,'STABLE SEASONALITY TEST')");
    }
    PrintStable(run, r.stable);
    // A silent pass still prints the stable table and returns all three results.
    if (!run.print.SilentPass) {
        PrintMoving(run, r.moving);
        PrintCombined(run, r.combined);
    }
    return r;
}

void PrintResidualSeasonalityTest(X11Run& run, const std::vector<double>& adjusted, int n1,
                                  int n2) {
    const ResidualSeasonality r = ResidualSeasonalityTest(adjusted, n1, n2, run.program.periods);
    auto& out = run.printout();
    auto undefined = [&](const StableSeasonality& s) {
        if (s.undefined)
            run.write(out, "(/,20X,'NO RESIDUAL VARIANCE: F NOT COMPUTED, TAKEN AS 0')");
    };
    run.write(out, "(/,42X,'TEST FOR THE PRESENCE OF RESIDUAL SEASONALITY')");
    std::string marker = ResidualSeasonalityMarker(r.entire.probability);
    if (marker == "  ") {
        run.write(out,
                  "(/,18X,A2,'NO EVIDENCE OF RESIDUAL SEASONALITY IN THE ','ENTIRE SERIES AT "
                  "THE 1 PER CENT LEVEL. F =',F10.2)",
                  {marker, r.entire.f});
    } else {
        run.write(out,
                  "(/,18X,A2,'RESIDUAL SEASONALITY PRESENT IN THE ENTIRE ','SERIES AT THE 1 PER "
                  "CENT LEVEL.        F =',F10.2)",
                  {marker, r.entire.f});
    }
    undefined(r.entire);
    // Leaving here also drops the closing note, which concerns the last three years only.
    if (!r.lastYearsTested) return;
    marker = ResidualSeasonalityMarker(r.lastYears.probability);
    if (marker != "  ") {
        run.write(out,
                  "(/,18X,A2,'RESIDUAL SEASONALITY PRESENT IN THE LAST 3 ','YEARS AT THE 1 PER "
                  "CENT LEVEL.         F =',F10.2)",
                  {marker, r.lastYears.f});
    } else {
        run.write(out,
                  "(/,18X,A2,'NO EVIDENCE OF RESIDUAL SEASONALITY IN THE ','LAST 3 YEARS AT THE "
                  "1 PER CENT LEVEL.  F =',F10.2)",
                  {marker, r.lastYears.f});
        // Reached only when nothing was found at 1 per cent. A probability of 3 prints no evidence
        // at that level, then seasonality present at 5 per cent.
        if (r.lastYears.probability > 5) {
            run.write(out,
                      "(/,18X,A2,'NO EVIDENCE OF RESIDUAL SEASONALITY IN THE ','LAST 3 YEARS AT "
                      "THE 5 PER CENT LEVEL.')",
                      {marker});
        } else {
            run.write(out,
                      "(/,18X,A2,'RESIDUAL SEASONALITY PRESENT IN THE LAST 3 ','YEARS AT THE 5 "
                      "PER CENT LEVEL.')",
                      {marker});
        }
    }
    undefined(r.lastYears);
    run.write(out,
              "(/,1X,'NOTE: SUDDEN LARGE CHANGES IN THE LEVEL OF THE ','SEASONALLY ADJUSTED "
              "SERIES WILL INVALIDATE THE RESULTS OF ','THIS TEST FOR THE',/,50X,'LAST THREE "
              "YEAR PERIOD.')");
}

}  // namespace quorin::seasonal
