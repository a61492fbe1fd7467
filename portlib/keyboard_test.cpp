// Key presses typed into a pseudo-terminal and read back as key codes.
#include "portlib/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        quorin::portlib::KeyboardUseDescriptor(slave_);
        keyStart();
    }
    void TearDown() override {
        keyStop();
        quorin::portlib::KeyboardUseDescriptor(STDIN_FILENO);
        close(slave_);
        close(master_);
    }
    void Type(const std::string& keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // "c:x" for a character, "k:n" for a key code.
    std::string Get() {
        std::uint8_t is_character = 9;
        char character = 0;
        std::uint8_t code = 0;
        keyGet(&is_character, &character, &code);
        return is_character ? "c:" + std::string(1, character) : "k:" + std::to_string(code);
    }

    int master_ = -1;
    int slave_ = -1;
};

TEST_F(Keyboard, KeysBecomeCharactersOrCodes) {
    struct key_case {
        const char* typed;
        std::string got;
    };
    const key_case cases[] = {
        {"a", "c:a"},
        {" ", "c: "},
        {"\x01", std::string("c:") + '\0'},
        {"\x7f", "k:49"},
        {"\r", "k:50"},
        {"\t", "k:97"},
        {"\x1b[Z", "k:98"},
        {"\x1b"
         "a",
         "k:108"},
        {"\x1b"
         "5",
         "k:92"},
        {"\x1bOP", "k:1"},
        {"\x1b[24~", "k:12"},
        {"\x1b[1;2P", "k:13"},
        {"\x1b[15;5~", "k:29"},
        {"\x1b[1;3S", "k:40"},
        {"\x1b[A", "k:65"},
        {"\x1b[1;5D", "k:63"},
        {"\x1b[6~", "k:58"},
        {"\x1b[3~", "k:68"},
        {"\x1b[99~", "k:255"},
        {"\x80", "k:99"},
    };
    for (const key_case& c : cases) {
        Type(c.typed);
        EXPECT_EQ(Get(), c.got) << c.typed + 1;
    }
    Type("\x1b");
    EXPECT_EQ(Get(), "k:99");  // a lone Escape
}

TEST_F(Keyboard, RepeatedKeysComeOneByOneAndEchoIsOff) {
    Type("xxx");
    EXPECT_EQ(Get(), "c:x");
    EXPECT_EQ(Get(), "c:x");
    EXPECT_EQ(Get(), "c:x");
    termios mode{};
    ASSERT_EQ(tcgetattr(slave_, &mode), 0);
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
    keyStop();
    ASSERT_EQ(tcgetattr(slave_, &mode), 0);
    EXPECT_NE(mode.c_lflag & ICANON, 0u);
    keyStart();
}

}  // namespace
