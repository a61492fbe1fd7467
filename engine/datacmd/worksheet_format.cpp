// Worksheet files on disk: records, addresses and number encodings (see worksheet_format.h).
#include "datacmd/worksheet_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "kernel/engine_base.h"

namespace quorin {

namespace {

// Marks and seek offsets count in units of this size, and it equals the length of the buffer_
// arrays in the reader and the writer, so the three must change together.
constexpr std::int32_t BlockSize = 512;
constexpr double ClampLimit = 1.0E+38;

}  // namespace

// Only the low byte of the type decides, so 0x0100 counts as Bof just as 0 does. Types 0 and 1 are
// tested before the format is looked at: a caller can recognise the opening record first and call
// SetFormat afterwards.
WorksheetRecordKind RecordKindOf(WorksheetFormat format, std::uint16_t type) {
    using K = WorksheetRecordKind;
    const std::uint8_t low = static_cast<std::uint8_t>(type & 0xFF);
    if (low == 0) return K::Bof;
    if (low == 1) return K::Eof;
    if (format == WorksheetFormat::WKS) {
        switch (low) {
            case 11:
                return K::NamedRange;
            case 13:
                return K::Integer;
            case 14:
                return K::Number;
            case 15:
                return K::Label;
            case 16:
                return K::Formula;
            case 51:
                return K::String;
            case 71:
                return K::NamedRangeExtra;
            case 75:
                return K::Password;
            default:
                return K::Other;
        }
    }
    switch (low) {
        case 2:
            return K::Password;
        case 9:
            return K::SheetNamedRange;
        case 20:
            return K::ErrorCell;
        case 21:
            return K::NaCell;
        case 22:
            return K::Label;
        case 23:
            return K::Number;
        case 24:
            return K::SmallNumber;
        case 25:
            return K::Formula;
        default:
            return K::Other;
    }
}

namespace {

// Sorts a kind into one of the four mark classes. For a kind that has no class, noted comes back
// false and the returned MarkEof is only a filler that the caller must ignore.
WorksheetMarkClass MarkClassOf(WorksheetRecordKind kind, bool& noted) {
    using K = WorksheetRecordKind;
    noted = true;
    switch (kind) {
        case K::NamedRange:
        case K::NamedRangeExtra:
        case K::SheetNamedRange:
            return MarkNamedRanges;
        case K::Label:
        case K::String:
            return MarkLabels;
        case K::Integer:
        case K::Number:
        case K::Formula:
        case K::ErrorCell:
        case K::NaCell:
        case K::SmallNumber:
            return MarkOtherCells;
        case K::Eof:
            return MarkEof;
        default:
            noted = false;
            return MarkEof;
    }
}

}  // namespace

// Bit 0 picks the form. When it is clear, the word is twice a signed integer: 0xFFFE is -2, giving
// -1. When it is set, bits 1 to 3 index the factor and the upper 12 bits are a signed multiplier:
// 0x0025 has multiplier 2 and index 2, giving 2 * 0.05 = 0.1.
double SmallNumberValue(std::uint16_t word) {
    static constexpr double Factors[8] = {5000.0, 500.0,   0.05,   0.005,
                                          0.0005, 0.00005, 0.0625, 0.015625};
    const auto signed_word = static_cast<std::int16_t>(word);
    if ((word & 1) == 0) return static_cast<double>(signed_word) / 2.0;
    // An arithmetic shift keeps the sign of the 12-bit field in the top bits.
    const int mantissa = signed_word >> 4;
    return static_cast<double>(mantissa) * Factors[(word >> 1) & 7];
}

double ExtendedToDouble(const std::array<std::uint8_t, 10>& bytes) {
    std::uint64_t significand = 0;
    // The lowest byte is stored first, so the loop runs from byte 7 down and the result doesn't
    // depend on the host's byte order.
    for (int i = 7; i >= 0; --i)
        significand = (significand << 8) | bytes[static_cast<std::size_t>(i)];
    const unsigned top = static_cast<unsigned>(bytes[8]) | (static_cast<unsigned>(bytes[9]) << 8);
    const bool negative = (top & 0x8000) != 0;
    const int exponent = static_cast<int>(top & 0x7FFF);
    const double sign = negative ? -1.0 : 1.0;
    if (exponent == 0x7FFF) {
        // The shift pushes out the integer bit, so only the fraction bits separate an infinity
        // from a NaN.
        if ((significand << 1) == 0) return sign * std::numeric_limits<double>::infinity();
        // The sign has to survive, because StoredNumberValue maps a negative NaN to NA and a
        // positive one to 0.
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    }
    if (significand == 0) return negative ? -0.0 : 0.0;
    // value = significand * 2^scale, with the smallest exponent standing for 1 as well.
    const int scale = (exponent == 0 ? 1 : exponent) - 16383 - 63;
    // The top set bit is searched for, not assumed to be bit 63, because the integer bit may be
    // clear.
    const int high_bit = 63 - std::countl_zero(significand);
    // Bits to drop so that 53 remain, or fewer where the result is subnormal.
    int drop = high_bit - 52;
    const int lowest_scale = -1074;
    // A double has no bits below 2^-1074, so more are dropped for tiny values. For 2^-1074 itself,
    // scale is -1137 and drop rises from 11 to 63, leaving kept = 1.
    if (scale + drop < lowest_scale) drop = lowest_scale - scale;
    // At most 53 significant bits are present here, so the conversion is exact. Leaving now also
    // keeps the shifts below from getting a negative count; half would shift by -1 when drop is 0.
    if (drop <= 0) return sign * std::ldexp(static_cast<double>(significand), scale);
    std::uint64_t kept = 0;
    bool up = false;
    // Shifting a 64-bit value by 64 or more is undefined, so these drops can't go through the
    // general branch.
    if (drop >= 65) {
        kept = 0;  // below half of the least subnormal
    } else if (drop == 64) {
        kept = 0;
        // Half a unit is 2^63 here. An exact tie goes to the even neighbour, 0, hence the strict
        // comparison.
        up = significand > (std::uint64_t{1} << 63);
    } else {
        kept = significand >> drop;
        const std::uint64_t rest = significand & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        // Rounds to nearest; a tie moves up only when kept is odd, which makes the result even.
        up = rest > half || (rest == half && (kept & 1) != 0);
    }
    if (up) ++kept;
    // kept holds at most 54 bits: the conversion and the scaling are exact or overflow.
    return sign * std::ldexp(static_cast<double>(kept), scale + drop);
}

// Takes the double apart and rebuilds it with an explicit integer bit. Nothing is rounded, since
// 53 significant bits fit into 64 and the exponent range is wider. Zero matches none of the
// branches and keeps an all-zero significand and exponent, with its sign added at the end.
std::array<std::uint8_t, 10> DoubleToExtended(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t significand = 0;
    int exponent = 0;
    if (biased == 0x7FF) {
        exponent = 0x7FFF;
        // The fraction is carried over, so an infinity stays an infinity and a NaN keeps its
        // payload.
        significand = (std::uint64_t{1} << 63) | (fraction << 11);
    } else if (biased != 0) {
        exponent = biased - 1023 + 16383;
        significand = (std::uint64_t{1} << 63) | (fraction << 11);
    } else if (fraction != 0) {
        // A subnormal double has no implied leading one, so its top set bit is moved up to bit 63
        // and the exponent makes up for it. A fraction of 1 gives high_bit 0 and exponent 15309,
        // which is 2^-1074.
        const int high_bit = 63 - std::countl_zero(fraction);
        significand = fraction << (63 - high_bit);
        exponent = high_bit - 1074 + 16383;
    }
    std::array<std::uint8_t, 10> bytes{};
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(significand >> (8 * i));
    const unsigned top = static_cast<unsigned>(exponent) | (negative ? 0x8000u : 0u);
    bytes[8] = static_cast<std::uint8_t>(top & 0xFF);
    bytes[9] = static_cast<std::uint8_t>(top >> 8);
    return bytes;
}

double StoredNumberValue(double raw) {
    // NaN and infinity are dealt with before the clamp: std::clamp would let a NaN through and
    // would turn an infinity into an ordinary 1.0E+38.
    if (std::isnan(raw)) return std::signbit(raw) ? NA : 0.0;
    if (std::isinf(raw)) return NA;
    return std::clamp(raw, -ClampLimit, ClampLimit);
}

// --- memory_block_source

std::int32_t memory_block_source::Read(std::uint8_t* buffer, std::int32_t count) {
    // Near the end fewer bytes than asked for are moved, and a negative count moves none.
    // FillBuffer takes such a short count for a failed read.
    const std::size_t left = bytes_.size() - std::min(position_, bytes_.size());
    const std::size_t moved = std::min(left, static_cast<std::size_t>(std::max(count, 0)));
    if (moved > 0) std::memcpy(buffer, bytes_.data() + position_, moved);
    position_ += moved;
    return static_cast<std::int32_t>(moved);
}

// An offset equal to the size is accepted, and a Read from there moves 0 bytes. A refused seek
// leaves the position as it was.
bool memory_block_source::Seek(std::int64_t offset) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > bytes_.size()) return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
}

