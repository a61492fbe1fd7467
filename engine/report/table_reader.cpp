// The table file reader. Each section is read through the bounded byte readers; a group,
// row, line, column, note or title-item number beyond its limit skips its record, so nothing
// read from a file can reach outside the table's arrays.
#include "report/table_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/machine.h"
#include "kernel/messages.h"

namespace quorin {

// Decodes a stored table file into a loaded_table, working from bytes held in memory. The byte
// reader hands out little-endian numbers and counted texts and refuses a read that would pass the
// end; the loader calls it section by section, in file order, with the version number deciding
// which sections exist and how wide their records are. Load drives this: rows and columns come
// first, then widths are normalised, then values, marks and printer settings, and last the grid
// text, which needs the final column positions. The entry points create the table, fetch the bytes
// if a file is named, and return table and result code together. Small helpers at the end look up
// cell styles and borders and format text and colours.
bool table_byte_reader::Byte(std::uint8_t& b) {
    if (at_ + 1 > bytes_.size()) return false;
    b = bytes_[at_++];
    return true;
}

// Combines the low byte first, then goes through a signed 16-bit type so the sign carries into the
// wider result: FF 7F gives 32767 and FF FF gives -1. When fewer than two bytes are left, neither
// v nor the position changes.
bool table_byte_reader::Int16(std::int32_t& v) {
    if (at_ + 2 > bytes_.size()) return false;
    const auto raw = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    v = static_cast<std::int16_t>(raw);
    at_ += 2;
    return true;
}

bool table_byte_reader::Int32(std::int32_t& v) {
    if (at_ + 4 > bytes_.size()) return false;
    std::uint32_t raw = 0;
    // Goes from the highest byte down, so the first byte in the file ends up lowest whatever the
    // byte order of the machine.
    for (int i = 3; i >= 0; --i)
        raw = (raw << 8) | bytes_[at_ + i];
    v = static_cast<std::int32_t>(raw);
    at_ += 4;
    return true;
}

bool table_byte_reader::Single(float& v) {
    std::int32_t raw = 0;
    if (!Int32(raw)) return false;
    // Copies the bit pattern instead of converting the number: the four bytes already are the
    // float. Double does the same with eight.
    std::memcpy(&v, &raw, sizeof v);
    return true;
}

bool table_byte_reader::Double(double& v) {
    if (at_ + 8 > bytes_.size()) return false;
    std::uint64_t raw = 0;
    for (int i = 7; i >= 0; --i)
        raw = (raw << 8) | bytes_[at_ + i];
    std::memcpy(&v, &raw, sizeof v);
    at_ += 8;
    return true;
}

bool table_byte_reader::Bytes(std::size_t n, std::span<const std::uint8_t>& out) {
    // Compares with what is left rather than adding n to the position, so a huge n cannot wrap
    // round. This relies on the position being at most the size, which holds because the position
    // moves only after a successful check.
    if (n > bytes_.size() - at_) return false;
    // A view into the reader's own bytes, not a copy, so it is usable only as long as the buffer
    // behind the reader exists.
    out = bytes_.subspan(at_, n);
    at_ += n;
    return true;
}

// One length byte, then that many characters, so a text has at most 255. If the characters are cut
// short, text keeps its old value but the length byte has been consumed; a caller has to give up
// rather than try again.
bool table_byte_reader::CountedText(std::string& text) {
    std::uint8_t n = 0;
    std::span<const std::uint8_t> chars;
    if (!Byte(n) || !Bytes(n, chars)) return false;
    text.assign(chars.begin(), chars.end());
    return true;
}

namespace {

// Group, row, column and line numbers count from 1 in the file and in the table's accessors. Zero
// fails these tests, which matters because several sections use a zero byte as their end mark.
bool ValidGroup(int g) {
    return g >= 1 && g <= TableGroupLimit;
}
bool ValidRow(int r) {
    return r >= 1 && r <= TableRowLimit;
}
bool ValidColumn(int c) {
    return c >= 1 && c <= TableColumnLimit;
}
bool ValidLine(int l) {
    return l >= 1 && l <= TableLineLimit;
}

// Does no bounds check of its own: the offsets used with it, 51 at the highest, lie inside the
// 62-byte blocks that the callers have already read in full.
std::int32_t Word16(std::span<const std::uint8_t> block, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8)));
}

std::string BlockText(std::span<const std::uint8_t> block, std::size_t at, std::size_t n) {
    return TableText(std::string(block.begin() + at, block.begin() + at + n));
}

