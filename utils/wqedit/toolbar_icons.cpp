// Toolbar pictures; see toolbar_icons.h. Each is a few filled shapes with dark outlines on a
// 24-pixel square, drawn through the graphics kit onto a frame.
#include "utils/wqedit/toolbar_icons.h"

#include <memory>
#include <string>

#include "platform/gfx/canvas.h"
#include "platform/gfx/surface.h"

namespace quorin::utils {

namespace {

using gfx::Canvas;
using gfx::Point;
using gfx::Rect;

// The background of each picture. DrawToolbarIcon repeats this value as a number for its fallback,
// so the two have to change together.
constexpr gfx::Color Face{0xD4, 0xD0, 0xC8};
constexpr gfx::Color Outline{0x30, 0x30, 0x30};
constexpr gfx::Color White{0xFF, 0xFF, 0xFF};

// Sets both the fill and the pen, and they stay in force until the next change. Shapes drawn after
// a helper that changes the pen need a new call.
void Paint(Canvas& canvas, gfx::Color fill, bool outline = true) {
    gfx::Brush brush;
    brush.color = fill;
    canvas.SetBrush(brush);
    gfx::Pen pen;
    pen.visible = outline;
    pen.color = Outline;
    canvas.SetPen(pen);
}

// A sheet with its top right corner folded over. The fold is a third of the width: 13 wide gives
// about 4.3. The polygon leaves that corner out and the open line then adds the crease, so the two
// together show the fold.
void Page(Canvas& canvas, double x, double y, double w, double h) {
    Paint(canvas, White);
    const double fold = w / 3;
    const Point sheet[] = {
        {x, y}, {x + w - fold, y}, {x + w, y + fold}, {x + w, y + h}, {x, y + h}};
    canvas.Polygon(sheet);
    const Point corner[] = {{x + w - fold, y}, {x + w - fold, y + fold}, {x + w, y + fold}};
    canvas.Polyline(corner);
}

void TextLines(Canvas& canvas, double x, double y, double w, int count) {
    gfx::Pen pen;
    pen.color = {0x80, 0x80, 0x80};
    canvas.SetPen(pen);
    for (int i = 0; i < count; ++i)
        canvas.Line({x, y + 2.0 * i}, {x + w, y + 2.0 * i});
}

void QuestionMark(Canvas& canvas, double x, double y, double points, gfx::Color colour) {
    gfx::TextStyle style;
    style.face = "Arial";
    style.size_points = points;
    style.bold = true;
    style.color = colour;
    canvas.SetTextStyle(style);
    canvas.Text({x, y}, "?");
}

// Shapes are painted from back to front, so a later one covers what it overlaps and the order
// within a case matters. Coordinates such as 2.5 lie in the middle of a pixel, which keeps a thin
// outline within one row or column.
void Draw(Canvas& canvas, toolbar_icon icon) {
    switch (icon) {
        case toolbar_icon::new_file:
            Page(canvas, 5.5, 2.5, 13, 18);
            break;
        case toolbar_icon::open: {
            Paint(canvas, {0xE0, 0xB0, 0x30});
            const Point back[] = {{2.5, 6.5},  {8.5, 6.5},   {10.5, 8.5},
                                  {19.5, 8.5}, {19.5, 19.5}, {2.5, 19.5}};
            canvas.Polygon(back);
            Paint(canvas, {0xF5, 0xD7, 0x6E});
            // The front flap shares the folder's bottom edge from 2.5 to 19.5 and leans right,
            // covering the lower part of the back.
            const Point flap[] = {{2.5, 19.5}, {6.5, 11.5}, {22.5, 11.5}, {19.5, 19.5}};
            canvas.Polygon(flap);
            break;
        }
        case toolbar_icon::save:
            Paint(canvas, {0x1F, 0x4E, 0x99});
            canvas.Rectangle({3.5, 3.5, 17, 17});
            Paint(canvas, White);
            canvas.Rectangle({6.5, 3.5, 11, 7});
            Paint(canvas, {0xB8, 0xB8, 0xB8});
            canvas.Rectangle({7.5, 14.5, 9, 6});
            Paint(canvas, {0x1F, 0x4E, 0x99}, false);
            canvas.Rectangle({13, 15.5, 2, 4});
            break;
        case toolbar_icon::cut: {
            // The blades need a wider pen than Paint sets, so it is made here; the Paint call for
            // the handles puts the normal outline back.
            gfx::Pen blade;
            blade.color = Outline;
            blade.width = 1.5;
            canvas.SetPen(blade);
            canvas.Line({9, 14}, {16, 3});
            canvas.Line({15, 14}, {8, 3});
            Paint(canvas, {0xC0, 0x20, 0x20});
            canvas.Ellipse({4.5, 14.5, 6, 6});
            canvas.Ellipse({13.5, 14.5, 6, 6});
            // The finger holes are discs in the background colour, which makes the handles look
            // open.
            Paint(canvas, Face);
            canvas.Ellipse({6.5, 16.5, 2, 2});
            canvas.Ellipse({15.5, 16.5, 2, 2});
            break;
        }
        case toolbar_icon::copy:
            Page(canvas, 3.5, 2.5, 11, 14);
            TextLines(canvas, 5.5, 8.5, 6, 3);
            // The second sheet starts at x 9.5 and covers the right ends of the first sheet's text
            // lines, which run to 11.5; the first sheet must be finished before it.
            Page(canvas, 9.5, 7.5, 11, 14);
            TextLines(canvas, 11.5, 13.5, 6, 3);
            break;
        case toolbar_icon::paste:
            Paint(canvas, {0x9C, 0x6B, 0x30});
            canvas.Rectangle({3.5, 4.5, 13, 17});
            Paint(canvas, {0xB8, 0xB8, 0xB8});
            canvas.Rectangle({6.5, 2.5, 7, 4});
            Page(canvas, 10.5, 9.5, 10, 12);
            TextLines(canvas, 12.5, 14.5, 5, 3);
            break;
        case toolbar_icon::print:
            Page(canvas, 6.5, 2.5, 11, 9);
            // The body starts at y 10.5 and hides the lower edge of the sheet above, which ends at
            // 11.5, so the paper seems to go in. The white sheet drawn last comes out in front.
            Paint(canvas, {0xA8, 0xA8, 0xA8});
            canvas.Rectangle({2.5, 10.5, 19, 8});
            Paint(canvas, {0x20, 0xA0, 0x20}, false);
            canvas.Rectangle({17, 12, 2, 2});
            Paint(canvas, White);
            canvas.Rectangle({6.5, 15.5, 11, 6});
            break;
        case toolbar_icon::help:
            Paint(canvas, {0xFF, 0xF4, 0xB0});
            canvas.Ellipse({2.5, 2.5, 19, 19});
            QuestionMark(canvas, 7.5, 3, 12, {0x10, 0x30, 0xA0});
            break;
        case toolbar_icon::context_help: {
            Paint(canvas, White);
            const Point arrow[] = {{3.5, 2.5}, {3.5, 17.5}, {7, 14},   {9.5, 19.5},
                                   {12, 18.5}, {9.5, 13},   {14.5, 13}};
            canvas.Polygon(arrow);
            QuestionMark(canvas, 13, 7, 10, {0x10, 0x30, 0xA0});
            break;
        }
    }
}

}  // namespace

// Returns the picture row by row, ToolbarIconSize squared values with red, green and blue in the
// low 24 bits.
std::vector<std::uint32_t> DrawToolbarIcon(toolbar_icon icon) {
    std::string error;
    std::unique_ptr<gfx::FrameSurface> frame =
        gfx::OpenFrame(ToolbarIconSize, ToolbarIconSize, error);
    std::vector<std::uint32_t> pixels;
    // Without a frame the caller still gets a plain square of the full size in the background
    // colour. The error text is not passed on.
    if (!frame) return std::vector<std::uint32_t>(ToolbarIconSize * ToolbarIconSize, 0xD4D0C8);
    Canvas& canvas = frame->GetCanvas();
    // Fills the whole square first and without an outline, which would otherwise draw a dark
    // border around each picture.
    Paint(canvas, Face, false);
    canvas.Rectangle({0, 0, ToolbarIconSize, ToolbarIconSize});
    Draw(canvas, icon);
    pixels.reserve(ToolbarIconSize * ToolbarIconSize);
    // Appends the rows in the order they are handed over. The mask clears the top byte, so
    // 0xFFD4D0C8 becomes 0xD4D0C8, the same form as the fallback.
    frame->ReadRows([&pixels](int, const std::uint32_t* row) {
        for (int x = 0; x < ToolbarIconSize; ++x)
            pixels.push_back(row[x] & 0xFFFFFFu);
    });
    return pixels;
}

}  // namespace quorin::utils
