// The command scanner interface: how a command finds its options among the tokens, by
// option word or by position, and checks that it has reached its end.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/engine_types.h"
#include "kernel/scanner.h"

namespace quorin {

void SeekOption(const Key8& key, TokenKindSet allowed, bool& found);
token_type& ReadOptionToken(const Key8& key);
void PeekOptionWord(const Key8& key, bool& is_word);
bool IsOptionClassWord();
void AcceptSymbol(char c, bool& found);
token_type& ExpectEndOfCommand();
void PushBackToken();
void OutputOptionWord();
// Up to 15 choice keys, each an option key of the current class; result is 1-based.
void ReadChoiceOption(const Key8& key, const Key8* choices, int count, int default_choice,
                      int& result);
void ReadYesNoOption(const Key8& key, bool& flag, bool default_value);

// The 16-byte abbreviation mask of the typed word: 0xFF at each typed position.
using abbreviation_mask = std::array<std::uint8_t, 16>;
abbreviation_mask TypedWordMask(int typed_length);
bool MatchMasked(const Name16& typed, const Name16& word, const abbreviation_mask& mask);

}  // namespace quorin
