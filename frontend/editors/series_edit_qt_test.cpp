// The series editor in real windows: the Qt backend on an X server of the test's own
// (xvfb-run), against the real engine. The names dialog, the editor with four marked series in
// each chart type and the detail dialog are saved as PNGs; a cell is typed into the real grid
// and Update writes it to the bank, which the engine then reads back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "client/srvlink_test_util.h"
#include "client/wait_box.h"
#include "frontend/editors/function_edit.h"
#include "frontend/editors/go_to.h"
#include "frontend/editors/list_edit.h"
#include "frontend/editors/matrix_edit.h"
#include "frontend/editors/proc_edit.h"
#include "frontend/editors/series_edit.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "gfx_lsan_suppressions.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// The process-wide caches of Qt and of the fonts the chart draws with.
extern "C" const char* __lsan_default_suppressions() {
    // The caller gets a bare pointer, so the joined text has to outlive the call; the static
    // string keeps it for the whole process.
    static const std::string both = std::string(kUiQtLsanSuppressions) + kGfxLsanSuppressions;
    return both.c_str();
}

namespace quorin::frontend::editors {
namespace {

// Starts null and is passed to RunRealWindowTests in main. The fixture and the tests dereference
// it without a check, so it must be set before the first test runs.
ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_EDITORS_QT_OUTPUT) + "/" + name + ".png";
}

// Connects a session, registers the series editor and scripts forms from timers. Show(true) holds
// the test body until the form closes, so what happens inside a form is queued with WhenShown
// beforehand and its results are checked after Show returns.
class SeriesEditQtTest : public fixture::SrvLinkTest {
  protected:
    void SetUp() override {
        fixture::SrvLinkTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be tested here before its folder and engine are used.
        if (HasFatalFailure()) return;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
        client::ResetBlockingState();
        session_.message_title = "QUORIN Windows";
        session_.windows_login = true;
        session_.program = fixture::Engine;
        session_.folder = folder_.string();
        ASSERT_TRUE(ConnectToServer(session_));
        env_ = std::make_unique<dialogs::DialogEnvironment>(session_);
        // Commands issued by the dialogs take this path: the dialog words are applied first, then
        // the session executes the text. Any mode other than 0 afterwards is reported as failed,
        // with the output still returned.
        env_->ports.run = [this](const std::string& command, int flags, bool& failed) {
            std::string text = client::ApplyDialogWords(command);
            std::int16_t mode = 0;
            std::string out = ExecuteCommand(session_, text, flags, mode);
            failed = mode != 0;
            return out;
        };
        // All ports are left empty, so the editor runs here without a main window or a graph
        // profile.
        editor_ = RegisterSeriesEditor(*env_, SeriesEditorPorts{});
        // Boxes are answered by their default button and remembered.
        platform::SetMessageBoxPresenter(
            [this](const std::string& text, const std::string&, std::uint32_t style) {
                // The text is kept so that a test can check which boxes appeared; answering at
                // once means that no box waits for a user.
                boxes_.push_back(text);
                return platform::DefaultAnswer(style);
            });
    }
    void TearDown() override {
        // The presenter captures this fixture, so it is removed before the members it writes to go
        // away.
        platform::SetMessageBoxPresenter({});
        // The handle is still null when SetUp ended before a connection was made; there is then
        // nothing to stop or disconnect.
        if (session_.handle != nullptr) {
            std::int16_t mode = 0;
            SrvResultCode result = 0;
            ExecuteLoop(session_, "STOP;", mode, result);
            std::int16_t status = 0;
            WQDisconn(&session_.handle, &session_.block, &status);
        }
        client::ResetBlockingState();
        // Forms are unloaded while the editor and the environment behind them still exist, and the
        // backend is detached only after that.
        ui::App().UnloadAll();
        editor_.reset();
        env_.reset();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        fixture::SrvLinkTest::TearDown();
    }
    // Runs one setup command and fails with the engine's output when mode is not 0. ASSERT_EQ
    // leaves only this helper, so the calling test carries on after a failed command.
    void Engine(const std::string& command) {
        std::string text = command;
        std::int16_t mode = 0;
        const std::string out = ExecuteCommand(session_, text, ExecuteNoEcho, mode);
        ASSERT_EQ(mode, 0) << command << ": " << out;
    }

