// The RPC stream: typed, half-duplex messages over one connected socket. Items are packed into
// runs, cut into packets of at most 256 payload bytes and sent big-endian; a flush ends a message
// and hands the turn to the peer. The sockets themselves belong to the named-pipe family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "portlib/named_pipes.h"
#include "portlib/pipes.h"

extern "C" {

// Status codes of a channel (package 4 of the message table).
enum RpcStatusCode : std::uint8_t {
    RpcOk = 0,
    RpcResetRequested = 1,
    RpcEndOfData = 2,
    RpcKindMismatch = 3,
    RpcMoreData = 4,
    RpcSocketError = 5,
    RpcNoMemory = 6,
    RpcPeerError = 7,
};

// Item kinds; the value sizes on the wire are 0, 1, 1, 2, 4, 4, 8, 1 bytes.
enum RpcItemKind : std::uint8_t {
    RpcKindNone = 0,
    RpcKindBoolean = 1,
    RpcKindByte = 2,
    RpcKindWord = 3,
    RpcKindLInt = 4,
    RpcKindSReal = 5,
    RpcKindLReal = 6,
    RpcKindChar = 7,
};

typedef struct RpcChannel RpcChannel;

// RpcOpen and RpcInherit fill a pair of words, both the channel; every other call takes the
// address of the first word, and RpcClose frees the channel through the second.
typedef RpcChannel* RpcHandle;

struct RpcQueryInfo {
    std::uint8_t role;
    std::uint8_t direction;
    std::uint8_t byteOrder;
    std::uint8_t status;
    NmpSocket socket;
    std::uint8_t socketStatus;
};

void RpcOpen(NmpSocket socket, std::uint8_t role, std::uint32_t value1, std::uint32_t value2,
             std::uint32_t ignored, RpcHandle* pair, std::uint8_t* status);
void RpcQuery(RpcHandle* handle, RpcQueryInfo* info, std::uint8_t* status);
void RpcReset(RpcHandle* handle, std::uint8_t* status);
void RpcAbort(RpcHandle* handle, std::uint8_t* status);
void RpcClose(RpcHandle* handle, std::uint8_t* status);
// Hands the channel to a started program through the pipe: the channel record, then the
// socket; the local end is then closed. Status 1 when the pipe fails, or when the channel has
// read bytes beyond the packet in hand, which the record cannot carry (the local end stays).
void RpcEndow(IpcPipe* pipe, RpcHandle* handle, std::uint8_t* status);
// Takes over a channel handed over by RpcEndow. Status 6 when no memory is left, 1 when the
// pipe fails or the record that came is damaged.
void RpcInherit(IpcPipe* pipe, std::uint32_t ignored, RpcHandle* pair, std::uint8_t* status);
void RpcPrivate(RpcHandle* handle, std::uint32_t value, std::uint8_t* status);

void RpcSByte(RpcHandle* handle, std::uint8_t value);
void RpcSChar(RpcHandle* handle, std::uint8_t value);
void RpcSBoolean(RpcHandle* handle, std::uint8_t value);
void RpcSWord(RpcHandle* handle, std::uint16_t value);
void RpcSSInt(RpcHandle* handle, std::int16_t value);
void RpcSLInt(RpcHandle* handle, std::int32_t value);
void RpcSSReal(RpcHandle* handle, float value);
void RpcSLReal(RpcHandle* handle, double value);
void RpcSStr(RpcHandle* handle, const char* characters, std::uint32_t length);
void RpcSFlush(RpcHandle* handle, std::uint8_t* status);

void RpcRByte(RpcHandle* handle, std::uint8_t* value);
void RpcRChar(RpcHandle* handle, std::uint8_t* value);
void RpcRBoolean(RpcHandle* handle, std::uint8_t* value);
void RpcRWord(RpcHandle* handle, std::uint16_t* value);
void RpcRSInt(RpcHandle* handle, std::int16_t* value);
void RpcRLInt(RpcHandle* handle, std::int32_t* value);
void RpcRSReal(RpcHandle* handle, float* value);
void RpcRLReal(RpcHandle* handle, double* value);
void RpcRStr(RpcHandle* handle, char* buffer, std::uint32_t length);
void RpcRFlush(RpcHandle* handle, std::uint8_t* status);

}  // extern "C"

namespace quorin::rpc {

// Bounds every message this end receives: from the first read of a message to its end at most
// milliseconds may pass (0: no bound). A read past that time fails with the channel's status 5
// and socket status 15, and so does a reset's drain of that message, so the peer can be let go.
void SetMessageLimit(RpcHandle* handle, std::int32_t milliseconds);

// The channel record as it travels to a child process: fixed layout, little-endian.
constexpr std::size_t ChannelRecordSize = 304;

// Writes the channel's state into record.
void SaveChannelRecord(const RpcChannel& channel, std::uint8_t (&record)[ChannelRecordSize]);

struct ChannelDeleter {
    void operator()(RpcChannel* channel) const;
};
using ChannelPtr = std::unique_ptr<RpcChannel, ChannelDeleter>;

// A new channel from a record, or null when the record is damaged (a count or position beyond
// the packet area, an unknown kind, direction or header) or no memory is left; *noMemory tells
// the two apart.
ChannelPtr LoadChannelRecord(const std::uint8_t (&record)[ChannelRecordSize], bool* noMemory);

}  // namespace quorin::rpc
