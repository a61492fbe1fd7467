/*
 * Pure geometry on point lists: each function builds new lists, leaves its input alone and gives
 * an empty result for empty input. PresentRuns comes first for connected lines, because
 * ClipRunToBand, StepRun, MarkedPieces and ShadeToLevel do not look for missing points themselves.
 * PointsInBand, TickPieces and ShadeBetween take the raw points and do their own check. Cuts at a
 * horizontal level share one interpolation helper, while ShadeBetween works out where two curves
 * meet by itself.
 */
#include "graph/renderer/draw/gra_lines.h"

#include <cmath>
#include <map>

namespace quorin::graph {
namespace {

// The comparison is exact, so a missing value that has been scaled or clamped no longer counts as
// missing.
bool Missing(const GraPoint& p) {
    return p.y == kGraPointMissing;
}

// The y is set to the level itself rather than interpolated, so a cut point lies exactly on the
// edge. The two ends must differ in y; callers ask only where the segment reaches the level.
GraPoint At(const GraPoint& a, const GraPoint& b, float level) {
    return GraPoint{CrossingX(a, b, level), level, a.z};
}

// Closes a stretch of curve points down (or up) to the level.
Polygon CloseToLevel(const Polyline& stretch, float level) {
    Polygon polygon = stretch;
    // The end is closed before the start, so the outline runs round without crossing itself:
    // (0,1)(1,2) at level 0 gets (1,0) and then (0,0). The stretch must not be empty.
    polygon.push_back(GraPoint{stretch.back().x, level, stretch.back().z});
    polygon.push_back(GraPoint{stretch.front().x, level, stretch.front().z});
    return polygon;
}

}  // namespace

std::vector<Polyline> PresentRuns(std::span<const GraPoint> points, bool join) {
    std::vector<Polyline> runs;
    Polyline run;
    for (const GraPoint& p : points) {
        if (Missing(p)) {
            if (!join && !run.empty()) runs.push_back(std::move(run));
            // Needed after the move above too, since a moved-from vector has no promised content.
            // With `join` the run is left as it is, and the points on both sides of the gap become
            // neighbours.
            if (!join) run.clear();
            continue;
        }
        run.push_back(p);
    }
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

std::vector<Polyline> ClipRunToBand(const Polyline& run, float bottom, float top) {
    std::vector<Polyline> pieces;
    if (run.empty()) return pieces;
    // Both edges count as inside, so a point exactly on an edge is kept and needs no cut.
    auto inside = [&](const GraPoint& p) { return p.y >= bottom && p.y <= top; };
    Polyline piece;
    if (inside(run[0])) piece.push_back(run[0]);
    // `piece` is non-empty exactly when the last point handled was inside. Leaving the band ends
    // it with an edge point, and entering starts it with one. Two outside points on the same side
    // add nothing.
    for (std::size_t i = 1; i < run.size(); ++i) {
        const GraPoint& a = run[i - 1];
        const GraPoint& b = run[i];
        const bool a_in = inside(a), b_in = inside(b);
        if (a_in && b_in) {
            piece.push_back(b);
        } else if (a_in) {
            piece.push_back(At(a, b, b.y > top ? top : bottom));
            pieces.push_back(std::move(piece));
            piece.clear();
        } else if (b_in) {
            piece.push_back(At(a, b, a.y > top ? top : bottom));
            piece.push_back(b);
        } else if ((a.y > top && b.y < bottom) || (a.y < bottom && b.y > top)) {
            // Straight across the band.
            pieces.push_back(
                {At(a, b, a.y > top ? top : bottom), At(a, b, b.y > top ? top : bottom)});
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

Polyline StepRun(const Polyline& run, float last_width) {
    Polyline steps;
    for (std::size_t i = 0; i < run.size(); ++i) {
        steps.push_back(run[i]);
        // Each point gives two: itself and its value held to the next x. The upright part comes
        // from joining that end to the next point.
        const float to = i + 1 < run.size() ? run[i + 1].x : run[i].x + last_width;
        steps.push_back(GraPoint{to, run[i].y, run[i].z});
    }
    return steps;
}

Polyline PointsInBand(std::span<const GraPoint> points, float bottom, float top) {
    Polyline kept;
    for (const GraPoint& p : points)
        if (!Missing(p) && p.y >= bottom && p.y <= top) kept.push_back(p);
    return kept;
}

std::vector<LinePiece> TickPieces(std::span<const GraPoint> points, float width) {
    std::vector<LinePiece> pieces;
    for (const GraPoint& p : points)
        if (!Missing(p)) pieces.push_back({p, GraPoint{p.x + width, p.y, p.z}});
    return pieces;
}

std::vector<LinePiece> MarkedPieces(const Polyline& run, float shorten) {
    std::vector<LinePiece> pieces;
    for (std::size_t i = 1; i < run.size(); ++i) {
        const GraPoint& a = run[i - 1];
        const GraPoint& b = run[i];
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float length = std::hypot(dx, dy);
        // Coincident points are left out here, before the division by their length, as long as
        // `shorten` is not negative. A NaN length fails the comparison and is left out as well.
        if (!(length > 2 * shorten)) continue;
        const float ux = dx / length * shorten, uy = dy / length * shorten;
        pieces.push_back({GraPoint{a.x + ux, a.y + uy, a.z}, GraPoint{b.x - ux, b.y - uy, b.z}});
    }
    return pieces;
}

std::vector<Polygon> ShadeToLevel(const Polyline& run, float level, ShadeSide side) {
    std::vector<Polygon> polygons;
    if (run.size() < 2) return polygons;
    auto kept = [&](float y) {
        return side == ShadeSide::Both || (side == ShadeSide::Above ? y >= level : y <= level);
    };
    Polyline stretch;
    auto flush = [&] {
        // A single point encloses no area, as when a run only touches the level from the side that
        // is dropped.
        if (stretch.size() >= 2) polygons.push_back(CloseToLevel(stretch, level));
        stretch.clear();
    };
    if (kept(run[0].y)) stretch.push_back(run[0]);
    for (std::size_t i = 1; i < run.size(); ++i) {
        const GraPoint& a = run[i - 1];
        const GraPoint& b = run[i];
        // A point exactly on the level is no crossing: `kept` accepts it for either side, so it
        // serves as the boundary itself.
        const bool crosses = (a.y - level) * (b.y - level) < 0;
        if (crosses) {
            const GraPoint cross = At(a, b, level);
            if (kept(a.y)) stretch.push_back(cross);
            flush();
            // With Both, the crossing closes one polygon and opens the next: heights 1, -1, 1
            // around level 0 give three.
            if (kept(b.y)) stretch.push_back(cross);
        }
        // The flush matters when `a` lies on the level and `b` on the dropped side: no crossing
        // was seen, yet the stretch ends.
        if (kept(b.y))
            stretch.push_back(b);
        else
            flush();
    }
    flush();
    return polygons;
}

std::vector<Polygon> ShadeBetween(std::span<const GraPoint> first, std::span<const GraPoint> second,
                                  bool join) {
    // Pair the two curves' points by x; a point of one curve with no partner, or a missing one,
    // is a gap.
    std::map<float, std::pair<float, float>> pairs;
    for (const GraPoint& p : first)
        pairs[p.x] = {p.y, kGraPointMissing};
    // Partners are found by exactly equal x. A point whose x the first curve lacks adds no entry.
    // The map also puts the pairs in order of x, whatever the order of the input.
    for (const GraPoint& p : second) {
        auto it = pairs.find(p.x);
        if (it != pairs.end()) it->second.second = p.y;
    }
    struct Pair {
        float x, a, b;
    };
    std::vector<std::vector<Pair>> stretches(1);
    // A new stretch is opened only after a non-empty one, so several gaps in a row count as one.
    // With `join` the pairs around a gap become neighbours.
    for (const auto& [x, ys] : pairs) {
        const bool usable = ys.first != kGraPointMissing && ys.second != kGraPointMissing;
        if (usable)
            stretches.back().push_back({x, ys.first, ys.second});
        else if (!join && !stretches.back().empty())
            stretches.emplace_back();
    }
    std::vector<Polygon> polygons;
    // The outline follows the first curve to the right and the second back to the left. A lone
    // pair has no width and is dropped.
    auto close = [&](std::vector<Pair>& part) {
        if (part.size() >= 2) {
            Polygon polygon;
            for (const Pair& p : part)
                polygon.push_back(GraPoint{p.x, p.a, 0});
            for (auto it = part.rbegin(); it != part.rend(); ++it)
                polygon.push_back(GraPoint{it->x, it->b, 0});
            polygons.push_back(std::move(polygon));
        }
        part.clear();
    };
    for (const auto& stretch : stretches) {
        std::vector<Pair> part;
        for (std::size_t i = 0; i < stretch.size(); ++i) {
            if (i > 0) {
                const Pair& p = stretch[i - 1];
                const Pair& q = stretch[i];
                const float dp = p.a - p.b, dq = q.a - q.b;
                // Only a change of sign splits, so curves that merely touch stay in one polygon.
                // With the first going 0 to 2 and the second flat at 1, dp = -1 and dq = 1, so t =
                // 0.5. Opposite signs also keep dp - dq from being zero.
                if (dp * dq < 0) {
                    // The curves cross: both polygons end and start at the crossing.
                    const float t = dp / (dp - dq);
                    const Pair cross{p.x + t * (q.x - p.x), p.a + t * (q.a - p.a),
                                     p.a + t * (q.a - p.a)};
                    part.push_back(cross);
                    close(part);
                    part.push_back(cross);
                }
            }
            part.push_back(stretch[i]);
        }
        close(part);
    }
    return polygons;
}

}  // namespace quorin::graph
