// Machine primitives: byte moves, the lead-byte test, the break flag set through the
// runtime and the sweep of temporaries killed writers left.
#include "kernel/machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

namespace quorin {
namespace {

TEST(MoveBytes, ForwardAndBackwardCopies) {
    struct Case {
        int destination;
        int source;
        std::uint16_t count;
        bool forward;
        const char* expected;
    };
    const Case cases[] = {
        {0, 4, 4, true, "4567456789"},    // forward, apart
        {2, 0, 6, true, "0101234589"},    // forward, overlapping upward
        {0, 2, 6, true, "2345676789"},    // forward, overlapping downward
        {10, 8, 4, false, "0123454567"},  // the 4 bytes before source to the 4 before destination
        {5, 5, 0, false, "0123456789"},
    };
    for (const Case& c : cases) {
        char bytes[11] = "0123456789";
        MoveBytes(bytes + c.destination, bytes + c.source, c.count, c.forward);
        EXPECT_STREQ(bytes, c.expected) << c.destination << " " << c.source;
    }
}

TEST(LeadBytes, OnlyTheChosenCodePageHasLeadBytes) {
    const int saved = LeadByteCodePage;
    LeadByteCodePage = 0;
    for (int b = 0; b < 256; ++b)
        EXPECT_FALSE(IsLeadByte(static_cast<std::uint8_t>(b))) << b;
    LeadByteCodePage = 932;
    EXPECT_TRUE(IsLeadByte(0x81));
    EXPECT_FALSE(IsLeadByte(0xA0));
    EXPECT_TRUE(IsLeadByte(0xE0));
    EXPECT_FALSE(IsLeadByte('~'));
    EXPECT_FALSE(IsLeadByteBefore(0x81, '~', '~')) << "the second half of a pair";
    EXPECT_TRUE(IsLeadByteBefore('a', '~', '~'));
    LeadByteCodePage = saved;
}

TEST(BreakFlag, InterruptSignalSetsTheFlagThroughTheRuntime) {
    BreakFlag.store(1);
    RegisterBreakHandler();
    EXPECT_EQ(BreakFlag.load(), 0) << "registering clears the flag";
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (BreakFlag.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(BreakFlag.load(), 1);
    ClearBreak();
    EXPECT_EQ(BreakFlag.load(), 0);
}

// What a killed writer leaves is swept; a temporary in use, a fresh one, a link and other
// names stay.
TEST(StaleTemporaries, OnlyOldUnheldHiddenTemporariesAreRemoved) {
    char folder_pattern[] = "/tmp/quorin-sweep-XXXXXX";
    ASSERT_NE(::mkdtemp(folder_pattern), nullptr);
    const std::string folder = std::string(folder_pattern) + "/";
    const auto make = [&](const std::string& name, bool old) {
        const std::string path = folder + name;
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("partial", file);
        std::fclose(file);
        if (old) {
            const timespec times[2] = {{std::time(nullptr) - 3600, 0},
                                       {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    };
    const auto exists = [&](const std::string& name) {
        struct stat info {};
        return ::lstat((folder + name).c_str(), &info) == 0;
    };
    make(".quorin-Abc123", true);    // left by a killed writer
    make(".quorin-Fresh1", false);   // may be another engine's, just made
    make(".quorin-toolong1", true);  // not our pattern
    make("quorin-abc123", true);
    make(".quorin-ab-123", true);
    make("target", true);
    ASSERT_EQ(::symlink((folder + "target").c_str(), (folder + ".quorin-Link12").c_str()), 0);

    // Another writer's temporary, open and so held, however old it looks.
    std::string held;
    const int held_fd = OpenHiddenBeside(folder + "DATA.CMD", held);
    ASSERT_GE(held_fd, 0);
    const std::string held_name = held.substr(folder.size());
    EXPECT_TRUE(IsHiddenTemporaryName(held_name)) << held_name;
    const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::futimens(held_fd, times), 0);
    // An unnamed file linked beside its target before its rename is held the same way.
    const int unnamed_fd = OpenUnnamedBeside(folder + "OUT.PRN", 0600);
    std::string linked_name;
    if (unnamed_fd >= 0) {
        ASSERT_EQ(::futimens(unnamed_fd, times), 0);
        linked_name = LinkUnnamedBeside(unnamed_fd, folder + "OUT.PRN").substr(folder.size());
        ASSERT_TRUE(IsHiddenTemporaryName(linked_name)) << linked_name;
    }

    SweepStaleTemporaries(folder);
    EXPECT_FALSE(exists(".quorin-Abc123"));
    for (const char* kept : {".quorin-Fresh1", ".quorin-toolong1", "quorin-abc123",
                             ".quorin-ab-123", "target", ".quorin-Link12"})
        EXPECT_TRUE(exists(kept)) << kept;
    EXPECT_TRUE(exists(held_name));
    if (unnamed_fd >= 0) {
        EXPECT_TRUE(exists(linked_name));
    }

    // Once its writer is gone, the held one is a leftover too.
    ::close(held_fd);
    if (unnamed_fd >= 0) ::close(unnamed_fd);
    SweepStaleTemporaries(folder);
    EXPECT_FALSE(exists(held_name));
    if (unnamed_fd >= 0) {
        EXPECT_FALSE(exists(linked_name));
    }
    EXPECT_TRUE(exists(".quorin-Link12"));
    EXPECT_TRUE(exists("target"));
    std::filesystem::remove_all(folder_pattern);
}

}  // namespace
}  // namespace quorin
