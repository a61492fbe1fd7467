// The serial line over a pseudo-terminal: the test holds the master side and plays the
// host; the port opens the slave through the [Ports] entry of the profile.
#include "portlib/serial_line.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "portlib/breaks.h"
#include "portlib/profile_port.h"

namespace {

namespace fs = std::filesystem;

// Plays the host on the master side of a pseudo-terminal and checks what the port, driver and
// datagram calls do on the slave side. The fixture writes the slave's path into a private profile,
// starts the port through it and stops both after each test. HostWrites queues input for the
// reader thread and HostReads collects what was typed, so a test can lay out the host's whole
// answer before it makes the call under test. SerialDatagrams adds an exchange with a short time
// limit. Tests of names and key codes need no line.
class SerialLine : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test programs that run at the same time out of each other's
        // profile.
        folder_ = fs::temp_directory_path() / ("serial_line_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        // Set before the profile entry is written, so that the entry lands in the test's folder.
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_path_ = ptsname(master_);
        // The test's own view of the line's settings (opened before the port locks it).
        slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        ASSERT_TRUE(quorin::platform::WritePrivateProfileString(
            "Ports", "COM2", slave_path_.c_str(), "WQUORIN.INI"));
        std::uint8_t ok = 0;
        asyStart("2", &ok);
        ASSERT_EQ(ok, 1);
        asySetMode(&AsyRawMode);
        asyTimeout(0);
    }
    // Runs after a failed SetUp too, so the descriptors are tested before closing, and asyStop
    // returns at once when no port was opened.
    void TearDown() override {
        ttyDrvStop();
        asyStop();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
        fs::remove_all(folder_);
    }

    // The host writes to the line.
    void HostWrites(const std::string& text) {
        // The wait that follows ends at the first byte in the ring or after about 200 times 5 ms.
        // A long text may still be arriving then, and if older bytes wait it ends at once.
        ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // The reader thread has taken them once the port says they wait.
        for (int i = 0; i < 200 && asyReady() == 0; ++i)
            tmgSleep(5);
    }
    // What reached the host within a short wait.
    std::string HostReads() {
        std::string got;
        char buffer[4096];
        pollfd p{master_, POLLIN, 0};
        // Output counts as complete after 50 ms without a new byte, so a test that expects nothing
        // takes that long.
        while (poll(&p, 1, 50) == 1) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Cuts the string to the count asyRead reports; an empty result means a time-out or a break.
    std::string Read(std::int32_t count) {
        std::string buffer(static_cast<std::size_t>(count), '\0');
        std::int32_t n = 0;
        asyRead(count, buffer.data(), &n);
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }
    // Settings belong to the terminal and not to one descriptor, so the test's own slave
    // descriptor shows what asySet did.
    termios2 LineSettings() {
        termios2 settings{};
        EXPECT_EQ(ioctl(slave_, TCGETS2, &settings), 0);
        return settings;
    }

    fs::path folder_;
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};

TEST_F(SerialLine, PortDigitNamesTheProfileEntryOrTheDefaultDevice) {
    EXPECT_EQ(quorin::portlib::SerialDevicePath('2'), slave_path_);
    EXPECT_EQ(quorin::portlib::SerialDevicePath('3'), "/dev/ttyS2");
    // Starts at 1, so the check proves that the refused start wrote 0.
    std::uint8_t ok = 1;
    asyStart("2", &ok);  // already open
    EXPECT_EQ(ok, 0);
}

TEST(SerialLinePort, MissingDeviceFailsToStart) {
    const fs::path folder =
        fs::temp_directory_path() / ("serial_missing_" + std::to_string(getpid()));
    fs::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    quorin::platform::WritePrivateProfileString("Ports", "COM4", "/nonexistent/tty", "WQUORIN.INI");
    std::uint8_t ok = 1;
    asyStart("4", &ok);
    EXPECT_EQ(ok, 0);
    // An empty settings string has no port digit and is refused before a device is looked up.
    asyStart("", &ok);
    EXPECT_EQ(ok, 0);
    fs::remove_all(folder);
}

// A program that filled no profile port reads no [Ports] entry: each digit is its default.
TEST(SerialLinePort, WithoutAProfilePortEachDigitIsItsDefaultDevice) {
    const fs::path folder =
        fs::temp_directory_path() / ("serial_no_port_" + std::to_string(getpid()));
    fs::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    quorin::platform::WritePrivateProfileString("Ports", "COM4", "/nonexistent/tty", "WQUORIN.INI");
    EXPECT_EQ(quorin::portlib::SerialDevicePath('4'), "/nonexistent/tty");
    // The earlier reader is kept and put back at the end, as the setting is shared by the whole
    // program and later tests need the profile.
    const quorin::portlib::ProfileReader before = quorin::portlib::SetProfileReader(nullptr);
    EXPECT_EQ(quorin::portlib::SerialDevicePath('4'), "/dev/ttyS3");
    // Only 1 to 9 have a default device, so a letter gives an empty path.
    EXPECT_EQ(quorin::portlib::SerialDevicePath('A'), "");
    quorin::portlib::SetProfileReader(before);
    fs::remove_all(folder);
}

TEST_F(SerialLine, LineModeReadsUpToTheTerminatorAndRawModeWhatWaits) {
    HostWrites("AB\nCD");
    asySetMode(&AsyLineFeedMode);
    asyTimeout(1000);
    // Five bytes wait, but the line feed is the third, so the read stops there. The next has no
    // terminator and returns the two left.
    EXPECT_EQ(Read(100), "AB\n");
    EXPECT_EQ(Read(100), "CD");
    EXPECT_EQ(asyReady(), 0);
    HostWrites("xyz");
    asySetMode(&AsyRawMode);
    // Raw mode takes the smaller of the request and what waits: 2 of 3, then 1 though 10 are asked
    // for.
    EXPECT_EQ(Read(2), "xy");
    EXPECT_EQ(Read(10), "z");
}

TEST_F(SerialLine, ReadTimesOutAndABreakEndsAWaitWithoutLimit) {
    asyTimeout(30);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(10), "");
    // Five milliseconds less than the limit leave room for the coarseness of the timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));

