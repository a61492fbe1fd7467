// The session wrapper's number format, text building and result blocks, without an engine.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "client/wq_blocks.h"
#include "client/wq_session.h"
#include "client/wq_text.h"
#include "platform/ui/message_box.h"

namespace quorin::client {
namespace {

// The boundary of the number format: at this magnitude or above FormatNumber gives no text, while
// 999999999999999.0, just below it, is still written in full.
constexpr double Missing = 1.0E+15;

// Turns the empty optional into a marker that no formatted number can equal, so the tables below
// compare plain strings for both outcomes.
std::string Format(double value, int decimals) {
    return FormatNumber(value, decimals).value_or("<missing>");
}

// The expected texts follow from adding half a unit of the last kept decimal and cutting the rest.
// 123.454 with 2 decimals becomes 123.459 and is cut to "123.45"; 123.456 becomes 123.461 and
// gives "123.46".
TEST(WrapperNumberFormat, RoundsHalfUpThenCutsTheDigits) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // Rows worth keeping when the format changes are the carries (9.995 becomes 10.000, so a digit
    // is added in front), the padding with zeros (7 with 3 decimals) and the tiny value 1e-20,
    // which must not come out in exponent form.
    const Case cases[] = {
        {0, 0, "0"},
        {0, 2, "0.00"},
        {0.4, 0, "0"},
        {0.5, 0, "1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},  // half always goes up, never to even
        {0.125, 2, "0.13"},
        {123.456, 1, "123.5"},
        {123.456, 2, "123.46"},
        {123.454, 2, "123.45"},
        {7, 3, "7.000"},
        {0.0001, 3, "0.000"},
        {0.0006, 3, "0.001"},
        {1234567.891, 0, "1234568"},
        // Halves round up on the number as written, whatever the binary sum of the value and
        // the half unit comes to (3.75 + 0.05 is the double just below 3.8).
        {2.675, 2, "2.68"},
        {2.6751, 2, "2.68"},
        {2.6749, 2, "2.67"},
        {2.675, 1, "2.7"},
        {3.75, 1, "3.8"},
        {1.25, 1, "1.3"},
        {0.95, 1, "1.0"},
        {9.995, 2, "10.00"},
        {99.5, 0, "100"},
        {1e-20, 2, "0.00"},
        {123.0, 2, "123.00"},
        {0.05, 1, "0.1"},
        {0.95, 0, "1"},
        {0.99, 1, "1.0"},
        // Negative decimals count as none.
        {12.7, -2, "13"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
    }
}

// The sign is decided by the value being below zero, before rounding, and the digits come from the
// magnitude. For -0.3 without decimals, 0.3 + 0.5 = 0.8 is cut to 0 and the text is "-0". Halves
// therefore move away from zero here: -0.5 gives "-1".
TEST(WrapperNumberFormat, NegativeValuesKeepTheirSignEvenWhenEveryDigitIsZero) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {-0.3, 0, "-0"}, {-0.5, 0, "-1"},          {-1.25, 1, "-1.3"}, {-0.004, 2, "-0.00"},
        {-42, 0, "-42"}, {-3.14159, 4, "-3.1416"}, {-0.0, 1, "0.0"},  // minus zero is not below
                                                                      // zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
    }
}

// Both signs and several decimal counts are tried because only the magnitude matters. The NaN row
// is needed on its own: NaN makes every ordered comparison false, so a bare "value >= limit" check
// would let it through.
TEST(WrapperNumberFormat, LargeMissingAndNonNumbersGiveTheMissingText) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {Missing, 0, "<missing>"},
        {Missing, 4, "<missing>"},
        {-Missing, 2, "<missing>"},
        {1e15, 0, "<missing>"},
        {-1e15, 0, "<missing>"},
        {1e16, 2, "<missing>"},
        {std::numeric_limits<double>::infinity(), 2, "<missing>"},
        {-std::numeric_limits<double>::infinity(), 2, "<missing>"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "<missing>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
    }
}

