// The data services driven by a client over the request protocol in a real engine process:
// series lists with their date row, expression values, series headers and stores, the batch
// of a graph's series, and the session's frequency and period. Every reply is read item by
// item, as a client stub must, so that a miscounted item shows as a broken exchange.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/object_bodies_test_util.h"
#include "server/server_link_test_util.h"

namespace quorin {
namespace {

using fixture::EngineLinkTest;
using fixture::LinkClient;

// Comparisons with this are exact, so it must be the very double the engine sends for a missing
// value. Stored values of greater magnitude also arrive as this number, whatever their sign.
constexpr double Missing = 1.0E+15;

// ---- The client side of the data requests -------------------------------------------------

std::int32_t ReadLong(LinkClient& c) {
    // The zero gives a defined result if the read delivers nothing. The call's own result is
    // dropped here, so a broken exchange shows in what EndOfReply returns, not in the value.
    std::int32_t v = 0;
    RpcRLInt(c.channel, &v);
    return v;
}
std::uint16_t ReadWord(LinkClient& c) {
    std::uint16_t v = 0;
    RpcRWord(c.channel, &v);
    return v;
}
// Reads n reals one by one. A zero or negative n reads nothing, which is what the replies without
// values rely on. The count is 64 bits wide so that a product of two 16-bit counts fits.
std::vector<double> ReadReals(LinkClient& c, std::int64_t n) {
    std::vector<double> values;
    for (std::int64_t i = 0; i < n; ++i) {
        double v = 0;
        RpcRLReal(c.channel, &v);
        values.push_back(v);
    }
    return values;
}

// The tests fill this by position, as in {"A", true, false, false, false, 100, 200, 364, 365}, so
// the order of the fields is part of its use. A new field belongs at the end, or the cases change
// their meaning while they still compile.
struct export_request {
    std::string list;
    bool current_range = true;
    // When set, one series that can't be found fails the whole request with status 1. Otherwise
    // the missing one is left out, or kept as a row of missing values if keep_missing is set.
    bool all_found = false;
    bool date_row = false;
    bool keep_missing = false;
    // Counted in reals over the whole reply, the date row included. Over ten periods a capacity of
    // 25 holds two rows.
    std::int32_t capacity = 10000;
    // Zero here and in the two period codes leaves the choice to the engine: the tests then see
    // the session's period, and the frequency of the series asked for.
    std::int32_t frequency = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// Check channel before the other fields. A word that never arrives can read as 0, which is also
// the status of success, so a status alone doesn't prove that the exchange worked.
struct export_result {
    std::uint8_t channel = 0xEE;
    std::int32_t frequency = 0, first = 0, last = 0;
    std::uint16_t series = 0, periods = 0;
    std::vector<double> values;
    std::uint16_t status = 0xEEEE;
};

export_result Export(LinkClient& c, const export_request& r) {
    // The request code goes first and the items follow in a fixed order and width. The engine
    // reads them by position, so an item added, dropped or resized here breaks the exchange and
    // not just one field.
    RpcSByte(c.channel, 5);
    c.SendText(r.list);
    RpcSBoolean(c.channel, r.current_range);
    RpcSBoolean(c.channel, r.all_found);
    RpcSBoolean(c.channel, r.date_row);
    RpcSBoolean(c.channel, r.keep_missing);
    RpcSLInt(c.channel, r.capacity);
    RpcSLInt(c.channel, r.frequency);
    RpcSLInt(c.channel, r.first);
    RpcSLInt(c.channel, r.last);
    c.Flush();
    export_result e;
    e.frequency = ReadLong(c);
    e.first = ReadLong(c);
    e.last = ReadLong(c);
    e.series = ReadWord(c);
    e.periods = ReadWord(c);
    // The series count leaves out the date row, so it is added back when one was asked for: three
    // series with dates over 10 periods are (3 + 1) * 10 = 40 reals. A failed request reports 0
    // periods, so the product is 0 and the status word comes next.
    e.values = ReadReals(c, std::int64_t{e.series + (r.date_row ? 1 : 0)} * e.periods);
    e.status = ReadWord(c);
    e.channel = c.EndOfReply();
    return e;
}

// The two indexes are 1-based positions within the reported period where the expression has data.
// For a period starting at 360 and data from 362 to 367 they are 3 and 8.
struct compute_result {
    std::uint8_t channel = 0xEE;
    std::int32_t frequency = 0, first = 0, last = 0;
    std::int16_t first_index = 0, last_index = 0;
    std::vector<double> values;
    std::uint16_t status = 0xEEEE;
};

compute_result Compute(LinkClient& c, const std::string& expression, std::int32_t capacity,
                       std::int32_t frequency = 0, std::int32_t first = 0, std::int32_t last = 0) {
    RpcSByte(c.channel, 8);
    c.SendText(expression);
    RpcSLInt(c.channel, capacity);
    RpcSLInt(c.channel, frequency);
    RpcSLInt(c.channel, first);
    RpcSLInt(c.channel, last);
    c.Flush();
    compute_result r;
    r.frequency = ReadLong(c);
    r.first = ReadLong(c);
    r.last = ReadLong(c);
    // The stream carries unsigned words. The cast brings the index back to the signed 16-bit type
    // of the field.
    r.first_index = static_cast<std::int16_t>(ReadWord(c));
    r.last_index = static_cast<std::int16_t>(ReadWord(c));
    // The reply carries its own count of values because the capacity can cut them. With capacity 4
    // over ten periods this is 4 while last_index is still 10, so the count can't be worked out
    // from the indexes.
    const std::uint16_t n = ReadWord(c);
    r.values = ReadReals(c, n);
    r.status = ReadWord(c);
    r.channel = c.EndOfReply();
    return r;
}

struct header_result {
    std::uint8_t channel = 0xEE;
    std::int32_t stamp = 0, frequency = 0, first = 0, last = 0;
    std::string label, source;
    std::uint16_t status = 0xEEEE;
};

// The size is the client's room for each text with one place kept for a terminator, so size 6
// yields at most five characters. The same limit applies to the label and to the source.
header_result Header(LinkClient& c, const std::string& name, std::uint16_t size = 200,
                     std::int32_t frequency = 0) {
    RpcSByte(c.channel, 18);
    c.SendText(name);
    RpcSWord(c.channel, size);
    RpcSLInt(c.channel, frequency);
    c.Flush();
    header_result h;
    h.stamp = ReadLong(c);
    h.frequency = ReadLong(c);
    h.first = ReadLong(c);
    h.last = ReadLong(c);
    h.label = c.ReceiveText();
    h.source = c.ReceiveText();
    h.status = ReadWord(c);
    h.channel = c.EndOfReply();
    return h;
}

// Filled by position in the tests. Zero for the frequency and both period codes makes the engine
// take the session's own. Write mode 0 overlays the stored series and 3 replaces it.
struct store_request {
    std::string name;
    std::string label;
    std::string source;
    std::int32_t frequency = 0, first = 0, last = 0;
    std::vector<double> values;
    std::uint16_t write_mode = 0;
};

// The status word of the store, or 0xEEEE when the exchange failed.
std::uint16_t Store(LinkClient& c, const store_request& s) {
    RpcSByte(c.channel, 19);
    c.SendText(s.name);
    c.SendText(s.label);
    c.SendText(s.source);
    RpcSLInt(c.channel, s.frequency);
    RpcSLInt(c.channel, s.first);
    RpcSLInt(c.channel, s.last);
    // The number of values travels ahead of them so that the engine knows how many reals to read.
    // It needn't match the period: too few leave the rest missing, and surplus ones are dropped.
    RpcSLInt(c.channel, static_cast<std::int32_t>(s.values.size()));
    for (double v : s.values)
        RpcSLReal(c.channel, v);
    RpcSWord(c.channel, s.write_mode);
    c.Flush();
    const std::uint16_t status = ReadWord(c);
    // The status has to be read before EndOfReply closes the exchange. 0xEEEE equals neither 0 nor
    // 1, the two answers the tests expect, so comparing the result also covers the channel.
    return c.EndOfReply() == RpcOk ? status : 0xEEEE;
}

// A period group as words: type, year, sub-period and, for type 8, the day.
using period_group = std::vector<std::uint16_t>;

// The defaulted comparison covers every field, the channel status included, so one EXPECT_EQ of
// two states also fails when the second query itself broke.
struct session_state {
    std::uint8_t channel = 0xEE;
    std::int32_t frequency = 0;
    period_group first_group;
    std::int32_t first = 0;
    period_group last_group;
    std::int32_t last = 0;
    bool operator==(const session_state&) const = default;
};

period_group ReadGroup(LinkClient& c) {
    // A braced list evaluates its elements from left to right, so the words arrive as type, year
    // and sub-period. The arguments of an ordinary function call would have no such guaranteed
    // order.
    period_group g{ReadWord(c), ReadWord(c), ReadWord(c)};
    // Only type 8 carries a day as a fourth word. If it were left unread, the period code that
    // follows would be read from the wrong place.
    if (g[0] == 8) g.push_back(ReadWord(c));
    return g;
}

session_state QuerySession(LinkClient& c) {
    RpcSByte(c.channel, 33);
    c.Flush();
    session_state s;
    // Each period comes twice, first as its group and then as its code at the session's frequency.
    // The group's length depends on its type, so the reads must stay in this order.
    s.frequency = ReadLong(c);
    s.first_group = ReadGroup(c);
    s.first = ReadLong(c);
    s.last_group = ReadGroup(c);
    s.last = ReadLong(c);
    s.channel = c.EndOfReply();
    return s;
}

// Request 34: the codes that come back when the period was set, and the channel status.
struct apply_result {
    std::uint8_t channel = 0xEE;
    std::int32_t first = 0, last = 0;
};

// Bit 1 of flags sends the frequency and bit 2 sends the period, so 3 sends both. An argument
// whose bit is clear isn't sent at all, which is why some callers pass 0 or leave the groups
// empty.
apply_result ApplySession(LinkClient& c, std::uint16_t flags, std::int32_t frequency,
                          const period_group& from = {}, const period_group& to = {}) {
    RpcSByte(c.channel, 34);
    RpcSWord(c.channel, flags);
    if ((flags & 1) != 0) RpcSLInt(c.channel, frequency);
    if ((flags & 2) != 0) {
        // The groups are sent word for word with no length in front. The caller must give three
        // words, or four for type 8, or the engine waits for items that don't come.
        for (std::uint16_t w : from)
            RpcSWord(c.channel, w);
        for (std::uint16_t w : to)
            RpcSWord(c.channel, w);
    }
    c.Flush();
    apply_result r;
    // The reply has the two period codes only if a period was sent. With flags 1 there is nothing
    // to read before the end of the reply.
    if ((flags & 2) != 0) {
        r.first = ReadLong(c);
        r.last = ReadLong(c);
    }
    r.channel = c.EndOfReply();
    return r;
}

struct batch_item {
    std::uint16_t id;
    std::string name;
    std::string expression;
};

// How much of this is filled depends on the reply. A negative status ends the list and has nothing
// else, and the range and values come only with kind 2 and a series status of 0. The other fields
// keep their zeros.
struct batch_record {
    std::int16_t status = 0;
    std::uint16_t id = 0, kind = 0;
    std::string name;
    std::uint16_t series_status = 0;
    std::int32_t frequency = 0, first = 0, last = 0;
    std::vector<double> values;
};

struct batch_result {
    std::uint8_t channel = 0xEE;
    std::uint16_t status = 0xEEEE;
    std::vector<batch_record> records;  // the record ending the list included
    std::uint16_t final_status = 0xEEEE;
};

// Sends one sub-request 1 for each item, then a sub-request 4 with the limits for the reply, and
// reads records until one has a nonzero status. The reply is a status word, the list of records if
// that status is 0, and a final status.
batch_result Batch(LinkClient& c, const std::vector<batch_item>& items, std::uint16_t text_size,
                   std::int32_t capacity) {
    RpcSByte(c.channel, 32);
    for (const batch_item& item : items) {
        RpcSByte(c.channel, 1);
        RpcSWord(c.channel, item.id);
        c.SendText(item.name);
        c.SendText(item.expression);
        // Every item carries a third text. It must be sent to keep the items in step, and nothing
        // in the reply as read below gives it back.
        c.SendText("ignored");
    }
    RpcSByte(c.channel, 4);
    RpcSWord(c.channel, text_size);
    RpcSLInt(c.channel, capacity);
    RpcSWord(c.channel, 0);
    c.Flush();
    batch_result b;
    b.status = ReadWord(c);
    // A nonzero status means that no list follows, but the final status still does. A batch of 21
    // items is answered with 1 and then 0.
    if (b.status == 0) {
        // Bounds the loop in case the end record never comes. The longest list the tests expect is
        // 21 records, twenty results and the end, so 30 leaves room. Raise it if the engine's item
        // limit grows.
        for (int guard = 0; guard < 30; ++guard) {
            batch_record r;
            r.status = static_cast<std::int16_t>(ReadWord(c));
            // The record that ends the list has status -1 and no id, kind or name. Reading them
            // anyway would swallow the final status word.
            if (r.status >= 0) {
                r.id = ReadWord(c);
                r.kind = ReadWord(c);
                r.name = c.ReceiveText();
            }
            if (r.status == 0) {
                r.series_status = ReadWord(c);
                if (r.kind == 2 && r.series_status == 0) {
                    r.frequency = ReadLong(c);
                    r.first = ReadLong(c);
                    r.last = ReadLong(c);
                    // The inner ReadLong runs first because an argument is evaluated before the
                    // call, so the count is taken from the stream ahead of the values it counts.
                    r.values = ReadReals(c, ReadLong(c));
                }
            }
            // Stored before the status is tested, so the end record is in the list too. Four
            // results therefore make five records.
            b.records.push_back(r);
            if (r.status != 0) break;
        }
    }
    b.final_status = ReadWord(c);
    b.channel = c.EndOfReply();
    return b;
}

// Counts up in steps of one: Range(11, 10) is 11 to 20, the values of series B below.
std::vector<double> Range(double from, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(from + i);
    return v;
}

// A session of ten quarters, 1990Q1 to 1992Q2, with three series over all of them and one
// that starts and ends inside.
class DataServicesTest : public EngineLinkTest {
  protected:
    // With annual, an annual series Y over 1990 to 1992 is made first.
    void StartQuarterly(bool with_annual = false) {
        StartInherited();
        // The annual series has to be made while the session still has its annual starting
        // frequency. After the switch to quarterly the same commands would make a quarterly
        // series.
        if (with_annual) {
            Run("SET PERIOD 1990 1992;");
            Run("SERIES Y = 100, 200, 300;");
        }
        Run("SET FREQ QUARTERLY;");
        Run("SET PERIOD 1990Q1 1992Q2;");
        Run("SERIES A = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10;");
        Run("SERIES B = 11, 12, 13, 14, 15, 16, 17, 18, 19, 20;");
        Run("SERIES C = 21, 22, 23, 24, 25, 26, 27, 28, 29, 30;");
        // One value for each quarter from 1990Q3 to 1991Q4, which are codes 362 to 367. The tests
        // on narrowed ranges and on missing ends depend on these two gaps.
        Run("SERIES D = 1 FOR 1990Q3, 2, 3, 4, 5, 6;");
        // Taken after the last setup command, because ExpectSessionUntouched compares later states
        // with this one. A setup command that changes the frequency or the period belongs above
        // this line.
        quarterly_ = QuerySession(client);
        ASSERT_EQ(quarterly_.channel, RpcOk);
        // A quarterly code is four times the years since 1900 plus the zero-based quarter. 1990Q1
        // is 90 * 4 + 0 = 360 and 1992Q2 is 92 * 4 + 1 = 369.
        ASSERT_EQ(quarterly_.first, 360);
        ASSERT_EQ(quarterly_.last, 369);
    }
    // Returns void because gtest allows its fatal assertions only in functions that do. The
    // command text and its output are printed on failure, since a wrong setup would otherwise show
    // up as a wrong reply much later.
    void Run(const std::string& command) {
        const fixture::execute_reply r = client.Execute(command);
        ASSERT_EQ(r.status, RpcOk) << command;
        ASSERT_EQ(r.mode, 0) << command << "\n" << r.output;
    }
    // The session is as it was, and nothing the services reported reaches the next command.
    void ExpectSessionUntouched(const std::string& after) {
        EXPECT_EQ(QuerySession(client), quarterly_) << after;
        // The exact text matters. A message that a service left behind would come out together
        // with this command's output and make it longer than "next\r\n".
        const fixture::execute_reply r = client.Execute("TELL 'next';");
        EXPECT_EQ(r.output, "next\r\n") << after;
        EXPECT_EQ(r.mode, 0) << after;
    }
    // Filled by StartQuarterly. A test that starts the session in another way has no baseline here
    // and must not call ExpectSessionUntouched.
    session_state quarterly_;
};

// ---- 5: series lists --------------------------------------------------------------------

TEST_F(DataServicesTest, ExportGivesRowsInListOrderWithTheDateRowFirst) {
    StartQuarterly();
    // At the quarterly frequency a date is year * 100 + quarter, counted from 1, so 199004 is
    // followed by 199101.
    const std::vector<double> dates = {199001, 199002, 199003, 199004, 199101,
                                       199102, 199103, 199104, 199201, 199202};
    const std::vector<double> a = Range(1, 10), b = Range(11, 10), c = Range(21, 10);
    const std::vector<double> none(10, Missing);
    // Joins whole rows end to end, which is the order of the values in the reply: all periods of
    // one row before the first period of the next.
    auto rows = [](std::initializer_list<std::vector<double>> parts) {
        std::vector<double> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct export_case {
        std::string what;
        export_request request;
        std::uint16_t status;
        std::uint16_t series;
        std::uint16_t periods;
        std::vector<double> values;
    };
    // The capacity cases show that only whole rows travel. Three rows need 30, so 25 gives A and
    // B. With dates, 15 holds the date row and leaves 5, too few for a series, and the result is
    // still status 0 with no series. Below ten even the dates don't fit and the request fails.
    const std::vector<export_case> cases = {
        {"three series with the date row",
         {"A,B,C", true, false, true},
         0,
         3,
         10,
         rows({dates, a, b, c})},
        {"names in any case, with blanks", {"c, a"}, 0, 2, 10, rows({c, a})},
        {"missing series left out", {"A,NOSUCH,C"}, 0, 2, 10, rows({a, c})},
        {"missing series kept as a row of missing values",
         {"A,NOSUCH,C", true, false, false, true},
         0,
         3,
         10,
         rows({a, none, c})},
        {"all required but one missing", {"A,NOSUCH", true, true}, 1, 0, 0, {}},
        {"no field at all", {""}, 1, 0, 0, {}},
        {"capacity for two full rows",
         {"A,B,C", true, false, false, false, 25},
         0,
         2,
         10,
         rows({a, b})},
        {"capacity for the date row only", {"A,B", true, false, true, false, 15}, 0, 0, 10, dates},
        {"capacity short of the date row", {"A", true, false, true, false, 9}, 1, 0, 0, {}},
        {"a bank that is not open counts as missing", {"NOBANK:A,B"}, 0, 1, 10, b},
    };
    for (const export_case& c : cases) {
        const export_result e = Export(client, c.request);
        ASSERT_EQ(e.channel, RpcOk) << c.what;
        EXPECT_EQ(e.status, c.status) << c.what;
        // Expected in the failing cases as well: the engine reports the session's frequency there,
        // although it sends no series and no periods.
        EXPECT_EQ(e.frequency, 200) << c.what;
        EXPECT_EQ(e.series, c.series) << c.what;
        EXPECT_EQ(e.periods, c.periods) << c.what;
        EXPECT_EQ(e.values, c.values) << c.what;
        // On failure the period codes are read but not checked, so the test promises nothing about
        // them.
        if (c.status == 0) {
            EXPECT_EQ(e.first, 360) << c.what;
            EXPECT_EQ(e.last, 369) << c.what;
        }
        ExpectSessionUntouched(c.what);
    }
}

TEST_F(DataServicesTest, ExportRangeIsNarrowedToTheStoredDataUnlessTheCurrentRangeIsAsked) {
    StartQuarterly();
    // With current_range false the period is the part that the stored ranges share: A covers 360
    // to 369 and D covers 362 to 367, which leaves 362 to 367, six periods.
    export_result e = Export(client, {"A,D", false});
    ASSERT_EQ(e.channel, RpcOk);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.first, 362);
    EXPECT_EQ(e.last, 367);
    EXPECT_EQ(e.periods, 6);
    // A holds 1 at code 360, so at 362 to 367 it holds 3 to 8. The row of D then follows with its
    // own 1 to 6.
    std::vector<double> want = Range(3, 6);
    const std::vector<double> d = Range(1, 6);
    want.insert(want.end(), d.begin(), d.end());
    EXPECT_EQ(e.values, want);

    // The session's ten periods are asked for here, so the two quarters before D starts and the
    // two after it ends come back as missing values.
    e = Export(client, {"D", true});
    ASSERT_EQ(e.channel, RpcOk);
    EXPECT_EQ(e.first, 360);
    EXPECT_EQ(e.last, 369);
    EXPECT_EQ(e.values,
              (std::vector<double>{Missing, Missing, 1, 2, 3, 4, 5, 6, Missing, Missing}));
    ExpectSessionUntouched("current range");
}

TEST_F(DataServicesTest, ExportFollowsTheSeriesFrequencyOrFailsOnMixedOnes) {
    StartQuarterly(true);
    // The default series version follows the frequency letter: the annual series is Y.A.
    export_result e = Export(client, {"Y.A", true, false, true});
    ASSERT_EQ(e.channel, RpcOk);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.frequency, 100);
    // An annual code is the year less 1900, so 1990 to 1992 are 90 to 92.
    EXPECT_EQ(e.first, 90);
    EXPECT_EQ(e.last, 92);
    // An annual date has the form of a quarterly one with period 1, so 1990 is sent as 199001. The
    // three dates come before the three values.
    EXPECT_EQ(e.values, (std::vector<double>{199001, 199101, 199201, 100, 200, 300}));
    ExpectSessionUntouched("another frequency");

