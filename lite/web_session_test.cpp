// The web data session against the test data service on 127.0.0.1 over TLS: the login, the
// web banks, the bank list, the series search in both reply forms, headers and observations
// batched by bank, protocol versions 1 and 2; and nowhere the password but in the HTTP
// authentication.
#include "lite/web_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lite/calendar.h"
#include "lite/web_test_service.h"

namespace lite {
namespace {

using test::WebTestFolder;
using test::WebTestService;

// TearDown searches the recorded requests and messages for this word, so it must be one that
// cannot turn up there by chance, for example in a bank name or a caption.
constexpr const char* Password = "Lanterns";

TEST(WebSessionNames, DatesLettersAndMatches) {
    // A missing or zero part spoils the whole date. The year 03 is not above 1900, so it counts
    // from 1900 and gives 1903.
    const std::pair<const char*, std::optional<DateTime>> dates[] = {
        {"2003/12/1", DateTime{2003, 12, 1}},
        {"03/12/1", DateTime{1903, 12, 1}},
        {"2003/0/1", std::nullopt},
        {"2003/12", std::nullopt},
        {"", std::nullopt},
        {"x/1/1", std::nullopt},
    };
    for (const auto& [text, date] : dates)
        EXPECT_EQ(WebReplyDate(text), date) << text;

    // Codes and letters reduce to one upper-case letter, so "300" and "m" compare alike; "12" is
    // neither a known code nor a letter and gives "?".
    EXPECT_EQ(WebVersionLetter("300"), 'M');
    EXPECT_EQ(WebVersionLetter("q"), 'Q');
    EXPECT_EQ(WebVersionLetter("527"), 'D');
    EXPECT_EQ(WebVersionLetter("416"), 'W');
    EXPECT_EQ(WebVersionLetter("12"), '?');
    EXPECT_EQ(WebVersionLetter(""), '?');
    // Names compare without regard to case, and 300 and M both reduce to M. The name must match in
    // full: GDP does not match GDPX.
    EXPECT_TRUE(WebMatchByLetter("GDP.300", "gdp.M"));
    EXPECT_FALSE(WebMatchByLetter("GDP.300", "GDP.Q"));
    EXPECT_FALSE(WebMatchByLetter("GDP.300", "GDPX.M"));
    EXPECT_TRUE(WebMatchByVersion("GDP", "GDP.Q"));
    EXPECT_TRUE(WebMatchByVersion("GDP.Q", "GDP.Q"));
    EXPECT_FALSE(WebMatchByVersion("GDP.M", "GDP.Q"));
}

// Each test gets its own folder and TLS service. The members depend on their order: the service is
// built inside the folder's path, so the folder must be declared first, and it then also outlives
// the service.
class WebSessionService : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion here makes gtest skip the test body, though TearDown still runs.
        ASSERT_GT(service_.port(), 0);
        // This must be set before a session is constructed, because the constructor already logs
        // in over TLS. The last argument overwrites the value an earlier test left for its own
        // service.
        setenv("SSL_CERT_FILE", service_.ca().c_str(), 1);
        Settings("");
        // The presenter captures this fixture, so TearDown clears it before the fixture is
        // destroyed; otherwise a later message would write into a dead object.
        SetWebMessagePresenter([this](const std::string& text) { said_.push_back(text); });
    }
    void TearDown() override {
        SetWebMessagePresenter({});
        // Nothing the session sent or said holds the password.
        for (const auto& line : service_.requests()) {
            EXPECT_EQ(line.find(Password), std::string::npos) << line;
            EXPECT_EQ(line.find("password"), std::string::npos) << line;
        }
        for (const auto& text : said_)
            EXPECT_EQ(text.find(Password), std::string::npos);
    }
    // The extra text lands inside the [Remote] section and needs its own line end. Sessions read
    // the settings in their constructor, so a call after that does not reach an existing session.
    void Settings(const std::string& extra) {
        folder_.WriteSettings("[Remote]\nserver=" + service_.host() + "\n" + extra);
    }
    std::size_t Requests() const { return service_.requests().size(); }
    // Matches by substring over the whole recorded line, so the argument may include part of the
    // query; the order of the requests is kept.
    std::vector<std::string> Lines(const std::string& page) const {
        std::vector<std::string> lines;
        for (const auto& line : service_.requests()) {
            if (line.find(page) != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    WebTestFolder folder_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    WebTestService service_{folder_.path() / "service", {"--tls"}};
    std::vector<std::string> said_;
};

TEST_F(WebSessionService, LoginAndTheWebBanks) {
    // A refused login does not throw: the object exists and just reports that it is not linked.
    WebSession refused("FASTFETCH2", "Guest", "wrong", "");
    EXPECT_FALSE(refused.Linked());

    WebSession session("FASTFETCH2", "Guest", Password, "B1");
    ASSERT_TRUE(session.Linked());
    // The space right after "banklist=" limits the match to link requests that name no bank, which
    // leaves out those made by OpenBank.
    const auto links = Lines("/ssl/FF2/link.asp?userid=Guest&banklist= ");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_NE(links[0].find("auth=bad"), std::string::npos);
    EXPECT_NE(links[1].find("auth=ok"), std::string::npos);

    EXPECT_EQ(session.OpenBank("macro", 1), -1);
    EXPECT_EQ(session.OpenBank("TRADE", 0), -1);
    EXPECT_EQ(session.OpenBank("Secret", 1), 0);  // the service refuses that bank
    EXPECT_EQ(session.OpenBank("", 1), 0);
    EXPECT_EQ(session.OpenBanks(), "TRADE,macro");
    // Banks are matched without regard to case, so this reopens "macro" instead of adding a third
    // bank, and the list takes the new spelling.
    EXPECT_EQ(session.OpenBank("MACRO", 0), -1);  // to the front, its flag replaced
    EXPECT_EQ(session.OpenBanks(), "MACRO,TRADE");
    EXPECT_FALSE(session.SearchFlagAt(0));
    EXPECT_EQ(session.BankPosition("trade"), 1);
    EXPECT_EQ(session.BankPosition("none"), -1);
    EXPECT_FALSE(session.CloseBank("none"));
    EXPECT_TRUE(session.CloseBank("trade"));
    EXPECT_EQ(session.BankCount(), 1);
    EXPECT_TRUE(session.CloseBank("*"));
    EXPECT_EQ(session.BankCount(), 0);
    // A position past the end gives an empty name, not an error.
    EXPECT_EQ(session.BankAt(0), "");
}

TEST_F(WebSessionService, AStatusOtherThan200RefusesTheLogin) {
    WebTestService broken(folder_.path() / "broken", {"--tls", "--mode", "status=500"});
    // The second service has its own certificate and host, so both the variable and the settings
    // are replaced before the session is constructed.
    setenv("SSL_CERT_FILE", broken.ca().c_str(), 1);
    folder_.WriteSettings("[Remote]\nserver=" + broken.host() + "\n");
    WebSession session("FASTFETCH2", "Guest", Password, "");
    EXPECT_FALSE(session.Linked());
    // Calling back() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(said_.empty());
    EXPECT_EQ(said_.back(), HttpStatusText(500));
}

TEST_F(WebSessionService, BankListAndSearch) {
    WebSession session("FASTFETCH2", "Guest", Password, "");
    ASSERT_TRUE(session.Linked());
    const std::string sep(1, WebFieldSeparator);
    // Fields and entries share one separator, so a reader has to count: five fields per bank, here
    // ten fields for two banks although three were allowed.
    EXPECT_EQ(session.BankList(3), "COMP" + sep + "Economy" + sep + "The comp bank" + sep +
                                       "Series of comp & more" + sep + "Veltran" + sep + "MACRO" +
                                       sep + "Economy" + sep + "The macro bank" + sep +
                                       "Series of macro & more" + sep + "Veltran");

    // The object form: captions with their commas blanked and entities decoded.
    EXPECT_EQ(session.SeriesSearch(" macro ", "q", "c", "consumer prices", "", "", 10),
              "MACRO:CPI.M" + sep + "Consumer prices  <all>");
    // Hits are joined by commas, which is why a comma inside a caption becomes a blank; next to
    // the blank already there it leaves the two spaces before "<all>".
    EXPECT_EQ(session.SeriesSearch("MACRO", "Q", "", "", "12/1/2003", "2026:12:31", 2),
              "MACRO:GDP.Q" + sep + "Gross domestic product,MACRO:CPI.M" + sep +
                  "Consumer prices  <all>");
    const auto searches = Lines("GetSeries.asp");
    ASSERT_EQ(searches.size(), 2u);
    // Keywords are sent in upper case, with the blank percent-encoded.
    EXPECT_NE(searches[0].find("Keywords=CONSUMER%20PRICES"), std::string::npos) << searches[0];
    // The dates were given as 12/1/2003 and 2026:12:31; both go out as year/month/day, with %2F
    // for the slash.
    EXPECT_NE(searches[1].find("UpdatedFrom=2003%2F12%2F1&UpdatedTo=2026%2F12%2F31"),
              std::string::npos)
        << searches[1];

    // The list form, cut before the maximum-th comma.
    EXPECT_EQ(session.SeriesSearch("MACRO", "LIST", "*", "", "", "", 2), "MACRO:GDP.Q,MACRO:CPI.M");
    // A maximum of 0 does not empty the result.
    EXPECT_EQ(session.SeriesSearch("TRADE", "LIST", "", "", "", "", 0), "TRADE:EXPORTS.Q");

    // Blank banks, or a date the calendar cannot read: no request.
    const std::size_t before = Requests();
    EXPECT_EQ(session.SeriesSearch("  ", "Q", "", "", "", "", 5), "");
    EXPECT_EQ(session.SeriesSearch("MACRO", "Q", "", "", "not a day", "", 5), "");
    EXPECT_EQ(Requests(), before);
}

TEST_F(WebSessionService, HeadersComeFromOneIndexFetch) {
    WebSession session("FASTFETCH2", "Guest", Password, "");
    ASSERT_TRUE(session.Linked());
    ObjectEntry entry;
    const std::size_t before = Requests();
    // No bank prefix and no web bank searched: no request.
    EXPECT_FALSE(session.Header("GDP.Q", entry));
    EXPECT_EQ(Requests(), before);

    std::vector<std::uint8_t> found;
    // The result is true although one series is missing; the flags, in the caller's order, tell
    // which. "macro" in lower case reaches the same bank.
    EXPECT_TRUE(session.FetchHeaders("MACRO:GDP.Q,macro:RATE.D,MACRO:NOPE.Q", found));
    EXPECT_EQ(found, (std::vector<std::uint8_t>{1, 1, 0}));
    const std::size_t fetched = Requests();
    ASSERT_TRUE(session.Header("MACRO:GDP.Q", entry));
    EXPECT_EQ(entry.bank, "MACRO");
    EXPECT_EQ(entry.name, "GDP");
    EXPECT_EQ(entry.frequency, 200);
    // First and last are period indices at the series' own frequency, so the expected values are
    // built with the same code 200.
    EXPECT_EQ(entry.first, Period(200, 2000, 1, 1, true).Index());
    EXPECT_EQ(entry.last, Period(200, 2002, 10, 1, true).Index());
    EXPECT_EQ(entry.caption, "Gross domestic product\r\nreal & chained");
    EXPECT_EQ(entry.source, "Test statistics office");
    EXPECT_EQ(entry.updated, (DateTime{2026, 12, 1}));
    // A name without a version takes that of the header held, here the daily one fetched as
    // RATE.D.
    ASSERT_TRUE(session.Header("MACRO:RATE", entry));
    EXPECT_EQ(entry.caption, "Overnight rate\r\ndaily");
    EXPECT_EQ(entry.frequency, 527);
    EXPECT_EQ(Requests(), fetched);  // both from the index cache

    // Not held: one request of its own, through the searched web bank.
    ASSERT_EQ(session.OpenBank("TRADE", 1), -1);
    // The name has no bank prefix; it is found because TRADE was opened with its search flag set.
    EXPECT_EQ(session.Frequency("EXPORTS.Q"), 200);
    EXPECT_EQ(session.Frequency("MISSING.Q"), 0);
}

TEST_F(WebSessionService, ObservationsByFrequencyCodeWithMissingValues) {
    WebSession session("FASTFETCH2", "Guest", Password, "");
    ASSERT_TRUE(session.Linked());
    const std::int32_t first = Period(200, 2000, 1, 1, true).Index();
    std::vector<double> values;
    std::vector<std::uint8_t> found;
    // Four series of four quarters fill sixteen values, and the row of series i starts at i * 4.
    // The repeated GDP keeps its own row and flag.
    ASSERT_TRUE(session.Observations("MACRO:GDP,MACRO:SHORT,MACRO:GDP.Q,TRADE:NOPE", 200, first,
                                     first + 3, values, found));
    EXPECT_EQ(found, (std::vector<std::uint8_t>{1, 0, 1, 0}));
    // The vectors compare with ==, so this relies on MissingValue being equal to itself, which a
    // NaN would not be.
    const std::vector<double> gdp = {100, 101.5, MissingValue, 104};
    EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 4), gdp);
    // A count other than the periods asked for leaves the series missing.
    EXPECT_EQ(std::vector<double>(values.begin() + 4, values.begin() + 8),
              std::vector<double>(4, MissingValue));
    const auto receives = Lines("receive.asp");
    ASSERT_EQ(receives.size(), 2u);  // one request per run of one bank
    // The requested frequency replaces the version in the name: GDP and GDP.Q both go out as
    // GDP.200.
    EXPECT_NE(receives[0].find("series=GDP.200%2CSHORT.200%2CGDP.200&"), std::string::npos)
        << receives[0];
    // The end date is the first day of the last period, October 1 for the fourth quarter, not its
    // last day.
    EXPECT_NE(receives[0].find("startdate=2000%2F1%2F1&enddate=2000%2F10%2F1"), std::string::npos);
    // The header is then read from the replies held.
    ObjectEntry entry;
    const std::size_t before = Requests();
    // The GDP held is quarterly and does not match M, so the session asks the service once more,
    // and the answer is still false.
    EXPECT_FALSE(session.Header("MACRO:GDP.M", entry));
    EXPECT_EQ(Requests(), before + 1);

    const std::int32_t day = Period(527, 2003, 12, 1, true).Index();
    ASSERT_TRUE(session.Observations("MACRO:RATE", 527, day, day + 4, values, found));
    // Comparing the whole vector also shows that the sixteen values of the earlier call were
    // replaced, not appended to.
    EXPECT_EQ(values, (std::vector<double>{1.5, MissingValue, MissingValue, 1.75, 2}));
}

TEST_F(WebSessionService, VersionOneNamesAndBatchesSplitAtTheCharacterLimit) {
    Settings("version=1\n");
    WebSession session("FASTFETCH2", "Guest", Password, "");
    ASSERT_TRUE(session.Linked());
    std::string names;
    // Zero padding makes each name six characters long without its bank, S000.Q to S299.Q; the
    // batch count below depends on it.
    for (int i = 0; i < 300; ++i) {
        names += (i ? ",MANY:S" : "MANY:S") +
                 std::string(i < 10    ? "00"
                             : i < 100 ? "0"
                                       : "") +
                 std::to_string(i) + ".Q";
    }
    const std::int32_t first = Period(200, 2000, 1, 1, true).Index();
    std::vector<double> values;
    std::vector<std::uint8_t> found;
    ASSERT_TRUE(session.Observations(names, 200, first, first + 3, values, found));
    EXPECT_EQ(found, std::vector<std::uint8_t>(300, 1));
    // Row 299, fourth quarter: element 1199, the last one. It comes from the second batch, so this
    // shows that its rows land at the caller's positions.
    EXPECT_DOUBLE_EQ(values[299 * 4 + 3], 299.3);
    const auto receives = Lines("receive.asp");
    ASSERT_EQ(receives.size(), 2u);
    // With version 1 the name carries the frequency letter, where the previous test saw the code
    // 200.
    EXPECT_NE(receives[0].find("series=S000.Q%2CS001.Q"), std::string::npos);
    // The first batch closed once its names reached the limit: 251 names of 6 characters
    // and their commas make 1756 characters, 250 made 1749.
    const std::string& line = receives[0];
    // The 7 skips the length of "series="; the list then runs to the next "&".
    const std::size_t from = line.find("series=") + 7;
    const std::string series = line.substr(from, line.find('&', from) - from);
    std::size_t commas = 0;
    for (std::size_t at = series.find("%2C"); at != std::string::npos;
         at = series.find("%2C", at + 3)) {
        // The names hold no commas themselves, so the number of encoded commas plus one is the
        // number of names.
        ++commas;
    }
    EXPECT_EQ(commas + 1, 251u);
    std::vector<std::uint8_t> headers;
    EXPECT_TRUE(session.FetchHeaders(names, headers));
    EXPECT_EQ(headers, std::vector<std::uint8_t>(300, 1));
    // Index requests split at the same limit, so the 300 headers also take two requests.
    EXPECT_EQ(Lines("remotex.asp").size(), 2u);
}

}  // namespace
}  // namespace lite
