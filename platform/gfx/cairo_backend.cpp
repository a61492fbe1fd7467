// Painting canvas calls with Cairo: one context per surface, state applied afresh for every
// call (save, clip, transform, draw, restore) so that a call never leaks state into the next.
#include "platform/gfx/cairo_backend.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <utility>
#include <vector>

namespace quorin::gfx::detail {
namespace {

constexpr double kPointsPerCm = 72.0 / 2.54;

void SetColor(cairo_t* cr, Color c) {
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

cairo_fill_rule_t CairoRule(FillRule rule) {
    return rule == FillRule::even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

}  // namespace

CairoBackend::CairoBackend(cairo_surface_t* surface, CairoKind kind, double dpi,
                           std::shared_ptr<void> keep)
    : keep_(std::move(keep)),
      surface_(surface),
      cr_(cairo_create(surface)),
      kind_(kind),
      dpi_(dpi),
      device_per_unit_(kind == CairoKind::frame ? 1.0 : 72.0 / dpi),
      text_context_([] {
          std::lock_guard guard(FontLock());
          return NewTextContext();
      }()) {}

CairoBackend::~CairoBackend() {
    {
        std::lock_guard guard(FontLock());
        text_context_.reset();
    }
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

bool CairoBackend::Check() {
    cairo_status_t status = cairo_status(cr_);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    error_ = std::string("the surface failed: ") + cairo_status_to_string(status);
    return false;
}

bool CairoBackend::BeginPage(const PageSize& size) {
    if (finished_ || page_open_) {
        error_ = finished_ ? "the surface is finished" : "a page is already open";
        return false;
    }
    // The size of the first page is the surface's own; later pages may differ where the
    // format allows it.
    if (!first_page_) {
        const double w = size.width_cm * kPointsPerCm;
        const double h = size.height_cm * kPointsPerCm;
        if (kind_ == CairoKind::pdf) cairo_pdf_surface_set_size(surface_, w, h);
        if (kind_ == CairoKind::postscript) cairo_ps_surface_set_size(surface_, w, h);
    }
    first_page_ = false;
    page_open_ = true;
    // A page starts as white paper on every surface, so pictures compare alike.
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_restore(cr_);
    return Check();
}

bool CairoBackend::EndPage() {
    if (!page_open_) {
        error_ = "no page is open";
        return false;
    }
    page_open_ = false;
    if (kind_ == CairoKind::frame || kind_ == CairoKind::svg || kind_ == CairoKind::eps) {
        cairo_surface_flush(surface_);
    } else {
        cairo_show_page(cr_);
    }
    return Check();
}

bool CairoBackend::Finish() {
    if (finished_) return Check();
    if (page_open_ && !EndPage()) return false;
    finished_ = true;
    if (kind_ != CairoKind::frame) cairo_surface_finish(surface_);
    return Check();
}

void CairoBackend::SetMatrix(const Transform& t) {
    cairo_matrix_t m{t.xx, t.yx, t.xy, t.yy, t.dx, t.dy};
    cairo_identity_matrix(cr_);
    cairo_scale(cr_, device_per_unit_, device_per_unit_);
    cairo_transform(cr_, &m);
}

void CairoBackend::AppendPath(const Path& path) {
    for (const PathElement& e : path.Elements()) {
        switch (e.verb) {
            case PathVerb::move_to:
                cairo_move_to(cr_, e.points[0].x, e.points[0].y);
                break;
            case PathVerb::line_to:
                cairo_line_to(cr_, e.points[0].x, e.points[0].y);
                break;
            case PathVerb::curve_to:
                cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                               e.points[2].x, e.points[2].y);
                break;
            case PathVerb::close:
                cairo_close_path(cr_);
                break;
        }
    }
}

void CairoBackend::Enter(const DrawState& state) {
    cairo_save(cr_);
    for (const Clip& clip : state.clips) {
        SetMatrix(clip.transform);
        cairo_new_path(cr_);
        // SVG readers take a clip's rule from inside the clip path, where Cairo does not
        // write it: an even-odd clip goes to SVG as its winding equivalent.
        if (kind_ == CairoKind::svg && clip.rule == FillRule::even_odd) {
            AppendPath(clip.path.WindingEquivalent());
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        } else {
            AppendPath(clip.path);
            cairo_set_fill_rule(cr_, CairoRule(clip.rule));
        }
        cairo_clip(cr_);
    }
    SetMatrix(state.transform);
    cairo_new_path(cr_);
}

// Lines of a hatch in one direction at most, across the extents of its shape (a diagonal
// crosses them twice over).
constexpr double MaxHatchLines = 100000;

// Lines of the hatch at whole multiples of the spacing from the canvas origin, so that the
// hatches of neighbouring shapes line up; drawn inside the current path only.
void CairoBackend::StrokeHatch(const Brush& brush) {
    cairo_save(cr_);
    cairo_clip_preserve(cr_);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    const double s = brush.hatch_spacing;
    // Lines sit half their width off the grid, so at whole spacings a frame shows them as
    // crisp pixel rows rather than two half-grey ones.
    const double w = s / 8;
    x1 -= w / 2;
    y1 -= w / 2;
    cairo_new_path(cr_);
    const bool horizontal = brush.hatch == Hatch::horizontal || brush.hatch == Hatch::cross;
    const bool vertical = brush.hatch == Hatch::vertical || brush.hatch == Hatch::cross;
    const bool forward =
        brush.hatch == Hatch::forward_diagonal || brush.hatch == Hatch::diagonal_cross;
    const bool backward =
        brush.hatch == Hatch::backward_diagonal || brush.hatch == Hatch::diagonal_cross;
    // Extents of a huge or degenerate region are bounded by the surface anyway; a cap on the
    // line count keeps a pathological transform from looping for long.
    const double span = std::max(x2 - x1, y2 - y1);
    if (std::isfinite(span) && span / s < MaxHatchLines) {
        // The k-th line from the first multiple of the spacing at or below from, as long as it
        // stays at or below to: counted, not stepped by adding the spacing, which far from the
        // origin can be too small to move a coordinate at all.
        const auto each_line = [s](double from, double to, double offset, const auto& draw) {
            const double first = std::floor(from / s) * s + offset;
            const double count = std::floor((to - first) / s) + 1;
            if (!(count > 0)) return;
            const auto lines = static_cast<long>(std::min(count, 2 * MaxHatchLines + 2));
            for (long k = 0; k < lines; ++k)
                draw(first + static_cast<double>(k) * s);
        };
        if (horizontal)
            each_line(y1, y2, w / 2, [&](double y) {
                cairo_move_to(cr_, x1, y);
                cairo_line_to(cr_, x2, y);
            });
        if (vertical)
            each_line(x1, x2, w / 2, [&](double x) {
                cairo_move_to(cr_, x, y1);
                cairo_line_to(cr_, x, y2);
            });
        // "/" runs along x + y = c, "\" along x - y = c.
        if (forward)
            each_line(x1 + y1, x2 + y2, 0, [&](double c) {
                cairo_move_to(cr_, c - y1, y1);
                cairo_line_to(cr_, c - y2, y2);
            });
        if (backward)
            each_line(x1 - y2, x2 - y1, 0, [&](double c) {
                cairo_move_to(cr_, c + y1, y1);
                cairo_line_to(cr_, c + y2, y2);
            });
    }
    SetColor(cr_, brush.hatch_color);
    cairo_set_line_width(cr_, w);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_dash(cr_, nullptr, 0, 0);
    cairo_stroke(cr_);
    cairo_restore(cr_);
}

void CairoBackend::Fill(const DrawState& state) {
    const Brush& brush = state.brush;
    if (brush.style == BrushStyle::none) return;
    cairo_set_fill_rule(cr_, CairoRule(state.fill_rule));
    SetColor(cr_, brush.color);
    cairo_fill_preserve(cr_);
    if (brush.style == BrushStyle::hatched) StrokeHatch(brush);
}

// Sides of the polygon round caps and joins are drawn with at most. Cairo gives the pen more
// sides the larger its radius is against the tolerance, so a pen millions of pixels wide (a
// wide line under a stretching transform) would take hundreds of millions of them, for every
// join. Past this the tolerance grows with the radius instead: an error of two parts in a
// hundred thousand of the radius, which no picture of an outline that size can show.
constexpr double MaxPenSides = 1000;

// Dashes of one stroke within the clip at most: each becomes a shape of its own for the
// rasteriser, so a path long against its dash period (a fine pattern under a large transform,
// a polyline passing over the picture many times) would have it build millions of them. Past
// this the stroke is drawn solid, as a picture cannot show dashes that dense anyway. Dashes
// outside the clip cost a step each rather than a shape: they are bounded too, far higher.
constexpr double MaxDashes = 100000;
constexpr double MaxDashSteps = 100 * MaxDashes;

namespace {

// The fraction of the line from a to b that lies inside the box.
double FractionInside(Point a, Point b, const Rect& box) {
    double t0 = 0, t1 = 1;
    const double from[] = {a.x, a.y}, step[] = {b.x - a.x, b.y - a.y};
    const double low[] = {box.x, box.y}, high[] = {box.x + box.width, box.y + box.height};
    for (int i = 0; i < 2; ++i) {
        if (step[i] == 0) {
            if (from[i] < low[i] || from[i] > high[i]) return 0;
            continue;
        }
        double enter = (low[i] - from[i]) / step[i], leave = (high[i] - from[i]) / step[i];
        if (enter > leave) std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (t0 >= t1) return 0;
    }
    return t1 - t0;
}

// How far the matrix stretches a unit length at most: the larger axis of the ellipse it makes
// of the unit circle.
double LargestStretch(const cairo_matrix_t& m) {
    const double i = m.xx * m.xx + m.yx * m.yx, j = m.xy * m.xy + m.yy * m.yy;
    return std::sqrt((i + j) / 2 + std::hypot((i - j) / 2, m.xx * m.xy + m.yx * m.yy));
}

// Whether the current path, stroked with the current line width and matrix, makes few enough
// dashes to draw them, one to each `pitch` of its length. Lengths are taken in the user space
// the dashes are measured in, the part within the clip in device space (an affine map keeps
// the fraction of a line); a curve counts as its control polygon, no shorter than the curve.
bool FewEnoughDashes(cairo_t* cr, double pitch) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // A dash whose shape reaches into the clip is drawn: the clip's device extents are widened
    // by the pen's width at the matrix's largest stretch.
    const double reach = cairo_get_line_width(cr) * LargestStretch(m);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    cairo_restore(cr);
    const Rect box{x1 - reach, y1 - reach, x2 - x1 + 2 * reach, y2 - y1 + 2 * reach};

    std::unique_ptr<cairo_path_t, decltype(&cairo_path_destroy)> path(cairo_copy_path(cr),
                                                                      cairo_path_destroy);
    if (path->status != CAIRO_STATUS_SUCCESS) return false;
    double inside = 0, all = 0;
    Point at{}, start{};
    const auto line_to = [&](Point to) {
        const double length = std::hypot(to.x - at.x, to.y - at.y);
        Point from_device = at, to_device = to;
        cairo_user_to_device(cr, &from_device.x, &from_device.y);
        cairo_user_to_device(cr, &to_device.x, &to_device.y);
        all += length;
        inside += length * FractionInside(from_device, to_device, box);
        at = to;
    };
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
            case CAIRO_PATH_MOVE_TO:
                at = start = {d[1].point.x, d[1].point.y};
                break;
            case CAIRO_PATH_LINE_TO:
                line_to({d[1].point.x, d[1].point.y});
                break;
            case CAIRO_PATH_CURVE_TO:
                for (int k = 1; k <= 3; ++k)
                    line_to({d[k].point.x, d[k].point.y});
                break;
            case CAIRO_PATH_CLOSE_PATH:
                line_to(start);
                break;
        }
    }
    // Written so that a NaN or infinite length draws solid.
    return inside / pitch <= MaxDashes && all / pitch <= MaxDashSteps;
}

}  // namespace

