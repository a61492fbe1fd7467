#include "graph/renderer/draw/gra_bar_group.h"

#include <cmath>
#include <optional>

#include "graph/renderer/draw/gra_plot_segments.h"

namespace quorin::graph {
namespace {

// The bar of point i of plot j, or nothing when it is not drawn.
std::optional<BarRect> BarOf(const PlotPoints& plot, std::size_t i, std::int32_t j,
                             const BarGroupStyle& style, const BarBase& base, float aspect) {
    const GraPoint& p = plot.Points[i];
    if (p.y == kGraPointMissing) return std::nullopt;
    const double fraction = aspect > 0 ? p.y / aspect : 0;
    const bool below = style.Reverse ? fraction > 1 : fraction < 0;
    const bool above = style.Reverse ? fraction < 0 : fraction > 1;
    const double left = BarLeft(p.x, style.Widths, style.FirstSlot, style.Placement, style.Kind, j);
    return ClipBar(left, style.Widths.BarWidth, base, p.y, aspect, below, above);
}

double DepthOf(const BarGroupStyle& style, const BarRect& bar, std::int32_t j, float aspect) {
    const bool up = bar.End >= bar.Base;
    const double room = up ? aspect - bar.Base : bar.Base;
    return BarDepth(style.Kind, std::fabs(bar.End - bar.Base), room, j, style.PlotsInList);
}

}  // namespace

bool DrawBarGroup(std::span<const GraSegment> segments, std::span<const PlotPoints> plots,
                  const BarGroupStyle& style, const BarBase& base, float aspect) {
    if (segments.size() < plots.size()) return false;
    bool ok = true;
    if (style.Kind == BarKind::Overclipped) {
        if (plots.empty()) return true;
        const PlotPoints& first = plots[0];
        std::vector<std::optional<BarRect>> kept(first.Points.size());
        for (std::size_t i = 0; i < first.Points.size(); ++i)
            kept[i] = BarOf(first, i, 0, style, base, aspect);
        for (std::size_t j = 1; j < plots.size(); ++j) {
            for (std::size_t i = 0; i < plots[j].Points.size() && i < kept.size(); ++i) {
                if (!kept[i]) continue;
                const auto later = BarOf(plots[j], i, 0, style, base, aspect);
                if (later && !CutOverclippedBar(*kept[i], later->End)) kept[i].reset();
            }
        }
        for (const auto& bar : kept)
            if (bar) ok = InsertBar(segments[0], *bar, DepthOf(style, *bar, 0, aspect)) && ok;
        return ok;
    }
    for (std::size_t j = 0; j < plots.size(); ++j) {
        const auto plot_index = static_cast<std::int32_t>(j);
        for (std::size_t i = 0; i < plots[j].Points.size(); ++i) {
            const auto bar = BarOf(plots[j], i, plot_index, style, base, aspect);
            if (bar)
                ok = InsertBar(segments[j], *bar, DepthOf(style, *bar, plot_index, aspect)) && ok;
        }
    }
    return ok;
}

}  // namespace quorin::graph
