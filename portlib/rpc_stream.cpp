// The RPC stream: the channel record, the run encoder and decoder, packets, flushes, reset,
// abort and the hand-over of a channel to a child process. Full packets are gathered and sent
// in few calls, and reads take what the socket holds while a message is known to go on. Socket
// calls go through the named-pipe family; nothing here talks to the system directly.
#include "portlib/rpc_stream.h"

#include "portlib/named_pipes.h"
#include "portlib/pipes.h"
#include "portlib/timing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

constexpr std::uint8_t Escape = 0x1B;
constexpr std::uint8_t FullHeader = '#';
constexpr std::uint8_t FinalHeader = '$';
constexpr std::uint8_t ResetHeader = '\'';
constexpr std::uint8_t ErrorHeader = '!';
constexpr std::uint32_t PacketPayload = 256;
constexpr std::uint32_t MaxRunCount = 255;
constexpr std::uint32_t MaxBooleanGroup = 8;
constexpr std::uint8_t DirectionReceive = 0;
constexpr std::uint8_t DirectionSend = 1;

constexpr std::array<std::uint32_t, 8> ValueSize = {0, 1, 1, 2, 4, 4, 8, 1};

// A full packet on the wire: its header and payload.
constexpr std::uint32_t FullPacketBytes = 1 + PacketPayload;
// Full packets after the first of a message wait in the send queue and go out together with the
// final packet, or in chunks of this many when the message is longer.
constexpr std::uint32_t MaxChunkPackets = 256;
// Room for the largest chunk and a final packet behind it, so that a flush sends both at once.
constexpr std::uint32_t SendQueueBytes = MaxChunkPackets * FullPacketBytes + 2 + 255;
// What one socket read may take ahead while a message is known to go on.
constexpr std::uint32_t ReadAheadBytes = 64 * 1024;

// Socket calls of the channel, each giving the NmpStatus of the call.
namespace link {

std::uint8_t Read(NmpSocket socket, std::uint8_t* buffer, std::uint32_t length,
                  std::uint32_t* count) {
    std::int32_t got = 0;
    std::uint8_t status = 0;
    NmpRead(socket, buffer, static_cast<std::int32_t>(length), &got, &status);
    *count = got > 0 ? static_cast<std::uint32_t>(got) : 0;
    return status;
}

std::uint8_t Write(NmpSocket socket, const std::uint8_t* data, std::uint32_t length) {
    std::uint8_t status = 0;
    NmpWrite(socket, data, static_cast<std::int32_t>(length), &status);
    return status;
}

std::uint8_t Close(NmpSocket socket) {
    std::uint8_t status = 0;
    NmpClose(socket, &status);
    return status;
}

// Status 0 when the socket can be read within the time, 15 when nothing came.
std::uint8_t SelectWithin(NmpSocket socket, std::int32_t milliseconds) {
    const NmpSocket list[2] = {socket, NMP_NO_SOCKET};
    std::uint16_t index = 0;
    std::uint8_t status = 0;
    NmpSelect(list, milliseconds, &index, &status);
    return status;
}

std::uint8_t SelectNow(NmpSocket socket) {
    return SelectWithin(socket, 0);
}

std::uint8_t SigClear(NmpSocket socket) {
    std::uint8_t status = 0;
    NmpSigClear(socket, 0, &status);
    return status;
}

std::uint8_t Private(NmpSocket socket, std::uint32_t value) {
    std::uint8_t status = 0;
    NmpPrivate(socket, value, &status);
    return status;
}

}  // namespace link

}  // namespace

// One end of a stream. The fields mirror the record that travels to a child process; the
// packet area covers the record's bytes 17 to 274.
struct RpcChannel {
    std::uint8_t role = 0;
    std::uint8_t direction = DirectionReceive;
    std::uint8_t status = RpcOk;
    std::uint8_t byteOrder = 0;
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    NmpSocket socket = NMP_NO_SOCKET;
    std::uint8_t socketStatus = 0;
    // [0] header of the packet in hand; [1] send: "$" or "#" once a full packet went out,
    // receive: the length byte of a final packet or the first payload byte of a full one.
    std::array<std::uint8_t, 258> packet{};
    std::uint32_t readPosition = 0;
    std::uint32_t count = 0;  // send: 1 + payload bytes buffered; receive: bytes received
    std::uint32_t expected = 0;
    std::uint8_t runKind = RpcKindNone;
    std::uint32_t runCount = 0;
    std::uint64_t runValue = 0;
    // The time a message that this end receives may take from its first read to its end
    // (0: none), and when the message being read must be complete. Not part of the record.
    std::int32_t messageLimit = 0;
    bool deadlineSet = false;
    std::chrono::steady_clock::time_point deadline{};
    // Full packets written but not yet sent, and how many they are; bytes read from the socket
    // beyond the packet in hand, between aheadStart and aheadEnd. Both areas come on first
    // use; without memory the stream sends and reads packet by packet. Neither is part of the
    // record.
    std::unique_ptr<std::uint8_t[]> sendQueue;
    std::uint32_t queued = 0;
    std::uint32_t queuedPackets = 0;
    std::unique_ptr<std::uint8_t[]> readAhead;
    std::uint32_t aheadStart = 0;
    std::uint32_t aheadEnd = 0;
    bool noBuffers = false;

