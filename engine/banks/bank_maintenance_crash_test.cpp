// Crash safety of bank maintenance with real engine processes: a session running COMPRESS,
// BACKUP or the automatic rebuild is killed with SIGKILL at a random moment; afterwards the
// bank, and any file the command was writing over, holds every object whole, as the
// independent fixture reader sees it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
#include "kernel/messages.h"
#include "kernel/settings.h"

extern char** environ;

namespace quorin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t ObjectCount = 3000;
constexpr std::uint32_t HalfCount = ObjectCount / 2;

// Starts the engine in folder with commands on its standard input; kills it after delay
// unless it ends first. Returns how long it ran and whether it was killed.
struct EngineRun {
    Clock::duration ran{};
    bool killed = false;
    bool started = false;
};

EngineRun RunEngine(const std::string& folder, const std::string& commands, Clock::duration delay) {
    EngineRun run;
#ifdef QUORIN_ENGINE_PROCESS
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string program = QUORIN_ENGINE_PROCESS;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-c"),
                               nullptr};
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (spawned != 0) {
        ::close(in[1]);
        return run;
    }
    run.started = true;
    [[maybe_unused]] const ssize_t written = ::write(in[1], commands.data(), commands.size());
    ::close(in[1]);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (Clock::now() - start >= delay) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    run.ran = Clock::now() - start;
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
#else
    (void)folder;
    (void)commands;
    (void)delay;
#endif
    return run;
}

class MaintenanceCrash : public fixture::BankFolderTest {
  protected:
    void SetUp() override {
        fixture::StartBaseUnits();
        ConnectClassSettings();
        SetAllDefaults();
        fixture::StartBankUnits();
        InitTargetMemory();
        InitIndexMaintenance();
        CommandStatus = 1;
        CommandLoop.command_ended = 1;
        fixture::SilenceMessageTexts();
        pristine_ = folder_.File("pristine");
        std::filesystem::create_directory(pristine_);
        // The bank of every round: objects 0..ObjectCount-1; SAVED holds the first half.
        WriteObjects(pristine_, 0, HalfCount);
        std::filesystem::copy_file(pristine_ + "/CRASH.BNK", pristine_ + "/SAVED.BNK");
        WriteObjects(pristine_, HalfCount, ObjectCount - HalfCount);
    }
    void TearDown() override {
        fixture::StopBankUnits();
        SetMessageTextSourceForTest(nullptr);
    }

    static void WriteObjects(const std::string& folder, std::uint32_t first, std::uint32_t count) {
        const filename file = fixture::BankFileIn(folder, "CRASH");
        const bool opened = std::filesystem::exists(folder + "/CRASH.BNK")
                                ? OpenBank(file, 1, false, true, false, false, true)
                                : CreateBank(file, 1, false, true);
        ASSERT_TRUE(opened);
        BankAt(1)->bank_name = MakeName16("CRASH");
        BankTable.order[1] = 1;
        SetOpenBankCount(1);
        RecomputeSearchRanks();
        for (std::uint32_t n = first; n - first < count; ++n) {
            target_node version;
            version.key = MakeBankKey(crash::VersionName(n), TypeVersion);
            target_node object;
            object.key = MakeBankKey(crash::ObjectName(n), TypeList);
            object.type = TypeList;
            object.version = &version;
            object.bank_slot = 1;
            BeginObjectWrite(object, crash::Label(n));
            WriteRecordString(crash::Body(n));
            FlushRecordBlock(false);
            ASSERT_EQ(CommandStatus, 1) << n;
        }
        CloseAllBanks();
        SetOpenBankCount(0);
    }

    // A fresh round folder holding the pristine files.
    std::string NewRound(int round) {
        const std::string dir = folder_.File("round" + std::to_string(round));
        std::filesystem::create_directory(dir);
        for (const auto& entry : std::filesystem::directory_iterator(pristine_))
            std::filesystem::copy_file(entry.path(), dir + "/" + entry.path().filename().string());
        return dir;
    }

    // The bank at path holds exactly objects 0..count-1, whole, and up to extra others (what
    // the session itself wrote). A session killed while writing leaves a header that does not
    // know the file's size yet; the next session opens such a bank as not closed and rebuilds
    // it, as here.
    static void ExpectObjects(const std::string& path, std::uint32_t count,
                              std::uint32_t extra = 0) {
        const std::string raw = fixture::ReadWholeBank(fixture::Bank::Load(path)).problem;
        EXPECT_TRUE(raw.empty() || raw == "header block count") << path << ": " << raw;
        const std::string folder = path.substr(0, path.find_last_of('/'));
        const std::string leaf = path.substr(path.find_last_of('/') + 1);
        ASSERT_TRUE(OpenBank(fixture::BankFileIn(folder, leaf.substr(0, leaf.find('.'))), 1, false,
                             true, false, false, true));
        BankAt(1)->bank_name = MakeName16("CHECKED");
        BankTable.order[1] = 1;
        SetOpenBankCount(1);
        RecomputeSearchRanks();
        AutoCompressBanks(false);
        EXPECT_EQ(CommandStatus, 1);
        CloseAllBanks();
        SetOpenBankCount(0);
        CommandStatus = 1;
        const fixture::WholeBank whole = fixture::ReadWholeBank(fixture::Bank::Load(path));
        EXPECT_EQ(whole.problem, "") << path;
        ASSERT_GE(whole.objects.size(), count) << path;
        ASSERT_LE(whole.objects.size(), count + extra) << path;
        for (std::uint32_t n = 0; n < count; ++n) {
            const auto it =
                whole.objects.find({crash::VersionName(n), crash::ObjectName(n), TypeList});
            ASSERT_NE(it, whole.objects.end()) << path << " lost object " << n;
            EXPECT_EQ(it->second.label, crash::Label(n));
            ASSERT_EQ(it->second.body, crash::Body(n)) << path << " object " << n;
        }
    }

