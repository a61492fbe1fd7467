/*
 * Turns an engine's graph request into a picture on screen, in a file or on paper, and exposes
 * this as a dispatch object. A draw goes through fixed stages: session, pages and options are made
 * ready, a spec and its data are created, the request is read into an output record, the data is
 * fetched, and Deliver sends the result out. A stage that fails leaves a message text, which makes
 * the later stages skip while the clean-up still runs. The spec, data, view and page flag are
 * members shared by painting, capturing and copying, so these work only while a draw is in
 * progress. Screen metafiles are captured from the painted screen page; other outputs are drawn
 * again on a second page.
 */
#include "graph/batch/batch_graph.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "graph/batch/batch_graph_window.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/com/handles.h"
#include "platform/gfx/kit_device.h"
#include "platform/profile/file_replace.h"
#include "platform/ui/message_box.h"

namespace quorin::graph {

namespace {

// Strips blanks only, so tabs and other white space stay. Text of nothing but blanks gives an
// empty string.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Changes a to z only, so the result does not depend on the locale.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The size bounds the scan, so a field filled to its end without a NUL is still read within its
// limits.
std::string CutAtNul(const char* text, std::size_t size) {
    std::size_t n = 0;
    while (n < size && text[n] != '\0')
        ++n;
    return std::string(text, n);
}

std::string ErrorMessageOf(short code) {
    std::array<char, 80> text{};
    graGetErrorMessage(code, text.data());
    return CutAtNul(text.data(), text.size());
}

// Distinct picture window ids for the forms of one process.
std::uint32_t NextWindowId() {
    static std::atomic<std::uint32_t> next{0x51B00000u};
    return next++;
}

constexpr float kPixelsPerInch = 96;

}  // namespace

// Works on the caller's string, so the trimmed or completed name is the one Deliver goes on to
// write. The extension is what follows the first dot: "page.eps" gives "EPS" and is accepted,
// while "a.b.wmf" gives "B.WMF" and is refused.
std::optional<BatchOutputKind> OutputKindOfFileName(std::string& name) {
    name = Trimmed(name);
    if (name.empty() || name == ".") return std::nullopt;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        name += ".WMF";
        return BatchOutputKind::Wmf;
    }
    if (dot + 1 == name.size()) {
        name.pop_back();
        return BatchOutputKind::Wmf;
    }
    // The position in this list is cast straight to BatchOutputKind, so the order must match the
    // enum's values: "EPS" at index 2 is Eps = 2.
    static const std::array<const char*, 6> kExtensions = {"WMF", "EMF", "EPS",
                                                           "HGL", "CGM", "PCT"};
    const std::string extension = Upper(name.substr(dot + 1));
    for (std::size_t kind = 0; kind < kExtensions.size(); ++kind)
        if (extension == kExtensions[kind]) return static_cast<BatchOutputKind>(kind);
    return std::nullopt;
}

// Compares height/width of the picture with that of the box to find the side that limits. A 6 x 4
// picture in an 11 x 8.5 box has 0.67 against 0.77, so the width becomes 11 and the height 7.33; a
// 4 x 8 one has 2 and becomes 4.25 x 8.5. Small pictures are enlarged too. A width of 0 or less on
// either side returns early, which avoids dividing by it.
void FitAspect(float& width, float& height, float box_width, float box_height) {
    if (width <= 0 || box_width <= 0) return;
    const float ratio = height / width;
    if (ratio > box_height / box_width) {
        height = box_height;
        width = box_height / ratio;
    } else {
        width = box_width;
        height = box_width * ratio;
    }
}

std::string WriteFileBeside(const std::string& target,
                            const std::function<std::string(const std::string&)>& write) {
    // The temporary file is made new (nothing already at its name, a link least of all, is
    // opened) and renamed over the target, which replaces a link there without following it.
    quorin::platform::FileReplacement file(target);
    if (!file.IsOpen()) return "Could not create file object.";
    std::string message = write(file.TempPath());
    // An empty file counts as a failed capture even when the writer reported none, so it does not
    // replace the target. The error code form of file_size does not throw; if the size cannot be
    // read, this check is passed over and Commit decides.
    std::error_code error;
    if (message.empty() && std::filesystem::file_size(file.TempPath(), error) == 0 && !error)
        message = "Could not capture page image to output.";
    if (message.empty() && !file.Commit()) message = "Could not create file object.";
    return message;
}

