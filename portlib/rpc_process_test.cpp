// The RPC stream between two processes: a channel handed to a started program, messages both
// ways across packets, the interrupt channel setting the program's break, and a killed peer.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "portlib/ipc_test_util.h"
#include "portlib/named_pipes.h"
#include "portlib/pipes.h"
#include "portlib/process.h"
#include "portlib/rpc_stream.h"

#ifndef QUORIN_RPC_PEER
#error "QUORIN_RPC_PEER must name the rpc_peer test program"
#endif

namespace {

using quorin::portlib::testing::FileText;
using quorin::portlib::testing::TempFolder;
using quorin::portlib::testing::WaitForLine;

// A started engine that took its channel over from this process, as a client starts a local
// engine; the client's end is this test's.
class RpcHandOverTest : public ::testing::Test {
  protected:
    // Plays the client that starts an engine: both ends are opened here, the engine's end is
    // handed to the child over a pipe, and a test begins once the child has answered and the
    // client may send.
    void SetUp() override {
        std::uint8_t status = 9;
        NmpStartup(&status);
        NmpSocket engineEnd = NMP_NO_SOCKET, clientEnd = NMP_NO_SOCKET;
        NmpPair(&engineEnd, &clientEnd, &status);
        ASSERT_EQ(status, 0);
        // The client's own end must not live on in the engine, or the engine would never see
        // the client go.
        ::fcntl(static_cast<int>(clientEnd), F_SETFD, FD_CLOEXEC);
        RpcHandle engine[2];
        RpcOpen(engineEnd, 0, 0, 0, 0, engine, &status);
        ASSERT_EQ(status, RpcOk);
        RpcOpen(clientEnd, 1, 0, 0, 0, client, &status);
        ASSERT_EQ(status, RpcOk);
        // An empty message turns both ends round, so the engine's record travels with direction 1
        // and the child can send its first byte without reading anything.
        RpcSFlush(client, &status);
        ASSERT_EQ(status, RpcOk);
        RpcRFlush(engine, &status);
        ASSERT_EQ(status, RpcOk);

        IpcPipe pipe;
        IpcPipCreate(&pipe, nullptr, &status);
        ASSERT_EQ(status, 0);
        IpcSpawn(QUORIN_RPC_PEER, ("engine " + log).c_str(), &pipe, &status);
        ASSERT_EQ(status, 0);
        RpcEndow(&pipe, engine, &status);
        ASSERT_EQ(status, RpcOk);
        EXPECT_EQ(engine[1], nullptr) << "the local end is closed and freed";
        IpcPipClose(&pipe, &status);

        std::uint8_t refusal = 0xEE;
        // The flush after this byte consumes the end of the message and puts the client back into
        // the send direction, which the first request needs.
        RpcRByte(client, &refusal);
        RpcRFlush(client, &status);
        ASSERT_EQ(status, RpcOk);
        ASSERT_EQ(refusal, 0);
        // The engine logs its role and pid before it sends that byte, so both lines are already
        // written.
        std::string text = WaitForLine(log, "role 0 direction 1");
        std::size_t at = text.find("pid ");
        ASSERT_NE(at, std::string::npos) << text;
        pid = std::stoi(text.substr(at + 4));
    }

    void TearDown() override {
        std::uint8_t status;
        if (client[1] != nullptr) RpcClose(client, &status);
        // The pid stays -1 until the log has given it; kill with -1 would signal every process
        // this user may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        NmpCleanup(&status);
    }

    void Request(std::int32_t request) {
        RpcSLInt(client, request);
        std::uint8_t status = 0xEE;
        RpcSFlush(client, &status);
        ASSERT_EQ(status, RpcOk);
    }

