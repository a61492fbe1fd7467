// Placeholder definitions; replaced as the unit is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "kernel/options.h"

namespace quorin {

void SeekOption(const Key8& key, TokenKindSet allowed, bool& found) {}
token_type& ReadOptionToken(const Key8& key) {
    static token_type value{};
    return value;
}
void PeekOptionWord(const Key8& key, bool& is_word) {}
bool IsOptionClassWord() {
    return {};
}
void AcceptSymbol(char c, bool& found) {}
token_type& ExpectEndOfCommand() {
    static token_type value{};
    return value;
}
void PushBackToken() {}
void OutputOptionWord() {}
void ReadChoiceOption(const Key8& key, const Key8* choices, int count, int default_choice,
                      int& result) {}
void ReadYesNoOption(const Key8& key, bool& flag, bool default_value) {}
abbreviation_mask TypedWordMask(int typed_length) {
    return {};
}
bool MatchMasked(const Name16& typed, const Name16& word, const abbreviation_mask& mask) {
    return {};
}

}  // namespace quorin
