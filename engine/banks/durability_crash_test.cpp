// What a completed command stored survives a kill of its engine, with real engine processes
// killed by SIGKILL at random moments: rewrites of existing objects (growing, keeping their
// size, shrinking), DELETE and RENAME, and a writer holding a bank MULTIPLE while another
// engine reads it PROTECTed. After each kill the next engine to open the bank reports that it
// was not closed, and the file holds every object a completed command reported with its new
// value, the object the killed command was changing with its old value or its new one, and
// every other object as it was. A simulated power cut (blocks written since the last sync
// found as they were, in any mix) loses or damages no object that was on the disk before.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/console_process_test_util.h"
#include "banks/object_bodies_test_util.h"
#include "banks/rebuild_test_util.h"

namespace quorin {
namespace {

using Clock = std::chrono::steady_clock;
using Session = fixture::ConsoleProcess;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The commands "done N" reported complete.
std::vector<int> DoneCommands(const std::string& output) {
    std::vector<int> done;
    for (std::size_t at = 0; (at = output.find("done ", at)) != std::string::npos;) {
        at += 5;
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) break;  // cut short by the kill
        done.push_back(std::stoi(output.substr(at, end - at)));
    }
    return done;
}

// The LIST objects of a bank by name: the round and object number their one item tells
// ("r<round>i<object>:" followed by filler), or -1 for an item that does not read so.
std::map<std::string, int> StoredRounds(const fixture::WholeBank& whole) {
    std::map<std::string, int> rounds;
    for (const auto& [id, object] : whole.objects) {
        if (std::get<2>(id) != 12) continue;
        const std::size_t r = object.body.find('r');
        const std::size_t i = object.body.find('i', r);
        rounds[std::get<1>(id)] = r == std::string::npos || i == std::string::npos
                                      ? -1
                                      : std::stoi(object.body.substr(r + 1, i - r - 1));
    }
    return rounds;
}

constexpr int ObjectCount = 30;

class DurabilityCrash : public ::testing::Test {
  protected:
    explicit DurabilityCrash(const std::string& parent = "") : folder_(parent) {}

    void SetUp() override {
        std::string support;
        const std::string missing = fixture::FindSharedEngine(program_, support);
        if (!missing.empty()) GTEST_SKIP() << missing;
        fixture::PlaceSupportBank(support, folder_.Path());
    }

    std::string Script(const std::string& name, const std::string& text) {
        const std::string path = folder_.File(name);
        std::ofstream(path) << text;
        return path;
    }

    // Runs a script to its end; its output.
    std::string RunScript(const std::string& text) {
        Session session(program_, folder_.Path(), Script("script.cmd", text));
        EXPECT_TRUE(session.Started());
        session.Finish();
        return session.Output();
    }

    // The LIST command storing object i in round r, its length by the kind of change.
    static std::string ListCommand(int i, int round, int length) {
        std::string item = "r" + std::to_string(round) + "i" + std::to_string(i) + ":";
        item.resize(static_cast<std::size_t>(std::max<int>(length, 12)), 'x');
        return "LIST SH:L" + std::to_string(i) + " = \"" + item + "\";\n";
    }

    // A bank SH of ObjectCount lists, all of round 0, closed in order.
    void Seed(int length) {
        std::string script = "OPEN SH;\n";
        for (int i = 0; i < ObjectCount; ++i)
            script += ListCommand(i, 0, length);
        script += "SERIES SH:S0 = 1, 2, 3;\nCLOSE SH;\nSTOP;\n";
        const std::string out = RunScript(script);
        ASSERT_FALSE(Has(out, " ** ")) << out;
    }

    // The next engine opens the bank: it must say that the bank was not closed, and its
    // upkeep at STOP leaves a sound bank; what the bank then holds.
    // Opens the killed session's bank again, which checks it, and reads it whole. The check
    // may name the one object whose command the kill cut short (its index entry is written
    // before its record): that line, when given, is the only report allowed.
    fixture::WholeBank Recover(const std::string& cut_short_report = "") {
        // The killed session's journal is there for the next opening to replay.
        EXPECT_TRUE(std::filesystem::exists(JournalPath()))
            << "no journal left by the killed session";
        journaled_ = FirstEntryIsCurrent();
        std::string out = RunScript("OPEN SH;\nSTOP;\n");
        EXPECT_TRUE(Has(out, "not closed properly")) << out;
        if (!cut_short_report.empty()) {
            const std::size_t at = out.find(cut_short_report);
            if (at != std::string::npos) out.erase(at, cut_short_report.size());
        }
        EXPECT_FALSE(Has(out, " ** ")) << out;
        fixture::WholeBank whole = fixture::ReadWholeBank(fixture::Bank::Load(BankPath()));
        EXPECT_EQ(whole.problem, "");
        // Closed in order now.
        const std::string again = RunScript("OPEN SH;\nSTOP;\n");
        EXPECT_FALSE(Has(again, "not closed properly")) << again;
        EXPECT_FALSE(std::filesystem::exists(JournalPath())) << "a closed bank keeps no journal";
        return whole;
    }

