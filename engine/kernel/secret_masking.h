// Secret masking: the copy of an input line that may be shown or written anywhere (an error
// position, a command echo, the capture file). The engine itself always reads the real line.
#pragma once

#include <string>
#include <string_view>

namespace quorin {

// Returns the line with the value that follows every LOGIN option word (any abbreviation
// OPEN accepts, any case, optional blanks and "="), and in LINK and UNLINK (also after SET)
// every PASSWORD, READ, WRITE and MANAGE option word, replaced by as many "*" characters, so
// that every other character keeps its column. A quoted value keeps its quotes and a login
// text left open is masked to the end of the line. An unquoted value, which must stand apart
// from the word by a blank or "=", is masked up to the next ">", ";", blank or the end of the
// line where it can be an option's value: in an option block (also one that an earlier line
// opened and this line closes), in a SET command, or in the bank list of a LINK or UNLINK
// command, where the first word of each entry is its file or bank name and a masked value
// that is itself a secret word masks the value after it too. Words are those of the character
// tables: InitCharTables must have run.
std::string MaskSecrets(std::string_view line);

}  // namespace quorin
