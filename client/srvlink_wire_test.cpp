// The client stub's requests item by item against a scripted peer on the other end of a
// connected pair: what each routine sends, how it reads the reply into bounded buffers, the
// batch, the wait that the user cancels, and the failure path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/srv_internal.h"
#include "client/srvlink.h"

namespace quorin {
namespace {

// The engine's side of the channel: reads the items of a request into a trace and writes a
// scripted reply.
class Peer {
  public:
    // Every Rpc call takes the two handles together. Open fills them, and Close looks at the
    // second one to tell whether there is a channel to close, so both start null.
    RpcHandle ch[2] = {nullptr, nullptr};

    // The value read is noted and also returned, so a script can branch on it: the batch script
    // goes on looping as long as this gives 1.
    std::uint8_t Byte() {
        std::uint8_t v = 0;
        RpcRByte(ch, &v);
        Note("byte " + std::to_string(v));
        return v;
    }
    // Read as a signed 16-bit value and traced in decimal. The return value lets a script learn a
    // count from the request, as the file write script does.
    std::int16_t Word() {
        std::int16_t v = 0;
        RpcRSInt(ch, &v);
        Note("word " + std::to_string(v));
        return v;
    }
    std::int32_t Long() {
        std::int32_t v = 0;
        RpcRLInt(ch, &v);
        Note("long " + std::to_string(v));
        return v;
    }
    // std::to_string prints six decimals, so a sent 1.5 stands in the expected trace as "real
    // 1.500000".
    double Real() {
        double v = 0;
        RpcRLReal(ch, &v);
        Note("real " + std::to_string(v));
        return v;
    }
    // Any non-zero byte is noted as 1. SrvPeriod is called with -1 and its trace still reads "bool
    // 1", so the trace tells true from false but not which true value was passed.
    bool Bool() {
        std::uint8_t v = 0;
        RpcRBoolean(ch, &v);
        Note(std::string("bool ") + (v != 0 ? "1" : "0"));
        return v != 0;
    }
    // A text travels as a length word and then its bytes, without a terminator. Both make one
    // trace item: 'GDP' is the word 3 and three bytes but reads "text 'GDP'". With length 0 no
    // bytes follow, so the string read is skipped.
    std::string Text() {
        std::uint16_t n = 0;
        RpcRWord(ch, &n);
        std::string text(n, '\0');
        if (n > 0) RpcRStr(ch, text.data(), n);
        Note("text '" + text + "'");
        return text;
    }
    // Closes the reading of the request. A status other than RpcOk goes into the trace, so a
    // request that does not end where the script expects fails the exact comparison; a status left
    // untouched would read "end 238", from the preset 0xEE.
    void End() {
        std::uint8_t status = 0xEE;
        RpcRFlush(ch, &status);
        Note(status == RpcOk ? "end" : "end " + std::to_string(status));
    }

