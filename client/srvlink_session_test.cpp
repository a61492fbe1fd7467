// The client stub against a real engine: sessions started on an inherited pair and logged in
// over TCP, the command exchange with its reply modes, prompts, errors, resets and interrupts,
// sharing with a second client, the disconnect rules, a killed client, and the texts and
// attachment routines that need no engine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/srv_internal.h"
#include "client/srvlink.h"
#include "client/srvlink_test_util.h"
#include "platform/profile/profile.h"

namespace quorin {
namespace {

using fixture::Abandon;
using fixture::Clock;
using fixture::Engine;
using fixture::Execute;
using fixture::execute_result;
using fixture::FreePort;
using fixture::Secret;
using fixture::SrvLinkTest;
using fixture::WholeArea;
namespace fs = std::filesystem;

// The poll a wait dialog would install: it can cancel once after a delay and can make a
// nested call on a handle, as a window that still takes input would.
struct poll_plan {
    // Set last when a cancel is planned, since TestPoll looks at cancel_at once it sees this flag.
    std::atomic<bool> cancel_armed{false};
    // Not atomic, so it is written before cancel_armed is set; that atomic store then makes the
    // time visible to whichever thread polls.
    Clock::time_point cancel_at;
    std::atomic<bool> cancelled{false};
    // The address of the client's handle variable, as the calls take it; null leaves the nested
    // calls out.
    SrvHandle** nested_handle = nullptr;
    // -1 stands for "not called yet". TestPoll also uses it as its run-once mark, which works
    // because a result of 0 or more replaces it.
    std::atomic<int> nested_execute{-1};
    std::atomic<int> nested_disconnect{-1};
};
// Global because the installed poll is a plain function and gets nothing from the test that
// installs it.
poll_plan Plan;

// Leaves cancel_at alone: it is not read while cancel_armed is false.
void ResetPlan() {
    Plan.cancel_armed = false;
    Plan.cancelled = false;
    Plan.nested_handle = nullptr;
    Plan.nested_execute = -1;
    Plan.nested_disconnect = -1;
}

// Runs repeatedly while a client call waits. It answers 0 on rounds that do not cancel, and the
// nested calls come before the cancel check, so one plan could ask for both.
void TestPoll(const NmpSocket*, std::uint8_t, std::uint32_t, std::uint16_t*, std::uint8_t*,
              std::uint8_t* code) {
    *code = 0;
    // Keeps the wait from spinning; a planned cancel may come a few milliseconds late because of
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (Plan.nested_handle != nullptr && Plan.nested_execute < 0) {
        char output[64];
        char request[64];
        std::int16_t mode = 0;
        // The result is stored after the call returns. A nested call that itself waited would
        // enter this poll again with the field still -1 and nest without end, so the test relies
        // on the refusal being immediate.
        Plan.nested_execute =
            SrvExecute(Plan.nested_handle, "TELL 'nested';", 64, output, 64, request, &mode);
        // Tried while the outer call still uses the handle, so a disconnect that went through here
        // would pull it away from under that call.
        Plan.nested_disconnect = SrvDisconn(Plan.nested_handle);
    }
    // The cancelled flag makes this a single shot: later rounds answer 0 again, so the wait for
    // the interrupted command's reply is not cancelled too.
    if (Plan.cancel_armed && !Plan.cancelled && Clock::now() >= Plan.cancel_at) {
        Plan.cancelled = true;
        *code = NMP_POLL_CANCEL;
    }
}

// ---- the command exchange, once on an inherited pair and once logged in over TCP

enum class link_kind { pair, login };

// Gives the TEST_P bodies a live session in a_, so the same expectations run over both kinds of
// link.
class SrvSessionTest : public SrvLinkTest, public ::testing::WithParamInterface<link_kind> {
  protected:
    void SetUp() override {
        // Clears what an earlier test left in the shared plan before any call can poll.
        ResetPlan();
        SrvLinkTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the set-up would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        if (GetParam() == link_kind::pair) {
            ASSERT_EQ(StartLocal(&a_), 0);
        } else {
            // The secret is written before the engine starts, and the same text is then the
            // password, so this login has to succeed.
            WriteSecret(Secret);
            const std::string port = FreePort();
            StartListeningEngine(port);
            ASSERT_EQ(LogIn(port, Secret, &a_), 0);
        }
        ASSERT_NE(a_, nullptr);
        EXPECT_EQ(a_->busy, 0);
        EXPECT_NE(a_->signal_socket, NMP_NO_SOCKET) << "the interrupt channel stands";
    }
};

INSTANTIATE_TEST_SUITE_P(Links, SrvSessionTest,
                         ::testing::Values(link_kind::pair, link_kind::login),
                         [](const ::testing::TestParamInfo<link_kind>& info) {
                             // The names become part of the test names, so they must be unique and
                             // made of letters, digits or underscores.
                             return info.param == link_kind::pair ? "Pair" : "Login";
                         });

// Sends the opening query through Execute and not Greet, because the text of the first reply is
// itself under test.
TEST_P(SrvSessionTest, GreetingCarriesTheStartUpLinesAndEndsWithModeZero) {
    const execute_result r = Execute(&a_, "Query QUORIN;");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.request, "");
    // Searched for as parts, so further lines in the greeting do not matter.
    EXPECT_NE(r.output.find("Creating the bank file: WORK.BNK"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Quorin version: 2.30"), std::string::npos) << r.output;
    EXPECT_EQ(a_->busy, 0);
}

// The cases share one session and run in order: the last one shows that mode 2 belongs to the
// failed command and does not stick to the next.
TEST_P(SrvSessionTest, CommandsComeBackWithTheirOutputAndReplyMode) {
    Greet(&a_);
    struct command_case {
        const char* command;
        std::string output;
        std::int16_t mode;
    };
    const std::vector<command_case> cases = {
        {"TELL 'hello';", "hello\r\n", 0},
        {"SET OBEY ECHO;", "", 0},
        {"NOSUCH;", "    Cannot find: PROCEDURE   NOSUCH \r\n", 2},
        {"TELL 'after the error';", "after the error\r\n", 0},
    };
    for (const command_case& c : cases) {
        const execute_result r = Execute(&a_, c.command);
        ASSERT_EQ(r.result, 0) << c.command;
        EXPECT_EQ(r.output, c.output) << c.command;
        EXPECT_EQ(r.mode, c.mode) << c.command;
    }
}

// The reply "hello\r\n" has 7 characters. With size 4 a piece holds 3, so full pieces would be
// "hel", "lo\r" and "\n". With size 1 or 0 no character fits, and the reply must still come to an
// end.
TEST_P(SrvSessionTest, TinyOutputAreaNeverTakesMoreThanItsRoom) {
    Greet(&a_);
    struct area_case {
        std::uint16_t size1;
        std::string first_piece;
    };
    // The caller's area holds the terminator: at most size1 - 1 characters.
    const std::vector<area_case> cases = {{4, "hel"}, {1, ""}, {0, ""}};
    for (const area_case& c : cases) {
        execute_result r = Execute(&a_, "TELL 'hello';", c.size1);
        ASSERT_EQ(r.result, 0) << c.size1;
        EXPECT_EQ(r.output, c.first_piece) << c.size1;
        // Mode 6 means more of the reply is waiting, and an empty command fetches it. The limit of
        // 5 stops a reply that never reaches its end from hanging the test.
        for (int i = 0; i < 5 && r.result == 0 && r.mode == 6; ++i) {
            r = Execute(&a_, "", c.size1);
            // For size 0 the bound is raised to 1, which demands an empty output; an unsigned size
            // can never be less than 0.
            EXPECT_LT(r.output.size(), std::max<std::size_t>(c.size1, 1)) << c.size1;
        }
        EXPECT_EQ(r.mode, 0) << c.size1;
    }
    // A fresh command with a roomy area shows that no remainder of the cut replies turns up in the
    // next one.
    EXPECT_EQ(Execute(&a_, "TELL 'whole';").output, "whole\r\n");
}

// Runs one command twice, first undivided as the reference and then in pieces, so it needs a
// command whose output is the same both times.
TEST_P(SrvSessionTest, SmallOutputAreaComesInPiecesThatJoinToTheWholeReply) {
    Greet(&a_);
    const char* command = "FOR I = 1 TO 40; TELL 'line number %I of the long output'; END;";
    const execute_result whole = Execute(&a_, command);
    ASSERT_EQ(whole.result, 0);
    ASSERT_EQ(whole.mode, 0);
    // An area of 300 holds at most 299 characters, so more than 600 need at least three pieces.
    // Two of them then arrive with mode 6, which the count further down relies on.
    ASSERT_GT(whole.output.size(), 600u);

    std::string joined;
    int pieces = 0;
    execute_result r = Execute(&a_, command, 300);
    // Counts the pieces that have a successor. The last one arrives with another mode, ends the
    // loop and is joined after it.
    while (r.result == 0 && r.mode == 6 && pieces < 100) {
        EXPECT_EQ(r.request, "SMQC");
        EXPECT_LT(r.output.size(), 300u);
        joined += r.output;
        ++pieces;
        r = Execute(&a_, "", 300);
    }
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.mode, 0);
    joined += r.output;
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(joined, whole.output);
}

// Mode 1 means the engine waits for an answer; the text of the next call is then taken as that
// answer and not as a command.
TEST_P(SrvSessionTest, PromptIsAnsweredByTheNextCallAndAnEmptyAnswerCounts) {
    Greet(&a_);
    execute_result r = Execute(&a_, "ACCEPT TYPE LABEL X PROMPT 'Label please?';");
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.mode, 1) << r.output;
    EXPECT_NE(r.request.find("Label please?"), std::string::npos) << r.request;
    r = Execute(&a_, "MixedCase");
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.mode, 0) << r.output << r.request;
    // The answer must have been stored with its letter case unchanged.
    EXPECT_NE(Execute(&a_, "QUERY ARGS;").output.find("MixedCase"), std::string::npos);

