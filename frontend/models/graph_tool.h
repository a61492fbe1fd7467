// The front end's three chart settings (print with a border, print in colour or grey scale,
// thick lines), read from WQUORIN.INI [GraphTool] when the main window loads, applied to a
// chart, and changed in the dialog GraphToolSetup, which writes a setting only when it changed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/chart/chart.h"
#include "platform/ui/form.h"

namespace quorin::frontend {

inline constexpr const char* kGraphToolSection = "GraphTool";
inline constexpr const char* kGraphToolSetupForm = "GraphToolSetup";

// Each -1 (on) or 0 (off); any other nonzero value read from the profile counts as on.
struct GraphSettings {
    std::int16_t use_border = -1;
    std::int16_t use_color = -1;
    std::int16_t use_thick_lines = -1;
};

// The chart's print style: 2 for the border plus 1 for colour or grey scale.
int PrintStyleNumber(const GraphSettings& settings);

class GraphTool {
  public:
    // `profile` is the front end's profile file (WQUORIN.INI, resolved by the caller).
    explicit GraphTool(std::string profile) : profile_(std::move(profile)) {}

    // Reads the three keys (-1 when missing).
    void Load();
    const GraphSettings& Settings() const { return settings_; }

    // Print style, line width and a redraw of the chart (draw mode 2).
    void ApplyGraphSettings(chart::Chart& chart) const;
    // Shows GraphToolSetup modally; when a setting changed (the dialog's Tag is "OK"), applies
    // the settings to the chart; then unloads the dialog.
    void EditGraphSettings(chart::Chart& chart);
    // GraphToolSetup loaded with the settings, not shown.
    ui::Form& LoadSetup();

  private:
    void DesignSetup(ui::Form& form);
    void ShowSettings(ui::Form& form) const;
    void AcceptSetup(ui::Form& form);
    void CancelSetup(ui::Form& form);

    std::string profile_;
    GraphSettings settings_;
};

}  // namespace quorin::frontend