    SysSetBreak([] {});
    asyTimeout(0);
    // Without a limit only the break can end this read, so the test would hang if it went unseen.
    // The read notices it at the end of a slice, within about 100 ms.
    std::thread breaker([] {
        tmgSleep(30);
        SysRaiseBreak();
    });
    EXPECT_EQ(Read(10), "");
    breaker.join();
}

TEST_F(SerialLine, ReceiveEventIsSetWhileBytesWait) {
    EvtHandle handle = 0;
    asyEvtHandle(&handle);
    ASSERT_NE(handle, 0u);
    // The list of handles ends with a 0.
    const EvtHandle list[2] = {handle, 0};
    std::uint16_t index = 0;
    std::uint8_t status = 0;
    evtSelect(list, 0, &index, &status);
    EXPECT_EQ(status, EVT_NONE_SIGNALLED);
    HostWrites("q");
    evtSelect(list, 0, &index, &status);
    EXPECT_EQ(status, EVT_SIGNALLED);
    // Takes the only byte, so the waiting count falls to 0 and asyRead clears the event.
    EXPECT_EQ(Read(1), "q");
    evtSelect(list, 0, &index, &status);
    EXPECT_EQ(status, EVT_NONE_SIGNALLED);
}

TEST_F(SerialLine, WriteReachesTheHost) {
    std::int32_t n = 0;
    asyWrite(5, "hello", &n);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(HostReads(), "hello");
}

// A pseudo-terminal keeps eight data bits and no parity enable whatever it is told, so
// parity shows only in its odd and mark bits here, and the data bits not at all.
TEST_F(SerialLine, SetTakesListedRatesParityAndFlow) {
    // In field order: port 1, rate 256000, mark parity, 7 data bits, XON/XOFF on. Mark parity sets
    // both PARODD and CMSPAR.
    AsySettings settings{1, 256000, 2, 7, 1};
    asySet(0, &settings);
    termios2 line = LineSettings();
    EXPECT_EQ(line.c_ospeed, 256000u);
    EXPECT_EQ(line.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
    EXPECT_NE(line.c_iflag & IXON, 0u);
    EXPECT_NE(line.c_iflag & IXOFF, 0u);

    settings = {1, 9601, 7, 9, 0};  // neither the rate nor the parity code is taken
    asySet(0, &settings);
    line = LineSettings();
    EXPECT_EQ(line.c_ospeed, 256000u);
    EXPECT_EQ(line.c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD | CMSPAR));
    // Flow control is switched off by the same call whose rate and parity were refused, which
    // shows that fields are judged one by one.
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);

    settings = {1, 9600, 0, 8, 0};
    asySet(0, &settings);
    line = LineSettings();
    EXPECT_EQ(line.c_ospeed, 9600u);
    // Even parity has neither the odd nor the mark bit, so both must be gone after the mark parity
    // set before.
    EXPECT_EQ(line.c_cflag & (PARODD | CMSPAR), 0u);
}