    TempFolder folder;
    // Built from folder, which must therefore be declared first.
    std::string log = folder.File("engine.log");
    RpcHandle client[2] = {nullptr, nullptr};
    pid_t pid = -1;
};

TEST_F(RpcHandOverTest, StartedEngineTakesTheChannelOverAndAnswers) {
    // Neighbouring letters differ, so nothing folds into runs: 4 + 2 + 700 + 8 = 714 payload bytes
    // make two full packets of 256 and a final one of 202. 700 equal letters would shrink to three
    // runs, 9 bytes.
    std::string text(700, 'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 3);
    RpcSLInt(client, 1);
    RpcSWord(client, static_cast<std::uint16_t>(text.size()));
    RpcSStr(client, text.data(), static_cast<std::uint32_t>(text.size()));
    RpcSLReal(client, -2.5);
    std::uint8_t status = 0xEE;
    RpcSFlush(client, &status);
    ASSERT_EQ(status, RpcOk);

    std::uint16_t length = 0;
    RpcRWord(client, &length);
    std::string echoed(length, '\0');
    RpcRStr(client, echoed.data(), length);
    double real = 0;
    RpcRLReal(client, &real);
    RpcRFlush(client, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(echoed, text);
    EXPECT_EQ(real, -2.5);

    Request(5);
    const std::string said = WaitForLine(log);
    EXPECT_NE(said.find("inherit pipe 0\ninherit channel 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("done\n"), std::string::npos) << said;
}

TEST_F(RpcHandOverTest, InterruptByteSetsTheEnginesBreakWhileTheStreamGoesOn) {
    Request(2);
    std::uint8_t originated = 0xEE;
    NmpName name{};
    name.protocol = 1;
    RpcRByte(client, &originated);
    // Both sides must use the same port size: with characters left over, the flush below would
    // give RpcMoreData.
    RpcRStr(client, name.port, sizeof name.port);
    std::uint8_t status = 0xEE;
    RpcRFlush(client, &status);
    ASSERT_EQ(status, RpcOk);
    ASSERT_EQ(originated, 0);

    NmpSocket signals = NMP_NO_SOCKET;
    NmpOpen(&name, &signals, &status);
    ASSERT_EQ(status, 0);
    NmpSigThrow(signals, &status);
    NmpSignal(signals, &status);
    EXPECT_EQ(status, 0);

    // The engine polls for the break for up to 2000 x 10 ms, so the signal need not arrive before
    // this request.
    Request(3);
    std::uint8_t broke = 0xEE;
    RpcRBoolean(client, &broke);
    RpcRFlush(client, &status);
    EXPECT_EQ(status, RpcOk);
    EXPECT_EQ(broke, 1);
    NmpClose(signals, &status);
}

TEST_F(RpcHandOverTest, KilledEngineGivesASocketErrorNotAHang) {
    Request(4);
    WaitForLine(log, "stalling");
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ::waitpid(pid, nullptr, 0);
    // The child is already reaped and its number may be reused, so TearDown must not signal it.
    pid = -1;
    std::uint8_t b = 0;
    // Item reads return no status: a failed one delivers 0 and leaves the error in the channel for
    // the flush to report.
    RpcRByte(client, &b);
    std::uint8_t status = 0xEE;
    RpcRFlush(client, &status);
    EXPECT_EQ(status, RpcSocketError);
    RpcQueryInfo info{};
    RpcQuery(client, &info, &status);
    EXPECT_EQ(info.socketStatus, 1) << "the peer closed";

    // The item only becomes a pending run; the flush finds the old error and returns before any
    // socket call.
    RpcSByte(client, 1);
    RpcSFlush(client, &status);
    EXPECT_EQ(status, RpcSocketError) << "the stream stays frozen";
}

TEST_F(RpcHandOverTest, EngineWhoseClientWentSeesTheSocketErrorAndEnds) {
    std::uint8_t status = 0xEE;
    // Closing also nulls the handles, so TearDown skips its own close. The engine's waiting read
    // then yields request 0, which takes its stop branch and logs the status.
    RpcClose(client, &status);
    const std::string said = WaitForLine(log);
    EXPECT_NE(said.find("status 5 socket 1\ndone\n"), std::string::npos) << said;
}

}  // namespace
