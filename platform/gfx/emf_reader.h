// Reads enhanced metafiles: the header record (bounds, frame in 0.01 mm, description, palette
// size) and the record list, with every record's size, and every count and offset inside the
// records that carry them (points, texts, bitmaps, regions, palettes, pen styles), checked
// against the file before anyone reads them. A damaged file gives no document and a reason.
// Drawing the records is the player's job (emf_player.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorin::gfx::emf {

// Record types by their standard numbers (only those this code names).
enum RecordType : std::uint32_t {
    kHeader = 1,
    kEof = 14,
    kGdiComment = 70,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    kPolyTextOutA = 96,
    kPolyTextOutW = 97,
};

struct RectL {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct SizeL {
    std::int32_t cx = 0, cy = 0;
};

struct Header {
    RectL bounds;  // device units
    RectL frame;   // 0.01 mm
    std::uint32_t version = 0;
    std::uint32_t bytes = 0;    // the file's length as the header states it
    std::uint32_t records = 0;  // as stated; the walk counts its own
    std::uint16_t handles = 0;
    std::u16string description;
    std::uint32_t palette_entries = 0;
    SizeL device_pixels;
    SizeL device_millimetres;
};

// One record: its type and its whole bytes (type and size words included), all inside the
// document. The readers give 0 for bytes beyond the record, but the document checks every
// field a record type needs, so a player never meets that case for those fields.
class Record {
  public:
    Record(std::uint32_t type, std::span<const std::uint8_t> bytes) : type_(type), bytes_(bytes) {}
    std::uint32_t Type() const { return type_; }
    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::uint32_t U32(std::size_t offset) const;
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    std::uint16_t U16(std::size_t offset) const;
    std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
    float F32(std::size_t offset) const;
    // `length` bytes from `offset`, empty when they are not all inside the record.
    std::span<const std::uint8_t> Slice(std::size_t offset, std::size_t length) const;

  private:
    std::uint32_t type_;
    std::span<const std::uint8_t> bytes_;
};

// A text of a text record: its characters (wide texts as UTF-16 units, ANSI as bytes widened).
struct RecordText {
    std::u16string characters;
};

class Document {
  public:
    // Takes the file's bytes; nothing when they are not a sound metafile (`error` says why).
    static std::optional<Document> Read(std::vector<std::uint8_t> bytes, std::string& error);
    static std::optional<Document> ReadFile(const std::string& path, std::string& error);

    const Header& Head() const { return header_; }
    std::size_t RecordCount() const { return spans_.size(); }
    Record At(std::size_t index) const;
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // The palette that the end-of-file record carries (4 bytes an entry).
    std::span<const std::uint8_t> Palette() const;

  private:
    struct Span {
        std::uint32_t type;
        std::size_t offset, size;
    };
    std::vector<std::uint8_t> bytes_;
    std::vector<Span> spans_;
    Header header_;
};

// The texts of a text record (one for the ExtTextOut records, one a string for PolyTextOut).
std::vector<RecordText> TextsOf(const Record& record);

// Records counted by kind: drawing, text output, bitmap transfer and everything else. A text
// record whose texts hold at most 9 characters, all blanks, is not counted at all.
struct RecordCensus {
    std::uint32_t unused = 0, draw = 0, text = 0, blt = 0;
    bool operator==(const RecordCensus&) const = default;
};
RecordCensus CountRecordKinds(const Document& document);

// The record's kind for the census: 'd', 't', 'b' or 'u'.
char RecordKind(std::uint32_t type);

}  // namespace quorin::gfx::emf
