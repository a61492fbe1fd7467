// The scripts of chart_scenarios.h played in real windows: the Qt backend on an X server of
// the test's own (xvfb-run). Buttons are clicked through the window system; every window the
// scripts reach is saved as a PNG for review.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/session/session_test_util.h"
#include "gfx_lsan_suppressions.h"
#include "graph/editor/chart_scenarios.h"
#include "graph/editor/dialogs/colour_names.h"
#include "graph/editor/frill_scenarios.h"
#include "graph/editor/open_graphs.h"
#include "graph/editor/picture_output.h"
#include "graph/editor/selection.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "ui_qt_lsan_suppressions.h"

// Graph windows draw text, so the font libraries' caches join Qt's.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its unmangled name and keeps the pointer it returns, so the
    // joined text is static and lives as long as the process.
    static const std::string both = std::string(kUiQtLsanSuppressions) + kGfxLsanSuppressions;
    return both.c_str();
}

namespace quorin::chart {
namespace {

// Handed to RunRealWindowTests in main. The player, the fixture and the pixel helpers below use it
// without a null check, so it has to be set before a test body runs.
ui::QtBackend* qt_backend = nullptr;

// Plays a script's steps on the real windows. What a blocking window will need is arranged
// beforehand: answers to message boxes wait in a queue, and actions on modal forms wait on timers.
// One player serves one test, because it takes over the process-wide message box presenter for as
// long as it lives.
class QtPlayer : public scenarios::Player {
  public:
    QtPlayer() {
        // The presenter captures this, so it must not stay installed after the player is gone. The
        // one it replaces is kept for the destructor.
        previous_ = platform::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string&, std::uint32_t) {
                ++boxes_;
                // A box nobody announced fails the test but is still answered with Cancel, so the
                // script runs on instead of waiting for a person.
                if (answers_.empty()) {
                    ADD_FAILURE() << "unexpected box: " << text;
                    return static_cast<int>(platform::AnswerCancel);
                }
                // Answers are used up in the order AnswerBox queued them. The entry is removed
                // even when the text does not match, so one wrong box does not shift the answers
                // of the boxes after it.
                const auto [answer, expect] = answers_.front();
                answers_.pop_front();
                EXPECT_NE(text.find(expect), std::string::npos) << text;
                return answer;
            });
    }
    ~QtPlayer() override {
        // The old presenter is put back first, then leftover answers are reported as boxes that
        // never appeared.
        platform::SetMessageBoxPresenter(previous_);
        EXPECT_TRUE(answers_.empty()) << "a box that was to come did not";
    }

    // Has to be called before the step that opens the form, because showing a modal form blocks
    // the script. The timer then fires from inside the form's own event loop and runs act there,
    // once.
    void OnModal(const std::string& form_name, std::function<void(ui::Form&)> act) override {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        // Shared, so the const copies held by the callback can still change the flag. It is set
        // before act runs, because act may pump events and let the same timer fire again.
        auto done = std::make_shared<bool>(false);
        // The thirty seconds count from this call, not from the form's appearance. A form first
        // seen modal after that is hidden and reported without act being run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        QObject::connect(timer.get(), &QTimer::timeout, [=] {
            if (*done) return;
            ui::Form* form = ui::App().FindForm(form_name);
            if (form == nullptr || !form->visible() || !form->modal()) return;
            if (std::chrono::steady_clock::now() > deadline) {
                *done = true;
                ADD_FAILURE() << form_name << " was not handled in time";
                form->Hide();
                return;
            }
            // The form can already be marked visible while it has no native window. The flag is
            // still false here, so the next tick, 20 ms later, tries again.
            if (qt_backend->WindowId(*form) == 0) return;
            *done = true;
            // Pending window work is finished before act, which may click at screen positions.
            qt_backend->Settle();
            act(*form);
        });
        timer->start();
        // The player holds the timer, since otherwise it would be destroyed when this function
        // returns and never fire. After the action it keeps ticking but returns at once on the
        // flag.
        timers_.push_back(timer);
    }
    void Click(ui::Control& control) override {
        qt_backend->Settle();
        qt_backend->SendClick(control);
    }
    // Menus are chosen through the control itself and not with the mouse. A menu that refuses the
    // choice returns false and fails the test under its name.
    void ChooseMenu(ui::Form& form, const std::string& menu) override {
        qt_backend->Settle();
        EXPECT_TRUE(form.Get<ui::Menu>(menu).UserChoose()) << menu;
    }
    void ChooseTab(ui::Control& tabs, int index) override {
        qt_backend->Settle();
        qt_backend->SendItemClick(tabs, index);
    }
    // Call this before the step that raises the box. An empty expect matches whatever text is
    // shown, because an empty string is found at position 0.
    void AnswerBox(int answer, const std::string& expect) override {
        answers_.emplace_back(answer, expect);
    }
    int boxes_shown() const override { return boxes_; }
    void Picture(ui::Form& form, const std::string& name) override {
        qt_backend->Settle();
        const std::string path = std::string(QUORIN_CHART_QT_OUTPUT) + "/" + name + ".png";
        EXPECT_TRUE(qt_backend->Screenshot(form, path)) << path;
    }

  private:
    platform::MessageBoxPresenter previous_;
    // Each pair is the button to answer with and a fragment the box's text must contain.
    std::deque<std::pair<int, std::string>> answers_;
    std::vector<std::shared_ptr<QTimer>> timers_;
    // Counts announced and unexpected boxes alike.
    int boxes_ = 0;
};

class ChartWindowsQtTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        // A fatal assertion returns only from the function it stands in, so a failed base set-up
        // has to be noticed here before the rest goes on.
        if (HasFatalFailure()) return;
        // The 1 overwrites a value inherited from the surrounding session, so the test uses its
        // own folder.
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
        client::ResetBlockingState();
        frontend::ProfileWriteString("WindowsLogin", "ProgramName", fixture::Engine,
                                     frontend::ProfileFileName);
    }
    void TearDown() override {
        client::ResetBlockingState();
        // Forms are unloaded while the backend is still attached, and only then is it taken away.
        // The base fixture is torn down last, the reverse of SetUp.
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        fixture::SrvLinkTest::TearDown();
    }
};

TEST_F(ChartWindowsQtTest, FirstStartCommandWindowAndExit) {
    QtPlayer player;
    scenarios::FirstStartCommandWindowAndExit(player);
}

TEST_F(ChartWindowsQtTest, ConnectionDialogConnects) {
    QtPlayer player;
    scenarios::ConnectionDialogConnects(player);
}

TEST_F(ChartWindowsQtTest, RemoteLoginAsksThePassword) {
    WriteSecret(fixture::Secret);
    const std::string port = fixture::FreePort();
    StartListeningEngine(port);
    // Polls up to 400 times at 25 ms, about ten seconds, and stops as soon as the port listens.
    // Running out of tries is not a failure here; the login in the script would then show it.
    for (int i = 0; i < 400 && !frontend::testing::PortListening(port); ++i)
        usleep(25000);
    QtPlayer player;
    scenarios::RemoteLoginAsksThePassword(player, port, fixture::Engine, folder_.string(),
                                          fixture::Secret);
}

TEST_F(ChartWindowsQtTest, PromptBoxAnswersTheEngine) {
    QtPlayer player;
    scenarios::PromptBoxAnswersTheEngine(player);
}

TEST_F(ChartWindowsQtTest, TwoGraphWindowsDrawnFromTheEngine) {
    QtPlayer player;
    scenarios::TwoGraphWindowsDrawnFromTheEngine(player);
}

TEST_F(ChartWindowsQtTest, TemplateDialogStoresThePath) {
    QtPlayer player;
    scenarios::TemplateDialogStoresThePath(player);
}

TEST_F(ChartWindowsQtTest, FormatBarsZoomAndMove) {
    QtPlayer player;
    scenarios::FormatBarsZoomAndMove(player);
}

TEST_F(ChartWindowsQtTest, SessionWindows) {
    QtPlayer player;
    scenarios::SessionWindows(player);
}

TEST_F(ChartWindowsQtTest, PropertyDialogsRedrawTheGraph) {
    QtPlayer player;
    scenarios::PropertyDialogsRedrawTheGraph(player);
}

TEST_F(ChartWindowsQtTest, DataDialogsRedrawTheGraph) {
    QtPlayer player;
    scenarios::DataDialogsRedrawTheGraph(player);
}

TEST_F(ChartWindowsQtTest, FrillDialogsRedrawTheGraph) {
    QtPlayer player;
    scenarios::FrillDialogsRedrawTheGraph(player);
}