// Values below the missing value are data, however large: written as the missing text they
// would come back from an editor as missing.
TEST(WrapperNumberFormat, LargeValuesBelowTheMissingValueAreWrittenInFull) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // These integer parts do not fit 32 bits from 1e10 on, so a narrower integer step in the
    // format would show here. 9999999999.6 also carries into an eleventh digit, and
    // 123456789012.345 + 0.05 is cut back to one decimal, .3.
    const Case cases[] = {
        {1e10, 0, "10000000000"},
        {9999999999.6, 0, "10000000000"},
        {2.1e13, 0, "21000000000000"},
        {-2.1e13, 2, "-21000000000000.00"},
        {999999999999999.0, 0, "999999999999999"},
        {123456789012.345, 1, "123456789012.3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
    }
}

// One text is built item by item, so the expected string shows what each argument adds. The quoted
// flag puts quotes around names and the missing text but not around a number: 1.25 comes out as
// 1.3 even with quoted set.
TEST(WrapperText, ItemsAreUpperCasedQuotedAndSeparated) {
    ResultText text;
    EXPECT_TRUE(text.Append("gdp", true, ItemEnd::Tab));
    EXPECT_TRUE(text.Append("Cons.q", false, ItemEnd::LineEnd));
    EXPECT_TRUE(text.AppendValue(1.25, 1, "na", true, ItemEnd::Tab));
    EXPECT_TRUE(text.AppendValue(Missing, 1, "na", true, ItemEnd::Tab));
    EXPECT_TRUE(text.AppendValue(Missing, 1, "na", false, ItemEnd::None));
    // The item before was appended with ItemEnd::None, so this call alone supplies the final CR
    // LF.
    EXPECT_TRUE(text.EndLine());
    EXPECT_EQ(text.Text(), "\"GDP\"\tCONS.Q\r\n1.3\t\"NA\"\tNA\r\n");
    text.Clear();
    EXPECT_EQ(text.Text(), "");
}

// Decimals count towards the length of a number but not of the missing text, so the same decimal
// count is refused for 1 and accepted for Missing.
TEST(WrapperText, AValueWithMoreDecimalsThanTheLimitNeverFitsButMissingStillDoes) {
    ResultText text;
    EXPECT_FALSE(text.AppendValue(1, 32767, "na", false, ItemEnd::Tab));
    EXPECT_FALSE(
        text.AppendValue(1, static_cast<int>(ResultTextLimit) - 1, "na", false, ItemEnd::None));
    EXPECT_TRUE(text.AppendValue(Missing, 32767, "na", false, ItemEnd::Tab));
    // The two refused values left nothing behind, not even the TAB of the first one.
    EXPECT_EQ(text.Text(), "NA\t");
    ResultText longest;
    // One digit, the point and ResultTextLimit - 2 decimals make exactly ResultTextLimit
    // characters. One decimal more, as in the refused call above, is one character too many.
    EXPECT_TRUE(
        longest.AppendValue(0.5, static_cast<int>(ResultTextLimit) - 2, "", false, ItemEnd::None));
    EXPECT_EQ(longest.Text().size(), ResultTextLimit);
    EXPECT_EQ(longest.Text().substr(0, 4), "0.50");
}

// The capital is not at one fixed distance: 0xE0 goes down by 0x20, 0x9A by 0x10, and 0xFF maps to
// 0x9F. A single subtraction over a range would break some of these rows, and 0xF7 has to be left
// out of the range around it.
TEST(WrapperText, UpperCaseFollowsWindows1252Letters) {
    struct Case {
        unsigned char in;
        unsigned char out;
    };
    const Case cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'1', '1'},   {'_', '_'},
        {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE}, {0xF7, 0xF7},  // division sign stays
        {0xDF, 0xDF},                                            // sharp s has no capital here
        {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}, {0xB5, 0xB5},
    };
    for (const Case& c : cases) {
        // The casts keep the codes from 0x80 up comparable: where char is signed they would
        // otherwise turn negative and differ from the expected unsigned code.
        EXPECT_EQ(static_cast<unsigned char>(UpperCase1252(static_cast<char>(c.in))), c.out)
            << static_cast<int>(c.in);
    }
}