    bool Client() const { return role != 0; }

    void FreshSend() {
        deadlineSet = false;
        direction = DirectionSend;
        count = 1;
        runKind = RpcKindNone;
        runCount = 0;
        packet[1] = FinalHeader;
    }

    void FreshReceive() {
        deadlineSet = false;
        direction = DirectionReceive;
        readPosition = 0;
        count = 0;
        expected = 0;
        packet[0] = FullHeader;
        runKind = RpcKindNone;
        runCount = 0;
    }

    void FreshMode() { Client() ? FreshSend() : FreshReceive(); }

    // Where the payload of the received packet starts in the packet area, and how much fits.
    std::uint32_t ReceiveBase() const { return packet[0] == FinalHeader ? 2 : 1; }
    std::uint32_t ReceiveCapacity() const { return packet[0] == FinalHeader ? 255 : 256; }

    std::uint32_t Ahead() const { return aheadEnd - aheadStart; }

    // Makes both buffer areas ready; false when there is no memory for them.
    bool Buffers() {
        if (sendQueue != nullptr && readAhead != nullptr) return true;
        if (noBuffers) return false;
        sendQueue.reset(new (std::nothrow) std::uint8_t[SendQueueBytes]);
        readAhead.reset(new (std::nothrow) std::uint8_t[ReadAheadBytes]);
        noBuffers = sendQueue == nullptr || readAhead == nullptr;
        return !noBuffers;
    }
};

