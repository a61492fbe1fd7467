// Printer, metafile and clipboard outputs. Their driver segments are "msw" drivers whose
// target stands for the paper or the picture frame between captures and draws nothing; a
// capture points the driver at a print job's page (platform/gfx PrintJob) or at a metafile
// being recorded (platform/gfx MetafileDevice). Their failures are negative device codes that
// stay in DeviceState until a later capture or the document's end stores another.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "graph/renderer/device/gra_output.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/metafile_output.h"
#include "platform/gfx/print_job.h"

namespace quorin::graph {

// The device codes of these outputs.
enum GraDeviceCode : std::int32_t {
    kDeviceStartFailed = -1,       // the document or the metafile could not be started
    kDeviceEndFailed = -2,         // the document or the metafile could not be ended
    kDevicePageStartFailed = -3,   // a page could not be started (or the file opened)
    kDevicePageEndFailed = -4,     // a page could not be ended (or the file written)
    kDeviceNotOneAttached = -11,   // not exactly one page is attached to capture
    kDeviceAttachedNotFound = -12  // the attached page's segment has no name
};

// A printer: the CUPS queue (empty: the default one) or a PDF file printed to instead, and
// the paper's size in cm as the page stands.
struct GraPrinterContext {
    gfx::PrintDestination destination;
    gfx::PageSize paper{};
};

// A target that has a size and throws its drawing away: what the driver draws on between
// captures, so that sizes and texts are measured and updates of every display cost nothing.
class GraPaperTarget {
  public:
    GraPaperTarget();
    ~GraPaperTarget();
    GraPaperTarget(const GraPaperTarget&) = delete;
    GraPaperTarget& operator=(const GraPaperTarget&) = delete;
    // Registers (again) with `size`; false for a size that is not positive and finite.
    bool Register(gfx::PageSize size);
    // Puts `driver` on this target by "use window ID 2".
    bool PointDriver(Key driver) const;
    std::uint32_t Id() const { return id_; }

  private:
    class Discard;
    std::unique_ptr<Discard> backend_;
    std::unique_ptr<gfx::Canvas> canvas_;
    std::uint32_t id_;
    bool registered_ = false;
};

class GraPrinter final : public GraOutput {
  public:
    // A printer output of the session; `printer` null is a printer without a context and an
    // empty `document` a document without a name: the document starts when both are there.
    GraPrinter(GraSession& session, const GraPrinterContext* printer, const std::string& document);
    ~GraPrinter() override;

    void SetContext(const GraPrinterContext& printer);
    void SetDocumentName(const std::string& name);
    // Puts a picture of width x height cm at the page's top left, or in its middle when it
    // fills the page (to 1 %); a larger size is clamped to the page.
    void SetCaptureSize(float width, float height) override;
    // Each capture prints one page.
    void CapturePage(GraPage& page) override;
    void CaptureAttached() override;
    // Ends the document: the job is printed (or its file written) now.
    void Finish() override;
    void TakeDeviceState() override;

  private:
    template <typename Draw>
    void PrintPage(Draw draw);
    void StartDocument();

    std::optional<GraPrinterContext> context_;
    std::string document_name_;
    gfx::PrintJob job_;
    GraPaperTarget paper_;
    bool finished_ = false;
};

// The metafile and the clipboard output: each capture records a metafile of the format
// (0 placeable WMF, 1 EMF) and writes it to the path or puts it, with a PNG of the drawing,
// on the clipboard.
class GraMetafileOutput final : public GraOutput {
  public:
    // A reference window is a window id registered with the kit's devices (0 for none); a
    // reference printer stands for a printer's device context (null for none). With both the
    // window is taken.
    static std::unique_ptr<GraMetafileOutput> ToFile(GraSession& session,
                                                     std::uint32_t reference_window,
                                                     const GraPrinterContext* reference_printer,
                                                     int format, const std::string& path);
    static std::unique_ptr<GraMetafileOutput> ToClipboard(
        GraSession& session, std::uint32_t reference_window,
        const GraPrinterContext* reference_printer, int format, gfx::MetafileClipboard& clipboard);
    ~GraMetafileOutput() override;

    // The picture frame of width x height cm.
    void SetCaptureSize(float width, float height) override;
    void CapturePage(GraPage& page) override;
    // The attached page through a temporary driver of the same options.
    void CaptureAttached() override;
    void TakeDeviceState() override;

    const gfx::MetafileDevice& Device() const { return *device_; }

  private:
    GraMetafileOutput(GraSession& session, std::unique_ptr<gfx::MetafileDevice> device,
                      std::uint32_t reference_window, const GraPrinterContext* reference_printer);
    void Render(Key driver, Key content);
    // The paper target takes the size the driver shows: the printer's page, else the frame.
    void RegisterPaper();

    std::unique_ptr<gfx::MetafileDevice> device_;
    gfx::PageSize printer_page_{};
    GraPaperTarget paper_;
};

}  // namespace quorin::graph
