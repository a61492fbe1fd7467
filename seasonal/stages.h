// The stages a seasonal adjustment run calls after its options and series are in: the
// charts. Each stage grows in its own unit; until then it does what is written here and
// nothing more.
#pragma once

#include <vector>

#include "seasonal/table_storage.h"
#include "seasonal/x11_run.h"

namespace quorin::seasonal {

// The chart that follows a printed table.
void ChartAfterTable(X11Run& run, const std::vector<double>& values, int first, int last, char part,
                     int number);

}  // namespace quorin::seasonal
