// EMF and placeable WMF recording: each drawing call selects the pen, brush and font it needs
// (one handle slot each, replaced when they change) and writes its records in logical units,
// a fixed fraction of a canvas unit, the canvas's world transform applied to every point.
#include "platform/gfx/metafile_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string_view>

#include "platform/gfx/fonts.h"
#include "platform/profile/file_replace.h"

namespace quorin::gfx {
namespace {

// Stock objects selected before a slot's object is deleted (EMF names them by these handles).
constexpr std::uint32_t kStockBlackPen = 0x80000007, kStockWhiteBrush = 0x80000000,
                        kStockSystemFont = 0x8000000D;
// The reference device of the EMF header: a screen of 1024 x 768 pixels at 96 an inch
// (270.933 x 203.2 mm), its pixels made as many as the canvas's resolution asks.
constexpr double kDeviceMicrometres[2] = {270933, 203200};

// A growing byte buffer in which records, headers and bitmaps are put together. Numbers go out
// lowest byte first whatever the host's own order, because U16 shifts its bytes out by value and
// the wider writers are built on it.
class Bytes {
  public:
    void U8(std::uint8_t v) { out_.push_back(v); }
    // 0x1234 goes out as 34 then 12. Bits above the sixteenth are dropped.
    void U16(std::uint32_t v) { U8(v & 0xFF), U8((v >> 8) & 0xFF); }
    void U32(std::uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    // The cast wraps a negative number into two's complement, so -2 goes out as FE FF.
    void I16(std::int32_t v) { U16(static_cast<std::uint16_t>(v)); }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) {
        std::uint32_t bits;
        // Copying the bits with memcpy avoids reading a float through an integer pointer, and
        // passing them to U32 gives floats the same byte order as integers.
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Raw(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    // Pads by this buffer's own length. That aligns a record in the file because the type and size
    // written before each body take 8 bytes, themselves a multiple of four.
    void PadTo4() {
        while (out_.size() % 4 != 0)
            U8(0);
    }
    std::size_t Size() const { return out_.size(); }
    std::vector<std::uint8_t>& Data() { return out_; }
    const std::vector<std::uint8_t>& Data() const { return out_; }

  private:
    std::vector<std::uint8_t> out_;
};

// Red sits in the lowest byte and blue in the third: red 1, green 2, blue 3 give 0x030201.
std::uint32_t ColorRef(Color c) {
    return c.red | static_cast<std::uint32_t>(c.green) << 8 |
           static_cast<std::uint32_t>(c.blue) << 16;
}

struct IPoint {
    std::int32_t x = 0, y = 0;
};
using Figure = std::vector<IPoint>;

// Two lists kept in step: closed[i] says whether figures[i] was closed by its path. Adding or
// erasing in one must be matched in the other.
struct Figures {
    std::vector<Figure> figures;
    std::vector<bool> closed;
};

// One number for how much a transform enlarges, the square root of its area factor: a stretch of 4
// by 1 gives 2, and a plain turn gives 1. Pens, dashes, fonts and curve cutting use it because
// they can take no separate factor for each direction.
double Scale(const Transform& t) {
    return std::sqrt(std::abs(t.xx * t.yy - t.xy * t.yx));
}

// UTF-8 to UTF-16 (the canvas hands valid UTF-8 only).
std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        // The lead byte tells how many continuation bytes follow, and the mask on the next line
        // keeps its payload: five bits for one extra byte, four for two, three for three.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0) cp = c & (0x3F >> extra);
        // The second test stops a sequence that is cut off at the end of the string from reading
        // past it.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        if (cp >= 0x10000) {
            // Characters beyond the basic plane become a surrogate pair: 0x1F600 less 0x10000 is
            // 0xF600, whose upper bits give 0xD83D and whose lower ten give 0xDE00. Advances
            // counts such a character twice for the same reason.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Windows-1252 for the ANSI texts of WMF; what it lacks becomes '?'.
std::string Ansi(const std::u16string& text) {
    static const char16_t k80[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (char16_t c : text) {
        // These two ranges have the same values in Windows-1252 as in Unicode; the table covers
        // the codes 0x80 to 0x9F between them.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // The position in the table is the code: 0x20AC is found at index 0 and becomes 0x80. Each
        // UTF-16 unit gives exactly one byte, which DrawText relies on when it pairs the bytes
        // with Advances.
        const char16_t* hit = std::find(std::begin(k80), std::end(k80), c);
        out.push_back(c != 0 && hit != std::end(k80) ? static_cast<char>(0x80 + (hit - k80)) : '?');
    }
    return out;
}

}  // namespace

// Turns canvas drawing calls into metafile records. BeginPage must come first, because it creates
// the pen, brush and font that the later calls replace. Each drawing call then selects its
// objects, opens its clip, writes its shape and closes the clip, in that order. The records gather
// in records_ without a header, since the header needs their total size and number; Finish adds
// the end record, writes the header and leaves the whole file in file_. The cached keys and modes
// mirror what a player would have selected at that point, so unchanged state is not written again.
class MetafileRecorder final : public DrawingBackend {
  public:
    MetafileRecorder(MetafileFormat format, PageSize size, double dpi)
        : format_(format), size_(size), dpi_(dpi) {
        const double width_px = size.width_cm / 2.54 * dpi, height_px = size.height_cm / 2.54 * dpi;
        // Centimetres to hundredths of a millimetre, so 5.08 cm is 5080. The frame fixes the
        // printed size and doesn't depend on the resolution or on units_.
        frame_w_ = static_cast<std::int32_t>(std::lround(size.width_cm * 1000));
        frame_h_ = static_cast<std::int32_t>(std::lround(size.height_cm * 1000));
        if (format == MetafileFormat::emf) {
            // A logical unit is a canvas unit and a pixel of the reference device: readers that
            // leave pen widths unmapped then still draw them right.
            units_ = 1;
        } else {
            // 16-bit coordinates: the finest of 16, 8, 4, 2, 1 units a canvas unit that fits.
            units_ = 16;
            while (units_ > 1 && std::max(width_px, height_px) * units_ > 32000)
                units_ /= 2;
        }
        // At least 1, so that a page smaller than half a unit doesn't give the player a window of
        // no width to map from.
        window_w_ =
            std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(width_px * units_)));
        window_h_ =
            std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(height_px * units_)));
    }

    // Says whether the page's coordinates can be stored at all; OpenMetafile asks before it hands
    // out a surface. For an EMF, with its 32-bit coordinates, the answer is yes.
    bool Fits() const {
        if (format_ == MetafileFormat::emf) return true;
        const std::array<std::uint8_t, 22> header = PlaceableHeader(frame_w_, frame_h_);
        // Bytes 11 and 13 are the high bytes of the header box's right and bottom, and a set top
        // bit would make them negative as signed 16-bit numbers. This can refuse a page whose
        // window fits: 32700 pixels at 96 an inch are 340.6 inches, which the box counts as 34062.
        return window_w_ <= 32767 && window_h_ <= 32767 && header[11] < 0x80 && header[13] < 0x80;
    }

