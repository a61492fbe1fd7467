#include "graph/renderer/layout/gra_grids.h"

namespace quorin::graph {
namespace {

// No axis is wide enough to tell more grid lines apart than this.
constexpr std::int32_t kMostGridLines = 100000;

// The day position of a period's first day on the axis's calendar.
std::int64_t DayOf(const TimeAxis& axis, const GraPeriod& p) {
    return GraPeriod::OfDate(axis.Calendar, p.StartDate(), -1).Number();
}

}  // namespace

GridMarks ValueGridMarks(std::span<const double> positions, bool own_list, bool bands,
                         std::int32_t phase) {
    GridMarks out;
    double prev = 1.0;
    bool skip = true;
    std::int32_t counter = 0;
    std::size_t from = 0;
    if (!own_list) {
        from = 1;  // the axis start carries no grid line
    } else {
        std::size_t k = 0;
        while (k < positions.size() && !(positions[k] >= 0 && positions[k] <= 1))
            ++k;
        if (k == positions.size()) return out;
        if (positions[k] != 0) {
            skip = false;
            counter = 1;
            prev = 0;
        }
    }
    for (std::size_t k = from; k < positions.size(); ++k) {
        const double p = positions[k];
        if (!(p >= 0 && p <= 1)) continue;
        out.Lines.push_back(p);
        if (bands && !skip && counter == phase) out.Bands.push_back({prev, p});
        prev = p;
        skip = false;
        counter = 1 - counter;
    }
    if (own_list && bands && prev < 1 && counter == phase) out.Bands.push_back({prev, 1});
    return out;
}

GridMarks TimeGridMarks(const TimeAxis& axis, const GraFrequency& frequency, bool bands,
                        std::int32_t phase) {
    GridMarks out;
    if (!frequency.valid || axis.DayCount <= 0) return out;
    GraPeriod p = GraPeriod::OfDate(frequency, axis.FirstDate, -2);
    GraPeriod last = GraPeriod::OfDate(frequency, axis.LastDate, 2);
    if (!p.valid || !last.valid) return out;
    if (frequency.kindIndex == 8) last = last.Plus(1);
    // The period holding the first date starts on it or before it: its line would stand on the
    // border or outside the data area.
    if (DayOf(axis, p) <= axis.FirstDay) p = p.Plus(1);
    std::vector<GraPeriod> periods;
    for (std::int32_t k = 0; k < kMostGridLines && p.valid && p.NotAfter(last); ++k) {
        periods.push_back(p);
        const GraPeriod next = p.Plus(1);
        if (!next.valid || !p.Before(next)) break;
        p = next;
    }
    bool flag = phase != 0;
    double prev = 0.004;
    for (std::size_t k = 0; k < periods.size(); ++k) {
        const double x =
            static_cast<double>(DayOf(axis, periods[k]) - axis.FirstDay) / axis.DayCount;
        out.Lines.push_back(x);
        if (bands) {
            if (flag) {
                out.Bands.push_back({prev, x});
                flag = false;
            } else {
                if (k + 1 == periods.size() && DayOf(axis, periods[k]) != axis.LastDay)
                    out.Bands.push_back({x, 0.998});
                flag = true;
            }
        }
        prev = x;
    }
    return out;
}

GridDepths GridDepthsOf(bool further, bool layer_positive) {
    if (further) return {layer_positive ? -0.8 : 0.4, 0.6};
    return {layer_positive ? -1.0 : 0.3, 0.5};
}

}  // namespace quorin::graph
