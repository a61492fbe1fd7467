// The session wrapper against a real engine started through the client stub: sessions and
// their result blocks, sharing, and the export, matrix and compute texts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "client/srvlink.h"
#include "client/wq_session.h"
#include "platform/ui/message_box.h"

#ifndef QUORIN_SQUOR32
#error "QUORIN_SQUOR32 must name the engine program"
#endif
#ifndef QUORIN_SUPPORT_DIR
#error "QUORIN_SUPPORT_DIR must name the folder of the SUPPORT bank"
#endif

namespace {

// Room for the largest text a data call may write: 32,000 characters and the closing 0.
constexpr std::size_t TextRoom = 32001;
// The whole zero-filled block. Execute offers only 64,000 of these bytes as output area, so the
// last one stays outside the size it passes on.
constexpr std::size_t BlockSize = 64001;

using Box = std::tuple<std::string, std::string, std::uint32_t>;

// True while an engine started by this process still runs (an ended one not yet reaped counts
// as gone).
bool AnEngineOfOursRuns() {
    // Only the file name matters here, because the kernel's stat line gives a process name without
    // its folder.
    const std::string program = std::filesystem::path(QUORIN_SQUOR32).filename().string();
    std::error_code error;
    // With the error code a /proc that cannot be opened gives an empty loop, and so the answer
    // false, instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries that are not processes have no stat file below them, and a process may end
        // between the listing and the open; both are skipped.
        if (!std::getline(stat, line)) continue;
        // pid (name) state parent ...; the name may hold blanks and parentheses.
        std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        // Reading starts behind the last parenthesis, so a name with blanks or parentheses cannot
        // shift the state letter and the parent number.
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (!(rest >> state >> parent)) continue;
        // The kernel keeps at most 15 characters of a process name, so the program name is
        // compared by its first 15. State Z is an ended child that still waits to be reaped.
        if (parent == ::getpid() && state != 'Z' &&
            program.compare(0, 15, line.substr(open + 1, close - open - 1)) == 0)
            return true;
    }
    return false;
}

