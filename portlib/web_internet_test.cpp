// The web link's HTTP object against a local test service (tests/weblink/server.py): link
// file reading, the session's checks, the exchange with one or two servers, proxies,
// failures and their messages.
#include "portlib/web_internet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/inet/inet.h"
#include "portlib/http_port.h"
#include "portlib/web_operations.h"
#include "tests/support/spawned_service.h"

// Runs the link object end to end against short-lived service processes, and checks the password,
// query, dialog and message helpers directly. The fixture gives each test an empty folder and an
// empty message list; open writes a link file there and installs hear, which collects what the
// object says. The tests then compare result codes, collected messages and the request log the
// service wrote. The message routine, the dialog, the HTTP port, the trace switch and the
// environment belong to the whole process, so a test that changes one must see that it is put
// back.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A function-local static, because the message routine is a plain function pointer and hear can
// capture nothing. The list outlives a single test, so SetUp clears it, and tests clear it again
// to leave out the messages of opening.
std::vector<std::string>& heard() {
    static std::vector<std::string> messages;
    return messages;
}

void hear(const char* text) {
    heard().push_back(text);
}

// Compares whole messages, found anywhere in the list. It proves neither order nor count; tests
// that need those compare the list itself.
bool heardExactly(const std::string& text) {
    return std::find(heard().begin(), heard().end(), text) != heard().end();
}

std::string allHeard() {
    std::string all;
    for (const auto& m : heard())
        all += m + "\n";
    return all;
}

