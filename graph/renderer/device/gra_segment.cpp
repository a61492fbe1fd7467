// Renderer attribute values to kit options, and geometry into segments.
#include "graph/renderer/device/gra_segment.h"

#include <cmath>
#include <cstdlib>

#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_session.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {

using gfx::kit::Attribute;
using gfx::kit::TheDevices;
using gfx::kit::TheKit;

namespace {

// Turns the renderer's indexes, sizes and colour values into the kit's option texts and puts them,
// or geometry, into segments addressed by key. Setters and inserts hold the segment open through
// OpenSegment just for their kit calls, so each leaves the kit's open segment as it was. What
// depends on the surroundings (cap and join, weight factor, frame and window size) is read from
// the kit at the moment of the call, so it must be in place first, and a later change of it needs
// the setter again. Failure comes back as false, kNoKey or an empty result.
struct FixedColor {
    std::uint32_t value;
    float r, g, b, grey;
};
// Grey is a column of its own and does not follow from the channels: 0x7F7F7F is 0.5 in each
// channel but 0.875 in grey.
constexpr FixedColor kFixedColors[] = {
    {0x000000, 0, 0, 0, 0},
    {0x00007F, 0.5f, 0, 0, 0.5f},
    {0x0000FF, 1, 0, 0, 0.625f},
    {0x007F00, 0, 0.5f, 0, 0.25f},
    {0x007F7F, 0.5f, 0.5f, 0, 0.75f},
    {0x00FF00, 0, 1, 0, 0.375f},
    {0x00FFFF, 1, 1, 0, 0.875f},
    {0x7F0000, 0, 0, 0.5f, 0.125f},
    {0x7F007F, 0.5f, 0, 0.5f, 0.625f},
    {0x7F7F00, 0, 0.5f, 0.5f, 0.375f},
    {0x7F7F7F, 0.5f, 0.5f, 0.5f, 0.875f},
    {0xCFCFCF, 0.75f, 0.75f, 0.75f, 0.125f},
    {0xFF0000, 0, 0, 1, 0.25f},
    {0xFF00FF, 1, 0, 1, 0.75f},
    {0xFFFF00, 0, 1, 1, 0.5f},
    {0xFFFFFF, 1, 1, 1, 1},
};

// The position in each of these tables is the renderer's index, so the order must not change, and
// entry 0 doubles as the default in Pick.
constexpr std::string_view kLinePatterns[] = {"----", "- -",   "....",   "-.-.",   "-..-..",
                                              "-...", "-- --", "center", "phantom"};
constexpr std::string_view kFacePatterns[] = {"solid", "##", "||",   "==",  "//",
                                              "\\",    "::", "<><>", "[][]"};
constexpr std::string_view kMarkerSymbols[] = {
    "*",    "X",     "+",      ".",   "O",   "(*)", "(.)",  "(+)",  "(x)",  "(O)",  "[]",
    "[*]",  "[.]",   "[x]",    "<>",  "<*>", "<.>", "<+>",  "/\\",  "/*\\", "/.\\", "|>",
    "|*>",  "|.>",   "<|",     "<*|", "<.|", "\\/", "\\*/", "\\./", "#",    "++",   "/ \\",
    "/_\\", "/__\\", "/_^_\\", "|",   "/",   "\\",  "Y",    "Z"};
constexpr std::string_view kAlignments[] = {"<^", "^", ">^", "<", ">", "<v", "v", ">v", "**"};

// N is taken from the table itself, so the range check follows when a table grows. With the nine
// line patterns, index 8 gives "phantom" and index 9 or -1 gives "----".
template <std::size_t N>
std::string_view Pick(const std::string_view (&table)[N], int index) {
    return table[index >= 0 && index < static_cast<int>(N) ? index : 0];
}

// Opens `key` for the life of the object, so a call acts on it and the kit is left as found.
class OpenSegment {
  public:
    // Remembers whether the opening worked, because a Close without a matching open would close a
    // segment that the caller still holds.
    explicit OpenSegment(Key key) : open_(TheKit().OpenByKey(key) != kNoKey) {}
    ~OpenSegment() {
        if (open_) TheKit().Close();
    }
    // A copy would close the same segment twice.
    OpenSegment(const OpenSegment&) = delete;
    OpenSegment& operator=(const OpenSegment&) = delete;
    explicit operator bool() const { return open_; }