    // A is quarterly and Y.A annual. One reply has one frequency and one period for all its rows,
    // so the list fails as a whole and not just for the second name.
    e = Export(client, {"A,Y.A"});
    ASSERT_EQ(e.channel, RpcOk);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.series, 0);
    EXPECT_EQ(e.periods, 0);
    ExpectSessionUntouched("mixed frequencies");
}

TEST_F(DataServicesTest, ExportOverridesTheSessionForTheRequestOnly) {
    StartQuarterly();
    // The last three numbers ask for the quarterly codes 364 and 365, which are 1991Q1 and 1991Q2.
    // A holds 5 and 6 there.
    const export_result e = Export(client, {"A", true, false, false, false, 100, 200, 364, 365});
    ASSERT_EQ(e.channel, RpcOk);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.first, 364);
    EXPECT_EQ(e.last, 365);
    EXPECT_EQ(e.values, (std::vector<double>{5, 6}));
    ExpectSessionUntouched("override");
}

TEST_F(DataServicesTest, ExportDateRowOfCalendarFrequenciesIsYearMonthDay) {
    // Each case sets its own frequency and period, so the quarterly setup and its check of an
    // untouched session aren't used.
    StartInherited();
    struct date_row_case {
        std::string frequency, period, series;
        // Daily and weekly dates are written with a two-digit year, month and day, monthly ones
        // with a four-digit year and month. Daily periods skip the weekend: Friday 970131 is
        // followed by Monday 970203. The week that ends on Friday 5 January 1990 starts on 30
        // December 1989, hence 891230.
        std::vector<double> row;
    };
    // Weeks end on Friday and are dated by their first day, a Saturday.
    const std::vector<date_row_case> cases = {
        {"DAILY", "1997:1:30 1997:2:3", "1, 2, 3", {970130, 970131, 970203}},
        {"WEEKLY FRIDAY", "1990:1:1 1990:1:19", "1, 2, 3", {891230, 900106, 900113}},
        {"MONTHLY", "2001M11 2002M1", "1, 2, 3", {200111, 200112, 200201}},
    };
    for (const date_row_case& c : cases) {
        Run("SET FREQ " + c.frequency + ";");
        Run("SET PERIOD " + c.period + ";");
        Run("SERIES W = " + c.series + ";");
        const export_result e = Export(client, {"W", true, false, true});
        ASSERT_EQ(e.channel, RpcOk) << c.frequency;
        EXPECT_EQ(e.status, 0) << c.frequency;
        std::vector<double> want = c.row;
        for (double v : {1.0, 2.0, 3.0})
            want.push_back(v);
        EXPECT_EQ(e.values, want) << c.frequency;
    }
}

