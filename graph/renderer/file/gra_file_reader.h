// The byte reader under the graph file reader: every item kind of a graph file read from a
// span of bytes, little-endian, each read checked. The first failure is kept with its code;
// after it every item reads nothing and gives its neutral value, so a truncated or damaged
// file leaves what was read before it and never reads past its end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "graph/renderer/calendar/gra_date.h"

namespace quorin::graph {

// Error codes of a failed read.
enum GraFileError : int {
    kGraFileGood = 0,
    kGraFileBadValue = 3,  // unknown header, a code outside its table, a bad scale
    kGraFileTooNew = 4,    // a minor version above the newest known
    kGraFileNoMemory = 6,
    kGraFileShort = 7,  // end of file or a read error
    kGraFileTwoXSeries = 8,
};

inline constexpr int kGraNewestMinor = 15;

class GraFileReader {
  public:
    explicit GraFileReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // "1.50" is minor version 0; "2.00" is followed by its minor version, 0 to 15.
    void ReadHeader();
    int Minor() const { return minor_; }

    std::uint8_t Byte();
    std::int16_t Int16();
    std::int32_t Int32();
    float Single();
    std::string CountedString();
    // Four characters up to the first zero byte; four blanks when they can't be read.
    std::string FixedText();
    bool Boolean();
    // In fifteenths; 0x7FFF stands for the default size.
    float Size();
    std::optional<float> OptionalSize();
    // 0 is 1.0, 1 is 2.0.
    float Scale();
    std::optional<bool> OptionalBoolean();
    std::optional<float> OptionalSingle();
    // Year field 0 gives no date; one that is not a date stays as read, invalid.
    std::optional<GraDate> Date();
    void Skip(std::size_t n);

    // Records the code unless the read has already failed.
    void Fail(int code);
    bool Good() const { return code_ == kGraFileGood; }
    int Code() const { return code_; }
    std::size_t Offset() const { return at_; }

  private:
    // The next n bytes, or none (and the read failed) when they are not there.
    const std::uint8_t* Take(std::size_t n);

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    int code_ = kGraFileGood;
    int minor_ = 0;
};

}  // namespace quorin::graph
