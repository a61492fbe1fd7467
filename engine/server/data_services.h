// The data services of the request loop.
#pragma once

#include <cstdint>

#include "portlib/request_codes.h"
#include "portlib/rpc_stream.h"

namespace quorin {

// Serves Export, Matrix, Compute, Header, PutSeries, EqnHeader, GetBatch, QueryFreqPeriod and
// SetFreqPeriod; false for a code that is not its own.
bool RunDataService(std::uint8_t code, RpcHandle* channel);

}  // namespace quorin