// The process number in the name keeps test programs running at the same time apart. Whatever an
// earlier run left under the same name is deleted first, so a stale request log cannot add to the
// counts.
fs::path freshFolder(const char* name) {
    fs::path folder = fs::temp_directory_path() /
                      ("quorin_weblink_" + std::string(name) + "_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// One running test service in a folder of its own; stopped when the object ends.
class TestService : public quorin::test::SpawnedService {
  public:
    // The base starts the process before folder_ is set up. Arguments is therefore static, works
    // from the parameter, and creates the folder before the service is told to use it.
    TestService(const fs::path& folder, std::vector<std::string> options)
        : SpawnedService(QUORIN_WEBLINK_PYTHON, Arguments(folder, std::move(options))),
          folder_(folder) {}

    fs::path ca() const { return folder_ / "ca.pem"; }
    // Reads the log anew at each call. Counts add up over all clients of the folder until a test
    // removes the file.
    std::vector<std::string> requests() const { return LogLines(folder_ / "requests.log"); }

  private:
    static std::vector<std::string> Arguments(const fs::path& folder,
                                              std::vector<std::string> options) {
        fs::create_directories(folder);
        std::vector<std::string> args = {QUORIN_WEBLINK_SERVER, "--dir", folder.string()};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    fs::path folder_;
};

// Keeps process-wide state from passing between tests: the dialog and SSL_CERT_FILE are reset both
// before and after each one. Calls to open within one test reuse the same link file name, so the
// later text replaces the earlier.
class WebInternet : public ::testing::Test {
  protected:
    void SetUp() override {
        heard().clear();
        folder_ = freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        unsetenv("SSL_CERT_FILE");
        webSetLinkDialog({});
    }
    void TearDown() override {
        // open leaves hear installed after its object is gone, so the routine is taken out here.
        webSetMessageCallback(nullptr);
        webSetLinkDialog({});
        unsetenv("SSL_CERT_FILE");
        fs::remove_all(folder_);
    }

    fs::path linkFile(const std::string& text) {
        const fs::path file = folder_ / "link.lin";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the reader.
        std::ofstream(file) << text;
        return file;
    }

    // Reads the link text into `object`; the retry pause is cut for the tests.
    bool open(CInternetObject& object, const std::string& text) {
        // An exchange waits 1000 ms between attempts by default, which would slow every test that
        // fails over to a second server.
        object.setRetryPause(0);
        return object.SetLinkFileName(linkFile(text).string(), hear);
    }

    fs::path folder_;
};

// One link text with the settings expected from it. The cases fill the fields by position, so a
// field added or moved here shifts the expected values of every case.
struct LinkCase {
    const char* name;
    std::string text;
    std::vector<std::string> servers;
    std::string secure, hostDir, userId, password, billingId, useProxy, waitTime;
};

TEST_F(WebInternet, LinkFileReadingTakesKeysValuesAndDefaults) {
    // The reader takes 1023 characters of a line. "USERID=" uses 7, which leaves 1016 of the 1100
    // x's; the other 84 and the "SERVER=tail" behind them are dropped. If that tail were read as a
    // line of its own, the server would become "tail" in place of "s".
    const std::string longLine = "USERID=" + std::string(1100, 'x') + "SERVER=tail\n";
    const std::vector<LinkCase> cases = {
        {"two servers, blanks, case",
         "[WEBLINK]\nSERVER = Alpha.Example ; beta.example:8080\n",
         {"alpha.example", "beta.example:8080"},
         "YES",
         "",
         "Guest",
         "Lanterns",
         "NO",
         "NO",
         "300"},
        {"comma separates too; empty pieces skipped",
         "SERVER=a,,b;\n",
         {"a", "b"},
         "YES",
         "",
         "Guest",
         "Lanterns",
         "NO",
         "NO",
         "300"},
        {"empty value keeps default, = stays in value",
         "PASSWORD=\nSERVER=a=b\n",
         {"a=b"},
         "YES",
         "",
         "Guest",
         "Lanterns",
         "NO",
         "NO",
         "300"},
        {"lower-case secure is upper-cased",
         "SERVER=s\nSECURE=no\nUSE_PROXY=registry\n",
         {"s"},
         "NO",
         "",
         "Guest",
         "Lanterns",
         "NO",
         "REGISTRY",
         "300"},
        {"last of a key wins, blanks inside go",
         "SERVER=s\nUSERID=Ann\nUSERID=B ob\nBILLINGID=12 3\nWAIT_TIME= 5\n",
         {"s"},
         "YES",
         "",
         "Bob",
         "Lanterns",
         "123",
         "NO",
         "5"},
        {"host folder gets one leading slash",
         "SERVER=s\nHOSTDIR=ssl/qh\n",
         {"s"},
         "YES",
         "/ssl/qh",
         "Guest",
         "Lanterns",
         "NO",
         "NO",
         "300"},
        {"a slash already there is kept single",
         "SERVER=s\nHOSTDIR=/qh\n",
         {"s"},
         "YES",
         "/qh",
         "Guest",
         "Lanterns",
         "NO",
         "NO",
         "300"},
        {"scrambled password read plain",
         "SERVER=s\nPASSWORD=" + webScramblePassword("S3cret&=x") + "\n",
         {"s"},
         "YES",
         "",
         "Guest",
         "S3cret&=x",
         "NO",
         "NO",
         "300"},
        {"unwrapped password is plain text",
         "SERVER=s\nPASSWORD=plain]\n",
         {"s"},
         "YES",
         "",
         "Guest",
         "plain]",
         "NO",
         "NO",
         "300"},
        {"tail of an over-long line is not a line",
         "SERVER=s\n" + longLine,
         {"s"},
         "YES",
         "",
         std::string(1016, 'x'),
         "Lanterns",
         "NO",
         "NO",
         "300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard().clear();
        // A new object for each case, so a key missing from this link text shows its default and
        // not the value of the case before.
        CInternetObject object;
        EXPECT_TRUE(open(object, c.text)) << allHeard();
        const auto& s = object.settings();
        EXPECT_EQ(s.servers, c.servers);
        EXPECT_EQ(s.secure, c.secure);
        EXPECT_EQ(s.hostDir, c.hostDir);
        EXPECT_EQ(s.userId, c.userId);
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.billingId, c.billingId);
        EXPECT_EQ(s.useProxy, c.useProxy);
        EXPECT_EQ(s.waitTime, c.waitTime);
        // Reading the file leaves the first listed server as the current one, even when there are
        // two.
        EXPECT_EQ(object.currentServerIndex(), 0u);
        EXPECT_TRUE(heardExactly("User agent \"QUORIN 5.4\" started"));
    }
}

// WAIT_TIME is both the connect and the silence limit, TOTAL_TIME the limit of one whole
// request; a value that is no positive number never means "no limit".
TEST_F(WebInternet, TimeLimitsFromTheLinkFileNeverNoLimit) {
    struct Case {
        std::string lines;
        long wait_ms;
        long total_ms;
    };
    // Seconds become milliseconds: 5 gives 5000. A missing or empty value takes the default of 300
    // or 1800 seconds. Leading digits count, so "2x" gives 2000, while 0, -3 and "abc" give 1 ms,
    // since 0 could be taken for no limit. Values too large are held at 2147483647 seconds, here
    // 2147483647000 ms.
    const std::vector<Case> cases = {
        {"", 300000, 1800000},
        {"WAIT_TIME=\nTOTAL_TIME=\n", 300000, 1800000},
        {"WAIT_TIME=5\nTOTAL_TIME=5\n", 5000, 5000},
        {"WAIT_TIME=2x\n", 2000, 1800000},
        {"WAIT_TIME=abc\nTOTAL_TIME=abc\n", 1, 1},
        {"WAIT_TIME=-3\n", 1, 1800000},
        {"WAIT_TIME=0\nTOTAL_TIME=0\n", 1, 1},
        {"WAIT_TIME=7\nTOTAL_TIME=99999999999\n", 7000, 2147483647000L},
        {"WAIT_TIME=99999999999\n", 2147483647000L, 1800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        CInternetObject object;
        ASSERT_TRUE(open(object, "SERVER=s\n" + c.lines));
        // WAIT_TIME is checked in both places it feeds; changing one limit without the other fails
        // here.
        EXPECT_EQ(object.connectTimeoutMs(), c.wait_ms);
        EXPECT_EQ(object.receiveTimeoutMs(), c.wait_ms);
        EXPECT_EQ(object.totalTimeoutMs(), c.total_ms);
    }
}

TEST_F(WebInternet, LinkFileFailuresReachTheCallback) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // The last two cases give a server line that yields no server: a key in lower case is not
    // recognised, and "SERVER=;," splits into empty pieces, which are skipped.
    const std::vector<Case> cases = {
        {"no server", "USERID=a\n", "No servers specified in the link file!"},
        {"keys are case-sensitive", "server=s\n", "No servers specified in the link file!"},
        {"only separators", "SERVER=;,\n", "No servers specified in the link file!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard().clear();
        CInternetObject object;
        EXPECT_FALSE(open(object, c.text));
        // Comparing the whole list also shows that no "started" message went out before the
        // failure.
        EXPECT_EQ(heard(), std::vector<std::string>{c.message});
        // With no session behind it, StartSession must answer -1 and not crash.
        EXPECT_EQ(object.StartSession(), -1);
    }
    heard().clear();
    CInternetObject object;
    EXPECT_FALSE(object.SetLinkFileName((folder_ / "missing.lin").string(), hear));
    // 2 is the Linux error number for a missing file. No full stop follows it, which is the form
    // webFailureText gives a WebFailure; transport errors have one.
    EXPECT_EQ(heard(), std::vector<std::string>{"ERR: 2 Cannot open file!"});
}

// A program that filled no HTTP port has a web link that fails at its start, as one whose
// HTTP library cannot start, and whose exchanges then fail as those of a link without a
// session.
TEST_F(WebInternet, WithoutAnHttpPortTheLinkFailsAtItsStart) {
    // The member's initializer removes the port and keeps the previous one; the destructor puts it
    // back however the test ends. Without that, every later test would run with no HTTP port.
    struct RestorePort {
        quorin::portlib::HttpPort before = quorin::portlib::SetHttpPort(nullptr);
        ~RestorePort() { quorin::portlib::SetHttpPort(before); }
    } restore;
    CInternetObject object;
    EXPECT_FALSE(open(object, "SERVER=s\nSECURE=NO\n"));
    // The proxy message comes first because the proxy is chosen before the library is started, so
    // the order of the two is part of the check.
    EXPECT_EQ(heard(), (std::vector<std::string>{
                           "Link file specifies no proxy, hence direct connection used.",
                           "Cannot start the HTTP library"}));
    EXPECT_EQ(object.StartSession(), -1);
    heard().clear();
    WebPage tree;
    // The exchange has no session to ask with, yet it still returns -1 and closes with the usual
    // authorization message.
    EXPECT_EQ(object.InteractWithServer(tree, 2, ""), -1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"Cannot open the request object!",
                                                 "User authorization failed!"}));
}

TEST_F(WebInternet, DialogAsksForStarredValuesOrFailsWithoutAnyone) {
    // SetUp installed an empty dialog, so the "*" cannot be replaced and opening must fail.
    CInternetObject unanswered;
    EXPECT_FALSE(open(unanswered, "SERVER=s\nUSERID=*\n"));
    EXPECT_TRUE(heardExactly("The link file asks for link data, but no one can answer!"));

    WebLinkData asked;
    webSetLinkDialog([&](WebLinkData& data) {
        // The copy is taken before the answers are filled in, so the checks below can see what the
        // presenter was given, the "*" included.
        asked = data;
        data.userId = "ann";
        data.password = "pw";
        return true;
    });
    CInternetObject answered;
    EXPECT_TRUE(open(answered, "SERVER=s\nUSERID=*\n"));
    EXPECT_EQ(asked.userId, "*");
    EXPECT_FALSE(asked.proxyInUse);
    EXPECT_EQ(answered.settings().userId, "ann");
    EXPECT_EQ(answered.settings().password, "pw");

    // A starred proxy value asks nothing while no proxy is in use.
    bool shown = false;
    // The assignment is also the returned value: it records that the dialog was shown and answers
    // true, as a user who confirms would. It fills in nothing, since the test looks only at
    // whether the question was put.
    webSetLinkDialog([&](WebLinkData&) { return shown = true; });
    CInternetObject direct;
    EXPECT_TRUE(open(direct, "SERVER=s\nPROXY_USERID=*\n"));
    EXPECT_FALSE(shown);
    CInternetObject proxied;
    // The same starred value asks once a proxy is in use, so the test for "*" depends on USE_PROXY
    // as well as on the field.
    EXPECT_TRUE(open(proxied, "SERVER=s\nPROXY_USERID=*\nUSE_PROXY=yes\nPROXY=p:3128\n"));
    EXPECT_TRUE(shown);
}

TEST(WebLinkDialog, FieldsShownAskedAndFocused) {
    struct Case {
        const char* name;
        WebLinkData data;
        bool showBilling, showProxy, askUser, askPassword, askBilling, askProxyUser;
        int focus;
    };
    // The data fields stand in the order user, password, billing, proxy user, proxy password,
    // proxy in use. In the last case the proxy user holds "*" but no proxy is in use, so nothing
    // is asked and the focus is 0. In the third, user, password and billing are all asked, and the
    // focus still ends on 201.
    const std::vector<Case> cases = {
        {"user only",
         {"*", "p", "NO", "", "", false},
         false,
         false,
         true,
         false,
         false,
         false,
         201},
        {"billing no in lower case hides it",
         {"u", "*", "no", "", "", false},
         false,
         false,
         false,
         true,
         false,
         false,
         203},
        {"last asked of 202, 203, 201 wins",
         {"*", "*", "*", "*", "", true},
         true,
         true,
         true,
         true,
         true,
         true,
         201},
        {"proxy field alone",
         {"u", "p", "B1", "*", "x", true},
         true,
         true,
         false,
         false,
         false,
         true,
         208},
        {"nothing asked",
         {"u", "p", "B1", "*", "", false},
         true,
         false,
         false,
         false,
         false,
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = webLinkDialogFields(c.data);
        EXPECT_EQ(f.showBilling, c.showBilling);
        EXPECT_EQ(f.showProxy, c.showProxy);
        EXPECT_EQ(f.askUserId, c.askUser);
        EXPECT_EQ(f.askPassword, c.askPassword);
        EXPECT_EQ(f.askBillingId, c.askBilling);
        EXPECT_EQ(f.askProxyUserId, c.askProxyUser);
        EXPECT_EQ(f.focus, c.focus);
    }
}

TEST(WebLinkPasswords, ScrambleRoundTripsWithoutWhiteSpace) {
    // The values cover the edges of the stored form: empty text, blanks, text that already has
    // brackets, punctuation, bytes above 127 and a text of 300 characters.
    for (const std::string& plain :
         std::vector<std::string>{"", "Lanterns", "a b\tc", "[x]", "~!@#$%^&*()_+={}|:;<>?,./",
                                  "\xe9t\xe9", std::string(300, 'z')}) {
        SCOPED_TRACE(plain);
        const std::string stored = webScramblePassword(plain);
        // Stops the test on a shorter value, because front and back of an empty string are
        // undefined. Even the empty password is stored as a pair of brackets.
        ASSERT_GE(stored.size(), 2u);
        EXPECT_EQ(stored.front(), '[');
        EXPECT_EQ(stored.back(), ']');
        EXPECT_EQ(webUnscramblePassword(stored), plain);
        // Only the blanks the plain text had; scrambling adds none.
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                                [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                  std::count_if(plain.begin(), plain.end(), [](char c) {
                      // The cast is needed because isspace is undefined for negative values, and a
                      // byte such as 0xE9 is negative where char is signed.
                      return std::isspace(static_cast<unsigned char>(c));
                  }));
        // The empty text, "[x]" and the three-byte text are too short for this check. For the
        // others, the part after the opening bracket must differ from the plain text.
        if (plain.size() > 3) {
            EXPECT_NE(stored.substr(1, plain.size()), plain);
        }
    }
    // A value counts as stored only with "[" in front and "]" at the end; half a wrapping, or the
    // two in the wrong order, leaves it as plain text.
    for (const std::string_view plain : {"plain", "[half", "half]", "", "]["})
        EXPECT_EQ(webUnscramblePassword(plain), plain);
}

TEST(WebLinkQuery, ValuesArePercentEncoded) {
    // A blank becomes %20 and a plus sign %2B, so a server that reads "+" as a blank still gets
    // both back as they were. Bytes go one by one with upper-case digits: 0xFF gives %FF.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ABC.q-_~09", "ABC.q-_~09"}, {"a&b", "a%26b"},
        {"100%", "100%25"},           {"a b+c", "a%20b%2Bc"},
        {"x=y;z,w", "x%3Dy%3Bz%2Cw"}, {"/?#", "%2F%3F%23"},
        {"\xff\x01", "%FF%01"},       {"", ""},
    };
    for (const auto& [value, escaped] : cases)
        EXPECT_EQ(webQueryEscape(value), escaped);
}

TEST(WebLinkMessages, FailureTextsAndFirstLine) {
    struct Case {
        std::exception_ptr failure;
        std::string text;
    };
    // The same number is told in two forms: "ERR: 111. " for a transport error and "ERR: 13 " for
    // a WebFailure, while 0 gives no prefix at all. A thrown int or string is no known failure
    // type, so its content is lost and the text is "Unknown error.".
    const std::vector<Case> cases = {
        {std::make_exception_ptr(CWeblinkException(404)),
         "The server has not found anything matching the requested URI (Uniform Resource "
         "Identifier)"},
        {std::make_exception_ptr(inet::Error("Connection refused", 111)),
         "ERR: 111. Connection refused"},
        {std::make_exception_ptr(inet::Error("first\nsecond", 0)), "first"},
        {std::make_exception_ptr(WebFailure("Cannot open file!")), "Cannot open file!"},
        {std::make_exception_ptr(WebFailure("Cannot open file!", 13)), "ERR: 13 Cannot open file!"},
        {std::make_exception_ptr(WebFailure("one\r\ntwo", 0)), "one"},
        {std::make_exception_ptr(42), "Unknown error."},
        {std::make_exception_ptr(std::string(3000, 'y')), "Unknown error."},
        {std::make_exception_ptr(WebFailure(std::string(3000, 'y'))), std::string(1023, 'y')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webFailureText(c.failure), c.text);

    heard().clear();
    // With no routine installed a message is dropped and not kept for later, so the list ends with
    // "kept" alone.
    webSetMessageCallback(nullptr);
    webMessage("dropped");
    webSetMessageCallback(hear);
    webMessage("kept");
    webSetMessageCallback(nullptr);
    EXPECT_EQ(heard(), std::vector<std::string>{"kept"});
}

TEST_F(WebInternet, ConnectOverHttpsSendsCredentialsOnlyInTheHeader) {
    TestService service(folder_ / "service", {"--tls", "--user", "a&b", "--password", "other"});
    ASSERT_GT(service.port(), 0);
    // The service's certificate comes from its own test CA, which the client must be told to
    // accept. Without this the exchange would fail on the certificate and the refusal of the user
    // would not be tested.
    setenv("SSL_CERT_FILE", service.ca().c_str(), 1);
    CInternetObject object;
    // A SECURE value other than NO still means HTTPS with every check.
    ASSERT_TRUE(open(object, "SERVER=" + service.host() + "\nSECURE=maybe\nUSERID=a&b\nPASSWORD=" +
                                 webScramblePassword("pass&word") + "\nHOSTDIR=qh\n"));
    // That service knows another password: a refusal.
    WebPage tree;
    // Starting the session succeeds although the server will refuse this user; the credentials are
    // judged when Connect asks for the link page.
    EXPECT_EQ(object.StartSession(), 0);
    EXPECT_EQ(object.Connect(tree), -1);
    EXPECT_TRUE(heardExactly("User authorization failed!")) << allHeard();
    EXPECT_TRUE(heardExactly("Connection to " + service.host() + " failed"));

    TestService right(folder_ / "right", {"--tls", "--user", "a&b", "--password", "pass&word"});
    // This service has a CA of its own, so the variable must move to it before the second object
    // is opened.
    setenv("SSL_CERT_FILE", right.ca().c_str(), 1);
    CInternetObject second;
    heard().clear();
    ASSERT_TRUE(open(second, "SERVER=" + right.host() + "\nUSERID=a&b\nPASSWORD=" +
                                 webScramblePassword("pass&word") + "\nHOSTDIR=qh\n"));
    EXPECT_EQ(second.StartSession(), 0);
    EXPECT_EQ(second.Connect(tree), 0) << allHeard();
    EXPECT_TRUE(heardExactly("Trying to connect to " + right.host()));
    EXPECT_TRUE(heardExactly("Connection to " + right.host() + " succeeded"));
    EXPECT_TRUE(heardExactly("Link file specifies no proxy, hence direct connection used."));
    // Stops here if the page lacks the token, so the value read next comes from the page itself.
    ASSERT_NE(tree.find("ZLQAUTHCODE"), nullptr);
    EXPECT_EQ(tree.integer("ZLQAUTHCODE"), 0);

    // Page 1 is the receive page. The caller escapes its own values, so the colon of "MACRO:GDP.Q"
    // reaches the server as %3A, while the "&" and "=" that build the query stay bare.
    EXPECT_EQ(second.InteractWithServer(tree, 1, "&series=" + webQueryEscape("MACRO:GDP.Q")), 0);
    EXPECT_EQ(tree.text("ZOLTFLD_LABEL_ARRAY"), "Gross domestic product\r\nreal & chained");
    const auto lines = right.requests();
    ASSERT_EQ(lines.size(), 2u);
    // The user "a&b" must arrive as a%26b; a bare "&" would end the value and start another
    // parameter. The password is missing from the path, and auth=ok shows that the service got it
    // from the header.
    EXPECT_EQ(lines[0],
              "GET /qh/link.asp?userid=a%26b&billingid=NO&protocol=0 HTTP/1.1\tauth=ok\tproxy=-");
    EXPECT_EQ(lines[1],
              "GET /qh/receive.asp?userid=a%26b&billingid=NO&protocol=0&series="
              "MACRO%3AGDP.Q HTTP/1.1\tauth=ok\tproxy=-");
    // Both clients sent "pass&word", so "pass" in either log would mean the password had reached
    // the request line. The first service's own password, "other", cannot match by chance.
    for (const auto& line : service.requests())
        EXPECT_EQ(line.find("pass"), std::string::npos);
    for (const auto& line : lines)
        EXPECT_EQ(line.find("pass"), std::string::npos);
}

TEST_F(WebInternet, SecondServerAnswersWhenTheFirstFails) {
    TestService failing(folder_ / "first", {"--mode", "status=500"});
    TestService good(folder_ / "second", {});
    CInternetObject object;
    ASSERT_TRUE(open(object, "SERVER=" + failing.host() + ";" + good.host() + "\nSECURE=NO\n"));
    WebPage tree;
    EXPECT_EQ(object.StartSession(), 0);
    EXPECT_EQ(object.Connect(tree), 0) << allHeard();
    // The failed attempt is still told to the user, even though the exchange as a whole succeeds
    // on the second server.
    EXPECT_TRUE(
        heardExactly("The server encountered an unexpected condition that prevented it "
                     "from fulfilling the request"));
    EXPECT_TRUE(heardExactly("Switched to " + good.host()));
    EXPECT_TRUE(heardExactly("Connection to " + good.host() + " succeeded"));
    EXPECT_EQ(failing.requests().size(), 1u);
    EXPECT_EQ(good.requests().size(), 1u);

    // Failing everywhere: each server once, back to the one it began with.
    CInternetObject both;
    TestService alsoFailing(folder_ / "third", {"--mode", "status=503"});
    ASSERT_TRUE(
        open(both, "SERVER=" + failing.host() + "," + alsoFailing.host() + "\nSECURE=NO\n"));
    // The code is not checked; the exchange below must give its result and messages whichever way
    // it went.
    both.StartSession();
    heard().clear();
    EXPECT_EQ(both.InteractWithServer(tree, 0, ""), -1);
    // One of the two requests came from the object above, which used the same service. This
    // exchange added one here and one at the third service.
    EXPECT_EQ(failing.requests().size(), 2u);
    EXPECT_EQ(alsoFailing.requests().size(), 1u);
    // Two servers and two switches lead back to the start: index 0, then 1, then 0. The next
    // exchange therefore begins where this one did.
    EXPECT_EQ(both.CurrentServer(), failing.host());
    EXPECT_TRUE(heardExactly("The service is temporarily overloaded"));
    // The closing message comes once, after the last server has failed; each server's own failure
    // is told before it.
    EXPECT_EQ(heard().back(), "User authorization failed!");
}

TEST_F(WebInternet, FailedExchangesGiveTheirMessages) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string link;
        std::vector<std::string> messages;  // in order, after "Trying to connect to"
        std::size_t requests;
    };
    // Most failures end with the authorization message whatever their cause, but the two whose
    // page gives no status end with the "bodyless page" text in its place. The count of 1 shows
    // that a lone server is not asked twice.
    const std::vector<Case> cases = {
        {"refused user costs one request",
         {},
         "PASSWORD=wrong\n",
         {"User authorization failed!"},
         1},
        {"404 table text",
         {"--mode", "status=404"},
         "",
         {"The server has not found anything matching the requested URI (Uniform Resource "
          "Identifier)",
          "User authorization failed!"},
         1},
        {"redirect not followed",
         {"--mode", "status=302"},
         "",
         {"The requested resource resides temporarily under a different URI (Uniform Resource "
          "Identifier)",
          "User authorization failed!"},
         1},
        {"unknown status",
         {"--mode", "status=599"},
         "",
         {"Unknown HTML error 599", "User authorization failed!"},
         1},
        {"page without status",
         {"--mode", "bodyless"},
         "",
         {"Connection is OK but the server sent back a bodyless page!"},
         1},
        {"page cut after <",
         {"--mode", "truncated"},
         "",
         {"Unexpected EOF", "Connection is OK but the server sent back a bodyless page!"},
         1},
        {"page over 64 MiB",
         {"--mode", "huge=65"},
         "",
         {"The server sent back a page larger than 64 MiB!", "User authorization failed!"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestService service(folder_ / "service", c.options);
        CInternetObject object;
        ASSERT_TRUE(open(object, "SERVER=" + service.host() + "\nSECURE=NO\n" + c.link));
        // Drops the messages of opening the link file, so the list below begins with the
        // connection attempt.
        heard().clear();
        WebPage tree;
        EXPECT_EQ(object.StartSession(), 0);
        EXPECT_EQ(object.Connect(tree), -1);
        std::vector<std::string> expected = {"Trying to connect to " + service.host()};
        expected.insert(expected.end(), c.messages.begin(), c.messages.end());
        expected.push_back("Connection to " + service.host() + " failed");
        // Compares the full list, so a missing, extra or misplaced message fails the case.
        EXPECT_EQ(heard(), expected);
        EXPECT_EQ(service.requests().size(), c.requests);
        // Every case uses the same service folder, and the log would otherwise carry this request
        // into the next count.
        fs::remove(folder_ / "service" / "requests.log");
    }
}

TEST_F(WebInternet, ProxyAskingForCredentialsReceivesThem) {
    // This service plays the proxy and answers for the target itself, so the name data.example
    // need not lead to any real host.
    TestService proxy(folder_ / "proxy",
                      {"--mode", "proxy", "--proxy-user", "pu", "--proxy-password", "pp"});
    CInternetObject object;
    ASSERT_TRUE(
        open(object, "SERVER=data.example\nSECURE=NO\nUSE_PROXY=YES\nPROXY=" + proxy.host() +
                         "\nPROXY_USERID=pu\nPROXY_PASSWORD=" + webScramblePassword("pp") + "\n"));
    EXPECT_TRUE(heardExactly("'" + proxy.host() + "' proxy is intermediating the connection."));
    WebPage tree;
    EXPECT_EQ(object.StartSession(), 0);
    EXPECT_EQ(object.Connect(tree), 0) << allHeard();
    const auto lines = proxy.requests();
    // The first request goes without proxy credentials, and the second repeats it with them after
    // the proxy has asked. The credentials are not offered unasked.
    ASSERT_EQ(lines.size(), 2u);
    // A plain HTTP request through a proxy names the full address of the target and not just the
    // path. The user's own login goes along in both sends, as auth=ok shows.
    const std::string line =
        "GET http://data.example/link.asp?userid=Guest&billingid=NO&protocol=0 "
        "HTTP/1.1\tauth=ok\tproxy=";
    EXPECT_EQ(lines[0], line + "none");
    EXPECT_EQ(lines[1], line + "ok");

    // Wrong proxy credentials: three sends, then the 407 text.
    CInternetObject wrong;
    ASSERT_TRUE(open(wrong, "SERVER=data.example\nSECURE=NO\nUSE_PROXY=YES\nPROXY=" + proxy.host() +
                                "\nPROXY_USERID=pu\nPROXY_PASSWORD=no\n"));
    wrong.StartSession();
    heard().clear();
    EXPECT_EQ(wrong.InteractWithServer(tree, 0, ""), -1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"Proxy authentication required",
                                                 "User authorization failed!"}));
    // The log still holds the 2 requests of the first object; the 3 sends with the wrong password
    // make 5. The limit matters, since a proxy that keeps refusing would otherwise be asked
    // without end.
    EXPECT_EQ(proxy.requests().size(), 5u);

    // HTTPS through the proxy: the tunnel request gets the credentials after its 407 (this
    // double then refuses to tunnel).
    fs::remove(folder_ / "proxy" / "requests.log");
    CInternetObject tunnel;
    // SECURE is left out and defaults to YES, so the client has to ask the proxy for a tunnel to
    // port 443.
    ASSERT_TRUE(open(tunnel, "SERVER=data.example\nUSE_PROXY=YES\nPROXY=" + proxy.host() +
                                 "\nPROXY_USERID=pu\nPROXY_PASSWORD=pp\n"));
    tunnel.StartSession();
    heard().clear();
    EXPECT_EQ(tunnel.InteractWithServer(tree, 0, ""), -1);
    EXPECT_EQ(heard().front(),
              "The server does not support the functionality required to fulfill the request");
    // auth=- shows that the user's login is kept out of the tunnel request, which the proxy can
    // read; the proxy's own credentials do go there.
    EXPECT_EQ(proxy.requests(),
              (std::vector<std::string>{"CONNECT data.example:443 HTTP/1.1\tauth=-\tproxy=none",
                                        "CONNECT data.example:443 HTTP/1.1\tauth=-\tproxy=ok"}));
}

TEST_F(WebInternet, ProxyChoiceFollowsTheLinkFile) {
    TestService proxy(folder_ / "proxy", {"--mode", "proxy"});
    TestService direct(folder_ / "direct", {});
    struct Case {
        const char* name;
        std::string useProxy;
        bool environment;  // http_proxy names the proxy double
        std::string message;
        std::size_t throughProxy;
    };
    // Every link text names the proxy, but PROXY counts only when USE_PROXY is YES. REGISTRY takes
    // the proxy from the environment, and other values such as MAYBE go direct even if http_proxy
    // is set.
    const std::vector<Case> cases = {
        {"environment when asked", "REGISTRY", true, "Proxy: http://" + proxy.host(), 1},
        {"environment without a proxy", "REGISTRY", false,
         "Registry settings specify no proxy, hence direct connection used.", 0},
        {"direct ignores the environment", "NO", true,
         "Link file specifies no proxy, hence direct connection used.", 0},
        {"anything else is direct", "MAYBE", true,
         "Link file specifies no proxy, hence direct connection used.", 0},
        {"named proxy", "YES", false,
         "'" + proxy.host() + "' proxy is intermediating the connection.", 1},
    };
    // Settings of the machine running the test could bypass the proxy or supply another one, so
    // they are cleared; http_proxy is then set or cleared case by case.
    for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.environment) {
            setenv("http_proxy", ("http://" + proxy.host()).c_str(), 1);
        } else {
            unsetenv("http_proxy");
        }
        // The count below is for this case alone, so the log of the case before must go.
        fs::remove(folder_ / "proxy" / "requests.log");
        heard().clear();
        CInternetObject object;
        ASSERT_TRUE(open(object, "SERVER=" + direct.host() + "\nSECURE=NO\nUSE_PROXY=" +
                                     c.useProxy + "\nPROXY=" + proxy.host() + "\n"));
        EXPECT_TRUE(heardExactly(c.message)) << allHeard();
        WebPage tree;
        object.StartSession();
        // Connect succeeds by either way, because the proxy service answers for the target too.
        // The number of requests in the proxy's log tells which way was taken.
        EXPECT_EQ(object.Connect(tree), 0) << allHeard();
        EXPECT_EQ(proxy.requests().size(), c.throughProxy);
    }
    unsetenv("http_proxy");
}