    // Runs the script of commands each followed by TELL "done <n>" and kills the engine at a
    // random moment within 0.2 s of the first; the last n told done.
    void RunUntilKilled(const std::string& script, std::mt19937& rng, int& completed) {
        Session writer(program_, folder_.Path(), "");
        ASSERT_TRUE(writer.Started());
        writer.Send(script);
        ASSERT_TRUE(writer.WaitFor("done ", 0, std::chrono::seconds(30))) << writer.Output();
        writer.ReadUntil(Clock::now() + std::chrono::microseconds(rng() % 200000));
        ASSERT_TRUE(writer.Kill()) << "the writer ended before the kill";
        ASSERT_FALSE(Has(writer.Output(), " ** ")) << writer.Output();
        const std::vector<int> done = DoneCommands(writer.Output());
        ASSERT_FALSE(done.empty());
        completed = done.back();
    }

    std::string BankPath() const { return folder_.File("SH.BNK"); }
    std::string JournalPath() const { return BankPath() + "-journal"; }

    // Whether the journal's first entry is one of its header's: the killed session committed
    // commands since its last checkpoint. The file's length does not tell, as a checkpoint
    // leaves the entries before it behind its header.
    bool FirstEntryIsCurrent() const {
        std::ifstream in(JournalPath(), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        // Header: mark, device, inode, sequence at 24; entry: "ENTR", length, sequence at 8.
        const auto word64 = [&](std::size_t at) {
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < 8; ++i)
                value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
            return value;
        };
        return bytes.size() >= 56 && std::string(bytes.data() + 40, 4) == "ENTR" &&
               word64(48) == word64(24);
    }

    fixture::TempFolder folder_;
    // Whether the last Recover found entries committed since the killed session's last
    // checkpoint.
    bool journaled_ = false;
    std::string program_;
};

TEST_F(DurabilityCrash, RewritesKilledAtRandomLeaveTheOldOrTheNewValueAndNeverLoseOne) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    struct Kind {
        const char* what;
        int (*length)(int round);
    };
    const Kind kinds[] = {
        {"growing", [](int round) { return 100 + 250 * round; }},
        {"keeping the size", [](int) { return 600; }},
        {"shrinking", [](int round) { return 1200 - 200 * round; }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::filesystem::remove(BankPath());
        Seed(kind.length(0));
        if (HasFatalFailure()) return;
        std::vector<int> round_of(ObjectCount, 0);
        int next = 0;
        for (int run = 0; run < 2; ++run) {
            // Every object is rewritten in turn, each rewrite a command of its own.
            std::string script = "OPEN SH;\n";
            for (int n = next; n < next + 20 * ObjectCount; ++n) {
                const int i = n % ObjectCount;
                const int round = n / ObjectCount + 1;
                script += ListCommand(i, round, kind.length(round));
                script += "TELL \"done " + std::to_string(n) + "\";\n";
            }
            Session writer(program_, folder_.Path(), "");
            ASSERT_TRUE(writer.Started());
            writer.Send(script);
            ASSERT_TRUE(writer.WaitFor("done ", 0, std::chrono::seconds(30))) << writer.Output();
            writer.ReadUntil(Clock::now() + std::chrono::microseconds(rng() % 300000));
            ASSERT_TRUE(writer.Kill()) << "the writer ended before the kill";
            ASSERT_FALSE(Has(writer.Output(), " ** ")) << writer.Output();
            const std::vector<int> done = DoneCommands(writer.Output());
            ASSERT_FALSE(done.empty());
            for (int n : done)
                round_of[static_cast<std::size_t>(n % ObjectCount)] = n / ObjectCount + 1;
            const int cut = done.back() + 1;  // the command the kill may have cut short

            const std::map<std::string, int> rounds = StoredRounds(Recover());
            if (HasFatalFailure()) return;
            for (int i = 0; i < ObjectCount; ++i) {
                const std::string name = "L" + std::to_string(i);
                auto it = rounds.find(name);
                ASSERT_NE(it, rounds.end()) << name << " was lost";
                const int expected = round_of[static_cast<std::size_t>(i)];
                if (i == cut % ObjectCount && it->second == cut / ObjectCount + 1) {
                    round_of[static_cast<std::size_t>(i)] = it->second;  // finished, not told
                    continue;
                }
                EXPECT_EQ(it->second, expected) << name;
            }
            // The next run's rounds come after every round stored so far.
            next = *std::max_element(round_of.begin(), round_of.end()) * ObjectCount;
        }
    }
}

// A command that runs many commands: each FOR loop stores its round into every series in
// turn. After a kill every loop told done is whole, and the loop the kill cut short has
// stored its round into a leading run of the series and no other.
TEST_F(DurabilityCrash, LoopsOfRewritesKilledAtRandomLeaveEveryCompletedLoopWhole) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::string seeding = "OPEN SH;\n";
    for (int i = 0; i < ObjectCount; ++i)
        seeding += "SERIES SH:S" + std::to_string(i) + " = 0;\n";
    const std::string seeded = RunScript(seeding + "CLOSE SH;\nSTOP;\n");
    ASSERT_FALSE(Has(seeded, " ** ")) << seeded;
    int round = 0;
    bool replayed = false;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::string script = "OPEN SH;\n";
        for (int r = round + 1; r <= round + 300; ++r) {
            script += "FOR I = 0 TO " + std::to_string(ObjectCount - 1) +
                      ";\n  SERIES SH:S#I = " + std::to_string(r) + ";\nEND;\nTELL \"done " +
                      std::to_string(r) + "\";\n";
        }
        int completed = 0;
        RunUntilKilled(script, rng, completed);
        if (HasFatalFailure()) return;

