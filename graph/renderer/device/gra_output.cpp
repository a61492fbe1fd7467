// Views, file outputs and JPEG pictures.
#include "graph/renderer/device/gra_output.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "graph/renderer/device/gra_page.h"
#include "picture/plotjpeg/plotjpeg.h"
#include "platform/gfx/hpgl_recorder.h"
#include "platform/gfx/image.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {

using gfx::kit::Attribute;
using gfx::kit::TheDevices;
using gfx::kit::TheKit;

namespace {

constexpr int kColorMapEntries = 16;
constexpr double kPixelsPerInch = 72;
// The plotter's page: US letter laid landscape, as a plotter takes its paper.
constexpr gfx::PageSize kPlotterPage{27.94, 21.59};

// Ids of the plotter recorders registered with the kit's devices, apart from the windows'
// (callers' ids) and the metafile recordings'.
std::uint32_t NextPlotterId() {
    static std::uint32_t next = 0x7E000000u;
    return next++;
}

bool SetOnDriver(Key driver, Attribute attribute, const std::string& text) {
    if (TheKit().OpenByKey(driver) == kNoKey) return false;
    const bool done = TheKit().Set(attribute, text);
    TheKit().Close();
    return done;
}

}  // namespace

std::optional<int> JpegSide(float inches) {
    if (!std::isfinite(inches)) return std::nullopt;
    const double pixels = std::trunc(static_cast<double>(inches) * kPixelsPerInch);
    if (pixels < 1 || pixels > static_cast<double>(gfx::kMaxFrameSide)) return std::nullopt;
    return static_cast<int>(pixels);
}

