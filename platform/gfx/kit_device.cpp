// The graphics kit's devices: drawing the segment tree on part of the canvas's surfaces,
// coordinates between objects and pixels, and selection.
#include "platform/gfx/kit_device.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <span>

#include "platform/gfx/fonts.h"
#include "platform/gfx/kit_markers.h"
#include "platform/gfx/surface.h"

namespace quorin::gfx::kit {
namespace {

// Sizes are kept in centimetres and drawing works in dots; cm / 2.54 * dpi leads from one to the
// other, so 5.08 cm at 96 dpi is 192 dots.
constexpr double kCmPerInch = 2.54;
// Comes off each side of a PostScript page: paper of 21.59 x 27.94 cm leaves 18.99 x 25.34 cm to
// draw on. OpenFileDriver adds it back on both sides, so the size its caller asks for is the
// drawable one.
constexpr double kPostScriptMarginCm = 1.3;
// Stands in for a missing "physical size" on the drivers that write files: 8.5 x 11 inches in cm.
constexpr PageSize kDefaultPaper{21.59, 27.94};
// The reach of a click when the driver sets no "selection proximity", or sets one that is not a
// number.
constexpr double kDefaultProximityCm = 0.25;
// Counts the hits returned beside the nearest one, so by default Select gives up to four.
constexpr int kDefaultRelatedLimit = 3;
// Includes may nest; a tree deeper than this is not drawn further.
constexpr int kMaxDepth = 256;

// Style's constructor enters each of these in both `visible` and `selectable`. Later code reads
// those maps with at() or find()->second and no check, so a kind that is drawn or selected must be
// in this list.
constexpr std::array<std::string_view, 6> kDrawKinds = {"lines",   "edges", "faces",
                                                        "markers", "text",  "images"};

// Gives six significant digits, so a third becomes "0.333333"; the longest result, sign and
// exponent included, is far shorter than the buffer.
std::string Real(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// The result points into `list`, so the list must outlive it; callers therefore keep what NetList
// returns in a local variable. Names are compared exactly and the first match wins.
const Option* FindOption(const OptionList& list, std::string_view name) {
    for (const Option& o : list)
        if (o.name == name) return &o;
    return nullptr;
}

// Takes off one pair of matching quotes after trimming; text with a quote at one end only is
// returned with it. The length test keeps a lone quote character from counting as both ends.
std::string Unquote(std::string_view text) {
    text = Trim(text);
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// Needs three values at least. Each is clamped to 0..1 and rounded, so 0.5 becomes 127.5 and then
// 128, and 1.7 becomes 255.
Color ToColor(const std::vector<double>& rgb) {
    const auto c = [](double v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return {c(rgb[0]), c(rgb[1]), c(rgb[2])};
}

// What a segment uses, built from "/" down (or from an including segment down).
struct Style {
    // Each name that drawing looks up with at() has an entry from the start, so a tree without any
    // colour setting still draws. Apply may add other names, which are then not looked at.
    std::map<std::string, Color, std::less<>> colors = {{"lines", {0, 0, 0}},
                                                        {"edges", {0, 0, 0}},
                                                        {"faces", {0, 0, 0}},
                                                        {"markers", {0, 0, 0}},
                                                        {"face contrast", {255, 255, 255}},
                                                        {"text", {0, 0, 0}}};
    // The constructor puts in the known kinds, and SetByKind tells a known name from an unknown
    // one by whether its key is here.
    std::map<std::string, bool, std::less<>> visible;
    // "on", "off", "on!" (selectable while invisible), "off!".
    std::map<std::string, std::string, std::less<>> selectable;
    // Dashes has no entry for this pattern and returns no lengths, which makes the line solid.
    std::string line_pattern = "----";
    std::string edge_pattern = "----";
    std::string face_pattern = "solid";
    std::string marker_symbol = "*";
    // Stands for the centre in both directions, the last entry of the alignment table in
    // MakeTextStyle.
    std::string alignment = "**";
    // Weights count in 96ths of an inch, whatever the resolution of the device; MakePen does the
    // scaling.
    double line_weight = 1;
    double edge_weight = 1;
    double marker_size = 1;
    // Kept as raw options, because a size may be given in units that depend on an item's matrix
    // and on the device. MakeTextStyle works them out for each text.
    OptionList font;
    Point3 text_path{1, 0, 0};
    // Read only from the driver's own style, through DisplayList::TopStyle, so setting it or the
    // pattern on a segment further down does not alter the window.
    bool window_frame = true;
    bool window_clear = false;
    // The heuristic "quick moves": what lies below moves while the rest stands still, so a
    // window draws it over a kept picture of the rest, and always in front of the rest.
    bool quick_moves = false;

    Style() {
        for (const std::string_view kind : kDrawKinds) {
            visible[std::string(kind)] = true;
            selectable[std::string(kind)] = "on";
        }
    }
};

// Sets one kind, or every kind in the map for "everything" and "geometry"; "polylines" is another
// name for "lines". Any other unknown name is ignored, so the map gains no key.
template <typename Value>
void SetByKind(std::map<std::string, Value, std::less<>>& map, const std::string& name,
               const Value& value) {
    if (name == "everything" || name == "geometry") {
        for (auto& [kind, v] : map)
            v = value;
    } else if (name == "polylines") {
        map["lines"] = value;
    } else if (const auto at = map.find(name); at != map.end()) {
        at->second = value;
    }
}

// Lays a segment's own settings over what it inherits and leaves the rest alone. It has to run
// from the root downwards, since the setting applied last, the one nearest to the item, wins.
void Apply(Style& style, const Kit::Segment& s) {
    for (const auto& [attribute, list] : s.lists) {
        for (const Option& o : list) {
            switch (attribute) {
                case Attribute::color:
                    // A value that cannot be read as three numbers leaves the inherited colour in
                    // place.
                    if (const auto rgb = ParseTuple(o.value, 3))
                        style.colors[o.name] = ToColor(*rgb);
                    break;
                case Attribute::visibility:
                    // With a value, just "on" means visible. Without one, the bare name means
                    // visible and the negated name hidden.
                    SetByKind(style.visible, o.name, o.has_value ? o.value == "on" : !o.negated);
                    break;
                case Attribute::selectability:
                    // Stored as text rather than as a flag, because the "!" forms have to survive
                    // until Select looks at them.
                    SetByKind(style.selectable, o.name,
                              o.has_value ? o.value : std::string(o.negated ? "off" : "on"));
                    break;
                default:
                    break;
            }
        }
        // Works on the whole list at once and so stands outside the loop over its options.
        if (attribute == Attribute::text_font) MergeOptions(style.font, list);
        if (attribute == Attribute::heuristics) {
            // Inherited like any other setting: it holds for everything below the segment until
            // one further down turns it off.
            if (const Option* o = FindOption(list, "quick moves"))
                style.quick_moves = o->has_value ? o->value == "on" : !o->negated;
        }
    }
    // Patterns are stored as they come and taken apart when a pen or brush is made; numbers are
    // read here.
    for (const auto& [attribute, value] : s.values) {
        switch (attribute) {
            case Attribute::line_pattern:
                style.line_pattern = value;
                break;
            case Attribute::edge_pattern:
                style.edge_pattern = value;
                break;
            case Attribute::face_pattern:
                style.face_pattern = value;
                break;
            case Attribute::marker_symbol:
                style.marker_symbol = value;
                break;
            case Attribute::text_alignment:
                style.alignment = value;
                break;
            case Attribute::line_weight:
                // An unreadable number sets the weight back to 1 instead of keeping the inherited
                // one. A negative number passes and is raised to 0 by MakePen.
                style.line_weight = ParseReal(value).value_or(1);
                break;
            case Attribute::edge_weight:
                style.edge_weight = ParseReal(value).value_or(1);
                break;
            case Attribute::marker_size:
                style.marker_size = ParseReal(value).value_or(1);
                break;
            case Attribute::text_path:
                if (const auto v = ParseTuple(value, 3))
                    style.text_path = {static_cast<float>((*v)[0]), static_cast<float>((*v)[1]),
                                       static_cast<float>((*v)[2])};
                break;
            case Attribute::window_frame:
                // Any value other than "on" removes the frame.
                style.window_frame = value == "on";
                break;
            case Attribute::window_pattern:
                style.window_clear = value == "clear";
                break;
            default:
                break;
        }
    }
}

// One item as the display reaches it.
struct Primitive {
    Key key = kNoKey;
    // Borrowed from the kit, so a primitive must not outlive the drawing or selection pass that
    // gathered it.
    const Item* item = nullptr;
    // Shared between the items of a segment and those of descendants without settings of their
    // own, which saves copying the maps for each item.
    std::shared_ptr<const Style> style;
    Matrix to_world;
    std::string path;
    // The mean world z of the item's points; a larger one lies further back.
    double depth = 0;
    std::size_t order = 0;
    bool quick = false;
};

// World to the device's canvas units: px = ox + sx * x, py = oy - sy * y.
struct Mapping {
    // y is subtracted because world y grows upwards and canvas y downwards.
    double sx = 1, sy = 1, ox = 0, oy = 0;
    // The height of the driver's part of the screen; text sizes in "sru" and marker sizes are
    // fractions of it.
    double window_height_px = 1;
    Point ToDevice(const Matrix& m, Point3 p) const {
        // With a bottom row of 0 0 0 1 the divisor is 1, so two rows are enough; z plays no part
        // in where a point lands.
        if (IsAffine(m)) {
            const double x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
            const double y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
            return {ox + sx * x, oy - sy * y};
        }
        const Point3 w = kit::Apply(m, p);
        return {ox + sx * w.x, oy - sy * w.y};
    }
    // Modelling matrices are nearly always affine; they then need no division a point.
    static bool IsAffine(const Matrix& m) {
        // Compared exactly on purpose: a matrix that is off by a rounding error takes the general
        // route, which is slower but also right.
        return m[3][0] == 0 && m[3][1] == 0 && m[3][2] == 0 && m[3][3] == 1;
    }
};

// Half the extent of the world seen in a window. The shorter side spans -1 to 1 and the longer
// side more, so that circles stay round: 20 x 10 cm gives {2, 1}, so x runs from -2 to 2. Both
// sides must be positive.
std::pair<double, double> AspectFactors(double width, double height) {
    if (width >= height) return {width / height, 1};
    return {1, height / width};
}

// Folds the steps that Convert takes one by one from world to outer pixels into a scale and an
// offset, so a change to one belongs in both. For a whole screen of 200 x 100 pixels the factors
// are {2, 1}, sx = sy = 50, ox = 100 and oy = 50; world (2, 1) then lands on (200, 0), the upper
// right corner.
Mapping MappingOf(const DeviceGeometry& d, Point origin) {
    const double w = d.WidthPixels(), h = d.HeightPixels();
    const auto [ax, ay] =
        AspectFactors(d.width_cm * (d.right - d.left), d.height_cm * (d.top - d.bottom));
    Mapping m;
    m.sx = w / 2 * (d.right - d.left) / 2 / ax;
    m.sy = h / 2 * (d.top - d.bottom) / 2 / ay;
    // The offsets are the middle of the driver's part of the screen: a part from 0 to 1 on a width
    // of 200 pixels has its middle at 100 * (1 + 0.5) = 150.
    m.ox = origin.x + w / 2 * (1 + (d.left + d.right) / 2);
    m.oy = origin.y + h / 2 * (1 - (d.bottom + d.top) / 2);
    m.window_height_px = h * (d.top - d.bottom) / 2;
    return m;
}

// Gauss-Jordan elimination: the row operations that turn `a` into the identity turn the identity
// into the inverse.
std::optional<Matrix> Inverse(const Matrix& in) {
    Matrix a = in;
    Matrix inv = IdentityMatrix();
    for (int c = 0; c < 4; ++c) {
        // Taking the largest entry left in the column limits rounding errors, and it also copes
        // with a zero on the diagonal, as in a matrix that swaps x and y.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        // No remaining row has anything in this column, so the matrix is singular; scaling an axis
        // by 0 leads here.
        if (std::abs(a[pivot][c]) < 1e-300) return std::nullopt;
        std::swap(a[c], a[pivot]);
        std::swap(inv[c], inv[pivot]);
        const double d = a[c][c];
        for (int k = 0; k < 4; ++k) {
            a[c][k] /= d;
            inv[c][k] /= d;
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution
        // follows.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 4; ++k) {
                a[r][k] -= f * a[c][k];
                inv[r][k] -= f * inv[c][k];
            }
        }
    }
    return inv;
}

// Dash lengths of the line patterns at weight 1, in screen pixels.
std::vector<double> Dashes(std::string_view pattern) {
    // The numbers alternate between a dash and the gap after it.
    if (pattern == "- -") return {6, 4};
    if (pattern == "....") return {1.5, 3};
    if (pattern == "-.-.") return {8, 3, 1.5, 3};
    if (pattern == "-..-..") return {8, 3, 1.5, 3, 1.5, 3};
    if (pattern == "-...") return {8, 3, 1.5, 3, 1.5, 3, 1.5, 3};
    if (pattern == "-- --") return {14, 5};
    if (pattern == "center") return {20, 4, 6, 4};
    if (pattern == "phantom") return {20, 4, 6, 4, 6, 4};
    // Unknown patterns end up here too and are drawn solid.
    return {};
}

// `thinnest`: the narrowest line the device draws (a pixel device draws none thinner than a
// pixel: a thinner line, antialiased, would only come out faint); a weight of 0 stays 0.
Pen MakePen(std::string_view pattern, double weight, Color color, double dpi, double thinnest = 0) {
    Pen pen;
    pen.color = color;
    // Turns 96ths of an inch into device dots: a weight of 2 at 192 dpi is 4 dots wide.
    const double unit = dpi / 96.0;
    pen.width = std::max(weight, 0.0) * unit;
    if (weight > 0) pen.width = std::max(pen.width, thinnest);
    // A mark in front chooses the line cap and one at the end the join. Both are cut off so that
    // Dashes sees the bare pattern: "[- -)" gives square caps, round joins and the dashes of "-
    // -".
    if (!pattern.empty() &&
        std::string_view("|[(").find(pattern.front()) != std::string_view::npos) {
        pen.cap = pattern.front() == '|'   ? LineCap::flat
                  : pattern.front() == '[' ? LineCap::square
                                           : LineCap::round;
        pattern.remove_prefix(1);
    }
    // Tested for emptiness again, because the cap mark may have been the whole pattern.
    if (!pattern.empty() &&
        std::string_view(">])").find(pattern.back()) != std::string_view::npos) {
        pen.join = pattern.back() == '>'   ? LineJoin::miter
                   : pattern.back() == ']' ? LineJoin::bevel
                                           : LineJoin::round;
        pattern.remove_suffix(1);
    }
    // Dashes grow with the line but do not shrink below those of weight 1: at 96 dpi "- -" has
    // lengths 6 and 4 at weight 0.5, and 18 and 12 at weight 3.
    for (const double d : Dashes(pattern))
        pen.dashes.push_back(d * unit * std::max(weight, 1.0));
    return pen;
}

Brush MakeBrush(std::string_view pattern, Color face, Color contrast, double dpi) {
    Brush brush;
    brush.color = face;
    brush.hatch_color = contrast;
    // Tied to the resolution so that a hatch looks equally dense on screen and on paper.
    brush.hatch_spacing = 8 * dpi / 96;
    if (pattern == "solid") return brush;
    brush.style = BrushStyle::hatched;
    if (pattern == "##") {
        brush.hatch = Hatch::cross;
    } else if (pattern == "||") {
        brush.hatch = Hatch::vertical;
    } else if (pattern == "==") {
        brush.hatch = Hatch::horizontal;
    } else if (pattern == "//") {
        brush.hatch = Hatch::forward_diagonal;
    } else if (pattern == "\\") {
        brush.hatch = Hatch::backward_diagonal;
    } else if (pattern == "::") {
        brush.hatch = Hatch::diagonal_cross;
        // The same hatch as "<><>" at half the spacing, 4 dots instead of 8 at 96 dpi.
        brush.hatch_spacing /= 2;
    } else if (pattern == "<><>") {
        brush.hatch = Hatch::diagonal_cross;
    } else {  // "[][]"
        // Any pattern not named above also lands here and gets a cross hatch with 16 dots between
        // lines at 96 dpi.
        brush.hatch = Hatch::cross;
        brush.hatch_spacing *= 2;
    }
    return brush;
}

// The face named by a text font "name" ("Arial-BOLD-ITALIC", "Arial-GDI-VECTOR").
void ApplyFaceName(TextStyle& text, std::string_view name) {
    std::string face(name);
    // Peels known words off the end until an unknown one turns up: "Arial-BOLD-ITALIC" loses
    // ITALIC, then BOLD, and leaves "Arial". A family name with a dash of its own stays whole,
    // because its last word is not known here.
    for (;;) {
        const auto dash = face.rfind('-');
        if (dash == std::string::npos) break;
        // A copy is put in upper case for the comparison, so "bold" counts as well while the face
        // keeps its own spelling.
        std::string word = face.substr(dash + 1);
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word == "BOLD") {
            text.bold = true;
        } else if (word == "ITALIC") {
            text.italic = true;
        } else if (word == "UNDERLINE") {
            text.underline = true;
        } else if (word == "STRIKEOUT") {
            text.strikeout = true;
        } else if (word != "GDI" && word != "VECTOR") {
            break;
        }
        face.resize(dash);
    }
    // A name made of style words alone, such as "-BOLD", leaves the face the caller has set.
    if (!face.empty()) text.face = face;
}

// Drawing, Select and TextExtent all get their text style here, so a text is clicked and measured
// at the size it is drawn. The matrix matters for sizes in object units and for text that follows
// a path.
TextStyle MakeTextStyle(const Style& style, const Matrix& m, const Mapping& map, double dpi) {
    TextStyle text;
    text.face = "Arial";
    text.size_points = 10;
    text.color = style.colors.at("text");
    if (const Option* name = FindOption(style.font, "name"); name && name->has_value)
        ApplyFaceName(text, Unquote(name->value));
    if (const Option* size = FindOption(style.font, "size"); size && size->has_value) {
        std::string_view v = Trim(size->value);
        // Splits the trailing letters off as the unit: "0.05sru" gives 0.05 and "sru", while "12"
        // has no unit and is taken as points.
        std::size_t digits = v.size();
        while (digits > 0 && std::isalpha(static_cast<unsigned char>(v[digits - 1])))
            --digits;
        const std::string_view unit = v.substr(digits);
        const double value = ParseReal(v.substr(0, digits)).value_or(10);
        const double points_per_px = 72.0 / dpi;
        // How much the matrix stretches the object's y axis, the one that text height is measured
        // along.
        const double object_scale = std::hypot(m[0][1], m[1][1], m[2][1]);
        // A fraction of the window's height: 0.05 in a window 400 pixels high is 20 pixels, which
        // is 15 points at 96 dpi.
        if (unit == "sru") {
            text.size_points = value * map.window_height_px * points_per_px;
        } else if (unit == "wru") {
            // World units become pixels through the vertical scale of the mapping; "oru" below
            // first goes from object to world units.
            text.size_points = value * map.sy * points_per_px;
        } else if (unit == "oru") {
            text.size_points = value * object_scale * map.sy * points_per_px;
        } else if (unit == "pixels" || unit == "px") {
            text.size_points = value * points_per_px;
        } else {
            // Reached without a unit, with "pt" and with any unit not known above.
            text.size_points = value;
        }
        // A matrix may scale the size to nothing or to something enormous; the limits keep the
        // request to the font code positive and bounded.
        text.size_points = std::clamp(text.size_points, 0.01, 10000.0);
    }
    // The position in this table is cast to TextAnchor, so the two orders must match, and TextBox
    // decodes the same numbers: 0 to 2 are the top row, 3 and 4 the left and right of the middle,
    // 5 to 7 the bottom row and 8 the centre.
    static constexpr std::array<std::string_view, 9> kAlignments = {"<^", "^", ">^", "<", ">",
                                                                    "<v", "v", ">v", "**"};
    const auto at = std::find(kAlignments.begin(), kAlignments.end(), style.alignment);
    // An alignment not in the table is treated as the centre.
    text.anchor = static_cast<TextAnchor>(at == kAlignments.end() ? 8 : at - kAlignments.begin());
    const Option* rotation = FindOption(style.font, "rotation");
    if (rotation && rotation->has_value && NormaliseName(rotation->value) == "follow path") {
        // The path is a direction, so the matrix's translation is left out. Multiplying by the
        // mapping's scales gives the angle as seen on the device: a path of (0, 1, 0) under an
        // identity matrix comes out at 90 degrees.
        const Point3 d = style.text_path;
        const double wx = m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z;
        const double wy = m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z;
        text.angle_degrees = std::atan2(wy * map.sy, wx * map.sx) * 180 / std::numbers::pi;
    } else if (rotation && rotation->has_value) {
        text.angle_degrees = ParseReal(rotation->value).value_or(0);
    }
    return text;
}

// Points of a circle through three points, or of an ellipse by centre and axis ends, in the
// item's object coordinates.
std::vector<Point3> RoundPoints(const Item& item) {
    // The outline is approximated by this many corners, and drawing and Select use the same ones.
    constexpr int kSteps = 96;
    std::vector<Point3> out;
    Point3 c{}, u{}, v{};
    if (item.kind == ItemKind::circle) {
        // The circle is found in the object's x-y plane; z is only averaged, so three points of
        // differing height still give a flat circle.
        const Point3 a = item.points[0], b = item.points[1], p = item.points[2];
        const double d = 2 * (a.x * (b.y - p.y) + b.x * (p.y - a.y) + p.x * (a.y - b.y));
        // Points on one line, or points that coincide, have no circle through them. The result is
        // then empty, and Select passes over the item.
        if (std::abs(d) < 1e-12) return {};
        const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y,
                     p2 = p.x * p.x + p.y * p.y;
        // The usual circumcentre formula. For (1, 0), (0, 1) and (-1, 0), d is 4 and all three
        // squares are 1, so both cx and cy come to 0 and r is 1.
        const double cx = (a2 * (b.y - p.y) + b2 * (p.y - a.y) + p2 * (a.y - b.y)) / d;
        const double cy = (a2 * (p.x - b.x) + b2 * (a.x - p.x) + p2 * (b.x - a.x)) / d;
        const double r = std::hypot(a.x - cx, a.y - cy);
        c = {static_cast<float>(cx), static_cast<float>(cy), (a.z + b.z + p.z) / 3};
        u = {static_cast<float>(r), 0, 0};
        v = {0, static_cast<float>(r), 0};
    } else {
        c = item.points[0];
        // u and v lead from the centre to the ends of the axes. They may point anywhere in space,
        // so a tilted ellipse needs no case of its own.
        u = {item.points[1].x - c.x, item.points[1].y - c.y, item.points[1].z - c.z};
        v = {item.points[2].x - c.x, item.points[2].y - c.y, item.points[2].z - c.z};
    }
    for (int i = 0; i < kSteps; ++i) {
        // The last step stops short of the full turn, so the first point is not repeated; whoever
        // uses the points closes the figure.
        const double t = 2 * std::numbers::pi * i / kSteps;
        const double cs = std::cos(t), sn = std::sin(t);
        out.push_back({static_cast<float>(c.x + cs * u.x + sn * v.x),
                       static_cast<float>(c.y + cs * u.y + sn * v.y),
                       static_cast<float>(c.z + cs * u.z + sn * v.z)});
    }
    return out;
}

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 continue a character: a
// two-byte letter counts once.
std::size_t CodePoints(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Finds the foot of the perpendicular at fraction t along the segment and clamps it to the ends.
// For p = (5, 4) and a segment from (0, 0) to (2, 0), t is 10 / 4 = 2.5, clamped to 1, and the
// distance from (2, 0) is 5.
double DistanceToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // A segment of no length would divide by zero; with t = 0 the result is the distance to its
    // one point.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

double DistanceToFigure(Point p, const std::vector<Point>& pts, bool closed) {
    // Without points the distance stays infinite, beyond any finite proximity.
    double best = std::numeric_limits<double>::infinity();
    if (pts.size() == 1) return std::hypot(p.x - pts[0].x, p.y - pts[0].y);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        best = std::min(best, DistanceToSegment(p, pts[i], pts[i + 1]));
    // With just two points the closing edge would be the same segment again.
    if (closed && pts.size() > 2) best = std::min(best, DistanceToSegment(p, pts.back(), pts[0]));
    return best;
}

// Follows a ray from p towards larger x and flips the answer at each edge it crosses; an odd
// number of crossings means inside.
bool InsideEvenOdd(Point p, const std::vector<Point>& pts) {
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is tested first. For an
    // empty list the subtraction wraps around, but the loop body does not run.
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        // An edge counts when one end lies above p's height and the other does not. A corner
        // exactly at that height is thus not counted twice, and since the two heights differ, the
        // division below has no zero divisor.
        if ((pts[i].y > p.y) != (pts[j].y > p.y) &&
            p.x < (pts[j].x - pts[i].x) * (p.y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
            inside = !inside;
    }
    return inside;
}

// The four corners of a text's box on the device, as the canvas places it.
std::vector<Point> TextBox(const TextStyle& style, Point at, std::string_view text, double dpi) {
    const TextExtents e = MeasureText(style, text, dpi);
    const int anchor = static_cast<int>(style.anchor);
    // Column 0, 1 or 2 puts the anchor on the left, middle or right of the text, and row does the
    // same downwards. Anchor 4 gives column (4 - 3) * 2 = 2 and row 1, so the box ends at the
    // anchor and is centred on its height.
    const int column = anchor == 8  ? 1
                       : anchor < 3 ? anchor
                       : anchor < 5 ? (anchor - 3) * 2
                                    : anchor - 5;
    const int row = anchor == 8 ? 1 : anchor < 3 ? 0 : anchor < 5 ? 1 : 2;
    const double left = -e.width * column / 2, top = -e.height * row / 2;
    const Transform turn = Transform::Rotation(style.angle_degrees);
    std::vector<Point> box;
    // The corners are relative to the anchor, so turning them first and shifting afterwards
    // rotates the text about its anchor point.
    for (const Point corner :
         {Point{left, top}, Point{left + e.width, top}, Point{left + e.width, top + e.height},
          Point{left, top + e.height}}) {
        const Point r = turn.Apply(corner);
        box.push_back({at.x + r.x, at.y + r.y});
    }
    return box;
}

}  // namespace

std::optional<CoordinateSystem> CoordinateSystemByName(std::string_view name) {
    const std::string n = NormaliseName(name);
    if (n == "object") return CoordinateSystem::object;
    if (n == "world") return CoordinateSystem::world;
    if (n == "local window") return CoordinateSystem::local_window;
    if (n == "outer window") return CoordinateSystem::outer_window;
    if (n == "outer pixels") return CoordinateSystem::outer_pixels;
    return std::nullopt;
}

std::optional<std::string> ParseString(std::string_view text, std::string_view separators,
                                       int index) {
    // Every separator ends a field, and empty fields count: "a,,b" split at commas has three.
    // Empty text has one empty field.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Runs one step past the end so that the last field is closed like the others; the size test
    // comes first and keeps text[i] from being read there.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // A negative index counts from the end: -1 on "a,b,c" gives 3 - 1 = 2, the field "c". An index
    // outside the list gives nothing.
    const long at = index < 0 ? static_cast<long>(fields.size()) + index : index;
    if (at < 0 || at >= static_cast<long>(fields.size())) return std::nullopt;
    return std::string(Trim(fields[static_cast<std::size_t>(at)]));
}

Devices& TheDevices() {
    // Built at the first call, so it does not depend on the order in which other files set up
    // their globals.
    static Devices devices(TheKit());
    return devices;
}

// Returns false so that a method returning bool can fail in one statement. The message stays until
// the next failure overwrites it; a later success here does not clear it.
bool Devices::Fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool Devices::RegisterWindow(std::uint32_t id, int width, int height, FrameCallback on_frame) {
    // Refused now rather than at the first update, when the frame would be opened.
    if (const std::string why = CheckFrameSize(width, height); !why.empty()) return Fail(why);
    if (!on_frame) return Fail("a window needs a frame callback");
    Target target;
    target.width = width;
    target.height = height;
    target.on_frame = std::move(on_frame);
    // A second registration under the same id replaces the first. A target without a canvas is
    // what the other methods take for a window.
    targets_[id] = std::move(target);
    return true;
}

bool Devices::RegisterCanvas(std::uint32_t id, Canvas& canvas, PageSize size) {
    if (!(std::isfinite(size.width_cm) && std::isfinite(size.height_cm) && size.width_cm > 0 &&
          size.height_cm > 0))
        return Fail("a page size is not positive");
    Target target;
    // Only the address is kept, so the canvas must live until its id is unregistered or registered
    // anew.
    target.canvas = &canvas;
    target.size = size;
    targets_[id] = std::move(target);
    return true;
}

void Devices::Unregister(std::uint32_t id) {
    targets_.erase(id);
    // Kept pictures are filed by driver and not by target id, so all of them are dropped; the next
    // update of each driver paints in full.
    quick_pictures_.clear();
}

std::optional<std::pair<int, int>> Devices::WindowSize(std::uint32_t id) const {
    const auto found = targets_.find(id);
    // A canvas target has a page size in cm but no size in pixels to report.
    if (found == targets_.end() || found->second.canvas) return std::nullopt;
    return std::pair{found->second.width, found->second.height};
}

Key Devices::DriverOf(Key segment) const {
    std::vector<Key> chain;
    // Collects the keys from the segment up to the root. An unknown key ends the search with no
    // driver.
    for (Key at = segment; at != kNoKey;) {
        const Kit::Segment* s = kit_.FindSegment(at);
        if (!s) return kNoKey;
        chain.push_back(at);
        at = s->parent;
    }
    // chain: segment ... "/"; a driver is "/driver/KIND/NAME".
    if (chain.size() < 4) return kNoKey;
    // Counted from the root's end: for "/driver/png/x/sub" the chain is sub, x, png, driver, "/",
    // so chain[3] is the driver root and chain[1] is x. The segment may be the driver itself or
    // anything below it.
    const Key driver_root = chain[chain.size() - 2];
    if (kit_.FindSegment(driver_root)->name != "driver") return kNoKey;
    return chain[chain.size() - 4];
}

const Devices::Target* Devices::TargetOf(Key driver, std::string& error) const {
    const OptionList options = kit_.NetList(driver, Attribute::driver_options);
    const Option* id = FindOption(options, "use window id 2");
    // "use window id 2" goes first, and the plain option is used only when that one is missing or
    // negated.
    if (!id || id->negated) id = FindOption(options, "use window id");
    if (!id || id->negated || !id->has_value) {
        error = "the window driver has no \"use window ID\"";
        return nullptr;
    }
    const auto value = ParseReal(id->value);
    // The id must be a whole number that fits std::uint32_t. This is settled before the cast
    // below, whose result is undefined outside that range.
    if (!value || *value < 0 || *value > 4294967295.0 || *value != std::floor(*value)) {
        error = "\"use window ID = " + id->value + "\" is not a window id";
        return nullptr;
    }
    const auto found = targets_.find(static_cast<std::uint32_t>(*value));
    if (found == targets_.end()) {
        error = "no target is registered with id " + id->value;
        return nullptr;
    }
    // Points into the table of targets, so it must not be used after its id has been unregistered.
    return &found->second;
}

// Works out the device anew at each call, so changed options and a re-registered target take
// effect at once. Each empty result leaves its reason in error_.
std::optional<DeviceGeometry> Devices::Device(Key segment) {
    const Key driver = DriverOf(segment);
    if (driver == kNoKey) {
        Fail("\"" + kit_.FullName(segment) + "\" lies under no driver");
        return std::nullopt;
    }
    DeviceGeometry d;
    // The kind of driver is simply the name of the segment between "/driver" and the driver.
    d.kind = kit_.FindSegment(kit_.FindSegment(driver)->parent)->name;
    const OptionList options = kit_.NetList(driver, Attribute::driver_options);
    if (const Option* sub = FindOption(options, "subscreen"); sub && !sub->negated) {
        const auto v = ParseTuple(sub->value, 4);
        // The order is left, right, bottom, top within -1 to 1, and each side must have some
        // length. "(-1, 0, -1, 1)" is the left half. The test is written for what is valid, so a
        // NaN fails it as well.
        if (!v || !((*v)[0] >= -1 && (*v)[0] < (*v)[1] && (*v)[1] <= 1 && (*v)[2] >= -1 &&
                    (*v)[2] < (*v)[3] && (*v)[3] <= 1)) {
            Fail("\"subscreen = " + sub->value + "\" is not a part of the screen");
            return std::nullopt;
        }
        d.left = (*v)[0];
        d.right = (*v)[1];
        d.bottom = (*v)[2];
        d.top = (*v)[3];
    }
    if (d.kind == "image") {
        // A fixed resolution serves to express the image's pixels in cm: 144 pixels become 5.08
        // cm, and Update gets the pixels back by rounding.
        d.dpi = 72;
        const Option* id = FindOption(options, "use window id");
        const auto key = id && id->has_value ? ParseReal(id->value) : std::nullopt;
        // The range is checked before the cast to a key, and an option without a readable number
        // finds no item.
        const Item* item = key && *key >= 0 && *key <= 2147483647.0
                               ? kit_.FindItem(static_cast<Key>(*key))
                               : nullptr;
        if (!item || !item->image) {
            Fail("the image driver's \"use window id\" names no image");
            return std::nullopt;
        }
        d.image = static_cast<Key>(*key);
        d.width_cm = item->image->Width() / d.dpi * kCmPerInch;
        d.height_cm = item->image->Height() / d.dpi * kCmPerInch;
    } else if (d.kind == "postscript" || d.kind == "pdf" || d.kind == "svg" || d.kind == "png") {
        PageSize paper = kDefaultPaper;
        if (const Option* size = FindOption(options, "physical size"); size && !size->negated) {
            const auto v = ParseTuple(size->value, 2);
            if (!v || !((*v)[0] > 0 && (*v)[1] > 0)) {
                Fail("\"physical size = " + size->value + "\" is not a size in cm");
                return std::nullopt;
            }
            // The physical size is that of the whole paper; the device gets what the margins
            // leave.
            paper = {(*v)[0], (*v)[1]};
        }
        if (d.kind == "postscript") d.margin_cm = kPostScriptMarginCm;
        d.width_cm = paper.width_cm - 2 * d.margin_cm;
        d.height_cm = paper.height_cm - 2 * d.margin_cm;
        // A PostScript page 2 cm wide would have 2 - 2.6 = -0.6 cm left.
        if (d.width_cm <= 0 || d.height_cm <= 0) {
            Fail("the physical size leaves no room inside the page's margins");
            return std::nullopt;
        }
    } else if (d.kind == "msw" || d.kind == "hpgl") {
        std::string why;
        const Target* target = TargetOf(driver, why);
        if (!target) {
            Fail(why);
            return std::nullopt;
        }
        // A canvas brings its own resolution and a page in cm. A window has only pixels, which are
        // turned into cm at the device's dpi.
        if (target->canvas) {
            d.dpi = target->canvas->Resolution();
            d.width_cm = target->size.width_cm;
            d.height_cm = target->size.height_cm;
        } else {
            d.width_cm = target->width / d.dpi * kCmPerInch;
            d.height_cm = target->height / d.dpi * kCmPerInch;
        }
    } else {
        Fail("\"" + d.kind + "\" is no driver");
        return std::nullopt;
    }
    // The canvas draws in pixels: a device wider than a frame can be is refused here, before
    // any size is rounded to whole pixels.
    if (!(d.WidthPixels() <= kMaxFrameSide && d.HeightPixels() <= kMaxFrameSide)) {
        Fail("a device of " + Real(d.width_cm) + " x " + Real(d.height_cm) + " cm is too large");
        return std::nullopt;
    }
    return d;
}

std::string Devices::ShowDeviceInfo(Key segment, std::string_view what) {
    if (NormaliseName(what) != "size") {
        Fail("no device information \"" + std::string(what) + "\"");
        return "";
    }
    const auto d = Device(segment);
    // An empty string means failure; success always has the form "width, height" in cm.
    if (!d) return "";
    return Real(d->width_cm) + ", " + Real(d->height_cm);
}

std::optional<Point3> Devices::Convert(Key segment, std::string_view from, Point3 point,
                                       std::string_view to) {
    const auto a = CoordinateSystemByName(from);
    const auto b = CoordinateSystemByName(to);
    if (!a || !b) {
        // When `from` is known, the unknown name must be `to`; when both are unknown, the first is
        // reported.
        Fail("no coordinate system \"" + std::string(a ? to : from) + "\"");
        return std::nullopt;
    }
    return Convert(segment, *a, point, *b);
}

std::optional<Point3> Devices::Convert(Key segment, CoordinateSystem from, Point3 p,
                                       CoordinateSystem to) {
    if (!kit_.FindSegment(segment)) {
        Fail("key " + std::to_string(segment) + " names no segment");
        return std::nullopt;
    }
    if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) {
        Fail("a point is not finite");
        return std::nullopt;
    }
    // The systems form a chain: object, world, local window, outer window, outer pixels. The loops
    // below count along it one neighbour at a time, so the enumerators must keep this order.
    const int a = static_cast<int>(from), b = static_cast<int>(to);
    const int world = static_cast<int>(CoordinateSystem::world);
    std::optional<DeviceGeometry> d;
    // The device is looked up only when a window system takes part, so object and world convert
    // into each other for segments under no driver too.
    if (a > world || b > world) {
        d = Device(segment);
        if (!d) return std::nullopt;
    }
    double x = p.x, y = p.y, z = p.z;
    double ax = 1, ay = 1;
    if (d) {
        std::tie(ax, ay) =
            AspectFactors(d->width_cm * (d->right - d->left), d->height_cm * (d->top - d->bottom));
    }
    // Towards the pixels. Each case names the system the step leaves, so object to outer pixels
    // runs through all four; with equal systems neither loop runs.
    for (int at = a; at < b; ++at) {
        switch (static_cast<CoordinateSystem>(at)) {
            case CoordinateSystem::object: {
                const Point3 w = kit::Apply(
                    kit_.NetMatrix(segment),
                    {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
                x = w.x, y = w.y, z = w.z;
                break;
            }
            case CoordinateSystem::world:
                // The local window spans -1 to 1 on both axes, while the world reaches further
                // along the longer side.
                x /= ax, y /= ay;
                break;
            case CoordinateSystem::local_window:
                // Fits -1..1 into the driver's part of the screen: for a part from 0 to 1, x = 0
                // becomes 0 + 1 * 1 / 2 = 0.5.
                x = d->left + (x + 1) * (d->right - d->left) / 2;
                y = d->bottom + (y + 1) * (d->top - d->bottom) / 2;
                break;
            default:  // outer window to outer pixels
                x = (x + 1) / 2 * d->WidthPixels();
                // Pixel rows count from the top, so y = 1 becomes row 0.
                y = (1 - y) / 2 * d->HeightPixels();
                break;
        }
    }
    // Back towards the object; each step undoes its counterpart above, and again the case names
    // the system being left.
    for (int at = a; at > b; --at) {
        switch (static_cast<CoordinateSystem>(at)) {
            case CoordinateSystem::outer_pixels:
                x = x / d->WidthPixels() * 2 - 1;
                y = 1 - y / d->HeightPixels() * 2;
                break;
            case CoordinateSystem::outer_window:
                x = (x - d->left) * 2 / (d->right - d->left) - 1;
                y = (y - d->bottom) * 2 / (d->top - d->bottom) - 1;
                break;
            case CoordinateSystem::local_window:
                x *= ax, y *= ay;
                break;
            default: {  // world to object
                // The one step that can fail, since a matrix that flattens the object has no
                // inverse.
                const auto m = WorldToObject(segment);
                if (!m) return std::nullopt;
                const Point3 o = kit::Apply(
                    *m, {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
                x = o.x, y = o.y, z = o.z;
                break;
            }
        }
    }
    const Point3 out{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    // The steps run in double, so a value may turn infinite only when narrowed to float, or in a
    // perspective division by zero.
    if (!(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z))) {
        Fail("the point lies beyond the reals in \"" + kit_.FullName(segment) + "\"");
        return std::nullopt;
    }
    return out;
}

std::optional<Matrix> Devices::WorldToObject(Key segment) {
    if (!kit_.FindSegment(segment)) {
        Fail("key " + std::to_string(segment) + " names no segment");
        return std::nullopt;
    }
    const auto m = Inverse(kit_.NetMatrix(segment));
    if (!m) Fail("the modelling matrix of \"" + kit_.FullName(segment) + "\" cannot be inverted");
    return m;
}

namespace {

// The display list of a driver: every item it reaches, with what it uses.
class DisplayList {
  public:
    // The item `skip` is left out: an image driver passes the image it fills, so that the picture
    // does not contain itself. Callers run StyleAbove first, pass its style and matrix to Collect,
    // and read the other results after that.
    DisplayList(const Kit& kit, Key skip) : kit_(kit), skip_(skip) {}

    // Gathers the style and matrix of the segments above `segment`, from the root down; the
    // segment's own settings are left for the caller to apply.
    std::shared_ptr<const Style> StyleAbove(Key segment, Matrix& matrix) {
        std::vector<Key> chain;
        for (Key at = kit_.FindSegment(segment)->parent; at != kNoKey;
             at = kit_.FindSegment(at)->parent)
            chain.push_back(at);
        auto style = std::make_shared<Style>();
        matrix = IdentityMatrix();
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            const Kit::Segment& s = *kit_.FindSegment(*at);
            // A change above the driver may affect everything below it, so it has to count as a
            // change to the kept picture.
            base_revision_ = std::max(base_revision_, s.revision);
            Apply(*style, s);
            if (s.matrix) matrix = Compose(matrix, *s.matrix);
        }
        return style;
    }

    void Collect(Key key, std::shared_ptr<const Style> parent, const Matrix& above,
                 const std::string& suffix, int depth) {
        // A chain of includes that leads back to its own segment also comes to an end here.
        if (depth > kMaxDepth) return;
        const Kit::Segment& s = *kit_.FindSegment(key);
        std::shared_ptr<const Style> style = parent;
        // The style is copied only when the segment sets something; otherwise it goes on sharing
        // its parent's.
        if (!s.lists.empty() || !s.values.empty()) {
            auto own = std::make_shared<Style>(*parent);
            Apply(*own, s);
            style = own;
        }
        // Depth 0 is the driver, whose style decides on the window's frame and background.
        if (depth == 0) top_style_ = style;
        // Segments that move quickly do not add to the base revision, so moving them leaves the
        // kept picture valid.
        if (style->quick_moves)
            has_quick_ = true;
        else
            base_revision_ = std::max(base_revision_, s.revision);
        const Matrix m = s.matrix ? Compose(above, *s.matrix) : above;
        // An included item shows the way it was reached: one in "/lib/bolt" included by
        // "/driver/msw/top" gets "/lib/bolt</driver/msw/top".
        const std::string path = kit_.FullName(key) + suffix;
        for (const Key item_key : s.items) {
            if (item_key == skip_) continue;
            const Item* item = kit_.FindItem(item_key);
            Primitive p{item_key, item, style, m, path, 0, items_.size(), style->quick_moves};
            // Sums world z over the points; the mean taken below is the single depth by which the
            // whole item is sorted, so items that cut through each other are not split.
            double z = 0;
            const bool affine = Mapping::IsAffine(m);
            for (const Point3 q : item->points)
                z += affine ? m[2][0] * q.x + m[2][1] * q.y + m[2][2] * q.z + m[2][3]
                            : kit::Apply(m, q).z;
            p.depth = item->points.empty() ? 0 : z / item->points.size();
            // Sorting needs comparable depths; a depth past the reals lies in the middle.
            if (!std::isfinite(p.depth)) p.depth = 0;
            items_.push_back(std::move(p));
        }
        // A segment's items come first, then its includes, then its children. Among equal depths
        // this is the painting order, so children end up on top.
        for (const Key include : s.includes) {
            const Key target = kit_.IncludedSegment(include);
            if (target != kNoKey)
                Collect(target, style, m, "<" + kit_.FullName(key) + suffix, depth + 1);
        }
        for (const Key child : s.children)
            Collect(child, style, m, suffix, depth + 1);
    }

    // Back to front: quick moves in front of the rest, then a larger depth first, ties in the
    // order reached.
    std::vector<Primitive>& Sorted() {
        // The sort must be stable, or ties would lose the order in which they were reached. Quick
        // items form one block at the end, which is what lets DrawDisplay cut the list in two.
        std::stable_sort(items_.begin(), items_.end(), [](const Primitive& a, const Primitive& b) {
            if (a.quick != b.quick) return b.quick;
            return a.depth > b.depth;
        });
        return items_;
    }
    const Style& TopStyle() const { return *top_style_; }
    // Whether any segment reached moves quickly, and the newest revision of those that do not
    // (and of the segments above the driver): while it stays, so does their picture.
    bool HasQuickMoves() const { return has_quick_; }
    std::uint64_t BaseRevision() const { return base_revision_; }

  private:
    const Kit& kit_;
    Key skip_;
    std::vector<Primitive> items_;
    std::shared_ptr<const Style> top_style_ = std::make_shared<Style>();
    bool has_quick_ = false;
    std::uint64_t base_revision_ = 0;
};

std::vector<Point> DevicePoints(const Mapping& map, const Matrix& m,
                                std::span<const Point3> points) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const Point3 p : points)
        out.push_back(map.ToDevice(m, p));
    return out;
}

void DrawMarker(Canvas& canvas, const Style& style, Point at, const Mapping& map, double dpi,
                double thinnest) {
    // At size 1 a marker is 3 percent of the window's height: in 400 pixels that is 12, so half is
    // 6. Figure points are multiplied by this half.
    const double half = style.marker_size * 0.03 * map.window_height_px / 2;
    Pen pen;
    pen.color = style.colors.at("markers");
    pen.width = std::max(dpi / 96, thinnest);
    Brush brush;
    brush.color = pen.color;
    // A symbol may consist of several figures, each of which decides for itself whether it is
    // closed and filled.
    for (const MarkerFigure& f : MarkerFigures(style.marker_symbol)) {
        std::vector<Point> pts;
        // Figures are defined with y upwards, hence the minus.
        for (const Point q : f.points)
            pts.push_back({at.x + q.x * half, at.y - q.y * half});
        canvas.SetPen(pen);
        if (f.closed) {
            brush.style = f.filled ? BrushStyle::solid : BrushStyle::none;
            canvas.SetBrush(brush);
            canvas.Polygon(pts);
        } else {
            canvas.Polyline(pts);
        }
    }
}

// Draws `primitives` in their order onto the canvas in device pixels, no line thinner than
// `thinnest`.
void DrawPrimitives(Canvas& canvas, std::span<const Primitive> primitives, const Mapping& map,
                    double dpi, double thinnest) {
    // Has to agree with InsideEvenOdd, which Select uses; otherwise a click in a hole of a polygon
    // could hit a face that is not painted there.
    canvas.SetFillRule(FillRule::even_odd);
    for (const Primitive& p : primitives) {
        const Style& s = *p.style;
        const Item& item = *p.item;
        switch (item.kind) {
            case ItemKind::line:
            case ItemKind::polyline:
                if (!s.visible.at("lines")) break;
                canvas.SetPen(
                    MakePen(s.line_pattern, s.line_weight, s.colors.at("lines"), dpi, thinnest));
                canvas.Polyline(DevicePoints(map, p.to_world, item.points));
                break;
            case ItemKind::polygon:
            case ItemKind::circle:
            case ItemKind::ellipse: {
                // One Polygon call paints face and edge together, so a hidden part is switched off
                // through its brush or pen, and the item is skipped only when both are hidden.
                const bool faces = s.visible.at("faces"), edges = s.visible.at("edges");
                if (!faces && !edges) break;
                Pen pen =
                    MakePen(s.edge_pattern, s.edge_weight, s.colors.at("edges"), dpi, thinnest);
                pen.visible = edges;
                Brush brush = MakeBrush(s.face_pattern, s.colors.at("faces"),
                                        s.colors.at("face contrast"), dpi);
                if (!faces) brush.style = BrushStyle::none;
                canvas.SetPen(pen);
                canvas.SetBrush(brush);
                if (item.kind == ItemKind::polygon) {
                    canvas.Polygon(DevicePoints(map, p.to_world, item.points));
                } else {
                    canvas.Polygon(DevicePoints(map, p.to_world, RoundPoints(item)));
                }
                break;
            }
            case ItemKind::marker:
                if (s.visible.at("markers"))
                    DrawMarker(canvas, s, map.ToDevice(p.to_world, item.points[0]), map, dpi,
                               thinnest);
                break;
            case ItemKind::text:
                if (!s.visible.at("text")) break;
                // Made for each item, because the matrix may change the size and angle of the
                // text.
                canvas.SetTextStyle(MakeTextStyle(s, p.to_world, map, dpi));
                canvas.Text(map.ToDevice(p.to_world, item.points[0]), item.text);
                break;
            case ItemKind::image: {
                if (!s.visible.at("images") || !item.image) break;
                // The image is centred on its point and keeps its own size in pixels; the matrix
                // moves it but does not scale it.
                const Point c = map.ToDevice(p.to_world, item.points[0]);
                const double iw = item.image->Width(), ih = item.image->Height();
                canvas.DrawImage(*item.image, {c.x - iw / 2, c.y - ih / 2, iw, ih});
                break;
            }
        }
    }
}

// Compares everything that decides where a world point lands, and compares exactly, since any
// difference would put the kept picture out of place.
bool SameWindow(const DeviceGeometry& a, const DeviceGeometry& b) {
    return a.width_cm == b.width_cm && a.height_cm == b.height_cm && a.dpi == b.dpi &&
           a.left == b.left && a.right == b.right && a.bottom == b.bottom && a.top == b.top;
}

}  // namespace

bool Devices::DrawInto(Key driver, const DeviceGeometry& device, Canvas& canvas, Point origin) {
    // Without a frame there are no pixels to keep, so quick moves are painted in full each time.
    return DrawDisplay(driver, device, canvas, origin, nullptr);
}

bool Devices::DrawDisplay(Key driver, const DeviceGeometry& device, Canvas& canvas, Point origin,
                          FrameSurface* frame, bool pixels) {
    // Pixel devices draw no line below one pixel; on others a thin line keeps its true width.
    const double thinnest = pixels ? 1.0 : 0.0;
    if (!kit_.FindSegment(driver))
        return Fail("key " + std::to_string(driver) + " names no driver");
    const Mapping map = MappingOf(device, origin);
    const double dpi = device.dpi;
    DisplayList list(kit_, device.image);
    Matrix above;
    // StyleAbove fills `above` before Collect's body runs, and Collect takes it by reference, so
    // it sees the finished matrix whichever argument is evaluated first.
    list.Collect(driver, list.StyleAbove(driver, above), above, "", 0);
    const std::vector<Primitive>& sorted = list.Sorted();
    // The first quick item is also the end of the rest, thanks to the order made by Sorted. Both
    // spans refer to the list's own storage, so `list` must stay alive and unchanged until the
    // drawing is done.
    const auto first_quick =
        std::find_if(sorted.begin(), sorted.end(), [](const Primitive& p) { return p.quick; });
    const std::span<const Primitive> base(sorted.begin(), first_quick);
    const std::span<const Primitive> quick(first_quick, sorted.end());

    // The canvas may belong to whoever registered it, so the transform and clip set here are
    // undone by Restore at the end.
    canvas.Save();
    canvas.SetTransform({});
    const double w = device.WidthPixels(), h = device.HeightPixels();
    // The driver's part of the screen in canvas dots: left 0, right 1, bottom 0, top 1 on 200 x
    // 100 gives x = 100, y = 0 and a size of 100 x 50, the upper right quarter.
    const Rect window{origin.x + (device.left + 1) / 2 * w, origin.y + (1 - device.top) / 2 * h,
                      (device.right - device.left) / 2 * w, (device.top - device.bottom) / 2 * h};
    // Clipping slows every stroke down; a window that is the whole surface needs none.
    const bool whole = device.left == -1 && device.right == 1 && device.bottom == -1 &&
                       device.top == 1 && origin.x == 0 && origin.y == 0;
    if (!whole) canvas.ClipToRect(window);
    const Style& top = list.TopStyle();

    // A window whose display has quick moves keeps the picture of everything else; while none
    // of those segments changes, a frame starts from that picture, and only what moves is
    // drawn again. The picture lies under the quick moves and the window frame, as drawn.
    QuickMovePicture* kept = nullptr;
    if (frame && list.HasQuickMoves()) {
        // The first time this makes an empty entry, which fails the test below and leads to a full
        // painting.
        kept = &quick_pictures_[driver];
    } else if (frame) {
        // The display no longer has quick moves, so its picture would only take up memory.
        quick_pictures_.erase(driver);
    }
    // The picture is reused only if nothing but quick segments changed and the frame and window
    // are the same as when it was taken.
    if (kept && kept->picture && kept->revision == list.BaseRevision() &&
        kept->picture->Width() == frame->Width() && kept->picture->Height() == frame->Height() &&
        SameWindow(kept->device, device)) {
        // The picture covers the whole frame, not just the driver's part, and so goes to the
        // corner at 0, 0.
        canvas.DrawImage(*kept->picture, {0, 0, static_cast<double>(frame->Width()),
                                          static_cast<double>(frame->Height())});
        ++quick_move_reuses_;
    } else {
        if (!top.window_clear) {
            // The background is filled without an outline; a frame is drawn separately at the end
            // if one is wanted. With the "clear" pattern what lies underneath stays visible.
            Pen none;
            none.visible = false;
            canvas.SetPen(none);
            canvas.SetBrush(Brush{});
            canvas.Rectangle(window);
        }
        DrawPrimitives(canvas, base, map, dpi, thinnest);
        if (kept) {
            kept->revision = list.BaseRevision();
            kept->device = device;
            // Has to be taken before the quick items are drawn, or they would leave copies of
            // themselves behind. If no picture results, the next update paints in full again.
            kept->picture = Image::FromRgb(frame->RgbFrame(), frame->Width(), frame->Height());
        }
    }
    DrawPrimitives(canvas, quick, map, dpi, thinnest);
    if (top.window_frame) {
        Pen border;
        border.width = dpi / 96;
        canvas.SetPen(border);
        Brush none;
        none.style = BrushStyle::none;
        canvas.SetBrush(none);
        // A line is drawn centred on its path, so moving in by half its width keeps the whole
        // border inside the window, where the clip does not cut it.
        const double inset = border.width / 2;
        canvas.Rectangle({window.x + inset, window.y + inset, window.width - 2 * inset,
                          window.height - 2 * inset});
    }
    canvas.Restore();
    return true;
}

bool Devices::Update(Key driver, std::string_view how) {
    // An empty text and "redraw everything" are accepted and do the same.
    const std::string h = NormaliseName(how);
    if (!h.empty() && h != "redraw everything")
        return Fail("no update \"" + std::string(how) + "\"");
    // Only the driver segment itself is accepted, not a segment below it.
    if (DriverOf(driver) != driver)
        return Fail("\"" + kit_.FullName(driver) + "\" is no driver segment");
    // Cleared before the work starts, so an entry left by an earlier attempt does not outlast a
    // successful one.
    failures_.erase(driver);
    // Records the reason under this driver in addition to error_, which the next failure of any
    // driver would overwrite.
    const auto fail = [&](std::string why) {
        failures_[driver] = why;
        return Fail(std::move(why));
    };
    const auto device = Device(driver);
    if (!device) return fail(error_);
    const DeviceGeometry& d = *device;
    std::string error;
    // For drivers that write files the segment's name is the path: a driver named 'plot.png'
    // writes to plot.png.
    const std::string path = Unquote(kit_.FindSegment(driver)->name);
    const Target* target = d.kind == "msw" || d.kind == "hpgl" ? TargetOf(driver, error) : nullptr;
    if (d.kind == "image" || d.kind == "png" || (target && !target->canvas)) {
        // The size went from pixels to cm and back, so rounding recovers the whole number that
        // truncation might miss by one.
        int width = static_cast<int>(std::lround(d.WidthPixels()));
        int height = static_cast<int>(std::lround(d.HeightPixels()));
        // A window uses the size it was registered with, which its callback expects.
        if (target) width = target->width, height = target->height;
        auto frame = OpenFrame(width, height, error, d.dpi);
        if (!frame) return fail(error);
        // Only a window passes its frame on, so only windows keep a picture for quick moves; image
        // and PNG drivers paint in full.
        DrawDisplay(driver, d, frame->GetCanvas(), {}, target ? frame.get() : nullptr, true);
        if (d.kind == "png") {
            if (!frame->WritePng(path)) return fail(frame->Error());
        } else if (d.kind == "image") {
            const auto image = Image::FromRgb(frame->RgbFrame(), width, height);
            if (!image || !kit_.ReplaceImage(d.image, *image))
                return fail("the image driver cannot fill its image");
        } else {
            // The callback may unregister its own window.
            const FrameCallback on_frame = target->on_frame;
            on_frame(frame->RgbFrame(), width, height);
        }
        return true;
    }
    // A registered canvas is drawn on directly; there is no frame to open and no file to finish.
    if (target) return DrawInto(driver, d, *target->canvas);
    FileFormat format = d.kind == "pdf"   ? FileFormat::pdf
                        : d.kind == "svg" ? FileFormat::svg
                                          : FileFormat::postscript;
    // The ending is compared without regard to case, so ".EPS" counts as well; the length test
    // comes first so that end() - 4 stays within the path.
    if (format == FileFormat::postscript && path.size() >= 4 &&
        std::equal(path.end() - 4, path.end(), ".eps",
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
        format = FileFormat::eps;
    // Puts back the margins that Device took off, so the file has the full paper size.
    const PageSize page{d.width_cm + 2 * d.margin_cm, d.height_cm + 2 * d.margin_cm};
    auto surface = OpenFile(format, path, page, error, d.dpi);
    if (!surface) return fail(error);
    // The margin in dots, by which the drawing is shifted from the page's corner: 1.3 cm at 72 dpi
    // is about 36.85.
    const double margin = d.margin_cm / kCmPerInch * d.dpi;
    DrawInto(driver, d, surface->GetCanvas(), {margin, margin});
    // Finishing can fail even though all drawing calls went through, so its result decides.
    if (!surface->Finish()) return fail(surface->Error());
    return true;
}

// Updates the drivers one after another except `drawn`, which the caller names as one to leave
// out. A failure does not stop the others.
bool Devices::UpdateAll(Key drawn) {
    bool all = true;
    std::string first;
    const Key drivers = kit_.Find("/driver");
    if (drivers == kNoKey) return true;
    // Copied, as is the list of drivers below, because a frame callback may add or delete segments
    // while the loop runs.
    const std::vector<Key> kinds = kit_.FindSegment(drivers)->children;
    for (const Key kind : kinds) {
        // A frame callback may have changed the tree meanwhile.
        const Kit::Segment* kind_segment = kit_.FindSegment(kind);
        if (!kind_segment) continue;
        const std::vector<Key> segments = kind_segment->children;
        for (const Key driver : segments) {
            // A driver that has been deleted since the copy was made is passed over.
            if (!kit_.FindSegment(driver) || driver == drawn) continue;
            if (!Update(driver) && all) {
                all = false;
                first = error_;
            }
        }
    }
    // Later failures have overwritten error_, so the first one is put back to go with the result.
    if (!all) error_ = first;
    return all;
}

std::string Devices::DeviceFailure(Key driver) const {
    const auto found = failures_.find(driver);
    // An empty string means that no failure is on record for this driver.
    return found == failures_.end() ? "" : found->second;
}

std::optional<std::pair<double, double>> Devices::TextExtent(Key segment, std::string_view text) {
    const auto d = Device(segment);
    if (!d) return std::nullopt;
    if (!IsValidText(text)) {
        Fail("a text is not valid UTF-8");
        return std::nullopt;
    }
    DisplayList list(kit_, kNoKey);
    Matrix m;
    auto above = list.StyleAbove(segment, m);
    Style style = *above;
    const Kit::Segment& s = *kit_.FindSegment(segment);
    // StyleAbove leaves out the segment itself, so its own settings and matrix are added here,
    // just as Collect would do.
    Apply(style, s);
    if (s.matrix) m = Compose(m, *s.matrix);
    const Mapping map = MappingOf(*d, {});
    TextStyle ts = MakeTextStyle(style, m, map, d->dpi);
    // The extent is asked for along the text, so its rotation must play no part.
    ts.angle_degrees = 0;
    const TextExtents e = MeasureText(ts, text, d->dpi);
    // The lengths of the object's x and y axes in world units. Dividing by the mapping and then by
    // these turns dots into object units: 100 dots at map.sx = 50 and a scale of 2 are 100 / 50 /
    // 2 = 1.
    const double sx = std::hypot(m[0][0], m[1][0], m[2][0]);
    const double sy = std::hypot(m[0][1], m[1][1], m[2][1]);
    // An axis scaled to nothing would make the division below meaningless.
    if (sx == 0 || sy == 0) {
        Fail("the modelling matrix of \"" + kit_.FullName(segment) + "\" cannot be inverted");
        return std::nullopt;
    }
    return std::pair{e.width / map.sx / sx, e.height / map.sy / sy};
}

std::vector<std::string> Devices::FontSearch(Key segment, std::string_view how) {
    if (NormaliseName(how) != "specific") {
        Fail("no font search \"" + std::string(how) + "\"");
        return {};
    }
    if (DriverOf(segment) == kNoKey) {
        Fail("\"" + kit_.FullName(segment) + "\" lies under no driver");
        return {};
    }
    std::vector<std::string> names;
    // Builds names in the form that ApplyFaceName takes apart again. Each family gets the four
    // variants without a check that it has such faces of its own.
    for (const std::string& family : InstalledFamilies())
        for (const char* suffix : {"", "-BOLD", "-ITALIC", "-BOLD-ITALIC"})
            names.push_back(family + suffix);
    return names;
}

// An empty result may mean a failure or simply that nothing lies near the point.
std::vector<Selection> Devices::Select(Key driver, double x, double y) {
    if (DriverOf(driver) != driver) {
        Fail("\"" + kit_.FullName(driver) + "\" is no driver segment");
        return {};
    }
    const auto device = Device(driver);
    if (!device) return {};
    const DeviceGeometry& d = *device;
    const Mapping map = MappingOf(d, {});
    // x and y are outer window coordinates from -1 to 1, and (-1, 1) is the upper left pixel
    // corner. The map has no origin offset either, so click and items share one set of
    // coordinates.
    const Point click{(x + 1) / 2 * d.WidthPixels(), (1 - y) / 2 * d.HeightPixels()};
    const OptionList options = kit_.NetList(driver, Attribute::driver_options);
    double proximity = kDefaultProximityCm;
    if (const Option* o = FindOption(options, "selection proximity"); o && o->has_value)
        proximity = ParseReal(o->value).value_or(kDefaultProximityCm);
    int limit = kDefaultRelatedLimit;
    const OptionList heuristics = kit_.NetList(driver, Attribute::heuristics);
    // Clamped before the cast, since a huge number would not fit an int.
    if (const Option* o = FindOption(heuristics, "related selection limit"); o && o->has_value)
        limit = static_cast<int>(std::clamp(ParseReal(o->value).value_or(3), 0.0, 1e6));
    const double px_per_cm = d.dpi / kCmPerInch;

    // Gathers and sorts exactly as drawing does, so an item's place in the list tells what was
    // painted over what.
    DisplayList list(kit_, d.image);
    Matrix above;
    list.Collect(driver, list.StyleAbove(driver, above), above, "", 0);
    struct Hit {
        Selection selection;
        double depth;
        std::size_t drawn;
    };
    std::vector<Hit> hits;
    const std::vector<Primitive>& drawn = list.Sorted();
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Primitive& p = drawn[i];
        const Style& s = *p.style;
        const Item& item = *p.item;
        // "on" asks for the kind to be visible too, "on!" does not, and both "off" forms fail the
        // prefix test. The lookups are unchecked and rely on Style's constructor having entered
        // the kind.
        const auto selectable = [&](std::string_view kind) {
            const std::string& v = s.selectable.find(kind)->second;
            if (v.rfind("on", 0) != 0) return false;
            return v == "on!" || s.visible.find(kind)->second;
        };
        double distance = std::numeric_limits<double>::infinity();
        switch (item.kind) {
            case ItemKind::line:
            case ItemKind::polyline:
                if (selectable("lines"))
                    distance =
                        DistanceToFigure(click, DevicePoints(map, p.to_world, item.points), false);
                break;
            case ItemKind::polygon:
            case ItemKind::circle:
            case ItemKind::ellipse: {
                const auto pts =
                    DevicePoints(map, p.to_world,
                                 item.kind == ItemKind::polygon ? item.points : RoundPoints(item));
                if (pts.empty()) break;
                // A click inside a selectable face is a direct hit, whatever its distance from the
                // outline.
                if (selectable("faces") && InsideEvenOdd(click, pts)) {
                    distance = 0;
                } else if (selectable("edges") || selectable("faces")) {
                    // A face counts near its outline even when edges are not selectable, so a very
                    // thin one can still be picked.
                    distance = DistanceToFigure(click, pts, true);
                }
                break;
            }
            case ItemKind::marker:
                // Measured to the marker's point, not to the symbol drawn around it.
                if (selectable("markers"))
                    distance =
                        DistanceToFigure(click, {map.ToDevice(p.to_world, item.points[0])}, false);
                break;
            case ItemKind::text:
                if (selectable("text")) {
                    const TextStyle ts = MakeTextStyle(s, p.to_world, map, d.dpi);
                    const Point at = map.ToDevice(p.to_world, item.points[0]);
                    // Measuring is dear: no glyph reaches beyond three ems of the anchor a
                    // character, so a text that far from the click is passed over.
                    const double em = ts.size_points * d.dpi / 72;
                    // A text of 5 characters in 10 points at 96 dpi has an em of 13.33 pixels and
                    // a reach of 3 * 13.33 * 6 = 240.
                    const double reach = 3 * em * (CodePoints(item.text) + 1);
                    if (std::hypot(click.x - at.x, click.y - at.y) > reach + proximity * px_per_cm)
                        break;
                    const auto box = TextBox(ts, at, item.text, d.dpi);
                    distance = InsideEvenOdd(click, box) ? 0 : DistanceToFigure(click, box, true);
                }
                break;
            case ItemKind::image:
                if (selectable("images") && item.image) {
                    // The same box in which DrawPrimitives paints the image.
                    const Point c = map.ToDevice(p.to_world, item.points[0]);
                    const double hw = item.image->Width() / 2.0, hh = item.image->Height() / 2.0;
                    const std::vector<Point> box = {{c.x - hw, c.y - hh},
                                                    {c.x + hw, c.y - hh},
                                                    {c.x + hw, c.y + hh},
                                                    {c.x - hw, c.y + hh}};
                    distance = InsideEvenOdd(click, box) ? 0 : DistanceToFigure(click, box, true);
                }
                break;
        }
        // The proximity is given in cm, so it means the same distance at any resolution; kinds
        // that cannot be selected still have an infinite distance.
        const double cm = distance / px_per_cm;
        if (cm <= proximity)
            hits.push_back({{p.key, std::string(ItemKindName(item.kind)), p.path, cm}, p.depth, i});
    }
    // Nearest first; then the one in front, then the one drawn later (on top).
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.selection.distance_cm != b.selection.distance_cm)
            return a.selection.distance_cm < b.selection.distance_cm;
        if (a.depth != b.depth) return a.depth < b.depth;
        return a.drawn > b.drawn;
    });
    std::vector<Selection> out;
    for (const Hit& hit : hits) {
        // Tested before adding, so a limit of 3 lets four through: the nearest and three related
        // ones. A limit of 0 still gives the nearest.
        if (static_cast<int>(out.size()) > limit) break;
        out.push_back(hit.selection);
    }
    return out;
}

// Makes a driver that shows everything now under the root, but writes no file itself; that happens
// when the returned driver is updated.
Key Devices::OpenFileDriver(const std::string& path, PageSize size) {
    const auto dot = path.rfind('.');
    std::string ending = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The ending chooses the driver, and both PostScript endings share one; Update tells them
    // apart again by the path.
    const std::string kind = ending == "ps" || ending == "eps" ? "postscript" : ending;
    if (kind != "png" && kind != "pdf" && kind != "svg" && kind != "postscript") {
        Fail("\"" + path + "\" is no .png, .pdf, .svg, .ps or .eps file");
        return kNoKey;
    }
    // The path is placed between single quotes in the segment name below, where a quote of its own
    // could end the name early.
    if (path.find_first_of("'\"") != std::string::npos) {
        Fail("a file path holds a quote");
        return kNoKey;
    }
    if (!(size.width_cm > 0 && size.height_cm > 0 && std::isfinite(size.width_cm) &&
          std::isfinite(size.height_cm))) {
        Fail("a page size is not positive");
        return kNoKey;
    }
    // Both margins are added so that Device, which takes them off, arrives at the size asked for:
    // 10 cm becomes 12.6 cm and then 10 again.
    const double margin = kind == "postscript" ? 2 * kPostScriptMarginCm : 0;
    // The "driver" segment is left out because the new driver lies below it, and including it
    // would make the display contain itself.
    std::vector<Key> shown;
    for (const Key child : kit_.FindSegment(kit_.Root())->children)
        if (const std::string& name = kit_.FindSegment(child)->name;
            name != "driver" && name != "include library")
            shown.push_back(child);
    const Key driver = kit_.Open("?driver/" + kind + "/'" + path + "'");
    if (driver == kNoKey) {
        Fail(kit_.Error());
        return kNoKey;
    }
    const bool set =
        kit_.Set(Attribute::driver_options, "physical size = (" + Real(size.width_cm + margin) +
                                                "," + Real(size.height_cm + margin) + ")");
    // Included rather than copied, so a later update of the driver shows the segments as they are
    // by then.
    for (const Key segment : shown)
        kit_.Include(segment);
    // Closed even when the size could not be set, so the failure below does not leave the driver
    // segment open.
    kit_.Close();
    if (!set) {
        Fail(kit_.Error());
        return kNoKey;
    }
    return driver;
}

}  // namespace quorin::gfx::kit