TEST_F(DataServicesTest, ValuesBeyondTheMissingValueTravelAsIt) {
    StartQuarterly();
    // Three single values and seven fives fill the ten periods. The first two are beyond 1.0E+15
    // in magnitude and are sent as the missing value, the negative one with a positive sign, while
    // 1.0E+14 passes unchanged.
    Run("SERIES BIG = 2.0E+15, -3.0E+20, 1.0E+14, 5 REPEAT 7;");
    const export_result e = Export(client, {"BIG"});
    ASSERT_EQ(e.channel, RpcOk);
    // Stops the test before the values are indexed, which would be undefined on a shorter list.
    ASSERT_EQ(e.values.size(), 10u);
    EXPECT_EQ(e.values[0], Missing);
    EXPECT_EQ(e.values[1], Missing);
    EXPECT_EQ(e.values[2], 1.0E+14);
    EXPECT_EQ(e.values[3], 5);
}

// ---- 8: expression values ---------------------------------------------------------------

TEST_F(DataServicesTest, ComputeGivesTheSessionPeriodsCutToTheCapacity) {
    StartQuarterly();
    // The capacity cuts only the values sent. The period and the indexes still describe all ten
    // quarters, so a client can tell that it got less than there is.
    compute_result r = Compute(client, "A*2", 4);
    ASSERT_EQ(r.channel, RpcOk);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.frequency, 200);
    EXPECT_EQ(r.first, 360);
    EXPECT_EQ(r.last, 369);
    EXPECT_EQ(r.first_index, 1);
    EXPECT_EQ(r.last_index, 10);
    EXPECT_EQ(r.values, (std::vector<double>{2, 4, 6, 8}));
    ExpectSessionUntouched("capacity");

    // D limits the sum to codes 362 to 367, at positions 362 - 360 + 1 = 3 and 367 - 360 + 1 = 8.
    // The first sum is 1 + 3 = 4 and the last is 6 + 8 = 14, with missing values on either side to
    // fill the session's period.
    r = Compute(client, "D+A", 100);
    ASSERT_EQ(r.channel, RpcOk);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.first_index, 3);
    EXPECT_EQ(r.last_index, 8);
    EXPECT_EQ(r.values,
              (std::vector<double>{Missing, Missing, 4, 6, 8, 10, 12, 14, Missing, Missing}));
    // The result is kept as WQCOMPUTE.NULL over the expression's range.
    const header_result h = Header(client, "WQCOMPUTE.NULL");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.frequency, 200);
    EXPECT_EQ(h.first, 362);
    EXPECT_EQ(h.last, 367);
    ExpectSessionUntouched("partial range");
}

