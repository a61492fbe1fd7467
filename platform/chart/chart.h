// The chart control: line, bar, 3-D bar, area and high-low-close charts of a few data sets
// (lines, symbols and sticks; side by side, stacked or in percent), given as one data
// text (values separated by TAB, one line a set, each line ended by CR LF), drawn on a canvas
// into a form's picture, copied to the clipboard as PNG and EMF, and printed as one landscape
// page, or written as a placeable WMF. It owns its data and settings; it knows nothing of
// grids, banks or the engine.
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
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/print_job.h"
#include "platform/gfx/surface.h"

namespace quorin::ui {
class Clipboard;
class PictureBox;
}  // namespace quorin::ui

namespace quorin::chart {

enum class ChartKind { line, bar, area, bar3d, high_low_close };

// The styles of each kind, counted from 0:
// line: 0 lines, 1 symbols, 2 sticks, 3 sticks and symbols, 4 lines, 5 lines and symbols,
//       6 lines and sticks, 7 lines, sticks and symbols;
// bar: 0 vertical, 1 horizontal, 2 stacked, 3 horizontal stacked, 4 stacked %,
//      5 horizontal stacked %;
// bar3d: 0 vertical, 1 horizontal;
// area: 0 stacked, 1 absolute, 2 percentage;
// high_low_close (sets 1, 2, 3 the highs, lows and closes): 0 high-low bars and close ticks,
//      1 no close ticks, 2 no high-low bars, 3 no bars (symbols only).
int StyleCount(ChartKind kind);
bool ValidStyle(ChartKind kind, int style);

// The control's GraphType numbers of the kinds: 3 bar, 4 3-D bar, 6 line, 8 area, 11
// high-low-close; nullopt for a number of none of them.
inline constexpr int kGraphTypeBar = 3;
inline constexpr int kGraphTypeBar3D = 4;
inline constexpr int kGraphTypeLine = 6;
inline constexpr int kGraphTypeArea = 8;
inline constexpr int kGraphTypeHighLowClose = 11;
std::optional<ChartKind> KindOfGraphType(int type);
int GraphTypeOf(ChartKind kind);

// Grid lines (bits): 1 horizontal, 2 vertical.
inline constexpr int kGridHorizontal = 1;
inline constexpr int kGridVertical = 2;
// Palettes of the set colours.
enum class ChartPalette { solid = 0, pastel = 1, grayscale = 2 };
// The value axis: automatic (0 or 1) or between a given minimum and maximum (2).
inline constexpr int kYAxisGiven = 2;
// Which axes are labelled: 0 none, 1 both, 2 the category axis only, 3 the value axis only.
inline constexpr int kLabelsNone = 0, kLabelsBoth = 1, kLabelsX = 2, kLabelsY = 3;
// Where the value axis stands: 0 or 1 left, 2 right.
inline constexpr int kYAxisRight = 2;
// Font style of every text: bit 1 italic, bit 2 bold.
inline constexpr int kFontItalic = 1;
inline constexpr int kFontBold = 2;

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
// Draw modes: draw again into the picture, copy to the clipboard, print, write the image file.
inline constexpr int kDrawModeRedraw = 2;
inline constexpr int kDrawModeCopy = 4;
inline constexpr int kDrawModePrint = 5;
inline constexpr int kDrawModeImageFile = 6;
// Data resets: the legend texts, everything the data text and the texts gave.
inline constexpr int kResetLegends = 5;
inline constexpr int kResetAll = 9;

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
    // Empties the data, legends, point labels, titles and point colours; the kind, style,
    // print style, line width and the look (grid, palette, axes, fonts) stay.
    void Reset();
    // kResetLegends empties the legend texts and hides the legend until one is set again;
    // kResetAll is Reset(). Other numbers are refused.
    bool SetDataReset(int what);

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
    // The kind by its GraphType number; a style outside the new kind's becomes 0.
    bool SetGraphType(int type);
    bool SetGraphStyle(int style);
    void SetLeftTitle(std::string text) { left_title_ = std::move(text); }
    // The category axis label of a point, counted from 0; an empty one shows the point number.
    bool SetLabelText(int point, std::string text);
    bool SetGridStyle(int style);
    bool SetPalette(int palette);
    // The palette colour behind the chart (15 white); a monochrome drawing stays white.
    bool SetBackground(int colour);
    // 0 or 1 automatic; kYAxisGiven from `min` to `max` (min below max) in `ticks` steps.
    bool SetYAxis(int style, double min, double max);
    bool SetYAxisTicks(int ticks);
    bool SetLabels(int labels);
    bool SetYAxisPos(int pos);
    bool SetFontStyle(int style);
    // 0 black and white, 1 colour.
    bool SetDrawStyle(int style);
    // Where DrawMode kDrawModeImageFile writes its placeable WMF.
    void SetImageFile(std::string path) { image_file_ = std::move(path); }
    // Where DrawMode kDrawModePrint prints (the default printer at first).
    void SetPrintDestination(gfx::PrintDestination destination) {
        print_destination_ = std::move(destination);
    }
    // A palette colour for one point of one set (-1 for every point of the set).
    bool SetPointColour(int set, int point, int colour);
    bool SetPrintStyle(int style);
    void SetThickLines(bool thick) { thick_lines_ = thick; }
    // kDrawModeRedraw draws into the bound picture, kDrawModeCopy copies the chart at the
    // picture's size to the program's clipboard, kDrawModePrint prints it, and
    // kDrawModeImageFile writes it at the picture's size to the image file as a placeable WMF;
    // other modes are refused.
    bool SetDrawMode(int mode);
    // A placeable WMF of the chart at width x height pixels, written whole or not at all.
    bool WriteWmf(const std::string& path, int width, int height);

