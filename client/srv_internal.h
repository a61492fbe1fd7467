// What the client stub's files share: the call pattern's pieces (taking the handle, the
// cancellable wait, the common failure path) and the typed reads bounded by the caller's
// buffers. Not exported to client programs.
#pragma once

#include <cstdint>
#include <string>

#include "client/srvlink.h"
#include "portlib/request_codes.h"

namespace quorin::srvlink {

using quorin::BatchRequest;
using quorin::CodeByte;
using quorin::RequestCode;

inline constexpr int PhaseSend = 1;
inline constexpr int PhaseReceive = 2;
inline constexpr SrvResultCode ResultBusy = 16;

// True when the handle exists and was free; it is then marked busy.
bool TakeHandle(SrvHandle** handle);

// The channel's status: 0 while every item so far travelled.
std::uint8_t ChannelStatus(RpcHandle* channel);

// 0 stays 0; a socket failure (5) becomes 16 + the transport's last code; any other status is
// returned as it is.
SrvResultCode TranslateStatus(RpcHandle* channel, std::uint8_t status);

// Waits until the reply can be read. False when the wait failed; *code is then the
// transport's code of the failure.
bool SrvWaitReply(SrvHandle* handle, std::uint8_t* code);

// The common failure path of a call: a cancelled call sends one more interrupt byte and
// aborts the channel, any other failure resets it so that both sides meet again. Clears busy
// and gives the routine's result. code is the transport's code when the caller knows it (a
// failed wait), else 0xFF to ask the channel.
SrvResultCode SrvFailCall(SrvHandle* handle, std::uint8_t status, int phase,
                          std::uint8_t code = 0xFF);

// Ends a call: flushes what was sent (phase 1 on failure), waits and runs read, then checks
// the end of the message (phase 2 on a failure of the wait, the reads or the end).
template <typename Read>
SrvResultCode Exchange(SrvHandle* handle, Read read);

// A counted text; a null text travels as the empty one.
void SendText(RpcHandle* channel, const char* text);
// A counted text into buffer (size bytes, terminated); characters beyond size - 1 are read
// and dropped, so that a peer that sends more cannot overrun the caller's buffer.
void ReceiveText(RpcHandle* channel, char* buffer, std::uint32_t size);
// n reals, of which the first capacity go to values and the rest are dropped.
void ReceiveReals(RpcHandle* channel, double* values, std::int64_t capacity, std::int64_t n);

// The local start by port: the engine is started with the port of a listening endpoint as its
// argument and connects to it. Used where no connected pair can be handed to a new process.
SrvResultCode StartByPort(const char* program, SrvHandle** handle);

// Sets up the interrupt channel of a new session to host ("" for this machine).
SrvResultCode SetUpSignals(SrvHandle* handle, const char* host);

template <typename Read>
SrvResultCode Exchange(SrvHandle* handle, Read read) {
    std::uint8_t status = RpcOk;
    RpcSFlush(handle->channel, &status);
    if (status != RpcOk) return SrvFailCall(handle, status, PhaseSend);
    std::uint8_t code = 0;
    if (!SrvWaitReply(handle, &code))
        return SrvFailCall(handle, RpcSocketError, PhaseReceive, code);
    read();
    status = ChannelStatus(handle->channel);
    if (status == RpcOk) RpcRFlush(handle->channel, &status);
    if (status != RpcOk) return SrvFailCall(handle, status, PhaseReceive);
    handle->busy = 0;
    return 0;
}

}  // namespace quorin::srvlink