// The bars and the sidebar stand around the area where graph windows open, not over it.
TEST_F(ChartWindowsQtTest, BarsStandAroundTheGraphWindowsArea) {
    scenarios::Program program;
    ASSERT_TRUE(program.main->Load());
    ui::Form& main = program.Main();
    main.Resize(12000, 9000);
    main.Show();
    qt_backend->Settle();
    QMdiArea* area = nullptr;
    // findChild searches the whole tree below each visible top-level window, and the first area
    // found is kept.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && area == nullptr) area = w->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    // The area's rectangle is moved into screen coordinates, the ones ScreenPoint reports in, so
    // the two can be compared.
    const QRect covered(area->mapToGlobal(QPoint(0, 0)), area->size());
    // An area squeezed to almost nothing would let the checks below pass without proving anything.
    EXPECT_GT(covered.height(), 100);
    for (const char* bar : {"pnlText", "pnlGeometry", "picParts", "pnlMessage"}) {
        int x = 0, y = 0;
        ASSERT_TRUE(qt_backend->ScreenPoint(main.Get(bar), x, y)) << bar;
        EXPECT_FALSE(covered.contains(x, y)) << bar << " lies over the graph windows' area";
    }
    EXPECT_TRUE(
        qt_backend->Screenshot(main, std::string(QUORIN_CHART_QT_OUTPUT) + "/Main_bars.png"));
}

// The colours dialog in a real window: saved as a picture, then cancelled, which keeps the
// colour the dialog started on.
TEST_F(ChartWindowsQtTest, ColoursDialogCancelledKeepsTheColour) {
    // showColors blocks until the dialog closes, so the timer has to be running before the call.
    // It works inside the dialog's loop, and its references to these locals stay valid because the
    // call returns before they go away.
    bool seen = false;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        // Stopped before events are processed, or another tick could enter this callback again
        // while the first is still at work.
        timer.stop();
        QApplication::processEvents();
        const QString path = QString(QUORIN_CHART_QT_OUTPUT) + "/Colors.png";
        seen = dialog->grab().save(path);
        dialog->reject();
    });
    timer.start();
    EXPECT_EQ(showColors(0x00FF00), 0x00FF00);
    // Stays false if the dialog was never found or the picture could not be written, so an
    // unchanged colour alone does not pass the test.
    EXPECT_TRUE(seen);
}

