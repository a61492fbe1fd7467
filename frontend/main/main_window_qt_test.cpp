// The main window in real windows under Xvfb with the real engine: the disconnected window
// after the logo, xdotool typing a command into the Commands window and pressing Enter, the
// large output viewer and the about box, each saved as a PNG.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/dialogs/banks/login_store.h"
#include "frontend/main/main_forms.h"
#include "frontend/main/main_window.h"
#include "frontend/session/connect_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// Drives the main window with real mouse clicks and keys against a running engine and checks both
// the widgets and what the engine answers. The fixture builds a fresh main window for each test
// but leaves Start to the test, so that the test can first write the profile Start reads. Modal
// windows hold up the call that opens them, so a test first arms a watcher with WhenShown; its
// timer fires inside the modal wait, takes the picture and clicks the window away. Windows that
// stay open beside the main one are awaited with PumpUntil instead. Most tests end by comparing
// the number of pictures saved with the number of windows they expected to see.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::frontend {
namespace {

// Null until main hands it to the test runner; nothing else here assigns it. The fixture lends it
// to the forms run time for one test at a time and does not own it.
ui::QtBackend* qt_backend = nullptr;

using ui::testing::StartXdotool;

// Binds the shared backend, so that tests can chain typing steps with && and stop at the first
// xdotool run that fails.
bool ReapXdotool(pid_t pid) {
    return ui::testing::ReapXdotool(pid, *qt_backend);
}

// Pumps until `done` holds or 20 s passed.
bool PumpUntil(const std::function<bool()>& done) {
    // The steady clock keeps the limit right when the system time is changed during a run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        // Looked at only after the condition has failed, so a condition that already holds passes
        // without pumping. The limit is tested between rounds: a slow condition or pump can
        // overrun it.
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Events are handled only while pumping, so a plain sleep would never see the widgets
        // change. The pause after it is 10 ms, which keeps the loop from taking a whole processor.
        qt_backend->Pump();
        usleep(10000);
    }
    return true;
}

// Builds the path from the bare name: "frmLogo" becomes frmLogo.png in the output folder. Names
// must differ between tests, since equal names give the same path.
std::string Picture(const std::string& name) {
    return std::string(QUORIN_WQUOR_QT_OUTPUT) + "/" + name + ".png";
}

