// Surfaces: what a canvas draws onto. A frame is an RGB picture in memory that can also be
// written as PNG; PDF (any number of pages), SVG, PostScript and EPS are written to a file.
// Sizes cross this interface in centimetres or pixels: a frame is made in pixels, a file
// surface in centimetres, and the canvas of either draws in pixels at the surface's
// resolution (96 an inch unless given). A file surface writes beside its path and renames
// the file onto it when it finishes: until then, and when it fails or is dropped unfinished,
// an existing file of that name stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/drawing_backend.h"

namespace quorin::gfx {

inline constexpr double kScreenDpi = 96.0;

class Surface {
  public:
    // A surface that draws through `backend`, a recorder of another library for instance;
    // its first page of `size` is begun at once.
    Surface(std::unique_ptr<DrawingBackend> backend, PageSize size, double dpi);
    virtual ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Canvas& GetCanvas() { return canvas_; }
    double WidthCm() const { return size_.width_cm; }
    double HeightCm() const { return size_.height_cm; }
    // Canvas units (pixels) an inch.
    double Resolution() const { return canvas_.Resolution(); }

    // Ends the current page and begins another; only multi-page surfaces (PDF, PostScript,
    // recorders that take pages) accept it.
    bool NewPage(PageSize size);
    // Ends the last page and completes the output (a file surface renames its file into
    // place). Nothing may be drawn afterwards. False, with Error(), when anything failed.
    virtual bool Finish();
    bool Finished() const { return finished_; }
    // True once the surface itself failed (a write error); a refused call does not count.
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

  protected:
    bool Fail(std::string why);
    bool Refuse(std::string why);
    DrawingBackend& Backend() { return *backend_; }
    virtual bool MultiPage() const { return true; }

  private:
    std::unique_ptr<DrawingBackend> backend_;
    PageSize size_;
    Canvas canvas_;
    std::string error_;
    bool finished_ = false;
    bool failed_ = false;
};

// An RGB frame of width x height pixels at `dpi` pixels an inch. Refused (null, with the
// reason in `error`) when the size is not positive or the frame would exceed kMaxFrameBytes.
class FrameSurface;
std::unique_ptr<FrameSurface> OpenFrame(std::int64_t width, std::int64_t height, std::string& error,
                                        double dpi = kScreenDpi);

class FrameSurface final : public Surface {
  public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The picture as it stands: Height() rows top-down of Width() pixels, three bytes
    // (red, green, blue) a pixel, rows packed without gaps.
    std::vector<std::uint8_t> RgbFrame();
    // The picture row by row, top-down, without a copy of it all: `row` gets the row's index
    // and Width() pixels as 0x00RRGGBB words, valid only during the call.
    void ReadRows(const std::function<void(int y, const std::uint32_t* pixels)>& row);
    // Writes the picture as a PNG file (replaced whole). False, with Error(), on failure.
    bool WritePng(const std::string& path);
    // The picture as the bytes of a PNG file. False, with Error(), on failure.
    bool EncodePng(std::vector<std::uint8_t>& png);

  private:
    friend std::unique_ptr<FrameSurface> OpenFrame(std::int64_t, std::int64_t, std::string&,
                                                   double);
    FrameSurface(std::unique_ptr<DrawingBackend> backend, int width, int height, double dpi);
    bool MultiPage() const override { return false; }

    int width_;
    int height_;
};

enum class FileFormat { pdf, svg, postscript, eps };

// A file surface of the given format, first page width x height cm. Null, with `error`, when
// the size is not positive and finite or the file cannot be created beside `path`. PDF and
// PostScript take further pages; an EPS is one page of exactly the given size.
std::unique_ptr<Surface> OpenFile(FileFormat format, const std::string& path, PageSize size,
                                  std::string& error, double dpi = kScreenDpi);

}  // namespace quorin::gfx
