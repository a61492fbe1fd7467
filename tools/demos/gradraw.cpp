// gradraw: the graph renderer's test page. "--test-page OUT" draws it through the renderer to
// a picture file chosen by OUT's ending: .png (a 6 x 4 in window view, 96 pixels an inch), .ps
// (PostScript), .hpgl or .plt (HPGL), .jpg (a 6 x 4 in JPEG picture, 72 pixels an inch).
// "--show OUT.png" shows it in a picture box of a form and saves what the box shows; with
// "--qt" the form is a real window (Qt) and OUT.png is its screenshot.
// "--need GRAPH.txt" starts an engine through the client link, runs the file's "run" lines as
// commands, builds the graph specification its "group", "plot", "def", "colour", "note", "set",
// "xy", "own" and "frill" lines describe, and prints the series it needs, what was fetched and the
// messages of what was not. With
// "--hold" the engine stops answering before the fetch, so that the wait dialog shows after
// five seconds: "--cancel" answers it headless; "--qt SHOT.png" shows it as a real window,
// saves its screenshot and clicks its Cancel. "--out G.png" then draws the graph with graDraw
// on a 6 x 4 in window view and saves it (".jpg", ".ps", ".pdf" and ".svg" draw it on a 6 x 4 in
// page of that kind of file, ".wmf" and ".emf" as a 6 x 4 in metafile, "print:G.pdf" prints it
// to that file at the top left of a letter page, "printq:QUEUE" through that CUPS queue);
// "--clipboard-qt G.png" captures it to the clipboard in a Qt session and reads the PNG (and
// G.png.emf) back with xclip; "--window BOX.png"
// shows it in a picture box of a form and saves what the box shows, "--window-qt SHOT.png" in a
// real window (Qt) whose screenshot it saves.
// "--page PAGE.txt --engine PATH --out P.png" draws a page of several graphs from the batch page
// request in PAGE.txt with graDrawPage, the series fetched from a real engine.
// "--request TEXT" reads TEXT as a batch graph request and prints, a line each, the result, the
// graph file it names, the output record, the titles it sets and its series; the graph file
// is named only, not read.
// "--dump FILE.gra..." reads each graph file with the renderer's default settings and prints
// "file", its name, "result" and graRead's result, then the whole specification read.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "client/srvlink.h"
#include "client/wait_box.h"
#include "client/wait_dialog.h"
#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/device/gra_segment.h"
#include "graph/renderer/device/gra_text.h"
#include "graph/renderer/file/gra_batch.h"
#include "graph/renderer/file/gra_read.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "graph/renderer/spec/gra_spec.h"
#include "platform/gfx/image.h"
#include "platform/gfx/kit_device.h"
#include "platform/gfx/surface.h"
#include "platform/ui/form_description.h"
#include "platform/ui/headless.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"

#ifdef QUORIN_LSAN_SUPPRESSIONS
#include <string>

#include "gfx_lsan_suppressions.h"
#include "ui_qt_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    static const std::string both =
        std::string(kGfxLsanSuppressions) + "\n" + kUiQtLsanSuppressions;
    return both.c_str();
}
#endif

