/*
 * Holds the point arithmetic behind curves and shading. SmoothCurve chooses a number of steps,
 * sizes the destination for exactly that many points, computes tangents and fills in Hermite
 * values between the source points. Gaps travel through all of it as the missing mark in y. The
 * remaining functions skip gaps and find where a line meets a level.
 */
#include "graph/renderer/draw/gra_points.h"

#include <new>
#include <stdexcept>

namespace quorin::graph {

// Sets the capacity and empties the list, so earlier points are lost. On failure the capacity is 0
// and each Append is refused.
bool GraPointList::Reserve(std::size_t n) {
    count_ = 0;
    try {
        points_.assign(n, GraPoint{});
    } catch (const std::bad_alloc&) {
        points_.clear();
        points_.shrink_to_fit();
        return false;
    } catch (const std::length_error&) {
        points_.clear();
        points_.shrink_to_fit();
        return false;
    }
    return true;
}

bool GraPointList::Append(const GraPoint& point) {
    // The list does not grow by itself; the caller learns from false that Reserve asked for too
    // little.
    if (count_ >= points_.size()) return false;
    points_[count_++] = point;
    return true;
}

int SmoothingSteps(std::size_t n) {
    if (n < 2) return 0;
    const int count = static_cast<int>(n);
    // Picks the steps between neighbours so that a curve has about 1000 points. For 12 points it
    // is 987 / 11 + 1 = 90, giving 90 * 11 + 12 = 1002.
    return (999 - count) / (count - 1) + 1;
}

bool SmoothCurve(std::span<const GraPoint> source, GraPointList& destination) {
    const std::size_t n = source.size();
    if (n < kSmoothMinPoints || n > kSmoothMaxPoints) return false;
    const std::vector<GraPoint> tangents = ComputeTangents(source, 1.0f);
    const int steps = SmoothingSteps(n);
    if (!destination.Reserve(static_cast<std::size_t>(steps) * (n - 1) + n)) return false;
    return InterpolateHermite(source, tangents, steps, destination);
}

std::vector<GraPoint> ComputeTangents(std::span<const GraPoint> points, float tension) {
    std::vector<GraPoint> tangents(points.size());
    if (points.size() == 1) {
        tangents[0] = GraPoint{1, 0, 0};
        return tangents;
    }
    if (points.empty()) return tangents;
    // The first interval serves for every tangent, which presumes evenly spaced points. With
    // tension 1, x then advances evenly between them.
    const float dx = (points[1].x - points[0].x) * tension;
    auto present = [&](std::size_t i, bool exists) {
        return exists && points[i].y != kGraPointMissing;
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        // At i = 0 the index wraps round, but `exists` is false then and the point is not read.
        const bool previous = present(i - 1, i > 0);
        const bool next = present(i + 1, i + 1 < points.size());
        float slope = 0;
        // Neighbours at 1 and 4 give a slope of 1.5. Beside a gap or at an end the one present
        // neighbour is used, and with none the curve is level.
        if (previous && next)
            slope = (points[i + 1].y - points[i - 1].y) * 0.5f;
        else if (points[i].y == kGraPointMissing)
            slope = 0;
        else if (previous)
            slope = points[i].y - points[i - 1].y;
        else if (next)
            slope = points[i + 1].y - points[i].y;
        tangents[i] = GraPoint{dx, slope * tension, 0};
    }
    return tangents;
}

float HermiteValue(float t, float p0, float m0, float p1, float m1) {
    if (p0 == kGraPointMissing) return kGraPointMissing;
    // At t = 0 the value is p0 itself, so a missing p1 matters only beyond it.
    if (p1 == kGraPointMissing && t != 0) return kGraPointMissing;
    const float t2 = t * t;
    const float t3 = t2 * t;
    return m0 * (t3 - 2 * t2 + t) + p0 * (2 * t3 - 3 * t2 + 1) + p1 * (3 * t2 - 2 * t3) +
           m1 * (t3 - t2);
}

bool InterpolateHermite(std::span<const GraPoint> points, std::span<const GraPoint> tangents,
                        int steps, GraPointList& destination) {
    if (tangents.size() < points.size()) return false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!destination.Append(points[i])) return false;
        if (i + 1 >= points.size()) break;
        const GraPoint& p0 = points[i];
        const GraPoint& p1 = points[i + 1];
        const GraPoint& m0 = tangents[i];
        const GraPoint& m1 = tangents[i + 1];
        for (int k = 1; k <= steps; ++k) {
            // Dividing by steps + 1 keeps t off 0 and 1, where the source points stand: three
            // steps give 0.25, 0.5 and 0.75.
            const float t = static_cast<float>(k) / static_cast<float>(steps + 1);
            const GraPoint point{HermiteValue(t, p0.x, m0.x, p1.x, m1.x),
                                 HermiteValue(t, p0.y, m0.y, p1.y, m1.y),
                                 HermiteValue(t, p0.z, m0.z, p1.z, m1.z)};
            if (!destination.Append(point)) return false;
        }
    }
    return true;
}

const GraPoint* SkipMissing(const GraPoint* from, const GraPoint* end) {
    while (from != end && from->y == kGraPointMissing)
        ++from;
    return from;
}

// From (0, 1) to (1, 3) level 2 is met at x = 0.5. The two heights must differ, as their
// difference is the divisor.
float CrossingX(const GraPoint& a, const GraPoint& b, float level) {
    return a.x + (level - a.y) / (b.y - a.y) * (b.x - a.x);
}

bool AppendCrossingPoint(GraPointList& list, const GraPoint& a, const GraPoint& b, float level,
                         float z) {
    return list.Append(GraPoint{CrossingX(a, b, level), level, z});
}

void ClassifyPoint(GraPoint& point, float base, bool& missing, bool& filled) {
    missing = point.y == kGraPointMissing;
    filled = false;
    if (missing) return;
    // A point without a lower bound of its own gets `base`, and `filled` records that; a missing
    // point keeps its z as it was.
    if (point.z == kGraPointMissing) {
        point.z = base;
        filled = true;
    }
}

}  // namespace quorin::graph
