// Banks shared between real engine processes: one engine holds a bank MULTIPLE and writes on
// while another reads it PROTECTed; any other writer is kept out; once the MULTIPLE engine
// has closed the bank it holds everything, and a PROTECTed reader never changed a byte.
// Engines started together in one folder each get a WORK bank of their own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/console_process_test_util.h"
#include "banks/rebuild_test_util.h"

namespace quorin {
namespace {

// One engine in console mode in a folder, fed line by line; the session ends with STOP.
class Engine {
  public:
    Engine(const std::string& program, const std::string& folder) : process_(program, folder, "") {}
    ~Engine() { Finish(); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool Started() const { return process_.Started(); }

    // Runs command lines and gives back what the engine wrote for them: a marker line told
    // after them shows that they are done.
    std::string Run(const std::string& lines) {
        const std::string marker = "DONE-" + std::to_string(++runs_);
        const std::size_t start = process_.Output().size();
        process_.Send(lines + "TELL \"" + marker + "\";\n");
        if (!process_.WaitFor(marker + "\n", start, std::chrono::seconds(30)))
            return process_.Output().substr(start) + "(no marker)";
        return process_.Output().substr(start,
                                        process_.Output().find(marker + "\n", start) - start);
    }

    // Ends the session with STOP and gives back what it wrote last and its exit status.
    std::string Finish(int* status = nullptr) {
        if (!process_.Started()) return {};
        const std::size_t start = process_.Output().size();
        const int result = process_.Finish();
        if (status != nullptr) *status = result;
        return process_.Output().substr(start);
    }

  private:
    fixture::ConsoleProcess process_;
    int runs_ = 0;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The values of a series record, read by the independent fixture reader.
std::vector<double> SeriesValues(const fixture::Bank& bank, int first) {
    fixture::RecordReader r(bank, first);
    r.Bytes(2 + 16);
    r.Text();   // label
    r.Int32();  // date
    r.Text();   // source
    r.Int32();  // frequency
    const int from = r.Int32();
    const int to = r.Int32();
    r.Byte();
    std::vector<double> values;
    for (int p = from; p <= to && r.ok && values.size() < 100; ++p)
        values.push_back(r.Real());
    return values;
}

struct FileState {
    std::vector<std::uint8_t> bytes;
    struct timespec modified {};
};

FileState StateOf(const std::string& path) {
    FileState state;
    state.bytes = fixture::Bank::Load(path).bytes;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) state.modified = info.st_mtim;
    return state;
}

bool SameState(const FileState& a, const FileState& b) {
    return a.bytes == b.bytes && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

class MultipleSharing : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string support;
        const std::string missing = fixture::FindSharedEngine(program_, support);
        if (!missing.empty()) GTEST_SKIP() << missing;
        fixture::PlaceSupportBank(support, folder_.Path());
    }

    std::string BankPath() const { return folder_.File("SHARED.BNK"); }

