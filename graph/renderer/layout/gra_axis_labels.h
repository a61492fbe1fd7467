// The tick labels of the axes before they are measured: the texts of a value axis's labels
// with the fraction of the axis each stands at (its own list of values, or every label step
// of the computed ticks from the first label index), the texts and periods of a time axis's
// labels (its own texts, its date picture or the default format), and where a label row's
// labels stand along and across the axis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/renderer/calendar/gra_calendar.h"
#include "graph/renderer/layout/gra_time_axis.h"
#include "graph/renderer/scale/gra_scale.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

enum class LabelOverlap : std::int32_t { Stagger = 0, Remove = 1, Off = 2 };

// What a label part asks of a value axis's labels.
struct ValueLabelSettings {
    bool Shown = true;
    bool OwnList = false;  // the custom list is switched on
    std::vector<double> OwnValues;
    std::int32_t Decimals = -1;  // given when not negative
    std::int32_t Width = -1;     // given when not negative: also the longest label shown
    bool RightJustified = false;
    std::int32_t FirstLabel = 1;
    std::int32_t Step = 1;
    std::string Prefix;
    std::string Suffix;
    bool AffixLastOnly = false;
    LabelOverlap Overlap = LabelOverlap::Off;
};

// The label part's settings; the custom list holds one value a line (lines that hold no
// number are passed over). Without a custom list, labels stand at the tick part's own values
// when `tick` stands there.
ValueLabelSettings ValueLabelSettingsOf(const AxisLabelPart& part,
                                        const AxisTickPart* tick = nullptr);

struct AxisLabel {
    std::string Text;
    double Fraction = 0;  // along the axis, 0 at its start
};

// The labels of an axis with that scale: one per own value in list order, or one per
// computed tick from the first label index (from 1, the axis start) every label step. A label
// longer than a given width is emptied but keeps its place.
std::vector<AxisLabel> MakeValueLabels(const AxisScale& scale, const ValueLabelSettings& settings);

// The labels of a time axis: each text with the period it belongs to, in order.
struct PeriodLabels {
    GraFrequency Frequency;  // of the label periods
    std::vector<GraPeriod> Periods;
    std::vector<std::string> Texts;
};

// The texts come from the part's own texts (one a line), else from its date picture with
// `label_frequency`, else from the default format for the axis's span and the data's
// frequency; periods from the label period holding the axis's first date, the first label
// index on, every label step.
PeriodLabels MakePeriodLabels(const AxisLabelPart& part, const TimeAxis& axis,
                              const GraFrequency& label_frequency,
                              const GraFrequency& data_frequency);

// The fraction of a time axis at which each label stands (paired with the texts while they
// last and the label is on the axis): the start of its period, or, with `between` (labels
// centred between the ticks), halfway to the next period's start.
std::vector<double> PeriodLabelFractions(const TimeAxis& axis, const PeriodLabels& labels,
                                         bool between);

// How far each label of a row is lifted above the row: with "Stagger" every second label by
// the second label's height and the gap, so that the first, third, ... form the lower line.
std::vector<double> StaggerLifts(std::size_t count, LabelOverlap overlap, double second_height,
                                 double gap);

}  // namespace quorin::graph
