// The renderer's metafile and clipboard outputs: each capture records a new metafile (placeable
// WMF or EMF) of the picture frame through OpenMetafile, draws a kit driver's display into it
// and hands it to a file or to the clipboard. Every step returns 0 or a negative device code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"
#include "platform/gfx/metafile_recorder.h"

namespace quorin::gfx {

// The device codes of a metafile output.
enum MetafileCode : int {
    kMetafileOk = 0,
    kMetafileOpenFailed = -1,      // no metafile could be started (or an unknown format)
    kMetafileCloseFailed = -2,     // closing the recording (or drawing into it) failed
    kMetafileFileOpenFailed = -3,  // the file could not be created
    kMetafileWriteFailed = -4,     // writing the file failed
    kMetafileClipboardOpenFailed = -7,
    kMetafileFileCloseFailed = -8,  // closing (renaming) the file failed
    kMetafileClipboardEmptyFailed = -8,
    kMetafileClipboardRefused = -9,  // the clipboard did not take the data
    kMetafileClipboardCloseFailed = -10,
};

// Formats as the renderer numbers them.
inline constexpr int kMetafileWmf = 0;
inline constexpr int kMetafileEmf = 1;

// The clipboard's format of a PNG picture, which a clipboard capture adds to its metafile.
inline constexpr int kClipboardPng = 0xBF10;

// The clipboard steps of handing over a metafile; each says whether it worked.
class MetafileClipboard {
  public:
    virtual ~MetafileClipboard() = default;
    virtual bool Open() = 0;
    virtual bool Empty() = 0;
    // `format` is the clipboard's metafile (3, a placeable WMF's bytes) or enhanced
    // metafile (14) format, then kClipboardPng for the picture drawn beside it.
    virtual bool Set(int format, const std::vector<std::uint8_t>& bytes) = 0;
    virtual bool Close() = 0;
};

// The process's clipboard (platform/ui's).
MetafileClipboard& ProcessMetafileClipboard();

// What the frame is taken from when the renderer set none.
enum class MetafileReference { none = -1, window = 0, printer = 1 };

class MetafileDevice {
  public:
    // A metafile of `format` written to `path` at each capture.
    static std::unique_ptr<MetafileDevice> ToFile(int format, std::string path);
    // A metafile of `format` put on `clipboard` at each capture.
    static std::unique_ptr<MetafileDevice> ToClipboard(int format, MetafileClipboard& clipboard);
    ~MetafileDevice();
    MetafileDevice(const MetafileDevice&) = delete;
    MetafileDevice& operator=(const MetafileDevice&) = delete;

    // A reference window of width x height client pixels at dpi_x, dpi_y pixels an inch.
    void SetReferenceWindow(int width, int height, double dpi_x, double dpi_y);
    // A reference printer whose drawable area is `device`.
    void SetReferencePrinter(PageSize device);
    MetafileReference Reference() const { return reference_; }

    // The picture frame of w x h cm: width and height become trunc(cm x 1000) in 0.01 mm.
    // With a reference printer, the driver's subscreen puts the picture at the page's top
    // left (w and h clamped to the page); false (Error()) when the kit refuses an option.
    bool SetFrameSize(kit::Kit& kit, kit::Key driver, double width_cm, double height_cm);
    // The frame in 0.01 mm: the one set, else the reference's (0 x 0 when there is none).
    std::int32_t FrameWidth() const;
    std::int32_t FrameHeight() const;

    // The four steps; a close hands the metafile over. Each returns 0 or a code.
    int OpenWmf();
    int CloseWmf();
    int OpenEmf();
    int CloseEmf();
    // The canvas of the metafile being recorded (null when none is open).
    Canvas* RecordingCanvas();
    // Bytes of the last metafile closed, header included.
    const std::vector<std::uint8_t>& LastMetafile() const { return last_; }
    // The PNG a clipboard capture put beside its metafile (empty for a file output).
    const std::vector<std::uint8_t>& LastPng() const { return png_; }

    // One capture: opens a metafile of the format, points the driver segment at it (window
    // pattern "clear"), includes `content` in it, draws the driver's display and closes the
    // metafile. The include and the driver's target are removed afterwards. A clipboard
    // capture also draws the frame as a PNG, handed over after the metafile.
    int Render(kit::Kit& kit, kit::Devices& devices, kit::Key driver, kit::Key content);

    const std::string& Error() const { return error_; }

  private:
    MetafileDevice(int format, std::string path, MetafileClipboard* clipboard);
    std::int32_t FrameSide(std::int32_t set, int window_pixels, double dpi,
                           double printer_cm) const;
    int Open(MetafileFormat format);
    int Close(MetafileFormat format);
    int HandOver(int clipboard_format);
    bool DrawPng(kit::Devices& devices, kit::Key driver, PageSize frame);
    int Fail(int code, std::string why);

    int format_;
    std::string path_;              // a file output's
    MetafileClipboard* clipboard_;  // a clipboard output's
    MetafileReference reference_ = MetafileReference::none;
    int window_width_ = 0, window_height_ = 0;
    double dpi_x_ = 96, dpi_y_ = 96;
    PageSize printer_{};
    bool size_known_ = false;
    std::int32_t width_ = 0, height_ = 0;
    std::unique_ptr<MetafileSurface> recording_;
    MetafileFormat recording_format_ = MetafileFormat::emf;
    std::vector<std::uint8_t> last_;
    std::vector<std::uint8_t> png_;
    std::string why_png_;
    std::string error_;
};

}  // namespace quorin::gfx
