// The chart control: line, bar, area and symbol charts of a few data sets, given as one data
// text (values separated by TAB, one line a set, each line ended by CR LF), drawn on a canvas
// into a form's picture, copied to the clipboard as PNG and EMF, and printed as one landscape
// page. It owns its data and settings; it knows nothing of grids, banks or the engine.
//
// Every setter checks its value: one out of range is refused (false, Error() names the
// property) and the chart keeps its last valid state. A value that is not a number ("NA", "M",
// an empty field, any other text) is missing: a gap in a line or area, no bar, never a zero.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/print_job.h"
#include "platform/gfx/surface.h"

namespace quorin::ui {
class Clipboard;
class PictureBox;
}  // namespace quorin::ui

namespace quorin::chart {

enum class ChartKind { line, bar, area };

// The valid kind and style pairs: line 0 (lines), line 1 (points as symbols), bar 0, area 1.
bool ValidStyle(ChartKind kind, int style);

// The 16 classic colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey, 8 dark grey, 9 light blue, 10 light green, 11 light cyan, 12 light red,
// 13 light magenta, 14 yellow, 15 white.
inline constexpr int kPaletteSize = 16;
gfx::Color PaletteColour(int index);
// The palette colour of data set `set` when no point colour is given.
int SetColourIndex(int set);

inline constexpr int kMaxSets = 1024;
inline constexpr int kMaxPoints = 65536;

// Print styles: bit 2 a border around the chart, bit 1 colour or grey scale, else monochrome.
inline constexpr int kPrintBorder = 2;
inline constexpr int kPrintColour = 1;
// The one draw mode the control takes: draw again into its picture.
inline constexpr int kDrawModeRedraw = 2;

// Where the last drawing put things, in canvas units: what tests and tools read back.
struct ChartLayout {
    gfx::Rect plot;        // the plot box
    double axis_min = 0;   // value at the bottom of the plot box
    double axis_max = 0;   // value at its top
    double axis_step = 0;  // between two value ticks
    bool legend = false;   // drawn beside the plot
};

class Chart {
  public:
    // Empties the data, legends, titles and point colours; the kind, style, print style and
    // line width stay.
    void Reset();

    // Declared counts; 0 takes the count from the data text (its lines, its longest line).
    bool SetSetCount(int sets);
    bool SetPointCount(int points);
    int SetCount() const;
    int PointCount() const;

    // Reads the data text. The declared counts win: fields beyond them are dropped and
    // counted in Error() (the data is taken all the same); fields short of them are missing.
    bool SetData(std::string_view text);
    // Legends count from 0; a set without one has an empty legend.
    bool SetLegend(int set, std::string text);
    void SetTitle(std::string text) { title_ = std::move(text); }
    void SetBottomTitle(std::string text) { bottom_title_ = std::move(text); }
    bool SetKind(ChartKind kind, int style);
    // A palette colour for one point of one set (-1 for every point of the set).
    bool SetPointColour(int set, int point, int colour);
    bool SetPrintStyle(int style);
    void SetThickLines(bool thick) { thick_lines_ = thick; }
    // kDrawModeRedraw draws into the bound picture; other modes are refused.
    bool SetDrawMode(int mode);

    ChartKind Kind() const { return kind_; }
    int Style() const { return style_; }
    int PrintStyle() const { return print_style_; }
    bool ThickLines() const { return thick_lines_; }
    // The value of a point, nullopt when missing or outside the counts.
    std::optional<double> Value(int set, int point) const;

    // The picture the chart draws into (null: none); it must outlive the binding.
    void Bind(ui::PictureBox* picture) { picture_ = picture; }
    // Draws into the bound picture at its size (twips, 15 a pixel).
    bool Draw();
    // Draws on `canvas` inside `box`; `print` takes the print style (border, monochrome).
    bool DrawOn(gfx::Canvas& canvas, const gfx::Rect& box, bool print);
    // RGB pixels (0xRRGGBB) of the chart drawn at width x height.
    bool Render(int width, int height, std::vector<std::uint32_t>& pixels);
    // A PNG of the chart at width x height.
    bool WritePng(const std::string& path, int width, int height);
    // Puts a PNG and an EMF of the chart at width x height on `clipboard`.
    bool CopyTo(ui::Clipboard& clipboard, int width, int height);
    // One landscape A4 page with the chart scaled to it, in the print style.
    bool Print(const gfx::PrintDestination& destination, const std::string& document_name);

    const ChartLayout& Layout() const { return layout_; }
    // What the control holds, a line a fact: counts, kind, settings, legends, values.
    std::string Dump() const;
    // The last refusal or drawing failure, or the count of dropped fields; empty when none.
    const std::string& Error() const { return error_; }

  private:
    bool Refuse(std::string why);
    // A frame of width x height with the chart drawn on it; null (Error() says why) otherwise.
    std::unique_ptr<gfx::FrameSurface> DrawnFrame(int width, int height);
    int Sets() const;
    int Points() const;
    std::optional<int> PointColour(int set, int point) const;

    int declared_sets_ = 0;
    int declared_points_ = 0;
    std::vector<std::vector<std::optional<double>>> values_;  // as read, within the counts
    std::vector<std::string> legends_;
    std::string title_;
    std::string bottom_title_;
    ChartKind kind_ = ChartKind::line;
    int style_ = 0;
    // (set, point) -> palette colour; point -1 colours every point of the set.
    std::vector<std::tuple<int, int, int>> point_colours_;
    int print_style_ = kPrintBorder | kPrintColour;
    bool thick_lines_ = true;
    ui::PictureBox* picture_ = nullptr;
    ChartLayout layout_;
    std::string error_;
};

}  // namespace quorin::chart
