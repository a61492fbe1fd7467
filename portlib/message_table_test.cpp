// Message: the table's texts, the numbered fallbacks of every package and cutting to the buffer.
#include "portlib/message_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string MessageText(std::uint8_t package, std::uint32_t code, std::uint32_t size = 80) {
    std::string buffer(size + 8, '#');  // guard bytes past the end must stay untouched
    Message(package, code, buffer.data(), size);
    EXPECT_EQ(buffer.substr(size), std::string(8, '#'));
    return std::string(buffer.c_str());
}

struct MessageCase {
    std::uint8_t package;
    std::uint32_t code;
    std::uint32_t size;
    const char* text;
};

TEST(MessageTest, TextsAndNumberedFallbacks) {
    const MessageCase cases[] = {
        {1, 0, 80, "No error."},
        {1, 2, 80, "Program interrupt terminated named pipe operation."},
        {1, 7, 80, "Named pipe network subsystem is currently unreachable."},
        {1, 18, 80, "Unread data on named pipe had to be discarded."},
        {1, 19, 80, "Named pipe error, code    19."},
        {1, 99, 80, "Named pipe error, code    99."},
        {2, 6, 80, "End of file."},
        {2, 8, 80, "File error, code     8."},
        {3, 6, 80, "I/O error reading text from named pipe."},
        {3, 7, 80, "Text input error, code     7."},
        {4, 3, 80, "RPC send/receive kind mismatch."},
        {4, 6, 80, "RPC error, code     6."},
        {5, 7, 80, "Semaphore set not found or name invalid."},
        {5, 1, 80, "IPC error, code     1."},  // code 1 has no IPC text
        {5, 8, 80, "IPC error, code     8."},
        {0, 0, 80, "Error, code     0."},  // package 0 never has a text
        {0, 5, 80, "Error, code     5."},
        {9, 3, 80, "Error from package #    9, code     3."},
        {255, 123456, 80, "Error from package #  255, code 123456."},
        {1, 4294967295u, 80, "Named pipe error, code 4294967295."},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.package) + "/" + std::to_string(c.code));
        EXPECT_EQ(MessageText(c.package, c.code, c.size), c.text);
    }
}

TEST(MessageTest, LongestTextFitsFiftyFiveBytes) {
    EXPECT_EQ(MessageText(1, 7, 55), "Named pipe network subsystem is currently unreachable.");
}

TEST(MessageTest, PiecesAreCutToTheRoomLeft) {
    const MessageCase cases[] = {
        {1, 99, 27, "Named pipe error, code    "},    // three blanks, no digits, no full stop
        {1, 99, 29, "Named pipe error, code    99"},  // no room for the full stop
        {1, 99, 30, "Named pipe error, code    99."},
        {1, 7, 20, "Named pipe network "},  // a table text is cut rather than overrun
        {9, 3, 10, "Error fro"},
        {1, 0, 1, ""},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(MessageText(c.package, c.code, c.size), c.text);
    }
}

TEST(MessageTest, ZeroSizeWritesNothing) {
    char buffer[4] = {'a', 'b', 'c', 'd'};
    Message(1, 0, buffer, 0);
    EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
}

}  // namespace
