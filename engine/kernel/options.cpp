// The command scanner interface: finding an option among the tokens by its word or by its
// position, the prompt at the end of a line, the end-of-command check and the choice and
// yes/no readers. The typed value readers build on SeekOption.
#include "kernel/options.h"

#include <algorithm>
#include <utility>

#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/input_sources.h"
#include "kernel/keywords.h"
#include "kernel/machine.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/session.h"
#include "kernel/texts.h"

namespace quorin {

namespace {

constexpr int MaxChoices = 15;

std::function<void()> CommandReadHook;

// The option SeekOption found last was named, and "=" followed its word.
bool NamedWithEquals = false;
// The option SeekOption found was named by its word, not filled by position.
bool OptionNamed = false;

int TypedLength() {
    return std::clamp(Scanner.word_length, 0, 16);
}

// True when the current token is a word typed as an abbreviation of the given word.
bool TokenAbbreviates(const Name16& word) {
    if (tokenBuffer.kind != TokWord || TypedLength() < 1) return false;
    return MatchMasked(tokenBuffer.word, word, TypedWordMask(TypedLength()));
}

const Name16& KeywordAt(int entry) {
    return Keywords.keyword_table[entry];
}

constexpr int KwYes = KwAnswers + 0;
constexpr int KwNo = KwAnswers + 1;
constexpr int KwOn = KwAnswers + 2;
constexpr int KwOff = KwAnswers + 3;
constexpr int KwQuit = KwAnswers + 9;

void ReadPendingToken() {
    if (tokenBuffer.kind == TokNone && CommandStatus == 1) NextToken();
}

// At the end of a line the next line is read, prompting at the console; QUIT there
// abandons the value.
void ReadNextLine() {
    NextToken();
    if (tokenBuffer.kind == TokWord && tokenBuffer.word == KeywordAt(KwQuit))
        tokenBuffer.kind = TokInvalid;
}

bool PromptsAtEndOfLine(const option_slot_type& slot) {
    return Keywords.PROMPT >= slot.prompt_level;
}

}  // namespace

abbreviation_mask TypedWordMask(int typed_length) {
    abbreviation_mask mask{};
    const int n = std::clamp(typed_length, 0, static_cast<int>(mask.size()));
    std::fill_n(mask.begin(), n, std::uint8_t{0xFF});
    return mask;
}

bool MatchMasked(const Name16& typed, const Name16& word, const abbreviation_mask& mask) {
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == 0xFF && typed[i] != word[i]) return false;
    }
    return true;
}

bool IsOptionClassWord() {
    if (tokenBuffer.kind != TokWord || TypedLength() < 5) return false;
    const abbreviation_mask mask = TypedWordMask(TypedLength());
    for (int code = ClassFORMAT; code <= ClassSYNTAX; ++code) {
        if (MatchMasked(tokenBuffer.word, Keywords.command_table[code].word, mask)) return true;
    }
    return false;
}

void SeekOption(const Key8& key, TokenKindSet allowed, bool& found) {
    found = false;
    NamedWithEquals = false;
    OptionNamed = false;
    std::uint8_t index = TemporaryOptionSlot;
    FindOptionSlot(key, index);
    if (CommandStatus == 0) return;
    ReadPendingToken();
    if (CommandStatus == 0) return;
    const option_slot_type& slot = Keywords.option_slots[index];

    if (tokenBuffer.kind == TokEndLine && PromptsAtEndOfLine(slot)) {
        ReadNextLine();
        found = KindIn(allowed, tokenBuffer.kind);
        return;
    }
    if (tokenBuffer.kind == TokWord) {
        const int typed = TypedLength();
        // An option with minimum length 0 cannot be named: its word is only a label, and a
        // value that happens to abbreviate it must stay a value. Inside an option block a
        // setting is still named by its whole word (<LEVEL=GLOBAL>), as clients write it,
        // unless that word names an option class, which the block reads first.
        bool named = slot.minimum_length > 0 && typed >= slot.minimum_length &&
                     MatchMasked(tokenBuffer.word, slot.word, TypedWordMask(typed));
        if (!named && slot.minimum_length == 0 && Settings.options_being_parsed &&
            slot.word != MakeName16("") && tokenBuffer.word == slot.word && !IsOptionClassWord())
            named = true;
        if (named) {
            OptionNamed = true;
            tokenBuffer.kind = TokNone;
            NextToken();
            if (tokenBuffer.kind == TokEquals) {
                NamedWithEquals = true;
                tokenBuffer.kind = TokNone;
                NextToken();
            }
            if (allowed != 0 && !KindIn(allowed, tokenBuffer.kind)) ReportCommandError("SURPRISE");
            found = CommandStatus == 1;
            return;
        }
        found = KindIn(allowed, TokWord) && slot.minimum_length == 0 &&
                !(Settings.options_being_parsed && IsOptionClassWord());
        return;
    }
    found = KindIn(allowed, tokenBuffer.kind) && slot.minimum_length == 0;
}

