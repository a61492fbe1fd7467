// Test-only: what the kernel tests share to start their units afresh, to feed the scanner
// console lines from memory, to see which message keys a unit looked up, and to run whole
// engine sessions in a folder of their own. What reaches
// the client console is caught by ScreenCapture (screen_capture_test_util.h).
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banks/targets.h"
#include "kernel/command_loop.h"
#include "kernel/dates.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/language_setup.h"
#include "kernel/machine.h"
#include "kernel/macros.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"
#include "kernel/startup.h"
#include "kernel/texts.h"
#include "server/client_console.h"
#include "server/server.h"

namespace quorin::fixture {

// The output writer and the message record over fresh character classes. Memory is left
// alone, so that what an earlier test left in it stays valid.
inline void StartOutputUnits() {
    InstallClientPort();
    InstallReaderPort();
    InstallWordTables();
    InitCharTables();
    InitOutput();
    InitMessages();
}

// The units nearly every kernel test stands on: the memory pools and string memory beneath
// the output writer and the message record.
inline void StartKernelUnits() {
    InitMemoryPools();
    InitStringMemory();
    StartOutputUnits();
}

// No failure, no break pending, and the previous command ended.
inline void ReadyForCommand() {
    CommandStatus = 1;
    CommandLoop.command_ended = 1;
    CommandLoop.reading_command_word = 0;
    BreakFlag.store(0);
}

// The scanner over fresh string memory, with the language, the settings and the calendar at
// their defaults. Leaves the console input alone.
inline void StartScannerUnits() {
    InitStringMemory();
    Keywords = keyword_unit_type{};
    InstallWordTables();
    Settings = settings_unit_type{};
    Dates = dates_unit_type{};
    InitScanner();
    InitMacros();
    ReadyForCommand();
}

// The command and option tables afresh: every class unloaded, no targets, no compiled code,
// no token read, the classes' settings routines reachable. A test installs its SYNTAX
// objects with SetSyntaxReader.
inline void StartCommandTables() {
    InitTargetMemory();
    InitOptionState();
    InitCommandTable();
    ConnectClassSettings();
    ClearTargets();
    ResetCodeMemory();
    tokenBuffer = token_type{};
    Scanner.word_length = 0;
    ResetMessageRecord();
}

// A record of a SYNTAX object: an option's key and word, its minimum abbreviation, help and
// prompt level.
inline syntax_option_record SyntaxOption(std::string_view key, std::string_view word, int minimum,
                                         std::string_view help = "", int prompt = 0) {
    syntax_option_record r;
    r.key = MakeKey8(key);
    r.word = MakeName16(word);
    r.minimum_length = static_cast<std::uint8_t>(minimum);
    r.help = std::string(help);
    r.prompt_level = static_cast<std::uint8_t>(prompt);
    return r;
}

// A word in the token buffer, as if the scanner had just read it.
inline void TypeWord(std::string_view word) {
    tokenBuffer.kind = TokWord;
    tokenBuffer.word = MakeName16(word);
    Scanner.word_length = static_cast<int>(word.size());
}

// The next token, consuming the one before.
inline token_type& Next() {
    tokenBuffer.kind = TokNone;
    NextToken();
    return tokenBuffer;
}

// The word of the current token.
inline std::string Word() {
    return std::string(TrimRightName(tokenBuffer.word));
}

// Feeds the client console command lines from memory while it lives. It starts with one
// empty line, so that a test never reads its own standard input.
class ConsoleInput {
  public:
    explicit ConsoleInput(bool prompts = false)
        : saved_input_(ClientConsole.input), saved_prompts_(ClientConsole.prompts) {
        InstallClientPort();
        ClientConsole.prompts = prompts;
        Feed("\n");
    }
    ~ConsoleInput() {
        ClientConsole.input = saved_input_;
        ClientConsole.prompts = saved_prompts_;
        ClientConsole.input_closed = false;
        if (in_ != nullptr) std::fclose(in_);
    }
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    // The lines (each ended by '\n') that the console gives from now on.
    void Feed(std::string lines) {
        if (in_ != nullptr) std::fclose(in_);
        lines_ = std::move(lines);
        in_ = fmemopen(lines_.data(), lines_.size(), "r");
        ClientConsole.input = in_;
        ClientConsole.input_closed = false;
    }

