// The HPGL recorder behind HpglSurface.
#include "platform/gfx/hpgl_recorder.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/gfx/metafile_recorder.h"

namespace quorin::gfx {
namespace {

// Turns centimetres into plotter units: at 96 dpi, 96 canvas units are 2.54 cm, so 2.54 * 400 =
// 1016 units.
constexpr double kUnitsPerCm = 400;  // 0.025 mm a plotter unit
constexpr double kCmPerInch = 2.54;

// The plotter's pens 1 to 7 as viewers colour them; pen 0 puts the pen away (white paper).
struct PenColor {
    int pen;
    Color color;
};
constexpr PenColor kPens[] = {
    {0, {255, 255, 255}}, {1, {0, 0, 0}},     {2, {255, 0, 0}},   {3, {0, 255, 0}},
    {4, {0, 0, 255}},     {5, {0, 255, 255}}, {6, {255, 0, 255}}, {7, {255, 255, 0}},
};

// Picks the pen at the smallest squared RGB distance; a tie keeps the earlier entry of kPens. Pen
// 0 competes like the rest, and callers take it as "draw nothing": grey 128 is 48387 from white
// and 49152 from black, so it leaves no ink, while grey 127 goes to pen 1.
int PenOf(Color c) {
    int best = 1;
    long best_distance = -1;
    for (const PenColor& p : kPens) {
        const long dr = c.red - p.color.red, dg = c.green - p.color.green,
                   db = c.blue - p.color.blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = p.pen;
            best_distance = distance;
        }
    }
    return best;
}

Point CubicAt(Point a, Point b, Point c, Point d, double t) {
    const double u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

// Labels end at this character, which a text therefore cannot hold.
constexpr char kLabelEnd = '\x03';

}  // namespace

// Appends commands to body_ as draw calls come in and adds the header and footer when Program is
// asked for. Two pieces of state shape the text: page_, which Y needs to flip the axis, and pen_,
// which mirrors the pen that body_ last selected.
class HpglRecorder final : public DrawingBackend {
  public:
    explicit HpglRecorder(double dpi) : dpi_(dpi) {}

    bool BeginPage(const PageSize& size) override {
        // Y measures from this height, so the size has to be in place before anything is drawn.
        page_ = size;
        Clear();
        return true;
    }
    bool EndPage() override { return true; }
    bool Finish() override { return true; }

    bool DrawPath(const Path& path, PathPaint paint, const DrawState& state) override {
        const auto figures = Figures(path, state.transform);
        if (paint != PathPaint::stroke && state.brush.style != BrushStyle::none &&
            PenOf(state.brush.color) != 0) {
            SelectPen(PenOf(state.brush.color));
            for (const auto& figure : figures) {
                // Fewer than three points enclose no area.
                if (figure.size() < 3) continue;
                // The pen's position when PM0 arrives is the polygon's first vertex, so the move
                // comes before it and LineThrough starts at index 1.
                MoveTo(figure.front());
                body_ += "PM0;";
                LineThrough(figure, 1, true);
                body_ += "PM2;FP;";
            }
        }
        if (paint != PathPaint::fill && state.pen.visible && PenOf(state.pen.color) != 0) {
            SelectPen(PenOf(state.pen.color));
            for (const auto& figure : figures) {
                if (figure.empty()) continue;
                MoveTo(figure.front());
                // The outline of a filled shape is closed here; a plain stroke stays open unless
                // the path itself holds a close element.
                LineThrough(figure, 1, paint != PathPaint::stroke);
            }
        }
        return true;
    }

    bool DrawText(const TextRun& run, const DrawState& state) override {
        const int pen = PenOf(state.text.color);
        // Leaving on an empty text also keeps the division by `count` below from dividing by zero.
        if (pen == 0 || run.utf8.empty()) return true;
        SelectPen(pen);
        // The baseline's start: the ascent below the box's top-left corner, turned with it.
        const double turn = state.text.angle_degrees * M_PI / 180;
        // Canvas y grows downward: at angle 0 this lies `ascent` below the origin, at 90 degrees
        // `ascent` to its right.
        const Point start{run.origin.x + std::sin(turn) * run.extents.ascent,
                          run.origin.y + std::cos(turn) * run.extents.ascent};
        const Point at = state.transform.Apply(start);
        const double count = static_cast<double>(run.utf8.size());
        const double width_cm = run.extents.width / count / dpi_ * kCmPerInch;
        const double height_cm = (run.extents.ascent) * 0.7 / dpi_ * kCmPerInch;
        char size[96];
        // SI takes the character size in centimetres, DI the direction as run and rise. Plotter y
        // points up, so a counterclockwise turn keeps the sine's sign.
        std::snprintf(size, sizeof size, "SI%.3f,%.3f;DI%.4f,%.4f;", width_cm * 0.66, height_cm,
                      std::cos(turn), std::sin(turn));
        body_ += size;
        MoveTo(at);
        body_ += "LB";
        // A line break would move the pen inside the label, so CR and LF are dropped along with
        // the terminator.
        for (const char c : run.utf8)
            if (c != kLabelEnd && c != '\n' && c != '\r') body_ += c;
        body_ += kLabelEnd;
        body_ += ";";
        return true;
    }