    // The writers leave no note, so the trace holds the request alone and a test can compare it
    // whole.
    void SByte(std::uint8_t v) { RpcSByte(ch, v); }
    void SWord(std::int16_t v) { RpcSSInt(ch, v); }
    void SLong(std::int32_t v) { RpcSLInt(ch, v); }
    void SReal(double v) { RpcSLReal(ch, v); }
    void SBool(bool v) { RpcSBoolean(ch, v ? 1 : 0); }
    // Mirrors Text: the length word goes out even for an empty text, the bytes only when there are
    // some. The length is cast to 16 bits, so a scripted text must stay below 65536 characters;
    // the longest here has 300.
    void SText(std::string_view text) {
        RpcSWord(ch, static_cast<std::uint16_t>(text.size()));
        if (!text.empty()) RpcSStr(ch, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    // Ends the reply. The status is not looked at, because the tests judge an exchange by what the
    // client's call returns.
    void Flush() {
        std::uint8_t status = 0xEE;
        RpcSFlush(ch, &status);
    }

    // Written by the serving thread and read by the test without a lock. That works because Run
    // clears it before the thread starts and joins the thread before it returns.
    std::string trace;

  private:
    // Puts the separator before every item but the first, so a trace has none at its start or end
    // and can be compared as one string.
    void Note(const std::string& item) {
        if (!trace.empty()) trace += "; ";
        trace += item;
    }
};

// Holds both ends of one connected pair. A test hands Run a script for the peer and a call for the
// client; Run opens the pair on first use, serves the script in a second thread and returns the
// call's result, after which the trace and the output variables can be checked.
class SrvWireTest : public ::testing::Test {
  protected:
    // Starts the transport but makes no pair yet, since the cancel tests must install their poll
    // before Open. The status begins as 0xEE so that a call that leaves it unset fails the check.
    void SetUp() override {
        std::uint8_t status = 0xEE;
        NmpStartup(&status);
        ASSERT_EQ(status, 0);
    }
    // Makes the pair (after a poll is installed, when the test installs one).
    void Open() {
        std::uint8_t status = 0xEE;
        NmpSocket engine_socket = NMP_NO_SOCKET;
        NmpSocket client_socket = NMP_NO_SOCKET;
        NmpPair(&engine_socket, &client_socket, &status);
        ASSERT_EQ(status, 0);
        // The engine end goes to the peer with 0 as second argument and the client end to the
        // handle with 1; the other arguments are the same for both.
        RpcOpen(engine_socket, 0, 0, 0, 0, peer.ch, &status);
        ASSERT_EQ(status, RpcOk);
        // The handle is built by hand instead of through SrvConnect, so no login exchange comes
        // before the request under test. Close deletes it.
        handle = new SrvHandle;
        RpcOpen(client_socket, 1, 0, 0, 0, handle->channel, &status);
        ASSERT_EQ(status, RpcOk);
    }
    void TearDown() override {
        // Run has normally joined the thread already. This covers a call that left Run by an
        // exception: destroying a std::thread that is still joinable ends the whole program.
        if (server_.joinable()) server_.join();
        std::uint8_t status = 0;
        // Takes out the poll that a cancel test installed, before the channels are closed and
        // before another test runs.
        NmpSetBlockingPoll(nullptr, &status);
        Close();
        NmpCleanup(&status);
    }
    // May be called before Open and more than once: a null handle or channel is passed over, and
    // the handle is set back to null so that the next Run opens a new pair. Signal sockets are not
    // closed here; the test that makes them closes them.
    void Close() {
        std::uint8_t status = 0;
        if (peer.ch[1] != nullptr) RpcClose(peer.ch, &status);
        if (handle != nullptr) {
            if (handle->channel[1] != nullptr) RpcClose(handle->channel, &status);
            delete handle;
            handle = nullptr;
        }
    }

    // Runs one exchange: the peer serves in a thread of its own while the call is made.
    SrvResultCode Run(const std::function<void(Peer&)>& serve,
                      const std::function<SrvResultCode(SrvHandle**)>& call) {
        // Later calls in the same test reuse the open pair. An exchange that leaves unread items
        // behind would therefore also upset the ones after it.
        if (handle == nullptr) Open();
        peer.trace.clear();
        // The client's call blocks until its reply comes, so the script needs a thread of its own.
        // The script is copied into the thread, while the peer is the fixture's own object, which
        // keeps the trace for the test.
        server_ = std::thread([this, serve] { serve(peer); });
        const SrvResultCode result = call(&handle);
        // Joining comes before any look at the trace or at variables the script writes. A script
        // that waits for items the stub does not send would hold the test here.
        server_.join();
        // Checked here for failed calls as well as good ones; the tests of broken exchanges rely
        // on this and have no check of their own.
        EXPECT_EQ(handle->busy, 0) << "the flag is cleared after every call";
        return result;
    }

    // One peer serves all exchanges of a test; the trace starts afresh with each Run, the channel
    // does not.
    Peer peer;
    // Null means that no pair is open. Calls are given its address, as the stub's routines take a
    // SrvHandle**.
    SrvHandle* handle = nullptr;

  private:
    // Joinable only while Run is at work, or after an exception cut Run short.
    std::thread server_;
};

// ---- requests whose reply is a text and a status

TEST_F(SrvWireTest, TextRequestsSendTheirItemsAndReadTheReplyIntoTheBuffer) {
    struct text_case {
        std::string name;
        std::function<SrvResultCode(SrvHandle**, char*, std::int16_t*)> call;
        std::function<void(Peer&)> read_request;
        std::string trace;
    };
    // The first byte of each request is its code. The reads are joined by comma operators, which
    // run strictly left to right, so the trace shows the items in the order they were sent. The
    // word 32 is the buffer size passed to the call and must match the array in the loop below.
    const std::vector<text_case> cases = {
        {"index",
         [](SrvHandle** h, char* t, std::int16_t* s) { return SrvIndex(h, "GDP", 32, t, s); },
         [](Peer& p) { p.Byte(), p.Text(), p.Word(); }, "byte 6; text 'GDP'; word 32"},
        {"assign",
         [](SrvHandle** h, char* t, std::int16_t* s) { return SrvAssign(h, "%A = 1", 32, t, s); },
         [](Peer& p) { p.Byte(), p.Text(), p.Word(); }, "byte 9; text '%A = 1'; word 32"},
        {"label",
         [](SrvHandle** h, char* t, std::int16_t* s) { return SrvLabel(h, 3, "GDP", 32, t, s); },
         [](Peer& p) { p.Byte(), p.Word(), p.Text(), p.Word(); },
         "byte 10; word 3; text 'GDP'; word 32"},
        {"frequency",
         [](SrvHandle** h, char* t, std::int16_t* s) { return SrvFrequency(h, 4, 32, t, s); },
         [](Peer& p) { p.Byte(), p.Long(), p.Word(); }, "byte 12; long 4; word 32"},
        {"period",
         [](SrvHandle** h, char* t, std::int16_t* s) {
             // The flag is passed as -1 to show that a non-zero value other than 1 also arrives as
             // true.
             return SrvPeriod(h, 4, 7923, -1, 32, t, s);
         },
         [](Peer& p) { p.Byte(), p.Long(), p.Long(), p.Bool(), p.Word(); },
         "byte 13; long 4; long 7923; bool 1; word 32"},
        {"options",
         [](SrvHandle** h, char* t, std::int16_t* s) { return SrvOptions(h, "FREQ", 32, t, s); },
         [](Peer& p) { p.Byte(), p.Text(), p.Word(); }, "byte 15; text 'FREQ'; word 32"},
        {"stamp",
         [](SrvHandle** h, char* t, std::int16_t* s) { return SrvStamp(h, 123456, 32, t, s); },
         [](Peer& p) { p.Byte(), p.Long(), p.Word(); }, "byte 17; long 123456; word 32"},
        {"download",
         [](SrvHandle** h, char* t, std::int16_t* s) { return SrvDownload(h, "A.PRC", 32, t, s); },
         [](Peer& p) { p.Byte(), p.Text(), p.Word(); }, "byte 21; text 'A.PRC'; word 32"},
    };
    for (const text_case& c : cases) {
        char text[32];
        // With no zero byte in the buffer beforehand, the string comparison below holds only if
        // the stub writes the terminator itself.
        std::memset(text, 'x', sizeof text);
        std::int16_t status = -99;
        const SrvResultCode result = Run(
            [&c](Peer& p) {
                // The whole request is read and ended before the reply is written, the order each
                // exchange follows.
                c.read_request(p);
                p.End();
                p.SText("the answer");
                p.SWord(7);
                p.Flush();
            },
            [&](SrvHandle** h) { return c.call(h, text, &status); });
        // Two results are kept apart: the call returns 0 because the exchange worked, while the
        // service's own 7 comes back through the status pointer.
        EXPECT_EQ(result, 0) << c.name;
        // The table leaves out the final "end", which is the same for each case and is added here.
        EXPECT_EQ(peer.trace, c.trace + "; end") << c.name;
        EXPECT_STREQ(text, "the answer") << c.name;
        EXPECT_EQ(status, 7) << c.name << ": the service's status comes back as it is";
    }
}

TEST_F(SrvWireTest, ReplyTextFillsTheBufferToItsLastByteAndNeverBeyond) {
    // The text kept is the first size - 1 characters of the text sent, as the last byte is for the
    // terminator. With size 1 there is room for the terminator alone, so "abc" becomes the empty
    // string.
    struct size_case {
        std::string sent;
        std::uint16_t size;
        std::string kept;
    };
    const std::vector<size_case> cases = {
        {"abcdefg", 8, "abcdefg"},   // size - 1 characters: the 0 in the last byte
        {"abcdefgh", 8, "abcdefg"},  // one more than room: cut, the stream stays in step
        {std::string(300, 'z'), 8, "zzzzzzz"},
        {"abc", 1, ""},
        {"", 8, ""},
    };
    for (const size_case& c : cases) {
        // Four bytes more than the size given to the call, filled with 'x', so that a write past
        // the end changes a byte the test can look at.
        std::vector<char> text(c.size + 4u, 'x');
        std::int16_t status = -99;
        const SrvResultCode result = Run(
            [&c](Peer& p) {
                p.Byte(), p.Text(), p.Word(), p.End();
                p.SText(c.sent);
                // The status follows the text directly. Of the 300 characters sent for size 8,
                // seven are kept and 293 must still be read and dropped, or this word would not be
                // the next item.
                p.SWord(0);
                p.Flush();
            },
            [&](SrvHandle** h) { return SrvIndex(h, "X", c.size, text.data(), &status); });
        EXPECT_EQ(result, 0) << c.sent.size();
        EXPECT_STREQ(text.data(), c.kept.c_str());
        EXPECT_EQ(text[c.size], 'x') << "nothing past the caller's size";
        EXPECT_EQ(status, 0) << "the item after the text was read in step";
    }
}

TEST_F(SrvWireTest, ExecuteSendsTheCommandAndBothSizes) {
    struct execute_case {
        const char* command;
        std::string trace;
    };
    // A null command travels just like an empty one, as a text of length 0. The quotes inside the
    // first trace belong to the command; the outer pair is added by the peer.
    const std::vector<execute_case> cases = {
        {"TELL 'x';", "byte 1; text 'TELL 'x';'; word 100; word 50; end"},
        {"", "byte 1; text ''; word 100; word 50; end"},
        {nullptr, "byte 1; text ''; word 100; word 50; end"},
    };
    for (const execute_case& c : cases) {
        // The two buffers differ in size so that the trace would show the sizes exchanged: 100 is
        // for the output, 50 for the request.
        char output[100];
        char request[50];
        std::int16_t mode = -99;
        const SrvResultCode result = Run(
            [](Peer& p) {
                p.Byte(), p.Text(), p.Word(), p.Word(), p.End();
                // The reply carries the output, then the request text, then the mode. The line end
                // \r\n must come through unchanged.
                p.SText("out\r\n");
                p.SText("Prompt?");
                p.SWord(1);
                p.Flush();
            },
            [&](SrvHandle** h) {
                return SrvExecute(h, c.command, sizeof output, output, sizeof request, request,
                                  &mode);
            });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(peer.trace, c.trace);
        EXPECT_STREQ(output, "out\r\n");
        EXPECT_STREQ(request, "Prompt?");
        EXPECT_EQ(mode, 1);
    }
}

TEST_F(SrvWireTest, ListRequestsReadTheirNamesAndCounts) {
    // The buffer is shared by the exchanges of this test, and its size is the word 64 in their
    // traces. Each exchange runs on the same pair, so each must read its reply to the end.
    char text[64];
    std::int16_t count = -1, first_is_user = -1, status = -1;
    EXPECT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Byte(), p.Word(), p.End();
                      // The reply is the names as one comma-separated text, their count, the
                      // first_is_user word and the status. The values 2, 1 and 0 differ, so
                      // outputs in the wrong order would be noticed.
                      p.SText("A,B");
                      p.SWord(2);
                      p.SWord(1);
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) {
                      return SrvEnumItem(h, 2, sizeof text, text, &count, &first_is_user, &status);
                  }),
              0);
    EXPECT_EQ(peer.trace, "byte 2; byte 2; word 64; end");
    EXPECT_STREQ(text, "A,B");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first_is_user, 1);
    EXPECT_EQ(status, 0);

