// Reads enhanced metafiles and checks every record against the file; counts records by kind.
#include "platform/gfx/emf_reader.h"

#include <array>
#include <cstring>
#include <fstream>

namespace quorin::gfx::emf {
namespace {

constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
// The fixed fields that ReadHeader loads end at byte 88 (the last is the word at 84), so this
// minimum keeps all of them inside the record.
constexpr std::size_t kHeaderBaseSize = 88;
// Larger files are refused before reading: a picture's metafile is far smaller.
constexpr std::uint64_t kMaxFileBytes = 256ull << 20;

// Assembles the value from bytes, so it is little-endian on any host and needs no alignment. The
// caller must have made sure that four bytes are there. The casts come before the shifts because a
// byte shifted by 24 as a signed int could reach the sign bit.
std::uint32_t LoadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The smallest size of each record type that has fixed fields, type and size words included.
std::size_t MinimumSize(std::uint32_t type) {
    // The sizes reach at least to the end of the fixed fields that CheckRecord reads for the type,
    // so raising or lowering one here affects what the checks there may rely on.
    switch (type) {
        case kPolyBezier:
        case kPolygon:
        case kPolyline:
        case kPolyBezierTo:
        case kPolylineTo:
            // Type and size words (8), bounds (16) and the point count (4); the points start at
            // byte 28.
            return 28;
        case kPolyPolyline:
        case kPolyPolygon:
            // One word more than the single-polygon records, for the number of polygons ahead of
            // the total point count. The list of counts starts at 32.
            return 32;
        case kSetWindowExtEx:
        case kSetWindowOrgEx:
        case kSetViewportExtEx:
        case kSetViewportOrgEx:
        case kSetBrushOrgEx:
            return 16;
        case kEof:
            // Type, size, palette count, palette offset and a closing word that repeats the size.
            return 20;
        case kSetPixelV:
            return 20;
        case kSetMapperFlags:
        case kSetMapMode:
        case kSetBkMode:
        case kSetPolyFillMode:
        case kSetRop2:
        case kSetStretchBltMode:
        case kSetTextAlign:
            return 12;
        case kSetColorAdjustment:
            return 32;
        case kSetTextColor:
        case kSetBkColor:
            return 12;
        case kOffsetClipRgn:
        case kMoveToEx:
            return 16;
        case kExcludeClipRect:
        case kIntersectClipRect:
        case kScaleViewportExtEx:
        case kScaleWindowExtEx:
            return 24;
        case kRestoreDc:
            return 12;
        case kSetWorldTransform:
            return 32;
        case kModifyWorldTransform:
            return 36;
        case kSelectObject:
            return 12;
        case kCreatePen:
            return 28;
        case kCreateBrushIndirect:
            return 24;
        case kDeleteObject:
            return 12;
        case kAngleArc:
            return 28;
        case kEllipse:
        case kRectangle:
            return 24;
        case kRoundRect:
            return 32;
        case kArc:
        case kChord:
        case kPie:
            return 40;
        case kSelectPalette:
            return 12;
        case kCreatePalette:
            return 16;
        case kSetPaletteEntries:
            return 20;
        case kResizePalette:
            return 16;
        case kExtFloodFill:
            return 24;
        case kLineTo:
            return 16;
        case kArcTo:
            return 40;
        case kPolyDraw:
            return 28;
        case kSetArcDirection:
        case kSetMiterLimit:
            return 12;
        case kFillPath:
        case kStrokeAndFillPath:
        case kStrokePath:
            return 24;
        case kSelectClipPath:
            return 12;
        case kGdiComment:
            return 12;
        case kFillRgn:
            return 32;
        case kFrameRgn:
            return 40;
        case kInvertRgn:
        case kPaintRgn:
            return 28;
        case kExtSelectClipRgn:
            return 16;
        case kBitBlt:
            // The bitmap block of four words starts at 84, so 100 is its end. The mask and
            // parallelogram records have a second block, at 112 and 124, hence their 128 and 140.
            return 100;
        case kStretchBlt:
            return 108;
        case kMaskBlt:
            return 128;
        case kPlgBlt:
            return 140;
        case kSetDiBitsToDevice:
            return 76;
        case kStretchDiBits:
            return 80;
        case kExtCreateFontIndirectW:
            return 104;
        case kExtTextOutA:
        case kExtTextOutW:
            // The 40-byte text block starts at 36.
            return 76;
        case kPolyBezier16:
        case kPolygon16:
        case kPolyline16:
        case kPolyBezierTo16:
        case kPolylineTo16:
            return 28;
        case kPolyPolyline16:
        case kPolyPolygon16:
            return 32;
        case kPolyDraw16:
            return 28;
        case kCreateMonoBrush:
        case kCreateDibPatternBrushPt:
            return 32;
        case kExtCreatePen:
            return 52;
        case kPolyTextOutA:
        case kPolyTextOutW:
            return 40;
        case kAlphaBlend:
        case kTransparentBlt:
            return 108;
        case kGradientFill:
            return 36;
        default:
            // Any type not listed, unknown ones included, needs no more than its type and size
            // words.
            return 8;
    }
}

// True when `length` bytes from `offset` lie inside a record of `size` bytes.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Subtracts instead of adding, so no pair of values can wrap round: once offset <= size holds,
    // size - offset cannot go below zero. An empty range that starts exactly at the end counts as
    // inside.
    return offset <= size && length <= size - offset;
}

// Looks at byte ranges alone; the width, height and depth in the bitmap's own header are not
// compared with cb_bits. A part of size 0 is absent, and its offset is then ignored. Offsets count
// from the start of the record.
bool CheckBitmap(const Record& r, std::size_t at, std::string& error) {
    // offBmi, cbBmi, offBits, cbBits
    const std::uint32_t off_bmi = r.U32(at), cb_bmi = r.U32(at + 4);
    const std::uint32_t off_bits = r.U32(at + 8), cb_bits = r.U32(at + 12);
    if ((cb_bmi > 0 && !Inside(off_bmi, cb_bmi, r.Size())) ||
        (cb_bits > 0 && !Inside(off_bits, cb_bits, r.Size()))) {
        error = "a bitmap lies outside its record";
        return false;
    }
    return true;
}

// Region data are a 32-byte header, with the rectangle count at byte 8, followed by 16 bytes a
// rectangle. For 48 bytes and one rectangle the test is 16 <= 48 - 32, which passes; a count of 2
// is refused.
bool CheckRegion(const Record& r, std::size_t at, std::uint32_t bytes, std::string& error) {
    if (!Inside(at, bytes, r.Size())) {
        error = "region data lie outside their record";
        return false;
    }
    // No data is valid: a clip record can carry none, as when it resets the clipping.
    if (bytes == 0) return true;
    // The size test must come first, since bytes - 32 would wrap for a smaller value. The product
    // is taken in 64 bits so that a huge count cannot wrap to a small one.
    if (bytes < 32 || static_cast<std::uint64_t>(r.U32(at + 8)) * 16 > bytes - 32) {
        error = "region data hold more rectangles than their size";
        return false;
    }
    return true;
}

// The text block at `at`: reference point, count, string offset, options, box, spacing offset.
bool CheckText(const Record& r, std::size_t at, std::size_t unit, std::string& error) {
    // The count is widened to 64 bits before it is multiplied. Two wide characters need 4 bytes of
    // text and 8 of spacing, or 16 when both axes are given.
    const std::uint64_t count = r.U32(at + 8);
    // With no characters neither offset is looked at, so whatever they hold is accepted.
    if (count == 0) return true;
    if (!Inside(r.U32(at + 12), count * unit, r.Size())) {
        error = "a text lies outside its record";
        return false;
    }
    const std::uint32_t spacing = r.U32(at + 36);
    const std::uint64_t per_char = (r.U32(at + 16) & 0x2000) ? 8 : 4;  // both axes given
    // A spacing offset of 0 means that the record carries no spacing, and it passes.
    if (spacing != 0 && !Inside(spacing, count * per_char, r.Size())) {
        error = "a text's spacing lies outside its record";
        return false;
    }
    return true;
}

bool CheckCount(const Record& r, std::uint64_t fixed, std::uint64_t count, std::uint64_t each,
                std::string& error) {
    // Counts come from words of at most 32 bits and `each` is 40 at most, so the product fits in
    // 64 bits. A polygon of 3 points needs 28 + 3 * 8 = 52 bytes; in a record of that size a count
    // of 4 is refused. Bytes left over after the items are allowed.
    if (count * each > r.Size() || fixed + count * each > r.Size()) {
        error = "a record holds fewer items than its count";
        return false;
    }
    return true;
}

// The layout is the counts from byte 32, then all the points. Two polygons of 3 and 4 points with
// 4-byte points need 32 + 8 + 28 = 68 bytes.
bool CheckPolyPoly(const Record& r, std::uint64_t point_size, std::string& error) {
    const std::uint64_t polys = r.U32(24), points = r.U32(28);
    // Limits the number of polygons before the loop below runs over their counts, so the loop
    // stays short and reads inside the record.
    if (polys > r.Size() || !CheckCount(r, 32 + polys * 4, points, point_size, error)) {
        error = "a record holds fewer items than its count";
        return false;
    }
    // Summed in 64 bits, so counts that would wrap to the stated total in 32 bits do not match it.
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < polys; ++i)
        total += r.U32(32 + i * 4);
    // Because the sum is exact, stepping through the points polygon by polygon ends where the
    // points end. Single counts are not limited further, so a polygon of 0 points passes.
    if (total != points) {
        error = "a record's point counts do not add up to its points";
        return false;
    }
    return true;
}

