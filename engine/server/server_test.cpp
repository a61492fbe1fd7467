// The engine as a server, driven by a client over the request protocol in a real engine
// process: the greeting, commands with their output and reply modes, a full output area, a
// prompt, an error, a reset channel, an interrupt, and the engine's command-line arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "server/server_link_test_util.h"

namespace quorin {
namespace {

using fixture::EngineLinkTest;
using fixture::execute_reply;

// The start-up lines of a fresh session come with the first reply.
constexpr const char* StartLine = "Creating the bank file: WORK.BNK";

// The start-up lines travel in the output of the first answered command, which is why many tests
// below run this query once before they compare output exactly.
TEST_F(EngineLinkTest, GreetingEndsWithModeZeroAndCarriesTheStartUpLines) {
    StartInherited();
    const execute_reply r = client.Execute("Query QUORIN;");
    ASSERT_EQ(r.status, RpcOk);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.request, "");
    EXPECT_NE(r.output.find(StartLine), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Quorin version: 2.30"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\r\n"), std::string::npos) << "lines end with CR LF";
    // After STOP the engine has ended its command loop, so it now grants a disconnect to its last
    // client with answer 0. Without STOP the same request from an only client gets answer 1, as
    // DisconnectOfTheOnlyClientIsRefused shows.
    EXPECT_EQ(client.Execute("STOP;").mode, 0);
    EXPECT_EQ(client.Disconnect(), 0) << "the stopped engine lets its last client go";
    // WaitForEngine gives the engine's exit status, -1 when the limit passes first, or 1000 plus
    // the signal number when a signal ended it. A result of 0 therefore proves an orderly exit
    // within the 20 seconds.
    EXPECT_EQ(WaitForEngine(std::chrono::seconds(20)), 0);
}

TEST_F(EngineLinkTest, CommandOutputComesBackWithItsReplyMode) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    struct command_case {
        std::string command;
        std::string output;
        std::uint16_t mode;
    };
    // The cases run in one session and their order matters: the TELL after NOSUCH shows that an
    // error reply (mode 2) leaves neither its text nor its mode behind for the next command.
    const std::vector<command_case> cases = {
        {"TELL 'hello';", "hello\r\n", 0},
        {"SET OBEY ECHO;", "", 0},
        {"NOSUCH;", "    Cannot find: PROCEDURE   NOSUCH \r\n", 2},
        {"TELL 'after the error';", "after the error\r\n", 0},
    };
    for (const command_case& c : cases) {
        const execute_reply r = client.Execute(c.command);
        ASSERT_EQ(r.status, RpcOk) << c.command;
        EXPECT_EQ(r.output, c.output) << c.command;
        EXPECT_EQ(r.mode, c.mode) << c.command;
        EXPECT_EQ(r.request, "") << c.command;
    }
}

TEST_F(EngineLinkTest, OutputCutToTheAreaTheClientOffers) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    // An area of size 3 holds two characters and the 0 the client stores after them.
    const execute_reply r = client.Execute("TELL 'hello';", 3);
    ASSERT_EQ(r.status, RpcOk);
    EXPECT_EQ(r.output, "he");
    // Size 1 leaves 1 - 1 = 0 characters beside the closing 0, so the output is empty, yet the
    // exchange itself must still succeed.
    const execute_reply none = client.Execute("TELL 'hello';", 1);
    ASSERT_EQ(none.status, RpcOk);
    EXPECT_EQ(none.output, "");
}