    // The same shape without the first_is_user word. The empty second text is not left out of the
    // request: it travels as text '', which keeps the items after it in their places.
    EXPECT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Byte(), p.Text(), p.Text(), p.Word(), p.End();
                      p.SText("X,Y,Z");
                      p.SWord(3);
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) {
                      return SrvEnumBank(h, 1, "WORK", "", sizeof text, text, &count, &status);
                  }),
              0);
    EXPECT_EQ(peer.trace, "byte 3; byte 1; text 'WORK'; text ''; word 64; end");
    EXPECT_STREQ(text, "X,Y,Z");
    EXPECT_EQ(count, 3);

    EXPECT_EQ(
        Run(
            [](Peer& p) {
                p.Byte(), p.Text(), p.Word(), p.End();
                p.SText("M1");
                p.SWord(1);
                // A non-zero service status does not make the call fail: Run gives 0 and the 4
                // arrives in status.
                p.SWord(4);
                p.Flush();
            },
            [&](SrvHandle** h) { return SrvEnumList(h, "L", sizeof text, text, &count, &status); }),
        0);
    EXPECT_EQ(peer.trace, "byte 4; text 'L'; word 64; end");
    EXPECT_EQ(status, 4);

    EXPECT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Text(), p.Byte(), p.Word(), p.End();
                      p.SText("EQ1,EQ2");
                      p.SWord(2);
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) {
                      return SrvModel(h, "MOD", 3, sizeof text, text, &count, &status);
                  }),
              0);
    EXPECT_EQ(peer.trace, "byte 11; text 'MOD'; byte 3; word 64; end");
    EXPECT_STREQ(text, "EQ1,EQ2");

    // This reply is a single signed word and has no separate status. The start value 9 differs
    // from the scripted -1, so the check proves that the word was stored.
    std::int16_t state = 9;
    EXPECT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Text(), p.End();
                      p.SWord(-1);
                      p.Flush();
                  },
                  [&](SrvHandle** h) { return SrvBank(h, "NOTOPEN", &state); }),
              0);
    EXPECT_EQ(peer.trace, "byte 14; text 'NOTOPEN'; end");
    EXPECT_EQ(state, -1);
}

