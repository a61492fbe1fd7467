// COMPARE and TRACE, the report commands of the simulation group: Theil's statistics of
// solution series against their baseline, and the causal influences around one variable of
// the compiled model.
#pragma once

namespace quorin {

void CompareCommand();
void TraceCommand();

}  // namespace quorin