// Copy Picture in a real session: xclip, another X client, reads the clipboard's PNG, the
// window's picture, and its metafile.
TEST_F(ChartWindowsQtTest, CopyPictureReachesAnotherProgramThroughTheClipboard) {
    scenarios::Program program;
    ASSERT_TRUE(program.main->Load());
    program.Main().Show();
    program.connection.Connect(true);
    ASSERT_TRUE(program.connection.IsConnected());
    std::string result;
    // Six values for the six years 1980 to 1985, one for each.
    ASSERT_TRUE(program.connection.Execute(
        "SET FREQ ANNUAL; SET PERIOD 1980 1985; SERIES GDP = 10, 20, 30, 40, 50, 60;", result,
        false));
    program.state.settings.GraphWindowState = ui::WindowNormal;
    OpenGraphs graphs(program.state);
    program.state.graphs = &graphs;
    GraphSpecType spec;
    setGraphSpecDefaults(spec, graphs.defaultsSource());
    spec.data.series[0].expression = "GDP";
    spec.titles.title.text = "Gross product";
    const std::string path = std::filesystem::current_path().string() + "/gdp.gra";
    ASSERT_TRUE(writeGraphFile(path, spec).ok());
    graphs.openGraphFile(path);
    ASSERT_EQ(graphs.windows.size(), 1u);
    qt_backend->Settle();
    const auto& box = graphs.windows[0].Window->Get<ui::PictureBox>("picGraph");
    ASSERT_FALSE(box.picture.empty());

    // The enhanced metafile, drawn from the window's page.
    std::array<std::uint8_t, graph::GraOptions::kSize> bytes{};
    graGetOptions(program.state.sessionHandle, bytes.data());
    // The record is read, two fields are changed and the whole is written back, so the other
    // options keep the values the session had.
    auto options = graph::GraOptions::Read(std::span<const std::uint8_t, 276>(bytes));
    options.PrinterMetafile = 0;
    options.Format = 1;
    options.Write(std::span<std::uint8_t, 276>(bytes));
    ASSERT_EQ(graSetOptions(program.state.sessionHandle, bytes.data()), 0);
    // Emptied first, so whatever xclip reads afterwards was put there by copyPicture.
    ui::TheClipboard().Clear();
    copyPicture(graphs);
    const std::string png = std::filesystem::current_path().string() + "/clip.png";
    const std::string emf = std::filesystem::current_path().string() + "/clip.emf";
    // On X the program that owns the selection delivers its data on request. This process is the
    // owner, so it must go on handling events while xclip runs; simply waiting for xclip would
    // leave both stuck.
    ASSERT_TRUE(ui::testing::RunServingWindows(
        {"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, png, *qt_backend));
    ASSERT_TRUE(ui::testing::RunServingWindows(
        {"xclip", "-selection", "clipboard", "-t", "image/x-emf", "-o"}, emf, *qt_backend));
    QImage read(QString::fromStdString(png));
    ASSERT_FALSE(read.isNull());
    ASSERT_EQ(read.width(), box.picture.width);
    ASSERT_EQ(read.height(), box.picture.height);
    // A pixel counts as different when one of its channels is off by more than 8, and fewer than
    // one pixel in a hundred may be.
    int differ = 0;
    for (int y = 0; y < read.height(); ++y)
        for (int x = 0; x < read.width(); ++x) {
            const QRgb a = read.pixel(x, y);
            // The picture's pixels lie row after row without padding, with red in bits 16 to 23,
            // green in 8 to 15 and blue in 0 to 7.
            const std::uint32_t b =
                box.picture.pixels[static_cast<std::size_t>(y) * read.width() + x];
            if (std::abs(qRed(a) - static_cast<int>(b >> 16 & 0xFF)) > 8 ||
                std::abs(qGreen(a) - static_cast<int>(b >> 8 & 0xFF)) > 8 ||
                std::abs(qBlue(a) - static_cast<int>(b & 0xFF)) > 8)
                ++differ;
        }
    EXPECT_LT(differ, read.width() * read.height() / 100) << differ << " pixels differ";
    // The first four bytes of an EMF are the record type 1, low byte first. The length 4 is given
    // explicitly because the literal contains zero bytes that would otherwise end it.
    std::ifstream in(emf, std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, std::string("\x01\x00\x00\x00", 4)) << "an EMF header record";
    // Being declared later, graphs is destroyed before program, so the pointer to it is cleared
    // while both still exist.
    program.state.graphs = nullptr;
}

// The legend as the renderer does not yet register it for dragging: a hit anywhere is the
// legend, taken for a drag, and the release reports a small box around where the mouse let go.
class LegendPort : public GraphEditPort {
  public:
    explicit LegendPort(GraHandle session) : session_(session) {}
    short hit(GraHandle, GraHandle, short x, short y, short& code, short& element, short& sub,
              std::int32_t& drag) override {
        // The editor takes code 2 for the legend: after the drag the test finds part 1 selected
        // and the message bar says Legend. The non-zero drag marks it as movable.
        code = 2;
        element = sub = -1;
        drag = 1;
        last_x = x;
        last_y = y;
        return 0;
    }
    short drag(GraHandle, GraHandle, short x, short y) override {
        // release is given no position, so the last one seen is kept for it here.
        last_x = x;
        last_y = y;
        return 0;
    }
    short release(GraHandle, GraHandle, float* rect, short& changed) override {
        // Pixels become fractions of the 576 by 384 picture. Letting go at (400, 150) gives about
        // 0.694 and 0.391, hence a box from (0.644, 0.341) to (0.744, 0.441).
        const float x = last_x / 576.0f, y = last_y / 384.0f;
        rect[0] = x - 0.05f;
        rect[1] = y - 0.05f;
        rect[2] = x + 0.05f;
        rect[3] = y + 0.05f;
        changed = 1;
        ++releases;
        return 0;
    }
    // The one call passed on to the renderer, so the window is really redrawn after the drag.
    short refresh(GraHandle view, short all) override { return graRefresh(session_, view, all); }

    int last_x = 0, last_y = 0, releases = 0;

  private:
    GraHandle session_;
};

// Takes window events until `done` or ten seconds.
bool PumpUntil(const std::function<bool()>& done) {
    // A thousand rounds with a pause of 10 ms each. The events are handled before the condition is
    // tested, so a change they cause is seen in the same round.
    for (int i = 0; i < 1000; ++i) {
        ui::App().DoEvents();
        if (done()) return true;
        ::usleep(10000);
    }
    // One more look, for a change that came during the last pause.
    return done();
}

// The screen's pixels around the picture box (`margin` more on each side), as 0xRRGGBB.
QImage ScreenAround(const ui::PictureBox& box, int width, int height, int margin) {
    // ScreenPoint gives the middle of the box, so the top left corner lies half the size and the
    // margin back. For 576 by 384 with a margin of 3 the shot is 582 by 390.
    int cx = 0, cy = 0;
    // The null image has size zero, which PixelsDiffering treats as wholly different.
    if (!qt_backend->ScreenPoint(box, cx, cy)) return {};
    // Window 0 is the whole screen, so the shot shows what the X server displays and not what the
    // widget would paint.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, cx - width / 2 - margin, cy - height / 2 - margin, width + 2 * margin,
                     height + 2 * margin)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the box's picture differ by more than `tolerance` in a channel from the
// screen, at the best placement within `margin` pixels; the widget's border moves its middle
// and covers the picture's outer pixels, which are left out.
int PixelsDiffering(const ui::PictureBox& box, int tolerance) {
    constexpr int margin = 3;
    const int w = box.picture.width, h = box.picture.height;
    const QImage shot = ScreenAround(box, w, h, margin);
    // A failed or cropped shot cannot be lined up, so it counts as every pixel differing.
    if (shot.width() != w + 2 * margin || shot.height() != h + 2 * margin) return w * h;
    int best = w * h;
    // Tries 7 by 7 placements. A shift of 3 both ways is the expected position, and 0 and 6 are
    // three pixels off to either side.
    for (int dy = 0; dy <= 2 * margin; ++dy)
        for (int dx = 0; dx <= 2 * margin; ++dx) {
            int differ = 0;
            // Rows are given up once this placement is no better than the best so far, which keeps
            // the 49 passes short.
            for (int y = margin; y < h - margin && differ < best; ++y)
                for (int x = margin; x < w - margin; ++x) {
                    const std::uint32_t a = shot.pixel(x + dx, y + dy) & 0xFFFFFF;
                    const std::uint32_t b = box.picture.pixels[static_cast<std::size_t>(y) * w + x];
                    int worst = 0;
                    for (int shift : {0, 8, 16})
                        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                         static_cast<int>((b >> shift) & 0xFF)));
                    // Judged by the worst channel, so a pixel counts once however many channels
                    // are off.
                    if (worst > tolerance) ++differ;
                }
            best = std::min(best, differ);
        }
    return best;
}

// A graph window on the X server: the picture on the screen is the renderer's picture of the
// file, a click on the main title through the window system selects it and the message bar
// names it, and a legend dragged with the window system's mouse stores where it was let go.
TEST_F(ChartWindowsQtTest, GraphWindowClicksAndDragsThroughTheWindowSystem) {
    scenarios::Program program;
    ASSERT_TRUE(program.main->Load());
    ui::Form& main = program.Main();
    main.Resize(15000, 12000);
    // Without the bars and the sidebar the graph windows have the whole client area.
    toggleTextBar(program.state);
    toggleGeometryBar(program.state);
    togglePartsBar(program.state);
    main.Show();
    program.connection.Connect(true);
    ASSERT_TRUE(program.connection.IsConnected());
    std::string result;
    ASSERT_TRUE(program.connection.Execute(
        "SET FREQ ANNUAL; SET PERIOD 1980 1995; SERIES GDP = 10, 20, 30, 25, 40, 50, 45, 60, 70, "
        "65, 80, 90, 85, 100, 110, 105;",
        result, false));
    program.state.settings.GraphWindowState = ui::WindowNormal;
    // Off by default, so it is switched on for the drag at the end.
    program.state.settings.LegendMouseMove = true;
    OpenGraphs graphs(program.state);
    GraphSpecType spec;
    setGraphSpecDefaults(spec, graphs.defaultsSource());
    spec.data.series[0].expression = "GDP";
    spec.titles.title.text = "Gross product";
    spec.legend.placement = 1;
    spec.legend.refPoint = 8;
    spec.legend.refPointSet = True;
    const std::string path = std::filesystem::current_path().string() + "/gdp.gra";
    ASSERT_TRUE(writeGraphFile(path, spec).ok());
    graphs.openGraphFile(path);
    ASSERT_EQ(graphs.windows.size(), 1u);
    ui::Form& window = *graphs.windows[0].Window;
    window.Resize(9900, 7200);
    auto& box = window.Get<ui::PictureBox>("picGraph");
    // The clicks and fractions below are worked out for a picture 576 wide, so another size must
    // stop the test here.
    ASSERT_EQ(box.picture.width, 576);
    qt_backend->Settle();
    // The condition never holds, so this handles events for the full ten seconds or so before the
    // screen is compared.
    PumpUntil([] { return false; });

    // The window shows the renderer's picture of the file, within a small tolerance.
    ASSERT_EQ(box.picture.pixels.size(), 576u * 384u);
    const int differ = PixelsDiffering(box, 8);
    EXPECT_LT(differ, 576 * 384 / 100) << differ << " pixels differ";
    EXPECT_TRUE(qt_backend->Screenshot(
        window, std::string(QUORIN_CHART_QT_OUTPUT) + "/frmGraphWindow_selection.png"));

    // The main title's middle, as the renderer finds it.
    const OpenGraphType& graph = graphs.graphs[0];
    int tx = -1, ty = -1;
    // Asks the renderer at grid points in the top 120 rows, left to right and then down, and stops
    // at the first that answers with the title's code. The small offset moves the click inside the
    // text: a hit at (200, 10) is clicked at (202, 11).
    for (int y = 0; y < 120 && tx < 0; y += 2)
        for (int x = 0; x < 576 && tx < 0; x += 4) {
            short code = 0, element = 0, sub = 0;
            std::int32_t drag = 0;
            graHit(program.state.sessionHandle, graph.PageHandle, graphs.windows[0].ViewHandle,
                   static_cast<short>(x), static_cast<short>(y), &code, &element, &sub, &drag);
            if (code == 4) tx = x + 2, ty = y + 1;
        }
    // The scan called graHit directly on the session, so its hit is dropped before the mouse makes
    // a real one.
    graUnhit(program.state.sessionHandle, graph.PageHandle, graphs.windows[0].ViewHandle);
    ASSERT_GE(tx, 0);
    int cx = 0, cy = 0;
    ASSERT_TRUE(qt_backend->ScreenPoint(box, cx, cy));
    // From the middle of the box back to the picture's top left corner on the screen, to which
    // picture coordinates can then be added.
    const int ox = cx - 576 / 2, oy = cy - 384 / 2;
    const std::string click =
        "xdotool mousemove " + std::to_string(ox + tx) + " " + std::to_string(oy + ty) + " click 1";
    // This thread stands still until xdotool ends. The click waits in the queue and reaches the
    // box when PumpUntil handles events.
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(PumpUntil([&] { return program.state.selectedPart == 23; }));
    const ui::Control& bar = main.Get("lblGraphName");
    EXPECT_TRUE(bar.visible);
    EXPECT_EQ(bar.caption, "Graph: " + path + ", Part: Main Title");
    EXPECT_FALSE(graph.IsDirty) << "the title does not move";
    qt_backend->Settle();
    EXPECT_TRUE(qt_backend->Screenshot(
        main, std::string(QUORIN_CHART_QT_OUTPUT) + "/Main_title_selected.png"));

    // The legend taken at (100, 300) and let go at (400, 150).
    LegendPort port(program.state.sessionHandle);
    // Installed only after the title was clicked, since this port calls every point the legend.
    graphs.setEditPort(&port);
    const std::string drag = "xdotool mousemove " + std::to_string(ox + 100) + " " +
                             std::to_string(oy + 300) + " sleep 0.2 mousedown 1 sleep 0.2" +
                             " mousemove " + std::to_string(ox + 400) + " " +
                             std::to_string(oy + 150) + " sleep 0.2 mouseup 1";
    ASSERT_EQ(std::system(drag.c_str()), 0);
    EXPECT_TRUE(PumpUntil([&] { return port.releases > 0; }));
    // Taken out before saving, and before the port goes out of scope.
    graphs.setEditPort(nullptr);
    EXPECT_EQ(program.state.selectedPart, 1);
    EXPECT_EQ(bar.caption, "Graph: " + path + ", Part: Legend");
    // Saved and read back, so the checks below prove what the file holds and not just what the
    // editor has in memory.
    ASSERT_TRUE(graphs.saveGraph(0));
    GraphSpecType saved;
    ASSERT_TRUE(readGraphFile(path, saved, false, graphs.defaultsSource()).ok());
    EXPECT_EQ(saved.legend.automaticPlacement, False);
    // The expected position is the middle of the rectangle LegendPort reported, which is where the
    // mouse let go. The tolerance of 0.01 is just under 6 pixels across and 4 down.
    EXPECT_NEAR(saved.legend.position.xWindow.value, 400 / 576.0, 0.01);
    EXPECT_NEAR(saved.legend.position.yWindow.value, 150 / 384.0, 0.01);
    qt_backend->Settle();
    EXPECT_TRUE(qt_backend->Screenshot(
        window, std::string(QUORIN_CHART_QT_OUTPUT) + "/frmGraphWindow_legend_dragged.png"));
}

}  // namespace
}  // namespace quorin::chart

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_CHART_QT_OUTPUT,
                                                   quorin::chart::qt_backend);
}
