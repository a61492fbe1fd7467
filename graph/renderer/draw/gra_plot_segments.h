// The data area's geometry put into segments: curves and steps as polylines, ticks and marked
// pieces as lines, markers, bars and shaded polygons, each at its layer's depth (a smaller depth
// lies in front). Coordinates are data-area units; the page's camera maps them.
#pragma once

#include <span>
#include <vector>

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/draw/gra_bars.h"
#include "graph/renderer/draw/gra_lines.h"

namespace quorin::graph {

// One polyline per piece of two points or more; false when the kit refused one.
bool InsertCurves(const GraSegment& segment, std::span<const Polyline> pieces, double depth);
bool InsertLinePieces(const GraSegment& segment, std::span<const LinePiece> pieces, double depth);
bool InsertMarkers(const GraSegment& segment, std::span<const GraPoint> points, double depth);
// A bar as the polygon left-base, right-base, right-end, left-end.
bool InsertBar(const GraSegment& segment, const BarRect& bar, double depth);
bool InsertPolygons(const GraSegment& segment, std::span<const Polygon> polygons, double depth);

}  // namespace quorin::graph