TEST(WrapperText, AnItemPastTheLimitIsLeftOutWhole) {
    // Each case fills the text to a length, then appends an item whose quotes and end count.
    struct Case {
        std::size_t filled;
        std::size_t item_length;
        bool quoted;
        ItemEnd end;
        bool fits;
    };
    // The rows come in pairs that differ by one character. A quoted item of 3 takes 3 + 2 = 5, so
    // it fits at limit - 5 and not at limit - 4; a TAB costs 1 and a line end 2. A full text still
    // accepts an empty item without quotes or end.
    const Case cases[] = {
        {ResultTextLimit - 3, 3, false, ItemEnd::None, true},
        {ResultTextLimit - 3, 4, false, ItemEnd::None, false},
        {ResultTextLimit - 5, 3, true, ItemEnd::None, true},
        {ResultTextLimit - 4, 3, true, ItemEnd::None, false},
        {ResultTextLimit - 4, 3, false, ItemEnd::Tab, true},
        {ResultTextLimit - 3, 3, false, ItemEnd::Tab, false},
        {ResultTextLimit - 5, 3, false, ItemEnd::LineEnd, true},
        {ResultTextLimit - 4, 3, false, ItemEnd::LineEnd, false},
        {ResultTextLimit, 0, false, ItemEnd::None, true},
        {ResultTextLimit, 0, false, ItemEnd::Tab, false},
    };
    for (const Case& c : cases) {
        ResultText text;
        // An assertion, because the lengths checked below mean nothing unless the fill itself went
        // in.
        ASSERT_TRUE(text.Append(std::string(c.filled, 'x'), false, ItemEnd::None));
        EXPECT_EQ(text.Append(std::string(c.item_length, 'y'), c.quoted, c.end), c.fits)
            << c.filled << " + " << c.item_length;
        // A refused item must leave the length at the fill: no opening quote, partial name or end
        // may remain.
        std::size_t expected = c.filled;
        if (c.fits) {
            expected += c.item_length + (c.quoted ? 2 : 0) + (c.end == ItemEnd::Tab ? 1 : 0) +
                        (c.end == ItemEnd::LineEnd ? 2 : 0);
        }
        EXPECT_EQ(text.Text().size(), expected);
        EXPECT_LE(text.Text().size(), ResultTextLimit);
    }
}

