// What one graph needs from the engine and, once fetched, the data itself: one requirement per
// distinct series expression of the shown plots (plus the X series of an XY graph), named S0,
// S1, ... (SXB, SXT for the X series), fetched in one exchange under the graph's own frequency
// and period when it has them. Requirements that got no data give a message for the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/renderer/base/gra_string.h"
#include "graph/renderer/calendar/gra_calendar.h"

namespace quorin::graph {

class GraSpec;
class GraDataSource;

struct GraRequirement {
    GraSeriesValues Series;
    GraString Name;
    GraString Expression;
    bool Satisfied() const { return Series.count != 0; }
};

struct GraData {
    std::int32_t PeriodSource = 0;  // 1 the engine's frequency and period, 2 the graph's own
    GraFrequency Frequency;
    GraDateOrPeriod Start;
    GraDateOrPeriod End;
    GraPeriod StartPosition;
    GraPeriod EndPosition;
    std::vector<std::unique_ptr<GraRequirement>> Requirements;

    // Adds the graph's requirements; the list is never cleared.
    void Need(const GraSpec& spec);
    // Fetches every requirement over `source`; true when each got data.
    bool Satisfy(GraDataSource& source);
    bool IsSatisfied() const;
    // The message of the i-th requirement without data (from 0), cut to 79 characters; false
    // when there are fewer.
    bool SatisfyMessage(int i, std::string* message) const;
    // The requirement whose expression is exactly `expression`; null when none.
    const GraRequirement* Find(std::string_view expression) const;
};

}  // namespace quorin::graph