bool CheckRecord(const Record& r, std::string& error) {
    // Must run before the switch: Record's readers give 0 beyond the end, so a count missing from
    // a short record would look like a valid count of nothing.
    if (r.Size() < MinimumSize(r.Type())) {
        error = "a record is shorter than its type needs";
        return false;
    }
    switch (r.Type()) {
        case kPolyBezier:
        case kPolygon:
        case kPolyline:
        case kPolyBezierTo:
        case kPolylineTo:
            return CheckCount(r, 28, r.U32(24), 8, error);
        case kPolyBezier16:
        case kPolygon16:
        case kPolyline16:
        case kPolyBezierTo16:
        case kPolylineTo16:
            return CheckCount(r, 28, r.U32(24), 4, error);
        case kPolyPolyline:
        case kPolyPolygon:
            return CheckPolyPoly(r, 8, error);
        case kPolyPolyline16:
        case kPolyPolygon16:
            return CheckPolyPoly(r, 4, error);
        case kPolyDraw:
            // Nine bytes a point: eight for the coordinates and one for its type. The 16-bit form
            // has 4 + 1.
            return CheckCount(r, 28, r.U32(24), 9, error);
        case kPolyDraw16:
            return CheckCount(r, 28, r.U32(24), 5, error);
        case kEof: {
            const std::uint64_t entries = r.U32(8);
            // The last 4 bytes repeat the record's size, so the palette may not reach into them.
            if (entries > 0 && !Inside(r.U32(12), entries * 4, r.Size() - 4)) {
                error = "the palette lies outside the end-of-file record";
                return false;
            }
            return true;
        }
        case kCreatePalette:
            // The count is a 16-bit value at 14, behind the 16-bit palette version at 12.
            return CheckCount(r, 16, r.U16(14), 4, error);
        case kSetPaletteEntries:
            return CheckCount(r, 20, r.U32(16), 4, error);
        case kGdiComment:
            return CheckCount(r, 12, r.U32(8), 1, error);
        case kFillRgn:
        case kInvertRgn:
        case kPaintRgn:
            // The fill record has a brush handle at 28, which moves its region data to 32; the
            // other two start theirs at 28. The frame record below adds the frame's width and
            // height as well, so its data start at 40.
            return CheckRegion(r, r.Type() == kFillRgn ? 32 : 28, r.U32(24), error);
        case kFrameRgn:
            return CheckRegion(r, 40, r.U32(24), error);
        case kExtSelectClipRgn:
            return CheckRegion(r, 16, r.U32(8), error);
        case kBitBlt:
        case kStretchBlt:
        case kAlphaBlend:
        case kTransparentBlt:
            return CheckBitmap(r, 84, error);
        case kMaskBlt:
            // The source bitmap and the mask are described by separate blocks, and both must fit.
            return CheckBitmap(r, 84, error) && CheckBitmap(r, 112, error);
        case kPlgBlt:
            return CheckBitmap(r, 96, error) && CheckBitmap(r, 124, error);
        case kSetDiBitsToDevice:
        case kStretchDiBits:
            return CheckBitmap(r, 48, error);
        case kCreateMonoBrush:
        case kCreateDibPatternBrushPt:
            return CheckBitmap(r, 16, error);
        case kExtCreatePen:
            // The dash entries follow the fixed part, one word each, with their count at 48.
            return CheckBitmap(r, 12, error) && CheckCount(r, 52, r.U32(48), 4, error);
        case kExtTextOutA:
            return CheckText(r, 36, 1, error);
        case kExtTextOutW:
            return CheckText(r, 36, 2, error);
        case kPolyTextOutA:
        case kPolyTextOutW: {
            const std::uint64_t strings = r.U32(36);
            // Puts all the 40-byte text blocks inside the record before the loop reads them, and
            // bounds the number of loop steps by the record's size.
            if (!CheckCount(r, 40, strings, 40, error)) return false;
            for (std::uint64_t i = 0; i < strings; ++i)
                if (!CheckText(r, 40 + i * 40, r.Type() == kPolyTextOutA ? 1 : 2, error))
                    return false;
            return true;
        }
        case kGradientFill: {
            const std::uint64_t vertices = r.U32(24), shapes = r.U32(28);
            const std::uint64_t each = r.U32(32) == 2 ? 12 : 8;  // triangles or rectangles
            // Vertices take 16 bytes each from byte 36, and the shapes follow them. A triangle is
            // three 4-byte vertex indexes and a rectangle two.
            if (vertices > r.Size() || !CheckCount(r, 36 + vertices * 16, shapes, each, error)) {
                error = "a record holds fewer items than its count";
                return false;
            }
            return true;
        }
        default:
            // Types without a case above pass on their minimum size alone. A new type with a count
            // or an offset needs a case here before it can be drawn from.
            return true;
    }
}

