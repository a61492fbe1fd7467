// The runtime's ports to the platform's layers: what goes through them, what a program that
// filled none gets, and the test program's own start, which fills them as the engine does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/inet/inet_port.h"
#include "platform/profile/profile_port.h"
#include "portlib/http_port.h"
#include "portlib/profile_port.h"

namespace {

using quorin::portlib::HttpError;
using quorin::portlib::HttpExchange;
using quorin::portlib::HttpPort;
using quorin::portlib::HttpRequest;
using quorin::portlib::HttpSettings;
using quorin::portlib::HttpStatusHook;
using quorin::portlib::ProfileReader;

// The runtime's tests reach HTTP and the profiles as a program does.
class FilledPorts : public ::testing::Environment {
  public:
    // GoogleTest runs this once before the first test, so the ports are already filled when each
    // fixture below is built and saves them.
    void SetUp() override {
        inet::InstallInetPort();
        quorin::platform::InstallProfilePort();
    }
};
// GoogleTest takes ownership of the environment and deletes it itself, so nothing here may. The
// pointer exists only to make the registration run during static initialization, before the tests
// start.
[[maybe_unused]] const auto* const filledPorts =
    ::testing::AddGlobalTestEnvironment(new FilledPorts);

// A test empties or replaces a port and gives the one before back when it ends.
class PortsTest : public ::testing::Test {
  protected:
    // Restoring matters because the ports belong to the whole process: a fake left in place would
    // be what every later test in this program reaches.
    void TearDown() override {
        quorin::portlib::SetHttpPort(httpBefore_);
        quorin::portlib::SetProfileReader(profileBefore_);
    }
    // These initializers do the emptying. They run when the fixture is constructed, before the
    // test body, so each test starts with both ports null.
    HttpPort httpBefore_ = quorin::portlib::SetHttpPort(nullptr);
    ProfileReader profileBefore_ = quorin::portlib::SetProfileReader(nullptr);
};

// Puts all four arguments into the result in a recognizable order, so a swapped or dropped one
// shows up in the comparison.
std::string Echo(const std::string& section, const std::string& key, const std::string& fallback,
                 const std::string& file) {
    return file + "[" + section + "]" + key + "|" + fallback;
}

TEST_F(PortsTest, ProfileReadsThroughThePortOrGiveTheFallback) {
    EXPECT_EQ(quorin::portlib::ReadProfileString("Ports", "COM1", "/dev/ttyS0", "WQUORIN.INI"),
              "/dev/ttyS0");
    // The null result confirms that the fixture had emptied the port.
    EXPECT_EQ(quorin::portlib::SetProfileReader(Echo), nullptr);
    EXPECT_EQ(quorin::portlib::ReadProfileString("Ports", "COM1", "/dev/ttyS0", "WQUORIN.INI"),
              "WQUORIN.INI[Ports]COM1|/dev/ttyS0");
    EXPECT_EQ(quorin::portlib::SetProfileReader(nullptr), Echo);
}

class FakeExchange final : public HttpExchange {
  public:
    // Keeps its own copy, so the reference from settings() stays valid as long as the exchange,
    // whatever becomes of the caller's object.
    explicit FakeExchange(const HttpSettings& settings) : settings_(settings) {}
    const HttpSettings& settings() const override { return settings_; }
    long get(const HttpRequest&, std::string& body, const HttpStatusHook&) override {
        body = "page";
        return 200;
    }
    void start(const HttpRequest&, std::string&, const HttpStatusHook&) override {}
    long finish() override { return 200; }

  private:
    HttpSettings settings_;
};

std::unique_ptr<HttpExchange> OpenFake(const HttpSettings& settings) {
    return std::make_unique<FakeExchange>(settings);
}

TEST_F(PortsTest, HttpSessionsComeFromThePortOrFailAsAnUnstartableLibrary) {
    HttpSettings settings;
    settings.userAgent = "agent";
    try {
        quorin::portlib::OpenHttpExchange(settings);
        // Reached only if the call above returned instead of throwing; without it a missing
        // exception would pass unnoticed.
        ADD_FAILURE() << "a session without a port";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), "Cannot start the HTTP library");
        EXPECT_EQ(e.systemError(), 0);
    }
    quorin::portlib::SetHttpPort(OpenFake);
    const auto exchange = quorin::portlib::OpenHttpExchange(settings);
    ASSERT_NE(exchange, nullptr);
    EXPECT_EQ(exchange->settings().userAgent, "agent");
    std::string body;
    // The hook may be left out because the call goes through HttpExchange, whose declaration
    // supplies the default; the override in FakeExchange has none.
    EXPECT_EQ(exchange->get(HttpRequest{}, body), 200);
    EXPECT_EQ(body, "page");
}

}  // namespace
