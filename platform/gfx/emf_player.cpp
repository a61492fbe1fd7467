// Plays metafile records onto a canvas (see the header).
#include "platform/gfx/emf_player.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

#include "platform/gfx/image.h"

namespace quorin::gfx::emf {
namespace {

// Replays the records of a metafile as calls on a canvas. PlayMetafile works out the transform
// from device pixels to canvas units, saves and clips the canvas and runs a Player over the
// records in order. Step offers a record to one group of handlers after another until one takes
// it; handlers change the DcState, fill the table of pens, brushes and fonts, or draw with what
// was set before. Coordinates stay in logical units, and the world, page and base transforms are
// joined when something is drawn. Saved states are stacked in step with saves on the canvas,
// because clips live there and not in DcState.
struct Font {
    double height = 16;     // logical units; the em height
    double escapement = 0;  // tenths of a degree
    bool bold = false, italic = false, underline = false, strikeout = false;
    std::string face = "Arial";
};

// Comes first in the variant, so a new table slot starts out as this, and selecting such a slot
// changes nothing.
struct NullObject {};
using Object = std::variant<NullObject, Pen, Brush, Font>;

// Copied whole when a state is saved, so whatever belongs to the device context and must come back
// on restore has to be a member here. Clips are the exception: the canvas keeps those.
struct DcState {
    int map_mode = 1;
    Point window_origin, viewport_origin;
    // Equal extents give a scale of 1 until a record sets others, and they keep the divisions in
    // Page away from zero at the start.
    Point window_extent{1, 1}, viewport_extent{1, 1};
    Transform world;
    Pen pen;
    Brush brush;
    Font font;
    Color text_color{0, 0, 0};
    Color background{255, 255, 255};
    bool opaque_background = true;
    // Holds horizontal bits (mask 6) and vertical bits (mask 24), which Text takes apart.
    std::uint32_t text_align = 0;
    FillRule fill_rule = FillRule::even_odd;
    // In logical units. Line and arc records that start at the current position read it and then
    // leave it at their end.
    Point position;
    bool clockwise = false;
};

Pen NoPen() {
    Pen pen;
    pen.visible = false;
    return pen;
}

Brush SolidBrush(Color colour) {
    Brush brush;
    brush.color = colour;
    return brush;
}

// The lowest byte is red, then green, then blue: 0x0000FF is red and 0xFF0000 is blue. The casts
// cut off the higher bits.
Color ColorOf(std::uint32_t ref) {
    return {static_cast<std::uint8_t>(ref), static_cast<std::uint8_t>(ref >> 8),
            static_cast<std::uint8_t>(ref >> 16)};
}

// Turns UTF-16 into the valid UTF-8 that the canvas asks for. Half a surrogate pair on its own
// becomes U+FFFD instead of an invalid sequence.
std::string Utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Joins the two halves of a pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, written below as F0 9F 98 80. The extra step of i skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // The canvas refuses text with a NUL in it, so one such character would lose the whole
        // string.
        if (c == 0) continue;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the or. For 0xE9 the two bytes are 0xC0 | 3 = C3 and
            // 0x80 | 0x29 = A9.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Decodes a device-independent bitmap of 1, 4, 8, 24 or 32 bits (uncompressed, or 16 and 32
// bits with masks); nothing for anything else or for data shorter than its header says.
std::optional<Image> DecodeDib(std::span<const std::uint8_t> info,
                               std::span<const std::uint8_t> bits) {
    // 40 bytes are the smallest header accepted, and the fields read from it end at byte 36, so
    // these reads stay inside the data.
    if (info.size() < 40) return std::nullopt;
    // A Record is wrapped around the header just to use its readers for numbers at byte offsets.
    const Record h(0, info);
    const std::uint32_t header_size = h.U32(0);
    // Widened to 64 bits first, so that taking the absolute value is defined even for the smallest
    // 32-bit number.
    const std::int64_t width = h.I32(4), signed_height = h.I32(8);
    const int depth = h.U16(14);
    const std::uint32_t compression = h.U32(16);
    // The limit of 32767 a side also keeps the products below, such as width * height * 3, far
    // inside 64 bits.
    if (header_size < 40 || header_size > info.size() || width <= 0 || signed_height == 0 ||
        width > 32767 || std::llabs(signed_height) > 32767)
        return std::nullopt;
    const std::int64_t height = std::llabs(signed_height);
    // Compression 3 means that the pixels are stored plainly and three masks say where red, green
    // and blue lie.
    const bool masks = compression == 3;
    if (compression != 0 && !(masks && (depth == 16 || depth == 32))) return std::nullopt;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return std::nullopt;
    // Rows are padded to whole groups of four bytes: 3 pixels of 24 bits are 72 bits, and (72 +
    // 31) / 32 * 4 gives 12 bytes for 9 bytes of colour.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * depth + 31) / 32 * 4;
    if (stride * height > bits.size()) return std::nullopt;
    // Without masks a 16-bit pixel has five bits each for red, green and blue, with the top bit
    // unused.
    std::uint32_t mask[3] = {0x7C00, 0x03E0, 0x001F};
    if (depth == 32) mask[0] = 0xFF0000, mask[1] = 0xFF00, mask[2] = 0xFF;
    std::size_t table_at = header_size;
    if (masks) {
        // Headers of 52 bytes or more contain the masks at offset 40; after a shorter header they
        // follow it directly.
        const std::size_t at = header_size >= 52 ? 40 : header_size;
        if (at + 12 > info.size()) return std::nullopt;
        for (int i = 0; i < 3; ++i)
            mask[i] = h.U32(at + 4 * i);
        if (header_size < 52) table_at += 12;
    }
    std::uint64_t colours = h.U32(32);
    // A count of 0 stands for the full table, and a count beyond what the depth can address is cut
    // to it: 256 entries for 8 bits, 16 for 4 bits.
    if (depth <= 8 && (colours == 0 || colours > (1u << depth))) colours = 1u << depth;
    // The table of four-byte entries must lie wholly inside the info block, since the pixel loop
    // reads it without further checks.
    if (depth <= 8 && table_at + colours * 4 > info.size()) return std::nullopt;
    // Picks one colour out of a pixel and stretches it to 0..255. With the mask 0x7C00 the shift
    // is 10 and the maximum 31, so a value of 31 becomes 255 and 16 becomes 131.
    auto channel = [](std::uint32_t v, std::uint32_t m) -> std::uint8_t {
        // An empty mask has no lowest bit, and the search below would never end.
        if (m == 0) return 0;
        int shift = 0;
        while (!((m >> shift) & 1))
            ++shift;
        const std::uint32_t max = m >> shift;
        return static_cast<std::uint8_t>(((v & m) >> shift) * 255 / max);
    };
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
    for (std::int64_t y = 0; y < height; ++y) {
        // A positive height means that the bottom row is stored first, a negative one that the top
        // row is. The output runs top-down either way.
        const std::int64_t row = signed_height > 0 ? height - 1 - y : y;
        const std::uint8_t* src = bits.data() + row * stride;
        std::uint8_t* dst = rgb.data() + y * width * 3;
        for (std::int64_t x = 0; x < width; ++x, dst += 3) {
            if (depth <= 8) {
                // Pixels below 8 bits are packed from the high bit down. At 4 bits pixel 3 starts
                // at bit 12: byte 1, shifted by 8 - 4 - 4 = 0, which is its low half.
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * depth;
                const std::uint32_t index =
                    (src[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                // An index past a short table takes the last entry: with 2 colours an index of 9
                // reads entry 1.
                const std::size_t at = table_at + std::min<std::uint64_t>(index, colours - 1) * 4;
                // Table entries are stored blue, green, red and a fourth byte that is not used, so
                // the order is turned round here.
                dst[0] = info[at + 2], dst[1] = info[at + 1], dst[2] = info[at];
            } else if (depth == 24 || (depth == 32 && !masks)) {
                // These pixels are in the order blue, green, red as well; the step is 3 or 4
                // bytes, and the fourth byte is ignored.
                const std::uint8_t* p = src + x * (depth / 8);
                dst[0] = p[2], dst[1] = p[1], dst[2] = p[0];
            } else {
                const std::uint8_t* p = src + x * (depth / 8);
                // Built byte by byte, low byte first, so the result does not depend on the
                // machine's byte order or on alignment.
                std::uint32_t v = p[0] | p[1] << 8;
                if (depth == 32)
                    v |= static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3])
                                                                      << 24;
                dst[0] = channel(v, mask[0]), dst[1] = channel(v, mask[1]),
                dst[2] = channel(v, mask[2]);
            }
        }
    }
    return Image::FromRgb(rgb, width, height);
}

// Plays a document once. It holds references to the document and the canvas, so both must outlive
// it.
class Player {
  public:
    // The header says how many handles the file uses, and the object table gets that many empty
    // slots. Handles beyond it are ignored later on.
    Player(const Document& doc, Canvas& canvas, const Transform& base)
        : doc_(doc), canvas_(canvas), base_(base), objects_(doc.Head().handles) {
        // Drawing may begin before any pen is selected. These values match the black stock pen,
        // index 7 in Stock: solid, width 0, round caps and joins.
        state_.pen.cap = LineCap::round;
        state_.pen.join = LineJoin::round;
        state_.pen.width = 0;
    }

