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

constexpr int kTwipsPerPixel = 15;
constexpr const char* kFace = "Arial";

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
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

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
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
    return nice * magnitude;
}

std::string TickLabel(double value, double step) {
    int decimals = 0;
    if (step < 1) decimals = std::min(12, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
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
    switch (shape % 6) {
        case 0:
            path.AddRectangle({at.x - r, at.y - r, 2 * r, 2 * r});
            break;
        case 1:
            path.AddEllipse({at.x - r, at.y - r, 2 * r, 2 * r});
            break;
        case 2: {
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

void Marker(gfx::Canvas& canvas, int shape, gfx::Point at, double r) {
    gfx::Path path;
    AddMarker(path, shape, at, r);
    canvas.DrawPath(path, FilledMarker(shape) ? gfx::PathPaint::fill : gfx::PathPaint::stroke);
}

// Dashes of set `set` in a monochrome drawing: the first continuous, then dashed and dotted.
std::vector<double> MonochromeDashes(int set, double unit) {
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

constexpr std::array<gfx::Hatch, 6> kMonochromeHatches{
    gfx::Hatch::forward_diagonal, gfx::Hatch::backward_diagonal, gfx::Hatch::cross,
    gfx::Hatch::horizontal,       gfx::Hatch::vertical,          gfx::Hatch::diagonal_cross};

}  // namespace

bool ValidStyle(ChartKind kind, int style) {
    switch (kind) {
        case ChartKind::line:
            return style == 0 || style == 1;
        case ChartKind::bar:
            return style == 0;
        case ChartKind::area:
            return style == 1;
    }
    return false;
}

gfx::Color PaletteColour(int index) {
    return kPalette[static_cast<std::size_t>(std::clamp(index, 0, kPaletteSize - 1))];
}

int SetColourIndex(int set) {
    return kSetColours[static_cast<std::size_t>(set) % kSetColours.size()];
}

bool Chart::Refuse(std::string why) {
    error_ = std::move(why);
    return false;
}

void Chart::Reset() {
    declared_sets_ = 0;
    declared_points_ = 0;
    values_.clear();
    legends_.clear();
    title_.clear();
    bottom_title_.clear();
    point_colours_.clear();
    error_.clear();
}

bool Chart::SetSetCount(int sets) {
    if (sets < 0 || sets > kMaxSets)
        return Refuse("NumSets: " + std::to_string(sets) + " is not between 0 and " +
                      std::to_string(kMaxSets));
    declared_sets_ = sets;
    return true;
}

bool Chart::SetPointCount(int points) {
    if (points < 0 || points > kMaxPoints)
        return Refuse("NumPoints: " + std::to_string(points) + " is not between 0 and " +
                      std::to_string(kMaxPoints));
    declared_points_ = points;
    return true;
}

int Chart::Sets() const {
    return declared_sets_ > 0 ? declared_sets_ : static_cast<int>(values_.size());
}

int Chart::Points() const {
    if (declared_points_ > 0) return declared_points_;
    std::size_t longest = 0;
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

bool Chart::SetData(std::string_view text) {
    std::vector<std::string_view> lines = SplitLines(text);
    std::size_t dropped = 0;
    const std::size_t set_limit =
        declared_sets_ > 0 ? static_cast<std::size_t>(declared_sets_) : kMaxSets;
    if (lines.size() > set_limit) {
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
        for (std::string_view field : fields)
            set.push_back(ReadNumber(field));
    }
    values_ = std::move(values);
    error_.clear();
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
    if (legends_.size() <= static_cast<std::size_t>(set)) legends_.resize(set + 1);
    legends_[set] = std::move(text);
    return true;
}

bool Chart::SetKind(ChartKind kind, int style) {
    if (!ValidStyle(kind, style))
        return Refuse("ChartStyle: style " + std::to_string(style) +
                      " is not one of this chart type's styles");
    kind_ = kind;
    style_ = style;
    return true;
}

bool Chart::SetPointColour(int set, int point, int colour) {
    if (colour < 0 || colour >= kPaletteSize)
        return Refuse("Color: " + std::to_string(colour) + " is not a palette colour (0 to 15)");
    if (set < 0 || set >= kMaxSets || point < -1 || point >= kMaxPoints)
        return Refuse("Color: the point does not exist");
    std::erase_if(point_colours_, [&](const auto& c) {
        return std::get<0>(c) == set && (point == -1 || std::get<1>(c) == point);
    });
    point_colours_.emplace_back(set, point, colour);
    return true;
}

std::optional<int> Chart::PointColour(int set, int point) const {
    std::optional<int> found;
    for (const auto& [s, p, c] : point_colours_)
        if (s == set && (p == point || (p == -1 && !found))) found = c;
    return found;
}

bool Chart::SetPrintStyle(int style) {
    if (style < 0 || style > 3)
        return Refuse("PrintStyle: " + std::to_string(style) + " is not between 0 and 3");
    print_style_ = style;
    return true;
}

bool Chart::SetDrawMode(int mode) {
    if (mode != kDrawModeRedraw)
        return Refuse("DrawMode: " + std::to_string(mode) + " is not a draw mode of the chart");
    return Draw();
}

std::optional<double> Chart::Value(int set, int point) const {
    if (set < 0 || point < 0 || set >= Sets() || point >= Points()) return std::nullopt;
    if (static_cast<std::size_t>(set) >= values_.size()) return std::nullopt;
    const auto& row = values_[set];
    if (static_cast<std::size_t>(point) >= row.size()) return std::nullopt;
    return row[point];
}

bool Chart::DrawOn(gfx::Canvas& canvas, const gfx::Rect& box, bool print) {
    const double unit = canvas.Resolution() / gfx::kScreenDpi;
    const double pad = 8 * unit;
    const int sets = Sets();
    const int points = Points();
    const bool colour = !print || (print_style_ & kPrintColour) != 0;
    const double line_width = (thick_lines_ ? 2 : 1) * unit;

    canvas.Save();
    canvas.ClipToRect(box);
    gfx::Pen no_pen;
    no_pen.visible = false;
    canvas.SetPen(no_pen);
    canvas.SetBrush(gfx::Brush{});
    canvas.Rectangle(box);
    gfx::Pen frame_pen;
    frame_pen.width = unit;
    if (print && (print_style_ & kPrintBorder) != 0) {
        canvas.SetPen(frame_pen);
        gfx::Brush none;
        none.style = gfx::BrushStyle::none;
        canvas.SetBrush(none);
        canvas.Rectangle({box.x + unit, box.y + unit, box.width - 2 * unit, box.height - 2 * unit});
    }

    // The value range of what is drawn; bars and areas stand on zero.
    double low = 0, high = 0;
    bool any = false;
    for (int s = 0; s < sets; ++s)
        for (int p = 0; p < points; ++p)
            if (const auto v = Value(s, p)) {
                low = any ? std::min(low, *v) : *v;
                high = any ? std::max(high, *v) : *v;
                any = true;
            }
    if (kind_ != ChartKind::line || !any) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    if (high - low < 1e-300) {
        const double spread = std::max(std::fabs(high) * 0.1, 1.0);
        low -= spread;
        high += spread;
    }
    const double step = NiceStep(high - low);
    const double axis_min = std::floor(low / step + 1e-9) * step;
    const double axis_max = std::ceil(high / step - 1e-9) * step;

    // Room for the titles, the value labels, the category labels and the legend.
    gfx::Rect plot{box.x + pad, box.y + pad, box.width - 2 * pad, box.height - 2 * pad};
    const auto title = Trim(title_);
    if (!title.empty()) {
        canvas.SetTextStyle(TextStyleOf(12, true, gfx::TextAnchor::top_center));
        const double h = canvas.MeasureText(std::string(title)).height;
        canvas.Text({box.x + box.width / 2, plot.y}, std::string(title));
        plot.y += h + pad / 2;
        plot.height -= h + pad / 2;
    }
    const auto bottom = Trim(bottom_title_);
    if (!bottom.empty()) {
        canvas.SetTextStyle(TextStyleOf(10, false, gfx::TextAnchor::bottom_center));
        const double h = canvas.MeasureText(std::string(bottom)).height;
        canvas.Text({box.x + box.width / 2, plot.y + plot.height}, std::string(bottom));
        plot.height -= h + pad / 2;
    }
    canvas.SetTextStyle(TextStyleOf(9, false, gfx::TextAnchor::middle_right));
    double label_width = 0;
    for (double v = axis_min; v <= axis_max + step * 1e-6; v += step)
        label_width = std::max(label_width, canvas.MeasureText(TickLabel(v, step)).width);
    const double label_height = canvas.MeasureText("0").height;
    // The top value label is centred on the plot's top edge: half of it stands above.
    if (title.empty()) {
        plot.y += label_height / 2;
        plot.height -= label_height / 2;
    }
    plot.x += label_width + 5 * unit;
    plot.width -= label_width + 5 * unit;
    plot.height -= label_height + 4 * unit;
    layout_.legend = sets > 1;
    double legend_width = 0;
    if (layout_.legend) {
        canvas.SetTextStyle(TextStyleOf(9, false, gfx::TextAnchor::middle_left));
        for (int s = 0; s < sets; ++s) {
            const std::string text = s < static_cast<int>(legends_.size()) ? legends_[s] : "";
            legend_width = std::max(legend_width, canvas.MeasureText(text).width);
        }
        legend_width += 26 * unit;
        plot.width -= legend_width + pad;
    }
    if (plot.width < 4 * unit || plot.height < 4 * unit) {
        canvas.Restore();
        layout_ = {};
        return Refuse("the chart does not fit in its picture");
    }
    // Whole canvas units: a clip on pixel edges is a cheap region, a fractional one a mask.
    const double right = std::floor(plot.x + plot.width),
                 bottom_edge = std::floor(plot.y + plot.height);
    plot.x = std::ceil(plot.x);
    plot.y = std::ceil(plot.y);
    plot.width = right - plot.x;
    plot.height = bottom_edge - plot.y;
    layout_.plot = plot;
    layout_.axis_min = axis_min;
    layout_.axis_max = axis_max;
    layout_.axis_step = step;

    const auto y_of = [&](double v) {
        return plot.y + plot.height - (v - axis_min) / (axis_max - axis_min) * plot.height;
    };
    const double slot = points > 0 ? plot.width / points : plot.width;
    const auto x_of = [&](int p) { return plot.x + (p + 0.5) * slot; };

    // Value axis: ticks, labels and light grid lines.
    gfx::Pen grid_pen;
    grid_pen.width = unit * 0.5;
    grid_pen.color = colour ? gfx::Color{210, 210, 210} : gfx::Color{190, 190, 190};
    canvas.SetTextStyle(TextStyleOf(9, false, gfx::TextAnchor::middle_right));
    for (double v = axis_min; v <= axis_max + step * 1e-6; v += step) {
        const double y = y_of(v);
        canvas.SetPen(grid_pen);
        canvas.Line({plot.x, y}, {plot.x + plot.width, y});
        canvas.SetPen(frame_pen);
        canvas.Line({plot.x - 3 * unit, y}, {plot.x, y});
        canvas.Text({plot.x - 5 * unit, y}, TickLabel(v, step));
    }
    // Category labels: the point numbers, as many as fit side by side.
    if (points > 0) {
        canvas.SetTextStyle(TextStyleOf(9, false, gfx::TextAnchor::top_center));
        const double widest = canvas.MeasureText(std::to_string(points)).width + 6 * unit;
        const int every = std::max(1, static_cast<int>(std::ceil(widest / slot)));
        for (int p = 0; p < points; p += every)
            canvas.Text({x_of(p), plot.y + plot.height + 3 * unit}, std::to_string(p + 1));
    }

    // The data, clipped to the plot box.
    canvas.Save();
    canvas.ClipToRect(plot);
    // The ink of set s in palette colour `palette`, or in the set's own colour for -1.
    const auto set_colour = [&](int s, int palette) {
        if (!colour) return gfx::Color{0, 0, 0};
        if (palette == -1) palette = PointColour(s, -1).value_or(SetColourIndex(s));
        return PaletteColour(palette);
    };
    const auto fill_brush = [&](int s, int palette) {
        gfx::Brush brush;
        if (colour) {
            brush.color = set_colour(s, palette);
        } else {
            brush.style = gfx::BrushStyle::hatched;
            brush.color = {255, 255, 255};
            brush.hatch =
                kMonochromeHatches[static_cast<std::size_t>(s) % kMonochromeHatches.size()];
            brush.hatch_spacing = 6 * unit;
        }
        return brush;
    };
    const double zero_y = y_of(std::clamp(0.0, axis_min, axis_max));
    // A filled marker is only filled, its edge grown by half a line instead of stroked.
    const auto marker_radius = [&](int s) {
        return 3.5 * unit + (FilledMarker(s) ? line_width / 2 : 0);
    };
    gfx::Pen outline;
    outline.width = unit * 0.5;
    for (int s = 0; s < sets; ++s) {
        gfx::Pen pen;
        pen.width = line_width;
        pen.color = set_colour(s, -1);
        pen.join = gfx::LineJoin::round;
        if (!colour) pen.dashes = MonochromeDashes(s, unit);
        if (kind_ == ChartKind::bar) {
            // One path per fill: thousands of bars cost one fill, not one call each. Bars too
            // narrow for an outline to leave any fill inside get none.
            const double width = slot * 0.8 / std::max(sets, 1);
            std::map<int, gfx::Path> fills;  // by point colour, -1 the set's own
            for (int p = 0; p < points; ++p) {
                const auto v = Value(s, p);
                if (!v) continue;
                const double x = plot.x + p * slot + slot * 0.1 + s * width;
                const double y = y_of(*v);
                // Edges on whole units (at least one wide): the surface fills such boxes
                // directly instead of rasterising thousands of thin edges.
                const double left = std::round(x);
                const double right = std::max(left + unit, std::round(x + width));
                const double top = std::round(std::min(y, zero_y));
                const double base = std::round(std::max(y, zero_y));
                fills[PointColour(s, p).value_or(-1)].AddRectangle(
                    {left, top, right - left, base - top});
            }
            canvas.SetPen(outline);
            for (const auto& [c, path] : fills) {
                canvas.SetBrush(fill_brush(s, c));
                canvas.DrawPath(path, width >= 3 * unit ? gfx::PathPaint::fill_and_stroke
                                                        : gfx::PathPaint::fill);
            }
            continue;
        }
        // Runs of points that have values: a missing value breaks the line or the area.
        for (int p = 0; p < points;) {
            while (p < points && !Value(s, p))
                ++p;
            std::vector<gfx::Point> run;
            for (; p < points && Value(s, p); ++p)
                run.push_back({x_of(p), y_of(*Value(s, p))});
            if (run.empty()) break;
            if (kind_ == ChartKind::area) {
                std::vector<gfx::Point> shape = run;
                shape.push_back({run.back().x, zero_y});
                shape.push_back({run.front().x, zero_y});
                canvas.SetPen(outline);
                canvas.SetBrush(fill_brush(s, -1));
                canvas.Polygon(shape);
            } else if (style_ == 0) {
                canvas.SetPen(pen);
                if (run.size() > 1)
                    canvas.Polyline(run);
                else
                    canvas.Line({run[0].x - unit, run[0].y}, {run[0].x + unit, run[0].y});
            }
        }
        if (kind_ == ChartKind::line && style_ == 1) {
            std::map<int, gfx::Path> markers;  // by point colour, -1 the set's own
            for (int p = 0; p < points; ++p)
                if (const auto v = Value(s, p))
                    AddMarker(markers[PointColour(s, p).value_or(-1)], s, {x_of(p), y_of(*v)},
                              marker_radius(s));
            for (const auto& [c, path] : markers) {
                gfx::Pen marker_pen;
                marker_pen.width = line_width;
                marker_pen.color = set_colour(s, c);
                canvas.SetPen(marker_pen);
                gfx::Brush brush;
                brush.color = marker_pen.color;
                canvas.SetBrush(brush);
                canvas.DrawPath(path,
                                FilledMarker(s) ? gfx::PathPaint::fill : gfx::PathPaint::stroke);
            }
        }
    }
    canvas.Restore();

    // The plot's frame and the zero line.
    canvas.SetPen(frame_pen);
    gfx::Brush none;
    none.style = gfx::BrushStyle::none;
    canvas.SetBrush(none);
    canvas.Rectangle(plot);
    if (axis_min < 0 && axis_max > 0) canvas.Line({plot.x, zero_y}, {plot.x + plot.width, zero_y});

    if (layout_.legend) {
        const double x = plot.x + plot.width + pad;
        canvas.SetTextStyle(TextStyleOf(9, false, gfx::TextAnchor::middle_left));
        const double row = label_height * 1.4;
        double y = plot.y + row / 2;
        for (int s = 0; s < sets; ++s, y += row) {
            if (kind_ == ChartKind::line && style_ == 0) {
                gfx::Pen pen;
                pen.width = line_width;
                pen.color = set_colour(s, -1);
                if (!colour) pen.dashes = MonochromeDashes(s, unit);
                canvas.SetPen(pen);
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
            const std::string text = s < static_cast<int>(legends_.size()) ? legends_[s] : "";
            canvas.Text({x + 24 * unit, y}, text);
        }
    }
    canvas.Restore();
    if (!canvas.Error().empty()) return Refuse(canvas.Error());
    return true;
}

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
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    frame->ReadRows([&](int y, const std::uint32_t* row) {
        std::copy(row, row + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    });
    for (auto& p : pixels)
        p &= 0xFFFFFF;
    return true;
}

bool Chart::Draw() {
    if (!picture_) return Refuse("the chart has no picture to draw into");
    const int width = std::max(1, picture_->width / kTwipsPerPixel);
    const int height = std::max(1, picture_->height / kTwipsPerPixel);
    std::vector<std::uint32_t> pixels;
    if (!Render(width, height, pixels)) return false;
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
    clipboard.Clear();
    clipboard.SetData(ui::ClipPng, std::string(png.begin(), png.end()));
    clipboard.SetData(ui::ClipEnhancedMetafile, std::string(emf.begin(), emf.end()));
    return true;
}

bool Chart::Print(const gfx::PrintDestination& destination, const std::string& document_name) {
    gfx::PrintJob job;
    const gfx::PageSize a4{21.0, 29.7};
    if (!job.StartDocument(document_name, destination) ||
        !job.StartPage(a4, gfx::Orientation::landscape))
        return Refuse(job.Error());
    gfx::Canvas* canvas = job.PageCanvas();
    const double cm = canvas->Resolution() / 2.54;
    const gfx::Rect page{cm, cm, (a4.height_cm - 2) * cm, (a4.width_cm - 2) * cm};
    if (!DrawOn(*canvas, page, true)) return false;
    if (!job.EndPage() || !job.EndDocument()) return Refuse(job.Error());
    return true;
}

std::string Chart::Dump() const {
    static constexpr const char* kKinds[] = {"line", "bar", "area"};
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
        out += "set " + std::to_string(s + 1) + " legend " +
               (s < static_cast<int>(legends_.size()) ? legends_[s] : "") + " colour " +
               std::to_string(SetColourIndex(s)) + " values";
        for (int p = 0; p < Points(); ++p) {
            const auto v = Value(s, p);
            char text[40] = "NA";
            if (v) std::snprintf(text, sizeof text, "%.15g", *v);
            out += std::string(" ") + text;
            if (const auto c = PointColour(s, p)) out += "/" + std::to_string(*c);
        }
        out += "\n";
    }
    if (!error_.empty()) out += "error " + error_ + "\n";
    return out;
}

}  // namespace quorin::chart
