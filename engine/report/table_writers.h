// The delimited table writers (PRI, TXT and CSV): one line of cell texts per grid line,
// separated by the format's character, nothing quoted, lines ended by CR LF. The file is
// opened and closed by the caller, who abandons it when writing fails.
#pragma once

#include "kernel/file_search.h"

namespace quorin {

// Lines 1..lines and columns 1..columns; a separator inside a cell text becomes the
// substitute. False when a write failed.
bool WriteDelimited(text_file& file, int lines, int columns, char substitute, char separator);

}  // namespace quorin
