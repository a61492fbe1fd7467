// The text sources of the SUPPORT bank: message and error texts, SYNTAX objects and HELP
// objects, read from engine/support/ and checked for what the bank format and the engine's
// readers require. Knows nothing of banks; the compiler (support_bank.cpp) writes what is
// read here, and the source checks (support_sources_test.cpp) judge its content.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorin::support {

// The message reader stops at the 80th character, so a text holds at most 79.
inline constexpr std::size_t MaxMessageText = 79;
inline constexpr std::size_t MaxKeyLength = 8;
inline constexpr std::size_t MaxWordLength = 16;
// Object names are 15 characters in a bank key.
inline constexpr std::size_t MaxObjectName = 15;
// The engine holds at most this many options of loaded classes at once.
inline constexpr std::size_t MaxClassOptions = 150;

struct source_place {
    std::string file;  // relative to the sources folder
    int line = 0;
};

// One ERROR or MSG text: "KEY<tab>text".
struct message_entry {
    std::string key;
    std::string text;
    source_place place;
};

// One option of a SYNTAX object: "KEY<tab>WORD<tab>MIN<tab>LEVEL<tab>help".
struct syntax_option {
    std::string key;
    std::string word;
    int minimum_length = 0;  // 0: given by position only
    int prompt_level = 0;
    std::string help;
    source_place place;
};

// syntax/NAME.txt: the object NAME; its first line, a comment, is the label.
struct syntax_object {
    std::string name;
    std::string label;
    std::vector<syntax_option> options;
    source_place place;
};

// help/NAME.txt: the first line is the label, the other lines the text.
struct help_object {
    std::string name;
    std::string label;
    std::vector<std::string> lines;
    source_place place;
};

// procedures/NAME.txt: one PROCEDURE command with its body up to its END, which the engine
// compiles and stores as the object NAME.
struct procedure_source {
    std::string name;
    std::filesystem::path path;
    std::string text;
    source_place place;
};

struct support_sources {
    std::vector<message_entry> errors;         // errors.txt
    std::vector<message_entry> messages;       // messages.txt
    std::vector<syntax_object> syntax;         // syntax/*.txt, by name
    std::vector<help_object> help;             // help/*.txt, by name
    std::vector<procedure_source> procedures;  // procedures/*.txt, by name
};

// Reads every source under folder. Each fault of form (a malformed line, a text too long,
// a key twice in one file, an option key twice in one object, a procedure file that does not
// define the procedure of its name) is added to problems as
// "file:line: what"; the entries that were sound are still returned.
support_sources ReadSupportSources(const std::filesystem::path& folder,
                                   std::vector<std::string>& problems);

// The text of a key in a list, nullptr when it has none.
const message_entry* FindMessage(const std::vector<message_entry>& list, const std::string& key);

}  // namespace quorin::support
