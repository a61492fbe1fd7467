// Outputs: the places a page is shown or captured. Each is a driver segment of the graphics
// kit under "?driver/" with a small object around it: window views (the window is a target
// registered with the kit's devices), the kit's file drivers (PostScript; HPGL through a
// plotter recorder), and JPEG pictures drawn by the image driver and written by PlotJpeg.
// After every operation the output's device state says whether its device failed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/device/gra_session.h"

namespace quorin::gfx {
class HpglSurface;
}

namespace quorin::graph {

class GraPage;

class GraOutput {
  public:
    // Opens "?driver/" + `driver_name` with an orthographic camera; the session's device
    // counter moves on.
    GraOutput(GraSession& session, const std::string& driver_name);
    virtual ~GraOutput();
    GraOutput(const GraOutput&) = delete;
    GraOutput& operator=(const GraOutput&) = delete;

    virtual bool IsView() const { return false; }
    void ClearDeviceState() { DeviceState = 0; }
    // Gives the page its attach index.
    virtual int AttachPage(GraPage& page);
    virtual void DetachPage(GraPage& page);
    // Centimetres.
    virtual void SetCaptureSize(float width, float height);
    // Draws the page, included for the time of the capture.
    virtual void CapturePage(GraPage& page);
    // Draws what is attached.
    virtual void CaptureAttached();

    void SetWeightAndColorMap(bool gray, double weight);
    std::optional<std::pair<double, double>> DeviceSize() const {
        return graph::DeviceSize(DriverKey);
    }
    // Ends what the output keeps open before it is deleted (a printer's document).
    virtual void Finish() {}
    // Takes the kit's verdict on the driver's last drawing (and the output's own writes) as
    // the device state.
    virtual void TakeDeviceState();

    // A negative device code is reported by the first call after it happened: it is kept in
    // LastDeviceCode and the state cleared.
    void ReportDeviceState() {
        if (DeviceState >= 0) return;
        LastDeviceCode = DeviceState;
        ClearDeviceState();
    }

    std::int32_t DeviceState = 0;
    std::int32_t LastDeviceCode = 0;
    std::int32_t Attached = 0;
    Key DriverKey = kNoKey;

  protected:
    // Draws the driver's display, then every display, as an update does.
    void UpdateDisplays();
    // Whether the output's own writing failed at its last capture.
    bool write_failed_ = false;
};

class GraView final : public GraOutput {
  public:
    // A view of `page` in the registered window `window_id`; an editable view shows the page's
    // overlay too.
    GraView(GraSession& session, GraPage& page, std::uint32_t window_id, bool editable);
    ~GraView() override;
    bool IsView() const override { return true; }
    int AttachPage(GraPage& page) override;
    void DetachPage(GraPage& page) override;
    // Redraws this display (when asked) and then every display.
    void Refresh(bool redraw_all);

    std::uint32_t WindowId = 0;
    std::vector<Key> Includes;
    std::int32_t AttachCount = 0;

  private:
    void IncludeContent(const GraPage& page);
};

class GraFile final : public GraOutput {
  public:
    // Kinds 2 PostScript, 3 and 7 HPGL, 4 CGM, 5 PICT; the kinds without a kit driver fail
    // as devices.
    GraFile(GraSession& session, int kind, const std::string& path);
    ~GraFile() override;
    void SetCaptureSize(float width, float height) override;
    void CapturePage(GraPage& page) override;
    void CaptureAttached() override;

    static std::string DriverName(int kind, const std::string& path);
    int kind() const { return kind_; }

  private:
    bool IsHpgl() const { return kind_ == 3 || kind_ == 7; }
    void BeforeDrawing();
    void AfterDrawing();

    int kind_;
    std::string path_;
    std::uint32_t target_id_ = 0;
    std::unique_ptr<gfx::HpglSurface> plotter_;
};

class GraJpegFile final : public GraOutput {
  public:
    // A picture of width x height pixels (72 an inch) at `quality`; the caller has checked the
    // size (JpegSide).
    GraJpegFile(GraSession& session, const std::string& path, int width, int height, int quality);
    // Renders and writes the file, at every capture of the attached page.
    void CaptureAttached() override;

    Key ImageKey = kNoKey;
    std::vector<std::uint8_t> Buffer;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Quality = 0;
    std::string Path;
};

// Pixels of a picture side given in inches, 72 an inch, truncated; empty when the side is not
// finite, or gives no pixel or more than a picture can have.
std::optional<int> JpegSide(float inches);

// Whether a file at `path` could be created: its folder exists and may be written.
bool FolderWritable(const std::string& path);

}  // namespace quorin::graph