    bool BeginPage(const PageSize&) override {
        if (page_begun_) {
            error_ = "a metafile holds one page";
            return false;
        }
        // Set before anything is written, so a second call is refused and can't create the slots'
        // objects twice.
        page_begun_ = true;
        // A WMF maps its logical units onto the placeable header's box.
        if (format_ == MetafileFormat::placeable_wmf) {
            Wmr(0x0103, {8});
            Wmr(0x020B, {0, 0});
            // Height comes before width here, as y comes before x in the other WMF records with
            // coordinates, apart from the point lists of lines and polygons.
            Wmr(0x020C,
                {static_cast<std::uint16_t>(window_h_), static_cast<std::uint16_t>(window_w_)});
        }
        // The three slots get their objects in order, so that a WMF's object indices (the
        // lowest free one each time) are the slots'.
        SelectPen(Pen{}, Transform{});
        // On a new recorder the brush key is empty, so this creates a brush even though it is a
        // plain default one. The same holds for the pen before it and the font after it.
        SelectBrush(Brush{});
        SelectFont(TextStyle{}, 1, 0);
        if (format_ == MetafileFormat::placeable_wmf) {
            // A rectangle over the whole window that paints nothing (null pen and brush):
            // readers that size the picture from what it draws, rather than from the header's
            // box, then place everything where the frame puts it.
            SelectPen(std::nullopt, Transform{});
            // With this brush and no pen, the rectangle below is recorded but leaves no mark. The
            // next drawing call picks its own objects.
            Brush none;
            none.style = BrushStyle::none;
            SelectBrush(none);
            Wmr(0x041B, {static_cast<std::uint16_t>(window_h_),
                         static_cast<std::uint16_t>(window_w_), 0, 0});
        }
        return true;
    }
    bool EndPage() override { return true; }

    // Building the file appends an end record to records_, so a second call must not build it
    // again; it returns at once and file_ stays as it was.
    bool Finish() override {
        if (finished_) return true;
        finished_ = true;
        file_ = format_ == MetafileFormat::emf ? EmfFile() : WmfFile();
        return true;
    }

    // Fills and strokes a path. When both are wanted and every figure is closed, one polygon
    // record does both; otherwise the fill goes first without an outline and the stroke follows as
    // separate lines on top of it. A path that flattens to nothing writes no records.
    bool DrawPath(const Path& path, PathPaint paint, const DrawState& state) override {
        const Figures shapes = Flatten(path, state.transform);
        if (shapes.figures.empty()) return true;
        const bool all_closed =
            std::all_of(shapes.closed.begin(), shapes.closed.end(), [](bool c) { return c; });
        // Objects and colours are chosen before a clip's saved state, so that restoring it
        // keeps them.
        if (paint != PathPaint::stroke && state.brush.style != BrushStyle::none) {
            // A polygon record closes its figures by itself, so outlining an open figure this way
            // would draw an edge the path doesn't have.
            const bool outline = paint == PathPaint::fill_and_stroke && all_closed;
            SelectPen(outline ? std::optional<Pen>(state.pen) : std::nullopt, state.transform);
            SelectBrush(state.brush);
            BeginClip(state);
            // Must follow BeginClip, which may set another fill rule for a clip path and which
            // starts the saved state that EndClip undoes.
            SetFillMode(state.fill_rule);
            PolyPolygon(shapes.figures);
            EndClip(state);
            if (outline) return true;
        }
        // Also reached for a fill and stroke whose brush paints nothing, so the outline is still
        // drawn.
        if (paint != PathPaint::fill && state.pen.visible) {
            SelectPen(state.pen, state.transform);
            BeginClip(state);
            for (std::size_t i = 0; i < shapes.figures.size(); ++i) {
                Figure f = shapes.figures[i];
                // A polyline isn't closed by the player, so the first point is repeated to draw
                // the last side.
                if (shapes.closed[i] && !f.empty()) f.push_back(f.front());
                Polyline(f);
            }
            EndClip(state);
        }
        return true;
    }

    // Places text by the left end of its baseline, while the run gives the corner of its box.
    // Colour and font are chosen before the clip is opened, so that they outlive it and the cached
    // values stay true.
    bool DrawText(const TextRun& run, const DrawState& state) override {
        const std::u16string text = Utf16(run.utf8);
        if (text.empty()) return true;
        // The baseline's left end, through the style's turn and the world transform.
        const double a = state.text.angle_degrees * std::numbers::pi / 180.0;
        // The step from the corner to the baseline turns with the text: at 0 degrees it goes down
        // by the ascent, at 90 degrees it goes right by the ascent.
        const Point base{run.origin.x + std::sin(a) * run.extents.ascent,
                         run.origin.y + std::cos(a) * run.extents.ascent};
        const Point at = state.transform.Apply(base);
        // A second point one unit further along the baseline, sent through the same transform. The
        // angle between the two includes any turn the transform adds; y grows downwards, hence the
        // minus signs.
        const Point ahead = state.transform.Apply({base.x + std::cos(a), base.y - std::sin(a)});
        const double turn =
            std::atan2(-(ahead.y - at.y), ahead.x - at.x) * 180.0 / std::numbers::pi;
        SelectFont(state.text, Scale(state.transform), turn);
        SetTextColor(state.text.color);
        BeginClip(state);
        const IPoint p = Logical(at);
        if (format_ == MetafileFormat::emf) {
            Bytes r;
            for (int i = 0; i < 4; ++i)
                r.I32(0);  // bounds not computed
            r.U32(1);      // compatible graphics mode
            r.F32(0), r.F32(0);
            r.I32(p.x), r.I32(p.y);
            r.U32(static_cast<std::uint32_t>(text.size()));
            // Counted from the start of the record: 8 bytes of type and size, then 68 bytes of
            // fields up to the spacing entry. Adding a field before the string moves this offset.
            r.U32(76);  // the string follows the fixed part
            r.U32(0);
            for (int i = 0; i < 4; ++i)
                r.I32(0);
            r.U32(0);  // no spacing array
            for (char16_t c : text)
                r.U16(c);
            r.PadTo4();
            Emr(84, r);
        } else {
            // Replacing characters that Windows-1252 lacks keeps the length, so the count stored
            // below still matches the number of advances.
            const std::string ansi = Ansi(text);
            std::vector<std::uint16_t> w{static_cast<std::uint16_t>(p.y),
                                         static_cast<std::uint16_t>(p.x),
                                         static_cast<std::uint16_t>(ansi.size()), 0};
            // Two characters share a word, the first in the low byte; an odd last one is paired
            // with a zero byte.
            for (std::size_t i = 0; i < ansi.size(); i += 2)
                w.push_back(
                    static_cast<std::uint8_t>(ansi[i]) |
                    (i + 1 < ansi.size() ? static_cast<std::uint8_t>(ansi[i + 1]) << 8 : 0));
            // The characters' advances as measured here: a reader whose fonts differ sets
            // each character where ours stands, so the text keeps its width.
            for (const std::int32_t dx : Advances(run, state))
                w.push_back(static_cast<std::uint16_t>(std::clamp(dx, 0, 32767)));
            Wmr(0x0A32, w);
        }
        return EndClip(state);
    }

    bool DrawImage(const Image& image, const Rect& target, const DrawState& state) override {
        const Transform& t = state.transform;
        // The simple path needs a transform that neither turns nor mirrors, as it keeps nothing of
        // the image but its box.
        if (!(t.xy == 0 && t.yx == 0 && t.xx > 0 && t.yy > 0))
            return format_ == MetafileFormat::emf ? DrawTurnedEmfImage(image, target, state)
                                                  : DrawTurnedWmfImage(image, target, state);
        const Box box = DeviceBox(target, t);
        // The box's corners are rounded as points, and StretchDib takes the size from their
        // difference, so images that share an edge meet without a gap.
        const IPoint a = Logical({box.x0, box.y0}), b = Logical({box.x1, box.y1});
        BeginClip(state);
        StretchDib(image, a, b, a, b);
        return EndClip(state);
    }

    std::string Error() const override { return error_; }

    const std::vector<std::uint8_t>& File() const { return file_; }
    std::int32_t FrameWidth() const { return frame_w_; }
    std::int32_t FrameHeight() const { return frame_h_; }

