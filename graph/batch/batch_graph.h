// The batch graph object: draws the graph or page an engine command asks for while a client
// waits, through the renderer, to the screen, a picture file, a metafile and the printer. The
// object (ProgID QuorinGraph.QuorinBatchGraph) forwards to one form that keeps the renderer
// session and its two pages; the screen the form paints on is a port, so that the drawing runs
// the same with a real window and without one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "graph/renderer/frame/plotcore.h"
#include "platform/com/dispatch.h"

namespace quorin::graph {

inline constexpr const char* kBatchGraphProgId = "QuorinGraph.QuorinBatchGraph";

// Output kinds of a file name's extension.
enum class BatchOutputKind : short { Wmf = 0, Emf = 1, Eps = 2, Hgl = 3, Cgm = 4, Pct = 5 };

// The kind of an output file name, which it may complete (".WMF" appended to a name without
// extension, a trailing "." dropped); none for a refused name.
std::optional<BatchOutputKind> OutputKindOfFileName(std::string& name);

// Fits width x height into the box box_width x box_height keeping the aspect ratio.
void FitAspect(float& width, float& height, float box_width, float box_height);

// Writes a file through a temporary file beside `target`, made afresh (never a link), that
// `write` fills by its path; renamed over `target` only when `write` answers an empty message.
// A failure removes the temporary file and leaves `target` as it was.
std::string WriteFileBeside(const std::string& target,
                            const std::function<std::string(const std::string&)>& write);

// The window the form shows the page in: a picture registered with the graphics kit's devices.
class BatchGraphScreen {
  public:
    virtual ~BatchGraphScreen() = default;
    // The picture's window id; it exists from the form's load to its end.
    virtual std::uint32_t PictureWindow() = 0;
    // Sizes the picture to width x height inches (the form follows).
    virtual void SizePicture(float width, float height) = 0;
    // The picture's size in inches.
    virtual void PictureSize(float& width, float& height) const = 0;
    // Shows the window modally; `paint` draws the picture. It closes when the user does, or
    // after hold_milliseconds when that is 0 or more.
    virtual void ShowModal(int hold_milliseconds, const std::function<void()>& paint) = 0;
    // Hides a visible window.
    virtual void Hide() = 0;
};

// A screen with no window on a display: the picture is painted into the kit's frame, which is
// kept, and "showing" paints it once and lets the hold run out at once.
class OffscreenBatchGraphScreen : public BatchGraphScreen {
  public:
    OffscreenBatchGraphScreen();
    ~OffscreenBatchGraphScreen() override;
    std::uint32_t PictureWindow() override { return window_; }
    void SizePicture(float width, float height) override;
    void PictureSize(float& width, float& height) const override;
    void ShowModal(int hold_milliseconds, const std::function<void()>& paint) override;
    void Hide() override {}
    // The last frame painted (RGB rows top-down) and its size.
    const std::vector<std::uint8_t>& Frame() const { return frame_; }
    int FrameWidth() const { return frame_width_; }
    int FrameHeight() const { return frame_height_; }
    int LastHold() const { return last_hold_; }

  private:
    void Register(int width, int height);
    std::uint32_t window_;
    std::vector<std::uint8_t> frame_;
    int frame_width_ = 0, frame_height_ = 0;
    int last_hold_ = -2;
};

// The printer a form prints to: the queue (empty: the default) and the paper size in inches
// as the printer is set, with the orientation the request may change for one print.
struct BatchGraphPrinter {
    std::string queue;
    std::string file;  // a PDF file printed to instead of the queue, when given
    float paper_width = 8.5f;
    float paper_height = 11.0f;
    short orientation = 2;  // 1 landscape, 2 portrait
};

// The form that does the object's work.
class QuorinBatchGraphForm {
  public:
    explicit QuorinBatchGraphForm(std::unique_ptr<BatchGraphScreen> screen = nullptr);
    ~QuorinBatchGraphForm();
    QuorinBatchGraphForm(const QuorinBatchGraphForm&) = delete;
    QuorinBatchGraphForm& operator=(const QuorinBatchGraphForm&) = delete;

    void SetSession(GraHandle session) { session_ = session; }
    void SetHelpPath(const std::string& folder);
    const std::string& HelpFile() const { return help_file_; }
    BatchGraphPrinter& Printer() { return printer_; }
    BatchGraphScreen& Screen() { return *screen_; }

    // Message text, empty when the graph or page was delivered. `hsrv` is the token of the
    // client's engine session handle variable.
    std::string DrawSingle(const std::string& request, std::int32_t hsrv);
    std::string DrawMultiple(const std::string& request, std::int32_t hsrv);
    // The window's "&Copy": the page shown, to the clipboard; failures are shown as warnings.
    void CopyPicture();
    // The window was sized: the view of the old size goes, the next paint makes a new one.
    void PictureResized() { DropView(); }

  private:
    struct Output;
    bool BeginBatchDrawing();
    std::string Deliver(Output& output);
    std::string DrawOnPage(GraHandle page);
    void Paint();
    void DropView();
    std::string CaptureToOutput(GraHandle output, float width, float height);
    std::string DrawToFile(BatchOutputKind kind, const std::string& name, float width,
                           float height);
    std::string DrawToMetafile(BatchOutputKind kind, const std::string& name, float width,
                               float height);
    std::string DrawToPrinter(float width, float height, short orientation);
    SrvHandle** Handle(std::int32_t hsrv) const;

    std::unique_ptr<BatchGraphScreen> screen_;
    GraHandle session_ = 0;
    bool own_session_ = false;
    GraHandle screen_page_ = 0, output_page_ = 0;
    GraHandle spec_ = 0, data_ = 0;
    bool page_flag_ = false;
    GraHandle view_ = 0;
    std::int16_t full_size_ = 0, retain_aspect_ = 0, format_ = 0, printer_metafile_ = 0;
    std::string pending_message_;
    std::string help_file_;
    BatchGraphPrinter printer_;
};

// Draw's answer: a single graph's message as it is; for a page the engine command that resumes
// the engine, "RESUME SILENT;" when the page was delivered, else "RESUME ERROR '…';".
std::string BatchGraphAnswer(const std::string& message, bool is_multiple);

// A new QuorinBatchGraph object (Session, HelpPath, Draw, DrawSingle, DrawMultiple).
com::DispatchPtr MakeBatchGraphObject();

}  // namespace quorin::graph