    fixture::TempFolder folder_;
    std::string program_;
};

TEST_F(MultipleSharing, AWriterAppendsWhileAProtectedReaderSeesTheBankAsItWas) {
    {
        Engine seed(program_, folder_.Path());
        ASSERT_TRUE(seed.Started());
        const std::string out = seed.Run(
            "OPEN SHARED;\nSERIES SHARED:A = 1, 2, 3;\nSERIES SHARED:C = 7;\n"
            "CLOSE SHARED;\n");
        ASSERT_FALSE(Has(out, " ** ")) << out;
    }
    const FileState shared = StateOf(BankPath());
    ASSERT_GT(shared.bytes.size(), 256u);

    Engine writer(program_, folder_.Path());
    std::string out = writer.Run("OPEN <MULTIPLE> SHARED;\nSERIES SHARED:B = 4, 5;\n");
    ASSERT_FALSE(Has(out, " ** ")) << out;

    Engine reader(program_, folder_.Path());
    out = reader.Run("OPEN <PROTECT> SHARED;\nSERIES Y = SHARED:A;\nSERIES Z = SHARED:B;\n");
    EXPECT_FALSE(Has(out, " ** ")) << out;
    EXPECT_TRUE(Has(out, "over    3 periods")) << out;
    EXPECT_TRUE(Has(out, "Cannot find: SERIES   SHARED:B")) << out;

    // Any other writer is refused while the two hold the bank.
    for (const std::string open : {"OPEN SHARED;\n", "OPEN <MULTIPLE> SHARED;\n"}) {
        SCOPED_TRACE(open);
        Engine other(program_, folder_.Path());
        out = other.Run(open);
        EXPECT_TRUE(Has(out, " ** The bank file cannot be opened: SHARED.BNK")) << out;
    }

    // The writer goes on, replacing a record of the shared area too; the reader still finds
    // the bank as it was when the writer opened it.
    out = writer.Run("SERIES SHARED:D = 9;\nSERIES SHARED:A = 10, 20;\n");
    ASSERT_FALSE(Has(out, " ** ")) << out;
    const FileState during = StateOf(BankPath());
    ASSERT_GT(during.bytes.size(), shared.bytes.size());
    EXPECT_EQ(fixture::SharedAreaChange(fixture::Bank{shared.bytes}, fixture::Bank{during.bytes},
                                        static_cast<int>(shared.bytes.size() / 256)),
              "");
    out = reader.Run("SERIES YY = SHARED:A;\nSERIES W = SHARED:D;\n");
    EXPECT_TRUE(Has(out, "over    3 periods")) << out;
    EXPECT_TRUE(Has(out, "Cannot find: SERIES   SHARED:D")) << out;

    out = writer.Run("CLOSE SHARED;\n");
    EXPECT_TRUE(Has(out, "    Closing MULTIPLE SHARED")) << out;
    EXPECT_FALSE(Has(out, " ** ")) << out;
    writer.Finish();

    // The reader, still holding the bank PROTECTed, never writes it, not even at its end.
    const FileState closed = StateOf(BankPath());
    out = reader.Run("SERIES SHARED:E = 1;\nCLOSE SHARED;\n");
    EXPECT_TRUE(Has(out, "This bank is protected and cannot be written")) << out;
    reader.Finish();
    EXPECT_TRUE(SameState(closed, StateOf(BankPath())));

    const fixture::Bank bank = fixture::Bank::Load(BankPath());
    const fixture::WholeBank whole = fixture::ReadWholeBank(bank);
    EXPECT_EQ(whole.problem, "");
    std::vector<std::string> names;
    for (const auto& [id, object] : whole.objects)
        names.push_back(std::get<1>(id));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
    auto values = [&](const std::string& name) {
        auto it = whole.objects.find({"A", name, 2});
        return it == whole.objects.end() ? std::vector<double>{}
                                         : SeriesValues(bank, it->second.first);
    };
    // The rewrite updates the first two periods of the stored series.
    EXPECT_EQ(values("A"), (std::vector<double>{10, 20, 3}));
    EXPECT_EQ(values("B"), (std::vector<double>{4, 5}));
    EXPECT_EQ(values("C"), (std::vector<double>{7}));
    EXPECT_EQ(values("D"), (std::vector<double>{9}));

    // It opens again as a bank that was closed properly.
    Engine next(program_, folder_.Path());
    out = next.Run("OPEN SHARED;\nSERIES Y = SHARED:B;\n");
    EXPECT_FALSE(Has(out, " ** ")) << out;
    EXPECT_FALSE(Has(out, "not closed properly")) << out;
    EXPECT_TRUE(Has(out, "over    2 periods")) << out;
}

// A reader whose index nodes are all in memory still sees the bank as it was while the
// writer replaces every series and adds more, and sees the writer's bank once it opens it
// again.
TEST_F(MultipleSharing, AReaderWithTheIndexInMemoryKeepsSeeingTheBankAsItWas) {
    constexpr int kSeries = 600;
    auto each = [](const char* format, int offset) {
        std::string lines;
        for (int i = 0; i < kSeries; ++i) {
            char line[80];
            std::snprintf(line, sizeof line, format, i, i + offset);
            lines += line;
        }
        return lines;
    };
    {
        Engine seed(program_, folder_.Path());
        ASSERT_TRUE(seed.Started());
        const std::string out =
            seed.Run("OPEN SHARED;\n" + each("SERIES SHARED:S%04d = %d;\n", 0) + "CLOSE SHARED;\n");
        ASSERT_FALSE(Has(out, " ** ")) << out;
    }
    Engine writer(program_, folder_.Path());
    ASSERT_FALSE(Has(writer.Run("OPEN <MULTIPLE> SHARED;\n"), " ** "));
    Engine reader(program_, folder_.Path());
    std::string out =
        reader.Run("OPEN <PROTECT> SHARED;\n" + each("SERIES <1980 1980> Y = SHARED:S%04d;\n", 0));
    ASSERT_FALSE(Has(out, " ** ")) << out;

    out = writer.Run(each("SERIES SHARED:S%04d = %d;\n", 5000) +
                     each("SERIES SHARED:N%04d = %d;\n", 0));
    ASSERT_FALSE(Has(out, " ** ")) << out;

    out = reader.Run(each("SERIES <1980 1980> Y = SHARED:S%04d;\n", 0) +
                     "DISPLAY SHARED:S0123;\nSERIES Z = SHARED:N0321;\n");
    EXPECT_EQ(out.find(" ** "), out.find(" ** Cannot find")) << out;
    EXPECT_TRUE(Has(out, "Cannot find: SERIES   SHARED:N0321")) << out;
    EXPECT_TRUE(Has(out, "    123.00")) << out;
    EXPECT_FALSE(Has(out, "5123.00")) << out;

    out = writer.Run("CLOSE SHARED;\n");
    ASSERT_FALSE(Has(out, " ** ")) << out;
    out = reader.Run(
        "CLOSE SHARED;\nOPEN <PROTECT> SHARED;\nDISPLAY SHARED:S0123;\n"
        "SERIES Z = SHARED:N0321;\n");
    EXPECT_FALSE(Has(out, " ** ")) << out;
    EXPECT_TRUE(Has(out, "5123.00")) << out;
}

TEST_F(MultipleSharing, AProtectedBankRefusedWritingStaysOpenAsItWas) {
    {
        Engine seed(program_, folder_.Path());
        ASSERT_TRUE(seed.Started());
        const std::string out =
            seed.Run("OPEN SHARED;\nSERIES SHARED:A = 1, 2, 3;\nCLOSE SHARED;\n");
        ASSERT_FALSE(Has(out, " ** ")) << out;
    }
    Engine writer(program_, folder_.Path());
    ASSERT_FALSE(Has(writer.Run("OPEN <MULTIPLE> SHARED;\n"), " ** "));

    Engine reader(program_, folder_.Path());
    std::string out = reader.Run("OPEN <PROTECT> SHARED;\nOPEN SHARED;\n");
    EXPECT_TRUE(Has(out, " ** Open failed")) << out;
    // The bank is still there to be read, protected as before.
    out = reader.Run("SERIES Y = SHARED:A;\n");
    EXPECT_FALSE(Has(out, " ** ")) << out;
    EXPECT_TRUE(Has(out, "over    3 periods")) << out;
}

// Engines started at once in one folder race for the WORK bank names. Each must end well with
// its series in a WORK bank of its own, or, when every name was held, be refused as such;
// none is refused for a name it could have had, and nothing is left half made. The trial
// count can be raised by QUORIN_START_RACE_TRIALS for a longer run by hand.
TEST_F(MultipleSharing, EnginesStartedTogetherEachGetAWorkBankOfTheirOwn) {
    constexpr int kEngines = 8;
    const char* asked = std::getenv("QUORIN_START_RACE_TRIALS");
    const int trials = asked != nullptr ? std::max(1, std::atoi(asked)) : 4;
    std::string support;
    ASSERT_EQ(fixture::FindSharedEngine(program_, support), "");
    std::vector<std::string> scripts;
    for (int k = 1; k <= kEngines; ++k) {
        scripts.push_back(folder_.File("R" + std::to_string(k) + ".CMD"));
        std::ofstream(scripts.back()) << "SERIES R" << k << " = " << k << ";\nSTOP;\n";
    }
    const std::vector<std::string> work_names = {"WORK", "WORK1", "WORK2", "WORK3", "WORK4"};
    int refused_all_held = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string here = folder_.File("T" + std::to_string(trial));
        std::filesystem::create_directories(here);
        fixture::PlaceSupportBank(support, here);
        std::vector<std::unique_ptr<fixture::ConsoleProcess>> engines;
        for (int k = 0; k < kEngines; ++k)
            engines.push_back(
                std::make_unique<fixture::ConsoleProcess>(program_, here, scripts[k]));
        std::vector<bool> ended_well(kEngines, false);
        for (int k = 0; k < kEngines; ++k) {
            ASSERT_TRUE(engines[k]->Started());
            const int status = engines[k]->Finish();
            const std::string& out = engines[k]->Output();
            ended_well[k] = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            EXPECT_FALSE(Has(out, "Cannot create WORK bank")) << out;
            if (!ended_well[k]) {
                EXPECT_TRUE(Has(out, " ** Cannot open WORK bank")) << out;
                ++refused_all_held;
            }
        }
        // Where each series is, read from the files after every engine has ended.
        std::map<std::string, std::vector<std::string>> found_in;
        std::map<std::string, std::vector<double>> values_of;
        int banks = 0;
        for (const std::string& name : work_names) {
            const std::string path = here + "/" + name + ".BNK";
            if (!std::filesystem::exists(path)) continue;
            ++banks;
            const fixture::Bank bank = fixture::Bank::Load(path);
            const fixture::WholeBank whole = fixture::ReadWholeBank(bank);
            EXPECT_EQ(whole.problem, "") << name;
            for (const auto& [id, object] : whole.objects) {
                found_in[std::get<1>(id)].push_back(name);
                values_of[std::get<1>(id)] = SeriesValues(bank, object.first);
            }
        }
        for (int k = 0; k < kEngines; ++k) {
            const std::string series = "R" + std::to_string(k + 1);
            if (!ended_well[k]) {
                EXPECT_EQ(banks, static_cast<int>(work_names.size()))
                    << "refused while a WORK name was free";
                continue;
            }
            ASSERT_EQ(found_in[series].size(), 1u) << series;
            ASSERT_FALSE(values_of[series].empty()) << series;
            EXPECT_EQ(values_of[series].front(), k + 1) << series;
        }
        for (const auto& entry : std::filesystem::directory_iterator(here))
            EXPECT_NE(entry.path().filename().string().front(), '.')
                << "left behind: " << entry.path();
    }
    std::cout << trials << " trials of " << kEngines << " engines: " << refused_all_held
              << " refused with every WORK name held\n";
}

}  // namespace
}  // namespace quorin