namespace {

// ---- socket calls that keep the last socket status ----

// Under a message limit a peer that stops in the middle of a message, or sends one without
// end, is cut off when the time is up: the read fails with status 15.
bool WithinMessageLimit(RpcChannel& ch) {
    if (ch.messageLimit <= 0) return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    if (!ch.deadlineSet) {
        ch.deadlineSet = true;
        ch.deadline = now + std::chrono::milliseconds(ch.messageLimit);
    }
    // Bytes already read ahead have arrived in time whenever they are taken.
    if (ch.Ahead() > 0) return true;
    std::uint8_t ready = NMP_TIMED_OUT;
    if (now < ch.deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(ch.deadline - now).count() + 1;
        ready = link::SelectWithin(ch.socket, static_cast<std::int32_t>(left));
    }
    if (ready != NMP_TIMED_OUT) return true;
    ch.socketStatus = NMP_TIMED_OUT;
    return false;
}

// Reads at most length bytes, taking bytes read ahead first. Only when the caller knows that
// the peer's message goes on past these length bytes (ahead) may the socket read take more:
// a read never reaches past the message in hand into bytes that are not yet this end's turn.
bool SocketRead(RpcChannel& ch, std::uint8_t* buffer, std::uint32_t length, std::uint32_t* count,
                bool ahead = false) {
    *count = 0;
    if (!WithinMessageLimit(ch)) return false;
    if (ch.Ahead() == 0 && ahead && length < ReadAheadBytes && ch.Buffers()) {
        std::uint32_t got = 0;
        ch.socketStatus = link::Read(ch.socket, ch.readAhead.get(), ReadAheadBytes, &got);
        if (ch.socketStatus != 0 || got == 0) return false;
        ch.aheadStart = 0;
        ch.aheadEnd = got;
    }
    if (ch.Ahead() > 0) {
        *count = std::min(length, ch.Ahead());
        std::memcpy(buffer, ch.readAhead.get() + ch.aheadStart, *count);
        ch.aheadStart += *count;
        ch.socketStatus = 0;
        return true;
    }
    ch.socketStatus = link::Read(ch.socket, buffer, length, count);
    return ch.socketStatus == 0 && *count > 0;
}

bool SocketWrite(RpcChannel& ch, const std::uint8_t* data, std::uint32_t length) {
    ch.socketStatus = link::Write(ch.socket, data, length);
    return ch.socketStatus == 0;
}

// ---- writing ----

// Sends the full packets waiting in the queue; a failure freezes the writer as a failed packet
// always has. Everything that leaves the message (a flush, reset, abort, hand-over or close)
// sends them first, so the peer sees the same bytes as if each had gone out when it filled.
bool SendQueued(RpcChannel& ch) {
    if (ch.queued == 0) return true;
    const std::uint32_t length = ch.queued;
    ch.queued = 0;
    ch.queuedPackets = 0;
    if (SocketWrite(ch, ch.sendQueue.get(), length)) return true;
    ch.status = RpcSocketError;
    return false;
}

// The packet area holds a full packet. The first of a message goes out at once, so the peer
// can start on it and a reset knows it went out; the rest wait in the queue for a chunk.
void EmitFullPacket(RpcChannel& ch) {
    const bool first = ch.packet[1] != FullHeader;
    ch.packet[1] = FullHeader;
    ch.count = 1;
    if (first || !ch.Buffers()) {
        if (!SocketWrite(ch, &ch.packet[1], FullPacketBytes)) ch.status = RpcSocketError;
        return;
    }
    std::memcpy(ch.sendQueue.get() + ch.queued, &ch.packet[1], FullPacketBytes);
    ch.queued += FullPacketBytes;
    if (++ch.queuedPackets < MaxChunkPackets) return;
    SendQueued(ch);
}

void ProducePayloadByte(RpcChannel& ch, std::uint8_t byte) {
    if (ch.status != RpcOk) return;
    // A wrong-mode call may leave the count anywhere; keep every store inside the area.
    if (ch.count < 1 || ch.count > PacketPayload) ch.count = 1;
    ch.packet[1 + ch.count] = byte;
    ++ch.count;
    if (ch.count <= PacketPayload) return;
    EmitFullPacket(ch);
}

// The same as producing the bytes one by one.
void ProducePayload(RpcChannel& ch, const std::uint8_t* bytes, std::uint32_t length) {
    if (ch.status == RpcOk && ch.count >= 1 && ch.count + length <= PacketPayload) {
        std::memcpy(&ch.packet[1 + ch.count], bytes, length);
        ch.count += length;
        return;
    }
    while (length > 0 && ch.status == RpcOk) {
        if (ch.count < 1 || ch.count > PacketPayload) ch.count = 1;
        const std::uint32_t take = std::min(length, PacketPayload + 1 - ch.count);
        std::memcpy(&ch.packet[1 + ch.count], bytes, take);
        ch.count += take;
        bytes += take;
        length -= take;
        if (ch.count > PacketPayload) EmitFullPacket(ch);
    }
}

void WriteRun(RpcChannel& ch) {
    if (ch.runKind == RpcKindNone || ch.runCount == 0) {
        ch.runKind = RpcKindNone;
        ch.runCount = 0;
        return;
    }
    const std::uint32_t size = ValueSize[ch.runKind];
    // The value's bytes, most significant first.
    std::array<std::uint8_t, 8> bytes{};
    const std::uint64_t wire = __builtin_bswap64(ch.runValue << (8 * (8 - size)));
    std::memcpy(bytes.data(), &wire, sizeof wire);
    std::array<std::uint8_t, 10> out{};
    std::uint32_t length = 0;
    std::uint32_t first = 0;
    if (ch.runCount >= 2) {
        out[length++] = Escape;
        out[length++] = static_cast<std::uint8_t>(ch.runCount);
    } else if (bytes[0] == Escape) {
        out[length++] = Escape;
        out[length++] = 0;
        first = 1;
    }
    for (std::uint32_t i = first; i < size; ++i)
        out[length++] = bytes[i];
    ProducePayload(ch, out.data(), length);
    ch.runKind = RpcKindNone;
    ch.runCount = 0;
}

bool SameValue(std::uint8_t kind, std::uint64_t a, std::uint64_t b) {
    if (kind == RpcKindSReal) {
        float x, y;
        auto ax = static_cast<std::uint32_t>(a), by = static_cast<std::uint32_t>(b);
        std::memcpy(&x, &ax, sizeof x);
        std::memcpy(&y, &by, sizeof y);
        return x == y;
    }
    if (kind == RpcKindLReal) {
        double x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    }
    return a == b;
}

void WriteItem(RpcChannel& ch, std::uint8_t kind, std::uint64_t value) {
    if (kind == RpcKindBoolean) {
        if (ch.runKind == RpcKindBoolean && ch.runCount < MaxBooleanGroup) {
            ch.runValue |= value << ch.runCount;
            ++ch.runCount;
            return;
        }
    } else if (ch.runKind == kind && ch.runCount < MaxRunCount &&
               SameValue(kind, ch.runValue, value)) {
        ++ch.runCount;
        return;
    }
    WriteRun(ch);
    ch.runKind = kind;
    ch.runValue = value;
    ch.runCount = 1;
}

// The first position from at on whose character equals its follower or is the escape byte, or
// the last position. Whole blocks are tested without a branch per character.
std::uint32_t PlainStretchEnd(const std::uint8_t* text, std::uint32_t at, std::uint32_t length) {
    constexpr std::uint32_t Block = 32;
    std::uint32_t end = at;
    while (end + Block < length) {
        const std::uint8_t* block = text + end;
        std::uint8_t stop = 0;
        for (std::uint32_t i = 0; i < Block; ++i)
            stop |= static_cast<std::uint8_t>((block[i] == block[i + 1]) | (block[i] == Escape));
        if (stop != 0) break;
        end += Block;
    }
    while (end + 1 < length && text[end] != text[end + 1] && text[end] != Escape)
        ++end;
    return end;
}

// Characters one by one as items, with a short way for the common stretch: while the pending
// run is one plain character that the next does not continue, it becomes one payload byte,
// and so does every next character that differs from its follower and is not the escape byte.
void WriteCharacters(RpcChannel& ch, const std::uint8_t* text, std::uint32_t length) {
    std::uint32_t at = 0;
    while (at < length) {
        if (ch.status == RpcOk && ch.runKind == RpcKindChar && ch.runCount == 1 &&
            ch.runValue != Escape && ch.runValue != text[at]) {
            const std::uint32_t end = PlainStretchEnd(text, at, length);
            ProducePayloadByte(ch, static_cast<std::uint8_t>(ch.runValue));
            ProducePayload(ch, text + at, end - at);
            ch.runValue = text[end];
            at = end + 1;
            continue;
        }
        WriteItem(ch, RpcKindChar, text[at]);
        ++at;
    }
}

// ---- reading ----

// Reads the packet header (and the length byte of a final packet); false when the stream ended
// or failed, with the status set.
bool ReadHeader(RpcChannel& ch) {
    const bool fresh = ch.packet[0] == FullHeader && ch.expected == 0;
    std::uint8_t header = 0;
    std::uint32_t got = 0;
    // After a full packet the message goes on; the first header of a message may be all the
    // peer sends (an error or reset mark), so it is read alone.
    bool ok = SocketRead(ch, &header, 1, &got, !fresh);
    if (!ok && !ch.Client() && fresh && ch.socketStatus == 1) ok = SocketRead(ch, &header, 1, &got);
    if (!ok) {
        ch.status = RpcSocketError;
        return false;
    }
    switch (header) {
        case ErrorHeader:
            ch.status = RpcPeerError;
            return false;
        case ResetHeader:
            ch.status = RpcResetRequested;
            return false;
        case FullHeader:
            ch.packet[0] = FullHeader;
            ch.expected = PacketPayload;
            break;
        case FinalHeader: {
            ch.packet[0] = FinalHeader;
            ch.readPosition = 0;
            ch.count = 0;
            ch.expected = 0;
            if (!SocketRead(ch, &ch.packet[1], 1, &got)) {
                ch.status = RpcSocketError;
                return false;
            }
            ch.expected = ch.packet[1];
            if (ch.expected == 0) {
                ch.status = RpcEndOfData;
                return false;
            }
            break;
        }
        default:
            ch.status = RpcSocketError;
            return false;
    }
    ch.readPosition = 0;
    ch.count = 0;
    return true;
}

std::uint8_t ReadPayloadByte(RpcChannel& ch) {
    for (;;) {
        const std::uint32_t base = ch.ReceiveBase();
        const std::uint32_t capacity = ch.ReceiveCapacity();
        if (ch.expected > capacity) ch.expected = capacity;
        if (ch.count > ch.expected) ch.count = ch.expected;
        if (ch.readPosition < ch.count) return ch.packet[base + ch.readPosition++];
        // A frozen stream makes no socket call and keeps its place, so that a later reset
        // drains from where the peer's bytes really stand.
        if (ch.status != RpcOk) return 0;
        if (ch.count < ch.expected) {
            std::uint32_t got = 0;
            // The payload of a full packet is followed by at least one more header.
            if (!SocketRead(ch, &ch.packet[base + ch.count], ch.expected - ch.count, &got,
                            ch.packet[0] == FullHeader)) {
                ch.status = RpcSocketError;
                return 0;
            }
            ch.count += got;
            continue;
        }
        if (ch.packet[0] == FinalHeader) {
            ch.status = RpcEndOfData;
            return 0;
        }
        if (!ReadHeader(ch)) return 0;
    }
}

// How many of the next bytes of the packet in hand (at most limit) come before an escape byte.
std::uint32_t PlainBytesInHand(const RpcChannel& ch, std::uint32_t limit) {
    if (ch.expected > ch.ReceiveCapacity() || ch.count > ch.expected ||
        ch.readPosition >= ch.count) {
        return 0;
    }
    const std::uint8_t* from = &ch.packet[ch.ReceiveBase() + ch.readPosition];
    const std::uint32_t length = std::min(ch.count - ch.readPosition, limit);
    const void* escape = std::memchr(from, Escape, length);
    return escape == nullptr
               ? length
               : static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(escape) - from);
}

