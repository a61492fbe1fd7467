// The drawings of the picture tests (see test_scenes.h).
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gfx/test_scenes.h"

namespace quorin::gfx::testing {
namespace {

constexpr Color kBlack{0, 0, 0};
constexpr Color kRed{200, 30, 30};
constexpr Color kBlue{30, 60, 200};
constexpr Color kGreen{30, 150, 60};
constexpr Color kYellow{250, 220, 80};

// Builds a whole new pen each time, so dashes, cap or join of an earlier pen cannot carry over
// into the next line.
Pen MakePen(Color color, double width, std::vector<double> dashes = {}, LineCap cap = LineCap::flat,
            LineJoin join = LineJoin::miter) {
    Pen pen;
    pen.color = color;
    pen.width = width;
    pen.dashes = std::move(dashes);
    pen.cap = cap;
    pen.join = join;
    return pen;
}

Brush Solid(Color color) {
    Brush brush;
    brush.color = color;
    return brush;
}

// The face is fixed to Arial because the PDF font test looks for its substitute, LiberationSans,
// in the "texts" scene.
TextStyle Style(double size, TextAnchor anchor = TextAnchor::top_left, double angle = 0) {
    TextStyle style;
    style.face = "Arial";
    style.size_points = size;
    style.anchor = anchor;
    style.angle_degrees = angle;
    return style;
}

// A red cross reaching 4 pixels each way from the anchor point, so a person can see where the text
// should hang. Save and Restore keep its pen from leaking into the caller's drawing.
void Marker(Canvas& c, Point p) {
    c.Save();
    c.SetPen(MakePen(kRed, 1));
    c.Line({p.x - 4, p.y}, {p.x + 4, p.y});
    c.Line({p.x, p.y - 4}, {p.x, p.y + 4});
    c.Restore();
}

// Three groups: caps on thick solid lines, dash patterns on thin ones, and joins on zigzags. The
// lines of a group share their end points, so a square or round cap shows as extra length, 3
// pixels at each end for a width of 6.
void Dashes(Canvas& c) {
    const LineCap caps[] = {LineCap::flat, LineCap::square, LineCap::round};
    for (int i = 0; i < 3; ++i) {
        c.SetPen(MakePen(kBlue, 6, {}, caps[i]));
        c.Line({20, 15.0 + 15 * i}, {90, 15.0 + 15 * i});
    }
    const std::vector<double> patterns[] = {{12, 4}, {2, 4}, {12, 4, 2, 4}};
    for (int i = 0; i < 3; ++i) {
        c.SetPen(MakePen(kBlack, 2, patterns[i]));
        c.Line({110, 15.0 + 15 * i}, {190, 15.0 + 15 * i});
    }
    const LineJoin joins[] = {LineJoin::miter, LineJoin::bevel, LineJoin::round};
    for (int i = 0; i < 3; ++i) {
        c.SetPen(MakePen(kGreen, 10, {}, LineCap::flat, joins[i]));
        const double x = 25.0 + 60 * i;
        // The peak is narrow, about 40 degrees, and the pen thick, so the three kinds of corner
        // differ clearly.
        const Point zigzag[] = {{x, 135}, {x + 20, 80}, {x + 40, 135}};
        c.Polyline(zigzag);
    }
}

void Hatches(Canvas& c) {
    const Hatch kinds[] = {
        Hatch::horizontal,       Hatch::vertical,          Hatch::cross,
        Hatch::forward_diagonal, Hatch::backward_diagonal, Hatch::diagonal_cross};
    c.SetPen(MakePen(kBlack, 1));
    for (int i = 0; i < 6; ++i) {
        Brush brush;
        brush.style = BrushStyle::hatched;
        brush.color = kYellow;
        brush.hatch_color = kBlue;
        brush.hatch = kinds[i];
        c.SetBrush(brush);
        // Three columns and two rows: i = 4 falls in column 1, row 1, at (73, 80). The steps of 63
        // and 70 leave gaps between the boxes.
        c.Rectangle({10.0 + 63 * (i % 3), 10.0 + 70 * (i / 3), 55, 60});
    }
}

void Fills(Canvas& c) {
    std::array<Point, 5> star;
    c.SetPen(MakePen(kBlack, 1));
    c.SetBrush(Solid(kRed));
    // The same star twice. Steps of 144 degrees join every second corner of a pentagon, so the
    // outline crosses itself and goes round the middle twice: the even-odd rule leaves the middle
    // open, the winding rule fills it.
    for (int side = 0; side < 2; ++side) {
        const double cx = 50 + 100 * side;
        for (int i = 0; i < 5; ++i) {
            const double a = (90 + i * 144) * 3.14159265358979 / 180;
            // The sine is subtracted because y grows downwards: the first corner, at 90 degrees,
            // is the top one at y = 30.
            star[i] = {cx + 45 * std::cos(a), 75 - 45 * std::sin(a)};
        }
        c.SetFillRule(side == 0 ? FillRule::even_odd : FillRule::winding);
        c.Polygon(star);
    }
}

void EllipsesAndArcs(Canvas& c) {
    c.SetPen(MakePen(kBlack, 2));
    c.SetBrush(Solid(kGreen));
    c.Ellipse({10, 10, 80, 50});
    Brush none;
    none.style = BrushStyle::none;
    c.SetBrush(none);
    c.SetPen(MakePen(kBlue, 4, {}, LineCap::round));
    c.Arc({110, 10, 80, 60}, 0, 135);
    c.SetPen(MakePen(kBlack, 1));
    c.SetBrush(Solid(kYellow));
    c.Pie({20, 70, 70, 70}, 30, 270);
    c.SetBrush(Solid(kRed));
    c.Pie({110, 80, 80, 60}, -45, 90);
}

// Listed row by row like the grid in TextAnchors, so an anchor's place in the grid matches its
// meaning. Reordering these changes the golden picture.
constexpr TextAnchor kAnchors[] = {
    TextAnchor::top_left,    TextAnchor::top_center,    TextAnchor::top_right,
    TextAnchor::middle_left, TextAnchor::center,        TextAnchor::middle_right,
    TextAnchor::bottom_left, TextAnchor::bottom_center, TextAnchor::bottom_right};

void TextAnchors(Canvas& c) {
    for (int i = 0; i < 9; ++i) {
        const Point p{40.0 + 60 * (i % 3), 30.0 + 45 * (i / 3)};
        c.SetTextStyle(Style(11, kAnchors[i]));
        // "A" and "g" together reach above and below the baseline, which sets the vertical anchors
        // apart. The PDF test looks for some of these numbered labels.
        c.Text(p, "Ag" + std::to_string(i));
        Marker(c, p);
    }
}

// Each text turns about its own marked point, so a wrong centre of rotation shows as text away
// from its cross.
void TextRotated(Canvas& c) {
    const double angles[] = {0, 45, 90, 180};
    const Point at[] = {{10, 20}, {40, 140}, {150, 140}, {190, 40}};
    for (int i = 0; i < 4; ++i) {
        c.SetTextStyle(Style(12, TextAnchor::bottom_left, angles[i]));
        c.Text(at[i], "Turn " + std::to_string(static_cast<int>(angles[i])));
        Marker(c, at[i]);
    }
    TextStyle s = Style(12);
    s.face = "Times New Roman";
    s.bold = true;
    s.underline = true;
    s.color = kBlue;
    c.SetTextStyle(s);
    c.Text({80, 60}, "Bold under");
    // The same style object is used again, so bold and underline have to be switched off here.
    s.face = "Courier New";
    s.bold = false;
    s.underline = false;
    s.italic = true;
    s.strikeout = true;
    s.color = kRed;
    c.SetTextStyle(s);
    c.Text({80, 85}, "Italic out");
}

void Stripes(Canvas& c) {
    c.SetPen(MakePen(kBlue, 4));
    // Each stripe leans 150 pixels to the right on its way up, so the first ones start that far
    // left of the picture; starting at 0 would leave the upper left corner bare.
    for (int x = -150; x < 200; x += 12)
        c.Line({static_cast<double>(x), 150}, {x + 150.0, 0});
}

void Clipping(Canvas& c) {
    // Every clip is set between Save and Restore, since a further clip can only narrow the one in
    // force and the next case needs the full area again.
    c.Save();
    c.ClipToRect({10, 10, 80, 60});
    Stripes(c);
    c.Restore();
    c.Save();
    Path ring;
    ring.AddEllipse({110, 20, 80, 120});
    // Lies wholly inside the first ellipse, so under the even-odd rule it becomes a hole and the
    // stripes show only in the ring.
    ring.AddEllipse({130, 50, 40, 60});
    c.ClipToPath(ring, FillRule::even_odd);
    Stripes(c);
    c.Restore();
    c.SetPen(MakePen(kBlack, 1));
    Brush none;
    none.style = BrushStyle::none;
    c.SetBrush(none);
    c.Rectangle({10, 90, 80, 50});
    c.Save();
    c.ClipToRect({10, 90, 80, 50});
    // Two clips leave what they share: x from 50 to 90 and y from 90 to 110. The rectangle below
    // covers the whole picture, yet only this 40 x 20 patch may turn green.
    c.ClipToRect({50, 70, 60, 40});
    c.SetBrush(Solid(kGreen));
    c.Rectangle({0, 0, 200, 150});
    c.Restore();
}

void Transforms(Canvas& c) {
    c.SetPen(MakePen(kBlack, 2));
    c.SetBrush(Solid(kYellow));
    c.Save();
    // The order matters: the box is centred on the origin, so moving first and turning second
    // spins it in place about (50, 75). Combined the other way round, it would swing about the
    // picture's corner.
    c.ApplyTransform(Transform::Translation(50, 75));
    c.ApplyTransform(Transform::Rotation(30));
    c.Rectangle({-30, -20, 60, 40});
    c.SetTextStyle(Style(10, TextAnchor::center));
    c.Text({0, 0}, "turned");
    c.Restore();
    c.Save();
    c.SetTransform({1, 0, 0.5, 1, 120, 20});  // a shear
    c.ApplyTransform(Transform::Scaling(1.5, 0.8));
    c.SetBrush(Solid(kGreen));
    c.Ellipse({0, 0, 30, 60});
    c.Restore();
    // Drawn after Restore to show that the shear, the scaling and the green brush are all gone: it
    // must be upright and yellow.
    c.Rectangle({150, 110, 40, 30});
}

void Images(Canvas& c) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Gives each of the 12 pixels its own colour, with red growing along x and green along
            // y, so a flipped or transposed image is noticed. The largest values, 3 * 80 and 2 *
            // 120, are 240 and fit a byte.
            rgb.push_back(static_cast<std::uint8_t>(x * 80));
            rgb.push_back(static_cast<std::uint8_t>(y * 120));
            rgb.push_back(static_cast<std::uint8_t>(200 - x * 40));
        }
    const auto image = Image::FromRgb(rgb, 4, 3);
    c.DrawImage(*image, {10, 10, 80, 60});
    c.DrawImage(*image, {110, 10, 40, 130});
    c.Save();
    c.ApplyTransform(Transform::Translation(170, 75));
    c.ApplyTransform(Transform::Rotation(90));
    // Centred on the origin, so after the quarter turn it stands 30 wide and 120 high about (170,
    // 75), from x = 155 to 185.
    c.DrawImage(*image, {-60, -15, 120, 30});
    c.Restore();
}

}  // namespace

// Built on the first call and shared afterwards. Tests pick entries 4 and 5 by position, so new
// scenes belong at the end. A name is also the file name of the scene's outputs and golden, and
// the listed words must be found in its PDF text.
const std::vector<Scene>& Scenes() {
    static const std::vector<Scene> scenes = {
        {"dashes", Dashes, {}},
        {"hatches", Hatches, {}},
        {"fills", Fills, {}},
        {"ellipses", EllipsesAndArcs, {}},
        {"anchors", TextAnchors, {"Ag0", "Ag4", "Ag8"}},
        {"texts", TextRotated, {"Turn", "Bold", "Italic"}},
        {"clipping", Clipping, {}},
        {"transforms", Transforms, {}},
        {"images", Images, {}},
    };
    return scenes;
}

}  // namespace quorin::gfx::testing
