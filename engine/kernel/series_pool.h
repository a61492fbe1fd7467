// The series pool: series held in memory for the commands that use them.
#pragma once

#include <cstdint>

namespace quorin {

struct series_pool_type {
    std::uint32_t use_stamp = 0;
    std::int32_t slots_in_use = 0;
    std::int32_t version_names = 0;
};
extern series_pool_type SeriesPool;

void InitSeriesPool();
// Drops the pool series the current command does not use.
void FreeUnusedSeries();
void EmptySeriesPool();
void AdvanceSeriesStamp();

}  // namespace quorin