    ChartKind Kind() const { return kind_; }
    int Style() const { return style_; }
    int GraphType() const { return GraphTypeOf(kind_); }
    const std::string& Title() const { return title_; }
    const std::string& BottomTitle() const { return bottom_title_; }
    const std::string& LeftTitle() const { return left_title_; }
    // The legend of a set and the label of a point, empty when none.
    std::string Legend(int set) const;
    std::string LabelText(int point) const;
    bool LegendShown() const { return !legends_hidden_; }
    int GridStyle() const { return grid_style_; }
    int Palette() const { return palette_; }
    int Background() const { return background_; }
    int YAxisStyle() const { return y_axis_style_; }
    double YAxisMin() const { return y_axis_min_; }
    double YAxisMax() const { return y_axis_max_; }
    int YAxisTicks() const { return y_axis_ticks_; }
    int Labels() const { return labels_; }
    int YAxisPos() const { return y_axis_pos_; }
    int FontStyle() const { return font_style_; }
    int DrawStyle() const { return draw_style_; }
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
    // The box of `picture_` in pixels, at least 1 x 1; 640 x 480 without a picture.
    std::pair<int, int> PictureSize() const;

    int declared_sets_ = 0;
    int declared_points_ = 0;
    std::vector<std::vector<std::optional<double>>> values_;  // as read, within the counts
    std::vector<std::string> legends_;
    std::string title_;
    std::string bottom_title_;
    std::string left_title_;
    std::vector<std::string> label_texts_;
    bool legends_hidden_ = false;
    int grid_style_ = kGridHorizontal;
    int palette_ = 0;
    int background_ = 15;
    int y_axis_style_ = 0;
    double y_axis_min_ = 0;
    double y_axis_max_ = 0;
    int y_axis_ticks_ = 5;
    int labels_ = kLabelsBoth;
    int y_axis_pos_ = 0;
    int font_style_ = 0;
    int draw_style_ = 1;
    std::string image_file_;
    gfx::PrintDestination print_destination_;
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