namespace {

using namespace quorin::graph;
using quorin::gfx::kit::TheDevices;

constexpr float kWidthInches = 6;
constexpr float kHeightInches = 4;
constexpr int kViewWidth = 576;  // 6 x 4 in at 96 pixels an inch
constexpr int kViewHeight = 384;
constexpr std::uint32_t kWindowId = 1;

bool EndsWith(const std::string& text, const char* ending) {
    const std::size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

Point3 P(float x, float y) {
    return {x, y, 0};
}

// The test page in content coordinates: -1.5..1.5 across, -1..1 up (a 3 : 2 device).
void DrawTestPage(GraPage& page) {
    const GraSegment content(page.ContentKey);
    const GraSegment title = GraSegment::OpenChild(content, "title");
    SetFont(title, std::string("Liberation Sans"), true, false, false);
    SetFontSize(title, std::string("16"), std::string("Points"));
    SetTextColor(title, 0x7F0000);
    title.SetTextAlignment(1);
    title.InsertText(P(0, 0.92f), "Quorin renderer test page");

    // Nine line patterns, each in a colour of its own, with the five weights.
    const std::uint32_t colours[] = {0x000000, 0x0000FF, 0x007F00, 0xFF0000, 0xFF00FF,
                                     0x007F7F, 0x7F0000, 0x7F7F7F, 0x00FFFF};
    for (int i = 0; i < 9; ++i) {
        const GraSegment line = GraSegment::OpenChild(content, "line" + std::to_string(i));
        line.SetColor("lines", colours[i]);
        line.SetLinePattern(i);
        line.SetLineWeight(i % 5);
        const float y = 0.7f - 0.12f * static_cast<float>(i);
        line.InsertLine(P(-1.4f, y), P(-0.4f, y));
    }

    // Face patterns in a row of squares.
    for (int i = 0; i < 9; ++i) {
        const GraSegment face = GraSegment::OpenChild(content, "face" + std::to_string(i));
        face.SetColor("faces", colours[(i + 3) % 9] == 0 ? 0xCFCFCF : colours[(i + 3) % 9]);
        face.SetFacePattern(i);
        const float x = -0.25f + 0.19f * static_cast<float>(i);
        const Point3 square[] = {P(x, 0.55f), P(x + 0.15f, 0.55f), P(x + 0.15f, 0.7f), P(x, 0.7f)};
        face.InsertPolygon(square);
    }

    // Markers: a row of symbols.
    const GraSegment markers = GraSegment::OpenChild(content, "markers");
    markers.SetColor("markers", 0x0000FF);
    markers.SetMarkerSize(3);
    for (int i = 0; i < 9; ++i) {
        const GraSegment m = GraSegment::OpenChild(markers, "m" + std::to_string(i));
        m.SetMarkerSymbol(i * 4);
        m.InsertMarker(P(-0.2f + 0.19f * static_cast<float>(i), 0.38f));
    }

    // A small graph in a frame: a curve and a filled area.
    const auto frame = GraFrame::Create(page, "graph", {-0.3, 0.25, 1.45, -0.95});
    if (frame) {
        GraFrame f = *frame;
        f.SetWindow(0, 10, 0, 10, 0, 1);
        const GraSegment graph(f.key());
        const GraSegment axes = GraSegment::OpenChild(graph, "axes");
        axes.InsertLine(P(0, 0), P(10, 0));
        axes.InsertLine(P(0, 0), P(0, 10));
        const GraSegment area = GraSegment::OpenChild(graph, "area");
        area.SetColor("faces", 0xFFFF00);
        area.SetColor("edges", 0x7F7F00);
        std::vector<Point3> under = {P(0, 0)};
        const GraSegment curve = GraSegment::OpenChild(graph, "curve");
        curve.SetColor("lines", 0x0000FF);
        curve.SetLineWeight(2);
        std::vector<Point3> points;
        for (int i = 0; i <= 40; ++i) {
            const float x = 0.25f * static_cast<float>(i);
            const float y = 5 + 4 * std::sin(x * 0.9f);
            points.push_back(P(x, y));
            under.push_back(P(x, y * 0.4f));
        }
        under.push_back(P(10, 0));
        area.InsertPolygon(under);
        curve.InsertPolyline(points);
        const GraSegment label = GraSegment::OpenChild(graph, "label");
        SetFont(label, std::string("Liberation Serif"), false, true, false);
        SetFontSize(label, std::string("11"), std::string("Points"));
        label.SetTextAlignment(3);
        label.InsertText(P(0.5f, 9.3f), "sin(x) in a frame");
    }
}

// Writes a frame of RGB pixels as PNG.
bool WritePng(const std::vector<std::uint8_t>& rgb, int width, int height,
              const std::string& path) {
    std::string error;
    auto frame = quorin::gfx::OpenFrame(width, height, error);
    const auto image = quorin::gfx::Image::FromRgb(rgb, width, height);
    if (!frame || !image) return false;
    frame->GetCanvas().DrawImage(*image,
                                 {0, 0, static_cast<double>(width), static_cast<double>(height)});
    return frame->WritePng(path);
}

struct Renderer {
    GraHandle session = 0;
    GraHandle page = 0;
    Renderer() {
        if (graBegin(&session) != 0 || graCreatePage(session, 0, &page) != 0) return;
        DrawTestPage(*TheHandles().Pages.Find(page));
    }
    ~Renderer() {
        graDeletePage(session, page);
        graEnd(session);
    }
    bool Ok() const { return page != 0; }
};

// Shows the page on the registered window and refreshes it; the window's callback takes the
// frame.
int ShowOnWindow(Renderer& r) {
    GraHandle view = 0;
    if (graCreateView(r.session, r.page, kWindowId, 0, &view) != 0) return 1;
    int status =
        graAttachView(r.session, r.page, view, 0) == 0 && graRefresh(r.session, view, 1) == 0 ? 0
                                                                                              : 1;
    graDetachView(r.session, r.page, view, 0);
    graDeleteView(r.session, view);
    return status;
}

int WriteTestPage(const std::string& out) {
    Renderer r;
    if (!r.Ok()) return 1;
    if (EndsWith(out, ".png")) {
        bool written = false;
        TheDevices().RegisterWindow(kWindowId, kViewWidth, kViewHeight,
                                    [&](const std::vector<std::uint8_t>& rgb, int w, int h) {
                                        written = WritePng(rgb, w, h, out);
                                    });
        const int status = ShowOnWindow(r);
        TheDevices().Unregister(kWindowId);
        return status == 0 && written ? 0 : 1;
    }
    GraHandle file = 0;
    short made = 1;
    if (EndsWith(out, ".ps"))
        made = graCreateFile(r.session, 2, out.c_str(), &file);
    else if (EndsWith(out, ".hpgl") || EndsWith(out, ".plt"))
        made = graCreateFile(r.session, 3, out.c_str(), &file);
    else if (EndsWith(out, ".jpg"))
        made = graCreateJPEGFile(r.session, out.c_str(), kWidthInches, kHeightInches, 90, &file);
    if (made == 0 && EndsWith(out, ".ps"))
        made = graSetCaptureSize(r.session, file, kWidthInches, kHeightInches);
    if (made == 0) made = graAttach(r.session, r.page, file);
    if (made == 0) made = graCapture(r.session, file, 0);
    graDetach(r.session, r.page, file);
    graDeleteFile(r.session, file);
    if (made != 0) {
        char text[80];
        graGetErrorMessage(made, text);
        std::fprintf(stderr, "gradraw: %s: %s\n", out.c_str(), text);
        return 1;
    }
    return 0;
}

// The picture box's frame (two pixels) lies just outside the form, so the page fills the window.
constexpr const char* kForm = R"(Form frmTestPage
    Caption = Renderer test page
    Width = 8640
    Height = 5760
Begin PictureBox picPage
    Left = -30
    Top = -30
    Width = 8700
    Height = 5820
)";

// The picture box's pixels as RGB bytes.
std::vector<std::uint8_t> BoxRgb(const quorin::ui::PictureBox& box) {
    std::vector<std::uint8_t> rgb;
    for (const std::uint32_t p : box.picture.pixels) {
        rgb.push_back(static_cast<std::uint8_t>(p >> 16));
        rgb.push_back(static_cast<std::uint8_t>(p >> 8));
        rgb.push_back(static_cast<std::uint8_t>(p));
    }
    return rgb;
}

// Shows in a picture box of a form what `draw` draws on window kWindowId and saves what the box
// shows, or with a Qt backend the window's screenshot.
int ShowInBox(const std::string& out, quorin::ui::QtBackend* backend,
              const std::function<int()>& draw) {
    using namespace quorin::ui;
    App().RegisterForm("frmTestPage", DesignFromText(kForm));
    Form& form = App().LoadForm("frmTestPage");
    auto& box = form.Get<PictureBox>("picPage");
    // The window of the view is the picture box: each frame drawn becomes its picture.
    TheDevices().RegisterWindow(
        kWindowId, kViewWidth, kViewHeight,
        [&box](const std::vector<std::uint8_t>& rgb, int w, int h) {
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                            static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
            box.SetPixels(w, h, pixels);
        });
    int status = draw();
    TheDevices().Unregister(kWindowId);
    if (status == 0) {
        if (backend) {
            form.Show();
            App().DoEvents();
            backend->Settle();
            status = backend->Screenshot(form, out) ? 0 : 1;
        } else {
            status = WritePng(BoxRgb(box), box.picture.width, box.picture.height, out) ? 0 : 1;
        }
    }
    App().Unload(form);
    return status;
}

int ShowInPictureBox(const std::string& out, bool qt) {
    using namespace quorin::ui;
    std::unique_ptr<UiDriver> driver;
    std::unique_ptr<QtBackend> backend;
    if (qt) {
        backend = std::make_unique<QtBackend>();
        App().Reset();
        App().SetBackend(backend.get());
    } else {
        driver = std::make_unique<UiDriver>();
    }
    const int status = ShowInBox(out, backend.get(), [] {
        Renderer r;
        return r.Ok() ? ShowOnWindow(r) : 1;
    });
    if (backend) {
        App().UnloadAll();
        App().SetBackend(nullptr);
        App().Reset();
    }
    return status;
}

// ---- --need: the series a described graph needs, fetched from an engine

// Draws the graph on a new page shown in a 6 x 4 in view of window kWindowId.
int DrawOnWindow(GraHandle session, GraHandle spec, GraHandle data) {
    GraHandle page = 0, view = 0;
    if (graCreatePage(session, 0, &page) != 0) return 1;
    int status = graCreateView(session, page, kWindowId, 0, &view) == 0 &&
                         graAttachView(session, page, view, 0) == 0
                     ? 0
                     : 1;
    if (status == 0) {
        const short drawn = graDraw(session, page, spec, data, 0);
        std::printf("graDraw: %d\n", drawn);
        status = drawn == 0 && graRefresh(session, view, 1) == 0 ? 0 : 1;
    }
    graDetachView(session, page, view, 0);
    graDeleteView(session, view);
    graDeletePage(session, page);
    return status;
}

// Draws the graph on a 6 x 4 in page of the output that `out`'s ending names: a window view
// saved as .png, a JPEG picture (.jpg, 72 pixels an inch), PostScript (.ps), or a PDF or SVG
// file drawn by the kit's own file drivers (.pdf, .svg).
int DrawToFile(GraHandle session, GraHandle spec, GraHandle data, const std::string& out) {
    if (EndsWith(out, ".png")) {
        bool written = false;
        TheDevices().RegisterWindow(kWindowId, kViewWidth, kViewHeight,
                                    [&](const std::vector<std::uint8_t>& rgb, int w, int h) {
                                        written = WritePng(rgb, w, h, out);
                                    });
        const int status = DrawOnWindow(session, spec, data);
        TheDevices().Unregister(kWindowId);
        return status == 0 && written ? 0 : 1;
    }
    GraHandle page = 0, file = 0;
    if (graCreatePage(session, 0, &page) != 0) return 1;
    short made = 1;
    if (EndsWith(out, ".jpg")) {
        made = graCreateJPEGFile(session, out.c_str(), kWidthInches, kHeightInches, 90, &file);
    } else if (EndsWith(out, ".ps")) {
        made = graCreateFile(session, 2, out.c_str(), &file);
        if (made == 0) made = graSetCaptureSize(session, file, kWidthInches, kHeightInches);
    } else if (out.rfind("print:", 0) == 0 || out.rfind("printq:", 0) == 0) {
        // Printed on US letter to a PDF file, or through the CUPS queue named after "printq:":
        // the graph at the page's top left.
        const bool queue = out.rfind("printq:", 0) == 0;
        const std::string where = out.substr(queue ? 7 : 6);
        const GraPrinterDevice printer{queue ? where.c_str() : nullptr,
                                       queue ? nullptr : where.c_str(), 8.5f, 11};
        made = graCreatePrinter(session, &printer, "gradraw", 0, &file);
        if (made == 0) made = graSetCaptureSize(session, file, kWidthInches, kHeightInches);
    } else if (EndsWith(out, ".wmf") || EndsWith(out, ".emf")) {
        made = graCreateMetafile(session, 0, nullptr, EndsWith(out, ".wmf") ? 0 : 1, out.c_str(),
                                 &file);
        if (made == 0) made = graSetCaptureSize(session, file, kWidthInches, kHeightInches);
    } else if (EndsWith(out, ".pdf") || EndsWith(out, ".svg")) {
        // No graph output kind writes these: the tool gives the kit's driver an output handle.
        const std::string kind = EndsWith(out, ".pdf") ? "pdf" : "svg";
        auto output = std::make_unique<GraOutput>(*TheHandles().Sessions.Find(session),
                                                  kind + "/'" + out + "'");
        if (output->DriverKey != kNoKey &&
            quorin::gfx::kit::TheKit().OpenByKey(output->DriverKey) != kNoKey) {
            const std::string cm =
                std::to_string(kWidthInches * 2.54) + "," + std::to_string(kHeightInches * 2.54);
            const bool sized = quorin::gfx::kit::TheKit().Set(
                quorin::gfx::kit::Attribute::driver_options, "physical size = (" + cm + ")");
            quorin::gfx::kit::TheKit().Close();
            file = sized ? TheHandles().Outputs.Add(std::move(output)) : 0;
            made = file != 0 ? 0 : 1;
        }
    }
    if (made == 0) made = graAttach(session, page, file);
    if (made == 0) {
        const short drawn = graDraw(session, page, spec, data, 0);
        std::printf("graDraw: %d\n", drawn);
        made = drawn != 0 ? drawn : graCapture(session, file, 0);
    }
    graDetach(session, page, file);
    // A printer prints when its document ends, here.
    if (file != 0 && graDeleteFile(session, file) != 0 && made == 0) made = 2;
    graDeletePage(session, page);
    if (made != 0) {
        char text[80];
        graGetErrorMessage(made, text);
        std::fprintf(stderr, "gradraw: %s: %s\n", out.c_str(), text);
        return 1;
    }
    return 0;
}

// Runs a program with its output into `path` while the Qt loop serves the clipboard it reads;
// false when it cannot start, fails, or takes more than ten seconds.
bool RunServingClipboard(const std::vector<std::string>& args, const std::string& path,
                         quorin::ui::QtBackend& backend) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        backend.Pump();
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

// The graph captured to the clipboard (an EMF 6 x 4 in and a PNG beside it) in a Qt session,
// then read back by xclip as another program would: OUT gets the PNG, OUT.emf the metafile.
int CaptureToClipboard(GraHandle session, GraHandle spec, GraHandle data, const std::string& out,
                       quorin::ui::QtBackend& backend) {
    GraHandle page = 0, clipboard = 0;
    if (graCreatePage(session, 0, &page) != 0) return 1;
    short made = graCreateClipboard(session, 0, 0, nullptr, 1, &clipboard);
    if (made == 0) made = graSetCaptureSize(session, clipboard, kWidthInches, kHeightInches);
    if (made == 0) made = graAttach(session, page, clipboard);
    if (made == 0) {
        const short drawn = graDraw(session, page, spec, data, 0);
        std::printf("graDraw: %d\n", drawn);
        made = drawn != 0 ? drawn : graCapture(session, clipboard, 0);
    }
    std::printf("graCapture to the clipboard: %d\n", made);
    graDetach(session, page, clipboard);
    graDeleteClipboard(session, clipboard);
    graDeletePage(session, page);
    if (made != 0) return 1;
    const bool png = RunServingClipboard(
        {"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, out, backend);
    const bool emf = RunServingClipboard(
        {"xclip", "-selection", "clipboard", "-t", "image/x-emf", "-o"}, out + ".emf", backend);
    std::printf("xclip image/png: %s\nxclip image/x-emf: %s\n", png ? "read" : "failed",
                emf ? "read" : "failed");
    return png && emf ? 0 : 1;
}

struct NeedOptions {
    std::string spec_path;
    std::string engine = "squor32";
    bool hold = false;
    bool cancel = false;
    std::string screenshot;  // with Qt
    std::string out;         // the drawn graph as PNG, JPEG, PostScript, PDF or SVG
    std::string window;      // the graph in a picture box, saved as PNG
    bool window_qt = false;  // the picture box in a real window (Qt), its screenshot saved
    std::string edit;        // the graph on an editable page: pictures PREFIX_before.png, _N.png
    std::vector<std::array<int, 4>> drags;  // press x, y, release x, y (box pixels)
    bool edit_qt = false;   // in a real window, dragged by the window system's mouse
    std::string clipboard;  // captured to the clipboard under Qt, read back as PNG by xclip
};

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "Y:M:D" is a date, "Y/I" a year and the period's index within it (kind of the frequency).
GraDateOrPeriod ParsePeriod(const std::string& text, const GraFrequency& frequency) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d", &y, &m, &d) == 3)
        return GraDateOrPeriod::FromYmd(y, m, d);
    if (std::sscanf(text.c_str(), "%d/%d", &y, &m) == 2)
        return GraDateOrPeriod::FromPeriod(GraYearPeriod::Make(frequency.kindIndex, y, m));
    return {};
}

// The engine this process started: its only child of that program.
pid_t ChildEngine() {
    std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    for (pid_t pid = 0; children >> pid;)
        return pid;
    return 0;
}

std::string Command(SrvHandle** handle, const std::string& command) {
    std::vector<char> output(64000, '\0'), request(4096, '\0');
    std::int16_t mode = 0;
    const SrvResultCode r = SrvExecute(
        handle, command.c_str(), static_cast<std::uint16_t>(output.size() - 1), output.data(),
        static_cast<std::uint16_t>(request.size() - 1), request.data(), &mode);
    return r == 0 ? std::string(output.data()) : "(command failed: " + std::to_string(r) + ")\n";
}

// Reads the description into the GraSpec; the "run" lines are returned in order.
// "NAME VALUE": sets the member of `spec` that the listing names NAME (an attribute gets an own
// value); false when no member has that name or the value does not fit it.
bool SetMember(GraSpec& spec, const std::string& text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos) return false;
    const std::string name = text.substr(0, blank);
    const std::string value = Trim(text.substr(blank));
    for (NamedMember& m : MembersOf(spec)) {
        if (m.Name != name) continue;
        try {
            return std::visit(
                [&](auto* member) {
                    using T = std::remove_pointer_t<decltype(member)>;
                    if constexpr (std::is_same_v<T, InheritInt>)
                        member->Set(std::stoi(value));
                    else if constexpr (std::is_same_v<T, InheritFloat>)
                        member->Set(std::stof(value));
                    else if constexpr (std::is_same_v<T, InheritDouble>)
                        member->Set(std::stod(value));
                    else if constexpr (std::is_same_v<T, InheritText>)
                        member->Set(GraString(std::string_view(value)));
                    else if constexpr (std::is_same_v<T, ShownFlag>)
                        member->On = std::stoi(value);
                    else if constexpr (std::is_same_v<T, std::int32_t>)
                        *member = std::stoi(value);
                    else if constexpr (std::is_same_v<T, float>)
                        *member = std::stof(value);
                    else if constexpr (std::is_same_v<T, double>)
                        *member = std::stod(value);
                    else if constexpr (std::is_same_v<T, GraString>)
                        *member = GraString(std::string_view(value));
                    else
                        return false;
                    return true;
                },
                m.Member);
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

// "FIELD VALUE" of a group definition: PlotKind, Marked, StackedLines, ShadedAreas, BarKind,
// BarGap or BarOrigin.
bool SetDefinitionField(GroupDefinition& d, const std::string& text) {
    std::istringstream in(text);
    std::string field;
    double value = 0;
    if (!(in >> field >> value)) return false;
    const auto whole = static_cast<std::int32_t>(value);
    if (field == "PlotKind")
        d.PlotKind = whole;
    else if (field == "Marked")
        d.Marked = whole;
    else if (field == "StackedLines")
        d.StackedLines = whole;
    else if (field == "ShadedAreas")
        d.ShadedAreas = whole;
    else if (field == "BarKind")
        d.BarKind = whole;
    else if (field == "BarGap")
        d.BarGap = value;
    else if (field == "BarOrigin")
        d.BarOrigin = value;
    else
        return false;
    return true;
}

bool ReadDescription(const std::string& path, GraSpec& spec, std::vector<std::string>& runs) {
    std::ifstream in(path);
    if (!in) return false;
    GroupSpec* group = nullptr;
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const std::size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : Trim(line.substr(blank));
        DataAreaSpec& area = spec.DataArea;
        if (word == "run") {
            runs.push_back(rest);
        } else if (word == "group") {
            // "group bars [NAME]" draws bars on the right axis, "group [lines] [NAME]" lines,
            // "group right [NAME]" lines on the right axis, "group hidden" a hidden line group;
            // NAME is the group's definition.
            std::istringstream words(rest);
            std::string kind, name;
            words >> kind >> name;
            const bool bars = kind == "bars";
            group = &area.InsertNewGroup(static_cast<int>(area.Groups.size()));
            group->Definition = GraString(name.empty() ? (bars ? "bars" : "lines") : name);
            GroupDefinition& definition = spec.GroupDefinitions.Lookup(group->Definition.CStr());
            definition.Lines = bars ? 0 : 1;
            definition.PlotKind = 3;  // connected
            definition.BarGap = 0.3;
            if (bars || kind == "right") group->LeftY = 0;
            if (kind == "hidden") group->Shown.First.On = 0;
        } else if (word == "def" && group != nullptr) {
            // "def FIELD VALUE" sets a field of the current group's definition.
            if (!SetDefinitionField(spec.GroupDefinitions.Lookup(group->Definition.CStr()), rest)) {
                std::fprintf(stderr, "gradraw: %s: no definition field in \"%s\"\n", path.c_str(),
                             line.c_str());
                return false;
            }
        } else if (word == "set") {
            // "set MEMBER VALUE" sets a member of the graph record by its listed name.
            if (!SetMember(spec, rest)) {
                std::fprintf(stderr, "gradraw: %s: cannot set \"%s\"\n", path.c_str(),
                             line.c_str());
                return false;
            }
        } else if (word == "plot" && group != nullptr) {
            PlotSpec& plot = group->InsertNewPlot(static_cast<int>(group->Plots.size()));
            plot.Expression = GraString(std::string_view(rest));
            // Each plot place of the definition gets a colour of its own.
            constexpr std::uint32_t kColours[] = {0xC00000, 0x008000, 0x0000C0, 0x808000};
            GroupDefinition& definition = spec.GroupDefinitions.Lookup(group->Definition.CStr());
            while (static_cast<int>(definition.PlotStyles.size()) <= plot.Index) {
                PlotStyle& style = definition.AddPlotStyle();
                const std::uint32_t colour = kColours[(definition.PlotStyles.size() - 1) % 4];
                style.Line.Colour.Set(static_cast<std::int32_t>(colour));
                style.Face.Colour.Set(static_cast<std::int32_t>(colour));
                style.Face.Visible.Set(1);
                style.Line.Weight.Set(1);
            }
        } else if (word == "colour" && group != nullptr && !group->Plots.empty()) {
            // "colour HEX" gives the group's last plot the line and face colour HEX.
            GroupDefinition& definition = spec.GroupDefinitions.Lookup(group->Definition.CStr());
            const auto at = static_cast<std::size_t>(group->Plots.back()->Index);
            if (at < definition.PlotStyles.size()) {
                const auto colour = static_cast<std::int32_t>(std::stoul(rest, nullptr, 16));
                definition.PlotStyles[at]->Line.Colour.Set(colour);
                definition.PlotStyles[at]->Face.Colour.Set(colour);
            }
        } else if (word == "note" && group != nullptr && !group->Plots.empty()) {
            // "note" draws the value notes of the group's last plot above its points.
            GroupDefinition& definition = spec.GroupDefinitions.Lookup(group->Definition.CStr());
            const auto at = static_cast<std::size_t>(group->Plots.back()->Index);
            if (at < definition.PlotStyles.size()) {
                PlotStyle& style = *definition.PlotStyles[at];
                style.NoteDrawn.Set(1);
                style.NoteAbove.Set(1);
                style.NoteDecimals.Set(0);
            }
        } else if (word == "hidden-plot" && group != nullptr) {
            PlotSpec& plot = group->InsertNewPlot(static_cast<int>(group->Plots.size()));
            plot.Expression = GraString(std::string_view(rest));
            plot.Shown.First.On = 0;
        } else if (word == "frill") {
            // "frill line X1 Y1 X2 Y2" draws a line frill between two points given as fractions
            // of the graph (y from the top).
            std::istringstream fields(rest);
            std::string kind;
            float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (!(fields >> kind >> x1 >> y1 >> x2 >> y2) || kind != "line") {
                std::fprintf(stderr, "gradraw: %s: cannot read \"%s\"\n", path.c_str(),
                             line.c_str());
                return false;
            }
            FrillLine frill(spec.Frills);
            frill.Ends.Kind = 0;
            frill.Ends.Corner1.X = x1;
            frill.Ends.Corner1.Y = y1;
            frill.Ends.Corner2.X = x2;
            frill.Ends.Corner2.Y = y2;
            spec.Frills.Lines.Append(frill);
        } else if (word == "xy") {
            area.XY = 1;
            area.XSeries = GraString(std::string_view(rest));
        } else if (word == "own") {
            std::istringstream fields(rest);
            int code = 0;
            std::string start, end;
            fields >> code >> start >> end;
            area.OwnPeriod = 1;
            area.Frequency = GraFrequency::FromCode(code);
            area.Start = ParsePeriod(start, area.Frequency);
            area.End = ParsePeriod(end, area.Frequency);
        } else {
            std::fprintf(stderr, "gradraw: %s: cannot read \"%s\"\n", path.c_str(), line.c_str());
            return false;
        }
    }
    return true;
}

void PrintFetched(const GraData& data) {
    for (const auto& r : data.Requirements) {
        const GraSeriesValues& v = r->Series;
        std::printf("%s %s: ", r->Name.CStr(), r->Expression.CStr());
        if (v.count == 0) {
            std::printf("no data\n");
            continue;
        }
        std::printf("frequency %d, periods %d to %d, %d values:", v.frequencyCode, v.first, v.last,
                    v.count);
        for (int i = 0; i < v.count; ++i) {
            if (v.count > 8 && i == 3) {
                std::printf(" ...");
                i = v.count - 3;
            }
            std::printf(" %g", v.values[static_cast<std::size_t>(i)]);
        }
        std::printf("\n");
    }
}

// ---- --edit: the graph on an editable page in a picture box; a press hits the element under
// the mouse, a release drags it there and releases it. Each answer is printed; the box is saved
// before and after each release.
int EditOnWindow(GraHandle session, GraHandle spec, GraHandle data, const NeedOptions& options,
                 quorin::ui::QtBackend* backend) {
    using namespace quorin::ui;
    App().RegisterForm("frmTestPage", DesignFromText(kForm));
    Form& form = App().LoadForm("frmTestPage");
    auto& box = form.Get<PictureBox>("picPage");
    TheDevices().RegisterWindow(
        kWindowId, kViewWidth, kViewHeight,
        [&box](const std::vector<std::uint8_t>& rgb, int w, int h) {
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                            static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
            // The window shows a picture again only when its pixels are new ones: the old
            // picture is kept until the new one is made, so that the two never share memory.
            const Picture old = std::move(box.picture);
            box.SetPixels(w, h, pixels);
        });
    GraHandle page = 0, view = 0, locator = 0;
    int status = graCreatePage(session, 1, &page) == 0 &&
                         graCreateView(session, page, kWindowId, 1, &view) == 0 &&
                         graAttachView(session, page, view, 1) == 0 &&
                         graCreateLocator(session, &locator) == 0
                     ? 0
                     : 1;
    const short drawn = status == 0 ? graDraw(session, page, spec, data, locator) : -1;
    std::printf("graDraw: %d\n", drawn);
    if (drawn != 0 || graRefresh(session, view, 1) != 0) status = 1;
    // Where the main title is, in the box's pixels: its middle and its bottom-right corner.
    auto* editable = static_cast<GraEditablePage*>(TheHandles().Pages.Find(page));
    const Key driver = TheHandles().Outputs.Find(view) ? TheHandles().Outputs.Find(view)->DriverKey
                                                       : quorin::graph::kNoKey;
    if (status == 0) {
        const Key title = quorin::gfx::kit::TheKit().Find(
            quorin::gfx::kit::TheKit().FullName(editable->ContentKey) + "/graph/title/titlemain");
        if (const PageElement* e = editable->Elements().FindElement(title)) {
            const auto pixel = [&](float x, float y) {
                return TheDevices().Convert(driver, quorin::gfx::kit::CoordinateSystem::world,
                                            {x, y, 0},
                                            quorin::gfx::kit::CoordinateSystem::outer_pixels);
            };
            const auto middle = pixel((e->Rect[0] + e->Rect[2]) / 2, (e->Rect[1] + e->Rect[3]) / 2);
            const auto corner = pixel(e->Rect[2], e->Rect[3]);
            if (middle && corner)
                std::printf("title %d %d corner %d %d\n", static_cast<int>(std::lround(middle->x)),
                            static_cast<int>(std::lround(middle->y)),
                            static_cast<int>(std::lround(corner->x)),
                            static_cast<int>(std::lround(corner->y)));
        }
        // The data background: a point high in its left part (clear of the curves and grid
        // lines of the test graphs) and its bottom-right corner; the legend's middle.
        const std::string content = quorin::gfx::kit::TheKit().FullName(editable->ContentKey);
        const auto pixel_of = [&](float x, float y) {
            return TheDevices().Convert(driver, quorin::gfx::kit::CoordinateSystem::world,
                                        {x, y, 0},
                                        quorin::gfx::kit::CoordinateSystem::outer_pixels);
        };
        const auto print = [](const char* what, const auto& a, const auto& b) {
            if (a && b)
                std::printf("%s %d %d corner %d %d\n", what, static_cast<int>(std::lround(a->x)),
                            static_cast<int>(std::lround(a->y)),
                            static_cast<int>(std::lround(b->x)),
                            static_cast<int>(std::lround(b->y)));
        };
        if (const PageElement* e = editable->Elements().FindElement(
                quorin::gfx::kit::TheKit().Find(content + "/graph/dataarea/background")))
            print("background",
                  pixel_of(e->Rect[0] + 0.1f * (e->Rect[2] - e->Rect[0]),
                           e->Rect[3] + 0.9f * (e->Rect[1] - e->Rect[3])),
                  pixel_of(e->Rect[2], e->Rect[3]));
        if (const PageElement* e = editable->Elements().FindElement(
                quorin::gfx::kit::TheKit().Find(content + "/graph/legend")))
            print("legend", pixel_of((e->Rect[0] + e->Rect[2]) / 2, (e->Rect[1] + e->Rect[3]) / 2),
                  pixel_of(e->Rect[2], e->Rect[3]));
        // The first line frill: its middle and its second end.
        if (const PageElement* e = editable->Elements().FindElement(
                quorin::gfx::kit::TheKit().Find(content + "/graph/frill/frillline/frillline_0")))
            print("frillline",
                  pixel_of((e->Rect[0] + e->Rect[2]) / 2, (e->Rect[1] + e->Rect[3]) / 2),
                  pixel_of(e->Rect[2], e->Rect[3]));
    }
    const auto save = [&](const std::string& path) {
        if (backend) {
            // The box paints its new picture at the next pass of the event loop.
            for (int i = 0; i < 3; ++i) {
                App().DoEvents();
                backend->Settle();
            }
            return backend->Screenshot(form, path);
        }
        return WritePng(BoxRgb(box), box.picture.width, box.picture.height, path);
    };
    int releases = 0;
    bool saved = true;
    box.events.MouseDown = [&](int, int, int x, int y) {
        short element = 0, first = 0, second = 0;
        std::int32_t hit = 0;
        const short r =
            graHit(session, page, view, static_cast<short>(x / TwipsPerPixel),
                   static_cast<short>(y / TwipsPerPixel), &element, &first, &second, &hit);
        std::printf("hit %d element %d %d %d hit %d\n", r, element, first, second, hit);
        graRefresh(session, view, 1);
    };
    box.events.MouseUp = [&](int, int, int x, int y) {
        graDrag(session, page, view, static_cast<short>(x / TwipsPerPixel),
                static_cast<short>(y / TwipsPerPixel));
        float rect[4] = {};
        short changed = 0;
        const short r = graRelease(session, page, view, rect, &changed);
        std::printf("release %d changed %d %.3f %.3f %.3f %.3f\n", r, changed,
                    static_cast<double>(rect[0]), static_cast<double>(rect[1]),
                    static_cast<double>(rect[2]), static_cast<double>(rect[3]));
        graRefresh(session, view, 1);
        ++releases;
    };
    // Saved once the release's event is over, so that the window shows what it drew.
    int shown = 0;
    const auto save_released = [&] {
        for (; shown < releases; ++shown)
            saved = save(options.edit + "_" + std::to_string(shown + 1) + ".png") && saved;
    };
    if (status == 0) {
        form.Show();
        saved = save(options.edit + "_before.png");
        if (!backend) {
            for (const auto& d : options.drags) {
                box.UserMouseDown(LeftButton, 0, d[0] * TwipsPerPixel, d[1] * TwipsPerPixel);
                box.UserMouseUp(LeftButton, 0, d[2] * TwipsPerPixel, d[3] * TwipsPerPixel);
                save_released();
            }
        } else {
            // The window system's mouse does the drags: say where the box is on the screen,
            // then take events until every drag is released (30 s at most).
            int x = 0, y = 0;
            backend->ScreenPoint(box, x, y);
            std::printf("ready %d %d\n", x - box.width / TwipsPerPixel / 2,
                        y - box.height / TwipsPerPixel / 2);
            for (int waited = 0; releases < static_cast<int>(options.drags.size()) && waited < 3000;
                 ++waited) {
                App().DoEvents();
                save_released();
                ::usleep(10000);
            }
            save_released();
        }
        if (releases != static_cast<int>(options.drags.size()) || !saved) status = 1;
    }
    box.events.MouseDown = nullptr;
    box.events.MouseUp = nullptr;
    graUnhit(session, page, view);
    graDetachView(session, page, view, 1);
    graDeleteView(session, view);
    graDeleteLocator(session, locator);
    graDeletePage(session, page);
    TheDevices().Unregister(kWindowId);
    App().Unload(form);
    return status;
}

int Need(const NeedOptions& options) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    using namespace quorin::ui;
    std::unique_ptr<QtBackend> backend;
    std::unique_ptr<UiDriver> driver;
    std::unique_ptr<QTimer> watcher;
    bool screenshot_saved = false;
    if (!options.screenshot.empty() || options.window_qt || options.edit_qt ||
        !options.clipboard.empty()) {
        backend = std::make_unique<QtBackend>();
        App().Reset();
        App().SetBackend(backend.get());
    } else {
        driver = std::make_unique<UiDriver>();
    }
    quorin::client::ResetBlockingState();
    if (!options.cancel && options.screenshot.empty()) quorin::client::SetWaitView(nullptr);
    // The wait hook goes into the transport (once it is started) before the engine's socket
    // is made, so that a wait on that socket can be cancelled.
    SrvStartup();
    SrvBeginBlocking(nullptr);
    SrvEndBlocking();
    if (driver && options.cancel) {
        // Headless: a test clock that runs 20 ms a pump; Cancel once the dialog shows.
        quorin::client::SetWaitClock([&] { return driver->now(); }, 1);
        driver->OnIdle([&] {
            driver->Advance(20);
            Form* dialog = App().FindForm(quorin::client::WaitDialogForm);
            if (dialog != nullptr && dialog->visible()) {
                std::printf("Dialog 101 shown: Cancel pressed\n");
                driver->Click(dialog->Get("btnCancel"));
            }
            return false;
        });
    }
    if (backend) {
        watcher = std::make_unique<QTimer>();
        watcher->setInterval(50);
        QObject::connect(watcher.get(), &QTimer::timeout, [&] {
            Form* dialog = App().FindForm(quorin::client::WaitDialogForm);
            if (dialog == nullptr || !dialog->visible()) return;
            if (!backend->WidgetShown(dialog->Get("btnCancel"))) return;
            if (!screenshot_saved) {
                screenshot_saved = backend->Screenshot(*dialog, options.screenshot);
                if (screenshot_saved) std::printf("Dialog 101 shown: screenshot saved\n");
                return;
            }
            backend->SendClick(dialog->Get("btnCancel"));
        });
        watcher->start();
    }

    GraHandle session = 0, spec = 0, data = 0;
    if (graBegin(&session) != 0 || graCreateSpec(session, &spec) != 0 ||
        graCreateData(session, &data) != 0)
        return 1;
    std::vector<std::string> runs;
    if (!ReadDescription(options.spec_path, *TheHandles().Specs.Find(spec), runs)) return 1;

    SrvHandle* engine = nullptr;
    const SrvResultCode started = SrvConnect("dos", "", "gradraw", "", nullptr, nullptr, nullptr,
                                             options.engine.c_str(), &engine);
    if (started != 0) {
        std::fprintf(stderr, "gradraw: the engine %s does not start (%d)\n", options.engine.c_str(),
                     started);
        return 1;
    }
    Command(&engine, "Query QUORIN;");
    for (const std::string& run : runs)
        Command(&engine, run);
    std::printf("Engine before:\n%s", Command(&engine, "QUERY FREQ; QUERY PERIOD;").c_str());

    graNeed(session, spec, data);
    const GraData& d = *TheHandles().Data.Find(data);
    for (const auto& r : d.Requirements)
        std::printf("Requirement %s %s\n", r->Name.CStr(), r->Expression.CStr());
    const pid_t child = options.hold ? ChildEngine() : 0;
    if (child > 0) ::kill(child, SIGSTOP);
    SrvHandle* variable = engine;
    const short result = graSatisfy(session, data, &variable);
    std::printf("graSatisfy: %d%s\n", result, variable == engine ? "" : " (handle changed)");
    PrintFetched(d);
    char text[80];
    for (short i = 0; graGetSatisfyMessage(session, data, i, text) == 0; ++i)
        std::printf("Message %d: %s\n", i, text);
    // A failed step ends the run, but the engine and the session are still closed.
    int status = 0;
    if (!options.out.empty() && DrawToFile(session, spec, data, options.out) != 0) status = 1;
    if (status == 0 && !options.window.empty() && ShowInBox(options.window, backend.get(), [&] {
                                                      return DrawOnWindow(session, spec, data);
                                                  }) != 0)
        status = 1;
    if (status == 0 && !options.edit.empty() &&
        EditOnWindow(session, spec, data, options, backend.get()) != 0)
        status = 1;
    if (status == 0 && !options.clipboard.empty() &&
        CaptureToClipboard(session, spec, data, options.clipboard, *backend) != 0)
        status = 1;
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::kill(child, SIGCONT);
    } else {
        std::printf("Engine after:\n%s", Command(&engine, "QUERY FREQ; QUERY PERIOD;").c_str());
        Command(&engine, "STOP;");
    }
    SrvDisconn(&engine);
    SrvCleanup();
    graDeleteData(session, data);
    graDeleteSpec(session, spec);
    graEnd(session);
    watcher.reset();
    quorin::client::ResetBlockingState();
    if (backend) {
        App().UnloadAll();
        App().SetBackend(nullptr);
        App().Reset();
        if (!options.screenshot.empty() && !screenshot_saved) return 1;
    }
    return status;
}

// ---- --request: what a batch graph request sets

int Request(const char* text) {
    GraSpec spec;
    GraBatchOutput out;
    std::string graph;
    const int result = ReadBatchRequest(
        spec, text,
        [&](GraSpec&, const std::string& name) {
            graph = name;
            return 0;
        },
        out);
    std::printf("result %d\ngraph %s\n", result, graph.c_str());
    std::printf("Display %d\nPrint %d\nToFile %d\nOutputFile %s\nHoldSeconds %d\n", out.Display,
                out.Print, out.ToFile, out.OutputFile.c_str(), out.HoldSeconds);
    std::printf("Width %g\nHeight %g\nOrientation %d\n", static_cast<double>(out.Width),
                static_cast<double>(out.Height), out.Orientation);
    const std::pair<const char*, const TitleSpec*> titles[] = {{"TITLE", &spec.Titles.Main},
                                                               {"SUBTITLE", &spec.Titles.Subtitle},
                                                               {"FOOTNOTE", &spec.Titles.Footnote}};
    for (const auto& [name, title] : titles)
        if (title->Text.Length() > 0) std::printf("%s %s\n", name, title->Text.CStr());
    const std::pair<const char*, const AxisLevel*> axes[] = {
        {"XAXIS", &spec.Axes.XBottom}, {"YAXIS", &spec.Axes.YLeft}, {"YRAXIS", &spec.Axes.YRight}};
    for (const auto& [name, axis] : axes)
        if (axis->Title.Title.Inherit == 0)
            std::printf("%s %s\n", name, axis->Title.Title.Value.CStr());
    for (const auto& group : spec.DataArea.Groups)
        for (const auto& plot : group->Plots)
            std::printf("ELEMENT %s\nCAPTION %s\n", plot->Expression.CStr(), plot->Caption.CStr());
    return 0;
}

// ---- --dump: the GraSpec read from graph files

int Dump(int count, char** paths) {
    const GraReadSettings settings;
    for (int i = 0; i < count; ++i) {
        GraSpec spec;
        const int result = ReadGraphFile(spec, paths[i], settings);
        std::printf("file %s\nresult %d\n%s%s", paths[i], result, DumpSpec(spec).c_str(),
                    DumpSpecLists(spec).c_str());
    }
    return 0;
}

}  // namespace

