// The records that cross the renderer's boundary to its form-based callers, and the one byte
// reader and writer that moves them: little-endian fields at their fixed offsets, 8-bit text,
// fillers left as the caller had them. No record is ever copied as a C++ struct.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorin::graph {

// Reads little-endian fields of a caller's record by offset.
class RecordReader {
  public:
    explicit RecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int16_t Int16(std::size_t at) const;
    float Single(std::size_t at) const;
    // The text up to its terminator, at most `size` - 1 bytes.
    std::string Text(std::size_t at, std::size_t size) const;

  private:
    std::span<const std::uint8_t> bytes_;
};

// Writes little-endian fields into a caller's record by offset; other bytes stay as they were.
class RecordWriter {
  public:
    explicit RecordWriter(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
    void PutInt16(std::size_t at, std::int16_t value);
    void PutSingle(std::size_t at, float value);
    // At most `size` - 1 bytes and a terminator; the rest of the field is left as it was.
    void PutText(std::size_t at, std::size_t size, std::string_view text);

  private:
    std::span<std::uint8_t> bytes_;
};

// Output options of a session (276 bytes).
struct GraOptions {
    static constexpr std::size_t kSize = 276;
    static constexpr std::size_t kPathSize = 255;
    std::int16_t Gray = 0;
    float LineWeight = 0;
    std::int16_t FullSize = 0;
    std::int16_t RetainAspect = 0;
    std::int16_t Format = 0;
    std::int16_t PrinterMetafile = 0;
    std::int16_t LineEnd = 0;
    std::int16_t LineJoin = 0;
    std::string Path;

    static GraOptions Read(std::span<const std::uint8_t, kSize> bytes);
    void Write(std::span<std::uint8_t, kSize> bytes) const;
};

// Process-wide drawing defaults (28 bytes).
struct GraDefaults {
    static constexpr std::size_t kSize = 28;
    float Width = 6;
    float Height = 4;
    std::int16_t DefaultFont = 2;
    std::int16_t FilledBoxBlackEdge = 1;
    float MajorTickSize = 2;
    float MinorTickSize = 1;
    std::int16_t LegendJustify = 0;
    float LegendIconSize = 8;

    static GraDefaults Read(std::span<const std::uint8_t, kSize> bytes);
    void Write(std::span<std::uint8_t, kSize> bytes) const;
};

// What a batch reader hands its caller (276 bytes).
struct GraBatchOutput {
    static constexpr std::size_t kSize = 276;
    static constexpr std::size_t kFileSize = 255;
    std::int16_t Display = 1;
    std::int16_t Print = 0;
    std::int16_t ToFile = 0;
    std::string OutputFile;
    std::int16_t HoldSeconds = -1;
    float Width = 0;
    float Height = 0;
    std::int16_t Orientation = 1;

    static GraBatchOutput Read(std::span<const std::uint8_t, kSize> bytes);
    void Write(std::span<std::uint8_t, kSize> bytes) const;
};

// One page point's place (16 bytes). Fields the kind does not use are left as they were, so
// only the fields given are written.
struct GraDataLocation {
    static constexpr std::size_t kSize = 16;
    std::int16_t Kind = 0;
    std::int16_t Period1 = 0;
    std::int16_t Period2 = 0;
    std::int16_t Period3 = 0;
    float Value = 0;
    float VerticalValue = 0;

    static GraDataLocation Read(std::span<const std::uint8_t, kSize> bytes);
    // Kind 0 writes the periods, kind 1 the value; both the vertical value.
    void Write(std::span<std::uint8_t, kSize> bytes) const;
};

}  // namespace quorin::graph
