// Control commands and variables of the macro language: the jumps within compiled blocks,
// the loops and their scopes, GOTO and its search of OBEY files, error handlers, SUSPEND and
// RESUME, ASSIGN and UNASSIGN, and TELL. Blocks are compiled by procedures.cpp; the input
// sources and scopes these commands move belong to input_sources.cpp.
#include "kernel/control_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/client_port.h"
#include "kernel/command_state.h"
#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/macros.h"
#include "kernel/messages.h"
#include "kernel/number_text.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/procedures.h"
#include "kernel/scanner.h"
#include "kernel/session_files.h"
#include "kernel/settings.h"

namespace quorin {

// Runs the control commands of the macro language by moving the place input is read from: jumps,
// loops and block ends change the cursor in InputState, the scope stack and the source stack, and
// the scanner reads on from there. RunControlCommand picks the routine by the current command
// code. A block typed outside a procedure text is first copied by EnterBlock and runs from the
// copy. FOR, WHILE and REPEAT leave a scope that holds the loop's start, to which END or UNTIL
// goes back. Failure travels in CommandStatus, where 0 means failed, so routines test it between
// reading their options and changing state.
control_settings_type ControlSettings;

namespace {

// Opens a mark in compiled text: this byte, a length byte, the placeholders and three jump bytes.
// The length counts neither this byte nor itself, so a mark without placeholders has length 3.
constexpr unsigned char BlockMark = 252;
// Ends each further value of a FOR list. AdvanceSlot reads a value up to this byte, so it cannot
// be part of one.
constexpr char ListSeparator = '\xFF';
constexpr int MaxLoopVariables = 10;
constexpr int MaxListValues = 32767;
// Also the value that "*" stands for in TO and BY of a counted loop.
constexpr std::int32_t IntegerBound = 32767;
// Limits the first value, TO and BY of a real loop in both directions.
constexpr double RealBound = 10000000.0;

const Key8 KeyLevel = MakeKey8("LEVEL");
// The order matters: the number of the choice read is stored as the level and compared with
// LevelGlobal.
const Key8 LevelChoices[2] = {MakeKey8("LOCAL"), MakeKey8("GLOBAL")};

// Where plain char is signed, byte 252 would compare as -4 and never equal BlockMark; the cast
// also keeps the arguments of isalnum and toupper in their valid range.
unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// Looks at the top source only: expanded or pushed-back text lying above a procedure text gives
// false, which is why failed conditions go through PopToProcedureSource first.
bool InProcedureSource() {
    return InputState.kind == SourceProcedure;
}

// The input position was set by the command: error recovery skips nothing of it.
void MarkInputMoved() {
    // A token left from the old position would otherwise be taken as the first one at the new
    // position.
    tokenBuffer.kind = TokNone;
    CommandLoop.command_ended = 1;
}

// The command word has just been read and the byte under the scanner opens its block mark.
// Reads the mark's length and its placeholder bytes; jump is left at the jump bytes and the
// input just after them, with a blank as the current character.
bool ReadBlockMark(int placeholders, std::uint8_t* values, text_cursor& jump) {
    if (Byte(Scanner.current) != BlockMark || InputState.cursor.chunk == nullptr) {
        ReportCommandError("BADINPUT");
        return false;
    }
    // IF and GOTO have one placeholder and expect 4; ELSE, WHILE and ERROR have none and expect 3.
    // With any other length the bytes that follow could not be told apart from ordinary text.
    const int length = Byte(GetTextChar(InputState.cursor));
    if (length != placeholders + 3) {
        ReportCommandError("BADINPUT");
        return false;
    }
    for (int i = 0; i < placeholders; ++i) {
        values[i] = Byte(GetTextChar(InputState.cursor));
    }
    // Kept so that IF and WHILE can evaluate their condition first, which moves the cursor on, and
    // follow the jump only when the condition turns out false.
    jump = InputState.cursor;
    for (int i = 0; i < 3; ++i)
        GetTextChar(InputState.cursor);
    // The current character is still the mark's opening byte; the blank keeps the scanner from
    // reading it as text.
    Scanner.current = ' ';
    tokenBuffer.kind = TokNone;
    return true;
}

// Follows the jump bytes at jump: counted from the chunk that holds the last of them.
void JumpByMark(text_cursor jump) {
    // The condition may have moved the cursor into a later chunk. As the jump is relative, the
    // cursor has to go back to the mark before the bytes are read.
    InputState.cursor = jump;
    const int high = Byte(GetTextChar(InputState.cursor));
    const int low = Byte(GetTextChar(InputState.cursor));
    const int index = Byte(GetTextChar(InputState.cursor));
    // The first two bytes form one number, high byte first: 1 and 2 give 1 * 256 + 2 = 258. The
    // third is passed on as it is.
    JumpInProcedureText(high * 256 + low, index);
    MarkInputMoved();
}

// Past the ";" that ends a command whose rest was read already (an ELSE or an ERROR reached
// by a jump over its mark), whether or not the command running has failed.
void SkipCommandEnd() {
    // A token that is already pending is looked at instead of reading another. If it is not the
    // end of a command it stays pending for the command that follows.
    if (tokenBuffer.kind == TokNone) NextToken();
    if (tokenBuffer.kind == TokEndCommand) tokenBuffer.kind = TokNone;
}

// Takes the word from the command table, as EmptyHandlerFollows does, so the text made here and
// the line accepted there use the same word.
std::string EndCommandText() {
    return std::string(TrimName(Keywords.command_table[CmdEND].word)) + ";";
}

// "ERROR END ;" on one line of an OBEY file (options files begin so): a handler that only
// ends itself, so that a failing line is passed over. The block compiler would take END as
// part of the ERROR command; the line is therefore read here, and consumed when it matches.
bool EmptyHandlerFollows() {
    if (InputState.kind != SourceObey) return false;
    // Looks ahead on a copy of the cursor. Until the whole line has matched, the scanner's own
    // position is untouched, and CaptureBlock can read the same characters from the start.
    text_cursor at = InputState.cursor;
    char c = Scanner.current;
    auto next = [&at]() { return GetTextChar(at); };
    while (c == ' ')
        c = next();
    std::string word;
    while (c != 0 && std::isalnum(Byte(c)) != 0) {
        word += static_cast<char>(std::toupper(Byte(c)));
        c = next();
    }
    // The word is compared in upper case and in full, so small letters match, but an abbreviation
    // goes to the block compiler.
    if (word != TrimName(Keywords.command_table[CmdEND].word)) return false;
    while (c == ' ')
        c = next();
    if (c != ';') return false;
    InputState.cursor = at;
    Scanner.current = ' ';
    return true;
}

// Where a handler kept in a text starts: after ERROR's block mark (252, its length and 3
// jump bytes) and the ";" that ends the ERROR command.
text_cursor HandlerStart(text_type text) {
    // Index 5 is the first byte after the mark. If "END;" stands there the result is 5, since no
    // ";" comes first; if " ;" stands there, the blank moves start to 6 and the ";" is passed,
    // which gives 7.
    text_cursor start{text, 5};
    text_cursor at = start;
    char c = GetTextChar(at);
    while (c == ' ') {
        start = at;
        c = GetTextChar(at);
    }
    return c == ';' ? at : start;
}

// A failed condition may leave expanded or pushed-back text above the block being run.
void PopToProcedureSource() {
    // Stopping at the console or an OBEY file as well keeps the caller's input in place when the
    // block's own text has already gone. Callers therefore compare InputState.top with their block
    // before they move the position.
    while (InputState.kind != SourceProcedure && InputState.kind != SourceConsole &&
           InputState.kind != SourceObey) {
        PopInputSource();
    }
}

// Copies the block the command opens when it was not read from a procedure text, so that it
// runs from its copy. True when the block runs from a procedure text; copied tells whether
// the copy was made here.
bool EnterBlock(const char* key, std::uint8_t code, bool& copied) {
    copied = false;
    // A block inside a procedure text was compiled with it and runs where it stands.
    if (InProcedureSource()) return true;
    // With a null text the copy is expected to become the top input source, which the test below
    // confirms. ErrorCommand passes a text of its own instead, because a handler is kept and not
    // run at once.
    CaptureBlock(key, code, nullptr);
    if (CommandStatus == 0) return false;
    if (!InProcedureSource()) {
        ReportCommandError("BADINPUT");
        return false;
    }
    copied = true;
    tokenBuffer.kind = TokNone;
    CommandLoop.command_ended = 1;
    return true;
}

// A command that failed after copying its block here drops the copy: none of it runs.
void DropCopiedBlock(bool copied, const state_type* block) {
    // A block that was not copied belongs to the surrounding procedure text, which must stay.
    if (!copied) return;
    PopToProcedureSource();
    // If the failure has already removed the copy, one more pop would take away the caller's
    // input.
    if (InputState.top == block) PopInputSource();
    MarkInputMoved();
}

// The cursor alone does not describe where the scanner is: the character read before it sits in
// Scanner.current, so the two are saved and restored as a pair.
void SaveLoopStart(scope_type* scope) {
    scope->loop_start = InputState.cursor;
    scope->loop_character = Scanner.current;
}

// Moves the position only. The loop's text must be the top source and its scope must still be open
// when this is called.
void GoToLoopStart(const scope_type* scope) {
    InputState.cursor = scope->loop_start;
    Scanner.current = scope->loop_character;
    MarkInputMoved();
}

// The level of ASSIGN or UNASSIGN, which may stand before the names. After an option block
// the level is the block's (or the setting's) and a name follows at once: a name that
// abbreviates a level word (G, L, GLOBAL) is then the name, as options files write them.
std::uint8_t ReadLevel(std::uint8_t setting) {
    if (OptionBlockGiven()) return setting;
    int level = setting;
    ReadChoiceOption(KeyLevel, LevelChoices, 2, setting, level);
    return static_cast<std::uint8_t>(level);
}

// Texts made while a command runs are temporary and go with it, so the new value is detached
// before the variable takes it. The variable owns its value, and the old one is released here.
void SetVariableText(variable_type* variable, std::string_view value) {
    if (variable == nullptr) return;
    text_type text = StringToText(value);
    DetachText(text);
    ReleaseText(variable->value);
    variable->value = text;
}

// The option block of a command whose condition follows its block mark; the block holds
// while the condition is evaluated, each time it is evaluated.
void ReadConditionBlock(std::uint8_t code) {
    // When the condition is evaluated again the current command is END, but the option block
    // belongs to WHILE. The code is switched while the block is parsed and then put back for END.
    const std::uint8_t running = CommandLoop.current_code;
    CommandLoop.current_code = code;
    ParseCommandOptions();
    CommandLoop.current_code = running;
}

// ---- WHILE and FOR at END

void RepeatWhile() {
    scope_type* scope = InputState.scope_top;
    const state_type* block = InputState.top;
    // The way out of the loop lies after END, so it is noted before the cursor goes back to the
    // condition at the top.
    const text_cursor after_end = InputState.cursor;
    const char after_character = Scanner.current;
    // The loop start of a WHILE is the place just after its mark, so the option block and the
    // condition are both read again on each round.
    InputState.cursor = scope->loop_start;
    Scanner.current = ' ';
    tokenBuffer.kind = TokNone;
    bool truth = false;
    ReadConditionBlock(CmdWHILE);
    // A block that cannot be read leaves truth false, so a failure leaves the loop by the same
    // path as a false condition.
    if (CommandStatus == 1) EvaluateCondition(truth);
    if (truth && CommandStatus == 1) {
        // After a true condition the cursor already stands behind it, at the body.
        MarkInputMoved();
        return;
    }
    PopToProcedureSource();
    // A failing condition may have unwound the input already; ending whatever scope is then on top
    // would close one of the caller's.
    if (InputState.scope_top == scope) EndBlockScope();
    // The saved position is valid only in the loop's own text. With another source on top, that
    // source's cursor is left as it is.
    if (InputState.top == block) {
        InputState.cursor = after_end;
        Scanner.current = after_character;
    }
    MarkInputMoved();
}

std::string PeriodValueText(std::int32_t period, std::int32_t frequency) {
    period_date_type date;
    PeriodToDateAt(period, frequency, true, date);
    return std::string(DateText(date).view());
}

// Moves one slot to its next value; false when the slot is done.
bool AdvanceSlot(for_slot_type& slot) {
    // Type 1 counts whole numbers, 2 counts reals, 3 counts periods and writes them as dates, and
    // the default case walks a list.
    switch (slot.type) {
        case 1:
        case 3: {
            const std::int64_t next = std::int64_t{slot.value} + slot.step;
            // Past the int32 range is past every end the loop can have.
            if (next > INT32_MAX || next < INT32_MIN) return false;
            slot.value = static_cast<std::int32_t>(next);
            // The end value belongs to the loop, in either direction: 1 TO 5 BY 2 gives 1, 3 and
            // 5, and 7 ends it.
            if (slot.step > 0 ? slot.value > slot.end : slot.value < slot.end) return false;
            SetVariableText(slot.variable, slot.type == 1
                                               ? IntegerToString(slot.value)
                                               : PeriodValueText(slot.value, slot.frequency));
            return true;
        }
        case 2:
            slot.real_value += slot.real_step;
            // The end is included here too: 1.0 TO 2.0 BY 0.5 goes on with 1.5 and 2.0, and stops
            // when 2.5 is reached.
            if (slot.real_step > 0 ? slot.real_value > slot.real_end
                                   : slot.real_value < slot.real_end) {
                return false;
            }
            SetVariableText(slot.variable, TrimmedCopy(RealText(slot.real_value)));
            return true;
        default: {
            std::string value;
            char c = GetTextChar(slot.position);
            // A zero at the start of a value is the end of the list. An empty value is different:
            // it begins with the separator and gives the variable an empty text.
            if (c == 0) return false;
            while (c != 0 && c != ListSeparator) {
                value += c;
                c = GetTextChar(slot.position);
            }
            SetVariableText(slot.variable, value);
            return true;
        }
    }
}

// All slots move together, and the first one that is done ends the loop, so the shortest decides:
// I = 1 TO 3 with J = 1 TO 2 runs twice. Slots before it have then moved already, which does no
// harm because the scope ends.
void NextForIteration() {
    scope_type* scope = InputState.scope_top;
    for (int i = 0; i < scope->slot_count; ++i) {
        if (!AdvanceSlot(scope->slots[i])) {
            EndBlockScope();
            MarkInputMoved();
            return;
        }
    }
    ++scope->iteration;
    GoToLoopStart(scope);
}

// ---- FOR

struct loop_variable {
    Name16 name = MakeName16("");
    std::string first;  // the first value as typed
    // A slot whose type none of the three loop readers sets is taken by ForCommand as a list.
    for_slot_type slot;
    std::string list;  // a list's further values, each followed by the separator
};

// One value of FOR: its token stays current; "-" followed by a number gives the negative
// number. typed receives the characters as typed.
bool ReadLoopValue(const Key8& key, std::string& typed) {
    token_type& token = ReadOptionToken(key);
    if (CommandStatus == 0) return false;
    if (token.kind == TokMinus) {
        token.kind = TokNone;
        ReadOptionToken(key);
        if (CommandStatus == 0) return false;
        if (tokenBuffer.kind == TokInteger) {
            // The sign goes into the token itself, because ReadLoopVariable copies the token as
            // the number to start from.
            tokenBuffer.integer = -tokenBuffer.integer;
        } else if (tokenBuffer.kind == TokReal) {
            tokenBuffer.real = -tokenBuffer.real;
        } else {
            ReportCommandError("BADINPUT");
            return false;
        }
        typed.assign(1, '-');
        typed.append(TokenTextAsTyped());
        return true;
    }
    // An empty place in a list, such as two commas in a row, is refused here, as is a value cut
    // off by the end of the command.
    switch (token.kind) {
        case TokNone:
        case TokEndLine:
        case TokEndCommand:
        case TokReadFailed:
        case TokComma:
            ReportCommandError("BADINPUT");
            return false;
        default:
            break;
    }
    text_cursor cursor;
    NextStringChunk(cursor);
    // The first chunk is noted before AppendTokenText, which may move the cursor on to further
    // chunks.
    text_type text = cursor.chunk;
    AppendTokenText(cursor, TokNone);
    typed = TextToString(text);
    return true;
}

// TO or BY of a counter of whole numbers, which keeps within IntegerBound. The scanner gives
// a number beyond the bound as a real: FORLIMIT names the bound, where the integer reader
// would only find a token of the wrong kind.
void ReadLoopBound(const Key8& key, std::int32_t& value, std::int32_t default_value) {
    bool found = false;
    SeekOption(key, KindSet({TokInteger, TokReal, TokMinus, TokStar}), found);
    if (!found) {
        // TO or BY was not given. The token that stands there stays pending for whoever reads
        // next.
        value = default_value;
        return;
    }
    token_type& token = tokenBuffer;
    if (token.kind == TokMinus) {
        token.kind = TokNone;
        ReadOptionToken(key);
        if (CommandStatus == 0) return;
        if (token.kind == TokInteger) token.integer = -token.integer;
        if (token.kind == TokReal) token.real = -token.real;
    }
    switch (token.kind) {
        case TokInteger:
            value = token.integer;
            token.kind = TokNone;
            return;
        case TokStar:
            value = IntegerBound;
            token.kind = TokNone;
            return;
        case TokReal:
            // A real within the bound, such as 2.5, gets SURPRISE below, since the counter takes
            // whole numbers only.
            if (std::abs(token.real) > IntegerBound) {
                ReportCommandError("FORLIMIT");
                return;
            }
            break;
        default:
            break;
    }
    ReportCommandError("SURPRISE");
}

void ReadIntegerLoop(loop_variable& v, std::int32_t first) {
    std::int32_t last = first;
    ReadLoopBound(MakeKey8("TO"), last, first);
    // The default step points from first to last: 1 TO 5 steps by 1 and 5 TO 1 by -1. Without TO
    // both are equal and the step is -1, so 3 is followed by 2, which is below the end 3, and the
    // loop runs once.
    std::int32_t step = first >= last ? -1 : 1;
    ReadLoopBound(MakeKey8("BY"), step, step);
    v.slot.type = 1;
    v.slot.value = first;
    v.slot.end = last;
    v.slot.step = step;
}

void ReadRealLoop(loop_variable& v, double first) {
    // The first value was read as a plain token, so its range has to be tested here; TO and BY are
    // tested by their reader.
    if (first > RealBound || first < -RealBound) {
        ReportCommandError("BADFOR");
        return;
    }
    double last = first;
    ReadRealOption(MakeKey8("TO"), last, first, -RealBound, RealBound);
    // Follows the rule of the counted loops: equal ends give -1.0, and the loop runs once unless
    // BY says otherwise.
    double step = last > first ? 1.0 : -1.0;
    ReadRealOption(MakeKey8("BY"), step, step, -RealBound, RealBound);
    v.slot.type = 2;
    v.slot.real_value = first;
    v.slot.real_end = last;
    v.slot.real_step = step;
}

void ReadDateLoop(loop_variable& v, const period_date_type& first_date) {
    const std::int32_t first = DateToPeriod(first_date, true);
    period_date_type last_date = first_date;
    bool found = false;
    ReadDateValue(MakeKey8("TO"), last_date, found);
    // Restored in case the reader touched the date without finding one.
    if (!found) last_date = first_date;
    const std::int32_t last = DateToPeriod(last_date, false);
    std::int32_t step = first >= last ? -1 : 1;
    ReadLoopBound(MakeKey8("BY"), step, step);
    v.slot.type = 3;
    v.slot.value = first;
    v.slot.end = last;
    v.slot.step = step;
    // The frequency is kept from the start of the loop. Later rounds write their dates with it, so
    // changing the setting in the body does not change the dates of a running loop.
    v.slot.frequency = Settings.session.frequency_code;
}

// The values after the first one of a list, up to the end of the list.
void ReadListValues(loop_variable& v) {
    // Starts at 1 because ReadLoopVariable has already read the first value.
    int count = 1;
    while (CommandStatus == 1 && MoreItems(MakeKey8("ITEMS"), count, MaxListValues) == 0) {
        std::string typed;
        if (!ReadLoopValue(MakeKey8("NEXT"), typed)) return;
        tokenBuffer.kind = TokNone;
        v.list += typed;
        // For A,B,C the first value is A and the list holds B, separator, C, separator.
        v.list += ListSeparator;
        ++count;
    }
}

bool ReadLoopVariable(loop_variable& v) {
    ReadName16Option(MakeKey8("INDEX"), v.name, true);
    if (CommandStatus == 0) return false;
    bool equals = false;
    AcceptSymbol('=', equals);
    if (CommandStatus == 1 && !equals) ReportCommandError("BADINPUT");
    if (CommandStatus == 0) return false;
    if (!ReadLoopValue(MakeKey8("LIST"), v.first)) return false;
    // A copy, because the token buffer is used again at once for the token after the value.
    const token_type first = tokenBuffer;
    tokenBuffer.kind = TokNone;
    token_type& next = ReadOptionToken(MakeKey8("COMMA"));
    if (CommandStatus == 0) return false;
    // The token after the first value decides the form: a comma or the end of the command makes a
    // list, anything else is left for TO and BY. "I = 5;" is therefore a list of one value, not a
    // counter.
    if (next.kind == TokComma || next.kind == TokEndCommand) {
        ReadListValues(v);
        return CommandStatus == 1;
    }
    // The token after the first value stays pending for TO and BY.
    switch (first.kind) {
        case TokInteger:
            ReadIntegerLoop(v, first.integer);
            break;
        case TokReal:
            ReadRealLoop(v, first.real);
            break;
        case TokDate:
            ReadDateLoop(v, first.date);
            break;
        default:
            break;  // a list of the one value
    }
    return CommandStatus == 1;
}

// Tells whether another loop variable follows. The word is not consumed, so ReadLoopVariable reads
// it as the name, and any other token is left for ExpectEndOfCommand to judge.
bool NextIsWord() {
    token_type& token = ReadOptionToken(MakeKey8("INDEX"));
    return CommandStatus == 1 && token.kind == TokWord;
}

// ---- GOTO's search of an OBEY file

bool SkipToCommandEnd() {
    // False means that the input ended or could not be read, which also ends GOTO's search.
    while (tokenBuffer.kind != TokEndCommand && tokenBuffer.kind != TokEndLine &&
           tokenBuffer.kind != TokReadFailed) {
        NextToken();
    }
    return tokenBuffer.kind == TokEndCommand;
}

// ---- TELL

void WriteTellLines(text_type text, std::int32_t indent, bool center, bool nocr,
                    std::int32_t width) {
    // Begins with one line, so an empty text still ends one output line unless NOCR is set.
    std::vector<std::string> lines(1);
    const std::string s = TextToString(text);
    bool escaped = false;
    bool trail = false;
    for (char c : s) {
        if (c == 0) continue;
        // The second byte of a two-byte character is copied unread, since it may have the same
        // value as "\\" or "~".
        if (trail) {
            trail = false;
            lines.back() += c;
            continue;
        }
        // "~" takes the special meaning from the next character: A~\B\C gives the two lines A\B
        // and C.
        if (!escaped && c == '~') {
            escaped = true;
            continue;
        }
        if (!escaped && c == '\\') {
            lines.emplace_back();
            continue;
        }
        escaped = false;
        lines.back() += c;
        trail = IsLeadByte(Byte(c));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int64_t length = static_cast<std::int64_t>(lines[i].size());
        std::int64_t blanks = indent;
        // Centers within what the indent leaves: width 80, indent 10 and 20 characters give 10 +
        // (80 - 10 - 20) / 2 = 35 blanks. A line too long for the width can give a negative
        // number, and then no blanks are written.
        if (center) blanks = indent + (width - indent - length) / 2;
        if (blanks > 0) OutputRepeat(' ', static_cast<std::int32_t>(blanks));
        OutputString(lines[i]);
        // NOCR leaves only the last line open; the lines split off by "\\" are still ended.
        if (i + 1 < lines.size() || !nocr) EndOutputLine();
    }
}

}  // namespace

void InitControlCommands() {
    ControlSettings = control_settings_type{};
}

void ReturnCommand(bool fail) {
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    // The sources to leave are only counted at first. If nothing can be returned from, NOCMND is
    // reported with the input unchanged.
    int pops = 0;
    bool found = false;
    std::uint8_t kind = InputState.kind;
    for (const state_type* record = InputState.top; kind != SourceConsole && record != nullptr;
         record = record->link) {
        ++pops;
        // A procedure text without a call scope is only a copied block and does not stop the
        // search. RETURN inside an IF that was copied from an OBEY file counts the block and then
        // the file, so two sources are popped.
        if (kind == SourceObey || kind == SourcePushedBack ||
            (kind == SourceProcedure && record->call_scope != nullptr)) {
            found = true;
            break;
        }
        // Each record holds the kind of the source beneath it, so kind keeps in step with the
        // record the loop looks at next.
        kind = record->previous_kind;
    }
    if (!found) {
        ReportCommandError("NOCMND");
        return;
    }
    while (pops-- > 0)
        PopInputSource();
    MarkInputMoved();
    // ABORT fails only after the sources are popped, so the failure meets the input that was
    // returned to.
    if (fail) CommandStatus = 0;
}

void AssignCommand() {
    const std::uint8_t level = ReadLevel(ControlSettings.assign_level);
    Name16 name = MakeName16("");
    ReadName16Option(MakeKey8("ARGNAME"), name, true);
    text_type text = nullptr;
    bool list_file = false;
    if (CommandStatus == 1) ReadListSource(text, ListContextAssign, list_file);
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    // A missing value gives the variable an empty text instead of a null one.
    if (text == nullptr) text = StringToText("");
    scope_type* scope = nullptr;
    variable_type* variable = nullptr;
    FindVariable(name, level == LevelGlobal, scope, variable);
    if (scope == nullptr) return;
    AssignVariable(name, scope, variable, text);
}

// ELSE is reached as a command only when the branch before it has run, so it jumps over the other
// branch and closes the IF. After a false condition IfCommand lands behind this mark instead.
void ElseCommand() {
    if (!InProcedureSource() || InputState.scope_top == nullptr ||
        InputState.scope_top->kind != ScopeIf) {
        ReportCommandError("MACBADEL");
        return;
    }
    text_cursor jump;
    if (!ReadBlockMark(0, nullptr, jump)) return;
    // The jump reads its bytes from the current text, so it comes before the scope is ended.
    JumpByMark(jump);
    EndBlockScope();
    MarkInputMoved();
}

void EndBlockCommand() {
    if (!InProcedureSource()) {
        ReportCommandError("MACBADEN");
        return;
    }
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    const scope_type* scope = InputState.scope_top;
    // 255 stands for having no scope and matches no case. A REPEAT scope is not listed either: END
    // is refused there, because UNTIL closes it.
    switch (scope == nullptr ? 255 : scope->kind) {
        case ScopeCall:
        case ScopeErrorHandler:
            // The call or handler has its own input source; popping it goes back to where it was
            // started from.
            PopInputSource();
            MarkInputMoved();
            break;
        case ScopeFor:
            NextForIteration();
            break;
        case ScopeWhile:
            RepeatWhile();
            break;
        case ScopeIf:
            EndBlockScope();
            MarkInputMoved();
            break;
        default:
            ReportCommandError("MACINEND");
            break;
    }
}

void ErrorCommand() {
    if (InProcedureSource()) {
        state_type* top = InputState.top;
        // In a called procedure the handler needs no copy: the call's scope notes where in the
        // procedure text it begins.
        if (top != nullptr && top->call_scope != nullptr) {
            text_cursor jump;
            if (!ReadBlockMark(0, nullptr, jump)) return;
            // The handler starts with the first command of the block, after ERROR's ";".
            SkipCommandEnd();
            scope_type* call = top->call_scope;
            // Has to be noted before the jump, which moves the cursor past the whole handler.
            call->handler_position = InputState.cursor;
            call->has_handler = true;
            JumpByMark(jump);
            return;
        }
        if (top != nullptr && top->previous_kind == SourceObey) {
            ReportCommandError("ERROBMAC");
        } else {
            ReportCommandError("NOCMND");
        }
        return;
    }
    if (InputState.kind != SourceObey) {
        ReportCommandError("NOCMND");
        return;
    }
    scope_type* scope = InputState.scope_top;
    // The handler belongs to the OBEY file itself, so ERROR is refused while another scope is open
    // on top of the file's own.
    if (scope == nullptr || scope->kind != ScopeObey) {
        ReportCommandError("ERRINOBE");
        return;
    }
    // The old handler goes before the new one is read. If reading fails, the file is left without
    // a handler and not with a text already released.
    ReleaseText(scope->handler_text);
    scope->has_handler = false;
    scope->handler_position = text_cursor{};
    text_type text = nullptr;
    if (EmptyHandlerFollows()) {
        // Builds the same layout that HandlerStart expects: a mark of five bytes, then the
        // command. The explicit length 5 is needed because the literal holds zero bytes, at which
        // std::string would stop.
        text = StringToText(std::string("\xFC\x03\x00\x00\x00", 5) + EndCommandText());
    } else {
        SetInputCapture(true);
        text = InputState.capture_text;
        CaptureBlock(BlockKeyError, CmdERROR, text);
        // Switched off before the status is tested, so a failed block does not leave capture on
        // for the input that follows.
        SetInputCapture(false);
        if (CommandStatus == 0) return;  // the temporary text goes with the command
    }
    DetachText(text);
    scope->handler_text = text;
    scope->handler_position = HandlerStart(text);
    scope->has_handler = true;
    MarkInputMoved();
}

void ForCommand() {
    bool copied = false;
    if (!EnterBlock(BlockKeyFor, CmdFOR, copied)) return;
    const state_type* block = InputState.top;
    // Everything is read into this list before a scope is pushed, so a mistake in the command
    // leaves no half-made loop behind.
    std::vector<loop_variable> variables;
    ParseCommandOptions();
    while (CommandStatus == 1) {
        // Tested before reading, so the eleventh variable is the one that gives FORINDEX.
        if (static_cast<int>(variables.size()) == MaxLoopVariables) {
            ReportCommandError("FORINDEX");
            break;
        }
        variables.emplace_back();
        if (!ReadLoopVariable(variables.back()) || !NextIsWord()) break;
    }
    if (CommandStatus == 1) ExpectEndOfCommand();
    if (CommandStatus == 0) {
        DropCopiedBlock(copied, block);
        return;
    }
    const int n = static_cast<int>(variables.size());
    if (!PushScope(ScopeFor, n)) {
        DropCopiedBlock(copied, block);
        return;
    }
    scope_type* scope = InputState.scope_top;
    for (int i = 0; i < n; ++i) {
        loop_variable& v = variables[static_cast<std::size_t>(i)];
        variable_type* variable = nullptr;
        if (!NewVariable(variable)) break;
        variable->name = v.name;
        // The first round shows the value as typed, later ones as a formatted number: 01 TO 3
        // gives 01, 2, 3.
        text_type value = StringToText(v.first);
        DetachText(value);
        variable->value = value;
        variable->next = scope->variables;
        scope->variables = variable;
        for_slot_type& slot = scope->slots[i];
        slot = v.slot;
        // Set after the slot has been copied, since the copy would overwrite it. AdvanceSlot
        // writes each new value through this pointer, so the variable must live as long as the
        // scope.
        slot.variable = variable;
        if (slot.type == 0) {
            slot.text = StringToText(v.list);
            DetachText(slot.text);
            slot.position = text_cursor{slot.text, 0};
        }
    }
    if (CommandStatus == 0) {
        DropCopiedBlock(copied, block);
        return;
    }
    scope->iteration = 1;
    // The loop starts behind the FOR command, so its values and options are read once and not on
    // each round.
    SaveLoopStart(scope);
    CommandLoop.command_ended = 1;
}

void GotoCommand() {
    const Key8 key = MakeKey8("LABEL");
    Name16 label = MakeName16("");
    if (InProcedureSource()) {
        std::uint8_t scopes = 0;
        text_cursor jump;
        if (!ReadBlockMark(1, &scopes, jump)) return;
        // The placeholder counts the scopes the jump leaves. 255 says instead that the label is
        // named after the mark and has to be looked for in the OBEY file.
        if (scopes != 255) {
            state_type* top = InputState.top;
            if (top == nullptr || top->text == nullptr) {
                ReportCommandError("MACINGOT");
                return;
            }
            // Never goes below the scope level at which this text began; popping further would end
            // scopes of the caller.
            for (int i = 0; i < scopes && InputState.scope_top != top->scope_level; ++i)
                PopScope();
            InputState.cursor = jump;
            const int high = Byte(GetTextChar(InputState.cursor));
            const int low = Byte(GetTextChar(InputState.cursor));
            const int index = Byte(GetTextChar(InputState.cursor));
            // Unlike the jump of a block mark, this one counts from the beginning of the text, so
            // the cursor is reset once the three bytes have been read.
            InputState.cursor = text_cursor{top->text, 0};
            JumpInProcedureText(high * 256 + low, index);
            MarkInputMoved();
            return;
        }
        ReadName16Option(key, label, true);
        ExpectEndOfCommand();
        if (CommandStatus == 0) return;
        // Leaves the block so that the file beneath becomes the input. Only one source is popped,
        // so the block has to lie directly on the OBEY file.
        PopInputSource();
        if (InputState.kind != SourceObey) {
            ReportCommandError("MACINGOT");
            return;
        }
        SearchObeyLabel(label);
        return;
    }
    if (InputState.kind != SourceObey) {
        ReportCommandError("GOTNOMAC");
        return;
    }
    ReadName16Option(key, label, true);
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    SearchObeyLabel(label);
}

void SearchObeyLabel(const Name16& label) {
    // The search starts again from the top of the file, so labels before the GOTO are found too.
    if (InputState.kind != SourceObey || !RewindObeyFile()) {
        ReportCommandError("OBENOTAR");
        return;
    }
    const state_type* source = InputState.top;
    // The commands passed over are not run, so they are read in skip mode and with macros off. The
    // loop is left only by break, so the lines after it put both back in every case.
    const bool skip_mode = Scanner.skip_mode;
    InputState.macro_off = true;
    Scanner.skip_mode = true;
    Scanner.current = 0;  // the next token starts the file's first line
    tokenBuffer.kind = TokNone;
    bool found = false;
    bool invalid = false;
    for (;;) {
        NextToken();
        if (InputState.top != source || tokenBuffer.kind == TokEndLine ||
            tokenBuffer.kind == TokReadFailed) {
            break;
        }
        if (tokenBuffer.kind == TokEndCommand) continue;
        std::uint8_t code = CmdEXEC;
        bool is_command = false;
        if (tokenBuffer.kind == TokWord) {
            LookupCommandWord(tokenBuffer.word, Scanner.word_length, code, is_command);
        }
        if (is_command && code == CmdTARGET) {
            NextToken();
            if (tokenBuffer.kind != TokWord) {
                invalid = true;
                break;
            }
            if (tokenBuffer.word == label) {
                NextToken();
                // A label counts only when its command ends right after it; "TARGET X Y;" is
                // passed over when X is looked for.
                if (tokenBuffer.kind == TokEndCommand) {
                    found = true;
                    break;
                }
            }
        }
        // Within MATRIX an apostrophe is an operator. Read as a quote it would open a string that
        // could swallow the text up to the next one, with any TARGET in between.
        if (is_command && code == CmdMATRIX) SetApostropheOperator(true);
        const bool ended = SkipToCommandEnd();
        SetApostropheOperator(false);
        if (!ended) break;
    }
    Scanner.skip_mode = skip_mode;
    InputState.macro_off = false;
    MarkInputMoved();
    // Errors wait until the scanner's modes are restored.
    if (invalid) {
        ReportCommandError("OBEINVLA");
    } else if (!found) {
        ReportCommandError("OBENOTAR");
    }
}

void IfCommand() {
    bool copied = false;
    if (!EnterBlock(BlockKeyIf, CmdIF, copied)) return;
    const state_type* block = InputState.top;
    std::uint8_t else_flag = 0;
    text_cursor jump;
    if (!ReadBlockMark(1, &else_flag, jump)) {
        DropCopiedBlock(copied, block);
        return;
    }
    // The flag is accepted as the number 1 or as the digit.
    const bool has_else = else_flag == 1 || else_flag == '1';
    bool truth = false;
    ParseCommandOptions();
    if (CommandStatus == 1) EvaluateCondition(truth);
    if (truth && CommandStatus == 1) {
        // The branch follows directly. The scope tells ELSE and END that they belong to an IF.
        PushScope(ScopeIf, 0);
        return;
    }
    // A failed condition takes the same path as a false one: the branch is jumped over.
    PopToProcedureSource();
    if (InputState.top != block) return;
    JumpByMark(jump);
    if (has_else) {
        // The jump landed behind ELSE's mark, where the ";" of ELSE still stands. The other branch
        // then gets its own IF scope for END to close.
        SkipCommandEnd();
        PushScope(ScopeIf, 0);
    } else if (copied) {
        // Without an ELSE nothing of the copy is left to run.
        PopInputSource();
    }
    CommandLoop.command_ended = 1;
}

void RepeatCommand() {
    bool copied = false;
    if (!EnterBlock(BlockKeyRepeat, CmdREPEAT, copied)) return;
    const state_type* block = InputState.top;
    // REPEAT has no jump to read: its condition comes at the end, so the body runs at least once.
    ParseCommandOptions();
    ExpectEndOfCommand();
    if (CommandStatus == 0 || !PushScope(ScopeRepeat, 0)) {
        DropCopiedBlock(copied, block);
        return;
    }
    // Saved after the command's end has been read, so UNTIL goes back to the first command of the
    // body.
    SaveLoopStart(InputState.scope_top);
    CommandLoop.command_ended = 1;
}

void ResumeCommand() {
    static const Key8 modes[3] = {MakeKey8("SILENT"), MakeKey8("MESSAGE"), MakeKey8("ERROR")};
    // Choices are numbered from 1, so 2 is MESSAGE, the default, and 3 is ERROR.
    int mode = 2;
    ReadChoiceOption(MakeKey8("MODE"), modes, 3, 2, mode);
    text_type text = nullptr;
    ReadTextOption(MakeKey8("TEXT"), text);
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    if (InputState.kind != SourceConsole) {
        ReportCommandError("RESNOTIN");
        return;
    }
    // Only a console level opened by SUSPEND carries this scope. The test protects the outermost
    // console from being popped, and refuses RESUME while a scope opened since then is on top.
    if (InputState.top == nullptr || InputState.scope_top == nullptr ||
        InputState.scope_top->kind != ScopeSuspended) {
        ReportCommandError("RESNOSUS");
        return;
    }
    // Popped before anything is reported, so the failure of mode ERROR falls in the resumed source
    // and not in the console level just left.
    PopInputSource();
    MarkInputMoved();
    switch (mode) {
        case 2:
            if (text != nullptr) {
                OutputRepeat(' ', 4);
                OutputText(4, text);
            } else {
                ReportMessage("RESUME");
            }
            break;
        case 3:
            if (text == nullptr) {
                ReportCommandError("RESERROR");
                break;
            }
            // The failure is set by hand because the line shows the user's own text and not a
            // message looked up by key.
            CommandStatus = 0;
            Output.line.error_line = true;
            OutputString(" ** ");
            OutputText(4, text);
            break;
        default:
            break;
    }
}

void SuspendCommand() {
    static const Key8 modes[2] = {MakeKey8("MESSAGE"), MakeKey8("INVOKE")};
    int mode = 1;
    ReadChoiceOption(MakeKey8("MODE"), modes, 2, 1, mode);
    text_type text = nullptr;
    ReadTextOption(MakeKey8("TEXT"), text);
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    if (mode == 2) {
        SuspendForClient(255, text);
        return;
    }
    if (text != nullptr) {
        OutputRepeat(' ', 4);
        OutputText(4, text);
    } else {
        ReportMessage("SUSPEND");
    }
    if (!PushInputSource(SourceConsole)) return;
    // Pushed after the new source, so it lies on top of that console level, where RESUME looks for
    // it.
    PushScope(ScopeSuspended, 0);
    MarkInputMoved();
}

void SuspendForClient(std::int32_t mode, text_type text) {
    // Detached so that the reply's text outlives the command that made it.
    DetachText(text);
    SetClientPortReply(mode, text);
    if (!PushInputSource(SourceConsole)) return;
    PushScope(ScopeSuspended, 0);
    MarkInputMoved();
}

// Running a label only checks its form. The name matters to SearchObeyLabel, which reads the
// file's text and not anything noted here.
void TargetCommand() {
    Name16 label = MakeName16("");
    ReadName16Option(MakeKey8("LABEL"), label, true);
    ExpectEndOfCommand();
}

void TellCommand() {
    // At least 40 even for a narrower page: with PAGE_WID 20, INDENT may still go up to 40 and
    // lines are centered within 40.
    const std::int32_t width = std::max<std::int32_t>(Output.settings.PAGE_WID, 40);
    bool clear = false;
    bool center = false;
    bool nocr = false;
    std::int32_t indent = 0;
    text_type text = nullptr;
    ReadYesNoOption(MakeKey8("CLEAR"), clear, false);
    ReadYesNoOption(MakeKey8("CENTER"), center, false);
    ReadIntegerOption(MakeKey8("INDENT"), indent, 0, 0, width);
    ReadYesNoOption(MakeKey8("NOCR"), nocr, false);
    ReadTextOption(MakeKey8("MESSAGE"), text);
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    // Done only after the whole command has been read, so a mistake in it does not eject the page.
    if (clear) EjectPage();
    if (center || nocr) {
        WriteTellLines(text, indent, center, nocr, width);
        return;
    }
    // An empty message writes nothing here, not even an empty line, though CLEAR has already taken
    // effect.
    if (text == nullptr || text->text[0] == 0) return;
    OutputRepeat(' ', indent);
    OutputText(indent, text);
}

void UnassignCommand() {
    const std::uint8_t level = ReadLevel(ControlSettings.unassign_level);
    const Key8 key = MakeKey8("ARGNAME");
    std::vector<Name16> names;
    const Name16 all = MakeName16("*");
    // All names are collected, and the end of the command checked, before the first one is
    // removed, so a syntax error leaves the variables as they were.
    do {
        bool found = false;
        SeekOption(key, KindSet({TokWord, TokStar}), found);
        if (CommandStatus == 0) return;
        if (found && tokenBuffer.kind == TokWord) {
            names.push_back(tokenBuffer.word);
        } else if (found && tokenBuffer.kind == TokStar) {
            names.push_back(all);
        } else {
            ReportCommandError("MISSNAME");
            return;
        }
        tokenBuffer.kind = TokNone;
    } while (MoreItems(MakeKey8("ARGNAMES"), static_cast<int>(names.size()), MaxListValues) == 0);
    ExpectEndOfCommand();
    if (CommandStatus == 0) return;
    for (const Name16& name : names) {
        scope_type* scope = nullptr;
        variable_type* variable = nullptr;
        FindVariable(name, level == LevelGlobal, scope, variable);
        if (scope == nullptr) continue;
        if (name == all) {
            // Only the scope the search stopped at: its variables are the level's own.
            if (scope->kind != ScopeGlobal && scope->kind != ScopeCall &&
                scope->kind != ScopeObey) {
                continue;
            }
            while (scope->variables != nullptr) {
                // The next link is read before the variable that holds it is disposed of.
                variable_type* next = scope->variables->next;
                ReleaseText(scope->variables->value);
                DisposeVariable(scope->variables);
                scope->variables = next;
            }
            continue;
        }
        if (variable == nullptr) continue;
        // The loop's slot points at this variable and writes its next value there, so it must live
        // until the loop ends. Names earlier in the list have been removed by then.
        if (scope->kind == ScopeFor) {
            ReportCommandError("UNASSFOR");
            return;
        }
        // Walks the links and not the variables, so the first one in the chain is taken out in the
        // same way as any other.
        for (variable_type** link = &scope->variables; *link != nullptr; link = &(*link)->next) {
            if (*link == variable) {
                *link = variable->next;
                break;
            }
        }
        ReleaseText(variable->value);
        DisposeVariable(variable);
    }
}

void UntilCommand() {
    if (!InProcedureSource()) {
        ReportCommandError("MACBADUN");
        return;
    }
    scope_type* scope = InputState.scope_top;
    if (scope == nullptr || scope->kind != ScopeRepeat) {
        ReportCommandError("MACINUNT");
        return;
    }
    bool truth = false;
    ParseCommandOptions();
    if (CommandStatus == 1) EvaluateCondition(truth);
    // A condition or a block that cannot be read ends the loop as well: repeating it would
    // fail the same way for ever.
    if ((truth && CommandStatus == 1) || CommandStatus == 0) {
        PopToProcedureSource();
        // Ends the loop's scope only if it is still on top, as a failed condition may have unwound
        // it.
        if (InputState.scope_top == scope) EndBlockScope();
        MarkInputMoved();
        return;
    }
    GoToLoopStart(scope);
    Scanner.current = ' ';
}

void WhileCommand() {
    bool copied = false;
    if (!EnterBlock(BlockKeyWhile, CmdWHILE, copied)) return;
    const state_type* block = InputState.top;
    text_cursor jump;
    if (!ReadBlockMark(0, nullptr, jump)) {
        DropCopiedBlock(copied, block);
        return;
    }
    // Noted before the option block is read, so RepeatWhile reads the block and the condition
    // again.
    const text_cursor condition = InputState.cursor;
    bool truth = false;
    ParseCommandOptions();
    if (CommandStatus == 1) EvaluateCondition(truth);
    if (truth && CommandStatus == 1) {
        // A WHILE scope keeps the place of the condition, where FOR and REPEAT keep that of the
        // body.
        if (PushScope(ScopeWhile, 0)) {
            InputState.scope_top->loop_start = condition;
            InputState.scope_top->loop_character = ' ';
        }
        return;
    }
    PopToProcedureSource();
    if (InputState.top != block) return;
    // A condition that is false at the start means the body never runs: a copied block is dropped
    // whole, one inside a procedure text is jumped over.
    if (copied) {
        PopInputSource();
        MarkInputMoved();
        return;
    }
    JumpByMark(jump);
}

// The level stored here is what ReadLevel falls back on when the command names none.
void AssignSettings(settings_request_type& request) {
    SettingChoice(request, KeyLevel, ControlSettings.assign_level, LevelLocal, LevelChoices, 2);
}

void UnassignSettings(settings_request_type& request) {
    SettingChoice(request, KeyLevel, ControlSettings.unassign_level, LevelLocal, LevelChoices, 2);
}

void RunControlCommand() {
    // Conditions may hold dates; file names are not read while a control command runs.
    Expressions.allowed |= KindSet({TokDate});
    Expressions.allowed &= static_cast<TokenKindSet>(~KindSet({TokFilename}));
    // Commands that open or close blocks read their options themselves, because the block has to
    // be copied or its mark read first. Most of the others go through RunAfterOptionBlock.
    switch (CommandLoop.current_code) {
        case CmdABORT:
            RunAfterOptionBlock(ControlSettings, [] { ReturnCommand(true); });
            break;
        case CmdACCEPT:
            AcceptCommand();
            break;
        case CmdASSIGN:
            RunAfterOptionBlock(ControlSettings, AssignCommand);
            break;
        case CmdELSE:
            ElseCommand();
            break;
        case CmdEND:
            EndBlockCommand();
            break;
        case CmdERROR:
            ErrorCommand();
            break;
        case CmdEXEC:
            ExecCommand();
            break;
        case CmdFOR:
            ForCommand();
            break;
        case CmdGOTO:
            GotoCommand();
            break;
        case CmdIF:
            IfCommand();
            break;
        case CmdPROCEDURE:
            ProcedureCommand();
            break;
        case CmdREPEAT:
            RepeatCommand();
            break;
        case CmdRESUME:
            RunAfterOptionBlock(ControlSettings, ResumeCommand);
            break;
        case CmdRETURN:
            RunAfterOptionBlock(ControlSettings, [] { ReturnCommand(false); });
            break;
        case CmdSUSPEND:
            RunAfterOptionBlock(ControlSettings, SuspendCommand);
            break;
        case CmdTARGET:
            TargetCommand();
            break;
        case CmdTELL:
            RunAfterOptionBlock(ControlSettings, TellCommand);
            // What a script tells its user reports its progress: it is shown now, not when the
            // console's input next runs dry.
            FlushClientWhileBusy();
            break;
        case CmdUNASSIGN:
            RunAfterOptionBlock(ControlSettings, UnassignCommand);
            break;
        case CmdUNTIL:
            UntilCommand();
            break;
        case CmdWHILE:
            WhileCommand();
            break;
        default:
            ReportCommandError("SORRY");
            break;
    }
    // Sets the fixed state for other commands, dates out and file names in, and does not restore a
    // saved one. The switch must therefore not return early.
    Expressions.allowed &= static_cast<TokenKindSet>(~KindSet({TokDate}));
    Expressions.allowed |= KindSet({TokFilename});
}

}  // namespace quorin