  private:
    std::string lines_;
    std::FILE* in_ = nullptr;
    std::FILE* saved_input_ = nullptr;
    bool saved_prompts_ = false;
};

// Stands in for the SUPPORT bank's message texts while it lives: records every key looked
// up, in order, and answers with a text only where the test gave one.
class MessageKeys {
  public:
    MessageKeys() {
        SetMessageTextSourceForTest(
            [this](const Key8& key, std::uint8_t type, char(&text)[MessageTextSize]) {
                looked_up.emplace_back(std::string(TrimRightName(key)), type);
                auto it = texts_.find({key, type});
                if (it == texts_.end()) return false;
                std::strncpy(text, it->second.c_str(), MessageTextSize);
                return true;
            });
    }
    ~MessageKeys() { SetMessageTextSourceForTest(nullptr); }
    MessageKeys(const MessageKeys&) = delete;
    MessageKeys& operator=(const MessageKeys&) = delete;

    // The text of the key for messages of this type (ObjectTypeError or ObjectTypeMsg).
    void Give(std::uint8_t type, std::string_view key, std::string text) {
        texts_[{MakeKey8(key), type}] = std::move(text);
    }
    void ForgetTexts() { texts_.clear(); }

    // The first key looked up, of any type; "" when none.
    std::string First() const { return looked_up.empty() ? "" : looked_up.front().first; }
    // The last key looked up for an error text; "" when none.
    std::string LastError() const {
        for (auto it = looked_up.rbegin(); it != looked_up.rend(); ++it) {
            if (it->second == ObjectTypeError) return it->first;
        }
        return "";
    }

    std::vector<std::pair<std::string, std::uint8_t>> looked_up;  // keys and object types

  private:
    std::map<std::pair<Key8, std::uint8_t>, std::string> texts_;
};

// Starts every unit on console streams reading `input` (empty: a console at its end at once),
// runs `body` in the started engine, stops the units and gives back what the engine wrote.
template <class Body>
std::string RunInStartedEngine(std::string input, Body body) {
    std::FILE* in =
        input.empty() ? std::fopen("/dev/null", "r") : fmemopen(input.data(), input.size(), "r");
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    ClientConsole.input = in;
    ClientConsole.output = out;
    StartAllUnits();
    body();
    StopAllUnits();
    std::fclose(out);
    std::fclose(in);
    ClientConsole.input = stdin;
    ClientConsole.output = stdout;
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

// Runs a whole engine session of squor32 in console mode on the input and gives back what it
// wrote to the client. Empty input is a console that is at its end at once.
inline std::string RunSession(std::string input) {
    char arg0[] = "squor32";
    char arg1[] = "-c";
    char* argv[] = {arg0, arg1, nullptr};
    SetProgramArguments(2, argv);
    return RunInStartedEngine(std::move(input), [] { RunCommandLoop(); });
}

// A test that runs in a fresh temporary folder as the current folder, removed afterwards;
// what a session writes to its current folder stays there.
class SessionFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorin-session-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
        ASSERT_EQ(chdir(folder_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(previous_), 0);
        std::string command = "rm -rf '" + folder_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

  private:
    std::string folder_;
    char previous_[4096] = {};
};

// The SUPPORT bank the build wrote beside the test program.
inline std::filesystem::path BuiltSupportBank() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "support" /
           "SUPPORT.BNK";
}

// Copies the bank into support/ of the current folder, where APATH=support finds it; false
// when the build wrote none.
inline bool PlaceSupportBank(const std::filesystem::path& bank) {
    if (!std::filesystem::exists(bank)) return false;
    std::filesystem::create_directory("support");
    std::filesystem::copy_file(bank, "support/SUPPORT.BNK");
    return true;
}

// A session folder holding a copy of the SUPPORT bank the build wrote beside the test program,
// found along APATH, so that options are named and messages worded as users see them.
class SupportSessionTest : public SessionFolderTest {
  protected:
    void SetUp() override {
        SessionFolderTest::SetUp();
        const std::filesystem::path bank = BuiltSupportBank();
        if (!PlaceSupportBank(bank)) GTEST_SKIP() << "no SUPPORT bank at " << bank;
        const char* apath = std::getenv("APATH");
        had_apath_ = apath != nullptr;
        if (had_apath_) saved_apath_ = apath;
        setenv("APATH", "support", 1);
    }
    void TearDown() override {
        if (had_apath_) {
            setenv("APATH", saved_apath_.c_str(), 1);
        } else {
            unsetenv("APATH");
        }
        SessionFolderTest::TearDown();
    }

    static std::string Run(std::string input) { return RunSession(std::move(input)); }

  private:
    std::string saved_apath_;
    bool had_apath_ = false;
};

}  // namespace quorin::fixture
