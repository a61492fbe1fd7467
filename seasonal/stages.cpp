// The later stages of a run as far as they reach so far.
#include "seasonal/stages.h"

namespace quorin::seasonal {

void SetUpTableStorage(X11Run&, const std::string&, bool) {}

bool SetUpSlidingSpans(X11Run&) {
    return true;
}

void SlidingSpansAnalysis(X11Run&, const std::string&) {}

int ReportTableRequest(X11Run&, int) {
    return 0;
}

void StoreTable(X11Run&, const std::vector<double>&, int, int, int, int) {}

void ChartAfterTable(X11Run&, const std::vector<double>&, int, int, char, int) {}

}  // namespace quorin::seasonal