// The same command runs twice, first with the default area of 64000 to get the reference text in
// one reply, then with an area of 300. The pieces of the second run must join to the first text
// without a lost or doubled character.
TEST_F(EngineLinkTest, SmallOutputAreaIsHandedOverInPiecesThatJoinToTheWholeText) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    std::string command = "FOR I = 1 TO 40; TELL 'line number %I of the long output'; END;";
    const execute_reply whole = client.Execute(command);
    ASSERT_EQ(whole.status, RpcOk);
    ASSERT_EQ(whole.mode, 0) << whole.output;
    // This length makes the later count of hand-overs meaningful: more than 600 characters in
    // pieces of at most 300 need at least three replies, that is two hand-overs with mode 6 and a
    // final reply.
    ASSERT_GT(whole.output.size(), 600u) << whole.output;

    std::string joined;
    int handovers = 0;
    execute_reply r = client.Execute(command, 300);
    // Mode 6 (ReplyOutputFull) means that more output is waiting. The bound of 100 keeps the test
    // from looping forever on an engine that stays in this mode; the check for mode 0 after the
    // loop then fails.
    while (r.status == RpcOk && r.mode == 6 && handovers < 100) {
        EXPECT_EQ(r.request, "SMQC");
        EXPECT_LE(r.output.size(), 300u);
        joined += r.output;
        ++handovers;
        // While output is pending, an empty command line asks for the next piece. It carries the
        // area size again, because the size is sent with each request 1.
        r = client.Execute("", 300);
    }
    ASSERT_EQ(r.status, RpcOk);
    EXPECT_EQ(r.mode, 0);
    // The last piece arrives with mode 0, which ends the loop before its output is added, so it
    // has to be joined here.
    joined += r.output;
    EXPECT_GT(handovers, 1);
    EXPECT_EQ(joined, whole.output);
}

TEST_F(EngineLinkTest, PromptTravelsAsModeOneAndTheAnswerComesBackAsTheNextLine) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    execute_reply r = client.Execute("ACCEPT TYPE LABEL X PROMPT 'Label please?';");
    ASSERT_EQ(r.status, RpcOk);
    // This must stop the test on failure: with no prompt open, the next line sent would be read as
    // a command and not as the answer.
    ASSERT_EQ(r.mode, 1) << r.output;
    EXPECT_NE(r.request.find("Label please?"), std::string::npos) << r.request;
    r = client.Execute("MixedCase");
    ASSERT_EQ(r.status, RpcOk);
    EXPECT_EQ(r.mode, 0) << r.output << r.request;
    r = client.Execute("QUERY ARGS;");
    // The answer has to come back in its mixed case, which shows that a prompt's answer is kept as
    // typed.
    EXPECT_NE(r.output.find("MixedCase"), std::string::npos) << r.output;

    // An empty answer is an answer too: the exchange goes on and the command ends.
    r = client.Execute("ACCEPT TYPE LABEL Y PROMPT 'Again?';");
    ASSERT_EQ(r.mode, 1);
    r = client.Execute("");
    ASSERT_EQ(r.status, RpcOk);
    // The engine may ask again after an empty answer, so up to five more empty ones are sent. Both
    // a normal end (0) and an error end (2) are accepted; what counts is that the prompt is left
    // and the next line is a command again.
    for (int i = 0; i < 5 && r.mode == 1; ++i)
        r = client.Execute("");
    EXPECT_TRUE(r.mode == 0 || r.mode == 2) << r.mode;
    EXPECT_EQ(client.Execute("TELL 'still here';").output, "still here\r\n");
}

TEST_F(EngineLinkTest, PresentButEmptyPromptArrivesAsOneBlank) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    // The prompt is left unanswered on purpose of nothing further being checked; TearDown closes
    // the client and kills the engine that is still waiting.
    const execute_reply r = client.Execute("ACCEPT TYPE LABEL X PROMPT '';");
    ASSERT_EQ(r.status, RpcOk);
    ASSERT_EQ(r.mode, 1);
    EXPECT_FALSE(r.request.empty());
}

