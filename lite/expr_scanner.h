// The character reader under the expression parser: one text and a position in it, with the
// small steps the parser builds its tokens from, and the character classes of names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lite {

bool IsNameChar(char c);   // ASCII letter, digit, or one of # $ % & @ _
bool IsBlankChar(char c);  // tab, line feed, form feed, carriage return, space
bool IsAllDigits(std::string_view text);
bool IsValidExprName(std::string_view text);  // name characters, not digits only, not empty

class ExprScanner {
  public:
    void Reset(std::string_view text);  // trimmed of blanks at both ends; position 0
    const std::string& Text() const { return text_; }
    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t position) { position_ = position; }
    bool AtEnd() const { return position_ >= text_.size(); }
    std::size_t Advance();
    char Peek() const;  // '\0' at the end
    void SkipBlanks();
    bool TakeChar(char c);
    bool TakeWord(std::string_view word);
    std::string ReadDigits();
    std::string ReadName();
    // Without skipping blanks: the text up to c (trimmed), c passed over; "" and the position
    // unchanged when c does not follow.
    std::string ReadToDelimiter(char c);

  private:
    std::string text_;
    std::size_t position_ = 0;
};

}  // namespace lite
