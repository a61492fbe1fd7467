// Tests of the SUPPORT bank the build wrote: its objects read back through the engine's own
// readers, the engine opens it protected and never writes it, errors typed at the console
// show their texts, and a language object in it translates the command words.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "banks/index.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_table.h"
#include "kernel/console_test_util.h"
#include "kernel/screen_capture_test_util.h"
#include "support_sources.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using support::message_entry;
using support::support_sources;

// Paths fixed by the build. BankFolder names the folder that holds SUPPORT.BNK, not the bank
// itself, because it serves as an APATH value in the fixture and in the sessions.
const fs::path SourceFolder = fs::path(QUORIN_SOURCE_DIR) / "engine" / "support";
const fs::path BankFolder = SUPPORT_BANK_DIR;
const fs::path Engine = SQUOR32_PATH;

// The sources are parsed on the first call and shared by the tests after it. The problem list is
// dropped here; the compiler tool reads such sources with the same function and writes no bank
// while that list has entries.
const support_sources& Sources() {
    static const support_sources sources = [] {
        std::vector<std::string> problems;
        return support::ReadSupportSources(SourceFolder, problems);
    }();
    return sources;
}

Name16 N(std::string_view text) {
    return MakeName16(text);
}

std::string Trimmed(const Name16& name) {
    return std::string(TrimRightName(name));
}

// Binary mode keeps the bytes as they are, so two readings of a bank can be compared exactly.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the engine shows of a text before its first insertion point or line break: a ":" is
// written only when something other than the end follows it.
std::string VisibleStart(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '$' || c == '\\') break;
        // A colon is held back until the next character is looked at. "Langue::" gives "Langue:",
        // since the second colon brings out the first and nothing brings out the second. A colon
        // just before "$" or "\" is dropped too, because the loop ends before this line is
        // reached.
        if (i > 0 && text[i - 1] == ':') shown += ':';
        if (c != ':') shown += c;
    }
    return shown;
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // The old value is copied at once, since the pointer from getenv may not survive the
        // setenv below.
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, perhaps over a newer value.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    // The pointer is kept, not the characters, so the name must outlive the object; the tests pass
    // a string literal.
    const char* name_;
    std::string old_;
    // Tells a variable that was set to an empty text from one that was not set: the first is set
    // again by the destructor, the second is removed.
    bool had_ = false;
};

// The bank units started afresh in a folder of their own, the SUPPORT bank found along
// APATH as at start-up.
class SupportBank : public ::testing::Test {
  protected:
    void SetUp() override { StartBanks(BankFolder.string()); }
    void TearDown() override { StopBanks(); }

    // Brings the units up in dependency order. APATH and the working folder come first and
    // OpenStartupBanks last, because the search for the SUPPORT bank needs the path, the bank
    // table and the index units in place. LanguageObjects calls this with the folder of its own
    // copy.
    void StartBanks(const std::string& search_path) {
        apath_ = std::make_unique<ScopedEnvironment>("APATH", search_path);
        in_folder_ = std::make_unique<fixture::InFolder>(folder_.Path());
        fixture::StartKernelUnits();
        InitProductIdentity();
        InitSupportName();
        InitOptionState();
        ConnectClassSettings();
        SetAllDefaults();
        InitRecordIo();
        // The bank table is a global that outlives a fixture, so it is replaced by an empty one
        // before any bank is opened.
        BankTable = bank_table_type{};
        InitTargetMemory();
        InitIndexMaintenance();
        SetSyntaxReader(ReadSyntaxObject);
        // The source is connected without a context here. The tests of kept texts connect it again
        // with SupportTextContext.
        SetMessageTextSource(ReadSupportMessageText);
        fixture::ReadyForCommand();
        CommandLoop.current_code = CmdEXEC;
        // A fatal failure here leaves StartBanks, and the test framework then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(OpenStartupBanks());
    }
    // Some tests close the banks themselves, so this must also work when none is open. The two
    // hooks are taken out so that nothing reads through them after the banks are gone, and the
    // working folder is left while folder_ still exists.
    void StopBanks() {
        CloseAllBanks();
        ClearTargets();
        ResetCodeMemory();
        FreeAllStrings();
        SetSyntaxReader(nullptr);
        SetMessageTextSource(nullptr);
        in_folder_.reset();
        apath_.reset();
    }

    // A new command: no targets, no failure.
    void NextCommand() {
        ClearTargets();
        ResetCodeMemory();
        ResetMessageRecord();
        // CommandStatus is 1 while a command goes well and 0 after a failure. Without this reset a
        // failure in one step would carry over into the next.
        CommandStatus = 1;
    }

    // Looks an object up for reading and gives null when it is not there. The node should not be
    // used after the next NextCommand, which clears the targets.
    target_node* Find(const std::string& name, std::uint8_t type, const std::string& version) {
        target_node* node = nullptr;
        if (!LookupObject(N("SUPPORT"), N(name), N(version), node, type)) return nullptr;
        return node;
    }