        const fixture::WholeBank whole = Recover();
        if (HasFatalFailure()) return;
        replayed = replayed || journaled_;
        std::map<std::string, int> first_blocks;
        for (const auto& [id, object] : whole.objects)
            if (std::get<2>(id) == TypeSeries) first_blocks[std::get<1>(id)] = object.first;
        const fixture::Bank disk = fixture::Bank::Load(BankPath());
        bool cut_run = true;  // still within the series the cut loop reached
        for (int i = 0; i < ObjectCount; ++i) {
            const std::string name = "S" + std::to_string(i);
            SCOPED_TRACE(name);
            ASSERT_EQ(first_blocks.count(name), 1u) << "lost";
            const fixture::ReadSeries series = fixture::ReadSeriesAt(disk, first_blocks[name]);
            ASSERT_TRUE(series.ok) << "damaged";
            ASSERT_FALSE(series.values.empty());
            const int value = static_cast<int>(series.values[0]);
            if (value == completed + 1 && cut_run) continue;
            cut_run = false;
            EXPECT_EQ(value, completed);
        }
        round = completed + 1;
    }
    EXPECT_TRUE(replayed) << "no kill found commands in the journal";
}

// The session date of an estimation round, by which each object it stores tells its round.
std::string RoundDate(int round) {
    return std::to_string(2001 + round / 336) + ":" + std::to_string(1 + round / 28 % 12) + ":" +
           std::to_string(1 + round % 28);
}

int RoundOfDate(const std::string& date) {
    const std::size_t first = date.find(':');
    const std::size_t second = date.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return -1;
    const int year = std::stoi(date.substr(0, first));
    const int month = std::stoi(date.substr(first + 1, second - first - 1));
    const int day = std::stoi(date.substr(second + 1));
    return (year - 2001) * 336 + (month - 1) * 28 + day - 1;
}

// What one ESTIMATE of the two-equation system stores: both equations and, for each, its
// residuals and predictions.
constexpr const char* EstimatedObjects[] = {
    "EQUATION E1.THREE",   "EQUATION E2.THREE",  "SERIES E1.RESIDUAL3",
    "SERIES E2.RESIDUAL3", "SERIES E1.PREDICT3", "SERIES E2.PREDICT3",
};

constexpr const char* EstimateSession =
    "OPEN <PRIMARY> SH;\nSET PERIOD 1 12;\nSET EQUATION AUTOFIT NO;\n";

std::string EstimateRound(int round) {
    return "SET DATE " + RoundDate(round) + ";\nESTIMATE <SERIES3 YES> E1, E2, SUM;\n";
}

