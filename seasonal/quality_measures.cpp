/*
 * Measures how a series changes over a span and condenses such results into eleven quality
 * measures, a weighted average q and a printed verdict. QualityMeasures takes its inputs ready
 * made, derives the measures, limits them to 0 to 3, then counts failures and averages;
 * PrintQualityStatistics turns that result into the F 3 page. A measure that cannot be computed is
 * listed in undefined and still enters q as 0. Spans are inclusive positions n1 to n2, and
 * DeviationAbout builds on StridedSum for its mean.
 */
#include "seasonal/quality_measures.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "seasonal/spans.h"

namespace quorin::seasonal {

// Column k - 1 describes changes over k periods: row 0 is the mean absolute change, row 1 its
// square, row 2 the signed mean and row 3 the standard deviation. Rows and columns that are not
// computed stay 0.
SpanRows SpanChangeStatistics(const std::vector<double>& x, int n1, int n2, int mode, int periods,
                              bool additive) {
    assert(periods == 4 || periods == 12);
    assert(SpanFits(x, n1, n2));
    SpanRows rows{};
    const bool monthly = periods == 12;
    // Monthly mode 1 fills rows 0 and 1, mode 2 all four, mode 3 rows 0, 2 and 3. Quarterly data
    // gets rows 0, 2 and 3 in every mode.
    const bool squares = monthly && (mode == 1 || mode == 2);
    const bool signedRows = !monthly || mode == 2 || mode == 3;
    for (int k = 1; k <= periods; ++k) {
        // The number of pairs k apart: positions 1 to 36 with k = 12 give 24.
        const int n = n2 - k - n1 + 1;
        if (n < 1) continue;
        std::vector<double> d;
        d.reserve(static_cast<std::size_t>(n));
        for (int t = n1; t <= n2 - k; ++t) {
            double change = x[t + k] - x[t];
            // A zero base counts as no change but still adds to the divisor n.
            if (!additive) change = x[t] != 0 ? change / x[t] * 100 : 0;
            d.push_back(change);
        }
        double absolute = 0;
        double sum = 0;
        for (double v : d) {
            absolute += std::abs(v);
            sum += v;
        }
        const auto column = static_cast<std::size_t>(k - 1);
        rows[0][column] = absolute / n;
        if (squares) rows[1][column] = rows[0][column] * rows[0][column];
        if (signedRows) {
            const double mean = sum / n;
            double deviations = 0;
            for (double v : d)
                deviations += (v - mean) * (v - mean);
            rows[2][column] = mean;
            if (deviations > 0) rows[3][column] = std::sqrt(deviations / n);
        }
    }
    return rows;
}

// Divides the number of changes by the number of runs in one direction. The values 1, 2, 3, 2, 2,
// 4 have five changes in three runs (up, down, up), giving 5 / 3; the unchanged step extends the
// run it falls in.
double AverageDurationOfRun(const std::vector<double>& x, int n1, int n2) {
    assert(SpanFits(x, n1, n2));
    if (n2 <= n1) return 0;
    // A flat first step counts as rising, so a fall right after it opens a second run.
    bool rising = !(x[n1 + 1] - x[n1] < 0);
    int runs = 1;
    for (int t = n1; t < n2; ++t) {
        const double d = x[t + 1] - x[t];
        if ((d < 0 && rising) || (d > 0 && !rising)) {
            rising = !rising;
            ++runs;
        }
    }
    return static_cast<double>(n2 - n1) / runs;
}

// The root mean square distance from a centre: the values' own mean for mode 0, zero for mode 1,
// 100 for mode 2. The divisor is the count itself, and an empty span gives 0.
double DeviationAbout(const std::vector<double>& x, int n1, int n2, int s, int mode) {
    assert(s >= 1 && SpanFits(x, n1, n2) && mode >= 0 && mode <= 2);
    int count = 0;
    double centre = mode == 2 ? 100 : 0;
    if (mode == 0) centre = StridedSum(x, n1, n2, s, true);
    double sum = 0;
    for (int t = n1; t <= n2; t += s) {
        sum += (x[t] - centre) * (x[t] - centre);
        ++count;
    }
    return count > 0 ? std::sqrt(sum / count) : 0;
}

// Takes every s-th value from n1, so 1 to 36 with s = 12 adds positions 1, 13 and 25. An empty
// span gives 0 for the mean too.
double StridedSum(const std::vector<double>& x, int n1, int n2, int s, bool mean) {
    assert(s >= 1 && SpanFits(x, n1, n2));
    int count = 0;
    double sum = 0;
    for (int t = n1; t <= n2; t += s) {
        sum += x[t];
        ++count;
    }
    return mean && count > 0 ? sum / count : sum;
}

namespace {

// These constants keep the single-precision value after widening. Plain double literals would
// differ in the later digits and could move a result that sits on a limit.
constexpr double kSingle1_6 = static_cast<double>(1.6f);
constexpr double kSingle2_9 = static_cast<double>(2.9f);
constexpr double kSingle2_577 = static_cast<double>(2.577f);
constexpr double kAccepted = static_cast<double>(0.8f);
constexpr double kRejected = static_cast<double>(1.2f);
// Indexed by measure number, with slot 0 unused. The weights sum to 100, or to 90 when measure 6
// is left out.
constexpr std::array<double, 12> kWeights = {0, 10, 11, 10, 8, 11, 10, 18, 7, 7, 4, 4};

}  // namespace

QualityResult QualityMeasures(const QualityInputs& in) {
    QualityResult r;
    auto& m = r.m;
    const int p = in.periods;
    const bool monthly = p == 12;
    // Months in one period, 1 or 3, which puts quarterly figures on a monthly scale.
    const double g = 12.0 / p;
    const int n = in.n2 - in.n1 + 1;
    // a / b, or the measure left at 0 and named when b is 0.
    auto ratio = [&](int measure, double a, double b) {
        // The finiteness test also catches a quotient that overflows or is not a number.
        if (b == 0 || !std::isfinite(a / b)) {
            r.undefined.push_back(measure);
            return 0.0;
        }
        return a / b;
    };

    m[1] = monthly ? ratio(1, 10 * in.irregularShortSpan, 1 - in.priorShortSpan)
                   : in.irregularShortSpan / 10;
    m[2] = monthly ? ratio(2, 10 * in.irregularStationary, 100 - in.priorStationary)
                   : in.irregularStationary / 10;
    // A measure made of an input that could not be computed is left at 0 and named.
    auto known = [&](int measure, bool undefined, double value) {
        // The value is worked out before the call, so it may be meaningless when the flag is set;
        // it is then dropped.
        if (!undefined) return value;
        r.undefined.push_back(measure);
        return 0.0;
    };
    m[3] = known(3, in.icRatioUndefined, (g * in.finalICRatio - 1) / 2);
    if (in.averageDurationOfRun > 0) {
        // Zero when the average run lasts 1.5 periods, as 3 / 1.5 equals 2, and growing as the
        // duration departs from that either way. AverageDurationOfRun returns 0 for fewer than two
        // values, which keeps the root's argument from going negative here.
        m[4] = std::abs(3 * (n - 1) / in.averageDurationOfRun - 2.0 * (n - 1)) /
               (kSingle2_577 * std::sqrt(kSingle1_6 * n - kSingle2_9));
    } else {
        r.undefined.push_back(4);
    }
    // Keeps the subscripts into R within 1 to p.
    const int mcd = std::clamp(in.cyclicalDominance, 1, p);
    const auto& R = in.icBySpan;  // R(k) at k - 1
    double v = 0;
    bool vKnown = true;
    if (mcd == 1) {
        if (p < 2 || R[0] == R[1]) {
            vKnown = false;
        } else {
            // Extends the line through the first two ratios back to where it reaches 1: ratios 0.9
            // and 0.5 give 1 - 0.1 / 0.4 = 0.75.
            v = std::clamp(1 + (R[0] - 1) / (R[0] - R[1]), 0.5, 1.0);
        }
    } else if (mcd == p &&
               R[static_cast<std::size_t>(p - 1)] >= R[static_cast<std::size_t>(p - 2)]) {
        // The ratio is not falling at the last span, so no crossing can be interpolated. For
        // monthly data 15.5 makes measure 5 equal (15.5 - 0.5) * 0.2 = 3, the upper limit.
        v = g * 15.5;
    } else {
        const double below =
            R[static_cast<std::size_t>(mcd - 2)] - R[static_cast<std::size_t>(mcd - 1)];
        if (below == 0) {
            vKnown = false;
        } else {
            // Interpolates the span at which the ratio reaches 1. With mcd = 3 and ratios 1.2 and
            // 0.8 at spans 2 and 3, v = 3 - 0.2 / 0.4 = 2.5.
            v = mcd + (R[static_cast<std::size_t>(mcd - 1)] - 1) / below;
        }
    }
    if (vKnown) {
        m[5] = (g * v - 0.5) * 0.2;
    } else {
        r.undefined.push_back(5);
    }
    // A ratio of 4 scores 0, while 1.5 and 6.5 both score 1.
    m[6] = known(6, in.msrUndefined, std::abs(in.movingSeasonalityRatio - 4) * 0.4);
    m[7] = known(7, in.stableFUndefined, std::sqrt(std::max(0.0, (in.t1 + in.t2) / 2)));

    const bool allStable = std::all_of(in.seasonalFilter.begin(), in.seasonalFilter.begin() + p,
                                       [](int f) { return f == 5; });
    // The integer division counts full years, so 71 months fall short and 72 qualify. Six years
    // give every period at least five yearly steps, as far back as the recent-years measures
    // reach.
    if (!allStable && n / p >= 6 && in.seasonalFactors != nullptr) {
        r.computed = 11;
        const std::vector<double>& s = *in.seasonalFactors;
        const double c = in.additive ? 0 : 100;
        const double rms = DeviationAbout(s, in.n1, in.n2, 1, in.additive ? 1 : 2);
        // A practically flat seasonal would make the standardised values below blow up. computed
        // is already 11, so measures 8 to 11 enter q as 0 instead of being replaced.
        if (rms <= 1e-6 * (in.additive ? in.level : c)) {
            for (int j = 8; j <= 11; ++j)
                r.undefined.push_back(j);
        } else {
            auto z = [&](int t) { return (s[static_cast<std::size_t>(t)] - c) / rms; };
            double a8 = 0, a9 = 0, a10 = 0, a11 = 0;
            int c8 = 0, c10 = 0, c11 = 0;
            for (int period = 1; period <= p; ++period) {
                const int t0 = in.n1 + period - 1;
                const int k = (in.n2 - t0) / p;
                if (k < 1) continue;
                // The last position of the same period: n1 = 3, n2 = 142 and p = 12 give t0 = 3, k
                // = 11 and tL = 135.
                const int tL = t0 + k * p;
                for (int t = t0 + p; t <= tL; t += p)
                    a8 += std::abs(z(t) - z(t - p));
                c8 += k;
                // Uses the end points alone, so ups and downs that cancel do not count, whereas a8
                // adds up every step.
                a9 += std::abs(z(tL) - z(t0)) / k;
                // Recent years end two years before the period's last value and reach three years
                // further back: tL = 135 gives ta = 111 and a start at 75.
                const int ta = tL - 2 * p;
                if (ta - 3 * p >= in.n1) {
                    a11 += std::abs(z(ta) - z(ta - 3 * p)) / 3;
                    ++c11;
                    for (int t = ta - 2 * p; t <= ta; t += p) {
                        if (t - p < in.n1) continue;
                        a10 += std::abs(z(t) - z(t - p));
                        ++c10;
                    }
                }
            }
            m[8] = ratio(8, 10 * a8, c8);
            m[9] = 10 * a9 / p;
            m[10] = c10 > 0 ? 10 * a10 / c10 : 0;
            m[11] = c11 > 0 ? 10 * a11 / c11 : 0;
        }
    }

    for (int j = 1; j <= r.computed; ++j) {
        m[static_cast<std::size_t>(j)] = std::clamp(m[static_cast<std::size_t>(j)], 0.0, 3.0);
        // A measure of exactly 1 already fails.
        if (m[static_cast<std::size_t>(j)] >= 1) ++r.failed;
    }
    // Measure 6 counts towards q if the filter code is 3 for every period; the failure count above
    // includes it regardless.
    const bool withM6 = std::all_of(in.seasonalFilter.begin(), in.seasonalFilter.begin() + p,
                                    [](int f) { return f == 3; });
    double weighted = 0;
    double weights = 0;
    for (int j = 1; j <= 11; ++j) {
        if (j == 6 && !withM6) continue;
        int used = j;
        // Without the seasonal-factor measures, 7 stands in for 8 and 9, 1 for 10 and 2 for 11.
        // The total weight is unchanged, and measure 7 then carries 18 + 7 + 7 = 32.
        if (r.computed == 7) {
            if (j == 8 || j == 9) used = 7;
            if (j == 10) used = 1;
            if (j == 11) used = 2;
        }
        weighted += kWeights[static_cast<std::size_t>(j)] * m[static_cast<std::size_t>(used)];
        weights += kWeights[static_cast<std::size_t>(j)];
    }
    r.q = weighted / weights;
    return r;
}

void PrintSummaryPageHeading(X11Run& run) {
    if (run.program.monthly()) {
        run.PrintPageHeading();
        return;
    }
    // Quarterly pages write their own heading, so the page number has to be advanced here before
    // it is printed.
    ++run.state.PageNumber;
    run.write(run.printout(), "('1',17X,A80,1X,'PAGE ',I2,', SERIES ',A15)",
              {run.state.RunTitle, static_cast<long long>(run.state.PageNumber),
               fixed_text(run.options.SER, 15)});
}

void PrintQualityStatistics(X11Run& run, const QualityResult& r) {
    const bool monthly = run.program.monthly();
    auto& out = run.printout();
    PrintSummaryPageHeading(run);
    run.write(out, "(/,/,' F 3. MONITORING AND QUALITY ASSESSMENT STATISTICS')");
    run.write(out,
              "('0',6X,'ALL THE MEASURES BELOW ARE IN THE RANGE FROM 0 TO 3 WITH AN ACCEPTANCE "
              "REGION FROM 0 TO 1.')");
    // Both words fill the seven characters of the A7 fields, which keeps the text aligned.
    const std::string word = monthly ? " MONTH " : "QUARTER";
    const auto& m = r.m;
    // The phrase is cut into two six-character pieces for 2A6, hence the split inside QUARTER.
    run.write(out,
              "('0',3X,'1. THE RELATIVE CONTRIBUTION OF THE IRREGULAR OVER ',2A6,' SPAN (FROM "
              "TABLE F 2.B).',T99,'M1  = ',F5.3,/,/)",
              {std::string(monthly ? "THREE " : "ONE QU"),
               std::string(monthly ? "MONTHS" : "ARTER "), m[1]});
    run.write(out,
              "('0',3X,'2. THE RELATIVE CONTRIBUTION OF THE IRREGULAR COMPONENT TO THE STATIONARY "
              "PORTION OF',T99,'M2  = ',F5.3,/,7X,'THE VARIANCE (FROM TABLE F 2.F).',/)",
              {m[2]});
    run.write(out,
              "('0',3X,'3. THE AMOUNT OF ',A7,' TO ',A7,' CHANGE IN THE IRREGULAR COMPONENT AS "
              "COMPARED TO THE',T99,'M3  = ',F5.3,/,7X,'AMOUNT OF ',A7,' TO ',A7,' CHANGE IN THE "
              "TREND-CYCLE (FROM TABLE F2.G).',/)",
              {word, word, m[3], word, word});
    run.write(out,
              "('0',3X,'4. THE AMOUNT OF AUTOCORRELATION IN THE IRREGULAR AS DESCRIBED BY THE "
              "AVERAGE DURATION',T99,'M4  = ',F5.3,/,7X,'OF RUN (TABLE F 2.C).',/)",
              {m[4]});
    run.write(out,
              "('0',3X,'5. THE NUMBER OF ',A7,'S IT TAKES THE CHANGE IN THETREND-CYCLE TO "
              "SURPASS THE AMOUNT',T99,'M5  = ',F5.3,/,6X,' OF CHANGE IN THE IRREGULAR (FROM "
              "TABLE F 2.D).',/)",
              {word, m[5]});
    run.write(out,
              "('0',3X,'6. THE AMOUNT OF YEAR TO YEAR CHANGE IN THE IRREGULAR AS COMPARED TO THE "
              "AMOUNT OF YEAR',T99,'M6  = ',F5.3,/,7X,'TO YEAR CHANGE IN THE SEASONAL (FROM "
              "TABLE F 2.G).',/)",
              {m[6]});
    run.write(out,
              "('0',3X,'7. THE AMOUNT OF MOVING SEASONALITY PRESENT RELATIVE TO THE AMOUNT OF "
              "STABLE',T99,'M7  = ',F5.3,/,7X,'SEASONALITY (FROM TABLE F 2.H).',/)",
              {m[7]});
    if (r.computed == 11) {
        run.write(out,
                  "('0',3X,'8. THE SIZE OF THE FLUCTUATIONS IN THE SEASONAL COMPONENT THROUGHOUT "
                  "THE WHOLE SERIES.',T99,'M8  = ',F5.3,/,/)",
                  {m[8]});
        run.write(out,
                  "('0',3X,'9. THE AVERAGE LINEAR MOVEMENT IN THE SEASONAL COMPONENT THROUGHOUT "
                  "THE WHOLE SERIES.',T99,'M9  = ',F5.3,/,/)",
                  {m[9]});
        run.write(out,
                  "('0',2X,'10. SAME AS 8, CALCULATED FOR RECENT YEARS ','ONLY.',T99,'M10 = ',"
                  "F5.3,/,/)",
                  {m[10]});
        run.write(out,
                  "('0',2X,'11. SAME AS 9, CALCULATED FOR RECENT YEARS ONLY .',T99,'M11 = ',"
                  "F5.3)",
                  {m[11]});
    }
    // Printed after the measures, so a 0.000 above can be told from a true zero.
    for (int j : r.undefined)
        run.write(out, "(7X,'M',I2,' COULD NOT BE COMPUTED (ZERO DENOMINATOR) AND IS TAKEN AS 0.')",
                  {static_cast<long long>(j)});
    // The limits are strict: q = 0.9 is conditionally accepted, while exactly 1 is conditionally
    // rejected.
    if (r.q < kAccepted) {
        run.write(out, "('0',/,42X,'*** ACCEPTED *** AT THE LEVEL  ',F5.2)", {r.q});
    } else if (r.q < 1) {
        run.write(out, "('0',/,28X,'*** CONDITIONALLY ACCEPTED *** AT THE LEVEL  ',F5.2)", {r.q});
    } else if (r.q < kRejected) {
        run.write(out, "('0',/,28X,'*** CONDITIONALLY REJECTED *** AT THE LEVEL ',F5.2)", {r.q});
    } else {
        run.write(out, "('0',/,42X,'*** REJECTED *** AT THE LEVEL ',F5.2)", {r.q});
    }
    if (r.failed > 0)
        run.write(out, "(/,42X,'*** CHECK THE ',I2,' ABOVE MEASURES WHICH ','FAILED.')",
                  {static_cast<long long>(r.failed)});
}

}  // namespace quorin::seasonal
