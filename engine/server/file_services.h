// The file and system services of the request loop, and the binary files clients open.
#pragma once

#include <cstdint>

#include "portlib/request_codes.h"
#include "portlib/rpc_stream.h"

namespace quorin {

// Serves Download, Upload, SystemID, FileCheck, FileErase, FileOpen, FileClose, FileRead and
// FileWrite; false for a code that is not its own.
bool RunFileService(std::uint8_t code, RpcHandle* channel);
// Closes the binary files that the client of this channel opened and left open.
void CloseClientFiles(RpcChannel* client);

}  // namespace quorin
