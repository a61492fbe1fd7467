/*
 * Plays the engine against the web link, with a fake service in place of the HTTP one. An exchange
 * is a header byte, data blocks, a header asked for, then reply buffers up to the one marked last.
 * Asking for the header also waits for a busy worker, so what follows sees the request finished.
 * The fixture goes through the layer calls, while the WebLinkStart tests use the `com` exports and
 * the object directly. Factory and tests share three globals, which a test sets before it starts
 * the link.
 */
#include "portlib/web_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portlib/host_layers.h"
#include "portlib/web_test_util.h"

namespace {

int AliveServices = 0;
// Not owned: the connection holds the service, so this dangles once the object is gone. Read it
// only while the link is started.
FakeWebService* LastService = nullptr;
// Copied into the fake when it is made, so a change counts from the next start on.
std::int32_t NextConnectCode = 0;

std::unique_ptr<WebService> makeFake() {
    auto service = std::make_unique<FakeWebService>(&AliveServices);
    service->connectCode = NextConnectCode;
    LastService = service.get();
    return service;
}

// The engine's side of one exchange, through the layer tables.
struct Engine {
    // Returns the one header byte the link answers with; the length comes from the count, as the
    // buffer holds no text of its own.
    std::string header(std::uint8_t* last = nullptr) {
        char buffer[8] = {};
        std::uint8_t end = 0;
        std::uint8_t success = 0;
        std::int32_t count = 0;
        dtgRecv(1, sizeof buffer, buffer, &end, &count, &success);
        EXPECT_EQ(success, 1);
        if (last != nullptr) *last = end;
        return std::string(buffer, static_cast<std::size_t>(count));
    }
    void send(bool first, bool last, const std::string& bytes) {
        std::uint8_t success = 0;
        // Starts at the value not expected, as `success` does, so the checks below prove that both
        // were written.
        std::uint8_t collide = 1;
        dtgSend(first ? 1 : 0, last ? 1 : 0, static_cast<std::int32_t>(bytes.size()), bytes.data(),
                &success, &collide);
        EXPECT_EQ(success, 1);
        EXPECT_EQ(collide, 0);
    }
    // Reads reply data in buffers of `room` bytes until the last one.
    std::string data(std::int32_t room, int* buffers = nullptr) {
        std::string reply;
        std::vector<char> buffer(static_cast<std::size_t>(room));
        // An empty reply still takes one call, which brings count 0 with the last mark; the number
        // of buffers is therefore at least 1.
        for (int n = 1;; ++n) {
            std::uint8_t last = 0;
            std::uint8_t success = 0;
            std::int32_t count = -1;
            dtgRecv(0, room, buffer.data(), &last, &count, &success);
            EXPECT_LE(count, room);
            reply.append(buffer.data(), static_cast<std::size_t>(count));
            if (last != 0) {
                if (buffers != nullptr) *buffers = n;
                return reply;
            }
        }
    }
};

std::string features();

class WebLinkTest : public ::testing::Test {
  protected:
    // The factory, the link file name and the callback must be in place before dvcStart, since
    // comStart uses all three as it makes its object.
    void SetUp() override {
        webSetServiceFactory(makeFake);
        NextConnectCode = 0;
        SetLinkFileName("/data/link.lin", WebMessages::take);
        std::uint8_t ok = 0;
        dvcStart(4, "COMSrvr", &ok);
        ASSERT_EQ(ok, 1);
        dtgSetup(5, &ok);
        ASSERT_EQ(ok, 1);
        dtgStart(&ok);
        ASSERT_EQ(ok, 1);
    }
    // Stopping must release the object and with it the service; a count left above 0 means a
    // reference was kept.
    void TearDown() override {
        dvcStop();
        EXPECT_EQ(AliveServices, 0);
        webSetServiceFactory(nullptr);
    }
    // Asks for the features and reads the first 4 bytes of the reply, leaving the rest.
    void readFeatureReplyPartly() {
        engine.send(true, false, "^");
        engine.send(false, true, features());
        EXPECT_EQ(engine.header(), "^");
        char buffer[4];
        std::uint8_t last = 1;
        std::uint8_t success = 0;
        std::int32_t count = 0;
        dtgRecv(0, sizeof buffer, buffer, &last, &count, &success);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(last, 0);
    }
    WebMessages messages;
    Engine engine;
};

std::string features() {
    WebFields f;
    f.c('F').c(' ').i(5, 300).i(3, 1750).c('T').c('T').i(1, 0);
    f.c('x').c('x').c('x').c('x').c('x').c('x').c('x');
    return f.bytes();
}

// Runs the operation directly, with no channel, blocks or worker. The tests compare against this,
// so they check how a reply travels, not what it says.
std::string featureReply() {
    WebStringSink out;
    FakeWebService service;
    WebOperations ops(service);
    // The connection takes the letter off the channel before the operation reads, so the source
    // here starts after it too.
    const std::string request = features().substr(1);
    WebSpanSource in(request);
    ops.request('F', in);
    ops.reply('F', out);
    return out.text;
}

TEST_F(WebLinkTest, ComStartReadsTheLinkFileAndConnects) {
    ASSERT_NE(LastService, nullptr);
    EXPECT_EQ(LastService->linkFile, "/data/link.lin");
    EXPECT_EQ(AliveServices, 1);
}

TEST_F(WebLinkTest, BlockProtocolEdges) {
    struct Case {
        const char* what;
        const char* header;               // "" sends none
        std::vector<std::string> blocks;  // data blocks, the last one marked last
        std::string replyHeader;
        std::string reply;  // after "^" (and "}" for checked)
    };
    const std::string f = features();
    const Case cases[] = {
        {"unchecked in one block", "^", {f}, "^", featureReply()},
        {"unchecked in blocks of one byte", "^",
         [&] {
             std::vector<std::string> bytes;
             for (char c : f)
                 bytes.emplace_back(1, c);
             return bytes;
         }(),
         "^", featureReply()},
        {"checked: one block is first and last", "~", {"ss" + f + "sum"}, "}", featureReply()},
        {"checked over blocks",
         "~",
         {"ss" + f.substr(0, 4), f.substr(4) + "sum"},
         "}",
         featureReply()},
        {"an unknown letter gives an empty reply", "^", {"Zxyz"}, "^", ""},
        {"a short request does not wait for ever",
         "^",
         {"F "},
         "^",
         WebFields().c('F').i(5, 12345).bytes().substr(0, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.send(true, false, c.header);
        // In "ss" + f + "sum" one block loses both its first 2 and its last 3 bytes. Over two
        // blocks the first loses only the 2, the second only the 3.
        for (std::size_t i = 0; i < c.blocks.size(); ++i)
            engine.send(false, i + 1 == c.blocks.size(), c.blocks[i]);
        std::uint8_t last = 0;
        EXPECT_EQ(engine.header(&last), c.replyHeader);
        // The acknowledgement ends the checked mode, so asking again gets the header that
        // announces data.
        if (c.replyHeader == "}") {
            EXPECT_EQ(last, 1);
            EXPECT_EQ(engine.header(&last), "^");
        }
        EXPECT_EQ(last, 0);
        const std::string reply = engine.data(7);
        // Asking for the header closed the request, and the fields not sent were read as blanks.
        // Only the first 6 bytes of that reply are compared.
        if (std::string(c.what).find("short") != std::string::npos) {
            EXPECT_EQ(reply.substr(0, 6), c.reply);
        } else {
            EXPECT_EQ(reply, c.reply);
        }
        // The writer sets the operation back to '-' once its reply is flushed, which is what "]"
        // reports.
        EXPECT_EQ(engine.header(&last), "]");
        EXPECT_EQ(last, 1);
    }
}

TEST_F(WebLinkTest, NothingToAnswer) {
    std::uint8_t last = 0;
    EXPECT_EQ(engine.header(&last), "]");
    EXPECT_EQ(last, 1);
    // An empty unchecked data block posts nothing.
    engine.send(true, false, "^");
    engine.send(false, true, "");
    EXPECT_EQ(webCurrentConnection()->operation(), '-');
    // So does a checked block that holds only its size and checksum.
    engine.send(true, false, "~");
    // With 5 bytes the data would run from 2 to 5 - 3 = 2, so nothing is left to post.
    engine.send(false, true, "ss123");
    EXPECT_EQ(webCurrentConnection()->operation(), '-');
    // The missing operation is tested before the checked mode, so the answer is "]" although "~"
    // was sent last.
    EXPECT_EQ(engine.header(&last), "]");
}

TEST_F(WebLinkTest, ReplyTravelsThroughAnyBufferSize) {
    for (std::int32_t room : {1, 2, 5, 64, 4096}) {
        SCOPED_TRACE(room);
        engine.send(true, false, "^");
        engine.send(false, true, features());
        EXPECT_EQ(engine.header(), "^");
        int buffers = 0;
        EXPECT_EQ(engine.data(room, &buffers), featureReply());
        const auto size = static_cast<std::int32_t>(featureReply().size());
        // A reply of 10 bytes in buffers of 4 takes 3, and 10 / 4 + 1 is 3; an exact multiple
        // needs one less than the bound.
        EXPECT_LE(buffers, size / room + 1);
    }
}

TEST_F(WebLinkTest, AnErrorHeaderDropsTheRestOfTheReply) {
    readFeatureReplyPartly();
    std::uint8_t last = 0;
    // Closes the reply half, which ends a writer still at work, so the operation is back at '-'
    // when the header is asked for.
    engine.send(true, false, "K");
    EXPECT_EQ(engine.header(&last), "]");
    EXPECT_EQ(last, 1);
    // The next exchange goes as usual.
    engine.send(true, false, "^");
    engine.send(false, true, features());
    EXPECT_EQ(engine.header(), "^");
    EXPECT_EQ(engine.data(16), featureReply());
}

TEST_F(WebLinkTest, ANewRequestDropsAReplyLeftUnread) {
    readFeatureReplyPartly();
    // No error header: the engine just goes on with its next request.
    engine.send(true, false, "^");
    engine.send(false, true, features());
    // Asking for this header also forgets the reply left open, so the next data call opens the
    // reply half afresh.
    EXPECT_EQ(engine.header(), "^");
    EXPECT_EQ(engine.data(16), featureReply());
}

TEST_F(WebLinkTest, HangUpSaysDisconnecting) {
    engine.send(true, false, "^");
    engine.send(false, true, "H");
    EXPECT_EQ(WebMessages::said(), std::vector<std::string>{"Disconnecting..."});
}

TEST(WebLinkStart, StartsStopsAndRefusesLongNames) {
    WebMessages messages;
    webSetServiceFactory(makeFake);
    struct Case {
        std::size_t nameLength;
        std::int32_t connectCode;
        std::uint8_t ok;
        std::size_t kept;  // characters of the name the service got
    };
    const Case cases[] = {
        {1023, 0, 1, 1023},
        {1024, 0, 1, 0},  // refused with a message: the service reads no file
        {10, -1, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameLength);
        WebMessages::said().clear();
        NextConnectCode = c.connectCode;
        SetLinkFileName(std::string(c.nameLength, 'n').c_str(), WebMessages::take);
        std::uint8_t ok = 9;
        comStart("", &ok);
        EXPECT_EQ(ok, c.ok);
        // After a failed connect comStart has already dropped the object, and LastService points
        // at a destroyed service.
        if (ok == 1) {
            EXPECT_EQ(LastService->linkFile.size(), c.kept);
        }
        // One service lives after a good start and none after a failed one, so the expected count
        // equals `ok`.
        EXPECT_EQ(AliveServices, c.ok);
        if (c.nameLength >= 1024) {
            EXPECT_EQ(WebMessages::said(),
                      std::vector<std::string>{"The link file's name is too long."});
        }
        comStop();
        EXPECT_EQ(AliveServices, 0);
    }
    // A second start gives up the object before.
    NextConnectCode = 0;
    SetLinkFileName("a", WebMessages::take);
    std::uint8_t ok = 0;
    comStart("", &ok);
    // The old object goes before the new one is made, so the count stays at 1.
    comStart("", &ok);
    EXPECT_EQ(AliveServices, 1);
    comStop();
    EXPECT_EQ(AliveServices, 0);
    webSetServiceFactory(nullptr);
    // Without a factory comStart makes no object and leaves `ok` at 0.
    comStart("", &ok);
    EXPECT_EQ(ok, 0);
}

// A new object has no references, so the first AddRef returns 1. The object owns its service,
// whose count shows when the last Release destroys both.
TEST(WebLinkStart, ReferencesKeepTheObject) {
    CWebConnection* object =
        CWebConnection::create(std::make_unique<FakeWebService>(&AliveServices));
    EXPECT_EQ(object->AddRef(), 1);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(AliveServices, 1);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(AliveServices, 0);
}

}  // namespace
