// The session's forms in real windows: the Qt backend on an X server of the test's own
// (xvfb-run). Each form is shown as the session shows it and saved as a PNG; xdotool types a
// password into frmPassword as a user would, and the login to a listening engine succeeds.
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
#include <string>
#include <vector>

#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/session/client_requests.h"
#include "frontend/session/connect_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/prompt_form.h"
#include "frontend/session/session_test_util.h"
#include "frontend/session/text_routines.h"
#include "frontend/session/user_dialog.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// LeakSanitizer looks this function up by its plain C name, hence the extern "C"; a mangled name
// would leave the suppressions unused.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::frontend {
namespace {

// Shared by the fixtures and the free helpers below. main hands it to RunRealWindowTests, and the
// tests use it without a check, so it has to be set before the first of them starts.
ui::QtBackend* qt_backend = nullptr;

using ui::testing::StartXdotool;

bool ReapXdotool(pid_t pid) {
    return ui::testing::ReapXdotool(pid, *qt_backend);
}

std::string Picture(const std::string& name) {
    return std::string(QUORIN_FRONTEND_QT_OUTPUT) + "/" + name + ".png";
}

class SessionFormsQtTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        // A fatal assertion in the base class returns from that SetUp alone, so the failure has to
        // be asked for here before the folder is used.
        if (HasFatalFailure()) return;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        // The order matters: the application is reset first, then gets the Qt backend, and the
        // forms are registered last, on the state the test will run with.
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
        client::ResetBlockingState();
        session_.message_title = "QUORIN Windows";
        RegisterConnectForms(session_);
        RegisterPromptForm();
    }
    void TearDown() override {
        // Tests that only show forms have no handle and skip this part. With a handle, the engine
        // is told to stop before the connection is given up.
        if (session_.handle != nullptr) {
            std::int16_t mode = 0;
            SrvResultCode result = 0;
            ExecuteLoop(session_, "STOP;", mode, result);
            std::int16_t status = 0;
            WQDisconn(&session_.handle, &session_.block, &status);
        }
        client::ResetBlockingState();
        // The forms are unloaded while the Qt backend is still installed, since their windows
        // belong to it; only then is it detached.
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        fixture::SrvLinkTest::TearDown();
    }

    // Once the form shows with its control `ready`, saves its picture and runs `act`.
    void WhenShown(const std::string& form_name, const std::string& ready, const std::string& png,
                   std::function<void(ui::Form&)> act) {
        // Call this before the form is shown. A modal Show(true) does not return until the form
        // ends, so the action has to come from a timer that fires in the event loop running
        // meanwhile.
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        auto done = std::make_shared<bool>(false);
        // The 30 seconds run from this call, not from the moment the form appears.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The names and the action are captured by copy, because the callback runs after this
        // function has returned and its parameters are gone.
        QObject::connect(timer.get(), &QTimer::timeout, [=, this] {
            ui::Form* form = ui::App().FindForm(form_name);
            // A form that never shows its control, or never closes, fails the test instead of
            // holding it.
            if (std::chrono::steady_clock::now() > deadline && form != nullptr && form->visible()) {
                // This check stands before the one on `done`, so it also catches a form that stays
                // open after its action ran. Hiding the form lets the modal call return, and the
                // emptied tag keeps the form from passing as answered.
                ADD_FAILURE() << form_name << " did not finish in time";
                form->tag = "";
                form->Hide();
                return;
            }
            if (*done) return;
            // Early ticks are normal: the form may not be loaded yet, or have no native window.
            // Each of these returns just waits for the next tick, 20 ms later.
            if (form == nullptr || !form->visible() || qt_backend->WindowId(*form) == 0) return;
            if (!qt_backend->WidgetShown(form->Get(ready))) return;
            *done = true;
            // `done` is already set here, since the timer can fire again while events are handled
            // below; a second entry would save the picture and run the action twice.
            qt_backend->Settle();
            // Counting saved pictures lets a test notice at its end both a failed screenshot and a
            // form whose action never ran.
            pictures_saved_ += qt_backend->Screenshot(*form, Picture(png)) ? 1 : 0;
            act(*form);
        });
        timer->start();
        // The local pointer ends with this function; without this second owner the timer would be
        // destroyed before its first tick.
        timers_.push_back(timer);
    }

    ServerSession session_;
    // The callbacks hold `this`, so the timers live and die with the fixture.
    std::vector<std::shared_ptr<QTimer>> timers_;
    int pictures_saved_ = 0;
};