// Empty fields are kept, so a field's position still matches its series: "a,,b," gives four
// fields, the last one for the trailing comma. An empty list gives one empty field, not none. A
// field of 90 characters is cut to 80.
TEST(WrapperText, ListFieldsAreTrimmedAndCut) {
    EXPECT_EQ(ListFields("a,b , c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ListFields("gdp"), (std::vector<std::string>{"gdp"}));
    EXPECT_EQ(ListFields(""), (std::vector<std::string>{""}));
    EXPECT_EQ(ListFields("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
    std::vector<std::string> long_name = ListFields(std::string(90, 'n') + ",x");
    ASSERT_EQ(long_name.size(), 2u);
    EXPECT_EQ(long_name[0], std::string(80, 'n'));
}

// Two series A and B over three periods with a date row: 199701..199703 (one missing value).
const std::vector<double> TwoSeriesWithDates = {199701, 199702, 199703,   // dates
                                                1.25,   2.5,    Missing,  // A
                                                -0.3,   10,     20.04};   // B
// The same reals without the date row. Values lie series after series, so A starts at index 0 here
// and at index 3 in the array above.
const std::vector<double> TwoSeriesNoDates = {1.25, 2.5, Missing, -0.3, 10, 20.04};

// The same reals go through each layout. The decimals apply to the series values only: dates stay
// whole numbers even with 1 or 2 decimals.
TEST(WrapperExportText, LayoutFollowsTheOptionFlags) {
    struct Case {
        const char* what;
        std::int16_t flags;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {"a line per series with dates", 0, 1,
         "\"NAME\"\t199701\t199702\t199703\r\n"
         "\"A\"\t1.3\t2.5\t\"NA\"\r\n"
         "\"B\"\t-0.3\t10.0\t20.0\r\n"},
        {"no quotes", WQNoQuotes, 0,
         "NAME\t199701\t199702\t199703\r\n"
         "A\t1\t3\tNA\r\n"
         "B\t-0\t10\t20\r\n"},
        {"no header", WQNoHeader, 2,
         "199701\t199702\t199703\r\n"
         "1.25\t2.50\t\"NA\"\r\n"
         "-0.30\t10.00\t20.04\r\n"},
        {"a line per period", WQLinePerPeriod, 1,
         "\"DATE\"\t\"A\"\t\"B\"\r\n"
         "199701\t1.3\t-0.3\r\n"
         "199702\t2.5\t10.0\r\n"
         "199703\t\"NA\"\t20.0\r\n"},
        {"a line per period without header and quotes", WQLinePerPeriod | WQNoHeader | WQNoQuotes,
         0,
         "199701\t1\t-0\r\n"
         "199702\t3\t10\r\n"
         "199703\tNA\t20\r\n"},
    };
    for (const Case& c : cases) {
        ResultText text;
        // The arguments after the values are 2 series, 3 periods and true for the leading date
        // row; the date row is not counted among the series.
        EXPECT_TRUE(BuildExportText(text, TwoSeriesWithDates.data(), 2, 3, true, {"a", "b"}, "na",
                                    c.decimals, c.flags));
        EXPECT_EQ(text.Text(), c.expected) << c.what;
    }
}

// Here both the flag and the dates argument say there is no date row, as WQExportEx derives the
// argument from the flag. The corner word goes away with the dates, so a header line holds series
// names alone.
TEST(WrapperExportText, WithoutDatesOnlyNamesLeadTheLines) {
    struct Case {
        const char* what;
        std::int16_t flags;
        const char* expected;
    };
    const Case cases[] = {
        {"a line per series", WQNoDateRow,
         "\"A\"\t1\t3\t\"NA\"\r\n"
         "\"B\"\t-0\t10\t20\r\n"},
        {"no header: only value lines", WQNoDateRow | WQNoHeader,
         "1\t3\t\"NA\"\r\n"
         "-0\t10\t20\r\n"},
        {"a line per period", WQNoDateRow | WQLinePerPeriod,
         "\"A\"\t\"B\"\r\n"
         "1\t-0\r\n"
         "3\t10\r\n"
         "\"NA\"\t20\r\n"},
    };
    for (const Case& c : cases) {
        ResultText text;
        EXPECT_TRUE(BuildExportText(text, TwoSeriesNoDates.data(), 2, 3, false, {"a", "b"}, "na", 0,
                                    c.flags));
        EXPECT_EQ(text.Text(), c.expected) << c.what;
    }
}

// The barest export: with neither names nor dates a single series is just its values on one line.
TEST(WrapperExportText, OneSeriesWithoutDatesAndHeaderGivesOnlyValues) {
    const double values[] = {1, 2, 3};
    ResultText text;
    EXPECT_TRUE(
        BuildExportText(text, values, 1, 3, false, {"x"}, "na", 0, WQNoDateRow | WQNoHeader));
    EXPECT_EQ(text.Text(), "1\t2\t3\r\n");
}

TEST(WrapperExportText, SeriesBeyondTheListNamesGetEmptyNames) {
    const double values[] = {1, 2};
    ResultText text;
    // Two series but one listed name: the second line still begins with an empty quoted name, so
    // its value stays in the same column as the one above.
    EXPECT_TRUE(BuildExportText(text, values, 2, 1, false, {"only"}, "", 0, WQNoDateRow));
    EXPECT_EQ(text.Text(), "\"ONLY\"\t1\r\n\"\"\t2\r\n");
}

TEST(WrapperExportText, StopsAtTheFirstItemPastTheLimit) {
    // 8000 values of "1234567.000" and a TAB: far beyond the limit.
    std::vector<double> values(8000, 1234567);
    ResultText text;
    // False is what makes WQExportEx show its too-big box and leave the status at -1, so a cut
    // text must not be reported as whole.
    EXPECT_FALSE(BuildExportText(text, values.data(), 1, 8000, false, {"s"}, "", 3,
                                 WQNoDateRow | WQNoHeader));
    const std::string& built = text.Text();
    EXPECT_LE(built.size(), ResultTextLimit);
    // Each item takes 12 characters with its TAB. Building stops only when the next one does not
    // fit, so fewer than 12 characters can be left free.
    EXPECT_GT(built.size(), ResultTextLimit - 12);
    // Whole items only: the text ends with an item's TAB.
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built.back(), '\t');
    EXPECT_EQ(built.substr(0, 12), "1234567.000\t");
}

TEST(WrapperMatrixText, ALinePerRowWithTheMissingTextUnquoted) {
    const double values[] = {1.5, Missing, -2, 0.25, 3, 4};
    ResultText text;
    BuildMatrixText(text, values, 2, 3, "na", 1);
    EXPECT_EQ(text.Text(), "1.5\tNA\t-2.0\r\n0.3\t3.0\t4.0\r\n");
    ResultText empty;
    BuildMatrixText(empty, values, 0, 3, "na", 1);
    EXPECT_EQ(empty.Text(), "");
}

TEST(WrapperMatrixText, ItemsThatDoNotFitAreSkippedAndShorterOnesStillGoIn) {
    // 1 column: rows of "123456789.12" CR LF (14 characters) fill all but 10 characters of
    // the limit; the short last row still fits in them.
    std::vector<double> values(4000, 123456789.123);
    // Only the last value is short, so finding it at the end of the text proves that the builder
    // went on past the rows that did not fit.
    values.back() = 1;
    ResultText text;
    BuildMatrixText(text, values.data(), static_cast<int>(values.size()), 1, "", 2);
    const std::string& built = text.Text();
    // The last row, "1.00" with CR LF, adds 6 characters to the whole rows of 14. The 10
    // characters left before it are too few for another long row, and a skipped row must not leave
    // its CR LF behind either.
    EXPECT_EQ(built.size(), (ResultTextLimit / 14) * 14 + 6);
    EXPECT_EQ(built.substr(built.size() - 20), "123456789.12\r\n1.00\r\n");
}

// The values share one line and 2.345 rounds up to 2.35. Unlike a matrix of zero rows, a result of
// zero values still gives its line end.
TEST(WrapperComputeText, OneLineOfValues) {
    const double values[] = {1, Missing, 2.345};
    ResultText text;
    BuildComputeText(text, values, 3, "NA", 2);
    EXPECT_EQ(text.Text(), "1.00\tNA\t2.35\r\n");
    ResultText none;
    BuildComputeText(none, values, 0, "NA", 2);
    EXPECT_EQ(none.Text(), "\r\n");
}

// Each long value rounds to "123456790" and takes 10 characters with its TAB. The compute text
// ends at the first one that does not fit, whereas the matrix text skips it and tries the rest.
TEST(WrapperComputeText, StopsBeforeTheFirstValueThatDoesNotFit) {
    std::vector<double> values(8000, 123456789.5);
    values.back() = 1;
    ResultText text;
    BuildComputeText(text, values.data(), static_cast<int>(values.size()), "", 0);
    const std::string& built = text.Text();
    EXPECT_LE(built.size(), ResultTextLimit);
    // The short last value would have fitted in the space left had the builder gone on; its
    // absence shows that it stopped.
    EXPECT_EQ(built.find("1\r\n"), std::string::npos);
    EXPECT_EQ(built.back(), '\t');
}

// ---- result blocks and the calls' own failures (nothing reaches the engine)

class WrapperBlockTest : public ::testing::Test {
  protected:
    // The failure switch is global to the process, so it is reset here in case an earlier test
    // left it on. The presenter stands in for real boxes: it records each one and answers 1.
    void SetUp() override {
        FailBlockAllocations(false);
        platform::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string& title, std::uint32_t style) {
                boxes.emplace_back(text, title, style);
                return 1;
            });
    }
    // The presenter holds this fixture's address, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override {
        FailBlockAllocations(false);
        platform::SetMessageBoxPresenter({});
    }
    std::vector<std::tuple<std::string, std::string, std::uint32_t>> boxes;
};

