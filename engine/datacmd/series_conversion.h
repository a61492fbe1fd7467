// Bringing the series a command loaded to the session frequency, and the range check that
// follows. Works on the series pool in place.
#pragma once

#include <cstdint>

namespace quorin {

// Converts every series of the target memory held in the pool at another frequency than the
// session's and qualifying (need_access: referenced by the command; need_read: read only),
// then checks the range: last < first is NODATA, a qualifying series that could not be
// converted is MIXFREQ. A series that does not qualify (a written target) is left as it is.
void CheckTargetPeriods(std::int32_t& first, std::int32_t& last, bool union_flag, bool need_access,
                        bool need_read);

}  // namespace quorin