token_type& ReadOptionToken(const Key8& key) {
    std::uint8_t index = TemporaryOptionSlot;
    FindOptionSlot(key, index);
    ReadPendingToken();
    if (CommandStatus == 1 && tokenBuffer.kind == TokEndLine &&
        PromptsAtEndOfLine(Keywords.option_slots[index])) {
        NextToken();
    }
    return tokenBuffer;
}

void PeekOptionWord(const Key8& key, bool& is_word) {
    std::uint8_t index = TemporaryOptionSlot;
    FindOptionSlot(key, index);
    ReadPendingToken();
    if (CommandStatus == 1 && tokenBuffer.kind == TokEndLine) ReadNextLine();
    is_word = CommandStatus == 1 && tokenBuffer.kind == TokWord;
}

void AcceptSymbol(char c, bool& found) {
    found = false;
    ReadPendingToken();
    if (CommandStatus == 0) return;
    const std::uint8_t kind = tokenBuffer.kind;
    bool punctuation = kind == TokPunct || (kind >= TokEquals && kind <= TokRBracket);
    if (punctuation && tokenBuffer.punctuation == c) {
        tokenBuffer.kind = TokNone;
        found = true;
    }
}

bool ExpectSymbol(char c, const Key8& missing) {
    bool found = false;
    AcceptSymbol(c, found);
    if (CommandStatus != 1) return false;
    if (!found) {
        ReportCommandError(missing);
        return false;
    }
    return true;
}

void SetCommandReadHookForTest(std::function<void()> hook) {
    CommandReadHook = std::move(hook);
}

token_type& ExpectEndOfCommand() {
    if (BreakFlag.load() != 0) ReportCommandError("ABORTED");
    if (CommandStatus == 0) return tokenBuffer;
    ReadPendingToken();
    if (CommandStatus == 0) return tokenBuffer;
    if (tokenBuffer.kind == TokEndLine || tokenBuffer.kind == TokEndCommand) {
        CommandLoop.command_ended = 1;
        if (tokenBuffer.kind == TokEndCommand) tokenBuffer.kind = TokNone;
        if (CommandReadHook) CommandReadHook();
        return tokenBuffer;
    }
    if (RefuseUnsignedExponent()) return tokenBuffer;
    ReportCommandError("BADINPUT");
    if (tokenBuffer.kind == TokQuoted) {
        OutputText(14, tokenBuffer.quoted);
    } else {
        OutputString(TokenTextAsTyped());
    }
    EndOutputLine();
    return tokenBuffer;
}

void PushBackToken() {
    if (tokenBuffer.kind == TokNone) return;
    // The source releases its text when it is popped, so the text must be permanent.
    text_type text = StringToText(TokenTextAsTyped());
    DetachText(text);
    if (!PushInputSource(SourcePushedBack)) {
        ReleaseText(text);
        return;
    }
    InputState.top->text = text;
    InputState.cursor = text_cursor{text, 0};
    tokenBuffer.kind = TokNone;
    if (Scanner.token_count > 0) --Scanner.token_count;
}

