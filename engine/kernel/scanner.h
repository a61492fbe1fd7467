// The scanner: turns the characters of the current input source into the one current
// token of the engine. Owns the token record and the scanner modes; characters come from
// the input sources unit, which also acts on the special characters.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

enum TokenKind : std::uint8_t {
    TokNone = 0,
    TokInvalid = 1,
    TokInteger = 2,
    TokReal = 3,
    TokDate = 4,
    TokWord = 6,
    TokQualified = 7,   // bank:name, name.version or bank:name.version
    TokNameNumber = 8,  // name.N with one or two digits
    TokFilename = 10,
    TokQuoted = 11,
    TokQuestion = 12,
    TokPunct = 13,
    TokEndLine = 16,
    TokEndCommand = 17,
    TokEquals = 18,
    TokComma = 19,
    TokPlus = 20,
    TokMinus = 21,
    TokStar = 22,
    TokSlash = 23,
    TokPower = 24,
    TokLParen = 25,
    TokRParen = 26,
    TokLBracket = 27,
    TokRBracket = 28,
    TokLess = 33,
    TokGreater = 34,
    TokLessEq = 35,
    TokGreaterEq = 36,
    TokNotEqual = 37,
    TokEqualEqual = 38,
    TokDoubleQuestion = 46,
    TokReadFailed = 54,  // the input could not be read; the failure code is the integer
    TokMacroText = 55,
};

// A set of token kinds (all kinds are below 64).
using TokenKindSet = std::uint64_t;
constexpr TokenKindSet KindSet(std::initializer_list<int> kinds) {
    TokenKindSet s = 0;
    for (int k : kinds)
        s |= TokenKindSet{1} << k;
    return s;
}
constexpr bool KindIn(TokenKindSet set, int kind) {
    return kind >= 0 && kind < 64 && ((set >> kind) & 1) != 0;
}

// Character classes: the token kind at which the scanner starts for a character.
enum CharClass : std::uint8_t {
    ClassInvalid = 1,
    ClassNumber = 2,
    ClassReal = 3,
    ClassWord = 6,
    ClassFilename = 10,
    ClassQuote = 11,
    ClassPunct = 13,
    ClassEndLine = 16,
    ClassEndCommand = 17,
    ClassLess = 33,
    ClassGreater = 34,
    ClassEquals = 38,
    ClassMacro = 55,
};

struct token_type {
    Name16 word = MakeName16("");  // the word, or the name part of a qualified name
    Name16 bank = MakeName16("");
    Name16 version = MakeName16("");
    text_type quoted = nullptr;  // a quoted text or a file name
    std::uint8_t kind = TokNone;
    std::int32_t integer = 0;
    double real = 0.0;
    period_date_type date;
    char punctuation = ' ';
};
extern token_type tokenBuffer;

struct scanner_modes_type {
    std::array<std::uint8_t, 256> classes{};
    CharSet delimiters;
    CharSet word_chars;
};

inline constexpr int TokenTextSize = 80;
// The default of the SYNTAX setting ARGFAIL.
inline constexpr bool DefaultArgfail = true;

struct scanner_state_type {
    char current = 0;  // the current character, not yet consumed
    char previous = 0;
    char token_text[TokenTextSize] = {};  // characters of the token as read, current last
    int token_length = 0;
    std::uint32_t token_count = 0;
    int word_length = 0;            // characters typed for the word (at most 15 kept)
    bool argfail = DefaultArgfail;  // ARGFAIL setting
    scanner_modes_type modes;
    CharSet letters;
    CharSet digits;
    CharSet quotes;
    CharSet punctuation;
    CharSet special;            // acted on as soon as read: 0 ! # ^ | 253 254
    bool skip_mode = false;     // skipping the rest of a failed command: no errors reported
    bool blank_before = false;  // the current token was typed after a blank or a line end
    bool apostrophe_is_operator = false;
    // The current token is a number whose exponent has no sign (1.5E3): invalid, and the
    // error that refuses it says how a number is written.
    bool unsigned_exponent = false;
    // Called after every token read, for a caller that keeps the text of what it parses.
    std::function<void()> token_tap;
};
extern scanner_state_type Scanner;

void InitScanner();
void ArgfailDefault();
void SetRelationalMode(bool on);
void SetWildcardMode(bool on);
void SetFilenameMode(bool on);
void SetApostropheOperator(bool on);
void SaveScannerModes(scanner_modes_type& modes);
void RestoreScannerModes(const scanner_modes_type& modes);
void SkipBlanks(int& failure);
void NextToken();
// Reads a text with the scanner as an input of its own: read runs with the text pushed as a
// scanned source that ends in " ;", no token pending and a blank as the current character.
// Afterwards the token, the scanner's characters and the source stack are as they were.
void ScanTextAsInput(std::string_view text, const std::function<void()>& read);
bool TokenIn(TokenKindSet kinds);
// Reads the next token unless one is still pending (not yet consumed) in tokenBuffer.
void EnsureToken();
// After EnsureToken: true when the pending token ends the line or the command, or the read
// failed, so that nothing more of the command stands on this line.
bool AtLineOrCommandEnd();
void TokenToFilename(filename& name, const Key8& default_extension);
void ReportBadArgument();
void AppendTokenText(text_cursor& text, std::uint8_t previous_kind);

// The token as typed, without the current character.
std::string_view TokenTextAsTyped();
// A number typed with an exponent but without its sign (1.5E3, or 1E3, which reads as a
// name) written as a number is: "1.5E+3", "1.0E+3". Empty when the text is no such number.
std::string SignedExponentText(std::string_view text);
// When the current token is a number whose exponent has no sign, fails the command with
// EXPSIGN and the number as it is written; true then.
bool RefuseUnsignedExponent();
// Off, every character is read through NextChar, the way the in-place reads are checked.
void SetInPlaceCharReadsForTest(bool on);

}  // namespace quorin