// The value of size (1, 2, 4 or 8) bytes, most significant first.
std::uint64_t BigEndian(const std::uint8_t* from, std::uint32_t size) {
    switch (size) {
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, from, sizeof v);
            return __builtin_bswap16(v);
        }
        case 4: {
            std::uint32_t v;
            std::memcpy(&v, from, sizeof v);
            return __builtin_bswap32(v);
        }
        case 8: {
            std::uint64_t v;
            std::memcpy(&v, from, sizeof v);
            return __builtin_bswap64(v);
        }
        default:
            return from[0];
    }
}

// Makes a run of the given kind pending.
void ReadRun(RpcChannel& ch, std::uint8_t kind) {
    const std::uint32_t size = ValueSize[kind];
    // A single value whose bytes are all in the packet in hand is taken from there at once.
    if (size > 0 && ch.expected <= ch.ReceiveCapacity() && ch.count <= ch.expected &&
        ch.readPosition + size <= ch.count &&
        ch.packet[ch.ReceiveBase() + ch.readPosition] != Escape) {
        const std::uint8_t* from = &ch.packet[ch.ReceiveBase() + ch.readPosition];
        ch.runValue = BigEndian(from, size);
        ch.readPosition += size;
        ch.runKind = kind;
        ch.runCount = 1;
        return;
    }
    std::uint64_t value = 0;
    std::uint32_t runCount = 1;
    std::uint32_t have = 0;
    std::uint8_t first = ReadPayloadByte(ch);
    if (first == Escape) {
        std::uint8_t n = ReadPayloadByte(ch);
        if (n == 0) {
            value = Escape;
            have = 1;
        } else {
            runCount = n;
        }
    } else {
        value = first;
        have = 1;
    }
    for (; have < size; ++have)
        value = (value << 8) | ReadPayloadByte(ch);
    ch.runKind = kind;
    ch.runCount = runCount;
    ch.runValue = value;
}