    // Once the form shows with its control `ready`, saves its picture (when named) and acts.
    void WhenShown(const std::string& form_name, const std::string& ready, const std::string& png,
                   std::function<void(ui::Form&)> act, std::function<bool()> ready_when = {}) {
        // Polls every 20 ms, because the form is opened later, from inside Show(true) or a click,
        // when the test body can't wait for it.
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        // Shared through a pointer because the lambda holds const copies of its captures and still
        // has to set the flag.
        auto done = std::make_shared<bool>(false);
        // The 60 seconds count from this call, not from the moment the form appears, so time spent
        // in earlier dialogs is included.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        QObject::connect(timer.get(), &QTimer::timeout, [=, this] {
            ui::Form* form = ui::App().FindForm(form_name);
            // Tested before the done flag, so a form that stays open after its action ran is
            // hidden too; otherwise Show(true) would keep the test waiting.
            if (std::chrono::steady_clock::now() > deadline && form != nullptr && form->visible()) {
                ADD_FAILURE() << form_name << " did not finish in time";
                form->Hide();
                return;
            }
            // The timer isn't stopped after its action, so later ticks end here and act runs only
            // once. The flag is set before act, which may itself process events.
            if (*done) return;
            // The form may not exist yet, may be loaded but hidden, or may have no native window;
            // each case just waits for the next tick.
            if (form == nullptr || !form->visible() || qt_backend->WindowId(*form) == 0) return;
            if (!qt_backend->WidgetShown(form->Get(ready))) return;
            // An empty ready_when adds no condition; the editor test uses one to wait for its data
            // as well as its window.
            if (ready_when && !ready_when()) return;
            *done = true;
            qt_backend->Settle();
            if (!png.empty())
                pictures_saved_ += qt_backend->Screenshot(*form, Picture(png)) ? 1 : 0;
            act(*form);
        });
        timer->start();
        // Without this reference the timer would be destroyed when the function returns and would
        // not fire.
        timers_.push_back(timer);
    }
    // Only a screenshot that was really saved is counted, so the totals at the end of the tests
    // also reveal failed saves.
    void Shoot(ui::Form& form, const std::string& png) {
        qt_backend->Settle();
        pictures_saved_ += qt_backend->Screenshot(form, Picture(png)) ? 1 : 0;
    }

    ServerSession session_;
    std::unique_ptr<dialogs::DialogEnvironment> env_;
    std::shared_ptr<SeriesEditor> editor_;
    std::vector<std::shared_ptr<QTimer>> timers_;
    std::vector<std::string> boxes_;
    int pictures_saved_ = 0;
};

TEST_F(SeriesEditQtTest, EditorChartsDialogsAndAnUpdateInRealWindows) {
    Engine("SET FREQUENCY QUARTERLY;");
    // Five years of four quarters give 20 periods, matching the 20 values in each series below.
    Engine("SET PERIOD 1995Q1 1999Q4;");
    Engine(
        "SERIES GDP = 100, 102, 104, 107, 109, 111, 114, 116, 118, 121, 123, 126, 128, 130, "
        "133, 135, 138, 140, 142, 145;");
    Engine(
        "SERIES CPI = 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, "
        "68, 69;");
    Engine(
        "SERIES IMPORTS = 20, 22, 25, 21, 24, 27, 29, 26, 30, 33, 31, 35, 36, 34, 38, 40, 39, "
        "42, 45, 44;");
    Engine(
        "SERIES EXPORTS = 30, 28, 27, 31, 33, 30, 29, 34, 36, 35, 37, 33, 38, 41, 40, 43, 42, "
        "46, 44, 48;");

    // Queued before the editor is loaded, so the polling is already running when the names dialog
    // opens.
    WhenShown(SeriesNamesFormName, "txtNames", "SeriesNames", [](ui::Form& form) {
        form.Get<ui::TextBox>("txtNames").SetText("GDP,CPI,IMPORTS,EXPORTS");
        qt_backend->Settle();
        qt_backend->SendClick(form.Get("btnOK"));
    });
    bool updated = false;
    WhenShown(
        SeriesEditFormName, "MyGrid", "",
        [this, &updated](ui::Form& form) {
            // A failure here leaves only this lambda; the editor then stays open until the
            // deadline hides it.
            ASSERT_EQ(editor_->series_count(), 4);
            qt_backend->SendClick(form.Get("btnSwitchAll"));
            EXPECT_EQ(editor_->marked_count(), 4);
            const char* types[] = {"Line", "Bar", "Area", "Symbol"};
            for (int i = 0; i < 4; ++i) {
                // The index picks the chart type by its place in the list, so the names in types
                // must keep the list's order; they only name the pictures.
                form.Get<ui::ListBox>("lstGraphType").SetListIndex(i);
                qt_backend->SendClick(form.Get("btnGraph"));
                Shoot(form, std::string("SeriesEdit_") + types[i]);
            }
            // The detail dialog of the active column.
            WhenShown(SeriesDetailFormName, "txtName", "SeriesDetail", [](ui::Form& detail) {
                EXPECT_EQ(qt_backend->WidgetText(detail.Get("txtName")), "CPI");
                qt_backend->SendClick(detail.Get("btnClose"));
            });
            // Grid column k + 1 holds record k, so column 3 is record 2, CPI, the second name
            // entered. Row 3 is the first period, below the marks and the names.
            qt_backend->SendCellClick(form.Get("MyGrid"), 3, 3);
            qt_backend->SendClick(form.Get("btnDetail"));
            // Typed into the real grid: the first CPI value.
            qt_backend->SendCellClick(form.Get("MyGrid"), 3, 3);
            qt_backend->SendText(form, "77.25");
            qt_backend->SendKey(form, ui::KeyReturn);
            qt_backend->Settle();
            // The vector counts from 0, so index 1 is CPI. The flag is read before Update is
            // clicked, so the check doesn't depend on what Update does to it.
            updated = editor_->columns()[1].changed;
            qt_backend->SendClick(form.Get("btnUpdate"));
            Shoot(form, "SeriesEdit_updated");
            qt_backend->SendClick(form.Get("btnClose"));
        },
        [this] {
            // The names dialog is unloaded once the series are loaded (the load pumps the windows).
            ui::Form* names = ui::App().FindForm(SeriesNamesFormName);
            // A new editor reports a series count of 1, so 4 is not reached before the entered
            // names are taken over.
            return (names == nullptr || !names->loaded()) && editor_->series_count() == 4;
        });
    ui::Form& editor = ui::App().LoadForm(SeriesEditFormName);
    editor.Show(true);
    EXPECT_TRUE(updated) << "the typed cell marked its column";
    EXPECT_NE(std::find(boxes_.begin(), boxes_.end(), "Marked Series were Updated."), boxes_.end());
    std::vector<double> values(20);
    std::int32_t f = 0, a = 0, b = 0;
    std::int16_t sets = 0, periods = 0, status = 0;
    // Reads the values through the client link instead of the editor, so a change that stayed in
    // the grid would fail the checks. The second value, 51, shows that the neighbouring period was
    // left alone.
    SrvExport(&session_.handle, "CPI", 1, 0, 0, 1, 20, values.data(), 0, 0, 0, &f, &a, &b, &sets,
              &periods, &status);
    EXPECT_EQ(values[0], 77.25);
    EXPECT_EQ(values[1], 51);
    // One picture of the names dialog, four chart types, the detail dialog and the editor after
    // Update make 7.
    EXPECT_EQ(pictures_saved_, 7);
}

