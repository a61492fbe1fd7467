// Dates, frequencies and calendars.
#include "kernel/dates.h"

namespace quorin {

dates_unit_type Dates;

void InitDates() {
    Dates = dates_unit_type{};
}

}  // namespace quorin
