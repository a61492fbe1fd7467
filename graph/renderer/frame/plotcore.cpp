// The exported routines: handle checks, result codes and the device-state test after every
// operation on an output. The behaviour behind each lives in the device layer and the
// options unit.
#include "graph/renderer/frame/plotcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_print_outputs.h"
#include "graph/renderer/device/gra_session.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/gra_options.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/gfx/image.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {

GraHandles& TheHandles() {
    // Objects left at exit delete their segments: the kit must outlive the tables, so it is
    // made first (statics end in the reverse order of their making).
    gfx::kit::TheDevices();
    static GraHandles handles;
    return handles;
}

namespace {

// The positive codes are also keys of kErrorTexts, so a caller can pass a result straight to
// graGetErrorMessage. -1 has no entry and gets the general text.
constexpr short kOk = 0;
constexpr short kMemory = 1;
constexpr short kDeviceFailure = 2;
constexpr short kOptionsNotWritten = 3;
constexpr short kGeneralError = -1;
// Bytes a caller's message buffer must have. The longest text, that of code 18, has 75 characters
// and just fits with its terminator.
constexpr std::size_t kErrorTextSize = 76;
// A rounded factor, so a size does not come back exactly: 10 inches are set as 25.4 cm and read
// back as 9.99998.
constexpr double kInchesPerCm = 0.3937;
constexpr double kCmPerInch = 2.54;

// Callers of these lookups take null to mean that the handle names no such object.
GraSession* SessionOf(GraHandle handle) {
    return TheHandles().Sessions.Find(handle);
}

GraPage* PageOf(GraHandle handle) {
    return TheHandles().Pages.Find(handle);
}

GraOutput* OutputOf(GraHandle handle) {
    return TheHandles().Outputs.Find(handle);
}

// The cast is valid only because IsView was asked first. The handle of a file or printer gives
// null here, so the view routines refuse it.
GraView* ViewOf(GraHandle handle) {
    GraOutput* output = OutputOf(handle);
    return output && output->IsView() ? static_cast<GraView*>(output) : nullptr;
}

// Ends an operation on an output: fetches the device's state, settles the result, then reports.
// The result is fixed before the report, so nothing the report does to the state can change it.
short DeviceResult(GraOutput& output) {
    output.TakeDeviceState();
    const short result = output.DeviceState != 0 ? kDeviceFailure : kOk;
    output.ReportDeviceState();
    return result;
}

// Stores a new output: 1 when it cannot be made, else 2 when its device already fails.
short AddOutput(std::unique_ptr<GraOutput> output, bool device_failed, GraHandle* handle) {
    // Without a driver key the output has nothing to draw through, so it is dropped here and the
    // caller's handle stays unset.
    if (output->DriverKey == kNoKey) return kMemory;
    output->DeviceState = device_failed ? 1 : 0;
    // Noted before the move, after which `output` is empty.
    const bool failed = output->DeviceState != 0;
    const GraHandle added = TheHandles().Outputs.Add(std::move(output));
    if (added == 0) return kMemory;
    *handle = added;
    // Result 2 still comes with a handle: the output is stored and the caller has to delete it.
    return failed ? kDeviceFailure : kOk;
}

// Whether the device of a new output cannot draw as it stands, or its file could not be made.
bool DeviceFails(const GraOutput& output, const std::string* path) {
    // Needs a valid driver key, so callers test the key first. Views pass no path and skip the
    // folder test.
    if (!gfx::kit::TheDevices().Device(output.DriverKey)) return true;
    return path && !FolderWritable(*path);
}

// The driver segment of a file output already serves another output: both would draw there.
bool DriverTaken(const std::string& driver_name) {
    // Must be asked before the new output is constructed, whose own segment would otherwise be
    // found.
    return gfx::kit::TheKit().Find("?driver/" + driver_name) != kNoKey;
}

struct ErrorText {
    short code;
    const char* text;
};
// Searched by code and not by position, so the order is free. The search does not stop at a match:
// of two entries with one code, the later would win.
constexpr ErrorText kErrorTexts[] = {
    {1, "Out of memory"},
    {2, "Device failure"},
    {3, "Cannot write options"},
    {4, "Cannot open graph file"},
    {5, "Cannot read graph file"},
    {6, "File does not contain an QUORIN graph"},
    {7, "File contains an unsupported QUORIN graph format"},
    {8, "File contains an invalid QUORIN graph"},
    {9, "File contains an QUORIN graph that uses an unsupported feature"},
    {10, "File contains an QUORIN graph that exceeds supported limits"},
    {11, "Cannot read graph file due to insufficient memory"},
    {12, "An I/O error occurred while reading graph file"},
    {13, "Cannot read graph file"},
    {14, "Cannot retrieve QUORIN data required for graph"},
    {15, "Cannot draw graph"},
    {16, "Graph has an axis with log scale but no positive data on it"},
    {17, "All series have only missing data in range"},
    {18, "Graph has an axis with log scale but custom high and/or low is not positive"},
    {19, "Graph has an axis with equal custom high and low values"},
    {20, "Cannot draw graph"},
};

// Frees an output, taking back first the pages attached to it, whose content would otherwise
// go with its driver segment; 2 when what it ended (a printer's document) failed.
short DeleteOutput(GraHandle handle) {
    // Takes the output out of the table but keeps it alive in this function, since the pages below
    // still need it to detach from. A handle that is no longer there gives kOk, so deleting twice
    // is no error.
    std::unique_ptr<GraOutput> output = TheHandles().Outputs.Remove(handle);
    if (!output) return kOk;
    TheHandles().Pages.ForEach([&](GraPage& page) {
        if (page.IsAttachedTo(*output)) page.Detach(*output);
    });
    output->ReportDeviceState();
    output->Finish();
    // Read after Finish, so that a failure in closing the output reaches the caller. The output is
    // destroyed on return whatever the result.
    return output->DeviceState != 0 ? kDeviceFailure : kOk;
}

// The printer a caller describes; empty when the description is missing.
std::optional<GraPrinterContext> PrinterContext(const GraPrinterDevice* printer) {
    // Null is passed on as "no printer", which differs from a printer whose queue and file are
    // null: that one gives a context with those two left at their initial values.
    if (!printer) return std::nullopt;
    GraPrinterContext context;
    if (printer->queue) context.destination.queue = printer->queue;
    if (printer->file) context.destination.file = printer->file;
    // Callers give inches and the context takes centimetres: 8.5 by 11 becomes 21.59 by 27.94.
    context.paper = {printer->width * kCmPerInch, printer->height * kCmPerInch};
    return context;
}

// Stores a printer, metafile or clipboard output: 2 when its device already failed.
short AddDeviceOutput(std::unique_ptr<GraOutput> output, GraHandle* handle) {
    if (output->DriverKey == kNoKey) return kMemory;
    // Here the output itself is asked for its state, where AddOutput is told by its caller. As
    // there, the failure is noted before the move, and a failed output is still stored under a
    // handle.
    output->TakeDeviceState();
    const bool failed = output->DeviceState != 0;
    output->ReportDeviceState();
    const GraHandle added = TheHandles().Outputs.Add(std::move(output));
    if (added == 0) return kMemory;
    *handle = added;
    return failed ? kDeviceFailure : kOk;
}

// Attaches or detaches a page, and with `editable` its overlay, on an output.
short AttachOrDetach(GraHandle session, GraHandle page_handle, GraOutput* output, bool attach,
                     bool editable) {
    // `output` arrives already looked up: null stands for an unknown handle or, from the view
    // routines, for an output that is not a view.
    GraPage* page = PageOf(page_handle);
    if (!SessionOf(session) || !page || !output) return kGeneralError;
    if (editable && !page->Editable()) return kGeneralError;
    // Stays null for a plain attach or detach, which turns off the overlay steps below.
    GraPage* overlay = editable ? page->Overlay() : nullptr;
    if (attach) {
        // IsAttached covers any output, so a page is on one output at a time. Attaching it again
        // is refused, even to the same output, until it has been detached.
        if (page->IsAttached() || (overlay && overlay->IsAttached())) return kGeneralError;
        if (!page->Attach(*output)) return kGeneralError;
        if (overlay) overlay->Attach(*output);
    } else {
        // Being attached somewhere is not enough: it must be this output.
        if (!page->IsAttachedTo(*output)) return kGeneralError;
        // A drag in progress ends with the page leaving the output it was shown in.
        if (page->Editable()) static_cast<GraEditablePage*>(page)->Unhit();
        page->Detach(*output);
        // An overlay that was never attached, or sits on another output, is left alone; that is
        // not an error.
        if (overlay && overlay->IsAttachedTo(*output)) overlay->Detach(*output);
    }
    return DeviceResult(*output);
}

}  // namespace
}  // namespace quorin::graph

