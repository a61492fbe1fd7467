// The example commands of the HELP texts, each read by the engine's own command readers in a
// session of its own on a scratch WORK bank, with the SUPPORT bank the build wrote: the
// command word must be a command, every option word must be one of that command's options,
// every expression must compile and the command must end where the example ends. The
// command is stopped once it has been read to its end, before it acts, so that no example
// needs the objects or files it names (only the banks it reads from must be open), and none
// is run (SYSTEM, PAUSE, STOP).
//
// In a help text, an example is a line that starts with "Example:"; the rest of the line is
// one or more whole commands, each ended by ";". Lines that show the form of a command name
// what goes where by placeholders (ShowsPlaceholders).
//
// Every command that works has a help text, and HELP shows it. A command works unless it is
// a stand-in: without a routine, or answering SORRY before it reads anything of its own.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "banks/bank_fixture_test_util.h"
#include "kernel/command_table.h"
#include "kernel/console_test_util.h"
#include "kernel/keywords.h"
#include "kernel/options.h"
#include "support_sources.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using support::help_object;
using support::message_entry;

const fs::path SourceFolder = fs::path(QUORIN_SOURCE_DIR) / "engine" / "support";
const fs::path BankFolder = SUPPORT_BANK_DIR;

constexpr std::string_view ExampleMark = "Example:";

const support::support_sources& Sources() {
    static const support::support_sources sources = [] {
        std::vector<std::string> problems;
        return support::ReadSupportSources(SourceFolder, problems);
    }();
    return sources;
}

// The commands of an example line, each with its ";"; text after the last ";" is left over.
// A command that opens a block (FOR, IF, WHILE, REPEAT, PROCEDURE) is read together with the
// commands of its block up to the END or UNTIL that closes it, as the engine reads it.
std::vector<std::string> SplitCommands(const std::string& text, std::string& rest) {
    std::vector<std::string> commands;
    std::string command;
    std::size_t part = 0;  // where the last command of a block starts in command
    int depth = 0;
    char quote = 0;
    for (char c : text) {
        command += c;
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            const std::size_t start = command.find_first_not_of(' ', part);
            const std::size_t end = command.find_first_of(" <;", start);
            part = command.size();
            const std::string word = command.substr(start, end - start);
            if (word == "FOR" || word == "IF" || word == "WHILE" || word == "REPEAT" ||
                word == "PROCEDURE") {
                ++depth;
            } else if ((word == "END" || word == "UNTIL") && depth > 0) {
                --depth;
            }
            if (depth > 0) continue;
            commands.push_back(command.substr(command.find_first_not_of(' ')));
            command.clear();
            part = 0;
        }
    }
    rest = command;
    return commands;
}

struct help_example {
    std::string place;  // file:line
    std::string command;
};

// A form shows what to put in a command by lower-case words (also as a quoted text), "...",
// choices split by "|" and optional parts in brackets: a line without any of them shows
// commands as they are typed.
bool ShowsPlaceholders(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z') || c == '|' || text.compare(i, 3, "...") == 0) return true;
        // An optional part; a lag, a date or an index is written in brackets too.
        if (c == '[' && i + 1 < text.size() &&
            (std::isalpha(static_cast<unsigned char>(text[i + 1])) != 0 || text[i + 1] == '\''))
            return true;
    }
    return false;
}

// Every example command of every help text. An unmarked line that holds nothing but whole
// commands, with no placeholder, is an example as well: it is read like the others, and
// problems asks for its mark. problems also gets the example lines that hold no command or
// something after their last command.
std::vector<help_example> AllExamples(std::vector<std::string>& problems) {
    std::vector<help_example> examples;
    for (const help_object& object : Sources().help) {
        for (std::size_t n = 0; n < object.lines.size(); ++n) {
            const std::string& line = object.lines[n];
            // The label is the file's first line, the text starts on its second.
            const std::string place = object.place.file + ":" + std::to_string(n + 2);
            const bool marked = line.starts_with(ExampleMark);
            std::string rest;
            const std::vector<std::string> commands =
                SplitCommands(marked ? line.substr(ExampleMark.size()) : line, rest);
            const bool only_commands =
                !commands.empty() && rest.find_first_not_of(' ') == std::string::npos;
            if (marked && !only_commands)
                problems.push_back(place + ": an example holds whole commands only: " + line);
            if (!marked && only_commands && !ShowsPlaceholders(line))
                problems.push_back(place + ": commands as typed are marked as an example: " + line);
            if (!marked && (!only_commands || ShowsPlaceholders(line))) continue;
            for (const std::string& command : commands)
                examples.push_back({place, command});
        }
    }
    return examples;
}

struct reading {
    bool read_to_end = false;  // the command's readers reached its end soundly
    std::string errors;        // the error lines the session wrote
};

