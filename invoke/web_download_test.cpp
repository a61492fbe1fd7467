// The web series download object against the test data service on 127.0.0.1, with an engine
// double that keeps what it is asked to store: the target names, the login kept scrambled in
// FastFetch.opt, receiving in groups of one frequency, and the errors it answers.
#include "invoke/web_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "invoke/invoke_dispatcher.h"
#include "lite/calendar.h"
#include "lite/http_channel.h"
#include "lite/password_scrambler.h"
#include "lite/web_test_service.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"

namespace quorin::invoke {
namespace {

using lite::test::WebTestFolder;
using lite::test::WebTestService;
namespace fs = std::filesystem;

// The arguments of one PutSeries call, kept so that a test can compare them field by field.
struct Stored {
    std::string label;
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::vector<double> values;
};

class EngineDouble final : public DownloadEngine {
  public:
    // A query with no setting answers an empty string, because operator[] adds the missing entry.
    std::string QueryAssign(const std::string& query) override { return settings[query]; }
    bool PutSeries(const std::string& name, const std::string& label, std::int32_t frequency,
                   std::int32_t first, std::int32_t last,
                   const std::vector<double>& values) override {
        // The map sorts by name and keeps one entry for each, so the sequence of saves, repeats
        // included, is recorded separately.
        order.push_back(name);
        series[name] = Stored{label, frequency, first, last, values};
        return true;
    }
    // These stand in for what a request leaves out; a receive without Frequency or periods runs on
    // quarterly data for 2000.
    std::map<std::string, std::string> settings = {{"Current Frequency", "Quarterly"},
                                                   {"Current Period Start", "2000Q1"},
                                                   {"Current Period End", "2000Q4"}};
    std::map<std::string, Stored> series;
    std::vector<std::string> order;
};

TEST(WebDownloadNames, TargetsAndSources) {
    // Covers an explicit target, a dropped bank, a leading "=", a kept target bank, the cut to 15
    // characters and the changed "#".
    const std::pair<const char*, const char*> cases[] = {
        {"USGDP=WEBBANK:GDP.Q", "USGDP"},
        {"WEBBANK:GDP.Q", "GDP.Q"},
        {"=webbank:gdp.q", "GDP.Q"},
        {"LOCAL:X=WEBBANK:GDP.Q", "LOCAL:X"},
        {"ABCDEFGHIJKLMNOPQRS.Q", "ABCDEFGHIJKLMNO.Q"},
        {"A#B=WEBBANK:GDP.Q", "A_B"},
    };
    for (const auto& [item, target] : cases)
        EXPECT_EQ(DownloadTargetName(item), target) << item;
    // Blanks around "=" belong to neither side, and the source comes out in upper case.
    EXPECT_EQ(DownloadSourceName("USGDP = webbank:gdp.q"), "WEBBANK:GDP.Q");
    EXPECT_EQ(DownloadSourceName("WEBBANK:GDP.Q"), "WEBBANK:GDP.Q");
}

class WebDownloadService : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(service_.port(), 0);
        // The service uses TLS with a certificate authority of its own, which the client must be
        // told to accept.
        setenv("SSL_CERT_FILE", service_.ca().c_str(), 1);
        folder_.WriteSettings("[Remote]\nserver=" + service_.host() + "\n");
        // Web messages go to a presenter that does nothing, so no test waits on one. It is set
        // outside the fixture object, which is why TearDown has to put it back.
        lite::SetWebMessagePresenter([](const std::string&) {});
    }
    void TearDown() override { lite::SetWebMessagePresenter({}); }
    std::string Options() const {
        // A file that can't be opened reads as an empty string.
        std::ifstream in(folder_.path() / "config" / "Veltran" / kDownloadOptions);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The folder must stay declared before the service: members are built in this order and
    // destroyed in reverse, and the service works in a folder beneath it.
    WebTestFolder folder_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    WebTestService service_{folder_.path() / "service", {"--tls"}};
};

TEST_F(WebDownloadService, LinkKeepsTheLoginScrambledAndOwnerOnly) {
    // This case must come before the successful link. Once that has written the options file, the
    // missing user would be filled from it and no error would be answered.
    WebDownload missing;
    EXPECT_EQ(missing.DoObject("Command=FFLINK Password=Lanterns", nullptr),
              "Resume Error 'User is missing';");
    WebDownload link;
    // The lower-case command word is accepted because DoObject compares it in upper case.
    EXPECT_EQ(link.DoObject("Command=fflink User=Guest Password=Lanterns Billing=B7", nullptr),
              "Resume Silent;");
    const std::string options = Options();
    // This check would also pass on an empty file; the next one, for the scrambled form, shows
    // that the login was written.
    EXPECT_EQ(options.find("Lanterns"), std::string::npos);
    EXPECT_NE(options.find("Password=" + lite::ProtectPassword("Lanterns", "Guest")),
              std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((folder_.path() / "config" / "Veltran" / kDownloadOptions).c_str(), &info), 0);
    // The mask drops the file type and leaves the permission bits; 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The stored, scrambled login serves a receive that names none.
    EngineDouble engine;
    // A new object has no login in its fields, so the user and password can come only from the
    // file.
    WebDownload receive;
    EXPECT_EQ(receive.DoObject("Command=FFRECEIVE Series=MACRO:GDP.Q", &engine),
              "Resume Message '1 Web Series Received';");
    EXPECT_EQ(engine.order, std::vector<std::string>{"GDP.Q"});
}

TEST_F(WebDownloadService, ReceiveInGroupsOfOneFrequency) {
    EngineDouble engine;
    WebDownload download;
    // The monthly series stands between two quarterly ones, so the list falls into three groups
    // and the saves must still follow its order.
    EXPECT_EQ(download.DoObject("Command=FFRECEIVE User=Guest Password=Lanterns Period1=2000Q1 "
                                "Period2=2001Q4 Series=\"USGDP=MACRO:GDP.Q,MACRO:CPI,"
                                "S#1=TRADE:EXPORTS\"",
                                &engine),
              "Resume Message '3 Web Series Received';");
    // A plain item is stored under the name it gives, its bank dropped.
    ASSERT_EQ(engine.order, (std::vector<std::string>{"USGDP", "CPI", "S_1"}));
    const Stored& gdp = engine.series["USGDP"];
    // The backslash in the label, doubled only in the source text, is where the caption had a line
    // end.
    EXPECT_EQ(gdp.label, "Gross domestic product\\real & chained");
    EXPECT_EQ(gdp.frequency, 200);
    EXPECT_EQ(gdp.first, lite::Period(200, 2000, 1, 1, true).Index());
    EXPECT_EQ(gdp.last, lite::Period(200, 2001, 10, 1, true).Index());
    // The missing third quarter of 2000 stays in its place, since only missing values at the ends
    // are dropped: eight quarters, eight values.
    EXPECT_EQ(gdp.values,
              (std::vector<double>{100, 101.5, lite::MissingValue, 104, 105, 107.25, 108, 110}));
    const Stored& cpi = engine.series["CPI"];
    EXPECT_EQ(cpi.frequency, 300);
    // The request spans 24 months, of which the 12 of 2000 are missing and trimmed, so the first
    // saved period is January 2001.
    EXPECT_EQ(cpi.values.size(), 12u);  // 2001: the fixture's series begins there
    EXPECT_EQ(cpi.first, lite::Period(300, 2001, 1, 1, true).Index());
    EXPECT_EQ(cpi.label, "Consumer prices, <all>");
    EXPECT_EQ(engine.series["S_1"].values, (std::vector<double>{50, 51, 52, 53, 54, 55, 56, 57}));
}

TEST_F(WebDownloadService, FailuresAnswerTheirStatus) {
    struct Case {
        const char* request;
        bool engine;
        const char* answer;
    };
    // Nearly every receive case names its own user and password, so none depends on a login that
    // an earlier case stored in the shared folder.
    const Case cases[] = {
        {"Command=FFRECEIVE User=Guest Password=Lanterns Series=MACRO:GDP.Q", false,
         "Resume Error 'Cannot access the QUORIN Server';"},
        {"Command=FFRECEIVE User=Guest Password=wrong Series=MACRO:GDP.Q", true,
         "Resume Error 'Cannot link to the Web databanks';"},
        {"Command=FFRECEIVE User=Guest Password=Lanterns", true,
         "Resume Error 'No series specified';"},
        {"Command=FFRECEIVE User=Guest Password=Lanterns Series=SECRET:GDP.Q", true,
         "Resume Error 'Cannot open SECRET';"},
        {"Command=FFRECEIVE User=Guest Password=Lanterns Series=MACRO:NOPE.Q", true,
         "Resume Error 'Cannot find MACRO:NOPE.Q';"},
        {"Command=FFRECEIVE User=Guest Password=Lanterns Period1=1990Q1 Period2=1990Q4 "
         "Series=\"A=MACRO:GDP.Q\"",
         true, "Resume Error 'Data is all missing A';"},
        {"Command=FFRECEIVE User=Guest Password=Lanterns Frequency=Fortnightly "
         "Series=MACRO:GDP.Q",
         true, "Resume Error 'Cannot Set Frequency Fortnightly';"},
        {"Command=FFDIALOG", true, "Resume Error 'The web series dialog is not available';"},
        {"Command=FFOTHER", true, "Resume Error 'Unknown QUORIN command';"},
    };
    for (const Case& c : cases) {
        EngineDouble engine;
        WebDownload download;
        EXPECT_EQ(download.DoObject(c.request, c.engine ? &engine : nullptr), c.answer)
            << c.request;
        // No failure here may leave a series behind, not even one found after the link was made.
        EXPECT_TRUE(engine.order.empty()) << c.request;
    }
}

// A procedure of the real engine receives three web series through the dispatcher; the engine
// then shows them with their labels and values.
class WebDownloadEngine : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        // The class list is pointed into the test's folder before the library is registered, so
        // the registration is written there.
        setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
        std::string error;
        ASSERT_EQ(com::RegisterServerLibrary(QUORIN_ZOLT32E, false, &error), 0) << error;
        ASSERT_GT(service_.port(), 0);
        setenv("SSL_CERT_FILE", service_.ca().c_str(), 1);
        // The server setting must be in place before the engine's procedure creates the download
        // object, which links through it.
        fs::create_directories(folder_ / "config" / "Veltran");
        std::ofstream(folder_ / "config" / "Veltran" / "ZOLTLITE.INI")
            << "[Remote]\nserver=" << service_.host() << "\n";
        lite::SetWebMessagePresenter([](const std::string&) {});
    }
    void TearDown() override {
        lite::SetWebMessagePresenter({});
        // The handle stands for a link of the base fixture, so it is released before the base is
        // taken down. It is still 0 if the test stopped before making one.
        if (token_ != 0) com::ReleaseHandle(token_);
        fixture::SrvLinkTest::TearDown();
        unsetenv("QUORIN_CLASSES");
        unsetenv("SSL_CERT_FILE");
    }
    // The client's execute loop: each invoke request goes to the dispatcher.
    std::string Run(const std::string& command) {
        std::string output;
        std::string send = command;
        // The limit of 20 turns ends the loop when the engine never finishes, and the failure
        // below reports it.
        for (int turns = 0; turns < 20; ++turns) {
            const fixture::execute_result r = fixture::Execute(&a_, send.c_str());
            EXPECT_EQ(r.result, 0);
            output += r.output;
            // In this mode the pending work is aborted, and the loop goes on to collect what the
            // engine says next.
            if (r.mode == 1) {
                send = "ABORT";
                continue;
            }
            if (r.mode != 255) return output;
            // The answer of the invoked object becomes the next command sent, which is how the
            // suspended procedure resumes.
            send = InvokeObject(token_, r.request);
            answers_.push_back(send);
        }
        ADD_FAILURE() << "the engine kept asking";
        return output;
    }

    fs::path ServiceFolder() const {
        // The process number keeps runs side by side apart. The service is built with the fixture
        // object, before SetUp runs.
        return fs::temp_directory_path() / ("quorin_download_" + std::to_string(getpid()));
    }
    WebTestService service_{ServiceFolder(), {"--tls"}};
    std::int32_t token_ = 0;
    std::vector<std::string> answers_;
};