TEST_F(SeriesEditQtTest, ProcedureEditorAndGoToInRealWindows) {
    Engine("PROCEDURE GREET 'Say hello'; ASSIGN N LITERAL 'world'; TELL 'hello #N'; END;");
    auto procedures = RegisterProcedureEditor(*env_);
    WhenShown(ProcEditFormName, "txtProcedure", "ProcEdit", [this](ui::Form& form) {
        form.Get<ui::TextBox>("txtProcedureName").SetText("greet");
        qt_backend->SendClick(form.Get("btnRetrieve"));
        qt_backend->Settle();
        EXPECT_NE(qt_backend->WidgetText(form.Get("txtProcedure")).find("hello"),
                  std::string::npos);
        Shoot(form, "ProcEdit_retrieved");
        // Queued before the click on btnGoto, so that the dialog is answered as soon as it opens.
        WhenShown(GoToFormName, "txtCriteria", "frmGoTo", [](ui::Form& go_to) {
            qt_backend->SendClick(go_to.Get("optText"));
            go_to.Get<ui::TextBox>("txtCriteria").SetText("hello");
            qt_backend->Settle();
            qt_backend->SendClick(go_to.Get("btnOK"));
        });
        qt_backend->SendClick(form.Get("btnGoto"));
        qt_backend->Settle();
        // The selection shows that the search reached the text box: the match itself is selected.
        EXPECT_EQ(form.Get<ui::TextBox>("txtProcedure").sel_text(), "hello");
        Shoot(form, "ProcEdit_found");
        qt_backend->SendClick(form.Get("btnClose"));
    });
    ui::App().LoadForm(ProcEditFormName).Show(true);
    EXPECT_EQ(pictures_saved_, 4);
}

