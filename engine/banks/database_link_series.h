// Series of database banks: their stored range and texts, their values read into the pool or
// a caller's span, and a series handed down written under the write modes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorin {

struct series_write;
struct target_node;
struct write_modes_type;

// Frequency and stored range of a series, with its label and source on request.
void ReadExternalSeriesHeader(const target_node& target, std::string* label, std::string* source,
                              std::int32_t& first, std::int32_t& last, std::int32_t& frequency);
// The stored values of first..last into the target's pool series, as far as it holds them.
void ReadExternalSeriesValues(const target_node& target, std::int32_t first, std::int32_t last);
// The stored values of first and the periods after it, as many as values holds (NA where
// nothing is stored).
void ReadExternalObservations(const target_node& target, std::int32_t first,
                              std::span<double> values);
// What a series write did: the stored range, as the database holds it afterwards.
struct database_series_write {
    bool written = false;
    bool created = false;
    bool refused = false;  // refused under the write modes (reported by key)
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t missing = 0;
};
// Stores the series handed down under the write modes (put_series for database banks).
// With read_back the stored header is found again, so the target holds it and the outcome's
// range is the stored one; without, the target forgets the object (one round trip fewer) and
// the range is the one written.
database_series_write WriteExternalSeries(target_node& target, const series_write& series,
                                          const write_modes_type& modes);

}  // namespace quorin