    // A null command travels as the empty text: an empty answer.
    r = Execute(&a_, "ACCEPT TYPE LABEL Y PROMPT 'Again?';");
    ASSERT_EQ(r.mode, 1);
    r = Execute(&a_, nullptr);
    ASSERT_EQ(r.result, 0);
    // The engine may ask again after an empty answer, so it is repeated a few times; the limit
    // keeps the test finite.
    for (int i = 0; i < 5 && r.mode == 1; ++i)
        r = Execute(&a_, nullptr);
    // Both outcomes are accepted: what counts is that the prompt is over and the next text is
    // taken as a command again.
    EXPECT_TRUE(r.mode == 0 || r.mode == 2) << r.mode;
    EXPECT_EQ(Execute(&a_, "TELL 'still here';").output, "still here\r\n");
}

// Unlike the single failing command above, which ends with mode 2 at once, an error inside a
// procedure first asks with mode 1 and reaches mode 2 after the answer.
TEST_P(SrvSessionTest, ProcedureErrorEndsWithModeTwo) {
    Greet(&a_);
    // The procedure is sent line by line. The result of the call is checked but not the mode,
    // since the definition is still open between the lines.
    for (const char* line : {"PROCEDURE FAILS;", "TELL 'before';", "NOSUCH;", "END;"})
        ASSERT_EQ(Execute(&a_, line).result, 0) << line;
    execute_result r = Execute(&a_, "FAILS;");
    ASSERT_EQ(r.result, 0);
    // Joined over both calls, so it does not matter which reply brings the text printed before the
    // error.
    std::string output = r.output;
    ASSERT_EQ(r.mode, 1) << "inside a procedure the engine asks what to do";
    r = Execute(&a_, "ABORT");
    output += r.output;
    EXPECT_EQ(r.mode, 2) << output;
    EXPECT_NE(output.find("before"), std::string::npos) << output;
    EXPECT_EQ(Execute(&a_, "TELL 'next';").mode, 0);
}

