// Pages and frames. A page is drawn once into its content segment, which outputs show by
// include or by attachment (the content moves under the output's driver segment and back).
// A frame is a rectangle of a page's content with its own window, where one graph is drawn.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "graph/renderer/device/gra_drag_box.h"
#include "graph/renderer/device/gra_element_table.h"
#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/device/gra_session.h"

namespace quorin::graph {

class GraOutput;

// (W / H, 1) when W > H, else (1, H / W).
std::pair<double, double> AspectFactors(double width, double height);

// left, right, bottom, top.
using Extent = std::array<double, 4>;

class GraPage {
  public:
    // Opens "?Include Library/page" + the session's page counter with its content "$", which
    // carries the session's line end and join styles.
    explicit GraPage(GraSession& session);
    virtual ~GraPage();
    GraPage(const GraPage&) = delete;
    GraPage& operator=(const GraPage&) = delete;

    virtual bool Editable() const { return false; }
    // The overlay page of an editable page; null for a plain one.
    virtual GraPage* Overlay() { return nullptr; }

    // The attached output's visible area in the content's coordinates.
    std::optional<Extent> PageExtent() const;
    // The device size of the attached output, cm.
    std::optional<std::pair<double, double>> Size() const;
    // Maps x0..x1, y0..y1, z0..z1 onto the content's -1..1.
    bool SetWindow(double x0, double x1, double y0, double y1, double z0, double z1);
    bool SetFontSizeFactor(double factor);

    // Moves the content under the output's driver segment as "n$" (n from the output).
    bool Attach(GraOutput& output);
    bool Detach(GraOutput& output);
    bool IsAttachedTo(const GraOutput& output) const;
    bool IsAttached() const { return Attached != 0; }

    Key ContentKey = kNoKey;
    std::int32_t Attached = 0;
    Key PageKey = kNoKey;
    Key OutputKey = kNoKey;
};

// A page with the table of the elements its graphs registered, the overlay that carries the
// drag outline and handles, and the current drag.
class GraEditablePage final : public GraPage {
  public:
    explicit GraEditablePage(GraSession& session);
    bool Editable() const override { return true; }
    GraPage* Overlay() override { return &overlay_; }
    PageElementTable& Elements() { return elements_; }

    // Discards the current drag, then makes one for the registered element nearest to `path`
    // (below the page's content, the path itself first); false when none is registered on
    // it, its frame has no matrix or its shape has no drag box.
    bool HitElement(const std::string& path);
    void StartDrag(int handle, Point3 world);
    void DragTo(Point3 world);
    // Empty when no drag is in progress.
    std::optional<GraDragBox::Released> Release();
    void Unhit() { drag_.reset(); }
    const GraDragBox* CurrentDrag() const { return drag_.get(); }

  private:
    GraPage overlay_;
    PageElementTable elements_;
    std::unique_ptr<GraDragBox> drag_;
};

class GraFrame {
  public:
    // A frame named `name` under the page's content over the rectangle left, top, right,
    // bottom (content coordinates, top above bottom), with the window -1..1 both ways.
    static std::optional<GraFrame> Create(const GraPage& page, std::string_view name,
                                          std::array<double, 4> rectangle);
    // The frame a segment belongs to, by its net "frame key"; empty when none.
    static std::optional<GraFrame> Of(const GraSegment& segment);

    Key key() const { return key_; }
    // In the frame's own coordinates.
    std::optional<Extent> FrameExtent() const;
    // Width and height in cm.
    std::optional<std::pair<double, double>> Size() const;
    // Maps x0..x1 and y0..y1 onto the largest square centred in the frame's rectangle.
    bool SetWindow(double x0, double x1, double y0, double y1, double z0, double z1);
    // left, top, right, bottom as stored.
    std::optional<std::array<double, 4>> Rectangle() const;

  private:
    explicit GraFrame(Key key) : key_(key) {}
    Key key_;
};

}  // namespace quorin::graph