// --- worksheet_reader

worksheet_reader::worksheet_reader(worksheet_block_source& source, std::int64_t file_size)
    : source_(source),
      file_size_(std::max<std::int64_t>(file_size, 0)),
      left_in_file_(file_size_) {}

// Loads the next block, or the shorter tail of the file: 700 bytes come as 512 and then 188. It is
// called only when another byte is needed, so having nothing left is an error here and not a
// normal end.
bool worksheet_reader::FillBuffer() {
    if (left_in_file_ <= 0) {
        Fail("LOTUSEPA");
        return false;
    }
    const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(left_in_file_, BlockSize));
    const std::int32_t moved = source_.Read(buffer_.data(), want);
    // The size was given to the constructor, so a count other than the one asked for is a failure,
    // negative results included.
    if (moved != want) {
        Fail("LOTUSEFB");
        return false;
    }
    ++blocks_read_;
    position_ = 0;
    in_buffer_ = want;
    left_in_file_ -= want;
    return true;
}

// Delivers a byte without charging it to the record, which is what record heads need; ReadByte
// adds the check against the record's length.
std::uint8_t worksheet_reader::NextFileByte() {
    if (!good()) return 0;
    if (position_ >= in_buffer_ && !FillBuffer()) return 0;
    const std::uint8_t byte = buffer_[static_cast<std::size_t>(position_++)];
    // The end is flagged together with the last byte, so at_end() is true without a further read
    // that would fail.
    if (position_ >= in_buffer_ && left_in_file_ == 0) end_ = true;
    return byte;
}