// An empty text counts as blank too, since the search then finds nothing either.
bool IsBlankText(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// Reads section by section; every routine returns false when the file ends inside it.
class table_file_loader {
  public:
    table_file_loader(std::span<const std::uint8_t> bytes, const table_read_request& request,
                      loaded_table& table)
        : in_(bytes), request_(request), table_(table) {}

    int Load();

  private:
    bool Header();
    bool Notes();
    bool Defaults();
    bool Rows();
    bool Columns();
    void NormaliseWidths();
    bool Values();
    bool RowMarks();
    bool RowZeroStyles();
    bool RowsMissingAsZero();
    bool PrintArea();
    bool TitleItems();
    bool ConversionSection();
    bool HiddenColumns();
    bool Printers();
    void GridText();
    void GridStream();
    void ExportSections();
    void FillColumnGap(int group, int from, int to, std::int32_t first_free, std::int32_t next);
    void ContinueColumns(int group, int last_stored);

    // Position in the file, shared by all the section routines. A routine that consumed one byte
    // too few or too many would shift everything read after it.
    table_byte_reader in_;
    table_read_request request_;
    // Held by reference and filled in place, so the table has to outlive the loader and may be
    // partly filled when Load fails.
    loaded_table& table_;
    // Numbers of stored row and column records from the header. Records with a bad group or number
    // count as well, so these are not the numbers of usable rows and columns.
    std::int32_t rows_ = 0;
    std::int32_t columns_ = 0;
};

// The first word is either a version, from 1000 up, or, in a file without one, the row count
// itself. So 1015, 12, 8 means version 1015 with 12 rows and 8 columns, while 12, 8 means version
// 0 with the same counts.
bool table_file_loader::Header() {
    std::int32_t first = 0;
    if (!in_.Int16(first)) return false;
    if (first >= 1000) {
        table_.version = first;
        if (!in_.Int16(rows_)) return false;
    } else {
        table_.version = 0;
        rows_ = first;
    }
    if (!in_.Int16(columns_)) return false;
    // A version above the last known one is refused because its sections could not be followed.
    // Negative counts are possible in a signed word and are refused here, before they serve as
    // loop limits.
    return table_.version <= TableFileLastVersion && rows_ >= 0 && rows_ <= TableFileRowLimit &&
           columns_ >= 0 && columns_ <= TableFileColumnLimit;
}

bool table_file_loader::Notes() {
    for (;;) {
        std::uint8_t note = 0;
        std::string text;
        if (!in_.Byte(note)) return false;
        if (note == 0) return true;
        if (!in_.CountedText(text)) return false;
        // The text has been read by now, so a note number beyond the limit loses only its own text
        // and the next note still starts at the right byte. A number stored twice keeps the later
        // text.
        if (note <= TableNoteLimit) table_.table_notes[note - 1] = text;
    }
}

bool table_file_loader::Defaults() {
    std::span<const std::uint8_t> b;
    // The section has a fixed size of 11 bytes, so one check up front covers all the indexes
    // below.
    if (!in_.Bytes(11, b)) return false;
    default_type& d = table_.current;
    // Stored widths are forced into range: a first width of 0 becomes 5 and a column width of 200
    // becomes 75. Columns later uses the column width for columns the file does not store.
    d.first_width = std::clamp<std::int32_t>(b[0], 5, 75);
    d.column_width = std::clamp<std::int32_t>(b[1], 3, 75);
    d.row_mark_before = b[2];
    d.row_mark_after = b[3];
    d.row_decimals = b[4];
    d.row_missing_style = b[5];
    d.row_zero_style = b[6];
    // Only the value 1 switches a flag on; 0 and anything above 1 leave it off. The other flags of
    // the file are treated alike.
    d.row_thousands = b[7] == 1;
    d.row_currency = b[8] == 1;
    d.row_negative_style = b[9];
    d.row_missing_as_zero = b[10] == 1;
    return true;
}

// Reads each record completely into a local row before looking at its group and row number. A
// record with a bad number is then dropped without disturbing the place of the next one.
bool table_file_loader::Rows() {
    int last_group = 0;
    for (std::int32_t i = 0; i < rows_; ++i) {
        std::uint8_t g = 0, r = 0;
        if (!in_.Byte(g) || !in_.Byte(r)) return false;
        table_row_type row;
        if (table_.version >= 1006) {
            std::int32_t column_group = 0, decimals = 0, missing = 0;
            std::uint8_t thousands = 0, currency = 0, negative = 0;
            std::span<const std::uint8_t> skipped;
            std::string text;
            if (!in_.Int16(column_group) || !in_.Int16(decimals) || !in_.Byte(thousands) ||
                !in_.Byte(currency) || !in_.Byte(negative) || !in_.Int16(missing))
                return false;
            // From version 1011 on, two more bytes stand before the text. Their content is not
            // used, but they have to be consumed or the text's length byte would be misread.
            if (table_.version >= 1011 && !in_.Bytes(2, skipped)) return false;
            if (!in_.CountedText(text)) return false;
            row.column_group = column_group;
            row.decimals = decimals;
            row.thousands = thousands;
            row.currency = currency;
            row.negative_style = negative;
            row.missing_style = missing;
            row.text = TableText(text);
        } else {
            // Version 1005 keeps the earlier block's layout: its texts are read where the
            // earlier versions hold them, never copied over the record.
            std::span<const std::uint8_t> block;
            if (!in_.Bytes(62, block)) return false;
            row.column_group = Word16(block, 0);
            row.decimals = Word16(block, 2);
            row.thousands = block[4];
            row.currency = block[5];
            row.negative_style = block[6];
            row.missing_style = Word16(block, 8);
            row.text = BlockText(block, 11, 40);
        }
        if (!ValidGroup(g) || !ValidRow(r)) continue;
        table_.AllocateRowGroup(g);
        table_row_type& target = table_.Row(g, r);
        // Copies just the fields a row record holds. Marks, zero style and conversion come from
        // later sections and are not touched here.
        target.column_group = row.column_group;
        target.decimals = row.decimals;
        target.thousands = row.thousands;
        target.currency = row.currency;
        target.negative_style = row.negative_style;
        target.missing_style = row.missing_style;
        target.text = row.text;
        last_group = g;
    }
    // Takes the group of the last accepted record as the count, and 1 when there was none, so a
    // table has at least one row group. With records in groups 1 and 3 only, the loop below also
    // allocates group 2, and code that walks up to the count finds each group present.
    table_.row_group_count = last_group == 0 ? 1 : last_group;
    for (int g = 1; g <= table_.row_group_count; ++g)
        table_.AllocateRowGroup(g);
    return true;
}

// Columns from..to were skipped by the file: they share the room between first_free and the
// next stored column's position, none narrower than the narrowest column.
void table_file_loader::FillColumnGap(int group, int from, int to, std::int32_t first_free,
                                      std::int32_t next) {
    // Each of the n columns needs one blank after it, hence the n taken off before dividing. With
    // columns 2 and 3 missing, first_free 8 and next 21, the width is (21 - 8 - 2) / 2 = 5 and the
    // columns stand at 8 and 14.
    const std::int32_t n = to - from + 1;
    const std::int32_t width = std::max<std::int32_t>((next - first_free - n) / n, 3);
    std::int32_t position = first_free;
    for (int c = from; c <= to; ++c) {
        auto& column = table_.Column(group, c);
        column.position = position;
        column.width = width;
        position += width + 1;
    }
    auto& last = table_.Column(group, to);
    // The last column of the gap takes what the division left over: in the example 21 - 1 - 14 =
    // 6, so it ends just before the blank in front of the next stored column. If the room is too
    // small the minimum of 3 wins and the columns may overlap until NormaliseWidths lays them out
    // again.
    last.width = std::max<std::int32_t>(next - 1 - last.position, 3);
}

// Gives the columns after the last stored one the default width, each placed one blank after the
// one before it. It builds on the position and width of column last_stored, so that column must
// already be in the table.
void table_file_loader::ContinueColumns(int group, int last_stored) {
    for (int c = last_stored + 1; c <= TableColumnLimit; ++c) {
        auto& column = table_.Column(group, c);
        column.width = table_.current.column_width;
        column.position =
            c == 1 ? 1
                   : table_.Column(group, c - 1).position + table_.Column(group, c - 1).width + 1;
    }
}

// Works through the column records while remembering the current group, its highest stored column
// and the first free position after the latest one. The gap filling depends on a group's records
// standing together and in ascending column order.
bool table_file_loader::Columns() {
    int last_group = 0;
    int current_group = 0;
    int last_stored = 0;
    std::int32_t first_free = 1;
    for (std::int32_t i = 0; i < columns_; ++i) {
        std::uint8_t g = 0, c = 0;
        if (!in_.Byte(g) || !in_.Byte(c)) return false;
        table_column_type column;
        if (table_.version >= 1006) {
            std::int32_t position = 0, width = 0, row_group = 0, decimals = 0, missing = 0;
            std::span<const std::uint8_t> flags;
            std::uint8_t thousands = 0, currency = 0, negative = 0;
            std::string text;
            if (!in_.Int16(position) || !in_.Int16(width) || !in_.Int16(row_group) ||
                !in_.Bytes(6, flags) || !in_.Int16(decimals) || !in_.Byte(thousands) ||
                !in_.Byte(currency) || !in_.Byte(negative) || !in_.Int16(missing) ||
                !in_.CountedText(text))
                return false;
            column.position = position;
            column.width = width;
            column.row_group = row_group;
            std::copy(flags.begin(), flags.end(), column.flags.begin());
            column.decimals = decimals;
            column.thousands = thousands;
            column.currency = currency;
            column.negative_style = negative;
            column.missing_style = missing;
            column.text = TableText(text);
        } else {
            std::span<const std::uint8_t> block;
            if (!in_.Bytes(62, block)) return false;
            column.position = Word16(block, 0);
            // The older block is packed without alignment, so words may start at odd offsets, such
            // as the missing style at 51; they are put together byte by byte instead of laying a
            // struct over the block.
            column.width = Word16(block, 2);
            column.text = BlockText(block, 5, 32);
            column.row_group = Word16(block, 38);
            std::copy(block.begin() + 40, block.begin() + 46, column.flags.begin());
            column.decimals = Word16(block, 46);
            column.thousands = block[48];
            column.currency = block[49];
            column.negative_style = block[50];
            column.missing_style = Word16(block, 51);
        }
        if (!ValidGroup(g) || !ValidColumn(c)) continue;
        // A new group number closes the previous group by filling its remaining columns, then
        // starts again at column 1, position 1. The last group has no successor to trigger this
        // and is closed after the loop.
        if (g != current_group) {
            if (current_group != 0) ContinueColumns(current_group, last_stored);
            current_group = g;
            last_stored = 0;
            first_free = 1;
        }
        table_.AllocateColumnGroup(g);
        // Columns the file passed over are filled before this one is stored. If column 1 is
        // followed by column 4, last_stored is 1 and columns 2 to 3 share the room up to the
        // position of column 4.
        if (c > last_stored + 1)
            FillColumnGap(g, last_stored + 1, c - 1, first_free, column.position);
        table_.Column(g, c) = column;
        // Tracks the highest column with a visible heading over all groups together.
        // NormaliseWidths narrows the columns beyond it and shares spare width among those up to
        // it.
        if (!IsBlankText(column.text))
            table_.highest_text_column = std::max<std::int32_t>(table_.highest_text_column, c);
        last_stored = std::max<int>(last_stored, c);
        first_free = column.position + column.width + 1;
        last_group = g;
    }
    if (current_group != 0) ContinueColumns(current_group, last_stored);
    table_.column_group_count = last_group == 0 ? 1 : last_group;
    for (int g = 1; g <= table_.column_group_count; ++g)
        table_.AllocateColumnGroup(g);
    return true;
}

// Brings widths into range and recomputes positions, replacing those read from the file. It has to
// run after Columns, which supplies the widths and highest_text_column, and before the grid text
// is placed by column position.
void table_file_loader::NormaliseWidths() {
    table_.current.first_width = std::clamp<std::int32_t>(table_.current.first_width, 5, 75);
    table_.current.column_width = std::clamp<std::int32_t>(table_.current.column_width, 3, 75);
    std::int32_t widest_end = 0;
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!table_.ColumnGroupAllocated(g)) continue;
        for (int c = 1; c <= TableColumnLimit; ++c) {
            auto& column = table_.Column(g, c);
            // From version 1010 on, a width of 0 says that the column is hidden. This must be
            // noticed before the clamp below, which would turn 0 into 3 and lose the information.
            if (table_.version >= 1010 && column.width == 0) {
                table_.SetColumnHidden(g, c, true);
                column.width = table_.fstables ? table_.current.column_width : 3;
            }
            // Columns past the last heading shrink to the minimum, which leaves more of the line
            // for the widening below.
            if (c > table_.highest_text_column) column.width = 3;
            column.width = std::clamp<std::int32_t>(column.width, 3, 75);
        }
        table_.LayColumnsEndToEnd(g);
        const auto& last = table_.Column(g, TableColumnLimit);
        // Keeps the end of the widest group, because the same extra width is later added in each
        // group and has to fit in that one too.
        widest_end = std::max(widest_end, last.position + last.width - 1);
    }
    // The test for no text columns also protects the division below from a zero divisor.
    if (!request_.widen_columns || table_.version < 1010 || widest_end >= TableLineWidth ||
        table_.highest_text_column == 0)
        return;
    // Whole positions only: 40 free positions over 12 text columns give 3 each and 4 stay unused.
    // Rounding down keeps the widest group within the line; fewer free positions than columns
    // gives 0 and nothing changes.
    const std::int32_t extra = (TableLineWidth - widest_end) / table_.highest_text_column;
    if (extra <= 0) return;
    for (int g = 1; g <= TableGroupLimit; ++g) {
        if (!table_.ColumnGroupAllocated(g)) continue;
        for (int c = 1; c <= table_.highest_text_column; ++c) {
            // Hidden columns get no extra, and their share is not handed to the others.
            if (table_.ColumnHidden(g, c)) continue;
            auto& column = table_.Column(g, c);
            column.width = std::min<std::int32_t>(column.width + extra, 75);
        }
        // Widening a column moves all those to its right, so the positions are worked out a second
        // time.
        table_.LayColumnsEndToEnd(g);
    }
}

