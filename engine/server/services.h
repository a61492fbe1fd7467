// The request services that the request loop hands a request to: lookups and descriptions,
// data, and files and system requests. The loop owns the channel; a service reads its request
// items, checks the end of the message, runs, and writes its reply.
#pragma once

#include <cstdint>

#include "portlib/request_codes.h"
#include "portlib/rpc_stream.h"

namespace quorin {

// Serves the request whose code byte (a RequestCode) was read from the channel; the loop
// serves Disconn, Execute, Share, Config and SignalSetup itself. False when the engine has no
// service for the code: the loop then resets the channel, as for an unknown code. True once the
// service took the request, even when the exchange failed (the loop sees the channel status and
// resets or closes the client).
bool RunClientService(std::uint8_t code, RpcHandle* channel);

// The three groups; each answers false for a code that is not its own.
// Lookups and descriptions: EnumItem, EnumBank, EnumList, Index, Assign, Label, Model,
// Frequency, Period, Bank, Options, Stamp.
bool RunLookupService(std::uint8_t code, RpcHandle* channel);
// Data: Export, Matrix, Compute, Header, PutSeries, EqnHeader, GetBatch, QueryFreqPeriod,
// SetFreqPeriod.
bool RunDataService(std::uint8_t code, RpcHandle* channel);
// Files and system: Download, Upload, SystemID, FileCheck, FileErase, FileOpen, FileClose,
// FileRead, FileWrite.
bool RunFileService(std::uint8_t code, RpcHandle* channel);
// Closes the binary files that the client of this channel opened and left open.
void CloseClientFiles(RpcChannel* client);

}  // namespace quorin
