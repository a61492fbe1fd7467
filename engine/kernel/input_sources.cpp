// Input sources and scopes: the stack of sources the scanner reads characters from, the
// special characters acted on as they are read, and the stack of macro-language scopes.
// Records live in containers owned by this unit; the texts they name live in string memory.
#include "kernel/input_sources.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/client_port.h"
#include "kernel/engine_base.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/reader_port.h"
#include "kernel/scanner.h"
#include "kernel/secret_masking.h"
#include "kernel/session.h"

namespace quorin {

input_state_type InputState;

namespace {

text_type (*OptionPromptSource)() = nullptr;

text_type OptionPrompt() {
    return OptionPromptSource == nullptr ? nullptr : OptionPromptSource();
}

}  // namespace

void SetOptionPromptSource(text_type (*source)()) {
    OptionPromptSource = source;
}

namespace {

// Far beyond any sensible nesting; stops runaway recursion before it exhausts memory.
constexpr std::size_t MaxSourceDepth = 10000;
constexpr std::size_t MaxScopeDepth = 10000;
constexpr std::size_t MaxVariables = 1000000;

constexpr unsigned char JumpMark = 253;
constexpr unsigned char LineMark = 254;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using ObeyFile = std::unique_ptr<std::FILE, FileCloser>;

struct scope_record {
    scope_type scope;
    std::vector<for_slot_type> slots;
};

struct input_store_type {
    std::vector<std::unique_ptr<state_type>> sources;   // pushed sources, innermost last
    std::vector<std::unique_ptr<scope_record>> scopes;  // scopes, innermost last
    std::vector<ObeyFile> obey_files;                   // open OBEY text files, innermost last
    std::vector<std::unique_ptr<variable_type>> variables;
    variable_type* free_variables = nullptr;
    std::vector<std::unique_ptr<call_defaults_type>> call_defaults;
};
input_store_type Store;

// Installed by the macro unit at its start; a fresh input stack keeps it.
macro_expander_type MacroExpander = nullptr;

enum class LineResult { Read, None, Popped };

enum class SpecialAction {
    Done,      // the current character stays
    ReadNext,  // the character was removed: read the next one
    Recheck,   // a different character became current: it may be special too
};

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

bool IsSpecial(char c) {
    return Scanner.special.test(Byte(c));
}

bool HasLines(std::uint8_t kind) {
    return kind == SourceConsole || kind == SourceObey;
}

// The token text holds the characters read for the current token, the current one last.
void AppendTokenChar(char c) {
    if (Scanner.token_length < TokenTextSize) {
        Scanner.token_text[Scanner.token_length++] = c;
    } else {
        Scanner.token_text[TokenTextSize - 1] = c;
    }
}

void ReplaceTokenCurrent(char c) {
    if (Scanner.token_length > 0) {
        Scanner.token_text[Scanner.token_length - 1] = c;
    } else {
        AppendTokenChar(c);
    }
}

void DropTokenCurrent() {
    if (Scanner.token_length > 0) --Scanner.token_length;
}

// Reads the next byte of a text in place. At the end of the chunk chain it answers 0 and
// leaves the cursor where it is (moved is then false).
char ReadTextByte(text_cursor& cursor, bool& moved) {
    const text_cursor before = cursor;
    char c = GetTextChar(cursor);
    // Every byte read advances the cursor; only the end leaves it where it was.
    moved = cursor.chunk != before.chunk || cursor.index != before.index;
    return c;
}

bool TextExhausted(const text_cursor& cursor) {
    return cursor.chunk == nullptr ||
           (cursor.index >= TextChunkSize && cursor.chunk->next == nullptr);
}

// The next byte of the current source, without acting on it.
char ReadSourceByte() {
    // Inside a chunk the byte is taken in place; the chunk's end and the other sources go
    // the long way.
    text_cursor& cursor = InputState.cursor;
    if (InputState.kind != SourceFreedAsRead && cursor.chunk != nullptr && cursor.index >= 0 &&
        cursor.index < TextChunkSize) {
        const char c = cursor.chunk->text[cursor.index++];
        if (c == 0 && HasLines(InputState.kind)) --cursor.index;
        return c;
    }
    if (InputState.kind == SourceFreedAsRead) {
        if (InputState.cursor.chunk == nullptr) return 0;
        return TakeTextChar(InputState.cursor);
    }
    bool moved = false;
    char c = ReadTextByte(InputState.cursor, moved);
    // A line ends at its first 0, however often it is asked for.
    if (c == 0 && moved && HasLines(InputState.kind)) --InputState.cursor.index;
    return c;
}

// Reads one character into the current character: column and token text follow it.
void ReadOneChar() {
    char c = ReadSourceByte();
    Scanner.current = c;
    if (HasLines(InputState.kind)) {
        if (InputState.column_held) {
            InputState.column_held = false;
        } else {
            ++InputState.column;
        }
    }
    AppendTokenChar(c);
}

void CapturePut(char c) {
    if (InputState.capture_cursor.chunk == nullptr) return;
    PutTextChar(InputState.capture_cursor, c);
}

// Ends the capture text after what was written, without moving past it.
void CaptureTerminate() {
    if (InputState.capture_cursor.chunk == nullptr) return;
    PutTextChar(InputState.capture_cursor, 0);
    --InputState.capture_cursor.index;
}

void CaptureChar(char c) {
    CapturePut(c);
    CaptureTerminate();
}

// Builds a permanent text holding the bytes (which carry their own terminators).
text_type MakePermanentText(std::string_view bytes) {
    text_cursor cursor;
    NextStringChunk(cursor);
    text_type first = cursor.chunk;
    std::size_t done = 0;
    for (;;) {
        std::size_t n = std::min<std::size_t>(TextChunkSize, bytes.size() - done);
        std::copy_n(bytes.data() + done, n, cursor.chunk->text);
        done += n;
        if (done >= bytes.size()) break;
        NextStringChunk(cursor);
    }
    DetachText(first);
    return first;
}

// Writes a line (which carries its own terminators) over a line buffer of one permanent
// chunk that it fits, zeros after it, as a buffer made afresh holds it; false, and the buffer
// untouched, when it does not fit.
bool OverwriteLineBuffer(text_type buffer, std::string_view line) {
    // A chunk of the in-use list bears the current stamp; a permanent one never does.
    if (buffer == nullptr || buffer->next != nullptr || buffer->stamp == StringMemory.stamp ||
        line.size() > static_cast<std::size_t>(TextChunkSize)) {
        return false;
    }
    std::copy(line.begin(), line.end(), buffer->text);
    std::fill(buffer->text + line.size(), buffer->text + TextChunkSize, char{0});
    return true;
}

// Replaces the line buffer of the current source and starts reading it.
void SetLineBuffer(std::string_view line) {
    // A line is read for every command: one that fits the chunk of the line before is
    // written over it rather than into a chunk taken afresh.
    if (!OverwriteLineBuffer(InputState.line, line)) {
        text_type old = InputState.line;
        InputState.line = MakePermanentText(line);
        ReleaseText(old);
    }
    if (InputState.top != nullptr && HasLines(InputState.kind)) {
        InputState.top->text = InputState.line;
    }
    InputState.cursor.chunk = InputState.line;
    InputState.cursor.index = 0;
    Scanner.current = ' ';
    InputState.column = 0;
    InputState.column_held = false;
}

// Skips the rest of the current line or text; the 0 that ends it becomes current.
void SkipRestOfLine() {
    for (;;) {
        char c = ReadSourceByte();
        if (c == 0) break;
        if (InputState.capture) CapturePut(c);
    }
    Scanner.current = 0;
}

// "!" while a capture is open: a jump mark over the comment, so that a procedure read
// later passes it without scanning it.
void CaptureComment() {
    text_cursor marks[3];
    CapturePut(static_cast<char>(JumpMark));
    for (text_cursor& mark : marks) {
        CapturePut(0);
        mark = InputState.capture_cursor;
    }
    CapturePut('!');
    SkipRestOfLine();
    CaptureTerminate();
    // Jump from the chunk of the last mark byte to the last byte of the comment.
    std::int32_t chunks = 0;
    for (string_chunk_type* c = marks[2].chunk;
         c != nullptr && c != InputState.capture_cursor.chunk; c = c->next) {
        ++chunks;
    }
    int index = InputState.capture_cursor.index;
    auto put = [](const text_cursor& at, int value) {
        if (at.chunk != nullptr && at.index >= 1 && at.index <= TextChunkSize) {
            at.chunk->text[at.index - 1] = static_cast<char>(value);
        }
    };
    put(marks[0], (chunks >> 8) & 0xFF);
    put(marks[1], chunks & 0xFF);
    put(marks[2], index);
}

int ReadMarkByte() {
    bool moved = false;
    return Byte(ReadTextByte(InputState.cursor, moved));
}

SpecialAction ActOnSpecial(bool& escaped) {
    const char c = Scanner.current;
    const std::uint8_t kind = InputState.kind;
    switch (Byte(c)) {
        case 0:
            if (kind == SourcePushedBack || kind == SourceFreedAsRead || kind == SourceMacro) {
                PopInputSource();
                ReplaceTokenCurrent(Scanner.current);
                return SpecialAction::Recheck;
            }
            return SpecialAction::Done;
        case '!':
            tokenBuffer.punctuation = '!';
            ReplaceTokenCurrent(0);
            if (InputState.capture) {
                CaptureComment();
            } else {
                SkipRestOfLine();
            }
            // An expanded or pushed-back text has no further lines: its rest is dropped
            // and the source below goes on.
            return kind == SourcePushedBack || kind == SourceFreedAsRead || kind == SourceMacro
                       ? SpecialAction::Recheck
                       : SpecialAction::Done;
        case '#': {
            // Inside a capture or with expansion off "#" reaches the scanner as macro text;
            // a failed command expands nothing more.
            if (InputState.capture || InputState.macro_off || CommandStatus != 1 ||
                MacroExpander == nullptr)
                return SpecialAction::Done;
            DropTokenCurrent();
            const state_type* below = InputState.top;
            MacroExpander();
            if (CommandStatus == 1 && InputState.top != below) return SpecialAction::ReadNext;
            AppendTokenChar(Scanner.current);
            return SpecialAction::Recheck;
        }
        case '^':
        case '|': {
            bool keep = InputState.capture || InputState.in_macro || escaped ||
                        IsLeadByte(Byte(Scanner.previous));
            if (keep) {
                escaped = false;
                return SpecialAction::Done;
            }
            escaped = c == '|';
            DropTokenCurrent();
            return SpecialAction::ReadNext;
        }
        case JumpMark:
            if (kind != SourceProcedure) return SpecialAction::Done;
            {
                int high = ReadMarkByte();
                int low = ReadMarkByte();
                int index = ReadMarkByte();
                JumpInProcedureText(high * 256 + low, index);
                ReplaceTokenCurrent(' ');
            }
            return SpecialAction::Done;
        case LineMark:
            if (kind != SourceProcedure) return SpecialAction::Done;
            {
                int high = ReadMarkByte();
                int low = ReadMarkByte();
                if (InputState.top != nullptr) InputState.top->line_number = high * 256 + low;
                if (InputState.echo) {
                    OutputString("| ");
                    EchoProcedureLine(InputState.cursor);
                }
                DropTokenCurrent();
            }
            return SpecialAction::ReadNext;
        default:
            return SpecialAction::Done;
    }
}

// Acts on the current character and on those that follow it while they are special.
void HandleSpecialChars() {
    bool escaped = false;
    while (IsSpecial(Scanner.current)) {
        SpecialAction action = ActOnSpecial(escaped);
        if (action == SpecialAction::Done) return;
        if (action == SpecialAction::ReadNext) {
            Scanner.previous = Scanner.current;
            ReadOneChar();
            if (!IsSpecial(Scanner.current)) escaped = false;
        }
    }
}

bool IsContinuationMark(char c) {
    switch (c) {
        case '!':
        case '(':
        case '*':
        case '+':
        case ',':
        case '-':
        case '/':
        case '=':
        case '[':
            return true;
        default:
            return false;
    }
}

LineResult ReadLineOfSource(int& failure) {
    failure = 0;
    ++InputState.line_counter;
    switch (InputState.kind) {
        case SourceConsole: {
            bool delivered = InputState.line_ended || tokenBuffer.kind == TokEndLine;
            if (delivered) {
                ReadConsoleLine(OptionPrompt(), failure);
            } else if (IsContinuationMark(tokenBuffer.punctuation)) {
                ReadConsoleLine(StringToText("...."), failure);
            } else {
                return LineResult::None;
            }
            return failure == 0 ? LineResult::Read : LineResult::None;
        }
        case SourceObey: {
            std::FILE* file = nullptr;
            if (InputState.top != nullptr && InputState.top->obey_file > 0 &&
                InputState.top->obey_file <= static_cast<int>(Store.obey_files.size())) {
                file = Store.obey_files[InputState.top->obey_file - 1].get();
            }
            bool at_end = true;
            if (file != nullptr) {
                int c = std::getc(file);
                if (c != EOF) {
                    std::ungetc(c, file);
                    at_end = false;
                }
            }
            if (at_end) {
                if (InputState.capture) ReportCommandError("MACNOEND");
                if (!InputState.macro_off) {
                    PopInputSource();
                    return LineResult::Popped;
                }
                return LineResult::None;
            }
            ReadObeyLine();
            return LineResult::Read;
        }
        case SourceProcedure:
            if (TextExhausted(InputState.cursor)) return LineResult::None;
            Scanner.current = ' ';
            ReplaceTokenCurrent(' ');
            return LineResult::Read;
        default:
            ReportCommandError("SYSERR3");
            return LineResult::None;
    }
}

// A record of a short-lived kind takes only the fields it uses, so deep nesting of
// expansions stays small in the sources pool.
std::uint32_t FieldOffset(const void* field, const void* record) {
    return static_cast<std::uint32_t>(static_cast<const char*>(field) -
                                      static_cast<const char*>(record));
}

void ReleaseVariables(variable_type*& list) {
    while (list != nullptr) {
        variable_type* next = list->next;
        ReleaseText(list->value);
        DisposeVariable(list);
        list = next;
    }
}

// Index of a scope in the stack, or -1.
std::ptrdiff_t ScopeIndex(const scope_type* scope) {
    for (std::size_t i = Store.scopes.size(); i-- > 0;) {
        if (&Store.scopes[i]->scope == scope) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

void CloseObeyFilesFrom(int number) {
    if (number <= 0) return;
    if (static_cast<std::size_t>(number) <= Store.obey_files.size()) {
        Store.obey_files.resize(static_cast<std::size_t>(number - 1));
    }
    InputState.obey_index = static_cast<int>(Store.obey_files.size());
}

// The console or OBEY line being read, then stars under the token that failed.
void ShowReadPosition() {
    if (InputState.kind != SourceConsole && InputState.kind != SourceObey) return;
    if (InputState.line == nullptr || InputState.column <= 0) return;
    const char* line = InputState.line->text;
    const std::int32_t n =
        static_cast<std::int32_t>(std::find(line, line + TextChunkSize, '\0') - line);
    const std::int32_t column = InputState.column;
    const std::int32_t token = std::max(Scanner.token_length - 1, 0);

    Output.line.error_line = true;
    OutputRepeat('-', n);
    EndOutputLine();
    Output.line.error_line = true;
    // Masked to the same length: the stars below still stand under the failing token.
    OutputString(MaskSecrets(std::string_view(line, static_cast<std::size_t>(n))));
    EndOutputLine();
    if (column >= token + 1) {
        Output.line.error_line = true;
        OutputRepeat('-', column - token - 1);
        OutputRepeat('*', token);
        OutputRepeat('-', n - column + 1);
        EndOutputLine();
    }
}

}  // namespace

void InstallReaderPort() {
    ReaderPort.input_is_console = InputIsConsole;
    ReaderPort.show_error_position = ShowReadPosition;
}

void InitInputSources() {
    InstallReaderPort();
    // Records of an earlier run are dropped without touching their texts: string memory
    // is started afresh with the engine.
    Store.sources.clear();
    Store.scopes.clear();
    Store.obey_files.clear();
    Store.variables.clear();
    Store.free_variables = nullptr;
    Store.call_defaults.clear();
    InputState = input_state_type{};
    Scanner.current = 0;
    PushScope(ScopeGlobal, 0);
}

void SetMacroExpander(macro_expander_type expand) {
    MacroExpander = expand;
}

bool PushInputSource(std::uint8_t kind) {
    if (Store.sources.size() >= MaxSourceDepth) {
        ReportCommandError("STATEMEM");
        return false;
    }
    auto record = std::make_unique<state_type>();
    record->previous_kind = InputState.kind;
    record->link = InputState.top;
    record->scope_level = InputState.scope_top;
    record->saved_cursor = InputState.cursor;
    record->saved_character = Scanner.current;
    record->saved_echo = InputState.echo;
    record->saved_column = InputState.column;
    record->saved_line = InputState.line;
    record->saved_line_ended = InputState.line_ended;
    record->saved_column_held = InputState.column_held;
    InputState.top = record.get();
    Store.sources.push_back(std::move(record));

    InputState.kind = kind;
    InputState.cursor = text_cursor{};
    Scanner.current = ' ';
    // Pushed-back and expanded texts stand inside the line below: its line and column stay.
    if (HasLines(kind) || kind == SourceProcedure) {
        InputState.line = nullptr;
        InputState.column = 0;
        InputState.column_held = false;
    }
    if (HasLines(kind)) {
        Scanner.current = 0;
        InputState.line_ended = true;
    }
    return true;
}

void PopInputSource() {
    if (Store.sources.empty()) return;
    std::unique_ptr<state_type> record = std::move(Store.sources.back());
    Store.sources.pop_back();
    std::uint8_t kind = InputState.kind;
    // Popping releases a pushed-back or procedure text: a temporary one would be freed twice.
    assert((kind != SourcePushedBack && kind != SourceProcedure) || record->text == nullptr ||
           record->text->stamp == 0);

    // Scopes opened inside the source go with it; a level no longer on the stack leaves
    // the scopes alone.
    std::ptrdiff_t level = ScopeIndex(record->scope_level);
    if (level >= 0 || record->scope_level == nullptr) {
        while (static_cast<std::ptrdiff_t>(Store.scopes.size()) > level + 1)
            PopScope();
    }
    if (kind == SourceObey) CloseObeyFilesFrom(record->obey_file);
    if (kind == SourceConsole || kind == SourceObey || kind == SourcePushedBack ||
        kind == SourceProcedure) {
        if (HasLines(kind) && record->text != InputState.line) ReleaseText(InputState.line);
        ReleaseText(record->text);
    }

    InputState.kind = record->previous_kind;
    InputState.cursor = record->saved_cursor;
    InputState.echo = record->saved_echo;
    InputState.column = record->saved_column;
    InputState.column_held = record->saved_column_held;
    InputState.line = record->saved_line;
    InputState.line_ended = record->saved_line_ended;
    InputState.top = record->link;
    Scanner.current = record->saved_character;
}

std::uint32_t InputSourceSize(std::uint8_t kind) {
    static const state_type layout;
    switch (kind) {
        case SourceFreedAsRead:
        case SourceMacro:
            return FieldOffset(&layout.text, &layout);
        case SourceConsole:
        case SourcePushedBack:
            return FieldOffset(&layout.line_number, &layout);
        default:
            return sizeof(state_type);
    }
}

void NextChar() {
    if (InputState.capture) CaptureChar(Scanner.current);
    Scanner.previous = Scanner.current;
    ReadOneChar();
    if (IsSpecial(Scanner.current)) HandleSpecialChars();
}

void NextLiteralChar() {
    if (InputState.capture) CaptureChar(Scanner.current);
    Scanner.previous = Scanner.current;
    ReadOneChar();
    if (Scanner.current == 0) HandleSpecialChars();
}

void HandleSpecialChar() {
    HandleSpecialChars();
}

void ReadInputLine(int& failure) {
    ReadLineOfSource(failure);
}

void ReadConsoleLine(text_type prompt, int& failure) {
    SendClientPortLine(prompt);
    // Kept for the session: a long line read again costs no new allocation.
    static std::string line;
    ReadClientPortLine(line, failure);
    if (failure != 0) return;

    if ((Output.settings.CAPTURE == CaptureInput || Output.settings.CAPTURE == CaptureBoth) &&
        Output.capture.open && Output.capture.file) {
        std::FILE* f = Output.capture.file.get();
        const std::string shown = MaskSecrets(line);
        bool ok = std::fwrite(shown.data(), 1, shown.size(), f) == shown.size() &&
                  std::fputc('\n', f) != EOF;
        Output.capture.line_start = true;
        if (!ok) CaptureFailed();  // reports CANTWRIT with the file's name
    }
    line.append(" \0\0", 3);
    SetLineBuffer(line);
    InputState.line_ended = false;
    tokenBuffer.kind = TokNone;
}

void ReadObeyLine() {
    state_type* record = InputState.top;
    if (InputState.kind != SourceObey || record == nullptr || record->obey_file <= 0 ||
        record->obey_file > static_cast<int>(Store.obey_files.size())) {
        return;
    }
    std::FILE* file = Store.obey_files[record->obey_file - 1].get();
    std::string line;
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') {
        // A 0 would end the line early and hide the rest of it.
        line.push_back(c == 0 ? ' ' : static_cast<char>(c));
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    ++record->line_number;

    bool echo = InputState.echo;
    if (!InputState.reading_quote && line.size() >= 2) {
        if (line[0] == '-' && line[1] == '-') {
            echo = false;
            line[0] = line[1] = ' ';
        } else if (line[0] == '+' && line[1] == '+') {
            echo = true;
            line[0] = line[1] = ' ';
        }
    }
    if (echo && !InputState.macro_off) {
        OutputString("| ");
        OutputString(MaskSecrets(line));
        EndOutputLine();
    }
    line.append("\0\0", 2);
    SetLineBuffer(line);
}

void NextInputLine(bool first, int& failure, bool& more) {
    more = false;
    LineResult result = ReadLineOfSource(failure);
    if (failure != 0 || result == LineResult::None) return;
    more = true;
    if (result == LineResult::Popped) {
        if (first) {
            Scanner.token_length = 0;
            AppendTokenChar(Scanner.current);
        }
        return;
    }
    if (first) Scanner.token_length = 0;
    if (InputState.capture && CommandStatus == 1) {
        int line = InputState.capture_lines + 1;
        CapturePut(0);
        CapturePut(static_cast<char>(LineMark));
        CapturePut(static_cast<char>((line >> 8) & 0xFF));
        CaptureTerminate();
        InputState.capture_lines = line;
        // The next character read copies the low byte into the capture.
        Scanner.current = static_cast<char>(line & 0xFF);
    }
    NextChar();
}

void SetInputCapture(bool on) {
    if (on) {
        InputState.capture_cursor = text_cursor{};
        NextStringChunk(InputState.capture_cursor);
        InputState.capture_text = InputState.capture_cursor.chunk;
        CaptureTerminate();
        InputState.capture_lines = 0;
    }
    InputState.capture = on;
}

void JumpInProcedureText(std::int32_t chunks, int index) {
    text_cursor& cursor = InputState.cursor;
    if (cursor.chunk == nullptr) return;
    index = std::clamp(index, 0, TextChunkSize);
    std::int32_t moved = 0;
    while (moved < chunks && cursor.chunk->next != nullptr) {
        cursor.chunk = cursor.chunk->next;
        ++moved;
    }
    if (moved < chunks) {
        cursor.index = TextChunkSize;  // a jump past the text ends it
    } else if (moved > 0 || index > cursor.index) {
        cursor.index = index;
    }
    // Otherwise the mark points back at itself and would be read for ever: it is ignored.
    Scanner.current = ' ';
}

void EchoProcedureLine(text_cursor cursor) {
    // The line is gathered first so that its login texts can be masked as a whole.
    std::string shown;
    bool moved = false;
    auto next = [&]() { return ReadTextByte(cursor, moved); };
    auto skip = [&](int n) {
        for (int i = 0; i < n; ++i)
            next();
    };
    for (;;) {
        char c = next();
        if (c == 0) break;
        unsigned char b = Byte(c);
        if (c == '"' || c == '\'') {
            shown.push_back(c);
            bool ended = false;
            for (;;) {
                char x = next();
                if (x == 0) {
                    ended = true;
                    break;
                }
                shown.push_back(x);
                if (x == '~') {
                    char y = next();
                    if (y == 0) {
                        ended = true;
                        break;
                    }
                    shown.push_back(y);
                } else if (x == c) {
                    break;
                }
            }
            if (ended) break;
        } else if (c == '~') {
            shown.push_back(c);
            char y = next();
            if (y == 0) break;
            shown.push_back(y);
        } else if (b == 252) {
            skip(Byte(next()));
        } else if (b == JumpMark) {
            skip(3);
        } else if (b == LineMark) {
            skip(2);
        } else {
            shown.push_back(c);
        }
    }
    OutputString(MaskSecrets(shown));
    EndOutputLine();
}

bool OpenObeyText(const std::string& path) {
    state_type* record = InputState.top;
    if (InputState.kind != SourceObey || record == nullptr) return false;
    if (record->obey_file > 0) CloseObeyFilesFrom(record->obey_file);
    ObeyFile file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    Store.obey_files.push_back(std::move(file));
    record->obey_file = static_cast<int>(Store.obey_files.size());
    InputState.obey_index = record->obey_file;
    return true;
}

bool PushScope(std::uint8_t kind, int slots) {
    if (Store.scopes.size() >= MaxScopeDepth) {
        ReportCommandError("STATEMEM");
        return false;
    }
    auto record = std::make_unique<scope_record>();
    scope_type& scope = record->scope;
    scope.kind = kind;
    scope.link = InputState.scope_top;
    if (kind == ScopeFor && slots > 0) {
        record->slots.resize(static_cast<std::size_t>(slots));
        scope.slot_count = slots;
        scope.slots = record->slots.data();
    }
    if (kind == ScopeCall) SaveCallDefaults(true, scope.call_defaults);
    InputState.scope_top = &scope;
    Store.scopes.push_back(std::move(record));
    return true;
}

void PopScope() {
    if (Store.scopes.empty()) return;
    scope_type& scope = Store.scopes.back()->scope;
    ReleaseVariables(scope.variables);
    switch (scope.kind) {
        case ScopeCall:
            SaveCallDefaults(false, scope.call_defaults);
            break;
        case ScopeObey:
            ReleaseText(scope.handler_text);
            break;
        case ScopeFor:
            for (int i = 0; i < scope.slot_count; ++i) {
                if (scope.slots[i].type == 0) ReleaseText(scope.slots[i].text);
            }
            break;
        default:
            break;
    }
    InputState.scope_top = scope.link;
    Store.scopes.pop_back();
}

std::uint32_t ScopeSize(std::uint8_t kind, int slots) {
    std::uint32_t size = sizeof(scope_type);
    if (kind == ScopeFor && slots > 0) {
        size += static_cast<std::uint32_t>(slots) * sizeof(for_slot_type);
    }
    return size;
}

void SaveCallDefaults(bool save, call_defaults_type*& saved) {
    auto owned = [](const call_defaults_type* record) {
        return std::find_if(Store.call_defaults.begin(), Store.call_defaults.end(),
                            [record](const auto& p) { return p.get() == record; });
    };
    if (!save) {
        Settings.TOLERATE = Settings.saved_TOLERATE;
        auto it = owned(saved);
        if (it != Store.call_defaults.end()) Store.call_defaults.erase(it);
        saved = nullptr;
        return;
    }
    const session_type& now = Settings.session;
    const session_type& kept = Settings.saved_session;
    saved = nullptr;
    if (now.frequency_code == kept.frequency_code && now.first_period == kept.first_period &&
        now.last_period == kept.last_period && Settings.TOLERATE == Settings.saved_TOLERATE &&
        Settings.changed_mask == 0) {
        return;
    }
    auto record = std::make_unique<call_defaults_type>();
    record->frequency_code = now.frequency_code;
    record->first_period = now.first_period;
    record->last_period = now.last_period;
    record->tolerate = Settings.TOLERATE;
    record->calendar = Dates.calendar;
    saved = record.get();
    Store.call_defaults.push_back(std::move(record));
}

bool NewVariable(variable_type*& record) {
    if (Store.free_variables != nullptr) {
        record = Store.free_variables;
        Store.free_variables = record->next;
        *record = variable_type{};
        return true;
    }
    if (Store.variables.size() >= MaxVariables) {
        record = nullptr;
        ReportCommandError("ARGMEM");
        return false;
    }
    Store.variables.push_back(std::make_unique<variable_type>());
    record = Store.variables.back().get();
    return true;
}

void DisposeVariable(variable_type* record) {
    if (record == nullptr) return;
    record->value = nullptr;
    record->name = MakeName16("");
    record->next = Store.free_variables;
    Store.free_variables = record;
}

void FindVariable(const Name16& name, bool outer, scope_type*& scope, variable_type*& variable) {
    scope = nullptr;
    variable = nullptr;
    for (scope_type* s = InputState.scope_top; s != nullptr; s = s->link) {
        scope = s;
        for (variable_type* v = s->variables; v != nullptr; v = v->next) {
            if (v->name == name) {
                variable = v;
                return;
            }
        }
        if (s->kind == ScopeGlobal) return;
        if ((s->kind == ScopeCall || s->kind == ScopeObey) && !outer) return;
    }
}

}  // namespace quorin
