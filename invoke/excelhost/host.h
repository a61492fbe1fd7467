// The spreadsheet host as an automation server (ProgID Excel.Application): the application,
// its workbooks and sheets, and ranges of cells with their values, fonts, fills, alignment,
// borders, column widths and row heights. A new application registers itself as the running
// object of its ProgID, so that later requests find it with GetObject until it quits. Failures
// of the host are error 1004 with the reason as the description.
#pragma once

#include "platform/com/dispatch.h"

namespace quorin::excelhost {

inline constexpr const char* kHostProgId = "Excel.Application";
// Error 1004 as the HRESULT a caller sees.
inline constexpr com::Hresult kHostError = static_cast<com::Hresult>(0x800A03EC);

// Horizontal alignment and line style constants of the members.
inline constexpr int kAlignGeneral = 1, kAlignLeft = -4131, kAlignCenter = -4108,
                     kAlignRight = -4152;
inline constexpr int kLineContinuous = 1, kLineDash = -4115, kLineDot = -4118, kLineDashDot = 4,
                     kLineDashDotDot = 5, kLineDouble = -4119, kLineNone = -4142;
inline constexpr int kEdgeLeft = 7, kEdgeTop = 8, kEdgeBottom = 9, kEdgeRight = 10;
// The older side indexes of a cell's borders, which Borders takes too.
inline constexpr int kSideLeft = -4131, kSideRight = -4152, kSideTop = -4160, kSideBottom = -4107;
inline constexpr int kUnderlineNone = -4142, kUnderlineSingle = 2;

// A new application, registered as the running one.
com::CallResult CreateHostApplication();

}  // namespace quorin::excelhost
