// The expression scanner: character classes and the token steps of the parser.
#include "lite/expr_scanner.h"

namespace lite {

// The ranges are spelled out so that the result does not depend on the locale. Dot and colon are
// not included, so ReadName stops at them.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#' ||
           c == '$' || c == '%' || c == '&' || c == '@' || c == '_';
}

bool IsBlankChar(char c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

bool IsAllDigits(std::string_view text) {
    // Without this test the loop would accept an empty text.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool IsValidExprName(std::string_view text) {
    // Digits alone would read as a number; one other name character is enough, as in "12AB".
    if (text.empty() || IsAllDigits(text)) return false;
    for (char c : text) {
        if (!IsNameChar(c)) return false;
    }
    return true;
}

namespace {

std::string TrimBlankChars(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlankChar(text[first]))
        ++first;
    while (last > first && IsBlankChar(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

}  // namespace

void ExprScanner::Reset(std::string_view text) {
    // Positions count from the first character that is not blank, not from the start of the
    // caller's text.
    text_ = TrimBlankChars(text);
    position_ = 0;
}

std::size_t ExprScanner::Advance() {
    if (!AtEnd()) ++position_;
    return position_;
}

char ExprScanner::Peek() const {
    return AtEnd() ? '\0' : text_[position_];
}

void ExprScanner::SkipBlanks() {
    while (!AtEnd() && IsBlankChar(text_[position_]))
        ++position_;
}

bool ExprScanner::TakeChar(char c) {
    // The blanks stay skipped even when the character does not match.
    SkipBlanks();
    if (AtEnd() || text_[position_] != c) return false;
    ++position_;
    return true;
}

bool ExprScanner::TakeWord(std::string_view word) {
    SkipBlanks();
    // The end test comes first because compare throws for a position beyond the text. Near the end
    // compare sees only what is left, so "abc" does not match "ab".
    if (AtEnd() || text_.compare(position_, word.size(), word) != 0 ||
        position_ + word.size() > text_.size())
        return false;
    position_ += word.size();
    return true;
}

std::string ExprScanner::ReadDigits() {
    SkipBlanks();
    const std::size_t start = position_;
    while (!AtEnd() && text_[position_] >= '0' && text_[position_] <= '9')
        ++position_;
    return text_.substr(start, position_ - start);
}

std::string ExprScanner::ReadName() {
    SkipBlanks();
    const std::size_t start = position_;
    while (!AtEnd() && IsNameChar(text_[position_]))
        ++position_;
    return text_.substr(start, position_ - start);
}

std::string ExprScanner::ReadToDelimiter(char c) {
    if (AtEnd()) return {};
    const std::size_t end = text_.find(c, position_);
    // An empty result is ambiguous: in "()" the delimiter is found with nothing before it and the
    // position moves, while here it stays. Callers can tell the two apart by the position.
    if (end == std::string::npos) return {};
    std::string inside = TrimBlankChars(std::string_view(text_).substr(position_, end - position_));
    position_ = end + 1;
    return inside;
}

}  // namespace lite