TEST_P(SrvSessionTest, UnknownRequestResetsTheChannelAndTheNextCallWorks) {
    Greet(&a_);
    // The refusal must also clear the busy mark, or the following call would be turned away with
    // 16.
    EXPECT_EQ(SrvInvalid(&a_), 1);
    EXPECT_EQ(a_->busy, 0);
    EXPECT_EQ(Execute(&a_, "TELL 'after the reset';").output, "after the reset\r\n");
    // Done a second time with a different call after it, so the recovery does not depend on a
    // command coming next.
    EXPECT_EQ(SrvInvalid(&a_), 1);
    EXPECT_EQ(SrvConfig(&a_, 0), 0) << "no idle limit";
    EXPECT_EQ(Execute(&a_, "TELL 'again';").output, "again\r\n");
}

// The times are far apart on purpose: the cancel comes after 300 ms, the command would sleep 60 s,
// and the limit is 20 s. A call that returns below the limit cannot have waited for the command's
// natural end.
TEST_P(SrvSessionTest, CancelDuringALongCommandInterruptsItAndTheReplyStillComes) {
    Greet(&a_);
    std::uint8_t status = 0xEE;
    Plan.cancel_at = Clock::now() + std::chrono::milliseconds(300);
    Plan.cancel_armed = true;
    // Installed after the greeting, so the plan acts on the long command alone.
    NmpSetBlockingPoll(TestPoll, &status);
    const auto started = Clock::now();
    const execute_result r = Execute(&a_, "SYSTEM 'sleep 60';");
    const auto took = Clock::now() - started;
    // Taken out before the checks: a failed ASSERT leaves the function at once and would pass the
    // poll on to later tests.
    NmpSetBlockingPoll(nullptr, &status);
    EXPECT_TRUE(Plan.cancelled);
    ASSERT_EQ(r.result, 0);
    EXPECT_TRUE(r.mode == 0 || r.mode == 2) << "the command has ended: " << r.mode;
    EXPECT_LT(took, std::chrono::seconds(20)) << "the command stopped";
    EXPECT_NE(r.output.find("130"), std::string::npos) << r.output;
    EXPECT_EQ(Execute(&a_, "TELL 'going on';").output, "going on\r\n");
}