// Starts with a picture of 6 x 4 inches at 96 pixels per inch, 576 x 384, so the window id can be
// used before SizePicture is called.
OffscreenBatchGraphScreen::OffscreenBatchGraphScreen() : window_(NextWindowId()) {
    Register(6 * 96, 4 * 96);
}

// The registered callback holds this object's address, so the registration has to end before the
// object does.
OffscreenBatchGraphScreen::~OffscreenBatchGraphScreen() {
    gfx::kit::TheDevices().Unregister(window_);
}

// Replaces any registration of the same id, which is how a resize keeps the window id while the
// pixel size changes. The callback copies the frame and its size into the members that Frame and
// PictureSize read.
void OffscreenBatchGraphScreen::Register(int width, int height) {
    gfx::kit::TheDevices().Unregister(window_);
    gfx::kit::TheDevices().RegisterWindow(
        window_, width, height,
        [this](const std::vector<std::uint8_t>& rgb, int frame_width, int frame_height) {
            frame_ = rgb;
            frame_width_ = frame_width;
            frame_height_ = frame_height;
        });
}

// Inches become whole pixels by rounding, at least 1 each way: 6.5 x 0.001 inches gives 624 x 1.
void OffscreenBatchGraphScreen::SizePicture(float width, float height) {
    Register(std::max(1, static_cast<int>(std::lround(width * kPixelsPerInch))),
             std::max(1, static_cast<int>(std::lround(height * kPixelsPerInch))));
}

// Answers from the last frame received, not from the last SizePicture, and gives 6 x 4 inches
// until a frame has arrived.
void OffscreenBatchGraphScreen::PictureSize(float& width, float& height) const {
    width = static_cast<float>(frame_width_ > 0 ? frame_width_ : 6 * 96) / kPixelsPerInch;
    height = static_cast<float>(frame_height_ > 0 ? frame_height_ : 4 * 96) / kPixelsPerInch;
}

// Runs the paint once, before returning, so the caller can judge the result right after the call.
// The hold is recorded but not waited for.
void OffscreenBatchGraphScreen::ShowModal(int hold_milliseconds,
                                          const std::function<void()>& paint) {
    last_hold_ = hold_milliseconds;
    paint();
}

// Defined here so that the header can declare Deliver without including the renderer's record
// types.
struct QuorinBatchGraphForm::Output {
    GraBatchOutput request;
};

// A null screen is replaced by an offscreen one, so screen_ can be used elsewhere without a null
// check.
QuorinBatchGraphForm::QuorinBatchGraphForm(std::unique_ptr<BatchGraphScreen> screen)
    : screen_(screen ? std::move(screen) : std::make_unique<OffscreenBatchGraphScreen>()),
      help_file_("chartex.hlp") {}

// Releases in reverse order of dependence: the view is detached from the screen page while that
// page and the session still exist, then the pages go, then the session. A session handed in
// through SetSession is left to its owner, as own_session_ is set only where graBegin is called
// here.
QuorinBatchGraphForm::~QuorinBatchGraphForm() {
    DropView();
    if (output_page_) graDeletePage(session_, output_page_);
    if (screen_page_) graDeletePage(session_, screen_page_);
    if (own_session_) graEnd(session_);
}

// Adds a backslash unless the folder already ends in either kind of slash, so "C:\help" and
// "C:\help\" give the same file path.
void QuorinBatchGraphForm::SetHelpPath(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    help_file_ = path + "chartex.hlp";
}

SrvHandle** QuorinBatchGraphForm::Handle(std::int32_t hsrv) const {
    return hsrv == 0 ? nullptr : com::ResolveHandle<SrvHandle*>(hsrv);
}