// Delivers the next item of the kind; false (status 3) when a run of another kind is pending.
bool ReadItem(RpcChannel& ch, std::uint8_t kind, std::uint64_t* value) {
    if (ch.runKind != RpcKindNone && ch.runCount > 0 && ch.runKind != kind) {
        if (ch.status == RpcOk) ch.status = RpcKindMismatch;
        return false;
    }
    if (ch.runKind != kind || ch.runCount == 0) ReadRun(ch, kind);
    if (kind == RpcKindBoolean) {
        *value = ch.runValue & 1;
        ch.runValue >>= 1;
    } else {
        *value = ch.runValue;
    }
    if (--ch.runCount == 0) ch.runKind = RpcKindNone;
    return true;
}

// ---- reset ----

void Restart(RpcChannel& ch) {
    SendQueued(ch);
    ch.status = RpcOk;
    ch.FreshMode();
}

void SendReset(RpcChannel& ch) {
    const std::uint8_t reset = ResetHeader;
    if (!SendQueued(ch) || !SocketWrite(ch, &reset, 1)) {
        ch.status = RpcSocketError;
        return;
    }
    if (ch.Client()) {
        std::uint8_t answer = 0;
        std::uint32_t got = 0;
        if (!SocketRead(ch, &answer, 1, &got)) {
            ch.status = RpcSocketError;
            return;
        }
        if (answer != ResetHeader) {
            ch.status = RpcPeerError;
            return;
        }
    }
    Restart(ch);
}

void Drain(RpcChannel& ch) {
    SendQueued(ch);
    ch.status = RpcOk;
    ch.runKind = RpcKindNone;
    ch.runCount = 0;
    // Read as a receiver whatever mode the channel was left in.
    if (ch.direction != DirectionReceive) {
        ch.direction = DirectionReceive;
        ch.readPosition = ch.count = ch.expected = 0;
        ch.packet[0] = FullHeader;
    }
    while (ch.status == RpcOk)
        ReadPayloadByte(ch);
    if (ch.status == RpcResetRequested || ch.status == RpcEndOfData) {
        ch.status = RpcOk;
        ch.Client() ? Restart(ch) : SendReset(ch);
    } else if (ch.status == RpcSocketError || ch.status == RpcPeerError) {
        if (ch.Client()) SendReset(ch);
    }
}

RpcChannel* Channel(RpcHandle* handle) {
    return handle == nullptr ? nullptr : *handle;
}

void SetStatus(std::uint8_t* status, std::uint8_t value) {
    if (status != nullptr) *status = value;
}

template <typename T>
void ReadInto(RpcHandle* handle, std::uint8_t kind, T* out) {
    RpcChannel* ch = Channel(handle);
    std::uint64_t value = 0;
    if (ch == nullptr || !ReadItem(*ch, kind, &value) || out == nullptr) return;
    if constexpr (std::is_floating_point_v<T>) {
        if constexpr (sizeof(T) == 4) {
            auto bits = static_cast<std::uint32_t>(value);
            std::memcpy(out, &bits, sizeof bits);
        } else {
            std::memcpy(out, &value, sizeof value);
        }
    } else {
        *out = static_cast<T>(value);
    }
}

// ---- record bytes ----

void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | at[i];
    return v;
}

}  // namespace

