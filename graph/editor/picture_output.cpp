/*
 * Turns a renderer-drawn graph into a metafile, a picture file, clipboard content or a print job.
 * The window commands capture the page already drawn for the window when the zoom is 1 and the
 * kind is a plain metafile; otherwise they hand the graph's spec and data handles to the shared
 * saver, which draws them again on its own page. The saver and the printing code both attach an
 * output to a page, draw, capture and then detach, before the owning handles delete anything. The
 * saver's page belongs to one renderer session, so the commands switch the saver's session before
 * use when it differs. Failures are told in a message box and not returned to the caller.
 */
#include "graph/editor/picture_output.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <span>
#include <vector>

#include "graph/editor/chartex_state.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/part_texts.h"
#include "graph/editor/srv_stub.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

namespace {

constexpr long PictureDialogFlags = 34822;
constexpr long PrintDialogFlags = 265;
constexpr const char* PictureFilter =
    "Enhance Metafile(*.emf)|*.emf|Windows Metafile(*.wmf)|*.wmf|Encapsulated "
    "Postscript(*.eps)|*.eps|HPGL File(*.hgl)|*.hgl|JPEG File(*.jpg)|*.jpg";
// The paper a printer stands for: US letter, upright.
constexpr float PaperWidth = 8.5f, PaperHeight = 11.0f;

void Warn(const std::string& text) {
    platform::ShowMessageBox(text, ProgramTitle, platform::BoxOk | platform::BoxIconWarning);
}

// Swaps the pointer for the length of a scope and puts back the one it found. The scopes that use
// it close before Warn is called, so a message box opens with the former pointer.
class Hourglass {
  public:
    Hourglass() : old_(ui::App().mouse_pointer()) {
        ui::App().SetMousePointer(ui::PointerHourglass);
    }
    ~Hourglass() { ui::App().SetMousePointer(old_); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

  private:
    int old_;
};

// The session's options as the renderer holds them now.
graph::GraOptions CurrentOptions(GraHandle session) {
    // The buffer starts zeroed and the result of graGetOptions is not looked at, so bytes the call
    // leaves alone read as 0.
    std::array<std::uint8_t, graph::GraOptions::kSize> bytes{};
    graGetOptions(session, bytes.data());
    return graph::GraOptions::Read(std::span<const std::uint8_t, graph::GraOptions::kSize>(bytes));
}

// The default printer as a reference for printer-sized metafiles.
GraPrinterDevice DefaultPrinter() {
    return GraPrinterDevice{"", nullptr, PaperWidth, PaperHeight};
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char above 127 can be.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    // A text of spaces only, or an empty one, ends here; substr would throw if it were given npos
    // as its start. Tabs are kept, since the two searches look for spaces alone.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The name part in upper case; the folders stay as typed, for file systems that tell case.
std::string UpperFileName(const std::string& path) {
    // Both separators count, and the later of them ends the folder part: "/data/Out/pic.wmf"
    // becomes "/data/Out/PIC.WMF".
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return Upper(path);
    return path.substr(0, slash + 1) + Upper(path.substr(slash + 1));
}

// Each output handle is deleted by the routine of its kind.
using Deleter = short (*)(GraHandle, GraHandle);
// Owns one renderer object and deletes it at the end of the scope. The create routines write
// straight into the public handle, and 0 means there is nothing to delete. It can't be copied,
// because two owners would delete the same object twice.
class OutputHandle {
  public:
    OutputHandle(GraHandle session, Deleter deleter) : session_(session), deleter_(deleter) {}
    ~OutputHandle() {
        if (handle != 0) deleter_(session_, handle);
    }
    OutputHandle(const OutputHandle&) = delete;
    OutputHandle& operator=(const OutputHandle&) = delete;
    GraHandle handle = 0;

  private:
    GraHandle session_;
    Deleter deleter_;
};

}  // namespace

void fitPrintSize(float& width, float& height, float pageWidth, float pageHeight,
                  bool retainAspect) {
    // A graph without a positive size has no usable ratio and takes the whole page too. The test
    // must stay ahead of the division by width below.
    if (!retainAspect || width <= 0 || height <= 0) {
        width = pageWidth;
        height = pageHeight;
        return;
    }
    const float ratio = height / width;
    if (ratio > pageHeight / pageWidth) {
        height = pageHeight;
        width = pageHeight / ratio;
    } else {
        width = pageWidth;
        height = pageWidth * ratio;
    }
}

std::string printDocumentName(const std::string& fileName, bool allGraphs) {
    std::string name;
    if (!allGraphs) {
        // The folder is cut off before the dot is looked for, so a dot in a folder name can't
        // shorten the result.
        const auto slash = fileName.find_last_of("\\/");
        name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
        // Cuts at the first dot, not the last: "q1.sales.gra" gives "q1", and ".gra" gives an
        // empty name that falls back to the default below.
        name = name.substr(0, name.find('.'));
    }
    if (name.empty()) name.assign("CHARTEX");
    return Upper(name + ".PRN");
}

// Deletes the page if one is still held. After SetSession(0) there is nothing left to do here,
// which matters for the static saver, since it lives until the program ends.
MetafileSaver::~MetafileSaver() {
    releaseSavePage();
}

void MetafileSaver::SetSession(GraHandle session) {
    // The old page must go while session_ still names the session that made it, so the release
    // comes before the assignment. Passing the session already set also replaces the page with a
    // new one.
    if (session_ != 0) releaseSavePage();
    session_ = session;
    if (session_ != 0) createSavePage();
}

void MetafileSaver::createSavePage() {
    if (graCreatePage(session_, 0, &save_page_) != 0) {
        // Zero stands for "no page": SavePicture then refuses to draw and releaseSavePage skips
        // the delete.
        save_page_ = 0;
        Warn("Error in creating new page for saving metafiles.");
    }
}

void MetafileSaver::releaseSavePage() {
    if (save_page_ != 0) graDeletePage(session_, save_page_);
    save_page_ = 0;
}

// Picks the route by kind. Kind 0 is made without a printer reference, kind 1 with one if the
// session's PrinterMetafile option is set, and kinds 2 to 6 go to the file routines. The option is
// read at each call, so a change counts from the next picture on.
void MetafileSaver::SavePicture(GraHandle spec, GraHandle data, float width, float height, int kind,
                                const std::string& path) {
    // The range is checked first, so the later casts of kind to short can't lose anything.
    if (kind < 0 || kind > 6) {
        Warn("Unsupported picture file format.");
        return;
    }
    // Without its page the saver has nothing to draw on: the renderer is never handed page 0.
    if (save_page_ == 0) {
        Warn("Error in creating new page for saving metafiles.");
        return;
    }
    if (kind == 0) {
        saveThroughScreen(spec, data, width, height, kind, path);
    } else if (kind == 1) {
        if (CurrentOptions(session_).PrinterMetafile != 0)
            saveThroughPrinter(spec, data, width, height, kind, path);
        else
            saveThroughScreen(spec, data, width, height, kind, path);
    } else {
        saveToPictureFile(spec, data, width, height, kind, path);
    }
}

void MetafileSaver::saveThroughScreen(GraHandle spec, GraHandle data, float width, float height,
                                      int kind, const std::string& path) {
    // The frame is the capture size set before each capture, so no window is referenced.
    if (path.empty()) {
        // An empty path selects the clipboard. The local handle outlives captureGraph, so the
        // output is detached from the page before it is deleted.
        OutputHandle out(session_, graDeleteClipboard);
        if (graCreateClipboard(session_, 0, 0, nullptr, static_cast<short>(kind), &out.handle) !=
            0) {
            // Whatever a failed create call may have left in the handle is dropped, so the
            // destructor doesn't try to delete it. The other create calls are handled the same
            // way.
            out.handle = 0;
            Warn("Could not create clipboard object.");
            return;
        }
        captureGraph(spec, data, out.handle, width, height);
        return;
    }
    OutputHandle out(session_, graDeleteMetafile);
    if (graCreateMetafile(session_, 0, nullptr, static_cast<short>(kind), path.c_str(),
                          &out.handle) != 0) {
        out.handle = 0;
        Warn("Could not create metafile object.");
        return;
    }
    captureGraph(spec, data, out.handle, width, height);
}

// Takes the same steps as saveThroughScreen but gives the create calls a printer description.
void MetafileSaver::saveThroughPrinter(GraHandle spec, GraHandle data, float width, float height,
                                       int kind, const std::string& path) {
    // Declared before the output handles, so the description whose address they are created with
    // is still there when they are deleted.
    const GraPrinterDevice printer = DefaultPrinter();
    if (path.empty()) {
        OutputHandle out(session_, graDeleteClipboard);
        if (graCreateClipboard(session_, 0, 0, &printer, static_cast<short>(kind), &out.handle) !=
            0) {
            out.handle = 0;
            Warn("Could not create clipboard object.");
            return;
        }
        captureGraph(spec, data, out.handle, width, height);
        return;
    }
    OutputHandle out(session_, graDeleteMetafile);
    if (graCreateMetafile(session_, 0, &printer, static_cast<short>(kind), path.c_str(),
                          &out.handle) != 0) {
        out.handle = 0;
        Warn("Could not create metafile object.");
        return;
    }
    captureGraph(spec, data, out.handle, width, height);
}

// Kind 6 has a create routine of its own that takes the size and quality at once; the other kinds
// share graCreateFile. The size is set again in captureGraph, which treats all outputs alike.
void MetafileSaver::saveToPictureFile(GraHandle spec, GraHandle data, float width, float height,
                                      int kind, const std::string& path) {
    OutputHandle out(session_, graDeleteFile);
    short made = 0;
    if (kind == 6) {
        // An empty setting means 80. Other text goes through atoi and is later clamped to 1..100,
        // so "250" gives 100, while "0" and text that isn't a number give 1.
        const int quality = readSettingText("JPEG", "Quality", "80").empty()
                                ? 80
                                : std::atoi(readSettingText("JPEG", "Quality", "80").c_str());
        made = graCreateJPEGFile(session_, path.c_str(), width, height,
                                 static_cast<short>(std::clamp(quality, 1, 100)), &out.handle);
    } else {
        made = graCreateFile(session_, static_cast<short>(kind), path.c_str(), &out.handle);
    }
    if (made != 0) {
        out.handle = 0;
        Warn("Could not create file object.");
        return;
    }
    captureGraph(spec, data, out.handle, width, height);
}

// Draws the graph on the saver's page and captures it to the given output. The two early returns
// happen before a successful attach, so they need no detach; once attached, each path runs on to
// the graDetach at the end.
void MetafileSaver::captureGraph(GraHandle spec, GraHandle data, GraHandle output, float width,
                                 float height) {
    if (graSetCaptureSize(session_, output, width, height) != 0) {
        Warn("Could not set output image size.");
        return;
    }
    if (graAttach(session_, save_page_, output) != 0) {
        Warn("Could not attach output to page.");
        return;
    }
    short drawn = 0;
    {
        Hourglass busy;
        drawn = graDraw(session_, save_page_, spec, data, 0);
    }
    if (drawn != 0) {
        // The last byte is forced to zero, so the text ends within the buffer even if the message
        // fills all 80 characters.
        std::array<char, 80> text{};
        graGetErrorMessage(drawn, text.data());
        text.back() = '\0';
        Warn(text.data());
    } else {
        short captured = 0;
        {
            Hourglass busy;
            captured = graCapture(session_, output, 0);
        }
        if (captured != 0) Warn("Could not capture page image to output.");
    }
    // Reached after a failed draw or capture as well. The page outlives this output and must be
    // free for the next one, and the caller deletes the output as soon as this returns.
    graDetach(session_, save_page_, output);
}

MetafileSaver& theMetafileSaver() {
    static MetafileSaver saver;
    return saver;
}

bool choosePictureFile(OpenGraphs& graphs) {
    OpenGraphType* graph = graphs.currentGraph();
    if (graph == nullptr) return false;
    const auto& picture = graph->Spec.pictureFile;
    // The dialog starts with the picture name the graph already has, or else with the base of the
    // graph's own file name.
    std::string proposed =
        picture.present != 0 ? picture.text : splitFileName(graph->FileName).base;
    ui::CommonDialog dialog;
    dialog.default_ext.assign("wmf");
    dialog.file_name = proposed;
    dialog.flags = PictureDialogFlags;
    dialog.filter.assign(PictureFilter);
    // An exception from the dialog counts as a cancel, just like the cancelled flag and an empty
    // name below. In all three cases the graph is left untouched.
    try {
        dialog.ShowSave();
    } catch (const std::exception&) {
        return false;
    }
    if (dialog.cancelled() || dialog.file_name.empty()) return false;
    // The choice is stored in the graph's spec, so the graph is marked as changed. This happens
    // only once a name is confirmed.
    graph->Spec.pictureFile.present = True;
    graph->Spec.pictureFile.text = dialog.file_name;
    graph->IsDirty = True;
    return true;
}

// Asks for a file only when the graph has none yet; true means a picture file is set.
bool ensurePictureFile(OpenGraphs& graphs) {
    OpenGraphType* graph = graphs.currentGraph();
    if (graph == nullptr) return false;
    if (graph->Spec.pictureFile.present != 0) return true;
    return choosePictureFile(graphs);
}

void savePicture(OpenGraphs& graphs) {
    OpenGraphType* graph = graphs.currentGraph();
    GraphWindowType* window = graphs.currentWindow();
    if (graph == nullptr || window == nullptr) return;
    ChartexState& state = graphs.state();
    // Trimming and upper-casing work on a copy, so the spec keeps the name as the user gave it.
    std::string name = UpperFileName(Trimmed(graph->Spec.pictureFile.text));
    int kind = 1;
    std::string message;
    // The check settles the kind from the name. A kind of -1 means the name was refused, and
    // message then holds the reason.
    checkPictureFileName(name, kind, message, state.settings.NonWMF);
    if (kind == -1) {
        Warn(message + "\rUse Graph Properties dialog box.");
        return;
    }
    const GraHandle session = state.sessionHandle;
    const bool printerMetafile = CurrentOptions(session).PrinterMetafile != 0;
    // The window's page serves only at zoom 1, for kinds 0 and 1, and not for a printer metafile.
    // A WMF at zoom 1.5 thus goes to the saver, which draws at the size in the spec whatever the
    // window shows.
    if (window->zoomFactor != 1.0f || (kind != 0 && kind != 1) || (kind == 1 && printerMetafile)) {
        MetafileSaver& saver = theMetafileSaver();
        // SetSession deletes and remakes the page, so it is called only when the session has
        // changed.
        if (saver.Session() != session) saver.SetSession(session);
        saver.SavePicture(graph->SpecHandle, graph->DataHandle, graph->Spec.width,
                          graph->Spec.height, kind, name);
        return;
    }
    if (window->ViewHandle == 0) return;
    OutputHandle out(session, graDeleteMetafile);
    if (graCreateMetafile(session, window->TargetId, nullptr, static_cast<short>(kind),
                          name.c_str(), &out.handle) != 0) {
        out.handle = 0;
        Warn("Could not create metafile object.");
        return;
    }
    short captured = 0;
    {
        Hourglass busy;
        // Captures the page the window already shows; nothing is drawn again and no capture size
        // is set.
        captured = graCapture(session, out.handle, graph->PageHandle);
    }
    if (captured != 0) Warn("Error capturing to metafile.");
}

// Follows the same two routes as savePicture, but the kind comes from the session's Format option,
// so the graph needs no picture file. The empty path sends the saver's result to the clipboard.
void copyPicture(OpenGraphs& graphs) {
    OpenGraphType* graph = graphs.currentGraph();
    GraphWindowType* window = graphs.currentWindow();
    if (graph == nullptr || window == nullptr) return;
    ChartexState& state = graphs.state();
    const GraHandle session = state.sessionHandle;
    const graph::GraOptions options = CurrentOptions(session);
    const int kind = options.Format;
    if (window->zoomFactor != 1.0f || (kind != 0 && kind != 1) ||
        (kind == 1 && options.PrinterMetafile != 0)) {
        MetafileSaver& saver = theMetafileSaver();
        if (saver.Session() != session) saver.SetSession(session);
        saver.SavePicture(graph->SpecHandle, graph->DataHandle, graph->Spec.width,
                          graph->Spec.height, kind, "");
        return;
    }
    if (window->ViewHandle == 0) return;
    OutputHandle out(session, graDeleteClipboard);
    // The window's target is the third argument here, while graCreateMetafile takes it second.
    if (graCreateClipboard(session, 0, window->TargetId, nullptr, static_cast<short>(kind),
                           &out.handle) != 0) {
        out.handle = 0;
        Warn("Could not create clipboard object.");
        return;
    }
    short captured = 0;
    {
        Hourglass busy;
        captured = graCapture(session, out.handle, graph->PageHandle);
    }
    if (captured != 0) Warn("Error capturing to clipboard.");
}

// Never opens a dialog: without a stored picture file it does nothing, even with the setting on.
void autoSavePicture(OpenGraphs& graphs) {
    OpenGraphType* graph = graphs.currentGraph();
    if (graph == nullptr) return;
    if (graphs.state().settings.AutoPicture && graph->Spec.pictureFile.present != 0)
        savePicture(graphs);
}

void fileSavePicture(OpenGraphs& graphs) {
    if (ensurePictureFile(graphs)) savePicture(graphs);
}

void fileSavePictureAs(OpenGraphs& graphs) {
    if (choosePictureFile(graphs)) savePicture(graphs);
}

void editCopyPicture(OpenGraphs& graphs) {
    copyPicture(graphs);
}

// Prints one graph or all of them as a single job, reusing one page and one printer output for
// each graph. Failing to set these up ends the job, while a failure with one graph lets the others
// go on.
void printGraphs(OpenGraphs& graphs) {
    ChartexState& state = graphs.state();
    const GraHandle session = state.sessionHandle;
    ui::CommonDialog dialog;
    dialog.flags = PrintDialogFlags;
    dialog.cancel_error = true;
    try {
        dialog.ShowPrinter();
    } catch (const std::exception&) {
        return;  // Cancel prints nothing and says nothing.
    }
    if (dialog.cancelled()) return;
    const long flags = dialog.flags;
    const int copies = std::max(1, dialog.print.copies);

    std::vector<int> range;
    // Either of the two low bits limits the job to the current window. With both clear, each
    // window that holds a graph is printed, in window order.
    if ((flags & 3) != 0) {
        if (state.currentWindow >= 0) range.push_back(state.currentWindow);
    } else {
        for (std::size_t w = 0; w < graphs.windows.size(); ++w)
            if (graphs.windows[w].GraphIndex >= 0) range.push_back(static_cast<int>(w));
    }
    if (range.empty()) return;
    std::string single;
    if ((flags & 3) != 0) {
        const int g = graphs.windows[static_cast<std::size_t>(range.front())].GraphIndex;
        single = graphs.graphs[static_cast<std::size_t>(g)].FileName;
    }
    const std::string document = printDocumentName(single, (flags & 3) == 0);

    // The printer's context: the chosen queue, or a file named as the document when the
    // dialog printed to a file.
    const bool toFile = (flags & ui::PrintToFile) != 0;
    const bool landscape = dialog.print.orientation == 2;
    GraPrinterDevice device{};
    // The device record keeps bare pointers into dialog and document. Both are declared before the
    // printer handle and so outlive it.
    device.queue = dialog.print.destination.c_str();
    device.file = toFile ? document.c_str() : nullptr;
    device.width = landscape ? PaperHeight : PaperWidth;
    device.height = landscape ? PaperWidth : PaperHeight;

    // Locals are destroyed in reverse order, so on each return the page is deleted before the
    // printer.
    OutputHandle printer(session, graDeletePrinter);
    if (graCreatePrinter(session, &device, document.c_str(), toFile ? 1 : 0, &printer.handle) !=
        0) {
        printer.handle = 0;
        Warn("Could not create printer object.");
        return;
    }
    OutputHandle page(session, graDeletePage);
    if (graCreatePage(session, 0, &page.handle) != 0) {
        page.handle = 0;
        Warn("Could not create page for printer.");
        return;
    }
    if (graAttach(session, page.handle, printer.handle) != 0) {
        Warn("Could not attach printer object to page.");
        return;
    }
    const graph::GraOptions options = CurrentOptions(session);
    const bool collate = (flags & ui::PrintCollate) != 0;
    // Copies are made in one of two loops. For graphs A and B and two copies, collating runs two
    // rounds and gives A B A B; otherwise there is one round, and each drawing is captured twice
    // for A A B B.
    const int rounds = collate ? copies : 1;
    const int captures = collate ? 1 : copies;
    for (int round = 0; round < rounds; ++round) {
        for (const int w : range) {
            const int g = graphs.windows[static_cast<std::size_t>(w)].GraphIndex;
            const OpenGraphType& graph = graphs.graphs[static_cast<std::size_t>(g)];
            // With FullSize off the graph prints at its own size; with FullSize and RetainAspect
            // on, that size is fitted first. With FullSize alone, no capture size is set.
            if (options.RetainAspect != 0 || options.FullSize == 0) {
                float width = graph.Spec.width, height = graph.Spec.height;
                if (options.FullSize != 0) {
                    float pageWidth = 0, pageHeight = 0;
                    graGetCaptureSize(session, printer.handle, &pageWidth, &pageHeight);
                    fitPrintSize(width, height, pageWidth, pageHeight, true);
                }
                graSetCaptureSize(session, printer.handle, width, height);
            }
            short drawn = 0;
            {
                Hourglass busy;
                drawn = graDraw(session, page.handle, graph.SpecHandle, graph.DataHandle, 0);
            }
            if (drawn != 0) {
                Warn("Could not draw to printer page.");
                // Skips only this graph. A failed capture below ends only this graph's remaining
                // copies in the round.
                continue;
            }
            for (int c = 0; c < captures; ++c) {
                short captured = 0;
                {
                    Hourglass busy;
                    captured = graCapture(session, printer.handle, 0);
                }
                if (captured != 0) {
                    Warn("Could not print.");
                    break;
                }
            }
        }
    }
    graDetach(session, page.handle, printer.handle);
}

}  // namespace quorin::chart