// Holds one MainWindow per test together with the watchers and the picture count. Tests derive
// their expected counts from a counter that starts at 0 for each of them.
class MainWindowQtTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        // An ASSERT in the base set-up returns only from that function, so its failure has to be
        // looked for here before folder_ is used.
        if (HasFatalFailure()) return;
        // The single-instance lock lives in the runtime folder. Pointing it at the test's own
        // folder keeps a copy of the program running elsewhere from ending Start.
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        // LANG is only the fallback locale; LC_ALL or a single LC_ variable in the environment
        // still wins over it.
        setenv("LANG", "C", 1);
        ui::App().Reset();
        // The backend is in place before the main window exists, and the form designs are
        // registered before any test calls Start, which loads the main form by name.
        ui::App().SetBackend(qt_backend);
        client::ResetBlockingState();
        main_ = std::make_unique<MainWindow>();
        main_->RegisterForms();
    }
    // Takes things down in dependency order: the engine and its link first, then the forms, the
    // main window, the instance lock and last the backend.
    void TearDown() override {
        ServerSession& s = main_->session();
        // Tests that never connected, or whose link is already gone, have no handle and skip the
        // engine steps.
        if (s.handle != nullptr) {
            std::int16_t mode = 0;
            SrvResultCode result = 0;
            // Clears a mark that a test stopped in mid-command could have left, before STOP is
            // sent.
            s.busy = false;
            // Neither the result here nor the disconnect status is looked at: the rest of the
            // tear-down goes on whatever the engine answers.
            ExecuteLoop(s, "STOP;", mode, result);
            std::int16_t status = 0;
            WQDisconn(&s.handle, &s.block, &status);
        }
        client::ResetBlockingState();
        // The forms go while main_ is still alive, because MainWindow has its own QueryUnload and
        // Unload steps, which need a live object.
        ui::App().UnloadAll();
        ui::App().CollectUnloaded();
        main_.reset();
        // Gives the lock back explicitly. It is otherwise held until the process ends, and the
        // next test starts another main window in this same process.
        ReleaseSingleInstance();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        fixture::SrvLinkTest::TearDown();
    }

    // Once the form shows, saves its picture (when `png` is given) and runs `act`.
    void WhenShown(const std::string& form_name, const std::string& png,
                   std::function<void(ui::Form&)> act) {
        // A timer does the watching because the test's own code is stuck in the call that opens a
        // modal window. It looks every 50 ms and starts counting when it is armed, not when the
        // window opens.
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(50);
        // Shared rather than copied, because the captures of a non-mutable lambda are const, and
        // the flag must keep its value from one tick to the next.
        auto done = std::make_shared<bool>(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        QObject::connect(timer.get(), &QTimer::timeout, [=, this] {
            ui::Form* form = ui::App().FindForm(form_name);
            if (*done) return;
            // Applies to a form that is visible but has not been handled 30 s after arming.
            // Unloading it gives a modal wait its end, so the test can go on and report. A form
            // that never appears is not reported here; the caller notices through its own flag or
            // the picture count.
            if (std::chrono::steady_clock::now() > deadline && form != nullptr && form->visible()) {
                ADD_FAILURE() << form_name << " did not finish in time";
                *done = true;
                ui::App().Unload(*form);
                return;
            }
            // The form object can exist, and even be visible, before the window system has given
            // it a window. Clicks and pictures need that window, so the watcher waits for the next
            // tick.
            if (form == nullptr || !form->visible() || qt_backend->WindowId(*form) == 0) return;
            *done = true;
            // The flag is already set at this point, so act runs at most once, even when its
            // clicks open further windows and later ticks arrive.
            qt_backend->Settle();
            // An empty name means no picture and no count; a failed screenshot is not counted
            // either, which is how the totals in the tests reveal it.
            if (!png.empty())
                pictures_saved_ += qt_backend->Screenshot(*form, Picture(png)) ? 1 : 0;
            // Comes last because act may close or unload the form, and the reference must not be
            // used after that.
            act(*form);
        });
        timer->start();
        // Keeps the timer alive after this function returns. Without this the last owner would go
        // at once and the watcher would never tick.
        timers_.push_back(timer);
    }
    // For a window that is already on the screen; callers outside a watcher first wait until
    // WindowId is not 0. It adds to the same count as WhenShown.
    void Snap(ui::Form& form, const std::string& png) {
        qt_backend->Settle();
        pictures_saved_ += qt_backend->Screenshot(form, Picture(png)) ? 1 : 0;
    }

    std::unique_ptr<MainWindow> main_;
    std::vector<std::shared_ptr<QTimer>> timers_;
    int pictures_saved_ = 0;
};

TEST_F(MainWindowQtTest, DisconnectedWindowAfterTheLogo) {
    // Both watchers are armed before Start, since the logo and the connect window come and go
    // while Start runs. The logo needs no action: it closes by itself.
    WhenShown(LogoFormName, "frmLogo", [](ui::Form&) {});
    WhenShown(ConnectFormName, "",
              [](ui::Form& form) { qt_backend->SendClick(form.Get("cmdCancel")); });
    ui::Form* main = main_->Start();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main_->session().connected);
    // Start returning does not prove that the window system has mapped the window, so the picture
    // waits for its id.
    ASSERT_TRUE(PumpUntil([&] { return qt_backend->WindowId(*main) != 0; }));
    Snap(*main, "wquor32_disconnected");
    EXPECT_TRUE(qt_backend->WidgetShown(main->Get("imgToolbar", 1))) << "Connect is shown";
    EXPECT_FALSE(qt_backend->WidgetShown(main->Get("imgToolbar", 2)));
    // The logo and the main window. The connect window was watched without a picture name and does
    // not count.
    EXPECT_EQ(pictures_saved_, 2);
}

