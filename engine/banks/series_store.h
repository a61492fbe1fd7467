// Storing the series a command holds in the series pool. The pool is a cache above the banks:
// this unit hands the values of a command's pool series down to put_series as parameters and
// brings the pool copy in step with what was stored. It prints nothing; how a series is stored
// is object_bodies.h's, and a command whose values are not in the pool calls put_series itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "banks/object_bodies.h"

namespace quorin {

struct target_node;
struct write_modes_type;

// Stores the target's pool series over first..last under the write modes, in the series'
// bank (the primary bank when it has none); see series_write for protect_bank and read_back.
// A missing source or label keeps the stored one of an existing series and is written empty
// for a new one. On failure the pool series is dropped (its key blanked, its stamp 0) unless
// one of the three checks on the pool slot refused it; a series not read back is dropped with
// every pool copy of it in that bank. Nothing is printed: the caller shows the result
// (ShowPutSeries).
put_series_result StorePoolSeries(target_node& target, std::int32_t first, std::int32_t last,
                                  std::optional<std::string_view> source,
                                  std::optional<std::string_view> label,
                                  const write_modes_type& modes, bool protect_bank,
                                  bool read_back = true);

}  // namespace quorin