TEST_F(DataServicesTest, ComputeOverAFortyPeriodSessionWithCapacityTenGivesTen) {
    StartInherited();
    Run("SET PERIOD 1980 2019;");
    Run("SERIES ONE = 1 REPEAT 40;");
    const compute_result r = Compute(client, "ONE+1", 10);
    ASSERT_EQ(r.channel, RpcOk);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.first, 80);
    // 2019 less 1900 is 119, so annual codes grow to three digits after 1999. From 80 to 119 there
    // are 40 periods, which is the last index even though ten values are sent.
    EXPECT_EQ(r.last, 119);
    EXPECT_EQ(r.last_index, 40);
    EXPECT_EQ(r.values, std::vector<double>(10, 2.0));
}

TEST_F(DataServicesTest, ComputeFailuresCarryNoValues) {
    StartQuarterly(true);
    // In order: an unknown series, a syntax error, an empty text, mixed frequencies, and an annual
    // series in a quarterly session. The last differs from Export, which follows the frequency of
    // the series and succeeds on Y.A.
    for (const std::string expression : {"NOSUCH*2", "(A", "", "A+Y.A", "Y.A*2"}) {
        const compute_result r = Compute(client, expression, 100);
        ASSERT_EQ(r.channel, RpcOk) << expression;
        EXPECT_EQ(r.status, 1) << expression;
        EXPECT_TRUE(r.values.empty()) << expression;
        ExpectSessionUntouched(expression);
    }
}

TEST_F(DataServicesTest, ComputeOverridesFrequencyAndPeriodForTheRequestOnly) {
    StartQuarterly();
    // The frequency sent is the session's own 200, so what changes for this request is the period:
    // codes 362 to 364, where A holds 3, 4 and 5.
    const compute_result r = Compute(client, "A", 100, 200, 362, 364);
    ASSERT_EQ(r.channel, RpcOk);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.first, 362);
    EXPECT_EQ(r.last, 364);
    EXPECT_EQ(r.values, (std::vector<double>{3, 4, 5}));
    ExpectSessionUntouched("override");
}

