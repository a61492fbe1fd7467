// Placeholder definitions; replaced as the unit is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "kernel/keywords.h"

namespace quorin {

keyword_unit_type Keywords;
const std::array<Name16, KeywordCount> DefaultKeywords{};

void InitOptionState() {}
void LanguageDefaults() {}
void InitCommandTable() {}
void LookupCommandWord(const Name16& word, int length, std::uint8_t& code, bool& found) {}
void FindCommandCode(std::uint8_t& code, bool& found) {}
void ReadCommandWord(const Key8& key, std::uint8_t& code) {}
void ActivateCommandClass(std::uint8_t code) {}
void FreeLeastUsedClass(std::uint8_t keep) {}
void FindOptionSlot(const Key8& key, std::uint8_t& slot) {}
void SwitchCommandClass(std::uint8_t code, std::uint8_t& previous) {}

}  // namespace quorin
