// Two small modal dialogs: frmZoom sets the zoom of the current graph window (and, on request,
// of new windows); frmMove asks into which plot group a series is to be moved.
#pragma once

#include <cstdint>
#include <string>

#include "graph/editor/chartex_state.h"

namespace quorin::ui {
class Form;
}

namespace quorin::chart {

inline constexpr const char* ZoomFormName = "frmZoom";
inline constexpr const char* MoveFormName = "frmMove";

// Shows frmZoom on the current graph window; nothing when no window is current.
void showZoomDialog(ChartexState& state);

// The caller loads the dialog, names the series, its group and the target groups, asks for the
// choice and unloads it.
class MoveSeriesDialog {
  public:
    MoveSeriesDialog();
    ~MoveSeriesDialog();
    MoveSeriesDialog(const MoveSeriesDialog&) = delete;
    MoveSeriesDialog& operator=(const MoveSeriesDialog&) = delete;

    void SeriesName(const std::string& text);
    void SourceGroupName(const std::string& text);
    void AddTargetGroupName(const std::string& text);
    // Shows the dialog modally with the first entry selected: the chosen entry's index, or -1
    // when the user cancelled.
    std::int16_t GetTargetIndex();
    ui::Form& form() { return *form_; }

  private:
    void Wire(ui::Form& form);
    ui::Form* form_ = nullptr;
    bool isAccepted_ = false;
};

}  // namespace quorin::chart