// Records of line, column and number until a line of 0. Versions before 1015 store four-byte
// numbers, later ones eight, and reading the wrong size would lose the place in the file. Cells
// without a record keep the NA that Load put there.
bool table_file_loader::Values() {
    for (;;) {
        std::uint8_t line = 0, column = 0;
        if (!in_.Byte(line)) return false;
        if (line == 0) return true;
        if (!in_.Byte(column)) return false;
        double value = 0.0;
        if (table_.version >= 1015) {
            if (!in_.Double(value)) return false;
        } else {
            float single = 0.0F;
            if (!in_.Single(single)) return false;
            value = single;
        }
        if (ValidLine(line) && ValidColumn(column)) table_.Cell(line, column) = value;
    }
}

bool table_file_loader::RowMarks() {
    for (;;) {
        std::uint8_t g = 0, r = 0, which = 0, value = 0;
        if (!in_.Byte(g)) return false;
        if (g == 0) return true;
        if (!in_.Byte(r) || !in_.Byte(which) || !in_.Byte(value)) return false;
        // Unlike Rows, this section creates no groups: a mark for a group that is not allocated is
        // dropped after its four bytes are read. A selector other than 1 or 2 changes nothing.
        if (!table_.RowGroupAllocated(g) || !ValidRow(r)) continue;
        if (which == 1) table_.Row(g, r).mark_before = value;
        if (which == 2) table_.Row(g, r).mark_after = value;
    }
}