TEST_F(EngineLinkTest, ProcedureErrorEndsTheCommandWithModeTwo) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    // The procedure is entered line by line, one request 1 for each. Only the channel status is
    // checked here, because the faulty NOSUCH line matters when FAILS runs.
    ASSERT_EQ(client.Execute("PROCEDURE FAILS;").status, RpcOk);
    ASSERT_EQ(client.Execute("TELL 'before';").status, RpcOk);
    ASSERT_EQ(client.Execute("NOSUCH;").status, RpcOk);
    ASSERT_EQ(client.Execute("END;").status, RpcOk);
    execute_reply r = client.Execute("FAILS;");
    ASSERT_EQ(r.status, RpcOk);
    // The output is gathered over both replies, since the texts looked for below may come with the
    // prompt or with the reply that follows ABORT.
    std::string output = r.output;
    // Inside a procedure the engine asks what to do; abandoning it ends with mode 2.
    ASSERT_EQ(r.mode, 1);
    EXPECT_FALSE(r.request.empty());
    r = client.Execute("ABORT");
    output += r.output;
    EXPECT_EQ(r.mode, 2) << output;
    EXPECT_NE(output.find("before"), std::string::npos) << output;
    EXPECT_NE(output.find("NOSUCH"), std::string::npos) << output;
    EXPECT_EQ(client.Execute("TELL 'next';").mode, 0);
}

TEST_F(EngineLinkTest, InvalidRequestResetsTheChannelAndTheSessionGoesOn) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    // No request has number 254 here, and the bytes after it are sent in the same message. The
    // flush still succeeds, because sending does not depend on what the engine makes of the
    // content.
    RpcSByte(client.channel, 254);
    RpcSWord(client.channel, 12345);
    RpcSStr(client.channel, "garbage", 7);
    ASSERT_EQ(client.Flush(), RpcOk);
    std::uint8_t answer = 0;
    RpcRByte(client.channel, &answer);
    // The refusal shows up as the status of the reply's end, not in the answer byte, whose value
    // is therefore not checked. The client must answer with RpcReset before it uses the channel
    // again.
    EXPECT_EQ(client.EndOfReply(), RpcResetRequested);
    std::uint8_t status = 0xEE;
    RpcReset(client.channel, &status);
    ASSERT_EQ(status, RpcOk);
    const execute_reply r = client.Execute("TELL 'after the reset';");
    ASSERT_EQ(r.status, RpcOk);
    EXPECT_EQ(r.output, "after the reset\r\n");
}

TEST_F(EngineLinkTest, InterruptStopsALongCommand) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    // The interrupt connection must stand before the long command is sent: request 35 uses the
    // same channel, which is taken until that command's reply has come.
    ASSERT_TRUE(client.SetUpSignals());
    // Sending and receiving are split here, because Execute would block until the reply and leave
    // no chance to interrupt. The half second that follows gives the command time to get under
    // way.
    client.SendExecute("SYSTEM 'sleep 60';");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto interrupted = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Interrupt());
    const execute_reply r = client.ReceiveExecute();
    // About 59 seconds of the sleep are left at the interrupt, so a reply within 20 seconds cannot
    // come from the command ending by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(20));
    ASSERT_EQ(r.status, RpcOk);
    // A shell reports 130 for a command ended by the interrupt signal: 128 plus signal number 2.
    EXPECT_NE(r.output.find("130"), std::string::npos) << r.output;
    EXPECT_EQ(client.Execute("TELL 'going on';").output, "going on\r\n");
}

// Nested loops that would run for hours stop within a second of the client's interrupt; the
// objects the loop wrote stay readable and the session goes on.
TEST_F(EngineLinkTest, InterruptStopsALongLoopWithinASecond) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    ASSERT_TRUE(client.SetUpSignals());
    // The loops make 30000 x 30000 = 900 million inner steps. The first 'row done' comes only
    // after 30000 of them, so its absence below means that the break took effect inside the inner
    // loop of the first row.
    client.SendExecute(
        "SET PERIOD 1 3; FOR I = 1 TO 30000; FOR J = 1 TO 30000; SERIES S = #J; END; "
        "TELL 'row done'; END; TELL 'loop ended';");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto interrupted = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Interrupt());
    const execute_reply r = client.ReceiveExecute();
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(1));
    ASSERT_EQ(r.status, RpcOk);
    EXPECT_EQ(r.output.find("row done"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("loop ended"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("by a break"), std::string::npos) << r.output;
    EXPECT_EQ(r.mode, 2) << "a stopped command ends with the failure mode";
    EXPECT_EQ(client.Execute("TELL 'going on';").output, "going on\r\n");
    // S was being written when the break came; using it in an expression proves that it was left
    // readable.
    const execute_reply s = client.Execute("SERIES T = S + 1;");
    EXPECT_EQ(s.mode, 0) << s.output;
}

TEST_F(EngineLinkTest, DisconnectOfTheOnlyClientIsRefused) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    EXPECT_EQ(client.Disconnect(), 1);
    EXPECT_EQ(client.Execute("TELL 'still served';").output, "still served\r\n");
}