namespace quorin::rpc {

void SetMessageLimit(RpcHandle* handle, std::int32_t milliseconds) {
    if (RpcChannel* ch = Channel(handle)) {
        ch->messageLimit = std::max(milliseconds, 0);
        ch->deadlineSet = false;
    }
}

void SaveChannelRecord(const RpcChannel& ch, std::uint8_t (&record)[ChannelRecordSize]) {
    std::memset(record, 0, ChannelRecordSize);
    record[0] = ch.role;
    record[1] = ch.direction;
    record[2] = ch.status;
    record[3] = ch.byteOrder;
    Put32(record + 4, ch.value1);
    Put32(record + 8, ch.value2);
    Put32(record + 12, ch.socket);
    record[16] = ch.socketStatus;
    std::memcpy(record + 17, ch.packet.data(), ch.packet.size());
    Put32(record + 276, ch.readPosition);
    Put32(record + 280, ch.count);
    Put32(record + 284, ch.expected);
    record[288] = ch.runKind;
    Put32(record + 292, ch.runCount);
    Put32(record + 296, static_cast<std::uint32_t>(ch.runValue));
    Put32(record + 300, static_cast<std::uint32_t>(ch.runValue >> 32));
}

void ChannelDeleter::operator()(RpcChannel* channel) const {
    delete channel;
}

ChannelPtr LoadChannelRecord(const std::uint8_t (&record)[ChannelRecordSize], bool* noMemory) {
    *noMemory = false;
    RpcChannel loaded;
    loaded.role = record[0];
    loaded.direction = record[1];
    loaded.status = record[2];
    loaded.byteOrder = record[3];
    loaded.value1 = Get32(record + 4);
    loaded.value2 = Get32(record + 8);
    loaded.socket = Get32(record + 12);
    loaded.socketStatus = record[16];
    std::memcpy(loaded.packet.data(), record + 17, loaded.packet.size());
    loaded.readPosition = Get32(record + 276);
    loaded.count = Get32(record + 280);
    loaded.expected = Get32(record + 284);
    loaded.runKind = record[288];
    loaded.runCount = Get32(record + 292);
    loaded.runValue = Get32(record + 296) | (std::uint64_t{Get32(record + 300)} << 32);

    // Every position must lie inside the packet area; the stream clamps the rest as it goes.
    bool sound = loaded.byteOrder == 0 && loaded.direction <= DirectionSend &&
                 loaded.count <= PacketPayload && loaded.readPosition <= PacketPayload &&
                 loaded.expected <= PacketPayload && loaded.runKind <= RpcKindChar &&
                 loaded.runCount <= MaxRunCount;
    if (loaded.direction == DirectionReceive) {
        sound = sound && (loaded.packet[0] == FullHeader || loaded.packet[0] == FinalHeader);
    }
    if (!sound) return nullptr;
    ChannelPtr ch(new (std::nothrow) RpcChannel);
    if (ch == nullptr) {
        *noMemory = true;
        return nullptr;
    }
    *ch = std::move(loaded);
    return ch;
}

}  // namespace quorin::rpc

