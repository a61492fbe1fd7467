/*
 * Copies computed geometry into a segment, giving all points of a call the same depth. Each
 * function that takes a list tries every drawable piece even after one is refused, and reports the
 * refusal at the end. Pieces too small to draw are passed over without counting as failures, so an
 * empty list succeeds.
 */
#include "graph/renderer/draw/gra_plot_segments.h"

namespace quorin::graph {
namespace {

// The point's own z is dropped; only `depth` decides what lies in front.
Point3 At(const GraPoint& p, double depth) {
    return Point3{p.x, p.y, static_cast<float>(depth)};
}

std::vector<Point3> Points(std::span<const GraPoint> points, double depth) {
    std::vector<Point3> out;
    out.reserve(points.size());
    for (const GraPoint& p : points)
        out.push_back(At(p, depth));
    return out;
}

}  // namespace

bool InsertCurves(const GraSegment& segment, std::span<const Polyline> pieces, double depth) {
    bool ok = true;
    for (const Polyline& piece : pieces) {
        // A single point, such as a value standing between two gaps, makes no line.
        if (piece.size() < 2) continue;
        ok = segment.InsertPolyline(Points(piece, depth)).key() != kNoKey && ok;
    }
    return ok;
}

bool InsertLinePieces(const GraSegment& segment, std::span<const LinePiece> pieces, double depth) {
    bool ok = true;
    for (const LinePiece& piece : pieces)
        ok = segment.InsertLine(At(piece.From, depth), At(piece.To, depth)).key() != kNoKey && ok;
    return ok;
}

bool InsertMarkers(const GraSegment& segment, std::span<const GraPoint> points, double depth) {
    bool ok = true;
    // The missing mark is a number in y, so it has to be filtered out here or it would be drawn as
    // a height.
    for (const GraPoint& p : points)
        if (p.y != kGraPointMissing) ok = segment.InsertMarker(At(p, depth)).key() != kNoKey && ok;
    return ok;
}

bool InsertBar(const GraSegment& segment, const BarRect& bar, double depth) {
    const auto z = static_cast<float>(depth);
    const auto left = static_cast<float>(bar.Left), right = static_cast<float>(bar.Right);
    const auto base = static_cast<float>(bar.Base), end = static_cast<float>(bar.End);
    // The corners go round the outline in order; swapping two neighbours would make the sides
    // cross.
    const Point3 corners[] = {{left, base, z}, {right, base, z}, {right, end, z}, {left, end, z}};
    return segment.InsertPolygon(corners).key() != kNoKey;
}

bool InsertPolygons(const GraSegment& segment, std::span<const Polygon> polygons, double depth) {
    bool ok = true;
    for (const Polygon& polygon : polygons) {
        // Fewer than three corners enclose no area.
        if (polygon.size() < 3) continue;
        ok = segment.InsertPolygon(Points(polygon, depth)).key() != kNoKey && ok;
    }
    return ok;
}

}  // namespace quorin::graph
