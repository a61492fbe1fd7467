// A recorder that keeps a canvas's drawing as an HPGL plotter program: pens chosen by the
// nearest of eight plotter colours (white is no ink), strokes as pen-down polylines, filled
// shapes as polygons (PM/FP) outlined with the pen, texts as labels (LB) in their size and
// turn. Curves arrive flattened. Plotter units are 0.025 mm from the page's bottom-left corner.
// The program is kept in memory until written to a file, beside it and renamed over it.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/surface.h"

namespace quorin::gfx {

class HpglRecorder;

class HpglSurface final : public Surface {
  public:
    // The program drawn so far, from "IN;" to the closing "SP0;".
    std::string Program() const;
    // Forgets what was drawn: the next drawing starts a fresh program of the same page.
    void Clear();
    // Writes the program to `path` (replaced whole); false, with `error`, when it cannot.
    bool WriteTo(const std::string& path, std::string& error) const;

  private:
    friend std::unique_ptr<HpglSurface> OpenHpgl(PageSize, double);
    HpglSurface(std::unique_ptr<HpglRecorder> recorder, HpglRecorder* raw, PageSize size,
                double dpi);
    bool MultiPage() const override { return false; }

    HpglRecorder* recorder_;  // owned by the surface as its backend
};

// A page of width x height cm drawn at `dpi` canvas units an inch; null when the size is not
// positive and finite.
std::unique_ptr<HpglSurface> OpenHpgl(PageSize size, double dpi = kScreenDpi);

}  // namespace quorin::gfx
