// Recorders that keep a canvas's drawing as an enhanced metafile (EMF) or a placeable Windows
// metafile (WMF): pens, brushes, fonts, polylines, polygons (ellipses and curves arrive as
// flattened outlines), texts, images (turned ones too) and clips of any shape, with the frame
// in 0.01 mm. A placeable file starts with the 22-byte header (key, box, 100 units an inch,
// XOR checksum). The recording is kept in memory; with a path, finishing writes it beside the
// path and renames it over.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"

namespace quorin::gfx {

enum class MetafileFormat { emf, placeable_wmf };

class MetafileRecorder;

class MetafileSurface final : public Surface {
  public:
    // The metafile's bytes, whole once the surface finished.
    const std::vector<std::uint8_t>& Bytes() const;
    bool Finish() override;

  private:
    friend std::unique_ptr<MetafileSurface> OpenMetafile(MetafileFormat, const std::string&,
                                                         PageSize, std::string&, double);
    MetafileSurface(std::unique_ptr<MetafileRecorder> recorder, MetafileRecorder* raw,
                    std::string path, PageSize size, double dpi);
    bool MultiPage() const override { return false; }

    MetafileRecorder* recorder_;  // owned by the surface as its backend
    std::string path_;
};

// A one-page metafile of width x height cm; `path` empty keeps it in memory only. Null, with
// `error`, when the size is not positive and finite, or a WMF's frame overflows its 16-bit box.
std::unique_ptr<MetafileSurface> OpenMetafile(MetafileFormat format, const std::string& path,
                                              PageSize size, std::string& error,
                                              double dpi = kScreenDpi);

// Writes `bytes` beside `path` and renames the file over it, so that a failure leaves an
// existing file whole; the stage that failed, with `error`.
enum class ReplaceStage { done, create, write, close };
ReplaceStage ReplaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         std::string& error);

// The placeable header of a frame width x height in 0.01 mm: key 0x9AC6CDD7, handle 0, box
// (0, 0, trunc(100 x width x 0.0003937), trunc(100 x height x 0.0003937)), 100 units an inch,
// reserved 0, and the XOR of the ten 16-bit words before the checksum.
std::array<std::uint8_t, 22> PlaceableHeader(std::int32_t width, std::int32_t height);

}  // namespace quorin::gfx
