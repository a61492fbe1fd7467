/*
 * Works out which values the left and right y axes must cover. Each drawn group of a known kind
 * picks its axis, its shown plots with satisfied data are copied out over a span of periods, and
 * the group then widens that axis's range. The span is found per plot, since it depends on the
 * plot's own frequency.
 */
#include "graph/renderer/draw/gra_y_ranges.h"

#include <vector>

namespace quorin::graph {

// First and Last are both inclusive; the result stays invalid if the frequency, either position or
// either end period is invalid.
PeriodRange PlotPeriods(const GraData& data, const GraFrequency& frequency, bool bars) {
    PeriodRange r;
    if (!frequency.valid || !data.StartPosition.valid || !data.EndPosition.valid) return r;
    const GraPeriod first = GraPeriod::OfPeriod(frequency, data.StartPosition, -2);
    const GraPeriod last = GraPeriod::OfPeriod(frequency, data.EndPosition, bars ? 1 : 2);
    if (!first.valid || !last.valid) return r;
    r.Valid = true;
    r.First = static_cast<std::int32_t>(first.Number());
    r.Last = static_cast<std::int32_t>(last.Number());
    return r;
}

// Kinds pair with groups by index, and groups beyond the shorter list are ignored. An axis is
// marked used before its plots are checked, so it can be used yet have no data.
YDataRanges GatherYDataRanges(const GraSpec& spec, const GraData& data,
                              std::span<const GroupKind> kinds, bool left_log, bool right_log) {
    YDataRanges out;
    const auto& groups = spec.DataArea.Groups;
    for (std::size_t i = 0; i < groups.size() && i < kinds.size(); ++i) {
        const GroupSpec& group = *groups[i];
        if (!kinds[i].Known || !group.IsDrawn()) continue;
        const bool left = group.LeftY != 0;
        (left ? out.LeftUsed : out.RightUsed) = true;
        // Each plot's values over the graph's range, period by period from the range's start.
        std::vector<std::vector<double>> values;
        for (const auto& plot : group.Plots) {
            if (!plot->Shown.First.Shown()) continue;
            const GraRequirement* r = data.Find(plot->Expression.View());
            if (!r || !r->Satisfied()) continue;
            const GraFrequency f = GraFrequency::FromCode(r->Series.frequencyCode);
            const PeriodRange range = PlotPeriods(data, f, !kinds[i].Lines);
            if (!range.Valid || range.Last < range.First) continue;
            // Inclusive ends need the extra one: periods 10 to 14 give 5 values. The check above
            // keeps a negative count from becoming a huge size.
            std::vector<double> v(static_cast<std::size_t>(range.Last - range.First + 1));
            r->Series.CopyRange(range.First, static_cast<std::int32_t>(v.size()), v.data());
            values.push_back(std::move(v));
        }
        RangeGroup range_group;
        range_group.Stacked = kinds[i].Stacked;
        for (const auto& v : values)
            range_group.Plots.emplace_back(v);
        WidenDataRange(left ? out.Left : out.Right, std::span<const RangeGroup>(&range_group, 1),
                       left ? left_log : right_log);
    }
    return out;
}

}  // namespace quorin::graph