    // Runs the commands once to the end to learn how long a session takes, then kills
    // sessions at random moments within that time; check looks at each round's folder.
    template <typename Check>
    void KillAtRandom(const std::string& commands, bool unclosed, Check check) {
#ifndef QUORIN_ENGINE_PROCESS
        GTEST_SKIP() << "the engine process is built with the tests";
#endif
        if (unclosed) MarkUnclosed(pristine_ + "/CRASH.BNK");
        const EngineRun whole = RunEngine(NewRound(0), commands, std::chrono::minutes(2));
        ASSERT_TRUE(whole.started);
        ASSERT_FALSE(whole.killed);
        const unsigned seed = std::random_device{}();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(whole.ran);
        for (int round = 1; round <= 4; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const auto delay = std::chrono::microseconds(
                rng() % static_cast<std::uint64_t>(std::max<std::int64_t>(span.count(), 1)));
            const std::string dir = NewRound(round);
            RunEngine(dir, commands, delay);
            check(dir);
            if (HasFatalFailure()) return;
        }
    }

    // A header that says the bank has one block fewer than its file: not closed properly.
    static void MarkUnclosed(const std::string& path) {
        fixture::Bank bank = fixture::Bank::Load(path);
        fixture::Header header = fixture::ReadHeader(bank);
        header.block_count -= 1;
        fixture::WriteHeader(bank, header);
        bank.Save(path);
    }

    std::string pristine_;
};

TEST_F(MaintenanceCrash, CompressInPlaceKilledAnywhereKeepsEveryObject) {
    KillAtRandom("OPEN CRASH;\nCOMPRESS CRASH;\nSTOP;\n", false,
                 [](const std::string& dir) { ExpectObjects(dir + "/CRASH.BNK", ObjectCount); });
}

TEST_F(MaintenanceCrash, CompressIntoAFileKilledAnywhereLeavesTheOldFileOrTheWholeCopy) {
    KillAtRandom(
        "OPEN CRASH;\nCOMPRESS <OVER> CRASH AS SAVED;\nSTOP;\n", false, [](const std::string& dir) {
            ExpectObjects(dir + "/CRASH.BNK", ObjectCount);
            const auto saved = fixture::ReadWholeBank(fixture::Bank::Load(dir + "/SAVED.BNK"));
            ExpectObjects(dir + "/SAVED.BNK",
                          saved.objects.size() == ObjectCount ? ObjectCount : HalfCount);
        });
}

TEST_F(MaintenanceCrash, BackupKilledAnywhereLeavesTheOldBackupOrTheWholeNewOne) {
    KillAtRandom(
        "OPEN CRASH;\nBACKUP <OVER> CRASH AS SAVED;\nSTOP;\n", false, [](const std::string& dir) {
            ExpectObjects(dir + "/CRASH.BNK", ObjectCount);
            const auto saved = fixture::ReadWholeBank(fixture::Bank::Load(dir + "/SAVED.BNK"));
            ExpectObjects(dir + "/SAVED.BNK",
                          saved.objects.size() == ObjectCount ? ObjectCount : HalfCount);
        });
}

TEST_F(MaintenanceCrash, AnAutomaticRebuildKilledAnywhereKeepsEveryObject) {
    KillAtRandom("OPEN CRASH;\nSTOP;\n", true,
                 [](const std::string& dir) { ExpectObjects(dir + "/CRASH.BNK", ObjectCount); });
}

// The session's rewrites bring the bank's counter past the limit at STOP while its index is
// already compact: the upkeep then writes no index, and a kill anywhere, the close included,
// keeps every object and the series the session wrote.
TEST_F(MaintenanceCrash, AStopThatFindsTheIndexCompactKilledAnywhereKeepsEveryObject) {
    std::string commands = "OPEN CRASH;\nSERIES CRASH:X = 0;\nCOMPRESS CRASH;\n";
    for (int n = 1; n <= 60; ++n)
        commands += "SERIES CRASH:X = " + std::to_string(n) + ";\n";
    commands += "STOP;\n";
    KillAtRandom(commands, false,
                 [](const std::string& dir) { ExpectObjects(dir + "/CRASH.BNK", ObjectCount, 1); });
    if (HasFatalFailure() || IsSkipped()) return;
    // The session run to its end kept the series.
    const std::string whole_run = folder_.File("round0") + "/CRASH.BNK";
    ExpectObjects(whole_run, ObjectCount, 1);
    EXPECT_EQ(fixture::ReadWholeBank(fixture::Bank::Load(whole_run)).objects.size(),
              ObjectCount + 1);
}

}  // namespace
}  // namespace quorin