TEST_P(SrvSessionTest, NestedCallOnABusyHandleIsRefusedAtOnce) {
    Greet(&a_);
    std::uint8_t status = 0xEE;
    // Points at the same handle the outer call is using, which makes the nested calls meet it
    // busy.
    Plan.nested_handle = &a_;
    NmpSetBlockingPoll(TestPoll, &status);
    // One second of sleep gives the poll time to run while the outer call waits.
    const execute_result r = Execute(&a_, "SYSTEM 'sleep 1';");
    NmpSetBlockingPoll(nullptr, &status);
    // Also proves that the nested call took place, because the plan starts at -1.
    EXPECT_EQ(Plan.nested_execute, 16);
    EXPECT_EQ(Plan.nested_disconnect, 16);
    ASSERT_EQ(r.result, 0) << "the outer call is untouched";
    EXPECT_EQ(r.mode, 0);
    // The refused disconnect must not have cleared the handle variable.
    ASSERT_NE(a_, nullptr);
    EXPECT_EQ(Execute(&a_, "TELL 'free again';").output, "free again\r\n");
}

// ---- sessions that need more than one client or an engine of their own

TEST_F(SrvLinkTest, ShareRefusesAWrongKeyAndAttachesTheRightOneOnce) {
    ASSERT_EQ(StartLocal(&a_), 0);
    Greet(&a_);
    char location[SrvLocationSize];
    char key[SrvKeySize];
    ASSERT_EQ(SrvShare(&a_, location, key), 0);
    EXPECT_EQ(std::strlen(key), 32u) << "the whole key";
    char other_location[SrvLocationSize];
    char other_key[SrvKeySize];
    // Separate areas are passed, so the refused call cannot disturb the location and key used
    // below.
    EXPECT_EQ(SrvShare(&a_, other_location, other_key), 97) << "a share port is already open";

    // The attachment travels through the profile to the second client.
    ASSERT_EQ(SrvSetAttachment(2, "", location, key), 0);
    std::int16_t protocol = 0;
    char host[SrvHostSize];
    char stored_location[SrvLocationSize];
    char stored_key[SrvKeySize];
    ASSERT_EQ(SrvGetAttachment(&protocol, host, stored_location, stored_key), 0);
    EXPECT_EQ(protocol, 2);
    EXPECT_STREQ(stored_location, location);
    EXPECT_STREQ(stored_key, key);

    std::string wrong = key;
    // Changes the last digit alone: a final '0' becomes '1', anything else becomes '0'. The wrong
    // key keeps its full length, so a comparison that stopped early would let it in.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    // The refusal must not use up the share, for the right key is tried on the same location next.
    EXPECT_EQ(SrvAttach("dos", location, wrong.c_str(), &b_), 105);
    EXPECT_EQ(b_, nullptr);
    // Uses the values read back from the profile, so the whole way from one client to the other is
    // covered.
    ASSERT_EQ(SrvAttachEx(protocol, host, stored_location, stored_key, &b_), 0);
    ASSERT_NE(b_, nullptr);
    EXPECT_EQ(Execute(&b_, "TELL 'second client';").output, "second client\r\n");
    EXPECT_NE(SrvAttach("dos", location, key, &c_), 0) << "a share serves one attach";
    EXPECT_EQ(Execute(&a_, "TELL 'first client';").output, "first client\r\n");
}