TEST_F(WebInternet, TracesAndStatusesNeverShowThePassword) {
    // Records the calls in order. The marks 1 and -1 for start and end cannot be confused with the
    // status codes, which begin at 10. It is declared outside the inner block because it must
    // outlive the object that calls it.
    struct Listener final : WebSessionListener {
        std::vector<int> events;
        void sessionStarted() override { events.push_back(1); }
        void status(int code) override { events.push_back(code); }
        void sessionEnded() override { events.push_back(-1); }
    } listener;
    TestService service(folder_ / "service", {"--password", "Zebra&42"});
    {
        CInternetObject object;
        object.setListener(&listener);
        // Switched on before the link file is read, so the reading of the password is covered by
        // the captured traces as well.
        webSetTracing(true);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(open(object, "SERVER=" + service.host() + "\nSECURE=NO\nPASSWORD=" +
                                     webScramblePassword("Zebra&42") + "\n"));
        WebPage tree;
        object.StartSession();
        EXPECT_EQ(object.Connect(tree), 0) << allHeard();
        webSetTracing(false);
        const std::string traces = ::testing::internal::GetCapturedStderr();
        for (const char* part :
             {"\nEntering CWebConnection::SetLinkFileName\n", "Exiting  CInternetObject::Go\n",
              "\nEntering CWebConnection::InteractWithServer\n", "/link.asp?userid=Guest"}) {
            // Checks first that the traces were really written; an empty capture would pass the
            // search for secrets without proving anything.
            EXPECT_NE(traces.find(part), std::string::npos) << part << "\n" << traces;
        }
        // The header's name is searched for along with the password, so a trace that printed the
        // request headers would fail too.
        for (const char* secret : {"Zebra", "Authorization", "WmVicm"})
            EXPECT_EQ(traces.find(secret), std::string::npos) << secret;
        // The messages shown to the user go another way than the traces and need the same check.
        for (const auto& m : heard())
            EXPECT_EQ(m.find("Zebra"), std::string::npos) << m;
    }
    // One exchange in order: session started, contacting, connected, sending, sent, receiving,
    // received, ended. The final -1 comes from the object's destruction, so the list is compared
    // after the inner block has closed.
    EXPECT_EQ(listener.events, (std::vector<int>{1, 20, 21, 30, 31, 40, 41, -1}));
}