bool table_file_loader::RowZeroStyles() {
    for (;;) {
        std::uint8_t g = 0, r = 0, style = 0;
        if (!in_.Byte(g)) return false;
        if (g == 0) return true;
        if (!in_.Byte(r) || !in_.Byte(style)) return false;
        if (table_.RowGroupAllocated(g) && ValidRow(r)) table_.Row(g, r).zero_style = style;
    }
}

// A record is only a group and a row; being listed is what sets the flag, so there is no value to
// read.
bool table_file_loader::RowsMissingAsZero() {
    for (;;) {
        std::uint8_t g = 0, r = 0;
        if (!in_.Byte(g)) return false;
        if (g == 0) return true;
        if (!in_.Byte(r)) return false;
        if (table_.RowGroupAllocated(g) && ValidRow(r)) table_.Row(g, r).missing_as_zero = 1;
    }
}

bool table_file_loader::PrintArea() {
    auto& area = table_.current.print_area;
    if (table_.version >= 1009) {
        std::span<const std::uint8_t> b;
        if (!in_.Bytes(8, b)) return false;
        std::copy(b.begin(), b.end(), area.bytes.begin());
        return true;
    }
    // Before version 1009 the area is four words, of which only the low byte is kept: 22 stays 22,
    // 300 would become 44. The last four bytes, which those files do not hold, keep the table's
    // initial values.
    for (int i = 0; i < 4; ++i) {
        std::int32_t word = 0;
        if (!in_.Int16(word)) return false;
        area.bytes[i] = static_cast<std::uint8_t>(word & 0xFF);
    }
    return true;
}