TEST_F(SeriesEditQtTest, MatrixEditorCellEditAndUpdateInRealWindows) {
    Engine("MATRIX RATES 'Rates' = [1.5,2,3]||[4,M,6]||[7,8,9];");
    auto matrices = RegisterMatrixEditor(*env_);
    bool updated = false;
    WhenShown(MatrixEditFormName, "MyGrid", "MatrixEdit_empty", [&](ui::Form& form) {
        ASSERT_TRUE(matrices->Fetch("RATES"));
        Shoot(form, "MatrixEdit");
        WhenShown(MatrixDetailFormName, "txtName", "MatrixDetail", [](ui::Form& detail) {
            EXPECT_EQ(qt_backend->WidgetText(detail.Get("txtName")), "RATES");
            qt_backend->SendClick(detail.Get("btnCancel"));
        });
        qt_backend->SendClick(form.Get("btnDetail"));
        // Typed into the real grid: the missing cell of the second row.
        qt_backend->SendCellClick(form.Get("MyGrid"), 2, 2);
        qt_backend->SendText(form, "5.25");
        qt_backend->SendKey(form, ui::KeyReturn);
        qt_backend->Settle();
        Shoot(form, "MatrixEdit_typed");
        // Read before the click, while the typed cell is still waiting to be written.
        updated = form.Get("btnUpdate").enabled();
        qt_backend->SendClick(form.Get("btnUpdate"));
        qt_backend->SendClick(form.Get("btnClose"));
    });
    ui::App().LoadForm(MatrixEditFormName).Show(true);
    EXPECT_TRUE(updated) << "the typed cell enabled Update";
    EXPECT_NE(std::find(boxes_.begin(), boxes_.end(), "Matrix RATES has been updated"),
              boxes_.end());
    std::vector<double> values(9);
    std::int16_t r = 0, c = 0, status = 0;
    SrvMatrix(&session_.handle, "RATES", 9, values.data(), &r, &c, &status);
    // The nine values come back row by row: row 2, column 2 is index (2 - 1) * 3 + (2 - 1) = 4.
    EXPECT_EQ(values[4], 5.25);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(pictures_saved_, 4);
}

TEST_F(SeriesEditQtTest, FunctionEditorInARealWindow) {
    Engine("FUNCTION GROWTH (X,N) 'Growth rate' = 100*(X/X[-1]-N);");
    auto functions = RegisterFunctionEditor(*env_);
    WhenShown(FunctionEditFormName, "txtName", "", [this](ui::Form& form) {
        form.Get<ui::TextBox>("txtName").SetText("GROWTH");
        qt_backend->SendClick(form.Get("btnRetrieve"));
        qt_backend->Settle();
        // The label was not typed here, so finding it in the real widget shows that Retrieve
        // filled the form from the engine.
        EXPECT_EQ(qt_backend->WidgetText(form.Get("txtLabel")), "Growth rate");
        Shoot(form, "FunctionEdit");
        qt_backend->SendClick(form.Get("btnCancel"));
    });
    ui::App().LoadForm(FunctionEditFormName).Show(true);
    EXPECT_EQ(pictures_saved_, 1);
}

// The list editor and its expression dialog: a list retrieved, an expression that builds the
// items through the scratch list, and the stored list read back by the engine.
TEST_F(SeriesEditQtTest, ListEditorAndExpressionInRealWindows) {
    Engine("LIST CODES 'Country codes' = AT, BE, DE, FR;");
    auto lists = RegisterListEditor(*env_);
    WhenShown(ListEditFormName, "txtName", "", [this](ui::Form& form) {
        form.Get<ui::TextBox>("txtName").SetText("CODES");
        qt_backend->SendClick(form.Get("btnRetrieve"));
        qt_backend->Settle();
        EXPECT_EQ(qt_backend->WidgetText(form.Get("txtLabel")), "Country codes");
        EXPECT_EQ(form.Get("lblItemCount").caption, "4");
        Shoot(form, "ListEdit");
        WhenShown(ListExpressionFormName, "txtExpression", "", [this](ui::Form& dialog) {
            // The expression names the stored list, and the suffix is added to each of its items:
            // AT becomes AT_GDP, and the count stays 4.
            dialog.Get<ui::TextBox>("txtExpression").SetText("#codes");
            dialog.Get<ui::TextBox>("txtSuffix").SetText("_GDP");
            Shoot(dialog, "ListExpression");
            qt_backend->SendClick(dialog.Get("btnOK"));
        });
        qt_backend->SendClick(form.Get("btnExpression"));
        qt_backend->Settle();
        EXPECT_EQ(form.Get("lblItemCount").caption, "4");
        // With the name changed before OK, the built items are stored as GDPS, the list read back
        // at the end.
        form.Get<ui::TextBox>("txtName").SetText("GDPS");
        Shoot(form, "ListEditExpression");
        qt_backend->SendClick(form.Get("btnOK"));
    });
    ui::App().LoadForm(ListEditFormName).Show(true);
    EXPECT_EQ(pictures_saved_, 3);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    std::int16_t count = 0, status = 0;
    EXPECT_EQ(ServerEnumList(session_, "GDPS", count, status), "AT_GDP,BE_GDP,DE_GDP,FR_GDP");
}

}  // namespace
}  // namespace quorin::frontend::editors

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_EDITORS_QT_OUTPUT,
                                                   quorin::frontend::editors::qt_backend);
}
