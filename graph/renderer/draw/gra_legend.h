// The legend: one entry per shown plot (a bar group drawn "Overclipped" shows its first plot
// only), each an icon in the plot's own style and its caption. Measured before the frame is
// made, so that the frame can give it room below the data area, and placed once the frame is
// known: below the data area by its justification, or in a box of its own placement; an
// editable page may move it but not size it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "graph/renderer/device/gra_element_table.h"
#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/layout/gra_frame.h"
#include "graph/renderer/spec/gra_spec.h"
#include "graph/renderer/text/gra_text_block.h"

namespace quorin::graph {

inline constexpr double kLegendDepth = -1.2;
inline constexpr double kLegendGap = 0.01;        // around icons and captions, graph fractions
inline constexpr double kLegendRowGap = 0.015;    // between rows
inline constexpr double kLegendMarkerMost = 4.0;  // a larger plot marker is drawn at this size

// How the entries fill the legend: `Slots[r * columns + c]` is the entry shown in row r and
// column c (reversed from the last entry when asked). Widths and heights in graph fractions.
struct LegendShape {
    std::int32_t Columns = 1;
    std::int32_t Rows = 0;
    std::vector<double> ColumnWidths;
    std::vector<std::size_t> Slots;
    double Width = 0;
    double Height = 0;
};

// The number of columns: 1 for a single entry; the asked count while the switch is on (at
// least 1, at most one a entry); else 2 when two columns of the widest pair of neighbouring
// captions fit across the data area (`area_width`), else 1.
std::int32_t LegendColumns(std::span<const double> caption_widths, bool switch_on,
                           std::int32_t asked, double area_width, double icon_width);

LegendShape ShapeLegend(std::span<const double> caption_widths, double first_height,
                        std::int32_t columns, bool reverse, double icon_width);

struct LegendEntry {
    GraSegment Segment{kNoKey};
    bool LineIcon = false;
    bool Marker = false;
    bool Broken = false;
    GraTextBlock Caption;
};

struct GraLegend {
    GraSegment Segment{kNoKey};
    GraSegment Box{kNoKey};
    std::vector<LegendEntry> Entries;
    double IconWidth = 0;  // graph fractions across
    double FirstHeight = 0;
    LegendShape Shape;
    bool OwnPlacement = false;
    bool Shown() const { return Segment.key() != kNoKey && !Entries.empty(); }
};

// The measuring pass: `across` and `down` are the graph fractions of a measuring unit across
// and down, `area_width` the data area's width in graph fractions. A legend that is switched
// off or has no entries leaves no segment. False when a caption could not be measured on a
// page that can measure.
bool LayoutLegend(const GraSegment& graph, const GraSpec& spec, bool measurable, double across,
                  double down, double area_width, GraLegend& legend);

// The placing pass: `top` is the legend's top in data-area units when the frame holds it below
// the data area; `unit` a measuring unit in data-area units.
bool PlaceLegend(GraLegend& legend, const GraSpec& spec, const GraphFrame& frame, double top,
                 double unit, PageElementTable* elements);

}  // namespace quorin::graph
