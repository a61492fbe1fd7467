// How each plot group draws in this drawing: as lines or bars, stacked or not, and with which
// bar kind. A stacked or "Overclipped" group whose shown plots do not all have one frequency is
// drawn unstacked, its bars clustered. One entry per group of the list (hidden groups
// included), however many groups the graph has.
#pragma once

#include <vector>

#include "graph/renderer/data/gra_data.h"
#include "graph/renderer/draw/gra_bars.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

struct GroupKind {
    bool Known = false;  // the group's definition exists
    bool Lines = true;
    bool Stacked = false;
    BarKind Kind = BarKind::Clustered;
};

std::vector<GroupKind> GroupKinds(const GraSpec& spec, const GraData& data);

}  // namespace quorin::graph