TEST(TerminalCodes, MnemonicsAndCharacters) {
    struct mnemonic_case {
        const char* name;
        bool found;
        std::uint8_t code;
    };
    // BACKSPACE has nine letters and matches through its first eight. Break is found with code 0,
    // so found and code must be checked apart.
    for (const mnemonic_case& c : {mnemonic_case{"enter", true, 50},
                                   {"Enter", true, 50},
                                   {"ENTER", true, 50},
                                   {"BACKSPACE", true, 49},
                                   {"break", true, 0},
                                   {"tab", true, 97},
                                   {"Esc", true, 99},
                                   {"F1", false, 0},
                                   {"", false, 0}}) {
        // 255 and 2 are values the routine does not give here, so an output left unwritten would
        // show.
        std::uint8_t code = 255;
        std::uint8_t found = 2;
        ttyMneCode(c.name, &code, &found);
        EXPECT_EQ(found, c.found ? 1 : 0) << c.name;
        if (c.found) {
            EXPECT_EQ(code, c.code) << c.name;
        }
    }
    struct char_case {
        char c;
        bool found;
        std::uint8_t code;
    };
    // Character 0 must not find BREAK, whose table entry also holds 0.
    for (const char_case& c : {char_case{8, true, 49},
                               {9, true, 97},
                               {13, true, 50},
                               {27, true, 99},
                               {'A', false, 0},
                               {0, false, 0}}) {
        std::uint8_t code = 255;
        std::uint8_t found = 2;
        ttyAscCode(c.c, &code, &found);
        EXPECT_EQ(found, c.found ? 1 : 0) << int(c.c);
        if (c.found) {
            EXPECT_EQ(code, c.code) << int(c.c);
        }
    }
}

