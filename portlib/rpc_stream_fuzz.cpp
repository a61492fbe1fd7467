// Fuzzes the RPC stream's reader: arbitrary bytes arrive as the peer's side of the wire, and a
// fuzzed sequence of reads, flushes, resets and queries runs over them. With the first byte's
// top bit set, the channel itself comes from a fuzzed 304-byte record, as one handed to a child
// process would. The peer stops writing once the bytes are in, so every read ends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "portlib/named_pipes.h"
#include "portlib/rpc_stream.h"

namespace {

void RunCall(RpcHandle* h, std::uint8_t op) {
    std::uint8_t status = 0;
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::int32_t l = 0;
    float f = 0;
    double d = 0;
    switch (op & 0x0f) {
        case 0:
            RpcRBoolean(h, &b);
            break;
        case 1:
            RpcRByte(h, &b);
            break;
        case 2:
            RpcRChar(h, &b);
            break;
        case 3:
            RpcRWord(h, &w);
            break;
        case 4:
            RpcRLInt(h, &l);
            break;
        case 5:
            RpcRSReal(h, &f);
            break;
        case 6:
            RpcRLReal(h, &d);
            break;
        case 7: {
            std::vector<char> text(static_cast<std::size_t>(op >> 4) * 37u);
            RpcRStr(h, text.data(), static_cast<std::uint32_t>(text.size()));
            break;
        }
        case 8:
            RpcRFlush(h, &status);
            break;
        case 9:
            RpcReset(h, &status);
            break;
        case 10: {
            RpcQueryInfo info;
            RpcQuery(h, &info, &status);
            break;
        }
        case 11:
            RpcSByte(h, op);
            RpcSStr(h, "abc", 3);
            break;
        case 12:
            RpcSFlush(h, &status);
            break;
        case 13: {
            // The record of any state the calls reach must load back as the same channel.
            std::uint8_t record[quorin::rpc::ChannelRecordSize];
            quorin::rpc::SaveChannelRecord(**h, record);
            bool noMemory = false;
            quorin::rpc::ChannelPtr copy = quorin::rpc::LoadChannelRecord(record, &noMemory);
            if (copy == nullptr && !noMemory) __builtin_trap();
            break;
        }
        default:
            RpcSLReal(h, 1.0);
            RpcSBoolean(h, 1);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        std::uint8_t status;
        NmpStartup(&status);
        return true;
    }();
    (void)started;
    if (size < 2) return 0;
    const bool fromRecord = (data[0] & 0x80) != 0;
    const std::uint8_t role = data[0] & 1;
    const std::size_t calls = data[1];
    data += 2;
    size -= 2;
    std::uint8_t record[quorin::rpc::ChannelRecordSize] = {};
    if (fromRecord) {
        if (size < sizeof record) return 0;
        std::memcpy(record, data, sizeof record);
        data += sizeof record;
        size -= sizeof record;
    }
    const std::size_t opCount = calls < size ? calls : size;
    const std::uint8_t* ops = data;
    data += opCount;
    size -= opCount;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    if (size > 0 && ::send(ends[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
        ::close(ends[0]);
        ::close(ends[1]);
        return 0;
    }
    // The reader meets the end of the bytes; what the channel writes still has somewhere to go.
    ::shutdown(ends[1], SHUT_WR);

    RpcHandle channel[2] = {nullptr, nullptr};
    std::uint8_t status = 0;
    if (fromRecord) {
        bool noMemory = false;
        quorin::rpc::ChannelPtr loaded = quorin::rpc::LoadChannelRecord(record, &noMemory);
        if (loaded == nullptr) {
            ::close(ends[0]);
            ::close(ends[1]);
            return 0;
        }
        // The socket a record names is taken over from the hand-over, never from the record.
        std::uint8_t withSocket[quorin::rpc::ChannelRecordSize];
        quorin::rpc::SaveChannelRecord(*loaded, withSocket);
        const auto fd = static_cast<std::uint32_t>(ends[0]);
        for (int i = 0; i < 4; ++i)
            withSocket[12 + i] = static_cast<std::uint8_t>(fd >> (8 * i));
        loaded = quorin::rpc::LoadChannelRecord(withSocket, &noMemory);
        if (loaded == nullptr) __builtin_trap();
        channel[0] = channel[1] = loaded.release();
    } else {
        RpcOpen(static_cast<NmpSocket>(ends[0]), role, 0, 0, 0, channel, &status);
        if (status != 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return 0;
        }
        // A client starts by sending; turn it round so that it reads too.
        if (role != 0) RpcSFlush(channel, &status);
    }
    for (std::size_t i = 0; i < opCount; ++i)
        RunCall(channel, ops[i]);
    RpcClose(channel, &status);
    ::close(ends[1]);
    return 0;
}