// A page of several graphs: the description's "run" lines go to an engine started through the
// client link, its "page" lines (joined by blanks) are a batch page request whose graph files
// are descriptions as --need reads them (NAME.txt beside PAGE.txt); the graphs' series are fetched
// with graNeedPage and graSatisfyPage and the page is drawn with graDrawPage on a 9 x 6 in window
// view saved as OUT.png.
int DrawPageRequest(const std::string& path, const std::string& engine_path,
                    const std::string& out) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "gradraw: cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<std::string> runs;
    std::string request;
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.rfind("run ", 0) == 0) runs.push_back(line.substr(4));
        if (line.rfind("page ", 0) == 0) request += (request.empty() ? "" : " ") + line.substr(5);
    }
    quorin::ui::UiDriver driver;
    quorin::client::ResetBlockingState();
    quorin::client::SetWaitView(nullptr);
    SrvStartup();
    SrvHandle* engine = nullptr;
    if (SrvConnect("dos", "", "gradraw", "", nullptr, nullptr, nullptr, engine_path.c_str(),
                   &engine) != 0) {
        std::fprintf(stderr, "gradraw: the engine %s does not start\n", engine_path.c_str());
        return 1;
    }
    Command(&engine, "Query QUORIN;");
    for (const std::string& run : runs)
        Command(&engine, run);
    GraHandle session = 0, page_spec = 0, page_data = 0, page = 0, view = 0;
    int status = 1;
    if (graBegin(&session) == 0 && graCreatePageSpec(session, &page_spec) == 0 &&
        graCreatePageData(session, &page_data) == 0 && graCreatePage(session, 0, &page) == 0) {
        // The page's own reader; a USING name takes its graph from the description NAME.txt
        // beside the page file, whose "run" lines go to the engine too.
        const std::string folder = std::filesystem::path(path).parent_path().string();
        std::vector<std::string> graph_runs;
        GraBatchOutput output;
        const int read = ReadBatchPageRequest(
            *TheHandles().PageSpecs.Find(page_spec), request,
            [&](GraSpec& spec, const std::string& name) {
                const std::string description =
                    (folder.empty() ? "" : folder + "/") + name + ".txt";
                return ReadDescription(description, spec, graph_runs) ? 0 : 4;
            },
            "Arial", output);
        std::printf("page request: %d, %zu graphs\n", read,
                    TheHandles().PageSpecs.Find(page_spec)->Graphs.size());
        for (const std::string& run : graph_runs)
            Command(&engine, run);
        graNeedPage(session, page_spec, page_data);
        SrvHandle* variable = engine;
        std::printf("graSatisfyPage: %d\n", graSatisfyPage(session, page_data, &variable));
        constexpr int kPageWidth = 864, kPageHeight = 576;  // 9 x 6 in
        bool written = false;
        TheDevices().RegisterWindow(kWindowId, kPageWidth, kPageHeight,
                                    [&](const std::vector<std::uint8_t>& rgb, int w, int h) {
                                        written = WritePng(rgb, w, h, out);
                                    });
        if (read == 0 && graCreateView(session, page, kWindowId, 0, &view) == 0 &&
            graAttachView(session, page, view, 0) == 0) {
            const short drawn = graDrawPage(session, page, page_spec, page_data, 0);
            std::printf("graDrawPage: %d\n", drawn);
            status = drawn == 0 && graRefresh(session, view, 1) == 0 && written ? 0 : 1;
            graDetachView(session, page, view, 0);
        }
        graDeleteView(session, view);
        TheDevices().Unregister(kWindowId);
    }
    graDeletePage(session, page);
    graDeletePageData(session, page_data);
    graDeletePageSpec(session, page_spec);
    graEnd(session);
    Command(&engine, "STOP;");
    SrvDisconn(&engine);
    SrvCleanup();
    return status;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--test-page") == 0) return WriteTestPage(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--show") == 0) return ShowInPictureBox(argv[2], false);
    if (argc == 4 && std::strcmp(argv[1], "--show") == 0 && std::strcmp(argv[2], "--qt") == 0)
        return ShowInPictureBox(argv[3], true);
    if (argc >= 3 && std::strcmp(argv[1], "--need") == 0) {
        NeedOptions options;
        options.spec_path = argv[2];
        for (int i = 3; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--engine" && i + 1 < argc)
                options.engine = argv[++i];
            else if (a == "--hold")
                options.hold = true;
            else if (a == "--cancel")
                options.cancel = true;
            else if (a == "--qt" && i + 1 < argc)
                options.screenshot = argv[++i];
            else if (a == "--out" && i + 1 < argc)
                options.out = argv[++i];
            else if (a == "--window" && i + 1 < argc)
                options.window = argv[++i];
            else if (a == "--window-qt" && i + 1 < argc)
                options.window = argv[++i], options.window_qt = true;
            else if (a == "--clipboard-qt" && i + 1 < argc)
                options.clipboard = argv[++i];
            else if ((a == "--edit" || a == "--edit-qt") && i + 1 < argc)
                options.edit = argv[++i], options.edit_qt = a == "--edit-qt";
            else if (a == "--drag" && i + 1 < argc) {
                std::array<int, 4> d{};
                if (std::sscanf(argv[++i], "%d,%d,%d,%d", &d[0], &d[1], &d[2], &d[3]) != 4)
                    return 2;
                options.drags.push_back(d);
            } else
                return 2;
        }
        return Need(options);
    }
    if (argc == 7 && std::strcmp(argv[1], "--page") == 0 && std::strcmp(argv[3], "--engine") == 0 &&
        std::strcmp(argv[5], "--out") == 0)
        return DrawPageRequest(argv[2], argv[4], argv[6]);
    if (argc == 3 && std::strcmp(argv[1], "--request") == 0) return Request(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "--dump") == 0) return Dump(argc - 2, argv + 2);
    std::fprintf(
        stderr,
        "usage: gradraw --test-page OUT.png|.ps|.hpgl|.jpg | --show [--qt] OUT.png\n"
        "       gradraw --need GRAPH.txt [--engine PATH] [--hold [--cancel | --qt SHOT.png]]"
        " [--out G.png|.jpg|.ps|.pdf|.svg|.wmf|.emf|print:G.pdf|printq:QUEUE]"
        " [--window BOX.png | --window-qt SHOT.png] [--clipboard-qt G.png]"
        " [--edit|--edit-qt PREFIX [--drag X0,Y0,X1,Y1]...]\n"
        "       gradraw --page PAGE.txt --engine PATH --out P.png\n"
        "       gradraw --request TEXT\n"
        "       gradraw --dump FILE.gra...\n");
    return 2;
}