TEST(TerminalCodes, ForwardersFindNothingUntilKindZeroIsSelected) {
    std::uint8_t code = 0;
    // Starts at 1, so the first check shows that the forwarder clears it even when nothing is
    // selected.
    std::uint8_t found = 1;
    trmStart(1);
    trmMneCode("ENTER", &code, &found);
    EXPECT_EQ(found, 0);
    trmStart(0);
    trmMneCode("ENTER", &code, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(code, 50);
    trmAscCode(27, &code, &found);
    EXPECT_EQ(code, 99);
    // Another kind after 0 takes the selection back.
    trmStart(2);
    trmAscCode(27, &code, &found);
    EXPECT_EQ(found, 0);
}

TEST_F(SerialLine, PressSendsTheKeysCharacterOrNothing) {
    ttyDrvStart();
    ttyPress(1);  // F1
    ttyPress(50);
    ttyPress(97);
    ttyPress(49);
    ttyPress(99);
    // The four known keys in the order pressed: 13, 9, 8 and 27. The unknown key before them left
    // no byte.
    EXPECT_EQ(HostReads(), "\r\t\b\x1b");
    const auto start = std::chrono::steady_clock::now();
    ttyPress(0);
    // The break lasts 50 ms and 45 are asked for, to allow for timer coarseness. Only the time is
    // checked, not what reached the host.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

// Kept outside the fixture because the callback is a plain function without a context argument of
// the test's own.
std::vector<std::string> Shown;
// For kind 4 the text is a single character without a closing zero, so only that one is read. Kind
// 1 is noted with its whole text, other kinds by number alone.
void Watch(std::int32_t kind, const char* text, std::int32_t) {
    Shown.push_back(std::to_string(kind) + ":" + (kind == 4 ? std::string(1, *text) : "") +
                    (kind == 1 ? text : ""));
}

TEST_F(SerialLine, HistoryKeepsTheLast1999CharactersAndTheCursorGoesOn) {
    ttyDrvStart();
    std::string sent;
    for (int i = 0; i < 2500; ++i)
        sent.push_back(static_cast<char>('a' + i % 26));
    HostWrites(sent.substr(0, 2000));  // the ring holds 2149: the host writes in two goes
    char buffer[2500];
    std::int32_t n = 0;
    ttyCollect(2000, buffer, 1000, &n);
    ASSERT_EQ(n, 2000);
    HostWrites(sent.substr(2000));
    ttyCollect(500, buffer, 1000, &n);
    ASSERT_EQ(n, 500);
    std::int32_t cursor = 0;
    ttyRetrieve(2500, buffer, &cursor, &n);
    ASSERT_EQ(n, 1999);
    // Of 2500 characters the last 1999 remain, so the history starts at index 2500 - 1999 = 501.
    EXPECT_EQ(std::string(buffer, 1999), sent.substr(501));
    // The cursor now stands at the write position, so there is nothing to give until more text
    // arrives.
    ttyRetrieve(2500, buffer, &cursor, &n);
    EXPECT_EQ(n, 0);
    HostWrites("new");
    ttyRefresh();
    // Asks for fewer than came, so the cursor stops inside the new text and the next call goes on
    // with the last character.
    ttyRetrieve(2, buffer, &cursor, &n);
    EXPECT_EQ(std::string(buffer, 2), "ne");
    ttyRetrieve(10, buffer, &cursor, &n);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "w");
}

TEST_F(SerialLine, TypedTextIsRecordedOnlyWhenAskedAndALongTextKeepsItsEnd) {
    ttyDrvStart();
    ttyType(3, "abc");
    char buffer[2100];
    std::int32_t cursor = 0;
    std::int32_t n = 0;
    ttyRetrieve(10, buffer, &cursor, &n);
    // The text was typed before recording was asked for, so the history is still empty.
    EXPECT_EQ(n, 0);
    const std::uint8_t record = 1;
    ttyDrvSet(0, &record);
    const std::string long_text(2100, 'x');
    ttyType(static_cast<std::int32_t>(long_text.size()), long_text.c_str());
    // Back to 0, so the reading starts at the oldest character again.
    cursor = 0;
    ttyRetrieve(2100, buffer, &cursor, &n);
    EXPECT_EQ(n, 1999);
    // The history limit does not touch the line: all 3 + 2100 characters reach the host.
    EXPECT_EQ(HostReads().size(), 3u + long_text.size());
}

TEST_F(SerialLine, CollectStopsAtTheCountOrAQuietLineAndFeedsTheMonitor) {
    ttyDrvStart();
    drvMonSetCallback(Watch);
    Shown.clear();
    ttyMonitor(1);
    // The literal is split because c and d are hex digits and would otherwise be read as part of
    // the escape.
    HostWrites(
        "ab\x01"
        "cd");
    char buffer[16];
    std::int32_t n = 0;
    // Ends at the count of 2 and leaves three bytes waiting for the next call.
    ttyCollect(2, buffer, 500, &n);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    // Asks for ten and gets three; the 30 ms of silence after them end the call.
    ttyCollect(10, buffer, 30, &n);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)),
              "\x01"
              "cd");
    ttyMonitor(0);
    // Shown although the monitor has just been turned off: the bar, two single characters and the
    // end event.
    ttyMessage(2, "hi", 1, 1);
    drvMonClearCallback();
    // The control character 1 is kept but not shown.
    EXPECT_EQ(Shown, (std::vector<std::string>{"4:a", "4:b", "4:c", "4:d", "2:", "1:| ", "4:h",
                                               "4:i", "2:"}));
}

class SerialDatagrams : public SerialLine {
  protected:
    void SetUp() override {
        SerialLine::SetUp();
        ttyDrvStart();
        DtgSettings settings;
        // Short, so that tests with a silent host end soon, yet long enough for the reader thread
        // to deliver.
        settings.time_limit = 300;
        ttyDtgSet(0, &settings);
        std::uint8_t ok = 0;
        ttyDtgStart(&ok);
        ASSERT_EQ(ok, 1);
    }
    // Ends the exchange while the port is still open, then lets the base class stop the port.
    void TearDown() override {
        ttyDtgStop();
        SerialLine::TearDown();
    }
    struct sent {
        std::uint8_t success;
        std::uint8_t collide;
    };
    sent Send(bool first, bool last, const std::string& body) {
        // Neither flag can become 9, so a result that was not written is noticed.
        sent result{9, 9};
        ttySend(first, last, static_cast<std::int32_t>(body.size()), body.data(), &result.success,
                &result.collide);
        return result;
    }
    struct received {
        std::string line;
        std::uint8_t last;
        std::uint8_t success;
    };
    received Recv(std::int32_t size) {
        received result{std::string(static_cast<std::size_t>(size), '\0'), 9, 9};
        std::int32_t count = 0;
        ttyRecv(0, size, result.line.data(), &result.last, &count, &result.success);
        result.line.resize(static_cast<std::size_t>(count));
        return result;
    }
};