// Every window of the Data menu's bank items, the object selector and the Save List window in
// real windows, each saved as a PNG; then xdotool types into Copy, opened from the Data menu,
// and presses Enter: the copy is made on the engine.
TEST_F(MainWindowQtTest, DataMenuWindowsAndACopyTypedByXdotool) {
    // These four values must be written before Start, which reads them: with them it returns
    // already connected to the test engine, with no connect window to answer.
    IniWriteString(ProfileFileName, "Login", "AutoStart", "-1");
    IniWriteString(ProfileFileName, "Login", "LocalServer", "-1");
    IniWriteString(ProfileFileName, "WindowsLogin", "ProgramName", fixture::Engine);
    IniWriteString(ProfileFileName, "WindowsLogin", "WorkDir", folder_.string());
    ui::Form* main = main_->Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main_->session().connected);
    bool failed = false;
    // Gives the dialogs something to work on: two series in the work bank and two further open
    // banks. The selector and the copy below count on exactly these two series.
    main_->Execute(
        "SERIES GDP 'Gross domestic product' = 1, 2, 3; SERIES CPI = 4, 5; "
        "OPEN MYBANK; OPEN OTHER;",
        0, failed);
    ASSERT_FALSE(failed);
    struct window_case {
        const char* menu;
        const char* form;
        const char* cancel;
    };
    const window_case windows[] = {
        {"mnuBankOpen", "BankOpn1", "btnCancel"},
        {"mnuBankCopy", "Copy", "btnCancel"},
        {"mnuBankBackup", "Backup", "btnCancel"},
        {"mnuBankRename", "Rename", "btnCancel"},
        {"mnuBankDelete", "ObjectDelete", "btnCancel"},
        {"mnuBankCount", "ObjectCount", "btnCancel"},
        {"mnuBankDisplay", "Display", "btnCancel"},
        {"mnuTransferDump", "Dump", "btnCancel"},
        {"mnuBankClear", "BankClear", "btnCancel"},
    };
    // Each watcher is armed before its menu item is chosen. ChooseMenu returns only once the
    // dialog is closed, so shown can be tested straight after it.
    for (const window_case& w : windows) {
        bool shown = false;
        WhenShown(w.form, w.form, [&shown, &w](ui::Form& form) {
            shown = true;
            qt_backend->SendClick(form.Get(w.cancel));
        });
        main_->ChooseMenu(w.menu);
        EXPECT_TRUE(shown) << w.form;
    }
    bool closed = false;
    WhenShown("BankClose", "BankClose", [&closed](ui::Form& form) {
        closed = true;
        qt_backend->SendClick(form.Get("btnCancel"));
    });
    // "Close" is the toolbar key without a menu item: it has a dialog of its own, so it is tested
    // through the toolbar.
    main_->DispatchToolbar("Close");
    EXPECT_TRUE(closed);

    // The selector from Count's Index button, after a Find.
    WhenShown("ObjSelector", "", [this](ui::Form& form) {
        // This watcher is armed before the one for Count, because the selector opens from a button
        // inside that dialog. The two objects found are GDP and CPI.
        qt_backend->SendClick(form.Get("btnFind"));
        EXPECT_TRUE(PumpUntil([&] {
            return qt_backend->WidgetText(form.Get("lblStatus")) == "2 Objects found";
        })) << qt_backend->WidgetText(form.Get("lblStatus"));
        Snap(form, "ObjSelector");
        qt_backend->SendClick(form.Get("btnOK"));
    });
    WhenShown("ObjectCount", "", [](ui::Form& form) {
        // The click returns only after the selector has been closed with OK, so the name it puts
        // in the box can be read on the next line.
        qt_backend->SendClick(form.Get("btnIndex"));
        EXPECT_EQ(form.Get<ui::TextBox>("txtNames").text(), "work:cpi.a");
        qt_backend->SendClick(form.Get("btnCancel"));
    });
    main_->ChooseMenu("mnuBankCount");
    WhenShown("frmSaveList", "frmSaveList",
              [](ui::Form& form) { qt_backend->SendClick(form.Get("btnCancel")); });
    // Opened by form name instead of a menu item. Show(true) waits until the watcher has clicked
    // Cancel.
    ui::App().LoadForm("frmSaveList").Show(true);
    ui::App().Unload(*ui::App().FindForm("frmSaveList"));

    // Copy typed by xdotool: the names and a name prefix, then Enter presses OK. A box would
    // say the copy failed; it is recorded instead of waiting for a hand.
    std::vector<std::string> boxes;
    // Without this a message box would wait for an answer nobody gives. The lambda refers to
    // boxes, so the previous presenter must be back before that vector goes out of scope.
    const auto previous = platform::SetMessageBoxPresenter(
        [&boxes](const std::string& text, const std::string&, std::uint32_t style) {
            boxes.push_back(text);
            return platform::DefaultAnswer(style);
        });
    bool typed = false;
    WhenShown("Copy", "", [&](ui::Form& form) {
        int names_x = 0, names_y = 0, prefix_x = 0, prefix_y = 0;
        ASSERT_TRUE(qt_backend->ScreenPoint(form.Get("txtNames"), names_x, names_y));
        ASSERT_TRUE(qt_backend->ScreenPoint(form.Get("txtNamePrefix"), prefix_x, prefix_y));
        const std::string window = std::to_string(qt_backend->WindowId(form));
        // Focus is waited for with --sync before any key is sent, and the click puts the caret
        // into the box. The "--" ends the options, so the typed text is never read as one. The
        // second run starts only if the first succeeded.
        typed = ReapXdotool(StartXdotool({"windowfocus", "--sync", window, "mousemove",
                                          std::to_string(names_x), std::to_string(names_y), "click",
                                          "1", "type", "--delay", "20", "--", "gdp,cpi"})) &&
                ReapXdotool(
                    StartXdotool({"mousemove", std::to_string(prefix_x), std::to_string(prefix_y),
                                  "click", "1", "type", "--delay", "20", "--", "x"}));
        // xdotool can finish before the window has handled its keys, so the text is awaited. The
        // prefix "x" alone turns the new names into "x*.*".
        EXPECT_TRUE(PumpUntil([&] {
            return qt_backend->WidgetText(form.Get("txtNewNames")) == "x*.*";
        })) << qt_backend->WidgetText(form.Get("txtNewNames"));
        Snap(form, "Copy_typed");
        // Enter is sent after the picture, because a successful copy closes the window.
        typed = typed && ReapXdotool(StartXdotool({"key", "Return"}));
    });
    main_->ChooseMenu("mnuBankCopy");
    platform::SetMessageBoxPresenter(previous);
    // boxes.front() is evaluated only when the expectation fails, and then the vector is not
    // empty.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(typed) << "xdotool failed";
    EXPECT_EQ(ui::App().FindForm("Copy") == nullptr || !ui::App().FindForm("Copy")->loaded(), true)
        << "a successful copy unloads the window";
    std::int16_t count = 0, status = 0;
    // The engine itself is asked. The two originals are still there, and the prefix "x" has made
    // XCPI from CPI and XGDP from GDP, in upper case although the names were typed in lower case.
    EXPECT_EQ(ServerEnumBank(main_->session(), 2, "WORK", "", count, status), "CPI,GDP,XCPI,XGDP");
    EXPECT_NE(qt_backend->WidgetText(main->Get("txtOutput"))
                  .find("=> Copy <Data Document Respect No> Series gdp,cpi As WORK:x*.*;"),
              std::string::npos)
        << qt_backend->WidgetText(main->Get("txtOutput"));
    // Nine from the table, then BankClose, the selector, the save list and the typed copy: 9 + 4 =
    // 13.
    EXPECT_EQ(pictures_saved_, 13);
}

