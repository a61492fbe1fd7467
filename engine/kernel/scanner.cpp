// The scanner: turns the characters delivered by the input sources into the engine's one
// current token. Owns the token record, the character classes and the scanner modes; the
// reading of characters and the special characters belong to the input sources.
#include "kernel/scanner.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/input_sources.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/output.h"
#include "kernel/session.h"
#include "kernel/word_tables.h"

namespace quorin {

token_type tokenBuffer;
scanner_state_type Scanner;

namespace {

constexpr double LargestReal = 1.0e38;
constexpr int IntegerLimit = 32767;
constexpr int CalendarKind = 8;

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

std::uint8_t ClassOf(char c) {
    return Scanner.modes.classes[Byte(c)];
}

bool IsDelimiter(char c) {
    return Scanner.modes.delimiters.test(Byte(c));
}

bool IsWordChar(char c) {
    return Scanner.modes.word_chars.test(Byte(c));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsMacroMark(char c) {
    return c == '#' || c == '^' || c == '|';
}

// Reads the next character as NextChar does. The common case (a plain character inside the
// current chunk of a text, nothing captured, room in the token text) is taken in place here,
// since a number or a name costs one character at a time; everything else goes through
// NextChar, which also acts on the special characters and the ends of lines and chunks.
bool InPlaceCharReads = true;

// Whether the bytes after the cursor may be taken in place: none of them is acted on as it
// is read (what is special is checked byte by byte), nothing is captured, and the source
// keeps its text after the read.
inline bool InPlaceReadable() {
    const text_cursor& cursor = InputState.cursor;
    return InPlaceCharReads && !InputState.capture && InputState.kind != SourceFreedAsRead &&
           cursor.chunk != nullptr && cursor.index >= 0 && cursor.index < TextChunkSize;
}

inline bool PlainByte(char c) {
    return c != 0 && !Scanner.special.test(Byte(c));
}

// Takes the next count bytes of the current chunk as count reads of one character would:
// the last becomes current, each is added to the token text and counts a column. The caller
// has checked that they are plain bytes inside the chunk and that the token text has room.
inline void TakeInPlace(int count) {
    text_cursor& cursor = InputState.cursor;
    const char* bytes = cursor.chunk->text + cursor.index;
    std::copy_n(bytes, count, Scanner.token_text + Scanner.token_length);
    Scanner.token_length += count;
    cursor.index += count;
    Scanner.previous = count >= 2 ? bytes[count - 2] : Scanner.current;
    Scanner.current = bytes[count - 1];
    if (InputState.kind == SourceConsole || InputState.kind == SourceObey) {
        if (InputState.column_held) {
            InputState.column_held = false;
            InputState.column += count - 1;
        } else {
            InputState.column += count;
        }
    }
}

// Whether the 0 that ends the current line or text may be read in place as well: it pops
// only a pushed-back or expanded text, so elsewhere NextChar does nothing more with it than
// make it current.
inline bool LineEndReadInPlace() {
    return InputState.kind != SourcePushedBack && InputState.kind != SourceMacro;
}

// TakeInPlace for bytes whose last is the 0 that ends the line. A console or OBEY line
// keeps its cursor on that 0, however often it is read, as NextChar does.
inline void TakeLineEndInPlace(int count) {
    TakeInPlace(count);
    if (InputState.kind == SourceConsole || InputState.kind == SourceObey)
        --InputState.cursor.index;
}

[[gnu::always_inline]] inline void Advance() {
    if (InPlaceReadable() && Scanner.token_length < TokenTextSize &&
        PlainByte(InputState.cursor.chunk->text[InputState.cursor.index])) {
        TakeInPlace(1);
        return;
    }
    NextChar();
}

// Errors of the scanner are silent while the rest of a failed command is skipped.
void ScanError(std::string_view key) {
    if (!Scanner.skip_mode) ReportCommandError(key);
}

// Makes a blank the current character in place of the consumed one without reading ahead,
// so that nothing after it (a new line, a macro reference) is read yet.
void StandInBlank() {
    Scanner.previous = Scanner.current;
    Scanner.current = ' ';
    if (Scanner.token_length < TokenTextSize) {
        Scanner.token_text[Scanner.token_length++] = ' ';
    }
    if (InputState.kind == SourceConsole || InputState.kind == SourceObey) {
        ++InputState.column;
        InputState.column_held = true;
    }
}

void RestartTokenText() {
    Scanner.token_text[0] = Scanner.current;
    Scanner.token_length = 1;
}

// After a "!" at the end of the line the statement goes on with the next line.
bool ContinuationPending() {
    return Scanner.current == 0 && tokenBuffer.punctuation == '!';
}

void FetchContinuationLine() {
    int failure = 0;
    bool more = false;
    NextInputLine(false, failure, more);
}

// Digits read as one number part of a date or an exponent; nothing once the command failed.
int ReadExponentDigits() {
    if (CommandStatus != 1) return 0;
    int value = 0;
    while (IsDigit(Scanner.current)) {
        value = std::min(value * 10 + (Scanner.current - '0'), 99999);
        Advance();
    }
    return value;
}

std::int16_t Field16(int value) {
    return static_cast<std::int16_t>(std::clamp(value, -IntegerLimit, IntegerLimit));
}

void CheckMassive() {
    if (tokenBuffer.real > LargestReal) {
        ScanError("MASSIVE");
        tokenBuffer.real = LargestReal;
    }
}

void ConsumeNonDelimiters() {
    while (!IsDelimiter(Scanner.current))
        Advance();
}

// The digits after the point and the exponent, which needs its sign. The value is the
// nearest double to the whole number as typed, digits before the point included.
void ReadFraction(DecimalReader& number) {
    tokenBuffer.kind = TokReal;
    if (Scanner.current == '.') Advance();
    while (IsDigit(Scanner.current)) {
        number.FractionDigit(Scanner.current);
        Advance();
    }
    if (Scanner.current == 'E' || Scanner.current == 'e') {
        Advance();
        char sign = Scanner.current;
        if (sign != '+' && sign != '-') {
            tokenBuffer.real = number.Value();
            tokenBuffer.kind = TokInvalid;
            Scanner.unsigned_exponent = IsDigit(sign);
            return;
        }
        Advance();
        int n = ReadExponentDigits();
        number.Scale(sign == '-' ? -n : n);
    }
    tokenBuffer.real = number.Value();
    CheckMassive();
}

int DateYear() {
    int year = tokenBuffer.kind == TokInteger ? tokenBuffer.integer : 0;
    return year > 1900 ? year - 1900 : year;
}

// A part after ":" of a date; a minus sign there is no date.
int ReadDatePart() {
    Advance();
    if (Scanner.current == '-') ScanError("BADINPUT");
    return ReadExponentDigits();
}

void ReadCalendarDate() {
    period_date_type date;
    date.year = Field16(DateYear());
    date.month = Field16(ReadDatePart());
    if (Scanner.current == ':') date.day = Field16(ReadDatePart());
    date.kind = CalendarKind;
    tokenBuffer.date = date;
    tokenBuffer.kind = TokDate;
}

void ReadPeriodDate(std::uint8_t kind, bool letter_form) {
    period_date_type date;
    int year = DateYear();
    date.year = Field16(year);
    date.kind = kind;
    int period = 0;
    if (letter_form) {
        Advance();
        period = ReadExponentDigits();
        if (period == 0) {
            tokenBuffer.kind = TokWord;
            return;
        }
    } else {
        period = ReadDatePart();
        if (Scanner.current == ':') {
            date.day = Field16(ReadDatePart());
            date.kind = CalendarKind;
        }
        if (date.kind == CalendarKind) {
            date.month = Field16(period);
            period = 0;
        }
    }
    date.period = Field16(period);
    date.notation_year = period > 0 ? Field16(year) : 0;
    tokenBuffer.date = date;
    tokenBuffer.kind = TokDate;
}

char FrequencyLetter(int kind) {
    static constexpr char Defaults[] = "ASQBMTLWDP";
    char c = TableWord(WordTables.frequency_words, static_cast<std::size_t>(kind))[0];
    return c == ' ' || c == 0 ? Defaults[kind] : c;
}

// TakeInPlace for a run of bytes found by a reader: a short run whose chunk and token text
// both have room for a whole short copy is copied at that fixed size, which costs less than a
// copy of a length known only now; the bytes past the run are no part of the token text.
constexpr int ShortRunCopy = 16;

inline void TakeRunInPlace(int count) {
    const text_cursor& cursor = InputState.cursor;
    if (count > ShortRunCopy || cursor.index > TextChunkSize - ShortRunCopy ||
        Scanner.token_length > TokenTextSize - ShortRunCopy) {
        TakeInPlace(count);
        return;
    }
    const char* bytes = cursor.chunk->text + cursor.index;
    std::memcpy(Scanner.token_text + Scanner.token_length, bytes, ShortRunCopy);
    Scanner.token_length += count;
    InputState.cursor.index += count;
    Scanner.previous = count >= 2 ? bytes[count - 2] : Scanner.current;
    Scanner.current = bytes[count - 1];
    if (InputState.kind == SourceConsole || InputState.kind == SourceObey) {
        InputState.column += InputState.column_held ? count - 1 : count;
        InputState.column_held = false;
    }
}

// Upper-cased word characters into a 16-character name; 16 or more is LONGNAME (15 kept).
// The word characters after the current one that Advance would take in place are found in
// one pass over the chunk and taken at once: no word character is special, so each of them
// is a plain byte.
int ReadNamePart(Name16& name) {
    assert((Scanner.modes.word_chars & Scanner.special).none());
    name = BlankName16;
    int n = 0;
    while (IsWordChar(Scanner.current)) {
        if (n < 15) name[n] = UpperCase(Scanner.current);
        ++n;
        if (InPlaceReadable()) {
            const text_cursor& cursor = InputState.cursor;
            const int limit =
                std::min(TextChunkSize - cursor.index, TokenTextSize - Scanner.token_length);
            const char* bytes = cursor.chunk->text + cursor.index;
            int run = 0;
            while (run < limit && IsWordChar(bytes[run]))
                ++run;
            const int kept = std::clamp(15 - n, 0, run);
            for (int i = 0; i < kept; ++i)
                name[n + i] = UpperCase(bytes[i]);
            n += run;
            if (run > 0) TakeRunInPlace(run);
        }
        Advance();
    }
    if (n >= 16) {
        ScanError("LONGNAME");
        name[15] = ' ';
    }
    return n;
}

bool ClassifyNamePart(const Name16& part, int length, int& value) {
    if (length < 1 || length > 2) return false;
    value = 0;
    for (int i = 0; i < length; ++i) {
        if (!IsDigit(part[i])) return false;
        value = value * 10 + (part[i] - '0');
    }
    return true;
}

// The ".version" after a word or a name part.
void ReadVersionPart() {
    Advance();
    Name16 part;
    int length = ReadNamePart(part);
    int value = 0;
    if (ClassifyNamePart(part, length, value)) {
        tokenBuffer.kind = TokNameNumber;
        tokenBuffer.integer = value;
    } else if (IsBlankName(tokenBuffer.version)) {
        tokenBuffer.kind = TokQualified;
        tokenBuffer.version = part;
    } else {
        tokenBuffer.kind = TokInvalid;
    }
    if (Scanner.current == ':' || Scanner.current == '.') {
        tokenBuffer.kind = TokInvalid;
        ConsumeNonDelimiters();
    }
}

void ReadWord() {
    tokenBuffer.kind = TokWord;
    tokenBuffer.bank = MakeName16("");
    tokenBuffer.version = MakeName16("");
    int n = ReadNamePart(tokenBuffer.word);
    Scanner.word_length = std::min(n, 15);
    if (Scanner.current == ':') {
        Advance();
        tokenBuffer.kind = TokQualified;
        tokenBuffer.bank = tokenBuffer.word;
        n = ReadNamePart(tokenBuffer.word);
        Scanner.word_length = std::min(n, 15);
        if (Scanner.current == ':') {
            tokenBuffer.kind = TokInvalid;
            ConsumeNonDelimiters();
            return;
        }
    }
    if (Scanner.current == '.') ReadVersionPart();
}

// A number that turned out to be a word: its characters as typed become the word.
void NumberToWord() {
    tokenBuffer.kind = TokWord;
    while (IsWordChar(Scanner.current))
        Advance();
    std::string_view typed = TokenTextAsTyped();
    tokenBuffer.word = MakeName16("");
    tokenBuffer.bank = MakeName16("");
    tokenBuffer.version = MakeName16("");
    for (std::size_t i = 0; i < typed.size() && i < 15; ++i) {
        tokenBuffer.word[i] = UpperCase(typed[i]);
    }
    if (typed.size() > 15) ScanError("LONGNAME");
    Scanner.word_length = static_cast<int>(std::min<std::size_t>(typed.size(), 15));
    if (Scanner.current == '.') ReadVersionPart();
}

// The parts of a plain number: its digits as one integer, those before the point alone, and
// how many stood after the point.
struct plain_number {
    std::uint64_t digits = 0;
    std::uint64_t whole = 0;
    bool fraction = false;
    int fraction_digits = 0;
};

constexpr int SpanRanOut = -1;
constexpr int ShortTokenCopy = 16;

// Reads the bytes after the current character (a digit) as a plain number: digits, perhaps a
// point and more digits, and a delimiter after them, with few enough digits for the short
// decimal conversion. Answers how many bytes it takes (the delimiter included), 0 when the
// number is not plain, or SpanRanOut when the bytes ended before the number did. Taken into
// both of its callers, so that the number's parts stay in registers and no call is made.
[[gnu::always_inline]] inline int ScanNumberSpan(const char* bytes, int count,
                                                 plain_number& number) {
    // The digits are valued as they are found, in one pass. A number that is taken has at
    // most ShortDigits significant digits, so neither it nor any of its prefixes overflows;
    // one with more may wrap, but it is refused below and its value is never used.
    const char first = Scanner.current;
    std::uint64_t digits = static_cast<std::uint64_t>(first - '0');
    int i = 0;
    for (; i < count; ++i) {
        const unsigned d = static_cast<unsigned char>(bytes[i]) - unsigned{'0'};
        if (d > 9) break;
        digits = digits * 10 + d;
    }
    const int whole_end = i;
    number.whole = digits;
    int fraction_end = i;
    if (i < count && bytes[i] == '.') {
        number.fraction = true;
        for (++i; i < count; ++i) {
            const unsigned d = static_cast<unsigned char>(bytes[i]) - unsigned{'0'};
            if (d > 9) break;
            digits = digits * 10 + d;
        }
        fraction_end = i;
        number.fraction_digits = fraction_end - whole_end - 1;
    }
    if (i >= count) return SpanRanOut;
    const char next = bytes[i];
    if (next == '.' || next == ':' || next == 'E' || next == 'e' || !PlainByte(next) ||
        !IsDelimiter(next)) {
        return 0;
    }
    if (number.fraction_digits > DecimalReader::ShortFractionDigits) return 0;
    // Leading zeros are no significant digits; they are counted only when they matter.
    const int typed_digits = 1 + whole_end + number.fraction_digits;
    if (typed_digits > DecimalReader::ShortDigits) {
        int zeros = 0;
        if (first == '0') {
            zeros = 1;
            for (int j = 0; j < fraction_end && (bytes[j] == '0' || bytes[j] == '.'); ++j)
                zeros += bytes[j] == '0' ? 1 : 0;
        }
        if (typed_digits - zeros > DecimalReader::ShortDigits) return 0;
    }
    number.digits = digits;
    return i + 1;
}

// A plain number read straight from the source's text, across one chunk edge at most.
// Anything else (an exponent, a date, a letter, a special byte, long digit strings, the end
// of the text) is left untouched for ReadNumber: false is returned. The token is the one
// ReadNumber would give, to the bit, column and token text.
// in_place says that the blank before the number was just taken in place, which the same
// conditions allowed: they are not looked at again.
bool ScanPlainNumber(bool in_place) {
    text_cursor& cursor = InputState.cursor;
    if (!in_place &&
        (!InPlaceCharReads || InputState.capture || InputState.kind == SourceFreedAsRead ||
         cursor.chunk == nullptr || cursor.index < 0 || cursor.index > TextChunkSize)) {
        return false;
    }
    const int rest = TextChunkSize - cursor.index;
    const int room = TokenTextSize - Scanner.token_length;
    const char* bytes = cursor.chunk->text + cursor.index;
    plain_number number;
    int readable = std::min(rest, room);
    int taken = ScanNumberSpan(bytes, readable, number);
    // A number that runs on into the next chunk is read from both chunks' bytes joined.
    char joined[TokenTextSize];
    if (taken == SpanRanOut && rest < room && cursor.chunk->next != nullptr) {
        const int more = std::min(room - rest, TextChunkSize);
        std::copy_n(bytes, rest, joined);
        std::copy_n(cursor.chunk->next->text, more, joined + rest);
        bytes = joined;
        readable = rest + more;
        number = plain_number{};
        taken = ScanNumberSpan(joined, readable, number);
    }
    if (taken <= 0) return false;

    // Most numbers are short: a fixed-size copy, with the readable bytes and the room of the
    // token text checked, costs less than a copy of just their length. The bytes past the
    // token's length are no part of its text.
    char* to = Scanner.token_text + Scanner.token_length;
    if (taken <= ShortTokenCopy && readable >= ShortTokenCopy) {
        std::memcpy(to, bytes, ShortTokenCopy);
    } else {
        std::copy_n(bytes, taken, to);
    }
    Scanner.token_length += taken;
    Scanner.previous = taken >= 2 ? bytes[taken - 2] : Scanner.current;
    Scanner.current = bytes[taken - 1];
    if (taken <= rest) {
        cursor.index += taken;
    } else {
        cursor.chunk = cursor.chunk->next;
        cursor.index = taken - rest;
    }
    if (InputState.kind == SourceConsole || InputState.kind == SourceObey) {
        InputState.column += InputState.column_held ? taken - 1 : taken;
        InputState.column_held = false;
    }

    const double whole = DecimalReader::ShortValue(number.whole, 0);
    if (whole > IntegerLimit) {
        tokenBuffer.kind = TokReal;
        tokenBuffer.integer = 0;
    } else {
        tokenBuffer.kind = TokInteger;
        tokenBuffer.integer = static_cast<std::int32_t>(number.whole);
    }
    if (number.fraction) {
        tokenBuffer.kind = TokReal;
        tokenBuffer.real = DecimalReader::ShortValue(number.digits, number.fraction_digits);
    } else {
        tokenBuffer.real = whole;
    }
    return true;
}

// The general road for a number; out of line, so that the scanner's common path keeps a
// small frame.
[[gnu::noinline]] void ReadNumber() {
    DecimalReader number;
    while (IsDigit(Scanner.current)) {
        number.IntegerDigit(Scanner.current);
        Advance();
    }
    const double value = number.Value();
    tokenBuffer.real = value;
    if (value > IntegerLimit) {
        tokenBuffer.kind = TokReal;
        tokenBuffer.integer = 0;
    } else {
        tokenBuffer.kind = TokInteger;
        tokenBuffer.integer = static_cast<std::int32_t>(value);
    }

    if (Scanner.current == '.') {
        ReadFraction(number);
    } else if (Scanner.current == ':') {
        if (Dates.calendar.NOTATION) {
            ReadCalendarDate();
        } else {
            ReadPeriodDate(Settings.session.frequency_kind, false);
        }
    } else if (tokenBuffer.kind == TokInteger && Scanner.letters.test(Byte(Scanner.current))) {
        char letter = UpperCase(Scanner.current);
        bool matched = false;
        for (int kind = 0; kind < 10 && !matched; ++kind) {
            if (letter == FrequencyLetter(kind)) {
                ReadPeriodDate(static_cast<std::uint8_t>(kind), true);
                matched = true;
            }
        }
        if (!matched) tokenBuffer.kind = TokWord;
    }
    CheckMassive();

    if (tokenBuffer.kind == TokInvalid) {
        ConsumeNonDelimiters();
        return;
    }
    if (tokenBuffer.kind == TokWord || !IsDelimiter(Scanner.current)) NumberToWord();
    if (!IsDelimiter(Scanner.current)) {
        tokenBuffer.kind = TokInvalid;
        ConsumeNonDelimiters();
    }
}

// A number typed from its point on, such as ".5".
[[gnu::noinline]] void ReadPointNumber() {
    tokenBuffer.real = 0.0;
    tokenBuffer.integer = 0;
    DecimalReader number;
    ReadFraction(number);
    if (tokenBuffer.kind == TokInvalid) {
        ConsumeNonDelimiters();
    } else if (!IsDelimiter(Scanner.current)) {
        NumberToWord();
        if (!IsDelimiter(Scanner.current)) {
            tokenBuffer.kind = TokInvalid;
            ConsumeNonDelimiters();
        }
    }
}

void ReadFilenameToken() {
    std::string text;
    while (IsWordChar(Scanner.current) && text.size() < 16) {
        text.push_back(Scanner.current);
        Advance();
    }
    if (text.size() <= 15 && ClassOf(Scanner.current) != ClassFilename) {
        tokenBuffer.kind = TokWord;
        tokenBuffer.word = MakeName16("");
        tokenBuffer.bank = MakeName16("");
        tokenBuffer.version = MakeName16("");
        for (std::size_t i = 0; i < text.size(); ++i) {
            tokenBuffer.word[i] = UpperCase(text[i]);
        }
        Scanner.word_length = static_cast<int>(text.size());
        return;
    }
    while (ClassOf(Scanner.current) == ClassFilename) {
        text.push_back(Scanner.current);
        Advance();
    }
    tokenBuffer.kind = TokFilename;
    tokenBuffer.quoted = StringToText(text);
}

// The bytes 253 and 254 mean jump and line marks in a procedure text: a captured quote
// keeps them literal.
void CaptureLiteralMark() {
    unsigned char b = Byte(Scanner.current);
    if (InputState.capture && (b == 253 || b == 254) && InputState.capture_cursor.chunk) {
        PutTextChar(InputState.capture_cursor, '~');
    }
}

void ReadQuoted() {
    const char quote = Scanner.current;
    tokenBuffer.kind = TokQuoted;
    tokenBuffer.punctuation = quote;
    text_cursor cursor;
    NextStringChunk(cursor);
    tokenBuffer.quoted = cursor.chunk;
    Advance();
    bool closed = false;
    for (;;) {
        char c = Scanner.current;
        if (c == quote) {
            closed = true;
            break;
        }
        if (InputIsConsole() && BreakFlag.load() != 0) break;
        if (c == 0) {
            bool continued = tokenBuffer.punctuation == '!' || InputState.kind == SourceProcedure;
            bool more = false;
            if (continued) {
                int failure = 0;
                InputState.reading_quote = true;
                std::uint8_t kind = InputState.kind;
                const state_type* top = InputState.top;
                NextInputLine(false, failure, more);
                InputState.reading_quote = false;
                // A source that ended (an OBEY file popped) does not continue the quote.
                if (InputState.kind != kind || InputState.top != top) more = false;
                tokenBuffer.punctuation = quote;
            }
            if (!more) {
                ScanError("NOQUOTE");
                break;
            }
            while (Scanner.current == ' ')
                Advance();
            continue;
        }
        if (c == '~' && !IsLeadByte(Byte(Scanner.previous))) {
            // The next character is taken as it stands, straight from the source.
            NextLiteralChar();
            char literal = Scanner.current;
            if (literal == 0) {
                ScanError("NOLITERA");
                break;
            }
            if (literal == '\\') PutTextChar(cursor, '~');
            PutTextChar(cursor, literal);
            Advance();
            continue;
        }
        CaptureLiteralMark();
        PutTextChar(cursor, c);
        Advance();
    }
    PutTextChar(cursor, 0);
    tokenBuffer.kind = TokQuoted;  // reading a further line clears the kind
    if (closed) {
        tokenBuffer.punctuation = quote;
        Advance();
    }
}

void ReadPunctuation() {
    const char c = Scanner.current;
    tokenBuffer.kind = TokPunct;
    tokenBuffer.punctuation = c;
    if (c == '>') {
        if (InputState.capture) {
            Advance();
        } else {
            StandInBlank();
        }
        return;
    }
    Advance();
    if (ContinuationPending()) {
        FetchContinuationLine();
        Scanner.token_text[0] = c;
        Scanner.token_text[1] = Scanner.current;
        Scanner.token_length = 2;
    }
    tokenBuffer.punctuation = c;
    switch (c) {
        case '(':
            tokenBuffer.kind = TokLParen;
            break;
        case ')':
            tokenBuffer.kind = TokRParen;
            break;
        case '*':
            tokenBuffer.kind = TokStar;
            if (Scanner.current == '*') {
                Advance();
                tokenBuffer.kind = TokPower;
            }
            break;
        case '+':
            tokenBuffer.kind = TokPlus;
            break;
        case ',':
            tokenBuffer.kind = TokComma;
            if (Scanner.current == ',') ScanError("SURPRISE");
            break;
        case '-':
            tokenBuffer.kind = TokMinus;
            break;
        case '/':
            tokenBuffer.kind = TokSlash;
            break;
        case '=':
            tokenBuffer.kind = TokEquals;
            break;
        case '?':
            tokenBuffer.kind = TokQuestion;
            if (Scanner.current == '?') {
                Advance();
                tokenBuffer.kind = TokDoubleQuestion;
            }
            break;
        case '[':
            tokenBuffer.kind = TokLBracket;
            break;
        case ']':
            tokenBuffer.kind = TokRBracket;
            break;
        default:
            break;
    }
}

void ReadRelational() {
    const char c = Scanner.current;
    tokenBuffer.punctuation = c;
    Advance();
    for (;;) {
        while (Scanner.current == ' ')
            Advance();
        if (!ContinuationPending()) break;
        FetchContinuationLine();
        tokenBuffer.punctuation = c;
        if (Scanner.current == 0) break;
    }
    tokenBuffer.punctuation = c;
    const char next = Scanner.current;
    switch (c) {
        case '<':
            tokenBuffer.kind = TokLess;
            if (next == '=') tokenBuffer.kind = TokLessEq;
            if (next == '>') tokenBuffer.kind = TokNotEqual;
            break;
        case '>':
            tokenBuffer.kind = TokGreater;
            if (next == '=') tokenBuffer.kind = TokGreaterEq;
            break;
        default:
            tokenBuffer.kind = TokEquals;
            if (next == '=') tokenBuffer.kind = TokEqualEqual;
            break;
    }
    if (tokenBuffer.kind != TokLess && tokenBuffer.kind != TokGreater &&
        tokenBuffer.kind != TokEquals) {
        Advance();
    }
}

// Unexpanded macro text: the token runs on to the next blank or delimiter; a "(" right
// after a mark opens a group that runs to its balancing ")", blanks included.
void ExtendMacroText() {
    tokenBuffer.kind = TokMacroText;
    for (;;) {
        if (IsMacroMark(Scanner.current)) {
            Advance();
            if (Scanner.current != '(') continue;
            int depth = 0;
            do {
                if (Scanner.current == '(') ++depth;
                if (Scanner.current == ')') --depth;
                Advance();
            } while (depth > 0 && Scanner.current != 0);
            if (depth > 0) {
                ScanError("NOASSIGN");
                return;
            }
            continue;
        }
        if (Scanner.current == ' ' || IsDelimiter(Scanner.current)) break;
        Advance();
    }
    // The word carries the text as typed, so that no reader sees an earlier token's word.
    std::string_view typed = TokenTextAsTyped();
    tokenBuffer.word = MakeName16(typed.substr(0, std::min<std::size_t>(typed.size(), 15)));
    tokenBuffer.bank = BlankName16;
    tokenBuffer.version = BlankName16;
}

bool MacroTextKept() {
    return InputState.capture || InputState.macro_off;
}

void SetClass(char c, std::uint8_t cls) {
    Scanner.modes.classes[Byte(c)] = cls;
}

bool WildcardOn() {
    return Scanner.modes.word_chars.test('*');
}

// Appends the bytes of a text without its terminator.
void PutText(text_cursor& cursor, std::string_view bytes) {
    for (char c : bytes)
        PutTextChar(cursor, c);
}

// Ends the text after what was written, without moving past it.
void TerminateText(text_cursor& cursor) {
    PutTextChar(cursor, 0);
    --cursor.index;
}

bool JoinsWithBlank(int kind) {
    switch (kind) {
        case TokInteger:
        case TokReal:
        case 5:
        case TokWord:
        case TokQualified:
        case TokNameNumber:
        case TokFilename:
        case TokLParen:
        case 39:
        case 40:
        case 41:
        case TokDoubleQuestion:
        case 56:
            return true;
        default:
            return false;
    }
}

// A quoted text written back so that scanning it again gives the same text.
void PutQuotedText(text_cursor& cursor, char quote, text_type text) {
    PutTextChar(cursor, quote);
    text_cursor reader{text, 0};
    char previous = 0;
    while (reader.chunk != nullptr) {
        if (reader.index >= TextChunkSize) {
            if (reader.chunk->next == nullptr) break;
            reader.chunk = reader.chunk->next;
            reader.index = 0;
        }
        char c = reader.chunk->text[reader.index++];
        if (c == 0) break;
        unsigned char b = Byte(c);
        bool special = c == quote || c == '~' || c == '!' || IsMacroMark(c) || b == 253 || b == 254;
        if (special && !IsLeadByte(Byte(previous))) PutTextChar(cursor, '~');
        PutTextChar(cursor, c);
        previous = c;
    }
    PutTextChar(cursor, quote);
}

}  // namespace

void InitScanner() {
    ArgfailDefault();
    const char_tables_type& t = CharTables;
    Scanner = scanner_state_type{};
    Scanner.letters = t.name_start;
    Scanner.digits = t.digits;
    Scanner.quotes = t.quotes;
    Scanner.punctuation = t.punctuation;
    for (int c : {0, int{'!'}, int{'#'}, int{'^'}, int{'|'}, 253, 254})
        Scanner.special.set(static_cast<std::size_t>(c));

    scanner_modes_type& m = Scanner.modes;
    m.classes.fill(ClassInvalid);
    for (unsigned c = 0; c < 256; ++c) {
        if (t.digits.test(c)) m.classes[c] = ClassNumber;
        if (t.name_start.test(c)) m.classes[c] = ClassWord;
        if (t.quotes.test(c)) m.classes[c] = ClassQuote;
        if (t.punctuation.test(c)) m.classes[c] = ClassPunct;
    }
    SetClass('.', ClassReal);
    SetClass('\\', ClassFilename);
    SetClass(0, ClassEndLine);
    SetClass(';', ClassEndCommand);
    for (char c : {'#', '^', '|'})
        SetClass(c, ClassMacro);

    m.delimiters = t.quotes | t.punctuation;
    for (int c : {0, int{' '}, int{'!'}, int{';'}, 252})
        m.delimiters.set(static_cast<std::size_t>(c));
    m.word_chars = t.name_start | t.digits;

    Scanner.argfail = true;
    Scanner.current = 0;
    tokenBuffer = token_type{};
    tokenBuffer.kind = TokEndLine;
    InitInputSources();
}

void ArgfailDefault() {
    Scanner.argfail = DefaultArgfail;
}

void SetRelationalMode(bool on) {
    SetClass('<', on ? ClassLess : ClassPunct);
    SetClass('>', on ? ClassGreater : ClassPunct);
    SetClass('=', on ? ClassEquals : ClassPunct);
}

void SetWildcardMode(bool on) {
    for (char c : {'*', '?'}) {
        Scanner.modes.word_chars.set(Byte(c), on);
        Scanner.modes.delimiters.set(Byte(c), !on);
        SetClass(c, on ? ClassWord : ClassPunct);
    }
}

void SetFilenameMode(bool on) {
    scanner_modes_type& m = Scanner.modes;
    for (unsigned c = 0; c < 256; ++c) {
        if (Scanner.letters.test(c)) m.classes[c] = on ? ClassFilename : ClassWord;
        if (Scanner.digits.test(c)) m.classes[c] = on ? ClassFilename : ClassNumber;
    }
    SetClass('.', on ? ClassFilename : ClassReal);
    for (char c : {'-', '/', '(', ')'})
        SetClass(c, on ? ClassFilename : ClassPunct);
    SetClass(':', on ? ClassFilename : ClassInvalid);
    if (WildcardOn()) {
        SetClass('*', on ? ClassFilename : ClassWord);
        SetClass('?', on ? ClassFilename : ClassWord);
    }
}

void SetApostropheOperator(bool on) {
    Scanner.apostrophe_is_operator = on;
    SetClass('\'', on ? ClassPunct : ClassQuote);
}

void SaveScannerModes(scanner_modes_type& modes) {
    modes = Scanner.modes;
}

void RestoreScannerModes(const scanner_modes_type& modes) {
    Scanner.modes = modes;
}

namespace {

// Blanks up to the next character, taken in place as far as the chunk allows.
[[gnu::noinline]] void SkipBlankRunLong() {
    while (Scanner.current == ' ') {
        if (InPlaceReadable()) {
            const char* text = InputState.cursor.chunk->text;
            const int from = InputState.cursor.index;
            const int limit =
                std::min(TextChunkSize, from + (TokenTextSize - Scanner.token_length));
            int i = from;
            while (i < limit && text[i] == ' ')
                ++i;
            // Blanks that end the line are taken with the 0 after them.
            if (i < limit && text[i] == 0 && LineEndReadInPlace()) {
                TakeLineEndInPlace(i + 1 - from);
                return;
            }
            // The byte after the blanks becomes current as well when it is a plain one.
            if (i < limit && PlainByte(text[i])) ++i;
            if (i > from) {
                TakeInPlace(i - from);
                continue;
            }
        }
        NextChar();
    }
}

// Most tokens follow one blank: that case is taken here and the rest by SkipBlankRunLong.
inline void SkipBlankRun() {
    if (Scanner.current != ' ') return;
    if (InPlaceReadable() && Scanner.token_length < TokenTextSize) {
        const char next = InputState.cursor.chunk->text[InputState.cursor.index];
        if (next != ' ' && PlainByte(next)) {
            TakeInPlace(1);
            return;
        }
    }
    SkipBlankRunLong();
}

}  // namespace

void SkipBlanks(int& failure) {
    failure = 0;
    Scanner.token_length = 0;
    SkipBlankRun();
    while (Scanner.current == 0) {
        bool more = false;
        const state_type* source = InputState.top;
        NextInputLine(true, failure, more);
        if (failure != 0 || !more) return;
        SkipBlankRun();
        // A console line is not skipped over; a source that ended hands over to the one below.
        if (InputIsConsole() && InputState.top == source) return;
    }
}

namespace {

// How the blanks before a token were passed.
enum class gap_taken : std::uint8_t {
    Left,     // not here: SkipBlanks takes them
    None,     // no blank stood before the token
    InPlace,  // one blank, taken in place inside the chunk
};

// SkipBlanks where nothing or one blank stands before the token inside the chunk, as most
// tokens of a line are typed.
inline gap_taken SkipShortGap() {
    const char c = Scanner.current;
    if (c != ' ') {
        if (c == 0) return gap_taken::Left;
        Scanner.token_length = 0;
        return gap_taken::None;
    }
    if (!InPlaceReadable()) return gap_taken::Left;
    const char next = InputState.cursor.chunk->text[InputState.cursor.index];
    if (next == ' ' || !PlainByte(next)) return gap_taken::Left;
    Scanner.token_length = 0;
    TakeInPlace(1);
    return gap_taken::InPlace;
}

void ScanToken() {
    int failure = 0;
    Scanner.blank_before = Scanner.current == ' ' || Scanner.current == 0;
    const gap_taken gap = SkipShortGap();
    if (gap == gap_taken::Left) SkipBlanks(failure);
    if (failure != 0) {
        tokenBuffer.kind = TokReadFailed;
        tokenBuffer.integer = failure;
        return;
    }
    ++Scanner.token_count;
    tokenBuffer.punctuation = ' ';
    Scanner.unsigned_exponent = false;
    RestartTokenText();
    const char c = Scanner.current;
    const std::uint8_t cls = ClassOf(c);
    tokenBuffer.kind = cls;
    switch (cls) {
        case ClassNumber:
            if (!ScanPlainNumber(gap == gap_taken::InPlace)) ReadNumber();
            break;
        case ClassReal:
            ReadPointNumber();
            break;
        case ClassWord:
            ReadWord();
            break;
        case ClassFilename:
            ReadFilenameToken();
            break;
        case ClassQuote:
            ReadQuoted();
            break;
        case ClassPunct:
            ReadPunctuation();
            break;
        case ClassLess:
        case ClassGreater:
        case ClassEquals:
            ReadRelational();
            break;
        case ClassEndLine:
            tokenBuffer.kind = TokEndLine;
            if (InputIsConsole()) InputState.line_ended = true;
            return;
        case ClassEndCommand:
            tokenBuffer.kind = TokEndCommand;
            if (InputState.capture) {
                Advance();
            } else {
                StandInBlank();
            }
            return;
        case ClassMacro:
            // "#" is unexpanded here only until macro references are expanded as read.
            if (MacroTextKept() || c == '#') {
                ExtendMacroText();
                return;
            }
            tokenBuffer.kind = TokInvalid;
            Advance();
            ScanError("SURPRISE");
            return;
        default:
            tokenBuffer.kind = TokInvalid;
            Advance();
            ScanError("SURPRISE");
            return;
    }
    if (MacroTextKept() && CommandStatus == 1 && IsMacroMark(Scanner.current)) {
        ExtendMacroText();
    }
}

}  // namespace

void NextToken() {
    ScanToken();
    if (Scanner.token_tap) Scanner.token_tap();
}

bool TokenIn(TokenKindSet kinds) {
    if (tokenBuffer.kind == TokNone) NextToken();
    return KindIn(kinds, tokenBuffer.kind);
}

void EnsureToken() {
    if (tokenBuffer.kind == TokNone) NextToken();
}

bool AtLineOrCommandEnd() {
    EnsureToken();
    return tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokEndCommand ||
           tokenBuffer.kind == TokReadFailed;
}

void TokenToFilename(filename& name, const Key8& default_extension) {
    std::string text;
    if (tokenBuffer.kind == TokFilename || tokenBuffer.kind == TokQuoted) {
        text = TextToString(tokenBuffer.quoted);
    } else {
        text = std::string(TokenTextAsTyped());
    }
    ParseFilename(text, default_extension, name);
    name.quoted = tokenBuffer.kind == TokQuoted;
    tokenBuffer.kind = TokNone;
}

void ReportBadArgument() {
    if (Scanner.skip_mode || CommandStatus != 1) {
        ScanError("BADARG");
        return;
    }
    ReportCommandError("BADARG");
    if (tokenBuffer.kind == TokQuoted) {
        OutputText(4, tokenBuffer.quoted);
    } else {
        OutputString(TokenTextAsTyped());
    }
    EndOutputLine();
}

void AppendTokenText(text_cursor& text, std::uint8_t previous_kind) {
    const std::uint8_t kind = tokenBuffer.kind;
    if (kind == TokEndLine) return;
    if (kind == TokQuoted) {
        PutQuotedText(text, tokenBuffer.punctuation, tokenBuffer.quoted);
    } else {
        // A "(" typed right after a word makes it a function call, which a blank would
        // turn into a name; and a "]" typed before a blank has written that blank already.
        const bool glued = kind == TokLParen && !Scanner.blank_before;
        const bool written = previous_kind == TokRBracket && Scanner.blank_before;
        if ((JoinsWithBlank(previous_kind) && JoinsWithBlank(kind) && !glued) ||
            (kind == TokMinus && previous_kind != TokNone && !written)) {
            PutTextChar(text, ' ');
        }
        if (kind == TokFilename) {
            PutText(text, TextToString(tokenBuffer.quoted));
        } else {
            PutText(text, TokenTextAsTyped());
        }
        if (kind == TokRBracket && Scanner.current == ' ') PutTextChar(text, ' ');
    }
    TerminateText(text);
}

void ScanTextAsInput(std::string_view text, const std::function<void()>& read) {
    const token_type saved_token = tokenBuffer;
    const char saved_current = Scanner.current;
    const char saved_previous = Scanner.previous;
    char saved_text[TokenTextSize];
    std::memcpy(saved_text, Scanner.token_text, sizeof saved_text);
    const int saved_length = Scanner.token_length;
    const std::uint32_t saved_count = Scanner.token_count;
    const int saved_word_length = Scanner.word_length;
    state_type* const saved_top = InputState.top;

    text_type pushed = StringToText(std::string(text) + " ;");
    if (PushInputSource(SourceMacro)) {
        InputState.top->text = pushed;
        InputState.cursor = text_cursor{pushed, 0};
        tokenBuffer = token_type{};
        Scanner.current = ' ';
        read();
        // The text is read to its end mark or left part-way: either way its source goes.
        while (InputState.top != saved_top && InputState.top != nullptr)
            PopInputSource();
    }
    tokenBuffer = saved_token;
    Scanner.current = saved_current;
    Scanner.previous = saved_previous;
    std::memcpy(Scanner.token_text, saved_text, sizeof saved_text);
    Scanner.token_length = saved_length;
    Scanner.token_count = saved_count;
    Scanner.word_length = saved_word_length;
}

std::string_view TokenTextAsTyped() {
    int n = std::clamp(Scanner.token_length - 1, 0, TokenTextSize);
    return std::string_view(Scanner.token_text, static_cast<std::size_t>(n));
}

std::string SignedExponentText(std::string_view text) {
    const auto all_digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), IsDigit);
    };
    const std::size_t e = text.find_first_of("Ee");
    if (e == std::string_view::npos) return {};
    const std::string_view mantissa = text.substr(0, e);
    const std::string_view exponent = text.substr(e + 1);
    const std::size_t point = mantissa.find('.');
    bool number = all_digits(mantissa);
    if (point != std::string_view::npos) {
        // 1.5, 1. and .5 are numbers.
        const std::string_view whole = mantissa.substr(0, point);
        const std::string_view fraction = mantissa.substr(point + 1);
        number = (whole.empty() || all_digits(whole)) &&
                 (fraction.empty() || all_digits(fraction)) && whole.size() + fraction.size() > 0;
    }
    if (!number || !all_digits(exponent)) return {};
    // 1E+3 would read as the name 1E and 3: a number has its point.
    const std::string whole =
        point == std::string_view::npos ? std::string(mantissa) + ".0" : std::string(mantissa);
    return whole + text[e] + "+" + std::string(exponent);
}

bool RefuseUnsignedExponent() {
    if (tokenBuffer.kind != TokInvalid || !Scanner.unsigned_exponent) return false;
    const std::string number = SignedExponentText(TokenTextAsTyped());
    if (number.empty()) return false;
    ReportCommandError("EXPSIGN");
    OutputString(number);
    EndOutputLine();
    return true;
}

void SetInPlaceCharReadsForTest(bool on) {
    InPlaceCharReads = on;
}

}  // namespace quorin