TEST_F(WebDownloadEngine, AProcedureReceivesWebSeries) {
    ASSERT_EQ(StartLocal(&a_), 0);
    Greet(&a_);
    // Turns the link into the number that the dispatcher passes on, so the download saves into
    // this same session.
    token_ = com::HandleOf<SrvHandle*>(&a_);
    Run("SET FREQ Q;");
    Run("SET PERIOD 2000Q1 2001Q4;");
    // This only defines the procedure; the request goes out when GETWEB runs below.
    Run("PROCEDURE GETWEB; SUSPEND INVOKE 'QuorinClient.Download Command=FFRECEIVE User=Guest "
        "Password=Lanterns Frequency=Quarterly Period1=2000Q1 Period2=2001Q4 "
        "Series=USGDP=MACRO:GDP.Q,TRADE:EXPORTS.Q,RATES=MACRO:CPI.M'; END;");
    Run("GETWEB;");
    // Stops the test here when nothing was invoked, since back() needs at least one answer.
    ASSERT_FALSE(answers_.empty());
    EXPECT_EQ(answers_.back(), "Resume Message '3 Web Series Received';");
    // TRADE:EXPORTS.Q had no target part, so it is found without its bank but with its version.
    const std::string shown = Run("DISPLAY USGDP, EXPORTS.Q;");
    EXPECT_NE(shown.find("Gross domestic product"), std::string::npos) << shown;
    // The missing value travelled in its period.
    EXPECT_NE(shown.find("2000Q1  :    100.00     101.50          M     104.00"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("57"), std::string::npos) << shown;
    // RATES was saved as a monthly series, so the session changes to monthly before showing it.
    const std::string monthly = Run("SET FREQ M; DISPLAY RATES;");
    EXPECT_NE(monthly.find("Consumer prices"), std::string::npos) << monthly;
    fs::remove_all(ServiceFolder());
}

}  // namespace
}  // namespace quorin::invoke