RectL LoadRect(const Record& r, std::size_t at) {
    return {r.I32(at), r.I32(at + 4), r.I32(at + 8), r.I32(at + 12)};
}

bool ReadHeader(const Record& r, Header& header, std::string& error) {
    // The size test lets the field reads below use fixed offsets up to 84.
    if (r.Type() != kHeader || r.Size() < kHeaderBaseSize) {
        error = "the file does not begin with a metafile header";
        return false;
    }
    if (r.U32(40) != kSignature) {
        error = "the header lacks the metafile signature";
        return false;
    }
    header.bounds = LoadRect(r, 8);
    header.frame = LoadRect(r, 24);
    header.version = r.U32(44);
    header.bytes = r.U32(48);
    header.records = r.U32(52);
    header.handles = r.U16(56);
    const std::uint64_t chars = r.U32(60);
    const std::uint32_t at = r.U32(64);
    if (chars > 0) {
        // An offset below 88 would make the description overlap the fixed fields, so it is
        // refused. Both offset and length are ignored when there are no characters.
        if (at < kHeaderBaseSize || !Inside(at, chars * 2, r.Size())) {
            error = "the description lies outside the header";
            return false;
        }
        // Allocates after the range check, so the length is bounded by the record's size and not
        // by the stated count.
        header.description.resize(chars);
        for (std::uint64_t i = 0; i < chars; ++i)
            header.description[i] = r.U16(at + i * 2);
    }
    header.palette_entries = r.U32(68);
    header.device_pixels = {r.I32(72), r.I32(76)};
    header.device_millimetres = {r.I32(80), r.I32(84)};
    return true;
}

}  // namespace