// Follows the rule through both clients: a disconnect gives 113 while the caller is the sole
// client of a running engine, and 0 once another client is attached or the engine has been
// stopped.
TEST_F(SrvLinkTest, OnlyClientCannotDisconnectUntilItStopsTheSession) {
    ASSERT_EQ(StartLocal(&a_), 0);
    Greet(&a_);
    EXPECT_EQ(SrvDisconn(&a_), 113);
    ASSERT_NE(a_, nullptr) << "the handle stays";
    EXPECT_EQ(Execute(&a_, "TELL 'still served';").output, "still served\r\n");

    char location[SrvLocationSize];
    char key[SrvKeySize];
    ASSERT_EQ(SrvShare(&a_, location, key), 0);
    EXPECT_EQ(SrvDisconn(&a_), 113) << "an open share port is no second client";
    ASSERT_EQ(SrvAttach("dos", location, key, &b_), 0);
    EXPECT_EQ(SrvDisconn(&a_), 0) << "another client is left";
    EXPECT_EQ(a_, nullptr);

    EXPECT_EQ(SrvDisconn(&b_), 113) << "the second client is now the only one";
    EXPECT_EQ(Execute(&b_, "TELL 'served';").output, "served\r\n");
    EXPECT_EQ(Execute(&b_, "STOP;").mode, 0);
    EXPECT_EQ(SrvDisconn(&b_), 0) << "the stopped engine lets its last client go";
    EXPECT_EQ(b_, nullptr);
    // The successful disconnect set the variable to null, so a repeated call is refused and
    // touches nothing.
    EXPECT_EQ(SrvDisconn(&b_), 16) << "no handle";
}

