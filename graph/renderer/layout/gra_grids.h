// Where the grid lines and alternate bands of an axis fall across the data area: at the major
// ticks of a value axis (computed or the axis's own list), at the period starts of a time
// axis's tick frequency, with every other stretch between them filled by the band phase. Also
// the depths of a grid's lines and bands.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graph/renderer/layout/gra_time_axis.h"

namespace quorin::graph {

struct GridBandSpan {
    double From = 0;
    double To = 0;
    friend bool operator==(const GridBandSpan&, const GridBandSpan&) = default;
};

// Positions along the axis as fractions 0 to 1.
struct GridMarks {
    std::vector<double> Lines;
    std::vector<GridBandSpan> Bands;
};

// A value axis: `positions` are its major tick fractions in order; computed ticks drop the
// first (the axis start, where the border stands), an own list fills from 0 to its first
// position when that is not 0, and to 1 after its last. Positions outside [0, 1] are passed
// over.
GridMarks ValueGridMarks(std::span<const double> positions, bool own_list, bool bands,
                         std::int32_t phase);

// A time axis: a line at the start of every period of `frequency` over the axis (not at the
// axis start itself), bands between every other pair, the last one closed at the right edge
// when the axis does not end on a period start.
GridMarks TimeGridMarks(const TimeAxis& axis, const GraFrequency& frequency, bool bands,
                        std::int32_t phase);

struct GridDepths {
    double Line = 0;
    double Band = 0;
};
// In front of the curves when the layer setting is positive, else behind them; the further
// settings move both a little.
GridDepths GridDepthsOf(bool further, bool layer_positive);

}  // namespace quorin::graph
