// Worksheet files on disk: the record reader and writer over 512-byte blocks, cell addresses
// of the one-sheet and the several-sheet formats, and the encodings of numbers (the 8-byte
// double, the 10-byte extended real, the 16-bit small number). What the cells mean, and which
// records a worksheet holds, is the layout unit's; this unit never reports a key itself: the
// reader and the writer keep the first failure's key for their caller to report.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorin {

enum class WorksheetFormat : std::uint8_t { WKS, WK3 };

struct cell_address_type {
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::int32_t sheet = 0;
    friend bool operator==(const cell_address_type&, const cell_address_type&) = default;
};

// What a record is, once the format is known.
enum class WorksheetRecordKind : std::uint8_t {
    Other,
    Bof,
    Eof,
    Password,
    NamedRange,       // one-sheet named range (24 bytes)
    NamedRangeExtra,  // one-sheet named range with one extra byte
    SheetNamedRange,  // several-sheet named range (a leading word)
    Integer,
    Number,
    Formula,
    Label,
    String,
    ErrorCell,
    NaCell,
    SmallNumber,
};

WorksheetRecordKind RecordKindOf(WorksheetFormat format, std::uint16_t type);

// The classes whose first record the reader notes.
enum WorksheetMarkClass : std::uint8_t {
    MarkNamedRanges = 0,
    MarkLabels = 1,
    MarkOtherCells = 2,
    MarkEof = 3,
};

struct record_mark_type {
    bool noted = false;
    std::int64_t block = 0;   // counted from 1
    std::int32_t offset = 0;  // in the block, after the record's head
    WorksheetRecordKind kind = WorksheetRecordKind::Other;
    std::int32_t length = 0;
};

// --- Number encodings.

// The 16-bit small-number code of a several-sheet number cell.
double SmallNumberValue(std::uint16_t word);

// A 10-byte extended real (64-bit significand with its integer bit, 15-bit exponent biased by
// 16383, sign) to the nearest double, ties to even; beyond the double range it gives an
// infinity, a NaN stays a NaN. Integer arithmetic only, so every platform agrees.
double ExtendedToDouble(const std::array<std::uint8_t, 10>& bytes);
// The exact 10-byte form of a double (every double has one).
std::array<std::uint8_t, 10> DoubleToExtended(double value);

// A stored double read from a number or formula cell, made fit for a bank: an all-ones exponent
// with the sign set, or +infinity, is missing; another NaN is 0; an ordinary value is held to
// -1.0E+38 .. 1.0E+38.
double StoredNumberValue(double raw);

// --- Reading.

// Where the reader takes its bytes from: a file or, for tests and fuzzing, memory.
class worksheet_block_source {
  public:
    virtual ~worksheet_block_source() = default;
    // Bytes moved, or a negative result on failure.
    virtual std::int32_t Read(std::uint8_t* buffer, std::int32_t count) = 0;
    virtual bool Seek(std::int64_t offset) = 0;
};

class memory_block_source final : public worksheet_block_source {
  public:
    explicit memory_block_source(std::string_view bytes) : bytes_(bytes) {}
    std::int32_t Read(std::uint8_t* buffer, std::int32_t count) override;
    bool Seek(std::int64_t offset) override;

  private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

// Reads records through one 512-byte buffer. The first failure is kept (error(): LOTUSEPA for
// the end of the file, LOTUSEPI for a read past the record's own length, LOTUSEFB for a failed
// read or seek); afterwards every read gives 0 and nothing moves.
class worksheet_reader {
  public:
    worksheet_reader(worksheet_block_source& source, std::int64_t file_size);

    bool good() const { return error_.empty(); }
    std::string_view error() const { return error_; }
    void Fail(std::string_view key) {
        if (error_.empty()) error_ = key;
    }

    // The next record's head; false at a failure. Classifies by the low byte of the type.
    bool ReadRecordHead();
    std::uint16_t type() const { return type_; }
    WorksheetRecordKind kind() const { return kind_; }
    std::int32_t length() const { return length_; }
    std::int32_t left_in_record() const { return length_ - taken_; }
    bool at_end() const { return end_; }

    void SetFormat(WorksheetFormat format) { format_ = format; }
    WorksheetFormat format() const { return format_; }

    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    cell_address_type ReadAddress();
    double ReadDouble();
    std::array<std::uint8_t, 10> ReadExtended();
    // The text of a label up to its 0 byte, which must lie inside the record.
    std::string ReadText();
    void Skip(std::int64_t count);
    void SkipRestOfRecord();

    const record_mark_type& mark(WorksheetMarkClass which) const { return marks_[which]; }
    // Continues after the head of a noted record, with its kind and length.
    bool ReturnToMark(const record_mark_type& mark);

  private:
    std::uint8_t NextFileByte();
    bool FillBuffer();

    worksheet_block_source& source_;
    std::array<std::uint8_t, 512> buffer_{};
    std::int64_t blocks_read_ = 0;
    std::int32_t position_ = 0;
    std::int32_t in_buffer_ = 0;
    std::int64_t file_size_ = 0;
    std::int64_t left_in_file_ = 0;
    std::uint16_t type_ = 0;
    WorksheetRecordKind kind_ = WorksheetRecordKind::Other;
    std::int32_t length_ = 0;
    std::int32_t taken_ = 0;
    bool in_record_ = false;
    WorksheetFormat format_ = WorksheetFormat::WKS;
    bool end_ = false;
    std::array<record_mark_type, 4> marks_{};
    std::string_view error_;
};

// --- Writing.

class worksheet_block_sink {
  public:
    virtual ~worksheet_block_sink() = default;
    virtual bool Write(const std::uint8_t* buffer, std::int32_t count) = 0;
};

class memory_block_sink final : public worksheet_block_sink {
  public:
    bool Write(const std::uint8_t* buffer, std::int32_t count) override {
        bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count));
        return true;
    }
    std::string bytes;
};

// The longest label text a record carries, its 0 byte included: the count is one byte.
inline constexpr std::size_t MaxLabelBytes = 255;

// Writes records through one 512-byte buffer; the first failure is kept (LOTUSEFC).
class worksheet_writer {
  public:
    worksheet_writer(worksheet_block_sink& sink, WorksheetFormat format)
        : sink_(sink), format_(format) {}

    bool good() const { return !failed_; }
    WorksheetFormat format() const { return format_; }

    void WriteByte(std::uint8_t byte);
    void WriteWord(std::uint16_t word);
    void WriteAddress(const cell_address_type& cell);
    void WriteHead(std::uint16_t type, std::uint16_t length);
    bool Flush();

    void WriteBof(const cell_address_type& start, const cell_address_type& end);
    void WriteSheetSettings();  // the several-sheet format's type 4 record
    void WriteNamedRange(std::string_view name, const cell_address_type& start,
                         const cell_address_type& end);
    // A label; the text (prefix included) is cut to fit the one-byte count: true when cut.
    bool WriteLabel(std::uint8_t format_byte, const cell_address_type& cell, std::string_view text);
    // A number, or a missing value in its format's form.
    void WriteNumber(std::uint8_t format_byte, const cell_address_type& cell, double value);
    // An integer cell in the one-sheet format; a number in the several-sheet one.
    void WriteInteger(std::uint8_t format_byte, const cell_address_type& cell, std::int32_t value);
    void WriteEof();

  private:
    worksheet_block_sink& sink_;
    WorksheetFormat format_;
    std::array<std::uint8_t, 512> buffer_{};
    std::int32_t fill_ = 0;
    bool failed_ = false;
};

}  // namespace quorin
