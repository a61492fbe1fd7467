// The binary table file (.TBL version 1017, .TAB version 1009; read from 1007 to 1017): a
// table document to bytes and back, every count, group, row, column and index read checked
// against the document's arrays. Files are replaced whole: written beside the target and
// renamed over it only when complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/core/table_document.h"

namespace quorin::tables {

struct TableFileOutcome {
    bool ok = false;
    std::string errorText;  // the message to show when not ok
};

// The version a file of that name is written in: 1009 for the extension "TAB" (the text after
// the last dot of the name, in any case), otherwise 1017.
int VersionForPath(std::string_view path);

// Loads bytes into doc, which the caller has given the state of a new table; path only names
// the file in messages. On failure doc holds what was read so far and must be dropped.
TableFileOutcome ReadTableBytes(std::span<const std::uint8_t> bytes, std::string_view path,
                                TableDocument& doc);
// Reads the named file into a fresh table made from defaults; doc is replaced only when the
// whole file was read.
TableFileOutcome ReadTableFile(std::string_view path, const NewTableDefaults& defaults,
                               TableDocument& doc);

// The bytes of doc in version (1009..1017). Brings doc up to date first as a save does: row
// heights and the heading height from the grid, column positions, the counts, the cuts of
// long texts. definitionsOnly leaves out the cell texts, formats, borders, sizes and grid
// settings. Fails only when a text longer than 255 bytes would have to be written.
TableFileOutcome EncodeTable(TableDocument& doc, int version, bool definitionsOnly,
                             std::string_view path, std::vector<std::uint8_t>& bytes);

// Writes doc to path in the version its name asks for. A failure leaves any old file whole.
TableFileOutcome WriteTableFile(TableDocument& doc, std::string_view path, bool definitionsOnly);

inline constexpr const char* CannotReadTable = "Cannot read table";
inline constexpr const char* TableIsEmpty = "Table is empty";
inline constexpr const char* NoNotes = "No Notes";

// The notes of a table file without opening the table: its lines, each followed by CR LF, or one
// of the texts above. Only the start of the file is read, every length checked against what
// was read, and a file whose header is not that of a table file cannot be read.
std::string ReadTableNotes(std::string_view path);
std::string TableNotesOfBytes(std::span<const std::uint8_t> bytes);

// Cells whose non-empty text the older layout cannot keep (a column beyond 26), as "R3C27".
std::vector<std::string> TextsLostInOldLayout(const TableDocument& doc);

}  // namespace quorin::tables
