// Memory of the session wrapper: the session result blocks (owned here, lent to the caller as
// an address and a handle) and the scratch room for the reals of one data call.
// Internal to libzolt32s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "client/wq_session.h"

namespace quorin::client {

inline constexpr std::size_t ResultBlockSize = 64001;
// Reals one data call may receive.
inline constexpr std::int32_t ValueCapacity = 8000;

// Makes a zero-filled block and fills both words; false (words cleared) when memory is short.
bool MakeResultBlock(ResultBlock& block);
// Frees a live block; both words are cleared whatever they held.
void ReleaseResultBlock(ResultBlock& block);
// The bytes of the block when both words name a live block, else null.
char* LiveResultBlock(const ResultBlock* block);
// Room for ValueCapacity reals, null when memory is short.
std::unique_ptr<double[]> MakeValueBlock();

// Test seam: while set, every allocation of this unit fails as if memory were short.
void FailBlockAllocations(bool fail);

}  // namespace quorin::client