// ---- data requests: the count of reals follows the counts of the reply

TEST_F(SrvWireTest, ExportReadsOneRowMoreWithTheDateRow) {
    struct export_case {
        std::int16_t date_row;
        int reals;
    };
    // Three series of 10 periods give 30 reals, and the date row adds 10 more, making 40. The
    // reply does not carry this total: the stub has to work it out from the two counts and the
    // flag it sent itself.
    for (const export_case c : {export_case{1, 40}, export_case{0, 30}}) {
        // Room for 50 reals, more than either reply holds, filled with -1 to show where storing
        // stopped.
        std::vector<double> values(50, -1.0);
        std::int32_t frequency = 0, first = 0, last = 0;
        std::int16_t series = 0, periods = 0, status = -9;
        const SrvResultCode result = Run(
            [&c](Peer& p) {
                p.Byte(), p.Text(), p.Bool(), p.Bool(), p.Bool(), p.Bool();
                p.Long(), p.Long(), p.Long(), p.Long(), p.End();
                p.SLong(1);
                p.SLong(1980);
                p.SLong(1989);
                p.SWord(3);
                p.SWord(10);
                for (int i = 0; i < c.reals; ++i)
                    p.SReal(i + 0.5);
                // Comes right after the reals, so it is read correctly only if the stub counted
                // them correctly.
                p.SWord(0);
                p.Flush();
            },
            [&](SrvHandle** h) {
                return SrvExport(h, "A,B,C", 0, 1, c.date_row, 0, 50, values.data(), 1, 1980, 1989,
                                 &frequency, &first, &last, &series, &periods, &status);
            });
        ASSERT_EQ(result, 0) << c.date_row;
        EXPECT_EQ(peer.trace, "byte 5; text 'A,B,C'; bool 0; bool 1; bool " +
                                  std::to_string(c.date_row) +
                                  "; bool 0; long 50; long 1; long 1980; long 1989; end");
        EXPECT_EQ(series, 3);
        EXPECT_EQ(periods, 10);
        EXPECT_EQ(first, 1980);
        EXPECT_EQ(last, 1989);
        // The script sends i + 0.5, so the last of 40 reals, at index 39, is 39.5.
        EXPECT_EQ(values[c.reals - 1], c.reals - 0.5);
        EXPECT_EQ(values[c.reals], -1.0) << "no more than the reply held";
        EXPECT_EQ(status, 0);
    }
}

TEST_F(SrvWireTest, RealsBeyondTheCallersCapacityAreReadButNotStored) {
    // Five elements, though the call is told 4: the fifth stays -1 unless the stub goes beyond the
    // capacity it was given.
    std::vector<double> values(5, -1.0);
    std::int32_t frequency = 0, first = 0, last = 0;
    std::int16_t first_index = 0, last_index = 0, count = 0, status = -9;
    const SrvResultCode result = Run(
        [](Peer& p) {
            p.Byte(), p.Text(), p.Long(), p.Long(), p.Long(), p.Long(), p.End();
            p.SLong(4);
            p.SLong(320);
            p.SLong(330);
            // Three words precede the reals: the first index 1, the last index 8 and the count 8.
            // The count says how many reals follow.
            p.SWord(1);
            p.SWord(8);
            p.SWord(8);
            for (int i = 0; i < 8; ++i)
                p.SReal(i);
            p.SWord(3);
            p.Flush();
        },
        [&](SrvHandle** h) {
            return SrvCompute(h, "X*2", 4, values.data(), 4, 320, 330, &frequency, &first, &last,
                              &first_index, &last_index, &count, &status);
        });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(peer.trace, "byte 8; text 'X*2'; long 4; long 4; long 320; long 330; end");
    // The count is the reply's 8 and not the 4 that were stored, so a caller must compare it with
    // its own capacity before it uses the values.
    EXPECT_EQ(count, 8);
    EXPECT_EQ(values[3], 3.0);
    EXPECT_EQ(values[4], -1.0) << "capacity 4";
    EXPECT_EQ(status, 3) << "the stream stayed in step";
    EXPECT_EQ(first_index, 1);
    EXPECT_EQ(last_index, 8);

    // For a matrix the number of reals is rows times columns, here 2 * 3 = 6. With capacity 5 the
    // fifth, 14.0, is stored and the sixth, 15.0, is read and dropped; the vector has no element
    // for it.
    std::int16_t rows = 0, columns = 0;
    EXPECT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Text(), p.Long(), p.End();
                      p.SWord(2);
                      p.SWord(3);
                      for (int i = 0; i < 6; ++i)
                          p.SReal(10 + i);
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) {
                      return SrvMatrix(h, "M", 5, values.data(), &rows, &columns, &status);
                  }),
              0);
    EXPECT_EQ(peer.trace, "byte 7; text 'M'; long 5; end");
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(values[4], 14.0);
    EXPECT_EQ(status, 0);
}

