// The table file reader: loads a table file of the tables program (versions 0 and 1000 to
// 1017) into a new loaded table, section by section, with every number read checked against
// its limit; the caller owns the table from then on. Reports BADTABFL and the export section
// keys as messages; never prints otherwise and reads no tokens. Also the lookups the export
// writers use.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kernel/engine_types.h"
#include "report/table_model.h"

namespace quorin {

inline constexpr std::int32_t TableFileLastVersion = 1017;

// What the command reading the file wants of it.
struct table_read_request {
    table_modes modes;             // the table's modes; under fstables the grid is not read
    bool exptable = false;         // EXPTABLE: text cells are marked
    bool export_sections = false;  // EXPTABLE to RTF or HTM: styles, borders and sizes too
    bool widen_columns = true;     // spread free line space over the text columns (not HTM)
};

enum TableReadResult : int {
    TableLoaded = 0,
    TableCannotOpen = 1,
    TableBadFile = 2,
    TableNoMemory = 3,
};

// The table read, owned by the caller from then on: under TableBadFile as far as the file
// could be read (a command uses none of it), null under TableCannotOpen and TableNoMemory.
struct table_read_outcome {
    int result = TableLoaded;
    std::unique_ptr<loaded_table> table;
};

// The little-endian readers over a file's bytes; each fails at the end of the bytes and then
// leaves its variable as it was.
class table_byte_reader {
  public:
    explicit table_byte_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Byte(std::uint8_t& b);
    bool Int16(std::int32_t& v);
    bool Int32(std::int32_t& v);
    bool Single(float& v);
    bool Double(double& v);
    // A length byte and that many characters.
    bool CountedText(std::string& text);
    bool Bytes(std::size_t n, std::span<const std::uint8_t>& out);
    bool AtEnd() const { return at_ >= bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Loads the table from a file's bytes. Result TableLoaded, TableBadFile (BADTABFL reported)
// or TableNoMemory (nothing reported).
table_read_outcome ReadTableBytes(std::span<const std::uint8_t> bytes,
                                  const table_read_request& request);
// Finds the file along the path and loads it: TableCannotOpen when it cannot be opened (the
// caller reports CANTFIND). The memory is had first: TableNoMemory before any file is sought.
table_read_outcome ReadTableFile(filename& name, std::string_view path_list,
                                 const table_read_request& request);

// The notes of a table file as one text, for the help of the USING option.
std::string TableFileNotes(filename name, std::string_view path_list);
std::string TableNotesOfBytes(std::span<const std::uint8_t> bytes);

// The cell style of (line, column): the matching entry, else the table's default style (the
// first); nullptr when no style was read. The border of (line, column), or nullptr.
const cell_style_type* FindCellStyle(const loaded_table& table, int line, int column);
const cell_border_type* FindCellBorder(const loaded_table& table, int line, int column);

// Small texts for the writers.
std::string HexByte(std::uint8_t b);
std::int32_t PackColour(std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::string Quoted(std::string_view text);
std::string TrimmedText(std::string_view text);

}  // namespace quorin