using namespace quorin::graph;

extern "C" {

// Creates a session and gives its handle, which is written only on success. The drawing state
// belongs to the process, so beginning a second session reads the file into the defaults and fonts
// that sessions already open are using.
short graBegin(GraHandle* session) {
    if (!session) return kGeneralError;
    std::unique_ptr<GraSession> made(new (std::nothrow) GraSession());
    if (!made) return kMemory;
    // Called for each session, while ShutDownKit runs only when the last one ends.
    StartKit();
    ReadSettings(*made, TheDrawingState());
    const GraHandle handle = TheHandles().Sessions.Add(std::move(made));
    if (handle == 0) return kMemory;
    *session = handle;
    return kOk;
}

// An unknown or already ended handle gives kOk and changes nothing. While another session is open,
// this routine leaves the pages and outputs in their tables, so callers should delete their own.
short graEnd(GraHandle session) {
    GraHandles& handles = TheHandles();
    if (!handles.Sessions.Remove(session)) return kOk;
    if (handles.Sessions.Count() == 0) {
        // The kit is shared by every session: it goes when the last one ends, with whatever
        // pages and outputs were left, whose segments go with it.
        handles.Pages.Clear();
        // Both tables are emptied before the kit shuts down, because the objects delete their
        // segments in it as they go.
        handles.Outputs.Clear();
        ShutDownKit();
    }
    return kOk;
}

// Returns 0 for a known code and 1 for an unknown one, so this is not one of the result codes
// above. `text` may be null when only that answer is wanted. Code 0 has no entry and gives
// "General error" with 1.
short graGetErrorMessage(short code, char* text) {
    const char* found = nullptr;
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) found = e.text;
    const char* chosen = found ? found : "General error";
    if (text) {
        const std::size_t n = std::min(std::strlen(chosen), kErrorTextSize - 1);
        std::memcpy(text, chosen, n);
        text[n] = '\0';
    }
    return found ? 0 : 1;
}