// Makes only what does not exist yet, so the session and both pages are reused by later draws.
// After a failure, whatever was made stays in the members for the next call or the destructor.
bool QuorinBatchGraphForm::BeginBatchDrawing() {
    if (!session_) {
        GraHandle session = 0;
        if (graBegin(&session) != 0) return false;
        session_ = session;
        own_session_ = true;
    }
    for (GraHandle* page : {&screen_page_, &output_page_}) {
        if (*page) continue;
        GraHandle made = 0;
        if (graCreatePage(session_, 0, &made) != 0) return false;
        *page = made;
    }
    // Options are read again for each draw, so a change made in the session between two draws
    // takes effect. CopyPicture uses the values stored here.
    std::array<std::uint8_t, GraOptions::kSize> bytes{};
    if (graGetOptions(session_, bytes.data()) != 0) return false;
    const GraOptions options = GraOptions::Read(bytes);
    full_size_ = options.FullSize;
    retain_aspect_ = options.RetainAspect;
    format_ = options.Format;
    printer_metafile_ = options.PrinterMetafile;
    return true;
}

namespace {

// The output request's record, its file name blank-filled beforehand as callers have it.
std::array<std::uint8_t, GraBatchOutput::kSize> BlankOutputRecord() {
    std::array<std::uint8_t, GraBatchOutput::kSize> bytes{};
    GraBatchOutput blank;
    // If the reader leaves the name untouched it stays blank, which OutputKindOfFileName trims to
    // nothing and refuses when output to a file is asked for.
    blank.OutputFile.assign(GraBatchOutput::kFileSize - 1, ' ');
    blank.Write(bytes);
    return bytes;
}

GraBatchOutput ReadOutputRecord(const std::array<std::uint8_t, GraBatchOutput::kSize>& bytes) {
    GraBatchOutput output = GraBatchOutput::Read(bytes);
    output.OutputFile = CutAtNul(output.OutputFile.c_str(), output.OutputFile.size());
    return output;
}

}  // namespace

// Takes one graph from request to output. The stages after the spec is made do not return early:
// each runs only while the message is empty, so the release at the end serves success and failure
// alike.
std::string QuorinBatchGraphForm::DrawSingle(const std::string& request, std::int32_t hsrv) {
    // Makes DrawOnPage call graDraw, which has to match the kind of spec and data created below.
    page_flag_ = false;
    if (!BeginBatchDrawing()) return "Failed setting up for drawing";
    if (graCreateSpec(session_, &spec_) != 0) {
        spec_ = 0;
        return "Failed allocating specification for batch graph";
    }
    std::string message;
    if (graCreateData(session_, &data_) != 0) {
        data_ = 0;
        message = "Failed allocating data for batch graph";
    }
    Output output;
    if (message.empty()) {
        auto bytes = BlankOutputRecord();
        if (graBatchRead(session_, spec_, request.c_str(), bytes.data()) != 0)
            message = "Missing or invalid .GRA file for batch graph";
        else
            output.request = ReadOutputRecord(bytes);
    }
    if (message.empty() && graNeed(session_, spec_, data_) != 0)
        message = "Failed determining data required for batch graph";
    if (message.empty() && graSatisfy(session_, data_, Handle(hsrv)) != 0)
        message = "Could not retrieve data required for batch graph";
    if (message.empty()) {
        float width = 0, height = 0;
        short orientation = 0;
        if (graGetSize(session_, spec_, &width, &height, &orientation) != 0) {
            message = "Failed determining size for batch graph";
        } else {
            GraBatchOutput& out = output.request;
            // If either side is missing, both are taken from the graph's own size, since mixing
            // one requested side with one default side would distort the proportions.
            if (out.Width == 0 || out.Height == 0) {
                out.Width = width;
                out.Height = height;
            }
            if (out.Orientation == 0) out.Orientation = orientation;
            // A single graph is shown whatever the request says; DrawMultiple leaves the request's
            // own setting in force.
            out.Display = 1;
            message = Deliver(output);
        }
    }
    // The view stays until Deliver is done because a screen metafile is captured from the page it
    // is attached to. It goes before the data and spec it was drawn from, and the next draw then
    // starts without a view.
    DropView();
    if (data_) graDeleteData(session_, data_);
    graDeleteSpec(session_, spec_);
    data_ = spec_ = 0;
    return message;
}