bool FolderWritable(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    return std::filesystem::is_directory(folder, error) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

GraOutput::GraOutput(GraSession& session, const std::string& driver_name) {
    gfx::kit::Kit& kit = TheKit();
    DriverKey = kit.Open("?driver/" + driver_name);
    if (DriverKey != kNoKey) {
        kit.Set(Attribute::camera_projection, "orthographic");
        kit.Close();
    }
    ++session.DeviceCounter;
}

GraOutput::~GraOutput() {
    TheKit().Delete(DriverKey);
}

int GraOutput::AttachPage(GraPage&) {
    Attached = 1;
    return 0;
}

void GraOutput::DetachPage(GraPage&) {
    Attached = 0;
}

void GraOutput::SetCaptureSize(float, float) {}

void GraOutput::UpdateDisplays() {
    TheDevices().Update(DriverKey, "redraw everything");
    // The display just drawn is current; another output's failure is that output's.
    TheDevices().UpdateAll(DriverKey);
}

void GraOutput::CapturePage(GraPage& page) {
    if (TheKit().OpenByKey(DriverKey) == kNoKey) return;
    const Key include = TheKit().Include(page.ContentKey);
    TheKit().Close();
    UpdateDisplays();
    if (include != kNoKey) TheKit().Delete(include);
}

void GraOutput::CaptureAttached() {
    UpdateDisplays();
}

void GraOutput::SetWeightAndColorMap(bool gray, double weight) {
    std::vector<float> map;
    for (int i = 0; i < kColorMapEntries; ++i) {
        const auto rgb = ColorToRgb(static_cast<std::uint32_t>(i), gray);
        map.insert(map.end(), rgb.begin(), rgb.end());
    }
    gfx::kit::Kit& kit = TheKit();
    if (kit.OpenByKey(DriverKey) == kNoKey) return;
    kit.Set(Attribute::user_options, "weight factor = " + RealText(weight));
    kit.Set(Attribute::line_weight, RealText(weight));
    kit.Set(Attribute::edge_weight, RealText(weight));
    kit.SetColorMapByValue("RGB", kColorMapEntries, map);
    kit.Close();
}

void GraOutput::TakeDeviceState() {
    const bool failed =
        DriverKey == kNoKey || write_failed_ || !TheDevices().DeviceFailure(DriverKey).empty();
    DeviceState = failed ? 1 : 0;
}

namespace {

// "msw/window" + the session's device counter, moved past numbers another session's windows
// hold.
std::string FreeWindowName(GraSession& session) {
    while (TheKit().Find("?driver/msw/window" + std::to_string(session.DeviceCounter)) != kNoKey)
        ++session.DeviceCounter;
    return "msw/window" + std::to_string(session.DeviceCounter);
}

}  // namespace

GraView::GraView(GraSession& session, GraPage& page, std::uint32_t window_id, bool editable)
    : GraOutput(session, FreeWindowName(session)) {
    SetWeightAndColorMap(false, 1.0);
    SetOnDriver(DriverKey, Attribute::rendering_options,
                "hsr algorithm = software z-buffer, software frame buffer options = no retention, "
                "technology = software frame buffer");
    SetOnDriver(DriverKey, Attribute::driver_options, "selection proximity = 0.25");
    WindowId = window_id;
    SetOnDriver(DriverKey, Attribute::driver_options,
                "use window ID = " + std::to_string(window_id));
    SetOnDriver(DriverKey, Attribute::selectability, "everything = off, geometry = on!");
    IncludeContent(page);
    if (editable && page.Overlay()) IncludeContent(*page.Overlay());
}

GraView::~GraView() {
    for (const Key include : Includes)
        TheKit().Delete(include);
}

void GraView::IncludeContent(const GraPage& page) {
    if (TheKit().OpenByKey(DriverKey) == kNoKey) return;
    const Key include = TheKit().Include(page.ContentKey);
    TheKit().Close();
    if (include != kNoKey) Includes.push_back(include);
}

int GraView::AttachPage(GraPage& page) {
    const int index = AttachCount++;
    Attached = 1;
    const auto found = std::find_if(Includes.begin(), Includes.end(), [&](Key include) {
        return TheKit().IncludedSegment(include) == page.ContentKey;
    });
    if (found != Includes.end()) {
        TheKit().Delete(*found);
        *found = Includes.back();
        Includes.pop_back();
    }
    return index;
}

void GraView::DetachPage(GraPage& page) {
    IncludeContent(page);
    --AttachCount;
    Attached = AttachCount > 0 ? 1 : 0;
}

void GraView::Refresh(bool redraw_all) {
    if (redraw_all) {
        UpdateDisplays();
    } else {
        TheDevices().UpdateAll();
    }
}

std::string GraFile::DriverName(int kind, const std::string& path) {
    const char* driver = kind == 2                ? "postscript"
                         : kind == 3 || kind == 7 ? "hpgl"
                         : kind == 4              ? "cgm"
                                                  : "pict";
    return std::string(driver) + "/'" + path + "'";
}

GraFile::GraFile(GraSession& session, int kind, const std::string& path)
    : GraOutput(session, DriverName(kind, path)), kind_(kind), path_(path) {
    SetWeightAndColorMap(false, 0.1);
    if (kind == 2) SetOnDriver(DriverKey, Attribute::driver_options, "no landscape orientation");
    if (IsHpgl()) {
        plotter_ = gfx::OpenHpgl(kPlotterPage);
        target_id_ = NextPlotterId();
        if (plotter_ &&
            TheDevices().RegisterCanvas(target_id_, plotter_->GetCanvas(), kPlotterPage))
            SetOnDriver(DriverKey, Attribute::driver_options,
                        "use window ID = " + std::to_string(target_id_));
    }
}

GraFile::~GraFile() {
    if (IsHpgl()) TheDevices().Unregister(target_id_);
}

void GraFile::SetCaptureSize(float width, float height) {
    if (kind_ != 2) return;
    SetOnDriver(DriverKey, Attribute::driver_options,
                "physical size = (" + RealText(width + 2.6) + "," + RealText(height + 2.6) + ")");
}

void GraFile::BeforeDrawing() {
    write_failed_ = false;
    if (plotter_) plotter_->Clear();
}

void GraFile::AfterDrawing() {
    if (!plotter_ || !TheDevices().DeviceFailure(DriverKey).empty()) return;
    std::string error;
    if (!plotter_->WriteTo(path_, error)) write_failed_ = true;
}

void GraFile::CapturePage(GraPage& page) {
    BeforeDrawing();
    GraOutput::CapturePage(page);
    AfterDrawing();
}

void GraFile::CaptureAttached() {
    BeforeDrawing();
    GraOutput::CaptureAttached();
    AfterDrawing();
}

GraJpegFile::GraJpegFile(GraSession& session, const std::string& path, int width, int height,
                         int quality)
    : GraOutput(session, "image/'temp'"),
      Width(width),
      Height(height),
      Quality(quality),
      Path(path) {
    SetWeightAndColorMap(false, 0.1);
    Buffer.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) * 3, 0);
    if (TheKit().OpenByKey(DriverKey) == kNoKey) return;
    ImageKey = TheKit().InsertImage({0, 0, 0}, "rgb", Width, Height, Buffer);
    if (ImageKey != kNoKey)
        TheKit().Set(Attribute::driver_options,
                     "use window id = " + std::to_string(static_cast<std::uint32_t>(ImageKey)));
    TheKit().Close();
}

void GraJpegFile::CaptureAttached() {
    write_failed_ = false;
    UpdateDisplays();
    if (!TheDevices().DeviceFailure(DriverKey).empty()) return;
    // The image driver drew into the kit's own image item; the buffer takes its pixels and
    // stays with the output, so a second capture draws and writes again.
    const gfx::kit::Item* item = TheKit().FindItem(ImageKey);
    if (!item || !item->image || item->image->Rgb().size() != Buffer.size()) {
        write_failed_ = true;
        return;
    }
    std::copy(item->image->Rgb().begin(), item->image->Rgb().end(), Buffer.begin());
    if (!plotjpeg::WriteJpegFile(Path, Quality, Width, Height, Buffer.data())) write_failed_ = true;
}

}  // namespace quorin::graph
