// Secret masking: finds the login texts and host-link secrets of an input line and hides them.
// Knows only the option word, the option brackets, the SET word and the quoting rules of the
// scanner; it parses no command.
#include "kernel/secret_masking.h"

#include <cstddef>

#include "kernel/engine_base.h"

namespace quorin {

namespace {

constexpr std::string_view LoginWord = "LOGIN";
// OPEN lets LOGIN be cut to its first letter.
constexpr std::size_t LoginMinimum = 1;
// SET reads the options of a class without an option block.
constexpr std::string_view SetWord = "SET";
// The host link's secrets: LINK's password and UNLINK's access keys, under any abbreviation
// of the option word (hiding a word too many only hides an echo).
constexpr std::string_view LinkWord = "LINK";
constexpr std::string_view UnlinkWord = "UNLINK";
constexpr std::size_t UnlinkMinimum = 3;
constexpr std::string_view LinkSecrets[] = {"PASSWORD"};
constexpr std::string_view UnlinkSecrets[] = {"READ", "WRITE", "MANAGE"};

enum SecretCommand { OtherCommand, LinkCommand, UnlinkCommand };

bool IsNameChar(char c) {
    return CharTables.name_chars.test(static_cast<unsigned char>(c));
}

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// True when word abbreviates full to at least minimum characters.
bool Abbreviates(std::string_view word, std::string_view full, std::size_t minimum) {
    if (word.size() < minimum || word.size() > full.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (UpperCase(word[i]) != full[i]) return false;
    }
    return true;
}

SecretCommand CommandOf(std::string_view word) {
    if (Abbreviates(word, LinkWord, LinkWord.size())) return LinkCommand;
    if (Abbreviates(word, UnlinkWord, UnlinkMinimum)) return UnlinkCommand;
    return OtherCommand;
}

bool IsSecretWord(std::string_view word, SecretCommand command) {
    if (Abbreviates(word, LoginWord, LoginMinimum)) return true;
    if (command == LinkCommand) {
        for (std::string_view secret : LinkSecrets)
            if (Abbreviates(word, secret, 1)) return true;
    } else if (command == UnlinkCommand) {
        for (std::string_view secret : UnlinkSecrets)
            if (Abbreviates(word, secret, 1)) return true;
    }
    return false;
}

// The index of the quote that closes the quoted text opening at `start`, or the end of the
// line when it stays open. A "~" takes the next character as it stands.
std::size_t ClosingQuote(std::string_view line, std::size_t start) {
    const char quote = line[start];
    std::size_t i = start + 1;
    while (i < line.size()) {
        if (line[i] == quote) return i;
        i += line[i] == '~' ? 2 : 1;
    }
    return line.size();
}

// The end of an unquoted value starting at `start`: the next ">", ";", blank or the end of
// the line, whatever the option reader makes of what lies before it; in a bank list also
// the comma before the next entry.
std::size_t UnquotedEnd(std::string_view line, std::size_t start, bool in_list) {
    std::size_t i = start;
    while (i < line.size() && line[i] != '>' && line[i] != ';' && !IsBlank(line[i]) &&
           !(in_list && line[i] == ','))
        ++i;
    return i;
}

// True when the first of "<", ">" and ";" outside quotes from `start` on is ">": the line
// goes on with an option block that an earlier line opened.
bool ClosesAnEarlierBlock(std::string_view line, std::size_t start) {
    std::size_t i = start;
    while (i < line.size()) {
        const char c = line[i];
        if (IsQuote(c)) {
            i = ClosingQuote(line, i) + 1;
            continue;
        }
        if (c == '>') return true;
        if (c == '<' || c == ';') return false;
        i += c == '~' ? 2 : 1;
    }
    return false;
}

bool IsSetWord(std::string_view word) {
    return word.size() == SetWord.size() && UpperCase(word[0]) == SetWord[0] &&
           UpperCase(word[1]) == SetWord[1] && UpperCase(word[2]) == SetWord[2];
}

}  // namespace

std::string MaskSecrets(std::string_view line) {
    std::string masked(line);
    // Most lines hold no word that could be LOGIN.
    if (line.find_first_of("Ll") == std::string_view::npos) return masked;
    const std::size_t n = line.size();
    // Where an unquoted word can be an option's value: in an option block, or in a SET command,
    // which reads the options of a class without brackets. Elsewhere a name such as L stands
    // in an expression or a list, whose text must stay readable.
    bool in_block = false;
    bool in_set = false;
    // LINK and UNLINK read their bank lists as options without brackets: each entry's first
    // word is a bank or file name wherever it stands, the words after it its options.
    bool in_list = false;
    bool entry_start = false;
    bool command_start = true;
    bool class_word = false;  // the word after SET names the class
    SecretCommand command = OtherCommand;
    std::size_t i = 0;
    while (i < n) {
        const char c = line[i];
        if (IsQuote(c)) {
            i = ClosingQuote(line, i) + 1;
            command_start = false;
            if (!in_block) entry_start = false;
            continue;
        }
        if (c == '~') {
            i += 2;
            command_start = false;
            continue;
        }
        if (!IsNameChar(c)) {
            if (c == '<') in_block = true;
            if (c == '>') in_block = false;
            if (c == ',' && in_list && !in_block) entry_start = true;
            if (c == ';') {
                in_block = in_set = in_list = entry_start = class_word = false;
                command = OtherCommand;
                command_start = true;
            } else if (!IsBlank(c)) {
                command_start = false;
            }
            ++i;
            continue;
        }
        const std::size_t word_start = i;
        while (i < n && IsNameChar(line[i]))
            ++i;
        const std::string_view word = line.substr(word_start, i - word_start);
        if (command_start) {
            command_start = false;
            in_set = IsSetWord(word);
            class_word = in_set;
            command = CommandOf(word);
            if (in_set) continue;
            in_list = entry_start = command != OtherCommand;
            if (in_list) continue;
        } else if (class_word) {
            class_word = false;
            command = CommandOf(word);
            continue;
        }
        if (entry_start && !in_block) {
            entry_start = false;
            continue;
        }
        if (!IsSecretWord(word, command)) continue;
        std::size_t k = i;
        while (k < n && IsBlank(line[k]))
            ++k;
        if (k < n && line[k] == '=') {
            ++k;
            while (k < n && IsBlank(line[k]))
                ++k;
        }
        if (k < n && IsQuote(line[k])) {
            const std::size_t close = ClosingQuote(line, k);
            for (std::size_t m = k + 1; m < close; ++m)
                masked[m] = '*';
            i = close + 1;
            continue;
        }
        // An unquoted value stands apart from the word (LOG(X) is a function), in an option
        // block, in a SET command, or on a line that closes a block opened on an earlier one.
        if (k == i || k >= n) continue;
        if (!in_block && !in_set && !in_list && !ClosesAnEarlierBlock(line, k)) continue;
        const std::size_t end = UnquotedEnd(line, k, command != OtherCommand);
        for (std::size_t m = k; m < end; ++m)
            masked[m] = '*';
        // In a bank list a name such as P can be a value (AS P) as well as the password's
        // word: a value that is itself a secret word masks the value after it too.
        i = command != OtherCommand ? k : end;
    }
    return masked;
}

}  // namespace quorin