TEST_F(SrvWireTest, HeaderReadsTheFourLongsThenLabelAndSource) {
    // The call takes one size for both buffers, so they must be equally long; the request carries
    // that size once, as word 16.
    char label[16], source[16];
    std::int32_t stamp = 0, frequency = 0, first = 0, last = 0;
    std::int16_t status = -9;
    const SrvResultCode result = Run(
        [](Peer& p) {
            p.Byte(), p.Text(), p.Word(), p.Long(), p.End();
            p.SLong(77);
            p.SLong(1);
            p.SLong(1980);
            p.SLong(1983);
            p.SText("A label");
            p.SText("A source that is long");
            p.SWord(0);
            p.Flush();
        },
        [&](SrvHandle** h) {
            return SrvHeader(h, "GDP", sizeof label, label, source, 1, &stamp, &frequency, &first,
                             &last, &status);
        });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(peer.trace, "byte 18; text 'GDP'; word 16; long 1; end");
    EXPECT_EQ(stamp, 77);
    EXPECT_EQ(frequency, 1);
    EXPECT_EQ(first, 1980);
    EXPECT_EQ(last, 1983);
    EXPECT_STREQ(label, "A label");
    // The source sent has 21 characters; 15 of them and the terminator fill the 16 bytes.
    EXPECT_STREQ(source, "A source that i");
}

TEST_F(SrvWireTest, PutSeriesSendsItsValuesAndEqnHeaderReadsItsNineWords) {
    const double values[3] = {1.5, 2.5, 3.5};
    std::int16_t status = -9;
    ASSERT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Text(), p.Text(), p.Text(), p.Long(), p.Long(), p.Long();
                      // The count sent just before the values tells the script how many reals to
                      // read, so a count that disagrees with the values would upset the rest of
                      // the trace.
                      const std::int32_t n = p.Long();
                      for (std::int32_t i = 0; i < n; ++i)
                          p.Real();
                      p.Word(), p.End();
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) {
                      return SrvPutSeries(h, "X", "lab", "src", 1, 1980, 1982, 3, values, 0,
                                          &status);
                  }),
              0);
    EXPECT_EQ(peer.trace,
              "byte 19; text 'X'; text 'lab'; text 'src'; long 1; long 1980; long 1982; long 3; "
              "real 1.500000; real 2.500000; real 3.500000; word 0; end");
    EXPECT_EQ(status, 0);

    char name[16];
    std::int32_t l1 = 0, l2 = 0, l3 = 0;
    // The call is given no size for this array, so it must have room for the nine words of the
    // reply.
    std::int16_t words[9] = {};
    ASSERT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Text(), p.Word(), p.End();
                      p.SText("EQ1");
                      p.SLong(1);
                      p.SLong(2);
                      p.SLong(3);
                      // Sends 10 to 18, so that checking the first and the last word is enough to
                      // show a shift by one.
                      for (int i = 0; i < 9; ++i)
                          p.SWord(static_cast<std::int16_t>(10 + i));
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) {
                      return SrvEqnHeader(h, "eq1", sizeof name, name, &l1, &l2, &l3, words,
                                          &status);
                  }),
              0);
    EXPECT_EQ(peer.trace, "byte 20; text 'eq1'; word 16; end");
    EXPECT_STREQ(name, "EQ1");
    EXPECT_EQ(l3, 3);
    EXPECT_EQ(words[0], 10);
    EXPECT_EQ(words[8], 18);
}

// ---- file requests

TEST_F(SrvWireTest, FileRequestsTravelAsTheirItems) {
    // All the requests of this test go through one pair, one after another. The peer answers from
    // its script and no file is touched.
    std::int16_t status = -9, type = 0;
    ASSERT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.End();
                      p.SWord(2);
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) { return SrvSystemID(h, &type, &status); }),
              0);
    EXPECT_EQ(peer.trace, "byte 25; end");
    EXPECT_EQ(type, 2);

    char path[32];
    // Both flags start at 9, which is neither true nor false, so the checks fail if the stub
    // leaves one unset.
    std::uint8_t found = 9, not_writable = 9;
    ASSERT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Text(), p.Bool(), p.Word(), p.End();
                      p.SText("/data/A.PRC");
                      p.SBool(true);
                      p.SBool(false);
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) {
                      return SrvFileCheck(h, "A.PRC", 1, sizeof path, path, &found, &not_writable,
                                          &status);
                  }),
              0);
    EXPECT_EQ(peer.trace, "byte 26; text 'A.PRC'; bool 1; word 32; end");
    EXPECT_STREQ(path, "/data/A.PRC");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(not_writable, 0);

    // The id 5 is the script's choice. The write, read and close calls further down pass a literal
    // 5 and do not depend on this variable.
    std::int32_t id = 0;
    ASSERT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Text(), p.Bool(), p.End();
                      p.SLong(5);
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) { return SrvFileOpen(h, "OUT.TXT", 1, &id, &status); }),
              0);
    EXPECT_EQ(peer.trace, "byte 28; text 'OUT.TXT'; bool 1; end");
    EXPECT_EQ(id, 5);

    // Chosen to show that the bytes travel as they are: a 0 does not end them, 200 lies above 127,
    // and the line feed 10 is not turned into anything else.
    const std::uint8_t bytes[3] = {0, 200, 10};
    std::int16_t written = 0;
    ASSERT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Long();
                      const std::int16_t n = p.Word();
                      for (int i = 0; i < n; ++i)
                          p.Byte();
                      p.End();
                      p.SWord(n);
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) { return SrvFileWrite(h, 5, 3, bytes, &written, &status); }),
              0);
    EXPECT_EQ(peer.trace, "byte 31; long 5; word 3; byte 0; byte 200; byte 10; end");
    EXPECT_EQ(written, 3);

    // The read asks for 3 bytes, so the fourth keeps its 9 unless the stub stores more than it
    // asked for.
    std::uint8_t read_back[4] = {9, 9, 9, 9};
    std::int16_t count = 0;
    ASSERT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.Long(), p.Word(), p.End();
                      p.SWord(5);  // more than asked for: only 3 are stored
                      for (int i = 0; i < 5; ++i)
                          p.SByte(static_cast<std::uint8_t>(i + 1));
                      p.SWord(0);
                      p.Flush();
                  },
                  [&](SrvHandle** h) { return SrvFileRead(h, 5, 3, read_back, &count, &status); }),
              0);
    EXPECT_EQ(peer.trace, "byte 30; long 5; word 3; end");
    // The count is handed on as the peer sent it, 5, although 3 bytes were stored; it is not a
    // safe limit for reading the buffer.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(read_back[2], 3);
    EXPECT_EQ(read_back[3], 9);
    EXPECT_EQ(status, 0);

    for (const auto& [code, call] :
         std::vector<std::pair<int, std::function<SrvResultCode(SrvHandle**)>>>{
             {27, [&](SrvHandle** h) { return SrvFileErase(h, "OLD.TXT", &status); }},
             {29, [&](SrvHandle** h) { return SrvFileClose(h, 5, &status); }},
             {22, [&](SrvHandle** h) { return SrvUpload(h, "UP.TXT", "a\r\nb\r\n", &status); }},
         }) {
        // The code is copied into the lambda under its own name because a structured binding
        // cannot be captured directly before C++20.
        ASSERT_EQ(Run(
                      [code = code](Peer& p) {
                          p.Byte();
                          // Closing names the file by its id, a long; erasing and uploading start
                          // with a name, and uploading adds the content as a second text.
                          if (code == 29) {
                              p.Long();
                          } else {
                              p.Text();
                          }
                          if (code == 22) p.Text();
                          p.End();
                          // The peer answers with the request's own code as status, so each pass
                          // checks for a different value and one left from the pass before cannot
                          // match.
                          p.SWord(static_cast<std::int16_t>(code));
                          p.Flush();
                      },
                      call),
                  0);
        EXPECT_EQ(status, code);
    }
    // Run clears the trace each time, so this is the trace of the last entry in the list; the
    // upload has to stay last.
    EXPECT_EQ(peer.trace, "byte 22; text 'UP.TXT'; text 'a\r\nb\r\n'; end");
}

