// Metafile outputs: one recording a capture, handed to a file or the clipboard when closed.
#include "platform/gfx/metafile_output.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/ui/clipboard.h"

namespace quorin::gfx {

// ProcessClipboard::Set passes the format number on unchanged, so the constant HandOver uses for
// the picture must equal the one the ui clipboard knows.
static_assert(kClipboardPng == ui::ClipPng);

namespace {

// Adapts the process's clipboard to the interface HandOver works through. Set copies the bytes
// into a string built from the whole range, so zero bytes inside a metafile or PNG are kept.
class ProcessClipboard final : public MetafileClipboard {
  public:
    // The process's clipboard has no owner to open it for, and its steps cannot fail.
    bool Open() override { return true; }
    bool Empty() override {
        ui::TheClipboard().Clear();
        return true;
    }
    bool Set(int format, const std::vector<std::uint8_t>& bytes) override {
        ui::TheClipboard().SetData(format, std::string(bytes.begin(), bytes.end()));
        return true;
    }
    bool Close() override { return true; }
};

// Window ids of the recordings' canvases, apart from the program's own windows.
std::uint32_t NextRecordingId() {
    // The counter lives as long as the process, so successive renders register their canvases
    // under different ids, starting at 0x7F000000.
    static std::uint32_t next = 0x7F000000u;
    return next++;
}

// Default stream formatting keeps six significant digits, so one third is written as 0.333333 in
// the option strings.
std::string Number(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

MetafileClipboard& ProcessMetafileClipboard() {
    // Built on the first call and kept until the program ends, so a device may hold a pointer to
    // it.
    static ProcessClipboard clipboard;
    return clipboard;
}

// A null clipboard marks a file output, and HandOver chooses its branch by that alone.
MetafileDevice::MetafileDevice(int format, std::string path, MetafileClipboard* clipboard)
    : format_(format), path_(std::move(path)), clipboard_(clipboard) {}

MetafileDevice::~MetafileDevice() = default;

std::unique_ptr<MetafileDevice> MetafileDevice::ToFile(int format, std::string path) {
    return std::unique_ptr<MetafileDevice>(new MetafileDevice(format, std::move(path), nullptr));
}

std::unique_ptr<MetafileDevice> MetafileDevice::ToClipboard(int format,
                                                            MetafileClipboard& clipboard) {
    // Only the address is stored, so the caller's clipboard must outlive the device.
    return std::unique_ptr<MetafileDevice>(new MetafileDevice(format, "", &clipboard));
}

void MetafileDevice::SetReferenceWindow(int width, int height, double dpi_x, double dpi_y) {
    reference_ = MetafileReference::window;
    window_width_ = width;
    window_height_ = height;
    dpi_x_ = dpi_x;
    dpi_y_ = dpi_y;
}

void MetafileDevice::SetReferencePrinter(PageSize device) {
    reference_ = MetafileReference::printer;
    printer_ = device;
}

// Stores the frame and, under a printer reference, writes the matching subscreen into the driver.
// The reference is read at the time of the call, so SetReferencePrinter has to come first for the
// subscreen to be written. False means the driver could not be opened or set, with the reason in
// error_.
bool MetafileDevice::SetFrameSize(kit::Kit& kit, kit::Key driver, double width_cm,
                                  double height_cm) {
    size_known_ = true;
    // Sides are kept in 0.01 mm, 1000 to the centimetre, and the cast drops the fraction: 12.3456
    // cm becomes 12345.
    width_ = static_cast<std::int32_t>(width_cm * 1000);
    height_ = static_cast<std::int32_t>(height_cm * 1000);
    if (reference_ != MetafileReference::printer) return true;
    const double page_w = printer_.width_cm, page_h = printer_.height_cm;
    if (!(page_w > 0 && page_h > 0)) return true;
    // The subscreen cannot reach past the page, so it is worked out from the capped sides, while
    // width_ and height_ keep the size asked for.
    const double w = std::min(width_cm, page_w), h = std::min(height_cm, page_h);
    if (!(w > 0 && h > 0)) return true;
    if (kit.OpenByKey(driver) == kit::kNoKey) {
        error_ = kit.Error();
        return false;
    }
    // The page spans -1 to 1 both ways and the frame takes its top left. A 10 by 7.5 cm frame on a
    // 20 by 30 cm page gives right = 2 * 10 / 20 - 1 = 0 and bottom = 1 - 2 * 7.5 / 30 = 0.5, so
    // (-1,0,0.5,1). The text width factor is the page's aspect over the frame's, 0.667 / 1.333 =
    // 0.5.
    const bool set =
        kit.Set(kit::Attribute::driver_options, "subscreen = (-1," + Number(2 * w / page_w - 1) +
                                                    "," + Number(1 - 2 * h / page_h) + ",1)") &&
        kit.Set(kit::Attribute::user_options, "respect subscreen, subscreen text width kludge = " +
                                                  Number((page_w / page_h) / (w / h)));
    if (!set) error_ = kit.Error();
    kit.Close();
    return set;
}

// One side of the frame in 0.01 mm from what is known of that side.
std::int32_t MetafileDevice::FrameSide(std::int32_t set, int window_pixels, double dpi,
                                       double printer_cm) const {
    // A size given through SetFrameSize wins over either reference. Otherwise a window of 960
    // pixels at 96 dpi gives 960 / 96 * 2540 = 25400, which is 25.4 cm; with nothing to go by the
    // side is 0.
    if (size_known_) return set;
    if (reference_ == MetafileReference::window && dpi > 0)
        return static_cast<std::int32_t>(window_pixels / dpi * 2540);
    if (reference_ == MetafileReference::printer)
        return static_cast<std::int32_t>(printer_cm * 1000);
    return 0;
}

std::int32_t MetafileDevice::FrameWidth() const {
    return FrameSide(width_, window_width_, dpi_x_, printer_.width_cm);
}

std::int32_t MetafileDevice::FrameHeight() const {
    return FrameSide(height_, window_height_, dpi_y_, printer_.height_cm);
}

// The reason is taken by value, so text that came from the recording itself survives the reset.
int MetafileDevice::Fail(int code, std::string why) {
    recording_.reset();  // a metafile that failed is dropped
    error_ = std::move(why);
    return code;
}

int MetafileDevice::Open(MetafileFormat format) {
    // A recording still in progress is dropped before the new one is opened, so a device has at
    // most one.
    recording_.reset();
    std::string why;
    recording_ = OpenMetafile(format, "", {FrameWidth() / 1000.0, FrameHeight() / 1000.0}, why);
    if (!recording_) return Fail(kMetafileOpenFailed, why);
    recording_format_ = format;
    error_.clear();
    return kMetafileOk;
}

int MetafileDevice::OpenWmf() {
    return Open(MetafileFormat::placeable_wmf);
}

int MetafileDevice::OpenEmf() {
    return Open(MetafileFormat::emf);
}

Canvas* MetafileDevice::RecordingCanvas() {
    return recording_ ? &recording_->GetCanvas() : nullptr;
}

// Finishes the recording, keeps its bytes in last_ and passes them on. Asking for the other format
// fails too, and Fail then drops the recording in progress.
int MetafileDevice::Close(MetafileFormat format) {
    if (!recording_ || recording_format_ != format)
        return Fail(kMetafileCloseFailed, "no metafile of that kind is being recorded");
    if (!recording_->Finish()) return Fail(kMetafileCloseFailed, recording_->Error());
    // The bytes must be taken before the reset destroys the recording; last_ stays filled even if
    // handing over fails.
    last_ = recording_->Bytes();
    recording_.reset();
    return HandOver(format == MetafileFormat::emf ? ui::ClipEnhancedMetafile : ui::ClipMetafile);
}

int MetafileDevice::CloseWmf() {
    return Close(MetafileFormat::placeable_wmf);
}

int MetafileDevice::CloseEmf() {
    return Close(MetafileFormat::emf);
}

// Delivers last_ to the file or the clipboard and gives each stage that can fail its own code.
int MetafileDevice::HandOver(int clipboard_format) {
    if (clipboard_ == nullptr) {
        std::string why;
        switch (ReplaceFile(path_, last_, why)) {
            case ReplaceStage::done:
                return kMetafileOk;
            case ReplaceStage::create:
                return Fail(kMetafileFileOpenFailed, why);
            case ReplaceStage::write:
                return Fail(kMetafileWriteFailed, why);
            case ReplaceStage::close:
                return Fail(kMetafileFileCloseFailed, why);
        }
    }
    if (!clipboard_->Open()) return Fail(kMetafileClipboardOpenFailed, "cannot open the clipboard");
    int code = kMetafileOk;
    // Emptying comes first, since it would otherwise remove the formats just set. The PNG is
    // offered beside the metafile only when DrawPng made one, and refusal of either counts as
    // failure.
    if (!clipboard_->Empty())
        code = Fail(kMetafileClipboardEmptyFailed, "cannot empty the clipboard");
    else if (!clipboard_->Set(clipboard_format, last_) ||
             (!png_.empty() && !clipboard_->Set(kClipboardPng, png_)))
        code = Fail(kMetafileClipboardRefused, "the clipboard did not take the metafile");
    // The clipboard is closed whatever happened in between.
    if (!clipboard_->Close() && code == kMetafileOk)
        code = Fail(kMetafileClipboardCloseFailed, "cannot close the clipboard");
    // An earlier failure keeps its code and text even when closing fails as well.
    return code;
}

// The drawing as a PNG of the frame at screen resolution, for programs that take no metafile.
bool MetafileDevice::DrawPng(kit::Devices& devices, kit::Key driver, PageSize frame) {
    auto device = devices.Device(driver);
    if (!device) {
        why_png_ = devices.Error();
        return false;
    }
    // Works on a copy of the driver's geometry, changing only resolution, size and extent; the
    // extent is the full -1 to 1, so the picture covers the frame and not a printer's page.
    kit::DeviceGeometry geometry = *device;
    geometry.dpi = kScreenDpi;
    geometry.width_cm = frame.width_cm;
    geometry.height_cm = frame.height_cm;
    geometry.left = geometry.bottom = -1;
    geometry.right = geometry.top = 1;
    // Sides are rounded to the nearest pixel and held to at least 1, so a tiny frame still asks
    // for a picture.
    const auto width = std::max<std::int64_t>(1, std::lround(geometry.WidthPixels()));
    const auto height = std::max<std::int64_t>(1, std::lround(geometry.HeightPixels()));
    auto picture = OpenFrame(width, height, why_png_);
    if (!picture) return false;
    if (!devices.DrawInto(driver, geometry, picture->GetCanvas())) {
        why_png_ = devices.Error();
        return false;
    }
    if (!picture->EncodePng(png_)) {
        why_png_ = picture->Error();
        // HandOver takes a non-empty png_ as a picture to offer, so nothing may remain after a
        // failed encoding.
        png_.clear();
        return false;
    }
    return true;
}

// Runs a whole capture: opens a recording, registers its canvas as a window, points the driver at
// it, includes the content, draws, then closes and hands over. The content is included only for
// the duration of the drawing.
int MetafileDevice::Render(kit::Kit& kit, kit::Devices& devices, kit::Key driver,
                           kit::Key content) {
    int code = format_ == kMetafileWmf ? OpenWmf()
               : format_ == kMetafileEmf
                   ? OpenEmf()
                   : Fail(kMetafileOpenFailed, "no metafile format " + std::to_string(format_));
    if (code != kMetafileOk) return code;
    const std::uint32_t id = NextRecordingId();
    const PageSize frame{FrameWidth() / 1000.0, FrameHeight() / 1000.0};
    // Under a printer reference the driver's subscreen is a part of the printer's page: the
    // recording stands for that page, so the part lands on the frame at its top left.
    const bool on_page =
        reference_ == MetafileReference::printer && printer_.width_cm > 0 && printer_.height_cm > 0;
    const PageSize size = on_page ? printer_ : frame;
    // The canvas belongs to recording_, so from here on each exit unregisters the id before Fail
    // or Close destroys the recording.
    if (!devices.RegisterCanvas(id, recording_->GetCanvas(), size))
        return Fail(kMetafileOpenFailed, devices.Error());
    if (kit.OpenByKey(driver) == kit::kNoKey) {
        devices.Unregister(id);
        return Fail(kMetafileOpenFailed, kit.Error());
    }
    // Our kit names a canvas by "use window ID 2" whatever the reference; a printer reference
    // keeps the subscreen its frame size set.
    std::string options = "use window ID 2 = " + std::to_string(id);
    if (reference_ != MetafileReference::printer)
        options += ", debug = 524368, subscreen = (-1.0, 1.0, -1.0, 1.0)";
    // The steps stop at the first failure, and the content is included only once both attributes
    // are set. The kit's error is read before the driver is closed.
    bool ready = kit.Set(kit::Attribute::driver_options, options) &&
                 kit.Set(kit::Attribute::window_pattern, "clear");
    const kit::Key include = ready ? kit.Include(content) : kit::kNoKey;
    std::string why = ready && include == kit::kNoKey ? kit.Error() : "";
    if (!ready) why = kit.Error();
    kit.Close();
    bool drawn = include != kit::kNoKey && devices.Update(driver, "redraw everything");
    if (include != kit::kNoKey && !drawn) why = devices.Error();
    // Clears the picture of an earlier render, so it cannot go out with this metafile.
    png_.clear();
    if (drawn && clipboard_ != nullptr && !DrawPng(devices, driver, frame)) {
        drawn = false;
        why = "cannot draw the picture of the clipboard: " + why_png_;
    }
    // Other displays follow as in any update (theirs is theirs); this one is drawn already.
    if (drawn) devices.UpdateAll(driver);
    // Taken out even when drawing failed, or repeated renders would pile up content in the driver.
    if (include != kit::kNoKey) kit.Delete(include);
    devices.Unregister(id);
    if (!drawn) return Fail(kMetafileCloseFailed, why);
    // Other formats already returned at the top, so anything that is not WMF here is EMF. The
    // result includes the outcome of the hand-over.
    code = format_ == kMetafileWmf ? CloseWmf() : CloseEmf();
    return code;
}

}  // namespace quorin::gfx
