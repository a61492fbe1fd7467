// Comma lists and word splitting: the scans of the list rule and the splitter's counts.
#include "lite/comma_list.h"

#include <cctype>

namespace lite {

// The two scans stop where they meet, so a text of blanks only ends with first equal to last and
// gives an empty string. Tabs and line ends are kept.
std::string TrimBlanks(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] == ' ')
        ++first;
    while (last > first && text[last - 1] == ' ')
        --last;
    return std::string(text.substr(first, last - first));
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    // std::toupper is undefined for negative values other than EOF, so a char that may be signed
    // goes through unsigned char first.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

namespace {

// Tracks whether a comma at the current character separates items.
struct ListScan {
    bool quoted = false;
    int depth = 0;

    // True when c is a separating comma; updates the quote state and depth otherwise.
    bool Separates(char c) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && !quoted && depth == 0) {
            return true;
        }
        return false;
    }
};

}  // namespace

// Items are separating commas plus one, so "a,,b" has three, the middle one empty, and "Max(A, B),
// C" has two.
std::int32_t ListCount(std::string_view text) {
    const std::string trimmed = TrimBlanks(text);
    if (trimmed.empty()) return 0;
    std::int32_t count = 1;
    ListScan scan;
    for (char c : trimmed) {
        if (scan.Separates(c)) ++count;
    }
    return count;
}

// Collects the characters between separators number index - 1 and index. For "Max(A, B), C" and
// index 1, the comma after the parenthesis raises number to 1, " C" is collected and trimmed to
// "C". A negative index matches nothing and gives an empty text.
std::string ListItem(std::string_view text, std::int32_t index) {
    const std::string trimmed = TrimBlanks(text);
    std::string item;
    std::int32_t number = 0;
    ListScan scan;
    for (char c : trimmed) {
        if (scan.Separates(c)) {
            if (number == index) break;
            ++number;
        } else if (number == index) {
            item += c;
        }
    }
    return TrimBlanks(item);
}

WordSplitter::WordSplitter(std::string_view text, std::string_view delimiters)
    : delimiters_(delimiters), source_(text) {
    auto is_delimiter = [this](char c) { return delimiters_.find(c) != std::string::npos; };
    std::string run;
    for (char c : source_) {
        if (is_delimiter(c)) {
            if (!run.empty()) pieces_.push_back(std::move(run));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next run.
            run.clear();
        } else {
            run += c;
        }
    }
    if (!run.empty()) pieces_.push_back(std::move(run));

    if (source_.empty()) return;
    // Only a delimiter that follows a character adds to the count. With blanks as delimiters, "a
    // b" counts 2, while "a b " counts 3 with two pieces stored.
    count_ = 1;
    bool seen_character = false;  // a character since the last counted delimiter
    for (char c : source_) {
        if (is_delimiter(c)) {
            if (seen_character) ++count_;
            seen_character = false;
        } else {
            seen_character = true;
        }
    }
}

std::string WordSplitter::Piece(std::int32_t index) const {
    // The count can be one above the number of stored pieces, so both limits are checked.
    if (index < 0 || index >= count_ || static_cast<std::size_t>(index) >= pieces_.size())
        return {};
    return pieces_[static_cast<std::size_t>(index)];
}

}  // namespace lite