TEST_F(WrapperBlockTest, ABlockIsZeroFilledLiveUntilReleasedAndThenCleared) {
    ResultBlock block;
    ASSERT_TRUE(MakeResultBlock(block));
    ASSERT_NE(block.text, nullptr);
    EXPECT_NE(block.handle, 0u);
    for (std::size_t i = 0; i < ResultBlockSize; ++i)
        ASSERT_EQ(block.text[i], '\0') << i;
    EXPECT_EQ(LiveResultBlock(&block), block.text);

    ResultBlock other;
    ASSERT_TRUE(MakeResultBlock(other));
    EXPECT_NE(other.handle, block.handle);

    // Releasing clears only the words it is given. The copy keeps the old address and handle,
    // which lets the test show that the table, not the caller's words, decides whether a block is
    // live.
    ResultBlock copy = block;
    ReleaseResultBlock(block);
    EXPECT_EQ(block.text, nullptr);
    EXPECT_EQ(block.handle, 0u);
    EXPECT_EQ(LiveResultBlock(&copy), nullptr);  // a released block is never used again
    ReleaseResultBlock(copy);                    // and releasing it twice does nothing
    // Releasing one block, even twice, must not disturb another that is still live.
    EXPECT_EQ(LiveResultBlock(&other), other.text);
    ReleaseResultBlock(other);
}

