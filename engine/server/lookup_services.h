// The lookup and description services of the request loop.
#pragma once

#include <cstdint>

#include "portlib/request_codes.h"
#include "portlib/rpc_stream.h"

namespace quorin {

// Serves EnumItem, EnumBank, EnumList, Index, Assign, Label, Model, Frequency, Period, Bank,
// Options and Stamp; false for a code that is not its own.
bool RunLookupService(std::uint8_t code, RpcHandle* channel);

}  // namespace quorin
