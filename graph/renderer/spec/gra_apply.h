// Applying the style records of a specification to a segment: only attributes with a value of
// their own are set, in each record's fixed order; inherited ones are left to the segment
// nesting, which mirrors the element tree.
#pragma once

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/spec/gra_style.h"

namespace quorin::graph {

void ApplyLineStyle(const GraSegment& segment, const LineStyle& style);
void ApplyEdgeStyle(const GraSegment& segment, const EdgeStyle& style);
void ApplyFaceStyle(const GraSegment& segment, const FaceStyle& style);
void ApplyTextStyle(const GraSegment& segment, const TextStyle& style);
// The marker colour comes from the line style when `use_line_colour` is on (a group whose
// markers take their plot's line colour).
void ApplyMarkerStyle(const GraSegment& segment, const MarkerStyle& marker, const LineStyle& line,
                      bool use_line_colour);

}  // namespace quorin::graph