// The caller must provide the full 276 bytes: the span is made from a bare pointer, and its length
// is taken on trust. Filler bytes keep what the caller had in them.
short graGetOptions(GraHandle session, unsigned char* options) {
    GraSession* s = SessionOf(session);
    if (!s || !options) return kGeneralError;
    GetOptions(*s).Write(std::span<std::uint8_t, GraOptions::kSize>(options, GraOptions::kSize));
    return kOk;
}

short graSetOptions(GraHandle session, const unsigned char* options) {
    GraSession* s = SessionOf(session);
    if (!s || !options) return kGeneralError;
    const GraOptions record = GraOptions::Read(
        std::span<const std::uint8_t, GraOptions::kSize>(options, GraOptions::kSize));
    // A result of 3 means the options are in force for this session but were not saved.
    return SetOptions(*s, record) ? kOk : kOptionsNotWritten;
}

short graGetDefaults(GraHandle session, unsigned char* defaults) {
    // The session only has to exist. The defaults are common to the process, so it does not matter
    // which one asks.
    if (!SessionOf(session) || !defaults) return kGeneralError;
    TheDrawingState().Defaults.Write(
        std::span<std::uint8_t, GraDefaults::kSize>(defaults, GraDefaults::kSize));
    return kOk;
}

short graSetDefaults(GraHandle session, const unsigned char* defaults) {
    if (!SessionOf(session) || !defaults) return kGeneralError;
    const GraDefaults record = GraDefaults::Read(
        std::span<const std::uint8_t, GraDefaults::kSize>(defaults, GraDefaults::kSize));
    // The change is seen by every open session, as they share the drawing state.
    return SetDefaults(TheDrawingState(), record) ? kOk : kOptionsNotWritten;
}

