// A text form of a GraphSpecType for people: one "path = value" line per field in declared
// order, arrays only as far as their counts. Texts are shown as stored, with control
// characters escaped, so a dump is one line per field whatever a text holds.
#pragma once

#include <string>

#include "graph/editor/spec/graph_spec.h"

namespace quorin::chart {

std::string dumpGraphSpec(const GraphSpecType& spec);

}  // namespace quorin::chart
