// Printer, metafile and clipboard outputs over the print job and the metafile device.
#include "graph/renderer/device/gra_print_outputs.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "graph/renderer/device/gra_page.h"
#include "platform/gfx/kit_device.h"
#include "platform/gfx/surface.h"

namespace quorin::graph {

using gfx::kit::Attribute;
using gfx::kit::TheDevices;
using gfx::kit::TheKit;

namespace {

// Ids of the paper targets, apart from the windows' (callers' ids), the plotters' and the
// metafile recordings'.
std::uint32_t NextPaperId() {
    // One count serves all sessions, and an id is not given again when its paper goes.
    static std::uint32_t next = 0x7D000000u;
    return next++;
}

// Attributes go to the open segment, so the driver is opened just for this one setting and closed
// again whether or not the kit took it.
bool SetOn(Key driver, Attribute attribute, const std::string& text) {
    if (TheKit().OpenByKey(driver) == kNoKey) return false;
    const bool done = TheKit().Set(attribute, text);
    TheKit().Close();
    return done;
}

// `kind` + the session's device counter, moved past numbers another session's drivers hold.
std::string FreeDriverName(GraSession& session, const std::string& kind) {
    // The session's own counter is advanced, not a copy, so the name returned here matches the
    // number the GraOutput constructor then moves on from. If printer3 is taken and the counter
    // stands at 3, it becomes 4.
    while (TheKit().Find("?driver/" + kind + std::to_string(session.DeviceCounter)) != kNoKey)
        ++session.DeviceCounter;
    return kind + std::to_string(session.DeviceCounter);
}

// Weights are counted in device pixels. A printer's are finer than the 96 an inch a print
// job's page is drawn at: the session's weights are for printers of this resolution.
constexpr double kPrinterDpi = 600;

// At 96 dots an inch the factor is 0.16: a session weight of 25 is drawn as 4, the same thickness
// on paper.
double PrinterWeight(const GraSession& session) {
    return session.LineWeight * gfx::kScreenDpi / kPrinterDpi;
}

// Infinity would pass the comparison with zero, so finiteness is tested as well.
bool PositiveSize(gfx::PageSize size) {
    return std::isfinite(size.width_cm) && std::isfinite(size.height_cm) && size.width_cm > 0 &&
           size.height_cm > 0;
}

}  // namespace

// A backend that accepts all drawing and keeps none of it. The driver needs a canvas to point at
// between captures, and since each call reports success, an update that reaches the paper does not
// count as a device failure.
class GraPaperTarget::Discard final : public gfx::DrawingBackend {
  public:
    bool BeginPage(const gfx::PageSize&) override { return true; }
    bool EndPage() override { return true; }
    bool Finish() override { return true; }
    bool DrawPath(const gfx::Path&, gfx::PathPaint, const gfx::DrawState&) override { return true; }
    bool DrawText(const gfx::TextRun&, const gfx::DrawState&) override { return true; }
    bool DrawImage(const gfx::Image&, const gfx::Rect&, const gfx::DrawState&) override {
        return true;
    }
    std::string Error() const override { return ""; }
};

// The canvas is built on `*backend_`. Members are initialised in the order the class declares
// them, not in the order of this list, so backend_ has to be declared before canvas_.
GraPaperTarget::GraPaperTarget()
    : backend_(std::make_unique<Discard>()),
      canvas_(std::make_unique<gfx::Canvas>(*backend_, gfx::kScreenDpi)),
      id_(NextPaperId()) {}

GraPaperTarget::~GraPaperTarget() {
    // This runs before the members are destroyed, so the devices drop the id while its canvas
    // still exists.
    if (registered_) TheDevices().Unregister(id_);
}

// May be called again with the same id: a new size replaces the old registration, and PrintPage
// uses it to put this canvas back after a page. A size that is not positive and finite removes the
// registration, so no target is left with an outdated size.
bool GraPaperTarget::Register(gfx::PageSize size) {
    if (!PositiveSize(size)) {
        if (registered_) TheDevices().Unregister(id_);
        registered_ = false;
        return false;
    }
    registered_ = TheDevices().RegisterCanvas(id_, *canvas_, size);
    return registered_;
}

// The driver knows its target by id alone. Another canvas can therefore be registered under that
// id without touching the driver.
bool GraPaperTarget::PointDriver(Key driver) const {
    return SetOn(driver, Attribute::driver_options, "use window ID 2 = " + std::to_string(id_));
}

// ---------------------------------------------------------------------------------------

GraPrinter::GraPrinter(GraSession& session, const GraPrinterContext* printer,
                       const std::string& document)
    : GraOutput(session, FreeDriverName(session, "msw/printer")) {
    SetWeightAndColorMap(session.Gray != 0, PrinterWeight(session));
    // The context goes in while the document name is still empty, so the document is started once,
    // by SetDocumentName. Without a printer nothing starts until SetContext is called, which then
    // finds the name waiting.
    if (printer) SetContext(*printer);
    SetDocumentName(document);
}

GraPrinter::~GraPrinter() {
    // Ends a document still open; after an explicit Finish this does nothing.
    Finish();
}

void GraPrinter::SetContext(const GraPrinterContext& printer) {
    context_ = printer;
    // The paper is registered before the driver is pointed at its id.
    if (!paper_.Register(printer.paper)) DeviceState = kDeviceStartFailed;
    paper_.PointDriver(DriverKey);
    SetOn(DriverKey, Attribute::driver_options, "debug = 393312");
    SetOn(DriverKey, Attribute::rendering_options,
          "technology = standard, hsr algorithm = painters, debug = 8");
    if (!document_name_.empty()) StartDocument();
}

void GraPrinter::SetDocumentName(const std::string& name) {
    document_name_ = name;
    if (context_ && !name.empty()) StartDocument();
}

void GraPrinter::StartDocument() {
    // Callers make sure a context is set. The size is tested again here because the assignment
    // below would otherwise replace the failure SetContext noted for a bad paper with the job's
    // success.
    if (!PositiveSize(context_->paper)) {
        DeviceState = kDeviceStartFailed;
        return;
    }
    DeviceState =
        job_.StartDocument(document_name_, context_->destination) ? 0 : kDeviceStartFailed;
}

void GraPrinter::SetCaptureSize(float width, float height) {
    // The subscreen of an earlier capture is taken off first, so the early returns below leave the
    // driver on the full page.
    SetOn(DriverKey, Attribute::driver_options, "no subscreen");
    SetOn(DriverKey, Attribute::user_options,
          "no respect subscreen, no subscreen text width kludge");
    const auto page = DeviceSize();
    if (!page || !(page->first > 0 && page->second > 0)) return;
    const double W = page->first, H = page->second;
    // A picture larger than the page is cut to it. A NaN side comes through std::min unchanged and
    // is stopped by the next test.
    const double w = std::min<double>(width, W), h = std::min<double>(height, H);
    if (!(w > 0 && h > 0)) return;
    const double d = w / W, c = h / H;
    // A picture smaller than the page stands at its top left; one that fills it, centred.
    const bool top_left = W * 0.99 > w && H * 0.99 > h;
    // The page spans -1..1 both ways. On a 20 by 30 cm page, a 10 by 15 picture gives d = c = 0.5
    // and takes -1..0 across and 0..1 up, the top left quarter. A 20 by 15 picture fills the
    // width, so it is centred: -1..1 across, -0.5..0.5 up.
    const double left = top_left ? -1 : -d, right = top_left ? 2 * d - 1 : d;
    const double bottom = top_left ? 1 - 2 * c : -c, top = top_left ? 1 : c;
    SetOn(DriverKey, Attribute::driver_options,
          "subscreen = (" + RealText(left) + "," + RealText(right) + "," + RealText(bottom) + "," +
              RealText(top) + ")");
    // The text width factor is the page's proportion over the picture's: for 20 by 15 on 20 by 30
    // it is 0.667 / 1.333 = 0.5.
    SetOn(DriverKey, Attribute::user_options,
          "respect subscreen, subscreen text width kludge = " + RealText((W / H) / (w / h)));
}

// Runs one page of the job around `draw`: start the page, put its canvas under the paper's id,
// draw, put the paper back, end the page. A page that started is ended even if nothing could be
// drawn on it, and a failure to end replaces an earlier state.
template <typename Draw>
void GraPrinter::PrintPage(Draw draw) {
    if (!context_ || !job_.StartPage(context_->paper)) {
        DeviceState = kDevicePageStartFailed;
        return;
    }
    // The page has started, so a failure kept from before no longer counts against this capture.
    DeviceState = 0;
    gfx::Canvas* canvas = job_.PageCanvas();
    // The driver draws on the page for the time of the capture, on the paper otherwise. A
    // page that cannot be drawn on is a page that did not start.
    if (canvas && TheDevices().RegisterCanvas(paper_.Id(), *canvas, context_->paper))
        draw();
    else
        DeviceState = kDevicePageStartFailed;
    // The id goes back to the discarding canvas before the page ends, so later updates of the
    // driver do not reach the job's page.
    paper_.Register(context_->paper);
    if (!job_.EndPage()) DeviceState = kDevicePageEndFailed;
}

void GraPrinter::CapturePage(GraPage& page) {
    // The qualified name calls the base drawing directly; a plain CapturePage would come back to
    // this override.
    PrintPage([&] { GraOutput::CapturePage(page); });
}

void GraPrinter::CaptureAttached() {
    PrintPage([&] { GraOutput::CaptureAttached(); });
}

void GraPrinter::Finish() {
    if (finished_) return;
    // Set before the work, so Finish takes effect once, whether called by the owner or by the
    // destructor.
    finished_ = true;
    if (!document_name_.empty()) {
        document_name_.clear();
        // A document that never started has nothing to print: that is its failure.
        if (context_ && !job_.EndDocument()) DeviceState = kDeviceEndFailed;
    }
    if (context_) {
        if (TheKit().OpenByKey(DriverKey) != kNoKey) {
            // The driver lets go of the paper's id. With the context cleared below, a later
            // capture fails as a page that did not start.
            TheKit().UnsetOne(Attribute::driver_options, "use window ID 2");
            TheKit().Close();
        }
        context_.reset();
    }
}

void GraPrinter::TakeDeviceState() {
    // A failure from the print job is kept: the base would overwrite it with the kit's verdict,
    // which knows nothing of the job.
    if (DeviceState < 0) return;
    GraOutput::TakeDeviceState();
}

// ---------------------------------------------------------------------------------------

std::unique_ptr<GraMetafileOutput> GraMetafileOutput::ToFile(
    GraSession& session, std::uint32_t reference_window, const GraPrinterContext* reference_printer,
    int format, const std::string& path) {
    // File and clipboard outputs differ just in the device made here; the constructor sets up the
    // driver alike for both.
    return std::unique_ptr<GraMetafileOutput>(new GraMetafileOutput(
        session, gfx::MetafileDevice::ToFile(format, path), reference_window, reference_printer));
}

std::unique_ptr<GraMetafileOutput> GraMetafileOutput::ToClipboard(
    GraSession& session, std::uint32_t reference_window, const GraPrinterContext* reference_printer,
    int format, gfx::MetafileClipboard& clipboard) {
    return std::unique_ptr<GraMetafileOutput>(
        new GraMetafileOutput(session, gfx::MetafileDevice::ToClipboard(format, clipboard),
                              reference_window, reference_printer));
}

GraMetafileOutput::GraMetafileOutput(GraSession& session,
                                     std::unique_ptr<gfx::MetafileDevice> device,
                                     std::uint32_t reference_window,
                                     const GraPrinterContext* reference_printer)
    : GraOutput(session, FreeDriverName(session, "msw/clipboard")), device_(std::move(device)) {
    // A reference window takes precedence over a reference printer when both are given; with
    // neither, weight and colour map are not set here. The reference must be set before
    // RegisterPaper at the end, which reads it and the frame size from the device.
    SetOn(DriverKey, Attribute::driver_options, "disable input, subscreen stretching");
    SetOn(DriverKey, Attribute::rendering_options,
          "technology = standard, hsr algorithm = z-sort only");
    if (reference_window != 0) {
        // The window gives the frame its size only: the drawing goes to the metafile.
        const auto size = TheDevices().WindowSize(reference_window);
        // A window the devices do not know is passed on as size 0 by 0.
        device_->SetReferenceWindow(size ? size->first : 0, size ? size->second : 0,
                                    gfx::kScreenDpi, gfx::kScreenDpi);
        SetOn(DriverKey, Attribute::driver_options, "debug = 80");
        SetWeightAndColorMap(false, 1.0);
    } else if (reference_printer) {
        printer_page_ = reference_printer->paper;
        device_->SetReferencePrinter(printer_page_);
        SetOn(DriverKey, Attribute::driver_options, "debug = 393280");
        SetWeightAndColorMap(session.Gray != 0, PrinterWeight(session));
    }
    RegisterPaper();
}

GraMetafileOutput::~GraMetafileOutput() = default;

void GraMetafileOutput::RegisterPaper() {
    const bool printer = device_->Reference() == gfx::MetafileReference::printer;
    // The device counts its frame in thousandths of a centimetre: 12500 is 12.5 cm.
    const gfx::PageSize frame{device_->FrameWidth() / 1000.0, device_->FrameHeight() / 1000.0};
    // Under a printer the driver shows the printer's page, the frame being a part of it.
    paper_.Register(printer ? printer_page_ : frame);
    paper_.PointDriver(DriverKey);
}

void GraMetafileOutput::SetCaptureSize(float width, float height) {
    if (!device_->SetFrameSize(TheKit(), DriverKey, width, height))
        DeviceState = kDeviceStartFailed;
    // The frame may have changed, so the paper is registered anew with the size the device now
    // holds, after a failure too.
    RegisterPaper();
}

void GraMetafileOutput::Render(Key driver, Key content) {
    // The result replaces the earlier state, so a successful capture clears an old failure.
    DeviceState = device_->Render(TheKit(), TheDevices(), driver, content);
    // The recording's target is gone: the driver goes back to its paper.
    if (driver == DriverKey) paper_.PointDriver(DriverKey);
}

void GraMetafileOutput::CapturePage(GraPage& page) {
    Render(DriverKey, page.ContentKey);
}

// Moves the single attached page into the library, draws it with a temporary driver that copies
// this driver's settings, and moves it back under its old name. Failures found before the move
// leave the page where it was.
void GraMetafileOutput::CaptureAttached() {
    gfx::kit::Kit& kit = TheKit();
    if (kit.OpenByKey(DriverKey) == kNoKey) {
        DeviceState = kDeviceAttachedNotFound;
        return;
    }
    // Names and settings are read while the driver is open; the page is moved after it is closed.
    const std::vector<std::string> children = kit.Search("*");
    std::string driver_options, rendering_options, camera, line_weight, edge_weight, color_map;
    driver_options = kit.ShowLocal(Attribute::driver_options);
    rendering_options = kit.ShowLocal(Attribute::rendering_options);
    camera = kit.ShowLocal(Attribute::camera_projection);
    line_weight = kit.ShowLocal(Attribute::line_weight);
    edge_weight = kit.ShowLocal(Attribute::edge_weight);
    color_map = kit.ShowLocal(Attribute::color_map);
    kit.Close();
    // A metafile capture takes exactly one attached page; none or several is an error of its own.
    if (children.size() != 1) {
        DeviceState = kDeviceNotOneAttached;
        return;
    }
    const std::string name = children.front();
    // The key is found before the rename because it stays valid through it, while the name does
    // not.
    const Key moved = kit.Find(name);
    if (name.empty() || moved == kNoKey) {
        DeviceState = kDeviceAttachedNotFound;
        return;
    }
    // The page is drawn by a driver of its own, which takes this driver's values: a map of
    // more than 16 colours is not the output's and stays behind.
    if (!kit.Rename(name, "?Include Library/temp")) {
        DeviceState = kDeviceAttachedNotFound;
        return;
    }
    // Each opening bracket is counted as one colour: 16 are kept, 17 drop the map.
    if (std::count(color_map.begin(), color_map.end(), '(') > 16) color_map.clear();
    const Key temp = kit.Open("?driver/msw/clipboardX");
    if (temp != kNoKey) {
        const std::pair<Attribute, const std::string*> values[] = {
            {Attribute::driver_options, &driver_options},
            {Attribute::rendering_options, &rendering_options},
            {Attribute::camera_projection, &camera},
            {Attribute::line_weight, &line_weight},
            {Attribute::edge_weight, &edge_weight},
            {Attribute::color_map, &color_map}};
        // Settings with empty text are skipped, leaving the temporary driver's own defaults in
        // force.
        for (const auto& [attribute, text] : values)
            if (!text->empty()) kit.Set(attribute, *text);
        kit.Close();
        Render(temp, moved);
        kit.Delete(temp);
    } else {
        DeviceState = kDeviceStartFailed;
    }
    // Reached whether or not the temporary driver opened, so the page returns to this output
    // either way. Its present path is asked for by key.
    kit.Rename(kit.FullName(moved), name);
}

void GraMetafileOutput::TakeDeviceState() {
    // The metafile device's failure is kept, as the base would replace it with the kit's verdict
    // on the driver.
    if (DeviceState < 0) return;
    GraOutput::TakeDeviceState();
}

}  // namespace quorin::graph
