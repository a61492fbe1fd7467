// The engine's lookup, data and file services through the client stub, against a real engine:
// lists, descriptions, variables, names and stamps (some while a prompt is pending), series
// written and read back, exports, computed values, the batch, the session period, and text
// and binary files on the engine's side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/srvlink.h"
#include "client/srvlink_test_util.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using fixture::Execute;
using fixture::execute_result;
using fixture::SrvLinkTest;

// Drives a real engine through the client stub and checks what the requests bring back. The
// fixture prepares a session with a bank, a text variable and a list file for each test, and
// records the session's period as the yardstick for later codes. Requests report on two levels
// that the tests check apart: the result code says whether the exchange worked, the status whether
// the engine could do what was asked. Several tests end with a plain command, which shows that the
// channel is still in step after the requests before it.
constexpr double Missing = 1.0E+15;
constexpr std::int32_t Annual = 100;
constexpr std::int16_t SeriesKind = 2;  // kinds travel as object type codes: 2 is SERIES

// Splits a comma-separated reply into a set, for lists whose order is not part of the check.
// Duplicates vanish in a set, so the tests compare the reply's count separately where it matters.
// An empty text gives an empty set.
std::set<std::string> Fields(const std::string& text) {
    std::set<std::string> fields;
    std::stringstream in(text);
    std::string field;
    while (std::getline(in, field, ','))
        fields.insert(field);
    return fields;
}

// A session on an inherited pair with bank A holding X = 1.5, 2.5, 3.5 (1980 to 1982), the
// text variable TV and a list file MEMBERS.LST in the working folder. The session period is
// the engine's first one: ANNUAL, 1 January 1980 to 31 December 1985.
class SrvServicesTest : public SrvLinkTest {
  protected:
    // Builds the state the tests rely on. A fatal assertion in the base SetUp leaves only that
    // function, so HasFatalFailure has to be asked before a session is started in a folder that
    // may not be there.
    void SetUp() override {
        SrvLinkTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(StartLocal(&a_), 0);
        Greet(&a_);
        for (const char* line :
             {"OPEN A;", "SERIES A:X = 1.5, 2.5, 3.5;", "ASSIGN TV LITERAL \"hello\";"})
            ASSERT_EQ(Execute(&a_, line).mode, 0) << line;
        std::ofstream(folder_ / "MEMBERS.LST") << "ONE\nTWO\nTHREE\n";
        // Kept as the reference: later tests compare the codes they get with these instead of
        // repeating the numbers.
        ASSERT_EQ(SrvQueryFreqPeriod(&a_, &frequency_, &first_, &first_code_, &last_, &last_code_),
                  0);
    }

    // A request whose reply is a text and a status.
    struct text_reply {
        // The odd starting values make a result or status that the call never wrote show up as a
        // failure.
        SrvResultCode result = 0xEEEE;
        std::string text;
        std::int16_t status = -99;
    };
    template <typename Call>
    text_reply Text(std::uint16_t size, Call call) {
        // One byte more than the size the call is told, filled with zeros, so the text still ends
        // when the reply fills the whole area. Adding 1u widens the 16-bit size first, so 65535
        // does not wrap to 0.
        std::vector<char> buffer(size + 1u, '\0');
        text_reply r;
        r.result = call(size, buffer.data(), &r.status);
        r.text = buffer.data();
        return r;
    }

    std::int32_t frequency_ = 0;
    SrvPeriodGroup first_, last_;
    std::int32_t first_code_ = 0, last_code_ = 0;
};

TEST_F(SrvServicesTest, SessionPeriodIsReportedAsPeriodGroups) {
    // The PERIOD is reported as the dates it holds: the first session's are calendar days.
    EXPECT_EQ(frequency_, Annual);
    EXPECT_EQ(first_.type, 8);
    EXPECT_EQ(first_.year, 1980);
    EXPECT_EQ(first_.sub_period, 0) << "January";
    EXPECT_EQ(first_.day, 1);
    EXPECT_EQ(last_.type, 8);
    EXPECT_EQ(last_.year, 1985);
    EXPECT_EQ(last_.sub_period, 11) << "December";
    EXPECT_EQ(last_.day, 31);
    // The dates come as calendar days, but the codes count in the session's annual frequency: 1980
    // gives 80 and 1985 gives 85.
    EXPECT_EQ(first_code_, 80);
    EXPECT_EQ(last_code_, 85);
}

