// Secret masking: finds the login texts of an input line and hides them. Knows only the
// option word and the quoting rules of the scanner; it parses no command.
#include "kernel/secret_masking.h"

#include <cstddef>

#include "kernel/engine_base.h"

namespace quorin {

namespace {

constexpr std::string_view LoginWord = "LOGIN";
// OPEN lets LOGIN be cut to its first letter.
constexpr std::size_t LoginMinimum = 1;

bool IsNameChar(char c) {
    return CharTables.name_chars.test(static_cast<unsigned char>(c));
}

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLoginWord(std::string_view word) {
    if (word.size() < LoginMinimum || word.size() > LoginWord.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (UpperCase(word[i]) != LoginWord[i]) return false;
    }
    return true;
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

}  // namespace

std::string MaskSecrets(std::string_view line) {
    std::string masked(line);
    // Most lines hold no quoted text at all, or no word that could be LOGIN.
    if (line.find_first_of("'\"") == std::string_view::npos ||
        line.find_first_of("Ll") == std::string_view::npos) {
        return masked;
    }
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = line[i];
        if (IsQuote(c)) {
            i = ClosingQuote(line, i) + 1;
            continue;
        }
        if (c == '~') {
            i += 2;
            continue;
        }
        if (!IsNameChar(c)) {
            ++i;
            continue;
        }
        const std::size_t word_start = i;
        while (i < n && IsNameChar(line[i]))
            ++i;
        if (!IsLoginWord(line.substr(word_start, i - word_start))) continue;
        std::size_t k = i;
        while (k < n && IsBlank(line[k]))
            ++k;
        if (k < n && line[k] == '=') {
            ++k;
            while (k < n && IsBlank(line[k]))
                ++k;
        }
        if (k >= n || !IsQuote(line[k])) continue;
        const std::size_t close = ClosingQuote(line, k);
        for (std::size_t m = k + 1; m < close; ++m)
            masked[m] = '*';
        i = close + 1;
    }
    return masked;
}

}  // namespace quorin
