// The series pool.
#include "kernel/series_pool.h"

namespace quorin {

series_pool_type SeriesPool;

void InitSeriesPool() {
    SeriesPool = series_pool_type{};
}
void FreeUnusedSeries() {}
void EmptySeriesPool() {
    SeriesPool.slots_in_use = 0;
    SeriesPool.version_names = 0;
}
void AdvanceSeriesStamp() {
    ++SeriesPool.use_stamp;
}

}  // namespace quorin