    // Declared before in_folder_, so it is destroyed after it; copy_folder_ in LanguageObjects is
    // also built from its path.
    fixture::TempFolder folder_;
    std::unique_ptr<ScopedEnvironment> apath_;
    std::unique_ptr<fixture::InFolder> in_folder_;
    // Built with the fixture, before SetUp runs, so it is already there for messages shown while
    // the banks open.
    fixture::ScreenCapture screen_;
};

TEST_F(SupportBank, IsFoundAlongTheSearchPathAndOpenedProtected) {
    // Start-up puts the SUPPORT bank in slot 2, and the tests below use that number directly. The
    // compiler tool has its bank in slot 1 instead.
    const bank_type* support = BankAt(2);
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(Trimmed(support->bank_name), "SUPPORT");
    EXPECT_TRUE(support->is_protected);
    EXPECT_FALSE(support->file_writable);
    EXPECT_EQ(BankTable.cache_excluded, 2);
    EXPECT_EQ(screen_.str().find("Cannot find/open the support bank"), std::string::npos);
}

TEST_F(SupportBank, EveryTextReadsBackAsWritten) {
    // An ASSERT inside the lambda leaves the lambda and not the test, so a failure among the
    // errors still lets the messages be checked.
    auto check = [this](const std::vector<message_entry>& entries, std::uint8_t type) {
        for (const message_entry& entry : entries) {
            NextCommand();
            target_node* node = Find(entry.key, type, "ENGLISH");
            ASSERT_NE(node, nullptr) << entry.key;
            char text[MessageTextSize];
            ASSERT_TRUE(ReadMessageObjectText(*node, text)) << entry.key;
            // A text may fill the whole buffer with no zero byte at its end, so the length is
            // bounded by MessageTextSize.
            EXPECT_EQ(std::string(text, strnlen(text, MessageTextSize)), entry.text);
        }
    };
    check(Sources().errors, TypeError);
    check(Sources().messages, TypeMsg);
    EXPECT_EQ(CommandStatus, 1);
}

// The text LoadMessageText gives for a key; "" when it finds none.
std::string LoadedText(const std::string& key, std::uint8_t type) {
    bool found = false;
    LoadMessageText(MakeKey8(key), type, found);
    if (!found) return "";
    // The text arrives in the shared CurrentMessage record, which a later load may overwrite, so
    // it is copied out here.
    return std::string(CurrentMessage.text, strnlen(CurrentMessage.text, MessageTextSize));
}

