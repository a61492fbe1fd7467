// Crash safety with real processes: the crash writer stores objects through the engine's own
// units and is killed with SIGKILL at a random moment; the next session must open the bank
// (it was not closed), rebuild it and find every object the writer reported complete, and
// so must the independent fixture reader.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/bank_test_util.h"
#include "banks/crash_objects_test_util.h"
#include "banks/index.h"
#include "banks/open_banks.h"
#include "banks/rebuild.h"
#include "banks/rebuild_test_util.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/command_table.h"
#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/screen_capture_test_util.h"
#include "kernel/settings.h"
#include "kernel/texts.h"

extern char** environ;

namespace quorin {
namespace {

using Clock = std::chrono::steady_clock;

struct WriterRun {
    std::set<std::uint32_t> done;  // objects the writer reported complete
    bool killed = false;           // it died of SIGKILL
    std::string trouble;           // anything unexpected
};

// Starts the writer on objects first.. and kills it delay after its first complete object.
WriterRun RunAndKill(const std::string& writer, const std::string& folder, std::uint32_t first,
                     std::chrono::microseconds delay) {
    WriterRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.trouble = "no pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::string first_text = std::to_string(first);
    const std::string count_text = "100000000";
    std::vector<char*> argv = {const_cast<char*>(writer.c_str()), const_cast<char*>(folder.c_str()),
                               const_cast<char*>(first_text.c_str()),
                               const_cast<char*>(count_text.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, writer.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        run.trouble = "cannot start the writer";
        return run;
    }

    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
    Clock::time_point kill_at = Clock::time_point::max();
    bool kill_sent = false;
    std::string pending;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!kill_sent && (now >= kill_at || now >= give_up)) {
            if (now >= give_up) run.trouble = "the writer never got going";
            ::kill(pid, SIGKILL);
            kill_sent = true;
        }
        int timeout = -1;
        if (!kill_sent) {
            const Clock::time_point next = std::min(kill_at, give_up);
            timeout = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
        }
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, std::max(timeout, kill_sent ? -1 : 0)) < 0) continue;
        if (p.revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the writer is gone and everything it wrote has been read
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("done ", 0) == 0) {
                run.done.insert(static_cast<std::uint32_t>(std::stoul(line.substr(5))));
                if (kill_at == Clock::time_point::max()) kill_at = Clock::now() + delay;
            } else {
                run.trouble = "the writer said: " + line;
            }
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return run;
}

class CrashSafety : public fixture::BankFolderTest {
  protected:
    void SetUp() override {
        fixture::StartBaseUnits();
        ConnectClassSettings();
        SetAllDefaults();
        // The banks here keep their series under the version NULL, not the session's A.
        Settings.session.default_versions[TypeSeries] =
            Settings.session.default_versions[TypeMatrix];
        fixture::StartBankUnits();
        InitTargetMemory();
        InitIndexMaintenance();
        CommandStatus = 1;
        CommandLoop.command_ended = 1;
        fixture::SilenceMessageTexts();
    }
    void TearDown() override {
        fixture::StopBankUnits();
        SetMessageTextSourceForTest(nullptr);
    }

    std::string BankPath() const { return PathOf("CRASH"); }

    bank_type* OpenCrashBank() {
        if (!OpenBank(FileAt("CRASH"), 1, false, true, false, false, true)) return nullptr;
        bank_type* bank = BankAt(1);
        bank->bank_name = MakeName16("CRASH");
        BankTable.order[1] = 1;
        SetOpenBankCount(1);
        RecomputeSearchRanks();
        return bank;
    }

    void ExpectReadable(const std::set<std::uint32_t>& done) {
        for (std::uint32_t n : done) {
            Name16 bank_name = MakeName16("CRASH");
            std::int32_t first = 0;
            int slot = 0;
            ASSERT_TRUE(FindObjectInBanks(bank_name, MakeName16(crash::ObjectName(n)),
                                          MakeName16(crash::VersionName(n)), first, slot, TypeList))
                << n;
            std::string label;
            OpenObjectAtWithLabel(MakeBankKey(crash::ObjectName(n), TypeList), first, slot, label);
            const std::string body = ReadRecordString();
            ASSERT_EQ(CommandStatus, 1) << n;
            ASSERT_EQ(label, crash::Label(n));
            ASSERT_EQ(body, crash::Body(n)) << n;
        }
    }

    // The next session: the bank opens as not closed, the upkeep between commands rebuilds
    // it, and every object reported complete reads back through the engine and through the
    // independent reader. Objects written but not yet reported (at most one a run) may be
    // there too, whole. Then the bank closes and opens again as a closed bank.
    void RecoverAndCheck(const std::set<std::uint32_t>& done,
                         const std::set<std::uint32_t>& maybe) {
        bank_type* bank = OpenCrashBank();
        ASSERT_NE(bank, nullptr);
        EXPECT_TRUE(bank->needs_check);
        // Before any upkeep: a session that only reads must find them all at once.
        ExpectReadable(done);
        if (HasFatalFailure()) return;
        AutoCompressBanks(false);
        ASSERT_EQ(CommandStatus, 1);
        EXPECT_FALSE(bank->needs_check);
        ExpectReadable(done);
        if (HasFatalFailure()) return;

        const fixture::WholeBank whole = fixture::ReadWholeBank(fixture::Bank::Load(BankPath()));
        EXPECT_EQ(whole.problem, "");
        std::map<fixture::ObjectId, std::uint32_t> known;
        for (const auto* set : {&done, &maybe})
            for (std::uint32_t n : *set)
                known[{crash::VersionName(n), crash::ObjectName(n), TypeList}] = n;
        std::size_t found_done = 0;
        for (const auto& [id, object] : whole.objects) {
            auto it = known.find(id);
            ASSERT_NE(it, known.end()) << std::get<1>(id) << " was never written";
            EXPECT_EQ(object.label, crash::Label(it->second));
            EXPECT_EQ(object.body, crash::Body(it->second));
            if (done.count(it->second) != 0) ++found_done;
        }
        EXPECT_EQ(found_done, done.size());

        CloseAllBanks();
        CommandStatus = 1;
        bank = OpenCrashBank();
        ASSERT_NE(bank, nullptr);
        EXPECT_FALSE(bank->needs_check);
        CloseAllBanks();
    }
};

TEST_F(CrashSafety, AWriterKilledAtRandomLeavesEveryCompletedObjectReadable) {
#ifndef QUORIN_CRASH_WRITER
    GTEST_SKIP() << "the crash writer is built with the tests";
#else
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::filesystem::remove(BankPath());
        std::set<std::uint32_t> done;
        std::set<std::uint32_t> maybe;
        // A second session writes on into the recovered bank and is killed in turn.
        for (std::uint32_t first : {0u, 1000000u}) {
            const auto delay = std::chrono::microseconds(rng() % 40000);
            const WriterRun run = RunAndKill(QUORIN_CRASH_WRITER, folder_.Path(), first, delay);
            ASSERT_EQ(run.trouble, "");
            ASSERT_TRUE(run.killed);
            ASSERT_FALSE(run.done.empty());
            done.insert(run.done.begin(), run.done.end());
            maybe.insert(*run.done.rbegin() + 1);
            RecoverAndCheck(done, maybe);
            if (HasFatalFailure()) return;
        }
    }
#endif
}

}  // namespace
}  // namespace quorin
