// The later stages of a run as far as they reach so far.
#include "seasonal/stages.h"

namespace quorin::seasonal {

bool SetUpSlidingSpans(X11Run&) {
    return true;
}

void SlidingSpansAnalysis(X11Run&, const std::string&) {}

}  // namespace quorin::seasonal