TEST_F(WebInternet, UntrustedCertificateSendsNothing) {
    TestService service(folder_ / "service", {"--tls"});
    // Neither the system store nor another CA knows the test CA.
    const fs::path other = folder_ / "other.pem";
    {
        TestService another(folder_ / "another", {"--tls"});
        fs::copy_file(another.ca(), other);
    }
    for (const char* store : {"", "other"}) {
        SCOPED_TRACE(store);
        // In the first round the variable stays unset, as SetUp left it, and the system's own
        // store is used. The second round names a CA file that is valid but belongs to another
        // service.
        if (*store) setenv("SSL_CERT_FILE", other.c_str(), 1);
        CInternetObject object;
        ASSERT_TRUE(open(object, "SERVER=" + service.host() + "\n"));
        heard().clear();
        WebPage tree;
        object.StartSession();
        EXPECT_EQ(object.Connect(tree), -1);
        // Guards the index below. Entry 0 is "Trying to connect to" and entry 1 the reason of the
        // failure. Of that reason only the word "certificate" is looked for, so the check does not
        // hang on its full wording.
        ASSERT_GE(heard().size(), 3u);
        EXPECT_NE(heard()[1].find("certificate"), std::string::npos) << allHeard();
        EXPECT_TRUE(heardExactly("User authorization failed!"));
    }
    // A plain request to the TLS port is not answered either.
    EXPECT_TRUE(service.requests().empty());

    // The right CA but a name the certificate does not hold.
    setenv("SSL_CERT_FILE", service.ca().c_str(), 1);
    CInternetObject misnamed;
    // The CA is now accepted, so the address is the one thing left to refuse: the certificate must
    // also hold the name the client asked for.
    ASSERT_TRUE(open(misnamed, "SERVER=127.0.0.2:" + std::to_string(service.port()) + "\n"));
    WebPage tree;
    misnamed.StartSession();
    heard().clear();
    EXPECT_EQ(misnamed.InteractWithServer(tree, 0, ""), -1);
    EXPECT_TRUE(service.requests().empty());
}