// Started with "/S", Data > Bank > Open/Close shows the open-banks window with its database
// tab; both tabs, list mode and the Login window its Edit... button shows, each saved as a
// PNG.
TEST_F(MainWindowQtTest, OpenBanksWithItsDatabaseTabAndTheLoginWindow) {
    IniWriteString(ProfileFileName, "Login", "AutoStart", "-1");
    IniWriteString(ProfileFileName, "Login", "LocalServer", "-1");
    IniWriteString(ProfileFileName, "WindowsLogin", "ProgramName", fixture::Engine);
    IniWriteString(ProfileFileName, "WindowsLogin", "WorkDir", folder_.string());
    // Stored before Start so that the open-banks window finds a login to edit. The third field,
    // "ann", is the one the Login window shows in txtLogin 1.
    dialogs::WriteLoginValue(dialogs::LoginKey(1),
                             dialogs::LoginValue({"Macro database", "127.0.0.1:5432", "ann",
                                                  "secret", "CvnSql1", "macro"}),
                             ProfileFileName);
    ui::Form* main = main_->Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main_->session().connected);
    bool failed = false;
    main_->Execute("OPEN MYBANK;", 0, failed);
    ASSERT_FALSE(failed);
    // The fixture builds the main window with an empty command line, so the flag is set by hand.
    // With it mnuBankOpen leads to OpenBnks; without it the same item opens BankOpn1.
    main_->open_banks = true;
    bool edited = false;
    WhenShown("OpenBnks", "OpenBnks", [&](ui::Form& form) {
        // The watcher has already saved the first tab by now, so this picture shows the other one.
        form.Get<ui::TabStrip>("tbBankType").SetTab(1);
        Snap(form, "OpenBnks_external");
        // Armed inside the outer handler, just before the Edit click that opens Login over the
        // open-banks window.
        WhenShown("Login", "Login", [&edited](ui::Form& login) {
            edited = login.Get<ui::TextBox>("txtLogin", 1).text() == "ann";
            // "~" separates the stored fields: the box refuses it as it is typed.
            auto& user = login.Get<ui::TextBox>("txtLogin", 1);
            int x = 0, y = 0;
            ASSERT_TRUE(qt_backend->ScreenPoint(user, x, y));
            const std::string window = std::to_string(qt_backend->WindowId(login));
            EXPECT_TRUE(ReapXdotool(StartXdotool(
                {"windowfocus", "--sync", window, "mousemove", std::to_string(x), std::to_string(y),
                 "click", "1", "key", "End", "type", "--delay", "20", "--", "x~y"})));
            // Starting from "ann" with the caret at the end, "x~y" leaves "annxy". The widget is
            // compared first and the form's own copy of the text next, so the two cannot drift
            // apart unnoticed.
            EXPECT_TRUE(PumpUntil([&] { return qt_backend->WidgetText(user) == "annxy"; }))
                << qt_backend->WidgetText(user);
            EXPECT_EQ(user.text(), "annxy");
            // The change is dropped when the window closes.
            const auto previous = platform::SetMessageBoxPresenter(
                [](const std::string&, const std::string&, std::uint32_t) {
                    // Answers No to the question that closing with a changed login brings up. The
                    // click returns after the answer, so the presenter can be put back at once.
                    return static_cast<int>(platform::AnswerNo);
                });
            qt_backend->SendClick(login.Get("btnClose"));
            platform::SetMessageBoxPresenter(previous);
        });
        qt_backend->SendClick(form.Get("btnEdit"));
        qt_backend->SendClick(form.Get("btnList"));
        Snap(form, "OpenBnks_list");
        qt_backend->SendClick(form.Get("btnCancel"));
    });
    main_->ChooseMenu("mnuBankOpen");
    EXPECT_TRUE(edited) << "the Login window shows the chosen login";
    // OpenBnks, its database tab, Login and list mode.
    EXPECT_EQ(pictures_saved_, 4);
}