  private:
    struct Box {
        double x0, y0, x1, y1;
    };
    // The box of a rectangle's corners under a transform.
    static Box DeviceBox(const Rect& r, const Transform& t) {
        // All four corners are needed, since under a turn any of them can be the leftmost or the
        // topmost.
        const Point corners[4] = {t.Apply({r.x, r.y}), t.Apply({r.x + r.width, r.y}),
                                  t.Apply({r.x, r.y + r.height}),
                                  t.Apply({r.x + r.width, r.y + r.height})};
        Box box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
        for (const Point& c : corners)
            box = {std::min(box.x0, c.x), std::min(box.y0, c.y), std::max(box.x1, c.x),
                   std::max(box.y1, c.y)};
        return box;
    }

    // An image turned (or mirrored) by the transform: an EMF draws it upright in its own units
    // under a world transform of the same turn, reset before the state is restored.
    bool DrawTurnedEmfImage(const Image& image, const Rect& target, const DrawState& state) {
        const Transform& t = state.transform;
        const Box box = DeviceBox(target, t);
        // The image's units are a sixteenth of a canvas unit, so small targets keep their place.
        constexpr double kFine = 16;
        BeginClip(state);
        // A second save inside the one BeginClip may have made. It holds the world transform, and
        // its restore below leaves the clip's own save for EndClip.
        Emr(33, {});
        Bytes turn;
        // The factors are divided by 16 and the target's coordinates multiplied by 16, so the two
        // cancel out. The shift is added after the scaling and stays undivided.
        for (const double v : {t.xx / kFine, t.yx / kFine, t.xy / kFine, t.yy / kFine, t.dx, t.dy})
            turn.F32(static_cast<float>(v));
        Emr(35, turn);
        // Without the finer units a target starting at 0.4 would round to 0; here it becomes 6
        // sixteenths. The clamp keeps the result within what a 32-bit integer can hold.
        const auto fine = [&](double v) {
            return static_cast<std::int32_t>(std::clamp(std::round(v * kFine), -2.0e9, 2.0e9));
        };
        // The target is given in the fine units before the transform, but the record's bounds are
        // in device units and so come from the transformed box.
        StretchDib(image, {fine(target.x), fine(target.y)},
                   {fine(target.x + target.width), fine(target.y + target.height)},
                   Logical({box.x0, box.y0}), Logical({box.x1, box.y1}));
        Bytes identity;
        for (const float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
            identity.F32(v);
        Emr(35, identity);  // some readers keep a world transform past the restore
        Emr(34, {0xFFFFFFFF});
        return EndClip(state);
    }

    // A WMF has no world transform: the turned image is resampled onto an upright bitmap of its
    // box, one pixel a canvas unit (at most kMaxTurnedSide a side), and clipped to its outline.
    bool DrawTurnedWmfImage(const Image& image, const Rect& target, const DrawState& state) {
        const Transform& t = state.transform;
        // Each of these would leave nothing to draw or put a zero under a division below: the
        // determinant or one of the target's sides.
        if (!t.IsInvertible() || image.Width() <= 0 || image.Height() <= 0 ||
            !(target.width != 0 && target.height != 0))
            return true;
        const Box box = DeviceBox(target, t);
        constexpr double kMaxTurnedSide = 4096;
        const double span_x = box.x1 - box.x0, span_y = box.y1 - box.y0;
        // At least one pixel, so a sliver still has a bitmap. Beyond the limit the pixels grow
        // instead: a box 5000 units wide gets 4096 pixels of about 1.22 units.
        const int bw = static_cast<int>(std::clamp(std::ceil(span_x), 1.0, kMaxTurnedSide));
        const int bh = static_cast<int>(std::clamp(std::ceil(span_y), 1.0, kMaxTurnedSide));
        const double det = t.xx * t.yy - t.xy * t.yx;
        const auto rgb = image.Rgb();
        // Starts white. Pixels that fall outside the image keep that colour, and the clip to the
        // turned outline added below hides them.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bw) * bh * 3, 255);
        for (int y = 0; y < bh; ++y) {
            for (int x = 0; x < bw; ++x) {
                // The pixel's centre back through the transform to the image.
                const double px = box.x0 + (x + 0.5) * span_x / bw - t.dx;
                const double py = box.y0 + (y + 0.5) * span_y / bh - t.dy;
                // The inverse of the transform's four factors, written out; the shift has already
                // been taken off px and py.
                const double cx = (t.yy * px - t.xy * py) / det;
                const double cy = (-t.yx * px + t.xx * py) / det;
                // The position as a fraction of the target, then in image pixels. Dividing by the
                // signed width also handles a target with a negative side.
                const double u = (cx - target.x) / target.width * image.Width();
                const double v = (cy - target.y) / target.height * image.Height();
                // Written so that a position that is not a number is skipped too. What passes is
                // not negative, so the casts below round down to the pixel it lies in, with no
                // blending.
                if (!(u >= 0 && v >= 0 && u < image.Width() && v < image.Height())) continue;
                const std::size_t from =
                    (static_cast<std::size_t>(v) * image.Width() + static_cast<std::size_t>(u)) * 3;
                std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(from), 3,
                            pixels.begin() + (static_cast<std::ptrdiff_t>(y) * bw + x) * 3);
            }
        }
        const auto upright = Image::FromRgb(pixels, bw, bh);
        if (!upright) return true;
        // The outline is added to a copy of the state, so the caller's clips are untouched and the
        // image stays within them as well as within its own outline.
        DrawState clipped = state;
        Clip outline;
        outline.path.AddRectangle(target);
        outline.transform = t;
        clipped.clips.push_back(std::move(outline));
        const IPoint a = Logical({box.x0, box.y0}), b = Logical({box.x1, box.y1});
        // Both clip calls must get the same copy. EndClip skips its restore when there are no
        // clips, so passing it the caller's state could leave this save open.
        BeginClip(clipped);
        StretchDib(*upright, a, b, a, b);
        return EndClip(clipped);
    }

