/*
 * Estimates holiday factors from a first, unprinted decomposition and prints them. HolidayPass
 * runs the prior adjustment and the decomposition, hands a copy of the resulting irregular to
 * EstimateHolidayFactors, and writes the factors and the outcome back into the run.
 * PrintHolidayFactors takes the factors from the run and the estimation lines from the outcome, so
 * it has to come after that copy back. Positions count months from 1, the January of BEGYR.
 */
#include "seasonal/holiday_pass.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "seasonal/decompose_series.h"
#include "seasonal/prior_adjustment.h"
#include "seasonal/table_storage.h"

namespace quorin::seasonal {

void HolidayPass(X11Run& run) {
    DerivedCodes& c = run.codes;
    WorkArrays& a = run.arrays;
    // Kept because the decomposition below runs with mode 0, while the caller's mode has to be
    // back afterwards and decides on the printing.
    const int spans = c.SlidingSpansMode;
    run.print.SilentPass = true;
    c.SlidingSpansMode = 0;
    PriorAdjustment(run);
    DecomposeSeries(run);
    c.SlidingSpansMode = spans;
    run.print.SilentPass = false;

    const int first = a.FirstObs;
    const int last = a.LastObs;
    // Rounds last + 12 up to whole years, since the year ahead needs factors too: last = 140 gives
    // 163 / 12 = 13 years, positions 1 to 156.
    const int yearCount = (last + 12 + 11) / 12;
    HolidayArrays h;
    // Position 0 is unused, and the total equals the size EstimateHolidayFactors asks for, so
    // nothing is resized there.
    const auto size = static_cast<std::size_t>(12 * yearCount + 2);
    // 100 means no holiday effect. The estimation asserts this starting value, and months without
    // a holiday keep it.
    h.factors.assign(size, 100.0);
    h.irregular.assign(size, 0.0);
    // The estimators mirror second months in place, so they work on a copy and the run's irregular
    // stays unchanged.
    std::copy(a.IrregularSeries.begin() + first, a.IrregularSeries.begin() + last + 1,
              h.irregular.begin() + first);

    HolidayOutcome outcome;
    outcome.easterAdjustment = c.EasterAdjustment;
    // One mode seeds both states: 0 skips a regression, 1 applies its factors, 2 applies them only
    // if significant. From here each holiday's state changes on its own.
    outcome.laborDayState = c.LaborThanksgivingMode;
    outcome.thanksgivingState = c.LaborThanksgivingMode;
    EstimateHolidayFactors(h, yearCount, first, run.options.BEGYR, last, outcome);
    // Comes back as 0 when one of the Easter windows had no year.
    c.EasterAdjustment = outcome.easterAdjustment;
    c.EasterGap = outcome.easterGap;
    c.LaborDayState = outcome.laborDayState;
    c.ThanksgivingState = outcome.thanksgivingState;

    // A fit may write one month beyond last + 12, which is not copied; the minimum also keeps the
    // copy inside the run's array.
    const int ahead = std::min(last + 12, static_cast<int>(a.HolidayFactors.size()) - 1);
    std::copy(h.factors.begin() + first, h.factors.begin() + ahead + 1,
              a.HolidayFactors.begin() + first);

    // Mode 1 skips the table storage as well, which PrintHolidayFactors does at its end.
    if (spans != 1) PrintHolidayFactors(run, outcome);
    c.HolidayMode = 2;
    run.print.CurrentPart = 4;
}

namespace {

constexpr const char* kMonthHeading =
    "(' ',3X,'YEAR       JAN      FEB      MAR      APR    ','  MAY      JUN      JUL      "
    "AUG      SEP      OCT    ','  NOV      DEC')";

// One row of H 1 or H 1A: the factors of the year's positions inside from..to, empty cells
// (which overflow the field) elsewhere.
void FactorRow(X11Run& run, int yearIndex, int from, int to) {
    const std::vector<double>& factors = run.arrays.HolidayFactors;
    std::vector<FormatValue> row{X11Run::century_year(run.options.BEGYR + yearIndex)};
    for (int m = 1; m <= 12; ++m) {
        const int p = 12 * yearIndex + m;
        row.emplace_back(p < from || p > to ? kReplacementBlankCell
                                            : factors[static_cast<std::size_t>(p)]);
    }
    run.write(run.printout(), "(' ',3X,A4,2X,12(1X,F8.3))", row);
}

// The F-test lines of one regression; a fit that could not be made says so instead.
void FTestLines(X11Run& run, int state, bool estimated, double f, int df, const char* fLine,
                const char* notSignificant, const char* notEstimated) {
    if (state == 0) return;
    std::ostream& out = run.printout();
    // A failed fit also leaves state at -1, so returning here keeps the line on significance from
    // following.
    if (!estimated) {
        run.write(out, notEstimated);
        return;
    }
    // A perfect fit has no finite F; it overflows the field as any too wide value.
    run.write(out, fLine,
              {std::isfinite(f) ? f : kReplacementBlankCell, static_cast<long long>(df)});
    if (state == -1) run.write(out, notSignificant);
}

}  // namespace

void PrintHolidayFactors(X11Run& run, const HolidayOutcome& outcome) {
    const WorkArrays& a = run.arrays;
    const int first = a.FirstObs;
    const int last = a.LastObs;
    std::ostream& out = run.printout();

    run.PrintPageHeading();
    run.write(out, "(1X,'H 1. ',A36)", {std::string("HOLIDAY PRIOR ADJUSTMENT FACTORS")});
    run.write(out, kMonthHeading);
    // Year indexes start at 0: last = 140 gives 139 / 12 = 11, the twelfth year.
    const int lastYear = (last - 1) / 12;
    for (int y = (first - 1) / 12; y <= lastYear; ++y)
        FactorRow(run, y, first, last);
    std::vector<FormatValue> averages;
    for (int m = 1; m <= 12; ++m) {
        double sum = 0;
        int n = 0;
        for (int p = first; p <= last; ++p) {
            // Only observed months enter the averages, not the year ahead; a calendar month
            // without an observation gets an empty cell.
            if ((p - 1) % 12 + 1 != m) continue;
            sum += a.HolidayFactors[static_cast<std::size_t>(p)];
            ++n;
        }
        averages.emplace_back(n > 0 ? sum / n : kReplacementBlankCell);
    }
    run.write(out, "(' ',3X,'AVGE',2X,12(1X,F8.3))", averages);

    run.write(out, "(1X,'H 1A. ',A36)", {std::string("HOLIDAY FACTORS ONE YEAR AHEAD")});
    run.write(out, kMonthHeading);
    // A year ahead that does not start in January straddles two calendar years.
    if (last % 12 != 0) FactorRow(run, lastYear, last + 1, last + 12);
    // With last = 140 the row above holds positions 141 to 144 and this one 145 to 152; with last
    // = 144 this row alone holds 145 to 156.
    FactorRow(run, lastYear + 1, last + 1, last + 12);

    // The texts stand in the order of EasterWindow's numbers: early, late, then the two middle
    // windows.
    static const char* const gaps[] = {
        "(/,10X,'NO YEARS WITH EASTER BEFORE APRIL 1ST.  EASTER ','ADJUSTMENT CANNOT BE "
        "PERFORMED ')",
        "(/,10X,'NO YEARS WITH EASTER AFTER APRIL 16TH.  EASTER ','ADJUSTMENT CANNOT BE "
        "PERFORMED ')",
        "(/,10X,'NO YEARS WITH EASTER BETWEEN APRIL 2ND AND ','APRIL 8TH.  EASTER ADJUSTMENT "
        "CANNOT BE PERFORMED ')",
        "(/,10X,'NO YEARS WITH EASTER BETWEEN APRIL 8TH AND ','APRIL 15TH.  EASTER ADJUSTMENT "
        "CANNOT BE PERFORMED ')"};
    if (outcome.easterGap >= 1 && outcome.easterGap <= 4)
        run.write(out, gaps[outcome.easterGap - 1]);

    FTestLines(run, outcome.laborDayState, outcome.laborDayEstimated, outcome.laborDayF,
               outcome.laborDayDf,
               "(/,10X,'F-TEST FOR LABOR DAY REGRESSION =    ',F10.3,' (1,',I3,' D.F)')",
               "(10X,'F-TEST FOR LABOR DAY REGRESSION NOT SIGNIFICANT AT ','THE 5 PERCENT "
               "LEVEL, FACTORS NOT APPLIED')",
               "(/,10X,'LABOR DAY REGRESSION CANNOT BE ESTIMATED (TOO FEW YEARS OR ALL ','DATES "
               "EQUAL), FACTORS NOT APPLIED')");
    FTestLines(run, outcome.thanksgivingState, outcome.thanksgivingEstimated, outcome.thanksgivingF,
               outcome.thanksgivingDf,
               "(/,10X,'F-TEST FOR THANKSGIVING REGRESSION = ',F10.3,' (1,',I3,' D.F)')",
               "(10X,'F-TEST FOR THANKSGIVING REGRESSION NOT SIGNIFICANT ','AT THE 5 PERCENT "
               "LEVEL, FACTORS NOT APPLIED')",
               "(/,10X,'THANKSGIVING REGRESSION CANNOT BE ESTIMATED (TOO FEW YEARS OR ','ALL "
               "DATES EQUAL), FACTORS NOT APPLIED')");

    if (run.options.NUMTBL > 0) StoreTable(run, run.arrays.HolidayFactors, first, last, 8, 1);
}

}  // namespace quorin::seasonal