TEST_F(SessionFormsQtTest, ConnectFormInBothLayouts) {
    WhenShown(ConnectFormName, "txtHost", "frmConnect_full", [](ui::Form& form) {
        // The ampersand marks the access key and is part of the caption, so it is expected back
        // unchanged.
        EXPECT_EQ(qt_backend->WidgetText(form.Get("chkWindowsOnly")), "Windows &Only");
        qt_backend->SendClick(form.Get("cmdCancel"));
    });
    EXPECT_FALSE(ShowConnectForms(session_));

    // This profile entry switches the form to its local layout. The second run therefore waits for
    // txtProgram instead of txtHost and expects the fraUnix frame to be hidden.
    IniWriteString(ProfileFileName, "Login", "LocalDaemon", "1");
    WhenShown(ConnectFormName, "txtProgram", "frmConnect_local", [](ui::Form& form) {
        EXPECT_FALSE(qt_backend->WidgetShown(form.Get("fraUnix")));
        qt_backend->SendClick(form.Get("cmdCancel"));
    });
    EXPECT_FALSE(ShowConnectForms(session_));
    EXPECT_EQ(pictures_saved_, 2);
}

TEST_F(SessionFormsQtTest, WorkDirAndServerInfoForms) {
    session_.folder = folder_.string();
    WhenShown(WorkDirFormName, "dirFolders", "frmWorkDir",
              [](ui::Form& form) { qt_backend->SendClick(form.Get("cmdCancel")); });
    ui::App().LoadForm(WorkDirFormName).Show(true);

    // No engine runs in this test: the fields the form displays are filled by hand, and TearDown
    // finds no handle to stop.
    session_.connected = true;
    session_.windows_login = true;
    session_.server_type = 8;
    session_.wide_real = true;
    session_.user = "dos";
    session_.program = "squor32";
    session_.timeout = 60;
    WhenShown(ServerInfoFormName, "txtTimeOut", "frmServerInfo", [](ui::Form& form) {
        // No host was set above, so the expected label is just a blank and the system name that
        // goes with server type 8.
        EXPECT_EQ(qt_backend->WidgetText(form.Get("lblHost")), " [WIN NT]");
        qt_backend->SendClick(form.Get("cmdCancel"));
    });
    ui::App().LoadForm(ServerInfoFormName).Show(true);
    EXPECT_EQ(pictures_saved_, 2);
}

TEST_F(SessionFormsQtTest, PromptFormAsValueAndAsErrorQuestion) {
    WhenShown(PromptFormName, "txtAnswer", "frmPrompt_value", [](ui::Form& form) {
        qt_backend->SendText(form, "42");
        qt_backend->SendClick(form.Get("cmdOK"));
    });
    EXPECT_EQ(ShowPromptForm("How many periods ahead?"), "42");
    // The same form asks a different question here: it waits for the fraAction choices instead of
    // the text field, and OK without picking one has to give ABORT.
    WhenShown(PromptFormName, "fraAction", "frmPrompt_error",
              [](ui::Form& form) { qt_backend->SendClick(form.Get("cmdOK")); });
    EXPECT_EQ(ShowPromptForm(ErrorActionPrompt), "ABORT");
    EXPECT_EQ(pictures_saved_, 2);
}