// Follows the same stages as DrawSingle with the page variants of the renderer calls. No size is
// looked up here: a zero width or height leaves the picture and the outputs at the size they
// already have.
std::string QuorinBatchGraphForm::DrawMultiple(const std::string& request, std::int32_t hsrv) {
    page_flag_ = true;
    if (!BeginBatchDrawing()) return "Failed setting up for drawing";
    if (graCreatePageSpec(session_, &spec_) != 0) {
        spec_ = 0;
        return "Failed allocating specification";
    }
    std::string message;
    if (graCreatePageData(session_, &data_) != 0) {
        data_ = 0;
        message = "Failed allocating data";
    }
    Output output;
    if (message.empty()) {
        auto bytes = BlankOutputRecord();
        // Indexed by -100 - code, so the order is tied to the reader's return codes: -100 gives
        // entry 0, "Invalid keyword", and -109 gives entry 9, the WINDOW form message. Other
        // nonzero codes get the general message below.
        static const std::array<const char*, 10> kReadMessages = {
            "Invalid keyword",
            "Invalid option",
            "Invalid frequency",
            "Unable to read graph or allocate store",
            "Invalid start period",
            "Invalid end period",
            "FONT keyword must be preceded by HEADER/SUBHEADER/SUBTITLE clause",
            "FONTSIZE keyword must be preceded by HEADER/SUBHEADER/SUBTITLE clause",
            "X and Y Coordinates of the WINDOW keyword must be between 0.0 and 1.0",
            "Coordinates for WINDOW must be in the form left,top,right,bottom"};
        const short read = graBatchReadPage(session_, spec_, request.c_str(), bytes.data());
        if (read >= -109 && read <= -100)
            message = kReadMessages[static_cast<std::size_t>(-100 - read)];
        else if (read != 0)
            message = "Invalid GRAPH <MULTIPLE> command";
        else
            output.request = ReadOutputRecord(bytes);
    }
    if (message.empty() && graNeedPage(session_, spec_, data_) != 0)
        message = "Failed determining data required for page";
    if (message.empty() && graSatisfyPage(session_, data_, Handle(hsrv)) != 0)
        message = "Could not retrieve data required for page";
    if (message.empty()) message = Deliver(output);
    DropView();
    if (data_) graDeletePageData(session_, data_);
    graDeletePageSpec(session_, spec_);
    data_ = spec_ = 0;
    page_flag_ = false;
    return message;
}

// Sends the result to the screen, then to a file, then to the printer, and stops at the first
// failure, so a failed file means nothing is printed. The file name is checked first, so a refused
// name is reported before a window is shown.
std::string QuorinBatchGraphForm::Deliver(Output& output) {
    const GraBatchOutput& out = output.request;
    std::string name = out.OutputFile;
    std::optional<BatchOutputKind> kind;
    if (out.ToFile) {
        kind = OutputKindOfFileName(name);
        if (!kind) return "Invalid output file name or extension for batch graph";
    }
    // These metafiles are captured from the screen page, so the page must be painted even when
    // nothing is to be displayed. The condition has to agree with the branch in DrawToMetafile,
    // which captures that page without drawing it.
    const bool screen_metafile =
        kind && (*kind == BatchOutputKind::Wmf ||
                 (*kind == BatchOutputKind::Emf && printer_metafile_ == 0));
    if (out.Display || screen_metafile) {
        // Sized before painting, because the view is created on the picture window and a screen
        // metafile takes its size from there.
        if (out.Width > 0 && out.Height > 0) screen_->SizePicture(out.Width, out.Height);
        if (out.Display) {
            // Seconds become milliseconds: 60 gives 60000 and 0 gives 1. A negative value gives
            // -1, which the screen takes as no time limit.
            const int hold = out.HoldSeconds < 0    ? -1
                             : out.HoldSeconds == 0 ? 1
                                                    : out.HoldSeconds * 1000;
            // Set beforehand so that a window closed without a paint still has a message to
            // report. Paint overwrites it with the actual reason when a step of its own fails.
            pending_message_ = "Window paint did not occur";
            screen_->ShowModal(hold, [this] { Paint(); });
        } else {
            Paint();
        }
        // A live view is the sign of success, since Paint drops it on every failure. The pending
        // message has no meaning while a view exists.
        if (!view_) return pending_message_;
    }
    if (kind) {
        const std::string message = *kind == BatchOutputKind::Wmf || *kind == BatchOutputKind::Emf
                                        ? DrawToMetafile(*kind, name, out.Width, out.Height)
                                        : DrawToFile(*kind, name, out.Width, out.Height);
        if (!message.empty()) return message;
    }
    if (out.Print) return DrawToPrinter(out.Width, out.Height, out.Orientation);
    return {};
}

