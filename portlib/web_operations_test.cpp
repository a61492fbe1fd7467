/*
 * Runs whole requests through the operations against a scripted service and compares what comes
 * out: the queries sent, the messages told, the records kept and the reply bytes. A test queues
 * the pages to be answered in the order of the exchanges, builds the request field by field, and
 * hands it over with its letter; the reply is then compared with fields built the same way. Page
 * builders nest, series elements going into a receive page. The list of messages is shared, so
 * tests that check messages after linking a bank clear it first. Where observations matter, the
 * expected values come from strtod run on the same words.
 */
#include "portlib/web_operations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "portlib/web_calendar.h"
#include "portlib/web_test_util.h"

namespace {

// A scripted service with the operations on top of it. The order of the members matters: the
// operations keep a reference to the service, so the service has to be built before them and
// destroyed after them, when a page may still be in the course of being completed.
struct Link {
    FakeWebService service;
    WebOperations ops{service};
    WebMessages messages;

    // Answers what one whole operation writes. The letter is passed beside the request because the
    // operations expect it to be read already, while the reply does start with the letter. Unless
    // the operation sends nothing, the answers for its exchanges must be queued before the call.
    std::string run(char letter, const std::string& request) {
        WebSpanSource in(request);
        ops.request(letter, in);
        WebStringSink out;
        ops.reply(letter, out);
        return out.text;
    }
    // Links banks given as pairs of alias and name, though the request carries the name before the
    // alias. A page with a code for each new bank has to be queued first, and in the reverse order
    // of `banks`, since the newest bank is asked for first. The reply is dropped; callers look at
    // linkedBanks() or the messages.
    void link(const std::vector<std::pair<std::string, std::string>>& banks) {
        WebFields f;
        f.i(1, 0).i(1, 0).i(1, static_cast<std::int32_t>(banks.size()));
        for (const auto& [alias, name] : banks)
            f.c(' ').t("").t(name).t("").t(alias).c(' ').t("");
        run('O', f.bytes());
    }
};

// A link page whose general code is 0, with one bank element per line. A line is a word, the
// bank's code and then free text: "BANK 5 no licence" gives code 5 and the text shown in brackets
// in the linkage report.
std::string codes(const std::vector<std::string>& lines) {
    std::string page = "<HTML><BODY><ZLQAUTHCODE>0</ZLQAUTHCODE>";
    for (const auto& line : lines)
        page += "<ZLQBANKAUTHCODE>" + line + "</ZLQBANKAUTHCODE>\n";
    return page + "</BODY></HTML>";
}

// The codes belong to the banks in the order of the query, not of the request. With usecon asked
// for before a&b%, the query names A&B% first, so the first line, code 0, grants that bank and the
// second, code 5, refuses USECON.
TEST(WebOperations, LinkSendsNewBanksNewestFirstAndReportsEachCode) {
    Link l;
    l.service.answers.push_back({0, codes({"BANK 0 granted until 2030", "BANK 5 no licence"})});
    const std::string reply = [&] {
        WebFields f;
        f.i(1, 0).i(1, 0).i(1, 2);
        f.c(' ').t("").t("usecon").t("").t("USECON").c(' ').t("");
        f.c(' ').t("").t("a&b%").t("").t("AB").c(' ').t("");
        return l.run('O', f.bytes());
    }();
    ASSERT_EQ(l.service.queries.size(), 1u);
    // Names go out in upper case, and escaped one by one: the "&" and "%" of a name must not be
    // read as part of the query's own syntax, while the comma between two names stays plain.
    EXPECT_EQ(l.service.queries[0], "&banklist=A%26B%25,USECON");
    EXPECT_EQ(l.service.pages[0], WebService::LinkPage);
    // The alias is shown before the name only where the two differ, hence "AB=A&B%.BNK" but plain
    // "USECON.BNK".
    const std::vector<std::string> said = {"Linkage report", "AB=A&B%.BNK [granted until 2030] OK",
                                           "USECON.BNK [no licence] FAILED"};
    EXPECT_EQ(WebMessages::said(), said);
    EXPECT_EQ(l.ops.linkedBanks(), std::vector<std::string>{"AB=A&B%"});
    // The reply carries a single 0 although one of the two banks was refused. The refusal shows in
    // the messages and in the list of linked banks.
    EXPECT_EQ(reply, WebFields().c('O').i(1, 1).t("X").i(1, 0).bytes());
}

TEST(WebOperations, LinkEdges) {
    struct Case {
        const char* what;
        std::vector<std::string> page;  // codes; empty: no exchange expected
        std::int32_t result;
        std::vector<std::string> said;
        // Banks linked at the end, OLD included: 2 means that one of B1 and B2 was added.
        std::size_t linked;
    };
    // B2 is the newer bank, so the first code is its own. A single "X 0" therefore grants B2 and
    // leaves B1 without a code, which counts as a refusal. In the last case "X" has no number
    // after its first word, so B2 fails, yet B1 still gets the second code: a bad line uses up its
    // place and does not shift those after it.
    const Case cases[] = {
        {"fewer codes than banks fail the rest",
         {"X 0"},
         0,
         {"Linkage report", "B2.BNK OK", "B1.BNK FAILED"},
         2},
        {"a failed exchange links nothing", {"X 0", "X 0"}, -3, {}, 1},
        {"a code that is not a number fails",
         {"X", "X 0"},
         0,
         {"Linkage report", "B2.BNK FAILED", "B1.BNK OK"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Link l;
        l.service.answers.push_back({0, codes({"X 0"})});
        // One bank is linked beforehand, so that a failed exchange can be seen to leave the
        // existing list as it was rather than empty it.
        l.link({{"OLD", "OLD"}});
        l.service.answers.push_back({c.result, codes(c.page)});
        WebMessages::said().clear();
        l.link({{"B1", "B1"}, {"B2", "B2"}});
        // OLD is not sent again: the query names just the banks of this request, newest first.
        EXPECT_EQ(l.service.queries.back(), "&banklist=B2,B1");
        EXPECT_EQ(WebMessages::said(), c.said);
        EXPECT_EQ(l.ops.linkedBanks().size(), c.linked);
    }
}

// The second link finds the bank in the list and ends with a message, so one query is seen in all
// and one answer is enough. The message stands alone, without the heading of a linkage report.
TEST(WebOperations, LinkingALinkedBankAgainSendsNothing) {
    Link l;
    l.service.answers.push_back({0, codes({"X 0"})});
    l.link({{"USECON", "USECON"}});
    WebMessages::said().clear();
    l.link({{"USECON", "USECON"}});
    EXPECT_EQ(l.service.queries.size(), 1u);
    EXPECT_EQ(WebMessages::said(), std::vector<std::string>{"USECON bank is already linked!"});
}

TEST(WebOperations, UnlinkByVersionAndUnknownAliases) {
    Link l;
    l.service.answers.push_back({0, codes({"X 0", "X 0"})});
    l.link({{"A", "A"}, {"B", "B"}});
    WebMessages::said().clear();
    // Version 2: three flags after each alias, a "T" one followed by a text to skip.
    WebFields f;
    // The second field is the version, the third the number of aliases. The text behind a "T" flag
    // has to be taken from the request too: were "skipped" or "also" left there, the next flags
    // and the alias NOPE would be read from the wrong place.
    f.i(1, 0).i(1, 2).i(1, 2);
    f.t("A").c('T').t("skipped").c('F').c('T').t("also");
    f.t("NOPE").c('F').c('F').c('F');
    const std::string reply = l.run('C', f.bytes());
    // Code 0 stands for a bank that was unlinked and 1 for an unknown alias. A was asked for
    // first, yet NOPE's 1 comes before A's 0, and the messages follow the same order.
    EXPECT_EQ(reply, WebFields().c('C').i(1, 2).t("X").i(1, 1).t("X").i(1, 0).bytes());
    const std::vector<std::string> said = {"NOPE is not a known alias to a linked bank!",
                                           "Run REMOTE Q BANKS to see the list of linked banks...",
                                           "A removed from linked banks list",
                                           "Number of banks still linked 1"};
    EXPECT_EQ(WebMessages::said(), said);
    // Version 1 reads just the aliases.
    EXPECT_EQ(l.run('C', WebFields().i(1, 1).t("B").bytes()),
              WebFields().c('C').i(1, 1).t("X").i(1, 0).bytes());
    // B was the last bank left after A went, so the list is empty now.
    EXPECT_TRUE(l.ops.linkedBanks().empty());
}

TEST(WebOperations, FeatureListAndHangUpReplies) {
    Link l;
    WebFields features;
    features.c(' ').i(5, 300).i(3, 1750).c('T').c('T').i(1, 1).i(1, 2).i(1, 3);
    features.c('x').c('x').c('x').c('x').c('x').c('x').c('x');
    // The 11 is the number of pairs of letter and level that follow. A pair added to the expected
    // list or taken from it has to change this count as well, as the other side reads the pairs by
    // it.
    WebFields expected;
    expected.c('F').i(5, 12345).i(3, 1750).i(1, 11);
    for (auto [letter, level] : std::initializer_list<std::pair<char, int>>{{'O', 3},
                                                                            {'C', 2},
                                                                            {'S', 8},
                                                                            {'R', 0},
                                                                            {'H', 0},
                                                                            {'B', 1},
                                                                            {'I', 3},
                                                                            {'D', 0},
                                                                            {'U', 0},
                                                                            {'X', 0},
                                                                            {'F', 0}})
        expected.c(letter).i(1, level);
    expected.i(1, 0).i(1, 1).i(1, 1).i(1, 1).i(1, 0);
    EXPECT_EQ(l.run('F', features.bytes()), expected.bytes());
    // With no bank linked the reply is the letter and a zero count, with no fields behind it.
    EXPECT_EQ(l.run('B', " "), WebFields().c('B').i(1, 0).bytes());
    EXPECT_EQ(l.run('H', ""), "");
    // The list holds this message and nothing else, so the feature exchange and the empty bank
    // list before it told nothing.
    EXPECT_EQ(WebMessages::said(), std::vector<std::string>{"Disconnecting..."});
    l.service.answers.push_back({0, codes({"X 0"})});
    // The name is given in lower case to show that the bank list answers the stored form, USECON,
    // beside the alias US.
    l.link({{"US", "usecon"}});
    EXPECT_EQ(l.run('B', " "), WebFields()
                                   .c('B')
                                   .i(1, 1)
                                   .t("US")
                                   .c(' ')
                                   .t("")
                                   .t("USECON")
                                   .t("BNK")
                                   .c('F')
                                   .c('F')
                                   .c('T')
                                   .c('F')
                                   .bytes());
    // A letter that names no operation writes no reply at all, not even the letter, and its
    // request bytes do no harm.
    EXPECT_EQ(l.run('?', "xyz"), "");
}

// One series element of a receive reply.
std::string seriesElement(const std::string& name, const std::string& dates,
                          const std::string& vector, const std::string& extra = "") {
    // The bank and the update date are fixed, so tests can expect USECON and 2024/5/17 throughout.
    // `name` holds the extension as well, as in "GDP.M", which the reader parts at the dot.
    // `dates` comes from monthly() or is written out by a test that needs a broken set, and
    // `extra` takes further elements such as a label.
    return "<ZOLTFLD_TS_OBJECT><ZOLTFLD_DBNAME>USECON</ZOLTFLD_DBNAME><ZOLTFLD_TSNAME>" + name +
           "</ZOLTFLD_TSNAME><ZOLTFLD_UPDATE>2024/5/17</ZOLTFLD_UPDATE>" + dates +
           "<ZOLTFLD_VECTOR>" + vector + "</ZOLTFLD_VECTOR>" + extra + "</ZOLTFLD_TS_OBJECT>\n";
}

// `start` and `end` bound the observations the record is to hold, while `origin` is the date of
// the first value in the vector. An origin before the start makes the reader pass over values:
// from 1999/11/1 to 2000/1/1 it skips two.
std::string monthly(const char* start, const char* end, const char* origin) {
    return std::string("<ZOLTFLD_FREQ_CODE>300</ZOLTFLD_FREQ_CODE><ZOLTFLD_START_DATE>") + start +
           "</ZOLTFLD_START_DATE><ZOLTFLD_END_DATE>" + end +
           "</ZOLTFLD_END_DATE><ZOLTFLD_TS_START_DATE>" + origin + "</ZOLTFLD_TS_START_DATE>";
}

// Empty `items` give a page that is still well formed and has its list, so the exchange succeeds
// and adds no record. That differs from an empty page text, which the tests pair with a failed
// exchange.
std::string receivePage(const std::string& items) {
    return "<HTML><BODY><ZLQAUTHCODE>0</ZLQAUTHCODE><ZOLTMSG_MESSAGE_LIST><ZLQRECEIVE_ITEM>" +
           items + "</ZLQRECEIVE_ITEM></ZOLTMSG_MESSAGE_LIST></BODY></HTML>";
}

// Months are numbered without gaps, so adding 11 to this period gives December 2000.
std::int32_t january2000() {
    return webDateToPeriod({2000, 1, 1, 0, 0, 0}, 300);
}

// A receive request for monthly series of 2000m1..2000m12 from the default bank.
std::string receiveRequest(const std::vector<std::string>& names, const std::string& banks = "") {
    // The two flags and the number after them become data=YES, document=NO and label=YES in the
    // query. The bank list is sent as given, which lets a test use up the query's room with a long
    // one. An item is an alias, a name and an extension; with the last left empty, the default "M"
    // applies.
    WebFields f;
    f.i(1, 0).i(1, 2).c('T').c('F').i(1, 1);
    f.i(3, 300).i(3, january2000()).i(3, january2000() + 11).c('F');
    f.c('T').T(banks).t("M").i(3, static_cast<std::int32_t>(names.size()));
    for (const auto& name : names)
        f.t("").t(name).t("");
    f.i(1, 0);
    return f.bytes();
}

TEST(WebOperations, ReceiveReadsSeriesRecords) {
    Link l;
    const std::int32_t jan = webDateToPeriod({2000, 1, 1, 0, 0, 0}, 300);
    // A period stands for the whole month, so its first and its last day have the same number.
    ASSERT_EQ(jan, webDateToPeriod({2000, 1, 31, 0, 0, 0}, 300));
    // Three outcomes on one page. GDP is kept; the error element gives just a message, told
    // without its "12 - "; OLD has six values from January 1990, which end in June 1990, long
    // before the period asked for, so it is found but excluded.
    const std::string page = receivePage(
        seriesElement("GDP.M", monthly("2000/1/1", "2000/6/30", "1999/11/1"),
                      "8 1 2 3.5 NA -5e2 6 7 8",
                      "<ZOLTFLD_LABEL_ARRAY>Gross &amp; net\r\n\r\nline two\n</ZOLTFLD_LABEL_ARRAY>"
                      "<ZOLTFLD_IMAGE>img</ZOLTFLD_IMAGE>") +
        "<ZLQRECEIVE_TS_ERROR>12 - CPI.M not found</ZLQRECEIVE_TS_ERROR>" +
        seriesElement("OLD.M", monthly("2000/1/1", "2000/6/30", "1990/1/1"), "6 1 2 3 4 5 6"));
    l.service.answers.push_back({0, page});
    const std::string reply = l.run('S', receiveRequest({"GDP", "CPI", "OLD"}));
    ASSERT_EQ(l.service.queries.size(), 1u);
    EXPECT_EQ(l.service.queries[0],
              "&data=YES&document=NO&label=YES&otype=SERIES&startdate=2000/1/1"
              "&enddate=2000/12/31&banklist=&series=GDP.M,CPI.M,OLD.M");
    ASSERT_EQ(l.ops.records().size(), 1u);
    const WebSeriesRecord& r = l.ops.records()[0];
    EXPECT_EQ(r.bank, "USECON");
    EXPECT_EQ(r.name, "GDP");
    EXPECT_EQ(r.extension, "M");
    // Entities in a label are decoded, a run of line ends becomes a single backslash, and the line
    // end after the last line leaves nothing behind.
    EXPECT_EQ(r.label, "Gross & net\\line two");
    EXPECT_EQ(r.image, "img");
    // 44 x 512 + 5 x 32 + 17 = 22705.
    EXPECT_EQ(r.update, (2024 - 1980) * 512 + 5 * 32 + 17);
    EXPECT_EQ(r.first, jan);
    EXPECT_EQ(r.last, jan + 5);
    // The vector starts in November 1999: two values before January are passed over.
    EXPECT_EQ(r.values, (std::vector<double>{3.5, kWebMissingValue, -500, 6, 7, 8}));
    const std::vector<std::string> said = {
        "CPI.M not found",
        "USECON:OLD.M was found, but it doesn't contain observations for the requested period. "
        "It was excluded from the found objects list.",
        "Run 'Q PER' command to check your period settings..."};
    EXPECT_EQ(WebMessages::said(), said);
    WebFields expected;
    // The reply counts the records kept, 1, not the three items asked for or the three elements on
    // the page.
    expected.c('S').i(1, 0).i(3, 1).i(1, 3).t("USECON").t("GDP").t("M").i(1, 2);
    expected.T(r.label).i(3, r.update).T("img").i(3, 300).i(3, r.first).i(3, r.last).i(1, 0);
    for (double v : r.values)
        expected.d(v);
    EXPECT_EQ(reply, expected.bytes());
}

// Numbers take the fast path when they are plain decimals; every other form must still read
// as strtod reads it. Plain decimals near the fast path's limits (significant digits, places,
// signs, zeros) and a run of made-up ones are read bit for bit too.
TEST(WebOperations, ReceiveReadsNumbersAsStrtodDoes) {
    // "NA" itself is left out, as it reads as the missing value where strtod would give 0. Its
    // neighbours "NAN", "NA1" and "N" are there because a test of the first two letters alone
    // would take some of them for it.
    std::vector<std::string> numbers = {
        "0.1", "-2.5E-3", "123456789012345678901234567890", "+4", "0x10", "2.5abc", "1e-320",
        "1e400", "inf", ".5", "-0", "-0.000", "0", "5.", "-.5", ".", "-", "1.5.2", "00012.5",
        "-12.75", "123456789012345", "1234567890123456", "123456.789012345", "1.00000000000000",
        "1.000000000000000", "9007199254740993", "4503599627370495.5", "0.0000000000000000000001",
        "0.00000000000000000000001", "0.1000000000000000055511151231257827", "0.30000000000000004",
        "999999999999999", "-999999999999999.9",
        // A plain start that does not end the word.
        "1e5", "12-3", "--1", "-.", "1,5", "7\x01", "0x1p3", "NAN", "NA1", "N",
        "123456789012345678.5e-3"};
    // Made-up decimals of 1 to 17 digits with the point anywhere.
    std::uint64_t seed = 12345;
    // A fixed seed gives the same numbers on every run, so a failure can be repeated. The
    // multiplication wraps round in unsigned arithmetic, which is well defined, and the low bits
    // are shifted away because in such a generator they repeat after short periods.
    auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return seed >> 33;
    };
    for (int i = 0; i < 1000; ++i) {
        // Up to 15 digits an integer is exact in a double; lengths of 16 and 17 go beyond that, so
        // the made-up numbers fall on both sides of the limit.
        const auto length = static_cast<std::size_t>(1 + next() % 17);
        std::string digits;
        for (std::size_t k = 0; k < length; ++k)
            digits.push_back(static_cast<char>('0' + next() % 10));
        // The place runs from 0 to `length`, so the point may also come first, as in ".25", or
        // last, as in "25.".
        digits.insert(next() % (length + 1), ".");
        if (next() % 3 == 0) digits.insert(0, "-");
        numbers.push_back(digits);
    }
    std::string vector = std::to_string(numbers.size());
    for (const std::string& number : numbers)
        vector += " " + number;
    Link l;
    // Monthly dates from 2000 to 2199 make room for 2400 observations, more than the thousand-odd
    // words of the vector, so no number is cut off at the end.
    l.service.answers.push_back(
        {0, receivePage(seriesElement("GDP.M", monthly("2000/1/1", "2199/12/31", "2000/1/1"),
                                      vector, ""))});
    l.run('S', receiveRequest({"GDP"}));
    ASSERT_EQ(l.ops.records().size(), 1u);
    const std::vector<double>& values = l.ops.records()[0].values;
    ASSERT_EQ(values.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const double expected = std::strtod(numbers[i].c_str(), nullptr);
        // The bytes are compared because == would not do: NaN is unequal to itself, and -0 would
        // pass for 0.
        EXPECT_EQ(std::memcmp(&values[i], &expected, sizeof expected), 0) << numbers[i];
    }
}

// What a series' vector holds as the reader sees it: the words of its own list, in order,
// the first being the count; blanks of any kind part them, and a tag's start or end or a
// lone ">" ends or interrupts the list as it ends any other.
TEST(WebOperations, ReceiveReadsTheWordsOfTheVectorsList) {
    const std::string year = monthly("2000/1/1", "2000/12/31", "2000/1/1");
    // The same opening as the page builders give, but stopped inside the vector, so that a case
    // can end the page in the middle of a list or of a tag.
    const std::string head =
        "<HTML><BODY><ZLQAUTHCODE>0</ZLQAUTHCODE><ZOLTMSG_MESSAGE_LIST><ZLQRECEIVE_ITEM>"
        "<ZOLTFLD_TS_OBJECT><ZOLTFLD_DBNAME>USECON</ZOLTFLD_DBNAME><ZOLTFLD_TSNAME>A.M"
        "</ZOLTFLD_TSNAME><ZOLTFLD_UPDATE>2024/5/17</ZOLTFLD_UPDATE>" +
        year + "<ZOLTFLD_VECTOR>";
    const double na = kWebMissingValue;
    struct Case {
        const char* what;
        std::string page;
        // Whether a record is left. A vector without a count drops the series; a count with no
        // values behind it keeps the record with no observations.
        bool kept;
        std::vector<double> values;
    };
    // The count is an upper bound, and so are the twelve months of `year`: a count of 14 yields 12
    // values, a count of 5 with two words yields two. Words that are not numbers still take a
    // place: "na" and "&amp;1" read as 0, as strtod finds no number in them. The words of a known
    // element inside the vector belong to that element, so 9 and 8 are skipped; an unknown opening
    // tag does not hide its words, but its end tag closes the vector.
    const Case cases[] = {
        {"odd spacing",
         receivePage(seriesElement("A.M", year, " \t3\t1 \r\n 2\f\v3  ")),
         true,
         {1, 2, 3}},
        {"missing values",
         receivePage(seriesElement("A.M", year, "4 NA 1 na NA")),
         true,
         {na, 1, 0, na}},
        {"entities stay as written",
         receivePage(seriesElement("A.M", year, "2 &amp;1 &#50;")),
         true,
         {0, 0}},
        {"empty vector", receivePage(seriesElement("A.M", year, "")), false, {}},
        {"blanks only", receivePage(seriesElement("A.M", year, " \r\n ")), false, {}},
        {"count only", receivePage(seriesElement("A.M", year, "3")), true, {}},
        {"more values than counted",
         receivePage(seriesElement("A.M", year, "2 1 2 3 4")),
         true,
         {1, 2}},
        {"fewer values than counted",
         receivePage(seriesElement("A.M", year, "5 1 2")),
         true,
         {1, 2}},
        {"more values than asked for",
         receivePage(seriesElement("A.M", year, "14 1 2 3 4 5 6 7 8 9 10 11 12 13 14")),
         true,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"an unknown tag's end ends the list",
         receivePage(seriesElement("A.M", year, "4 1 <B>2</B> 3 4")),
         true,
         {1, 2}},
        {"a lone '>' ends the list",
         receivePage(seriesElement("A.M", year, "3 1 > 2 3")),
         true,
         {1}},
        {"an element inside keeps its words",
         receivePage(seriesElement("A.M", year, "3 1 <ZLQCOUNT>9 8</ZLQCOUNT> 2\t3")),
         true,
         {1, 2, 3}},
        {"a free-text element inside",
         receivePage(seriesElement("A.M", year, "3 1<ZOLTFLD_IMAGE>7 7</ZOLTFLD_IMAGE>2 3")),
         true,
         {1, 2, 3}},
        {"the page ends in the vector", head + "3 1\n2 ", true, {1, 2}},
        {"the page ends in a tag", head + "3 1 2 <", true, {1, 2}},
        {"the page ends in an end tag", head + "3 1 2</", true, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Link l;
        l.service.answers.push_back({0, c.page});
        l.run('S', receiveRequest({"A"}));
        // Stops the case here if the count is wrong, since the next step reads the first record.
        ASSERT_EQ(l.ops.records().size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(l.ops.records()[0].values, c.values);
        }
    }
}

TEST(WebOperations, ReceiveRefusesBadSeriesElements) {
    // Sound dates, so that the cases about the count can fail for nothing but the count.
    const std::string good = monthly("2000/1/1", "2000/12/31", "2000/1/1");
    struct Case {
        const char* what;
        std::string element;
    };
    // The count of 2000000000 lies far above kWebLongestSeries, which is 1000000, and must be
    // refused before it sizes anything. The date cases cover a missing end, a month that does not
    // exist and a year too large for the calendar.
    const Case cases[] = {
        {"no end date",
         seriesElement("A.M",
                       "<ZOLTFLD_FREQ_CODE>300</ZOLTFLD_FREQ_CODE><ZOLTFLD_START_DATE>2000/1/1"
                       "</ZOLTFLD_START_DATE><ZOLTFLD_TS_START_DATE>2000/1/1"
                       "</ZOLTFLD_TS_START_DATE>",
                       "2 1 2")},
        {"absurd count", seriesElement("A.M", good, "2000000000 1 2")},
        {"negative count", seriesElement("A.M", good, "-5 1 2")},
        {"year out of reach",
         seriesElement("A.M", monthly("2000/1/1", "99999999/12/31", "2000/1/1"), "2 1 2")},
        {"month 13", seriesElement("A.M", monthly("2000/13/1", "2000/12/31", "2000/1/1"), "2 1 2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Link l;
        l.service.answers.push_back({0, receivePage(c.element)});
        const std::string reply = l.run('S', receiveRequest({"A"}));
        EXPECT_TRUE(l.ops.records().empty());
        // A dropped series is no failed exchange: the result stays 0 and only the count of series
        // falls to 0.
        EXPECT_EQ(reply, WebFields().c('S').i(1, 0).i(3, 0).bytes());
        ASSERT_EQ(WebMessages::said().size(), 1u);
        // Just the common start of the message is checked, as the reason told after it may differ
        // from case to case.
        EXPECT_NE(WebMessages::said()[0].find("USECON:A.M was dropped"), std::string::npos);
    }
}

TEST(WebOperations, ReceiveSplitsLongListsIntoBatches) {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
        names.push_back("SERIES_WITH_A_LONG_NAME_" + std::to_string(i));
    struct Case {
        const char* what;
        std::string banks;
        std::size_t batches;  // 0: several, each within the room
    };
    // The sixty names with ".M" and their commas come to 1729 characters, so a room of 1024 cannot
    // take them in one query. With a bank list of 1000 the fixed parameters alone pass the limit;
    // an item is then sent by itself all the same, rather than dropped or waited on for ever,
    // which makes 60 queries.
    const Case cases[] = {
        {"batches fill the room", "", 0},
        // The bank list leaves no room: every item goes alone.
        {"items longer than the room", std::string(1000, 'B'), names.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Link l;
        for (std::size_t i = 0; i < names.size(); ++i)
            l.service.answers.push_back({0, receivePage("")});
        l.run('S', receiveRequest(names, c.banks));
        if (c.batches != 0) {
            // An answer was queued for each name, the largest number of exchanges there can be, so
            // the service does not run out in either case.
            EXPECT_EQ(l.service.queries.size(), c.batches);
        } else {
            EXPECT_GE(l.service.queries.size(), 2u);
        }
        std::string sent;
        for (const std::string& query : l.service.queries) {
            const std::size_t at = query.find("&series=");
            ASSERT_NE(at, std::string::npos);
            if (c.batches == 0) {
                // The limit holds for the whole query, parameters and bank list included, not just
                // for the items. It is not checked where a lone item may exceed it.
                EXPECT_LE(query.size(), 1024u);
            }
            // Skips the 8 characters of "&series=" and joins the batches again. If the result
            // equals the full list, no item was lost, sent twice or moved at the border between
            // two batches.
            sent += (sent.empty() ? "" : ",") + query.substr(at + 8);
        }
        std::string all;
        for (const auto& name : names)
            all += (all.empty() ? "" : ",") + name + ".M";
        EXPECT_EQ(sent, all);
    }
}

// A service may send more series than were asked for: every one is read, page after page,
// and the reply holds the fields of them all in order.
TEST(WebOperations, ReceiveRepliesForMoreSeriesThanAskedFor) {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
        names.push_back("SERIES_WITH_A_LONG_NAME_" + std::to_string(i));
    std::string items;
    // Forty series on a page, whatever was asked for; the last value of each is its own number, so
    // a record that took another's values would show.
    for (int i = 0; i < 40; ++i)
        items += seriesElement("S" + std::to_string(i) + ".M",
                               monthly("2000/1/1", "2000/12/31", "2000/1/1"),
                               "12 1 2 3 4 5 6 7 8 9 10 11 " + std::to_string(i));
    Link l;
    for (int page = 0; page < 4; ++page)
        l.service.answers.push_back({0, receivePage(items)});
    const std::string reply = l.run('S', receiveRequest(names));
    ASSERT_GE(l.service.queries.size(), 2u);
    const auto& records = l.ops.records();
    // Counted from the queries really sent, so the test does not depend on how many batches the
    // names make.
    ASSERT_EQ(records.size(), 40 * l.service.queries.size());
    WebFields expected;
    expected.c('S').i(1, 0).i(3, static_cast<std::int32_t>(records.size()));
    for (const WebSeriesRecord& r : records) {
        expected.i(1, 3).t(r.bank).t(r.name).t(r.extension).i(1, 2).T(r.label).i(3, r.update);
        expected.T(r.image).i(3, r.frequency).i(3, r.first).i(3, r.last).i(1, 0);
        for (double v : r.values)
            expected.d(v);
    }
    EXPECT_EQ(reply, expected.bytes());
    // The last series of the last page is number 39, and its twelfth value says so.
    EXPECT_EQ(records.back().values.back(), 39);
}

// Receives one after another on the same link: each reply holds the fields of its own
// series only, as a link that had received nothing before would send them, however many
// pages the receives before it had.
TEST(WebOperations, ReceivesInTurnReplyOnlyForTheirOwnSeries) {
    // `seed` marks the page: series i ends with the value seed + i, so fields left over from an
    // earlier receive cannot pass for the new ones even though the names repeat.
    const auto items = [](int count, int seed) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += seriesElement("S" + std::to_string(i) + ".M",
                                  monthly("2000/1/1", "2000/12/31", "2000/1/1"),
                                  "12 1 2 3 4 5 6 7 8 9 10 11 " + std::to_string(seed + i));
        return text;
    };
    // A page for each answer: a bank list that leaves no room sends every item alone.
    const std::string banks(1000, 'B');
    // The sizes go down and up again on purpose. The parts of the reply keep their memory from one
    // receive to the next, so a short receive, a failed one and an empty one after four full pages
    // would show any old part that was still sent, and the last receive uses the kept parts again.
    const std::vector<std::vector<FakeWebService::Answer>> receives = {
        {{0, receivePage(items(40, 100))},
         {0, receivePage(items(40, 200))},
         {0, receivePage(items(40, 300))},
         {0, receivePage(items(40, 400))}},
        {{0, receivePage(items(1, 500))}},
        {{-3, ""}},
        {{0, receivePage(items(3, 600))}, {0, receivePage(items(2, 700))}},
        {{0, receivePage("")}},
        {{0, receivePage(items(40, 800))},
         {0, receivePage(items(40, 900))},
         {0, receivePage(items(40, 1000))},
         {0, receivePage(items(40, 1100))}},
    };
    Link l;
    for (std::size_t k = 0; k < receives.size(); ++k) {
        SCOPED_TRACE(k);
        std::vector<std::string> names;
        Link fresh;
        for (const auto& answer : receives[k]) {
            // One name for each answer, as every item goes out alone: the number of exchanges is
            // then the number of pages.
            names.push_back("S" + std::to_string(names.size()));
            l.service.answers.push_back(answer);
            fresh.service.answers.push_back(answer);
        }
        const std::string reply = l.run('S', receiveRequest(names, banks));
        EXPECT_EQ(reply, fresh.run('S', receiveRequest(names, banks)));
        // Every queued page was asked for, so the next round starts with its own answers and not
        // with one left behind.
        EXPECT_TRUE(l.service.answers.empty());
        WebFields expected;
        expected.c('S');
        if (l.ops.result() != 0 || l.ops.records().empty()) {
            // The code goes out without its sign, so the failure -3 is answered as 3, with a count
            // of 0. An empty page gives 0 and 0.
            expected.i(1, std::abs(l.ops.result())).i(3, 0);
        } else {
            expected.i(1, 0).i(3, static_cast<std::int32_t>(l.ops.records().size()));
        }
        for (const WebSeriesRecord& r : l.ops.records()) {
            expected.i(1, 3).t(r.bank).t(r.name).t(r.extension).i(1, 2).T(r.label);
            expected.i(3, r.update).T(r.image).i(3, r.frequency).i(3, r.first).i(3, r.last);
            expected.i(1, 0);
            for (double v : r.values)
                expected.d(v);
        }
        EXPECT_EQ(reply, expected.bytes());
    }
}

// A page of many observations, its series' vectors written with odd spacing, missing
// values and other forms of number, between series dropped with a message: every record,
// message and reply field is what a plain reading of the page gives, in the page's order.
TEST(WebOperations, ReceiveReadsPagesOfManyObservationsAsAPlainReadingDoes) {
    // "1.5" stands for a made-up decimal, filled in below. The others are forms a plain decimal
    // reader may have to pass on, among them an exponent, a plus sign and "x", which reads as 0.
    const char* const forms[] = {"1.5", "NA", "-2", "1e3", "0.000001", "12345678.9", "+4", "x"};
    const char* const blanks[] = {" ", "\t", "\r\n", "  "};
    std::uint64_t seed = 77;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>(seed >> 33);
    };
    // Three pages, each with enough observations to be shared out among threads: the shares
    // of one page are completed while the next page comes.
    constexpr int kSeries = 390;
    constexpr int kPages = 3;
    std::string pages[kPages];
    std::vector<std::vector<double>> values;
    std::vector<std::string> said;
    for (int i = 0; i < kSeries; ++i) {
        // Whole-number division shares the 390 series out evenly: 0 to 129 go to the first page,
        // 130 to 259 to the second and the rest to the third.
        std::string& items = pages[i * kPages / kSeries];
        const std::string name = "S" + std::to_string(i) + ".M";
        // Dropped and missing series are scattered among the good ones, so records and elements do
        // not line up one to one. Their messages are noted in page order, the order they must be
        // told in.
        if (i % 17 == 5) {
            items += seriesElement(name, monthly("2000/13/1", "2000/12/31", "2000/1/1"), "2 1 2");
            said.push_back("USECON:" + name + " was dropped: its dates lie outside the calendar.");
            continue;
        }
        if (i % 23 == 7) {
            items += "<ZLQRECEIVE_TS_ERROR>12 - " + name + " not found</ZLQRECEIVE_TS_ERROR>";
            said.push_back(name + " not found");
            continue;
        }
        // Some vectors start before the period asked for, some end early.
        const int before = static_cast<int>(i % 3);
        // From 200 to 302 values: a series that starts early has one or two more, and every fifth
        // is 100 shorter, so the work per record is uneven.
        const int count = 300 + before - static_cast<int>(i % 5 == 0 ? 100 : 0);
        std::string vector = std::to_string(count);
        std::vector<double> expected;
        for (int k = 0; k < count; ++k) {
            std::string word = forms[next() % std::size(forms)];
            // The place k in the vector follows the point, as in 48213.7 for the eighth word,
            // which helps to show a value that landed in the wrong place.
            if (word == "1.5") word = std::to_string(next() % 100000) + "." + std::to_string(k);
            vector += blanks[next() % std::size(blanks)] + word;
            if (k >= before)
                expected.push_back(word == "NA" ? kWebMissingValue
                                                : std::strtod(word.c_str(), nullptr));
        }
        // One value too many at the front means a start in December 1999, two a start in November:
        // 13 - 1 = 12 and 13 - 2 = 11.
        const std::string origin =
            before == 0 ? "2000/1/1" : "1999/" + std::to_string(13 - before) + "/1";
        items += seriesElement(name, monthly("2000/1/1", "2099/12/31", origin.c_str()), vector);
        values.push_back(std::move(expected));
    }
    Link l;
    for (const std::string& items : pages)
        l.service.answers.push_back({0, receivePage(items)});
    // A bank list that leaves a batch room for two of these names: three batches, a page each.
    const std::string base =
        "&data=YES&document=NO&label=NO&otype=SERIES&startdate=2000/1/1&enddate=2000/12/31"
        "&banklist=&series=";
    const std::vector<std::string> names(2 * kPages, std::string(59, 'N'));
    // A name with ".M" has 61 characters: two with a comma take 123 and fit, three would take 185
    // and do not. Six names therefore make three queries, one for each page.
    const std::string reply =
        l.run('S', receiveRequest(names, std::string(1024 - base.size() - 175, 'B')));
    ASSERT_EQ(l.service.queries.size(), static_cast<std::size_t>(kPages));
    EXPECT_EQ(WebMessages::said(), said);
    const auto& records = l.ops.records();
    ASSERT_EQ(records.size(), values.size());
    WebFields expected;
    expected.c('S').i(1, 0).i(3, static_cast<std::int32_t>(records.size()));
    for (std::size_t r = 0; r < records.size(); ++r) {
        SCOPED_TRACE(records[r].name);
        const WebSeriesRecord& record = records[r];
        ASSERT_EQ(record.values.size(), values[r].size());
        EXPECT_EQ(
            std::memcmp(record.values.data(), values[r].data(), values[r].size() * sizeof(double)),
            0);
        expected.i(1, 3).t(record.bank).t(record.name).t(record.extension).i(1, 2);
        expected.T(record.label).i(3, record.update).T(record.image).i(3, record.frequency);
        expected.i(3, record.first).i(3, record.last).i(1, 0);
        for (double v : record.values)
            expected.d(v);
    }
    EXPECT_EQ(reply, expected.bytes());
}

// The last page of a receive may still be being completed when the request ends: a reply
// never asked for leaves it to the next request, or to the end of the operations, which
// wait for it.
TEST(WebOperations, AReceiveWhoseReplyIsNotAskedForIsCompletedFirst) {
    // Sixty series of 400 values are 24000 observations, enough that completing them may well go
    // on after request() has returned.
    std::string vector = "400";
    for (int k = 0; k < 400; ++k)
        vector += " " + std::to_string(k) + ".5";
    std::string items;
    for (int i = 0; i < 60; ++i)
        items += seriesElement("S" + std::to_string(i) + ".M",
                               monthly("2000/1/1", "2099/12/31", "2000/1/1"), vector);
    const std::string request = receiveRequest({"A"});
    // The first round destroys the operations straight after the request, so their end has to wait
    // for work that still reads the page. The second sends another receive instead, which must
    // finish the old work before it clears the records.
    for (const bool askAgain : {false, true}) {
        SCOPED_TRACE(askAgain);
        Link l;
        l.service.answers.push_back({0, receivePage(items)});
        l.service.answers.push_back({0, receivePage("")});
        WebSpanSource in(request);
        l.ops.request('S', in);
        if (!askAgain) continue;
        // None of the sixty series of the first request may appear in this reply.
        EXPECT_EQ(l.run('S', request), WebFields().c('S').i(1, 0).i(3, 0).bytes());
        EXPECT_TRUE(l.ops.records().empty());
    }
}

TEST(WebOperations, ReceiveStopsAtTheFirstFailedBatchAndAnswersItsCode) {
    Link l;
    std::vector<std::string> names;
    // Eighty names make about 1500 characters, so there would be a second batch if the first had
    // not failed. No page is queued for it.
    for (int i = 0; i < 80; ++i)
        names.push_back("SERIES_NUMBER_" + std::to_string(i));
    l.service.answers.push_back({-3, ""});
    const std::string reply = l.run('S', receiveRequest(names));
    EXPECT_EQ(l.service.queries.size(), 1u);
    // The failure code goes out as a positive 3 with no series.
    EXPECT_EQ(reply, WebFields().c('S').i(1, 3).i(3, 0).bytes());
    // An earlier failure does not keep the next receive from the server.
    l.service.answers.push_back({0, receivePage("")});
    l.run('S', receiveRequest({"A"}));
    EXPECT_EQ(l.service.queries.size(), 2u);
}

TEST(WebOperations, ReceiveResolvesAliasesAndDropsUnknownOnes) {
    Link l;
    l.service.answers.push_back({0, codes({"X 0"})});
    l.link({{"US", "U&S"}});
    WebMessages::said().clear();
    WebFields f;
    // Written out by hand because the shared request builder has no place for aliases. The label
    // number is 0 this time, and the flag before the bank list is "F". The two texts at the end
    // must be read and left out of the query.
    f.i(1, 0).i(1, 2).c('T').c('F').i(1, 0).i(3, 300).i(3, january2000());
    f.i(3, january2000() + 11).c('F');
    f.c('F').t("").t("M").i(3, 2).t("US").t("GDP").t("Q").t("XX").t("CPI").t("").i(1, 1);
    f.i(3, 2).t("a").t("b");
    l.service.answers.push_back({0, receivePage("")});
    l.run('S', f.bytes());
    ASSERT_EQ(l.service.queries.size(), 2u);
    // US becomes the bank's escaped name, both in the bank list and before the series. GDP keeps
    // its own extension Q instead of the default M, and the item with the unknown alias XX is gone
    // without leaving a stray comma.
    EXPECT_EQ(l.service.queries[1],
              "&data=YES&document=NO&label=NO&otype=SERIES&startdate=2000/1/1"
              "&enddate=2000/12/31&banklist=U%26S&series=U%26S:GDP.Q");
    EXPECT_EQ(WebMessages::said().front(), "XX is not a known alias to a linked bank!");
}

// A service that says when each exchange is begun and run, in the same list as the
// messages, and whose exchanges say something of their own.
class TellingService final : public WebService {
  public:
    void setLinkFileName(const std::string&, void (*)(const char*)) override {}
    std::int32_t startSession() override { return 0; }
    std::int32_t connect() override { return 0; }
    // The number of queries so far picks the page and names the exchange, so it is taken before
    // the new query is added. Beyond the last page the answer is empty. The failing exchange still
    // gets its page, so a caller that read it in spite of the result would be noticed by the
    // message on that page.
    std::int32_t interact(Page, const std::string& query) override {
        const std::size_t n = queries.size();
        queries.push_back(query);
        webMessage("exchange " + std::to_string(n + 1));
        pages_.answer(n < pages.size() ? pages[n] : std::string());
        return n == failing ? -3 : 0;
    }
    // Tells the number the exchange will have once it runs. The base class just notes the request,
    // and its finish() calls interact(), so "exchange n" appears in the list when the caller
    // finishes and not when it begins.
    void begin(Page page, const std::string& query) override {
        WebMessages::said().push_back("begin " + std::to_string(queries.size() + 1));
        WebService::begin(page, query);
    }
    const WebPage& reply() const override { return pages_.reply(); }

    std::vector<std::string> pages;
    std::size_t failing = 99;  // the exchange (from 0) that fails
    std::vector<std::string> queries;

  private:
    AnsweredPages pages_;
};

// The next batch is asked for while a page is read, once the page's own exchange has
// succeeded; the messages still come in the order of reading the request, exchanging and
// reading each page in turn: an unknown alias read for a batch is told after the page
// before it, and after a failed exchange the rest of the request is read and told.
TEST(WebOperations, ReceiveAsksForTheNextBatchWhileReadingAPage) {
    // Items of 70 characters (with the comma) in a room of 175 after a long bank list: two
    // make a batch.
    const std::string name(59, 'N');
    const std::string base =
        "&data=YES&document=NO&label=NO&otype=SERIES&startdate=2000/1/1&enddate=2000/12/31"
        "&banklist=&series=";
    const std::string banks(1024 - base.size() - 175, 'B');
    // Each page adds one record and one message, "read a page", which marks in the list the moment
    // its elements are read.
    const std::string page =
        receivePage(seriesElement("A.M", monthly("2000/1/1", "2000/12/31", "2000/1/1"), "1 5") +
                    "<ZLQRECEIVE_TS_ERROR>12 - read a page</ZLQRECEIVE_TS_ERROR>");
    const auto unknown = [](const std::string& alias) {
        return std::vector<std::string>{alias + " is not a known alias to a linked bank!",
                                        "Run REMOTE Q BANKS to see the list of linked banks..."};
    };
    struct Case {
        const char* what;
        std::size_t failing;
        std::vector<std::vector<std::string>> said;  // joined in order
        std::size_t records;
    };
    // "begin 2" stands before "read a page", so the second batch has been read from the request by
    // then, YY included. Its message is held back until the first page has been told. After a
    // failure no further exchange is begun, but the remaining items are still read, and so YY and
    // ZZ, or ZZ alone, are told last.
    const Case cases[] = {
        {"every exchange succeeds",
         99,
         {unknown("XX"),
          {"begin 1", "exchange 1", "begin 2", "read a page"},
          unknown("YY"),
          {"exchange 2", "begin 3", "read a page"},
          unknown("ZZ"),
          {"exchange 3", "read a page"}},
         3},
        {"the first exchange fails",
         0,
         {unknown("XX"), {"begin 1", "exchange 1"}, unknown("YY"), unknown("ZZ")},
         0},
        {"a begun exchange fails",
         1,
         {unknown("XX"),
          {"begin 1", "exchange 1", "begin 2", "read a page"},
          unknown("YY"),
          {"exchange 2"},
          unknown("ZZ")},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TellingService service;
        WebOperations ops(service);
        WebMessages messages;
        service.pages.assign(3, page);
        service.failing = c.failing;
        // Link US first: the link exchange is not counted.
        service.pages.insert(service.pages.begin(), codes({"X 0"}));
        // The link exchange comes first and takes number 0, so the failing number moves up by one;
        // otherwise the first failing case would fail the link itself.
        service.failing = c.failing + 1;
        {
            WebFields f;
            f.i(1, 0).i(1, 0).i(1, 1).c(' ').t("").t("USECON").t("").t("US").c(' ').t("");
            WebSpanSource in(f.bytes());
            ops.request('O', in);
        }
        service.pages.erase(service.pages.begin());
        // Exchanges are numbered by the queries held, so emptying the list makes the first receive
        // exchange number 0 again, matching the pages after the link page is taken out.
        service.queries.clear();
        service.failing = c.failing;
        WebMessages::said().clear();
        // Batches A C | D F | G I, with an unknown alias read for each.
        WebFields f;
        f.i(1, 0).i(1, 2).c('T').c('F').i(1, 0).i(3, 300).i(3, january2000());
        f.i(3, january2000() + 11).c('F').c('T').T(banks).t("M").i(3, 9);
        for (const char* item : {"A", "X", "C", "D", "Y", "F", "G", "Z", "I"}) {
            // X, Y and Z get a doubled letter as alias, such as "XX", which was never linked. The
            // other items use US and go out under USECON.
            const bool unknownAlias = std::strchr("XYZ", item[0]) != nullptr;
            f.t(unknownAlias ? std::string(2, item[0]) : "US").t(item + name).t("");
        }
        f.i(1, 0);
        WebSpanSource in(f.bytes());
        ops.request('S', in);
        std::vector<std::string> expected;
        for (const auto& part : c.said)
            expected.insert(expected.end(), part.begin(), part.end());
        EXPECT_EQ(WebMessages::said(), expected);
        // A failure ends the sending with the failed exchange itself: failing 0 leaves one query,
        // failing 1 leaves two, and with no failure there are three.
        ASSERT_EQ(service.queries.size(), std::min<std::size_t>(c.failing + 1, 3));
        for (std::size_t i = 0; i < service.queries.size(); ++i) {
            // The unknown item between the two has no trace in the batch and takes no room in it.
            const std::string batch = "USECON:" + std::string(1, "ADG"[i]) + name +
                                      ".M,USECON:" + std::string(1, "CFI"[i]) + name + ".M";
            EXPECT_TRUE(service.queries[i].ends_with("&series=" + batch)) << i;
        }
        EXPECT_EQ(ops.records().size(), c.records);
        // Whatever failed, the whole request was read: the next one starts clean.
        EXPECT_EQ(ops.result(), c.failing < 3 ? -3 : 0);
    }
}

// Builds an index request. The date is present only if the first flag says so, in the packed form:
// 43 x 512 + 2 x 32 + 9 = 22089 for 2023/2/9. An item of type 0 is an alias alone; other types add
// a name and an extension. `flags` are sent just when `info` is "T", so their number must fit what
// the reader then expects.
std::string indexRequest(std::int32_t type, std::int32_t limit,
                         const std::vector<std::string>& items, bool since, char info,
                         const char* flags) {
    WebFields f;
    f.i(1, since ? 1 : 0).i(1, type).t("NULL").i(3, limit);
    if (since) f.i(3, (2023 - 1980) * 512 + 2 * 32 + 9);
    f.i(3, static_cast<std::int32_t>(items.size()));
    for (const auto& item : items) {
        f.t("");
        if (type != 0) f.t(item).t("");
    }
    f.c(info);
    if (info == 'T')
        for (const char* p = flags; *p; ++p)
            f.c(*p);
    return f.bytes();
}

TEST(WebOperations, IndexQueriesAndRecords) {
    Link l;
    const std::string page =
        "<ZOLTMSG_MESSAGE_LIST><ZLQRECEIVE_ITEM><ZLQCOUNT>4</ZLQCOUNT>" +
        seriesElement("GDP.M", monthly("2000/1/1", "2000/6/30", "2000/1/1"), "0",
                      "<ZOLTFLD_LABEL_ARRAY>GDP</ZOLTFLD_LABEL_ARRAY>") +
        "</ZLQRECEIVE_ITEM><ZLQRECEIVE_ITEM><ZLQCOUNT>3</ZLQCOUNT></ZLQRECEIVE_ITEM>"
        "</ZOLTMSG_MESSAGE_LIST>";
    // A limit below the count of items truncates the list.
    l.service.answers.push_back({0, page});
    // Without series information the reply is the total alone, the sum of the counts of both items
    // on the page: 4 + 3 = 7. The series element on the page is not answered.
    EXPECT_EQ(l.run('I', indexRequest(2, 2, {"A", "B", "C", "D", "E"}, false, 'F', "")),
              WebFields().c('I').i(3, 7).bytes());
    // The limit of 2 cuts the five items to A and B. An item without an extension asks for any,
    // sent as an escaped star.
    EXPECT_EQ(
        l.service.queries[0],
        "&otype=SERIES&ilimit=2&since=ALL&seriesInfo=NO&label=NO&banklist=&series=A.%2A,B.%2A");
    EXPECT_EQ(WebMessages::said(), std::vector<std::string>{"Operation truncated to 2 by limit"});
    // With the full flag every field of the record.
    l.service.answers.push_back({0, page});
    // An empty name becomes a plain star, unlike the escaped one for the extension. With
    // information asked for, the reply counts the records read, 1, and not the 7 of the counts.
    const std::string reply = l.run('I', indexRequest(2, 10, {""}, true, 'T', "TFF"));
    EXPECT_EQ(
        l.service.queries[1],
        "&otype=SERIES&ilimit=10&since=2023/2/9&seriesInfo=YES&label=YES&banklist=&series=*.%2A");
    ASSERT_EQ(l.ops.records().size(), 1u);
    const WebSeriesRecord& r = l.ops.records()[0];
    EXPECT_EQ(reply, WebFields()
                         .c('I')
                         .i(3, 1)
                         .i(1, 2)
                         .t("USECON")
                         .t("GDP")
                         .t("M")
                         .i(3, r.update)
                         .i(3, 300)
                         .i(3, r.first)
                         .i(3, r.last)
                         .T("GDP")
                         .T("")
                         .bytes());
    EXPECT_EQ(r.last - r.first, 5);
    // A failed exchange answers nothing found.
    l.service.answers.push_back({-1, ""});
    // The records of the index before must not show again: after a failure the count is 0 even
    // though information was asked for.
    EXPECT_EQ(l.run('I', indexRequest(2, 10, {"A"}, false, 'T', "FTF")),
              WebFields().c('I').i(3, 0).bytes());
}

TEST(WebOperations, IndexOfVersionsNamesTheAliases) {
    Link l;
    l.service.answers.push_back({0, codes({"X 0"})});
    l.link({{"US", "USECON"}});
    // The first word of the element names the bank and the words after it are its versions. The
    // reply gives the alias US in place of USECON, then V1 and V2, then two empty texts.
    l.service.answers.push_back({0,
                                 "<ZOLTMSG_MESSAGE_LIST><ZOLTFLD_VLIST>USECON V1 V2</ZOLTFLD_VLIST>"
                                 "</ZOLTMSG_MESSAGE_LIST>"});
    WebFields f;
    f.i(1, 0).i(1, 0).t("").i(3, 5).i(3, 1).t("US").c('F');
    EXPECT_EQ(l.run('I', f.bytes()),
              WebFields().c('I').i(3, 1).t("US").t("V1").t("V2").t("").t("").bytes());
    // For versions the alias is resolved into the bank list, and the query has no series parameter
    // at all.
    EXPECT_EQ(l.service.queries.back(),
              "&otype=VERSION&ilimit=5&since=ALL&seriesInfo=NO&label=NO&banklist=USECON");
}

TEST(WebOperations, EscapeEncodesAllButUnreservedCharacters) {
    // The percent sign is encoded like any other reserved character, "%" to "%25", so a value that
    // looks encoded already comes out encoded once more. The hyphen, point, underscore and tilde
    // stay as they are.
    EXPECT_EQ(WebOperations::escape("a%b&c d=e-f.g_h~i"), "a%25b%26c%20d%3De-f.g_h~i");
}

}  // namespace