bool table_file_loader::TitleItems() {
    for (;;) {
        std::uint8_t item = 0;
        std::span<const std::uint8_t> b;
        if (!in_.Byte(item)) return false;
        if (item == 0) return true;
        if (!in_.Bytes(5, b)) return false;
        if (item > TableTitleItems) continue;
        title_item_type& t = table_.title_items[item - 1];
        t.line = b[0];
        t.alignment = b[1];
        t.first_column = b[2];
        t.last_column = b[3];
        t.style = b[4];
        if (t.line > 2 && t.style == 0) t.style = ' ';
    }
}

// Four settings come first, then a list of group, row and method up to a group of 0. The list has
// no count, so the end mark is the only way to find where the next section starts.
bool table_file_loader::ConversionSection() {
    std::uint8_t columns_first = 0;
    std::int32_t un = 0, nc = 0, conversion = 0;
    if (!in_.Byte(columns_first) || !in_.Int16(un) || !in_.Int16(nc) || !in_.Int16(conversion))
        return false;
    table_.current.columns_first = columns_first == 1 ? 1 : 0;
    table_.current.un_style = un;
    table_.current.nc_style = nc;
    table_.current.conversion_default = static_cast<std::uint8_t>(conversion);
    for (;;) {
        std::uint8_t g = 0, r = 0, method = 0;
        if (!in_.Byte(g)) return false;
        if (g == 0) return true;
        if (!in_.Byte(r) || !in_.Byte(method)) return false;
        if (table_.RowGroupAllocated(g) && ValidRow(r)) table_.Row(g, r).conversion = method;
    }
}

bool table_file_loader::HiddenColumns() {
    for (;;) {
        std::uint8_t g = 0, c = 0;
        if (!in_.Byte(g)) return false;
        if (g == 0) return true;
        if (!in_.Byte(c)) return false;
        const bool valid = table_.ColumnGroupAllocated(g) && ValidColumn(c);
        if (valid) table_.SetColumnHidden(g, c, true);
        if (table_.version < 1010) {
            // The stored texts are read within their own n bytes, whatever they claim.
            std::uint8_t n = 0;
            std::span<const std::uint8_t> list;
            // Read even for a bad column number, as the bytes are in the file either way; the
            // validity test comes only after them.
            if (!in_.Byte(n) || !in_.Bytes(n, list)) return false;
            if (!valid) continue;
            // An entry is one line byte followed by the column width plus one characters. With a
            // width of 5 an entry takes 7 bytes, so a list of 14 bytes holds two.
            const std::size_t piece = static_cast<std::size_t>(table_.Column(g, c).width) + 1;
            // One flat array for all the groups, counted from 0: group 2, column 3 is at
            // TableColumnLimit + 2.
            auto& texts = table_.hidden_texts[(g - 1) * TableColumnLimit + (c - 1)];
            std::size_t at = 0;
            while (at < list.size() && list[at] != 0) {
                // Shortens the last entry to what the list still holds. With 10 bytes and pieces
                // of 6, the first entry uses bytes 0 to 6 and the second gets min(6, 10 - 7 - 1) =
                // 2 characters. The subtraction cannot go below zero because at is less than the
                // size here.
                const std::size_t take = std::min(piece, list.size() - at - 1);
                texts.push_back(
                    {list[at], std::string(list.begin() + at + 1, list.begin() + at + 1 + take)});
                at += 1 + take;
            }
        } else if (valid && !table_.fstables) {
            table_.Column(g, c).width = 3;
        }
    }
}