// Needs spec_ and data_ of the kind page_flag_ names. Answers an empty text for code 0, otherwise
// the renderer's own wording for the code.
std::string QuorinBatchGraphForm::DrawOnPage(GraHandle page) {
    const short code = page_flag_ ? graDrawPage(session_, page, spec_, data_, 0)
                                  : graDraw(session_, page, spec_, data_, 0);
    return code == 0 ? std::string() : ErrorMessageOf(code);
}

// The first paint creates and attaches a view and draws the page; later paints find the view and
// only refresh it. After PictureResized has dropped the view, the next paint goes through the full
// path again.
void QuorinBatchGraphForm::Paint() {
    bool drawn = false;
    if (!view_) {
        GraHandle view = 0;
        if (graCreateView(session_, screen_page_, screen_->PictureWindow(), 0, &view) != 0) {
            pending_message_ = "Error creating view";
        } else if (graAttachView(session_, screen_page_, view, 0) != 0) {
            // Not yet stored in view_, so DropView would not release it, and it was not attached,
            // so it needs no detaching.
            graDeleteView(session_, view);
            pending_message_ = "Error attaching view to page";
        } else {
            view_ = view;
            const std::string message = DrawOnPage(screen_page_);
            if (message.empty())
                drawn = true;
            else
                pending_message_ = message;
        }
    } else {
        drawn = true;
    }
    if (view_ && drawn && graRefresh(session_, view_, 1) != 0) {
        pending_message_ = "Error refreshing window";
        drawn = false;
    }
    // Dropping the view makes the failure visible to Deliver and lets a later paint try from the
    // start.
    if (!drawn) {
        DropView();
        screen_->Hide();
    }
}

// Detaches before deleting and then clears the handle, so a second call does nothing.
void QuorinBatchGraphForm::DropView() {
    if (!view_) return;
    graDetachView(session_, screen_page_, view_, 0);
    graDeleteView(session_, view_);
    view_ = 0;
}

// Shared path for files, printer, printer metafiles and the clipboard: set the size, attach the
// output, draw, capture, detach. The caller creates the output and deletes it afterwards. Without
// two positive sides the output keeps its own size.
std::string QuorinBatchGraphForm::CaptureToOutput(GraHandle output, float width, float height) {
    if (width > 0 && height > 0 && graSetCaptureSize(session_, output, width, height) != 0)
        return "Could not set output image size.";
    if (graAttach(session_, output_page_, output) != 0) return "Could not attach output to page.";
    std::string message = DrawOnPage(output_page_);
    if (message.empty() && graCapture(session_, output, output_page_) != 0)
        message = "Could not capture page image to output.";
    // Reached whether drawing and capture worked or not, because output_page_ is reused for the
    // next output and the caller is about to delete this one.
    graDetach(session_, output_page_, output);
    return message;
}

std::string QuorinBatchGraphForm::DrawToFile(BatchOutputKind kind, const std::string& name,
                                             float width, float height) {
    return WriteFileBeside(name, [&](const std::string& path) {
        GraHandle file = 0;
        if (graCreateFile(session_, static_cast<short>(kind), path.c_str(), &file) != 0)
            return std::string("Could not create file object.");
        std::string message = CaptureToOutput(file, width, height);
        // Failure to close the file object also counts, which keeps an incomplete file from being
        // renamed over the target. An earlier message is kept, as it names the first cause. The
        // close comes before WriteFileBeside looks at the file's size.
        if (graDeleteFile(session_, file) != 0 && message.empty())
            message = "Could not capture page image to output.";
        return message;
    });
}

