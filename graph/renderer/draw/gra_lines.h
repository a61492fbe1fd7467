// Geometry of line plots in the data area: runs of present points (joined across gaps when the
// axis asks for it), lines cut where they leave the data area's height, stepped lines, ticks,
// the shortened pieces between markers, and the polygons of shaded areas down to a level or
// between two curves. Points are in data-area units (x 0..1, y 0..Aspect).
#pragma once

#include <span>
#include <vector>

#include "graph/renderer/draw/gra_points.h"

namespace quorin::graph {

using Polyline = std::vector<GraPoint>;
using Polygon = std::vector<GraPoint>;

// The runs of points that are not missing; with `join` one run goes on across the gaps.
std::vector<Polyline> PresentRuns(std::span<const GraPoint> points, bool join);

// A run cut where it leaves bottom..top: each piece inside, with the crossing points on the
// edges added.
std::vector<Polyline> ClipRunToBand(const Polyline& run, float bottom, float top);

// A stepped run: each value held to the next point's x, the last one across `last_width`.
Polyline StepRun(const Polyline& run, float last_width);

// Points inside bottom..top (the kinds that draw each point on its own leave the rest out).
Polyline PointsInBand(std::span<const GraPoint> points, float bottom, float top);

struct LinePiece {
    GraPoint From, To;
};

// A short horizontal line from each point `width` to the right.
std::vector<LinePiece> TickPieces(std::span<const GraPoint> points, float width);

// The straight pieces between neighbouring points of a marked line, shortened at both ends by
// `shorten`; a piece not longer than twice that is left out.
std::vector<LinePiece> MarkedPieces(const Polyline& run, float shorten);

enum class ShadeSide { Both, Above, Below };

// The polygons between a run and the horizontal level, split where the run crosses it; Above
// keeps only the stretches where the run is above the level, Below those under it.
std::vector<Polygon> ShadeToLevel(const Polyline& run, float level, ShadeSide side);

// The polygons between two curves over the stretches of x where both have points (points at the
// same x), split where the curves cross; a missing point of either ends the polygon.
std::vector<Polygon> ShadeBetween(std::span<const GraPoint> first, std::span<const GraPoint> second,
                                  bool join);

}  // namespace quorin::graph
