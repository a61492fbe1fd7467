// Procedures and blocks: the block compiler, which copies a block or a procedure body into a
// procedure text with jump marks while the scanner captures what it reads; PROCEDURE, which
// stores a compiled body with its argument definitions; EXEC and ACCEPT, which read argument
// values and bind them as variables; conditions and variable assignment for the control
// commands. Running the compiled text (IF, END, GOTO ...) belongs to control_commands.cpp.
#include "kernel/procedures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "banks/object_bodies.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/evaluator.h"
#include "kernel/expression_text.h"
#include "kernel/expressions.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/missing_values.h"
#include "kernel/option_lookups.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/scanner.h"
#include "kernel/series_loading.h"
#include "kernel/settings.h"

namespace quorin {

// The ECHO and SYSTEM switches of the procedure commands. ProcedureCommand puts the whole struct
// back when it ends and ExecCommand puts back ECHO, so a switch given on one command does not stay
// set for the next.
procedures_unit_type Procedures;

namespace {

// Sizes the arrays in block_stack_type, so CompileBlock must refuse a deeper block before it
// writes an entry. ProcedureTextIsSound uses the same number as the highest number of blocks a
// stored GOTO may leave.
constexpr int MaxNesting = 20;
// Deep enough for any real chain of calls; a procedure that calls itself without end stops
// here with a traceback of this many lines instead of filling memory.
constexpr int MaxCallDepth = 100;
// Counts names, not TARGET commands: FindLabel makes an entry for a name that a GOTO has used but
// no TARGET has defined yet.
constexpr int MaxLabels = 20;
// Limits the forward GOTOs that are open at one time. A slot is free again once its TARGET has
// been compiled, so a long procedure may hold many more in all.
constexpr int MaxForward = 20;
// Holds for reading definitions and for stored ones, where the count is a single byte.
constexpr int MaxArguments = 25;
// Must stay below 32768, because WriteDefinitions stores the limit as a signed 16-bit number.
constexpr int MaxListLimit = 5000;
// Texts stored with this version hold compiled bytes that ExecCommand can run after a check. Lower
// versions hold source, which is compiled at each EXEC, and higher ones are refused.
constexpr int ProcedureFormatVersion = 4;
constexpr std::int32_t WholeRangeLast = 0x3FFFFFFF;  // beyond any period of any frequency

// These four values share the text with ordinary characters. A block mark is followed by its
// length byte, a skip mark by three jump bytes and a line mark by two bytes. Unresolved fills the
// first value byte of a four-byte mark until the compiler knows it.
constexpr unsigned char BlockMark = 252;
constexpr unsigned char SkipMark = 253;
constexpr unsigned char LineMark = 254;
constexpr unsigned char Unresolved = 255;

const Key8 KeyCommand = MakeKey8("COMMAND");

// Plain char may be signed, and then a mark such as 252 would compare as a negative number and
// jump bytes above 127 would spoil the sums. The character class functions of the C library also
// need a value that is not negative.
unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// ---- compile state --------------------------------------------------------------------

struct block_stack_type {
    // Number of open blocks; only the entries below it mean anything. The serials tell apart
    // blocks that stand at the same depth one after the other, for which the depth alone would be
    // equal.
    int depth = 0;
    std::array<int, MaxNesting> serials{};
    std::array<std::uint8_t, MaxNesting> kinds{};  // opening codes, to refuse GOTO in ERROR
};

struct label_type {
    // An entry may be made by a GOTO before its TARGET is seen. Until defined is true, blocks and
    // position hold nothing of use.
    Name16 name = MakeName16("");
    bool defined = false;
    block_stack_type blocks;
    text_cursor position;
};

// The four bytes of a GOTO mark that resolution fills: scope byte and jump bytes.
struct goto_mark_type {
    // Where the scope byte stands, which will say how many blocks the GOTO leaves. The cursors are
    // kept because the mark is written before the label's place is known.
    text_cursor scope;
    std::array<text_cursor, 3> jump;
};

struct reference_type {
    // Marks a GOTO whose jump bytes are still blank. The blocks are a copy of those open at the
    // GOTO, since the compiler's own stack has changed by the time the TARGET is met.
    bool in_use = false;
    int label = 0;
    block_stack_type blocks;
    goto_mark_type mark;
};

// Everything one compilation remembers. Nested blocks share it, so a label can be reached from an
// inner block and no two blocks of one text have the same serial. Slot 0 of the references serves
// backward GOTOs, which are resolved at once; slots 1 to 20 hold forward ones.
struct compile_state_type {
    bool active = false;
    bool from_obey = false;  // GOTOs may stay unresolved: they search the file when run
    block_stack_type blocks;
    int serial_counter = 0;
    std::vector<label_type> labels;
    std::array<reference_type, MaxForward + 1> references;
};
compile_state_type Compile;

// Procedure records named by running procedure sources; a record is dropped once no source
// names it.
std::vector<std::unique_ptr<procedure_record_type>> ProcedureRecords;

// ---- writing into the capture -----------------------------------------------------------

// Writes one byte at the capture position and answers where it stands.
text_cursor CaptureByte(unsigned char b) {
    // The cursor returned counts from 1: its index is that of the byte just written, so PatchByte
    // subtracts 1 to reach it later, even when the capture has moved on to other chunks.
    PutTextChar(InputState.capture_cursor, static_cast<char>(b));
    return InputState.capture_cursor;
}

// Ends the capture text after what was written without moving past it.
void CaptureEnd() {
    // The next byte written replaces this 0. The text is therefore ended at this point while it
    // can still grow.
    PutTextChar(InputState.capture_cursor, 0);
    --InputState.capture_cursor.index;
}

// Overwrites one byte written earlier. A cursor without a chunk, as in a mark that was not
// written, is passed over silently.
void PatchByte(const text_cursor& at, int value) {
    if (at.chunk != nullptr && at.index >= 1 && at.index <= TextChunkSize) {
        at.chunk->text[at.index - 1] = static_cast<char>(value);
    }
}

// Chunks from base to target along the chain; -1 when target does not follow base.
std::int32_t ChunkDistance(const string_chunk_type* base, const string_chunk_type* target) {
    // Chunks are linked forwards only, so the walk finds a target at or after the base. A target
    // in the base chunk itself gives 0.
    std::int32_t distance = 0;
    for (const string_chunk_type* c = base; c != nullptr; c = c->next, ++distance) {
        if (c == target) return distance;
    }
    return -1;
}

// Stores a place as chunk distance, high byte first, and index within the chunk. A target 300
// chunks after the base at index 17 becomes 1, 44, 17, since 1 * 256 + 44 is 300. The reader must
// count from the same base: the mark's own chunk for a block, the first chunk of the text for a
// GOTO.
void PatchJump(const std::array<text_cursor, 3>& jump, const string_chunk_type* base,
               const text_cursor& target) {
    std::int32_t distance = ChunkDistance(base, target.chunk);
    // Two jump bytes reach 65535 chunks; a block larger than that cannot be compiled.
    if (distance < 0 || distance > 0xFFFF) {
        ReportCommandError("MACEXNES");
        return;
    }
    PatchByte(jump[0], (distance >> 8) & 0xFF);
    PatchByte(jump[1], distance & 0xFF);
    PatchByte(jump[2], target.index);
}

// A block mark: 252, its length, n placeholder bytes of value fill, three blank jump bytes.
struct block_mark_type {
    // Stays false in a mark that was only declared, so that PatchBlockJump leaves it alone.
    bool written = false;
    text_cursor flag;
    std::array<text_cursor, 3> jump;
};

// Puts the mark at the capture position, straight after the command word just read. The flag is
// written only for IF, where it later becomes 1 if the block has an ELSE and 0 if not. The cursors
// returned let CompileBlock fill in the jump when it reaches the ELSE or END.
block_mark_type WriteBlockMark(bool with_flag) {
    block_mark_type mark;
    mark.written = true;
    CaptureByte(BlockMark);
    CaptureByte(with_flag ? 4 : 3);
    if (with_flag) mark.flag = CaptureByte(Unresolved);
    for (text_cursor& j : mark.jump)
        j = CaptureByte(' ');
    CaptureEnd();
    return mark;
}

void PatchBlockJump(const block_mark_type& mark) {
    if (!mark.written) return;
    // The base is the chunk of the last jump byte, not of the mark's first byte, because a mark
    // can lie across the edge of two chunks. ProcedureTextIsSound counts from the same byte.
    PatchJump(mark.jump, mark.jump[2].chunk, InputState.capture_cursor);
}

// ---- labels and references --------------------------------------------------------------

bool SameBlocksAsPrefix(const block_stack_type& label, const block_stack_type& from) {
    // A GOTO may leave blocks but not enter one, so each block open at the label must also be open
    // at the GOTO. With serials 1, 2 at the label, a GOTO within 1, 2, 5 is allowed, while one
    // within 1, 3 is not, although it stands at the same depth.
    if (from.depth < label.depth) return false;
    return std::equal(label.serials.begin(), label.serials.begin() + label.depth,
                      from.serials.begin());
}

// Gives the index of the name and adds an undefined entry if it is new, so GOTO and TARGET may
// come in either order. An index is given rather than a pointer because adding a label can move
// the vector's contents. The answer is -1 when the table is full.
int FindLabel(const Name16& name) {
    for (std::size_t i = 0; i < Compile.labels.size(); ++i) {
        if (Compile.labels[i].name == name) return static_cast<int>(i);
    }
    if (Compile.labels.size() >= MaxLabels) {
        ReportCommandError("MACEXLAB");
        return -1;
    }
    label_type label;
    label.name = name;
    Compile.labels.push_back(label);
    return static_cast<int>(Compile.labels.size()) - 1;
}

// Fills the mark of a GOTO once its label is defined. CompileGoto calls it for a label already
// passed and DefineLabel for those that waited. The slot is freed first, so a refused GOTO is not
// reported a second time as unresolved.
void ResolveReference(reference_type& ref) {
    const label_type& label = Compile.labels[static_cast<std::size_t>(ref.label)];
    ref.in_use = false;
    if (!SameBlocksAsPrefix(label.blocks, ref.blocks)) {
        ReportCommandError("MACINVGO");
        return;
    }
    // The number of blocks to leave: a GOTO at depth 3 to a label at depth 1 gets 2, and one
    // within the same block gets 0.
    PatchByte(ref.mark.scope, ref.blocks.depth - label.blocks.depth);
    // Counted from the first chunk of the text, since a label may lie before the GOTO and a
    // distance cannot be negative.
    PatchJump(ref.mark.jump, InputState.capture_text, label.position);
}

// The command ends at ";" or, at the console, at the end of its line (a ";" is written).
bool AtCommandEnd() {
    // The answer is false, with the token left in place, if the command has more to read; the
    // caller decides whether that is an error.
    if (tokenBuffer.kind == TokNone) NextToken();
    if (tokenBuffer.kind == TokEndCommand) {
        tokenBuffer.kind = TokNone;
        return true;
    }
    // The line end itself is not taken, and ReadBlockCommandWord passes over it later. Without the
    // ";" the copy would run this command into the next one.
    if (tokenBuffer.kind == TokEndLine && InputIsConsole()) {
        CaptureByte(';');
        CaptureEnd();
        return true;
    }
    return false;
}

// The word and ";" that follow GOTO and TARGET; false with the key reported otherwise.
bool ReadLabelWord(Name16& name, const char* key) {
    // Drops the command word so that the next token read is the label.
    tokenBuffer.kind = TokNone;
    NextToken();
    if (CommandStatus != 1) return false;
    if (tokenBuffer.kind != TokWord) {
        ReportCommandError(key);
        return false;
    }
    name = tokenBuffer.word;
    tokenBuffer.kind = TokNone;
    if (!AtCommandEnd()) {
        // If the scanner has already reported an error, that one stands and the key is not
        // reported over it.
        if (CommandStatus == 1) ReportCommandError(key);
        return false;
    }
    return true;
}

// The label's position is after the whole TARGET command, so that a GOTO goes on with the
// command that follows it.
void DefineLabel() {
    Name16 name = BlankName16;
    if (!ReadLabelWord(name, "MACINVLA")) return;
    // Taken now because ReadLabelWord has just captured the end of the command, and the capture
    // position is the place where the next command will begin.
    const text_cursor position = InputState.capture_cursor;
    int index = FindLabel(name);
    if (index < 0) return;
    label_type& label = Compile.labels[static_cast<std::size_t>(index)];
    if (label.defined) {
        ReportCommandError("MACDUPLA");
        return;
    }
    label.defined = true;
    label.blocks = Compile.blocks;
    label.position = position;
    // Forward GOTOs to this name have waited for its position. The block test is made for each of
    // them, and the loop does no more work after the first error.
    for (reference_type& ref : Compile.references) {
        if (ref.in_use && ref.label == index && CommandStatus == 1) ResolveReference(ref);
    }
}

// Looks at all open blocks and not just the innermost, so a GOTO in an IF within an ERROR block is
// refused too.
bool InsideErrorBlock() {
    for (int i = 0; i < Compile.blocks.depth; ++i) {
        if (Compile.blocks.kinds[static_cast<std::size_t>(i)] == CmdERROR) return true;
    }
    return false;
}

void CompileGoto() {
    if (InsideErrorBlock()) {
        ReportCommandError("MACINVGO");
        return;
    }
    goto_mark_type mark;
    // The mark must be written before the label is read, because the scanner adds the label to the
    // capture as it reads it. The mark then stands between the word GOTO and the name.
    CaptureByte(BlockMark);
    CaptureByte(4);
    mark.scope = CaptureByte(Unresolved);
    for (text_cursor& j : mark.jump)
        j = CaptureByte(' ');
    CaptureEnd();
    Name16 name = BlankName16;
    if (!ReadLabelWord(name, "MACINVGO")) return;
    int index = FindLabel(name);
    if (index < 0) return;
    const bool defined = Compile.labels[static_cast<std::size_t>(index)].defined;
    reference_type* slot = nullptr;
    // The label's place is known, so the mark can be filled below and none of the twenty forward
    // slots is used up.
    if (defined) {
        slot = &Compile.references[0];
    } else {
        for (int i = 1; i <= MaxForward; ++i) {
            if (!Compile.references[static_cast<std::size_t>(i)].in_use) {
                slot = &Compile.references[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (slot == nullptr) {
            ReportCommandError("MACEXFOR");
            return;
        }
    }
    // A forward GOTO stays in this slot with 255 as its scope byte until DefineLabel finds it. If
    // no TARGET comes, FinishCompilation reports it, except in a block from an OBEY file.
    slot->in_use = true;
    slot->label = index;
    slot->blocks = Compile.blocks;
    slot->mark = mark;
    if (defined) ResolveReference(*slot);
}

// ---- copying commands ---------------------------------------------------------------------

// Copies the rest of the command just read into the capture (the scanner writes what it
// reads): tokens up to ";" or, at the console, the end of the line.
void CopyRestOfCapturedCommand(std::uint8_t code) {
    // Nothing is carried out here, but the scanner must still divide the text as the command will
    // when it runs. It therefore gets the wildcard and apostrophe modes of the command.
    SetWildcardMode(InCommandSet(SetWildcard, code));
    // In a matrix expression an apostrophe after a name transposes. Read as an opening quote, it
    // would swallow the ";" and the commands that follow.
    if (code == CmdMATRIX) SetApostropheOperator(true);
    while (CommandStatus == 1) {
        if (tokenBuffer.kind == TokNone) NextToken();
        const std::uint8_t kind = tokenBuffer.kind;
        if (kind == TokReadFailed) {
            ReportCommandError(BlankKey8);
            break;
        }
        if (kind == TokEndCommand || kind == TokEndLine) {
            // Only the console can supply another line. In any other source the line end here
            // means that the text has run out before the command's \";\".
            if (kind == TokEndLine && !InputIsConsole()) {
                // A procedure text or expanded text ran out inside the block.
                ReportCommandError("MACNOEND");
                break;
            }
            AtCommandEnd();
            break;
        }
        // The token can be dropped because the scanner has already put its characters into the
        // capture.
        tokenBuffer.kind = TokNone;
    }
    // Every way out of the loop passes here, so the next command word is scanned in the ordinary
    // modes after an error as well.
    SetApostropheOperator(false);
    SetWildcardMode(false);
}

// The next command word of the block. Empty console lines between commands are passed over.
bool ReadBlockCommandWord(std::uint8_t& code) {
    // The word is read with the EXEC class active, and the class of the command being compiled is
    // put back afterwards. The loop is left only by break, so this happens on errors too.
    code = CmdEXEC;
    const std::uint8_t saved_class = Keywords.current_class;
    ActivateCommandClass(CmdEXEC);
    for (;;) {
        if (tokenBuffer.kind == TokNone) NextToken();
        if (CommandStatus != 1) break;
        if (tokenBuffer.kind == TokEndLine && InputIsConsole()) {
            tokenBuffer.kind = TokNone;
            continue;
        }
        if (tokenBuffer.kind == TokEndLine) {
            ReportCommandError("MACNOEND");
            break;
        }
        if (tokenBuffer.kind == TokReadFailed) {
            ReportCommandError(BlankKey8);
            break;
        }
        // Reads just the word. CompileBlock decides from the code whether the rest is copied,
        // marked or compiled as a block.
        ReadCommandWord(KeyCommand, code);
        break;
    }
    tokenBuffer.kind = TokNone;
    ActivateCommandClass(saved_class);
    return CommandStatus == 1;
}

// Starts from an empty state, so labels, serials and open GOTOs of an earlier text cannot be seen
// by this one.
void BeginCompilation(bool from_obey) {
    Compile = compile_state_type{};
    Compile.active = true;
    Compile.from_obey = from_obey;
}

// Any forward reference still open is an error, except in a block from an OBEY file,
// whose GOTOs search the file when they run.
void FinishCompilation() {
    // After an earlier error the open references say nothing new, so they are not looked at. The
    // compilation is closed in either case, and the next block starts afresh.
    if (CommandStatus == 1 && !Compile.from_obey) {
        for (const reference_type& ref : Compile.references) {
            if (ref.in_use) {
                ReportCommandError("MACUNRGO");
                break;
            }
        }
    }
    Compile.active = false;
}

// ---- procedure texts --------------------------------------------------------------------

// Writes the 0 that ends the captured text and gives its bytes (chunks in order).
std::string CapturedBytes() {
    // The caller has already written the closing 0 with CaptureByte. Chunks before the last give
    // all their bytes, the last only those up to the capture position, so the capture text and
    // cursor must still be those of the finished text.
    std::string bytes;
    for (const string_chunk_type* c = InputState.capture_text; c != nullptr; c = c->next) {
        if (c == InputState.capture_cursor.chunk) {
            bytes.append(c->text, static_cast<std::size_t>(InputState.capture_cursor.index));
            break;
        }
        bytes.append(c->text, TextChunkSize);
    }
    return bytes;
}

// A temporary text holding the bytes in 80-byte chunks; the rest of the last chunk is 0.
text_type TextFromBytes(std::string_view bytes) {
    // Cuts the bytes into chunks so that stored jumps, which count in chunks, lead to the same
    // places again. 200 bytes give chunks of 80, 80 and 40. Exactly 160 fill two chunks with no 0
    // added, so the bytes must bring their own. Empty input gives one chunk of zeros.
    text_cursor cursor;
    NextStringChunk(cursor);
    text_type first = cursor.chunk;
    std::size_t done = 0;
    for (;;) {
        const std::size_t n = std::min<std::size_t>(TextChunkSize, bytes.size() - done);
        std::fill(std::begin(cursor.chunk->text), std::end(cursor.chunk->text), 0);
        std::copy_n(bytes.data() + done, n, cursor.chunk->text);
        done += n;
        if (done >= bytes.size()) break;
        NextStringChunk(cursor);
    }
    return first;
}

// The position after which reading goes on when a jump with these bytes is taken from
// base chunk (0-based byte offsets).
std::int64_t JumpTarget(std::int64_t base_chunk, const std::string_view bytes, std::size_t at) {
    // From base chunk 2, the bytes 0, 1, 5 give (2 + 1) * 80 + 5 = 245, the offset of the next
    // byte to read. An index of 80 means the start of the following chunk; a higher one gives -1,
    // which the caller rejects as outside the text.
    const std::int64_t distance = Byte(bytes[at]) * 256 + Byte(bytes[at + 1]);
    const int index = Byte(bytes[at + 2]);
    if (index > TextChunkSize) return -1;
    return (base_chunk + distance) * TextChunkSize + index;
}

void DropUnusedProcedureRecords() {
    // Input sources hold plain pointers to the records, so the list of those still named is
    // gathered from the whole source stack first. ExecCommand calls this before it adds its own
    // new record.
    std::vector<const procedure_record_type*> live;
    for (const state_type* s = InputState.top; s != nullptr; s = s->link) {
        if (s->procedure != nullptr) live.push_back(s->procedure);
    }
    std::erase_if(ProcedureRecords, [&](const auto& record) {
        return std::find(live.begin(), live.end(), record.get()) == live.end();
    });
}

// ---- argument definitions ---------------------------------------------------------------

struct argument_definition {
    // One argument as PROCEDURE or ACCEPT defines it. A list_limit of 0 means a single value;
    // above 0 it is the highest number of values in a list. The key names the variable, and the
    // word is what the user types.
    std::uint8_t kind = ArgAny;
    std::int32_t list_limit = 0;
    Key8 key = MakeKey8("");
    Name16 word = MakeName16("");
    std::int32_t minimum_length = 0;
    std::string prompt;
    std::int32_t prompt_level = 5;
    std::string value;  // the DEFAULT until a value is read
};

// The number of the choice is used directly as the argument kind and is stored with the procedure.
// The order must therefore match the Arg codes, and a change to it would give procedures already
// stored other kinds.
const Key8 KindChoices[10] = {MakeKey8("COUNTER"), MakeKey8("NUMBER"), MakeKey8("DATE"),
                              MakeKey8("IDENT"),   MakeKey8("OBJECT"), MakeKey8("FILENAME"),
                              MakeKey8("LABEL"),   MakeKey8("ANY"),    MakeKey8("PHRASE"),
                              MakeKey8("EXPRESS")};

// Fills the last eight characters with blanks, so that the result compares equal to a name that
// was read as a word.
Name16 WidenKey(const Key8& key) {
    Name16 name = BlankName16;
    std::copy(key.begin(), key.end(), name.begin());
    return name;
}

std::string TextOrEmpty(text_type text) {
    return text == nullptr ? std::string() : TextToString(text);
}

void ReadArgumentDefinitions(std::vector<argument_definition>& definitions) {
    // Reads one definition per round of options until MoreItems says that no other follows. A
    // definition is added only after all its options have been read without error.
    definitions.clear();
    int count = 0;
    while (CommandStatus == 1) {
        argument_definition d;
        int kind = ArgAny;
        ReadChoiceOption(MakeKey8("TYPE"), KindChoices, 10, ArgAny, kind);
        d.kind = static_cast<std::uint8_t>(kind);
        bool list = false;
        ReadYesNoOption(MakeKey8("LIST"), list, false);
        if (list) {
            // The LIMIT setting is the default, brought into the allowed range: 0 becomes 1 and
            // 8000 becomes 5000.
            ReadIntegerOption(MakeKey8("NLIST"), d.list_limit,
                              std::clamp(Settings.LIMIT, 1, MaxListLimit), 1, MaxListLimit);
        }
        ReadName8Option(MakeKey8("INTERNAL"), d.key, true);
        ReadName16Option(MakeKey8("USER"), d.word, false);
        ReadIntegerOption(MakeKey8("LENGTH"), d.minimum_length, 0, 0, 19);
        text_type prompt = nullptr;
        ReadTextOption(MakeKey8("PROMPT"), prompt);
        ReadIntegerOption(MakeKey8("LEVEL"), d.prompt_level, 5, 0, 9);
        text_type value = nullptr;
        ReadTextOption(MakeKey8("DEFAULT"), value);
        if (CommandStatus != 1) return;
        d.prompt = TextOrEmpty(prompt);
        d.value = TextOrEmpty(value);
        // A minimum length has no meaning without a word to shorten, so the key serves as the word
        // if USER was not given.
        if (d.minimum_length > 0 && IsBlankName(d.word)) d.word = WidenKey(d.key);
        definitions.push_back(std::move(d));
        ++count;
        if (MoreItems(MakeKey8("ARGS"), count, MaxArguments) != 0) break;
    }
}

// ---- argument values --------------------------------------------------------------------

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(Byte(c)));
    return out;
}

bool RescanInFilenameMode(std::uint8_t kind) {
    // Quoted text and the ends of lines and commands stay as they are. Other tokens were cut by
    // the ordinary rules, which can split a file name, and must be scanned again.
    return kind != TokNone && kind != TokQuoted && kind != TokEndLine && kind != TokEndCommand;
}

// One value of a definition, appended to out; false when none was found.
bool ReadOneValue(const argument_definition& d, bool accepting, std::string& out) {
    const Key8& key = d.key;
    bool found = false;
    switch (d.kind) {
        case ArgCounter:
        case ArgNumber: {
            SeekOption(key, KindSet({TokInteger, TokReal, TokMinus}), found);
            if (!found || CommandStatus != 1) return false;
            std::string text;
            // The scanner gives a sign as a token of its own, so the number must be fetched before
            // anything can be kept.
            if (tokenBuffer.kind == TokMinus) {
                text = "-";
                tokenBuffer.kind = TokNone;
                NextToken();
                if (tokenBuffer.kind != TokInteger && tokenBuffer.kind != TokReal) {
                    ReportCommandError("SURPRISE");
                    return false;
                }
            }
            if (tokenBuffer.kind != TokInteger && tokenBuffer.kind != TokReal) return false;
            const std::string_view typed = TokenTextAsTyped();
            // A counter must be a whole number within 32 bits. A real token passes if it has no
            // point and is not too large, so 1E3 is accepted, while 2.5 and 3E9 are refused.
            if (d.kind == ArgCounter && tokenBuffer.kind == TokReal &&
                (typed.find('.') != std::string_view::npos ||
                 std::abs(tokenBuffer.real) > 2147483647.0)) {
                ReportCommandError("SURPRISE");
                return false;
            }
            // The typed characters are kept, not the converted number, so no digits are lost by
            // rounding.
            text += typed;
            out += text;
            tokenBuffer.kind = TokNone;
            return true;
        }
        case ArgDate:
        case ArgIdent:
        case ArgObject:
        case ArgLabel: {
            TokenKindSet allowed = KindSet({TokWord});
            if (d.kind == ArgDate) allowed = KindSet({TokDate, TokInteger, TokWord});
            if (d.kind == ArgObject) allowed = KindSet({TokWord, TokQualified, TokNameNumber});
            if (d.kind == ArgLabel) allowed = KindSet({TokWord, TokInteger});
            SeekOption(key, allowed, found);
            if (!found || CommandStatus != 1 || !KindIn(allowed, tokenBuffer.kind)) return false;
            const std::string_view typed = TokenTextAsTyped();
            // Labels keep their case as typed. Dates, identifiers and object names are put in
            // capitals.
            out += d.kind == ArgLabel ? std::string(typed) : UpperCase(typed);
            tokenBuffer.kind = TokNone;
            return true;
        }
        case ArgFilename:
        case ArgAny: {
            // The token may have been scanned before this argument's turn came. It is put back so
            // that it can be read whole in filename mode.
            if (RescanInFilenameMode(tokenBuffer.kind)) PushBackToken();
            SetFilenameMode(true);
            const TokenKindSet allowed = KindSet({TokWord, TokFilename, TokQuoted});
            SeekOption(key, allowed, found);
            found = found && CommandStatus == 1 && KindIn(allowed, tokenBuffer.kind);
            if (found) {
                out += tokenBuffer.kind == TokWord ? std::string(TokenTextAsTyped())
                                                   : TextToString(tokenBuffer.quoted);
                tokenBuffer.kind = TokNone;
            } else if (accepting && d.kind == ArgAny && CommandStatus == 1 &&
                       KindIn(Expressions.allowed, tokenBuffer.kind) &&
                       !KindIn(KindSet({TokEndLine, TokEndCommand, TokReadFailed, TokNone}),
                               tokenBuffer.kind)) {
                // An answer to ACCEPT may be any one item.
                out += TokenTextAsTyped();
                tokenBuffer.kind = TokNone;
                found = true;
            }
            // The mode is ended before any token is put back below. A token that was not a value
            // is then scanned again by the ordinary rules for whatever reads it next.
            SetFilenameMode(false);
            if (!found && CommandStatus == 1 && RescanInFilenameMode(tokenBuffer.kind)) {
                PushBackToken();
            }
            return found;
        }
        case ArgPhrase: {
            // A phrase takes all tokens up to the end of the command, so no further argument can
            // be given after it on that command.
            const TokenKindSet ends = KindSet({TokEndLine, TokEndCommand, TokReadFailed, TokNone});
            SeekOption(key, static_cast<TokenKindSet>(~ends), found);
            if (!found || CommandStatus != 1) return false;
            text_cursor cursor;
            NextStringChunk(cursor);
            text_type text = cursor.chunk;
            // Ends the text before the first token is added, then steps back so that this token
            // replaces the 0.
            PutTextChar(cursor, 0);
            --cursor.index;
            std::uint8_t previous = TokNone;
            int tokens = 0;
            while (CommandStatus == 1) {
                if (tokenBuffer.kind == TokNone) NextToken();
                if (KindIn(ends, tokenBuffer.kind)) break;
                AppendTokenText(cursor, previous);
                // After an opening bracket AppendTokenText is told the same as at the start of the
                // phrase, that no token came before.
                previous = tokenBuffer.kind == TokLParen ? std::uint8_t{TokNone} : tokenBuffer.kind;
                tokenBuffer.kind = TokNone;
                ++tokens;
            }
            if (tokens == 0) return false;
            out += TextToString(text);
            return true;
        }
        case ArgExpress: {
            expr_node_type* code = nullptr;
            text_type quoted = nullptr;
            std::string text;
            {
                // The recorder lives only in this inner block, so recording has ended before the
                // result is looked at. The compiled code merely shows that an expression was read;
                // the argument keeps its text.
                ExpressionTextRecorder recorder;
                ReadExpressionOption(key, code, quoted, 0, 0);
                text = recorder.Text();
            }
            if (code == nullptr || CommandStatus != 1) return false;
            out += text;
            return true;
        }
        default:
            return false;
    }
}

bool WildcardKind(std::uint8_t kind) {
    return kind == ArgIdent || kind == ArgObject || kind == ArgFilename || kind == ArgAny ||
           kind == ArgPhrase;
}

// Reads the values of the definitions as options of the current command through its DUMMY
// option slot, which stands in for each definition in turn.
void ReadArgumentValues(std::vector<argument_definition>& definitions, bool accepting) {
    // For each definition the slot takes on its key, word and prompt, the value or list is read
    // with ReadOneValue, and the slot is put back. Defaults are replaced only where a value was
    // found.
    std::uint8_t dummy = TemporaryOptionSlot;
    FindOptionSlot(MakeKey8("DUMMY"), dummy);
    const option_slot_type saved = Keywords.option_slots[dummy];
    for (argument_definition& d : definitions) {
        if (CommandStatus != 1) break;
        std::string prompt = d.prompt;
        // Without a prompt of its own, the argument asks with the word the user would type, or
        // with the key if there is no word.
        if (prompt.empty()) {
            const Name16 word = IsBlankName(d.word) ? WidenKey(d.key) : d.word;
            prompt = Name16ToString(word) + "?";
        }
        const text_lease help(StringToText(prompt));
        DetachText(help.get());
        option_slot_type& slot = Keywords.option_slots[dummy];
        NoteOptionSlotsChanged();
        slot.key = d.key;
        slot.word = d.word;
        slot.minimum_length = d.minimum_length;
        // The slot only borrows this text, so it must be put back before the help lease ends with
        // this round of the loop.
        slot.help = help.get();
        slot.prompt_level = d.prompt_level;

        SetWildcardMode(WildcardKind(d.kind));
        std::string value;
        bool any = false;
        int count = 0;
        for (;;) {
            const bool found = ReadOneValue(d, accepting, value);
            // Leaves only the inner loop, so the wildcard mode and the slot are still put back
            // after an error.
            if (CommandStatus != 1) break;
            if (!found) {
                // A list that asks for another item must have one. A missing first value is no
                // error and leaves the default.
                if (count > 0) ReportCommandError("BADLIST");
                break;
            }
            any = true;
            ++count;
            // Single values end here. For a list, items are joined with commas into one text, so
            // three items A, B and C give \"A,B,C\".
            if (d.list_limit <= 0) break;
            if (MoreItems(MakeKey8("ITEMS"), count, d.list_limit) != 0) break;
            value += ',';
        }
        SetWildcardMode(false);
        if (any) d.value = value;

        Keywords.option_slots[dummy] = saved;
        NoteOptionSlotsChanged();
    }
    Keywords.option_slots[dummy] = saved;
    NoteOptionSlotsChanged();
}

// Each argument becomes a variable named by its key: in the call scope for EXEC, at the
// LOCAL level for ACCEPT.
void BindArguments(const std::vector<argument_definition>& definitions, scope_type* call_scope) {
    for (const argument_definition& d : definitions) {
        if (CommandStatus != 1) return;
        const Name16 name = WidenKey(d.key);
        text_type value = StringToText(d.value);
        // The scope of a call is new, so no earlier variable of that name is looked for in it. For
        // ACCEPT the search below finds the scope to use and the variable to replace, if there is
        // one.
        if (call_scope != nullptr) {
            AssignVariable(name, call_scope, nullptr, value);
            continue;
        }
        scope_type* scope = nullptr;
        variable_type* existing = nullptr;
        FindVariable(name, false, scope, existing);
        AssignVariable(name, scope, existing, value);
    }
}

void WriteDefinitions(const std::vector<argument_definition>& definitions) {
    // ReadDefinitions reads the fields in exactly this order and with the same widths, so both
    // must change together. The caller writes the number of definitions before them.
    for (const argument_definition& d : definitions) {
        WriteRecordByte(d.kind);
        WriteRecordShort(static_cast<std::int16_t>(d.list_limit));
        WriteRecordKey(d.key);
        WriteRecordName(d.word);
        WriteRecordByte(static_cast<std::uint8_t>(d.minimum_length));
        WriteRecordString(d.prompt);
        WriteRecordByte(static_cast<std::uint8_t>(d.prompt_level));
        WriteRecordString(d.value);
    }
}

// Reads the definitions of a stored procedure; values out of their ranges are damage.
void ReadDefinitions(std::vector<argument_definition>& definitions, int slot) {
    definitions.clear();
    // The count comes first and is checked before any definition is read, so a damaged byte cannot
    // start a long run of wrong reads.
    const int count = ReadRecordByte();
    if (CommandStatus != 1) return;
    if (count > MaxArguments) {
        ReportDamagedBank(slot);
        return;
    }
    for (int i = 0; i < count && CommandStatus == 1; ++i) {
        argument_definition d;
        d.kind = ReadRecordByte();
        d.list_limit = ReadRecordShort();
        d.key = ReadRecordKey();
        d.word = ReadRecordName();
        d.minimum_length = ReadRecordByte();
        d.prompt = ReadRecordString();
        d.prompt_level = ReadRecordByte();
        d.value = ReadRecordString();
        if (CommandStatus != 1) return;
        // The limits are those that ReadArgumentDefinitions enforces. The fields are checked after
        // the whole definition is read, and a failed read has already returned above.
        if (d.kind < ArgCounter || d.kind > ArgExpress || d.list_limit < 0 ||
            d.list_limit > MaxListLimit || d.minimum_length > 19 || d.prompt_level > 9) {
            ReportDamagedBank(slot);
            return;
        }
        definitions.push_back(std::move(d));
    }
}

// The PROCEDURE object the command reader located for this command.
target_node* LocatedProcedure() {
    for (target_node* v = TargetMemory.root; v != nullptr; v = v->next) {
        // Goes through the child list of each root target and takes the first procedure that was
        // found; the others are passed over.
        for (target_node* t = v->child; t != nullptr; t = t->next) {
            if (t->type == ObjectTypeProcedure && t->found != 0) return t;
        }
    }
    return nullptr;
}

// A copy of the scanner's state, taken when the object is made. CompileSourceText runs while EXEC
// is still reading its own command, and without this the token waiting there would be lost.
// Nothing is put back until Restore is called.
struct token_state_save {
    token_type token = tokenBuffer;
    char current = Scanner.current;
    char previous = Scanner.previous;
    int word_length = Scanner.word_length;
    int token_length = Scanner.token_length;
    std::array<char, TokenTextSize> text{};
    token_state_save() { std::copy_n(Scanner.token_text, TokenTextSize, text.begin()); }
    void Restore() const {
        tokenBuffer = token;
        Scanner.current = current;
        Scanner.previous = previous;
        Scanner.word_length = word_length;
        Scanner.token_length = token_length;
        std::copy_n(text.begin(), TokenTextSize, Scanner.token_text);
    }
};

// Compiles the source text of an older procedure object into a procedure text.
// The procedure calls running now, innermost to outermost.
int CallDepth() {
    // Other kinds of scope, such as those of blocks, do not count, so nested loops do not use up
    // the call limit.
    int depth = 0;
    for (const scope_type* s = InputState.scope_top; s != nullptr; s = s->link) {
        if (s->kind == ScopeCall) ++depth;
    }
    return depth;
}

// Turns the source stored by a lower format version into text that can run. It makes the source
// the current input, lets CaptureBlock compile it into the capture, then drops the input and
// restores the scanner for the rest of EXEC. The result is null if anything failed.
text_type CompileSourceText(const std::string& source) {
    // The source is read as a procedure text of its own: its lines end with 0, and the last
    // line is padded so that its 0 ends the last chunk and the text ends with it.
    std::string lines;
    // A carriage return becomes a blank and not an end of line, so a line ending in both
    // characters does not give an empty extra line.
    for (char c : source)
        lines.push_back(c == '\n' ? '\0' : (c == '\r' ? ' ' : c));
    if (lines.empty() || lines.back() != '\0') lines.push_back('\0');
    const std::size_t rest = lines.size() % TextChunkSize;
    // 200 bytes leave a rest of 40, so 40 blanks go in before the final 0, which then stands at
    // byte 240, the end of the third chunk.
    if (rest != 0) lines.insert(lines.size() - 1, TextChunkSize - rest, ' ');
    text_lease text(TextFromBytes(lines));
    DetachText(text.get());

    token_state_save saved;
    if (!PushInputSource(SourceProcedure)) return nullptr;
    const state_type* mine = InputState.top;
    InputState.cursor = text_cursor{text.get(), 0};
    // The input source takes over the text here; until then the lease would free it if the source
    // could not be opened.
    InputState.top->text = text.release();
    tokenBuffer.kind = TokNone;
    SetInputCapture(true);
    text_type compiled = InputState.capture_text;
    CaptureBlock(BlockKeyProcedure, CmdPROCEDURE, compiled);
    if (CommandStatus == 1) {
        CaptureByte(0);
    }
    SetInputCapture(false);
    // The source may already have been dropped while it was read. Popping without this test would
    // then remove the input of the caller.
    if (InputState.top == mine) PopInputSource();
    saved.Restore();
    return CommandStatus == 1 ? compiled : nullptr;
}

}  // namespace

// ---- settings -----------------------------------------------------------------------------

void InitProcedures() {
    Procedures = procedures_unit_type{};
    Compile = compile_state_type{};
    // Sources point to these records without owning them, so this must run when no procedure
    // source is still in use.
    ProcedureRecords.clear();
}

void ExecSettings(settings_request_type& request) {
    SettingBool(request, MakeKey8("ECHO"), Procedures.ECHO, false);
}

void ProcedureSettings(settings_request_type& request) {
    SettingBool(request, MakeKey8("SYSTEM"), Procedures.SYSTEM, false);
    SettingVersion(request, MakeKey8("VERSION"),
                   Settings.session.default_versions[ObjectTypeProcedure], MakeName16("NULL"));
}

// ---- the compiler -------------------------------------------------------------------------

// The traceback finds a copied block's first line through its OBEY source, so the block key
// itself is not kept.
void CaptureBlock(const char* /*block_key*/, std::uint8_t opening_code, text_type target) {
    if (CommandStatus != 1) return;
    const bool from_obey = InputState.kind == SourceObey;
    if (from_obey && InputState.top != nullptr) {
        // Keeps the line at which the block starts in the OBEY file, from which lines of the copy
        // can be traced back.
        InputState.top->line_offset = InputState.top->line_number;
    }
    // With a target the block is only compiled into the capture that is already open. The caller
    // ends the text and decides what to do with it. Without one, the block is copied and input is
    // switched to the copy below.
    if (target != nullptr) {
        if (!InputState.capture) SetInputCapture(true);
        BeginCompilation(from_obey);
        CompileBlock(opening_code);
        FinishCompilation();
        return;
    }
    SetInputCapture(true);
    text_type text = InputState.capture_text;
    BeginCompilation(from_obey);
    CompileBlock(opening_code);
    FinishCompilation();
    if (CommandStatus == 1) CaptureByte(0);
    SetInputCapture(false);
    // Reading goes on in the copy; the command that opened the block is read again there.
    SetWildcardMode(InCommandSet(SetWildcard, opening_code));
    ActivateCommandClass(opening_code);
    if (CommandStatus != 1) return;
    DetachText(text);
    // Holds the copy until the new source takes it over, so that it is freed if the source cannot
    // be opened.
    text_lease copy(text);
    if (!PushInputSource(SourceProcedure)) return;
    InputState.cursor = text_cursor{text, 0};
    InputState.top->text = copy.release();
    tokenBuffer.kind = TokNone;
    // Loads the first character of the copy, since the scanner still holds one from the former
    // input.
    NextChar();
}

void CompileBlock(std::uint8_t opening_code) {
    if (CommandStatus != 1) return;
    // Called on its own, it opens a compilation and calls itself once within it. Inner blocks find
    // the compilation active and share its labels.
    if (!Compile.active) {
        BeginCompilation(InputState.kind == SourceObey);
        CompileBlock(opening_code);
        FinishCompilation();
        return;
    }
    // Each block gets a new number, even after others at the same depth have closed. A GOTO into
    // an earlier neighbour can thus be told from one within the same block.
    ++Compile.serial_counter;
    if (Compile.blocks.depth >= MaxNesting) {
        ReportCommandError("MACEXNES");
        return;
    }
    const auto level = static_cast<std::size_t>(Compile.blocks.depth);
    Compile.blocks.serials[level] = Compile.serial_counter;
    Compile.blocks.kinds[level] = opening_code;
    ++Compile.blocks.depth;

    std::uint8_t kind = opening_code;
    // The open mark is the one END will fill, and it changes at ELSE. The IF's own mark is kept
    // apart because its flag and its jump for a false condition are filled at the ELSE.
    block_mark_type open_mark;
    block_mark_type if_mark;
    if (kind == CmdIF) {
        open_mark = WriteBlockMark(true);
        if_mark = open_mark;
    } else if (kind == CmdERROR || kind == CmdWHILE) {
        // FOR, REPEAT and PROCEDURE write no mark here, so END has no jump to fill for them.
        open_mark = WriteBlockMark(false);
    }

    // The PROCEDURE head has been read to its end before the body is compiled.
    bool copied = kind == CmdPROCEDURE;
    bool closed = false;
    bool else_seen = false;
    while (!closed && CommandStatus == 1) {
        // False means that the word of the current command has been read but not its rest. This is
        // so on entry for every block but PROCEDURE, and again after ELSE.
        if (!copied) CopyRestOfCapturedCommand(CommandLoop.current_code);
        if (CommandStatus != 1) break;
        copied = false;
        std::uint8_t code = CmdEXEC;
        if (!ReadBlockCommandWord(code)) break;
        switch (code) {
            case CmdELSE:
                if (kind != CmdIF) {
                    ReportCommandError("MACBADEL");
                    break;
                }
                {
                    // The ELSE mark is written before the IF's jump is filled, because that jump
                    // must land behind it. In IF x; A; ELSE; B; END; a false x goes to the text
                    // after the ELSE mark, while a true one runs A and then jumps from the ELSE
                    // mark to behind END.
                    block_mark_type else_mark = WriteBlockMark(false);
                    PatchByte(if_mark.flag, 1);
                    // A false IF goes on after the ELSE's mark, where the rest of the ELSE
                    // command ends it before the else-branch.
                    PatchBlockJump(if_mark);
                    open_mark = else_mark;
                    // A second ELSE now finds a kind other than IF and is refused.
                    kind = CmdELSE;
                    else_seen = true;
                }
                break;
            case CmdEND:
                if (kind == CmdREPEAT) {
                    ReportCommandError("MACBADRE");
                    break;
                }
                // The end of the END command must be captured before the jump is filled, so that
                // the jump lands behind its \";\".
                if (!AtCommandEnd()) {
                    if (CommandStatus == 1) ReportCommandError("MACENDSY");
                    break;
                }
                if (kind == CmdIF && !else_seen) PatchByte(if_mark.flag, 0);
                if (kind == CmdIF || kind == CmdELSE || kind == CmdERROR || kind == CmdWHILE) {
                    PatchBlockJump(open_mark);
                }
                closed = true;
                break;
            case CmdERROR:
            case CmdFOR:
            case CmdIF:
            case CmdREPEAT:
            case CmdWHILE: {
                // The inner call copies the rest of its opening command under this code. The outer
                // code is put back afterwards, and nothing of the inner block is left to copy.
                const std::uint8_t outer = CommandLoop.current_code;
                CommandLoop.current_code = code;
                CompileBlock(code);
                CommandLoop.current_code = outer;
                copied = true;
                break;
            }
            case CmdGOTO:
                CompileGoto();
                copied = true;
                break;
            case CmdTARGET:
                DefineLabel();
                copied = true;
                break;
            case CmdUNTIL:
                if (kind != CmdREPEAT) {
                    ReportCommandError("MACBADUN");
                    break;
                }
                // The condition of UNTIL belongs to the block, so it is copied before the block
                // closes.
                CopyRestOfCapturedCommand(code);
                closed = true;
                break;
            case CmdPROCEDURE:
                ReportCommandError("MACNESTP");
                break;
            default: {
                const std::uint8_t outer = CommandLoop.current_code;
                CommandLoop.current_code = code;
                CopyRestOfCapturedCommand(code);
                CommandLoop.current_code = outer;
                copied = true;
                break;
            }
        }
    }
    // Reached after errors as well as after a normal close, so it always matches the increment
    // above.
    --Compile.blocks.depth;
}

// ---- scopes and variables -----------------------------------------------------------------

void EndBlockScope() {
    // The scope is popped first, since the test below compares with the scope that is then on top.
    // A source recorded at that level goes with the block just ended.
    PopScope();
    if (InputState.top != nullptr && InputState.top->scope_level == InputState.scope_top) {
        PopInputSource();
    }
}

void AssignVariable(const Name16& name, scope_type* scope, variable_type* existing,
                    text_type value) {
    if (value == nullptr) value = StringToText("");
    // The value is taken over from here on: the lease frees it if no variable can be made, and
    // otherwise the variable owns it.
    DetachText(value);
    text_lease lease(value);
    if (existing != nullptr) {
        // If the variable is given the text it already holds, releasing that text would destroy
        // the new value.
        if (existing->value != value) ReleaseText(existing->value);
        existing->value = lease.release();
        return;
    }
    // No scope given means the innermost one. A new variable goes to the front of its list.
    if (scope == nullptr) scope = InputState.scope_top;
    variable_type* variable = nullptr;
    if (scope == nullptr || !NewVariable(variable)) return;
    variable->name = name;
    variable->value = lease.release();
    variable->next = scope->variables;
    scope->variables = variable;
}

void EvaluateCondition(bool& truth) {
    // Stays false if the condition cannot be read or evaluated, so callers need not set it
    // themselves.
    truth = false;
    if (CommandStatus != 1) return;
    expr_node_type* code = nullptr;
    text_type quoted = nullptr;
    ReadExpressionOption(MakeKey8("BOOLEAN"), code, quoted, 0, 0);
    ExpectEndOfCommand();
    if (CommandStatus != 1 || code == nullptr) return;
    std::int32_t first = 0;
    std::int32_t last = 0;
    // The series are loaded over all their data, so that a range without data is no error:
    // the PERIOD's range is narrowed to where every operand has data, and an empty range
    // is true.
    session_type& session = Settings.session;
    const std::int32_t period_first = session.first_period;
    const std::int32_t period_last = session.last_period;
    session.first_period = 1;
    session.last_period = WholeRangeLast;
    LoadCommandSeries(first, last, UnionRange);
    // Put back straight after the load, with no return in between, so an error cannot leave the
    // session with the widened range.
    session.first_period = period_first;
    session.last_period = period_last;
    // With a PERIOD of 10 to 20 and data from 15 to 30, the condition is tested over 15 to 20.
    first = std::max(first, period_first);
    last = std::min(last, period_last);
    std::int32_t frequency = 0;
    if (first <= last) ExpressionRange(code, frequency, last, first);
    if (CommandStatus != 1) return;
    if (first > last) {
        truth = true;
        return;
    }
    BindExpressionSeries(code);
    if (CommandStatus != 1) return;
    bool all = true;
    for (std::int32_t t = first; t <= last && all; ++t) {
        double value = NA;
        std::int32_t missing = 0;
        EvaluateAtPeriod(code, value, t, missing);
        // The condition must hold in each period, so one zero or missing value makes it false and
        // ends the loop. The last test catches NaN, which differs from itself and would pass the
        // other two.
        if (value == 0.0 || value >= NA || value != value) all = false;
    }
    truth = CommandStatus == 1 && all;
}

// ---- stored procedure texts ---------------------------------------------------------------

bool ProcedureTextIsSound(std::string_view bytes) {
    // Walks a stored text once and checks that its marks are complete and their jumps stay inside
    // it, before ExecCommand makes it an input source. Characters in quotes are passed over, since
    // they are data and not marks.
    const std::size_t n = bytes.size();
    if (n == 0 || bytes[n - 1] != 0 || Byte(bytes[0]) != SkipMark) return false;
    const auto chunk_of = [](std::size_t position) {
        return static_cast<std::int64_t>(position / TextChunkSize);
    };
    const auto inside = [n](std::int64_t target) {
        return target >= 0 && target < static_cast<std::int64_t>(n);
    };
    // A GOTO leads to a label of the body, never into the head.
    std::int64_t body = -1;
    char quote = 0;
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = Byte(bytes[i]);
        if (b == SkipMark) {
            if (i + 3 >= n) return false;
            const std::int64_t target = JumpTarget(chunk_of(i + 3), bytes, i + 1);
            // The jump must lead forwards past its own bytes. Otherwise this walk could go round
            // without end.
            if (!inside(target) || target <= static_cast<std::int64_t>(i + 3)) return false;
            if (body < 0) body = target;
            i = static_cast<std::size_t>(target);
            continue;
        }
        // Tested before the quotes, so the two bytes after the mark are skipped even within a
        // quoted text, where one of them could look like the closing quote.
        if (b == LineMark) {
            if (i + 2 >= n) return false;
            i += 3;
            continue;
        }
        if (quote != 0) {
            // A tilde takes the next character as it is, so a quote after it does not end the
            // text.
            if (bytes[i] == '~') {
                ++i;
            } else if (bytes[i] == quote) {
                quote = 0;
            }
            ++i;
            continue;
        }
        if (Scanner.quotes.test(b)) {
            // An apostrophe straight after a name or a closing bracket transposes a matrix.
            const char before = i > 0 ? bytes[i - 1] : ' ';
            const bool operator_mark = bytes[i] == '\'' && (std::isalnum(Byte(before)) != 0 ||
                                                            before == ')' || before == ']');
            if (!operator_mark) quote = bytes[i];
            ++i;
            continue;
        }
        if (b == BlockMark) {
            if (i + 1 >= n) return false;
            const int length = Byte(bytes[i + 1]);
            // With a four-byte mark at offset 100, the length is at 101, the flag at 102 and the
            // jump at 103 to 105, so the text must hold more than 105 bytes.
            if ((length != 3 && length != 4) || i + 1 + static_cast<std::size_t>(length) >= n) {
                return false;
            }
            const std::size_t jump = i + 2 + static_cast<std::size_t>(length - 3);
            const std::size_t last = jump + 2;
            // Block jumps count from the chunk of the last jump byte, as PatchBlockJump writes
            // them, and may only lead forwards.
            const std::int64_t forward = JumpTarget(chunk_of(last), bytes, jump);
            const bool block_ok = inside(forward) && forward > static_cast<std::int64_t>(last);
            bool ok = block_ok;
            // IF and GOTO both write four bytes, and the mark does not say which it is. It passes
            // if it makes sense as either: an IF with a flag and a forward jump, or a GOTO that is
            // unresolved or leads to a place in the body.
            if (length == 4) {
                const int flag = Byte(bytes[i + 2]);
                const bool if_ok = block_ok && (flag == 0 || flag == 1 || flag == '1');
                const std::int64_t label = JumpTarget(0, bytes, jump);
                const bool goto_ok =
                    flag == Unresolved || (flag <= MaxNesting && inside(label) && label >= body);
                ok = if_ok || goto_ok;
            }
            if (!ok) return false;
            i = last + 1;
            continue;
        }
        ++i;
    }
    return true;
}

// ---- the commands -------------------------------------------------------------------------

void ProcedureCommand() {
    if (CommandStatus != 1) return;
    // The word was scanned before the capture began, so it is kept here and written by hand to
    // make the captured head complete.
    const std::string word(TokenTextAsTyped());
    SetInputCapture(true);
    std::array<text_cursor, 3> head;
    // Leads past the head when the text runs, since its options and definitions are stored
    // separately. The jump is filled once the head has been read.
    CaptureByte(SkipMark);
    for (text_cursor& j : head)
        j = CaptureByte(' ');
    for (char c : word)
        CaptureByte(Byte(c));
    CaptureEnd();

    const procedures_unit_type saved = Procedures;
    const Name16 saved_version = Settings.session.default_versions[ObjectTypeProcedure];
    ParseCommandOptions();
    target_node* target = nullptr;
    ReadObjectOption(MakeKey8("PROCEDUR"), ObjectTypeProcedure, false, false, target);
    text_type caption = nullptr;
    ReadTextOption(MakeKey8("CAPTION"), caption);
    bool arguments = false;
    ReadYesNoOption(MakeKey8("ARGUMENT"), arguments, false);
    std::vector<argument_definition> definitions;
    // Arguments may follow without the ARGUMENT option: anything left before the end of the
    // command is taken as their definitions.
    if (CommandStatus == 1 && !arguments) {
        if (tokenBuffer.kind == TokNone) NextToken();
        arguments = tokenBuffer.kind != TokEndLine && tokenBuffer.kind != TokEndCommand;
    }
    if (arguments) ReadArgumentDefinitions(definitions);
    ExpectEndOfCommand();
    if (CommandStatus == 1) {
        // Must come after the end of the head is read and before the first command of the body is
        // captured, so that the jump leads exactly to the body.
        PatchJump(head, head[2].chunk, InputState.capture_cursor);
        BeginCompilation(false);
        CompileBlock(CmdPROCEDURE);
        FinishCompilation();
        if (CommandStatus == 1) CaptureByte(0);
    }
    SetInputCapture(false);

    if (CommandStatus == 1 && target != nullptr) {
        LocateAllTargets();
        if (!RefuseIfExternal(*target, MakeKey8("EXTWPROC")) && CommandStatus == 1) {
            const std::string bytes = CapturedBytes();
            BeginObjectWrite(*target, TextOrEmpty(caption));
            // ExecCommand reads these parts back in the same order: system flag, number of
            // definitions, definitions, text.
            WriteRecordByte(Procedures.SYSTEM ? 1 : 0);
            WriteRecordByte(static_cast<std::uint8_t>(definitions.size()));
            WriteDefinitions(definitions);
            WriteRecordString(bytes);
            FlushRecordBlock(false);
            BankIo.write_header_fresh = true;
        }
    }
    // Put back after errors as well, so options given on this command last only for it.
    Procedures = saved;
    Settings.session.default_versions[ObjectTypeProcedure] = saved_version;
}

void ExecCommand() {
    if (CommandStatus != 1) return;
    const bool saved_echo = Procedures.ECHO;
    target_node* target = LocatedProcedure();
    if (target == nullptr) {
        ReportCommandError("MISSOBJT");
        return;
    }
    if (CallDepth() >= MaxCallDepth) {
        ReportCommandError("MACEXCAL");
        return;
    }
    ParseCommandOptions();
    const int slot = target->bank_slot;

    // A newer format is refused by name before anything of it is read.
    if (CommandStatus == 1) {
        // Works within its own block, so the keeper has ended before the object is opened again
        // below and read from its start.
        RecordStreamKeeper keeper;
        StartReadChain(target->record, slot);
        const int version = ReadRecordVersion();
        if (CommandStatus == 1 && version > ProcedureFormatVersion) {
            ReportCommandError("NEWOBJCT");
        }
    }
    std::vector<argument_definition> definitions;
    bool system = false;
    int version = 0;
    std::string stored;
    if (CommandStatus == 1) {
        OpenObjectNoLabel(*target);
        version = BankIo.current_format_version;
        system = ReadRecordByte() != 0;
        ReadDefinitions(definitions, slot);
        stored = ReadRecordString();
    }
    text_type text = nullptr;
    if (CommandStatus == 1) {
        // Compiled text is checked before use, because its jump bytes come straight from the bank.
        // Source from a lower version is compiled now and gets fresh jumps.
        if (version >= ProcedureFormatVersion) {
            if (!ProcedureTextIsSound(stored)) {
                ReportDamagedBank(slot);
            } else {
                text = TextFromBytes(stored);
            }
        } else {
            text = CompileSourceText(stored);
        }
    }
    // Values are read while EXEC's own line is still the input. The procedure text becomes the
    // input only after the command has been read to its end.
    if (CommandStatus == 1 && !definitions.empty()) ReadArgumentValues(definitions, false);
    ExpectEndOfCommand();
    if (CommandStatus != 1 || text == nullptr) {
        Procedures.ECHO = saved_echo;
        return;
    }

    DetachText(text);
    text_lease procedure_text(text);
    if (!PushInputSource(SourceProcedure)) {
        Procedures.ECHO = saved_echo;
        return;
    }
    InputState.cursor = text_cursor{text, 0};
    InputState.top->text = procedure_text.release();
    // The source gets its own copy of the switch, which therefore still holds for it after
    // Procedures.ECHO is put back below.
    InputState.echo = Procedures.ECHO;
    DropUnusedProcedureRecords();
    auto record = std::make_unique<procedure_record_type>();
    // The name takes 15 characters of the key, and the last place is a blank.
    std::copy_n(target->key.begin(), 15, record->name.begin());
    record->name[15] = ' ';
    InputState.top->procedure = record.get();
    ProcedureRecords.push_back(std::move(record));
    if (PushScope(ScopeCall, 0)) {
        InputState.scope_top->system_procedure = system;
        // Ties the source to the scope of its call. The arguments are bound in that scope, so they
        // do not replace variables of the caller.
        InputState.top->call_scope = InputState.scope_top;
        BindArguments(definitions, InputState.scope_top);
    }
    Procedures.ECHO = saved_echo;
}

void AcceptCommand() {
    if (CommandStatus != 1) return;
    ParseCommandOptions();
    // The definitions of ACCEPT are written like those of PROCEDURE, so they are read with that
    // command's options.
    ActivateCommandClass(CmdPROCEDURE);
    std::vector<argument_definition> definitions;
    ReadArgumentDefinitions(definitions);
    ExpectEndOfCommand();
    if (CommandStatus != 1) return;
    // Answers come from the console even if ACCEPT itself was read from a procedure text.
    if (!PushInputSource(SourceConsole)) return;
    const state_type* console = InputState.top;
    ActivateCommandClass(CmdEXEC);
    // Starts as if a line had just ended, so nothing left from ACCEPT's own line is taken as an
    // answer.
    tokenBuffer.kind = TokEndLine;
    ReadArgumentValues(definitions, true);
    ExpectEndOfCommand();
    if (InputState.top == console) PopInputSource();
    tokenBuffer.kind = TokNone;
    CommandLoop.command_ended = 1;
    // Done after the console source is gone. If reading failed, BindArguments sees the status and
    // changes no variable.
    BindArguments(definitions, nullptr);
}

}  // namespace quorin