TEST_F(SerialDatagrams, SendWaitsForThePromptTypesTheLineAndReadsItsEcho) {
    // Laid out in advance: a line end to be skipped, the prompt, then the echo that the send reads
    // after Enter.
    HostWrites("\r\n.^body\r\n");
    const sent s = Send(true, true, "^body");
    EXPECT_EQ(s.success, 1);
    EXPECT_EQ(s.collide, 0);
    EXPECT_EQ(HostReads(), "^body\r");
}

TEST_F(SerialDatagrams, SendInPiecesTypesEachAndEndsTheLineOnce) {
    HostWrites(".~abcdef\r\n");
    EXPECT_EQ(Send(true, false, "~abc").success, 1);
    // With first off no prompt is awaited, and with last on Enter follows. The one line feed
    // queued above serves as the echo of both pieces.
    EXPECT_EQ(Send(false, true, "def").success, 1);
    EXPECT_EQ(HostReads(), "~abcdef\r");
}

TEST_F(SerialDatagrams, OtherCharacterThanThePromptIsACollisionAndComesFirstOnReceive) {
    // X is printable but not the prompt, so the send gives way and pushes it back.
    HostWrites("X}\n");
    const sent s = Send(true, true, "^a");
    EXPECT_EQ(s.success, 0);
    EXPECT_EQ(s.collide, 1);
    EXPECT_EQ(HostReads(), "");  // nothing typed, no Enter after a collision
    const received r = Recv(80);
    // The pushed back X comes first, then the rest from the port, so the host's line is whole.
    EXPECT_EQ(r.line, "X}");
    EXPECT_EQ(r.last, 1);
}

TEST_F(SerialDatagrams, SilentHostFailsTheSendAndEnterIsPressed) {
    const sent s = Send(true, true, "^a");
    EXPECT_EQ(s.success, 0);
    EXPECT_EQ(s.collide, 0);
    EXPECT_EQ(HostReads(), "\r");
    HostWrites(".");  // a prompt but no echo of the line
    EXPECT_EQ(Send(true, true, "^a").success, 0);
    // The first carriage return ends the typed line, the second is the Enter pressed when the echo
    // did not come.
    EXPECT_EQ(HostReads(), "^a\r\r");
}

TEST_F(SerialDatagrams, ReceiveComesInPiecesWithoutUnprintableCharacters) {
    // Split again so that d, e and f are not taken into the escape. Neither 0x90 nor 1 is
    // printable, so both are dropped.
    HostWrites(
        "abc\x90\x01"
        "def\r\n");
    // Four characters fill the buffer; e is read to learn that the line goes on and is pushed back
    // for the next call.
    received r = Recv(4);
    EXPECT_EQ(r.line, "abcd");
    EXPECT_EQ(r.last, 0);
    r = Recv(4);
    EXPECT_EQ(r.line, "ef");
    EXPECT_EQ(r.last, 1);
    EXPECT_EQ(r.success, 1);
    // Nothing is left on the line, so this receive runs into its limit and presses Enter, the one
    // byte the host sees.
    r = Recv(4);
    EXPECT_EQ(r.success, 0);
    EXPECT_EQ(HostReads(), "\r");
}

TEST_F(SerialDatagrams, SettleDelayTakesWhatFollowsThePromptIntoTheHistory) {
    DtgSettings settings;
    settings.time_limit = 300;
    settings.settle = 20;
    ttyDtgSet(0, &settings);
    // The space after the prompt is what the settle delay must clear away.
    HostWrites(". ");
    EXPECT_EQ(Send(true, false, "^x").success, 1);
    char buffer[8];
    std::int32_t cursor = 0;
    std::int32_t n = 0;
    ttyRetrieve(8, buffer, &cursor, &n);
    // The prompt was recorded when it was read and the space by the refresh, so both are there in
    // order, once each. The typed text is missing because recording of typed text is off.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), ". ");
    EXPECT_EQ(asyReady(), 0);
}

}  // namespace