// Commands that store many objects each: every ESTIMATE stores six, each stamped with its
// round. After a kill every object reads whole and holds the round of the last ESTIMATE told
// done, or of the one the kill cut short.
TEST_F(DurabilityCrash, EstimatesKilledAtRandomLeaveEveryCompletedEstimateWhole) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const std::string seeded =
        RunScript(std::string(EstimateSession) +
                  "SERIES X1 = 3.9, 2.4, 6.9, 1.7, 5.8, 4.3, 1.5, 5.6, 1.3, 4.9, 1.6, 1.8;\n"
                  "SERIES X2 = 4.8, 8.4, 2.1, 3.0, 6.6, 9.5, 6.2, 4.6, 9.8, 1.4, 8.7, 3.6;\n"
                  "SERIES Y1 = 7.3, 7.4, 8.3, 5.5, 9.7, 10.2, 5.6, 8.0, 7.0, 6.8, 6.8, 4.9;\n"
                  "SERIES Y2 = 4.4, 7.7, 1.4, 4.0, 5.3, 8.6, 6.7, 3.5, 9.7, 2.0, 7.7, 4.0;\n"
                  "SERIES S = Y1 + Y2;\n"
                  "EQUATION E1 Y1 = Y2, X1;\nEQUATION E2 Y2 = Y1, X2;\n"
                  "EQUATION <CONSTANT NO> SUM S = (Y1 + Y2);\n" +
                  EstimateRound(0) + "CLOSE SH;\nSTOP;\n");
    ASSERT_FALSE(Has(seeded, " ** ")) << seeded;
    // The rounds the objects hold, as an engine reads them; each is read through.
    std::string reading = std::string(EstimateSession) + "TELL \"rounds";
    for (const char* object : EstimatedObjects)
        reading += std::string(" #(FROM ") + object + " DATE)";
    reading += "\";\n";
    for (const char* object : EstimatedObjects) {
        const std::string text = object;
        reading += text.rfind("SERIES", 0) == 0 ? "TELL \"#(FROM " + text + " VALUES)\";\n"
                                                : "TELL \"#(FROM " + text + " NCOEFF)\";\n";
    }
    reading += "STOP;\n";

    int round = 0;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::string script = EstimateSession;
        for (int r = round + 1; r <= round + 300; ++r)
            script += EstimateRound(r) + "TELL \"done " + std::to_string(r) + "\";\n";
        int completed = 0;
        RunUntilKilled(script, rng, completed);
        if (HasFatalFailure()) return;

        Recover();
        if (HasFatalFailure()) return;
        const std::string read = RunScript(reading);
        ASSERT_FALSE(Has(read, " ** ")) << read;
        const std::size_t at = read.find("rounds ");
        ASSERT_NE(at, std::string::npos) << read;
        std::istringstream dates(read.substr(at + 7, read.find('\n', at) - at - 7));
        int newest = completed;
        for (const char* object : EstimatedObjects) {
            SCOPED_TRACE(object);
            std::string date;
            ASSERT_TRUE(dates >> date) << read;
            const int stored = RoundOfDate(date);
            if (stored != completed + 1) {
                EXPECT_EQ(stored, completed) << date;
            }
            newest = std::max(newest, stored);
        }
        round = newest + 1;
    }
}

TEST_F(DurabilityCrash, DeleteAndRenameKilledAtRandomLeaveEachObjectBeforeOrAfter) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::filesystem::remove(BankPath());
        Seed(400);
        if (HasFatalFailure()) return;
        // Even objects are deleted, odd ones renamed to R<i>.
        std::string script = "OPEN SH;\n";
        for (int i = 0; i < ObjectCount; ++i) {
            const std::string name = std::to_string(i);
            script += i % 2 == 0 ? "DELETE LIST SH:L" + name + ";\n"
                                 : "RENAME LIST SH:L" + name + " AS R" + name + ";\n";
            script += "TELL \"done " + name + "\";\n";
        }
        Session writer(program_, folder_.Path(), "");
        ASSERT_TRUE(writer.Started());
        writer.Send(script);
        ASSERT_TRUE(writer.WaitFor("done ", 0, std::chrono::seconds(30))) << writer.Output();
        writer.ReadUntil(Clock::now() + std::chrono::microseconds(rng() % 20000));
        ASSERT_TRUE(writer.Kill());
        ASSERT_FALSE(Has(writer.Output(), " ** ")) << writer.Output();
        const std::vector<int> done = DoneCommands(writer.Output());
        const int cut = done.empty() ? 0 : done.back() + 1;

        const std::map<std::string, int> rounds = StoredRounds(Recover());
        if (HasFatalFailure()) return;
        for (int i = 0; i < ObjectCount; ++i) {
            const std::string old_name = "L" + std::to_string(i);
            const std::string new_name = "R" + std::to_string(i);
            const bool before = rounds.count(old_name) != 0;
            const bool after = i % 2 == 0 ? !before && rounds.count(new_name) == 0
                                          : !before && rounds.count(new_name) != 0;
            SCOPED_TRACE(old_name);
            if (i < cut) {
                EXPECT_TRUE(after);
            } else if (i == cut) {
                EXPECT_TRUE(before != after);
            } else {
                EXPECT_TRUE(before && rounds.count(new_name) == 0);
            }
        }
    }
}