// A session of a local engine in a folder of its own, made through the wrapper.
class WrapperSessionTest : public ::testing::Test {
  protected:
    // The order matters: folder, environment and box recorder are in place before the stub starts
    // and connects, because a child process takes over the folder and environment of the moment it
    // is started.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/wq_session_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        // Boxes are recorded instead of shown, so a test can check their text and none waits for a
        // user. The recorder holds `this` and must be taken out before the fixture ends.
        quorin::platform::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string& title, std::uint32_t style) {
                boxes.emplace_back(text, title, style);
                return 1;
            });
        ASSERT_EQ(SrvStartup(), 0);
        // The 0x7F fill is a marker: a call that copies nothing leaves it in place, which the
        // failure tests check.
        text.assign(TextRoom, '\x7f');
        Connect(handle, block);
    }
    // The only client of a running engine is refused its disconnect with status 113, so STOP goes
    // first. A test that has already disconnected left a null block, and both steps are skipped.
    void TearDown() override {
        if (block.text != nullptr) {
            Execute("STOP;");
            std::int16_t status = 0;
            WQDisconn(&handle, &block, &status);
        }
        SrvCleanup();
        // The recorder points into this fixture object, and the next test makes a new one.
        quorin::platform::SetMessageBoxPresenter({});
        // Going back before the removal keeps the process out of a deleted folder, where the next
        // SetUp could not read its current path.
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The results come back through references because the ASSERT macros need a function that
    // returns void. A failed ASSERT leaves only this function, not the test that called it.
    void Connect(SrvHandle*& session, ResultBlock& result) {
        std::int16_t status = -99;
        WQConnect("dos", "user", "password", "service", nullptr, nullptr, nullptr, QUORIN_SQUOR32,
                  &session, &result, &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(result.text, nullptr);
    }

    // Runs commands with the session block as the output area, as the front end does.
    std::int16_t Execute(const char* commands) {
        std::vector<char> request(1024);
        std::int16_t mode = -1;
        SrvResultCode result =
            SrvExecute(&handle, commands, 64000, block.text,
                       static_cast<std::uint16_t>(request.size()), request.data(), &mode);
        // Folds two outcomes into one number: the mode when the call itself worked, otherwise a
        // value below -1000. A call result of 113, for example, comes back as -1113.
        return result == 0 ? mode : -1000 - result;
    }

    // Four quarters of 1997: A and B over all of them, D over the first two.
    void MakeSeries() {
        // D is made while the period is two quarters long, and only then is the period widened.
        // The session range is therefore four quarters while D is stored for two, which the range
        // and missing value tests depend on. The other values probe rounding: 1.25, 2.5 and 3.75
        // lie on a half, and -0.3 rounds to zero but keeps its sign.
        ASSERT_EQ(Execute("SET FREQ QUARTERLY; SET PERIOD 1997Q1 1997Q2; SERIES D = 1, 2;"
                          "SET PERIOD 1997Q1 1997Q4; SERIES A = 1.25, 2.5, 3.75, 5;"
                          "SERIES B = -0.3, 10, 20.04, 7;"),
                  0);
    }

    // The start values are markers, so an output the call never wrote shows up in the checks.
    struct export_result_type {
        std::int16_t status = -99;
        std::int32_t frequency = -1, first = -1, last = -1;
        std::string text;
    };
    // Refills the whole buffer before each call, so nothing of an earlier export can pass for a
    // new result. When the call writes nothing, the copied text is all 32,001 marker characters.
    export_result_type Export(const char* list, const char* missing, std::int16_t decimals,
                              std::int16_t flags) {
        export_result_type r;
        text.assign(TextRoom, '\x7f');
        WQExportEx(&handle, &block, list, missing, decimals, flags, 0, 0, 0, &r.frequency, &r.first,
                   &r.last, &r.status, text.data());
        r.text = text.c_str();
        return r;
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
    SrvHandle* handle = nullptr;
    // Owned by the wrapper: the tests read it and pass it on but never free it. A null text also
    // tells TearDown that the session is already closed.
    ResultBlock block;
    std::string text;
    // Grows over the whole test; a test that makes several calls clears it before it counts again.
    std::vector<Box> boxes;
};

// ---- sessions and blocks

TEST_F(WrapperSessionTest, ConnectGivesAZeroFilledBlockThatServesAsOutputArea) {
    EXPECT_NE(block.handle, 0u);
    for (std::size_t i = 0; i < BlockSize; ++i)
        ASSERT_EQ(block.text[i], '\0') << i;
    EXPECT_EQ(Execute("SET FREQ QUARTERLY;"), 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WrapperSessionTest, AConnectThatFailsReleasesItsBlock) {
    SrvHandle* other = nullptr;
    ResultBlock other_block;
    std::int16_t status = -99;
    // The program path names nothing in the fresh folder, so no engine can start. The block made
    // ahead of the stub's call must be given back, which shows as both fields being 0.
    WQConnect("dos", "user", "password", "service", nullptr, nullptr, nullptr,
              (folder_ / "no-such-program").c_str(), &other, &other_block, &status);
    EXPECT_EQ(status, 76);
    EXPECT_EQ(other_block.text, nullptr);
    EXPECT_EQ(other_block.handle, 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WrapperSessionTest, TheOnlyClientsDisconnectIsRefusedAndKeepsTheBlock) {
    // A copy of address and handle, because a release would set both to 0 in the block itself.
    ResultBlock before = block;
    std::int16_t status = -99;
    WQDisconn(&handle, &block, &status);
    EXPECT_EQ(status, 113);
    EXPECT_EQ(block.text, before.text);
    EXPECT_EQ(block.handle, before.handle);
    // The session and its block go on serving commands.
    MakeSeries();
    // Only values remain, rounded half up to whole numbers: 1.25 gives 1, 2.5 gives 3, 3.75 gives
    // 4.
    export_result_type r = Export("a", "na", 0, WQNoDateRow | WQNoHeader);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, "1\t3\t4\t5\r\n");
}

TEST_F(WrapperSessionTest, ASharedSessionTakesASecondClientWithItsOwnBlock) {
    char location[SrvLocationSize] = {};
    char key[SrvKeySize] = {};
    std::int16_t status = -99;
    WQShare(location, key, &handle, &status);
    ASSERT_EQ(status, 0);
    ASSERT_GT(std::strlen(location), 0u);
    for (const char* c = location; *c != '\0'; ++c)
        EXPECT_TRUE(std::isdigit(*c)) << location;
    ASSERT_EQ(std::strlen(key), 32u);
    for (const char* c = key; *c != '\0'; ++c)
        EXPECT_TRUE(std::isxdigit(*c)) << key;

    // A wrong key is refused, and the refused attach keeps no block.
    SrvHandle* second = nullptr;
    ResultBlock second_block;
    status = -99;
    std::string wrong(key);
    // Changes one digit into another valid one, so the key keeps its length and form and is wrong
    // only in its value.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    WQAttach("dos", location, wrong.c_str(), &second, &second_block, &status);
    EXPECT_EQ(status, 105);
    EXPECT_EQ(second_block.text, nullptr);
    EXPECT_EQ(second_block.handle, 0u);

    status = -99;
    // The same two variables serve again, which works because the refused attach left the block
    // empty.
    WQAttach("dos", location, key, &second, &second_block, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(second_block.text, nullptr);
    EXPECT_NE(second_block.text, block.text);
    EXPECT_NE(second_block.handle, block.handle);

    // With two clients the second may leave; its block goes with it.
    status = -99;
    WQDisconn(&second, &second_block, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(second_block.text, nullptr);
    EXPECT_EQ(second_block.handle, 0u);
    // The first client's session must outlive the second one's leaving.
    EXPECT_EQ(Execute("SET FREQ QUARTERLY;"), 0);
}

TEST_F(WrapperSessionTest, AStoppedEngineMakesTheDataCallsACommunicationError) {
    MakeSeries();
    Execute("STOP;");
    // A stopped engine only waits for the disconnect and resets the channel of any other
    // request: the stub reports the reset itself.
    export_result_type r = Export("a", "na", 0, 0);
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Box("Communication error.", "WQUORIN", quorin::platform::BoxOk));
    EXPECT_EQ(text[0], '\x7f');  // nothing built, nothing copied

    // The disconnect that follows the stop is taken, and the block goes with the session.
    std::int16_t status = -99;
    // The same call by an only client gives 113 while the engine runs; after STOP it gives 0.
    // TearDown then finds a null block and does nothing more with the session.
    WQDisconn(&handle, &block, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(block.text, nullptr);
    EXPECT_EQ(block.handle, 0u);
}

TEST_F(WrapperSessionTest, AnEngineThatIsGoneFailsTheCallsAndItsDisconnectReleasesTheBlock) {
    MakeSeries();
    // The engine ends itself after a second without requests.
    ASSERT_TRUE(AnEngineOfOursRuns());
    ASSERT_EQ(SrvConfig(&handle, 1), 0);
    // Polls for at most 400 times 50 ms, about 20 seconds. The check before the loop proves that
    // the engine can be found at all; without it, a search that never matches would pass as an
    // ended engine.
    for (int i = 0; i < 400 && AnEngineOfOursRuns(); ++i)
        ::usleep(50000);
    ASSERT_FALSE(AnEngineOfOursRuns());

    export_result_type r = Export("a", "na", 0, 0);
    EXPECT_NE(r.status, 0);
    // The exact channel error is left open, but -1 is excluded because it stands for the wrapper's
    // own failures, such as no memory or a text that is too long.
    EXPECT_NE(r.status, -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Box("Communication error.", "WQUORIN", quorin::platform::BoxOk));
    EXPECT_EQ(text[0], '\x7f');

    // A disconnect that fails on the channel is no refusal: the block is released.
    std::int16_t status = 0;
    WQDisconn(&handle, &block, &status);
    EXPECT_NE(status, 0);
    // Statuses 112 to 119 are the engine's refusals, which would have kept the block.
    EXPECT_FALSE(status >= 112 && status <= 119) << status;
    EXPECT_EQ(block.text, nullptr);
    EXPECT_EQ(block.handle, 0u);
}

// ---- export

TEST_F(WrapperSessionTest, ExportLayoutsFollowTheOptionFlags) {
    MakeSeries();
    struct Case {
        const char* what;
        const char* list;
        std::int16_t decimals;
        std::int16_t flags;
        const char* expected;
    };
    // Worked roundings: 1.25 at one decimal keeps the digits 12, and the next digit 5 raises them
    // to 1.3. 20.04 keeps 200 and drops the 4, giving 20.0. -0.3 at no decimals keeps no digit, is
    // padded to 0 and still gets its minus sign, so "-0" is expected. Dates are written without
    // decimals whatever the case asks for.
    const Case cases[] = {
        {"a line per series with dates", "a,b", 2, 0,
         "\"NAME\"\t199701\t199702\t199703\t199704\r\n"
         "\"A\"\t1.25\t2.50\t3.75\t5.00\r\n"
         "\"B\"\t-0.30\t10.00\t20.04\t7.00\r\n"},
        {"names as typed are upper-cased, blanks dropped", "a , b", 0, WQNoQuotes,
         "NAME\t199701\t199702\t199703\t199704\r\n"
         "A\t1\t3\t4\t5\r\n"
         "B\t-0\t10\t20\t7\r\n"},
        {"a line per period", "b,a", 1, WQLinePerPeriod,
         "\"DATE\"\t\"B\"\t\"A\"\r\n"
         "199701\t-0.3\t1.3\r\n"
         "199702\t10.0\t2.5\r\n"
         "199703\t20.0\t3.8\r\n"
         "199704\t7.0\t5.0\r\n"},
        {"only values", "a", 0, WQNoDateRow | WQNoHeader, "1\t3\t4\t5\r\n"},
        {"a line per period without dates and header", "a,b", 0,
         WQNoDateRow | WQNoHeader | WQLinePerPeriod, "1\t-0\r\n3\t10\r\n4\t20\r\n5\t7\r\n"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        export_result_type r = Export(c.list, "na", c.decimals, c.flags);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.text, c.expected) << c.what;
        // Period numbers are compared by distance only: four quarters lie 3 apart from first to
        // last.
        EXPECT_EQ(r.last - r.first, 3) << c.what;
        EXPECT_STREQ(block.text, r.text.c_str()) << c.what;  // built in the session block
        EXPECT_TRUE(boxes.empty()) << c.what;
    }
}

TEST_F(WrapperSessionTest, ExportRangeIsTheCommonStoredRangeUnlessTheSessionsIsAsked) {
    MakeSeries();
    // A covers four quarters and D the first two, so the common range is two quarters and the
    // distance 1.
    export_result_type common = Export("a,d", "na", 0, WQNoDateRow | WQNoHeader);
    EXPECT_EQ(common.status, 0);
    EXPECT_EQ(common.text, "1\t3\r\n1\t2\r\n");
    EXPECT_EQ(common.last - common.first, 1);

    // Over the session's range D has no data for the last two quarters. They come out as the
    // caller's missing text, upper-cased and quoted like a name, while numbers are never quoted.
    export_result_type session = Export("a,d", "na", 0, WQNoDateRow | WQNoHeader | WQCurrentRange);
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.text, "1\t3\t4\t5\r\n1\t2\t\"NA\"\t\"NA\"\r\n");
    EXPECT_EQ(session.last - session.first, 3);
    EXPECT_EQ(session.first, common.first);
    EXPECT_EQ(session.frequency, common.frequency);

    // The no-quotes flag also covers the missing text, which is still upper-cased: n/a becomes
    // N/A.
    export_result_type unquoted =
        Export("d", "n/a", 0, WQNoDateRow | WQNoHeader | WQCurrentRange | WQNoQuotes);
    EXPECT_EQ(unquoted.text, "1\t2\tN/A\tN/A\r\n");
}

TEST_F(WrapperSessionTest, AMissingSeriesFailsTheExportUnlessAllowed) {
    MakeSeries();
    // One unknown name fails the whole export, including the two series that exist.
    export_result_type refused = Export("a,nosuch,b", "na", 0, 0);
    EXPECT_EQ(refused.status, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Box("Export failed.", "WQUORIN", quorin::platform::BoxOk));
    EXPECT_EQ(text, std::string(TextRoom, '\x7f'));  // not touched

    boxes.clear();
    // The unknown series keeps its place in the list, with a missing text for each period.
    export_result_type kept = Export("a,nosuch,b", "na", 0, WQNotAllFound);
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.text,
              "\"NAME\"\t199701\t199702\t199703\t199704\r\n"
              "\"A\"\t1\t3\t4\t5\r\n"
              "\"NOSUCH\"\t\"NA\"\t\"NA\"\t\"NA\"\t\"NA\"\r\n"
              "\"B\"\t-0\t10\t20\t7\r\n");
    EXPECT_TRUE(boxes.empty());

    // The row of the unknown series goes entirely. The date row stays, since only the header is
    // switched off, and merely loses its leading NAME.
    export_result_type dropped =
        Export("a,nosuch,b", "na", 0, WQNotAllFound | WQDropMissing | WQNoHeader);
    EXPECT_EQ(dropped.status, 0);
    EXPECT_EQ(dropped.text,
              "199701\t199702\t199703\t199704\r\n"
              "1\t3\t4\t5\r\n"
              "-0\t10\t20\t7\r\n");
}

TEST_F(WrapperSessionTest, AnExportBeyondTheLimitKeepsWholeItemsAndSaysItIsTooBig) {
    MakeSeries();
    // 9000 decimals make each value longer than 9000 characters: the fourth does not fit.
    export_result_type r = Export("a", "na", 9000, 0);
    EXPECT_EQ(r.status, -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Box("Export is too big.", "WQUORIN", quorin::platform::BoxOk));
    const std::string head = "\"NAME\"\t199701\t199702\t199703\t199704\r\n\"A\"\t1.25";
    EXPECT_EQ(r.text.substr(0, head.size()), head);
    EXPECT_LE(r.text.size(), 32000u);
    ASSERT_FALSE(r.text.empty());
    // The last item that fitted is the third value, so the text ends in its tab and has no line
    // end.
    EXPECT_EQ(r.text.back(), '\t');
    // Three values of 9003 or so characters each, all whole.
    std::size_t tabs = 0;
    for (char c : r.text)
        tabs += c == '\t' ? 1 : 0;
    // Four tabs in the date line, one after the series name and one after each of the three
    // values.
    EXPECT_EQ(tabs, 4u + 1u + 3u);
    EXPECT_STREQ(block.text, r.text.c_str());
}

// ---- matrix and compute

TEST_F(WrapperSessionTest, AMatrixThatDoesNotExistGivesTheServiceStatusWithoutABox) {
    std::int16_t rows = -1, columns = -1, status = -99;
    WQMatrixEx(&handle, &block, "nosuch", "na", 2, &rows, &columns, &status, text.data());
    // The same status as a failed export, but here no box is raised; the caller has to look at the
    // status.
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WrapperSessionTest, ComputeGivesTheSessionRangeOnOneLine) {
    MakeSeries();
    struct Case {
        const char* expression;
        std::int16_t decimals;
        std::int16_t first_index;
        std::int16_t last_index;
        const char* expected;
    };
    // The indexes count from 1 and include both ends of the stored data within the four periods.
    // For d*2 they are 1 and 2, and the other two periods are filled with the missing text, which
    // compute never quotes.
    const Case cases[] = {
        {"a*2", 1, 1, 4, "2.5\t5.0\t7.5\t10.0\r\n"},
        {"d*2", 0, 1, 2, "2\t4\tNA\tNA\r\n"},
        {"b", 2, 1, 4, "-0.30\t10.00\t20.04\t7.00\r\n"},
    };
    for (const Case& c : cases) {
        std::int32_t frequency = -1, first = -1, last = -1;
        std::int16_t first_index = -1, last_index = -1, count = -1, status = -99;
        text.assign(TextRoom, '\x7f');
        WQComputeEx(&handle, &block, c.expression, "na", c.decimals, 0, 0, 0, &frequency, &first,
                    &last, &first_index, &last_index, &count, &status, text.data());
        EXPECT_EQ(status, 0) << c.expression;
        // The count is that of the session's periods, not of the values found, so it is 4 for d*2
        // as well.
        EXPECT_EQ(count, 4) << c.expression;
        EXPECT_EQ(last - first, 3) << c.expression;
        EXPECT_EQ(first_index, c.first_index) << c.expression;
        EXPECT_EQ(last_index, c.last_index) << c.expression;
        EXPECT_STREQ(text.c_str(), c.expected) << c.expression;
        // The text is built in the session block and then copied out, so both must agree.
        EXPECT_STREQ(block.text, c.expected) << c.expression;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WrapperSessionTest, AComputeTheEngineCannotDoGivesTheServiceStatusWithoutABox) {
    MakeSeries();
    std::int32_t frequency = -1, first = -1, last = -1;
    std::int16_t first_index = -1, last_index = -1, count = -1, status = -99;
    WQComputeEx(&handle, &block, "nosuch*2", "na", 0, 0, 0, 0, &frequency, &first, &last,
                &first_index, &last_index, &count, &status, text.data());
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(boxes.empty());
    // The marker survives: on a service status nothing is copied to the caller's buffer.
    EXPECT_EQ(text[0], '\x7f');
}

}  // namespace
