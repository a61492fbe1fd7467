// The command scanner interface: how a command finds its options among the tokens, by
// option word or by position, and checks that it has reached its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "kernel/engine_types.h"
#include "kernel/scanner.h"

namespace quorin {

// Finds the option of the key at the current token: named by its word (typed with at least
// its minimum length; then its value becomes the current token, SURPRISE when its kind is
// not allowed), or given by position (an option of minimum length 0 and an allowed kind).
// At the end of a line the option may prompt for its value. Finds nothing once the command
// has failed.
void SeekOption(const Key8& key, TokenKindSet allowed, bool& found);
// The current token for a caller that parses the value itself; prompts as SeekOption.
token_type& ReadOptionToken(const Key8& key);
// As ReadOptionToken, but at the end of a line always reads on; QUIT there is invalid.
void PeekOptionWord(const Key8& key, bool& is_word);
// The current word, typed with at least 5 characters, abbreviates an option class other
// than GLOBAL.
bool IsOptionClassWord();
// Consumes the current token when it is the punctuation character c.
void AcceptSymbol(char c, bool& found);
// A punctuation character the command must have here (a bracket that opens or closes a list):
// consumed when it is the current token, else the command fails with the error key given.
// False after an error.
bool ExpectSymbol(char c, const Key8& missing);
// Checks that the command ends at the current token (end of line or ";", which is
// consumed) and marks it ended; anything else is BADINPUT, echoed.
token_type& ExpectEndOfCommand();
// Tests only: while set, called each time a command has been read soundly to its end, before
// it acts. A hook that fails the command status stops the command there, so that a command
// can be read through its own readers without being run.
void SetCommandReadHookForTest(std::function<void()> hook);
// Appends the rest of the command's tokens as typed (the option ANYTHING) to text.
void CopyRestOfCommand(text_cursor& text);
// Scans the current token again from its characters.
void PushBackToken();
// Writes the word of the current option slot and a blank.
void OutputOptionWord();
// Up to 15 choice keys, each an option key of the current class whose word is the choice
// word; result is the 1-based index of the first choice the typed word abbreviates with at
// least its minimum length, the default otherwise.
void ReadChoiceOption(const Key8& key, const Key8* choices, int count, int default_choice,
                      int& result);
// The default, true when the option is named; then YES or ON, NO or OFF, but only after the
// option word or as the answer to its prompt, never in place of a value by position.
void ReadYesNoOption(const Key8& key, bool& flag, bool default_value);
// A yes/no option that announces a value of its own (ENDO = term), read as ReadYesNoOption
// reads it, except that after "OPTION =" the word is the value even when it reads as YES or
// NO: a series named Y or N stays a name.
bool ReadLeadOption(const Key8& key);
// The 16-byte abbreviation mask of the typed word: 0xFF at each typed position.
using abbreviation_mask = std::array<std::uint8_t, 16>;
abbreviation_mask TypedWordMask(int typed_length);
bool MatchMasked(const Name16& typed, const Name16& word, const abbreviation_mask& mask);

}  // namespace quorin