TEST_F(MainWindowQtTest, XdotoolTypesACommandAndTheOutputWindowShowsIt) {
    IniWriteString(ProfileFileName, "Login", "AutoStart", "-1");
    IniWriteString(ProfileFileName, "Login", "LocalServer", "-1");
    IniWriteString(ProfileFileName, "WindowsLogin", "ProgramName", fixture::Engine);
    IniWriteString(ProfileFileName, "WindowsLogin", "WorkDir", folder_.string());
    ui::Form* main = main_->Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main_->session().connected);
    // Start also opens the Commands window, since commands_on is true by default; it may get its
    // own window later than the form object.
    ui::Form* commands = ui::App().FindForm(CommandsFormName);
    ASSERT_NE(commands, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return qt_backend->WindowId(*commands) != 0; }));
    int x = 0, y = 0;
    ASSERT_TRUE(qt_backend->ScreenPoint(commands->Get("txtCommands"), x, y));
    const pid_t typist =
        StartXdotool({"windowfocus", "--sync", std::to_string(qt_backend->WindowId(*commands)),
                      "mousemove", std::to_string(x), std::to_string(y), "click", "1", "type",
                      "--delay", "20", "--", "SERIES X = 1, 2, 3;"});
    ASSERT_TRUE(ReapXdotool(typist)) << "xdotool failed";
    // No window is named, so Enter goes to whatever has the focus: the Commands box that was just
    // clicked and typed into.
    ASSERT_TRUE(ReapXdotool(StartXdotool({"key", "Return"})));
    const ui::Control& output = main->Get("txtOutput");
    EXPECT_TRUE(PumpUntil([&] {
        return qt_backend->WidgetText(output).find("=> SERIES X = 1, 2, 3;") != std::string::npos;
    })) << qt_backend->WidgetText(output);
    // Typed without another click, so the focus must still be in the box. The echo awaited below
    // begins right after "=> ", so text left over from the first command would break the match.
    ASSERT_TRUE(ReapXdotool(
        StartXdotool({"type", "--delay", "20", "--", "SET FREQUENCY QUARTERLY; PRINT X;"})));
    ASSERT_TRUE(ReapXdotool(StartXdotool({"key", "Return"})));
    EXPECT_TRUE(PumpUntil([&] {
        // Two effects are awaited together: the frequency panel follows the engine's new setting,
        // and the output shows the echoed line.
        return qt_backend->WidgetText(main->Get("lblFrequency")) == "QUARTERLY" &&
               qt_backend->WidgetText(output).find("=> SET FREQUENCY QUARTERLY; PRINT X;") !=
                   std::string::npos;
    })) << qt_backend->WidgetText(output);
    Snap(*main, "wquor32_connected");
    Snap(*commands, "wquor32_commands");

    // A long output opens in the viewer.
    std::string many;
    // Builds one command text with 200 TELL statements, enough output to bring up the large-output
    // label.
    for (int i = 1; i <= 200; ++i)
        many += "TELL 'viewer line " + std::to_string(i) + "';";
    bool failed = false;
    main_->Execute(many, 0, failed);
    ASSERT_TRUE(main->Get("lblLargeOut").visible);
    WhenShown(LargeViewFormName, "wquor32_viewer", [](ui::Form& form) {
        EXPECT_NE(qt_backend->WidgetText(form.Get("txtVisible")).find("viewer line 1"),
                  std::string::npos);
        // The viewer is unloaded directly instead of through a button.
        ui::App().Unload(form);
    });
    qt_backend->SendClick(main->Get("lblLargeOut"));
    // The label click may return before the viewer is gone, so its removal is awaited before the
    // next window opens.
    EXPECT_TRUE(PumpUntil([] { return ui::App().FindForm(LargeViewFormName) == nullptr; }));

    WhenShown(AboutFormName, "wquor32_about",
              [](ui::Form& form) { qt_backend->SendClick(form.Get("btnOK")); });
    main_->ChooseMenu("mnuHelpAbout");
    EXPECT_EQ(pictures_saved_, 4);
}