// A silent server is held to WAIT_TIME; one that keeps sending a byte now and then is never
// silent that long, and the request's total limit ends it all the same, far below the 15
// seconds its whole page takes.
TEST_F(WebInternet, SlowServersAreHeldToTheirLimits) {
    // The lower bounds lie 100 ms under the limits of 1000 and 2000 ms to allow for clock
    // differences. They show that the client really waited and did not fail at once for another
    // reason.
    struct Case {
        std::string mode;
        std::string limits;
        std::chrono::milliseconds at_least;
        std::string first_message;
    };
    const std::vector<Case> cases = {
        {"stall", "WAIT_TIME=1\n", std::chrono::milliseconds(900),
         "No data came from the server for 1000 milliseconds"},
        {"trickle", "WAIT_TIME=2\nTOTAL_TIME=2\n", std::chrono::milliseconds(1900),
         "The server took more than 2000 milliseconds over the request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestService service(folder_ / ("service_" + c.mode), {"--mode", c.mode});
        CInternetObject object;
        ASSERT_TRUE(open(object, "SERVER=" + service.host() + "\nSECURE=NO\n" + c.limits));
        object.StartSession();
        heard().clear();
        WebPage tree;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(object.InteractWithServer(tree, 2, ""), -1);
        const auto took = std::chrono::steady_clock::now() - start;
        // Leaves room for a slow machine, yet stays well below the 15 seconds of the whole page,
        // so a total limit that did nothing would be caught.
        EXPECT_LT(took, std::chrono::seconds(8));
        EXPECT_GE(took, c.at_least);
        EXPECT_EQ(heard(),
                  (std::vector<std::string>{c.first_message, "User authorization failed!"}));
    }
}

TEST_F(WebInternet, RefusedConnectionIsRetriedThenReported) {
    // A port nothing listens on: the service above it is gone.
    int port;
    {
        TestService gone(folder_ / "gone", {});
        // The number is copied out while the service runs. The end of the block stops the process,
        // and the port then refuses connections.
        port = gone.port();
    }
    CInternetObject object;
    ASSERT_TRUE(open(object, "SERVER=127.0.0.1:" + std::to_string(port) + "\nSECURE=NO\n"));
    object.StartSession();
    heard().clear();
    WebPage tree;
    EXPECT_EQ(object.InteractWithServer(tree, 0, ""), -1);
    ASSERT_EQ(heard().size(), 2u);
    // 111 is the Linux number for a refused connection. Only the start is compared, because the
    // text after it is not under test here.
    EXPECT_TRUE(heard()[0].starts_with("ERR: 111. ")) << heard()[0];
}

// An exchange begun while the last page is still read: nothing is told and the last page
// and its tree stay until it is finished, which then tells and gives what one exchange in
// a single step would, from the same server on (a failing one moves to the next).
TEST_F(WebInternet, BegunExchangesFinishAsWholeOnesDo) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"a page", {}},
        {"a status that fails", {"--mode", "status=404"}},
        {"a page without status", {"--mode", "bodyless"}},
        {"a page cut after <", {"--mode", "truncated"}},
    };
    const std::string query = "&banklist=MACRO&series=GDP.Q";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the array gives the case number, "0" to "3". This works
        // because c is a reference into the array. Each case so gets folders, and request logs, of
        // its own.
        const std::string each = std::to_string(&c - cases);
        TestService good(folder_ / ("good" + each), {});
        TestService service(folder_ / ("service" + each), c.options);
        const std::string link = "SERVER=" + good.host() + ";" + service.host() + "\nSECURE=NO\n";
        // In one step, asked of the second server.
        CInternetObject whole;
        ASSERT_TRUE(open(whole, link));
        whole.StartSession();
        // Moves to the service under test, so a failure there must fall back to the good server,
        // which both runs have as their first.
        whole.SwitchToNextServer();
        heard().clear();
        WebPage wholeTree;
        const std::int32_t wholeResult =
            whole.InteractWithServer(wholeTree, WebService::ReceivePage, query);
        // A copy, because the list is shared and is cleared before the second run.
        const std::vector<std::string> wholeHeard = heard();

        // Begun after a page of the first server was read, then finished.
        CInternetObject begun;
        ASSERT_TRUE(open(begun, link));
        begun.StartSession();
        WebPage tree;
        // Reads a real page first, so there is a reply and a tree that the begun exchange could
        // damage.
        ASSERT_EQ(begun.InteractWithServer(tree, WebService::LinkPage, "&banklist=MACRO"), 0);
        begun.SwitchToNextServer();
        // Copies the text; reply() returns a reference to the object's own buffer, which would be
        // compared with itself.
        const std::string last = begun.reply();
        heard().clear();
        begun.BeginInteraction(WebService::ReceivePage, query);
        EXPECT_TRUE(heard().empty()) << allHeard();
        EXPECT_EQ(begun.reply(), last);
        // The tree's tokens point into the last reply. Reading one now shows that the new request
        // has not overwritten the buffer beneath it.
        EXPECT_EQ(tree.text("ZLQBANKAUTHCODE"), "MACRO 0 granted");
        EXPECT_EQ(begun.FinishInteraction(tree), wholeResult);
        // Same messages in the same order, the failure of the first request included: it was held
        // back at the beginning and is told on finishing.
        EXPECT_EQ(heard(), wholeHeard);
        EXPECT_EQ(begun.reply(), whole.reply());
        EXPECT_EQ(begun.lastPath(), whole.lastPath());
        EXPECT_EQ(tree.text("ZOLTFLD_TSNAME"), wholeTree.text("ZOLTFLD_TSNAME"));
        // One request from each object. Starting and finishing in two steps must not send the
        // first request again, even when it fails.
        EXPECT_EQ(service.requests().size(), 2u);
    }
}