// ---- periods and configuration

TEST_F(SrvWireTest, PeriodGroupsCarryTheDayOnlyForDailyPeriods) {
    struct set_case {
        // A set of bits: 1 sends the frequency as a long, 2 sends both period groups, and 3 sends
        // the frequency and then the groups.
        std::int16_t flags;
        SrvPeriodGroup first;
        SrvPeriodGroup last;
        std::string trace;
    };
    // The structs hold more than is sent. Type 8 sends four words, other types three, so the 9
    // given as day with type 4 does not appear. With type 0 the sub-period 5 travels as word 0.
    const std::vector<set_case> cases = {
        {1, {}, {}, "byte 34; word 1; long 4; end"},
        {2,
         {8, 2001, 1, 15},
         {4, 2002, 3, 9},
         "byte 34; word 2; word 8; word 2001; word 1; word 15; word 4; word 2002; word 3; end"},
        {3,
         {0, 1999, 5, 9},
         {1, 2000, 0, 0},
         "byte 34; word 3; long 4; word 0; word 1999; word 0; word 1; word 2000; word 0; end"},
    };
    for (const set_case& c : cases) {
        std::int32_t first_code = -1, last_code = -1;
        ASSERT_EQ(Run(
                      [](Peer& p) {
                          p.Byte();
                          const std::int16_t flags = p.Word();
                          if ((flags & 1) != 0) p.Long();
                          // The script has to follow the same rule as the stub: two groups if bit
                          // 2 is set, and a day word only after type 8.
                          for (int g = 0; (flags & 2) != 0 && g < 2; ++g) {
                              const std::int16_t type = p.Word();
                              p.Word(), p.Word();
                              if (type == 8) p.Word();
                          }
                          p.End();
                          // The peer sends the two period codes only when groups were sent. For
                          // flags 1 the reply has no items at all, and the stub must not wait for
                          // any.
                          if ((flags & 2) != 0) {
                              p.SLong(11);
                              p.SLong(22);
                          }
                          p.Flush();
                      },
                      [&](SrvHandle** h) {
                          return SrvSetFreqPeriod(h, c.flags, 4, &c.first, &first_code, &c.last,
                                                  &last_code);
                      }),
                  0)
            << c.flags;
        EXPECT_EQ(peer.trace, c.trace);
        // With bit 2 clear the codes keep their start value -1, since the reply brought none.
        EXPECT_EQ(first_code, (c.flags & 2) != 0 ? 11 : -1);
        EXPECT_EQ(last_code, (c.flags & 2) != 0 ? 22 : -1);
    }

    std::int32_t frequency = 0, first_code = 0, last_code = 0;
    SrvPeriodGroup first, last;
    ASSERT_EQ(Run(
                  [](Peer& p) {
                      p.Byte(), p.End();
                      // The reply holds the frequency, then for each end of the range a group and
                      // its code. The first group has type 8 and four words, the second type 4 and
                      // three; reading a fourth word there would run into the code 202.
                      p.SLong(8);
                      for (const std::int16_t w : {8, 2003, 11, 30})
                          p.SWord(w);
                      p.SLong(101);
                      for (const std::int16_t w : {4, 2004, 2})
                          p.SWord(w);
                      p.SLong(202);
                      p.Flush();
                  },
                  [&](SrvHandle** h) {
                      return SrvQueryFreqPeriod(h, &frequency, &first, &first_code, &last,
                                                &last_code);
                  }),
              0);
    EXPECT_EQ(peer.trace, "byte 33; end");
    EXPECT_EQ(frequency, 8);
    EXPECT_EQ(first.day, 30) << "four words for a daily period";
    EXPECT_EQ(first_code, 101);
    EXPECT_EQ(last.type, 4);
    EXPECT_EQ(last.sub_period, 2);
    EXPECT_EQ(last_code, 202) << "three words for any other";
}

