// The value road of one time graph, from a specification and its fetched data to a drawn data
// area: group kinds, the Y data ranges and scales (an axis error ends it), the day calendar and
// range, the titles, the frame with the room the ticks and titles take, the camera, the data
// area's segment tree, the bar cluster, each group's lines or bars with their value notes and
// shaded areas, the shading, the crossing line, the ticks of every axis in use, and the
// locator's mapping. Axis labels, grids, the legend and frills are not drawn here.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "graph/renderer/data/gra_data.h"
#include "graph/renderer/device/gra_element_table.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/layout/gra_locator.h"
#include "graph/renderer/scale/gra_scale.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

// Where a graph is drawn: a whole page, or a frame of a page of several graphs.
struct DrawTarget {
    Key Content = kNoKey;
    // Maps x0..x1, y0..y1, z0..z1 onto the largest square centred in the target.
    std::function<bool(double, double, double, double, double, double)> SetWindow;
    // The target's size on its output, cm; empty while the page is shown nowhere.
    std::function<std::optional<std::pair<double, double>>()> Size;
};
DrawTarget PageTarget(GraPage& page);
DrawTarget FrameTarget(const GraFrame& frame);

// 0, an axis error (16 to 19) or 15 when the graph cannot be drawn; `page_width` and
// `page_height` give its proportions. With `elements` the target's earlier registrations are
// forgotten, its world-to-graph matrix is registered and the titles as elements that move.
std::int32_t RenderDataArea(const DrawTarget& target, const GraSpec& spec, const GraData& data,
                            double page_width, double page_height, GraLocator* locator,
                            PageElementTable* elements = nullptr);
std::int32_t RenderDataArea(GraPage& page, const GraSpec& spec, const GraData& data,
                            double page_width, double page_height, GraLocator* locator,
                            PageElementTable* elements = nullptr);

// The matrix from the world coordinates of `target` to its graph's fractions (x from the left,
// y from the top) when the graph fills it in proportions of `page_width` by `page_height`.
std::optional<Matrix> GraphFractionMatrix(const DrawTarget& target, double page_width,
                                          double page_height);
std::optional<Matrix> GraphFractionMatrix(GraPage& page, double page_width, double page_height);

}  // namespace quorin::graph