short graGetFontMapping(GraHandle session, short slot, char* name, short* is_default) {
    if (!SessionOf(session) || !name || !is_default) return kGeneralError;
    // Slots run from 0 to 6 here, although the keys in the file run from 1 to 7.
    if (slot < 0 || slot >= kFontSlots) return kGeneralError;
    const FontMapping& fonts = TheDrawingState().Fonts;
    const std::string& font = fonts.Name[slot];
    // `name` must have 64 bytes; a longer font name is cut to 63 characters and its terminator.
    const std::size_t n = std::min(font.size(), kFontNameSize - 1);
    std::memcpy(name, font.data(), n);
    name[n] = '\0';
    *is_default = static_cast<short>(fonts.IsDefault[slot]);
    return kOk;
}

// Any nonzero `editable` makes the page a GraEditablePage. AttachOrDetach casts a page to that
// type when its Editable() is true, so no other type may answer true.
short graCreatePage(GraHandle session, short editable, GraHandle* page) {
    GraSession* s = SessionOf(session);
    if (!s || !page) return kGeneralError;
    std::unique_ptr<GraPage> made;
    if (editable)
        made = std::make_unique<GraEditablePage>(*s);
    else
        made = std::make_unique<GraPage>(*s);
    // A page that got no content key is dropped here and never receives a handle.
    if (made->ContentKey == kNoKey) return kMemory;
    const GraHandle handle = TheHandles().Pages.Add(std::move(made));
    if (handle == 0) return kMemory;
    *page = handle;
    return kOk;
}

// Gives kOk in every case; with an unknown session the page is kept.
short graDeletePage(GraHandle session, GraHandle page) {
    if (SessionOf(session)) TheHandles().Pages.Remove(page);
    return kOk;
}

short graCreateView(GraHandle session, GraHandle page, std::uint32_t window, short editable,
                    GraHandle* view) {
    GraSession* s = SessionOf(session);
    GraPage* p = PageOf(page);
    // An editable view needs an editable page; a plain view takes either kind.
    if (!s || !p || !view || (editable && !p->Editable())) return kGeneralError;
    auto made = std::make_unique<GraView>(*s, *p, window, editable != 0);
    // The key is tested first because DeviceFails looks the device up by it. When it is missing,
    // AddOutput is the one to answer, with kMemory.
    const bool failed = made->DriverKey != kNoKey && DeviceFails(*made, nullptr);
    return AddOutput(std::move(made), failed, view);
}

short graCreateFile(GraHandle session, short kind, const char* path, GraHandle* file) {
    GraSession* s = SessionOf(session);
    if (!s || !path || !file) return kGeneralError;
    // A kind outside 2 to 7 gives 1 and not -1, so callers cannot tell it from a failed creation.
    if (kind < 2 || kind > 7) return kMemory;
    const std::string where(path);
    std::unique_ptr<GraOutput> made;
    if (kind == 6) {
        // This driver name does not depend on the path, so one JPEG output at a time can exist; a
        // second is refused until the first is deleted. Through this routine the picture is 400 by
        // 400 with quality 80.
        if (DriverTaken("image/'temp'")) return kMemory;
        made = std::make_unique<GraJpegFile>(*s, where, 400, 400, 80);
    } else {
        // The name comes from the same kind and path that the constructor is given next; keep the
        // two in step or the test looks for the wrong segment.
        if (DriverTaken(GraFile::DriverName(kind, where))) return kMemory;
        made = std::make_unique<GraFile>(*s, kind, where);
    }
    const bool failed = made->DriverKey != kNoKey && DeviceFails(*made, &where);
    return AddOutput(std::move(made), failed, file);
}

short graCreateJPEGFile(GraHandle session, const char* path, float width, float height,
                        short quality, GraHandle* file) {
    GraSession* s = SessionOf(session);
    if (!s || !path || !file) return kGeneralError;
    const auto w = JpegSide(width);
    const auto h = JpegSide(height);
    // Each side is checked alone and then the two as a frame. The order matters, as *w and *h may
    // be read only once both are known to hold a value. An empty answer from CheckFrameSize means
    // the size is accepted.
    if (!w || !h || !quorin::gfx::CheckFrameSize(*w, *h).empty()) return kMemory;
    if (DriverTaken("image/'temp'")) return kMemory;
    const std::string where(path);
    auto made = std::make_unique<GraJpegFile>(*s, where, *w, *h, quality);
    const bool failed = made->DriverKey != kNoKey && DeviceFails(*made, &where);
    return AddOutput(std::move(made), failed, file);
}

