// The renderer's defaults and font table as the graph routines take them, read from a live
// renderer session.
#pragma once

#include "graph/editor/spec/graph_defaults.h"
#include "graph/renderer/frame/plotcore.h"

namespace quorin::chart {

// The renderer's current values; fields it does not give keep their built-in values.
GraphDefaultsSource graphDefaultsFromRenderer(GraHandle session);

}  // namespace quorin::chart