// Options > Set > Report: xdotool types a new page length into the dialog and presses OK; the
// engine's QUERY REPORT shows it.
TEST_F(MainWindowQtTest, XdotoolChangesThePageLengthInSetReportOptions) {
    IniWriteString(ProfileFileName, "Login", "AutoStart", "-1");
    IniWriteString(ProfileFileName, "Login", "LocalServer", "-1");
    IniWriteString(ProfileFileName, "WindowsLogin", "ProgramName", fixture::Engine);
    IniWriteString(ProfileFileName, "WindowsLogin", "WorkDir", folder_.string());
    ui::Form* main = main_->Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main_->session().connected);
    bool typed = false;
    WhenShown(options::SetReportFormName, "SetReport", [&](ui::Form& form) {
        int x = 0, y = 0;
        ASSERT_TRUE(qt_backend->ScreenPoint(form.Get("txtLength"), x, y));
        // End and three BackSpaces empty a box of up to three characters before "40" is typed. A
        // longer old value would leave digits in front, which the wait below would catch.
        typed = ReapXdotool(StartXdotool(
            {"windowfocus", "--sync", std::to_string(qt_backend->WindowId(form)), "mousemove",
             std::to_string(x), std::to_string(y), "click", "1", "key", "End", "BackSpace",
             "BackSpace", "BackSpace", "type", "--delay", "20", "--", "40"}));
        EXPECT_TRUE(PumpUntil([&] {
            return qt_backend->WidgetText(form.Get("txtLength")) == "40";
        })) << qt_backend->WidgetText(form.Get("txtLength"));
        Snap(form, "SetReport_typed");
        qt_backend->SendClick(form.Get("cmdOK"));
    });
    main_->ChooseMenu("mnuSetReport");
    EXPECT_TRUE(typed) << "xdotool failed";
    bool failed = false;
    // Asks the engine and not the dialog, which shows that OK really sent the new length.
    const std::string answer = main_->Execute("QUERY REPORT;", 0, failed);
    EXPECT_FALSE(failed);
    EXPECT_NE(answer.find("PAGE_DEP       40"), std::string::npos) << answer;
    EXPECT_EQ(pictures_saved_, 2);
}