TEST_F(SessionFormsQtTest, PasswordTypedWithXdotoolLogsIn) {
    WriteSecret(fixture::Secret);
    const std::string port = fixture::FreePort();
    StartListeningEngine(port);
    session_.windows_login = false;
    session_.password_prompt = true;
    session_.host = "127.0.0.1";
    session_.user = "someone";
    // Declared outside the action because the second xdotool process, started there, is reaped
    // after the form has closed.
    pid_t typist = 0;
    WhenShown(PasswordFormName, "txtPassword", "frmPassword", [&](ui::Form& form) {
        int x = 0, y = 0;
        // xdotool moves the pointer in screen coordinates, so the control's place is translated
        // first. A failed ASSERT leaves just this lambda; the form then stays open until the
        // deadline in WhenShown hides it.
        ASSERT_TRUE(qt_backend->ScreenPoint(form.Get("txtPassword"), x, y));
        // The click gives the field the focus before typing starts. The "--" ends the options, so
        // a secret that begins with a dash would still be typed as text.
        typist = StartXdotool({"windowfocus", "--sync", std::to_string(qt_backend->WindowId(form)),
                               "mousemove", std::to_string(x), std::to_string(y), "click", "1",
                               "type", "--delay", "20", "--", fixture::Secret});
        // The typing has to be finished before Return is sent, or the form could close on half a
        // password.
        ASSERT_TRUE(ReapXdotool(typist)) << "xdotool failed";
        // Enter presses the default button, as the user would end the form.
        typist = StartXdotool({"key", "Return"});
    });
    ui::Form& password = ui::App().LoadForm(PasswordFormName);
    password.Show(true);
    EXPECT_TRUE(ReapXdotool(typist)) << "xdotool failed";
    // The tag is read before Unload, after which the reference must not be used.
    EXPECT_EQ(password.tag, "OK");
    ui::App().Unload(password);
    EXPECT_EQ(session_.password, fixture::Secret);

    // The login goes the session's own way, with the typed password.
    session_.service = port;
    session_.folder = folder_.string();
    session_.program = "squor32";
    // Waits up to 400 times 25 ms, ten seconds, for the engine to listen, since connecting earlier
    // would be refused. If it never listens, the login below fails the test.
    for (int i = 0; i < 400 && !testing::PortListening(port); ++i)
        usleep(25000);
    ASSERT_TRUE(ConnectToServer(session_)) << "the typed password logs in";
    EXPECT_TRUE(session_.connected);
    EXPECT_EQ(pictures_saved_, 1);
}

// The engine's requests shown in real windows: frmListSelect in its three modes, with xdotool
// picking two entries of the multiple list, and the sample user dialog.
class RequestFormsQtTest : public SessionFormsQtTest {
  protected:
    // Unlike the base fixture this one needs a running engine, because the forms are opened by the
    // engine's own requests. ITEMS supplies the list entries, and IX starts as none so that a test
    // can see whether a list assigned positions.
    void SetUp() override {
        SessionFormsQtTest::SetUp();
        if (HasFatalFailure()) return;
        session_.windows_login = true;
        session_.program = fixture::Engine;
        session_.folder = folder_.string();
        ASSERT_TRUE(ConnectToServer(session_));
        Run("ASSIGN <GLOBAL> ITEMS LITERAL 'Alpha,Beta,Gamma,A much longer entry of the list';");
        Run("ASSIGN <GLOBAL> IX none;");
    }
    std::string Run(const std::string& text) {
        std::string command = text;
        std::int16_t mode = 0;
        return ExecuteCommand(session_, command, ExecuteNoEcho | ExecuteNoHistory, mode);
    }
    // Defines REQ anew with this prompt and runs it. The two TELL lines come back as "A=Beta", CR
    // LF, "IX=none", CR LF and are joined to "A=Beta IX=none ", hence the blank at the end of each
    // expected text. The prompt stands in single quotes, so it must not contain one.
    std::string Ask(const std::string& prompt) {
        Run("PROCEDURE REQ; ACCEPT TYPE ANY A PROMPT '" + prompt +
            "' DEFAULT 'EMPTY'; TELL 'A=#A'; TELL 'IX=#IX'; END;");
        return ReplaceAll(Run("REQ;"), "\r\n", " ");
    }
};