bool table_file_loader::Printers() {
    std::uint8_t kind = 0, orientation = 0, pitch = 0, spacing = 0, in_use = 0;
    if (!in_.Byte(kind)) return false;
    table_.current.printer_kind = kind;
    laser_type& laser = table_.laser;
    if (!in_.Byte(orientation) || !in_.Byte(pitch) || !in_.Byte(spacing)) return false;
    // The file counts these choices from 1 and the table from 0, so a stored 2 becomes 1. A number
    // outside the range leaves the table's initial setting in place.
    if (orientation >= 1 && orientation <= 3) laser.orientation = orientation - 1;
    if (pitch >= 1 && pitch <= 4) laser.pitch = pitch - 1;
    if (spacing >= 1 && spacing <= 4) laser.line_spacing = spacing - 1;
    if (!in_.Int16(laser.left_margin) || !in_.Int16(laser.top_margin) ||
        !in_.Int16(laser.third_setting) || !in_.Byte(in_use))
        return false;
    laser.in_use = 1;
    // The file's order of the four texts differs from the array's. Reading them in index order
    // would still succeed, but each text would end up in the wrong slot.
    for (int index : {3, 2, 0, 1})
        if (!in_.CountedText(laser.texts[index])) return false;
    if (!in_.Int16(laser.user_spacing) || !in_.Int16(laser.page_width) ||
        !in_.Int16(laser.page_length))
        return false;

    epson_type& epson = table_.epson;
    std::uint8_t compressed = 0, italic = 0, emphasised = 0;
    // Here too, and in the section after it, text 1 is stored ahead of text 0.
    if (!in_.Byte(in_use) || !in_.Int16(epson.settings[0]) || !in_.Int16(epson.settings[1]) ||
        !in_.CountedText(epson.texts[1]) || !in_.CountedText(epson.texts[0]) ||
        !in_.Byte(compressed) || !in_.Byte(italic) || !in_.Byte(emphasised) || !in_.Byte(spacing) ||
        !in_.Int16(epson.spacing_value))
        return false;
    epson.in_use = 1;
    epson.compressed = compressed == 1;
    epson.italic = italic == 1;
    epson.emphasised = emphasised == 1;
    if (spacing >= 1 && spacing <= 3) epson.line_spacing = spacing - 1;

    other_type& other = table_.other;
    if (!in_.Byte(in_use) || !in_.Int16(other.settings[0]) || !in_.Int16(other.settings[1]) ||
        !in_.CountedText(other.texts[1]) || !in_.CountedText(other.texts[0]))
        return false;
    other.in_use = 1;
    return in_.CountedText(table_.page_header) && in_.CountedText(table_.page_footer) &&
           in_.Int16(table_.first_page);
}

// Stored texts of version 1010 and later, each at its column of column group 1. Runs of
// blanks keep every fifth as character 160, which later readers take for a blank.
void table_file_loader::GridText() {
    // First free position on each line after the text placed last. A long text pushes the next one
    // along instead of being overwritten: ten characters from position 8 end at 17, so a text for
    // a column at 14 starts at 18.
    std::array<std::int32_t, TableLineLimit> next_free{};
    for (;;) {
        std::uint8_t line = 0, column = 0;
        std::string text;
        // The end of the file and the end mark 0 are treated alike: what has been placed stays and
        // the load still succeeds. An incomplete record is likewise dropped without an error.
        if (!in_.Byte(line) || line == 0) return;
        if (!in_.Byte(column) || !in_.CountedText(text)) return;
        if (!ValidLine(line) || !ValidColumn(column)) continue;
        std::int32_t position = std::max(table_.Column(1, column).position, next_free[line - 1]);
        std::string& grid = table_.Line(line);
        int blanks = 0;
        std::uint8_t before = 0;
        for (char ch : text) {
            auto b = static_cast<std::uint8_t>(ch);
            // A blank right after a lead byte is the second half of a two-byte character; it
            // neither counts towards the run nor ends it. In a run of 12 blanks the 5th and the
            // 10th become 160.
            if (b == ' ' && !IsLeadByte(before)) {
                if (++blanks == 5) {
                    b = 160;
                    blanks = 0;
                }
            } else if (b != ' ') {
                blanks = 0;
            }
            // Characters past the line width are dropped, but the position goes on counting, so a
            // later text on the line is dropped as well rather than written over this one.
            if (position <= TableLineWidth) grid[position - 1] = static_cast<char>(b);
            // Remembers the byte as it was in the file, not the 160 that may have been written for
            // it, so the lead-byte test sees the real text.
            before = static_cast<std::uint8_t>(ch);
            ++position;
        }
        next_free[line - 1] = position;
        if (request_.exptable) table_.MarkTextCell(line, column);
    }
}

// The byte stream of files before version 1010.
void table_file_loader::GridStream() {
    // The stream has no end mark of its own; the number of lines depends on the version, and 60 is
    // left for files without a version number.
    int last_line = 60;
    if (table_.version == 1000) last_line = 72;
    if (table_.version == 1001) last_line = 85;
    if (table_.version >= 1002 && table_.version <= 1008) last_line = 99;
    if (table_.version == 1009) last_line = 120;
    int line = 1;
    std::int32_t position = 1;
    std::uint8_t b = 0;
    while (line <= last_line && in_.Byte(b)) {
        if (b == 0) {
            std::uint8_t skip = 0;
            if (!in_.Byte(skip)) return;
            // A zero byte is followed by a count of positions to leave as they are. At position 6,
            // the bytes 0 and 10 move to position 16; the skipped places show the blanks that Load
            // filled in.
            position += skip;
            continue;
        }
        if (b == 13) {
            ++line;
            position = 1;
            continue;
        }
        // Since 13 ends a line in this stream, a 13 that belongs to the text is stored as 21 and
        // turned back here, after the line-end test.
        if (b == 21) b = 13;
        if (position <= TableLineWidth) table_.Line(line)[position - 1] = static_cast<char>(b);
        ++position;
    }
}

