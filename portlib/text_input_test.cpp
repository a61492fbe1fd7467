/*
 * Drives the Txi text input object through its C functions, with strings, files, the console and
 * named pipes as sources. Sources form a stack: reads take from the one pushed last, and when it
 * ends or fails they go on with the one below, so a text that must come second is pushed first.
 * The fixture holds the object and the file records its sources point to, the push helpers stack a
 * source, and ReadAll drains the stack into printable tokens. Scan flags live outside the object,
 * so the fixture resets them around each test.
 */
#include "portlib/text_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "portlib/runtime_test_util.h"

namespace {

using quorin::test::StdinFrom;
using quorin::test::StdoutCapture;
using quorin::test::TempFolder;

// A short description of a token: the identifier or number, "<17>" for a line end, "<0>"
// for a source end.
std::string Show(const ScanToken& t) {
    // Kinds without a case here show their kind number and not their value, so expected lists can
    // only spell out identifiers, delimiters and 16-bit integers.
    switch (t.kind) {
        case SCAN_IDENTIFIER:
            return t.identifier;
        case SCAN_DELIMITER:
            return std::string(1, t.character);
        case SCAN_INT16:
            return std::to_string(t.int16);
        default:
            return "<" + std::to_string(t.kind) + ">";
    }
}

// Gives each test an empty input object of four levels and an empty folder for its files.
class TextInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ScanConfig takes no object: its flags outlast a test, so each one starts from the
        // defaults whatever ran before it.
        ScanConfig(SCAN_DEFAULT_FLAGS);
        TxiObject* handle = nullptr;
        TxiOpen(4, txi.get(), &handle);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on an
        // object that did not open.
        ASSERT_EQ(handle, txi.get());
    }
    void TearDown() override {
        // A handle of -1 marks a record that is already closed, as happens when its source was
        // read to the end. Only the files a test left open are closed here.
        for (FilRecord& f : files) {
            std::uint8_t ignored = 0;
            if (f.handle >= 0) FilClose(&f, &ignored);
        }
        ScanConfig(SCAN_DEFAULT_FLAGS);
    }

    // Writes the bytes to a file and opens it for reading in a new record of the files vector. The
    // status check is EXPECT and not ASSERT because ASSERT returns without a value, which a
    // function with a result cannot do.
    FilRecord* OpenText(const std::string& name, const std::string& bytes) {
        folder.Write(name, bytes);
        files.push_back({});
        FilRecord* out = nullptr;
        // 99 is a status no test expects, so a call that leaves the status untouched fails its
        // check. The other tests start from it for the same reason.
        std::uint8_t status = 99;
        FilOpen(folder.File(name).c_str(), FIL_KIND_TEXT, 0, 0, 0, FIL_MODE_READ, 0, &files.back(),
                &out, &status);
        EXPECT_EQ(status, FIL_OK);
        return out;
    }
    void PushString(const char* text, std::uint8_t lineEnd = 0) {
        std::uint8_t status = 99;
        TxiCnxStr(txi.get(), text, lineEnd, &status);
        ASSERT_EQ(status, TXI_OK);
    }
    void PushFile(const std::string& bytes, std::uint8_t lineEnd, std::uint8_t sourceEnd) {
        std::uint8_t status = 99;
        // The size is taken before OpenText adds its record, so the first file of a test is "in0"
        // and the next "in1", and no file overwrites an earlier one that may still be open.
        TxiCnxFil(txi.get(), OpenText("in" + std::to_string(files.size()), bytes), lineEnd,
                  sourceEnd, &status);
        ASSERT_EQ(status, TXI_OK);
    }
    // Tokens until status 2, or "status N" for another failing status.
    std::vector<std::string> ReadAll() {
        std::vector<std::string> tokens;
        // A failing status does not leave the loop, so a source that failed or repeated forever
        // would hang the test. Fifty reads is well above the longest expected list.
        for (int guard = 0; guard < 50; ++guard) {
            ScanToken token{};
            std::uint8_t status = 99;
            TxiRToken(txi.get(), &token, &status);
            if (status == TXI_EXHAUSTED) return tokens;
            if (status != TXI_OK) {
                tokens.push_back("status " + std::to_string(status));
                // Reading goes on after a failure, because the sources below the failed one must
                // still deliver their tokens.
                continue;
            }
            tokens.push_back(Show(token));
        }
        ADD_FAILURE() << "input did not end";
        return tokens;
    }

    TempFolder folder;
    std::unique_ptr<TxiObject> txi = std::make_unique<TxiObject>();
    std::vector<FilRecord> files = std::vector<FilRecord>();

    // The input object keeps working with the record addresses it was given, and a vector that
    // grows moves its elements. A test may therefore open at most eight files; the most used by
    // one test is five, in MarkersEndOrCutTheLine.
    TextInputTest() { files.reserve(8); }
};