    // The image as a 24-bit bottom-up DIB (header and bits) stretched onto a..b (logical units;
    // `bounds_a`..`bounds_b` are its device box for an EMF record's bounds).
    void StretchDib(const Image& image, IPoint a, IPoint b, IPoint bounds_a, IPoint bounds_b) {
        const std::int32_t w = image.Width(), h = image.Height();
        // Rows are rounded up to a multiple of four bytes: 5 pixels take 15 bytes and so a stride
        // of 16.
        const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
        Bytes dib;
        dib.U32(40), dib.I32(w), dib.I32(h), dib.U16(1), dib.U16(24), dib.U32(0);
        dib.U32(stride * static_cast<std::uint32_t>(h)), dib.U32(0), dib.U32(0), dib.U32(0),
            dib.U32(0);
        const auto rgb = image.Rgb();
        // The last row is written first, because a positive height in the header means the rows
        // run from the bottom up.
        for (std::int32_t y = h - 1; y >= 0; --y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 3;
                // The bitmap stores blue, green, red where the image holds red, green, blue.
                dib.U8(rgb[at + 2]), dib.U8(rgb[at + 1]), dib.U8(rgb[at]);
            }
            for (std::uint32_t k = static_cast<std::uint32_t>(w) * 3; k < stride; ++k)
                dib.U8(0);
        }
        constexpr std::uint32_t kSrcCopy = 0x00CC0020;
        if (format_ == MetafileFormat::emf) {
            Bytes r;
            r.I32(bounds_a.x), r.I32(bounds_a.y), r.I32(bounds_b.x), r.I32(bounds_b.y);
            r.I32(a.x), r.I32(a.y), r.I32(0), r.I32(0), r.I32(w), r.I32(h);
            // Offsets from the start of the record: 8 bytes of type and size and 72 of fields put
            // the bitmap header at 80, and its 40 bytes put the pixels at 120.
            r.U32(80), r.U32(40), r.U32(120), r.U32(static_cast<std::uint32_t>(dib.Size() - 40));
            r.U32(0), r.U32(kSrcCopy), r.I32(b.x - a.x), r.I32(b.y - a.y);
            r.Raw(dib.Data().data(), dib.Size());
            Emr(81, r);
        } else {
            std::vector<std::uint16_t> words{static_cast<std::uint16_t>(kSrcCopy & 0xFFFF),
                                             static_cast<std::uint16_t>(kSrcCopy >> 16),
                                             0,
                                             static_cast<std::uint16_t>(h),
                                             static_cast<std::uint16_t>(w),
                                             0,
                                             0,
                                             static_cast<std::uint16_t>(b.y - a.y),
                                             static_cast<std::uint16_t>(b.x - a.x),
                                             static_cast<std::uint16_t>(a.y),
                                             static_cast<std::uint16_t>(a.x)};
            for (std::size_t i = 0; i < dib.Size(); i += 2)
                words.push_back(dib.Data()[i] | (i + 1 < dib.Size() ? dib.Data()[i + 1] << 8 : 0));
            Wmr(0x0F43, words);
        }
    }

    // The advance of each UTF-16 unit of the run's text along its baseline, in logical units:
    // the widths of its growing prefixes, scaled to the run's measured width (a character
    // outside the basic plane advances on its second unit).
    std::vector<std::int32_t> Advances(const TextRun& run, const DrawState& state) const {
        std::vector<double> ends;  // the prefix width after each UTF-16 unit
        for (std::size_t i = 0; i < run.utf8.size();) {
            const auto c = static_cast<unsigned char>(run.utf8[i]);
            // The length of a character from its lead byte, so that a prefix is not cut in the
            // middle of one.
            const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            i = std::min(run.utf8.size(), i + n);
            // Measures the whole prefix and not the single character, so any effect neighbouring
            // characters have on the width is included.
            const double end =
                MeasureText(state.text, std::string_view(run.utf8).substr(0, i), dpi_).width;
            // The first half of a surrogate pair repeats the previous end, giving it an advance of
            // 0 and keeping one entry for each UTF-16 unit.
            if (n == 4) ends.push_back(ends.empty() ? 0 : ends.back());
            ends.push_back(end);
        }
        const double total = ends.empty() ? 0 : ends.back();
        // Brings the last end to the run's own measured width, then to logical units. A total of
        // zero would divide by zero, so the factor is then 1.
        const double scale =
            (total > 0 ? run.extents.width / total : 1.0) * Scale(state.transform) * units_;
        std::vector<std::int32_t> out;
        std::int64_t before = 0;
        for (const double end : ends) {
            // Rounds positions and not widths, so the errors don't add up. Ends of 1.4, 2.8 and
            // 4.2 become 1, 3 and 4, giving advances of 1, 2 and 1, where rounding 1.4 three times
            // would lose a unit.
            const auto at = static_cast<std::int64_t>(std::llround(end * scale));
            out.push_back(static_cast<std::int32_t>(std::max<std::int64_t>(0, at - before)));
            // Keeps the furthest position reached. If a prefix measures narrower than the one
            // before, its advance is 0 and the next is counted from the furthest point.
            before = std::max(before, at);
        }
        return out;
    }

    // Canvas units to rounded logical ones. Points far outside are pulled to the limit, so they
    // can't wrap round to the other side when stored in 32 or, for a WMF, 16 bits.
    IPoint Logical(Point p) const {
        auto clamp = [&](double v) {
            const double limit = format_ == MetafileFormat::emf ? 2.0e9 : 32767.0;
            return static_cast<std::int32_t>(std::clamp(std::round(v * units_), -limit, limit));
        };
        return {clamp(p.x), clamp(p.y)};
    }

    // Figures of straight lines in logical units; curves cut into pieces of about two
    // canvas units.
    Figures Flatten(const Path& path, const Transform& t) const {
        Figures out;
        Point current{}, start{};
        // Appends to the last figure, so one must exist. A point that rounds to the same place as
        // the one before is dropped, and a tiny shape may shrink to a single point.
        auto add = [&](Point p) {
            const IPoint q = Logical(t.Apply(p));
            Figure& f = out.figures.back();
            if (f.empty() || f.back().x != q.x || f.back().y != q.y) f.push_back(q);
        };
        for (const PathElement& e : path.Elements()) {
            switch (e.verb) {
                case PathVerb::move_to:
                    out.figures.emplace_back();
                    out.closed.push_back(false);
                    current = start = e.points[0];
                    add(current);
                    break;
                case PathVerb::line_to:
                    if (out.figures.empty())
                        out.figures.emplace_back(), out.closed.push_back(false);
                    add(e.points[0]);
                    current = e.points[0];
                    break;
                case PathVerb::curve_to: {
                    if (out.figures.empty())
                        out.figures.emplace_back(), out.closed.push_back(false);
                    const Point p0 = current, p1 = e.points[0], p2 = e.points[1], p3 = e.points[2];
                    // The length of the line through the control points is never less than the
                    // curve's own, so the pieces don't come out longer than planned until the
                    // limit of 64 is reached.
                    const double length = (std::hypot(p1.x - p0.x, p1.y - p0.y) +
                                           std::hypot(p2.x - p1.x, p2.y - p1.y) +
                                           std::hypot(p3.x - p2.x, p3.y - p2.y)) *
                                          Scale(t);
                    // A length of 50 gives 25 pieces, a length of 1 still gives 2, and anything
                    // over 128 stops at 64.
                    const int n = std::clamp(static_cast<int>(std::ceil(length / 2)), 2, 64);
                    // Starts at 1, because the curve's start is already the figure's last point
                    // when a move or another segment led to it.
                    for (int k = 1; k <= n; ++k) {
                        const double s = double(k) / n, r = 1 - s;
                        add({r * r * r * p0.x + 3 * r * r * s * p1.x + 3 * r * s * s * p2.x +
                                 s * s * s * p3.x,
                             r * r * r * p0.y + 3 * r * r * s * p1.y + 3 * r * s * s * p2.y +
                                 s * s * s * p3.y});
                    }
                    current = p3;
                    break;
                }
                case PathVerb::close:
                    // Only marks the figure. The closing side comes from the polygon record, or
                    // from DrawPath repeating the first point.
                    if (!out.closed.empty()) out.closed.back() = true;
                    current = start;
                    break;
            }
        }
        // A figure of one point draws nothing.
        for (std::size_t i = out.figures.size(); i-- > 0;)
            if (out.figures[i].size() < 2) {
                // The loop runs from the end so that erasing doesn't shift figures still to be
                // looked at, and the flag goes with its figure to keep the lists in step.
                out.figures.erase(out.figures.begin() + static_cast<std::ptrdiff_t>(i));
                out.closed.erase(out.closed.begin() + static_cast<std::ptrdiff_t>(i));
            }
        return out;
    }

    // Clips: a rectangle upright under its transform becomes an intersecting clip rectangle;
    // an EMF takes any other shape as a clip path; a WMF takes the clips' common area as a
    // region.
    void BeginClip(const DrawState& state) {
        // No clips, no save. EndClip makes the same test, which keeps saves and restores paired.
        if (state.clips.empty()) return;
        format_ == MetafileFormat::emf ? Emr(33, {}) : Wmr(0x001E, {});
        std::vector<Figures> shapes;
        bool upright = true;
        for (const Clip& clip : state.clips) {
            shapes.push_back(Flatten(clip.path, clip.transform));
            // Stays true just as long as each clip so far is a single upright rectangle, the one
            // case where both formats can use plain clip rectangles.
            upright = upright && shapes.back().figures.size() == 1 &&
                      IsUprightRectangle(shapes.back().figures[0]);
        }
        // One shape that isn't upright sends the whole set to the region, rectangles included,
        // because the region is built from the common area of all of them.
        if (format_ == MetafileFormat::placeable_wmf && !upright) {
            WmfClipRegion(state, shapes);
            return;
        }
        for (std::size_t k = 0; k < shapes.size(); ++k) {
            const Figures& shape = shapes[k];
            if (shape.figures.size() == 1 && IsUprightRectangle(shape.figures[0])) {
                // Starts from the opposite extremes, so the first point sets all four sides. The
                // box also puts the corners in order, whichever way the figure runs.
                std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
                for (const IPoint& p : shape.figures[0])
                    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
                    y1 = std::max(y1, p.y);
                IntersectClipRect(x0, y0, x1, y1);
            } else if (!shape.figures.empty()) {
                // The shape's own rule decides what the clip path covers, and it must be in force
                // when the path is made into a clip. It differs from the rule of the path being
                // drawn, which DrawPath sets afterwards.
                SetFillMode(state.clips[k].rule);
                Emr(59, {});
                PolyPolygon(shape.figures);
                Emr(60, {});
                Emr(67, {1});  // and
            }
        }
    }

    void IntersectClipRect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        if (format_ == MetafileFormat::emf)
            Emr(30, {std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1), std::uint32_t(y1)});
        else
            Wmr(0x0416,
                {std::uint16_t(y1), std::uint16_t(x1), std::uint16_t(y0), std::uint16_t(x0)});
    }

    // Column spans [left, right) of one row of canvas units that a shape covers under `rule`:
    // a column is in when its centre is; `centre_y` is the row's centre in logical units.
    using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;
    Spans RowSpans(const Figures& shape, FillRule rule, double centre_y,
                   std::int32_t columns) const {
        // Where the row's centre line cuts an edge, and whether that edge runs down (1) or up
        // (-1).
        std::vector<std::pair<double, int>> crossings;
        for (const Figure& f : shape.figures) {
            for (std::size_t i = 0; i < f.size(); ++i) {
                const IPoint& p = f[i];
                const IPoint& q = f[(i + 1) % f.size()];
                // Counting a point on the line as above it makes a corner there count once, not
                // twice. It also skips level edges, which would divide by zero on the next line.
                if ((p.y <= centre_y) == (q.y <= centre_y)) continue;
                const double x = p.x + (centre_y - p.y) * (q.x - p.x) / double(q.y - p.y);
                crossings.emplace_back(x, q.y > p.y ? 1 : -1);
            }
        }
        // Left to right, so the loop can walk from one crossing to the next while keeping the
        // winding number and the count.
        std::sort(crossings.begin(), crossings.end());
        Spans spans;
        int winding = 0, count = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            ++count;
            const bool inside = rule == FillRule::even_odd ? count % 2 == 1 : winding != 0;
            if (!inside) continue;
            const auto column = [&](double x) {
                return static_cast<std::int32_t>(
                    std::clamp(std::ceil(x / units_ - 0.5), 0.0, double(columns)));
            };
            const std::int32_t a = column(crossings[i].first);
            const std::int32_t b = column(crossings[i + 1].first);
            // The stretch lies between two centres and covers no column.
            if (a >= b) continue;
            // Stretches that touch or overlap are joined. The spans stay sorted and apart, as
            // Intersect needs, and rows of equal cover compare as equal.
            if (!spans.empty() && spans.back().second >= a)
                spans.back().second = std::max(spans.back().second, b);
            else
                spans.emplace_back(a, b);
        }
        return spans;
    }

    static Spans Intersect(const Spans& a, const Spans& b) {
        Spans out;
        for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
            const std::int32_t lo = std::max(a[i].first, b[j].first);
            const std::int32_t hi = std::min(a[i].second, b[j].second);
            if (lo < hi) out.emplace_back(lo, hi);
            // Moves past whichever span ends first, as it can't meet anything further. Taking [0,
            // 10) with [2, 4) and [6, 12) gives [2, 4) and [6, 10).
            a[i].second < b[j].second ? ++i : ++j;
        }
        return out;
    }

    // The region of scans one canvas unit high (alike rows merged), created, selected as the
    // clip and deleted at once; the three slots hold indices 0 to 2, so it takes index 3. A
    // region too large for its 16-bit size is replaced by its bounding box.
    void WmfClipRegion(const DrawState& state, const std::vector<Figures>& shapes) {
        // Rounded up, so a last partial row of the window is still covered; columns likewise.
        const std::int32_t rows = (window_h_ + units_ - 1) / units_;
        const std::int32_t columns = (window_w_ + units_ - 1) / units_;
        // Each row starts as the full width and is cut down by one clip after another.
        std::vector<Spans> area(static_cast<std::size_t>(rows), Spans{{0, columns}});
        for (std::size_t k = 0; k < shapes.size(); ++k)
            for (std::int32_t r = 0; r < rows; ++r)
                if (!area[r].empty())
                    area[r] = Intersect(area[r], RowSpans(shapes[k], state.clips[k].rule,
                                                          (r + 0.5) * units_, columns));
        std::vector<std::uint16_t> scans;
        std::int32_t scan_count = 0, max_scan = 0;
        std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (std::int32_t r = 0; r < rows;) {
            std::int32_t next = r + 1;
            // Rows with the same spans become one scan, so an upright part of the outline costs a
            // single entry however tall it is.
            while (next < rows && area[next] == area[r])
                ++next;
            if (!area[r].empty()) {
                // The number of column positions, two for each span. It is written both before and
                // after them.
                const auto points = static_cast<std::uint16_t>(2 * area[r].size());
                scans.push_back(points);
                scans.push_back(static_cast<std::uint16_t>(r * units_));
                scans.push_back(static_cast<std::uint16_t>(next * units_));
                for (const auto& [a, b] : area[r]) {
                    scans.push_back(static_cast<std::uint16_t>(a * units_));
                    scans.push_back(static_cast<std::uint16_t>(b * units_));
                }
                scans.push_back(points);
                ++scan_count;
                max_scan = std::max<std::int32_t>(max_scan, points);
                x0 = std::min(x0, area[r].front().first * units_);
                x1 = std::max(x1, area[r].back().second * units_);
                y0 = std::min(y0, r * units_);
                y1 = std::max(y1, next * units_);
            }
            r = next;
        }
        // With nothing covered, the box would still hold its starting extremes, which don't fit in
        // 16 bits.
        if (scan_count == 0) x0 = y0 = x1 = y1 = 0;
        // The 11 words in front make 22 bytes. A scan with one span takes 6 words, so 2728 such
        // scans still fit and one more calls for the bounding box.
        const std::size_t size = 22 + 2 * scans.size();
        if (size > 32767) {
            IntersectClipRect(x0, y0, x1, y1);
            return;
        }
        std::vector<std::uint16_t> words{0,
                                         6,  // a region
                                         0,
                                         0,
                                         static_cast<std::uint16_t>(size),
                                         static_cast<std::uint16_t>(scan_count),
                                         static_cast<std::uint16_t>(max_scan),
                                         static_cast<std::uint16_t>(x0),
                                         static_cast<std::uint16_t>(y0),
                                         static_cast<std::uint16_t>(x1),
                                         static_cast<std::uint16_t>(y1)};
        words.insert(words.end(), scans.begin(), scans.end());
        // The header must announce room for a fourth object once a region has been made. It stays
        // at 4, as later regions use the same index again.
        objects_ = 4;
        Wmr(0x06FF, words);
        Wmr(0x012C, {3});
        // Moving the clip by nothing changes nothing here, but some readers apply a selected
        // region to their device only when the clip moves or is combined.
        Wmr(0x0220, {0, 0});
        Wmr(0x01F0, {3});
    }

    bool EndClip(const DrawState& state) {
        if (state.clips.empty()) return true;
        // Restoring also brings back the objects selected before the save: the slots' objects
        // were selected before it, so nothing changes for them.
        format_ == MetafileFormat::emf ? Emr(34, {0xFFFFFFFF}) : Wmr(0x0127, {0xFFFF});
        // The restore also brought back the older fill rule. Zero matches neither rule, so the
        // next SetFillMode writes its record instead of trusting the cache.
        fill_mode_ = 0;
        return true;
    }
    // Works on rounded logical points: four corners, or five with the last equal to the first,
    // where each side keeps either x or y. A rectangle turned so little that rounding hides it
    // still counts as upright.
    static bool IsUprightRectangle(const Figure& f) {
        if (f.size() < 4 || f.size() > 5) return false;
        if (f.size() == 5 && (f[4].x != f[0].x || f[4].y != f[0].y)) return false;
        for (int i = 0; i < 4; ++i) {
            const IPoint& a = f[i];
            const IPoint& b = f[(i + 1) % 4];
            if (a.x != b.x && a.y != b.y) return false;
        }
        return true;
    }

    void SetFillMode(FillRule rule) {
        const std::uint32_t mode = rule == FillRule::even_odd ? 1 : 2;
        if (mode == fill_mode_) return;
        fill_mode_ = mode;
        format_ == MetafileFormat::emf ? Emr(19, {mode}) : Wmr(0x0106, {std::uint16_t(mode)});
    }

    void SetTextColor(Color c) {
        const std::uint32_t ref = ColorRef(c);
        // The starting value is outside the colours ColorRef makes, so the first text writes its
        // colour even when that is black.
        if (text_color_ == ref) return;
        text_color_ = ref;
        format_ == MetafileFormat::emf
            ? Emr(24, {ref})
            : Wmr(0x0209, {std::uint16_t(ref & 0xFFFF), std::uint16_t(ref >> 16)});
    }

    // Slot 1 pen, 2 brush, 3 font; a changed object replaces the old one in its slot (WMF
    // gives a new object the lowest free index, which the deletion just freed).
    void Replace(int slot, bool had, std::uint32_t stock, const Bytes& create_emf,
                 std::uint32_t emf_type, const std::vector<std::uint16_t>& create_wmf,
                 std::uint16_t wmf_function) {
        if (format_ == MetafileFormat::emf) {
            if (had) {
                // The stock object takes the old one's place first, because an object must not be
                // deleted while it is selected. Handle and slot number are the same here.
                Emr(37, {stock});
                Emr(40, {std::uint32_t(slot)});
            }
            Bytes r;
            r.U32(static_cast<std::uint32_t>(slot));
            r.Raw(create_emf.Data().data(), create_emf.Size());
            Emr(emf_type, r);
            Emr(37, {std::uint32_t(slot)});
        } else {
            // WMF indices start at 0, so slot 1 is index 0. The deletion has to come before the
            // creation, or the new object would land on another index than the one selected below.
            if (had) Wmr(0x01F0, {std::uint16_t(slot - 1)});
            // Objects take the lowest free index: fill the ones below this slot first.
            Wmr(wmf_function, create_wmf);
            Wmr(0x012D, {std::uint16_t(slot - 1)});
        }
    }

    // Makes the pen for a stroke under a transform. No pen and an invisible pen both end as the
    // null pen, with the same key, so switching between them writes nothing.
    void SelectPen(const std::optional<Pen>& pen, const Transform& t) {
        std::uint32_t style = 5, width = 0, color = 0;  // null pen
        std::vector<std::uint32_t> dashes;
        if (pen && pen->visible) {
            style = 0;
            // A thin line under a strong reduction is kept at one logical unit and doesn't round
            // away to zero.
            width = static_cast<std::uint32_t>(
                std::max(1.0, std::round(pen->width * Scale(t) * units_)));
            color = ColorRef(pen->color);
            for (double d : pen->dashes)
                dashes.push_back(
                    static_cast<std::uint32_t>(std::max(1.0, std::round(d * Scale(t) * units_))));
            // An EMF pen carries the dash lengths themselves. The WMF record has no place for them
            // and gets a dashed style.
            if (!dashes.empty()) style = format_ == MetafileFormat::emf ? 7 : 1;
            if (pen->cap == LineCap::square) style |= 0x100;
            if (pen->cap == LineCap::flat) style |= 0x200;
            if (pen->join == LineJoin::bevel) style |= 0x1000;
            if (pen->join == LineJoin::miter) style |= 0x2000;
        }
        // The key holds everything the records are made from, after scaling. The same pen under a
        // transform of another scale is therefore a different object.
        std::vector<std::uint32_t> key{style, width, color};
        key.insert(key.end(), dashes.begin(), dashes.end());
        if (key == pen_key_) return;
        // Empty until the first pen exists, which tells Replace whether there is an old one to
        // delete.
        const bool had = !pen_key_.empty();
        pen_key_ = key;
        Bytes emf;
        // A geometric pen keeps its caps, joins and dashes.
        emf.U32(0), emf.U32(0), emf.U32(0), emf.U32(0);
        emf.U32(style | (style == 5 ? 0 : 0x10000)), emf.U32(width), emf.U32(0), emf.U32(color);
        emf.U32(0), emf.U32(static_cast<std::uint32_t>(dashes.size()));
        for (std::uint32_t d : dashes)
            emf.U32(d);
        const std::vector<std::uint16_t> wmf{
            std::uint16_t(style & 0xFFFF), std::uint16_t(std::min<std::uint32_t>(width, 32767)), 0,
            std::uint16_t(color & 0xFFFF), std::uint16_t(color >> 16)};
        Replace(1, had, kStockBlackPen, emf, 95, wmf, 0x02FA);
    }

    void SelectBrush(const Brush& brush) {
        std::uint32_t style = 0, color = ColorRef(brush.color), hatch = 0;
        // The colour is cleared so that all empty brushes share one key, whatever colour they were
        // given.
        if (brush.style == BrushStyle::none) style = 1, color = 0;
        if (brush.style == BrushStyle::hatched) {
            style = 2;
            color = ColorRef(brush.hatch_color);
            switch (brush.hatch) {
                case Hatch::horizontal:
                    hatch = 0;
                    break;
                case Hatch::vertical:
                    hatch = 1;
                    break;
                case Hatch::backward_diagonal:
                    hatch = 2;
                    break;
                case Hatch::forward_diagonal:
                    hatch = 3;
                    break;
                case Hatch::cross:
                    hatch = 4;
                    break;
                case Hatch::diagonal_cross:
                    hatch = 5;
                    break;
            }
            // The hatch's gaps show the background colour, drawn opaque.
            const std::uint32_t back = ColorRef(brush.color);
            format_ == MetafileFormat::emf
                ? Emr(25, {back})
                : Wmr(0x0201, {std::uint16_t(back & 0xFFFF), std::uint16_t(back >> 16)});
            SetBackgroundMode(2);
        } else if (format_ == MetafileFormat::placeable_wmf) {
            // WMF readers take a transparent background for half-transparent fills.
            SetBackgroundMode(2);
        }
        const std::vector<std::uint32_t> key{style, color, hatch};
        // The return comes after the background mode is set. A text drawn in between turns the
        // mode to transparent, and an unchanged brush would otherwise be used with it.
        if (key == brush_key_) return;
        const bool had = !brush_key_.empty();
        brush_key_ = key;
        Bytes emf;
        emf.U32(style), emf.U32(color), emf.U32(hatch);
        Replace(2, had, kStockWhiteBrush, emf, 39,
                {std::uint16_t(style), std::uint16_t(color & 0xFFFF), std::uint16_t(color >> 16),
                 std::uint16_t(hatch)},
                0x02FC);
    }

    void SetBackgroundMode(std::uint32_t mode) {
        // Fills and texts switch this mode back and forth. Both set it before their clip's save,
        // so a restore doesn't make the cached value wrong.
        if (mode == background_mode_) return;
        background_mode_ = mode;
        format_ == MetafileFormat::emf ? Emr(18, {mode}) : Wmr(0x0102, {std::uint16_t(mode)});
    }

    void SelectFont(const TextStyle& style, double scale, double turn_degrees) {
        // Done ahead of the key test too, since a fill may have changed the mode while the font
        // stayed the same.
        SetBackgroundMode(1);  // texts leave what is behind them
        // A negative height asks for the em size, as the canvas sizes its fonts.
        const auto height = -static_cast<std::int32_t>(
            std::max(1.0, std::round(style.size_points / 72.0 * dpi_ * scale * units_)));
        // In tenths of a degree, so a quarter turn is 900. For the height above, 12 points at 96
        // an inch are 16 canvas units, or -256 at 16 units each.
        const auto escapement = static_cast<std::int32_t>(std::lround(turn_degrees * 10));
        const std::uint32_t weight = style.bold ? 700 : 400;
        std::vector<std::uint32_t> key{
            static_cast<std::uint32_t>(height), static_cast<std::uint32_t>(escapement), weight,
            std::uint32_t(style.italic) | std::uint32_t(style.underline) << 1 |
                std::uint32_t(style.strikeout) << 2};
        // At most 31 units, which leaves the last of the 32 places for the closing zero.
        const std::u16string face = Utf16(style.face).substr(0, 31);
        for (char16_t c : face)
            key.push_back(c);
        if (key == font_key_) return;
        const bool had = !font_key_.empty();
        font_key_ = key;
        Bytes emf;
        emf.I32(height), emf.I32(0), emf.I32(escapement), emf.I32(escapement), emf.U32(weight);
        emf.U8(style.italic), emf.U8(style.underline), emf.U8(style.strikeout), emf.U8(1);
        emf.U8(0), emf.U8(0), emf.U8(0), emf.U8(0);
        for (int i = 0; i < 32; ++i)
            emf.U16(i < static_cast<int>(face.size()) ? face[i] : 0);
        std::vector<std::uint16_t> wmf{
            static_cast<std::uint16_t>(std::max(-32767, height)),
            0,
            static_cast<std::uint16_t>(escapement),
            static_cast<std::uint16_t>(escapement),
            static_cast<std::uint16_t>(weight),
            static_cast<std::uint16_t>(style.italic | style.underline << 8),
            static_cast<std::uint16_t>(style.strikeout | 1 << 8),
            0,
            0};
        const std::string ansi = Ansi(face);
        // The WMF face name fills 32 bytes, two to a word, with zeros after its end.
        for (int i = 0; i < 32; i += 2)
            wmf.push_back(static_cast<std::uint16_t>(
                (i < static_cast<int>(ansi.size()) ? static_cast<std::uint8_t>(ansi[i]) : 0) |
                (i + 1 < static_cast<int>(ansi.size()) ? static_cast<std::uint8_t>(ansi[i + 1]) : 0)
                    << 8));
        Replace(3, had, kStockSystemFont, emf, 82, wmf, 0x02FB);
        // Texts stand on their baseline.
        if (!align_set_) {
            align_set_ = true;
            format_ == MetafileFormat::emf ? Emr(22, {24}) : Wmr(0x012E, {24});
        }
    }

    void Polyline(const Figure& f) {
        if (f.size() < 2) return;
        if (format_ == MetafileFormat::emf) {
            Bytes r;
            Bounds(r, {f});
            r.U32(static_cast<std::uint32_t>(f.size()));
            for (const IPoint& p : f)
                r.I32(p.x), r.I32(p.y);
            Emr(4, r);
        } else {
            // WMF records count points in 16 bits: long lines go in pieces that share ends.
            for (std::size_t at = 0; at + 1 < f.size(); at += 8000) {
                const std::size_t n = std::min<std::size_t>(8001, f.size() - at);
                std::vector<std::uint16_t> w{static_cast<std::uint16_t>(n)};
                for (std::size_t i = at; i < at + n; ++i)
                    w.push_back(static_cast<std::uint16_t>(f[i].x)),
                        w.push_back(static_cast<std::uint16_t>(f[i].y));
                Wmr(0x0325, w);
            }
        }
    }

    // Writes the figures as one shape, so that the fill rule in force works across them and inner
    // figures can cut holes. The figure count and each figure's length come before the points.
    void PolyPolygon(const std::vector<Figure>& figures) {
        std::size_t total = 0;
        for (const Figure& f : figures)
            total += f.size();
        if (format_ == MetafileFormat::emf) {
            Bytes r;
            Bounds(r, figures);
            r.U32(static_cast<std::uint32_t>(figures.size()));
            r.U32(static_cast<std::uint32_t>(total));
            for (const Figure& f : figures)
                r.U32(static_cast<std::uint32_t>(f.size()));
            for (const Figure& f : figures)
                for (const IPoint& p : f)
                    r.I32(p.x), r.I32(p.y);
            Emr(8, r);
        } else {
            // Past the 16-bit counts each figure goes alone (cut to what a record can hold).
            if (total > 16000 || figures.size() > 1000) {
                for (const Figure& f : figures) {
                    const auto n = std::min<std::size_t>(16000, f.size());
                    // Calls itself with one figure of at most 16000 points, which passes the test
                    // above, so this goes no deeper than one level.
                    PolyPolygon(std::vector<Figure>{
                        Figure(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n))});
                }
                return;
            }
            std::vector<std::uint16_t> w{static_cast<std::uint16_t>(figures.size())};
            for (const Figure& f : figures)
                w.push_back(static_cast<std::uint16_t>(f.size()));
            for (const Figure& f : figures)
                for (const IPoint& p : f)
                    w.push_back(static_cast<std::uint16_t>(p.x)),
                        w.push_back(static_cast<std::uint16_t>(p.y));
            Wmr(0x0538, w);
        }
    }

    // The smallest box around the points, put at the front of an EMF drawing record. Callers pass
    // at least one point; without any, the starting extremes would be written.
    static void Bounds(Bytes& r, const std::vector<Figure>& figures) {
        std::int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const Figure& f : figures)
            for (const IPoint& p : f)
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
                y1 = std::max(y1, p.y);
        r.I32(x0), r.I32(y0), r.I32(x1), r.I32(y1);
    }

    // For records made of plain 32-bit words; it packs them and goes on to the form below.
    void Emr(std::uint32_t type, std::initializer_list<std::uint32_t> words) {
        Bytes r;
        for (std::uint32_t w : words)
            r.U32(w);
        Emr(type, r);
    }
    void Emr(std::uint32_t type, Bytes& body) {
        // Padding comes first because the size written next must count it, along with the 8 bytes
        // of type and size.
        body.PadTo4();
        records_.U32(type);
        records_.U32(static_cast<std::uint32_t>(8 + body.Size()));
        records_.Raw(body.Data().data(), body.Size());
        ++count_;
    }
    void Wmr(std::uint16_t function, const std::vector<std::uint16_t>& words) {
        // A WMF counts in 16-bit words: two for the size itself, one for the function, then the
        // parameters. The largest record is kept for the file header.
        const auto size = static_cast<std::uint32_t>(3 + words.size());
        max_record_ = std::max(max_record_, size);
        records_.U32(size);
        records_.U16(function);
        for (std::uint16_t w : words)
            records_.U16(w);
        ++count_;
    }

    std::vector<std::uint8_t> EmfFile() {
        Bytes end;
        end.U32(0), end.U32(16), end.U32(20);
        // The end record goes in before the header is built, as the header's byte and record
        // counts include it. Its last word, 20, repeats its own size.
        Emr(14, end);
        Bytes h;
        // Bounds in reference device pixels (inclusive), frame in 0.01 mm.
        // Bounds in device pixels (inclusive), frame in 0.01 mm.
        const auto right_px =
            static_cast<std::int32_t>(std::lround(size_.width_cm / 2.54 * dpi_)) - 1;
        const auto bottom_px =
            static_cast<std::int32_t>(std::lround(size_.height_cm / 2.54 * dpi_)) - 1;
        // At 96 pixels an inch this gives 1024, at 192 it gives 2048. The size in millimetres
        // stays the same, so the pixel density follows the canvas.
        const auto device_w =
            static_cast<std::int32_t>(std::lround(kDeviceMicrometres[0] / 25400 * dpi_));
        const auto device_h =
            static_cast<std::int32_t>(std::lround(kDeviceMicrometres[1] / 25400 * dpi_));
        h.U32(1), h.U32(108);
        h.I32(0), h.I32(0), h.I32(std::max(0, right_px)), h.I32(std::max(0, bottom_px));
        h.I32(0), h.I32(0), h.I32(frame_w_), h.I32(frame_h_);
        h.U32(0x464D4520), h.U32(0x10000);
        // The header is 108 bytes and counts as a record itself, hence the added 108 here and the
        // added 1 in the next line. Adding a field to it changes both 108s.
        h.U32(static_cast<std::uint32_t>(108 + records_.Size()));
        h.U32(static_cast<std::uint32_t>(count_ + 1));
        h.U16(4), h.U16(0);  // handles: the table's slot 0 and the three objects
        h.U32(0), h.U32(0), h.U32(0);
        h.I32(device_w), h.I32(device_h), h.I32(271), h.I32(203);
        h.U32(0), h.U32(0), h.U32(0);
        h.I32(static_cast<std::int32_t>(kDeviceMicrometres[0])),
            h.I32(static_cast<std::int32_t>(kDeviceMicrometres[1]));
        std::vector<std::uint8_t> file = std::move(h.Data());
        file.insert(file.end(), records_.Data().begin(), records_.Data().end());
        return file;
    }

    std::vector<std::uint8_t> WmfFile() {
        // The end record, without parameters. It must be among the records before their size is
        // taken.
        Wmr(0x0000, {});
        const std::array<std::uint8_t, 22> placeable = PlaceableHeader(frame_w_, frame_h_);
        Bytes h;
        h.Raw(placeable.data(), placeable.size());
        h.U16(1), h.U16(9), h.U16(0x0300);
        // In 16-bit words, from the 18-byte header on; the 22 bytes of the placeable header in
        // front are not counted.
        h.U32(static_cast<std::uint32_t>((18 + records_.Size()) / 2));
        h.U16(objects_), h.U32(max_record_), h.U16(0);
        std::vector<std::uint8_t> file = std::move(h.Data());
        file.insert(file.end(), records_.Data().begin(), records_.Data().end());
        return file;
    }

    MetafileFormat format_;
    PageSize size_;
    double dpi_;
    int units_ = 16;
    std::int32_t frame_w_ = 0, frame_h_ = 0, window_w_ = 1, window_h_ = 1;
    // The records so far, without a file header, in the order they will be played.
    Bytes records_;
    // The largest record starts at 3 words, the size of the end record, the smallest there is.
    std::uint32_t count_ = 0, max_record_ = 3;
    std::uint16_t objects_ = 3;  // the slots, and a clip region's while it is made
    // What each slot's current object was made from. An empty key means that the slot has no
    // object yet.
    std::vector<std::uint32_t> pen_key_, brush_key_, font_key_;
    std::uint32_t fill_mode_ = 0, text_color_ = 0xFFFFFFFF;
    std::uint32_t background_mode_ = 2;  // opaque, as a device context starts
    bool align_set_ = false, page_begun_ = false, finished_ = false;
    std::vector<std::uint8_t> file_;
    std::string error_;
};