// Every option dialog, opened as the user opens it, as a real window: each saved as a PNG and
// cancelled.
TEST_F(MainWindowQtTest, EveryOptionDialogIsSeenAsARealWindow) {
    IniWriteString(ProfileFileName, "Login", "AutoStart", "-1");
    IniWriteString(ProfileFileName, "Login", "LocalServer", "-1");
    IniWriteString(ProfileFileName, "WindowsLogin", "ProgramName", fixture::Engine);
    IniWriteString(ProfileFileName, "WindowsLogin", "WorkDir", folder_.string());
    ui::Form* main = main_->Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main_->session().connected);
    auto cancel = [](ui::Form& form) { qt_backend->SendClick(form.Get("cmdCancel")); };
    const std::pair<const char*, const char*> items[] = {
        {"mnuSetCalculation", "SetCalculation"}, {"mnuSetCalendar", "SetCalendar"},
        {"mnuSetConversion", "SetConversion"},   {"mnuSetDatabank", "SetDatabank"},
        {"mnuSetFile", "SetFile"},               {"mnuSetFrequency", "SetFrequency"},
        {"mnuSetPeriod", "SetPeriod"},           {"mnuSetSavefile", "SetSavefile"},
        {"mnuSetSyntax", "SetSyntax"},           {"mnuSetScreen", "SetScreen"},
        {"mnuOptionsDisconnect", "SetDisconnect"},
    };
    // Compared after every dialog, so the first failure names the dialog whose picture is missing;
    // the count is cumulative, and later ones then fail as well.
    int expected = 0;
    for (const auto& [menu, form] : items) {
        WhenShown(form, form, cancel);
        main_->ChooseMenu(menu);
        ++expected;
        EXPECT_EQ(pictures_saved_, expected) << form;
    }
    // These three are loaded by form name instead of a menu item.
    for (const char* form : {options::SetGenOptionsFormName, options::NumPeriodsFormName,
                             options::GetPathFormName}) {
        WhenShown(form, form, cancel);
        ui::App().LoadForm(form).Show(true);
        ++expected;
        EXPECT_EQ(pictures_saved_, expected) << form;
        // Cancel may leave the form loaded or already have removed it, so it is looked up again
        // before unloading.
        if (ui::Form* f = ui::App().FindForm(form)) ui::App().Unload(*f);
    }
}

// The customisation windows opened from the main window's menus, each saved as a PNG and
// cancelled: Customize Toolbar shows the toolbar's own pictures.
TEST_F(MainWindowQtTest, CustomisationWindowsFromTheMenus) {
    IniWriteString(ProfileFileName, "Login", "AutoStart", "-1");
    IniWriteString(ProfileFileName, "Login", "LocalServer", "-1");
    IniWriteString(ProfileFileName, "WindowsLogin", "ProgramName", fixture::Engine);
    IniWriteString(ProfileFileName, "WindowsLogin", "WorkDir", folder_.string());
    ui::Form* main = main_->Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main_->session().connected);
    auto cancel = [](ui::Form& form) { qt_backend->SendClick(form.Get("cmdCancel")); };
    const std::pair<const char*, const char*> items[] = {
        {"mnuToolsCustomize", "frmCustom"},           {"mnuToolsUserMenuDesign", "UserMenu"},
        {"mnuToolsUserToolDesign", "UserToolDesign"}, {"mnuOptionsStore", "Store"},
        {"mnuOptionsRestore", "frmRestore"},
    };
    int expected = 0;
    for (const auto& [menu, form] : items) {
        // The prefix goes into the file name only; the form is still looked up by its bare name.
        WhenShown(form, std::string("wquor32_") + form, cancel);
        main_->ChooseMenu(menu);
        ++expected;
        EXPECT_EQ(pictures_saved_, expected) << form;
    }
    // Starts at 0, so the check passes only if the read itself reports the key as missing.
    int not_found = 0;
    IniReadString(ProfileFileName, "WindowSet", "Toolbar", "", not_found);
    EXPECT_NE(not_found, 0) << "Cancel writes no toolbar";
}