extern "C" {

void RpcOpen(NmpSocket socket, std::uint8_t role, std::uint32_t value1, std::uint32_t value2,
             std::uint32_t, RpcHandle* pair, std::uint8_t* status) {
    RpcChannel* ch = new (std::nothrow) RpcChannel;
    if (pair != nullptr) pair[0] = pair[1] = ch;
    if (ch == nullptr) {
        SetStatus(status, RpcNoMemory);
        return;
    }
    ch->role = role;
    ch->value1 = value1;
    ch->value2 = value2;
    ch->socket = socket;
    ch->FreshMode();
    SetStatus(status, RpcOk);
}

void RpcQuery(RpcHandle* handle, RpcQueryInfo* info, std::uint8_t* status) {
    RpcChannel* ch = Channel(handle);
    if (ch == nullptr) {
        SetStatus(status, RpcSocketError);
        return;
    }
    // A status asked for mid-message covers the packets that have filled so far.
    SendQueued(*ch);
    if (info != nullptr) {
        info->role = ch->role;
        info->direction = ch->direction;
        info->byteOrder = ch->byteOrder;
        info->status = ch->status;
        info->socket = ch->socket;
        info->socketStatus = ch->socketStatus;
    }
    SetStatus(status, ch->status);
}

void RpcReset(RpcHandle* handle, std::uint8_t* status) {
    RpcChannel* ch = Channel(handle);
    if (ch == nullptr) {
        SetStatus(status, RpcSocketError);
        return;
    }
    // A packet that fails only now fails before the reset, as it would have when it filled.
    if (ch->status == RpcOk) SendQueued(*ch);
    const bool sending = ch->direction != DirectionReceive;
    switch (ch->status) {
        case RpcOk:
            if (!sending) {
                Drain(*ch);
            } else if (!ch->Client() || ch->packet[1] == FullHeader) {
                SendReset(*ch);
            } else {
                Restart(*ch);
            }
            break;
        case RpcResetRequested:
        case RpcEndOfData:
            ch->Client() ? Restart(*ch) : SendReset(*ch);
            break;
        case RpcKindMismatch:
        case RpcMoreData:
        case RpcPeerError:
            Drain(*ch);
            break;
        case RpcSocketError:
            if (ch->socketStatus == 16) {
                Restart(*ch);
            } else if (ch->Client()) {
                SendReset(*ch);
            } else {
                Drain(*ch);
            }
            break;
        default:
            break;
    }
    SetStatus(status, ch->status);
}

void RpcAbort(RpcHandle* handle, std::uint8_t* status) {
    SetStatus(status, RpcOk);
    RpcChannel* ch = Channel(handle);
    if (ch == nullptr) return;
    Restart(*ch);
    link::SigClear(ch->socket);
    if (!ch->Client()) return;
    // Whatever was read ahead is discarded with the rest of what the line brings.
    ch->aheadStart = ch->aheadEnd = 0;
    tmgSleep(2000);
    for (;;) {
        std::uint8_t ready = link::SelectNow(ch->socket);
        if (ready == 0) {
            std::uint8_t discard = 0;
            std::uint32_t got = 0;
            ready = link::Read(ch->socket, &discard, 1, &got);
        }
        if (ready != 0 && ready != 2) break;
    }
}

void RpcClose(RpcHandle* handle, std::uint8_t* status) {
    if (handle == nullptr || handle[1] == nullptr) {
        SetStatus(status, RpcSocketError);
        return;
    }
    RpcChannel* ch = handle[1];
    SendQueued(*ch);
    const std::uint8_t closed = link::Close(ch->socket);
    delete ch;
    handle[0] = handle[1] = nullptr;
    SetStatus(status, closed == 0 ? RpcOk : RpcSocketError);
}

void RpcEndow(IpcPipe* pipe, RpcHandle* handle, std::uint8_t* status) {
    RpcChannel* ch = Channel(handle);
    if (ch == nullptr || pipe == nullptr) {
        SetStatus(status, 1);
        return;
    }
    // Only the packet in hand travels in the record: bytes read beyond it would be lost to the
    // child, so such a channel stays here. A channel is handed over between messages, where
    // nothing is ever read ahead.
    SendQueued(*ch);
    if (ch->Ahead() > 0) {
        SetStatus(status, 1);
        return;
    }
    std::uint8_t record[quorin::rpc::ChannelRecordSize];
    quorin::rpc::SaveChannelRecord(*ch, record);
    std::uint8_t piped = 1;
    IpcPipWrite(pipe, record, sizeof record, &piped);
    if (piped == 0) NmpEndow(pipe, ch->socket, &piped);
    if (piped != 0) {
        SetStatus(status, 1);
        return;
    }
    RpcClose(handle, status);
}

void RpcInherit(IpcPipe* pipe, std::uint32_t, RpcHandle* pair, std::uint8_t* status) {
    if (pair != nullptr) pair[0] = pair[1] = nullptr;
    std::uint8_t record[quorin::rpc::ChannelRecordSize];
    std::uint32_t got = 0;
    // A record split over two reads is put together rather than taken for a short one.
    while (pipe != nullptr && got < sizeof record) {
        std::uint32_t count = 0;
        std::uint8_t piped = 1;
        IpcPipRead(pipe, record + got, sizeof record - got, &count, &piped);
        if (piped != 0 || count == 0) break;
        got += count;
    }
    if (got != sizeof record || pair == nullptr) {
        SetStatus(status, 1);
        return;
    }
    bool noMemory = false;
    quorin::rpc::ChannelPtr ch = quorin::rpc::LoadChannelRecord(record, &noMemory);
    if (ch == nullptr) {
        SetStatus(status, noMemory ? RpcNoMemory : 1);
        return;
    }
    std::uint8_t piped = 1;
    NmpInherit(pipe, &ch->socket, &piped);
    if (piped != 0) {
        SetStatus(status, 1);
        return;
    }
    pair[0] = pair[1] = ch.release();
    SetStatus(status, RpcOk);
}

void RpcPrivate(RpcHandle* handle, std::uint32_t value, std::uint8_t* status) {
    RpcChannel* ch = Channel(handle);
    if (ch == nullptr) {
        SetStatus(status, RpcSocketError);
        return;
    }
    SetStatus(status, link::Private(ch->socket, value) == 0 ? RpcOk : RpcSocketError);
}

// ---- items ----

void RpcSByte(RpcHandle* handle, std::uint8_t value) {
    if (RpcChannel* ch = Channel(handle)) WriteItem(*ch, RpcKindByte, value);
}
void RpcSChar(RpcHandle* handle, std::uint8_t value) {
    if (RpcChannel* ch = Channel(handle)) WriteItem(*ch, RpcKindChar, value);
}
void RpcSBoolean(RpcHandle* handle, std::uint8_t value) {
    // Any nonzero byte is true: a stray bit must not spill into its neighbours in the group.
    if (RpcChannel* ch = Channel(handle)) WriteItem(*ch, RpcKindBoolean, value != 0 ? 1 : 0);
}
void RpcSWord(RpcHandle* handle, std::uint16_t value) {
    if (RpcChannel* ch = Channel(handle)) WriteItem(*ch, RpcKindWord, value);
}
void RpcSSInt(RpcHandle* handle, std::int16_t value) {
    RpcSWord(handle, static_cast<std::uint16_t>(value));
}
void RpcSLInt(RpcHandle* handle, std::int32_t value) {
    if (RpcChannel* ch = Channel(handle)) {
        WriteItem(*ch, RpcKindLInt, static_cast<std::uint32_t>(value));
    }
}
void RpcSSReal(RpcHandle* handle, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (RpcChannel* ch = Channel(handle)) WriteItem(*ch, RpcKindSReal, bits);
}
void RpcSLReal(RpcHandle* handle, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (RpcChannel* ch = Channel(handle)) WriteItem(*ch, RpcKindLReal, bits);
}
void RpcSStr(RpcHandle* handle, const char* characters, std::uint32_t length) {
    RpcChannel* ch = Channel(handle);
    if (ch == nullptr || characters == nullptr) return;
    WriteCharacters(*ch, reinterpret_cast<const std::uint8_t*>(characters), length);
}

void RpcSFlush(RpcHandle* handle, std::uint8_t* status) {
    RpcChannel* ch = Channel(handle);
    if (ch == nullptr) {
        SetStatus(status, RpcSocketError);
        return;
    }
    if (ch->status == RpcOk) WriteRun(*ch);
    if (ch->status != RpcOk) {
        SetStatus(status, ch->status);
        return;
    }
    if (ch->count < 1 || ch->count > PacketPayload) ch->count = 1;
    ch->packet[0] = FinalHeader;
    ch->packet[1] = static_cast<std::uint8_t>(ch->count - 1);
    bool sent = false;
    if (ch->queued > 0) {
        // The final packet goes out in one call with the packets waiting before it.
        std::memcpy(ch->sendQueue.get() + ch->queued, ch->packet.data(), ch->count + 1);
        ch->queued += ch->count + 1;
        sent = SendQueued(*ch);
    } else {
        sent = SocketWrite(*ch, ch->packet.data(), ch->count + 1);
    }
    if (sent) {
        ch->FreshReceive();
    } else {
        ch->status = RpcSocketError;
    }
    SetStatus(status, ch->status);
}

void RpcRByte(RpcHandle* handle, std::uint8_t* value) {
    ReadInto(handle, RpcKindByte, value);
}
void RpcRChar(RpcHandle* handle, std::uint8_t* value) {
    ReadInto(handle, RpcKindChar, value);
}
void RpcRBoolean(RpcHandle* handle, std::uint8_t* value) {
    ReadInto(handle, RpcKindBoolean, value);
}
void RpcRWord(RpcHandle* handle, std::uint16_t* value) {
    ReadInto(handle, RpcKindWord, value);
}
void RpcRSInt(RpcHandle* handle, std::int16_t* value) {
    ReadInto(handle, RpcKindWord, value);
}
void RpcRLInt(RpcHandle* handle, std::int32_t* value) {
    ReadInto(handle, RpcKindLInt, value);
}
void RpcRSReal(RpcHandle* handle, float* value) {
    ReadInto(handle, RpcKindSReal, value);
}
void RpcRLReal(RpcHandle* handle, double* value) {
    ReadInto(handle, RpcKindLReal, value);
}

void RpcRStr(RpcHandle* handle, char* buffer, std::uint32_t length) {
    RpcChannel* ch = Channel(handle);
    if (ch == nullptr || buffer == nullptr) return;
    std::uint32_t done = 0;
    while (done < length) {
        if (ch->runKind != RpcKindNone && ch->runCount > 0 && ch->runKind != RpcKindChar) {
            if (ch->status == RpcOk) ch->status = RpcKindMismatch;
            return;
        }
        if (ch->runKind != RpcKindChar || ch->runCount == 0) {
            // Plain bytes of the packet in hand are single characters each: taken at once.
            const std::uint32_t plain = PlainBytesInHand(*ch, length - done);
            if (plain > 0) {
                const std::uint8_t* from = &ch->packet[ch->ReceiveBase() + ch->readPosition];
                std::memcpy(buffer + done, from, plain);
                done += plain;
                ch->readPosition += plain;
                ch->runKind = RpcKindNone;
                ch->runCount = 0;
                ch->runValue = from[plain - 1];
                continue;
            }
            ReadRun(*ch, RpcKindChar);
        }
        const std::uint32_t take = std::min(ch->runCount, length - done);
        std::memset(buffer + done, static_cast<int>(ch->runValue & 0xff), take);
        done += take;
        ch->runCount -= take;
        if (ch->runCount == 0) ch->runKind = RpcKindNone;
    }
}

void RpcRFlush(RpcHandle* handle, std::uint8_t* status) {
    RpcChannel* ch = Channel(handle);
    if (ch == nullptr) {
        SetStatus(status, RpcSocketError);
        return;
    }
    if (ch->status == RpcOk) {
        if (ch->runKind != RpcKindNone && ch->runCount > 0) {
            ch->status = RpcMoreData;
        } else {
            // One byte tells the end apart from more data; a dangling escape byte is data too.
            ReadPayloadByte(*ch);
            if (ch->status == RpcEndOfData) {
                ch->status = RpcOk;
                ch->FreshSend();
            } else if (ch->status == RpcOk) {
                ch->status = RpcMoreData;
            }
        }
    }
    SetStatus(status, ch->status);
}

}  // extern "C"