TEST_F(RequestFormsQtTest, ListSelectInThreeModesWithTwoEntriesPickedByXdotool) {
    WhenShown(ListSelectFormName, "cmdOK", "frmListSelect_single", [](ui::Form& form) {
        // Items count from 0 here, so 1 is Beta. The single list leaves IX at none although the
        // prompt names it.
        qt_backend->SendItemClick(form.Get("lstSelect", 0), 1);
        qt_backend->SendClick(form.Get("cmdOK"));
    });
    EXPECT_EQ(Ask("$$LIST$$ITEMS$Choose one$IX"), "A=Beta IX=none ");

    pid_t typist = 0;
    WhenShown(ListSelectFormName, "cmdOK", "frmListSelect_simple", [&](ui::Form& form) {
        int x0 = 0, y0 = 0, x2 = 0, y2 = 0, xo = 0, yo = 0;
        // The multiple list is element 1 of the lstSelect control array; the single mode used
        // element 0.
        ui::Control& list = form.Get("lstSelect", 1);
        ASSERT_TRUE(qt_backend->ScreenPoint(list, x0, y0, 0));
        ASSERT_TRUE(qt_backend->ScreenPoint(list, x2, y2, 2));
        ASSERT_TRUE(qt_backend->ScreenPoint(form.Get("cmdOK"), xo, yo));
        // All three clicks go into one xdotool run, which keeps their order. Each --sync waits for
        // the pointer to arrive, so a click cannot land on the place before. The last click
        // presses OK.
        typist =
            StartXdotool({"windowfocus",      "--sync", std::to_string(qt_backend->WindowId(form)),
                          "mousemove",        "--sync", std::to_string(x0),
                          std::to_string(y0), "click",  "1",
                          "mousemove",        "--sync", std::to_string(x2),
                          std::to_string(y2), "click",  "1",
                          "mousemove",        "--sync", std::to_string(xo),
                          std::to_string(yo), "click",  "1"});
    });
    // Items 0 and 2 were clicked; IX counts from 1 and so reads 1,3. The process is reaped after
    // the answer because its last click is what ends the form.
    EXPECT_EQ(Ask("$$LIST$SIMPLE$ITEMS$Choose some$IX"), "A=Alpha,Gamma IX=1,3 ");
    EXPECT_TRUE(ReapXdotool(typist)) << "xdotool failed";

    WhenShown(ListSelectFormName, "cmdOK", "frmListSelect_extended",
              [](ui::Form& form) { qt_backend->SendClick(form.Get("cmdCancel")); });
    // Cancel assigns no positions: IX keeps the picks of the list before.
    EXPECT_EQ(Ask("$$LIST$2$ITEMS$Choose a run$IX"), "A= IX=1,3 ");
    EXPECT_EQ(pictures_saved_, 3);
}

TEST_F(RequestFormsQtTest, SampleUserDialog) {
    std::filesystem::copy_file(std::string(QUORIN_DIALOG_SAMPLES) + "/sample.dlg",
                               folder_ / "sample.dlg");
    // The variables exist before the dialog opens. DFREQ starts as none, so a later value can come
    // only from the dialog run.
    for (const char* assign : {"DNAME LITERAL 'Alpha'", "DRATE 2.5", "DCOUNT 7",
                               "DFREQS LITERAL 'A,Q,M'", "DFIDX 1", "DFREQ none", "DOPTB 1"})
        Run(std::string("ASSIGN <GLOBAL> ") + assign + ";");
    WhenShown(UserDialogFormName, "sprdDesign", "frmDialog_sample", [](ui::Form& form) {
        EXPECT_EQ(qt_backend->WidgetCell(form.Get("sprdDesign"), 1, 2), "Alpha");
        qt_backend->SendKey(form, ui::KeyReturn);
    });
    EXPECT_EQ(Ask("$sample.dlg"), "A=DONE IX=none ");
    // Q is entry 1 of "A,Q,M" counted from 0, the number given to DFIDX above.
    EXPECT_EQ(Run("TELL '#DFREQ';"), "Q\r\n");
    EXPECT_EQ(pictures_saved_, 1);
}

}  // namespace
}  // namespace quorin::frontend

// The runner gets the backend variable itself, so the tests and the runner work with the same
// backend.
int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_FRONTEND_QT_OUTPUT,
                                                   quorin::frontend::qt_backend);
}
