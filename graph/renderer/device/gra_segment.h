// Segments of the graphics kit as the renderer's drawing code sees them: a segment key with
// the renderer's attribute values (colour values, pattern, weight, symbol and alignment
// indexes, sizes in graph units) turned into kit options, geometry insertion, element paths,
// device and window sizes and coordinate conversion. It never owns the segment.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gfx/kit.h"

namespace quorin::graph {

using Key = gfx::kit::Key;
using Point3 = gfx::kit::Point3;
inline constexpr Key kNoKey = gfx::kit::kNoKey;

// A colour value (red in the low byte, blue in the third) as red, green, blue in 0..1. Sixteen
// values have fixed results; in grey form every other value is black.
std::array<float, 3> ColorToRgb(std::uint32_t value, bool grey);

// The kit texts of the renderer's indexes; an index out of its table counts as 0.
double WeightFactor(int index);
std::string_view LinePatternName(int index);
std::string_view FacePatternName(int index);
std::string_view MarkerSymbolName(int index);
std::string_view TextAlignmentName(int index);
// The line pattern with the cap of `end_style` before it and the join of `join_style` after.
std::string LinePatternText(int index, int end_style, int join_style);

// The size in cm of a driver segment's device; empty when it has none.
std::optional<std::pair<double, double>> DeviceSize(Key driver);

// One item inserted into a segment.
class GeometryKey {
  public:
    explicit GeometryKey(Key key = kNoKey) : key_(key) {}
    Key key() const { return key_; }
    bool Delete();
    bool InsertPoints(int offset, std::span<const Point3> points);
    int CountPoints() const;
    std::optional<Point3> ShowPoint(int offset) const;
    // Replaces the point at `offset`, giving back the old one.
    std::optional<Point3> EditPoint(int offset, Point3 point);

  private:
    Key key_;
};

class GraSegment {
  public:
    explicit GraSegment(Key key = kNoKey) : key_(key) {}
    Key key() const { return key_; }

    // The child `name` of `parent`, made when missing.
    static GraSegment OpenChild(GraSegment parent, std::string_view name);
    GraSegment CreateChild(std::string_view name) const;
    // Subsegments, includes and geometry; or geometry alone, here or in the whole subtree.
    bool Flush() const;
    bool FlushGeometry(bool subtree) const;
    std::string FullName() const;
    // The full name after the first "$" (graph/title of .../0$/graph/title); empty when the
    // "$" ends it.
    std::string ElementPath() const;
    // The driver segment the segment lies under ("/driver/KIND/NAME"); kNoKey when none.
    Key Driver() const;
    // The device size of the segment's driver, in cm.
    std::optional<std::pair<double, double>> WindowSize() const;

    bool SetVisibility(std::string_view kind, bool on) const;
    // Whether clicks take items of `kind` ("faces", "edges", ...) here and below.
    bool SetSelectability(std::string_view kind, bool on) const;
    bool SetColor(std::string_view kind, std::uint32_t value) const;
    bool SetLinePattern(int index) const;
    bool SetEdgePattern(int index) const;
    bool SetFacePattern(int index) const;
    bool SetLineWeight(int index) const;
    bool SetEdgeWeight(int index) const;
    // size x 1/3, scaled by the frame's height over the window's when the segment has a frame.
    bool SetMarkerSize(double size) const;
    bool SetMarkerSymbol(int index) const;
    bool SetTextAlignment(int index) const;
    bool SetTextPath(float x, float y, float z, bool follow) const;
    bool SetUserOption(std::string_view name, std::string_view value) const;
    // The inherited value of a user option; empty when unset.
    std::string NetUserOption(std::string_view name) const;

    GeometryKey InsertLine(Point3 a, Point3 b) const;
    GeometryKey InsertPolyline(std::span<const Point3> points) const;
    GeometryKey InsertPolygon(std::span<const Point3> points) const;
    GeometryKey InsertCircle(Point3 a, Point3 b, Point3 c) const;
    // An ellipse by its centre and the ends of its major and minor axes.
    GeometryKey InsertEllipse(Point3 centre, Point3 major, Point3 minor) const;
    GeometryKey InsertMarker(Point3 p) const;
    GeometryKey InsertText(Point3 p, std::string_view text) const;

    // Kind 0 "object" to "local window", kind 1 back, of this segment, in hundredths; another
    // kind converts nothing (empty).
    std::optional<Point3> ConvertPoint(int kind, Point3 point) const;
    // Width and height of a marker in object units.
    std::optional<std::pair<double, double>> MarkerExtent() const;

  private:
    bool SetValue(gfx::kit::Attribute attribute, std::string_view text) const;
    template <typename Insert>
    GeometryKey InsertItem(Insert insert) const;

    Key key_;
};

}  // namespace quorin::graph
