// Three dialogs of the data area: frmDataShadingProperties (the shaded area between a line
// series and the cross line, the data area's edge or another series), frmLegend (the legend's
// text, box, format and placement) and frmBackground (the data area's face and rectangle).
#pragma once

#include <cstdint>

#include "graph/editor/property_dialogs.h"

namespace quorin::chart {

inline constexpr const char* ShadingFormName = "frmDataShadingProperties";
inline constexpr const char* LegendFormName = "frmLegend";
inline constexpr const char* BackgroundFormName = "frmBackground";

// Each shows its dialog modally and answers the change flags of OK (0 after Cancel).
std::int16_t showShadingDialog(PropertyDialogHost& host);
std::int16_t showLegendDialog(PropertyDialogHost& host);
std::int16_t showBackgroundDialog(PropertyDialogHost& host);

// The shading mode stored for each destination option, in option order.
inline constexpr std::int16_t ShadingModes[] = {4, 5, 0, 1, 2, 3};
// The option of a stored mode; every unknown mode is "To another series:".
int shadingOptionOfMode(std::int16_t mode);

}  // namespace quorin::chart
