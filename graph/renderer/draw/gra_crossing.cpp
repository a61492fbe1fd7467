#include "graph/renderer/draw/gra_crossing.h"

#include <algorithm>
#include <cmath>

#include "graph/renderer/layout/gra_frame.h"

namespace quorin::graph {

bool AlignCrossingScales(const AxisScale& left, AxisScale& right, double left_value,
                         double right_value) {
    if ((left.Log && left_value <= 0) || (right.Log && right_value <= 0)) return false;
    const double f = ValueFraction(left, left_value);
    if (!(f >= 0 && f <= 1)) return false;
    const double g = ValueFraction(right, right_value);
    if (f == g || !std::isfinite(g)) return false;

    auto axis = [&](double v) { return right.Log ? std::log10(v) : v; };
    double& low_end = right.Reverse ? right.Max : right.Min;   // at fraction 0
    double& high_end = right.Reverse ? right.Min : right.Max;  // at fraction 1
    const double a = axis(low_end), b = axis(high_end), v = axis(right_value);
    // At an end of the left axis the right value would have to be that end of its own: no
    // finite scale puts it there, so both stay as they are.
    if (f < g) {
        if (f == 0) return false;
        const double moved = a + (v - a) / f;
        if (!std::isfinite(moved)) return false;
        high_end = right.Log ? std::pow(10.0, moved) : moved;
    } else {
        if (f == 1) return false;
        const double moved = b - (b - v) / (1 - f);
        if (!std::isfinite(moved)) return false;
        low_end = right.Log ? std::pow(10.0, moved) : moved;
    }
    return true;
}

CrossingPlace CrossingOf(const AxisScale& scale, double value, double aspect) {
    CrossingPlace place;
    const double f = ValueFraction(scale, value);
    place.Drawn = f >= 0 && f <= 1;
    place.Height = std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0) * aspect;
    return place;
}

}  // namespace quorin::graph