// A writer holding the bank MULTIPLE stores new objects and rewrites old ones, command by
// command, and is killed; a reader that opened the bank PROTECTed meanwhile sees it as it was
// throughout; the next writer finds every object the writer reported stored.
TEST_F(DurabilityCrash, AMultipleWriterKilledKeepsWhatItsCompletedCommandsStored) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::filesystem::remove(BankPath());
        Seed(300);
        if (HasFatalFailure()) return;
        Session writer(program_, folder_.Path(), "");
        ASSERT_TRUE(writer.Started());
        writer.Send("OPEN <MULTIPLE> SH;\nTELL \"shared\";\n");
        ASSERT_TRUE(writer.WaitFor("shared\n", 0, std::chrono::seconds(30))) << writer.Output();

        Session reader(program_, folder_.Path(), "");
        ASSERT_TRUE(reader.Started());
        reader.Send("OPEN <PROTECT> SH;\nTELL \"reading\";\n");
        ASSERT_TRUE(reader.WaitFor("reading\n", 0, std::chrono::seconds(30))) << reader.Output();

        std::string script;
        for (int n = 0; n < 300; ++n) {
            // New objects N<n>, and every third command a rewrite of an old one.
            script += n % 3 == 0 ? ListCommand(n % ObjectCount, 1, 300)
                                 : "LIST SH:N" + std::to_string(n) + " = \"r1i" +
                                       std::to_string(n) + ":new\";\n";
            script += "TELL \"done " + std::to_string(n) + "\";\n";
        }
        script += "SERIES SH:S0 = 10, 20, 30, 40;\nTELL \"done 300\";\n";
        const std::size_t mark = writer.Output().size();
        writer.Send(script);
        ASSERT_TRUE(writer.WaitFor("done ", mark, std::chrono::seconds(30))) << writer.Output();
        writer.ReadUntil(Clock::now() + std::chrono::microseconds(rng() % 400000));
        ASSERT_TRUE(writer.Kill());
        ASSERT_FALSE(Has(writer.Output(), " ** ")) << writer.Output();
        const std::vector<int> done = DoneCommands(writer.Output().substr(mark));
        ASSERT_FALSE(done.empty());

        // The reader still finds the bank as it was when it opened it.
        const std::size_t read_mark = reader.Output().size();
        reader.Send("SERIES Y = SH:S0;\nSERIES Z = SH:N1;\nTELL \"read\";\n");
        ASSERT_TRUE(reader.WaitFor("read\n", read_mark, std::chrono::seconds(30)));
        const std::string seen = reader.Output().substr(read_mark);
        EXPECT_TRUE(Has(seen, "over    3 periods")) << seen;
        EXPECT_TRUE(Has(seen, "Cannot find")) << seen;
        reader.Finish();

        // A new object whose command was cut short may be found corrupt and left out.
        const int cut = *std::max_element(done.begin(), done.end()) + 1;
        const std::string cut_short_report =
            cut < 300 && cut % 3 != 0
                ? " ** Data is corrupt LIST SH:N" + std::to_string(cut) + ".NULL\n"
                : "";
        const std::map<std::string, int> rounds = StoredRounds(Recover(cut_short_report));
        if (HasFatalFailure()) return;
        for (int n : done) {
            if (n == 300) continue;
            const std::string name =
                n % 3 == 0 ? "L" + std::to_string(n % ObjectCount) : "N" + std::to_string(n);
            auto it = rounds.find(name);
            ASSERT_NE(it, rounds.end()) << name << " was reported stored and is lost";
            EXPECT_EQ(it->second, 1) << name;
        }
        for (int i = 0; i < ObjectCount; ++i)
            EXPECT_EQ(rounds.count("L" + std::to_string(i)), 1u) << i;
    }
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// A full disk, on a small file system of its own (a tmpfs mounted in a user namespace): stores
// that fail are reported with the name of the bank that could not be written, leave no entry
// behind, and the bank closes in order with every object that was stored. Where mounting is
// not allowed the test is skipped.
TEST_F(DurabilityCrash, AFullDiskFailsStoresWithoutLeavingEntriesAndTheBankClosesInOrder) {
    const std::string outside = folder_.Path();
    const std::string script = outside + "/full.sh";
    {
        std::ofstream s(script);
        s << "mkdir -p \"$1/disk\" && mount -t tmpfs -o size=96k tmpfs \"$1/disk\" || exit 77\n"
             "cd \"$1/disk\" || exit 78\n"
             "APATH=\"$1/support\" \"$2\" -c < \"$1/fill.cmd\" > \"$1/fill.out\" 2>&1\n"
             "echo $? > \"$1/fill.status\"\n"
             "APATH=\"$1/support\" \"$2\" -c < \"$1/check.cmd\" > \"$1/check.out\" 2>&1\n"
             "cp SH.BNK \"$1/SH.BNK\"\n";
    }
    std::string fill = "OPEN SH;\n";
    for (int i = 1; i <= 500; ++i)
        fill += "SERIES SH:S" + std::to_string(i) + " = 1, 2, 3, 4, 5, 6;\n";
    fill += "COUNT SH;\nCOMPRESS SH;\nSTOP;\n";
    std::ofstream(outside + "/fill.cmd") << fill;
    std::ofstream(outside + "/check.cmd") << "OPEN SH;\nCOUNT SH;\nSTOP;\n";

    std::vector<std::string> args = {"unshare", "-rm", "sh", script, outside, program_};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "unshare", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) GTEST_SKIP() << "unshare cannot be run here";
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (unshare -rm, mount -t tmpfs)";

    auto read = [&](const std::string& name) {
        std::ifstream in(outside + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string filled = read("fill.out");
    const std::string checked = read("check.out");
    ASSERT_TRUE(Has(filled, " ** Write error - Check data bank\n ** SH\n")) << filled;
    // The stores that went through; the others left nothing in the index.
    int stored = 0;
    for (std::size_t at = 0; (at = filled.find("Sample ", at)) != std::string::npos; ++at)
        ++stored;
    ASSERT_GT(stored, 0);
    ASSERT_LT(stored, 500);
    // COUNT's total: every object stored, and none of those that failed.
    auto total = [](const std::string& out) {
        const std::size_t at = out.find("TOTAL");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 5);
    };
    EXPECT_EQ(total(filled), stored) << filled;
    // A text, never a bare key, tells what the failed rebuild kept.
    EXPECT_FALSE(Has(filled, "BANKKEPT")) << filled;
    EXPECT_FALSE(Has(filled, "BACKKEPT")) << filled;
    EXPECT_EQ(read("fill.status"), "0\n");

    EXPECT_FALSE(Has(checked, "not closed properly")) << checked;
    EXPECT_FALSE(Has(checked, " ** Index")) << checked;
    EXPECT_EQ(total(checked), stored) << checked;
    const fixture::WholeBank whole = fixture::ReadWholeBank(fixture::Bank::Load(BankPath()));
    EXPECT_EQ(whole.problem, "");
    EXPECT_EQ(whole.objects.size(), static_cast<std::size_t>(stored));
}