TEST_F(SupportBank, KeptTextsAreTheTextsOfAnUncachedLookup) {
    SetMessageTextSource(ReadSupportMessageText, SupportTextContext);
    // The number of texts kept so far. It starts at zero and relies on nothing having been kept
    // before this test began.
    std::size_t kept = 0;
    auto check = [&](const std::vector<message_entry>& entries, std::uint8_t type) {
        for (const message_entry& entry : entries) {
            const Key8 key = MakeKey8(entry.key);
            NextCommand();
            char uncached[MessageTextSize];
            // Calls the reader directly, past LoadMessageText, to get the text that both loads
            // below must match.
            ASSERT_TRUE(ReadSupportMessageText(key, type, uncached)) << entry.key;
            // The first load reads the bank and keeps the text, the second takes the kept one.
            for (int load = 0; load < 2; ++load) {
                NextCommand();
                bool found = false;
                LoadMessageText(key, type, found);
                ASSERT_TRUE(found) << entry.key;
                // The whole buffer is compared, not just the text, so the bytes after its end must
                // agree as well.
                EXPECT_EQ(std::memcmp(CurrentMessage.text, uncached, MessageTextSize), 0)
                    << entry.key;
                // The count must rise by one at the first load and stay there at the second. For
                // the third entry kept is 2, and both loads must see 3. This also needs every key
                // to be new within its type.
                EXPECT_EQ(KeptMessageTextCount(), kept + 1) << entry.key;
            }
            ++kept;
        }
    };
    check(Sources().errors, TypeError);
    check(Sources().messages, TypeMsg);
    // A key without a text is asked for again each time, never kept.
    NextCommand();
    EXPECT_EQ(LoadedText("NOSUCHKY", TypeMsg), "");
    EXPECT_EQ(KeptMessageTextCount(), kept);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(SupportBank, EverySyntaxAndHelpObjectReadsBackAsWritten) {
    for (const support::syntax_object& object : Sources().syntax) {
        NextCommand();
        target_node* node = Find(object.name, TypeSyntax, "ENGLISH");
        ASSERT_NE(node, nullptr) << object.name;
        std::vector<syntax_option_record> records;
        ASSERT_TRUE(ReadSyntaxObject(node->record, node->bank_slot, records)) << object.name;
        // Fatal on a difference, because the loop below indexes object.options by the number of
        // records read.
        ASSERT_EQ(records.size(), object.options.size()) << object.name;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const support::syntax_option& option = object.options[i];
            EXPECT_EQ(records[i].key, MakeKey8(option.key));
            EXPECT_EQ(records[i].word, MakeName16(option.word));
            EXPECT_EQ(records[i].minimum_length, option.minimum_length);
            EXPECT_EQ(records[i].help, option.help);
            EXPECT_EQ(records[i].prompt_level, option.prompt_level);
        }
    }
    for (const support::help_object& object : Sources().help) {
        NextCommand();
        target_node* node = Find(object.name, TypeHelp, "ENGLISH");
        ASSERT_NE(node, nullptr) << object.name;
        std::string label;
        OpenObjectLabel(*node, label);
        EXPECT_EQ(label, object.label);
        // Reading goes on where OpenObjectLabel stopped. The reads are sequential, so they must
        // follow the order in which WriteHelp wrote: the line count first, then one text for each
        // line.
        std::vector<std::string> lines(static_cast<std::size_t>(ReadRecordInt32()));
        for (std::string& line : lines)
            line = ReadRecordString();
        EXPECT_EQ(lines, object.lines) << object.name;
    }
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(SupportBank, CommandClassesTakeTheirOptionsFromIt) {
    // The table is built after the fixture has connected the SYNTAX reader and opened the bank,
    // because the classes get their option blocks from there. A syntax_block of 0 would mean that
    // no block was attached.
    InitCommandTable();
    EXPECT_NE(Keywords.command_table[CmdSTOP].syntax_block, 0);
    EXPECT_NE(Keywords.command_table[ClassGLOBAL].syntax_block, 0);
    ActivateCommandClass(CmdSTOP);
    std::uint8_t slot = 0;
    FindOptionSlot(MakeKey8("ERASE"), slot);
    // Slot 0 stands for an option that was not found, so it must be ruled out before the slot is
    // used as an index.
    ASSERT_NE(slot, 0);
    const option_slot_type& erase = Keywords.option_slots[slot];
    EXPECT_EQ(Trimmed(erase.word), "ERASE");
    EXPECT_EQ(erase.minimum_length, 1);
    EXPECT_EQ(TextToString(erase.help), "Empty the WORK bank");
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(SupportBank, WritingIntoItIsRefused) {
    NextCommand();
    target_node* node = nullptr;
    // The same call the compiler tool makes to start a write. The refusal comes here, before any
    // record is begun: node stays null, and the object WORK need not exist.
    AddTarget(N("SUPPORT"), N("WORK"), N("ENGLISH"), node, false, false, TypeMsg);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(CommandStatus, 0);
    EXPECT_EQ(FirstErrorKey, MakeKey8("BADWRITE"));
    const std::string shown =
        " ** " + VisibleStart(support::FindMessage(Sources().errors, "BADWRITE")->text);
    // The engine puts the name of the bank right after the fixed start of the text, so finding
    // both together shows that the insertion worked too.
    EXPECT_NE(screen_.str().find(shown + " SUPPORT"), std::string::npos) << screen_.str();
}

// ---- the engine program ----------------------------------------------------------------

struct session_result {
    std::string output;
    // Stays -1 when the pipe could not be opened, and is -1 again when the shell did not exit
    // normally, so it cannot be mistaken for an exit status.
    int status = -1;
};

// The exit status of a console session in which a command failed.
constexpr int StatusCommandFailed = 2;

// Runs squor32 -c in folder over the given lines, with APATH set to search_path.
session_result RunEngine(const fs::path& folder, const std::string& lines,
                         const std::string& search_path) {
    const fs::path input = folder / ".input";
    // The temporary stream is closed at the end of this statement, so the lines are on disk before
    // the shell opens the file.
    std::ofstream(input) << lines;
    // APATH is set for this one program and the environment of the test stays as it was. The paths
    // stand in single quotes and so must not contain one. Error output is joined to standard
    // output, which lets the tests search one text for both.
    const std::string command = "cd '" + folder.string() + "' && APATH='" + search_path + "' '" +
                                Engine.string() + "' -c < .input 2>&1";
    session_result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    // The output is read to its end before pclose waits, since a session with much to say would
    // otherwise block on a full pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // This is the exit status of the shell, which passes on that of the last program it ran; if
    // the cd fails, it is the status of the cd.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(EngineSession, NeverWritesTheSupportBank) {
    fixture::TempFolder folder;
    // The session runs in a folder apart from the bank, so files it makes in its working folder do
    // not land beside the copy.
    const fs::path support = fs::path(folder.Path()) / "support";
    const fs::path work = fs::path(folder.Path()) / "work";
    fs::create_directories(support);
    fs::create_directories(work);
    const fs::path copy = support / "SUPPORT.BNK";
    fs::copy_file(BankFolder / "SUPPORT.BNK", copy);
    // Read-only, as an installed bank would be: the engine must not need to write it.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = ReadFile(copy);
    // Taken after the permissions were set, so the session is the one step between this time stamp
    // and its check.
    const auto stamp = fs::last_write_time(copy);

    session_result run =
        RunEngine(work, "PRINT;\nS;\nBOGUSCMD;\nGLOBAL;\nSTOP X;\n\nSTOP;\n", support.string());
    EXPECT_EQ(run.status, StatusCommandFailed);
    EXPECT_EQ(run.output.find("Cannot find/open the support bank"), std::string::npos)
        << run.output;
    EXPECT_EQ(ReadFile(copy), before);
    // Catches a write that put the same bytes back, which the comparison of contents would miss.
    EXPECT_EQ(fs::last_write_time(copy), stamp);
    fs::permissions(copy, fs::perms::owner_all);
}

// One command per error that a command line can provoke so far.
struct provoked_error {
    // The key of the ERROR object whose text must be shown. The line beside it may hold several
    // commands parted by line breaks when the error needs some state first, as NEWFREQ needs a
    // series and a changed frequency.
    const char* key;
    const char* line;
};

// Each entry runs in a session of its own, so the settings of one do not reach another. The
// command for LONGNAME has 21 letters, more than the 16 a name can hold.
constexpr provoked_error ProvokedErrors[] = {
    // Reading the command.
    {"CONFUSE", "S;"},
    {"MISSCMND", "GLOBAL;"},
    {"SORRY", "PIECHART;"},
    {"NOSYSMAC", "FS;"},
    {"BADINPUT", "STOP NOW;"},
    {"LONGNAME", "ABCDEFGHIJKLMNOPQRSTU;"},
    {"NOQUOTE", "'unclosed"},
    // Macro references (NOASSIGN needs a capture or expansion switched off).
    {"BADGROUP", "#'A,B'[1-];"},
    {"EMPTY", "#'A,B'[C];"},
    {"BADSTREX", "#(LITERAL CONCAT('A' 'B'));"},
    {"BADFORBY", "#(FOR FIRST=1 TO=5 BY=0);"},
    // SET and option blocks.
    {"BADVALUE", "SET GLOBAL WIDTH 99;"},
    {"OPTINVAL", "SET CMND QUERY;"},
    {"OPTION", "SET CMND;"},
    {"OPTCMND", "SERIES <PRINT> X = 1;"},
    {"BADFREQ", "SET FREQ XYZ;"},
    {"BADDATE", "SET DATE 79;"},
    {"BADLANG", "SET LANGUAGE FRENCH;"},
    {"NULLTPER", "SET PERIOD 1995 1990;"},
    {"SURPRISE", "SET GLOBAL PLACES 4.5;"},
    {"BADLIVE", "SET CALENDAR LIVEDAYS MONDAY;"},
    // SERIES and its expressions.
    {"MISSOBJT", "SERIES;"},
    {"NOEQUALS", "SERIES A Y*2;"},
    {"BADEXPRS", "SERIES A = ;"},
    {"RPAREN", "SERIES A = (1*2;"},
    {"BADSUFIX", "SERIES A = B[;"},
    {"BADLAG", "SERIES A = B[-1.5];"},
    {"BADTERM", "SERIES X = 1 REPEAT *, 2;"},
    {"NUMBER", "SERIES <NUMBER> X = Y;"},
    {"NOTERMS", "SERIES X = 1 FOR 2050;"},
    {"FUNCARGS", "SERIES X = LOG(1, 2);"},
    {"BADMVAVG", "SERIES X = MOVAVG(0, Y);"},
    {"EXPNOELS", "SERIES X = IF 1 THEN 2;"},
    {"ZEROARG", "SERIES X = CALENDAR(1);"},
    {"ILLINTVL", "SERIES X = Y[1990-1980];"},
    {"MISSNAME", "SET LANGUAGE;"},
    {"BADTPER", "SET FREQ DAILY;\nSET PERIOD 1980 2020;"},
    {"NEWFREQ", "SERIES Y = 1;\nSET FREQ QUARTERLY;\nSERIES Y.A = 2;"},
    // Weeks do not collapse into quarters.
    {"MIXFREQ", "SET FREQ WEEKLY;\nSERIES W = 1;\nSET FREQ QUARTERLY;\nSERIES Z = W.W;"},
};

TEST(EngineSession, ErrorsShowTheirTextNotTheirKey) {
    for (const provoked_error& error : ProvokedErrors) {
        SCOPED_TRACE(error.key);
        // The key must have a source text; without one there would be nothing to compare the
        // output with.
        const message_entry* entry = support::FindMessage(Sources().errors, error.key);
        ASSERT_NE(entry, nullptr);
        fixture::TempFolder folder;
        session_result run =
            RunEngine(folder.Path(), std::string(error.line) + "\nSTOP;\n", BankFolder.string());
        EXPECT_EQ(run.status, StatusCommandFailed);
        EXPECT_NE(run.output.find(" ** " + VisibleStart(entry->text)), std::string::npos)
            << run.output;
        // A missing text makes the engine show the key in its place, which this check catches. It
        // follows that an error text must not itself begin with its key.
        EXPECT_EQ(run.output.find(" ** " + std::string(error.key)), std::string::npos)
            << run.output;
    }
}

// The date of a bank header as the engine writes it: day, month word, year.
std::string ShownDate(std::int32_t packed) {
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // The day is in the low 5 bits, the month in the next 4 and the years since 1980 above them.
    // 7783 is 15 * 512 + 3 * 32 + 7 and gives " 7 MAR 1995".
    const int day = packed & 31;
    const int month = (packed >> 5) & 15;
    const int year = 1980 + (packed >> 9);
    char text[32];
    // Adding 11 and taking the remainder by 12 turns months 1 to 12 into indexes 0 to 11 and keeps
    // the other values the 4 bits can hold inside the table; month 0 comes out as DEC.
    std::snprintf(text, sizeof text, "%2d %s %d", day, months[(month + 11) % 12], year);
    return text;
}

TEST(EngineSession, QueryQuorinShowsTheDatesOfTheSupportBank) {
    // The expected dates are taken from the bank file itself, so the test does not depend on the
    // day of the build.
    const fixture::Header header =
        fixture::ReadHeader(fixture::Bank::Load((BankFolder / "SUPPORT.BNK").string()));
    fixture::TempFolder folder;
    session_result run = RunEngine(folder.Path(), "QUERY QUORIN;\nSTOP;\n", BankFolder.string());
    EXPECT_EQ(run.status, 0);
    // The version is written out here and must be changed together with the one the engine shows.
    EXPECT_NE(run.output.find("    Quorin version: 2.30"), std::string::npos) << run.output;
    const std::string dates = "    Support bank created " + ShownDate(header.created) +
                              " and updated " + ShownDate(header.updated) + " \n";
    EXPECT_NE(run.output.find(dates), std::string::npos) << dates << run.output;
}

TEST(EngineSession, AnEmptyConsoleLineStopsSilently) {
    fixture::TempFolder folder;
    session_result run = RunEngine(folder.Path(), "\n\nSTOP X;\n\nSTOP;\n", BankFolder.string());
    EXPECT_EQ(run.status, StatusCommandFailed);
    // The empty lines give nothing; the command between them is read and reported.
    const std::string shown =
        " ** " + VisibleStart(support::FindMessage(Sources().errors, "BADINPUT")->text);
    EXPECT_NE(run.output.find(shown), std::string::npos) << run.output;
    // The error mark followed by two more blanks would be a report with an empty text, the sign of
    // an empty line being treated as a failed command.
    EXPECT_EQ(run.output.find(" **  "), std::string::npos) << run.output;
}

TEST(EngineSession, EveryProcedureSourceIsStoredInTheBank) {
    fixture::TempFolder folder;
    // With no procedures the loop below would check nothing and the test would pass.
    ASSERT_FALSE(Sources().procedures.empty());
    session_result run =
        RunEngine(folder.Path(), "INDEX PROCEDURE SUPPORT:*;\nSTOP;\n", BankFolder.string());
    EXPECT_EQ(run.status, 0) << run.output;
    // The blank after the name makes the match a whole name, so a procedure is not taken as
    // present because a longer name begins with its own.
    for (const support::procedure_source& procedure : Sources().procedures)
        EXPECT_NE(run.output.find("SUPPORT:" + procedure.name + " "), std::string::npos)
            << procedure.name << "\n"
            << run.output;
}

// The file procedures ask the client for the copy; at the console the answer is the next
// line: the name of the copy when it was made, an empty line when it was not.
TEST(EngineSession, FileProceduresSucceedOnlyWhenTheClientMadeTheCopy) {
    struct copy_case {
        const char* command;
        const char* answer;
        bool succeeds;
    };
    // In the successful cases the answer repeats the TARGET of the command. Each command is also
    // tried with an empty answer, so the answer alone decides the outcome.
    const copy_case cases[] = {
        {"FILETOSERVER SOURCE=/home/a/b.txt TARGET=b.txt FORMAT=TEXT;", "b.txt", true},
        {"FILETOSERVER SOURCE=/home/a/b.txt TARGET=b.txt FORMAT=TEXT;", "", false},
        {"FILEFROMSERVER SOURCE=b.txt TARGET=/home/a/b.txt FORMAT=TEXT;", "/home/a/b.txt", true},
        {"FILEFROMSERVER SOURCE=b.txt TARGET=/home/a/b.txt FORMAT=TEXT;", "", false},
    };
    for (const copy_case& c : cases) {
        fixture::TempFolder folder;
        session_result run =
            RunEngine(folder.Path(), std::string(c.command) + "\n" + c.answer + "\nSTOP;\n",
                      BankFolder.string());
        EXPECT_EQ(run.status, c.succeeds ? 0 : StatusCommandFailed) << c.command << run.output;
        // Both sides are truth values: the message must be absent when the copy was made and
        // present when it was not.
        EXPECT_EQ(run.output.find("Could not copy") == std::string::npos, c.succeeds)
            << c.command << run.output;
    }
}

// ---- language objects --------------------------------------------------------------------

// The order in which the keyword loader reads the records of a language object, written
// out independently of the loader: each entry is a word of the built-in table.
std::vector<int> LanguageRecordEntries() {
    // Both ends of a range are included. Entries 81 and 88 do not occur, while some come twice: 4
    // lies in the first range and stands alone later. The ranges give 286 records in all, and the
    // order has to be kept in step with the loader.
    const std::pair<int, int> ranges[] = {
        {0, 80},    {82, 87},   {89, 95},   {4, 4},     {11, 11},   {96, 105},  {8, 8},
        {106, 109}, {12, 12},   {110, 118}, {6, 6},     {119, 119}, {2, 2},     {5, 5},
        {3, 3},     {120, 128}, {7, 7},     {129, 140}, {1, 1},     {141, 148}, {14, 14},
        {149, 168}, {56, 56},   {169, 177}, {10, 10},   {178, 215}, {207, 207}, {216, 216},
        {134, 134}, {217, 240}, {127, 127}, {120, 120}, {241, 270}};
    std::vector<int> entries;
    for (auto [first, last] : ranges) {
        for (int e = first; e <= last; ++e)
            entries.push_back(e);
    }
    return entries;
}

// A writable copy of the SUPPORT bank, as a translation would be added to it.
class LanguageObjects : public SupportBank {
  protected:
    // Replaces the setup of the base class instead of calling it: the copy must be in place before
    // StartBanks, which finds the bank through APATH.
    void SetUp() override {
        fs::create_directories(copy_folder_);
        fs::copy_file(BankFolder / "SUPPORT.BNK", copy_folder_ / "SUPPORT.BNK");
        StartBanks(copy_folder_.string());
        // Opened protected at start-up: reopen the copy for writing.
        bank_type* support = BankAt(2);
        ASSERT_NE(support, nullptr);
        // The file name is copied out first, because the reset below discards the bank that
        // support points to. After that the bank is fetched again with BankAt.
        filename file = support->file;
        bool error = false;
        CloseBankFile(2, error, false);
        BankTable.banks[2].reset();
        ASSERT_TRUE(OpenBank(file, 2, false, true, false, false, true));
        // The bank must carry this name before objects can be addressed as SUPPORT; the compiler
        // tool sets it by hand after CreateBank as well.
        BankAt(2)->bank_name = N("SUPPORT");
    }

    // Writes a SYNTAX object whose records translate the words of the given entries.
    void WriteLanguage(const std::string& name,
                       const std::vector<std::pair<int, std::string>>& records) {
        NextCommand();
        target_node* node = nullptr;
        // The name of the language serves both as the object's name and as its version.
        AddTarget(N("SUPPORT"), N(name), N(name), node, false, false, TypeSyntax);
        ASSERT_NE(node, nullptr);
        LocateAllTargets();
        BeginObjectWrite(*node, "");
        // The fields follow the layout that WriteSyntax uses: the count first, then key, word,
        // minimum length, help and prompt level for each record. A reader depends on this order.
        WriteRecordShort(static_cast<std::int16_t>(records.size()));
        for (const auto& [entry, word] : records) {
            const Name16& english = DefaultKeywords[static_cast<std::size_t>(entry)];
            // The key is the first eight characters of the English word and tells the loader which
            // entry the record is for; the name after it carries the translation. The remaining
            // fields are left empty or zero.
            WriteRecordKey(MakeKey8(std::string_view(english.data(), 8)));
            WriteRecordName(N(word));
            WriteRecordByte(0);
            WriteRecordString("");
            WriteRecordByte(0);
        }
        FlushRecordBlock(false);
        ASSERT_EQ(CommandStatus, 1);
    }

    // The text goes into the label and the body is one blank name, as in WriteMessages. The
    // version is the language, so one key can have a text in several languages side by side.
    void WriteMessage(const std::string& key, const std::string& version, const std::string& text) {
        NextCommand();
        target_node* node = nullptr;
        AddTarget(N("SUPPORT"), N(key), N(version), node, false, false, TypeMsg);
        ASSERT_NE(node, nullptr);
        LocateAllTargets();
        BeginObjectWrite(*node, text);
        WriteRecordName(N(""));
        FlushRecordBlock(false);
        ASSERT_EQ(CommandStatus, 1);
    }

    // Every word in order, with the given entries translated.
    static std::vector<std::pair<int, std::string>> InStep(
        const std::map<int, std::string>& translations) {
        std::vector<std::pair<int, std::string>> records;
        // An entry that occurs twice in the order gets the same word both times. An empty map
        // yields the English words throughout, and a translation for an entry outside the order is
        // ignored.
        for (int entry : LanguageRecordEntries()) {
            auto it = translations.find(entry);
            records.emplace_back(entry,
                                 it != translations.end()
                                     ? it->second
                                     : Trimmed(DefaultKeywords[static_cast<std::size_t>(entry)]));
        }
        return records;
    }

    // CmdEXEC stands for a word that is not in the command table, so a test that expects CmdEXEC
    // is checking that the word is unknown.
    static std::uint8_t CodeOf(const std::string& word) {
        std::uint8_t code = CmdEXEC;
        bool found = false;
        LookupCommandWord(N(word), static_cast<int>(word.size()), code, found);
        return found ? code : static_cast<std::uint8_t>(CmdEXEC);
    }

    // Opens the SUPPORT copy again, protected or writable, as OPEN does for a bank already
    // open.
    void ReopenSupport(bool protect) {
        bank_type* support = BankAt(2);
        ASSERT_NE(support, nullptr);
        NextCommand();
        // The header of a changed bank is written before its file is closed, so that objects added
        // since it was opened are found when the file is read again.
        if (support->changed && !support->is_protected) WriteBankHeader(2);
        bool error = false;
        CloseBankFile(2, error, false);
        ASSERT_FALSE(error);
        OpenBankFile(2, support->file, !protect, false, error, false);
        ASSERT_FALSE(error);
        // The bank stays in its slot with its name and only its file is reopened, so the flags are
        // set by hand to match the new mode. Clearing changed keeps a later call from writing the
        // header with nothing new.
        support->is_protected = protect;
        support->file_writable = !protect;
        support->changed = false;
    }

    std::string Sample() {
        NextCommand();
        return LoadedText("SAMPLE", TypeMsg);
    }
    const fs::path copy_folder_ = fs::path(folder_.Path()) / "support";
};

// The entry of a word in the built-in table.
int EntryOf(std::string_view word) {
    for (std::size_t e = 0; e < DefaultKeywords.size(); ++e)
        if (TrimRightName(DefaultKeywords[e]) == word) return static_cast<int>(e);
    // No entry has this index, so in the map given to InStep it would translate nothing.
    return -1;
}

// Looked up while the program starts, so DefaultKeywords must be filled by then.
const int EntrySTOP = EntryOf("STOP");
const int EntryQUERY = EntryOf("QUERY");

TEST_F(LanguageObjects, RecordsInStepTranslateTheCommandWords) {
    ASSERT_GT(EntrySTOP, 0);
    ASSERT_GT(EntryQUERY, 0);
    WriteLanguage("FRANCAIS", InStep({{EntrySTOP, "ARRET"}, {EntryQUERY, "DEMANDE"}}));
    NextCommand();
    // Drops whatever was shown while the object was written, so that the check for an empty screen
    // covers the loading alone.
    screen_.clear();
    Keywords.LANGUAGE = N("FRANCAIS");
    // Setting LANGUAGE alone changes no words here; the command table is rebuilt to take them from
    // the language object.
    InitCommandTable();
    EXPECT_EQ(CodeOf("ARRET"), CmdSTOP);
    EXPECT_EQ(CodeOf("DEMANDE"), CmdQUERY);
    // A translation replaces the English word and does not stand beside it. PRINT still works
    // because its record repeats the English word.
    EXPECT_EQ(CodeOf("STOP"), CmdEXEC);
    EXPECT_EQ(CodeOf("PRINT"), CmdPRINT);
    EXPECT_EQ(screen_.str(), "");

    Keywords.LANGUAGE = N("ENGLISH");
    InitCommandTable();
    EXPECT_EQ(CodeOf("STOP"), CmdSTOP);
    EXPECT_EQ(CodeOf("ARRET"), CmdEXEC);
}

TEST_F(LanguageObjects, ARecordOutOfStepIsReportedWithTheLanguagesText) {
    // The first record belongs to the fifth word: the four before it stay as they are.
    auto records = InStep({{EntrySTOP, "ARRET"}});
    // The order begins with entries 0 to 4, so the first record left is for entry 4 while the
    // loader expects entry 0.
    records.erase(records.begin(), records.begin() + 4);
    WriteLanguage("FRANCAIS", records);
    WriteMessage("WRONGKEY", "FRANCAIS", "Objet de langue en decalage, cle:");
    NextCommand();
    screen_.clear();
    Keywords.LANGUAGE = N("FRANCAIS");
    InitCommandTable();
    // The key of the record that came too early, after the language's own text.
    EXPECT_NE(screen_.str().find("    Objet de langue en decalage, cle " +
                                 Trimmed(DefaultKeywords[4]).substr(0, 8)),
              std::string::npos)
        << screen_.str();
    // Loading goes on after the report: the records behind the gap still translate their words,
    // and the command does not count as failed.
    EXPECT_EQ(CodeOf("ARRET"), CmdSTOP);
    EXPECT_EQ(CommandStatus, 1);
}

TEST_F(LanguageObjects, SetLanguageTranslatesTheCommandWordsOfASession) {
    WriteLanguage("FRANCAIS", InStep({{EntrySTOP, "ARRET"}, {EntryQUERY, "DEMANDE"}}));
    WriteMessage("LANGUAGE", "FRANCAIS", "Langue::");
    CommandStatus = 1;
    // The session is another process and reads the bank from disk, so the headers must be written
    // and the files closed before it starts.
    FlushBankHeaders();
    CloseAllBanks();
    const fs::path session = fs::path(folder_.Path()) / "session";
    fs::create_directories(session);
    session_result run =
        RunEngine(session, "SET LANGUAGE FRANCAIS;\nDEMANDE LANGUAGE;\nSTOP;\nARRET;\n",
                  copy_folder_.string());
    EXPECT_EQ(run.status, StatusCommandFailed);
    EXPECT_NE(run.output.find("    Langue: FRANCAIS"), std::string::npos) << run.output;
    // STOP is no command any more: it is taken for a procedure that is not there.
    EXPECT_NE(run.output.find("CANTFIND"), std::string::npos) << run.output;
}

TEST_F(LanguageObjects, SetLanguageReportsARecordOutOfStep) {
    auto records = InStep({{EntrySTOP, "ARRET"}});
    records.erase(records.begin(), records.begin() + 4);
    WriteLanguage("FRANCAIS", records);
    // The doubled colon leaves one on the screen when the key follows. The test above ends its
    // text with a single colon and expects none.
    WriteMessage("WRONGKEY", "FRANCAIS", "Objet de langue en decalage, cle::");
    CommandStatus = 1;
    FlushBankHeaders();
    CloseAllBanks();
    const fs::path session = fs::path(folder_.Path()) / "session";
    fs::create_directories(session);
    session_result run =
        RunEngine(session, "SET LANGUAGE FRANCAIS;\nARRET;\n", copy_folder_.string());
    // A record out of step is reported but is no failed command, so the session ends with 0.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("    Objet de langue en decalage, cle: " +
                              Trimmed(DefaultKeywords[4]).substr(0, 8)),
              std::string::npos)
        << run.output;
}