void CairoBackend::Stroke(const Pen& pen) {
    if (!pen.visible) return;
    SetColor(cr_, pen.color);
    if (pen.width > 0) {
        cairo_set_line_width(cr_, pen.width);
    } else {
        // Width 0 is the thinnest line the surface shows: one pixel at its resolution,
        // whatever the transform.
        cairo_identity_matrix(cr_);
        cairo_set_line_width(cr_, device_per_unit_);
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const double radius = cairo_get_line_width(cr_) / 2 * LargestStretch(m);
    const double tolerance = radius * (1 - std::cos(2 * std::numbers::pi / MaxPenSides));
    if (std::isfinite(tolerance) && tolerance > cairo_get_tolerance(cr_))
        cairo_set_tolerance(cr_, tolerance);
    // On and off alternate through the list, twice over when its count is odd: a dash and its
    // gap take twice the pattern's length over its count, on average.
    const auto count = static_cast<int>(pen.dashes.size());
    const bool dashed =
        count > 0 &&
        FewEnoughDashes(cr_,
                        2 * std::accumulate(pen.dashes.begin(), pen.dashes.end(), 0.0) / count);
    cairo_set_dash(cr_, dashed ? pen.dashes.data() : nullptr, dashed ? count : 0, 0);
    switch (pen.cap) {
        case LineCap::flat:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
            break;
        case LineCap::square:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
            break;
        case LineCap::round:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
            break;
    }
    switch (pen.join) {
        case LineJoin::miter:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
            break;
        case LineJoin::bevel:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
            break;
        case LineJoin::round:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            break;
    }
    cairo_stroke(cr_);
}

bool CairoBackend::DrawPath(const Path& path, PathPaint paint, const DrawState& state) {
    if (!page_open_) {
        error_ = "no page is open";
        return false;
    }
    Enter(state);
    AppendPath(path);
    if (paint != PathPaint::stroke) Fill(state);
    if (paint != PathPaint::fill) Stroke(state.pen);
    cairo_new_path(cr_);
    cairo_restore(cr_);
    return Check();
}

bool CairoBackend::DrawText(const TextRun& run, const DrawState& state) {
    if (!page_open_) {
        error_ = "no page is open";
        return false;
    }
    std::lock_guard guard(FontLock());
    Enter(state);
    cairo_translate(cr_, run.origin.x, run.origin.y);
    // Counter-clockwise on the page is a negative turn in Cairo's y-down space.
    cairo_rotate(cr_, -state.text.angle_degrees * std::numbers::pi / 180.0);
    // Layouts are in points; the canvas unit is a pixel at the surface's resolution.
    cairo_scale(cr_, dpi_ / 72.0, dpi_ / 72.0);
    LayoutPtr layout = NewLayout(text_context_.get(), state.text, run.utf8);
    pango_cairo_update_context(cr_, text_context_.get());
    pango_layout_context_changed(layout.get());
    SetColor(cr_, state.text.color);
    cairo_move_to(cr_, 0, 0);
    pango_cairo_show_layout(cr_, layout.get());
    cairo_restore(cr_);
    return Check();
}

bool CairoBackend::DrawImage(const Image& image, const Rect& target, const DrawState& state) {
    if (!page_open_) {
        error_ = "no page is open";
        return false;
    }
    cairo_surface_t* pixels =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.Width(), image.Height());
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        error_ = "no memory for the image";
        return false;
    }
    cairo_surface_flush(pixels);
    unsigned char* data = cairo_image_surface_get_data(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    const auto rgb = image.Rgb();
    for (int y = 0; y < image.Height(); ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        const std::uint8_t* in = rgb.data() + static_cast<std::size_t>(y) * image.Width() * 3;
        for (int x = 0; x < image.Width(); ++x, in += 3)
            row[x] = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    }
    cairo_surface_mark_dirty(pixels);
    Enter(state);
    cairo_rectangle(cr_, target.x, target.y, target.width, target.height);
    cairo_clip(cr_);
    cairo_translate(cr_, target.x, target.y);
    cairo_scale(cr_, target.width / image.Width(), target.height / image.Height());
    cairo_set_source_surface(cr_, pixels, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    // An enlarged image shows its pixels as blocks, as every PDF and PostScript viewer does
    // when interpolation is off; a reduced one is smoothed.
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr_, &dx, &dy);
    const bool enlarged = std::hypot(dx, dy) >= 1.0;
    cairo_pattern_set_filter(cairo_get_source(cr_),
                             enlarged ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(pixels);
    return Check();
}

}  // namespace quorin::gfx::detail