TEST_F(SrvWireTest, ConfigSendsOneSettingAndGivesTheNegatedAnswer) {
    // The result is the answer with its sign changed, as an unsigned 16-bit value: 0 stays 0, and
    // 1 becomes -1, which is 0xFFFF.
    struct config_case {
        std::int16_t seconds;
        std::int16_t answer;
        SrvResultCode result;
    };
    for (const config_case c :
         {config_case{0, 0, 0}, config_case{60, 0, 0}, config_case{5, 1, 0xFFFF}}) {
        EXPECT_EQ(Run(
                      [&c](Peer& p) {
                          // Five words follow the code. The first four are the same for each case;
                          // the last is the number of seconds.
                          p.Byte(), p.Word(), p.Word(), p.Word(), p.Word(), p.Word(), p.End();
                          p.SWord(c.answer);
                          p.Flush();
                      },
                      [&](SrvHandle** h) { return SrvConfig(h, c.seconds); }),
                  c.result);
        EXPECT_EQ(peer.trace, "byte 24; word 1; word 1; word 2; word 1; word " +
                                  std::to_string(c.seconds) + "; end");
    }
}

// ---- the batch

TEST_F(SrvWireTest, BatchSendsItsItemsInOneMessageAndReadsTheRecordsInOrder) {
    // Exactly as long as the capacity 3 given to SrvGetSatisfy, so the fourth real of the reply
    // has no place here.
    std::vector<double> values(3, -1.0);
    std::int16_t status = -9;
    const SrvResultCode result = Run(
        [](Peer& p) {
            p.Byte();
            // A sub-code of 1 announces another compute item with an id and three texts. The 4
            // sent by SrvGetSatisfy ends the loop, and its three arguments follow.
            std::uint8_t sub = p.Byte();
            while (sub == 1) {
                p.Word(), p.Text(), p.Text(), p.Text();
                sub = p.Byte();
            }
            p.Word(), p.Long(), p.Word(), p.End();
            // The status of the batch as a whole, which SrvGetSatisfy hands back before any record
            // is read.
            p.SWord(0);
            // A series item of 4 values (capacity 3), a scalar item, then no more.
            p.SWord(0);
            // A record starts with a status word 0, its id, its kind and a text. The series part
            // follows with a status of its own, the frequency, the first and last period, the
            // count and the reals.
            p.SWord(1);
            p.SWord(2);
            p.SText("GDP series");
            p.SWord(0);
            p.SLong(1);
            p.SLong(1980);
            p.SLong(1983);
            p.SLong(4);
            for (int i = 0; i < 4; ++i)
                p.SReal(i + 1);
            p.SWord(0);
            p.SWord(2);
            p.SWord(1);
            p.SText("scalar");
            // Stands where the first record had the 0 before its series. No counts or reals follow
            // it, so the stub must stop reading this part after the one word.
            p.SWord(32766);
            // Takes the place of a record's status and says that there are no more records. The
            // word after it still belongs to the reply and has to be read too, since an item left
            // over makes an exchange fail.
            p.SWord(-1);
            p.SWord(0);
            p.Flush();
        },
        [&](SrvHandle** h) -> SrvResultCode {
            // The steps run inside one call of Run, so each returns a number of its own from 1000
            // up; a failing test then shows by its result which step went wrong.
            if (SrvGetBegin(h, &status) != 0 || status != 0) return 1000;
            if (SrvGetCompute(h, 1, "GDP", "GDP", "", &status) != 0) return 1001;
            if (SrvGetCompute(h, 2, "S", "1+1", "ignored", &status) != 0) return 1002;
            // The 8 and the 3 are the sizes of the text buffer and of the values array.
            // SrvGetResult and SrvGetSeries take no sizes, so the buffers passed to them must be
            // at least as large as promised here.
            if (SrvGetSatisfy(h, 8, 3, 0, &status) != 0 || status != 0) return 1003;
            std::int16_t id = 0, kind = 0, item = 0;
            char text[8];
            std::int32_t frequency = 0, first = 0, last = 0, n = 0;
            // "GDP series" is cut to its first seven characters, which with the terminator fill
            // the eight bytes.
            if (SrvGetResult(h, &id, &kind, text, &item) != 0 || item != 0 || id != 1 ||
                kind != 2 || std::strcmp(text, "GDP ser") != 0)
                return 1004;
            // The count is again the reply's, 4, while three values are stored.
            if (SrvGetSeries(h, &frequency, &first, &last, &n, values.data(), &item) != 0 ||
                item != 0 || n != 4 || last != 1983)
                return 1005;
            if (SrvGetResult(h, &id, &kind, text, &item) != 0 || item != 0 || id != 2 ||
                std::strcmp(text, "scalar") != 0)
                return 1006;
            // A record without a series is no failure of the call: it returns 0, and the item
            // status carries the 32766.
            if (SrvGetSeries(h, &frequency, &first, &last, &n, values.data(), &item) != 0 ||
                item != 32766)
                return 1007;
            if (SrvGetResult(h, &id, &kind, text, &item) != 0 || item != -1) return 1008;
            return static_cast<SrvResultCode>(SrvGetEnd(h, &status));
        });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(peer.trace,
              "byte 32; byte 1; word 1; text 'GDP'; text 'GDP'; text ''; byte 1; word 2; "
              "text 'S'; text '1+1'; text 'ignored'; byte 4; word 8; long 3; word 0; end");
    // The script sends 1 to 4, so the third and last value stored is 3.
    EXPECT_EQ(values[2], 3.0);
    EXPECT_EQ(status, 0);
}

// ---- the wait and the failure path

// The poll cancels only the client's waits, never the scripted peer's.
std::atomic<int> CancelsLeft{0};
// Set by the test before Run starts the serving thread and not changed while that thread runs, so
// both threads can read it without a lock.
std::thread::id ClientThread;

