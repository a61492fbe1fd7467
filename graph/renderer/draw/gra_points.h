// The point lists in which a plot's observations are collected, the Hermite smoothing that turns
// such a list into a dense curve, and the small operations that clip lines and shadings at a
// crossing level. Coordinates are single precision; a point whose y is kGraPointMissing is a
// missing observation and breaks the drawn line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorin::graph {

// 1.0E+15 in single precision, the marker that graph files and fetched data carry.
inline constexpr float kGraPointMissing = 1.0e15f;

struct GraPoint {
    float x = 0;
    float y = 0;
    float z = 0;
};

// A list with room for exactly the points its producer reserved. An append past that room is
// refused (false) rather than written past the array.
class GraPointList {
  public:
    // Room for n points, all zero, and an empty list; false (and no room) when it cannot be
    // allocated.
    bool Reserve(std::size_t n);
    bool Append(const GraPoint& point);
    void Clear() { count_ = 0; }

    std::size_t size() const { return count_; }
    std::size_t capacity() const { return points_.size(); }
    const GraPoint* begin() const { return points_.data(); }
    const GraPoint* end() const { return points_.data() + count_; }
    GraPoint* begin() { return points_.data(); }
    GraPoint* end() { return points_.data() + count_; }
    const GraPoint& operator[](std::size_t i) const { return points_[i]; }
    GraPoint& operator[](std::size_t i) { return points_[i]; }
    std::span<const GraPoint> Points() const { return {points_.data(), count_}; }

  private:
    std::vector<GraPoint> points_;
    std::size_t count_ = 0;
};

// The smallest and largest point counts that are smoothed; other plots are drawn from their
// points as they are.
inline constexpr std::size_t kSmoothMinPoints = 3;
inline constexpr std::size_t kSmoothMaxPoints = 999;

// Points inserted between two source points so that a curve keeps near 1,000 points.
int SmoothingSteps(std::size_t n);

// Fills `destination` with the Hermite curve through `source` (tension 1). False when the
// destination cannot be allocated or the source is outside the smoothed counts.
bool SmoothCurve(std::span<const GraPoint> source, GraPointList& destination);

// One tangent per point; the x step is taken from the first two points.
std::vector<GraPoint> ComputeTangents(std::span<const GraPoint> points, float tension);

// Each source point followed by `steps` curve points towards the next; false when the
// destination has no room for them.
bool InterpolateHermite(std::span<const GraPoint> points, std::span<const GraPoint> tangents,
                        int steps, GraPointList& destination);

// One coordinate of the curve at t in [0, 1]; missing when either end is (at t > 0).
float HermiteValue(float t, float p0, float m0, float p1, float m1);

// The first point at or after `from` that is not missing, or `end`.
const GraPoint* SkipMissing(const GraPoint* from, const GraPoint* end);

// The x at which the segment from a to b reaches `level` (their y values differ).
float CrossingX(const GraPoint& a, const GraPoint& b, float level);
bool AppendCrossingPoint(GraPointList& list, const GraPoint& a, const GraPoint& b, float level,
                         float z);

// Sets `missing` when the point's y is missing; otherwise a missing z is replaced by `base` and
// `filled` is set.
void ClassifyPoint(GraPoint& point, float base, bool& missing, bool& filled);

}  // namespace quorin::graph
