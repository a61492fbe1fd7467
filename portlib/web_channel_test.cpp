#include "portlib/web_channel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Bytes that show a lost, doubled or misplaced run.
std::string pattern(std::size_t size) {
    std::string bytes(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(' ' + (i * 7 + i / 95) % 95);
    return bytes;
}

struct Taken {
    std::string bytes;
    std::vector<std::int32_t> counts;
};

// The engine's side: buffers of `room` bytes until the one marked last.
Taken takeReply(WebChannel& channel, std::int32_t room) {
    Taken taken;
    std::vector<char> buffer(static_cast<std::size_t>(room));
    for (;;) {
        std::int32_t count = -1;
        const bool last = channel.transfer(WebChannel::Reply, buffer.data(), room, &count);
        taken.bytes.append(buffer.data(), static_cast<std::size_t>(count));
        taken.counts.push_back(count);
        if (last) return taken;
    }
}

TEST(WebChannel, ReplyArrivesWholeInFullBuffers) {
    struct Case {
        std::size_t size;
        std::int32_t room;
        std::size_t piece;  // the writer's runs; 1 writes byte by byte
    };
    const Case cases[] = {
        {0, 16, 1},
        {1, 16, 1},
        {1750 * 3, 1750, 1},             // ends exactly at a buffer's end
        {1750 * 3 + 1, 1750, 10},        // one byte over
        {(3u << 20) + 5, 1750, 10},      // more than the queue holds at once
        {(3u << 20) + 5, 100000, 4096},  // buffers larger than a run
        {200001, 7, 33},
        {(1u << 20) + 3, 1750, 300000},  // runs longer than the queue takes at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes in buffers of " << c.room);
        WebChannel channel;
        WebWorker worker(channel);
        const std::string reply = pattern(c.size);
        channel.open(WebChannel::Reply);
        worker.post(WebWorker::WriteReply, [&] {
            for (std::size_t at = 0; at < reply.size(); at += c.piece) {
                if (c.piece == 1)
                    channel.sink().put(reply[at]);
                else
                    channel.sink().write(std::string_view(reply).substr(at, c.piece));
            }
            channel.flush();
        });
        const Taken taken = takeReply(channel, c.room);
        EXPECT_EQ(taken.bytes, reply);
        // Every buffer but the last is full, and the last is empty only for an empty reply.
        for (std::size_t i = 0; i + 1 < taken.counts.size(); ++i)
            ASSERT_EQ(taken.counts[i], c.room) << "buffer " << i;
        EXPECT_EQ(taken.counts.back() == 0, c.size == 0);
    }
}

TEST(WebChannel, AClosedReplyEndsItsWriterAndLeavesNothingBehind) {
    WebChannel channel;
    WebWorker worker(channel);
    const std::string big = pattern(5u << 20);
    channel.open(WebChannel::Reply);
    worker.post(WebWorker::WriteReply, [&] {
        for (std::size_t at = 0; at < big.size(); at += 1000)
            channel.sink().write(std::string_view(big).substr(at, 1000));
        channel.flush();
    });
    char buffer[64];
    std::int32_t count = 0;
    EXPECT_FALSE(channel.transfer(WebChannel::Reply, buffer, sizeof buffer, &count));
    EXPECT_EQ(std::string(buffer, sizeof buffer), big.substr(0, sizeof buffer));
    // The writer waits for room while the queue is full: closing must end it.
    channel.close(WebChannel::Reply);
    channel.waitIdle();
    EXPECT_FALSE(channel.busy());

    // The next reply starts clean, whether the last one was closed or merely left unread.
    for (bool readToEnd : {false, true}) {
        SCOPED_TRACE(readToEnd);
        channel.open(WebChannel::Reply);
        worker.post(WebWorker::WriteReply, [&] {
            channel.sink().write("next reply");
            channel.flush();
        });
        if (readToEnd) {
            EXPECT_EQ(takeReply(channel, 4).bytes, "next reply");
        } else {
            channel.waitIdle();
        }
    }
}

}  // namespace