TEST_F(EngineLinkTest, LostClientEndsTheSession) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    // The connection is dropped without request 0. The engine takes this as the end of its only
    // client and still exits with status 0, unlike the idle time-out, which exits with 1.
    client.Close();
    EXPECT_EQ(WaitForEngine(std::chrono::seconds(20)), 0);
}

// One command line with the two console lines it must produce: the reason, then the code, which is
// printed five characters wide.
struct argument_case {
    std::vector<std::string> arguments;
    std::string first_line;
    int code;
};

TEST_F(EngineLinkTest, BadArgumentsEndTheEngineWithTheReasonAndCode) {
    const std::vector<argument_case> cases = {
        {{"-x"}, "Invalid option or argument", 0},
        {{"-D"}, "Invalid option or argument", 0},
        {{"-dd"}, "Invalid option or argument", 0},
        {{"-i", "arg"}, "Invalid option or argument", 0},
        {{"-o"}, "Invalid option or argument", 0},
        {{"-c", "arg"}, "Invalid option or argument", 0},
        {{"-i"}, "Inherit failed", 1},
    };
    for (const argument_case& c : cases) {
        // ConsoleText appends to this buffer, so text left from the case before would be found at
        // its start and compared with the wrong reason.
        console_.clear();
        StartWithArguments(c.arguments);
        EXPECT_NE(WaitForEngine(std::chrono::seconds(20)), 0) << c.arguments[0];
        char code_line[32];
        std::snprintf(code_line, sizeof code_line, "Error code is %5d", c.code);
        // The default text to wait for is not expected in the output, so this reads until the
        // ended engine's pipe is closed and returns everything it wrote.
        const std::string text = ConsoleText();
        EXPECT_EQ(text.rfind(c.first_line + "\n" + code_line + "\n", 0), 0u)
            << c.arguments[0] << ":\n"
            << text;
        ::close(output_);
        // Spawn overwrites this descriptor, so it is closed for each case; -1 keeps TearDown from
        // closing the same number a second time.
        output_ = -1;
    }
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

using fixture::EngineLinkTest;
using fixture::LinkClient;

TEST_F(EngineLinkTest, IdleTimeOutShutsTheSessionDownInOrderAndFails) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    // The bank must be seen to exist first, or its absence at the end would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(folder_ / "WORK.BNK"));
    // The limit is given in seconds here. The default is 900000 ms, or 15 minutes, so the engine
    // can end within the 20 seconds below only if this request took effect.
    ASSERT_EQ(client.SetIdleLimit(1), 0);
    EXPECT_EQ(WaitForEngine(std::chrono::seconds(20)), 1);
    EXPECT_NE(ConsoleText().find("Timed out\nError code is    15\n"), std::string::npos)
        << console_;
    // The WORK bank goes when the banks are closed at an orderly end.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "WORK.BNK"));
}