// Reads one command in a new session in a folder of its own, and stops it at its end. The
// setup commands before it run as they are.
reading ReadCommandOnly(const std::string& command, const std::vector<std::string>& setup = {}) {
    fixture::TempFolder folder;
    fixture::InFolder in_folder(folder.Path());
    reading result;
    std::size_t to_pass = setup.size();
    bool armed = true;
    // Only the example's own command is stopped; the STOP that ends the session at the end
    // of its input runs as it always does.
    SetCommandReadHookForTest([&] {
        if (to_pass > 0) {
            --to_pass;
            return;
        }
        if (!armed) return;
        armed = false;
        result.read_to_end = true;
        CommandStatus = 0;
    });
    std::string input;
    for (const std::string& line : setup)
        input += line + "\n";
    const std::string output = fixture::RunSession(input + command + "\n");
    SetCommandReadHookForTest(nullptr);
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.starts_with(" ** ")) result.errors += line + "\n";
        start = end + 1;
    }
    return result;
}

// The words of the command table by code (commands and option classes), as the engine loads
// them when no language object is found.
const std::map<std::uint8_t, std::string>& CommandWords() {
    static const std::map<std::uint8_t, std::string> words = [] {
        language_pass_type pass;
        LoadKeywordTable(pass);
        std::map<std::uint8_t, std::string> table;
        for (int code = 0; code < CommandCodeCount; ++code) {
            const auto c = static_cast<std::uint8_t>(code);
            const std::string word(TrimName(Keywords.command_table[c].word));
            if (!word.empty()) table.emplace(c, word);
        }
        return table;
    }();
    return words;
}

// A command of the equation group works on the equation its group run holds: it is read
// after a fitted equation E of Y on X and RATE, as it would be after an EQUATION command.
const std::vector<std::string> FittedEquation = {
    "SET PERIOD 1 12;",
    "SERIES X = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10, 12;",
    "SERIES RATE = 5, 4, 6, 5, 7, 6, 8, 7, 6, 5, 4, 5;",
    "SERIES Y = 2, 4, 3, 7, 5, 8, 9, 9, 11, 12, 12, 14;",
    "EQUATION E Y = X, RATE;",
};

// What an example command is read after: nothing, or for the equation group a fitted
// equation.
const std::vector<std::string>& SetupFor(const std::string& command) {
    static const std::vector<std::string> none;
    const std::string word = command.substr(0, command.find_first_of(" <;"));
    for (const auto& [code, name] : CommandWords())
        if (name == word && code < ClassGLOBAL && CommandRow(code).set == SetEquation)
            return FittedEquation;
    return none;
}

reading ReadExample(const std::string& command) {
    return ReadCommandOnly(command, SetupFor(command));
}

class HelpExamples : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("APATH")) saved_apath_ = old;
        had_apath_ = std::getenv("APATH") != nullptr;
        ::setenv("APATH", BankFolder.c_str(), 1);
    }
    void TearDown() override {
        if (had_apath_) {
            ::setenv("APATH", saved_apath_.c_str(), 1);
        } else {
            ::unsetenv("APATH");
        }
    }

  private:
    std::string saved_apath_;
    bool had_apath_ = false;
};

// The check itself: what it must accept and what it must refuse.
TEST_F(HelpExamples, TheReadingCheckTellsSoundCommandsFromFaultyOnes) {
    struct check_case {
        const char* command;
        bool sound;
    };
    const check_case cases[] = {
        {"SERIES X = X[-1]*1.05;", true},
        {"SERIES <1999 2005> X = 1.05;", true},
        // The objects named need not exist: nothing is run.
        {"SERIES X = NOSUCH*2;", true},
        {"OPEN <PROTECT> HISTORY AS OLD;", true},
        {"SYSTEM 'exit 1';", true},
        {"STOP;", true},
        // A block is read with its commands up to its END.
        {"FOR I = 1 TO 3; TELL 'Pass'; END;", true},
        {"FOR I = 1 TO 3;", false},
        // Parentheses after a name call a function of that name.
        {"SERIES X = X(-1)*1.05;", false},
        // An expression that does not compile.
        {"SERIES X = 1 + ;", false},
        // No such command: the word is taken for a procedure, which is not there.
        {"SERIESS X = 1;", false},
        // No such option of the command, in its block and after it.
        {"OPEN <PROTECTED> HISTORY;", false},
        {"SERIES X LABLE 'x' = 1;", false},
        {"TELL CENTRE 'x';", false},
        // More than the command takes.
        {"CLEAR WORK WORK;", false},
        // The equation group's commands work on the fitted equation they follow.
        {"ADD <AUTOFIT YES> Z FROM 1 TO 2;", true},
        {"DROP RATE;", true},
        {"TEST ARLM YES FROM 1 TO 2 JBERA YES;", true},
        {"IMPOSE 0.5, -0.2, 1;", true},
        {"SHOW <SUMMARY RESDUAL>;", false},
    };
    for (const check_case& c : cases) {
        const reading result = ReadExample(c.command);
        if (c.sound) {
            EXPECT_TRUE(result.read_to_end) << c.command;
            EXPECT_EQ(result.errors, "") << c.command;
        } else {
            EXPECT_FALSE(result.read_to_end && result.errors.empty()) << c.command;
        }
    }
}