// The power cut is simulated above the disk: a folder in memory spares the syncs' waits.
class PowerCut : public DurabilityCrash {
  protected:
    PowerCut() : DurabilityCrash(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "") {}

    // The session run by the cutting engine on the bank as `before` holds it, with no journal:
    // cut at write `at` (0 counts the writes into `image`), blocks kept as `choice` picks them.
    // The exit status and what the session printed.
    std::pair<int, std::string> RunCut(const std::string& cutter, const std::string& session,
                                       const std::vector<std::uint8_t>& before,
                                       const std::string& image, long long at, unsigned choice) {
        std::filesystem::remove(JournalPath());
        std::filesystem::remove(image + "-journal");
        std::ofstream(BankPath(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(before.data()),
                   static_cast<std::streamsize>(before.size()));
        ::setenv("QUORIN_CUT_BANK", BankPath().c_str(), 1);
        ::setenv("QUORIN_CUT_IMAGE", image.c_str(), 1);
        ::setenv("QUORIN_CUT_AT", std::to_string(at).c_str(), 1);
        ::setenv("QUORIN_CUT_SEED", std::to_string(choice).c_str(), 1);
        if (compacting_) ::setenv("QUORIN_CUT_COMPACT", "1", 1);
        Session cut(cutter, folder_.Path(), session);
        EXPECT_TRUE(cut.Started());
        const int status = cut.Finish();
        for (const char* name : {"QUORIN_CUT_BANK", "QUORIN_CUT_IMAGE", "QUORIN_CUT_AT",
                                 "QUORIN_CUT_SEED", "QUORIN_CUT_COMPACT"})
            ::unsetenv(name);
        return {status, cut.Output()};
    }

    // Whether the cut session was cut (a failure unless it was, or ended whole). A session
    // slower than the counted one checkpoints once more a second, and a quicker one once less:
    // a cut near the end may then come after its last write, and it ends whole, as the counted
    // one did; only a cut among the last few writes may miss.
    static bool WasCut(int status, const std::string& out, long long at, long long counted) {
        const bool ended_whole = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended_whole && at > counted - 16) return false;
        const bool cut = WIFEXITED(status) && WEXITSTATUS(status) == 7;
        EXPECT_TRUE(cut) << out;
        return cut;
    }

