// The stages a seasonal adjustment run calls after its options and series are in: sliding
// spans. Each stage
// grows in its own unit; until then it does what is written here and nothing more.
#pragma once

#include <vector>

#include "seasonal/table_storage.h"
#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// The sliding-spans set-up of the checks: false when the series is too short for spans.
bool SetUpSlidingSpans(X11Run& run);
void SlidingSpansAnalysis(X11Run& run, const std::string& title);

}  // namespace quorin::seasonal
