// Conversations between two real processes: the test program as client (and forms client)
// of the test peer; the socket folder's and the peers' checks; windows found by title.
#include "platform/dde/dde.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/dde/form_links.h"
#include "platform/dde/socket_dir.h"
#include "platform/dde/window_pump.h"
#include "platform/ui/ui_app.h"

// Drives the hub, its conversations, links and windows from the test process against a spawned
// peer program, a forked child or bare sockets. Much of what the peer did can be seen only by
// asking it, so tests read it back with Request. Updates, closes and calls from the other side are
// handled while this process pumps or waits in a call, hence the loops around Pump, which give up
// after a fixed number of turns. The process's hub and the forms application outlive each test, so
// a test that starts that hub's server or makes forms stops or resets them before it ends.
extern char** environ;

namespace quorin::dde {
namespace {

namespace fs = std::filesystem;

// A private runtime folder for each test, and the peer program started in it.
class Peers : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/dde_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtime_ = pattern;
        // The peer is spawned with this process's environment, so the variable must be set before
        // Start for both programs to look for sockets in the same folder.
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        // Each peer is signalled and then reaped without a time limit, so a peer must end on
        // SIGTERM or the test hangs here. The folder goes last, when no peer uses its sockets any
        // more.
        for (pid_t pid : peers_) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(runtime_);
    }
    // Starts the peer and waits for its "ready".
    pid_t Start(const char* mode, const char* service, const char* handshake_ms = nullptr) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // A null handshake_ms ends the argument list early, so the peer then gets only the mode
        // and the service name.
        char* argv[] = {const_cast<char*>(QUORIN_DDE_PEER), const_cast<char*>(mode),
                        const_cast<char*>(service), const_cast<char*>(handshake_ms), nullptr};
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, QUORIN_DDE_PEER, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copy of the write end. If the peer dies before it writes,
        // the read below then sees the end of the pipe and returns 0, which fails the check,
        // instead of blocking for good.
        close(out[1]);
        char buf[16] = {};
        pollfd p{out[0], POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 20000), 1);
        EXPECT_GT(read(out[0], buf, sizeof buf - 1), 0);
        EXPECT_STREQ(buf, "ready\n");
        // From here on nobody reads the peer's standard output, so "ready" has to be the last
        // thing the peer prints there.
        close(out[0]);
        peers_.push_back(pid);
        return pid;
    }
    // Waits for the peer to end by itself; its exit status.
    int Wait(pid_t pid) {
        // Tries 500 times with a pump of at most 10 ms between, about five seconds in all, and
        // keeps serving conversations meanwhile. The result is -1 both when the time runs out and
        // when a signal ended the peer. A reaped pid leaves peers_, because TearDown would
        // otherwise signal a number the system may have given to another process; one that did not
        // end stays there for TearDown.
        int status = -1;
        for (int i = 0; i < 500; ++i) {
            Dde().Pump(10);
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(peers_, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }
    std::string runtime_;
    std::vector<pid_t> peers_;
};

TEST_F(Peers, ExecuteRequestPokeAndTheirRefusals) {
    Start("server", "Peer");
    Conversation c;
    ASSERT_EQ(c.Open("PEER", "test"), 0) << c.error_text();  // names without regard to case
    EXPECT_EQ(c.Execute("hello there"), 0);
    std::string data;
    EXPECT_EQ(c.Request("Last", data), 0);
    EXPECT_EQ(data, "hello there");
    // Four megabytes are more than a socket normally takes in one write, so the frame has to be
    // sent and put together in pieces. The zero byte at 12345 shows that data goes by its length
    // and does not end at the first zero.
    const std::string big(4u * 1024 * 1024, '\x01');
    std::string text = big;
    text[12345] = '\0';
    EXPECT_EQ(c.Poke("Big", text), 0);
    EXPECT_EQ(c.Request("Big", data), 0);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing both four-megabyte
    // strings.
    EXPECT_TRUE(data == text);
    EXPECT_EQ(c.Poke("ReadOnly", "x"), ErrorRefused);
    EXPECT_EQ(c.Execute("refuse"), ErrorRefused);
    EXPECT_EQ(c.Request("NoSuchItem", data), ErrorRefused);
    // A slow server: past the time-out, and the conversation goes on.
    EXPECT_EQ(c.Execute("sleep 700", 3), ErrorTimeout);
    // The call before gave up after 3 tenths of a second, so its answer may still arrive while
    // this one waits. That late answer must not be taken for this call's.
    EXPECT_EQ(c.Execute("after"), 0);
    EXPECT_EQ(c.Request("Last", data), 0);
    EXPECT_EQ(data, "after");

    Conversation none;
    // An unknown service, a topic that refuses and a topic that does not exist all give the same
    // number. The object can be tried again after each failure, and since it never opened, Execute
    // on it reports that there is no conversation.
    EXPECT_EQ(none.Open("Nobody", "Test"), ErrorNoAnswer);
    EXPECT_EQ(none.Open("Peer", "Closed"), ErrorNoAnswer);
    EXPECT_EQ(none.Open("Peer", "NoTopic"), ErrorNoAnswer);
    EXPECT_EQ(none.Execute("x"), ErrorNoConversation);
}

// A client that ends a conversation and opens the next at once, over and over, is served
// every time; so is a second conversation opened while the first is still open.
TEST_F(Peers, ConversationsOpenedRightAfterAnotherAreServed) {
    Start("server", "Quick");
    for (int i = 0; i < 200; ++i) {
        // The destructor at the end of each round closes the conversation, and the next round
        // connects at once, while the server may still have that close to handle.
        Conversation c;
        ASSERT_EQ(c.Open("Quick", "Test"), 0) << i << ": " << c.error_text();
        ASSERT_EQ(c.Execute("note " + std::to_string(i)), 0) << i << ": " << c.error_text();
    }
    Conversation first;
    Conversation second;
    ASSERT_EQ(first.Open("Quick", "Test"), 0) << first.error_text();
    ASSERT_EQ(second.Open("Quick", "Test"), 0) << second.error_text();
    EXPECT_EQ(second.Execute("two"), 0) << second.error_text();
    // The order matters for the check below: the peer keeps one "Last" for its conversations, so
    // the second one reads "one", the text the first sent after "two".
    EXPECT_EQ(first.Execute("one"), 0) << first.error_text();
    std::string last;
    EXPECT_EQ(second.Request("Last", last), 0);
    EXPECT_EQ(last, "one");
    first.Close();
    Conversation third;
    ASSERT_EQ(third.Open("Quick", "Test"), 0) << third.error_text();
    EXPECT_EQ(third.Request("Note", last), 0);
    EXPECT_EQ(last, "199");
}

// A client forked from a serving program (as a program starts a helper) inherits the server's
// socket: it must never answer its own conversations in the server's place. Every execute of
// conversations opened one right after another reaches the program that serves.
TEST_F(Peers, AForkedClientsConversationsAllReachTheServer) {
    Hub& hub = Dde();
    std::string error;
    ASSERT_TRUE(hub.StartServer("Forking", error)) << error;
    int executes = 0;
    TopicHandlers topic;
    // The child gets its own copy of this counter at the fork. If it answered its own
    // conversations, its copy would grow and the parent's would stay below 40, although each call
    // in the child had succeeded.
    topic.execute = [&executes](const std::string&) {
        ++executes;
        return true;
    };
    hub.SetTopic("System", topic);
    constexpr int Count = 40;
    const pid_t child = fork();
    if (child == 0) {
        int failed = 0;
        for (int i = 0; i < Count; ++i) {
            Conversation c;
            if (c.Open("Forking", "System") != 0 || c.Execute("x", 100) != 0) ++failed;
        }
        // Leaves without running destructors or exit handlers, since the hub and the test
        // framework's state in the child are copies of what the parent is still using.
        _exit(failed == 0 ? 0 : 1);
    }
    int status = -1;
    // The parent has to pump while it waits for the child, because the child's opens and executes
    // are answered only by this loop. A blocking waitpid would leave them without an answer.
    while (waitpid(child, &status, WNOHANG) == 0)
        hub.Pump(5);
    hub.StopServer();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(executes, Count);
}

TEST_F(Peers, AWaitingCallServesTheProgramThatCallsBack) {
    Start("server", "Peer");
    Hub& hub = Dde();
    std::string error;
    ASSERT_TRUE(hub.StartServer("Front", error)) << error;
    std::vector<std::string> received;
    TopicHandlers back;
    back.execute = [&](const std::string& text) {
        received.push_back(text);
        return true;
    };
    hub.SetTopic("Back", back);
    Conversation c;
    ASSERT_EQ(c.Open("Peer", "Test"), 0);
    // The peer executes on "Front" before it answers this call, so the handler above runs inside
    // Execute. The next line checks this by looking at the list without any pump in between.
    EXPECT_EQ(c.Execute("call front"), 0);
    EXPECT_EQ(received, std::vector<std::string>{"from peer"});
    c.Close();
    // The handler refers to a local list and the hub outlives the test, so the topic must be gone
    // before the function returns.
    hub.RemoveTopic("Back");
    hub.StopServer();
    EXPECT_FALSE(hub.serving());
}

TEST_F(Peers, LinksDeliverChangesInOrderAndNotices) {
    Start("server", "Peer");
    Conversation c;
    ASSERT_EQ(c.Open("Peer", "Test"), 0);
    std::vector<std::string> got;
    int notices = 0;
    c.on_update = [&](const std::string& item, const std::string& data, bool notice) {
        if (notice)
            ++notices;
        else if (item == "Counter")
            got.push_back(data);
    };
    // Gives the item a known value before the link starts, so that the current value handed back
    // by Advise can be told from a later update.
    EXPECT_EQ(c.Poke("Counter", "0"), 0);
    std::string first;
    ASSERT_EQ(c.Advise("Counter", LinkKind::Automatic, &first), 0);
    EXPECT_EQ(first, "0");
    ASSERT_EQ(c.Poke("Note", ""), 0);
    ASSERT_EQ(c.Advise("Note", LinkKind::Notify), 0);
    ASSERT_EQ(c.Execute("count 10"), 0);
    ASSERT_EQ(c.Execute("note changed"), 0);
    // Updates may come during the executes or after them, so this waits for ten values and one
    // notice, at most 200 turns of 10 ms. The exact list then shows that none was lost, merged or
    // out of order.
    for (int i = 0; i < 200 && (got.size() < 10 || notices < 1); ++i)
        Dde().Pump(10);
    const std::vector<std::string> expected = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(notices, 1);
    ASSERT_EQ(c.Unadvise("Counter"), 0);
    ASSERT_EQ(c.Execute("count 2"), 0);
    // Some turns for an update that should not come: after Unadvise the two further counts must
    // leave the list at ten.
    for (int i = 0; i < 10; ++i)
        Dde().Pump(5);
    EXPECT_EQ(got.size(), 10u);
}

TEST_F(Peers, EitherSideClosesAndTheOtherHears) {
    Start("server", "Peer");
    {
        Conversation c;
        ASSERT_EQ(c.Open("Peer", "Test"), 0);
        c.Close();
        EXPECT_FALSE(c.open());
    }
    Conversation watcher;
    ASSERT_EQ(watcher.Open("Peer", "Test"), 0);
    std::string closes;
    // Closing does not wait for the server, so the first request may be answered before the peer
    // has handled the close. The question is repeated until the count is there, at most 100 times.
    for (int i = 0; i < 100 && closes != "1"; ++i)
        ASSERT_EQ(watcher.Request("Closes", closes), 0);
    EXPECT_EQ(closes, "1");

    bool closed = false;
    watcher.on_close = [&] { closed = true; };
    ASSERT_EQ(watcher.Execute("drop"), 0);
    for (int i = 0; i < 200 && !closed; ++i)
        Dde().Pump(10);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(watcher.open());
    EXPECT_EQ(watcher.Execute("x"), ErrorNoConversation);
}

// A window-system backend as far as the pump sees it: it counts its pumps, and `Turn` is one
// turn of its event loop.
class LoopBackend : public ui::UiBackend {
  public:
    void RunModal(ui::Form&) override {}
    int MessageBox(const std::string&, const std::string&, std::uint32_t) override { return 1; }
    ui::FileDialogAnswer ChooseFile(const ui::FileDialogRequest&) override { return {}; }
    bool ChooseColor(ui::Color&, long) override { return false; }
    bool ChooseFont(ui::Font&, ui::Color&, long) override { return false; }
    bool ChoosePrint(ui::PrintSettings&, long) override { return false; }
    bool TrackPopup(ui::Form&, const std::string&, std::string&, int&) override { return false; }
    void Beep() override {}
    void Pump() override { ++pumps; }
    std::int64_t Now() override { return 0; }
    // The opposite direction to Pump: here the windows' loop has its turn and runs the work hung
    // on it, through which the hub gets served.
    void Turn() { RunIdleWork(); }
    int pumps = 0;
};

// A windows program serves its conversations from its event loop: each turn of the loop pumps
// the hub (the close the other side sends arrives), and a call waiting for its answer keeps the
// windows going. Once the pump is gone, a waiting call pumps no windows.
TEST_F(Peers, AWindowPumpServesConversationsFromTheWindowsLoop) {
    Start("server", "Peer");
    LoopBackend backend;
    Conversation c;
    ASSERT_EQ(c.Open("Peer", "Test"), 0);
    {
        WindowPump pump(backend);
        ASSERT_EQ(c.Execute("sleep 200"), 0);
        EXPECT_GT(backend.pumps, 0);
        bool closed = false;
        c.on_close = [&] { closed = true; };
        ASSERT_EQ(c.Execute("drop"), 0);
        for (int i = 0; i < 200 && !closed; ++i) {
            // The hub is not pumped directly here, so the close can arrive only through the window
            // loop. The sleep gives the peer time between turns.
            backend.Turn();
            usleep(10000);
        }
        EXPECT_TRUE(closed);
    }
    ASSERT_EQ(c.Open("Peer", "Test"), 0);
    // WindowPump was destroyed at the end of the block above, so the count must stand still while
    // the next call waits.
    const int pumps = backend.pumps;
    ASSERT_EQ(c.Execute("sleep 100"), 0);
    EXPECT_EQ(backend.pumps, pumps);
    // One more turn once the pump is gone: the loop must not call into the destroyed object.
    backend.Turn();
}

TEST_F(Peers, StaleSocketsAreRemovedAndDamageClosesOnlyItsConversation) {
    std::string folder, error;
    ASSERT_TRUE(SocketFolder(folder, error)) << error;
    // A socket left by a process that ended, older than the living server.
    std::string stale;
    const int fd = ListenAsServer(folder, "Peer", stale, error);
    ASSERT_GE(fd, 0) << error;
    // Closing the descriptor does not unlink the socket's file, so what remains is just what a
    // server that ended without cleaning up leaves behind.
    close(fd);
    Start("server", "Peer");
    Conversation c;
    ASSERT_EQ(c.Open("Peer", "Test"), 0);
    EXPECT_FALSE(fs::exists(stale));

    const auto servers = ListServers(folder, "peer");
    ASSERT_EQ(servers.size(), 1u);
    // The fixed seed makes each run send the same bytes, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        bool was_stale = false;
        const int raw = ConnectOwnerPeer(servers[0].path, was_stale);
        ASSERT_GE(raw, 0);
        std::string junk(1 + rng() % 200, '\0');
        for (char& ch : junk)
            ch = static_cast<char>(rng());
        // The first byte is not left to chance: it is 0x63 in odd rounds and a value from 1 to 9
        // in even ones. The other bytes and the length, 1 to 200, are random.
        junk[0] = static_cast<char>(round % 2 ? 0x63 : 1 + rng() % 9);
        // The server may already have hung up. Without MSG_NOSIGNAL the write would then end the
        // whole test program with SIGPIPE.
        send(raw, junk.data(), junk.size(), MSG_NOSIGNAL);
        close(raw);
    }
    std::string data;
    EXPECT_EQ(c.Execute("still here"), 0);
    EXPECT_EQ(c.Request("Last", data), 0);
    EXPECT_EQ(data, "still here");
}