TEST_F(HelpExamples, ExampleLinesHoldWholeCommands) {
    std::vector<std::string> problems;
    const std::vector<help_example> examples = AllExamples(problems);
    for (const std::string& problem : problems)
        ADD_FAILURE() << problem;
    EXPECT_FALSE(examples.empty());
}

// A stand-in answers SORRY at once; a command that works, typed bare, reads to its end or
// reports what it misses. It is typed through a macro variable, which also lets the commands
// that run only in system procedures through to their routine. An option class works once
// it has settings.
bool CommandWorks(std::uint8_t code, const std::string& word) {
    const command_row_type& row = CommandRow(code);
    if (code >= ClassGLOBAL) return row.settings != nullptr;
    if (row.handler == nullptr) return false;
    const message_entry* sorry = support::FindMessage(Sources().errors, "SORRY");
    if (sorry == nullptr) return true;
    const reading result = ReadCommandOnly("#BARE", {"ASSIGN BARE LITERAL '" + word + ";';"});
    return result.read_to_end || !result.errors.starts_with(" ** " + sorry->text + "\n");
}

const help_object* FindHelp(const std::string& name) {
    for (const help_object& object : Sources().help)
        if (object.name == name) return &object;
    return nullptr;
}

// The check of "works" itself, on commands of each kind: a routine of its own, a command of
// a group whose routine answers SORRY for it, a word without a routine, option classes with
// settings.
TEST_F(HelpExamples, AStandInIsToldFromACommandThatWorks) {
    const std::map<std::uint8_t, std::string>& words = CommandWords();
    struct works_case {
        std::uint8_t code;
        bool works;
    };
    const works_case cases[] = {
        {CmdSERIES, true},      {CmdEQUATION, true}, {CmdFOR, true},   {CmdSTOP, true},
        {CmdADORN, false},      {CmdCALL, false},    {CmdEDIT, false}, {CmdINTERFACE, true},
        {ClassNONLINEAR, true}, {ClassGOAL, true},
    };
    for (const works_case& c : cases)
        EXPECT_EQ(CommandWorks(c.code, words.at(c.code)), c.works) << words.at(c.code);
}

TEST_F(HelpExamples, EveryCommandThatWorksHasHelpThatHelpShows) {
    std::string commands;
    std::vector<const help_object*> shown;
    for (const auto& [code, word] : CommandWords()) {
        if (!CommandWorks(code, word)) continue;
        const help_object* help = FindHelp(word);
        EXPECT_NE(help, nullptr) << word << " works and has no help: add engine/support/help/"
                                 << word << ".txt";
        if (help == nullptr) continue;
        commands += "HELP " + word + ";\n";
        shown.push_back(help);
    }
    fixture::TempFolder folder;
    fixture::InFolder in_folder(folder.Path());
    const std::string output = fixture::RunSession(commands);
    for (const help_object* help : shown)
        EXPECT_NE(output.find(help->label + "\n"), std::string::npos) << "HELP " << help->name;
}

// A newcomer starts from HELP alone: it names every subject there is help for, and every
// word of the command table has help, a stand-in included, so that HELP tells what it is.
TEST_F(HelpExamples, EveryCommandWordHasHelpAndHelpAloneListsEverySubject) {
    for (const auto& [code, word] : CommandWords())
        EXPECT_NE(FindHelp(word), nullptr)
            << word << " has no help: add engine/support/help/" << word << ".txt";
    fixture::TempFolder folder;
    fixture::InFolder in_folder(folder.Path());
    const std::string output = fixture::RunSession("HELP;\n");
    auto listed = [&output](const std::string& word) {
        for (std::size_t at = output.find(word); at != std::string::npos;
             at = output.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            const auto word_char = [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
            };
            if ((at == 0 || !word_char(output[at - 1])) &&
                (end == output.size() || !word_char(output[end])))
                return true;
        }
        return false;
    };
    for (const help_object& help : Sources().help)
        EXPECT_TRUE(listed(help.name)) << "HELP alone does not list " << help.name;
}

TEST_F(HelpExamples, EveryExampleIsReadByTheEngineToItsEnd) {
    std::vector<std::string> problems;
    for (const help_example& example : AllExamples(problems)) {
        const reading result = ReadExample(example.command);
        EXPECT_TRUE(result.read_to_end && result.errors.empty())
            << example.place << ": " << example.command << "\n"
            << result.errors;
    }
}

}  // namespace
}  // namespace quorin
