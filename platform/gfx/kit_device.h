// The graphics kit's devices: driver segments under "/driver" drawn onto part of the canvas's
// surfaces or onto registered targets, the coordinate systems between a segment's objects and
// a device's pixels, device and font queries, and selection at a window point.
//
// A driver segment is the third level under "/driver": "/driver/KIND/NAME". KIND is "image"
// (an RGB image item named by "use window id = KEY", 72 pixels an inch), "postscript" (also
// EPS when the quoted path ends ".eps"), "pdf", "svg", "png" (the quoted path is the file;
// "physical size = (w,h)" in cm), "msw" (a registered target named by "use window ID" or
// "use window ID 2", 96 pixels an inch) or "hpgl" (a registered plotter recorder, named the
// same way). A driver draws what lies below it and what it
// includes; an included segment inherits from the including segment.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/drawing_backend.h"
#include "platform/gfx/kit.h"

namespace quorin::gfx {
class FrameSurface;
}

namespace quorin::gfx::kit {

// Receives each frame drawn for a window: height rows top-down of width RGB pixels.
using FrameCallback =
    std::function<void(const std::vector<std::uint8_t>& rgb, int width, int height)>;

// The coordinate systems, from a segment's own to the device's pixels.
enum class CoordinateSystem { object, world, local_window, outer_window, outer_pixels };
std::optional<CoordinateSystem> CoordinateSystemByName(std::string_view name);

// Where a device draws, as the kit sees it.
struct DeviceGeometry {
    std::string kind;     // "image", "postscript", "pdf", "svg", "png", "msw"
    double width_cm = 0;  // the drawable area
    double height_cm = 0;
    double dpi = 96;       // canvas units an inch
    double margin_cm = 0;  // from the page's edges to the drawable area (PostScript)
    double left = -1, right = 1, bottom = -1, top = 1;  // subscreen, in -1..1
    Key image = kNoKey;                                 // the image item an image driver draws into
    double WidthPixels() const { return width_cm / 2.54 * dpi; }
    double HeightPixels() const { return height_cm / 2.54 * dpi; }
};

// One hit of a selection: the item, its kit type ("marker", "line", "polyline", "polygon",
// "circle", "ellipse", "text", "image"), its path (the segment's full name, then "<" and the
// including segment for each include it was reached through, innermost first) and how far
// the point lay from it.
struct Selection {
    Key item = kNoKey;
    std::string type;
    std::string path;
    double distance_cm = 0;
};

class Devices {
  public:
    explicit Devices(Kit& kit) : kit_(kit) {}

    const std::string& Error() const { return error_; }

    // --- targets, by 32-bit id ---
    // A window of width x height pixels; `on_frame` receives each frame drawn for it.
    bool RegisterWindow(std::uint32_t id, int width, int height, FrameCallback on_frame);
    // A canvas someone else owns (a print job's page, a recorder) of `size`; it must outlive
    // its registration.
    bool RegisterCanvas(std::uint32_t id, Canvas& canvas, PageSize size);
    void Unregister(std::uint32_t id);
    // Width and height in pixels of the window registered as `id`; empty for a canvas or none.
    std::optional<std::pair<int, int>> WindowSize(std::uint32_t id) const;

    // --- devices ---
    // The driver segment `segment` lies in ("/driver/KIND/NAME"), kNoKey when none.
    Key DriverOf(Key segment) const;
    // The device of a driver segment as its options stand; empty (Error()) when the driver
    // kind is unknown, an option is malformed or its target is missing.
    std::optional<DeviceGeometry> Device(Key segment);
    // "size": the device's width and height in cm, "W, H".
    std::string ShowDeviceInfo(Key segment, std::string_view what);

    // --- coordinates ---
    std::optional<Point3> Convert(Key segment, std::string_view from, Point3 point,
                                  std::string_view to);
    std::optional<Point3> Convert(Key segment, CoordinateSystem from, Point3 point,
                                  CoordinateSystem to);
    // World to the segment's object coordinates; empty when the matrix cannot be inverted.
    std::optional<Matrix> WorldToObject(Key segment);
    // Width and height of `text` in the segment's object units, in its net text font.
    std::optional<std::pair<double, double>> TextExtent(Key segment, std::string_view text);
    // The driver's font names for a "specific" search: each family, also with "-BOLD",
    // "-ITALIC" and "-BOLD-ITALIC".
    std::vector<std::string> FontSearch(Key segment, std::string_view how);

    // --- drawing ---
    // Draws the driver's display; `how` is "" or "redraw everything". False (Error()) on a
    // device failure, which DeviceFailure() keeps until the next update of that driver.
    bool Update(Key driver, std::string_view how = "redraw everything");
    // Every driver segment but `drawn` (one an update has just drawn, whose display is
    // current); false when any failed.
    bool UpdateAll(Key drawn = kNoKey);
    std::string DeviceFailure(Key driver) const;
    // Forgets every driver's failure: the kit was reset and its keys will name new segments.
    void ForgetFailures() { failures_.clear(); }
    // Draws the driver's display onto `canvas` (its drawable area at `origin`, in canvas
    // units), for a caller holding its own surface.
    bool DrawInto(Key driver, const DeviceGeometry& device, Canvas& canvas, Point origin = {});
    // Window updates that drew only the segments under the heuristic "quick moves" over the
    // kept picture of the rest of the display (which had not changed since).
    std::uint64_t QuickMoveReuses() const { return quick_move_reuses_; }

    // --- selection ---
    // The hits at an "outer window" point of the driver within its "selection proximity"
    // (cm, 0.25 unless set), nearest first (then front first): the selection, then at most
    // "related selection limit" (3 unless set) related ones.
    std::vector<Selection> Select(Key driver, double x, double y);

    // --- scene files ---
    // A file driver for `path` by its ending (".png", ".pdf", ".svg", ".ps", ".eps") whose
    // drawable area is `size`, showing every top segment but "/driver" and
    // "/include library" (shown by includes) by include; kNoKey
    // (Error()) for another ending or a path holding a quote.
    Key OpenFileDriver(const std::string& path, PageSize size);

  private:
    struct Target {
        int width = 0;
        int height = 0;
        FrameCallback on_frame;
        Canvas* canvas = nullptr;
        PageSize size;
    };
    // The picture of a window's display without its quick moves, as of a kit revision.
    struct QuickMovePicture {
        std::uint64_t revision = 0;
        DeviceGeometry device;
        std::optional<Image> picture;
    };
    bool Fail(std::string message);
    const Target* TargetOf(Key driver, std::string& error) const;
    // DrawInto; with `frame` (the surface of `canvas`, a window's) the quick moves are drawn
    // over the kept picture of the rest when that has not changed. On `pixels` (a canvas of
    // device pixels) no line is drawn thinner than one pixel.
    bool DrawDisplay(Key driver, const DeviceGeometry& device, Canvas& canvas, Point origin,
                     FrameSurface* frame, bool pixels = false);

    Kit& kit_;
    std::map<std::uint32_t, Target> targets_;
    std::map<Key, std::string> failures_;
    std::map<Key, QuickMovePicture> quick_pictures_;
    std::uint64_t quick_move_reuses_ = 0;
    std::string error_;
};

// The process-wide devices of TheKit().
Devices& TheDevices();

// Field `index` of `text` split at any character of `separators` (negative: from the end),
// blanks trimmed; empty when there is no such field.
std::optional<std::string> ParseString(std::string_view text, std::string_view separators,
                                       int index);

}  // namespace quorin::gfx::kit
