// The web members of the light object against the test data service: what they answer
// without a session, the session's banks through the members, getURL, and a computation over
// web series that equals the same computation over a local bank holding the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "lite/quorin_lite.h"
#include "lite/web_test_service.h"

namespace lite {
namespace {

using test::WebTestFolder;
using test::WebTestService;

TEST(QuorinLiteWeb, MembersWithoutASession) {
    LiteContext context;
    EXPECT_EQ(context.RemoteIndex("MACRO"), -1);
    EXPECT_EQ(context.RemoteClose("*"), True);
    EXPECT_EQ(context.RemoteClose("MACRO"), False);
    EXPECT_EQ(context.RemoteCount(), 0);
    EXPECT_EQ(context.RemoteOpen("MACRO", 1), False);
    EXPECT_EQ(context.RemoteSearch(0), False);
    EXPECT_EQ(context.RemoteBank(0), "");
    EXPECT_EQ(context.RemoteBanks(5), "");
    EXPECT_EQ(context.RemoteSeries("MACRO", "Q", "", "", "", "", 5), "");
    context.RemoteIndexSeries("MACRO:GDP.Q");
    EXPECT_EQ(context.RemoteUnlink(), True);
}

class QuorinLiteWebService : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(service_.port(), 0);
        setenv("SSL_CERT_FILE", service_.ca().c_str(), 1);
        folder_.WriteSettings("[Remote]\nserver=" + service_.host() + "\n");
        SetWebMessagePresenter([](const std::string&) {});
    }
    void TearDown() override { SetWebMessagePresenter({}); }

    WebTestFolder folder_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    WebTestService service_{folder_.path() / "service", {"--tls"}};
};

TEST_F(QuorinLiteWebService, LinkOpenAndGetURL) {
    LiteContext context;
    EXPECT_EQ(context.RemoteLink("Guest", "wrong", ""), False);
    ASSERT_EQ(context.RemoteLink("Guest", "Lanterns", ""), True);
    EXPECT_EQ(context.RemoteOpen("macro", 1), True);
    EXPECT_EQ(context.RemoteOpen("TRADE", 0), True);
    EXPECT_EQ(context.RemoteCount(), 2);
    EXPECT_EQ(context.RemoteBank(1), "macro");
    EXPECT_EQ(context.RemoteIndex("MACRO"), 1);
    EXPECT_EQ(context.RemoteSearch(1), True);
    EXPECT_EQ(context.RemoteSearch(0), False);
    context.RemoteIndexSeries("GDP.Q");  // searched through MACRO, flagged for search
    EXPECT_EQ(context.Series("MACRO:GDP.Q"), True);
    EXPECT_EQ(context.SeriesEntry().caption, "Gross domestic product\r\nreal & chained");
    // The next link ends the session and its banks.
    ASSERT_EQ(context.RemoteLink("Guest", "Lanterns", ""), True);
    EXPECT_EQ(context.RemoteCount(), 0);

    // getURL carries no login: the service answers with its refusal page.
    const std::string page =
        context.GetURL("https://" + service_.host() + "/ssl/FF2/GetBanks.asp?User=Guest");
    EXPECT_NE(page.find("<ZLQAUTHCODE 1>"), std::string::npos) << page;
    // A plain request of a TLS service gets no page.
    EXPECT_EQ(context.GetURL("http://" + service_.host() + "/x"), "");
    EXPECT_EQ(context.GetURL(service_.host()), "");
}

TEST_F(QuorinLiteWebService, ComputeOverWebSeriesEqualsTheLocalBank) {
    LiteContext web;
    ASSERT_EQ(web.RemoteLink("Guest", "Lanterns", ""), True);
    ASSERT_EQ(web.RemoteOpen("COMP", 1), True);
    web.SetSearch(2);  // the web alone
    LiteContext local;
    ASSERT_EQ(local.BankOpen((std::filesystem::path(QUORIN_LITE_FIXTURES) / "compute.bnk").string(),
                             "COMP", 1, ""),
              True);
    local.SetSearch(1);

    struct Case {
        const char* frequency;
        const char* from;
        const char* to;
        const char* expressions;
    };
    const Case cases[] = {
        {"Quarterly", "2001Q1", "2003Q4", "Pch(4,COMP:GDP.Q), COMP:GDP.Q * 2 + 1"},
        {"Monthly", "2000M1", "2002M6", "Pch(1,COMP:CPI.M)"},
    };
    for (const Case& c : cases) {
        for (LiteContext* context : {&web, &local}) {
            ASSERT_EQ(context->SetFrequency(c.frequency), True);
            ASSERT_EQ(context->SetPeriod(c.from, c.to), True);
            ASSERT_EQ(context->Compute(c.expressions), True) << c.expressions;
        }
        const ComputeEngine& a = web.Computed();
        const ComputeEngine& b = local.Computed();
        ASSERT_EQ(a.PeriodCount(), b.PeriodCount());
        ASSERT_GT(a.PeriodCount(), 0);
        bool missing = false;
        for (std::int32_t e = 0; e < 2; ++e) {
            for (std::int32_t p = 0; p < a.PeriodCount(); ++p) {
                const double x = a.Value(e, p);
                const double y = b.Value(e, p);
                missing = missing || y == MissingValue;
                EXPECT_NEAR(x, y, 1e-9 * std::max(1.0, std::fabs(y)))
                    << c.expressions << " " << e << " " << p;
            }
            if (std::string(c.expressions).find(',') == std::string::npos) break;
        }
        EXPECT_TRUE(missing) << c.expressions;  // the missing values travelled too
    }
}

}  // namespace
}  // namespace lite