    // Record 0 is the header, which has already been read, so playing starts at 1.
    void Play() {
        for (std::size_t i = 1; i < doc_.RecordCount(); ++i)
            Step(doc_.At(i));
        // A file may save more states than it restores. Undoing the rest here makes the Restore in
        // PlayMetafile match its own Save.
        for (; !saved_.empty(); saved_.pop_back())
            canvas_.Restore();
    }

  private:
    // Logical units to canvas units.
    Transform Full() const { return base_.After(Page().After(state_.world)); }

    // Maps logical units after the world transform to device pixels. Of the two steps done by the
    // mapping mode, the window origin is taken off before scaling and the viewport origin added
    // after it.
    Transform Page() const {
        const Header& h = doc_.Head();
        // Device pixels per millimetre, which the fixed-unit modes need. A header without a usable
        // device size falls back to 96 pixels an inch, about 3.78 a millimetre.
        const double px = h.device_pixels.cx > 0 && h.device_millimetres.cx > 0
                              ? h.device_pixels.cx / double(h.device_millimetres.cx)
                              : 96 / 25.4;
        const double py = h.device_pixels.cy > 0 && h.device_millimetres.cy > 0
                              ? h.device_pixels.cy / double(h.device_millimetres.cy)
                              : 96 / 25.4;
        double sx = 1, sy = 1;
        // Indexed by the mapping mode; modes 2 to 6 use it. The units are 0.1 mm, 0.01 mm, 0.01
        // inch, 0.001 inch and 1/1440 inch.
        const double mm_per_unit[] = {0, 0, 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
        const DcState& s = state_;
        if (s.map_mode >= 2 && s.map_mode <= 6) {
            sx = px * mm_per_unit[s.map_mode];
            // In these modes y grows upward, while device y grows downward.
            sy = -py * mm_per_unit[s.map_mode];
            // Reads from the last transform to the first: move the window origin to zero, scale,
            // then move to the viewport origin.
            return Transform::Translation(s.viewport_origin.x, s.viewport_origin.y)
                .After(Transform::Scaling(sx, sy))
                .After(Transform::Translation(-s.window_origin.x, -s.window_origin.y));
        }
        if (s.map_mode == 7 || s.map_mode == 8) {
            // The scale is viewport over window, so extents of opposite sign mirror the axis. A
            // window extent of 0 counts as scale 1 and avoids a division by zero.
            sx = s.window_extent.x != 0 ? s.viewport_extent.x / s.window_extent.x : 1;
            sy = s.window_extent.y != 0 ? s.viewport_extent.y / s.window_extent.y : 1;
            if (s.map_mode == 7) {
                // Mode 7 keeps proportions: both axes take the smaller scale and keep their own
                // sign. Scales of 2 and -1 become 1 and -1.
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
        }
        // Mode 1 and unknown modes arrive here with a scale of 1, so they only shift by the
        // origins.
        return Transform::Translation(s.viewport_origin.x, s.viewport_origin.y)
            .After(Transform::Scaling(sx, sy))
            .After(Transform::Translation(-s.window_origin.x, -s.window_origin.y));
    }

    Point P(const Record& r, std::size_t at) const {
        return {double(r.I32(at)), double(r.I32(at + 4))};
    }
    Point P16(const Record& r, std::size_t at) const {
        return {double(r.I16(at)), double(r.I16(at + 2))};
    }
    // Records store left, top, right and bottom. Width and height may come out negative when the
    // edges are swapped; the differences are taken as doubles, so they cannot overflow.
    Rect Box(const Record& r, std::size_t at) const {
        const double l = r.I32(at), t = r.I32(at + 4);
        return {l, t, r.I32(at + 8) - l, r.I32(at + 12) - t};
    }

    std::vector<Point> Points(const Record& r, std::size_t at, std::size_t count,
                              bool small) const {
        // The reader checked every count against its record.
        assert(count <= r.Size() && at + count * (small ? 4 : 8) <= r.Size());
        // Widens both storage forms, 4 or 8 bytes a point, to the same type, so that callers need
        // not care which one a record used.
        std::vector<Point> points(count);
        for (std::size_t i = 0; i < count; ++i)
            points[i] = small ? P16(r, at + i * 4) : P(r, at + i * 8);
        return points;
    }

    // Sets everything a shape needs before each drawing, because clips, pixels and bitmaps leave
    // another transform, pen or brush on the canvas.
    void Prepare() {
        canvas_.SetTransform(Full());
        canvas_.SetPen(state_.pen);
        canvas_.SetBrush(state_.brush);
        canvas_.SetFillRule(state_.fill_rule);
    }

    void Draw(const Path& path, PathPaint paint) {
        // Between the begin and end of a path nothing is painted. The shape's elements are
        // collected and the paint argument is dropped, since the record that later uses the path
        // decides how it is drawn.
        if (in_path_) {
            // A figure that goes on from where the bracket's path stands continues it.
            auto elements = path.Elements();
            // A line record makes a path of its own that starts with a move. After a line to (10,
            // 0), the next one begins with a move to that same point; dropping it keeps one
            // connected figure, so joins and closing work across records.
            if (!elements.empty() && elements[0].verb == PathVerb::move_to &&
                !path_elements_.empty() && path_elements_.back().verb != PathVerb::close) {
                const auto& last = path_elements_.back();
                // A curve ends at its third point; a move or a line has just one.
                const Point end = last.verb == PathVerb::curve_to ? last.points[2] : last.points[0];
                if (end.x == elements[0].points[0].x && end.y == elements[0].points[0].y)
                    elements.erase(elements.begin());
            }
            path_elements_.insert(path_elements_.end(), elements.begin(), elements.end());
            return;
        }
        Prepare();
        canvas_.DrawPath(path, paint);
    }

    // For closed figures: filled with the brush, then outlined with the pen.
    void Shape(const Path& path) { Draw(path, PathPaint::fill_and_stroke); }

    // The arc of the ellipse in box from the ray through `from` to the ray through `to`.
    void AddArc(Path& path, const Rect& box, Point from, Point to, bool pie) const {
        const Point c{box.x + box.width / 2, box.y + box.height / 2};
        // The y difference is negated because y points down while angles turn counter-clockwise.
        // In a 10 x 10 box at 0, 0 a ray through (5, 0) has an angle of 90 degrees.
        const double a = std::atan2(-(from.y - c.y), from.x - c.x) * 180 / std::numbers::pi;
        const double b = std::atan2(-(to.y - c.y), to.x - c.x) * 180 / std::numbers::pi;
        double sweep = b - a;
        // The loops bring the sweep to the sign of the drawing direction. From 0 to 90 degrees it
        // is 90, or -270 when clockwise. Equal rays start at 0 and become a full turn, not an
        // empty arc.
        if (state_.clockwise) {
            while (sweep >= 0)
                sweep -= 360;
        } else {
            while (sweep <= 0)
                sweep += 360;
        }
        path.AddArc(box, a, sweep, pie);
    }

    void SetPenFromLogPen(Pen& pen, std::uint32_t style, double width, std::uint32_t colour) const {
        // Starts from a fresh pen, so dashes of a pen held here before do not survive.
        pen = Pen{};
        // The style packs three choices into one number: the low four bits are the line kind,
        // 0xF00 the cap and 0xF000 the join.
        const std::uint32_t kind = style & 0xF;
        pen.visible = kind != 5;
        pen.color = ColorOf(colour);
        pen.width = width;
        // The usual device dash lengths, grown with the pen.
        const double u = std::max(width, 1.0);
        switch (kind) {
            case 1:
                pen.dashes = {18 * u, 6 * u};
                break;
            case 2:
                pen.dashes = {3 * u, 3 * u};
                break;
            case 3:
                pen.dashes = {9 * u, 6 * u, 3 * u, 6 * u};
                break;
            case 4:
                pen.dashes = {9 * u, 3 * u, 3 * u, 3 * u, 3 * u, 3 * u};
                break;
            default:
                break;
        }
        switch (style & 0xF00) {
            case 0x100:
                pen.cap = LineCap::square;
                break;
            case 0x200:
                pen.cap = LineCap::flat;
                break;
            default:
                // A style without cap bits means round, as does one without join bits below; this
                // differs from the defaults of Pen, so both are set outright.
                pen.cap = LineCap::round;
        }
        switch (style & 0xF000) {
            case 0x1000:
                pen.join = LineJoin::bevel;
                break;
            case 0x2000:
                pen.join = LineJoin::miter;
                break;
            default:
                pen.join = LineJoin::round;
        }
    }

    Brush BrushOf(std::uint32_t style, std::uint32_t colour, std::uint32_t hatch) const {
        Brush b;
        if (style == 1) {
            b.style = BrushStyle::none;
        } else if (style == 2) {
            b.style = BrushStyle::hatched;
            b.hatch_color = ColorOf(colour);
            // The background colour is fixed when the brush is made; a later change of the
            // background does not reach brushes already kept.
            b.color = state_.background;
            static constexpr Hatch kHatches[] = {
                Hatch::horizontal,        Hatch::vertical, Hatch::forward_diagonal,
                Hatch::backward_diagonal, Hatch::cross,    Hatch::diagonal_cross};
            // Hatch numbers above 5 take the last pattern, so the lookup stays inside the table.
            b.hatch = kHatches[std::min<std::uint32_t>(hatch, 5)];
        } else {
            b.style = BrushStyle::solid;
            b.color = ColorOf(colour);
        }
        return b;
    }

    // Stock objects are known by number and need no table slot. Numbers not handled here leave the
    // state as it is.
    void Stock(std::uint32_t index) {
        static constexpr std::uint8_t kGreys[] = {255, 192, 128, 64, 0};
        if (index <= 4) {
            state_.brush = SolidBrush({kGreys[index], kGreys[index], kGreys[index]});
        } else if (index == 5) {
            // Only the style changes; the colour stays in the brush but is not painted.
            state_.brush.style = BrushStyle::none;
        } else if (index == 6 || index == 7) {
            SetPenFromLogPen(state_.pen, 0, 0, index == 6 ? 0xFFFFFF : 0);
        } else if (index == 8) {
            state_.pen.visible = false;
        } else if (index >= 10 && index <= 17) {
            state_.font = Font{};
        }
    }

    void Select(std::uint32_t handle) {
        // The top bit marks a stock object, and the remaining bits are its number.
        if (handle & 0x80000000u) return Stock(handle & 0x7FFFFFFFu);
        if (handle >= objects_.size()) return;
        // A slot holds one kind of object, so at most one of these three applies. The object is
        // copied into the state and stays in use even if its slot is deleted or reused.
        if (const auto* pen = std::get_if<Pen>(&objects_[handle])) state_.pen = *pen;
        if (const auto* brush = std::get_if<Brush>(&objects_[handle])) state_.brush = *brush;
        if (const auto* font = std::get_if<Font>(&objects_[handle])) state_.font = *font;
    }

    void Keep(std::uint32_t handle, Object object) {
        // An old object under the same handle is replaced. A handle outside the table is dropped,
        // which keeps a bad file from writing past the end.
        if (handle < objects_.size()) objects_[handle] = std::move(object);
    }

    void Restore(std::int32_t which) {
        // Negative: that many states back; positive: the state saved as number `which`.
        const std::int64_t depth = static_cast<std::int64_t>(saved_.size());
        // Works out the index of the state to go back to. With three saved, -1 gives index 2, the
        // newest, and 1 gives index 0, the first. The 64-bit type keeps the sum from overflowing.
        const std::int64_t keep = which < 0 ? depth + which : std::int64_t{which} - 1;
        // 0 and numbers that match no saved state are ignored, leaving both stacks alone.
        if (keep < 0 || keep >= depth) return;
        // Newer states are thrown away one by one, with a canvas restore for each, so that the two
        // stacks keep the same depth.
        while (static_cast<std::int64_t>(saved_.size()) > keep + 1) {
            saved_.pop_back();
            canvas_.Restore();
        }
        state_ = saved_.back();
        saved_.pop_back();
        canvas_.Restore();
    }

    void ClipRegion(const Record& r, std::size_t at, std::uint32_t bytes, std::uint32_t mode) {
        // Mode 5 replaces the clip, and with no region data there is no clip to put in its place.
        if (mode == 5 && bytes == 0) {
            canvas_.ResetClip();
            return;
        }
        // A region starts with a header of 32 bytes; with fewer there is no rectangle count to
        // read.
        if (bytes < 32) return;
        Path region;
        const std::uint32_t count = r.U32(at + 8);
        for (std::uint32_t i = 0; i < count; ++i) {
            // The rectangles follow the header, 16 bytes each, so the third one starts at 32 + 2 *
            // 16 = 64 from the region's beginning.
            const std::size_t rect = at + 32 + std::size_t{i} * 16;
            region.AddRectangle({double(r.I32(rect)), double(r.I32(rect + 4)),
                                 double(r.I32(rect + 8) - r.I32(rect)),
                                 double(r.I32(rect + 12) - r.I32(rect + 4))});
        }
        // Clip regions are given in device pixels, so the world and page transforms are left out.
        canvas_.SetTransform(base_);
        if (mode == 5) canvas_.ResetClip();
        if (mode == 1 || mode == 5) canvas_.ClipToPath(region, FillRule::winding);
        // Union, exclusive-or and difference cannot narrow a clip: drawn without them.
    }

    void Text(const Record& r, std::size_t block, const std::u16string& characters) {
        // Characters have no outline to add here, so a text inside a path is passed over.
        if (in_path_) return;
        const std::string utf8 = Utf8(characters);
        if (utf8.empty()) return;
        const Transform full = Full();
        // The text's block starts with its reference point. It is converted to canvas units here
        // because the text is placed without a transform further down.
        const Point at = full.Apply(P(r, block));
        // The scale and turn that the transform gives the text's vertical.
        const Point o = full.Apply({0, 0});
        const Point up = full.Apply({0, -1});
        // The length of one logical unit along the text's vertical, in canvas units. The
        // subtraction of the mapped origin removes any shift.
        const double scale = std::hypot(up.x - o.x, up.y - o.y);
        const Point right = full.Apply({1, 0});
        // The angle that the transform gives the x axis, with y negated as for arcs. The font's
        // own angle is added to it below.
        const double turn = std::atan2(-(right.y - o.y), right.x - o.x) * 180 / std::numbers::pi;
        TextStyle style;
        style.face = state_.font.face;
        // Height in canvas units to points: a height of 12 at scale 2 is 24 units, and at 96 units
        // an inch 24 * 72 / 96 = 18 points. The floor of 0.1 is there because the canvas refuses a
        // size of 0.
        style.size_points =
            std::max(0.1, std::abs(state_.font.height) * scale * 72 / canvas_.Resolution());
        style.bold = state_.font.bold;
        style.italic = state_.font.italic;
        style.underline = state_.font.underline;
        style.strikeout = state_.font.strikeout;
        style.color = state_.text_color;
        // The font's angle is in tenths of a degree, so 900 adds 90 degrees.
        style.angle_degrees = turn + state_.font.escapement / 10;
        // Horizontal bits: 6 is centred, 2 right, 0 left. Vertical bits: 24 is the baseline, 8 the
        // bottom, 0 the top.
        const std::uint32_t h = state_.text_align & 6, v = state_.text_align & 24;
        const bool baseline = v == 24;
        // The canvas has no baseline anchor, so baseline text is anchored at the bottom of its box
        // and then moved down by the descent.
        style.anchor = v == 8 || baseline ? (h == 6   ? TextAnchor::bottom_center
                                             : h == 2 ? TextAnchor::bottom_right
                                                      : TextAnchor::bottom_left)
                                          : (h == 6   ? TextAnchor::top_center
                                             : h == 2 ? TextAnchor::top_right
                                                      : TextAnchor::top_left);
        // Keeps the cleared transform and the text style from leaking into later records.
        canvas_.Save();
        canvas_.SetTransform({});
        canvas_.SetTextStyle(style);
        Point place = at;
        if (baseline) {
            // Must come after SetTextStyle, because the measure depends on the style in force.
            const double d = canvas_.MeasureText(utf8).descent;
            const double rad = style.angle_degrees * std::numbers::pi / 180;
            // Moves along the text's own downward direction. At 0 degrees that is d in y; at 90
            // degrees the text runs upward and its underside faces right, so it is d in x.
            place.x += d * std::sin(rad);
            place.y += d * std::cos(rad);
        }
        canvas_.Text(place, utf8);
        canvas_.Restore();
    }

    // fields is the offset of four numbers in the record: offset and size of the bitmap header,
    // then offset and size of the pixels. The record kinds differ in where these stand and in
    // where the target is read from.
    void Bitmap(const Record& r, std::size_t fields, Rect target) {
        const auto info = r.Slice(r.U32(fields), r.U32(fields + 4));
        const auto bits = r.Slice(r.U32(fields + 8), r.U32(fields + 12));
        if (info.empty()) {
            // No source: a fill with the brush (or black or white by the operation).
            Path p;
            p.AddRectangle(target);
            canvas_.SetTransform(Full());
            // The fill must cover the target alone, without an outline by the selected pen.
            // Prepare sets the pen again for the next shape.
            canvas_.SetPen(NoPen());
            canvas_.SetBrush(state_.brush);
            canvas_.DrawPath(p, PathPaint::fill);
            return;
        }
        // A bitmap of a kind that cannot be decoded is skipped, and playing goes on with the next
        // record.
        if (auto image = DecodeDib(info, bits)) {
            canvas_.SetTransform(Full());
            canvas_.DrawImage(*image, target);
        }
    }

    // Each record goes to the group that draws or keeps it; the rest (palettes, comments and
    // settings that change nothing here) are passed over.
    void Step(const Record& r) {
        // A group answers false from its default case for types it does not know, and the first
        // true ends the search.
        for (auto group : {&Player::StepShapes, &Player::StepFigures, &Player::StepState,
                           &Player::StepObjects, &Player::StepPaths, &Player::StepPictures})
            if ((this->*group)(r)) return;
    }

    // Polylines, polygons and Bézier curves, drawn with the current pen and brush.
    bool StepShapes(const Record& r) {
        const std::uint32_t t = r.Type();
        switch (t) {
            case kPolyBezier:
            case kPolyBezier16: {
                const bool small = t == kPolyBezier16;
                // These records hold bounds from byte 8, the count at 24 and the points from 28.
                const auto pts = Points(r, 28, r.U32(24), small);
                // Leaves the switch with true: the record counts as handled, and pts[0] below is
                // not read from an empty list.
                if (pts.empty()) break;
                Path p;
                p.MoveTo(pts[0]);
                // One start point, then three points a curve: 7 points make two curves. One or two
                // points left over at the end are ignored.
                for (std::size_t i = 1; i + 2 < pts.size(); i += 3)
                    p.CurveTo(pts[i], pts[i + 1], pts[i + 2]);
                Draw(p, PathPaint::stroke);
                break;
            }
            case kPolygon:
            case kPolygon16:
            case kPolyline:
            case kPolyline16: {
                const bool small = t == kPolygon16 || t == kPolyline16;
                const auto pts = Points(r, 28, r.U32(24), small);
                Path p;
                if (t == kPolygon || t == kPolygon16) {
                    p.AddPolygon(pts);
                    Shape(p);
                } else {
                    p.AddPolyline(pts);
                    Draw(p, PathPaint::stroke);
                }
                break;
            }
            case kPolyBezierTo:
            case kPolyBezierTo16:
            case kPolylineTo:
            case kPolylineTo16: {  // from the current position
                const bool small = t == kPolyBezierTo16 || t == kPolylineTo16;
                auto pts = Points(r, 28, r.U32(24), small);
                Path p;
                // The current position is the start, so the points in the record are all targets,
                // unlike in the records above.
                p.MoveTo(state_.position);
                if (t == kPolylineTo || t == kPolylineTo16) {
                    for (const Point& q : pts)
                        p.LineTo(q);
                } else {
                    // Here i + 3 <= size, since no point is spent on a start: 6 points make two
                    // curves.
                    for (std::size_t i = 0; i + 3 <= pts.size(); i += 3)
                        p.CurveTo(pts[i], pts[i + 1], pts[i + 2]);
                }
                // An empty record leaves the position where it was, and back() is not called on an
                // empty list.
                if (!pts.empty()) state_.position = pts.back();
                Draw(p, PathPaint::stroke);
                break;
            }
            case kPolyPolyline:
            case kPolyPolygon:
            case kPolyPolyline16:
            case kPolyPolygon16: {
                const bool small = t == kPolyPolyline16 || t == kPolyPolygon16;
                const std::uint32_t polys = r.U32(24), total = r.U32(28);
                // The point counts of the parts stand between the header and the points, four
                // bytes each: with two parts the points start at 40.
                const auto pts = Points(r, 32 + std::size_t{polys} * 4, total, small);
                Path p;
                std::size_t next = 0;
                for (std::uint32_t i = 0; i < polys; ++i) {
                    const std::uint32_t n = r.U32(32 + std::size_t{i} * 4);
                    assert(next + n <= pts.size());  // the counts add up to the points
                    // A view into the shared list, without copying. Counts of 3 and 4 give points
                    // 0 to 2 and then 3 to 6.
                    const std::span<const Point> part(pts.data() + next, n);
                    next += n;
                    if (t == kPolyPolygon || t == kPolyPolygon16)
                        p.AddPolygon(part);
                    else
                        p.AddPolyline(part);
                }
                // All parts go into one path and are painted once, so that the fill rule works
                // between them and an inner polygon can cut a hole.
                if (t == kPolyPolygon || t == kPolyPolygon16)
                    Shape(p);
                else
                    Draw(p, PathPaint::stroke);
                break;
            }
            case kPolyDraw:
            case kPolyDraw16: {
                const bool small = t == kPolyDraw16;
                const std::uint32_t n = r.U32(24);
                const auto pts = Points(r, 28, n, small);
                // One type byte for each point follows after all the points, so its offset depends
                // on the size in which they are stored.
                const std::size_t types = 28 + std::size_t{n} * (small ? 4 : 8);
                assert(types + n <= r.Size());
                Path p;
                p.MoveTo(state_.position);
                for (std::uint32_t i = 0; i < n; ++i) {
                    const std::uint8_t kind = r.Bytes()[types + i];
                    // 6 begins a new figure and 4 a curve that uses three points. Anything else is
                    // a line, including a 4 with fewer than two points after it.
                    if ((kind & 6) == 6)
                        p.MoveTo(pts[i]);
                    else if ((kind & 6) == 4 && i + 2 < n) {
                        p.CurveTo(pts[i], pts[i + 1], pts[i + 2]);
                        i += 2;
                    } else
                        p.LineTo(pts[i]);
                    if (kind & 1) p.Close();
                }
                if (n) state_.position = pts.back();
                Draw(p, PathPaint::stroke);
                break;
            }
            default:
                return false;
        }
        return true;
    }

    // Pixels, ellipses, rectangles, arcs and lines from the current position.
    bool StepFigures(const Record& r) {
        const std::uint32_t t = r.Type();
        switch (t) {
            case kSetPixelV: {
                Path p;
                // A pixel becomes a square of one logical unit, so it grows or shrinks with the
                // picture.
                p.AddRectangle({double(r.I32(8)), double(r.I32(12)), 1, 1});
                canvas_.SetTransform(Full());
                canvas_.SetPen(NoPen());
                // The colour comes from the record, so Prepare is not used and the selected brush
                // in the state stays as it is.
                canvas_.SetBrush(SolidBrush(ColorOf(r.U32(16))));
                canvas_.DrawPath(p, PathPaint::fill);
                break;
            }
            case kAngleArc: {  // a line to the arc's start, then the arc
                const Point c = P(r, 8);
                const double radius = r.U32(16);
                const double start = r.F32(20), sweep = r.F32(24);
                // Leaves before the position changes, so that a bad angle cannot spoil the lines
                // that follow.
                if (!std::isfinite(start) || !std::isfinite(sweep)) break;
                Path p;
                p.MoveTo(state_.position);
                const double a = start * std::numbers::pi / 180;
                // Minus for y because y points down. Centre (50, 50), radius 10 and start 0 give
                // (60, 50); a sweep of 90 then ends at (50, 40).
                p.LineTo({c.x + radius * std::cos(a), c.y - radius * std::sin(a)});
                Path arc;
                arc.AddArc({c.x - radius, c.y - radius, 2 * radius, 2 * radius}, start, sweep);
                // Takes the curves alone: the arc's own move would break the figure between the
                // line and the arc.
                for (const auto& e : arc.Elements())
                    if (e.verb == PathVerb::curve_to)
                        p.CurveTo(e.points[0], e.points[1], e.points[2]);
                const double b = (start + sweep) * std::numbers::pi / 180;
                state_.position = {c.x + radius * std::cos(b), c.y - radius * std::sin(b)};
                Draw(p, PathPaint::stroke);
                break;
            }
            case kEllipse: {
                Path p;
                p.AddEllipse(Box(r, 8));
                Shape(p);
                break;
            }
            case kRectangle: {
                Path p;
                p.AddRectangle(Box(r, 8));
                Shape(p);
                break;
            }
            case kRoundRect: {  // corners as quarter ellipses of the given size
                const Rect b = Box(r, 8);
                // Half the corner's width, limited to half the box. A box 100 wide with corners of
                // 40 gives 20; with corners of 300 it gives 50, and the two sides meet in the
                // middle.
                const double w = std::min(std::abs(b.width), std::abs(double(r.I32(24)))) / 2;
                const double h = std::min(std::abs(b.height), std::abs(double(r.I32(28)))) / 2;
                // The box may have swapped edges, so left and top are the smaller values and the
                // other two are counted from them.
                const double l = std::min(b.x, b.x + b.width), tp = std::min(b.y, b.y + b.height);
                const double rt = l + std::abs(b.width), bt = tp + std::abs(b.height);
                Path p;
                // The outline runs counter-clockwise from the right side: top right, top left,
                // bottom left, bottom right.
                p.AddArc({rt - 2 * w, tp, 2 * w, 2 * h}, 0, 90);
                Path q;
                q.AddArc({l, tp, 2 * w, 2 * h}, 90, 90);
                q.AddArc({l, bt - 2 * h, 2 * w, 2 * h}, 180, 90);
                q.AddArc({rt - 2 * w, bt - 2 * h, 2 * w, 2 * h}, 270, 90);
                // Each further corner starts with a move. Turning it into a line draws the
                // straight side in between and keeps the outline in one piece.
                for (const auto& e : q.Elements()) {
                    if (e.verb == PathVerb::move_to)
                        p.LineTo(e.points[0]);
                    else if (e.verb == PathVerb::curve_to)
                        p.CurveTo(e.points[0], e.points[1], e.points[2]);
                }
                // Closing draws the last straight side, the right one, back to the first corner.
                p.Close();
                Shape(p);
                break;
            }
            case kArc:
            case kChord:
            case kPie:
            case kArcTo: {
                const Rect b = Box(r, 8);
                Path p;
                // The points at 24 and 32 only give directions from the centre, so they need not
                // lie on the ellipse.
                AddArc(p, b, P(r, 24), P(r, 32), t == kPie);
                // The closing line from the arc's end to its start is the chord.
                if (t == kChord) p.Close();
                if (t == kArcTo) {
                    Path q;
                    q.MoveTo(state_.position);
                    // The arc's opening move becomes a line from the current position, and the
                    // position then follows each element until it rests at the arc's end.
                    for (const auto& e : p.Elements()) {
                        if (e.verb == PathVerb::move_to)
                            q.LineTo(e.points[0]);
                        else if (e.verb == PathVerb::curve_to)
                            q.CurveTo(e.points[0], e.points[1], e.points[2]);
                        if (e.verb != PathVerb::close)
                            state_.position =
                                e.verb == PathVerb::curve_to ? e.points[2] : e.points[0];
                    }
                    Draw(q, PathPaint::stroke);
                } else if (t == kArc) {
                    Draw(p, PathPaint::stroke);
                } else {
                    Shape(p);
                }
                break;
            }
            case kLineTo: {
                Path p;
                p.MoveTo(state_.position);
                // Changed after the move and before the line: the line needs the old position as
                // its start and the new one as its end.
                state_.position = P(r, 8);
                p.LineTo(state_.position);
                Draw(p, PathPaint::stroke);
                break;
            }
            default:
                return false;
        }
        return true;
    }

    // The device context: mappings, modes, colours, the current position, clips by rectangle,
    // saved states and the world transform.
    bool StepState(const Record& r) {
        const std::uint32_t t = r.Type();
        switch (t) {
            case kSetWindowExtEx:
                state_.window_extent = P(r, 8);
                break;
            case kSetWindowOrgEx:
                state_.window_origin = P(r, 8);
                break;
            case kSetViewportExtEx:
                state_.viewport_extent = P(r, 8);
                break;
            case kSetViewportOrgEx:
                state_.viewport_origin = P(r, 8);
                break;
            case kSetMapMode:
                state_.map_mode = r.I32(8);
                break;
            case kSetBkMode:
                state_.opaque_background = r.U32(8) == 2;
                break;
            case kSetPolyFillMode:
                // 2 selects winding; any other value falls back to even-odd.
                state_.fill_rule = r.U32(8) == 2 ? FillRule::winding : FillRule::even_odd;
                break;
            case kSetTextAlign:
                state_.text_align = r.U32(8);
                break;
            case kSetTextColor:
                state_.text_color = ColorOf(r.U32(8));
                break;
            case kSetBkColor:
                state_.background = ColorOf(r.U32(8));
                break;
            case kMoveToEx:
                state_.position = P(r, 8);
                // Recorded so that the next line starts its figure here. Draw then finds its own
                // move equal to this one and drops it.
                if (in_path_) path_elements_.push_back({PathVerb::move_to, {state_.position}});
                break;
            case kExcludeClipRect:
            case kIntersectClipRect: {
                // The box is in logical units, so the mapping in force now has to be set; the
                // canvas stores it with the clip.
                canvas_.SetTransform(Full());
                const Rect box = Box(r, 8);
                if (t == kIntersectClipRect) {
                    canvas_.ClipToRect(box);
                } else {
                    Path p;
                    // A huge rectangle with the box inside it, under the even-odd rule: points in
                    // the box are covered twice and so fall outside the clip, while those around
                    // it are covered once and remain.
                    p.AddRectangle({-1e7, -1e7, 2e7, 2e7});
                    p.AddRectangle(box);
                    canvas_.ClipToPath(p, FillRule::even_odd);
                }
                break;
            }
            case kScaleViewportExtEx:
            case kScaleWindowExtEx: {  // scale the viewport or window extents
                Point& e = t == kScaleViewportExtEx ? state_.viewport_extent : state_.window_extent;
                // Multiplies by the first number and divides by the second. A divisor of 0 leaves
                // that axis unchanged.
                if (r.I32(12) != 0) e.x = e.x * r.I32(8) / r.I32(12);
                if (r.I32(20) != 0) e.y = e.y * r.I32(16) / r.I32(20);
                break;
            }
            case kSaveDc:
                // State and canvas are saved together, and Restore relies on both stacks having
                // one entry for each of these records.
                saved_.push_back(state_);
                canvas_.Save();
                break;
            case kRestoreDc:
                Restore(r.I32(8));
                break;
            case kSetWorldTransform:
                state_.world = {r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
                break;
            case kModifyWorldTransform: {
                const Transform x{r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
                // 1 resets, 4 replaces, 2 applies the new transform before the present one and 3
                // after it. With a present shift of 10 and a new scaling by 2, x = 1 becomes 12 in
                // mode 2 and 22 in mode 3.
                switch (r.U32(32)) {
                    case 1:
                        state_.world = {};
                        break;
                    case 2:
                        state_.world = state_.world.After(x);
                        break;
                    case 3:
                        state_.world = x.After(state_.world);
                        break;
                    case 4:
                        state_.world = x;
                        break;
                    default:
                        break;
                }
                // The canvas refuses a transform that is flat or not finite, so a product that
                // turns out so is replaced by the identity and drawing can go on.
                if (!state_.world.IsFinite() || !state_.world.IsInvertible()) state_.world = {};
                break;
            }
            case kSetArcDirection:
                state_.clockwise = r.U32(8) == 2;
                break;
            default:
                return false;
        }
        return true;
    }

    // Pens, brushes and fonts: made, selected and deleted by their handles.
    bool StepObjects(const Record& r) {
        const std::uint32_t t = r.Type();
        switch (t) {
            case kSelectObject:
                Select(r.U32(8));
                break;
            case kCreatePen: {
                Pen pen;
                SetPenFromLogPen(pen, r.U32(12), r.I32(16), r.U32(24));
                Keep(r.U32(8), pen);
                break;
            }
            case kCreateBrushIndirect:
                Keep(r.U32(8), BrushOf(r.U32(12), r.U32(16), r.U32(20)));
                break;
            case kExtCreatePen: {  // a user style takes its dashes from the style array
                Pen pen;
                SetPenFromLogPen(pen, r.U32(28), r.U32(32), r.U32(40));
                // Kind 7 gets no dashes from SetPenFromLogPen, so the list is empty when its own
                // lengths are added.
                if ((r.U32(28) & 0xF) == 7) {
                    const std::uint32_t count = r.U32(48);
                    // The count comes from the file, so the record's size limits the loop too, and
                    // a count that is too large cannot read past the end.
                    for (std::uint32_t i = 0; i < count && 52 + 4 * std::size_t{i} + 4 <= r.Size();
                         ++i)
                        pen.dashes.push_back(std::max(1.0, double(r.U32(52 + 4 * i))));
                    // Repeats the last length when the number is odd, so that each dash has a gap:
                    // {4, 2, 6} becomes {4, 2, 6, 6}.
                    if (pen.dashes.size() % 2 != 0) pen.dashes.push_back(pen.dashes.back());
                }
                Keep(r.U32(8), pen);
                break;
            }
            case kDeleteObject:
                // Empties the slot only. A pen, brush or font that is still selected remains in
                // the state as a copy.
                if (r.U32(8) < objects_.size()) objects_[r.U32(8)] = NullObject{};
                break;
            case kExtCreateFontIndirectW: {
                Font f;
                f.height = r.I32(12);
                f.escapement = r.I32(20);
                // Weights run to 900 with 400 as normal and 700 as bold; there is just one bold
                // here, which starts at 600.
                f.bold = r.I32(28) >= 600;
                f.italic = r.Bytes()[32] != 0;
                f.underline = r.Bytes()[33] != 0;
                f.strikeout = r.Bytes()[34] != 0;
                std::u16string face;
                // The name field has room for 32 characters and need not end in a NUL when it is
                // full.
                for (std::size_t i = 0; i < 32; ++i) {
                    const char16_t c = r.U16(40 + i * 2);
                    if (c == 0) break;
                    face += c;
                }
                // An empty name keeps the default face.
                if (!Utf8(face).empty()) f.face = Utf8(face);
                // A positive height means the whole line cell, a negative one the em itself. So 20
                // becomes 17, while -20 stays and Text takes its absolute value.
                if (f.height > 0) f.height *= 0.85;  // a cell height holds the em and leading
                Keep(r.U32(8), f);
                break;
            }
            default:
                return false;
        }
        return true;
    }

    // Paths as they are recorded and then filled, stroked or clipped to; regions.
    bool StepPaths(const Record& r) {
        const std::uint32_t t = r.Type();
        switch (t) {
            case kBeginPath:
                in_path_ = true;
                // A path left over from an earlier bracket must not become part of this one.
                path_elements_.clear();
                break;
            case kEndPath:
                // Only the recording stops. The elements stay for the fill, stroke or clip record
                // that follows.
                in_path_ = false;
                break;
            case kCloseFigure:
                if (in_path_) path_elements_.push_back({PathVerb::close, {}});
                break;
            case kFillPath:
            case kStrokeAndFillPath:
            case kStrokePath:
            case kSelectClipPath: {
                Path p;
                for (const auto& e : path_elements_) {
                    switch (e.verb) {
                        case PathVerb::move_to:
                            p.MoveTo(e.points[0]);
                            break;
                        case PathVerb::line_to:
                            p.LineTo(e.points[0]);
                            break;
                        case PathVerb::curve_to:
                            p.CurveTo(e.points[0], e.points[1], e.points[2]);
                            break;
                        case PathVerb::close:
                            p.Close();
                            break;
                    }
                }
                // The path is used up by the record, so a second fill without a new bracket draws
                // nothing.
                path_elements_.clear();
                if (p.Empty()) break;
                if (t == kSelectClipPath) {
                    canvas_.SetTransform(Full());
                    if (r.U32(8) == 5) canvas_.ResetClip();
                    // Uses the fill rule in force now, not the one set when the path was recorded.
                    canvas_.ClipToPath(p, state_.fill_rule);
                    break;
                }
                Prepare();
                canvas_.DrawPath(p, t == kFillPath     ? PathPaint::fill
                                    : t == kStrokePath ? PathPaint::stroke
                                                       : PathPaint::fill_and_stroke);
                break;
            }
            case kAbortPath:
                in_path_ = false;
                path_elements_.clear();
                break;
            case kFillRgn:
            case kPaintRgn: {
                // The fill record has a brush handle at 28 in front of the region, which moves the
                // region by four bytes.
                const std::size_t at = t == kFillRgn ? 32 : 28;
                const std::uint32_t bytes = r.U32(24);
                // A region shorter than its header of 32 bytes has no count to read.
                if (bytes < 32) break;
                Path region;
                for (std::uint32_t i = 0; i < r.U32(at + 8); ++i) {
                    const std::size_t q = at + 32 + std::size_t{i} * 16;
                    region.AddRectangle({double(r.I32(q)), double(r.I32(q + 4)),
                                         double(r.I32(q + 8) - r.I32(q)),
                                         double(r.I32(q + 12) - r.I32(q + 4))});
                }
                canvas_.SetTransform(base_);
                canvas_.SetPen(NoPen());
                Brush brush = state_.brush;
                // A handle outside the table, or a slot that holds no brush, leaves the selected
                // brush in use.
                if (t == kFillRgn && r.U32(28) < objects_.size())
                    if (const auto* b = std::get_if<Brush>(&objects_[r.U32(28)])) brush = *b;
                canvas_.SetBrush(brush);
                canvas_.DrawPath(region, PathPaint::fill);
                break;
            }
            case kExtSelectClipRgn:
                // The size of the region data stands at 8, the mode at 12 and the data itself from
                // 16.
                ClipRegion(r, 16, r.U32(8), r.U32(12));
                break;
            default:
                return false;
        }
        return true;
    }

    // Bitmaps and texts.
    bool StepPictures(const Record& r) {
        const std::uint32_t t = r.Type();
        switch (t) {
            case kBitBlt:
            case kStretchBlt:
            case kAlphaBlend:
            case kTransparentBlt: {
                const Rect target{double(r.I32(24)), double(r.I32(28)), double(r.I32(32)),
                                  double(r.I32(36))};
                Bitmap(r, 84, target);
                break;
            }
            case kMaskBlt:
                Bitmap(
                    r, 84,
                    {double(r.I32(24)), double(r.I32(28)), double(r.I32(32)), double(r.I32(36))});
                break;
            case kPlgBlt: {
                const Point a = P(r, 24), b = P(r, 32), c = P(r, 40);
                // The three points are the upper left, upper right and lower left corners. (0, 0),
                // (40, 0) and (0, 30) give a target 40 wide and 30 high.
                Bitmap(r, 96, {a.x, a.y, b.x - a.x, c.y - a.y});
                break;
            }
            case kSetDiBitsToDevice:
                // This record copies without scaling, so the size of the source part at 40 and 44
                // is the size of the target too.
                Bitmap(
                    r, 48,
                    {double(r.I32(24)), double(r.I32(28)), double(r.I32(40)), double(r.I32(44))});
                break;
            case kStretchDiBits:
                // This one has a size of its own for the target, stored behind the bitmap fields
                // at 72 and 76.
                Bitmap(
                    r, 48,
                    {double(r.I32(24)), double(r.I32(28)), double(r.I32(72)), double(r.I32(76))});
                break;
            case kExtTextOutA:
            case kExtTextOutW: {
                const auto texts = TextsOf(r);
                if (!texts.empty()) Text(r, 36, texts[0].characters);
                break;
            }
            case kPolyTextOutA:
            case kPolyTextOutW: {
                const auto texts = TextsOf(r);
                // The text blocks start at 40 and take 40 bytes each, so the second one's
                // reference point is at 80.
                for (std::size_t i = 0; i < texts.size(); ++i)
                    Text(r, 40 + i * 40, texts[i].characters);
                break;
            }
            default:
                return false;
        }
        return true;
    }

    const Document& doc_;
    Canvas& canvas_;
    // Device pixels to canvas units, fixed for the whole run.
    Transform base_;
    std::vector<Object> objects_;
    DcState state_;
    // Has as many entries as the canvas has saves made by this player.
    std::vector<DcState> saved_;
    bool in_path_ = false;
    std::vector<PathElement> path_elements_;
};

}  // namespace

// The picture's size in pixels from its frame in 0.01 mm, 2540 to the inch. Adding 1270, half of
// that, rounds to the nearest: at 96 dpi a frame 5000 wide gives 481270 / 2540 = 189. The
// differences are taken in 64 bits.
SizeL PictureSize(const Header& header, int dpi) {
    const std::int64_t w = std::int64_t{header.frame.right} - header.frame.left;
    const std::int64_t h = std::int64_t{header.frame.bottom} - header.frame.top;
    return {static_cast<std::int32_t>((dpi * w + 1270) / 2540),
            static_cast<std::int32_t>((dpi * h + 1270) / 2540)};
}

bool PlayMetafile(const Document& document, Canvas& canvas, const Rect& target,
                  std::string& error) {
    const Header& h = document.Head();
    // Device pixels to canvas units: through the frame (0.01 mm) when it has a size,
    // otherwise through the bounds (device units).
    double dev_x = 1, dev_y = 1;  // 0.01 mm a device pixel
    double left = h.frame.left, top = h.frame.top;
    double width = double(h.frame.right) - h.frame.left,
           height = double(h.frame.bottom) - h.frame.top;
    if (h.device_pixels.cx > 0 && h.device_pixels.cy > 0 && h.device_millimetres.cx > 0 &&
        h.device_millimetres.cy > 0) {
        // Hundredths of a millimetre for one device pixel: 508 mm over 1920 pixels give 50800 /
        // 1920, about 26.46.
        dev_x = h.device_millimetres.cx * 100.0 / h.device_pixels.cx;
        dev_y = h.device_millimetres.cy * 100.0 / h.device_pixels.cy;
    }
    if (width == 0 || height == 0) {
        // Bounds are already in device pixels, so no conversion through millimetres may remain.
        dev_x = dev_y = 1;
        left = h.bounds.left;
        top = h.bounds.top;
        width = double(h.bounds.right) - h.bounds.left;
        height = double(h.bounds.bottom) - h.bounds.top;
    }
    // Checked before the canvas is touched, so a failure leaves it unchanged, and the divisions
    // below cannot meet a zero.
    if (width == 0 || height == 0 || !IsFinite(target)) {
        error = "the metafile has neither a frame nor bounds";
        return false;
    }
    // For a frame 2540 wide and a target 96 wide this is about 0.0378. Times 26.46 for a device
    // pixel it comes to about 1 canvas unit.
    const double sx = target.width / width, sy = target.height / height;
    // Scales first, then shifts so that the frame's top-left corner lands on the target's. The
    // canvas's present transform is included because the player sets its transforms outright and
    // would otherwise lose it.
    const Transform base = canvas.State().transform.After(
        Transform::Translation(target.x - left * sx, target.y - top * sy)
            .After(Transform::Scaling(dev_x * sx, dev_y * sy)));
    canvas.Save();
    // Set while the caller's transform is still in force, since the target is given in the
    // caller's units.
    canvas.ClipToRect(target);
    Player(document, canvas, base).Play();
    canvas.Restore();
    return true;
}

}  // namespace quorin::gfx::emf
