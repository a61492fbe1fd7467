// The later stages of a run as far as they reach so far.
#include "seasonal/stages.h"

#include "seasonal/table_printer.h"

namespace quorin::seasonal {

void SetUpTableStorage(X11Run&, const std::string&, bool) {}

bool SetUpSlidingSpans(X11Run&) {
    return true;
}

void HolidayPass(X11Run&) {}

void PriorAdjustment(X11Run&) {}

void DecomposeSeries(X11Run& run) {
    run.print.CurrentPart = 1;
    run.print.TablePrefix = std::string(8, ' ');
    run.print.WeightsWord = "PRELIM  ";
    int first = run.arrays.FirstObs;
    int last = run.arrays.LastObs;
    if (run.program.monthly()) {
        int number = 1;
        PrintTable(run, number, run.arrays.PriorAdjustedSeries, first, last, kTableAverages,
                   kRowAverage);
    } else {
        PrintQuarterlyTable(run, run.arrays.PriorAdjustedSeries, first, last, 1, 1,
                            run.options.OUTDEC, 4);
    }
}

void SlidingSpansAnalysis(X11Run&, const std::string&) {}

int ReportTableRequest(X11Run&, int) {
    return 0;
}

void StoreTable(X11Run&, const std::vector<double>&, int, int, int, int) {}

void ChartAfterTable(X11Run&, const std::vector<double>&, int, int, char, int) {}

}  // namespace quorin::seasonal
