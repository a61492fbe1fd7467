// Marker symbols drawn from their names: a frame ("(" circle, "[" square, "<" diamond, a
// triangle by its pointing side) holding "*" (filled), "." (a dot), "+", "x" or "O".
#include "platform/gfx/kit_markers.h"

#include <cmath>
#include <numbers>
#include <string>

namespace quorin::gfx::kit {
namespace {

using Figures = std::vector<MarkerFigure>;

// An open stroke of two points; both flags stay false, so the ends are not joined back and nothing
// is filled.
MarkerFigure Line(Point a, Point b) {
    return {{a, b}, false, false};
}

// The circle is a closed polygon of 24 corners around the origin. The first corner is not repeated
// at the end, since the closed flag joins the last one to it.
MarkerFigure Circle(double r, bool filled) {
    MarkerFigure f{{}, true, filled};
    constexpr int kSteps = 24;
    for (int i = 0; i < kSteps; ++i) {
        // i = 0 gives (r, 0) and i = 6 gives a quarter turn, (0, r); the last step, i = 23, stops
        // 15 degrees short of the start.
        const double t = 2 * std::numbers::pi * i / kSteps;
        f.points.push_back({r * std::cos(t), r * std::sin(t)});
    }
    return f;
}

MarkerFigure Closed(std::vector<Point> points, bool filled) {
    return {std::move(points), true, filled};
}

void Plus(Figures& f, double r) {
    f.push_back(Line({-r, 0}, {r, 0}));
    f.push_back(Line({0, -r}, {0, r}));
}

// r is half the side of the square the strokes span, so their tips lie r times 1.41 from the
// centre: 0.7 reaches about 0.99, just inside a unit circle.
void Cross(Figures& f, double r) {
    f.push_back(Line({-r, -r}, {r, r}));
    f.push_back(Line({-r, r}, {r, -r}));
}

// A framed symbol: the frame's outline and what it holds ("*" fills the frame).
Figures Framed(const std::vector<Point>& outline, bool circle, char inside, double reach) {
    Figures f;
    // The star adds no figure of its own: it fills the frame here and then falls to the default
    // case below.
    const bool filled = inside == '*';
    // With circle set the outline is not read, so the caller may pass an empty one.
    f.push_back(circle ? Circle(1, filled) : Closed(outline, filled));
    switch (inside) {
        case '.':
            f.push_back(Circle(0.18, true));
            break;
        case '+':
            Plus(f, reach);
            break;
        case 'x':
            Cross(f, reach);
            break;
        case 'O':
            f.push_back(Circle(0.55, false));
            break;
        default:
            break;
    }
    return f;
}

// These outlines list every corner once, in drawing order; Closed joins the last to the first.
const std::vector<Point> kSquare = {{-0.85, -0.85}, {0.85, -0.85}, {0.85, 0.85}, {-0.85, 0.85}};
const std::vector<Point> kDiamond = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
const std::vector<Point> kUp = {{-1, -0.8}, {1, -0.8}, {0, 1}};
const std::vector<Point> kDown = {{-1, 0.8}, {0, -1}, {1, 0.8}};
const std::vector<Point> kRight = {{-0.8, -1}, {1, 0}, {-0.8, 1}};
const std::vector<Point> kLeft = {{0.8, -1}, {0.8, 1}, {-1, 0}};

// The outline of a triangle symbol: its two sides ("/\\", "|>", "<|", "\\/"), or them with "*"
// or "." between; null for anything else.
const std::vector<Point>* TriangleOf(std::string_view s) {
    struct Triangle {
        std::string_view sides;
        const std::vector<Point>* outline;
    };
    // The table holds pointers to the namespace constants, which live as long as the program, so a
    // caller may keep the returned outline without owning it.
    static const Triangle kTriangles[] = {
        {"/\\", &kUp}, {"|>", &kRight}, {"<|", &kLeft}, {"\\/", &kDown}};
    for (const Triangle& t : kTriangles) {
        if (s == t.sides) return t.outline;
        if (s.size() == 3 && (s[1] == '*' || s[1] == '.') && s.front() == t.sides[0] &&
            s.back() == t.sides[1])
            return t.outline;
    }
    return nullptr;
}

}  // namespace

std::vector<MarkerFigure> MarkerFigures(std::string_view s) {
    Figures f;
    if (s == "*") {
        // Straight arms of 1 and diagonals of 0.7 put all eight tips at nearly the same distance
        // from the centre.
        Plus(f, 1);
        Cross(f, 0.7);
    } else if (s == "X") {
        Cross(f, 0.85);
    } else if (s == "+") {
        Plus(f, 1);
    } else if (s == ".") {
        f.push_back(Circle(0.18, true));
    } else if (s == "O") {
        f.push_back(Circle(1, false));
    } else if (s.size() == 3 && s.front() == '(' && s.back() == ')') {
        if (std::string_view("*.+xO").find(s[1]) == std::string_view::npos) return {};
        // The diagonal cross is held to 0.7 so that its tips stay within the circle, while the
        // plus may touch it at 1.
        return Framed({}, true, s[1], s[1] == 'x' ? 0.7 : 1);
    } else if (s == "[]" || s == "<>") {
        return Framed(s == "[]" ? kSquare : kDiamond, false, ' ', 0);
    } else if (s.size() == 3 &&
               ((s.front() == '[' && s.back() == ']') || (s.front() == '<' && s.back() == '>'))) {
        // The square takes a cross but no plus and the diamond a plus but no cross, so "[+]" and
        // "<x>" give an empty result.
        if (std::string_view(s.front() == '[' ? "*.x" : "*.+").find(s[1]) == std::string_view::npos)
            return {};
        // 0.85 is the square's half side, so the cross ends exactly on its corners; in the diamond
        // the plus stops short of the points at 1.
        return Framed(s.front() == '[' ? kSquare : kDiamond, false, s[1], 0.85);
    } else if (const std::vector<Point>* outline = TriangleOf(s)) {
        // The reach may be 0 because TriangleOf lets through only a star, a dot or nothing inside,
        // and none of these uses it.
        return Framed(*outline, false, s.size() == 3 ? s[1] : ' ', 0);
    } else if (s == "#") {
        for (const double at : {-0.35, 0.35}) {
            f.push_back(Line({at, -1}, {at, 1}));
            f.push_back(Line({-1, at}, {1, at}));
        }
    } else if (s == "++") {
        for (const double at : {-0.15, 0.15}) {
            f.push_back(Line({at, -1}, {at, 1}));
            f.push_back(Line({-1, at}, {1, at}));
        }
    } else if (s == "/ \\") {
        f.push_back({{{-1, -0.8}, {0, 1}, {1, -0.8}}, false, false});
    } else if (s == "/_\\") {
        // The base is 2 wide and the height 1.73, which makes the three sides equal.
        f.push_back(Closed({{-1, -1}, {1, -1}, {0, 0.73}}, false));
    } else if (s == "/__\\") {
        f.push_back(Closed({{-1, -0.8}, {1, -0.8}, {0.4, 0.8}, {-0.4, 0.8}}, false));
    } else if (s == "/_^_\\") {
        f.push_back(Closed({{-1, -0.8}, {1, -0.8}, {0, 1}}, false));
        // The inner wedge is left open because its feet already stand on the outer triangle's
        // base.
        f.push_back({{{-0.45, -0.8}, {0, 0}, {0.45, -0.8}}, false, false});
    } else if (s == "|") {
        f.push_back(Line({0, -1}, {0, 1}));
    } else if (s == "/") {
        f.push_back(Line({-1, -1}, {1, 1}));
    } else if (s == "\\") {
        f.push_back(Line({-1, 1}, {1, -1}));
    } else if (s == "Y") {
        f.push_back({{{-1, 1}, {0, 0}, {1, 1}}, false, false});
        f.push_back(Line({0, 0}, {0, -1}));
    } else if (s == "Z") {
        f.push_back({{{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}, false, false});
    }
    return f;
}

}  // namespace quorin::gfx::kit
