// The renderer session behind a session handle: the drawing options outputs and pages read,
// the counters that name device and page segments, and the graphics kit's start-up.
#pragma once

#include <cstdint>
#include <string>

namespace quorin::graph {

struct GraSession {
    std::int32_t DeviceCounter = 0;
    std::int32_t PageCounter = 0;
    std::int32_t LineEnd = 0;   // 0 flat, 1 square, 2 rounded
    std::int32_t LineJoin = 0;  // 0 mitre, 1 bevel, 2 rounded
    std::int32_t Gray = 1;
    float LineWeight = 5.0f;
    std::int32_t FullSize = 0;
    std::int32_t RetainAspect = 0;
    std::int32_t ClipboardFormat = 0;
    std::int32_t PrinterMetafile = 0;
};

// Sets the kit-wide options the renderer draws with: no kit messages, input and update
// interrupts off, no window frames, the heuristics and rendering options of every graph.
// Kit problems are not reported; a second session applies them again.
void StartKit();
// Resets the kit and forgets the font tables of its drivers.
void ShutDownKit();

// A real in option texts: general notation, at most six significant digits (0.1, 2, 0.785714).
std::string RealText(double value);

}  // namespace quorin::graph