    // Puts the bank and journal a cut left in image in the bank's place, as the disk would hold
    // them when the power came back.
    void TakeCutImages(const std::string& image) {
        std::filesystem::copy_file(image, BankPath(),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(JournalPath());
        if (std::filesystem::exists(image + "-journal"))
            std::filesystem::copy_file(image + "-journal", JournalPath());
    }

    // Whether the cut session's closing checkpoints put a fresh journal in the old one's place.
    bool compacting_ = false;
};

// A power cut at a random write of a session of rewrites and new objects: the images of the
// bank and its journal keep the blocks of their last sync and any mix of those written since.
// Recovered, the bank holds every object it had before the session with a value the session
// or the bank gave it, undamaged, and each new object either not at all or whole.
TEST_F(PowerCut, AtARandomWriteNoObjectThatWasOnTheDiskIsLost) {
#ifndef QUORIN_POWER_CUT_ENGINE
    GTEST_SKIP() << "the power-cut engine is built with these tests";
#else
    const std::string cutter = QUORIN_POWER_CUT_ENGINE;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    constexpr int Rounds = 6;
    constexpr int NewPerRound = 25;
    std::string seeding = "OPEN SH;\n";
    for (int i = 0; i < ObjectCount; ++i)
        seeding += "SERIES SH:S" + std::to_string(i) + " = 0;\n";
    const std::string seeded = RunScript(seeding + "CLOSE SH;\nSTOP;\n");
    ASSERT_FALSE(Has(seeded, " ** ")) << seeded;
    const std::vector<std::uint8_t> before = fixture::Bank::Load(BankPath()).bytes;

    // Each round rewrites every S series in a loop, then stores new series of its own.
    std::string script = "OPEN SH;\n";
    for (int r = 1; r <= Rounds; ++r) {
        script += "FOR I = 0 TO " + std::to_string(ObjectCount - 1) +
                  ";\n  SERIES SH:S#I = " + std::to_string(r) + ";\nEND;\n";
        for (int j = 0; j < NewPerRound; ++j)
            script += "SERIES SH:N" + std::to_string(r) + "X" + std::to_string(j) + " = " +
                      std::to_string(r) + ";\n";
        script += "TELL \"done " + std::to_string(r) + "\";\n";
    }
    script += "CLOSE SH;\nSTOP;\n";
    const std::string session = Script("session.cmd", script);
    const std::string image = folder_.File("SH.CUT");
    auto run_cut = [&](long long at, unsigned choice) {
        return RunCut(cutter, session, before, image, at, choice);
    };
    // Each way of closing: the journal synced where it is, or a fresh one put in its place.
    for (const bool compacting : {false, true}) {
        compacting_ = compacting;
        SCOPED_TRACE(compacting ? "a compacting close" : "a close in place");
        const auto [counted, counted_out] = run_cut(0, 0);
        ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) == 0) << counted_out;
        long long writes = 0;
        std::ifstream(image) >> writes;
        ASSERT_GT(writes, 10);

        const char* asked = std::getenv("QUORIN_POWER_CUT_TRIALS");
        const int trials = asked != nullptr ? std::max(1, std::atoi(asked)) : 6;
        for (int trial = 0; trial < trials; ++trial) {
            const long long at = 1 + static_cast<long long>(rng() % static_cast<unsigned>(writes));
            const unsigned choice = rng();
            SCOPED_TRACE("cut at write " + std::to_string(at) + " of " + std::to_string(writes) +
                         ", blocks chosen by " + std::to_string(choice));
            const auto [status, out] = run_cut(at, choice);
            if (!WasCut(status, out, at, writes)) continue;
            const std::vector<int> done = DoneCommands(out);
            const int cut_round = done.empty() ? 1 : done.back() + 1;
            TakeCutImages(image);

            const std::string recovered = RunScript("OPEN SH;\nSTOP;\n");
            const fixture::WholeBank whole =
                fixture::ReadWholeBank(fixture::Bank::Load(BankPath()));
            ASSERT_EQ(whole.problem, "") << recovered;
            std::map<std::string, int> first_blocks;
            for (const auto& [id, object] : whole.objects)
                if (std::get<2>(id) == TypeSeries) first_blocks[std::get<1>(id)] = object.first;
            const fixture::Bank disk = fixture::Bank::Load(BankPath());
            auto value_of = [&](const std::string& name) -> std::optional<int> {
                if (first_blocks.count(name) == 0) return std::nullopt;
                const fixture::ReadSeries series = fixture::ReadSeriesAt(disk, first_blocks[name]);
                // A record of another object found through the link is damage too.
                if (!series.ok || series.values.empty() || fixture::KeyText(series.key) != name)
                    return -1;
                return static_cast<int>(series.values[0]);
            };
            for (int i = 0; i < ObjectCount; ++i) {
                const std::string name = "S" + std::to_string(i);
                const std::optional<int> value = value_of(name);
                ASSERT_TRUE(value.has_value()) << name << " lost\n" << recovered;
                EXPECT_GE(*value, 0) << name << " damaged\n" << recovered;
                EXPECT_LE(*value, cut_round) << name;
            }
            // A new object since the last checkpoint may be lost, never found damaged.
            for (int r = 1; r <= std::min(cut_round, Rounds); ++r) {
                for (int j = 0; j < NewPerRound; ++j) {
                    const std::string name = "N" + std::to_string(r) + "X" + std::to_string(j);
                    const std::optional<int> value = value_of(name);
                    if (value.has_value()) {
                        EXPECT_EQ(*value, r) << name;
                    }
                }
            }
        }
    }