std::string QuorinBatchGraphForm::DrawToMetafile(BatchOutputKind kind, const std::string& name,
                                                 float width, float height) {
    return WriteFileBeside(name, [&](const std::string& path) {
        GraHandle metafile = 0;
        std::string message;
        // This branch captures the screen page as Paint left it, so width and height play no part
        // here; the picture's size was set in Deliver.
        if (kind == BatchOutputKind::Wmf || printer_metafile_ == 0) {
            if (graCreateMetafile(session_, screen_->PictureWindow(), nullptr,
                                  static_cast<short>(kind), path.c_str(), &metafile) != 0)
                return std::string("Could not create metafile object.");
            if (graCapture(session_, metafile, screen_page_) != 0)
                message = "Error capturing to metafile.";
        } else {
            // An enhanced metafile based on the printer takes the queue and paper size from the
            // printer settings and is drawn afresh on the output page. No output file is passed,
            // since the metafile's path is given separately.
            const GraPrinterDevice printer{printer_.queue.c_str(), nullptr, printer_.paper_width,
                                           printer_.paper_height};
            if (graCreateMetafile(session_, 0, &printer, static_cast<short>(kind), path.c_str(),
                                  &metafile) != 0)
                return std::string("Could not create metafile object.");
            message = CaptureToOutput(metafile, width, height);
        }
        graDeleteMetafile(session_, metafile);
        return message;
    });
}

std::string QuorinBatchGraphForm::DrawToPrinter(float width, float height, short orientation) {
    // The orientation holds for this print only: the printer's own setting is not changed.
    float paper_width = printer_.paper_width, paper_height = printer_.paper_height;
    const bool landscape_now = printer_.orientation == 1;
    // 1 forces landscape, 2 forces portrait, and any other value keeps the printer's setting. The
    // local paper sides are swapped only if that differs from the current one: a portrait 8.5 x 11
    // printer asked for landscape gets 11 x 8.5.
    const bool landscape = orientation == 1 ? true : orientation == 2 ? false : landscape_now;
    if (landscape != landscape_now) std::swap(paper_width, paper_height);
    const GraPrinterDevice device{printer_.queue.c_str(),
                                  printer_.file.empty() ? nullptr : printer_.file.c_str(),
                                  paper_width, paper_height};
    GraHandle printer = 0;
    if (graCreatePrinter(session_, &device, "CHARTEX", 0, &printer) != 0)
        return "Could not create printer object.";
    // Full size replaces the requested size. With the aspect kept, the picture is fitted to the
    // printer's capture area, or stays as requested if that area cannot be read. Otherwise both
    // sides become 0, which makes CaptureToOutput leave the printer's own size in place.
    if (width > 0 && height > 0 && full_size_) {
        if (retain_aspect_) {
            float box_width = 0, box_height = 0;
            if (graGetCaptureSize(session_, printer, &box_width, &box_height) == 0)
                FitAspect(width, height, box_width, box_height);
        } else {
            width = height = 0;
        }
    }
    std::string message = CaptureToOutput(printer, width, height);
    graDeletePrinter(session_, printer);
    return message;
}

// Meant to run while the window is shown, when the screen page is painted and spec_ and data_
// still exist. Having no caller to answer, it reports failures in message boxes.
void QuorinBatchGraphForm::CopyPicture() {
    auto warn = [](const std::string& text) {
        platform::ShowMessageBox(text, "QUORIN Graph", platform::BoxOk | platform::BoxIconWarning);
    };
    GraHandle clipboard = 0;
    // Makes the same choice as DrawToMetafile: these formats are captured from the painted screen
    // page, the others are drawn again for the printer's device.
    if (format_ == 0 || (format_ == 1 && printer_metafile_ == 0)) {
        if (graCreateClipboard(session_, 0, screen_->PictureWindow(), nullptr, format_,
                               &clipboard) != 0) {
            warn("Could not create clipboard object.");
            return;
        }
        // Only warns and does not return, so the clipboard object is still deleted below.
        if (graCapture(session_, clipboard, screen_page_) != 0)
            warn("Error capturing to clipboard.");
    } else {
        const GraPrinterDevice printer{printer_.queue.c_str(), nullptr, printer_.paper_width,
                                       printer_.paper_height};
        if (graCreateClipboard(session_, 0, 0, &printer, format_, &clipboard) != 0) {
            warn("Could not create clipboard object.");
            return;
        }
        // The printer-based copy takes the size of the picture on screen, not the size in the
        // request.
        float width = 0, height = 0;
        screen_->PictureSize(width, height);
        if (const std::string message = CaptureToOutput(clipboard, width, height); !message.empty())
            warn(message);
    }
    graDeleteClipboard(session_, clipboard);
}