// Called while a socket operation waits. Code 0 lets the wait go on and NMP_POLL_CANCEL stands for
// the user's cancel; the sockets and the other arguments play no part here.
void CancellingPoll(const NmpSocket*, std::uint8_t, std::uint32_t, std::uint16_t*, std::uint8_t*,
                    std::uint8_t* code) {
    // Both sides wait through this poll, so the short sleep keeps them from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    *code = 0;
    // The thread is tested first, so only the client's thread lowers the count. Nothing can
    // therefore change it between the test and the decrement, and the peer's own waits do not use
    // up a cancel.
    if (std::this_thread::get_id() == ClientThread && CancelsLeft > 0) {
        --CancelsLeft;
        *code = NMP_POLL_CANCEL;
    }
}

TEST_F(SrvWireTest, CancelSendsAnInterruptAndTheReplyStillArrives) {
    std::uint8_t status = 0xEE;
    // Run makes the client's call in the test's own thread, which is the one the poll is to
    // cancel.
    ClientThread = std::this_thread::get_id();
    NmpSetBlockingPoll(CancellingPoll, &status);
    Open();
    // A second pair, apart from the channel, carries the interrupt, so it can reach the peer while
    // the client is still waiting for its reply.
    NmpSocket engine_signal = NMP_NO_SOCKET, client_signal = NMP_NO_SOCKET;
    NmpPair(&engine_signal, &client_signal, &status);
    ASSERT_EQ(status, 0);
    // Giving the handle a signal socket is what lets the first cancel send an interrupt; the next
    // test leaves it out.
    handle->signal_socket = client_signal;
    CancelsLeft = 1;
    char output[16], request[16];
    std::int16_t mode = -9;
    std::uint8_t interrupt = 0;
    const SrvResultCode result = Run(
        [&](Peer& p) {
            p.Byte(), p.Text(), p.Word(), p.Word(), p.End();
            // The reply comes only once the interrupt has arrived.
            std::int32_t got = 0;
            std::uint8_t read_status = 0;
            // Waits until the byte is there, so the reply cannot overtake the interrupt. If the
            // stub sent none, the test would hang here instead of failing a check.
            NmpRead(engine_signal, &interrupt, 1, &got, &read_status);
            p.SText("stopped");
            p.SText("");
            p.SWord(2);
            p.Flush();
        },
        [&](SrvHandle** h) {
            return SrvExecute(h, "SYSTEM 'sleep 60';", 16, output, 16, request, &mode);
        });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(interrupt, 2) << "one interrupt byte of value 2";
    EXPECT_STREQ(output, "stopped");
    EXPECT_EQ(mode, 2);
    // Closed by the test because the fixture's Close deals with the two channels only.
    NmpClose(engine_signal, &status);
    NmpClose(client_signal, &status);
}

TEST_F(SrvWireTest, SecondCancelWhileReceivingAbortsTheCallWithItsCode) {
    std::uint8_t status = 0xEE;
    // Set as in the test before, since the poll compares the waiting thread with it.
    ClientThread = std::this_thread::get_id();
    NmpSetBlockingPoll(CancellingPoll, &status);
    Open();
    CancelsLeft = 2;  // no interrupt channel: the first cancel only goes on waiting
    char output[16], request[16];
    std::int16_t mode = -9;
    // The peer reads the request and sends no reply, so nothing but the second cancel can end the
    // client's wait.
    const SrvResultCode result = Run(
        [](Peer& p) { p.Byte(), p.Text(), p.Word(), p.Word(), p.End(); },
        [&](SrvHandle** h) { return SrvExecute(h, "TELL 'x';", 16, output, 16, request, &mode); });
    // As a signed 16-bit number this is -2, which is what the cast below passes to SrvCommError.
    EXPECT_EQ(result, 0xFFFE);
    char text[64];
    SrvCommError(static_cast<std::int16_t>(result), sizeof text, text);
    EXPECT_STREQ(text, "Client/server communications error.");
}

TEST_F(SrvWireTest, BrokenExchangesGiveTheirStatusAndLeaveTheHandleFree) {
    struct broken_case {
        std::string name;
        std::function<void(Peer&)> serve;
        // The result must lie between low and high, both included. Some breaks can show up at more
        // than one point and so have a range; equal bounds ask for one exact status.
        SrvResultCode low;
        SrvResultCode high;
    };
    const std::vector<broken_case> cases = {
        {"an item left over",
         [](Peer& p) { p.Byte(), p.Text(), p.End(), p.SWord(1), p.SWord(2), p.Flush(); }, 4, 4},
        {"a wrong item kind",
         [](Peer& p) { p.Byte(), p.Text(), p.End(), p.SText("ab"), p.SLong(1), p.Flush(); }, 3, 4},
        {"an unknown request",
         [](Peer& p) {
             p.Byte(), p.Text();
             std::uint8_t ignored = 0;
             // Resets the channel where the other scripts would end the request and reply, and the
             // client sees this as status 1.
             RpcReset(p.ch, &ignored);
         },
         1, 1},
        {"the peer gone",
         [](Peer& p) {
             p.Byte(), p.Text(), p.End();
             std::uint8_t ignored = 0;
             // The request has been read in full, so the client is already waiting for its reply,
             // or about to, when the channel closes.
             RpcClose(p.ch, &ignored);
         },
         17, 19},
    };
    for (const broken_case& c : cases) {
        // A broken exchange can leave unread items or a closed channel behind, so each case starts
        // on a new pair. On the first pass there is nothing to close yet.
        Close();
        Open();
        std::int16_t state = -9;
        const SrvResultCode result =
            Run(c.serve, [&state](SrvHandle** h) { return SrvBank(h, "B", &state); });
        EXPECT_GE(result, c.low) << c.name;
        EXPECT_LE(result, c.high) << c.name;
    }
}

}  // namespace
}  // namespace quorin