void OutputOptionWord() {
    OutputString(TrimRightName(CurrentOptionSlot().word));
    OutputChar(' ');
}

void ReadChoiceOption(const Key8& key, const Key8* choices, int count, int default_choice,
                      int& result) {
    result = default_choice;
    bool found = false;
    SeekOption(key, KindSet({TokWord}), found);
    if (!found || tokenBuffer.kind != TokWord || choices == nullptr) return;
    const int typed = TypedLength();
    if (typed < 1) return;
    const abbreviation_mask mask = TypedWordMask(typed);
    const Name16 word = tokenBuffer.word;
    const int n = std::clamp(count, 0, MaxChoices);
    for (int i = 0; i < n; ++i) {
        std::uint8_t index = TemporaryOptionSlot;
        FindOptionSlot(choices[i], index);
        const option_slot_type& slot = Keywords.option_slots[index];
        if (slot.minimum_length <= typed && MatchMasked(word, slot.word, mask)) {
            result = i + 1;
            tokenBuffer.kind = TokNone;
            return;
        }
    }
    // After the option's own word only one of its choices can follow: say which they are,
    // rather than leave the word to be refused later as something else.
    if (!OptionNamed) return;
    std::uint8_t option = TemporaryOptionSlot;
    FindOptionSlot(key, option);
    ReportCommandError("BADCHOIC");
    OutputString(TokenTextAsTyped());
    ReportCommandError("BADCHOIC");
    OutputName16(Keywords.option_slots[option].word);
    ReportCommandError("BADCHOIC");
    for (int i = 0; i < n; ++i) {
        std::uint8_t index = TemporaryOptionSlot;
        FindOptionSlot(choices[i], index);
        if (i > 0) OutputString(i + 1 == n ? " or " : ", ");
        OutputString(TrimRightName(Keywords.option_slots[index].word));
    }
    EndOutputLine();
}

namespace {

// value_follows: the option announces a value of its own, which after "OPTION =" is never
// taken for an answer.
void ReadYesNo(const Key8& key, bool& flag, bool default_value, bool value_follows) {
    flag = default_value;
    ReadPendingToken();
    if (CommandStatus == 0) return;
    const bool at_line_end = tokenBuffer.kind == TokEndLine;
    const std::uint32_t count = Scanner.token_count;
    bool found = false;
    SeekOption(key, 0, found);
    if (found) flag = true;
    if (CommandStatus == 0) return;
    // An answer word is taken only as the value of the named option or as the answer to its
    // prompt: anywhere else it may be a name that a later option reads (SERIES N = 1).
    const bool prompted = at_line_end && Scanner.token_count != count;
    if (!found && !prompted) return;
    if (found && value_follows && NamedWithEquals) return;
    bool answered = false;
    if (TokenAbbreviates(KeywordAt(KwYes)) || TokenAbbreviates(KeywordAt(KwOn))) {
        flag = true;
        answered = true;
    }
    if (TokenAbbreviates(KeywordAt(KwNo)) || TokenAbbreviates(KeywordAt(KwOff))) {
        flag = false;
        answered = true;
    }
    if (answered) tokenBuffer.kind = TokNone;
}

}  // namespace

void ReadYesNoOption(const Key8& key, bool& flag, bool default_value) {
    ReadYesNo(key, flag, default_value, false);
}

bool ReadLeadOption(const Key8& key) {
    bool flag = false;
    ReadYesNo(key, flag, false, true);
    return flag && CommandStatus == 1;
}

void CopyRestOfCommand(text_cursor& text) {
    ReadOptionToken(MakeKey8("ANYTHING"));
    std::uint8_t previous = TokNone;
    while (CommandStatus == 1) {
        if (tokenBuffer.kind == TokNone) NextToken();
        const std::uint8_t kind = tokenBuffer.kind;
        if (kind == TokEndCommand || kind == TokEndLine || kind == TokReadFailed) break;
        AppendTokenText(text, previous);
        previous = kind == TokLParen ? std::uint8_t{TokNone} : kind;
        tokenBuffer.kind = TokNone;
    }
}

}  // namespace quorin