  private:
    bool open_;
};

// Reads the number at the start of the text and ignores what follows it; leading spaces are
// skipped. The copy is needed because strtod wants a terminated string and a view need not end in
// one. Text without a number, infinity and NaN give an empty result.
std::optional<double> ReadReal(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

// The table is searched first, so 0x00007F gives a red of exactly 0.5 where the byte formula would
// give about 0.498. Other values are split into bytes: 0x102030 becomes about 0.188, 0.125 and
// 0.063.
std::array<float, 3> ColorToRgb(std::uint32_t value, bool grey) {
    for (const FixedColor& c : kFixedColors)
        if (c.value == value)
            return grey ? std::array{c.grey, c.grey, c.grey} : std::array{c.r, c.g, c.b};
    if (grey) return {0, 0, 0};
    // 1/255, which takes a byte of 255 to 1.
    constexpr float kByte = 0.003921569f;
    return {static_cast<float>(value & 0xFF) * kByte,
            static_cast<float>((value >> 8) & 0xFF) * kByte,
            static_cast<float>((value >> 16) & 0xFF) * kByte};
}

// Indexes 0 to 4 become the factors 1 to 5, so index 2 is three times the thinnest line.
double WeightFactor(int index) {
    return index >= 0 && index <= 4 ? index + 1 : 1;
}

std::string_view LinePatternName(int index) {
    return Pick(kLinePatterns, index);
}

std::string_view FacePatternName(int index) {
    return Pick(kFacePatterns, index);
}

std::string_view MarkerSymbolName(int index) {
    return Pick(kMarkerSymbols, index);
}

std::string_view TextAlignmentName(int index) {
    return Pick(kAlignments, index);
}

// The style picks a character out of the literal: caps 0, 1, 2 are "|", "[", "(" and joins 0, 1, 2
// are ">", "]", ")". Index 1 with end style 2 and join style 0 gives "(- ->". A style outside 0 to
// 2 adds no character, which leaves that end of the pattern plain.
std::string LinePatternText(int index, int end_style, int join_style) {
    std::string text;
    if (end_style >= 0 && end_style <= 2) text += "|[("[end_style];
    text += LinePatternName(index);
    if (join_style >= 0 && join_style <= 2) text += ">])"[join_style];
    return text;
}

std::optional<std::pair<double, double>> DeviceSize(Key driver) {
    auto& devices = TheDevices();
    std::string size = devices.ShowDeviceInfo(driver, "size");
    // A device may show no size before an update, so all displays are updated once and the size is
    // asked for again. If it is still missing, parsing fails below and the result is empty.
    if (size.empty()) {
        devices.UpdateAll();
        size = devices.ShowDeviceInfo(driver, "size");
    }
    const auto w = gfx::kit::ParseString(size, ",", 0);
    const auto h = gfx::kit::ParseString(size, ",", 1);
    const auto width = w ? ReadReal(*w) : std::nullopt;
    const auto height = h ? ReadReal(*h) : std::nullopt;
    if (!width || !height) return std::nullopt;
    double x = *width, y = *height;
    const GraSegment segment(driver);
    // With this option on, the size is that of the driver's subscreen and not of the whole device.
    // The bounds are left, right, bottom, top in a range of -1 to 1, hence the division by 2: on a
    // device 20 cm wide, bounds -1 and 0 give 20 * 1 / 2 = 10 cm.
    if (segment.NetUserOption("respect subscreen") == "on") {
        std::string sub;
        {
            const OpenSegment open(driver);
            if (open) sub = TheKit().ShowNetOption(Attribute::driver_options, "subscreen");
        }
        if (sub.size() >= 2) {
            // Blanks out the brackets around the four bounds, since ReadReal would find no number
            // behind an opening bracket.
            sub.front() = ' ';
            sub.back() = ' ';
        }
        double v[4];
        for (int i = 0; i < 4; ++i) {
            const auto field = gfx::kit::ParseString(sub, ",", i);
            const auto value = field ? ReadReal(*field) : std::nullopt;
            // One unreadable bound drops the subscreen altogether and returns the full device
            // size; x and y are scaled only after all four have been read.
            if (!value) return std::pair{x, y};
            v[i] = *value;
        }
        x = x * (v[1] - v[0]) / 2;
        y = y * (v[3] - v[2]) / 2;
    }
    return std::pair{x, y};
}

// The key is forgotten even when the kit refuses, so this object cannot reach the item a second
// time.
bool GeometryKey::Delete() {
    const bool done = TheKit().Delete(key_);
    key_ = kNoKey;
    return done;
}

bool GeometryKey::InsertPoints(int offset, std::span<const Point3> points) {
    return TheKit().InsertPoints(key_, offset, static_cast<int>(points.size()), points);
}

int GeometryKey::CountPoints() const {
    return TheKit().CountPoints(key_);
}

std::optional<Point3> GeometryKey::ShowPoint(int offset) const {
    return TheKit().ShowPoint(key_, offset);
}

std::optional<Point3> GeometryKey::EditPoint(int offset, Point3 point) {
    return TheKit().EditPoint(key_, offset, point);
}

// The name is resolved relative to the open parent. Open leaves the child open as well, so it is
// closed here, before the guard closes the parent; the two must end in this order. An unopenable
// parent or child gives a segment with kNoKey.
GraSegment GraSegment::OpenChild(GraSegment parent, std::string_view name) {
    const OpenSegment open(parent.key_);
    if (!open) return GraSegment();
    const Key child = TheKit().Open(name);
    if (child != kNoKey) TheKit().Close();
    return GraSegment(child);
}

// Unlike OpenChild, no Close follows, as just the parent is opened here.
GraSegment GraSegment::CreateChild(std::string_view name) const {
    const OpenSegment open(key_);
    return GraSegment(open ? TheKit().Create(name) : kNoKey);
}

bool GraSegment::Flush() const {
    const OpenSegment open(key_);
    return open && TheKit().Flush(".", "subsegment, geometry");
}

bool GraSegment::FlushGeometry(bool subtree) const {
    const OpenSegment open(key_);
    return open && TheKit().Flush(subtree ? "..." : ".", "geometry");
}

std::string GraSegment::FullName() const {
    return TheKit().FullName(key_);
}

// Skips the "$" and the slash after it. When "$" is the last character, dollar + 2 lies one past
// the size and substr would throw, hence the test before it.
std::string GraSegment::ElementPath() const {
    const std::string name = FullName();
    const auto dollar = name.find('$');
    if (dollar == std::string::npos || dollar + 2 > name.size()) return "";
    return name.substr(dollar + 2);
}

// The name must start with the prefix and have a further slash after the kind: "/driver/msw" is a
// kind without a driver and gives kNoKey, while "/driver/msw/a/b" goes on to the device lookup.
Key GraSegment::Driver() const {
    const std::string name = FullName();
    constexpr std::string_view kPrefix = "/driver/";
    if (name.rfind(kPrefix, 0) != 0) return kNoKey;
    const auto kind_end = name.find('/', kPrefix.size());
    if (kind_end == std::string::npos) return kNoKey;
    return TheDevices().DriverOf(key_);
}

std::optional<std::pair<double, double>> GraSegment::WindowSize() const {
    const Key driver = Driver();
    if (driver == kNoKey) return std::nullopt;
    return DeviceSize(driver);
}

// The common way of the setters that need one option text. False means that the segment could not
// be opened or that the kit did not take the text.
bool GraSegment::SetValue(Attribute attribute, std::string_view text) const {
    const OpenSegment open(key_);
    return open && TheKit().Set(attribute, text);
}

bool GraSegment::SetVisibility(std::string_view kind, bool on) const {
    return SetValue(Attribute::visibility, std::string(kind) + " = " + (on ? "on" : "off"));
}

bool GraSegment::SetSelectability(std::string_view kind, bool on) const {
    return SetValue(Attribute::selectability, std::string(kind) + " = " + (on ? "on" : "off"));
}

// Passes grey as false, so a caller that wants grey must convert the value before it comes here.
bool GraSegment::SetColor(std::string_view kind, std::uint32_t value) const {
    const auto rgb = ColorToRgb(value, false);
    const OpenSegment open(key_);
    return open && TheKit().SetColorByValue(kind, "RGB", rgb[0], rgb[1], rgb[2]);
}

// Cap and join come from the inherited user options "end style" and "join style". An unset one
// counts as 0, so index 0 without options is set as "|---->". Both are read before SetValue opens
// the segment for writing.
bool GraSegment::SetLinePattern(int index) const {
    const auto style = [&](std::string_view name) {
        const std::string text = NetUserOption(name);
        return text.empty() ? 0 : std::atoi(text.c_str());
    };
    return SetValue(Attribute::line_pattern,
                    LinePatternText(index, style("end style"), style("join style")));
}

// Edges take the bare pattern name, without the cap and join that SetLinePattern adds.
bool GraSegment::SetEdgePattern(int index) const {
    return SetValue(Attribute::edge_pattern, LinePatternName(index));
}

bool GraSegment::SetFacePattern(int index) const {
    return SetValue(Attribute::face_pattern, FacePatternName(index));
}

namespace {
// The inherited "weight factor", or 1 when it is unset or unreadable, so that weights stay as they
// are.
double NetWeightFactor(const GraSegment& segment) {
    const auto value = ReadReal(segment.NetUserOption("weight factor"));
    return value ? *value : 1;
}
}  // namespace

// Index 1 under a weight factor of 0.5 gives 2 * 0.5, so the text set is "1".
bool GraSegment::SetLineWeight(int index) const {
    return SetValue(Attribute::line_weight, RealText(WeightFactor(index) * NetWeightFactor(*this)));
}

bool GraSegment::SetEdgeWeight(int index) const {
    return SetValue(Attribute::edge_weight, RealText(WeightFactor(index) * NetWeightFactor(*this)));
}

// The ratio keeps markers in proportion to their frame: size 3 in a frame 10 cm high within a
// window of 20 cm gives 3 * 1/3 * 0.5 = 0.5. Without a frame, or with either size unknown, the
// factor stays 1.
bool GraSegment::SetMarkerSize(double size) const {
    double factor = 1;
    if (const auto frame = GraFrame::Of(*this)) {
        const auto frame_size = frame->Size();
        const auto window = WindowSize();
        // The height test keeps the division below from dividing by zero.
        if (frame_size && window && window->second > 0)
            factor = frame_size->second / window->second;
    }
    return SetValue(Attribute::marker_size, RealText(size * 0.33333334 * factor));
}

bool GraSegment::SetMarkerSymbol(int index) const {
    return SetValue(Attribute::marker_symbol, MarkerSymbolName(index));
}

bool GraSegment::SetTextAlignment(int index) const {
    return SetValue(Attribute::text_alignment, TextAlignmentName(index));
}

// Direction and font option are set under one opening. If the direction is refused the font is
// left alone, but a direction already set stays when the font option fails.
bool GraSegment::SetTextPath(float x, float y, float z, bool follow) const {
    const OpenSegment open(key_);
    return open &&
           TheKit().Set(Attribute::text_path,
                        "(" + RealText(x) + "," + RealText(y) + "," + RealText(z) + ")") &&
           TheKit().Set(Attribute::text_font, follow ? "rotation = follow path" : "no rotation");
}

bool GraSegment::SetUserOption(std::string_view name, std::string_view value) const {
    return SetValue(Attribute::user_options, std::string(name) + " = " + std::string(value));
}

// An unset option and a segment that cannot be opened both give an empty text, so callers fall
// back to the same default.
std::string GraSegment::NetUserOption(std::string_view name) const {
    const OpenSegment open(key_);
    return open ? TheKit().ShowNetOption(Attribute::user_options, name) : "";
}

// Runs the kit's insert call while the segment is open, because the item goes into the open
// segment. The guard closes it after the new key is stored; if it did not open, the insert is not
// run and the key is kNoKey.
template <typename Insert>
GeometryKey GraSegment::InsertItem(Insert insert) const {
    const OpenSegment open(key_);
    return GeometryKey(open ? insert(TheKit()) : kNoKey);
}

GeometryKey GraSegment::InsertLine(Point3 a, Point3 b) const {
    return InsertItem([&](gfx::kit::Kit& kit) { return kit.InsertLine(a, b); });
}

GeometryKey GraSegment::InsertPolyline(std::span<const Point3> points) const {
    return InsertItem([&](gfx::kit::Kit& kit) {
        return kit.InsertPolyline(static_cast<int>(points.size()), points);
    });
}

GeometryKey GraSegment::InsertPolygon(std::span<const Point3> points) const {
    return InsertItem([&](gfx::kit::Kit& kit) {
        return kit.InsertPolygon(static_cast<int>(points.size()), points);
    });
}

GeometryKey GraSegment::InsertCircle(Point3 a, Point3 b, Point3 c) const {
    return InsertItem([&](gfx::kit::Kit& kit) { return kit.InsertCircle(a, b, c); });
}

GeometryKey GraSegment::InsertEllipse(Point3 centre, Point3 major, Point3 minor) const {
    return InsertItem([&](gfx::kit::Kit& kit) { return kit.InsertEllipse(centre, major, minor); });
}

GeometryKey GraSegment::InsertMarker(Point3 p) const {
    return InsertItem([&](gfx::kit::Kit& kit) { return kit.InsertMarker(p); });
}

GeometryKey GraSegment::InsertText(Point3 p, std::string_view text) const {
    return InsertItem([&](gfx::kit::Kit& kit) { return kit.InsertText(p, text); });
}

std::optional<Point3> GraSegment::ConvertPoint(int kind, Point3 point) const {
    if (kind != 0 && kind != 1) return std::nullopt;
    const Point3 in{point.x / 100, point.y / 100, point.z / 100};
    const char* object = "object";
    const char* window = "local window";
    const auto out =
        TheDevices().Convert(key_, kind == 0 ? object : window, in, kind == 0 ? window : object);
    if (!out) return std::nullopt;
    return Point3{out->x * 100, out->y * 100, out->z * 100};
}

// Measures the marker by converting two points, one up the y axis and one along the x axis, each
// at distance c from the origin. Taking differences cancels the offset between world and object
// space and leaves the scale.
std::optional<std::pair<double, double>> GraSegment::MarkerExtent() const {
    const auto window = WindowSize();
    if (!window || window->first <= 0 || window->second <= 0) return std::nullopt;
    const auto [w, h] = *window;
    // On a window higher than wide the length grows with the ratio: 10 x 20 cm gives k = 4, so a
    // marker size of 1 makes c = 0.12, against 0.06 on a wide window.
    const double k = w >= h ? 2 : 2 * h / w;
    std::string size;
    {
        const OpenSegment open(key_);
        if (open) size = TheKit().ShowNet(Attribute::marker_size);
    }
    const auto marker = ReadReal(size);
    // A marker size that is missing or unreadable counts as 1.
    const double c = (marker ? *marker : 1) * k * 0.03;
    auto& devices = TheDevices();
    const auto first = devices.Convert(key_, "world", {0, static_cast<float>(c), 0}, "object");
    const auto second = devices.Convert(key_, "world", {static_cast<float>(c), 0, 0}, "object");
    if (!first || !second) return std::nullopt;
    return std::pair{static_cast<double>(second->x - first->x),
                     static_cast<double>(first->y - second->y)};
}

}  // namespace quorin::graph
