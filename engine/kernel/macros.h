// Macro references and list sources: the text layer above the scanner. A "#" reference is
// replaced, while the line is read, by the text it stands for (a variable, a LIST object, a
// list file or a list source); list sources also give ASSIGN its value.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/engine_types.h"
#include "kernel/texts.h"

namespace quorin {

enum ListSourceContext : std::uint8_t {
    ListContextAssign = 0,
    ListContextServer = 1,
    ListContextMacro = 2,
};

// Start-up: no expansion counted yet; the input reader expands "#" through ExpandMacro.
void InitMacros();

// Called by the input reader on "#": reads the reference, builds its text and pushes it as
// the next input source. A failed expansion pushes nothing and leaves CommandStatus 0.
void ExpandMacro();

// Reads the list-source word and its options in the given context and returns the text
// (ended by 0). list_file is set when the word was LISTFILE (context 2 only).
void ReadListSource(text_type& text, std::uint8_t context, bool& list_file);

// The text of a LIST object or list file named by the current word or qualified name.
void ResolveListReference(text_type& text);

// Evaluates one string expression (STRING and LITERAL) into text.
void StringExpression(text_type& text, bool upper, bool lower);

// 1-based position of the first occurrence of pattern in text; 0 when none or empty.
std::int32_t FindInText(const std::string& text, const std::string& pattern);

}  // namespace quorin