// Makes the 22 bytes in front of a WMF from a frame in 0.01 mm. The box is in hundredths of an
// inch and cut, not rounded: 5080 gives 199.9996 and so 199. Fits reads the same bytes to judge
// the size.
std::array<std::uint8_t, 22> PlaceableHeader(std::int32_t width, std::int32_t height) {
    const auto right =
        static_cast<std::uint16_t>(static_cast<std::int32_t>(100 * width * 0.0003937));
    const auto bottom =
        static_cast<std::uint16_t>(static_cast<std::int32_t>(100 * height * 0.0003937));
    const std::uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, right, bottom, 100, 0, 0};
    std::uint16_t sum = 0;
    std::array<std::uint8_t, 22> out{};
    for (int i = 0; i < 10; ++i) {
        // The last two bytes are the exclusive or of the ten words before them, so changing a word
        // changes this too.
        sum ^= words[i];
        out[2 * i] = static_cast<std::uint8_t>(words[i]);
        out[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    out[20] = static_cast<std::uint8_t>(sum);
    out[21] = static_cast<std::uint8_t>(sum >> 8);
    return out;
}

// The base class owns the recorder, and recorder_ is a second, plain pointer to the same object,
// kept to reach File(). It must not be deleted here.
MetafileSurface::MetafileSurface(std::unique_ptr<MetafileRecorder> recorder, MetafileRecorder* raw,
                                 std::string path, PageSize size, double dpi)
    : Surface(std::move(recorder), size, dpi), recorder_(raw), path_(std::move(path)) {}

// Empty until the recorder has finished, as the file is put together there.
const std::vector<std::uint8_t>& MetafileSurface::Bytes() const {
    return recorder_->File();
}

// Writes the bytes to a path through a FileReplacement and tells which stage failed, so that a
// caller can give each its own code. The error text is set on failure and left alone on success.
ReplaceStage ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error) {
    platform::FileReplacement file(path);
    const auto failed = [&](ReplaceStage stage, const char* what) {
        error = std::string(what) + " " + path + ": " + std::strerror(file.Error());
        return stage;
    };
    if (!file.IsOpen()) return failed(ReplaceStage::create, "cannot create");
    if (!file.WriteAll(bytes)) return failed(ReplaceStage::write, "cannot write");
    // The commit reports under a stage of its own, apart from writing, although the message reads
    // the same.
    if (!file.Commit()) return failed(ReplaceStage::close, "cannot write");
    return ReplaceStage::done;
}