short graCreatePrinter(GraHandle session, const GraPrinterDevice* printer, const char* document,
                       short, GraHandle* output) {
    GraSession* s = SessionOf(session);
    if (!s || !output) return kGeneralError;
    // A missing printer is allowed and goes to the constructor as null. The context is local, so
    // the pointer made from it is good only until this routine returns.
    const auto context = PrinterContext(printer);
    return AddDeviceOutput(
        std::make_unique<GraPrinter>(*s, context ? &*context : nullptr, document ? document : ""),
        output);
}

short graCreateMetafile(GraHandle session, std::uint32_t reference_window,
                        const GraPrinterDevice* reference_printer, short format, const char* path,
                        GraHandle* metafile) {
    GraSession* s = SessionOf(session);
    if (!s || !path || !metafile) return kGeneralError;
    // The reference printer is optional, as for the clipboard below.
    const auto context = PrinterContext(reference_printer);
    auto made = GraMetafileOutput::ToFile(*s, reference_window, context ? &*context : nullptr,
                                          format, path);
    // A file that cannot be made beside its name fails now as at every capture.
    if (made->DriverKey != kNoKey && !FolderWritable(path))
        made->DeviceState = quorin::gfx::kMetafileFileOpenFailed;
    return AddDeviceOutput(std::move(made), metafile);
}

// The second argument is not used. No file is involved, so there is no folder to test as there is
// for a metafile.
short graCreateClipboard(GraHandle session, std::uint32_t, std::uint32_t reference_window,
                         const GraPrinterDevice* reference_printer, short format,
                         GraHandle* clipboard) {
    GraSession* s = SessionOf(session);
    if (!s || !clipboard) return kGeneralError;
    const auto context = PrinterContext(reference_printer);
    return AddDeviceOutput(
        GraMetafileOutput::ToClipboard(*s, reference_window, context ? &*context : nullptr, format,
                                       quorin::gfx::ProcessMetafileClipboard()),
        clipboard);
}

// Deletes any kind of output. The routines below only forward to it and do not check the kind, so
// graDeleteFile given a printer's handle deletes the printer. An unknown session gives kOk with
// nothing deleted.
short graDeleteView(GraHandle session, GraHandle output) {
    if (!SessionOf(session)) return kOk;
    return DeleteOutput(output);
}

short graDeleteFile(GraHandle session, GraHandle output) {
    return graDeleteView(session, output);
}

short graDeletePrinter(GraHandle session, GraHandle output) {
    return graDeleteView(session, output);
}

short graDeleteMetafile(GraHandle session, GraHandle output) {
    return graDeleteView(session, output);
}

short graDeleteClipboard(GraHandle session, GraHandle output) {
    return graDeleteView(session, output);
}

short graRefresh(GraHandle session, GraHandle view, short redraw_all) {
    GraView* v = ViewOf(view);
    if (!SessionOf(session) || !v) return kGeneralError;
    v->Refresh(redraw_all != 0);
    return DeviceResult(*v);
}

// A new size calls for drawing everything again, so this is a refresh with redraw_all set.
short graResize(GraHandle session, GraHandle view) {
    return graRefresh(session, view, 1);
}

// Takes any output, views included, because it looks the handle up with OutputOf; the overlay is
// not touched. graAttachView accepts views alone and can bring the overlay along.
short graAttach(GraHandle session, GraHandle page, GraHandle output) {
    return AttachOrDetach(session, page, OutputOf(output), true, false);
}

short graDetach(GraHandle session, GraHandle page, GraHandle output) {
    return AttachOrDetach(session, page, OutputOf(output), false, false);
}

short graAttachView(GraHandle session, GraHandle page, GraHandle view, short editable) {
    return AttachOrDetach(session, page, ViewOf(view), true, editable != 0);
}