TEST_F(WrapperBlockTest, ABlockIsKnownOnlyByItsOwnAddressAndHandle) {
    ResultBlock block;
    ASSERT_TRUE(MakeResultBlock(block));
    // The handle is a live one but the address is one byte further on, so the lookup succeeds and
    // the address comparison has to refuse it.
    ResultBlock forged{block.text + 1, block.handle};
    EXPECT_EQ(LiveResultBlock(&forged), nullptr);
    ResultBlock empty;
    EXPECT_EQ(LiveResultBlock(&empty), nullptr);
    EXPECT_EQ(LiveResultBlock(nullptr), nullptr);
    ReleaseResultBlock(block);
}

TEST_F(WrapperBlockTest, ConnectWithoutMemoryForTheBlockIsMinusOneWithoutABox) {
    FailBlockAllocations(true);
    char junk = 'x';
    // Both words start out filled, so finding them cleared afterwards proves that the failing call
    // wrote them.
    ResultBlock block{&junk, 77};
    SrvHandle* handle = nullptr;
    std::int16_t status = 0;
    WQConnect("dos", "user", "pw", "svc", nullptr, nullptr, nullptr, "prog", &handle, &block,
              &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(block.text, nullptr);
    EXPECT_EQ(block.handle, 0u);

    // Set back to 0 so that the -1 below can only come from the attach call.
    status = 0;
    WQAttachEx(1, "", "1234", "key", &handle, &block, &status);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WrapperBlockTest, DataCallsWithoutMemoryShowTheMemoryBox) {
    ResultBlock block;
    // The session block is made before allocations start to fail; what the calls below lack is the
    // scratch room for values.
    ASSERT_TRUE(MakeResultBlock(block));
    FailBlockAllocations(true);
    SrvHandle* handle = nullptr;
    std::string text(ResultTextLimit + 1, 'q');
    std::int16_t status = 0;
    std::int16_t rows = 0, columns = 0, first_index = 0, last_index = 0, count = 0;
    std::int32_t frequency = 0, first = 0, last = 0;

    WQExportEx(&handle, &block, "a", "na", 0, 0, 0, 0, 0, &frequency, &first, &last, &status,
               text.data());
    EXPECT_EQ(status, -1);
    status = 0;
    WQMatrixEx(&handle, &block, "m", "na", 0, &rows, &columns, &status, text.data());
    EXPECT_EQ(status, -1);
    status = 0;
    WQComputeEx(&handle, &block, "1", "na", 0, 0, 0, 0, &frequency, &first, &last, &first_index,
                &last_index, &count, &status, text.data());
    EXPECT_EQ(status, -1);

    // One box for each of the three calls. Connect and attach, in the test before, report the same
    // shortage by status alone.
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& box : boxes) {
        EXPECT_EQ(std::get<0>(box), "No more memory available");
        EXPECT_EQ(std::get<1>(box), "QUORIN");
        EXPECT_EQ(std::get<2>(box), platform::BoxSystemModal | platform::BoxIconError);
    }
    EXPECT_EQ(text[0], 'q');  // the caller's text is not touched
    FailBlockAllocations(false);
    ReleaseResultBlock(block);
}

TEST_F(WrapperBlockTest, DataCallsRefuseABlockThatIsNotASessionBlock) {
    char fake[16] = {};
    // These words were not filled by MakeResultBlock. The scratch room is still allocated, then
    // the table lookup refuses the pair and the call returns before it reaches the stub, which is
    // why no box appears.
    ResultBlock block{fake, 12345};
    SrvHandle* handle = nullptr;
    std::int16_t status = 0;
    std::int32_t frequency = 0, first = 0, last = 0;
    WQExportEx(&handle, &block, "a", "na", 0, 0, 0, 0, 0, &frequency, &first, &last, &status,
               nullptr);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace quorin::client
