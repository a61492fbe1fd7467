// Text attributes and fonts. A segment's font, size and scale live as user options, so a
// subsegment inherits them and sets only what differs; from them the kit's text font name
// (resolved among the fonts the segment's driver offers) and size (in one of three scales)
// are set. Also the measuring of texts.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/renderer/device/gra_segment.h"

namespace quorin::graph {

// A driver's font names in the order the kit reports them, with the start of the last run of
// names beginning with each letter A to Z (past the end for letters without names).
struct DriverFontTable {
    std::vector<std::string> names;
    std::array<int, 26> letter_start{};
    static DriverFontTable Build(std::vector<std::string> names);
};

struct FontRequest {
    std::string name;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// The font of `table` that best matches the request: an exact name (ignoring case) first,
// else the longest shared beginning, attributes and then shortness breaking ties; the
// request's name + "-GDI-VECTOR" when nothing was scanned.
std::string ResolveFont(const DriverFontTable& table, const FontRequest& request);
// The same over the fonts of a driver segment, its table built at its first resolution.
std::string ResolveFont(Key driver, const FontRequest& request);
// Forgets every driver's table (the kit was reset).
void ForgetDriverFonts();

// "Page", "Frame", "Points"; another index "UnknownToNameFunction".
std::string_view FontScaleName(int index);

// The kit's text font size option of size `size` text (empty reads as 4) in `scale`; the frame
// and window heights serve the "Frame" scale (without a frame it is "Page").
std::string FontSizeOption(std::string_view size, std::string_view scale,
                           std::optional<double> frame_height, double window_height);

// Each given value is stored on the segment; what is left is read as the segment's net value.
bool SetFont(const GraSegment& segment, std::optional<std::string> base_name,
             std::optional<bool> bold, std::optional<bool> italic, std::optional<bool> underline);
bool SetFontSize(const GraSegment& segment, std::optional<std::string> size,
                 std::optional<std::string> scale);
// value x the net "font size factor", in the scale set.
bool SetScaledFontSize(const GraSegment& segment, double value);
bool SetFontScale(const GraSegment& segment, int index);
bool SetFontSizeFactor(const GraSegment& segment, double factor);
bool SetTextColor(const GraSegment& segment, std::uint32_t value);

// Width and height of `text` in the segment's units less half an "X" each way; with `framed`
// and a frame, scaled from the window to the frame.
std::optional<std::pair<double, double>> TextExtent(const GraSegment& segment,
                                                    std::string_view text, bool framed);

}  // namespace quorin::graph