TEST_F(LanguageObjects, ATextChangedInTheReopenedSupportBankIsShown) {
    const std::string original = support::FindMessage(Sources().messages, "SAMPLE")->text;
    SetMessageTextSource(ReadSupportMessageText, SupportTextContext);
    ReopenSupport(true);
    EXPECT_EQ(Sample(), original);
    // A protected bank cannot change while it is open, so its texts may be kept.
    EXPECT_EQ(KeptMessageTextCount(), 1U);

    // Writable, the bank's texts are read afresh each time and never kept.
    ReopenSupport(false);
    // Reopening discards the kept texts; otherwise the old sample would still be shown after the
    // write below.
    EXPECT_EQ(KeptMessageTextCount(), 0U);
    WriteMessage("SAMPLE", "ENGLISH", "Changed sample$of$");
    EXPECT_EQ(Sample(), "Changed sample$of$");
    EXPECT_EQ(KeptMessageTextCount(), 0U);

    ReopenSupport(true);
    EXPECT_EQ(Sample(), "Changed sample$of$");
    EXPECT_EQ(Sample(), "Changed sample$of$");
    // Two loads leave one kept text, so the second was served from it.
    EXPECT_EQ(KeptMessageTextCount(), 1U);

    // A SUPPORT bank found afresh, as at start-up, from the build's folder.
    CloseAllBanks();
    EXPECT_EQ(KeptMessageTextCount(), 0U);
    // The old object must go first. If the new one were assigned straight over it, the new value
    // would be set and then undone by the destructor of the old object, which restores the APATH
    // from before the test.
    apath_.reset();
    apath_ = std::make_unique<ScopedEnvironment>("APATH", BankFolder.string());
    NextCommand();
    ASSERT_TRUE(OpenStartupBanks());
    EXPECT_EQ(Sample(), original);
}