std::uint8_t worksheet_reader::ReadByte() {
    if (!good()) return 0;
    if (in_record_) {
        // Stops a field from running into the next record's head, even where the file has more
        // bytes.
        if (taken_ >= length_) {
            Fail("LOTUSEPI");
            return 0;
        }
        ++taken_;
    }
    return NextFileByte();
}

std::uint16_t worksheet_reader::ReadWord() {
    // Two statements fix the order of the reads; the operands of one | expression could be
    // evaluated in either order.
    const std::uint16_t low = ReadByte();
    const std::uint16_t high = ReadByte();
    return static_cast<std::uint16_t>(low | (high << 8));
}

// An address takes four bytes in both formats, but the fields differ: column and row words in WKS,
// where sheet stays 0, against a row word, a sheet byte and a column byte in WK3. Words are
// sign-extended, so 0xFFFF reads as -1.
cell_address_type worksheet_reader::ReadAddress() {
    cell_address_type cell;
    if (format_ == WorksheetFormat::WKS) {
        cell.column = static_cast<std::int16_t>(ReadWord());
        cell.row = static_cast<std::int16_t>(ReadWord());
    } else {
        cell.row = static_cast<std::int16_t>(ReadWord());
        cell.sheet = ReadByte();
        cell.column = ReadByte();
    }
    return cell;
}

