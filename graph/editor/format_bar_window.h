// The main window's text bar and geometry bar bound to the selected part of the current graph:
// the lists filled once, the controls enabled by the part's capabilities, the part's style
// shown, and each control's change applied to the graph record (format_bars.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/editor/format_bars.h"

namespace quorin::ui {
class Form;
}

namespace quorin::chart {

class MainWindow;
class OpenGraphs;
struct ChartexState;

class FormatBars {
  public:
    // Wires the bars of `main` (already designed) and the window's bar hooks.
    FormatBars(MainWindow& window, ChartexState& state);
    FormatBars(const FormatBars&) = delete;
    FormatBars& operator=(const FormatBars&) = delete;

    void fillToolbarLists();
    void enableFormatBars(std::int32_t mask);
    void showPartStyle();

    // The colours the three colour lists name in their last entry; -1 for none.
    std::int32_t textColor() const { return textColor_; }
    std::int32_t edgeColor() const { return edgeColor_; }
    std::int32_t faceColor() const { return faceColor_; }
    void setTextColor(std::int32_t colour);
    void setEdgeColor(std::int32_t colour);
    void setFaceColor(std::int32_t colour);

  private:
    void Wire();
    void SetColour(const char* combo, const char* swatch, std::int32_t& held, std::int32_t colour);
    // The colour picked in a colour list: empty for "Default"; the last entry asks the user.
    // False when the user chose nothing.
    bool ReadColour(const char* combo, const char* swatch, std::int32_t& held,
                    std::optional<std::int32_t>& colour);
    void KeepDefault(const char* combo, const std::optional<std::int32_t>& colour);
    BarTarget Target() const;
    template <class F>
    void Apply(F&& edit);
    void ApplyField(const std::string& name);
    void FinishText(bool ok);

    MainWindow& window_;
    ChartexState& state_;
    ui::Form& form_;
    std::int32_t mask_ = 0;
    std::int32_t textColor_ = -1, edgeColor_ = -1, faceColor_ = -1;
};

}  // namespace quorin::chart