TEST_F(LanguageObjects, ATextIsShownInTheLanguageSetAtTheTime) {
    const std::string original = support::FindMessage(Sources().messages, "SAMPLE")->text;
    WriteMessage("SAMPLE", "FRANCAIS", "Echantillon$sur$");
    SetMessageTextSource(ReadSupportMessageText, SupportTextContext);
    ReopenSupport(true);
    // The steps cover a first read, a repeated one, a return to an earlier language and a language
    // with no text. A kept text must therefore be tied to its language and not to its key alone.
    const std::pair<const char*, std::string> steps[] = {
        {"ENGLISH", original},
        {"FRANCAIS", "Echantillon$sur$"},
        {"FRANCAIS", "Echantillon$sur$"},
        {"ENGLISH", original},
        // A language without a text of its own shows the key.
        {"DEUTSCH", ""},
        {"FRANCAIS", "Echantillon$sur$"},
    };
    for (const auto& [language, shown] : steps) {
        Keywords.LANGUAGE = N(language);
        EXPECT_EQ(Sample(), shown) << language;
    }
    Keywords.LANGUAGE = N("ENGLISH");
}

TEST_F(LanguageObjects, SetLanguageShowsTheTextsOfTheNewLanguageInASession) {
    // The built-in words need no object of their own, but SET LANGUAGE asks for one.
    WriteLanguage("ENGLISH", InStep({}));
    WriteLanguage("FRANCAIS", InStep({}));
    // Each "$" is a place for a value: ANNUAL, then 6, then 1980. The last value, 1985, follows
    // the end of the text, whose single colon is not shown.
    WriteMessage("SAMPLE", "FRANCAIS", "Echantillon$sur$ periodes de$a:");
    CommandStatus = 1;
    FlushBankHeaders();
    CloseAllBanks();
    const fs::path session = fs::path(folder_.Path()) / "session";
    fs::create_directories(session);
    session_result run =
        RunEngine(session,
                  "QUERY PERIOD;\nSET LANGUAGE FRANCAIS;\nQUERY PERIOD;\nSET LANGUAGE ENGLISH;\n"
                  "QUERY PERIOD;\nSTOP;\n",
                  copy_folder_.string());
    EXPECT_EQ(run.status, 0);
    // The years 1980 to 1985 count both ends, which makes 6 annual periods.
    const std::string english = "    Sample ANNUAL over    6 periods from 1980 to 1985 \n";
    const std::string french = "    Echantillon ANNUAL sur    6 periodes de 1980 a 1985 \n";
    // The three answers must follow one another directly, so the test also fails if SET LANGUAGE
    // shows anything between them.
    EXPECT_NE(run.output.find(english + french + english), std::string::npos) << run.output;
}

}  // namespace
}  // namespace quorin