#endif
}

// A session whose rewrites bring the bank's counter past the limit at STOP while its index is
// already compact: the upkeep writes nothing, and the close checkpoints the journal. A power
// cut at each of the session's last writes (the close's) leaves every object, undamaged, with
// its value before the session or one the session gave it.
TEST_F(PowerCut, AtEachWriteOfTheCloseAfterACompactUpkeepNoObjectIsLost) {
#ifndef QUORIN_POWER_CUT_ENGINE
    GTEST_SKIP() << "the power-cut engine is built with these tests";
#else
    const std::string cutter = QUORIN_POWER_CUT_ENGINE;
    std::string seeding = "OPEN SH;\n";
    for (int i = 0; i < ObjectCount; ++i)
        seeding += "SERIES SH:S" + std::to_string(i) + " = 0;\n";
    const std::string seeded = RunScript(seeding + "COMPRESS SH;\nCLOSE SH;\nSTOP;\n");
    ASSERT_FALSE(Has(seeded, " ** ")) << seeded;
    const std::vector<std::uint8_t> before = fixture::Bank::Load(BankPath()).bytes;
    const std::int32_t compact_root = fixture::ReadHeader(fixture::Bank::Load(BankPath())).root;

    // Two loops over every series: more rewrites than STOP's limit.
    std::string script = "OPEN SH;\n";
    for (int r = 1; r <= 2; ++r)
        script += "FOR I = 0 TO " + std::to_string(ObjectCount - 1) +
                  ";\n  SERIES SH:S#I = " + std::to_string(r) + ";\nEND;\n";
    script += "STOP;\n";
    const std::string session = Script("session.cmd", script);
    const std::string image = folder_.File("SH.CUT");
    auto run_cut = [&](long long at, unsigned choice) {
        return RunCut(cutter, session, before, image, at, choice);
    };
    // The values the bank holds, -1 for a series found damaged; every one must be there.
    auto values = [&]() {
        const fixture::WholeBank whole = fixture::ReadWholeBank(fixture::Bank::Load(BankPath()));
        EXPECT_EQ(whole.problem, "");
        const fixture::Bank disk = fixture::Bank::Load(BankPath());
        std::map<std::string, int> found;
        for (const auto& [id, object] : whole.objects) {
            if (std::get<2>(id) != TypeSeries) continue;
            const fixture::ReadSeries series = fixture::ReadSeriesAt(disk, object.first);
            const bool whole_series = series.ok && !series.values.empty() &&
                                      fixture::KeyText(series.key) == std::get<1>(id);
            found[std::get<1>(id)] = whole_series ? static_cast<int>(series.values[0]) : -1;
        }
        return found;
    };

    for (const bool compacting : {false, true}) {
        compacting_ = compacting;
        SCOPED_TRACE(compacting ? "a compacting close" : "a close in place");
        const auto [counted, counted_out] = run_cut(0, 0);
        ASSERT_TRUE(WIFEXITED(counted) && WEXITSTATUS(counted) == 0) << counted_out;
        ASSERT_FALSE(Has(counted_out, " ** ")) << counted_out;
        // The upkeep found the index compact: the header still names the same root.
        EXPECT_EQ(fixture::ReadHeader(fixture::Bank::Load(BankPath())).root, compact_root);
        for (const auto& [name, value] : values())
            EXPECT_EQ(value, 2) << name;
        long long writes = 0;
        std::ifstream(image) >> writes;
        ASSERT_GT(writes, 10);

        const unsigned seed = std::random_device{}();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        for (long long at = std::max(1LL, writes - 9); at <= writes; ++at) {
            const unsigned choice = rng();
            SCOPED_TRACE("cut at write " + std::to_string(at) + " of " + std::to_string(writes) +
                         ", blocks chosen by " + std::to_string(choice));
            const auto [status, out] = run_cut(at, choice);
            if (!WasCut(status, out, at, writes)) continue;
            TakeCutImages(image);
            const std::string recovered = RunScript("OPEN SH;\nSTOP;\n");
            const std::map<std::string, int> found = values();
            ASSERT_EQ(found.size(), static_cast<std::size_t>(ObjectCount)) << recovered;
            for (const auto& [name, value] : found) {
                EXPECT_GE(value, 0) << name << " damaged\n" << recovered;
                EXPECT_LE(value, 2) << name;
            }
        }
    }
#endif
}

}  // namespace
}  // namespace quorin
