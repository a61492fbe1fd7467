// Secret masking: the copy of an input line that may be shown or written anywhere (an error
// position, a command echo, the capture file). The engine itself always reads the real line.
#pragma once

#include <string>
#include <string_view>

namespace quorin {

// Returns the line with the contents of every quoted text that follows a LOGIN option word
// (any abbreviation OPEN accepts, any case, optional blanks and "=") replaced by as many "*"
// characters, so that every other character keeps its column. The quotes themselves stay.
// A login text left open at the end of the line is masked to the end of the line. Words
// are those of the character tables: InitCharTables must have run.
std::string MaskSecrets(std::string_view line);

}  // namespace quorin