using Tokens = std::vector<std::string>;

TEST_F(TextInputTest, AStringIsOneLineWithAnOptionalLineEnd) {
    // With the flag set, the line end arrives as a token of its own, kind 17, after the last word.
    // ReadAll empties the stack, so the same object then serves for the case without it.
    PushString("a b", 1);
    EXPECT_EQ(ReadAll(), (Tokens{"A", "B", "<17>"}));
    PushString("a b", 0);
    EXPECT_EQ(ReadAll(), (Tokens{"A", "B"}));
}

TEST_F(TextInputTest, APushBeyondTheMaximumDepthIsRefused) {
    // Four pushes use up the depth passed to TxiOpen in SetUp.
    for (int i = 0; i < 4; ++i)
        PushString("x");
    std::uint8_t status = 99;
    TxiCnxStr(txi.get(), "y", 0, &status);
    EXPECT_EQ(status, TXI_TOO_MANY_LEVELS);
    TxiStatusRecord record{};
    TxiStatus(txi.get(), &record);
    // The refused push must leave the stack as it was: still four deep, with no trace of "y" in
    // the tokens.
    EXPECT_EQ(record.depth, 4);
    EXPECT_EQ(ReadAll(), (Tokens{"X", "X", "X", "X"}));
}

// A file read to its end gives kind 0 once with its source-end flag, then the source below.
TEST_F(TextInputTest, AFileEndGoesOnWithTheSourceBelow) {
    struct Case {
        std::uint8_t lineEnd, sourceEnd;
        Tokens tokens;
    };
    // In the last row the carriage return and line feed count as one line end, and "y" gets its
    // line end although no break follows it. "Z" has none, since PushString was called without the
    // flag.
    const Case cases[] = {
        {0, 0, {"X", "Y", "Z"}},
        {0, 1, {"X", "Y", "<0>", "Z"}},
        {1, 1, {"X", "<17>", "Y", "<17>", "<0>", "Z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.lineEnd) << int(c.sourceEnd));
        PushString("z");
        PushFile("x\r\ny", c.lineEnd, c.sourceEnd);
        EXPECT_EQ(ReadAll(), c.tokens);
        // The object closes the file itself once it is read to the end, so TearDown finds nothing
        // left to close here.
        EXPECT_EQ(files.back().handle, -1) << "the ended file is closed";
    }
}

TEST_F(TextInputTest, MarkersEndOrCutTheLine) {
    struct Case {
        std::uint8_t kind;
        const char* marker;
        const char* line;
        Tokens tokens;
    };
    // A marker of two characters counts only as a whole: in "A / B // C" the single slash is still
    // a delimiter token, and only the double one ends the line.
    const Case cases[] = {
        {TXI_MARKER_CUT, "!", "A !B", {"A"}},
        {TXI_MARKER_CUT, "!", "A B!C D", {"A", "B"}},
        {TXI_MARKER_TOKEN, "!", "A !B", {"A"}},
        {TXI_MARKER_TOKEN, "//", "A / B // C", {"A", "/", "B"}},
        {TXI_MARKER_NONE, "!", "A !B", {"A", "!", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TxiSettings settings{};
        settings.markerKind = c.kind;
        std::strcpy(settings.marker, c.marker);
        // TxiConfig sets the scan flags together with the marker, so leaving this field at zero
        // would replace the default flags as well.
        settings.scanFlags = SCAN_DEFAULT_FLAGS;
        // Configured while the stack is empty, the marker holds for the file pushed next. Each row
        // replaces the marker of the row before.
        TxiConfig(txi.get(), &settings);
        PushFile(std::string(c.line) + "\n", 0, 0);
        EXPECT_EQ(ReadAll(), c.tokens);
    }
}

TEST_F(TextInputTest, QuotedTextsJoinLinesUntilTheClosingQuote) {
    PushFile("x 'ab\ncd\nef' y\n", 0, 0);
    std::uint8_t status = 99;
    char ident[20];
    // Takes the "x" first, so that the quoted text is the next thing to read.
    TxiRIdent(txi.get(), ident, 19, &status);
    char quote = 0;
    char text[40];
    // The size counts characters without the terminator, so a buffer of 40 is passed as 39.
    TxiRQuoted(txi.get(), &quote, text, 39, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_EQ(quote, '\'');
    // The line breaks inside the quotes leave nothing behind: "ab", "cd" and "ef" meet without a
    // blank.
    EXPECT_STREQ(text, "abcdef");
    // Reading continues right behind the closing quote, on the third line of the file.
    EXPECT_EQ(ReadAll(), (Tokens{"Y"}));
}

TEST_F(TextInputTest, QuotedTextReaderCases) {
    struct Case {
        const char* line;
        std::uint8_t lineEnd;
        std::int32_t size;
        std::uint8_t status;
        const char* text;
    };
    // A text longer than the size is cut and still succeeds: "abcdef" with size 3 gives "abc".
    // Empty quotes also succeed, with an empty text.
    const Case cases[] = {
        {"\"ab c\" d", 0, 10, TXI_OK, "ab c"},
        {"'' d", 0, 10, TXI_OK, ""},
        {"'abcdef'", 0, 3, TXI_OK, "abc"},
        {"'open", 0, 10, TXI_WRONG_TOKEN, ""},  // a string has no further lines
        {"'open", 1, 10, TXI_WRONG_TOKEN, ""},
        {"word", 0, 10, TXI_WRONG_TOKEN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PushString(c.line, c.lineEnd);
        char text[16] = "";
        char quote = 0;
        std::uint8_t status = 99;
        TxiRQuoted(txi.get(), &quote, text, c.size, &status);
        EXPECT_EQ(status, c.status);
        if (c.status == TXI_OK) {
            EXPECT_STREQ(text, c.text);
        }
        std::uint8_t ignored;
        // Rows such as the first leave "d" unread. Popping what remains keeps old sources from
        // filling the four levels or from supplying tokens to a later row.
        while (txi->depth > 0)
            TxiDscnx(txi.get(), 0, &ignored);
    }
}

TEST_F(TextInputTest, AnOpenQuoteAtTheEndOfAFileIsAWrongToken) {
    // Unlike a string, a file has further lines to join, so the reader goes through both before it
    // can tell that the quote stays open.
    PushFile("'never\nclosed\n", 0, 0);
    char text[40];
    char quote = 0;
    std::uint8_t status = 99;
    TxiRQuoted(txi.get(), &quote, text, 39, &status);
    EXPECT_EQ(status, TXI_WRONG_TOKEN);
}

TEST_F(TextInputTest, NumberReaders) {
    struct Case {
        const char* line;
        int reader;  // 0 card, 1 int, 2 real
        std::uint8_t status;
        double value;
    };
    // The minus sign may stand apart from its digits, as in "- 5". 40000 is above the 16-bit
    // signed maximum of 32767 and is still taken by the integer and real readers, while the card
    // reader stops at 65535 and takes no sign.
    const Case cases[] = {
        {"- 5", 1, TXI_OK, -5},
        {"-5", 1, TXI_OK, -5},
        {"40000", 1, TXI_OK, 40000},
        {"2.5", 1, TXI_WRONG_TOKEN, 0},
        {"- x", 1, TXI_WRONG_TOKEN, 0},
        {"65535", 0, TXI_OK, 65535},
        {"70000", 0, TXI_WRONG_TOKEN, 0},
        {"-1", 0, TXI_WRONG_TOKEN, 0},
        {"7", 2, TXI_OK, 7},
        {"40000", 2, TXI_OK, 40000},
        {"2.5", 2, TXI_OK, 2.5},
        {"-2.5", 2, TXI_OK, -2.5},
        {"abc", 2, TXI_WRONG_TOKEN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.line << " reader " << c.reader);
        PushString(c.line);
        std::uint8_t status = 99;
        double value = 0;
        std::int32_t integer = 0;
        if (c.reader == 0) TxiRCard(txi.get(), &integer, &status);
        if (c.reader == 1) TxiRInt(txi.get(), &integer, &status);
        if (c.reader == 2) TxiRReal(txi.get(), &value, &status);
        // The card and integer readers fill the integer, the real reader fills the double.
        // Converting here lets one column hold every expected value, and all of them are exact in
        // a double, so they can be compared for equality.
        if (c.reader != 2) value = integer;
        EXPECT_EQ(status, c.status);
        if (c.status == TXI_OK) {
            EXPECT_EQ(value, c.value);
        }
        std::uint8_t ignored;
        while (txi->depth > 0)
            TxiDscnx(txi.get(), 0, &ignored);
    }
}

TEST_F(TextInputTest, AWrongTokenIsConsumed) {
    PushString("1 abc");
    char ident[20];
    std::uint8_t status = 99;
    // Meets the number 1, fails and uses it up. The next call therefore finds "abc" and not the
    // same number again.
    TxiRIdent(txi.get(), ident, 19, &status);
    EXPECT_EQ(status, TXI_WRONG_TOKEN);
    TxiRIdent(txi.get(), ident, 19, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_STREQ(ident, "ABC");
    TxiRIdent(txi.get(), ident, 19, &status);
    EXPECT_EQ(status, TXI_EXHAUSTED);
}

TEST_F(TextInputTest, PushedBackTokensAndLinesAreReadAgain) {
    PushFile("a b c\nd\n", 0, 0);
    ScanToken token{};
    std::uint8_t status = 99;
    TxiRToken(txi.get(), &token, &status);
    TxiRToken(txi.get(), &token, &status);
    // Puts back "b", the token read last, so the next read returns it a second time.
    TxiPToken(txi.get());
    TxiRToken(txi.get(), &token, &status);
    EXPECT_EQ(Show(token), "B");
    char rest[10];
    // The rest starts directly behind the token, so the blank before "c" is kept.
    TxiRSLine(txi.get(), rest, 9, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_STREQ(rest, " c");
    // Putting the line back rewinds to its start and not to where the rest began: "A" and "B" come
    // again although they had been read as tokens.
    TxiPSLine(txi.get());
    EXPECT_EQ(ReadAll(), (Tokens{"A", "B", "C", "D"}));
}

TEST_F(TextInputTest, RestOfLineIsCutToTheSizeAndTheNextReadStartsANewLine) {
    PushFile("abcdef\nnext\n", 0, 0);
    char rest[4];
    std::uint8_t status = 99;
    // The line is used up as a whole. The "def" that does not fit is dropped, and the next read
    // starts at "next".
    TxiRSLine(txi.get(), rest, 3, &status);
    EXPECT_STREQ(rest, "abc");
    EXPECT_EQ(ReadAll(), (Tokens{"NEXT"}));
}

TEST_F(TextInputTest, WhiteWordsTakeAnyCharacters) {
    // Only blanks separate these words: the plus sign, the comma and the lone quote stay inside
    // the first one, and runs of blanks are skipped.
    PushString("  a+b,'c  d", 1);
    char word[20];
    std::uint8_t status = 99;
    TxiRWhite(txi.get(), word, 19, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_STREQ(word, "a+b,'c");
    TxiRWhite(txi.get(), word, 19, &status);
    EXPECT_STREQ(word, "d");
    TxiRWhite(txi.get(), word, 19, &status);
    EXPECT_EQ(status, TXI_WRONG_TOKEN);  // the line end
}

TEST_F(TextInputTest, NameReaders) {
    PushString("ab:cd.e xy a*:b. q* c:\\Dir\\F.txt /usr/Lib tail", 0);
    std::uint8_t status = 99;
    TxiObjectName object{};
    TxiRObject(txi.get(), &object, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_STREQ(object.bank, "AB");
    EXPECT_STREQ(object.name, "CD");
    EXPECT_STREQ(object.qualifier, "E");
    // The same record is used again, so the empty bank also shows that "AB" from the first name
    // was cleared.
    TxiRObject(txi.get(), &object, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_STREQ(object.bank, "");
    EXPECT_STREQ(object.name, "XY");
    TxiWildObjectName wildObject{};
    std::uint8_t wild = 0;
    // The refused name is consumed whole, up to the blank, which is why the second call starts at
    // "q*".
    TxiRWildObj(txi.get(), &wildObject, &wild, &status);
    EXPECT_EQ(status, TXI_WRONG_TOKEN);                   // an empty qualifier
    TxiRWildObj(txi.get(), &wildObject, &wild, &status);  // "q*"
    EXPECT_EQ(status, TXI_OK);
    EXPECT_STREQ(wildObject.parts.name, "Q*");
    EXPECT_EQ(wildObject.bankOrNameWild, 1);
    EXPECT_EQ(wild, 1);
    char path[64];
    // Paths keep their letters as written, although the string was pushed with the default flags,
    // which turn identifiers into upper case.
    TxiRFile(txi.get(), 0, path, 63, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_STREQ(path, "c:\\Dir\\F.txt");
    TxiRFile(txi.get(), 1, path, 63, &status);
    EXPECT_STREQ(path, "/usr/Lib");
    // The source's flags are back: upper case, no paths.
    char ident[20];
    TxiRIdent(txi.get(), ident, 19, &status);
    EXPECT_STREQ(ident, "TAIL");
    std::uint16_t flags = 0;
    ScanGetConfig(&flags);
    EXPECT_EQ(flags, SCAN_DEFAULT_FLAGS);
}

TEST_F(TextInputTest, WildcardsOnlyForTheWildReaders) {
    // The three equal words are read in three ways: as one wildcard text, as an identifier with a
    // delimiter behind it, and as two delimiter reads of which the first fails.
    PushString("ab* ab* ab* f*.t", 0);
    std::uint8_t status = 99;
    std::uint8_t wild = 0;
    char text[20];
    TxiRWild(txi.get(), text, 19, &wild, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_STREQ(text, "AB*");
    EXPECT_EQ(wild, 1);
    TxiRIdent(txi.get(), text, 19, &status);  // "ab" then "*" as a delimiter
    EXPECT_EQ(status, TXI_OK);
    TxiRDelim(txi.get(), '*', &status);
    EXPECT_EQ(status, TXI_OK);
    // The mismatch consumes "ab", so the star behind it is next.
    TxiRDelim(txi.get(), '+', &status);  // "ab"
    EXPECT_EQ(status, TXI_WRONG_TOKEN);
    // Takes the star left from the third word; without this read the file name reader would start
    // on it and not on "f*.t".
    TxiRDelim(txi.get(), '*', &status);
    TxiRWildFile(txi.get(), 1, text, 19, &wild, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_STREQ(text, "f*.t");
    EXPECT_EQ(wild, 1);
}

TEST_F(TextInputTest, DateAndTimeReadersCopyTheirValues) {
    PushString("1990Q4 12.5.2003 12:30:15.5 1.2.2000@3:04 x", 0);
    std::uint8_t status = 99;
    ScanPeriod period{};
    TxiRPeriod(txi.get(), &period, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_EQ(period.year, 1990);
    EXPECT_EQ(period.separator, 'Q');
    EXPECT_EQ(period.number, 4);
    ScanDate date{};
    TxiRDate(txi.get(), &date, &status);
    // Folds the three fields into one number, 127003 for 12.5.2003, so a single check covers day,
    // month and year.
    EXPECT_EQ(date.day * 10000 + date.month * 1000 + date.year, 12 * 10000 + 5 * 1000 + 2003);
    ScanTime time{};
    TxiRTime(txi.get(), &time, &status);
    EXPECT_EQ(time.seconds, 15);
    // The fraction is the digit behind the point as an integer, 5 for "15.5".
    EXPECT_EQ(time.fraction, 5);
    ScanStamp stamp{};
    TxiRStamp(txi.get(), &stamp, &status);
    EXPECT_EQ(status, TXI_OK);
    EXPECT_EQ(stamp.year, 2000);
    EXPECT_EQ(stamp.minutes, 4);
    // "x" is not a stamp, so the reader refuses it.
    TxiRStamp(txi.get(), &stamp, &status);
    EXPECT_EQ(status, TXI_WRONG_TOKEN);
}

TEST_F(TextInputTest, PoppingRestoresTheFlagsOfTheSourceBelow) {
    ScanConfig(SCAN_LOWER_CASE);
    PushString("AbC");
    // Each source keeps the flags that were in force when it was pushed. The change to upper case
    // reaches "dEf" only, and "AbC" is read in lower case once it is on top again.
    ScanConfig(SCAN_UPPER_CASE);
    PushString("dEf");
    TxiStatusRecord record{};
    TxiStatus(txi.get(), &record);
    EXPECT_EQ(record.topKind, TXI_STRING);
    EXPECT_EQ(ReadAll(), (Tokens{"DEF", "abc"}));
    std::uint8_t status = 99;
    // ReadAll has popped both strings, and a pop on an empty stack reports exhaustion.
    TxiDscnx(txi.get(), 0, &status);
    EXPECT_EQ(status, TXI_EXHAUSTED);
}

TEST_F(TextInputTest, StatusCountsFilesAndConfigKeepsFlagsForTheTop) {
    PushFile("a\n", 0, 0);
    PushString("b");
    TxiSettings settings{TXI_MARKER_TOKEN, "#", SCAN_UPPER_CASE | SCAN_WILDCARDS};
    // Called with the string on top, so the new flags are stored for that source and the file
    // below keeps its own. Index 0 of the sources is the bottom of the stack.
    TxiConfig(txi.get(), &settings);
    TxiStatusRecord record{};
    TxiStatus(txi.get(), &record);
    EXPECT_EQ(record.depth, 2);
    // The string adds to the depth but to neither the file nor the pipe count.
    EXPECT_EQ(record.files, 1);
    EXPECT_EQ(record.pipes, 0);
    EXPECT_EQ(record.scanFlags, SCAN_UPPER_CASE | SCAN_WILDCARDS);
    EXPECT_EQ(record.markerKind, TXI_MARKER_TOKEN);
    EXPECT_STREQ(record.marker, "#");
    EXPECT_EQ(txi->sources[1].scanFlags, SCAN_UPPER_CASE | SCAN_WILDCARDS);
    EXPECT_EQ(txi->sources[0].scanFlags, SCAN_DEFAULT_FLAGS);
}

TEST_F(TextInputTest, ClosingAClosedFileOnPopIsAFileError) {
    PushFile("a\n", 0, 0);
    std::uint8_t status = 99;
    // Closes the record behind the object's back, so that the close done by the pop fails.
    FilClose(&files.back(), &status);
    TxiDscnx(txi.get(), 1, &status);
    EXPECT_EQ(status, TXI_FILE_ERROR);
}

TEST_F(TextInputTest, AFileReadFailureEndsTheSourceWithStatus5) {
    PushString("below");
    PushFile("a\n", 0, 0);
    std::uint8_t status = 99;
    // With its file closed, the top source fails at the first read. The failure is reported once,
    // the source is dropped, and "below" follows.
    FilClose(&files.back(), &status);
    EXPECT_EQ(ReadAll(), (Tokens{"status 5", "BELOW"}));
}

TEST_F(TextInputTest, TheConsolePromptsForEachLineAndEndsWithItsInput) {
    StdinFrom in(folder, "a b\nc\n");
    StdoutCapture out(folder);
    std::uint8_t status = 99;
    TxiCnxCon(txi.get(), "a prompt longer than twenty", 1, 1, &status);
    ASSERT_EQ(status, TXI_OK);
    EXPECT_EQ(ReadAll(), (Tokens{"A", "B", "<17>", "C", "<17>", "<0>"}));
    // The prompt is cut to its first 20 characters.
    const std::string prompt = "a prompt longer than";
    // Two lines take three prompts: the third is shown for the read that finds the end of the
    // input.
    EXPECT_EQ(out.Text(), prompt + prompt + prompt);
}

TEST_F(TextInputTest, AConsoleWithoutItsSourceEndFlagGivesOneLine) {
    StdinFrom in(folder, "a\nb\n");
    StdoutCapture out(folder);
    std::uint8_t status = 99;
    PushString("below");
    TxiCnxCon(txi.get(), "> ", 0, 0, &status);
    // With the flag clear the console gives way after its first line, so "b" is never asked for
    // and no source-end token appears.
    EXPECT_EQ(ReadAll(), (Tokens{"A", "BELOW"}));
}

// Named-pipe sources read length-prefixed lines from a connected socket.
class TextInputPipeTest : public TextInputTest {
  protected:
    void SetUp() override {
        TextInputTest::SetUp();
        std::uint8_t status = 99;
        NmpStartup(&status);
        ASSERT_EQ(status, NMP_OK);
        NmpPair(&writer, &reader, &status);
        ASSERT_EQ(status, 0);
    }
    // NMP_NO_SOCKET marks an end that is already closed, by CloseWriter or by the input object,
    // and must not be closed again. The sockets go before NmpCleanup ends their library.
    void TearDown() override {
        std::uint8_t status = 0;
        if (writer != NMP_NO_SOCKET) NmpClose(writer, &status);
        if (reader != NMP_NO_SOCKET) NmpClose(reader, &status);
        NmpCleanup(&status);
        TextInputTest::TearDown();
    }
    // Sends one frame: the length in two bytes, low byte first, then the characters. A line of 305
    // characters starts with the bytes 31 01 in hexadecimal. Two bytes limit a line to 65535
    // characters.
    void Send(const std::string& line) {
        std::string frame;
        frame += static_cast<char>(line.size() & 0xFF);
        frame += static_cast<char>(line.size() >> 8);
        frame += line;
        std::uint8_t status = 99;
        NmpWrite(writer, frame.data(), static_cast<std::int32_t>(frame.size()), &status);
        ASSERT_EQ(status, NMP_OK);
    }
    void CloseWriter() {
        std::uint8_t status = 99;
        NmpClose(writer, &status);
        // Tells TearDown that this end is gone.
        writer = NMP_NO_SOCKET;
    }

    NmpSocket writer = NMP_NO_SOCKET;
    NmpSocket reader = NMP_NO_SOCKET;
};

TEST_F(TextInputPipeTest, LinesComeUntilThePeerCloses) {
    Send("a b");
    Send("");
    Send(std::string(300, 'x') + " lost");  // kept to 255 characters
    Send("c");
    // All frames are sent and the writer is closed before the first read, so one thread is enough.
    // The close is what ends the source.
    CloseWriter();
    std::uint8_t status = 99;
    TxiCnxNmp(txi.get(), reader, 1, 1, &status);
    ASSERT_EQ(status, TXI_OK);
    TxiStatusRecord record{};
    TxiStatus(txi.get(), &record);
    EXPECT_EQ(record.pipes, 1);
    const Tokens tokens = ReadAll();
    // Nine tokens: "A", "B" and a line end, the line end of the empty line, the long word and its
    // line end, "C" and its line end, and the source end. The word "lost" lies beyond character
    // 255 and gives no token.
    ASSERT_EQ(tokens.size(), 9u);
    EXPECT_EQ(tokens[0], "A");
    EXPECT_EQ(tokens[3], "<17>");
    EXPECT_EQ(tokens[4], "XXXXXXXXXXXXXXXXXXX");
    EXPECT_EQ(tokens[5], "<17>");
    EXPECT_EQ(tokens[6], "C");
    EXPECT_EQ(tokens[8], "<0>");
    reader = NMP_NO_SOCKET;  // closed when its ended source was popped
}

TEST_F(TextInputPipeTest, APipeThatFailsEndsTheSourceWithStatus6) {
    std::uint8_t status = 99;
    // This number does not come from NmpPair, and reading from it fails. The pair made by SetUp
    // stays unused and is closed by TearDown.
    TxiCnxNmp(txi.get(), 0x7ffffff0u, 0, 0, &status);
    EXPECT_EQ(ReadAll(), (Tokens{"status 6"}));
}

}  // namespace
