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

// Record types by their standard numbers, as the reader checks them and the player draws them
// (69, 107 and 117 are reserved).
enum RecordType : std::uint32_t {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12,
    kSetBrushOrgEx = 13,
    kEof = 14,
    kSetPixelV = 15,
    kSetMapperFlags = 16,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetRop2 = 20,
    kSetStretchBltMode = 21,
    kSetTextAlign = 22,
    kSetColorAdjustment = 23,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kOffsetClipRgn = 26,
    kMoveToEx = 27,
    kSetMetaRgn = 28,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExtEx = 31,
    kScaleWindowExtEx = 32,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kAngleArc = 41,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kSelectPalette = 48,
    kCreatePalette = 49,
    kSetPaletteEntries = 50,
    kResizePalette = 51,
    kRealizePalette = 52,
    kExtFloodFill = 53,
    kLineTo = 54,
    kArcTo = 55,
    kPolyDraw = 56,
    kSetArcDirection = 57,
    kSetMiterLimit = 58,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kFlattenPath = 65,
    kWidenPath = 66,
    kSelectClipPath = 67,
    kAbortPath = 68,
    kGdiComment = 70,
    kFillRgn = 71,
    kFrameRgn = 72,
    kInvertRgn = 73,
    kPaintRgn = 74,
    kExtSelectClipRgn = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kMaskBlt = 78,
    kPlgBlt = 79,
    kSetDiBitsToDevice = 80,
    kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kPolyDraw16 = 92,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrushPt = 94,
    kExtCreatePen = 95,
    kPolyTextOutA = 96,
    kPolyTextOutW = 97,
    kSetIcmMode = 98,
    kCreateColorSpace = 99,
    kSetColorSpace = 100,
    kDeleteColorSpace = 101,
    kGlsRecord = 102,
    kGlsBoundedRecord = 103,
    kPixelFormat = 104,
    kDrawEscape = 105,
    kExtEscape = 106,
    kSmallTextOut = 108,
    kForceUfiMapping = 109,
    kNamedEscape = 110,
    kColorCorrectPalette = 111,
    kSetIcmProfileA = 112,
    kSetIcmProfileW = 113,
    kAlphaBlend = 114,
    kSetLayout = 115,
    kTransparentBlt = 116,
    kGradientFill = 118,
    kSetLinkedUfis = 119,
    kSetTextJustification = 120,
    kColorMatchToTargetW = 121,
    kCreateColorSpaceW = 122,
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