// ---- 18, 19: series headers and stores --------------------------------------------------

TEST_F(DataServicesTest, StoredSeriesReadsBackThroughItsHeaderAndTheExport) {
    StartQuarterly();
    // Four values for a period of ten quarters. The header still reports the whole period, and the
    // export below shows the last six as missing.
    ASSERT_EQ(Store(client, {"NEW", "my label", "my source", 200, 360, 369, {1, 2, 3, 4}}), 0);
    header_result h = Header(client, "NEW");
    ASSERT_EQ(h.channel, RpcOk);
    EXPECT_EQ(h.status, 0);
    // The stamp is only required to be set; no exact value is expected.
    EXPECT_NE(h.stamp, 0);
    EXPECT_EQ(h.frequency, 200);
    EXPECT_EQ(h.first, 360);
    EXPECT_EQ(h.last, 369);
    EXPECT_EQ(h.label, "my label");
    EXPECT_EQ(h.source, "my source");
    export_result e = Export(client, {"NEW"});
    EXPECT_EQ(e.values, (std::vector<double>{1, 2, 3, 4, Missing, Missing, Missing, Missing,
                                             Missing, Missing}));
    ExpectSessionUntouched("store");

    // Overlay (the default) merges with the stored range; an empty label keeps the stored one.
    ASSERT_EQ(Store(client, {"NEW", "", "src", 200, 368, 371, {9, 9, 9, 9}}), 0);
    h = Header(client, "NEW");
    EXPECT_EQ(h.first, 360);
    EXPECT_EQ(h.last, 371);
    EXPECT_EQ(h.label, "my label");
    EXPECT_EQ(h.source, "src");
    // The session ends at 369, so the request names its own period to reach 371. The quarters 366
    // and 367 had no value in the first store and stay missing.
    e = Export(client, {"NEW", true, false, false, false, 100, 200, 366, 371});
    EXPECT_EQ(e.values, (std::vector<double>{Missing, Missing, 9, 9, 9, 9}));

    // Replace keeps only the new range.
    ASSERT_EQ(Store(client, {"NEW", "new label", "", 200, 362, 363, {7, 8}, 3}), 0);
    h = Header(client, "NEW");
    EXPECT_EQ(h.first, 362);
    EXPECT_EQ(h.last, 363);
    EXPECT_EQ(h.label, "new label");
    ExpectSessionUntouched("replace");
}

TEST_F(DataServicesTest, NewSeriesIsStoredInTheBankItsNameGivesUnderItsFrequencysVersion) {
    StartQuarterly();
    // The bank must be open before a name with the prefix B: can be stored or found. WORK is the
    // primary bank, which takes names without a prefix.
    Run("OPEN B;");
    ASSERT_EQ(Store(client, {"B:NEW", "", "", 200, 360, 361, {1, 2}}), 0);
    header_result h = Header(client, "B:NEW");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.frequency, 200);
    EXPECT_EQ(h.first, 360);
    EXPECT_EQ(h.last, 361);
    EXPECT_EQ(Header(client, "WORK:NEW").status, 1) << "not in the primary bank";
    ASSERT_EQ(Store(client, {"PLAIN", "", "", 200, 360, 361, {1, 2}}), 0);
    EXPECT_EQ(Header(client, "WORK:PLAIN").status, 0) << "no bank named: the primary one";
    EXPECT_EQ(Header(client, "B:PLAIN").status, 1);

    // Stored at another frequency, the series takes that frequency's default version.
    ASSERT_EQ(Store(client, {"B:ANN", "", "", 100, 90, 91, {5, 6}}), 0);
    h = Header(client, "B:ANN.A");
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.frequency, 100);
    EXPECT_EQ(h.first, 90);
    EXPECT_EQ(h.last, 91);
    EXPECT_EQ(Header(client, "B:ANN").status, 1) << "the quarterly session's version is Q";
    ExpectSessionUntouched("store in a named bank");
}

TEST_F(DataServicesTest, StoreWithoutFrequencyOrPeriodTakesTheSessionsAndKeepsOnlyItsRange) {
    StartQuarterly();
    // Twelve values meet the session's ten periods, so the store keeps 1 to 10 and drops the last
    // two without an error.
    ASSERT_EQ(Store(client, {"S", "", "", 0, 0, 0, Range(1, 12)}), 0);
    const header_result h = Header(client, "S");
    EXPECT_EQ(h.frequency, 200);
    EXPECT_EQ(h.first, 360);
    EXPECT_EQ(h.last, 369);
    EXPECT_EQ(Export(client, {"S"}).values, Range(1, 10));
}

TEST_F(DataServicesTest, StoreFailuresAreStatusOneAndStoreNothing) {
    StartQuarterly();
    struct store_case {
        std::string what;
        store_request request;
    };
    // The cases with a name all use BAD, so the same header lookup after each store shows that
    // nothing was written. A new case should use this name too, or the lookup proves nothing about
    // it.
    const std::vector<store_case> cases = {
        {"no name", {"", "", "", 200, 360, 361, {1, 2}}},
        {"last before first", {"BAD", "", "", 200, 365, 361, {1, 2}}},
        {"unknown write mode", {"BAD", "", "", 200, 360, 361, {1, 2}, 9}},
        {"no such frequency", {"BAD", "", "", 12345, 360, 361, {1, 2}}},
        {"bank not open", {"NOBANK:BAD", "", "", 200, 360, 361, {1, 2}}},
    };
    for (const store_case& c : cases) {
        EXPECT_EQ(Store(client, c.request), 1) << c.what;
        EXPECT_EQ(Header(client, "BAD").status, 1) << c.what;
        ExpectSessionUntouched(c.what);
    }
}

TEST_F(DataServicesTest, HeaderTextsAreCutToTheClientsSize) {
    StartQuarterly();
    ASSERT_EQ(Store(client, {"T", "label text", "source text", 200, 360, 361, {1, 2}}), 0);
    struct size_case {
        std::uint16_t size;
        std::string label, source;
    };
    // One place goes to the terminator, so sizes 0 and 1 both give empty texts. "label text" has
    // 10 characters and fits in 11, but "source text" has 11 and loses its last one there. At 12
    // both are whole.
    for (const size_case& c : std::vector<size_case>{{0, "", ""},
                                                     {1, "", ""},
                                                     {2, "l", "s"},
                                                     {6, "label", "sourc"},
                                                     {11, "label text", "source tex"},
                                                     {12, "label text", "source text"}}) {
        const header_result h = Header(client, "T", c.size);
        ASSERT_EQ(h.channel, RpcOk) << c.size;
        EXPECT_EQ(h.status, 0) << c.size;
        EXPECT_EQ(h.label, c.label) << c.size;
        EXPECT_EQ(h.source, c.source) << c.size;
    }
}

TEST_F(DataServicesTest, HeaderOfAMissingSeriesIsStatusOne) {
    StartQuarterly();
    const header_result h = Header(client, "NOSUCH");
    ASSERT_EQ(h.channel, RpcOk);
    EXPECT_EQ(h.status, 1);
    // The reply to a missing series has the full set of items with zeros and empty texts, so the
    // client reads it in the same way as a good one.
    EXPECT_EQ(h.frequency, 0);
    EXPECT_EQ(h.label, "");
    ExpectSessionUntouched("missing header");
}

// ---- 7, 20: objects not stored -------------------------------------------------------------

