// Formatted records of the seasonal adjustment programs: layout texts such as
// "(10X,'THE ENTRY FOR ',A6,' IS NOT DEFINED')" parsed once and applied to values, for
// writing printout lines and for reading command and data records. It owns the edit
// rules (field widths, rounding, asterisks on overflow, implied decimals); it does not own
// files: records come in and go out as strings without line ends.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorin::seasonal {

// One value handed to or taken from a formatted transfer: an integer, a real or a text.
using FormatValue = std::variant<long long, double, std::string>;

// What a read expects for one item; a text item has a fixed length (blank-padded).
struct ReadItem {
    enum class Kind { integer, real, text };
    Kind kind = Kind::real;
    int length = 0;
};

enum class ReadStatus { ok, error, end_of_file };

struct ReadOutcome {
    ReadStatus status = ReadStatus::ok;
    std::vector<FormatValue> values;  // complete only when status is ok
};

// Records of an input file read front to back. A read that needs a record past the last
// one meets the end of the file.
class RecordReader {
  public:
    RecordReader() = default;
    explicit RecordReader(std::vector<std::string> records) : records_(std::move(records)) {}
    // Splits a file's text at line ends (LF or CR LF); a last line without an end counts.
    static RecordReader from_text(std::string_view text);

    bool at_end() const { return next_ >= records_.size(); }
    // The next record, or nothing at the end.
    std::optional<std::string_view> take();
    void rewind() { next_ = 0; }
    std::size_t position() const { return next_; }

  private:
    std::vector<std::string> records_;
    std::size_t next_ = 0;
};

// One edit of a parsed layout; a group holds its own edits.
struct FormatEdit {
    enum class Kind {
        skip,
        tab,
        tab_left,
        tab_right,
        literal,
        slash,
        colon,
        scale,
        a,
        i,
        f,
        e,
        group
    };
    Kind kind = Kind::skip;
    int repeat = 1;
    int width = -1;  // -1: none given
    int decimals = 0;
    int exponent_digits = 0;  // 0: none given
    int minimum_digits = -1;  // Iw.m
    std::string text;
    std::vector<FormatEdit> group;
    bool is_data() const {
        return kind == Kind::a || kind == Kind::i || kind == Kind::f || kind == Kind::e;
    }
};

// Whether a value that rounds to zero in an F edit keeps its minus sign ("-0.00"), as the
// reference compiler writes it, or is shown as a plain zero.
enum class ZeroSign { signed_zero, unsigned_zero };

class Format {
  public:
    // Nothing when the text is not a valid layout (unbalanced brackets, an unknown edit, a
    // missing width, text outside the brackets).
    static std::optional<Format> parse(std::string_view text);
    // For the programs' own constant layouts: a text that does not parse is a fault of the
    // program and throws std::logic_error.
    static Format of(std::string_view text);

    // The records a write produces. Output stops at the first data edit with no value left;
    // a number for A or a text for F or E is written blank; a text for I is written as it
    // stands, right-aligned (a year with its leading zero).
    std::vector<std::string> write(std::span<const FormatValue> values,
                                   ZeroSign zero = ZeroSign::signed_zero) const;
    // Reads one value per item, starting with the next record of the reader; every read
    // uses whole records (the rest of the last one is skipped).
    ReadOutcome read(RecordReader& reader, std::span<const ReadItem> items) const;

  private:
    std::vector<FormatEdit> edits_;
    std::size_t reversion_ = 0;  // index of the top-level edit where a layout starts again
};

// Writes values through a constant layout; the records joined, each followed by '\n'.
std::string write_lines(std::string_view layout, std::initializer_list<FormatValue> values = {});

// The single edits on their own, as a layout writes them.
std::string edit_integer(long long value, int width, int minimum_digits = -1);
std::string edit_fixed(double value, int width, int decimals, int scale = 0,
                       ZeroSign zero = ZeroSign::signed_zero);
std::string edit_exponent(double value, int width, int decimals, int exponent_digits = 0,
                          int scale = 0);
std::string edit_text(std::string_view value, int width);

}  // namespace quorin::seasonal