// The receive time-out counts the server's silence, not the time the caller spent before it
// came back for an answer that had long arrived.
TEST_F(WebInternet, BegunExchangeFinishedLateIsNoTimeOut) {
    TestService service(folder_ / "service", {});
    CInternetObject object;
    ASSERT_TRUE(open(object, "SERVER=" + service.host() + "\nSECURE=NO\nWAIT_TIME=1\n"));
    object.StartSession();
    WebPage tree;
    ASSERT_EQ(object.InteractWithServer(tree, WebService::LinkPage, ""), 0);
    heard().clear();
    object.BeginInteraction(WebService::ReceivePage, "&banklist=MACRO&series=GDP.Q");
    // 1500 ms is longer than the 1000 ms limit, so a clock running from the sending of the request
    // would have expired by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(object.FinishInteraction(tree), 0) << allHeard();
    EXPECT_TRUE(heard().empty()) << allHeard();
    // One request for the link page and one for the begun exchange; a third would mean that the
    // late answer had been thrown away and asked for again.
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(WebInternet, OneServerNeverSwitches) {
    CInternetObject object;
    ASSERT_TRUE(open(object, "SERVER=only\n"));
    // Succeeds although no such server is running, so the session starts without an exchange; an
    // unreachable name shows up when a request is sent.
    EXPECT_EQ(object.StartSession(), 0);
    EXPECT_FALSE(object.SwitchToNextServer());
    EXPECT_EQ(object.CurrentServer(), "only");
    CInternetObject two;
    ASSERT_TRUE(open(two, "SERVER=one;two\n"));
    EXPECT_TRUE(two.SwitchToNextServer());
    EXPECT_EQ(two.CurrentServer(), "two");
    // The index wraps after the last server: 0, 1, then 0 again.
    EXPECT_TRUE(two.SwitchToNextServer());
    EXPECT_EQ(two.CurrentServer(), "one");
    // The status starts at -1 and no request was sent here, so the 0 comes from opening the
    // connection to the server switched to.
    EXPECT_EQ(two.status(), 0);
}

}  // namespace