// Reads styles, borders and sizes, which are extras: a failure reports a message and stops here,
// but Load still returns TableLoaded with the entries read so far.
void table_file_loader::ExportSections() {
    auto style_fields = [this](cell_style_type& s) {
        float size = 0.0F;
        if (!in_.CountedText(s.font) || !in_.Single(size) || !in_.Byte(s.italic) ||
            !in_.Byte(s.bold) || !in_.Byte(s.underline) || !in_.Byte(s.strikeout) ||
            !in_.Byte(s.alignment) || !in_.Int32(s.text_colour) || !in_.Int32(s.back_colour))
            return false;
        // An infinite or not-a-number size is ignored and the style keeps its initial size.
        if (std::isfinite(size)) s.size = size;
        return true;
    };
    cell_style_type first;
    std::uint8_t next_line = 0;
    if (!style_fields(first) || !in_.Byte(next_line)) {
        ReportMessage("ET_FONT");
        return;
    }
    // The first style carries no line or column and goes to the front of the list, where
    // FindCellStyle takes it for cells without a style of their own.
    table_.cell_styles.push_back(first);
    // The line number of the next record is read at the end of the previous one, so next_line is
    // already known at the top of the loop and 0 ends the list.
    while (next_line != 0) {
        cell_style_type s;
        s.line = next_line;
        if (!in_.Byte(s.column) || !style_fields(s) || !in_.Byte(next_line)) {
            ReportMessage("ET_FONT");
            return;
        }
        if (ValidLine(s.line) && ValidColumn(s.column)) table_.cell_styles.push_back(s);
    }
    for (;;) {
        cell_border_type border;
        std::int32_t kept = 0, code = 0;
        if (!in_.Byte(border.line)) {
            ReportMessage("ET_BORD");
            return;
        }
        if (border.line == 0) break;
        if (!in_.Byte(border.column) || !in_.Int16(kept) || !in_.Int16(code)) {
            ReportMessage("ET_BORD");
            return;
        }
        border.kept = static_cast<std::int16_t>(kept);
        border.code = static_cast<std::int16_t>(code);
        if (ValidLine(border.line) && ValidColumn(border.column))
            table_.cell_borders.push_back(border);
    }
    auto sizes = [this](std::vector<std::int32_t>& out, int count) {
        // Collects the whole list before replacing the table's. If the file ends in the middle,
        // the table keeps its old sizes instead of a half-read set.
        std::vector<std::int32_t> read(count);
        for (auto& v : read)
            if (!in_.Int32(v)) return false;
        out = std::move(read);
        return true;
    };
    if (table_.version >= 1016 && !sizes(table_.column_twips, TableColumnLimit + 1)) {
        ReportMessage("ET_WIDTH");
        return;
    }
    if (table_.version >= 1017 && !sizes(table_.line_twips, TableLineLimit + 1))
        ReportMessage("ET_WIDTH");
}

// The order of the calls is the order of the sections in the file, and each version test skips
// what older files do not contain. Moving a call or changing a limit would make the later sections
// read the wrong bytes.
int table_file_loader::Load() {
    if (!Header()) return TableBadFile;
    const std::int32_t v = table_.version;
    if (v >= 1003 && !Notes()) return TableBadFile;
    if (v >= 1004 && !Defaults()) return TableBadFile;
    if (!Rows() || !Columns()) return TableBadFile;
    NormaliseWidths();
    // Both grid readers write single characters by index, so each line must have its full width
    // before they start; the blanks also serve as the text of skipped positions.
    for (auto& line : table_.table_lines)
        line.assign(TableLineWidth, ' ');
    std::fill(table_.cell_values.begin(), table_.cell_values.end(), NA);
    if (!Values()) return TableBadFile;
    if (v >= 1000 && !RowMarks()) return TableBadFile;
    if (v >= 1002) {
        std::uint8_t comma = 0;
        if (!RowZeroStyles() || !RowsMissingAsZero() || !in_.Byte(comma)) return TableBadFile;
        table_.current.decimal_comma = comma == 1;
        if (!PrintArea()) return TableBadFile;
    }
    // Resets the title items even for versions that store none; the section below then overwrites
    // only the items it lists.
    for (int i = 0; i < TableTitleItems; ++i) {
        table_.title_items[i] = title_item_type{};
        if (i >= 2) table_.title_items[i].style = ' ';
    }
    if (v >= 1003) {
        std::uint8_t transposed = 0;
        if (!TitleItems() || !in_.Byte(transposed) || !in_.Int16(table_.current.text_mode))
            return TableBadFile;
        table_.current.transposed = transposed == 1;
    }
    if (v >= 1006 && !ConversionSection()) return TableBadFile;
    if (v >= 1007 && !HiddenColumns()) return TableBadFile;
    if (v >= 1008) {
        std::uint8_t suppress = 0, alignment = 0, uncomputed = 0;
        if (!in_.Byte(suppress) || !in_.Byte(alignment) || !in_.Byte(uncomputed))
            return TableBadFile;
        table_.current.suppress_empty_rows = suppress == 1;
        table_.current.number_alignment = alignment;
        table_.current.uncomputed_as_un = uncomputed == 1;
    }
    if (v >= 1009 && !Printers()) return TableBadFile;
    // In this mode the table is complete without its text, so the grid and the export sections are
    // left unread.
    if (table_.fstables) return TableLoaded;
    if (v >= 1010)
        GridText();
    else
        GridStream();
    // These sections follow the grid text directly, so they can be read only once GridText has
    // moved past it.
    if (request_.export_sections && v >= 1010) ExportSections();
    return TableLoaded;
}

