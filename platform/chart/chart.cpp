// The chart control's data, checks, layout and drawing; the frame, clipboard and print
// outputs are thin wrappers around one drawing routine, so every output shows the same chart.
#include "platform/chart/chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "platform/gfx/metafile_recorder.h"
#include "platform/gfx/surface.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/list_controls.h"

namespace quorin::chart {

namespace {

// Turns tab-separated text and a set of checked properties into a chart. Each setter stores a
// valid value, or keeps the old one, puts the reason in error_ and returns false; SetData and
// Reset clear error_. Drawing goes through DrawOn, which reads the numbers by Value, works out
// spans, axis and plot box in that order, and then paints. SetDrawMode starts an output at once: a
// frame for the picture, a frame plus a metafile for the clipboard, a metafile on disk or a
// printed page. Counts should be declared before SetData, which drops what lies beyond them.
constexpr std::array<gfx::Color, kPaletteSize> kPalette{{
    {0, 0, 0},
    {0, 0, 128},
    {0, 128, 0},
    {0, 128, 128},
    {128, 0, 0},
    {128, 0, 128},
    {128, 128, 0},
    {192, 192, 192},
    {128, 128, 128},
    {0, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 0, 0},
    {255, 0, 255},
    {255, 255, 0},
    {255, 255, 255},
}};

// Set colours in turn: strong colours that stand apart on white first, never white.
constexpr std::array<int, 14> kSetColours{9, 12, 2, 13, 6, 3, 4, 1, 10, 5, 8, 11, 14, 0};

// A twip is 1/1440 inch, so 15 of them make one pixel at 96 pixels per inch.
constexpr int kTwipsPerPixel = 15;
constexpr const char* kFace = "Arial";

// Returns a view into the same characters, so the text behind it must outlive the result. Only
// blanks and tabs are cut, not line ends.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A field is a number only when the whole of it (blanks aside) is one finite number.
std::optional<double> ReadNumber(std::string_view field) {
    field = Trim(field);
    // from_chars accepts a minus sign but no plus sign.
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // "12abc" stops before its end and is refused, as is "1,5", because from_chars knows only the
    // decimal point. It does read "inf" and "nan", which the finiteness test turns away.
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The views point into text. A closing line end adds no line but an empty line between others is
// kept, so "1\n\n2\n" gives "1", "" and "2" and the later sets keep their numbers.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Takes line ends of both kinds, "\n" and "\r\n".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The result has at least one field: an empty line gives one empty field, and "1\t\t3" gives three
// with the middle one empty. SetData relies on this to keep each value at its point.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

// A round step (1, 2 or 5 times a power of ten) that cuts `range` into about five parts.
double NiceStep(double range) {
    const double raw = range / 5;
    // The range must be above zero or the logarithm has no finite value; DrawOn widens a flat
    // range before it calls this.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    // A range of 12 gives raw 2.4, magnitude 1 and f 2.4, so the step is 5. A range of 37 gives f
    // 7.4 and the step 10.
    const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
    return nice * magnitude;
}

std::string TickLabel(double value, double step) {
    int decimals = 0;
    // Just enough decimals for the step: 0.05 has -log10 = 1.30 and gets two. Taking 1e-9 off
    // keeps 0.1 at one decimal when the logarithm comes out a hair above 1.
    if (step < 1) decimals = std::min(12, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    // Ticks are computed as axis_min + k * step, so the one at zero may be a tiny remainder.
    if (std::fabs(value) < step * 1e-9) value = 0;  // no "-0"
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

gfx::TextStyle TextStyleOf(double points, bool bold, gfx::TextAnchor anchor) {
    gfx::TextStyle style;
    style.face = kFace;
    style.size_points = points;
    style.bold = bold;
    style.anchor = anchor;
    return style;
}

// Markers 0 to 3 are shapes, filled and outlined; 4 and 5 (a plus, a cross) are strokes.
bool FilledMarker(int shape) {
    return shape % 6 < 4;
}

// A marker of kind `shape` centred at `at`, `r` from centre to edge, added to `path`.
void AddMarker(gfx::Path& path, int shape, gfx::Point at, double r) {
    // Shapes repeat after six, so set 6 looks like set 0.
    switch (shape % 6) {
        case 0:
            path.AddRectangle({at.x - r, at.y - r, 2 * r, 2 * r});
            break;
        case 1:
            path.AddEllipse({at.x - r, at.y - r, 2 * r, 2 * r});
            break;
        case 2: {
            // y grows downwards, so the corner at y - r makes the triangle point up.
            const std::array<gfx::Point, 3> p{
                {{at.x, at.y - r}, {at.x + r, at.y + r}, {at.x - r, at.y + r}}};
            path.AddPolygon(p);
            break;
        }
        case 3: {
            const std::array<gfx::Point, 4> p{
                {{at.x, at.y - r}, {at.x + r, at.y}, {at.x, at.y + r}, {at.x - r, at.y}}};
            path.AddPolygon(p);
            break;
        }
        case 4:
            // The second MoveTo starts a new subpath; without it the two strokes would be joined
            // by a slanting line.
            path.MoveTo({at.x - r, at.y});
            path.LineTo({at.x + r, at.y});
            path.MoveTo({at.x, at.y - r});
            path.LineTo({at.x, at.y + r});
            break;
        default:
            path.MoveTo({at.x - r, at.y - r});
            path.LineTo({at.x + r, at.y + r});
            path.MoveTo({at.x - r, at.y + r});
            path.LineTo({at.x + r, at.y - r});
            break;
    }
}

// Draws a single marker with the pen and brush already set, as the legend needs it. The data goes
// through draw_markers in DrawOn, which collects many markers in one path.
void Marker(gfx::Canvas& canvas, int shape, gfx::Point at, double r) {
    gfx::Path path;
    AddMarker(path, shape, at, r);
    canvas.DrawPath(path, FilledMarker(shape) ? gfx::PathPaint::fill : gfx::PathPaint::stroke);
}

// Dashes of set `set` in a monochrome drawing: the first continuous, then dashed and dotted.
std::vector<double> MonochromeDashes(int set, double unit) {
    // Lengths of dash and gap in screen pixels, with zeros as filler. The filler is left out, so
    // set 0 gets an empty list, which is a continuous line. At a unit of 2, set 3 gets 12, 6, 3,
    // 6.
    static constexpr std::array<std::array<double, 4>, 6> kDashes{{
        {0, 0, 0, 0},
        {6, 3, 0, 0},
        {1.5, 2.5, 0, 0},
        {6, 3, 1.5, 3},
        {10, 4, 0, 0},
        {
            10,
            3,
            1.5,
            3,
        },
    }};
    std::vector<double> dashes;
    for (double d : kDashes[static_cast<std::size_t>(set) % kDashes.size()])
        if (d > 0) dashes.push_back(d * unit);
    return dashes;
}

// Taken by set number modulo six, so monochrome bars and areas are told apart by pattern instead
// of colour.
constexpr std::array<gfx::Hatch, 6> kMonochromeHatches{
    gfx::Hatch::forward_diagonal, gfx::Hatch::backward_diagonal, gfx::Hatch::cross,
    gfx::Hatch::horizontal,       gfx::Hatch::vertical,          gfx::Hatch::diagonal_cross};

}  // namespace

// The styles of a kind run from 0 to this count minus one. A value outside the enumeration gives
// 0, so ValidStyle then refuses every style.
int StyleCount(ChartKind kind) {
    switch (kind) {
        case ChartKind::line:
            return 8;
        case ChartKind::bar:
            return 6;
        case ChartKind::bar3d:
            return 2;
        case ChartKind::area:
            return 3;
        case ChartKind::high_low_close:
            return 4;
    }
    return 0;
}

bool ValidStyle(ChartKind kind, int style) {
    return style >= 0 && style < StyleCount(kind);
}

// The reverse of GraphTypeOf; a new kind has to be added to both. Numbers that name no kind give
// an empty result, which SetGraphType reports.
std::optional<ChartKind> KindOfGraphType(int type) {
    switch (type) {
        case kGraphTypeBar:
            return ChartKind::bar;
        case kGraphTypeBar3D:
            return ChartKind::bar3d;
        case kGraphTypeLine:
            return ChartKind::line;
        case kGraphTypeArea:
            return ChartKind::area;
        case kGraphTypeHighLowClose:
            return ChartKind::high_low_close;
        default:
            return std::nullopt;
    }
}

int GraphTypeOf(ChartKind kind) {
    switch (kind) {
        case ChartKind::bar:
            return kGraphTypeBar;
        case ChartKind::bar3d:
            return kGraphTypeBar3D;
        case ChartKind::area:
            return kGraphTypeArea;
        case ChartKind::high_low_close:
            return kGraphTypeHighLowClose;
        case ChartKind::line:
            // Line leaves the switch for the shared return below, which also serves a value
            // outside the enumeration.
            break;
    }
    return kGraphTypeLine;
}

// An index outside the palette is moved to the nearest end rather than read past the array.
gfx::Color PaletteColour(int index) {
    return kPalette[static_cast<std::size_t>(std::clamp(index, 0, kPaletteSize - 1))];
}

// Fourteen colours in turn, so set 14 has the colour of set 0 again. The set number must not be
// negative.
int SetColourIndex(int set) {
    return kSetColours[static_cast<std::size_t>(set) % kSetColours.size()];
}

// Always false, so that a check can store its reason and leave in one return statement.
bool Chart::Refuse(std::string why) {
    error_ = std::move(why);
    return false;
}

// Empties the data, texts, point colours and declared counts. Kind, style, axis, grid, palette and
// print settings stay, so new data is drawn in the same manner.
void Chart::Reset() {
    declared_sets_ = 0;
    declared_points_ = 0;
    values_.clear();
    legends_.clear();
    title_.clear();
    bottom_title_.clear();
    left_title_.clear();
    label_texts_.clear();
    legends_hidden_ = false;
    point_colours_.clear();
    error_.clear();
}

bool Chart::SetDataReset(int what) {
    if (what == kResetAll) {
        Reset();
        return true;
    }
    if (what != kResetLegends)
        return Refuse("DataReset: " + std::to_string(what) + " is not a data reset of the chart");
    legends_.clear();
    // Clearing the texts alone would still leave a legend of bare colour samples, so it is also
    // hidden until SetLegend gives a new text.
    legends_hidden_ = true;
    return true;
}

bool Chart::SetGraphType(int type) {
    const auto kind = KindOfGraphType(type);
    if (!kind) return Refuse("GraphType: " + std::to_string(type) + " is not a chart type");
    kind_ = *kind;
    // Keeps the rule that style_ fits kind_: line style 7 has no match among the six bar styles,
    // so a change to bars falls back to style 0.
    if (!ValidStyle(kind_, style_)) style_ = 0;
    return true;
}

bool Chart::SetGraphStyle(int style) {
    // The style is checked against the current kind, so the kind has to be set first: style 7
    // passes for a line chart but not for bars.
    if (!ValidStyle(kind_, style))
        return Refuse("GraphStyle: style " + std::to_string(style) +
                      " is not one of this chart type's styles");
    style_ = style;
    return true;
}

bool Chart::SetLabelText(int point, std::string text) {
    if (point < 0 || point >= kMaxPoints)
        return Refuse("LabelText: point " + std::to_string(point) + " does not exist");
    // Grows only as far as needed. Points skipped on the way get empty texts, for which DrawOn
    // shows the point number instead.
    if (label_texts_.size() <= static_cast<std::size_t>(point)) label_texts_.resize(point + 1);
    label_texts_[point] = std::move(text);
    return true;
}

namespace {

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// NotBetween("GridStyle", 5, 0, 3) gives "GridStyle: 5 is not between 0 and 3".
std::string NotBetween(const char* name, int value, int low, int high) {
    return std::string(name) + ": " + std::to_string(value) + " is not between " +
           std::to_string(low) + " and " + std::to_string(high);
}

}  // namespace

// The value is a pair of bits, one for the horizontal and one for the vertical grid lines, which
// DrawOn tests separately.
bool Chart::SetGridStyle(int style) {
    if (!InRange(style, 0, 3)) return Refuse(NotBetween("GridStyle", style, 0, 3));
    grid_style_ = style;
    return true;
}

// Changes only the colours of the sets, and only in a colour drawing; the background and the ink
// are not affected.
bool Chart::SetPalette(int palette) {
    if (!InRange(palette, 0, 2)) return Refuse(NotBetween("Palette", palette, 0, 2));
    palette_ = palette;
    return true;
}

// An index into the palette. Monochrome drawings ignore it and stay white.
bool Chart::SetBackground(int colour) {
    if (!InRange(colour, 0, kPaletteSize - 1))
        return Refuse(NotBetween("Background", colour, 0, kPaletteSize - 1));
    background_ = colour;
    return true;
}

bool Chart::SetYAxis(int style, double min, double max) {
    if (!InRange(style, 0, kYAxisGiven)) return Refuse(NotBetween("YAxisStyle", style, 0, 2));
    // The minimum must lie strictly below the maximum because DrawOn divides by their difference.
    // NaN and infinite limits are refused as well.
    if (style == kYAxisGiven && !(std::isfinite(min) && std::isfinite(max) && min < max))
        return Refuse("YAxisMin: the minimum must be a number below the maximum");
    y_axis_style_ = style;
    // Limits passed with another style are neither checked nor stored, so the last given pair
    // survives a switch to an automatic axis and back.
    if (style == kYAxisGiven) {
        y_axis_min_ = min;
        y_axis_max_ = max;
    }
    return true;
}

// Counts the parts of a given axis, not its marks: 0 to 50 with 5 ticks has a step of 10 and six
// marks. Zero is refused because DrawOn divides by it. An automatic axis ignores the number.
bool Chart::SetYAxisTicks(int ticks) {
    if (!InRange(ticks, 1, 100)) return Refuse(NotBetween("YAxisTicks", ticks, 1, 100));
    y_axis_ticks_ = ticks;
    return true;
}

bool Chart::SetLabels(int labels) {
    if (!InRange(labels, 0, 3)) return Refuse(NotBetween("Labels", labels, 0, 3));
    labels_ = labels;
    return true;
}

// Only the right position is told apart in DrawOn, and only for upright charts; the other values
// draw the axis on the left.
bool Chart::SetYAxisPos(int pos) {
    if (!InRange(pos, 0, 2)) return Refuse(NotBetween("YAxisPos", pos, 0, 2));
    y_axis_pos_ = pos;
    return true;
}

// Two bits, bold and italic, which DrawOn applies to every text; the title is bold without them.
bool Chart::SetFontStyle(int style) {
    if (!InRange(style, 0, 3)) return Refuse(NotBetween("FontStyle", style, 0, 3));
    font_style_ = style;
    return true;
}

// 1 draws in colour, 0 in black with dashes and hatches. On paper colour also needs its bit in the
// print style.
bool Chart::SetDrawStyle(int style) {
    if (!InRange(style, 0, 1)) return Refuse(NotBetween("DrawStyle", style, 0, 1));
    draw_style_ = style;
    return true;
}

// Sets without a text give an empty string, so callers can ask for any number, even a negative
// one.
std::string Chart::Legend(int set) const {
    return set >= 0 && set < static_cast<int>(legends_.size()) ? legends_[set] : std::string();
}

std::string Chart::LabelText(int point) const {
    return point >= 0 && point < static_cast<int>(label_texts_.size()) ? label_texts_[point]
                                                                       : std::string();
}

bool Chart::SetSetCount(int sets) {
    if (sets < 0 || sets > kMaxSets)
        return Refuse("NumSets: " + std::to_string(sets) + " is not between 0 and " +
                      std::to_string(kMaxSets));
    // 0 means not declared, and the data decides. The count takes effect in Sets at once, but
    // values already stored are neither cut nor filled up; SetData applies it when it next reads
    // text.
    declared_sets_ = sets;
    return true;
}

bool Chart::SetPointCount(int points) {
    if (points < 0 || points > kMaxPoints)
        return Refuse("NumPoints: " + std::to_string(points) + " is not between 0 and " +
                      std::to_string(kMaxPoints));
    // Works like the declared set count: 0 leaves it to the longest set, and a number above the
    // data leaves empty points at the right.
    declared_points_ = points;
    return true;
}

// A declared count wins even when it differs from the stored rows, so an index below it may have
// no row. Value covers that case.
int Chart::Sets() const {
    return declared_sets_ > 0 ? declared_sets_ : static_cast<int>(values_.size());
}

int Chart::Points() const {
    if (declared_points_ > 0) return declared_points_;
    std::size_t longest = 0;
    // Rows may differ in length; the longest sets the number of points and the others count as
    // missing at the end.
    for (const auto& set : values_)
        longest = std::max(longest, set.size());
    return static_cast<int>(longest);
}

int Chart::SetCount() const {
    return Sets();
}
int Chart::PointCount() const {
    return Points();
}

// Replaces all values and returns true even when fields were dropped; the loss is told only
// through error_. Each line is a set and each field a point.
bool Chart::SetData(std::string_view text) {
    std::vector<std::string_view> lines = SplitLines(text);
    std::size_t dropped = 0;
    const std::size_t set_limit =
        declared_sets_ > 0 ? static_cast<std::size_t>(declared_sets_) : kMaxSets;
    if (lines.size() > set_limit) {
        // SplitFields gives one field even for an empty line, so empty lines are passed over here
        // to keep them out of the count.
        for (std::size_t i = set_limit; i < lines.size(); ++i)
            dropped += lines[i].empty() ? 0 : SplitFields(lines[i]).size();
        lines.resize(set_limit);
    }
    std::vector<std::vector<std::optional<double>>> values;
    for (std::string_view line : lines) {
        std::vector<std::string_view> fields = SplitFields(line);
        // Without a declared count, a TAB closing the line adds no point.
        if (declared_points_ == 0 && fields.size() > 1 && fields.back().empty()) fields.pop_back();
        const std::size_t limit =
            declared_points_ > 0 ? static_cast<std::size_t>(declared_points_) : kMaxPoints;
        if (fields.size() > limit) {
            dropped += fields.size() - limit;
            fields.resize(limit);
        }
        auto& set = values.emplace_back();
        set.reserve(fields.size());
        // A field that is no number is stored as an empty value rather than skipped, so the points
        // after it keep their places.
        for (std::string_view field : fields)
            set.push_back(ReadNumber(field));
    }
    values_ = std::move(values);
    error_.clear();
    // With two points declared, the line "1\t2\t3" loses one field and the text reads "1 field
    // lies beyond the declared sets and points and was dropped".
    if (dropped > 0)
        error_ = "ChartData: " + std::to_string(dropped) +
                 (dropped == 1 ? " field lies" : " fields lie") +
                 " beyond the declared sets and points and " + (dropped == 1 ? "was" : "were") +
                 " dropped";
    return true;
}

bool Chart::SetLegend(int set, std::string text) {
    if (set < 0 || set >= kMaxSets)
        return Refuse("Legend: set " + std::to_string(set) + " does not exist");
    // The set may lie beyond the present data, so legends can be given before the values.
    if (legends_.size() <= static_cast<std::size_t>(set)) legends_.resize(set + 1);
    legends_[set] = std::move(text);
    // Any legend text, even an empty one, brings back a legend that a reset had hidden.
    legends_hidden_ = false;
    return true;
}

bool Chart::SetKind(ChartKind kind, int style) {
    if (!ValidStyle(kind, style))
        return Refuse("ChartStyle: style " + std::to_string(style) +
                      " is not one of this chart type's styles");
    // Kind and style are checked as a pair before either is stored, so a refused call leaves the
    // old chart intact. SetGraphType changes the kind alone and may have to drop the style.
    kind_ = kind;
    style_ = style;
    return true;
}

bool Chart::SetPointColour(int set, int point, int colour) {
    if (colour < 0 || colour >= kPaletteSize)
        return Refuse("Color: " + std::to_string(colour) + " is not a palette colour (0 to 15)");
    if (set < 0 || set >= kMaxSets || point < -1 || point >= kMaxPoints)
        return Refuse("Color: the point does not exist");
    // Keeps at most one entry for each set and point. Point -1 stands for the whole set, so it
    // also removes the colours given earlier to single points of that set; a point coloured
    // afterwards stands out again.
    std::erase_if(point_colours_, [&](const auto& c) {
        return std::get<0>(c) == set && (point == -1 || std::get<1>(c) == point);
    });
    point_colours_.emplace_back(set, point, colour);
    return true;
}

std::optional<int> Chart::PointColour(int set, int point) const {
    std::optional<int> found;
    // A colour for the exact point wins over the one for the whole set, whichever comes first in
    // the list. Asked for point -1, this finds only the colour of the whole set.
    for (const auto& [s, p, c] : point_colours_)
        if (s == set && (p == point || (p == -1 && !found))) found = c;
    return found;
}

// Two bits that DrawOn tests only when it prints, one for colour and one for the border.
bool Chart::SetPrintStyle(int style) {
    if (style < 0 || style > 3)
        return Refuse("PrintStyle: " + std::to_string(style) + " is not between 0 and 3");
    print_style_ = style;
    return true;
}

std::pair<int, int> Chart::PictureSize() const {
    // Without a picture the clipboard and file outputs still need a size, so they get 640 by 480.
    if (!picture_) return {640, 480};
    // A picture 9600 twips wide gives 9600 / 15 = 640 pixels. A size under one pixel is raised to
    // 1, so a frame is never asked for with no area.
    return {std::max(1, picture_->width / kTwipsPerPixel),
            std::max(1, picture_->height / kTwipsPerPixel)};
}

bool Chart::SetDrawMode(int mode) {
    // The mode is not stored: each call carries out its action once, at the size the picture has
    // now.
    const auto [width, height] = PictureSize();
    switch (mode) {
        case kDrawModeRedraw:
            return Draw();
        case kDrawModeCopy:
            return CopyTo(ui::TheClipboard(), width, height);
        case kDrawModePrint:
            return Print(print_destination_, title_.empty() ? "Chart" : title_);
        case kDrawModeImageFile:
            if (image_file_.empty()) return Refuse("ImageFile: no file to write the chart to");
            return WriteWmf(image_file_, width, height);
        default:
            return Refuse("DrawMode: " + std::to_string(mode) + " is not a draw mode of the chart");
    }
}

bool Chart::WriteWmf(const std::string& path, int width, int height) {
    // Metafile sizes are in centimetres, while the box below is in screen pixels; this factor
    // makes both describe the same area.
    const double cm_per_pixel = 2.54 / gfx::kScreenDpi;
    std::string error;
    auto metafile = gfx::OpenMetafile(gfx::MetafileFormat::placeable_wmf, path,
                                      {width * cm_per_pixel, height * cm_per_pixel}, error);
    if (!metafile) return Refuse(error);
    const gfx::Rect box{0, 0, static_cast<double>(width), static_cast<double>(height)};
    // DrawOn has already put its reason in error_, so it is passed on as it is.
    if (!DrawOn(metafile->GetCanvas(), box, false)) return false;
    if (!metafile->Finish()) return Refuse(metafile->Error());
    return true;
}

std::optional<double> Chart::Value(int set, int point) const {
    // Empty for a place outside the counts, for one the data does not reach and for a field that
    // was no number. Callers can therefore walk the full grid of sets and points without checks of
    // their own.
    if (set < 0 || point < 0 || set >= Sets() || point >= Points()) return std::nullopt;
    if (static_cast<std::size_t>(set) >= values_.size()) return std::nullopt;
    const auto& row = values_[set];
    if (static_cast<std::size_t>(point) >= row.size()) return std::nullopt;
    return row[point];
}

bool Chart::DrawOn(gfx::Canvas& canvas, const gfx::Rect& box, bool print) {
    // Canvas units for one screen pixel: 1 on the screen, 2 on a canvas of twice that resolution.
    // All fixed lengths below are multiplied by it, so the proportions hold on paper too.
    const double unit = canvas.Resolution() / gfx::kScreenDpi;
    const double pad = 8 * unit;
    const int sets = Sets();
    const int points = Points();
    const bool colour = draw_style_ == 1 && (!print || (print_style_ & kPrintColour) != 0);
    const double line_width = (thick_lines_ ? 2 : 1) * unit;
    // Bar styles come in pairs, the odd one lying on its side: 0 and 1 side by side, 2 and 3
    // stacked, 4 and 5 stacked as percentages. Areas are stacked in style 0, start at zero in
    // style 1 and show percentages in style 2.
    const bool horizontal =
        (kind_ == ChartKind::bar && style_ % 2 == 1) || (kind_ == ChartKind::bar3d && style_ == 1);
    const bool stacked =
        (kind_ == ChartKind::bar && style_ >= 2) || (kind_ == ChartKind::area && style_ != 1);
    const bool percent =
        (kind_ == ChartKind::bar && style_ >= 4) || (kind_ == ChartKind::area && style_ == 2);
    const bool show_values = labels_ == kLabelsBoth || labels_ == kLabelsY;
    const bool show_categories = labels_ == kLabelsBoth || labels_ == kLabelsX;
    // Monochrome drawings always stand on white, whatever background is set.
    const gfx::Color back = colour ? PaletteColour(background_) : gfx::Color{255, 255, 255};
    // Text and frame in white on a dark background, in black otherwise.
    const bool dark = back.red * 0.3 + back.green * 0.59 + back.blue * 0.11 < 100;
    // Pure blue weighs 255 * 0.11 = 28 and gets white ink; pure green weighs 150 and gets black.
    const gfx::Color ink = dark ? gfx::Color{255, 255, 255} : gfx::Color{0, 0, 0};
    const auto text_style = [&](double points_size, bool bold, gfx::TextAnchor anchor) {
        gfx::TextStyle style =
            TextStyleOf(points_size, bold || (font_style_ & kFontBold) != 0, anchor);
        style.italic = (font_style_ & kFontItalic) != 0;
        style.color = ink;
        return style;
    };

    // Every return below has to undo this, or the clip and pens of this chart would stay on the
    // caller's canvas.
    canvas.Save();
    canvas.ClipToRect(box);
    gfx::Pen no_pen;
    // The background is filled without an outline, so that no stray edge shows around the chart.
    no_pen.visible = false;
    canvas.SetPen(no_pen);
    gfx::Brush back_brush;
    back_brush.color = back;
    canvas.SetBrush(back_brush);
    canvas.Rectangle(box);
    gfx::Pen frame_pen;
    frame_pen.width = unit;
    frame_pen.color = ink;
    if (print && (print_style_ & kPrintBorder) != 0) {
        canvas.SetPen(frame_pen);
        gfx::Brush none;
        none.style = gfx::BrushStyle::none;
        canvas.SetBrush(none);
        // Moved in by one unit, so that the clip at the box does not cut off the outer half of the
        // stroke.
        canvas.Rectangle({box.x + unit, box.y + unit, box.width - 2 * unit, box.height - 2 * unit});
    }

    // What each set spans at each point: from its base (zero, or the sets below it in a stack)
    // to its top. Percentages are of the sum of the magnitudes at the point.
    struct Span {
        double base = 0, top = 0;
    };
    // A missing value leaves its span empty. It then takes no part in the range and draws nothing,
    // unlike a value of zero.
    std::vector<std::vector<std::optional<Span>>> spans(static_cast<std::size_t>(sets),
                                                        std::vector<std::optional<Span>>(points));
    for (int p = 0; p < points; ++p) {
        double total = 0;
        if (percent)
            for (int s = 0; s < sets; ++s)
                total += std::fabs(Value(s, p).value_or(0));
        // Two running sums for each point, one upwards from zero and one downwards.
        double up = 0, down = 0;
        for (int s = 0; s < sets; ++s) {
            const auto v = Value(s, p);
            if (!v) continue;
            // Values 3 and -1 have magnitudes that add up to 4 and become 75 and -25. If
            // everything at the point is zero the result is 0, which avoids a division by zero.
            const double value = percent ? (total > 0 ? *v / total * 100 : 0) : *v;
            Span span{0, value};
            if (stacked) {
                // Bars 5, -2 and 3 span 0 to 5, 0 to -2 and 5 to 8, so negative ones hang below
                // the axis. Areas add up in one sum, giving 0 to 5, 5 to 3 and 3 to 6, so that
                // each band starts on the edge of the one before.
                double& from = value >= 0 || kind_ == ChartKind::area ? up : down;
                span = {from, from + value};
                from += value;
            }
            spans[s][p] = span;
        }
    }

    // The value range of what is drawn; bars and areas stand on zero.
    double low = 0, high = 0;
    // The first value sets both ends, so a line chart from 90 to 110 is not stretched down to
    // zero.
    bool any = false;
    for (int s = 0; s < sets; ++s)
        for (int p = 0; p < points; ++p)
            if (const auto& span = spans[s][p]) {
                // In a stack the base counts too, since a band can begin beyond the point where it
                // ends.
                for (double v : {span->top, stacked ? span->base : span->top}) {
                    low = any ? std::min(low, v) : v;
                    high = any ? std::max(high, v) : v;
                    any = true;
                }
            }
    const bool from_zero = kind_ != ChartKind::line && kind_ != ChartKind::high_low_close;
    if (from_zero || !any) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    // Equal values would leave no height to divide by. A line at 50 gets 45 to 55, and zeros alone
    // get -1 to 1.
    if (high - low < 1e-300) {
        const double spread = std::max(std::fabs(high) * 0.1, 1.0);
        low -= spread;
        high += spread;
    }
    double step = NiceStep(high - low);
    // The ends are moved outwards to whole steps: data from 3 to 37 has step 10 and an axis from 0
    // to 40. The 1e-9 keeps a value that lies on a tick from gaining a further step through
    // rounding.
    double axis_min = std::floor(low / step + 1e-9) * step;
    double axis_max = std::ceil(high / step - 1e-9) * step;
    // A 3-D bar's top face stands above its value: room for it under the plot's top.
    if (kind_ == ChartKind::bar3d && axis_max - high < step * 0.25) axis_max += step;
    // Given limits replace the computed ones without regard to the data; the clip around the plot
    // cuts off what lies outside.
    if (y_axis_style_ == kYAxisGiven) {
        axis_min = y_axis_min_;
        axis_max = y_axis_max_;
        step = (axis_max - axis_min) / y_axis_ticks_;
    }
    std::vector<double> ticks;
    // Multiplying instead of adding keeps rounding errors from piling up, and the small tolerance
    // saves the last tick when its sum lands just above the maximum.
    for (int k = 0; axis_min + k * step <= axis_max + step * 1e-6; ++k)
        ticks.push_back(axis_min + k * step);

    // The category labels: the point labels given, else the point numbers.
    const auto category_label = [&](int p) {
        const std::string given = LabelText(p);
        return given.empty() ? std::to_string(p + 1) : given;
    };

    // Room for the titles, the value labels, the category labels and the legend.
    gfx::Rect plot{box.x + pad, box.y + pad, box.width - 2 * pad, box.height - 2 * pad};
    const auto title = Trim(title_);
    if (!title.empty()) {
        canvas.SetTextStyle(text_style(12, true, gfx::TextAnchor::top_center));
        const double h = canvas.MeasureText(std::string(title)).height;
        // Centred on the whole box, not on the plot, whose left edge is not settled yet.
        canvas.Text({box.x + box.width / 2, plot.y}, std::string(title));
        plot.y += h + pad / 2;
        plot.height -= h + pad / 2;
    }
    const auto bottom = Trim(bottom_title_);
    if (!bottom.empty()) {
        canvas.SetTextStyle(text_style(10, false, gfx::TextAnchor::bottom_center));
        const double h = canvas.MeasureText(std::string(bottom)).height;
        canvas.Text({box.x + box.width / 2, plot.y + plot.height}, std::string(bottom));
        plot.height -= h + pad / 2;
    }
    const auto left = Trim(left_title_);
    if (!left.empty()) {
        gfx::TextStyle style = text_style(10, false, gfx::TextAnchor::top_center);
        style.angle_degrees = 90;
        canvas.SetTextStyle(style);
        // The text is turned by 90 degrees, so its height is the width it takes from the plot.
        const double h = canvas.MeasureText(std::string(left)).height;
        canvas.Text({plot.x, box.y + box.height / 2}, std::string(left));
        plot.x += h + pad / 2;
        plot.width -= h + pad / 2;
    }
    // Measuring uses the style set last, so the 9-point style has to be in place before the labels
    // are measured.
    canvas.SetTextStyle(text_style(9, false, gfx::TextAnchor::middle_right));
    double value_width = 0;
    if (show_values)
        for (double v : ticks)
            value_width = std::max(value_width, canvas.MeasureText(TickLabel(v, step)).width);
    const double label_height = canvas.MeasureText("0").height;
    // Needed only when the chart lies on its side, where the category labels stand left of the
    // plot and their width counts. Under an upright chart their height is enough.
    double category_width = 0;
    if (show_categories && horizontal)
        for (int p = 0; p < points; ++p)
            category_width = std::max(category_width, canvas.MeasureText(category_label(p)).width);
    const bool value_right = !horizontal && y_axis_pos_ == kYAxisRight;
    if (!horizontal) {
        // The top value label is centred on the plot's top edge: half of it stands above.
        if (title.empty() && show_values) {
            plot.y += label_height / 2;
            plot.height -= label_height / 2;
        }
        // The widest label plus the 5 units by which the labels are set off from the plot when
        // they are drawn below; the two gaps have to agree.
        const double room = show_values ? value_width + 5 * unit : 0;
        if (!value_right) plot.x += room;
        plot.width -= room;
        if (show_categories) plot.height -= label_height + 4 * unit;
    } else {
        if (show_values) plot.height -= label_height + 4 * unit;
        const double room = show_categories ? category_width + 5 * unit : 0;
        plot.x += room;
        plot.width -= room;
        // Half of the last value label stands right of the plot.
        if (show_values) plot.width -= value_width / 2;
    }
    // A single set needs no key. The answer is kept in layout_, since the legend is drawn only at
    // the very end.
    layout_.legend = sets > 1 && !legends_hidden_;
    double legend_width = 0;
    if (layout_.legend) {
        canvas.SetTextStyle(text_style(9, false, gfx::TextAnchor::middle_left));
        for (int s = 0; s < sets; ++s)
            legend_width = std::max(legend_width, canvas.MeasureText(Legend(s)).width);
        // The sample is 18 units wide and the text starts at 24, which leaves 2 units spare at the
        // right.
        legend_width += 26 * unit;
        plot.width -= legend_width + pad;
    }
    // Too little room would turn the sizes below negative. The canvas is restored and layout_
    // emptied, so no layout of an earlier drawing is left behind.
    if (plot.width < 4 * unit || plot.height < 4 * unit) {
        canvas.Restore();
        layout_ = {};
        return Refuse("the chart does not fit in its picture");
    }
    // Whole canvas units: a clip on pixel edges is a cheap region, a fractional one a mask.
    const double right = std::floor(plot.x + plot.width),
                 bottom_edge = std::floor(plot.y + plot.height);
    // Left and top are rounded up, right and bottom down, so the plot only shrinks and never
    // covers the room kept for labels.
    plot.x = std::ceil(plot.x);
    plot.y = std::ceil(plot.y);
    plot.width = right - plot.x;
    plot.height = bottom_edge - plot.y;
    // Stored only now, after the last change to the box, so layout_ matches what is drawn.
    layout_.plot = plot;
    layout_.axis_min = axis_min;
    layout_.axis_max = axis_max;
    layout_.axis_step = step;

    // Where a value and a category (in slots from the first) stand across or along the plot.
    const auto value_at = [&](double v) {
        const double f = (v - axis_min) / (axis_max - axis_min);
        // y grows downwards, so larger values are subtracted from the bottom edge. On an axis of 0
        // to 40, with the plot from 10 to 210, the value 10 has f = 0.25 and stands at 160.
        return horizontal ? plot.x + f * plot.width : plot.y + plot.height - f * plot.height;
    };
    // A chart without points still gets a slot, as dividing by zero would spoil every position.
    const double slot = (horizontal ? plot.height : plot.width) / std::max(points, 1);
    const auto category_at = [&](double c) { return (horizontal ? plot.y : plot.x) + c * slot; };
    const auto point_at = [&](int p, double v) -> gfx::Point {
        // Half a slot puts the point in the middle of its category. The category runs along x
        // here, which suits lines, areas and high-low-close charts, as none of them lies on its
        // side.
        return {category_at(p + 0.5), value_at(v)};
    };
    // The box from category c0 to c1 and value v0 to v1.
    const auto box_of = [&](double c0, double c1, double v0, double v1) -> gfx::Rect {
        const double a0 = category_at(c0), a1 = category_at(c1);
        // A negative value has its top below its base, so the two ends are sorted to keep the
        // width and height from going negative.
        const double b0 = std::min(value_at(v0), value_at(v1)),
                     b1 = std::max(value_at(v0), value_at(v1));
        return horizontal ? gfx::Rect{b0, a0, b1 - b0, a1 - a0}
                          : gfx::Rect{a0, b0, a1 - a0, b1 - b0};
    };

    // Value axis: ticks, labels and the grid lines across.
    gfx::Pen grid_pen;
    grid_pen.width = unit * 0.5;
    grid_pen.color = colour ? gfx::Color{210, 210, 210} : gfx::Color{190, 190, 190};
    // The grid is painted before the data, so that bars and areas cover it.
    for (double v : ticks) {
        const double at = value_at(v);
        if ((grid_style_ & kGridHorizontal) != 0) {
            canvas.SetPen(grid_pen);
            if (horizontal)
                canvas.Line({at, plot.y}, {at, plot.y + plot.height});
            else
                canvas.Line({plot.x, at}, {plot.x + plot.width, at});
        }
        // The grid pen may be active from the lines above, so the pen for the tick mark is set
        // anew for each tick.
        canvas.SetPen(frame_pen);
        if (horizontal) {
            const double base = plot.y + plot.height;
            canvas.Line({at, base}, {at, base + 3 * unit});
            if (show_values) {
                canvas.SetTextStyle(text_style(9, false, gfx::TextAnchor::top_center));
                canvas.Text({at, base + 3 * unit}, TickLabel(v, step));
            }
        } else if (value_right) {
            const double edge = plot.x + plot.width;
            canvas.Line({edge, at}, {edge + 3 * unit, at});
            if (show_values) {
                canvas.SetTextStyle(text_style(9, false, gfx::TextAnchor::middle_left));
                canvas.Text({edge + 5 * unit, at}, TickLabel(v, step));
            }
        } else {
            canvas.Line({plot.x - 3 * unit, at}, {plot.x, at});
            if (show_values) {
                canvas.SetTextStyle(text_style(9, false, gfx::TextAnchor::middle_right));
                canvas.Text({plot.x - 5 * unit, at}, TickLabel(v, step));
            }
        }
    }
    // Category labels, as many as fit side by side, and the grid lines along.
    if (points > 0) {
        canvas.SetTextStyle(text_style(
            9, false, horizontal ? gfx::TextAnchor::middle_right : gfx::TextAnchor::top_center));
        // The least distance between two labels. For a chart on its side the line height decides,
        // and for an upright one the widest label with a gap of 6 units.
        double widest = label_height * 1.2;
        if (!horizontal)
            for (int p = 0; p < points; ++p)
                widest = std::max(widest, canvas.MeasureText(category_label(p)).width + 6 * unit);
        // Labels 50 wide in slots of 20 need ceil(2.5) = 3 slots, so points 1, 4 and 7 are
        // labelled.
        const int every = std::max(1, static_cast<int>(std::ceil(widest / slot)));
        for (int p = 0; p < points; p += every) {
            const double at = category_at(p + 0.5);
            // Drawn in the same loop as the labels, so the vertical grid is thinned with them, and
            // it appears even when the labels are switched off.
            if ((grid_style_ & kGridVertical) != 0) {
                canvas.SetPen(grid_pen);
                if (horizontal)
                    canvas.Line({plot.x, at}, {plot.x + plot.width, at});
                else
                    canvas.Line({at, plot.y}, {at, plot.y + plot.height});
            }
            if (!show_categories) continue;
            if (horizontal)
                canvas.Text({plot.x - 5 * unit, at}, category_label(p));
            else
                canvas.Text({at, plot.y + plot.height + 3 * unit}, category_label(p));
        }
    }

    // The data, clipped to the plot box.
    canvas.Save();
    canvas.ClipToRect(plot);
    // The ink of set s in palette colour `palette`, or in the set's own colour for -1.
    const auto set_colour = [&](int s, int palette) {
        if (!colour) return gfx::Color{0, 0, 0};
        // -1 looks first for a colour given to the whole set and then takes the set's place in the
        // standard order.
        if (palette == -1) palette = PointColour(s, -1).value_or(SetColourIndex(s));
        gfx::Color c = PaletteColour(palette);
        if (palette_ == static_cast<int>(ChartPalette::pastel)) {
            // Halfway to white: 0 becomes 127 and 128 becomes 191.
            c = {static_cast<std::uint8_t>((c.red + 255) / 2),
                 static_cast<std::uint8_t>((c.green + 255) / 2),
                 static_cast<std::uint8_t>((c.blue + 255) / 2)};
        } else if (palette_ == static_cast<int>(ChartPalette::grayscale)) {
            // Greys by set, dark to light, so that neighbouring sets stand apart.
            static constexpr std::array<std::uint8_t, 5> kGreys{40, 120, 80, 160, 200};
            // The grey depends on the set alone, so colours given to single points do not show in
            // this palette.
            const std::uint8_t g = kGreys[static_cast<std::size_t>(s) % kGreys.size()];
            c = {g, g, g};
        }
        return c;
    };
    const auto fill_brush = [&](int s, int palette) {
        gfx::Brush brush;
        if (colour) {
            brush.color = set_colour(s, palette);
        } else {
            brush.style = gfx::BrushStyle::hatched;
            brush.color = {255, 255, 255};
            // Hatches follow the set number, so colours given to points have no effect in a
            // monochrome drawing.
            brush.hatch =
                kMonochromeHatches[static_cast<std::size_t>(s) % kMonochromeHatches.size()];
            brush.hatch_spacing = 6 * unit;
        }
        return brush;
    };
    const auto shaded = [](gfx::Color c, double f) {
        const auto mix = [f](int v) {
            return static_cast<std::uint8_t>(
                std::clamp(f >= 1 ? v + (255 - v) * (f - 1) : v * f, 0.0, 255.0));
        };
        return gfx::Color{mix(c.red), mix(c.green), mix(c.blue)};
    };
    // Zero may lie outside a given or automatic axis; areas and sticks then stand on the nearest
    // edge of the plot. On an axis from 20 to 60 that is the bottom.
    const double zero_at = value_at(std::clamp(0.0, axis_min, axis_max));
    // A filled marker is only filled, its edge grown by half a line instead of stroked.
    const auto marker_radius = [&](int s) {
        // With a unit and a line width of 1, a filled marker has a radius of 4 and a stroked one
        // 3.5, whose line adds the missing half.
        return 3.5 * unit + (FilledMarker(s) ? line_width / 2 : 0);
    };
    const auto set_pen = [&](int s) {
        gfx::Pen pen;
        pen.width = line_width;
        pen.color = set_colour(s, -1);
        pen.join = gfx::LineJoin::round;
        // Colour already tells the sets apart, so dashes are used only without it.
        if (!colour) pen.dashes = MonochromeDashes(s, unit);
        return pen;
    };
    // The shape is passed apart from the set, because high-low-close charts pick shapes by meaning
    // and not by set number.
    const auto draw_markers = [&](int s, int shape, const std::vector<std::pair<int, double>>& at) {
        // One path for each colour, so many points cost few drawing calls. Markers of one colour
        // are painted together, and where they overlap the higher colour number lies on top.
        std::map<int, gfx::Path> markers;  // by point colour, -1 the set's own
        for (const auto& [p, v] : at)
            AddMarker(markers[PointColour(s, p).value_or(-1)], shape, point_at(p, v),
                      marker_radius(shape));
        for (const auto& [c, path] : markers) {
            gfx::Pen marker_pen;
            marker_pen.width = line_width;
            marker_pen.color = set_colour(s, c);
            canvas.SetPen(marker_pen);
            gfx::Brush brush;
            brush.color = marker_pen.color;
            canvas.SetBrush(brush);
            canvas.DrawPath(path,
                            FilledMarker(shape) ? gfx::PathPaint::fill : gfx::PathPaint::stroke);
        }
    };
    gfx::Pen outline;
    outline.width = unit * 0.5;
    const bool bars = kind_ == ChartKind::bar || kind_ == ChartKind::bar3d;
    // High-low-close charts need several sets at once for each point, so they skip this loop and
    // have their own block below.
    const int drawn_sets = kind_ == ChartKind::high_low_close ? 0 : sets;
    for (int s = 0; s < drawn_sets; ++s) {
        const gfx::Pen pen = set_pen(s);
        if (bars) {
            // One path per fill: thousands of bars cost one fill, not one call each. Bars too
            // narrow for an outline to leave any fill inside get none.
            const double share = stacked ? 0.6 : 0.8 / std::max(sets, 1);
            // Two sets side by side get a share of 0.4 each and start at 0.1 and 0.5, which leaves
            // a tenth of the slot free at either side. Stacked bars all start at 0.2 and are 0.6
            // wide.
            const double first = stacked ? 0.2 : 0.1 + s * share;
            const double width = share * slot;
            // At most half the bar's width, and never more than 10 units for wide bars.
            const double depth = kind_ == ChartKind::bar3d ? std::min(width * 0.5, 10 * unit) : 0.0;
            std::map<int, gfx::Path> fills;  // by point colour, -1 the set's own
            gfx::Path tops, sides;
            for (int p = 0; p < points; ++p) {
                const auto& span = spans[s][p];
                if (!span) continue;
                // The front is narrowed by the depth, so that front and side face together fill
                // the bar's share and do not run into the next set.
                gfx::Rect r =
                    box_of(p + first, p + first + share - depth / slot, span->base, span->top);
                // Edges on whole units (at least one wide): the surface fills such boxes
                // directly instead of rasterising thousands of thin edges.
                const double x0 = std::round(r.x), y0 = std::round(r.y);
                // With very many points a bar can be thinner than a unit and would round to
                // nothing; this keeps it visible.
                const double x1 = std::max(x0 + unit, std::round(r.x + r.width));
                const double y1 =
                    std::max(y0 + (horizontal ? unit : 0), std::round(r.y + r.height));
                fills[PointColour(s, p).value_or(-1)].AddRectangle({x0, y0, x1 - x0, y1 - y0});
                if (depth > 0) {
                    // Both faces are the front's edge moved right and up by the depth. They share
                    // the slanting edge at the upper right corner, so no gap opens between them.
                    const std::array<gfx::Point, 4> top{
                        {{x0, y0}, {x0 + depth, y0 - depth}, {x1 + depth, y0 - depth}, {x1, y0}}};
                    const std::array<gfx::Point, 4> side{
                        {{x1, y0}, {x1 + depth, y0 - depth}, {x1 + depth, y1 - depth}, {x1, y1}}};
                    tops.AddPolygon(top);
                    sides.AddPolygon(side);
                }
            }
            canvas.SetPen(outline);
            for (const auto& [c, path] : fills) {
                canvas.SetBrush(fill_brush(s, c));
                canvas.DrawPath(path, width >= 3 * unit ? gfx::PathPaint::fill_and_stroke
                                                        : gfx::PathPaint::fill);
            }
            if (depth > 0) {
                // Top and side take the set's own colour, even above a front that has a colour of
                // its own.
                gfx::Brush face = fill_brush(s, -1);
                if (colour) face.color = shaded(face.color, 1.4);
                canvas.SetBrush(face);
                canvas.DrawPath(tops, gfx::PathPaint::fill_and_stroke);
                // Starts again from the plain set colour, because face already holds the lightened
                // one.
                if (colour) face.color = shaded(set_colour(s, -1), 0.6);
                canvas.SetBrush(face);
                canvas.DrawPath(sides, gfx::PathPaint::fill_and_stroke);
            }
            continue;
        }
        // Style 0 is lines alone, 1 symbols, 2 sticks and 3 sticks with symbols. Styles 4 to 7 are
        // lines with none of these, symbols, sticks or both: 4 and above adds the line, bit 1 the
        // symbols and bit 2 the sticks.
        const bool lines = kind_ == ChartKind::line && (style_ == 0 || style_ >= 4);
        const bool symbols = kind_ == ChartKind::line && (style_ & 1) != 0;
        const bool sticks = kind_ == ChartKind::line && (style_ & 2) != 0;
        // Runs of points that have values: a missing value breaks the line or the area.
        for (int p = 0; p < points;) {
            while (p < points && !spans[s][p])
                ++p;
            std::vector<gfx::Point> run, base;
            for (; p < points && spans[s][p]; ++p) {
                run.push_back(point_at(p, spans[s][p]->top));
                base.push_back(point_at(p, spans[s][p]->base));
            }
            // Only missing values were left, so there is nothing more to draw for this set.
            if (run.empty()) break;
            if (kind_ == ChartKind::area) {
                std::vector<gfx::Point> shape = run;
                if (stacked) {
                    // The upper edge runs from left to right and the base is added backwards,
                    // which closes the band without crossing itself.
                    shape.insert(shape.end(), base.rbegin(), base.rend());
                } else {
                    // Without stacking the area is closed by two corners on the zero line, under
                    // its last and first points.
                    shape.push_back({run.back().x, zero_at});
                    shape.push_back({run.front().x, zero_at});
                }
                canvas.SetPen(outline);
                canvas.SetBrush(fill_brush(s, -1));
                canvas.Polygon(shape);
            } else if (lines) {
                canvas.SetPen(pen);
                // A point between two gaps has no neighbour to be joined to, so it is drawn as a
                // dash two units long instead of vanishing.
                if (run.size() > 1)
                    canvas.Polyline(run);
                else
                    canvas.Line({run[0].x - unit, run[0].y}, {run[0].x + unit, run[0].y});
            }
        }
        std::vector<std::pair<int, double>> at;
        for (int p = 0; p < points; ++p)
            if (const auto& span = spans[s][p]) at.emplace_back(p, span->top);
        if (sticks) {
            gfx::Pen stick = pen;
            // Sticks are often short, and a dashed one could look broken or lose its end, so they
            // are solid in monochrome too.
            stick.dashes.clear();
            canvas.SetPen(stick);
            for (const auto& [p, v] : at) {
                const gfx::Point top = point_at(p, v);
                canvas.Line({top.x, zero_at}, top);
            }
        }
        // Symbols come last, so they lie over the set's lines and sticks. The set number also
        // picks the shape.
        if (symbols) draw_markers(s, s, at);
    }
    if (kind_ == ChartKind::high_low_close) {
        // Sets 1 and 2 are the highs and lows, set 3 the closes.
        const double tick = std::max(2 * unit, slot * 0.3);
        const gfx::Pen bar_pen = set_pen(0);
        std::vector<std::pair<int, double>> highs, lows, closes;
        for (int p = 0; p < points; ++p) {
            // These are the plain values, not spans. A set that is not there gives an empty value,
            // so a chart with only highs and lows works as well.
            const auto high_value = Value(0, p), low_value = Value(1, p), close = Value(2, p);
            if (high_value) highs.emplace_back(p, *high_value);
            if (low_value) lows.emplace_back(p, *low_value);
            if (close) closes.emplace_back(p, *close);
            // Style 0 draws the bar from low to high and a mark at the close, and style 1 the bar
            // alone. Style 2 puts symbols at high and low beside the closing mark, and style 3
            // uses symbols for all three.
            if (style_ <= 1 && high_value && low_value) {
                canvas.SetPen(bar_pen);
                canvas.Line(point_at(p, *low_value), point_at(p, *high_value));
            }
            if ((style_ == 0 || style_ == 2) && close) {
                gfx::Pen close_pen = set_pen(std::min(2, sets - 1));
                close_pen.dashes.clear();
                canvas.SetPen(close_pen);
                const gfx::Point at = point_at(p, *close);
                canvas.Line(at, {at.x + tick, at.y});
            }
        }
        if (style_ >= 2) {
            // The first number gives the colour and the second the shape: a triangle for highs, a
            // cross for lows and, below, a circle for closes.
            draw_markers(0, 2, highs);
            draw_markers(1, 5, lows);
        }
        if (style_ == 3) draw_markers(2, 1, closes);
    }
    // Ends the clip to the plot; the frame's outer half and the legend would be cut off otherwise.
    canvas.Restore();

    // The plot's frame and the zero line.
    canvas.SetPen(frame_pen);
    gfx::Brush none;
    none.style = gfx::BrushStyle::none;
    canvas.SetBrush(none);
    canvas.Rectangle(plot);
    // Only when zero lies strictly inside the axis; at either end the frame already marks it.
    if (axis_min < 0 && axis_max > 0) {
        if (horizontal)
            canvas.Line({zero_at, plot.y}, {zero_at, plot.y + plot.height});
        else
            canvas.Line({plot.x, zero_at}, {plot.x + plot.width, zero_at});
    }

    if (layout_.legend) {
        // Value labels on the right stand between plot and legend, so their room is skipped first.
        const double x =
            plot.x + plot.width + pad + (value_right && show_values ? value_width + 5 * unit : 0);
        canvas.SetTextStyle(text_style(9, false, gfx::TextAnchor::middle_left));
        const double row = label_height * 1.4;
        double y = plot.y + row / 2;
        // The sample shows what the data uses: a line where lines or sticks are drawn, a symbol
        // for line styles 1 and 3, and a filled box for bars and areas.
        const bool line_legend =
            kind_ == ChartKind::high_low_close ||
            (kind_ == ChartKind::line && (style_ == 0 || style_ == 2 || style_ >= 4));
        for (int s = 0; s < sets; ++s, y += row) {
            if (line_legend) {
                canvas.SetPen(set_pen(s));
                canvas.Line({x, y}, {x + 18 * unit, y});
            } else if (kind_ == ChartKind::line) {
                gfx::Pen pen;
                pen.width = line_width;
                pen.color = set_colour(s, -1);
                canvas.SetPen(pen);
                gfx::Brush brush;
                brush.color = pen.color;
                canvas.SetBrush(brush);
                Marker(canvas, s, {x + 9 * unit, y}, marker_radius(s));
            } else {
                canvas.SetPen(outline);
                canvas.SetBrush(fill_brush(s, -1));
                canvas.Rectangle({x, y - 5 * unit, 18 * unit, 10 * unit});
            }
            canvas.Text({x + 24 * unit, y}, Legend(s));
        }
    }
    canvas.Restore();
    // Canvas errors are gathered while drawing and looked at once here, after the state has been
    // restored.
    if (!canvas.Error().empty()) return Refuse(canvas.Error());
    return true;
}

// The common start of the pixel outputs. On failure the result is null and error_ already holds
// the reason, so callers only have to return.
std::unique_ptr<gfx::FrameSurface> Chart::DrawnFrame(int width, int height) {
    std::string error;
    auto frame = gfx::OpenFrame(width, height, error);
    if (!frame) {
        Refuse(error);
        return nullptr;
    }
    if (!DrawOn(frame->GetCanvas(), {0, 0, static_cast<double>(width), static_cast<double>(height)},
                false))
        return nullptr;
    return frame;
}

bool Chart::Render(int width, int height, std::vector<std::uint32_t>& pixels) {
    auto frame = DrawnFrame(width, height);
    if (!frame) return false;
    // Sized only after the drawing succeeded, so a failed call leaves the caller's pixels as they
    // were. The rows follow one another without padding.
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    frame->ReadRows([&](int y, const std::uint32_t* row) {
        // The cast widens y before the multiplication, so that the offset of a large picture
        // cannot overflow an int.
        std::copy(row, row + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    });
    for (auto& p : pixels)
        p &= 0xFFFFFF;
    return true;
}

bool Chart::Draw() {
    if (!picture_) return Refuse("the chart has no picture to draw into");
    const auto [width, height] = PictureSize();
    std::vector<std::uint32_t> pixels;
    if (!Render(width, height, pixels)) return false;
    // The picture is changed only once all pixels are ready, so a failed drawing leaves the old
    // one in place.
    picture_->SetPixels(width, height, pixels);
    return true;
}

bool Chart::WritePng(const std::string& path, int width, int height) {
    auto frame = DrawnFrame(width, height);
    if (!frame) return false;
    if (!frame->WritePng(path)) return Refuse(frame->Error());
    return true;
}

bool Chart::CopyTo(ui::Clipboard& clipboard, int width, int height) {
    auto frame = DrawnFrame(width, height);
    if (!frame) return false;
    // The metafile is drawn in pixels as well, so both formats use the same box and come out with
    // the same layout.
    const gfx::Rect box{0, 0, static_cast<double>(width), static_cast<double>(height)};
    std::string error;
    std::vector<std::uint8_t> png;
    if (!frame->EncodePng(png)) return Refuse(frame->Error());
    const double cm_per_pixel = 2.54 / gfx::kScreenDpi;
    auto metafile = gfx::OpenMetafile(gfx::MetafileFormat::emf, "",
                                      {width * cm_per_pixel, height * cm_per_pixel}, error);
    if (!metafile) return Refuse(error);
    if (!DrawOn(metafile->GetCanvas(), box, false)) return false;
    if (!metafile->Finish()) return Refuse(metafile->Error());
    const auto& emf = metafile->Bytes();
    // Emptied only after both formats are complete, so that a failure above leaves the clipboard's
    // old contents alone.
    clipboard.Clear();
    clipboard.SetData(ui::ClipPng, std::string(png.begin(), png.end()));
    clipboard.SetData(ui::ClipEnhancedMetafile, std::string(emf.begin(), emf.end()));
    return true;
}

bool Chart::Print(const gfx::PrintDestination& destination, const std::string& document_name) {
    gfx::PrintJob job;
    const gfx::PageSize a4{21.0, 29.7};
    // The page is started only if the document was, as || stops at the first failure; either way
    // the job holds the error text.
    if (!job.StartDocument(document_name, destination) ||
        !job.StartPage(a4, gfx::Orientation::landscape))
        return Refuse(job.Error());
    gfx::Canvas* canvas = job.PageCanvas();
    const double cm = canvas->Resolution() / 2.54;
    // Margins of one centimetre. The page lies on its side, so the paper's height gives the width:
    // 27.7 by 19 cm are left for the chart.
    const gfx::Rect page{cm, cm, (a4.height_cm - 2) * cm, (a4.width_cm - 2) * cm};
    if (!DrawOn(*canvas, page, true)) return false;
    if (!job.EndPage() || !job.EndDocument()) return Refuse(job.Error());
    return true;
}

std::string Chart::Dump() const {
    // Indexed by the value of the kind, so the names must stay in the order of ChartKind.
    static constexpr const char* kKinds[] = {"line", "bar", "area", "bar3d", "high_low_close"};
    std::string out;
    out += "sets " + std::to_string(Sets()) + "\n";
    out += "points " + std::to_string(Points()) + "\n";
    out += std::string("type ") + kKinds[static_cast<int>(kind_)] + " " + std::to_string(style_) +
           "\n";
    out += "print style " + std::to_string(print_style_) + "\n";
    out += std::string("thick lines ") + (thick_lines_ ? "1" : "0") + "\n";
    out += "title " + title_ + "\n";
    out += "bottom title " + bottom_title_ + "\n";
    for (int s = 0; s < Sets(); ++s) {
        // Sets are numbered from 1 here and from 0 everywhere else. The colour is the standard one
        // of the set, even if another was given.
        out += "set " + std::to_string(s + 1) + " legend " +
               (s < static_cast<int>(legends_.size()) ? legends_[s] : "") + " colour " +
               std::to_string(SetColourIndex(s)) + " values";
        for (int p = 0; p < Points(); ++p) {
            const auto v = Value(s, p);
            // Stays "NA" for a missing value, which keeps it apart from 0.
            char text[40] = "NA";
            if (v) std::snprintf(text, sizeof text, "%.15g", *v);
            out += std::string(" ") + text;
            // A given colour follows its value, so 2.5 in colour 12 reads "2.5/12". A colour for
            // the whole set shows at each point without one of its own.
            if (const auto c = PointColour(s, p)) out += "/" + std::to_string(*c);
        }
        out += "\n";
    }
    if (!error_.empty()) out += "error " + error_ + "\n";
    return out;
}

}  // namespace quorin::chart
