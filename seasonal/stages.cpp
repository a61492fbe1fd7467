// The later stages of a run as far as they reach so far.
#include "seasonal/stages.h"

namespace quorin::seasonal {

void ChartAfterTable(X11Run&, const std::vector<double>&, int, int, char, int) {}

}  // namespace quorin::seasonal