TEST_F(EngineLinkTest, SharedSessionTakesOneClientWithTheRightKey) {
    StartInherited();
    ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    std::string port, key;
    ASSERT_EQ(client.Share(port, key), 0);
    EXPECT_EQ(key.size(), 32u) << "128 random bits";
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    std::string other_port, other_key;
    EXPECT_EQ(client.Share(other_port, other_key), 1) << "a share port is already open";
    EXPECT_EQ(client.Disconnect(), 1) << "the share port is no second client";

    struct attempt_case {
        std::string key;
        std::uint8_t answer;
    };
    std::string near_miss = key;
    // The last digit is replaced by a different one in either case, so the key has the right
    // length and is wrong in exactly one place.
    near_miss.back() = near_miss.back() == '0' ? '1' : '0';
    // The right key comes last because a successful attach uses up the port. The others are an
    // empty key, one wrong digit, and the right key with one character too many.
    const std::vector<attempt_case> attempts = {{"", 1}, {near_miss, 1}, {key + "0", 1}, {key, 0}};
    LinkClient second;
    for (const attempt_case& a : attempts) {
        second.Close();
        ASSERT_TRUE(second.Open(port)) << "the port stays open after a refusal";
        EXPECT_EQ(second.Attach(a.key), a.answer) << a.key;
    }
    ASSERT_TRUE(second.SetUpSignals());
    const fixture::execute_reply r = second.Execute("TELL 'second client';");
    EXPECT_EQ(r.output, "second client\r\n");
    LinkClient third;
    // Both outcomes count as a refusal: the port no longer takes the connection, or it takes it
    // and the attach is not answered with 0.
    EXPECT_FALSE(third.Open(port) && third.Attach(key) == 0) << "a port serves one attach";
    // The same request was refused to the first client above; now another client remains, so the
    // answer is 0.
    EXPECT_EQ(second.Disconnect(), 0);
    EXPECT_EQ(client.Execute("TELL 'first client';").output, "first client\r\n");
}

// A share port is no client: once the clients are gone the session ends, whether a port was
// still waiting for an attach or the one who leaves last came in through it.
TEST_F(EngineLinkTest, SessionEndsWithItsLastClientWhateverSharePortIsOpen) {
    struct leaving_case {
        const char* name;
        bool attach_second;  // a second client attaches, and the first leaves before it
        bool share_again;    // the last client opens a share port of its own before leaving
    };
    const std::vector<leaving_case> cases = {
        {"only client leaves an unused port", false, false},
        {"attached client leaves last", true, false},
        {"attached client leaves its own port", true, true},
    };
    for (const leaving_case& c : cases) {
        SCOPED_TRACE(c.name);
        StartInherited();
        ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
        ASSERT_TRUE(std::filesystem::exists(folder_ / "WORK.BNK"));
        std::string port, key;
        ASSERT_EQ(client.Share(port, key), 0);
        LinkClient second;
        // Points to the client whose leaving must end the session: the first one, or the second
        // once it has attached and the first has gone.
        LinkClient* last = &client;
        if (c.attach_second) {
            ASSERT_TRUE(second.Open(port));
            ASSERT_EQ(second.Attach(key), 0);
            ASSERT_EQ(second.Execute("TELL 'second';").output, "second\r\n");
            client.Close();
            last = &second;
        }
        if (c.share_again) {
            ASSERT_EQ(last->Share(port, key), 0);
        }
        last->Close();
        EXPECT_EQ(WaitForEngine(std::chrono::seconds(20)), 0) << console_;
        // Ended in order: the WORK bank is gone, so the next session gets its own WORK.BNK.
        EXPECT_FALSE(std::filesystem::exists(folder_ / "WORK.BNK"));
        // WaitForEngine sets pid_ to 0 when the engine has ended, so this clean-up runs only after
        // a failed wait.
        if (pid_ > 0) {  // a lingering engine must not hold the next case's WORK bank
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
            std::filesystem::remove(folder_ / "WORK.BNK");
        }
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }
}