bool MetafileSurface::Finish() {
    // A repeated call gives the first one's outcome and doesn't write the file again.
    if (Finished()) return Error().empty();
    // The base goes first, because Bytes() holds nothing before the recording has ended.
    if (!Surface::Finish()) return false;
    // Without a path the metafile stays in memory, to be read through Bytes().
    if (path_.empty()) return true;
    std::string error;
    return ReplaceFile(path_, Bytes(), error) == ReplaceStage::done || Fail(error);
}

// Checks the size and the resolution, then the format's own limits, before any surface exists. On
// failure it returns null and says why in `error`.
std::unique_ptr<MetafileSurface> OpenMetafile(MetafileFormat format, const std::string& path,
                                              PageSize size, std::string& error, double dpi) {
    // The conditions are stated as what must hold and then negated, so a size that is not a number
    // is refused as well. The upper limit of 1e5 cm keeps the frame at 1e8 units or less, within
    // 32 bits.
    if (!(size.width_cm > 0 && size.height_cm > 0 && std::isfinite(size.width_cm) &&
          std::isfinite(size.height_cm) && size.width_cm < 1e5 && size.height_cm < 1e5 && dpi > 0 &&
          std::isfinite(dpi))) {
        error = "a metafile's size must be positive";
        return nullptr;
    }
    auto recorder = std::make_unique<MetafileRecorder>(format, size, dpi);
    if (!recorder->Fits()) {
        error = "the page is too large for a Windows metafile";
        return nullptr;
    }
    // Taken before the move on the next lines, which leaves `recorder` empty.
    MetafileRecorder* raw = recorder.get();
    return std::unique_ptr<MetafileSurface>(
        new MetafileSurface(std::move(recorder), raw, path, size, dpi));
}

}  // namespace quorin::gfx