// The child process is the client that gets killed; the parent waits for its report, kills it and
// then opens the same bank with a new engine.
TEST_F(SrvLinkTest, KilledClientLeavesItsBankWholeForTheNextEngine) {
    // Carries one byte from the child: 'r' when the bank was written, 'x' when a step failed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The child uses plain conditions and leaves through _exit or the kill. Returning from
        // here would run the rest of the test program a second time.
        SrvHandle* session = nullptr;
        char byte = 'x';
        if (StartLocal(&session) == 0 && Execute(&session, "Query QUORIN;").mode == 0 &&
            Execute(&session, "OPEN KEPT;").mode == 0 &&
            Execute(&session, "SERIES KEPT:X = 1.5, 2.5, 3.5;").mode == 0)
            byte = 'r';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
        // Stays alive with the session open, so that the kill ends it without any clean-up by the
        // client.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its own writing end, so a child that dies early shows up as an end of
    // file and not as a full 30 second wait.
    pollfd p{ready[0], POLLIN, 0};
    char byte = 0;
    const bool told = ::poll(&p, 1, 30000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    // Checked after the kill and the wait, so a failure here leaves no child process behind.
    ASSERT_TRUE(told);
    ASSERT_EQ(byte, 'r') << "the client wrote its bank";

    // The orderly shut-down closes the banks and removes the WORK bank.
    ASSERT_TRUE(WaitForGone(folder_ / "WORK.BNK", std::chrono::seconds(30)));
    // Starts after the WORK bank has gone, so the two engines do not work in the same folder at
    // once.
    ASSERT_EQ(StartLocal(&a_), 0);
    Greet(&a_);
    ASSERT_EQ(Execute(&a_, "OPEN KEPT;").mode, 0);
    const execute_result r = Execute(&a_, "DISPLAY KEPT:X;");
    EXPECT_EQ(r.mode, 0);
    EXPECT_NE(r.output.find(" 1980  :      1.50       2.50       3.50"), std::string::npos)
        << r.output;
}

// Covers a wrong password, an empty one, and an engine with no secret configured, which must
// refuse the login too and not let everyone in.
TEST_F(SrvLinkTest, LoginWithoutTheRightPasswordIsRefusedAsAWrongPassword) {
    struct login_case {
        std::string secret;  // "" for none configured
        const char* password;
    };
    const std::vector<login_case> cases = {
        {Secret, "open sesam"},
        {Secret, ""},
        {"", "anything"},
    };
    for (const login_case& c : cases) {
        // Removes the secret of the case before; otherwise the case without one would still find
        // it.
        fs::remove_all(folder_ / "config");
        if (!c.secret.empty()) WriteSecret(c.secret);
        const std::string port = FreePort();
        StartListeningEngine(port);
        EXPECT_EQ(LogIn(port, c.password, &a_), 66) << c.password;
        EXPECT_EQ(a_, nullptr);
        char text[80];
        SrvCommError(66, sizeof text, text);
        EXPECT_STREQ(text, "Wrong Password was specified for User Name.");
        // Stopped within the loop, since the next case starts its own engine on a new port with
        // its own configuration.
        StopListeningEngine();
    }
}

TEST_F(SrvLinkTest, LocalStartByPortServesLikeAPair) {
    ASSERT_EQ(srvlink::StartByPort(Engine, &a_), 0);
    ASSERT_NE(a_, nullptr);
    EXPECT_NE(a_->signal_socket, NMP_NO_SOCKET);
    Greet(&a_);
    EXPECT_EQ(Execute(&a_, "TELL 'by port';").output, "by port\r\n");
    EXPECT_EQ(Execute(&a_, "STOP;").mode, 0);
    // Succeeds although this is the last client, because STOP came first.
    EXPECT_EQ(SrvDisconn(&a_), 0);
}

TEST_F(SrvLinkTest, ConnectFailuresGiveTheirCodesAndNoHandle) {
    // No engine is started on this port, so the connection attempt has to fail.
    const std::string closed_port = FreePort();
    struct connect_case {
        const char* host;
        const char* service;
        const char* program;
        // The range low to high is used where the failure depends on how the system reports it;
        // equal values demand one exact code.
        SrvResultCode low;
        SrvResultCode high;
    };
    const std::vector<connect_case> cases = {
        {"dos", "", "/nonexistent/squor32", 76, 76},
        {"dos", "", "/bin/true", 76, 76},  // ends at once: it did not start
        {"127.0.0.1", closed_port.c_str(), "squor32", 17, 63},
        {"no such host name.invalid", "1", "squor32", 24, 24},
        // Only "dos" exactly starts a local engine; any other spelling is a host name.
        {"DOS", "1", Engine, 17, 63},
        // Names longer than the endpoint record holds are refused, never cut.
        {"a.host.name.longer.than.the.record.holds", "1", "squor32", 24, 24},
        {"127.0.0.1", "1234567890123456", "squor32", 25, 25},
    };
    for (const connect_case& c : cases) {
        SrvHandle* handle = nullptr;
        const SrvResultCode result = SrvConnect(c.host, c.service, "someone", "x", nullptr, nullptr,
                                                nullptr, c.program, &handle);
        EXPECT_GE(result, c.low) << c.host << " " << c.program;
        EXPECT_LE(result, c.high) << c.host << " " << c.program;
        EXPECT_EQ(handle, nullptr);
    }
}

// Covers both forms of a missing handle: a variable that holds null and, for SrvExecute, a null
// address.
TEST_F(SrvLinkTest, CallsOnNoHandleAreRefusedAsBusy) {
    SrvHandle* none = nullptr;
    char text[8];
    std::int16_t value = 0;
    EXPECT_EQ(SrvExecute(&none, "TELL 'x';", 8, text, 8, text, &value), 16);
    EXPECT_EQ(SrvExecute(nullptr, "TELL 'x';", 8, text, 8, text, &value), 16);
    EXPECT_EQ(SrvDisconn(&none), 16);
    EXPECT_EQ(SrvInvalid(&none), 16);
    EXPECT_EQ(SrvGetBegin(&none, &value), 16u);
    char location[SrvLocationSize];
    char key[SrvKeySize];
    EXPECT_EQ(SrvShare(&none, location, key), 16);
}

// ---- texts and the stored attachment

TEST(SrvTextTest, EveryCodeHasItsOwnTextOrThatOfItsRange) {
    struct text_case {
        std::int16_t code;
        std::string text;
    };
    // The codes sit at the edges of the ranges, such as 15 and 16, 63 and 64, or 191 and 192, and
    // at those with a text of their own. The casts give -1 and -2, so negative codes must end in
    // the general text.
    const std::vector<text_case> cases = {
        {0, "Remote procedure call error."},
        {1, "Remote procedure call error."},
        {15, "Remote procedure call error."},
        {16, "Network error."},
        {18, "Network error."},
        {19, "The host connection has been broken."},
        {24, "Unknown or invalid host name."},
        {26, "Requested network protocol not supported."},
        {31, "Connection attempt failed due to timeout."},
        {32, "Network error."},
        {63, "Network error."},
        {64, "Server connection error."},
        {65, "User Name does not exist on the host."},
        {66, "Wrong Password was specified for User Name."},
        {70, "Could not start server program - pipe error."},
        {71, "Could not start server program - fork error."},
        {75, "The host has insufficient memory to run this program."},
        {76, "Could not run server program."},
        {77, "Can not communicate with server program."},
        {78, "Server connection error."},
        {96, "Server sharing error."},
        {97, "Maximum number of clients already share this server session."},
        {103, "Server sharing error."},
        {104, "Server attachment error."},
        {105, "Wrong attachment key was specified for this server location."},
        {112, "Server disconnect rejected."},
        {113, "You must STOP the server session before disconnecting."},
        {120, "Client/server communications error."},
        {128, "Error during server communications."},
        {191, "Error during server communications."},
        {192, "Client/server communications error."},
        {static_cast<std::int16_t>(0xFFFF), "Client/server communications error."},
        {static_cast<std::int16_t>(0xFFFE), "Client/server communications error."},
        {-300, "Client/server communications error."},
    };
    for (const text_case& c : cases) {
        char buffer[100];
        // Filled beforehand so that a missing terminator spoils the comparison; a zeroed buffer
        // would hide it.
        std::memset(buffer, 'x', sizeof buffer);
        // The result is the length without the terminator.
        EXPECT_EQ(SrvCommError(c.code, sizeof buffer, buffer),
                  static_cast<std::int16_t>(c.text.size()))
            << c.code;
        EXPECT_EQ(buffer, c.text) << c.code;
    }
}

TEST(SrvTextTest, TextsAreCutToTheBufferWithTheirTerminator) {
    struct cut_case {
        std::int16_t size;
        std::string text;
    };
    // With size 8, "Network error." is cut to 7 characters, the terminator goes to index 7 and
    // index 8 must still hold the 'x'.
    const std::vector<cut_case> cases = {{8, "Network"}, {2, "N"}, {1, ""}};
    for (const cut_case& c : cases) {
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(SrvCommError(16, c.size, buffer), static_cast<std::int16_t>(c.text.size()));
        EXPECT_EQ(buffer, c.text);
        EXPECT_EQ(buffer[c.size], 'x') << "nothing beyond the buffer";
    }
    // A size of 0 or less leaves no room even for the terminator, so nothing may be written.
    char untouched[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(SrvCommError(16, 0, untouched), 0);
    EXPECT_EQ(SrvCommError(16, -5, untouched), 0);
    EXPECT_EQ(untouched[0], 'x');

    char text[64];
    for (const std::int16_t code : {0, 1, 99}) {
        SrvError(code, sizeof text, text);
        EXPECT_STREQ(text, "Server processing error.");
    }
    // Size 7 holds the 6 letters of "Server" and the terminator.
    SrvError(0, 7, text);
    EXPECT_STREQ(text, "Server");
}

// Needs no engine: it gives each test an empty configuration folder, so an attachment stored by
// one is not found by another.
class SrvAttachmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/srvlink_attach.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Sends the profile to the temporary folder, which keeps the tests away from the user's
        // own settings.
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path Profile() const { return folder_ / "Veltran" / "WQUORIN.INI"; }
    fs::path folder_;
};

TEST_F(SrvAttachmentTest, StoredAttachmentIsTakenOnceAndWholly) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    ASSERT_EQ(SrvSetAttachment(1, "some.host", "40123", key.c_str()), 0);
    ASSERT_TRUE(fs::exists(Profile()));
    // The mask leaves the nine access bits, which must be exactly 0600: no access for group or
    // others.
    EXPECT_EQ(fs::status(Profile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the key is a secret";

    std::int16_t protocol = -1;
    char host[SrvHostSize];
    char location[SrvLocationSize];
    char stored_key[SrvKeySize];
    ASSERT_EQ(SrvGetAttachment(&protocol, host, location, stored_key), 0);
    EXPECT_EQ(protocol, 1);
    EXPECT_STREQ(host, "some.host");
    EXPECT_STREQ(location, "40123");
    EXPECT_EQ(stored_key, key) << "32 digits and the terminator fit";
    // The first successful read removes what was stored, so a key is handed out a single time.
    EXPECT_EQ(SrvGetAttachment(&protocol, host, location, stored_key), 1) << "taken once";
}

// Each case lacks one part: the key, the location, or a protocol other than 0.
TEST_F(SrvAttachmentTest, IncompleteAttachmentIsNotTakenAndStays) {
    struct stored_case {
        std::int16_t protocol;
        const char* location;
        const char* key;
    };
    const std::vector<stored_case> cases = {
        {1, "40123", ""},
        {1, "", "0123"},
        {0, "40123", "0123"},
    };
    for (const stored_case& c : cases) {
        ASSERT_EQ(SrvSetAttachment(c.protocol, "", c.location, c.key), 0);
        // Starts at -1 to show that the protocol is filled in even when the attachment is refused.
        std::int16_t protocol = -1;
        char host[SrvHostSize];
        char location[SrvLocationSize];
        char key[SrvKeySize];
        EXPECT_EQ(SrvGetAttachment(&protocol, host, location, key), 1) << c.protocol;
        EXPECT_EQ(protocol, c.protocol);
        // The default of -1 differs from the stored protocols, so a removed section would be
        // noticed.
        EXPECT_EQ(platform::GetPrivateProfileInt("Sharing", "Protocol", -1, "WQUORIN.INI"),
                  c.protocol)
            << "the section stays";
    }
    std::int16_t protocol = -1;
    char text[SrvKeySize];
    fs::remove(Profile());
    // One area serves for the three texts, since their content is not looked at here; the result
    // and the protocol of 0 are what count.
    EXPECT_EQ(SrvGetAttachment(&protocol, text, text, text), 1) << "nothing stored";
    EXPECT_EQ(protocol, 0);
}

}  // namespace
}  // namespace quorin