TEST_F(DataServicesTest, MatrixAndEquationThatDoNotExistAreStatusOne) {
    StartQuarterly();
    RpcSByte(client.channel, 7);
    client.SendText("NOSUCH");
    RpcSLInt(client.channel, 100);
    client.Flush();
    // These are the rows and the columns. Both are 0, so no values come and the next word is the
    // status.
    EXPECT_EQ(ReadWord(client), 0);
    EXPECT_EQ(ReadWord(client), 0);
    EXPECT_EQ(ReadWord(client), 1);
    EXPECT_EQ(client.EndOfReply(), RpcOk);
    ExpectSessionUntouched("matrix");

    // An empty name is answered just like an unknown one. The reply keeps its full shape, a text,
    // three longs, nine words and the status, with the fields empty or zero.
    for (const std::string name : {"NOSUCH", ""}) {
        RpcSByte(client.channel, 20);
        client.SendText(name);
        RpcSWord(client.channel, 100);
        client.Flush();
        EXPECT_EQ(client.ReceiveText(), "") << name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReadLong(client), 0) << name;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(ReadWord(client), 0) << name;
        EXPECT_EQ(ReadWord(client), 1) << name;
        EXPECT_EQ(client.EndOfReply(), RpcOk) << name;
        ExpectSessionUntouched("equation " + name);
    }
}

// A bank written by the independent fixture writer with a matrix and an equation, opened
// by the engine as FIX.
class StoredObjectsTest : public DataServicesTest {
  protected:
    void SetUp() override {
        DataServicesTest::SetUp();
        // A skip in the base SetUp ends only that function, so this one has to look for itself
        // before it writes the bank.
        if (IsSkipped()) return;
        using fixture::RecordWriter;
        const fixture::Key16 matrix = fixture::Key("M", 4);
        const fixture::Key16 equation = fixture::Key("EQ", 8);
        // The order and width of the writer calls are the record's layout. Each record starts with
        // Head and then has the body for its format, so a call moved or left out shifts everything
        // after it.
        fixture::Bank bank =
            fixture::OneVersionBank({{matrix,
                                      [&](RecordWriter& w) {
                                          Head(w, matrix, 3);
                                          // Two rows and three columns, then the six values row by
                                          // row. The fifth is beyond the missing value, and the
                                          // matrix test expects it back as missing.
                                          w.Int16(2);
                                          w.Int16(3);
                                          for (double v : {1.0, 2.0, 3.0, 4.0, 2.0E+20, 6.0})
                                              w.Real(v);
                                      }},
                                     {equation, [&](RecordWriter& w) {
                                          Head(w, equation, 5);
                                          // The numbers in this record are what the equation test
                                          // reads back: 300, 11 and 12 as the three longs and the
                                          // 7 as the first of the words. A change here needs the
                                          // same change there.
                                          w.Int32(300);  // frequency
                                          w.Int16(7);
                                          w.Int32(11);
                                          w.Int32(12);
                                          w.Byte(1);  // one term: a plain name with one variable
                                          w.Byte(1);
                                          w.Name("GDP");
                                          w.Byte(0);
                                          w.Byte(0);
                                          w.Byte(1);
                                          w.Int16(1);
                                          w.Byte(0);
                                          w.Byte(1);  // a constant
                                          w.Byte(0);  // no seasonals
                                          w.Name("DEP");
                                          w.Byte(1);
                                          w.Text("normalised");
                                          // Each lag set is a count followed by that many lags.
                                          // The header reply gives only the counts, 2 and 1, not
                                          // the lags themselves.
                                          w.Byte(2);  // two lags
                                          w.Int16(1);
                                          w.Int16(2);
                                          w.Byte(1);  // one lag of the second set
                                          w.Int16(4);
                                          w.Byte(0);  // no extra coefficients
                                          // Five reals, matching the coefficient count of 5 that
                                          // the header test expects.
                                          for (int i = 0; i < 5; ++i)
                                              w.Real(i + 1);
                                      }}});
        // Saved during setup, before the test body starts the session, under the name by which
        // OPEN FIX finds it.
        bank.Save((folder_ / "FIX.BNK").string());
    }
    // Writes the opening that both records share: the format, the key, an empty text and a zero.
    // The key must be the one under which the record is listed in the bank, as both callers make
    // sure by passing the same variable.
    static void Head(fixture::RecordWriter& w, const fixture::Key16& key, int format) {
        w.Mark(format);
        w.Key(key);
        w.Text("");
        w.Int32(0);
    }
    struct matrix_result {
        std::uint8_t channel = 0xEE;
        std::uint16_t rows = 0, columns = 0;
        std::vector<double> values;
        std::uint16_t status = 0xEEEE;
    };
    matrix_result Matrix(const std::string& name, std::int32_t capacity) {
        RpcSByte(client.channel, 7);
        client.SendText(name);
        RpcSLInt(client.channel, capacity);
        client.Flush();
        matrix_result m;
        m.rows = ReadWord(client);
        m.columns = ReadWord(client);
        // A refused matrix has 0 rows and 0 columns, so this reads nothing and the status is the
        // next word.
        m.values = ReadReals(client, std::int64_t{m.rows} * m.columns);
        m.status = ReadWord(client);
        m.channel = client.EndOfReply();
        return m;
    }
};

TEST_F(StoredObjectsTest, MatrixComesRowAfterRowWithinTheCapacity) {
    StartQuarterly();
    Run("OPEN FIX;");
    // The matrix has 2 * 3 = 6 values, so this capacity is exactly enough.
    matrix_result m = Matrix("FIX:M.NULL", 6);
    ASSERT_EQ(m.channel, RpcOk);
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.columns, 3);
    EXPECT_EQ(m.values, (std::vector<double>{1, 2, 3, 4, Missing, 6}));
    ExpectSessionUntouched("matrix");

    // Values that the client has no room for cannot travel: nothing does.
    m = Matrix("FIX:M.NULL", 5);
    ASSERT_EQ(m.channel, RpcOk);
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.columns, 0);
    ExpectSessionUntouched("small capacity");
}

TEST_F(StoredObjectsTest, EquationHeaderGivesTheStoredNameAndTheReadersFields) {
    StartQuarterly();
    Run("OPEN FIX;");
    // The size limits only the name. With 3 there is room for two characters and the terminator,
    // so "DEP" comes as "DE", while the numbers are the same in both rounds.
    for (const std::uint16_t size : {100, 3}) {
        RpcSByte(client.channel, 20);
        client.SendText("FIX:EQ.NULL");
        RpcSWord(client.channel, size);
        client.Flush();
        EXPECT_EQ(client.ReceiveText(), size == 100 ? "DEP" : "DE");
        std::vector<std::int32_t> longs;
        for (int i = 0; i < 3; ++i)
            longs.push_back(ReadLong(client));
        std::vector<std::uint16_t> words;
        for (int i = 0; i < 9; ++i)
            words.push_back(ReadWord(client));
        EXPECT_EQ(ReadWord(client), 0);
        ASSERT_EQ(client.EndOfReply(), RpcOk);
        EXPECT_EQ(longs, (std::vector<std::int32_t>{300, 11, 12}));
        // Head word, terms, coefficients, the two lag sets, extra coefficients, and the
        // normalisation, constant and seasonal flags.
        EXPECT_EQ(words, (std::vector<std::uint16_t>{7, 1, 5, 2, 1, 0, 1, 1, 0}));
    }
    ExpectSessionUntouched("equation");
}