// Connections to the peer's socket that send nothing, or only the start of a frame.
std::vector<int> ConnectSilently(int count, bool half_frame = false) {
    // The caller owns the descriptors returned, oldest connection first, and must close them. A
    // failed connection is reported and left out, so the list can be shorter than `count`.
    std::string folder, error;
    EXPECT_TRUE(SocketFolder(folder, error)) << error;
    const auto servers = ListServers(folder, "peer");
    EXPECT_EQ(servers.size(), 1u);
    std::vector<int> fds;
    for (int i = 0; i < count && servers.size() == 1; ++i) {
        bool stale = false;
        const int fd = ConnectOwnerPeer(servers[0].path, stale);
        EXPECT_GE(fd, 0);
        if (fd < 0) continue;
        // Two bytes do not end the silence, as the limit runs until the first whole frame has
        // come.
        if (half_frame) send(fd, "\x01\0", 2, MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    return fds;
}

using Deadline = std::chrono::steady_clock::time_point;

// A moment on the steady clock, which changes to the system's time do not move. Passing one
// deadline to several waits limits them together: fifty connections with In(10000) take ten
// seconds at most, not ten each.
Deadline In(int milliseconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// True when the server closed the connection by the deadline.
bool ClosedByServer(int fd, Deadline deadline) {
    // Each turn waits only for the time still left. Bytes the server sent are read one by one and
    // ignored; an end of stream, or an error such as a reset, counts as closed. EAGAIN and EINTR
    // only lead to another turn.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
}

TEST_F(Peers, ConnectionsThatSayNothingInTimeAreDroppedAndConversationsStay) {
    Start("server", "Peer", "300");
    Conversation before;
    ASSERT_EQ(before.Open("Peer", "Test"), 0) << before.error_text();
    // 48 silent connections and 2 with half a frame stand against 16 places. Some are dropped to
    // make room and the rest when their 300 ms are over; the client sees both as a close, so the
    // loop below need not tell them apart.
    std::vector<int> silent = ConnectSilently(3 * static_cast<int>(MaxSilentConnections));
    const std::vector<int> half = ConnectSilently(2, true);
    silent.insert(silent.end(), half.begin(), half.end());
    Conversation after;
    EXPECT_EQ(after.Open("Peer", "Test"), 0) << after.error_text();
    const Deadline deadline = In(10000);
    for (std::size_t i = 0; i < silent.size(); ++i) {
        EXPECT_TRUE(ClosedByServer(silent[i], deadline)) << "connection " << i;
        close(silent[i]);
    }
    // Both conversations outlived the limit: only silence is dropped.
    std::string data;
    EXPECT_EQ(before.Execute("still here"), 0);
    EXPECT_EQ(after.Request("Last", data), 0);
    EXPECT_EQ(data, "still here");
}

TEST_F(Peers, TheOldestSilentConnectionMakesRoomForANewOne) {
    // A limit of ten minutes cannot run out during the test, so a connection dropped here was
    // dropped to make room.
    Start("server", "Peer", "600000");
    const int extra = 5;
    const std::vector<int> silent = ConnectSilently(static_cast<int>(MaxSilentConnections) + extra);
    Conversation c;
    ASSERT_EQ(c.Open("Peer", "Test"), 0) << c.error_text();
    // The conversation's own connection was one of the silent ones until its first frame.
    const std::size_t dropped = extra + 1;
    // The 21 silent connections and the conversation's own make 22 for 16 places. The six oldest,
    // 0 to 5, have to go, and the fifteen from 6 to 20 stay.
    const Deadline deadline = In(10000);
    for (std::size_t i = 0; i < dropped; ++i)
        EXPECT_TRUE(ClosedByServer(silent[i], deadline)) << "connection " << i;
    const Deadline moment = In(300);
    for (std::size_t i = dropped; i < silent.size(); ++i)
        EXPECT_FALSE(ClosedByServer(silent[i], moment)) << "connection " << i;
    for (int fd : silent)
        close(fd);
    EXPECT_EQ(c.Execute("served"), 0);
}

TEST(DdeFolder, ALinkOrAnOpenModeIsRefused) {
    char pattern[] = "/tmp/dde_folder_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string runtime = pattern;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string folder, error;
    ASSERT_TRUE(SocketFolder(folder, error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(SocketFolder(folder, error));
    EXPECT_NE(error.find("0700"), std::string::npos);
    // A hub of its own, so that the attempt to serve leaves the process's shared hub alone.
    Hub hub;
    EXPECT_FALSE(hub.StartServer("Any", error));
    Conversation c;
    // Open has no number of its own for a bad folder: it reports that no server answered, and only
    // the text gives the reason.
    EXPECT_EQ(c.Open("Any", "Topic"), ErrorNoAnswer);
    EXPECT_NE(c.error_text().find("refused"), std::string::npos);

    fs::remove(folder);
    // The link's target is a directory of this user with mode 0700, so it would pass the other
    // checks. Being a link is the only ground left for refusing it.
    fs::create_directory(runtime + "/real");
    chmod((runtime + "/real").c_str(), 0700);
    fs::create_directory_symlink(runtime + "/real", folder);
    EXPECT_FALSE(SocketFolder(folder, error));
    fs::remove_all(runtime);
}

// Both sides check the other's user before reading a byte; needs a second user to switch to.
TEST(DdePeerCheck, AnotherUsersPeerIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    char pattern[] = "/tmp/dde_peer_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    chmod(folder.c_str(), 0777);  // so that the other user reaches the sockets at all
    std::string path, error;
    const int listen_fd = ListenAsServer(folder, "Mine", path, error);
    ASSERT_GE(listen_fd, 0) << error;
    // Opens the socket's file to the other user too, so that the connection succeeds and the
    // refusal has to come from the check of the peer's user, not from file permissions.
    chmod(path.c_str(), 0777);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The group has to change first, since a process that has given up root may no longer
        // change it. The different exit codes show in the printed status which step failed.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        // As the other user: connect to ours and send text; then serve one of its own.
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
        const char frame[] = "\x02\0\0\0\1\0\0\0\x08\0\0\0\x04quit";
        // The text is sent before the parent accepts, so it is already waiting when
        // AcceptOwnerPeer turns the connection down. The size leaves out the zero that ends the
        // literal.
        if (send(fd, frame, sizeof frame - 1, MSG_NOSIGNAL) < 0) _exit(5);
        std::string theirs, why;
        const int other = ListenAsServer(folder, "Theirs", theirs, why);
        if (write(ready[1], "x", 1) != 1) _exit(6);
        if (other >= 0) {
            // Keeps the listening socket alive until the parent connects, at most five seconds. If
            // the child left at once, its socket would look like that of an ended server.
            pollfd p{other, POLLIN, 0};
            poll(&p, 1, 5000);
        }
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    pollfd p{listen_fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(AcceptOwnerPeer(listen_fd), -1);
    const auto theirs = ListServers(folder, "theirs");
    ASSERT_EQ(theirs.size(), 1u);
    bool stale = false;
    EXPECT_EQ(ConnectOwnerPeer(theirs[0].path, stale), -1);
    // A refused server is still a living one. Calling it stale would mark its socket for removal.
    EXPECT_FALSE(stale);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(listen_fd);
    fs::remove_all(folder);
}

TEST_F(Peers, WindowsAreFoundByTitleShownAndClosed) {
    const pid_t peer = Start("server", "Tables");
    WindowRef w;
    EXPECT_FALSE(FindWindow("   ", w));
    EXPECT_FALSE(FindWindow("no such title", w));
    ASSERT_TRUE(FindWindow("quorin tab", w));
    EXPECT_EQ(w.title, "QUORIN Tables");
    EXPECT_EQ(ShowWindow(w, 3), 0);
    EXPECT_EQ(ActivateWindow(w), 0);
    Conversation c;
    ASSERT_EQ(c.Open("Tables", "Test"), 0);
    std::string shown;
    // The 0 from ShowWindow only says that the request was taken; asking the peer shows that the
    // style reached its handler.
    EXPECT_EQ(c.Request("Shown", shown), 0);
    EXPECT_EQ(shown, "3");
    EXPECT_EQ(CloseWindow(w), 0);
    EXPECT_EQ(Wait(peer), 0);
    EXPECT_FALSE(FindWindow("quorin tab", w));
}

TEST_F(Peers, AFormsTextBoxFollowsAnotherProgramsGridData) {
    Start("forms", "Front");
    ui::Form& form = ui::App().NewForm("frmClient");
    auto& box = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtGridClient");
    box.multi_line = true;
    std::vector<std::string> changes;
    box.events.Change = [&] { changes.push_back(box.text()); };
    ControlLink link(box);
    link.topic = "front|Series";
    link.item = "GridData";
    int opened = 0;
    std::vector<int> errors;
    link.LinkOpen = [&] { ++opened; };
    link.LinkError = [&](int n) { errors.push_back(n); };
    ASSERT_EQ(link.SetMode(ModeAutomatic), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(box.link_mode, ModeAutomatic);
    ASSERT_EQ(link.Execute("fill 4"), 0);
    for (int i = 0; i < 200 && changes.size() < 4; ++i)
        Dde().Pump(10);
    const std::vector<std::string> expected = {"row 1\r\n", "row 2\r\n", "row 3\r\n", "row 4\r\n"};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(link.Execute("reject"), ErrorRefused);
    // A refused execute is told twice, by the number returned and by one LinkError event.
    EXPECT_EQ(errors, std::vector<int>{ErrorRefused});
    // A poke sets the source's box, whose change comes back over the automatic link.
    box.SetText("typed here");
    // Setting the text above may itself have raised Change. Clearing the list makes the loop below
    // wait for the change that comes back from the source.
    changes.clear();
    ASSERT_EQ(link.Poke(), 0);
    for (int i = 0; i < 50 && changes.empty(); ++i)
        Dde().Pump(10);
    link.SetMode(ModeManual);
    ASSERT_EQ(link.Request(), 0);
    EXPECT_EQ(box.text(), "typed here");
    link.item = "NoSuchControl";
    EXPECT_EQ(link.Poke(), ErrorRefused);
    // The link refers to the box, which Reset destroys with its form, so the link is ended first.
    link.SetMode(ModeNone);
    ui::App().Reset();
}

// LinkMode set by name, as form descriptions and programs set it, opens and closes the box's
// link; the link's events are the box's.
TEST_F(Peers, LinkModeSetByNameOpensAndClosesTheBoxsLink) {
    Start("forms", "Front");
    BindFormLinks();
    ui::Form& form = ui::App().NewForm("frmClient");
    auto& box = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtGridClient");
    box.multi_line = true;
    std::vector<std::string> events;
    box.events.LinkOpen = [&] { events.push_back("open"); };
    box.events.LinkClose = [&] { events.push_back("close"); };
    box.events.LinkError = [&](int n) { events.push_back("error " + std::to_string(n)); };
    box.events.Change = [&] { events.push_back("change " + box.text()); };
    // Links that cannot open refuse the set with their number and leave the mode 0.
    struct Refused {
        const char* topic;
        const char* mode;
        int number;
    };
    // Three ways to fail: a topic without the bar and second part, a service nobody serves, and a
    // living service without such a topic.
    for (const Refused& r :
         {Refused{"front", "1", ErrorNoAnswer}, Refused{"nosuch|Series", "1", ErrorNoAnswer},
          Refused{"front|NoTopic", "2", ErrorNoAnswer}}) {
        SCOPED_TRACE(r.topic);
        box.Set("LinkTopic", r.topic);
        try {
            box.Set("LinkMode", r.mode);
            ADD_FAILURE() << "the set was taken";
        } catch (const ui::UiError& e) {
            EXPECT_EQ(e.code(), r.number);
        }
        EXPECT_EQ(box.Get("LinkMode"), "0");
    }
    // A failed set tells its caller by the exception alone and raises no LinkError or other event
    // on the box.
    EXPECT_TRUE(events.empty());
    // A second conversation with the same source makes it change its data whether or not the box's
    // link is open.
    Conversation source;
    ASSERT_EQ(source.Open("front", "Series"), 0);
    box.Set("LinkTopic", "front|Series");
    box.Set("LinkItem", "GridData");
    box.Set("LinkMode", "1");
    EXPECT_EQ(box.link_mode, ModeAutomatic);
    ASSERT_EQ(source.Execute("fill 2"), 0);
    for (int i = 0; i < 200 && box.text() != "row 2\r\n"; ++i)
        Dde().Pump(10);
    box.Set("LinkMode", "0");
    EXPECT_EQ(box.Get("LinkMode"), "0");
    ASSERT_EQ(source.Execute("fill 3"), 0);
    for (int i = 0; i < 20; ++i)
        Dde().Pump(5);
    // The whole list is compared, so it also shows that "fill 3", run after the link was closed,
    // changed nothing in the box.
    EXPECT_EQ(events,
              (std::vector<std::string>{"open", "change row 1\r\n", "change row 2\r\n", "close"}));
    // A box unloaded with its link open takes the link with it.
    ui::Form& other = ui::App().NewForm("frmOther");
    auto& manual = other.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtManual");
    manual.Set("LinkTopic", "front|Series");
    manual.Set("LinkMode", "2");
    EXPECT_EQ(manual.link_mode, ModeManual);
    ui::App().Unload(other);
    // The source ends: the open link closes and says so.
    box.Set("LinkMode", "1");
    // Opening the link again may have added events of its own; only what the end of the source
    // causes is to be compared.
    events.clear();
    ASSERT_EQ(source.Execute("quit"), 0);
    // Wait pumps while the peer ends, so the close may already be handled here. The loop after it
    // covers a close that arrives later.
    EXPECT_EQ(Wait(peers_.back()), 0);
    for (int i = 0; i < 50 && box.link_mode != ModeNone; ++i)
        Dde().Pump(10);
    EXPECT_EQ(box.link_mode, ModeNone);
    EXPECT_EQ(events, std::vector<std::string>{"close"});
    // The handler is set for the whole process and would otherwise still act on the forms of later
    // tests.
    ui::SetLinkModeHandler(nullptr);
    ui::App().Reset();
}

}  // namespace
}  // namespace quorin::dde