std::uint32_t Record::U32(std::size_t offset) const {
    // The offset is tested first because the unsigned subtraction would otherwise wrap to a large
    // number and let the read through.
    if (offset > bytes_.size() || bytes_.size() - offset < 4) return 0;
    return LoadU32(bytes_.data() + offset);
}

std::uint16_t Record::U16(std::size_t offset) const {
    if (offset > bytes_.size() || bytes_.size() - offset < 2) return 0;
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

float Record::F32(std::size_t offset) const {
    // Copies the bits unchanged, so a damaged field can come out as a NaN, an infinity or a huge
    // number, and the caller has to cope with that.
    const std::uint32_t bits = U32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::span<const std::uint8_t> Record::Slice(std::size_t offset, std::size_t length) const {
    // An empty result can mean a range outside the record or a length of 0; the two look the same
    // to the caller.
    if (!Inside(offset, length, bytes_.size())) return {};
    return bytes_.subspan(offset, length);
}

std::optional<Document> Document::Read(std::vector<std::uint8_t> bytes, std::string& error) {
    Document doc;
    doc.bytes_ = std::move(bytes);
    // Taken after the move, so the view refers to the document's own bytes and not to the emptied
    // argument.
    const std::span<const std::uint8_t> all(doc.bytes_);
    if (all.size() < kHeaderBaseSize || LoadU32(all.data()) != kHeader) {
        error = "the file does not begin with a metafile header";
        return std::nullopt;
    }
    // The header's stated length, not the file's, limits the walk. Bytes beyond it are accepted
    // and ignored.
    const std::uint64_t stated = LoadU32(all.data() + 48);
    if (stated > all.size()) {
        error = "the file is shorter than its header says";
        return std::nullopt;
    }
    // Every record is at least 8 bytes, so the walk ends within stated / 8 steps.
    std::size_t offset = 0;
    bool ended = false;
    while (!ended) {
        // Cannot wrap, because a record is accepted below only if it fits in stated - offset, so
        // offset never passes stated.
        if (stated - offset < 8) {
            error = "the metafile has no end-of-file record";
            return std::nullopt;
        }
        const std::uint32_t type = LoadU32(all.data() + offset);
        const std::uint64_t size = LoadU32(all.data() + offset + 4);
        // The lower limit also guarantees progress: a size of 0 would leave the walk on the same
        // record.
        if (size < 8 || size % 4 != 0 || size > stated - offset) {
            error = "a record's size does not fit the file";
            return std::nullopt;
        }
        const Record record(type, all.subspan(offset, size));
        // The first record goes through ReadHeader in place of CheckRecord, and a header type
        // anywhere later is an error.
        if (offset == 0) {
            if (!ReadHeader(record, doc.header_, error)) return std::nullopt;
        } else if (type == kHeader) {
            error = "a second metafile header";
            return std::nullopt;
        } else if (!CheckRecord(record, error)) {
            return std::nullopt;
        }
        // A record is listed once its checks have passed. Offsets are stored rather than pointers,
        // so the list stays valid when the document is moved or copied.
        doc.spans_.push_back({type, offset, static_cast<std::size_t>(size)});
        offset += size;
        // The end-of-file record is listed too and is therefore the last one, which Palette relies
        // on. The number of records found is not compared with the header's.
        ended = type == kEof;
    }
    return doc;
}

std::optional<Document> Document::ReadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // A failed seek or tell gives -1, which the first test catches. The limit applies before the
    // buffer is allocated.
    if (length < 0 || static_cast<std::uint64_t>(length) > kMaxFileBytes) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    // A read that ends early fails the stream and is refused. An empty file gets past this point
    // and is rejected by Read for lacking a header.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return Read(std::move(bytes), error);
}

Record Document::At(std::size_t index) const {
    // An index out of range throws. The record is a view into the document's bytes and must not
    // outlive them.
    const Span& s = spans_.at(index);
    return Record(s.type, std::span<const std::uint8_t>(bytes_).subspan(s.offset, s.size));
}

std::span<const std::uint8_t> Document::Palette() const {
    const Record eof = At(spans_.size() - 1);
    const std::uint32_t entries = eof.U32(8);
    if (entries == 0) return {};
    // CheckRecord has already matched this offset and count against the record, so the slice is
    // not cut to nothing for a document that was read.
    return eof.Slice(eof.U32(12), static_cast<std::size_t>(entries) * 4);
}

// Works in two steps: first the positions of the 40-byte text blocks are gathered, then the
// characters of each are decoded. A record with several strings has its blocks at 40, 80, 120 and
// so on.
std::vector<RecordText> TextsOf(const Record& record) {
    std::vector<std::size_t> blocks;
    std::size_t unit = 2;
    switch (record.Type()) {
        case kExtTextOutA:
            unit = 1;
            [[fallthrough]];
        case kExtTextOutW:
            blocks.push_back(36);
            break;
        case kPolyTextOutA:
            unit = 1;
            [[fallthrough]];
        case kPolyTextOutW:
            for (std::uint32_t i = 0; i < record.U32(36); ++i)
                blocks.push_back(40 + i * 40);
            break;
        default:
            return {};
    }
    std::vector<RecordText> texts;
    for (const std::size_t at : blocks) {
        const std::uint32_t count = record.U32(at + 8);
        // A count of 0 gives an empty slice, and an empty text is still added, so the result has
        // one entry a block, in record order.
        const auto bytes = record.Slice(record.U32(at + 12), std::size_t{count} * unit);
        RecordText text;
        text.characters.reserve(bytes.size() / unit);
        for (std::size_t i = 0; i + unit <= bytes.size(); i += unit)
            text.characters.push_back(
                unit == 1 ? bytes[i] : static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
        texts.push_back(std::move(text));
    }
    return texts;
}

char RecordKind(std::uint32_t type) {
    // First and last type of each run, both ends included. Type 43 falls in 41 to 47 and is 'd';
    // type 57 sits between two runs and ends up as 'u'.
    constexpr std::array<std::array<std::uint32_t, 2>, 7> kDraw{
        {{2, 8}, {15, 15}, {41, 47}, {53, 56}, {61, 66}, {71, 74}, {85, 92}}};
    for (const auto& [first, last] : kDraw)
        if (type >= first && type <= last) return 'd';
    // Covers the run from 76 to 81 alone; the blending and transparent transfers (114 and 116) are
    // counted as 'u'.
    if (type >= 76 && type <= 81) return 'b';
    if (type == kExtTextOutA || type == kExtTextOutW || type == kPolyTextOutA ||
        type == kPolyTextOutW)
        return 't';
    return 'u';
}

// The header and end-of-file records count as unused. Since some blank texts are left out, the
// four counters can add up to less than the number of records.
RecordCensus CountRecordKinds(const Document& document) {
    RecordCensus census;
    for (std::size_t i = 0; i < document.RecordCount(); ++i) {
        const Record record = document.At(i);
        switch (RecordKind(record.Type())) {
            case 'd':
                ++census.draw;
                break;
            case 'b':
                ++census.blt;
                break;
            case 't': {
                std::size_t characters = 0;
                // Starts true, so a record without any characters is treated as blank.
                bool blank = true;
                for (const RecordText& text : TextsOf(record)) {
                    characters += text.characters.size();
                    for (const char16_t c : text.characters)
                        blank = blank && c == u' ';
                }
                // Length and blankness are judged over all the strings of the record together.
                // Nine blanks are left out, ten are counted, and a single letter is counted.
                if (!(blank && characters <= 9)) ++census.text;
                break;
            }
            default:
                ++census.unused;
        }
    }
    return census;
}

}  // namespace quorin::gfx::emf