// ---- 32: the batch ------------------------------------------------------------------------

TEST_F(DataServicesTest, BatchStreamsEveryItemWhoseSeriesExistInOrder) {
    StartQuarterly();
    // Item 3 names a series that doesn't exist and is dropped without a record, so the five items
    // give four results and the end record. The ids let a client match what is left.
    const batch_result b = Batch(client,
                                 {{1, "plain", "A"},
                                  {2, "twice", "A*2"},
                                  {3, "gone", "NOSUCH+1"},
                                  {4, "inner", "D"},
                                  {5, "sum", "B+C"}},
                                 100, 1000);
    ASSERT_EQ(b.channel, RpcOk);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.final_status, 0);
    // Must stop the test on a mismatch, because the loop below indexes the records by the
    // positions of the expected ones.
    ASSERT_EQ(b.records.size(), 5u);
    struct want_record {
        std::uint16_t id;
        std::string name;
        std::int32_t first, last;
        std::vector<double> values;
    };
    std::vector<double> twice, sum;
    for (int i = 1; i <= 10; ++i) {
        twice.push_back(2.0 * i);
        // The i-th values of B and C are 10 + i and 20 + i, so the first sum is 11 + 21 = 32.
        sum.push_back(10.0 + i + 20.0 + i);
    }
    // D is reported with its own range 362 to 367 and six values. Compute would pad such a result
    // to the session's ten periods with missing values; the batch doesn't.
    const std::vector<want_record> want = {{1, "plain", 360, 369, Range(1, 10)},
                                           {2, "twice", 360, 369, twice},
                                           {4, "inner", 362, 367, Range(1, 6)},
                                           {5, "sum", 360, 369, sum}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const batch_record& r = b.records[i];
        EXPECT_EQ(r.status, 0) << i;
        EXPECT_EQ(r.id, want[i].id) << i;
        EXPECT_EQ(r.kind, 2) << i;
        EXPECT_EQ(r.name, want[i].name) << i;
        EXPECT_EQ(r.series_status, 0) << i;
        EXPECT_EQ(r.frequency, 200) << i;
        EXPECT_EQ(r.first, want[i].first) << i;
        EXPECT_EQ(r.last, want[i].last) << i;
        EXPECT_EQ(r.values, want[i].values) << i;
    }
    EXPECT_EQ(b.records.back().status, -1);
    ExpectSessionUntouched("batch");
}

TEST_F(DataServicesTest, BatchCutsNamesToTheTextSizeAndValuesToTheCapacity) {
    StartQuarterly();
    // The text size 3 leaves two characters of "plain". The capacity 4 cuts the values but not the
    // reported range, as in Compute.
    const batch_result b = Batch(client, {{7, "plain", "A"}}, 3, 4);
    ASSERT_EQ(b.channel, RpcOk);
    ASSERT_EQ(b.records.size(), 2u);
    EXPECT_EQ(b.records[0].name, "pl");
    EXPECT_EQ(b.records[0].first, 360);
    EXPECT_EQ(b.records[0].last, 369);
    EXPECT_EQ(b.records[0].values, Range(1, 4));
    EXPECT_EQ(b.records[1].status, -1);
}

TEST_F(DataServicesTest, BatchOfTwentyOneItemsFailsWithOnlyTheFinalStatus) {
    StartQuarterly();
    std::vector<batch_item> items;
    // The items differ only in id and name and share one valid expression, so their number is the
    // only thing that can make the batch fail.
    for (std::uint16_t i = 1; i <= 21; ++i)
        items.push_back({i, "A" + std::to_string(i), "A"});
    batch_result b = Batch(client, items, 100, 1000);
    ASSERT_EQ(b.channel, RpcOk);
    EXPECT_EQ(b.status, 1);
    EXPECT_TRUE(b.records.empty());
    EXPECT_EQ(b.final_status, 0);
    ExpectSessionUntouched("21 items");

    // Twenty is the largest batch accepted. Dropping one item and sending the rest again tests the
    // limit from both sides.
    items.pop_back();
    b = Batch(client, items, 100, 1000);
    ASSERT_EQ(b.channel, RpcOk);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.records.size(), 21u) << "twenty results and the end of the list";
    ExpectSessionUntouched("20 items");
}

TEST_F(DataServicesTest, BatchWhoseExpressionDoesNotCompileGivesNoResults) {
    StartQuarterly();
    // A text that doesn't compile costs the whole batch its results, even the valid items around
    // it, whereas an unknown series costs only its own item. Both status words are still 0, so the
    // client sees it only from the empty list.
    const batch_result b =
        Batch(client, {{1, "plain", "A"}, {2, "bad", "(A"}, {3, "B", "B"}}, 100, 1000);
    ASSERT_EQ(b.channel, RpcOk);
    EXPECT_EQ(b.status, 0);
    ASSERT_EQ(b.records.size(), 1u);
    EXPECT_EQ(b.records[0].status, -1);
    EXPECT_EQ(b.final_status, 0);
    ExpectSessionUntouched("compile failure");
}

TEST_F(DataServicesTest, BatchWithAnUnknownSubRequestResetsTheChannel) {
    StartQuarterly();
    RpcSByte(client.channel, 32);
    RpcSByte(client.channel, 9);
    client.Flush();
    // The word read has no meaning. The read turns the client to the reply side, where it finds
    // that the engine gave up, and EndOfReply then reports the reset request.
    std::uint16_t w = 0;
    RpcRWord(client.channel, &w);
    EXPECT_EQ(client.EndOfReply(), RpcResetRequested);
    std::uint8_t status = 0xEE;
    // The channel must be reset before it can carry another request. The check that follows shows
    // that the next ones work normally.
    RpcReset(client.channel, &status);
    ASSERT_EQ(status, RpcOk);
    ExpectSessionUntouched("reset");
}

// A request that ends before its items do is a broken exchange: the engine replies nothing,
// the channel is reset, and the session goes on as it was.
TEST_F(DataServicesTest, TruncatedRequestsResetTheChannelWithoutAReply) {
    StartQuarterly();
    // The request code and a function that sends the items after it. Each function stops before
    // the request is complete.
    struct truncated_case {
        std::uint8_t code;
        std::function<void(LinkClient&)> items;
    };
    // The store announces five values and sends one. The batch item ends after its name. Request
    // 34 has flags 2, which promise two period groups, but sends only the first word of one.
    const std::vector<truncated_case> cases = {
        {5, [](LinkClient& c) { c.SendText("A"); }},
        {7, [](LinkClient& c) { c.SendText("M"); }},
        {8,
         [](LinkClient& c) {
             c.SendText("A*2");
             RpcSLInt(c.channel, 10);
         }},
        {18, [](LinkClient& c) { c.SendText("A"); }},
        {19,
         [](LinkClient& c) {
             c.SendText("TRUNC");
             c.SendText("");
             c.SendText("");
             for (std::int32_t v : {200, 360, 369, 5})
                 RpcSLInt(c.channel, v);
             RpcSLReal(c.channel, 1.0);
         }},
        {20, [](LinkClient& c) { c.SendText("EQ"); }},
        {32,
         [](LinkClient& c) {
             RpcSByte(c.channel, 1);
             RpcSWord(c.channel, 1);
             c.SendText("A");
         }},
        {34,
         [](LinkClient& c) {
             RpcSWord(c.channel, 2);
             RpcSWord(c.channel, 2);
         }},
    };
    for (const truncated_case& c : cases) {
        RpcSByte(client.channel, c.code);
        c.items(client);
        // Sending succeeds even though the request is too short. The client learns of the failure
        // only when it reads the reply.
        ASSERT_EQ(client.Flush(), RpcOk) << int{c.code};
        std::uint16_t w = 0;
        RpcRWord(client.channel, &w);
        EXPECT_EQ(client.EndOfReply(), RpcResetRequested) << int{c.code};
        std::uint8_t status = 0xEE;
        RpcReset(client.channel, &status);
        ASSERT_EQ(status, RpcOk) << int{c.code};
        ExpectSessionUntouched("truncated " + std::to_string(c.code));
    }
    // The engine therefore has to read the complete store request before it writes anything, or a
    // series with one value would be found here.
    EXPECT_EQ(Header(client, "TRUNC").status, 1) << "a broken store stores nothing";
}