// Reports opening apart from the content: an empty file gives opened as true and no bytes, which
// the loader then rejects as a bad file instead of one that cannot be opened. A read error part
// way ends the loop and returns the bytes gathered up to then.
std::vector<std::uint8_t> FileBytes(filename& name, std::string_view path_list, bool& opened) {
    std::int32_t handle = NoFileHandle, result = 0, size = 0;
    bool failed = false;
    OpenExistingFile(name, path_list, handle, result, failed, size);
    opened = !failed && handle != NoFileHandle;
    std::vector<std::uint8_t> bytes;
    if (!opened) return bytes;
    std::array<std::uint8_t, 4096> block{};
    for (;;) {
        std::int32_t moved = 0;
        ReadBlock(handle, static_cast<std::int32_t>(block.size()), block.data(), false, result,
                  moved);
        if (result < 0 || moved <= 0) break;
        bytes.insert(bytes.end(), block.begin(), block.begin() + moved);
    }
    CloseBinaryFile(handle);
    return bytes;
}

}  // namespace

namespace {

// A new table in the state before a file is read; TableNoMemory when it cannot be had.
table_read_outcome NewTable(const table_read_request& request) {
    // Running out of memory is turned into a result code with a null table, and callers test the
    // table pointer before loading. Other exceptions pass through.
    table_read_outcome outcome;
    try {
        outcome.table = std::make_unique<loaded_table>(request.modes, request.exptable);
    } catch (const std::bad_alloc&) {
        outcome.result = TableNoMemory;
    }
    return outcome;
}

void LoadInto(std::span<const std::uint8_t> bytes, const table_read_request& request,
              table_read_outcome& outcome) {
    // Needs a table in outcome. After a bad file the partly filled table stays there, so the
    // result code, not the pointer, tells whether the content can be used.
    table_file_loader loader(bytes, request, *outcome.table);
    outcome.result = loader.Load();
    if (outcome.result == TableBadFile) ReportMessage("BADTABFL");
}

}  // namespace

table_read_outcome ReadTableBytes(std::span<const std::uint8_t> bytes,
                                  const table_read_request& request) {
    table_read_outcome outcome = NewTable(request);
    if (outcome.table) LoadInto(bytes, request, outcome);
    return outcome;
}

table_read_outcome ReadTableFile(filename& name, std::string_view path_list,
                                 const table_read_request& request) {
    // The table is created before the file is touched, so lack of memory is reported without
    // opening anything.
    table_read_outcome outcome = NewTable(request);
    if (!outcome.table) return outcome;
    bool opened = false;
    const std::vector<std::uint8_t> bytes = FileBytes(name, path_list, opened);
    if (!opened) {
        // Drops the new table, so that a file that cannot be opened returns a null pointer, unlike
        // a bad file.
        outcome.table.reset();
        outcome.result = TableCannotOpen;
        return outcome;
    }
    LoadInto(bytes, request, outcome);
    return outcome;
}

// Reads only the start of the file, without building a table. Files without a version number are
// refused here although the loader accepts them.
std::string TableNotesOfBytes(std::span<const std::uint8_t> bytes) {
    table_byte_reader in(bytes);
    std::int32_t version = 0, skipped = 0;
    if (!in.Int16(version) || version < 1000 || version > TableFileLastVersion)
        return "Sorry, not a TAB file!";
    std::string notes;
    // The two words passed over are the row and column counts; notes follow them from version 1003
    // on. Each text gets a blank after it, so the notes A and B give "A B " with the last blank
    // kept.
    if (in.Int16(skipped) && in.Int16(skipped) && version > 1002) {
        for (;;) {
            std::uint8_t note = 0;
            std::string text;
            if (!in.Byte(note) || note == 0 || !in.CountedText(text)) break;
            notes += text;
            notes += ' ';
        }
    }
    return notes.empty() ? "No notes for this TAB file." : notes;
}

std::string TableFileNotes(filename name, std::string_view path_list) {
    bool opened = false;
    const std::vector<std::uint8_t> bytes = FileBytes(name, path_list, opened);
    // A file that could not be opened yields no bytes and therefore the same answer as a file of
    // another kind.
    return TableNotesOfBytes(bytes);
}

// Returns the cell's own style, otherwise the front one, and null only when no styles were loaded.
// The early exit relies on styles being in ascending line order, as they are kept in file order.
// The pointer refers into the table's vector and is good only until that changes.
const cell_style_type* FindCellStyle(const loaded_table& table, int line, int column) {
    if (table.cell_styles.empty()) return nullptr;
    for (const auto& s : table.cell_styles) {
        if (s.line > line) break;
        if (s.line == line && s.column == column) return &s;
    }
    return &table.cell_styles.front();
}

// Searches like FindCellStyle, with the same need for ascending lines, but has no default: null
// means that the cell has no border record.
const cell_border_type* FindCellBorder(const loaded_table& table, int line, int column) {
    for (const auto& b : table.cell_borders) {
        if (b.line > line) break;
        if (b.line == line && b.column == column) return &b;
    }
    return nullptr;
}

std::string HexByte(std::uint8_t b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // High half first, and two digits in each case: 10 gives 0A.
    return {digits[b >> 4], digits[b & 15]};
}

std::int32_t PackColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Red is in the lowest byte and blue in the third: 255, 128, 0 gives 255 + 32768 = 33023. The
    // largest result is 16777215, so the sum fits and is not negative.
    return r + 256 * g + 65536 * b;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Removes blanks at both ends only; tabs and the character 160 stay, as do blanks inside. A text
// of nothing but blanks gives an empty one, which the early return handles before the length is
// worked out.
std::string TrimmedText(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace quorin