    // A plotter cannot lay down pixels: the image's box is outlined so its place shows.
    bool DrawImage(const Image&, const Rect& target, const DrawState& state) override {
        Path box;
        box.AddRectangle(target);
        DrawState outline = state;
        outline.brush.style = BrushStyle::none;
        return DrawPath(box, PathPaint::stroke, outline);
    }

    std::string Error() const override { return ""; }

    // The footer goes into the returned copy and not into body_, so drawing can go on after a
    // call.
    std::string Program() const { return "IN;SC;" + body_ + "PU;SP0;\n"; }
    void Clear() {
        body_.clear();
        // Otherwise the next drawing with the same pen would skip its SP command, though the
        // emptied body no longer selects one.
        pen_ = -1;
    }

  private:
    using Figure = std::vector<Point>;

    // Figures of the path in page points (transform applied), curves flattened.
    std::vector<Figure> Figures(const Path& path, const Transform& transform) const {
        std::vector<Figure> figures;
        Point last;
        for (const PathElement& e : path.Elements()) {
            switch (e.verb) {
                case PathVerb::move_to:
                    figures.emplace_back();
                    last = e.points[0];
                    figures.back().push_back(transform.Apply(last));
                    break;
                case PathVerb::line_to:
                    if (figures.empty()) figures.emplace_back(Figure{transform.Apply(last)});
                    last = e.points[0];
                    figures.back().push_back(transform.Apply(last));
                    break;
                case PathVerb::curve_to:
                    if (figures.empty()) figures.emplace_back(Figure{transform.Apply(last)});
                    // Eight chords a curve; i starts at 1 since the point at t = 0 is already in
                    // the figure.
                    for (int i = 1; i <= 8; ++i)
                        figures.back().push_back(transform.Apply(
                            CubicAt(last, e.points[0], e.points[1], e.points[2], i / 8.0)));
                    last = e.points[2];
                    break;
                case PathVerb::close:
                    // Repeats the first point, which LineThrough recognises and does not add a
                    // second time.
                    if (!figures.empty() && !figures.back().empty())
                        figures.back().push_back(figures.back().front());
                    break;
            }
        }
        return figures;
    }

    long X(double x) const { return std::lround(x / dpi_ * kCmPerInch * kUnitsPerCm); }
    // Flips the axis: y = 96 at 96 dpi on a 10 cm page gives (10 - 2.54) * 400 = 2984.
    long Y(double y) const {
        return std::lround((page_.height_cm - y / dpi_ * kCmPerInch) * kUnitsPerCm);
    }

    void SelectPen(int pen) {
        if (pen == pen_) return;
        body_ += "SP" + std::to_string(pen) + ";";
        pen_ = pen;
    }
    void MoveTo(Point p) {
        body_ += "PU" + std::to_string(X(p.x)) + "," + std::to_string(Y(p.y)) + ";";
    }
    void LineThrough(const Figure& figure, std::size_t from, bool close) {
        // A one-point figure thus leaves only its move, with no pen-down command.
        if (figure.size() <= from) return;
        body_ += "PD";
        for (std::size_t i = from; i < figure.size(); ++i) {
            if (i > from) body_ += ",";
            body_ += std::to_string(X(figure[i].x)) + "," + std::to_string(Y(figure[i].y));
        }
        if (close && !(figure.back().x == figure.front().x && figure.back().y == figure.front().y))
            body_ += "," + std::to_string(X(figure.front().x)) + "," +
                     std::to_string(Y(figure.front().y));
        body_ += ";";
    }

    double dpi_;
    PageSize page_;
    std::string body_;
    // -1 means that body_ selects no pen yet; PenOf gives 0 to 7, so the first SelectPen writes
    // its command.
    int pen_ = -1;
};

HpglSurface::HpglSurface(std::unique_ptr<HpglRecorder> recorder, HpglRecorder* raw, PageSize size,
                         double dpi)
    : Surface(std::move(recorder), size, dpi), recorder_(raw) {}

std::string HpglSurface::Program() const {
    return recorder_->Program();
}

void HpglSurface::Clear() {
    recorder_->Clear();
}

bool HpglSurface::WriteTo(const std::string& path, std::string& error) const {
    const std::string program = Program();
    return ReplaceFile(path, std::vector<std::uint8_t>(program.begin(), program.end()), error) ==
           ReplaceStage::done;
}

std::unique_ptr<HpglSurface> OpenHpgl(PageSize size, double dpi) {
    // NaN and infinity fail here too; X and Y divide by dpi, so it must be above zero.
    if (!(std::isfinite(size.width_cm) && std::isfinite(size.height_cm) && size.width_cm > 0 &&
          size.height_cm > 0 && std::isfinite(dpi) && dpi > 0))
        return nullptr;
    auto recorder = std::make_unique<HpglRecorder>(dpi);
    // Taken before the move below, which empties `recorder`.
    HpglRecorder* raw = recorder.get();
    // The constructor is private, out of reach for make_unique; this function is a friend.
    return std::unique_ptr<HpglSurface>(new HpglSurface(std::move(recorder), raw, size, dpi));
}

}  // namespace quorin::gfx
