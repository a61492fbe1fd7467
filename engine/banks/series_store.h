// Storing the series and matrices a command holds in the series pool. The pool is a cache above
// the banks: this unit hands the values of a command's pool record down to the bank writes of
// object_bodies.h as parameters and brings the pool copy in step with what was stored. It
// prints nothing; how an object is stored is object_bodies.h's, and a command whose values are
// not in the pool calls put_series or WriteMatrixValues itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "banks/object_bodies.h"
#include "kernel/engine_types.h"

namespace quorin {

struct target_node;
struct write_modes_type;

// Stores the target's pool series over first..last under the write modes, in the series'
// bank (the primary bank when it has none); see series_write for protect_bank and read_back.
// A missing source or label keeps the stored one of an existing series and is written empty
// for a new one. On failure the pool series is dropped (its key blanked, its stamp 0) unless
// one of the three checks on the pool slot refused it; a series not read back is dropped with
// every pool copy of it in that bank. The merged values end in the pool series, not in the
// result. Nothing is printed: the caller shows the result (ShowPutSeries).
put_series_result StorePoolSeries(target_node& target, std::int32_t first, std::int32_t last,
                                  std::optional<std::string_view> source,
                                  std::optional<std::string_view> label,
                                  const write_modes_type& modes, bool protect_bank,
                                  bool read_back = true);

// Writes rows x columns values of the pool matrix in pool slot matrix_slot (row after row) as
// the target's body. With forget the target's pool copy is dropped afterwards.
void WriteMatrix(target_node& target, std::string_view label, std::int32_t rows, bool forget,
                 int matrix_slot, std::int32_t columns);
// The target's own pool matrix with its rows and columns. Returns the plain line of a refusal
// on the pool slot (the caller shows it), empty when there was none.
std::string_view WriteMatrixObject(target_node& target, std::string_view label);
// Enters a MATRIX target for bank:name.version (written without a bank: the primary bank) as
// a new object and writes the pool matrix to it.
void WriteMatrixAs(const Name16& bank, const Name16& name, const Name16& version, bool forget,
                   int matrix_slot, std::int32_t columns, std::int32_t rows,
                   std::string_view label);
// WriteMatrixAs to the primary bank under the session's MATRIX version, forgetting the pool
// copy.
void WriteWorkMatrix(const Name16& name, std::int32_t rows, std::int32_t columns, int matrix_slot);
// Expands a packed symmetric matrix (element (r, c), c <= r, at c + r(r-1)/2 counting from 1)
// into a full n x n pool matrix for the target and writes it, forgetting the pool copy.
void WriteSymmetricMatrix(target_node& target, std::string_view label, std::int32_t n,
                          std::span<const double> packed);

}  // namespace quorin