class RemoteLoginTest : public EngineLinkTest {
  protected:
    // Starts a listening engine and logs in: the engine's answer byte.
    std::uint8_t Login(const std::string& password) {
        const std::string port = fixture::FreePort();
        StartWithArguments({"-d", port});
        bool open = false;
        // The engine needs time before it listens, so the connection is tried up to 200 times at
        // 50 ms, about 10 seconds in total.
        for (int i = 0; i < 200 && !open; ++i) {
            open = client.Open(port);
            if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // 0xEE stands for no answer, as in LinkClient::Login, and differs from the answers 0 and 2
        // that the tests expect.
        if (!open) return 0xEE;
        return client.Login(password);
    }
};

TEST_F(RemoteLoginTest, ConfiguredSecretLetsTheRightPasswordIn) {
    // The file ends with a line feed but the password sent does not, so the line end must not
    // count as part of the secret.
    WriteSecret("open sesame\n", 0600);
    ASSERT_EQ(Login("open sesame"), 0);
    EXPECT_NE(client.Execute("TELL 'logged in';").output.find("logged in"), std::string::npos);
}

TEST_F(RemoteLoginTest, LoginsAreRefusedWithAReasonOnTheConsole) {
    struct login_case {
        std::string secret;  // "" for none configured
        mode_t mode;
        std::string password;
        std::string reason;
    };
    // The last two cases send the right password and are still refused, because mode 0644 lets
    // others read the file and 0620 lets the group write it.
    const std::vector<login_case> cases = {
        {"", 0600, "anything", "no login secret is configured"},
        {"open sesame\n", 0600, "open sesam", "wrong password"},
        {"open sesame\n", 0644, "open sesame", "may be read or written by others"},
        {"open sesame\n", 0620, "open sesame", "may be read or written by others"},
    };
    for (const login_case& c : cases) {
        // A secret file from the case before would otherwise remain and give the case without a
        // secret something to check against.
        std::filesystem::remove_all(folder_ / "config");
        if (!c.secret.empty()) WriteSecret(c.secret, c.mode);
        console_.clear();
        EXPECT_EQ(Login(c.password), 2) << c.reason;
        // The reason goes through the console pipe, separately from the answer byte, so it may
        // arrive later and has to be waited for.
        const std::string text = ConsoleText(c.reason);
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(text.find(c.password), std::string::npos) << "no password on the console";
        // A refused login does not end the engine: it listens for the next one.
        EXPECT_EQ(WaitForEngine(std::chrono::seconds(1)), -1) << c.reason;
        client.Close();
        // The engine is still listening at this point, so it must be killed and reaped before the
        // next case starts its own.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        ::close(output_);
        output_ = -1;
    }
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// An engine told to reach its client at a port: "-o port" or the bare port.
TEST_F(EngineLinkTest, EngineOpensTheConnectionToItsClientsPort) {
    for (const bool bare : {false, true}) {
        NmpName name{};
        name.protocol = 1;
        NmpSocket listening = NMP_NO_SOCKET;
        std::uint8_t status = 0xEE;
        NmpOriginate(&name, &listening, &status);
        ASSERT_EQ(status, 0);
        if (bare) {
            StartWithArguments({name.port});
        } else {
            StartWithArguments({"-o", name.port});
        }
        // NmpConnect gets the listening socket in this variable and returns the accepted
        // connection in it. The copy keeps the listening socket at hand so that it can be closed
        // afterwards.
        NmpSocket socket = listening;
        NmpConnect(&name, &socket, &status);
        ASSERT_EQ(status, 0);
        NmpClose(listening, &status);
        client.Close();
        RpcOpen(socket, 1, 0, 0, 0, client.channel, &status);
        // The client sends an empty message first and then reads the ready byte 0, the same
        // opening exchange as in StartInherited.
        ASSERT_EQ(client.Flush(), RpcOk);
        std::uint8_t ready = 0xEE;
        RpcRByte(client.channel, &ready);
        ASSERT_EQ(client.EndOfReply(), RpcOk);
        EXPECT_EQ(ready, 0);
        const fixture::execute_reply r = client.Execute("TELL 'opened';");
        // This is the session's first command, so start-up lines may precede its output; the text
        // is searched for, not compared whole.
        EXPECT_NE(r.output.find("opened\r\n"), std::string::npos) << r.output;
        client.Close();
        EXPECT_EQ(WaitForEngine(std::chrono::seconds(20)), 0);
        ::close(output_);
        output_ = -1;
    }
}

}  // namespace
}  // namespace quorin