// Only a page's answer is wrapped as a command; a single graph's text is passed on untouched, and
// empty means success.
std::string BatchGraphAnswer(const std::string& message, bool is_multiple) {
    if (!is_multiple) return message;
    // The engine waits for a page suspended: the answer resumes it, with the failure as the
    // error of the command that asked. The text is closed by "'", so one inside it is turned
    // into '"' to keep the command whole.
    if (message.empty()) return "RESUME SILENT;";
    std::string quoted = message;
    for (char& c : quoted)
        if (c == '\'') c = '"';
    return "RESUME ERROR '" + quoted + "';";
}

namespace {

class BatchGraph : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override;
    // The form, made at first use, shows its pages in a window of the forms layer.
    QuorinBatchGraphForm& Form() {
        if (!form_) {
            auto window = std::make_unique<WindowBatchGraphScreen>();
            // Taken before the move, because window is empty afterwards and the callbacks need the
            // form, which does not exist until then. The callbacks hold a plain pointer to the
            // form, which in turn owns the window that keeps them.
            WindowBatchGraphScreen* shown = window.get();
            form_ = std::make_unique<QuorinBatchGraphForm>(std::move(window));
            shown->SetCopy([form = form_.get()] { form->CopyPicture(); });
            shown->SetResized([form = form_.get()] { form->PictureResized(); });
        }
        return *form_;
    }
    // Only stored when the client sets it; FormOf hands it to the form before each draw, so a new
    // value counts from the next draw.
    GraHandle session = 0;
    std::string help_path;

  private:
    std::unique_ptr<QuorinBatchGraphForm> form_;
};

// The cast is unchecked and relies on the member table below being given out by BatchGraph alone.
BatchGraph& Self(com::Dispatch& self) {
    return static_cast<BatchGraph&>(self);
}

QuorinBatchGraphForm& FormOf(com::Dispatch& self) {
    BatchGraph& object = Self(self);
    QuorinBatchGraphForm& form = object.Form();
    form.SetSession(object.session);
    return form;
}

}  // namespace

const com::MemberTable& BatchGraph::Members() const {
    using com::Args;
    using com::CallResult;
    using com::Dispatch;
    using com::Variant;
    using com::VarType;
    // Built once and shared by all objects of the class, so the handlers capture nothing and reach
    // their object through self.
    static const com::MemberTable table(
        kBatchGraphProgId,
        {
            {1,
             "Session",
             com::PropertyPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 Self(self).session = static_cast<GraHandle>(a[0].Target().int_value());
                 return CallResult::Value(Variant());
             }},
            {2,
             "HelpPath",
             com::PropertyPut,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 // Goes to the form directly, which creates it if needed, and passes no session,
                 // since setting the path draws nothing.
                 Self(self).Form().SetHelpPath(a[0].Target().text());
                 return CallResult::Value(Variant());
             }},
            {3,
             "Draw",
             com::Method,
             {{VarType::Str}, {VarType::Bool}, {VarType::I4}},
             [](Dispatch& self, Args a) {
                 const bool multiple = a[1].Target().bool_value();
                 QuorinBatchGraphForm& form = FormOf(self);
                 const std::string request = a[0].Target().text();
                 const std::int32_t hsrv = a[2].Target().int_value();
                 const std::string message =
                     multiple ? form.DrawMultiple(request, hsrv) : form.DrawSingle(request, hsrv);
                 // For a page the client can send this text straight back to the engine as its
                 // next command.
                 return CallResult::Value(Variant::Str(BatchGraphAnswer(message, multiple)));
             }},
            {4,
             "DrawSingle",
             com::Method,
             {{VarType::Str}, {VarType::I4}},
             [](Dispatch& self, Args a) {
                 return CallResult::Value(Variant::Str(
                     FormOf(self).DrawSingle(a[0].Target().text(), a[1].Target().int_value())));
             }},
            {5,
             "DrawMultiple",
             com::Method,
             {{VarType::Str}, {VarType::I4}},
             [](Dispatch& self, Args a) {
                 // Unlike Draw with its flag set, this returns the plain message, empty on
                 // success, and not a RESUME command.
                 return CallResult::Value(Variant::Str(
                     FormOf(self).DrawMultiple(a[0].Target().text(), a[1].Target().int_value())));
             }},
        });
    return table;
}

// Creates no form or window yet; that waits for the first HelpPath or draw call.
com::DispatchPtr MakeBatchGraphObject() {
    return std::make_shared<BatchGraph>();
}

}  // namespace quorin::graph
