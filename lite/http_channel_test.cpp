// The HTTP channel: its tag readers and entity decoding on loaded replies, the status texts,
// and requests to a test service on 127.0.0.1: over TLS with the login as HTTP
// authentication, an untrusted certificate, a status other than 200, the debug switch, and
// a proxy asking for credentials (stored, then from the login prompt).
#include "lite/http_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lite/password_scrambler.h"
#include "lite/web_test_service.h"

namespace lite {
namespace {

using test::WebTestFolder;
using test::WebTestService;

// Collects the channel's messages while it lives.
struct Messages {
    // One entry per message in the order shown, so tests can check the number, the order and the
    // last one.
    std::vector<std::string> said;
    Messages() {
        // The presenter captures this, so the object has to stay where it was built; the
        // destructor takes the presenter away before said is gone.
        SetWebMessagePresenter([this](const std::string& text) { said.push_back(text); });
    }
    ~Messages() { SetWebMessagePresenter({}); }
    std::string All() const {
        std::string all;
        for (const auto& m : said)
            all += m + "\n";
        return all;
    }
};

TEST(HttpChannelReaders, TagsWordsAndText) {
    HttpChannel channel("agent", "127.0.0.1:1", false);
    EXPECT_EQ(channel.NextTag(), "");  // no reply yet
    // One reply holds the odd cases together: text before and between tags, a double blank inside
    // a tag, an empty tag, an entity and a backslash, and a last tag without its bracket. The
    // reads below share one position, so their order matters.
    channel.Load("x<A 1><B two  words>y<><C 3><Cx 4><D>tail</D><E>  a &amp;b\\c </E><F");
    EXPECT_EQ(channel.NextTag(), "A 1");
    EXPECT_EQ(channel.NextTag(), "B two  words");
    EXPECT_EQ(channel.NextTag(), "");  // the empty tag ends a sequence of reads
    // The search goes on behind the empty tag and passes over "C 3" to reach this one.
    EXPECT_EQ(channel.FindTag("Cx"), "Cx 4");
    EXPECT_EQ(channel.FindTag("D"), "D");
    EXPECT_EQ(channel.TextToClosingTag("D"), "tail");
    EXPECT_EQ(channel.FindTag("E"), "E");
    // The outer blanks go, the entity becomes "&" and the backslash becomes a line break (CR LF).
    EXPECT_EQ(channel.TextToClosingTag("E"), "a &b\r\nc");
    EXPECT_EQ(channel.NextTag(), "");  // "<F" is no complete tag
    // A closing tag that is not found must leave the position alone, so a caller can go on with
    // another search from the same place.
    const std::size_t end = channel.Position();
    EXPECT_EQ(channel.TextToClosingTag("G"), "");
    EXPECT_EQ(channel.Position(), end);

    channel.Load("<C 3><C>");
    EXPECT_EQ(channel.FindTag("C"), "C 3");  // first word with case, exactly
    EXPECT_EQ(channel.FindTag("c"), "");
    channel.Load("<T></T>rest");
    channel.NextTag();
    EXPECT_EQ(channel.TextToClosingTag("T"), "");  // closing tag right here: passed over
    // "<T>" takes 3 characters and "</T>" 4, so the position is 7, the "r" of "rest".
    EXPECT_EQ(channel.Position(), 7u);

    // Words count from 0, the tag's own name, so 1 is the first value. Tabs and line breaks
    // separate words as blanks do.
    EXPECT_EQ(HttpChannel::TagWord("ZOLTFLD_TSNAME \tGDP.Q\r\n x", 1), "GDP.Q");
    EXPECT_EQ(HttpChannel::TagWord("ZOLTFLD_TSNAME GDP.Q", 2), "");
    // The rest keeps its inner blanks and loses those at both ends.
    EXPECT_EQ(HttpChannel::TagRest("ZOLTFLD_IMAGE  from the office "), "from the office");
    EXPECT_EQ(HttpChannel::TagRest("ZOLTFLD_IMAGE"), "");
    // Each entity is decoded once: "&amp;lt;" ends as "&lt;" and is not decoded again to "<". A
    // line break already in the text stays as it is.
    EXPECT_EQ(HttpChannel::DecodeText("&lt;a&gt; &amp;lt; &quot;q&quot; &apos;s&apos;\r\nx\\y"),
              "<a> &lt; \"q\" 's'\r\nx\r\ny");
}

TEST(HttpChannelReaders, StatusTexts) {
    // The last two codes have no text of their own and get the general one with the number in it.
    // A request that fails without any status is reported as -1, as the certificate test below
    // shows.
    const std::pair<long, const char*> cases[] = {
        {200, "The request completed successfully"},
        {404,
         "The server has not found anything matching the requested URI (Uniform Resource "
         "Identifier)"},
        {407, "Proxy authentication required"},
        {503, "The service is temporarily overloaded"},
        {-1, "Unknown HTML error -1"},
        {306, "Unknown HTML error 306"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(HttpStatusText(code), text) << code;
}

// Gives each test a folder named after it and a record of the messages. The folder is declared
// first, so it is there before the recorder and outlives it.
class HttpChannelService : public ::testing::Test {
  protected:
    // The prompts capture locals of the test body by reference, and those are gone by now; the
    // prompt must not stay installed for a later test.
    void TearDown() override { SetProxyLoginPrompt({}); }
    WebTestFolder folder_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    Messages messages_;
};

TEST_F(HttpChannelService, TlsRequestSendsTheLoginAsAuthentication) {
    WebTestService service(folder_.path() / "service", {"--tls"});
    // Stops here when the service did not start, since the steps below need its address.
    ASSERT_GT(service.port(), 0);
    // SSL_CERT_FILE names the certificates OpenSSL trusts. It has to be set before the request, or
    // the service's own certificate would be refused as in the next test.
    setenv("SSL_CERT_FILE", service.ca().c_str(), 1);
    HttpChannel channel("FASTFETCH2", service.host(), true);
    channel.SetLogin("Guest", "Lanterns");
    ASSERT_TRUE(channel.Get("/ssl/FF2/link.asp?userid=Guest&banklist=")) << messages_.All();
    EXPECT_TRUE(channel.ReplyReady());
    EXPECT_NE(channel.FindTag("ZLQAUTHCODE"), "");
    const auto lines = service.requests();
    // A single recorded request means the login went along with it, not in a second attempt after
    // a refusal.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("auth=ok"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" HTTP/1.0\t"), std::string::npos) << lines[0];
    const auto accepts = service.accepts();
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_TRUE(accepts[0].ends_with(" HTTP/1.0\taccept=text/*")) << accepts[0];
    // The password may show up neither in the recorded request line nor in a message to the user.
    EXPECT_EQ(lines[0].find("Lanterns"), std::string::npos);
    EXPECT_EQ(messages_.All().find("Lanterns"), std::string::npos);
}

TEST_F(HttpChannelService, UntrustedCertificateFailsWithoutRetry) {
    WebTestService service(folder_.path() / "service", {"--tls"});
    ASSERT_GT(service.port(), 0);
    HttpChannel channel("FASTFETCH2", service.host(), true);
    channel.SetLogin("Guest", "Lanterns");
    // The login is set as in the test before; what differs is that nothing here makes the
    // service's certificate trusted.
    EXPECT_FALSE(channel.Get("/ssl/FF2/link.asp?userid=Guest"));
    EXPECT_FALSE(channel.ReplyReady());
    EXPECT_EQ(channel.NextTag(), "");
    EXPECT_TRUE(service.requests().empty());  // the request never reached the service
    EXPECT_NE(messages_.All().find("Unknown HTML error -1"), std::string::npos);
    EXPECT_EQ(messages_.All().find("Lanterns"), std::string::npos);
}

TEST_F(HttpChannelService, StatusOtherThan200FailsWithItsText) {
    WebTestService service(folder_.path() / "service", {"--mode", "status=503"});
    ASSERT_GT(service.port(), 0);
    HttpChannel channel("FASTFETCH2", service.host(), false);
    EXPECT_FALSE(channel.Get("/page"));
    // The body sent with a refused status is not kept as a reply.
    EXPECT_EQ(channel.Reply(), "");
    // Comparing the whole list also proves that there was just one message.
    EXPECT_EQ(messages_.said, std::vector<std::string>{"The service is temporarily overloaded"});
}

TEST_F(HttpChannelService, DebugShowsThePathThenTheReplysStart) {
    // The switch comes from the settings file, so the file has to be written before the request.
    folder_.WriteSettings("[Options]\nDebug=1\n");
    WebTestService service(folder_.path() / "service", {});
    ASSERT_GT(service.port(), 0);
    HttpChannel channel("FASTFETCH2", service.host(), false);
    ASSERT_TRUE(channel.Get("/echo?text=hello"));
    ASSERT_EQ(messages_.said.size(), 2u);
    EXPECT_EQ(messages_.said[0], "/echo?text=hello");
    // At most 1024 characters are shown; substr takes a shorter reply whole.
    EXPECT_EQ(messages_.said[1], channel.Reply().substr(0, 1024));
}

TEST_F(HttpChannelService, ProxyGetsTheStoredCredentialsWithoutAPrompt) {
    WebTestService service(folder_.path() / "service",
                           {"--mode", "proxy", "--proxy-user", "pu", "--proxy-password", "pp"});
    ASSERT_GT(service.port(), 0);
    // The settings need the running service's address, hence this order. The password is scrambled
    // with the user name, so both must belong together to be read back.
    folder_.WriteSettings("[Proxy]\nProxy=" + service.host() +
                          "\nUsername=pu\nPassword=" + ProtectPassword("pp", "pu") + "\n");
    const std::string before = folder_.SettingsText();
    int prompts = 0;
    // The comma expression counts the call and then declines. A prompt would thus show in the
    // count and could not rescue the request.
    SetProxyLoginPrompt([&](ProxyCredentials&) { return ++prompts, false; });
    // Names under .example are reserved and lead to no real host, so the request can succeed only
    // through the proxy.
    HttpChannel channel("FASTFETCH2", "service.example:80", false);
    ASSERT_TRUE(channel.Get("/echo?text=hello")) << messages_.All();
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(folder_.SettingsText(), before);
    EXPECT_EQ(messages_.All().find("pp"), std::string::npos);
}

TEST_F(HttpChannelService, ProxyPromptsOnceAndStoresWhatWorked) {
    WebTestService service(folder_.path() / "service",
                           {"--mode", "proxy", "--proxy-user", "pu", "--proxy-password", "pp"});
    ASSERT_GT(service.port(), 0);
    // "bad" is a plain stored value and is used as it stands. The proxy refuses it, which is what
    // brings up the prompt.
    folder_.WriteSettings("[Proxy]\nProxy=" + service.host() + "\nUsername=pu\nPassword=bad\n");
    int prompts = 0;
    // The prompt changes the credentials in place, and true means that they are to be tried.
    SetProxyLoginPrompt([&](ProxyCredentials& c) {
        ++prompts;
        EXPECT_EQ(c.user, "pu");  // filled in with the stored ones
        c.password = "pp";
        return true;
    });
    HttpChannel channel("FASTFETCH2", "service.example:80", false);
    ASSERT_TRUE(channel.Get("/echo?text=1")) << messages_.All();
    EXPECT_EQ(prompts, 1);
    EXPECT_NE(folder_.SettingsText().find("Password=" + ProtectPassword("pp", "pu")),
              std::string::npos);

    // A proxy that keeps refusing: the prompt once, then the text for 407.
    SetProxyLoginPrompt([&](ProxyCredentials& c) {
        ++prompts;
        c.password = "still wrong";
        return true;
    });
    // These settings name the proxy but no user or password, so nothing stored can answer its
    // demand.
    folder_.WriteSettings("[Proxy]\nProxy=" + service.host() + "\n");
    HttpChannel refused("FASTFETCH2", "service.example:80", false);
    EXPECT_FALSE(refused.Get("/echo?text=2"));
    // The count runs on from the first half: 1 there and 1 here, although the proxy refused again.
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(messages_.said.back(), "Proxy authentication required");
    EXPECT_EQ(folder_.SettingsText().find("still"), std::string::npos);
}

}  // namespace
}  // namespace lite