// Pass the same `editable` as when attaching: with 0 only the page leaves the view and its overlay
// stays attached.
short graDetachView(GraHandle session, GraHandle page, GraHandle view, short editable) {
    return AttachOrDetach(session, page, ViewOf(view), false, editable != 0);
}

// Answers 1 or 0, but -1 for a bad handle, so callers must compare with 1 and not just test for
// nonzero.
short graIsViewAttached(GraHandle session, GraHandle page, GraHandle view) {
    GraPage* p = PageOf(page);
    GraView* v = ViewOf(view);
    if (!SessionOf(session) || !p || !v) return kGeneralError;
    return p->IsAttachedTo(*v) ? 1 : 0;
}

short graIsAnyViewAttached(GraHandle session, GraHandle page) {
    GraPage* p = PageOf(page);
    if (!SessionOf(session) || !p) return kGeneralError;
    // True for an attachment to any output, so a page on a file also gives 1.
    return p->IsAttached() ? 1 : 0;
}

short graGetCaptureSize(GraHandle session, GraHandle output, float* width, float* height) {
    GraOutput* o = OutputOf(output);
    if (!SessionOf(session) || !o || !width || !height) return kGeneralError;
    const auto size = o->DeviceSize();
    // Without a size the caller's width and height are left unset.
    if (!size) {
        o->TakeDeviceState();
        return kDeviceFailure;
    }
    *width = static_cast<float>(size->first * kInchesPerCm);
    *height = static_cast<float>(size->second * kInchesPerCm);
    return DeviceResult(*o);
}

short graSetCaptureSize(GraHandle session, GraHandle output, float width, float height) {
    GraOutput* o = OutputOf(output);
    // Views are refused here and in graCapture; both are for outputs that make a picture on
    // request.
    if (!SessionOf(session) || !o || o->IsView()) return kGeneralError;
    // A size that makes no picture is refused before it reaches the device.
    if (!JpegSide(width) || !JpegSide(height)) return kDeviceFailure;
    // Inches from the caller become centimetres: a width of 6 is set as 15.24.
    o->SetCaptureSize(static_cast<float>(width * kCmPerInch),
                      static_cast<float>(height * kCmPerInch));
    return DeviceResult(*o);
}

short graCapture(GraHandle session, GraHandle output, GraHandle page) {
    GraOutput* o = OutputOf(output);
    if (!SessionOf(session) || !o || o->IsView()) return kGeneralError;
    // Page 0 captures whatever is attached to the output. A page named here does not have to be
    // attached, as this routine does not ask for it.
    if (page == 0) {
        o->CaptureAttached();
    } else {
        GraPage* p = PageOf(page);
        if (!p) return kGeneralError;
        o->CapturePage(*p);
    }
    return DeviceResult(*o);
}

short graReadPage(GraHandle, std::uint32_t, std::uint32_t, std::uint32_t) {
    return kGeneralError;
}

short graGetLocationPoint(GraHandle session, const float* rectangle, short position, float* x,
                          float* y) {
    if (!SessionOf(session) || !rectangle || !x || !y) return kGeneralError;
    // An unknown position gives kOk and leaves x and y as they were, so callers should set them
    // beforehand.
    if (position < 0 || position > 8) return kOk;
    // The rectangle is four floats in the order x1, y1, x2, y2. Positions 0 to 2 run along y1, 3
    // and 4 are the two ends of the middle row, 5 to 7 run along y2, and 8 is the centre. For 0,
    // 0, 10, 4, position 4 takes column 2 and row 1, which gives 10, 2; position 8 gives 5, 2.
    const float x1 = rectangle[0], y1 = rectangle[1], x2 = rectangle[2], y2 = rectangle[3];
    const float mx = (x1 + x2) * 0.5f, my = (y1 + y2) * 0.5f;
    constexpr int kColumn[9] = {0, 1, 2, 0, 2, 0, 1, 2, 1};  // 0 x1, 1 middle, 2 x2
    constexpr int kRow[9] = {0, 0, 0, 1, 1, 2, 2, 2, 1};     // 0 y1, 1 middle, 2 y2
    const float xs[3] = {x1, mx, x2};
    const float ys[3] = {y1, my, y2};
    *x = xs[kColumn[position]];
    *y = ys[kRow[position]];
    return kOk;
}

}  // extern "C"