// ---- 33, 34: frequency and period -------------------------------------------------------

TEST_F(DataServicesTest, SessionFrequencyAndPeriodAreReportedAsPeriodGroups) {
    StartInherited();
    session_state s = QuerySession(client);
    ASSERT_EQ(s.channel, RpcOk);
    EXPECT_EQ(s.frequency, 100);
    // The starting session gives its period as calendar dates, type 8. The month counts from 0 and
    // the day from 1, so 11 and 31 below are 31 December.
    EXPECT_EQ(s.first_group, (period_group{8, 1980, 0, 1}));
    EXPECT_EQ(s.first, 80);
    EXPECT_EQ(s.last_group, (period_group{8, 1985, 11, 31}));
    EXPECT_EQ(s.last, 85);

    ASSERT_EQ(client.Execute("SET FREQ QUARTERLY;").mode, 0);
    ASSERT_EQ(client.Execute("SET PERIOD 1990Q1 1992Q2;").mode, 0);
    s = QuerySession(client);
    ASSERT_EQ(s.channel, RpcOk);
    EXPECT_EQ(s.frequency, 200);
    // After the command the period is held as quarters, type 2, with the quarter counted from 0:
    // the last group's 1 is the second quarter.
    EXPECT_EQ(s.first_group, (period_group{2, 1990, 0}));
    EXPECT_EQ(s.first, 360);
    EXPECT_EQ(s.last_group, (period_group{2, 1992, 1}));
    EXPECT_EQ(s.last, 369);
}

TEST_F(DataServicesTest, AppliedFrequencyAndPeriodLastAndRoundTrip) {
    StartInherited();
    Run("TELL 'start';");
    // Flags 3 set the frequency and the period in one request. The groups are the first and last
    // quarter of 1991: 91 * 4 = 364 and 364 + 3 = 367.
    apply_result a = ApplySession(client, 3, 200, {2, 1991, 0}, {2, 1991, 3});
    ASSERT_EQ(a.channel, RpcOk);
    EXPECT_EQ(a.first, 364);
    EXPECT_EQ(a.last, 367);
    session_state s = QuerySession(client);
    EXPECT_EQ(s.frequency, 200);
    EXPECT_EQ(s.first_group, (period_group{2, 1991, 0}));
    EXPECT_EQ(s.last_group, (period_group{2, 1991, 3}));
    EXPECT_EQ(s.first, 364);
    EXPECT_EQ(s.last, 367);
    // The session keeps it: a command sees the new period.
    ASSERT_EQ(client.Execute("SERIES Q = 1, 2, 3, 4;").mode, 0);
    EXPECT_EQ(Header(client, "Q").first, 364);

    // Calendar dates travel with their day; the answer is the codes at the frequency.
    a = ApplySession(client, 3, 100, {8, 1990, 0, 1}, {8, 1995, 11, 31});
    ASSERT_EQ(a.channel, RpcOk);
    EXPECT_EQ(a.first, 90);
    EXPECT_EQ(a.last, 95);
    s = QuerySession(client);
    EXPECT_EQ(s.frequency, 100);
    // The session keeps the groups in the type they were sent in. It reports the dates again and
    // not the annual codes they were turned into.
    EXPECT_EQ(s.first_group, (period_group{8, 1990, 0, 1}));
    EXPECT_EQ(s.last_group, (period_group{8, 1995, 11, 31}));

    // An annual group is its year with sub-period 0.
    a = ApplySession(client, 2, 0, {0, 1991, 0}, {0, 1993, 0});
    ASSERT_EQ(a.channel, RpcOk);
    EXPECT_EQ(a.first, 91);
    EXPECT_EQ(a.last, 93);
    s = QuerySession(client);
    EXPECT_EQ(s.first_group, (period_group{0, 1991, 0}));
    EXPECT_EQ(s.last_group, (period_group{0, 1993, 0}));
    // Puts the calendar dates back, so that the step below changes the frequency of a period from
    // 1 January 1990 to 31 December 1995.
    a = ApplySession(client, 2, 0, {8, 1990, 0, 1}, {8, 1995, 11, 31});
    ASSERT_EQ(a.channel, RpcOk);

    // Frequency alone: nothing comes back.
    a = ApplySession(client, 1, 300);
    ASSERT_EQ(a.channel, RpcOk);
    s = QuerySession(client);
    EXPECT_EQ(s.frequency, 300);
    // A monthly code is twelve times the years since 1900 plus the zero-based month. The kept
    // dates run from January 1990, 1080, to December 1995, 95 * 12 + 11 = 1151.
    EXPECT_EQ(s.first, 90 * 12);
    EXPECT_EQ(s.last, 95 * 12 + 11);
}

TEST_F(DataServicesTest, RefusedFrequencyOrPeriodLeavesTheSessionAsItWas) {
    StartInherited();
    Run("TELL 'start';");
    // The baseline for this test, since quarterly_ is only set by the quarterly setup.
    const session_state before = QuerySession(client);
    struct refused_case {
        std::string what;
        std::uint16_t flags;
        std::int32_t frequency;
        period_group from, to;
    };
    // In the first case the frequency 200 is valid and only the groups are wrong, as sub-period 8
    // would be a ninth quarter. The whole request must be refused: had the frequency been applied
    // before the period was checked, the comparison below would fail.
    const std::vector<refused_case> cases = {
        {"quarter 9", 3, 200, {2, 1991, 8}, {2, 1991, 9}},
        {"last before first", 2, 0, {8, 1990, 5, 1}, {8, 1989, 0, 1}},
        {"no such frequency", 1, 12345, {}, {}},
        {"year out of range", 2, 0, {8, 1800, 0, 1}, {8, 1801, 0, 1}},
        {"no such type", 2, 0, {12, 1990, 0}, {12, 1991, 0}},
    };
    for (const refused_case& c : cases) {
        const apply_result a = ApplySession(client, c.flags, c.frequency, c.from, c.to);
        ASSERT_EQ(a.channel, RpcOk) << c.what;
        // The reply to this request has no status word. A refused period shows in the session's
        // old codes coming back, and a refused frequency alone only in a later query.
        if ((c.flags & 2) != 0) {
            EXPECT_EQ(a.first, before.first) << c.what;
            EXPECT_EQ(a.last, before.last) << c.what;
        }
        EXPECT_EQ(QuerySession(client), before) << c.what;
        const fixture::execute_reply r = client.Execute("TELL 'next';");
        EXPECT_EQ(r.output, "next\r\n") << c.what;
    }
}

}  // namespace
}  // namespace quorin
