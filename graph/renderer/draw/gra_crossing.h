// The crossing line of the data area and the alignment of the right Y scale with the left one
// at the crossing values.
#pragma once

#include "graph/renderer/scale/gra_scale.h"

namespace quorin::graph {

// Moves one end of the right scale so that `right_value` stands at the height where
// `left_value` stands on the left scale. False (both unchanged) when either value cannot stand
// on its logarithmic axis, the left value lies outside its axis, the two already stand level, or
// the right value would have to stand at an end of its axis that it is not at.
bool AlignCrossingScales(const AxisScale& left, AxisScale& right, double left_value,
                         double right_value);

struct CrossingPlace {
    double Height = 0;   // in the data area, limited to 0 .. aspect
    bool Drawn = false;  // the value lies on its axis, so the line is drawn
};
CrossingPlace CrossingOf(const AxisScale& scale, double value, double aspect);

}  // namespace quorin::graph
