/*
 * Checks the base-95 numbers and the datagram checksum on their own, then whole exchanges over a
 * socket pair. The fixture gives one end to the engine as its TCP host; apart from the break test,
 * Host writes the host's whole script into the other end and shuts it for writing, and the send or
 * receive then runs. Results are read back from the ok flag, Sent, the first error key and, for
 * traces, the captured screen. As the script is written beforehand, its prompts and answers must
 * stand in the order the engine looks for them.
 */
#include "server/host_datagrams.h"
#include "server/host_communicate.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kernel/console_test_util.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/screen_capture_test_util.h"
#include "portlib/breaks.h"
#include "portlib/host_layers.h"
#include "portlib/tcp_host.h"

namespace quorin {
namespace {

using fixture::ScreenCapture;

TEST(Base95Numbers, EncodeAndDecodeAtTheLimits) {
    struct Case {
        std::int32_t value;
        int digits;
        std::string text;
    };
    // The first digit carries the sign: 0..46 is positive, 47..93 negative. Two digits therefore
    // reach 46 * 95 + 94 = 4464, and -4464 adds 47 to the first digit, giving '}'. INT32_MIN
    // travels as the sign mark with magnitude 0.
    const std::vector<Case> cases = {
        {0, 2, "  "},    {4464, 2, "N~"},         {424174, 3, "N~~"},
        {-1, 2, "O!"},   {-4464, 2, "}~"},        {-3039, 3, "O?~"},
        {131, 3, " !D"}, {INT32_MIN, 5, "O    "}, {INT32_MAX, 5, ":Bd?\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodeBase95(c.value, c.digits), c.text);
        std::int32_t back = 0;
        ASSERT_TRUE(DecodeBase95(c.text, back));
        EXPECT_EQ(back, c.value);
    }
}

// The plain reading, digit by digit: every digit in 32..126, the sign mark taken off the
// first, the magnitude within 32 bits (held at a ceiling once past them, where it only grows).
bool PlainBase95(std::string_view digits, std::int32_t& value) {
    value = 0;
    if (digits.empty()) return false;
    for (char c : digits)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
    std::int64_t first = static_cast<unsigned char>(digits[0]) - 32;
    const bool negative = first > 46;
    // First digits 47..93 come down to 0..46 here; a leading '~' is 94, comes down to 47 and is
    // refused by the next test.
    if (negative) first -= 47;
    if (first > 46) return false;
    std::int64_t magnitude = first;
    // With the ceiling at 2^40 a step reaches at most 95 * 2^40 + 94, which 64 bits hold, so a
    // long run cannot wrap round.
    for (char c : digits.substr(1))
        magnitude = std::min<std::int64_t>(magnitude * 95 + (static_cast<unsigned char>(c) - 32),
                                           std::int64_t{1} << 40);
    if (magnitude > INT32_MAX) return false;
    value = negative ? (magnitude == 0 ? INT32_MIN : static_cast<std::int32_t>(-magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

// The decoder has one path for up to nine digits, with its checks at the end, and one for longer
// runs that stops early. The texts reach both: ":Bd?" and a quote is 2147483647, the same with '#'
// is one more, and blanks in front move them to the long path.
TEST(Base95Numbers, DecodingAgreesWithThePlainReading) {
    std::vector<std::string> texts = {
        "~",
        "~!",
        "}~~~~",
        ":Bd?\"",
        ":Bd?#",
        "O Bd?\"",
        "        :Bd?\"",
        "         :Bd?#",
        std::string(9, '~'),
        std::string(10, ' ') + "~",
        std::string("  \x7f", 3),
        std::string("\x1f    ", 5),
        std::string("    \x80", 5),
    };
    // Random runs of one to twelve digits: mostly leading zeros and digits, now and then a
    // byte outside the digits' range, at every place.
    std::mt19937 random(95);
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> digit(32, 126);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; ++i) {
        std::string text(static_cast<std::size_t>(length(random)), ' ');
        for (char& c : text) {
            const int p = pick(random);
            c = static_cast<char>(p < 40 ? ' ' : p < 97 ? digit(random) : byte(random));
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // The plain reading sets its value on every path, so a decoder that left the 7 standing
        // would show.
        std::int32_t value = 7;
        std::int32_t plain = 7;
        const bool decoded = DecodeBase95(text, value);
        ASSERT_EQ(decoded, PlainBase95(text, plain)) << '[' << text << ']';
        EXPECT_EQ(value, plain) << '[' << text << ']';
    }
}

TEST(Base95Numbers, SignMarkWithoutMagnitudeIsTheSmallestInteger) {
    for (const char* text : {"O ", "O  ", "O    "}) {
        std::int32_t value = 0;
        ASSERT_TRUE(DecodeBase95(text, value));
        EXPECT_EQ(value, INT32_MIN) << text;
    }
}

TEST(Base95Numbers, BadDigitsAndOverflowAreRefused) {
    std::int32_t value = 7;
    EXPECT_FALSE(DecodeBase95("", value));
    EXPECT_FALSE(DecodeBase95(std::string("A\x01", 2), value));
    EXPECT_FALSE(DecodeBase95("A\x7f", value));
    EXPECT_FALSE(DecodeBase95("~~~~~", value));  // beyond 32 bits
    // A long run is refused once it passes 32 bits, whatever follows; leading zeros are not.
    EXPECT_FALSE(DecodeBase95(std::string(24, '!'), value));
    EXPECT_FALSE(DecodeBase95(std::string(30, '~').replace(0, 1, "N"), value));
    ASSERT_TRUE(DecodeBase95(std::string(20, ' ') + "!", value));
    EXPECT_EQ(value, 1);
    // Too large for its digits: the magnitude is cut to what they hold.
    EXPECT_EQ(EncodeBase95(4465, 2), "N~");
    EXPECT_EQ(EncodeBase95(-5000, 2), "}~");
}

// The bytes are summed, 65 + 66 = 131 for "AB"; a multiple of 95 gives 1 less the sum instead.
// Ninety-five blanks sum to 3040 and give -3039, and an empty body gives 1.
TEST(DatagramChecksums, SumOrOneLessTheSumOnMultiplesOf95) {
    struct Case {
        std::string body;
        std::int32_t sum;
    };
    const std::vector<Case> cases = {
        {"", 1}, {"AB", 131}, {std::string(95, ' '), -3039}, {"_", -94}, {"~", 126},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatagramChecksum(c.body), c.sum) << c.body;
}

// The engine's side of a TCP host over a socket pair: the host's bytes are written before the
// exchange runs and the host side is then closed for writing, so that a host with nothing
// more to say fails at once instead of after a time-out.
class HostExchange : public ::testing::Test {
  protected:
    // The link takes its settings from CommSettings, so they are filled in before it is set up.
    // The codec is cleared before SetUpDatagramLink, whose set_up mark must survive.
    void SetUp() override {
        fixture::StartOutputUnits();
        fixture::ReadyForCommand();
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        portlib::TcpHostAdoptSocket(static_cast<NmpSocket>(ends[0]));
        host_ = ends[1];
        CommSettings = cc_comm_type{};
        CommSettings.driver = DriverTcpip;
        CommSettings.errcheck = ErrcheckOn;
        CommSettings.timeout = 2000;
        HostCodec = host_codec_type{};
        SetUpDatagramLink();
        ASSERT_TRUE(HostCodec.set_up);
        bool ok = false;
        StartDatagramLink(ok);
        ASSERT_TRUE(ok);
        ResetHostCodec();
    }
    // The table tests call TearDown and SetUp by hand before each case, since a socket pair serves
    // one script; the framework's own call then closes the last pair.
    void TearDown() override {
        EndDatagramLink();
        CleanUpDatagramLink();
        tcpDvcStop();
        ::close(host_);
        CommSettings = cc_comm_type{};
    }

    // The mask names the settings to take over: 2 and 4 together cover errcheck and show, while
    // other tests pass 1 after changing blksize and 8 after changing timeout.
    void Mode(bool checked, bool show) {
        CommSettings.errcheck = checked ? ErrcheckOn : ErrcheckOff;
        CommSettings.show = show;
        ApplyDatagramSettings(2 | 4);
    }
    // Works once per socket pair, as it shuts the writing side. Nobody reads meanwhile, so the
    // script must fit the socket's buffer or the write would block.
    void Host(const std::string& bytes) {
        ASSERT_EQ(::write(host_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::shutdown(host_, SHUT_WR);
    }
    // What the engine wrote to the host.
    std::string Sent() {
        // Reads what is at hand without waiting and consumes it, so a second call shows what was
        // sent since the first.
        std::string out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(host_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    std::string Key() const { return std::string(TrimRightName(FirstErrorKey)); }

    ScreenCapture screen;
    fixture::MessageKeys messages;
    int host_ = -1;
};

// Header, two digits of length, body, three digits of checksum, line end. The length is 0 * 95 + 2
// = 2 and the checksum 1 * 95 + 36 = 131.
const std::string AB = "~ \"AB !D\n";         // checked "AB", first transmission
const std::string ABAgain = "` \"AB !D\n";    // the same, repeated
const std::string ABDamaged = "~ \"AB !E\n";  // checksum off by one

struct SendCase {
    const char* what;
    bool checked;
    std::string host;
    std::string sent;
    bool ok;
    std::string key;
};

// In the scripts '.' is the prompt the engine waits for before it writes, '}' accepts, ']'
// refuses, '>' breaks off and '^' opens an unchecked datagram. After a refusal the message goes
// out with the repeat header '`', but after a short stray host line with '~' again. The fifth
// refusal brings an abort, which needs the last '.' in that script as its own prompt.
TEST_F(HostExchange, SendingAMessage) {
    const std::vector<SendCase> cases = {
        {"acknowledged", true, ".}\n", AB, true, ""},
        {"refused once", true, ".]\n.}\n", AB + ABAgain, true, ""},
        {"refused five times", true, ".]\n.]\n.]\n.]\n.]\n.",
         AB + ABAgain + ABAgain + ABAgain + ABAgain + ">\n", false, "HOSTTRY"},
        {"host gives up", true, ".>\n", AB, false, "HOSTABT"},
        {"data in place of an answer", true, ".^xyz\n.", AB + ">\n", false, "COMMSYNC"},
        {"host line in place of an answer", true, ".HELLO\n.}\n", AB + AB, true, ""},
        {"overlong host line counts as a refusal", true, "." + std::string(90, 'L') + "\n.}\n",
         AB + ABAgain, true, ""},
        {"collision with an unchecked datagram", true, "^QQ\n.}\n", AB, true, ""},
        {"collision with an abort", true, ">\n", "", false, "HOSTABT"},
        {"collision with an acknowledgement", true, "}\n.", ">\n", false, "COMMSYNC"},
        {"silent host", true, "", "\n", false, "COMMTIME"},
        {"prompt skips line ends", true, "\r\n.}\n", AB, true, ""},
        {"unchecked", false, ".", "^AB\n", true, ""},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Mode(c.checked, false);
        Host(c.host);
        // Starts as the opposite of the expected result, so a call that left ok alone would fail.
        bool ok = !c.ok;
        SendHostMessage("AB", ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(Key(), c.key);
    }
}

// The length 200 is 2 * 95 + 10, and the checksum 200 * 120 = 24000 is 2 * 9025 + 62 * 95 + 60.
// The pieces join into one line, ended after the checksum.
TEST_F(HostExchange, LongBodiesGoInPiecesWithTheirLengthAndChecksum) {
    Host(".}\n");
    bool ok = false;
    SendHostMessage(std::string(200, 'x'), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Sent(), "~\"*" + std::string(200, 'x') + "\"^\\\n");
}

TEST_F(HostExchange, BlanksSummingToAMultipleOf95SendANegativeChecksum) {
    Host(".}\n");
    bool ok = false;
    SendHostMessage(std::string(95, ' '), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Sent(), "~! " + std::string(95, ' ') + "O?~\n");
}

// The host's line appears twice, as a traced piece and as text for the user, and the message is
// sent again at the next prompt. Prompts leave no mark in the trace.
TEST_F(HostExchange, HostLinesAreShownAndTheTraceShowsEveryPiece) {
    Mode(true, true);
    Host(".Welcome to the host\n.}\n");
    bool ok = false;
    SendHostMessage("AB", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(screen.str(),
              "    Sending: ~ \"AB !D\n"
              "    Recving: Welcome to the host\n"
              "Welcome to the host\n"
              "    Sending: ~ \"AB !D\n"
              "    Recving: }\n");
}

TEST_F(HostExchange, TraceOfAFailedSend) {
    Mode(false, true);
    Host("");
    bool ok = true;
    SendHostMessage("AB", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(screen.str().substr(0, 32), "    Sending: ^\n    Send failed.\n");
}

// A bank's key goes to the host as it is, while a trace shows stars in its place, also when
// the block ends inside the key and its characters go in two messages.
TEST_F(HostExchange, SecretsGoAsTheyAreAndTheTraceHidesThem) {
    Mode(true, true);
    Host(".}\n.}\n");
    HostCodec.block_size = 3;
    PutHostChar('O');
    for (char c : std::string_view("KEY1"))
        PutHostSecretChar(c);
    PutHostChar('.');
    FlushHostMessage();
    EXPECT_TRUE(HostCodec.link_active);
    const std::string sent = Sent();
    EXPECT_NE(sent.find("OKE"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Y1."), std::string::npos) << sent;
    // The traced checksums are those of the real text: 79 + 75 + 69 = 223 is 2 * 95 + 33, where
    // the stars would give 163.
    EXPECT_EQ(screen.str(),
              "    Sending: ~ #O** \"A\n"
              "    Recving: }\n"
              "    Sending: ~ #**. !y\n"
              "    Recving: }\n");
    // Positions belong to the block being filled; kept after it was sent, they would put stars on
    // the next block's characters.
    EXPECT_TRUE(HostCodec.secret_positions.empty());
}

// The session's end asks no goodbye of a host whose last exchange failed; a new exchange
// that succeeds, not a reset of the codec, clears that.
TEST_F(HostExchange, AFailedExchangeIsKeptUntilOneSucceeds) {
    // Five refusals use up the attempts; the next '.' prompts the abort and the one after it "B",
    // which '}' accepts.
    Host(".]\n.]\n.]\n.]\n.]\n..}\n");
    PutHostChar('A');
    FlushHostMessage();
    EXPECT_EQ(Key(), "HOSTTRY");
    EXPECT_TRUE(HostCodec.last_exchange_failed);
    ResetHostCodec();
    EXPECT_TRUE(HostCodec.last_exchange_failed);
    PutHostChar('B');
    FlushHostMessage();
    EXPECT_TRUE(HostCodec.link_active);
    EXPECT_FALSE(HostCodec.last_exchange_failed);
}

struct ReceiveCase {
    const char* what;
    bool checked;
    std::string host;
    std::string sent;
    bool ok;
    std::string text;
    std::string key;
};

// The header decides the treatment: '^' is taken without an answer even in checked mode. A damaged
// datagram is refused with ']' and must come back with '`'; a '`' with no refusal before it, or a
// '~' after one, is out of step and gives COMMSYNC. The '.' after a datagram prompts the engine's
// answer. A length of "%%" is 5 * 95 + 5 = 480, more than that line holds.
TEST_F(HostExchange, ReceivingAMessage) {
    const std::vector<ReceiveCase> cases = {
        {"checked", true, AB + ".", "}\n", true, "AB", ""},
        {"damaged once", true, ABDamaged + "." + ABAgain + ".", "]\n}\n", true, "AB", ""},
        {"damaged five times", true,
         ABDamaged + "." + "` \"AB !E\n." + "` \"AB !E\n." + "` \"AB !E\n." + "` \"AB !E\n.",
         "]\n]\n]\n]\n>\n", false, "", "COMMTRY"},
        {"unchecked", true, "^hello\n", "", true, "hello", ""},
        {"empty unchecked datagram", true, "^\n.", ">\n", false, "", "COMMSYNC"},
        {"repeat header first", true, ABAgain + ".", ">\n", false, "", "COMMSYNC"},
        {"first header on a repeat", true, ABDamaged + "." + AB + ".", "]\n>\n", false, "",
         "COMMSYNC"},
        {"host gives up", true, ">\n", "", false, "", "HOSTABT"},
        {"acknowledgement out of place", true, "}\n.", ">\n", false, "", "COMMSYNC"},
        {"host line first", true, "Welcome\n^hi\n", "", true, "hi", ""},
        {"silent host", true, "", "\n", false, "", "COMMTIME"},
        {"characters after the checksum", true, "~ \"AB !Dzz\n." + ABAgain + ".", "]\n}\n", true,
         "AB", ""},
        {"length beyond the datagram", true, "~%%AB !D\n." + ABAgain + ".", "]\n}\n", true, "AB",
         ""},
        {"length not a number", true, std::string("~\x01\x01") + "AB !D\n." + ABAgain + ".",
         "]\n}\n", true, "AB", ""},
        {"control bytes are dropped", true, "^h\x01\x02i\x7f\n", "", true, "hi", ""},
    };
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Mode(c.checked, false);
        Host(c.host);
        bool ok = !c.ok;
        std::string text = "old";
        ReceiveHostMessage(text, ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(Key(), c.key);
    }
}

// The key is COMMSYNC, not the COMMTIME of a silent host: the receive gives up by itself before
// the script runs out, then breaks off with '>' at the prompt.
TEST_F(HostExchange, EndlessHostLinesEndTheExchange) {
    std::string talk;
    for (int i = 0; i < 1100; ++i)
        talk += "chatter\n";
    Host(talk + ".");
    std::string text;
    bool ok = true;
    ReceiveHostMessage(text, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Key(), "COMMSYNC");
    EXPECT_EQ(Sent(), ">\n");
}

TEST_F(HostExchange, CharacterStreamSplitsIntoBlocksAndStopsAfterAFailure) {
    Mode(false, false);
    CommSettings.blksize = 81;
    ApplyDatagramSettings(1);
    Host(".." + std::string("^reply\n"));
    for (int i = 0; i < 100; ++i)
        PutHostChar('a');
    FlushHostMessage();
    EXPECT_EQ(Sent(), "^" + std::string(81, 'a') + "\n^" + std::string(19, 'a') + "\n");
    std::string got;
    for (int i = 0; i < 7; ++i) {
        char c = 0;
        GetHostChar(c);
        got.push_back(c);
    }
    // The host has nothing more: the failed receive leaves blanks, and nothing more is sent.
    EXPECT_EQ(got, "reply  ");
    EXPECT_FALSE(HostCodec.link_active);
    EXPECT_EQ(Key(), "COMMTIME");
    PutHostChar('z');
    FlushHostMessage();
    EXPECT_EQ(Sent(), "\n");  // the transport's line end after the failed receive only
    ResetHostCodec();
    EXPECT_TRUE(HostCodec.link_active);
}

TEST_F(HostExchange, ABreakEndsAWaitWithoutLimit) {
    CommSettings.timeout = 0;
    ApplyDatagramSettings(8);
    Mode(true, false);
    // Nothing from the host and its side still open: only a break ends the wait.
    RegisterBreakHandler();
    std::atomic<bool> done{false};
    std::thread breaker([&done] {
        // Raised again and again, because the receive may not be waiting yet when the first break
        // comes.
        while (!done.load()) {
            SysRaiseBreak();
            std::this_thread::yield();
        }
    });
    std::string text;
    bool ok = true;
    ReceiveHostMessage(text, ok);
    // The thread is stopped before the flag is cleared, or a late break could reach the next test.
    done.store(true);
    breaker.join();
    BreakFlag.store(0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Key(), "COMMTIME");
}

}  // namespace
}  // namespace quorin