// After a failure the missing bytes count as 0, so the result means something only while good()
// holds.
double worksheet_reader::ReadDouble() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(ReadByte()) << (8 * i);
    return std::bit_cast<double>(bits);
}

std::array<std::uint8_t, 10> worksheet_reader::ReadExtended() {
    std::array<std::uint8_t, 10> bytes{};
    for (auto& byte : bytes)
        byte = ReadByte();
    return bytes;
}

std::string worksheet_reader::ReadText() {
    std::string text;
    while (good()) {
        const std::uint8_t byte = ReadByte();
        // A 0 byte is the terminator and also what a failed read returns. Without a terminator in
        // the record, ReadByte fails with LOTUSEPI and the text gathered so far is returned.
        if (!good() || byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

// Moves forward inside the record and the file. Both limits are checked before anything changes,
// so a count that is too large fails without moving the position.
void worksheet_reader::Skip(std::int64_t count) {
    if (!good() || count <= 0) return;
    if (in_record_ && count > length_ - taken_) {
        Fail("LOTUSEPI");
        return;
    }
    const std::int64_t in_hand = in_buffer_ - position_;
    if (count > in_hand + left_in_file_) {
        Fail("LOTUSEPA");
        return;
    }
    if (in_record_) taken_ += static_cast<std::int32_t>(count);
    if (count <= in_hand) {
        position_ += static_cast<std::int32_t>(count);
    } else {
        // Whole blocks in between are sought over, never read.
        const std::int64_t after = count - in_hand;
        // Subtracting 1 leaves the last block to FillBuffer even when the skip ends on its edge.
        // With one block read and after = 1100, whole is 2, the seek goes to 1536 and position_
        // becomes 76, which is byte 512 + 1100 = 1612 of the file.
        const std::int64_t whole = (after - 1) / BlockSize;
        if (whole > 0) {
            const std::int64_t offset = (blocks_read_ + whole) * BlockSize;
            if (!source_.Seek(offset)) {
                Fail("LOTUSEFB");
                return;
            }
            // Blocks passed over count as read; later seek offsets and marks are worked out from
            // this number.
            blocks_read_ += whole;
            left_in_file_ -= whole * BlockSize;
        }
        if (!FillBuffer()) return;
        position_ = static_cast<std::int32_t>(after - whole * BlockSize);
    }
    if (position_ >= in_buffer_ && left_in_file_ == 0) end_ = true;
}

void worksheet_reader::SkipRestOfRecord() {
    if (in_record_) Skip(length_ - taken_);
}

// Finishes the previous record first, so a caller may leave any part of a body unread. The kind
// depends on the format set at this moment.
bool worksheet_reader::ReadRecordHead() {
    SkipRestOfRecord();
    // Cleared so that the four head bytes aren't measured against the old record's length.
    in_record_ = false;
    if (!good()) return false;
    const std::uint8_t low = NextFileByte();
    const std::uint8_t high = NextFileByte();
    const std::uint8_t length_low = NextFileByte();
    const std::uint8_t length_high = NextFileByte();
    // One test after four reads is enough, since a failed read gives 0 and the later ones do
    // nothing.
    if (!good()) return false;
    type_ = static_cast<std::uint16_t>(low | (high << 8));
    length_ = length_low | (length_high << 8);
    taken_ = 0;
    in_record_ = true;
    kind_ = RecordKindOf(format_, type_);
    bool noted = false;
    const WorksheetMarkClass which = MarkClassOf(kind_, noted);
    // Only the first record of each class is kept; later ones, and records read again after
    // ReturnToMark, leave the mark alone.
    if (noted && !marks_[which].noted) {
        // A head that ends a block leaves the body at the start of the next one.
        marks_[which] = {true, blocks_read_, position_, kind_, length_};
    }
    if (kind_ == WorksheetRecordKind::Eof) end_ = true;
    return true;
}

// Loads the mark's block again and restores the record state as it was just after the head. It
// works only while the reader is good: an earlier failure can't be undone this way.
bool worksheet_reader::ReturnToMark(const record_mark_type& mark) {
    if (!good()) return false;
    if (!mark.noted || mark.block < 1) {
        Fail("LOTUSEFB");
        return false;
    }
    // Blocks count from 1, so block 3 starts at byte 1024.
    const std::int64_t offset = (mark.block - 1) * BlockSize;
    if (offset >= file_size_ || !source_.Seek(offset)) {
        Fail("LOTUSEFB");
        return false;
    }
    // One less than the mark's block, because FillBuffer adds it back.
    blocks_read_ = mark.block - 1;
    left_in_file_ = file_size_ - offset;
    in_buffer_ = 0;
    position_ = 0;
    end_ = false;
    if (!FillBuffer()) return false;
    // Set after FillBuffer, which resets the position to 0.
    position_ = mark.offset;
    kind_ = mark.kind;
    length_ = mark.length;
    taken_ = 0;
    in_record_ = true;
    return true;
}

// --- worksheet_writer

void worksheet_writer::WriteByte(std::uint8_t byte) {
    if (failed_) return;
    // A full buffer goes out only when another byte arrives, so the last block stays here until
    // Flush.
    if (fill_ == BlockSize) {
        if (!sink_.Write(buffer_.data(), fill_)) {
            failed_ = true;
            return;
        }
        fill_ = 0;
    }
    buffer_[static_cast<std::size_t>(fill_++)] = byte;
}

void worksheet_writer::WriteWord(std::uint16_t word) {
    WriteByte(static_cast<std::uint8_t>(word & 0xFF));
    WriteByte(static_cast<std::uint8_t>(word >> 8));
}

// Mirrors ReadAddress. WKS has no room for the sheet and drops it; in WK3 sheet and column get one
// byte each, so they must lie in 0 to 255.
void worksheet_writer::WriteAddress(const cell_address_type& cell) {
    if (format_ == WorksheetFormat::WKS) {
        WriteWord(static_cast<std::uint16_t>(cell.column));
        WriteWord(static_cast<std::uint16_t>(cell.row));
    } else {
        WriteWord(static_cast<std::uint16_t>(cell.row));
        WriteByte(static_cast<std::uint8_t>(cell.sheet));
        WriteByte(static_cast<std::uint8_t>(cell.column));
    }
}

// The length counts the body without these four bytes. It must match what is written next, or a
// reader will look for the following head in the wrong place.
void worksheet_writer::WriteHead(std::uint16_t type, std::uint16_t length) {
    WriteWord(type);
    WriteWord(length);
}

// Must follow the last record, since WriteEof doesn't send the buffer out. A second call with
// nothing new writes nothing.
bool worksheet_writer::Flush() {
    if (!failed_ && fill_ > 0) {
        if (!sink_.Write(buffer_.data(), fill_)) failed_ = true;
        fill_ = 0;
    }
    return !failed_;
}

// WKS stores no range, so start and end matter only for WK3, whose fields add up to the 26 bytes
// in the head.
void worksheet_writer::WriteBof(const cell_address_type& start, const cell_address_type& end) {
    if (format_ == WorksheetFormat::WKS) {
        WriteHead(0, 2);
        WriteWord(0x0404);
        return;
    }
    WriteHead(0, 26);
    WriteWord(0x1000);
    WriteWord(4);
    WriteAddress(start);
    WriteAddress(end);
    WriteWord(1);
    WriteWord(0);
    WriteByte(1);
    WriteByte(10);
    for (int i = 0; i < 8; ++i)
        WriteByte(0);
}

void worksheet_writer::WriteSheetSettings() {
    static constexpr std::uint8_t Tail[] = {8,   20, 72, 4,  4,   0, 86, 207, 8,  0,   242,
                                            251, 29, 0,  86, 207, 8, 0,  104, 10, 252, 0};
    // 28 is 4 single bytes, one word and the 22 bytes of Tail.
    WriteHead(4, 28);
    for (std::uint8_t byte : {1, 1, 1, 0})
        WriteByte(byte);
    WriteWord(0);
    for (std::uint8_t byte : Tail)
        WriteByte(byte);
}

void worksheet_writer::WriteNamedRange(std::string_view name, const cell_address_type& start,
                                       const cell_address_type& end) {
    if (format_ == WorksheetFormat::WKS) {
        WriteHead(11, 24);
    } else {
        WriteHead(9, 26);
        WriteWord(0);
    }
    // The name field is fixed at 15 characters and a 0 byte: shorter names are padded with spaces,
    // longer ones cut.
    for (std::size_t i = 0; i < 15; ++i)
        WriteByte(static_cast<std::uint8_t>(i < name.size() ? name[i] : ' '));
    WriteByte(0);
    WriteAddress(start);
    WriteAddress(end);
}

bool worksheet_writer::WriteLabel(std::uint8_t format_byte, const cell_address_type& cell,
                                  std::string_view text) {
    // The 0 byte counts towards the limit, so a text of 300 characters keeps 254.
    const bool cut = text.size() + 1 > MaxLabelBytes;
    if (cut) text = text.substr(0, MaxLabelBytes - 1);
    const auto bytes = static_cast<std::uint16_t>(text.size() + 1);
    if (format_ == WorksheetFormat::WKS) {
        // The 5 extra bytes are the format byte and the address; WK3 has no format byte and adds
        // 4.
        WriteHead(15, static_cast<std::uint16_t>(bytes + 5));
        WriteByte(format_byte);
    } else {
        WriteHead(22, static_cast<std::uint16_t>(bytes + 4));
    }
    WriteAddress(cell);
    for (char c : text)
        WriteByte(static_cast<std::uint8_t>(c));
    WriteByte(0);
    return cut;
}

void worksheet_writer::WriteNumber(std::uint8_t format_byte, const cell_address_type& cell,
                                   double value) {
    if (format_ == WorksheetFormat::WKS) {
        WriteHead(14, 13);
        WriteByte(format_byte);
        WriteAddress(cell);
        std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        // A missing value is stored as the bits of negative infinity, which StoredNumberValue
        // turns back into NA. Comparing the magnitude sends large negative values the same way.
        if (std::fabs(value) + 1.0E-9 >= NA) bits = 0xFFF0000000000000ULL;
        for (int i = 0; i < 8; ++i)
            WriteByte(static_cast<std::uint8_t>(bits >> (8 * i)));
        return;
    }
    // WK3 has a record of its own for a missing value, holding just the address.
    if (value == NA) {
        WriteHead(21, 4);
        WriteAddress(cell);
        return;
    }
    WriteHead(23, 14);
    WriteAddress(cell);
    for (std::uint8_t byte : DoubleToExtended(value))
        WriteByte(byte);
}

void worksheet_writer::WriteInteger(std::uint8_t format_byte, const cell_address_type& cell,
                                    std::int32_t value) {
    if (format_ == WorksheetFormat::WK3) {
        WriteNumber(format_byte, cell, static_cast<double>(value));
        return;
    }
    WriteHead(13, 7);
    WriteByte(format_byte);
    WriteAddress(cell);
    // Only the low 16 bits are stored: -12 becomes 0xFFF4. The value must therefore fit a signed
    // 16-bit word.
    WriteWord(static_cast<std::uint16_t>(value & 0xFFFF));
}

void worksheet_writer::WriteEof() {
    WriteHead(1, 0);
}

}  // namespace quorin