TEST_F(SrvServicesTest, LookupsAndDataAreServedWhileAPromptIsPending) {
    execute_result r = Execute(&a_, "ACCEPT TYPE LABEL ANSWER PROMPT 'Label please?';");
    // Mode 1 says that the engine is waiting for the prompt's answer; a finished statement gives
    // 0. The requests below must be served in this state without using the prompt up.
    ASSERT_EQ(r.mode, 1);

    struct text_case {
        std::string name;
        std::function<SrvResultCode(std::uint16_t, char*, std::int16_t*)> call;
        std::string text;
        std::int16_t status;
    };
    // The cases share one session and run in order: TV is read as SetUp left it, then set, then
    // read back. Reordering them would change the expected texts.
    const std::vector<text_case> cases = {
        {"index of a bank not open",
         [&](std::uint16_t n, char* t, std::int16_t* s) {
             return SrvIndex(&a_, "NOBANK:X", n, t, s);
         },
         "", 1},
        {"text variable",
         [&](std::uint16_t n, char* t, std::int16_t* s) { return SrvAssign(&a_, "#TV", n, t, s); },
         "hello", 0},
        {"variable set",
         [&](std::uint16_t n, char* t, std::int16_t* s) {
             // The same request reads and writes: a name alone asks for the value, while a name
             // with an equals sign and a text sets it and gets an empty reply.
             return SrvAssign(&a_, "#TV=bye now", n, t, s);
         },
         "", 0},
        {"variable read back",
         [&](std::uint16_t n, char* t, std::int16_t* s) { return SrvAssign(&a_, "#TV", n, t, s); },
         "bye now", 0},
        {"variable that does not exist",
         [&](std::uint16_t n, char* t, std::int16_t* s) {
             return SrvAssign(&a_, "#NOSUCH", n, t, s);
         },
         "", 1},
        {"annual",
         [&](std::uint16_t n, char* t, std::int16_t* s) { return SrvFrequency(&a_, 100, n, t, s); },
         "ANNUAL", 0},
        {"quarterly",
         [&](std::uint16_t n, char* t, std::int16_t* s) { return SrvFrequency(&a_, 200, n, t, s); },
         "QUARTERLY", 0},
        {"monthly",
         [&](std::uint16_t n, char* t, std::int16_t* s) { return SrvFrequency(&a_, 300, n, t, s); },
         "MONTHLY", 0},
        {"stamp of year field 20",
         [&](std::uint16_t n, char* t, std::int16_t* s) {
             // The stamp packs a year counted from 1980 above four bits of month and five of day.
             // Year 20 is 2000, shown as 00, so the number 10343 reads as 00:03:07.
             return SrvStamp(&a_, (20 << 9) | (3 << 5) | 7, n, t, s);
         },
         "00:03:07", 0},
        {"stamp at a year's end",
         [&](std::uint16_t n, char* t, std::int16_t* s) {
             // The largest month and day: 45 is 2025, and month 12 and day 31 must not spill into
             // the neighbouring fields.
             return SrvStamp(&a_, (45 << 9) | (12 << 5) | 31, n, t, s);
         },
         "25:12:31", 0},
    };
    for (const text_case& c : cases) {
        const text_reply reply = Text(64, c.call);
        EXPECT_EQ(reply.result, 0) << c.name;
        EXPECT_EQ(reply.text, c.text) << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
    }

    // The full text 25:12:31 has eight characters. An area of 6 holds five of them and the ending
    // zero, and the call still succeeds.
    const text_reply cut = Text(6, [&](std::uint16_t n, char* t, std::int16_t* s) {
        return SrvStamp(&a_, (45 << 9) | (12 << 5) | 31, n, t, s);
    });
    EXPECT_EQ(cut.text, "25:12") << "cut to the area";

    // The open banks: every one but SUPPORT, the writable ones, those besides WORK.
    char names[128];
    std::int16_t count = -1, first_is_user = -1, status = -1;
    ASSERT_EQ(SrvEnumItem(&a_, 0, sizeof names, names, &count, &first_is_user, &status), 0);
    EXPECT_EQ(Fields(names), (std::set<std::string>{"A", "WORK"}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first_is_user, 1);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(SrvEnumItem(&a_, 1, sizeof names, names, &count, &first_is_user, &status), 0);
    EXPECT_EQ(Fields(names), (std::set<std::string>{"A", "WORK"}));
    ASSERT_EQ(SrvEnumItem(&a_, 2, sizeof names, names, &count, &first_is_user, &status), 0);
    EXPECT_STREQ(names, "A");
    EXPECT_EQ(count, 1);
    // An unknown kind is the engine's refusal, not a failed exchange: the result stays 0, the text
    // is emptied and the status is 1.
    ASSERT_EQ(SrvEnumItem(&a_, 7, sizeof names, names, &count, &first_is_user, &status), 0);
    EXPECT_STREQ(names, "");
    EXPECT_EQ(status, 1) << "an unknown list kind";

    // Versions of bank A, then its series in the first version.
    ASSERT_EQ(SrvEnumBank(&a_, 0, "A", "", sizeof names, names, &count, &status), 0);
    ASSERT_EQ(status, 0);
    ASSERT_GE(count, 1);
    // Takes the first name of a comma-separated list. With a single version there is no comma,
    // find gives npos and substr keeps the whole text.
    const std::string version = std::string(names).substr(0, std::string(names).find(','));
    ASSERT_EQ(
        SrvEnumBank(&a_, SeriesKind, "A", version.c_str(), sizeof names, names, &count, &status),
        0);
    EXPECT_STREQ(names, "X");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(SrvEnumBank(&a_, SeriesKind, "NOTOPEN", "", sizeof names, names, &count, &status), 0);
    EXPECT_STREQ(names, "");
    EXPECT_EQ(status, 1);

    // A list file stands in for a list object of that name.
    ASSERT_EQ(SrvEnumList(&a_, "MEMBERS", sizeof names, names, &count, &status), 0);
    EXPECT_STREQ(names, "ONE,TWO,THREE");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(SrvEnumList(&a_, "NOSUCH", sizeof names, names, &count, &status), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(status, 1);

    // A series without label or source: its name line, its stamp line, its frequency and range.
    char description[512];
    ASSERT_EQ(SrvIndex(&a_, "SERIES A:X", sizeof description, description, &status), 0);
    EXPECT_EQ(status, 0);
    // The whole description must match, not a part of it. The version name and the date vary from
    // run to run and are matched by pattern; the range is the stored one, up to 82A1, and not the
    // session's, which goes on to 1985.
    EXPECT_TRUE(std::regex_match(
        std::string(description),
        std::regex("SERIES A:X\\.[A-Z0-9]+\r\nLast updated [0-9]{2} [A-Za-z]{3} [0-9]{2}\r\n"
                   "ANNUAL data from 80A1 to 82A1")))
        << description;

    std::int16_t state = 9;
    // An open bank gives state 1. One that is not open gives -1 in the state itself, as this
    // request has no separate status.
    ASSERT_EQ(SrvBank(&a_, "A", &state), 0);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(SrvBank(&a_, "notopen", &state), 0);
    EXPECT_EQ(state, -1);

    // Data while the prompt waits: a computed value and an export.
    double values[10] = {};
    std::int32_t frequency = 0, first = 0, last = 0;
    std::int16_t first_index = 0, last_index = 0;
    // The zeros for frequency, first and last leave the period to the session, so six values come
    // back for 1980 to 1985. Value 2 is 3.5 times 2; X ends in 1982, so value 3 is the missing
    // marker.
    ASSERT_EQ(SrvCompute(&a_, "A:X * 2", 10, values, 0, 0, 0, &frequency, &first, &last,
                         &first_index, &last_index, &count, &status),
              0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(values[2], 7.0);
    EXPECT_EQ(values[3], Missing);

    // The prompt is still there, and the service left the session as it was.
    r = Execute(&a_, "MixedCase");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.mode, 0) << r.output << r.request;
    EXPECT_NE(Execute(&a_, "QUERY ARGS;").output.find("MixedCase"), std::string::npos);
    EXPECT_EQ(Execute(&a_, "TELL '#TV';").output, "bye now\r\n");
    std::int32_t after = 0;
    SrvPeriodGroup g1, g2;
    std::int32_t c1 = 0, c2 = 0;
    // The requests made during the prompt must not have moved the session's period, so frequency
    // and codes are compared with those from SetUp.
    ASSERT_EQ(SrvQueryFreqPeriod(&a_, &after, &g1, &c1, &g2, &c2), 0);
    EXPECT_EQ(after, Annual);
    EXPECT_EQ(c1, first_code_);
    EXPECT_EQ(c2, last_code_);
}

// A database bank has versions too: names stored without one land in A, while GDP.Q puts a second
// GDP in Q. The same series name therefore shows up in both listings.
TEST_F(SrvServicesTest, ADatabaseBanksVersionsAndObjectsAreListed) {
    for (const char* line :
         {"OPEN <EXTERNAL LOGIN='\\user\\\\source.db' DRIVER=CvnSql1> SOURCE AS DB;",
          "SERIES DB:GDP = 1;", "SERIES DB:CPI = 2;", "SERIES DB:GDP.Q = 3;", "LIST DB:L = A, B;"})
        ASSERT_EQ(Execute(&a_, line).mode, 0) << line;
    char names[128];
    std::int16_t count = -1, status = -1;
    ASSERT_EQ(SrvEnumBank(&a_, 0, "DB", "", sizeof names, names, &count, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Fields(names), (std::set<std::string>{"A", "Q"}));
    EXPECT_EQ(count, 2);
    ASSERT_EQ(SrvEnumBank(&a_, SeriesKind, "DB", "A", sizeof names, names, &count, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Fields(names), (std::set<std::string>{"CPI", "GDP"}));
    EXPECT_EQ(count, 2);
    ASSERT_EQ(SrvEnumBank(&a_, SeriesKind, "DB", "Q", sizeof names, names, &count, &status), 0);
    EXPECT_STREQ(names, "GDP");
    EXPECT_EQ(count, 1);
    // A type the database stores none of lists nothing.
    ASSERT_EQ(SrvEnumBank(&a_, 8, "DB", "A", sizeof names, names, &count, &status), 0);
    EXPECT_STREQ(names, "");
    EXPECT_EQ(count, 0);
}

TEST_F(SrvServicesTest, StoredSeriesReadsBackThroughHeaderLabelDescriptionAndCompute) {
    const double stored[3] = {1.5, 2.5, 3.5};
    std::int16_t status = -9;
    // Zeros for frequency and range mean the session's own, so Y is stored as annual over all six
    // periods although only three values are given. The header read back below confirms this.
    ASSERT_EQ(SrvPutSeries(&a_, "A:Y", "Gross product", "Statistics office", 0, 0, 0, 3, stored, 0,
                           &status),
              0);
    ASSERT_EQ(status, 0);

    char label[64], source[64];
    std::int32_t stamp = 0, frequency = 0, first = 0, last = 0;
    ASSERT_EQ(SrvHeader(&a_, "A:Y", sizeof label, label, source, 0, &stamp, &frequency, &first,
                        &last, &status),
              0);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(label, "Gross product");
    EXPECT_STREQ(source, "Statistics office");
    EXPECT_EQ(frequency, Annual);
    EXPECT_EQ(first, first_code_) << "the session's range when none is given";
    EXPECT_EQ(last, last_code_);
    EXPECT_NE(stamp, 0);
    // A size of 1 has room for the ending zero only, so both texts come back empty. The size holds
    // for label and source alike: with 6, each keeps five characters.
    ASSERT_EQ(
        SrvHeader(&a_, "A:Y", 1, label, source, 0, &stamp, &frequency, &first, &last, &status), 0);
    EXPECT_STREQ(label, "");
    EXPECT_STREQ(source, "");
    ASSERT_EQ(
        SrvHeader(&a_, "A:Y", 6, label, source, 0, &stamp, &frequency, &first, &last, &status), 0);
    EXPECT_STREQ(label, "Gross");
    EXPECT_STREQ(source, "Stati");

    const text_reply lab = Text(64, [&](std::uint16_t n, char* t, std::int16_t* s) {
        return SrvLabel(&a_, SeriesKind, "A:Y", n, t, s);
    });
    EXPECT_EQ(lab.text, "Gross product");
    char description[512];
    ASSERT_EQ(SrvIndex(&a_, "SERIES A:Y", sizeof description, description, &status), 0);
    // The label and the source stand on lines of their own between the stamp and the range; for X,
    // which has neither, those lines were left out.
    EXPECT_NE(std::string(description).find("\r\nGross product\r\nStatistics office\r\nANNUAL"),
              std::string::npos)
        << description;

    // The rest of the range beyond the three values given is missing.
    double values[10];
    // Filled with -1 so that slots the reply does not touch can be told from values. With six
    // values returned, slot 6 must still hold -1.
    std::fill(std::begin(values), std::end(values), -1.0);
    std::int16_t first_index = 0, last_index = 0, count = 0;
    ASSERT_EQ(SrvCompute(&a_, "A:Y", 10, values, 0, 0, 0, &frequency, &first, &last, &first_index,
                         &last_index, &count, &status),
              0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 6);
    // The indexes count from 1, so a six-period result runs from 1 to 6.
    EXPECT_EQ(first_index, 1);
    EXPECT_EQ(last_index, 6);
    const std::vector<double> expected = {1.5, 2.5, 3.5, Missing, Missing, Missing};
    EXPECT_EQ(std::vector<double>(values, values + 6), expected);
    EXPECT_EQ(values[6], -1.0);

    // The reply's count never exceeds the capacity.
    ASSERT_EQ(SrvCompute(&a_, "A:Y", 3, values, 0, 0, 0, &frequency, &first, &last, &first_index,
                         &last_index, &count, &status),
              0);
    EXPECT_EQ(count, 3);

    // The computed result stays behind for the client to delete.
    ASSERT_EQ(SrvIndex(&a_, "SERIES WQCOMPUTE.NULL", sizeof description, description, &status), 0);
    EXPECT_EQ(status, 0);
}

// Exports X, stored for 1980 to 1982, together with Y for 1980 to 1985 and a name that does not
// exist. Each case turns on one flag, and the last part shows the missing name becoming a failure
// under all_found.
TEST_F(SrvServicesTest, ExportGivesRowsInListOrderOverTheCommonRange) {
    const double stored[6] = {10, 20, 30, 40, 50, 60};
    std::int16_t status = -9;
    ASSERT_EQ(SrvPutSeries(&a_, "A:Y", "", "", 0, 0, 0, 6, stored, 0, &status), 0);
    ASSERT_EQ(status, 0);

    // The flags of one export and what must come back. The values lie series after series, so
    // their number is the rows times the periods: two series over three periods give 6, and a date
    // row makes it 9.
    struct export_case {
        std::string name;
        std::int16_t current_range, all_found, date_row, keep_missing;
        std::int16_t series;
        std::int16_t periods;
        std::vector<double> values;
        std::int16_t status;
    };
    // The common range of X and Y is three periods. A missing name is dropped unless keep_missing
    // gives it a row of missing values, and current_range widens the export to the session's six
    // periods, where X is padded from 1983 on. Dates are the year times 100 plus 1, as in 198001.
    const std::vector<export_case> cases = {
        {"narrowed to the stored ranges", 0, 0, 0, 0, 2, 3, {1.5, 2.5, 3.5, 10, 20, 30}, 0},
        {"with the date row",
         0,
         0,
         1,
         0,
         2,
         3,
         {198001, 198101, 198201, 1.5, 2.5, 3.5, 10, 20, 30},
         0},
        {"keeping the missing one",
         0,
         0,
         0,
         1,
         3,
         3,
         {1.5, 2.5, 3.5, Missing, Missing, Missing, 10, 20, 30},
         0},
        {"over the session range",
         1,
         0,
         0,
         0,
         2,
         6,
         {1.5, 2.5, 3.5, Missing, Missing, Missing, 10, 20, 30, 40, 50, 60},
         0},
    };
    for (const export_case& c : cases) {
        std::vector<double> values(40, -1.0);
        std::int32_t frequency = 0, first = 0, last = 0;
        std::int16_t series = 0, periods = 0;
        ASSERT_EQ(SrvExport(&a_, "A:X,NOSUCH,A:Y", c.current_range, c.all_found, c.date_row,
                            c.keep_missing, 40, values.data(), 0, 0, 0, &frequency, &first, &last,
                            &series, &periods, &status),
                  0)
            << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(series, c.series) << c.name;
        EXPECT_EQ(periods, c.periods) << c.name;
        EXPECT_EQ(frequency, Annual) << c.name;
        EXPECT_EQ(first, first_code_) << c.name;
        EXPECT_EQ(last - first + 1, c.periods) << c.name;
        // Cuts the 40-slot buffer to the expected length before comparing. A reply that is too
        // short still fails, because the -1 filling is no expected value.
        values.resize(c.values.size());
        EXPECT_EQ(values, c.values) << c.name;
    }

    std::vector<double> values(40);
    std::int32_t frequency = 0, first = 0, last = 0;
    std::int16_t series = 0, periods = 0;
    ASSERT_EQ(SrvExport(&a_, "A:X,NOSUCH", 0, 1, 0, 0, 40, values.data(), 0, 0, 0, &frequency,
                        &first, &last, &series, &periods, &status),
              0);
    EXPECT_EQ(status, 1) << "every series must be found";
}

// Checks the two parts of SrvSetFreqPeriod one after the other: flag 2 sets the period alone and
// flag 1 the frequency alone. Each change is read back through SrvQueryFreqPeriod, since later
// requests work from it.
TEST_F(SrvServicesTest, SessionPeriodSetByGroupsHoldsForLaterRequests) {
    const SrvPeriodGroup from{0, 1960, 0, 0};
    const SrvPeriodGroup to{0, 1999, 0, 0};
    std::int32_t first_code = 0, last_code = 0;
    ASSERT_EQ(SrvSetFreqPeriod(&a_, 2, 0, &from, &first_code, &to, &last_code), 0);
    // Both ends count, so 1960 to 1999 is forty annual periods and the codes differ by 39.
    EXPECT_EQ(last_code - first_code, 39);

    std::int32_t frequency = 0;
    SrvPeriodGroup first, last;
    std::int32_t c1 = 0, c2 = 0;
    ASSERT_EQ(SrvQueryFreqPeriod(&a_, &frequency, &first, &c1, &last, &c2), 0);
    EXPECT_EQ(first.year, 1960);
    EXPECT_EQ(last.year, 1999);
    EXPECT_EQ(c1, first_code);
    EXPECT_EQ(c2, last_code);

    // Forty periods, room for ten.
    double values[10];
    std::int32_t f = 0, s1 = 0, s2 = 0;
    std::int16_t first_index = 0, last_index = 0, count = 0, status = -9;
    // A constant fills the session's forty periods, but the capacity of 10 limits both the count
    // and the values written. values[9] is the last slot of the array.
    ASSERT_EQ(SrvCompute(&a_, "1", 10, values, 0, 0, 0, &f, &s1, &s2, &first_index, &last_index,
                         &count, &status),
              0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(values[9], 1.0);

    // A frequency alone sends nothing back.
    first_code = last_code = -5;
    ASSERT_EQ(SrvSetFreqPeriod(&a_, 1, 200, nullptr, &first_code, nullptr, &last_code), 0);
    EXPECT_EQ(first_code, -5);
    ASSERT_EQ(SrvQueryFreqPeriod(&a_, &frequency, &first, &c1, &last, &c2), 0);
    EXPECT_EQ(frequency, 200);
    // The PERIOD keeps the annual dates it was given; its codes are now quarters.
    EXPECT_EQ(first.type, 0);
    EXPECT_EQ(first.year, 1960);
    EXPECT_EQ(last.type, 0);
    EXPECT_EQ(last.year, 1999);
    // Forty years are 160 quarters. Both ends count, so the codes differ by 159.
    EXPECT_EQ(c2 - c1, 40 * 4 - 1);
}

// Runs a batch in the order it needs: begin, one compute request for each item, satisfy, then a
// result and its series for each item found, and end. The item that does not exist gets no record,
// so the ids read are 1 and 3.
TEST_F(SrvServicesTest, BatchStreamsTheFoundItemsInOrder) {
    const double stored[6] = {10, 20, 30, 40, 50, 60};
    std::int16_t status = -9;
    ASSERT_EQ(SrvPutSeries(&a_, "A:Y", "", "", 0, 0, 0, 6, stored, 0, &status), 0);

    ASSERT_EQ(SrvGetBegin(&a_, &status), 0u);
    ASSERT_EQ(SrvGetCompute(&a_, 1, "first item", "A:X", "", &status), 0u);
    ASSERT_EQ(SrvGetCompute(&a_, 2, "not there", "NOSUCH", "", &status), 0u);
    ASSERT_EQ(SrvGetCompute(&a_, 3, "third", "A:Y / 10", "ignored", &status), 0u);
    // A text size of 8 and a capacity of 4 hold for the replies that follow. SrvGetResult and
    // SrvGetSeries take no sizes of their own, so the name and values arrays below must be at
    // least this large.
    ASSERT_EQ(SrvGetSatisfy(&a_, 8, 4, 0, &status), 0u);
    ASSERT_EQ(status, 0);

    struct item_case {
        std::int16_t id;
        std::string name;
        std::int32_t n;
        std::vector<double> values;
    };
    // Seven characters and the ending zero fill the text size, so the first name is cut to its
    // first seven. Y divided by 10 gives 1 to 6, of which the capacity lets four through.
    const std::vector<item_case> items = {
        {1, "first i", 3, {1.5, 2.5, 3.5}}, {3, "third", 6, {1, 2, 3, 4}},  // capacity 4
    };
    for (const item_case& item : items) {
        std::int16_t id = 0, kind = 0;
        char name[8];
        ASSERT_EQ(SrvGetResult(&a_, &id, &kind, name, &status), 0u);
        ASSERT_EQ(status, 0) << item.name;
        EXPECT_EQ(id, item.id);
        EXPECT_EQ(kind, 2);
        EXPECT_STREQ(name, item.name.c_str()) << "cut to the text size";
        double values[4] = {-1, -1, -1, -1};
        std::int32_t frequency = 0, first = 0, last = 0, n = 0;
        ASSERT_EQ(SrvGetSeries(&a_, &frequency, &first, &last, &n, values, &status), 0u);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(frequency, Annual);
        EXPECT_EQ(first, first_code_);
        // The count is limited to 4, but first and last still describe the whole series: for Y
        // they span six periods while four values arrive.
        EXPECT_EQ(n, std::min<std::int32_t>(item.n, 4)) << "at most the capacity";
        EXPECT_EQ(last - first + 1, item.n);
        EXPECT_EQ(std::vector<double>(values, values + item.values.size()), item.values);
    }
    std::int16_t id = 0, kind = 0;
    char name[8];
    // Reading on after the last item gives status -1 as the end mark, with result 0.
    ASSERT_EQ(SrvGetResult(&a_, &id, &kind, name, &status), 0u);
    EXPECT_EQ(status, -1) << "the missing series is no result";
    ASSERT_EQ(SrvGetEnd(&a_, &status), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Execute(&a_, "TELL 'after the batch';").output, "after the batch\r\n");
}

// Adding the items raises no error; the refusal comes as status 1 from SrvGetSatisfy. No item is
// read afterwards, so SrvGetEnd must find the final status at once. A leftover item record would
// put the following command out of step.
TEST_F(SrvServicesTest, BatchOfTwentyOneItemsFailsWithOnlyTheFinalStatus) {
    std::int16_t status = -9;
    ASSERT_EQ(SrvGetBegin(&a_, &status), 0u);
    for (std::int16_t i = 1; i <= 21; ++i)
        ASSERT_EQ(SrvGetCompute(&a_, i, "item", "A:X", "", &status), 0u);
    ASSERT_EQ(SrvGetSatisfy(&a_, 16, 10, 0, &status), 0u);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(SrvGetEnd(&a_, &status), 0u) << "no item records before the final status";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Execute(&a_, "TELL 'after the batch';").output, "after the batch\r\n");
}

// Missing objects are reported through status 1 while the result stays 0. The command at the end
// checks that three failures in a row left the session usable.
TEST_F(SrvServicesTest, UnknownObjectsFailThroughTheirStatus) {
    double values[4];
    std::int16_t rows = -1, columns = -1, status = -9;
    ASSERT_EQ(SrvMatrix(&a_, "NOSUCH", 4, values, &rows, &columns, &status), 0);
    EXPECT_EQ(status, 1);
    char text[32];
    std::int32_t l1 = 0, l2 = 0, l3 = 0;
    std::int16_t words[9];
    ASSERT_EQ(SrvEqnHeader(&a_, "NOSUCH", sizeof text, text, &l1, &l2, &l3, words, &status), 0);
    EXPECT_EQ(status, 1);
    char label[16], source[16];
    std::int32_t stamp = 0, frequency = 0, first = 0, last = 0;
    ASSERT_EQ(SrvHeader(&a_, "A:NOSUCH", sizeof label, label, source, 0, &stamp, &frequency, &first,
                        &last, &status),
              0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Execute(&a_, "TELL 'healthy';").output, "healthy\r\n");
}

TEST_F(SrvServicesTest, TextFilesTravelBothWays) {
    std::int16_t status = -9;
    // The last line is sent without a line end. The downloads below show it with one, so a text
    // does not come back byte for byte.
    ASSERT_EQ(SrvUpload(&a_, "NOTES", "one\r\ntwo\r\nthree", &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(folder_ / "NOTES.LST")) << "the default extension";

    struct download_case {
        std::string file;
        std::uint16_t size;
        std::string text;
        std::int16_t status;
    };
    std::ofstream big(folder_ / "BIG.LST");
    for (int i = 1; i <= 10; ++i)
        big << "line 000" << i - 1 << "\n";
    // Closed before the downloads, so that the buffered lines are in the file when the engine
    // reads it.
    big.close();
    // The extension may be left out and the case of the name may differ. For BIG, a line takes 9
    // characters and a two-byte line end, so two lines are 22; a size of 25 leaves room for two
    // more characters and the ending zero.
    const std::vector<download_case> cases = {
        {"NOTES", 256, "one\r\ntwo\r\nthree\r\n", 0},
        {"notes.lst", 256, "one\r\ntwo\r\nthree\r\n", 0},
        {"BIG", 25, "line 0000\r\nline 0001\r\nli", 0},  // cut at the capacity
        {"MISSING", 256, "", 1},
    };
    for (const download_case& c : cases) {
        std::vector<char> text(c.size + 1u, '\0');
        ASSERT_EQ(SrvDownload(&a_, c.file.c_str(), c.size, text.data(), &status), 0) << c.file;
        EXPECT_EQ(std::string(text.data()), c.text) << c.file;
        EXPECT_EQ(status, c.status) << c.file;
    }

    char path[256];
    // Both flags start at 9, a value neither can hold as an answer, so a flag that was not written
    // is noticed.
    std::uint8_t found = 9, not_writable = 9;
    ASSERT_EQ(SrvFileCheck(&a_, "NOTES", 1, sizeof path, path, &found, &not_writable, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(not_writable, 0);
    EXPECT_TRUE(std::string(path).ends_with("NOTES.LST")) << path;
    ASSERT_EQ(SrvFileCheck(&a_, "ABSENT", 1, sizeof path, path, &found, &not_writable, &status), 0);
    EXPECT_EQ(found, 0);

    std::int16_t system_type = 0;
    ASSERT_EQ(SrvSystemID(&a_, &system_type, &status), 0);
    EXPECT_EQ(system_type, 8);
    EXPECT_EQ(status, 0);
}

// Takes one file through its whole life by id: open for writing, write, close, open for reading,
// read to the end, close and erase. The id belongs to one opening, so it is fetched anew for the
// second.
TEST_F(SrvServicesTest, BinaryFilesAreWrittenReadAndErasedById) {
    std::int16_t status = -9;
    std::int32_t id = 0;
    ASSERT_EQ(SrvFileOpen(&a_, "BIN.DAT", 1, &id, &status), 0);
    ASSERT_EQ(status, 0);
    // Includes a zero byte and the two line-end characters, which a text transfer could change or
    // stop at. The file size of 5 after the close shows that nothing was added or lost.
    const std::uint8_t bytes[5] = {0, 13, 10, 26, 255};
    std::int16_t count = 0;
    ASSERT_EQ(SrvFileWrite(&a_, id, 5, bytes, &count, &status), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(SrvFileClose(&a_, id, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fs::file_size(folder_ / "BIN.DAT"), 5u);

    ASSERT_EQ(SrvFileOpen(&a_, "BIN.DAT", 0, &id, &status), 0);
    ASSERT_EQ(status, 0);
    std::uint8_t back[16];
    // The filler shows that the read writes only the five bytes it counts, though 16 were asked
    // for: byte 5 must still be 0xAA.
    std::memset(back, 0xAA, sizeof back);
    ASSERT_EQ(SrvFileRead(&a_, id, 16, back, &count, &status), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(std::memcmp(back, bytes, 5), 0);
    EXPECT_EQ(back[5], 0xAA);
    // The position moves on with each read, so a second one starts at the end. That is not an
    // error: the count is 0.
    ASSERT_EQ(SrvFileRead(&a_, id, 16, back, &count, &status), 0);
    EXPECT_EQ(count, 0) << "at the end of the file";
    ASSERT_EQ(SrvFileClose(&a_, id, &status), 0);

    ASSERT_EQ(SrvFileErase(&a_, "BIN.DAT", &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(folder_ / "BIN.DAT"));
    // Failures differ between requests: erasing a file that is gone gives status -1, while opening
    // one that does not exist gives 1.
    ASSERT_EQ(SrvFileErase(&a_, "BIN.DAT", &status), 0);
    EXPECT_EQ(status, -1);
    ASSERT_EQ(SrvFileOpen(&a_, "ABSENT.DAT", 0, &id, &status), 0);
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace quorin
