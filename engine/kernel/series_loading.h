// Loading the series of a command: every series and matrix target of the target memory is
// brought into the series pool, each series over the periods its lags and leads need,
// reusing pool copies that are still valid and reading the others from their banks; the
// command's period range and frequency follow. The pool itself is series_pool.h's; the
// stored bodies are read through banks/object_bodies.h.
#pragma once

#include <cstdint>

namespace quorin {

inline constexpr std::uint8_t IntersectionRange = 0;  // periods where all series have data
inline constexpr std::uint8_t UnionRange = 1;         // periods where any series has data

// Loads every series and matrix target and gives the command's period range at the session
// frequency (mode 0: the intersection of the series' ranges, any other: their union), cut
// to PERIOD. An empty range is NODATA. Sets CommandFrequency and MixedFrequency.
void LoadCommandSeries(std::int32_t& first, std::int32_t& last, std::uint8_t mode);
// Loads the matrix targets of the target memory (LoadCommandSeries ends with it).
void LoadListedSeries();

}  // namespace quorin
