// The drawing backend that paints with Cairo and Pango onto an image or a vector surface.
// Internal to the library: callers see surfaces (surface.h).
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "platform/gfx/drawing_backend.h"
#include "platform/gfx/text_layout.h"

namespace quorin::gfx::detail {

enum class CairoKind { frame, pdf, svg, postscript, eps };

class CairoBackend final : public DrawingBackend {
  public:
    // Takes over `surface`, drawn at `dpi` canvas units an inch: a frame's pixels are canvas
    // units, the vector surfaces' points are 72 / dpi of them.
    // `keep` stays alive until the Cairo surface is gone (the sink a file surface writes to).
    CairoBackend(cairo_surface_t* surface, CairoKind kind, double dpi,
                 std::shared_ptr<void> keep = {});
    ~CairoBackend() override;
    CairoBackend(const CairoBackend&) = delete;
    CairoBackend& operator=(const CairoBackend&) = delete;

    bool BeginPage(const PageSize& size) override;
    bool EndPage() override;
    bool Finish() override;
    bool DrawPath(const Path& path, PathPaint paint, const DrawState& state) override;
    bool DrawText(const TextRun& run, const DrawState& state) override;
    bool DrawImage(const Image& image, const Rect& target, const DrawState& state) override;
    std::string Error() const override { return error_; }

    cairo_surface_t* Surface() const { return surface_; }

  private:
    bool Check();
    // Saves the context and sets up the state's clip; the matrix is left at the world
    // transform. Every drawing call ends with cairo_restore.
    void Enter(const DrawState& state);
    void SetMatrix(const Transform& transform);
    void AppendPath(const Path& path);
    void Fill(const DrawState& state);
    void Stroke(const Pen& pen);
    void StrokeHatch(const Brush& brush);

    std::shared_ptr<void> keep_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    CairoKind kind_;
    double dpi_;
    double device_per_unit_;
    ContextPtr text_context_;
    std::string error_;
    bool page_open_ = false;
    bool first_page_ = true;
    bool finished_ = false;
};

}  // namespace quorin::gfx::detail
