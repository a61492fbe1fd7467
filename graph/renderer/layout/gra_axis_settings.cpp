/*
 * Turns one axis level into the plain settings that the scale, the tick drawing and the time ticks
 * read. Inheritable settings go through Effective(), so callers need not know which level set
 * them. Switches become bools and enum codes are range-checked. The functions share no state and
 * can be called in any order.
 */
#include "graph/renderer/layout/gra_axis_settings.h"

#include <algorithm>

namespace quorin::graph {

ScaleSettings ScaleSettingsOf(const AxisLevel& level, bool is_y) {
    ScaleSettings s;
    const std::int32_t kind = level.Scale.Effective();
    // The range check comes before the cast, so a stored 7 becomes Linear instead of an enum value
    // without a name.
    s.Kind = kind >= 0 && kind <= 2 ? static_cast<ScaleKind>(kind) : ScaleKind::Linear;
    s.Reverse = level.Reverse.Effective() != 0;
    s.LowExplicit = level.LowExplicit.Effective() != 0;
    s.HighExplicit = level.HighExplicit.Effective() != 0;
    s.Low = level.Low.Effective();
    s.High = level.High.Effective();
    s.IsY = is_y;
    const AxisTickPart& tick = level.Tick;
    s.FixedCount = tick.FixedCountSwitch.Effective() != 0 && tick.OwnValues.Effective() == 0;
    // Copied whether or not FixedCount is set, so it has meaning only together with that flag.
    s.FixedTickCount = tick.FixedTickCount.Effective();
    return s;
}

TickSettings TickSettingsOf(const AxisLevel& level) {
    const AxisTickPart& tick = level.Tick;
    TickSettings t;
    t.Drawn = tick.Shown.First.Shown();
    t.Major = tick.Major.Effective() != 0;
    t.Minor = tick.Minor.Effective() != 0;
    t.AtStart = tick.LowEnd.Effective() != 0;
    t.MajorSize = tick.MajorLength.Effective();
    t.MinorSize = tick.MinorLength.Effective();
    // A stored -2 is passed on as 0.
    t.MinorCount = std::max(0, tick.MinorCount.Effective());
    const std::int32_t placement = tick.Placement.Effective();
    t.Placement = placement >= 0 && placement <= 2 ? static_cast<TickPlacement>(placement)
                                                   : TickPlacement::Inside;
    t.Customised = tick.OwnValues.Effective() != 0;
    // The list is copied only when it applies; otherwise CustomValues keeps its default.
    if (t.Customised) t.CustomValues = tick.OwnTickValues;
    return t;
}

TimeTickSettings TimeTickSettingsOf(const AxisLevel& level) {
    TimeTickSettings t;
    t.MajorFrequency = level.Tick.MajorFrequency;
    t.MinorFrequency = level.Tick.MinorFrequency;
    t.FirstLabel = level.Label.FirstLabel.Effective();
    t.Step = level.Label.Step.Effective();
    t.EveryPeriod = level.Tick.Setting3.Effective() != 0;
    t.LabelsShown = level.Label.Shown.First.Shown();
    return t;
}

}  // namespace quorin::graph