// The index, search, export and import windows as the user opens them, each saved as a PNG;
// then xdotool types a keyword into Search, opened from the Data menu, and presses Enter: the
// result grid fills.
TEST_F(MainWindowQtTest, IndexSearchAndTransferWindowsAndASearchTypedByXdotool) {
    IniWriteString(ProfileFileName, "Login", "AutoStart", "-1");
    IniWriteString(ProfileFileName, "Login", "LocalServer", "-1");
    IniWriteString(ProfileFileName, "WindowsLogin", "ProgramName", fixture::Engine);
    IniWriteString(ProfileFileName, "WindowsLogin", "WorkDir", folder_.string());
    ui::Form* main = main_->Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main_->session().connected);
    bool failed = false;
    // Two of the three titles contain "Gross", those of GDP and GNP. The search for "gross"
    // further down therefore has to find 2 objects and leave CPI out.
    main_->Execute(
        "SERIES GDP 'Gross domestic product' = 1, 2, 3; SERIES GNP 'Gross national product' = 4; "
        "SERIES CPI 'Consumer prices' = 4, 5; OPEN MYBANK;",
        0, failed);
    ASSERT_FALSE(failed);
    const std::pair<const char*, const char*> windows[] = {
        {"mnuTransferExport", "Export"}, {"mnuTransferImport", "Import"},
        {"mnuReportTabulate", "Tabulate"}, {"mnuReportWrite", "frmWrite"},
        {"mnuReportTell", "Tell"}, {"mnuBankStructure", "frmStructure"},
        {"mnuBankDocument", "frmDocument"}, {"mnuToolsMetaShift", "frmMetaShift"},
    };
    for (const auto& [menu, name] : windows) {
        bool shown = false;
        WhenShown(name, name, [&shown](ui::Form& form) {
            shown = true;
            qt_backend->SendClick(form.Get("btnCancel"));
        });
        main_->ChooseMenu(menu);
        EXPECT_TRUE(shown) << name;
    }
    // Armed before the index window, whose List button opens it. Its handler has to be ready when
    // that click comes.
    WhenShown("frmIndexLists", "frmIndexLists",
              [](ui::Form& form) { qt_backend->SendClick(form.Get("btnCancel")); });
    WhenShown("frmIndex", "frmIndex", [](ui::Form& form) {
        qt_backend->SendClick(form.Get("btnListOpts"));
        qt_backend->SendClick(form.Get("btnCancel"));
    });
    main_->ChooseMenu("mnuBankIndex");

    // Search from the Data menu by its keys; it stays open beside the main window and Enter
    // presses Search.
    ASSERT_TRUE(ReapXdotool(StartXdotool({"windowfocus", "--sync",
                                          std::to_string(qt_backend->WindowId(*main)), "key",
                                          "--delay", "300", "alt+d", "b", "s"})))
        << "xdotool failed";
    ui::Form* search = nullptr;
    // The form is looked up anew on each round because it exists only after the menu keys have
    // been handled; the pointer found last is the one used below.
    ASSERT_TRUE(PumpUntil([&] {
        search = ui::App().FindForm("Search");
        return search != nullptr && qt_backend->WindowId(*search) != 0;
    })) << "the Data menu did not open Search";
    Snap(*search, "Search");
    int x = 0, y = 0;
    ASSERT_TRUE(qt_backend->ScreenPoint(search->Get("txtKey1"), x, y));
    const bool typed = ReapXdotool(StartXdotool(
                           {"windowfocus", "--sync", std::to_string(qt_backend->WindowId(*search)),
                            "mousemove", std::to_string(x), std::to_string(y), "click", "1", "type",
                            "--delay", "20", "--", "gross"})) &&
                       ReapXdotool(StartXdotool({"key", "Return"}));
    EXPECT_TRUE(typed) << "xdotool failed";
    EXPECT_TRUE(PumpUntil([&] {
        return qt_backend->WidgetText(search->Get("pnlStatus")) == "Search Results, 2 Objects";
    })) << qt_backend->WidgetText(search->Get("pnlStatus"));
    // The second result: GDP comes before GNP.
    EXPECT_EQ(search->Get<ui::Spread>("Spread").GetText(2, 2), "GNP");
    Snap(*search, "Search_result");
    qt_backend->SendClick(search->Get("btnClose"));
    // Search is not modal, so the click does not wait for the form to go.
    EXPECT_TRUE(PumpUntil([] { return ui::App().FindForm("Search") == nullptr; }));

    // The print window stays beside the main window too; its detail window opens over it.
    main_->ChooseMenu("mnuReportPrint");
    // ChooseMenu returns while this window is still open, so it can be looked up and worked on
    // directly.
    ui::Form* print = ui::App().FindForm("frmPrint");
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return qt_backend->WindowId(*print) != 0; }));
    print->Get<ui::TextBox>("txtExpression").SetText("gdp,cpi");
    Snap(*print, "frmPrint");
    WhenShown("PrintExpressions", "PrintExpressions",
              [](ui::Form& form) { qt_backend->SendClick(form.Get("btnClose")); });
    // Opens the detail window and returns once its watcher has closed it; only then is the print
    // window cancelled.
    qt_backend->SendClick(print->Get("btnDetail"));
    qt_backend->SendClick(print->Get("btnCancel"));
    // Eight from the table, the two index windows, two of Search and two of Print: 8 + 2 + 2 + 2 =
    // 14.
    EXPECT_EQ(pictures_saved_, 14);
}

}  // namespace
}  // namespace quorin::frontend

int main(int argc, char** argv) {
    // Hands over the still empty backend pointer for the runner to fill, since the fixture needs
    // it in every set-up. The runner's result becomes the exit code.
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_WQUOR_QT_OUTPUT,
                                                   quorin::frontend::qt_backend);
}
