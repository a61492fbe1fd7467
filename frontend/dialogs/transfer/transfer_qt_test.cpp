// The transfer windows in real windows: the Qt backend on an X server of the test's own
// (xvfb-run), each window pictured as PNG.
#define QT_NO_KEYWORDS
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/dialogs/transfer/series_selector.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_session.h"
#include "platform/db/db.h"
#include "platform/dde/dde.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// LeakSanitizer looks this hook up by its exact C name, hence extern "C".
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::frontend::dialogs {
namespace {

namespace fs = std::filesystem;
// The fixture's SetUp installs this backend, so it must be set before the first test runs. main
// can name it although it stands in an unnamed namespace, because such members are visible through
// the enclosing one.
ui::QtBackend* qt_backend = nullptr;

// Gives each test an empty configuration folder and an application whose forms are shown by the Qt
// backend. The backend is shared by the tests and only attached and detached here, so it outlives
// each of them.
class SeriesSelectorQtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / "series_selector_qt_test";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
        RegisterSeriesSelector({});
    }
    void TearDown() override {
        // The windows must go while the Qt backend that shows them is still attached.
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        fs::remove_all(dir_);
    }
    // Pumps events until the window has a native id, since 0 means it is not there yet, then lets
    // it settle before the picture is taken. After 30 seconds the wait ends regardless, and the
    // screenshot's result decides. The steady clock keeps the limit right when the system time
    // changes. A failed picture is only an EXPECT, so the caller still unloads the form.
    void Snap(ui::Form& form, const std::string& png) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (qt_backend->WindowId(form) == 0 && std::chrono::steady_clock::now() < deadline)
            qt_backend->Pump();
        ui::testing::PumpAndSettle(*qt_backend);
        EXPECT_TRUE(qt_backend->Screenshot(
            form, std::string(QUORIN_TRANSFER_QT_OUTPUT) + "/" + png + ".png"));
    }
    fs::path dir_;
};

TEST_F(SeriesSelectorQtTest, Pages) {
    // The block below ends the life of the connection `c` before the selector opens the same file.
    const std::string path = (dir_ / "CAT.MDB").string();
    {
        db::Login login;
        login.database = path;
        auto c =
            db::Open(login, {},
                     "CREATE TABLE SeriesComponents (Name TEXT, SourceBank TEXT, Frequency "
                     "TEXT, Label TEXT, Source TEXT, ObjectType TEXT, UniqueIdentifier TEXT);");
        ASSERT_TRUE(c);
        for (const char* name : {"GDP", "GDPN", "GDPR"}) {
            db::Result out;
            ASSERT_TRUE(c->Execute(
                "INSERT INTO SeriesComponents VALUES (?,'US','Q',?,' ','SERIES',?)",
                {std::string("US:") + name + ".Q", std::string("GROSS DOMESTIC PRODUCT ") + name,
                 std::string("US:") + name + ".Q.SERIES"},
                out));
        }
    }
    {
        // No catalogue is remembered yet, so the window starts on the open page. Setting the text
        // fills the box for the picture without opening the file.
        ui::Form& form = ui::App().LoadForm(SeriesSelectorFormName);
        form.Show();
        form.Get<ui::TextBox>("txtSQLDatabase").SetText(path);
        Snap(form, "SQLSelect_open");
        ui::App().Unload(form);
    }
    // Saving the path makes the second load start on the query page. This must come before
    // LoadForm.
    SaveCatalogueSetting(path);
    ui::Form& form = ui::App().LoadForm(SeriesSelectorFormName);
    form.Show();
    form.Get<ui::TextBox>("txtDescription").SetText("gdp");
    Snap(form, "SQLSelect_query");
    // The form is shown without a modal loop, so the click handler is called directly. "gdp"
    // occurs in GDP, GDPN and GDPR alike, hence 3 objects.
    form.Get("btnQuery").events.Click();
    EXPECT_EQ(form.Get("pnlStatus").caption, "3 objects found.");
    Snap(form, "SQLSelect_results");
    ui::App().Unload(form);
}

// The send series data window with a laid-out table, its mail chooser and the link editor. No
// engine is reached: the table is put into the grid as a retrieval lays it out.
TEST_F(SeriesSelectorQtTest, SendDataMailAndMakeLink) {
    // No engine answers here: a box of a failed request is recorded, not shown.
    std::vector<std::string> boxes;
    // A real box would wait for a user and stall the test. The presenter holds a reference to
    // `boxes`, so it has to be taken off before this function returns.
    platform::SetMessageBoxPresenter(
        [&boxes](const std::string& text, const std::string&, std::uint32_t style) {
            boxes.push_back(text);
            return platform::DefaultAnswer(style);
        });
    ServerSession session;
    // The windows use `env`, which dies with this function and so before TearDown unloads what is
    // left. That is why each block below unloads its own form.
    DialogEnvironment env(session);
    RegisterTransferDialogs(env, {});
    // Makes the mail entry appear whether or not the machine has a mail program, so the count of 6
    // destinations below is fixed.
    ProfileWriteString("Mail", "MAPI", "1", WindowsProfileName);
    {
        ui::Form& form = ui::App().LoadForm(SendDataFormName);
        form.Show();
        form.Get<ui::TextBox>("txtNames").SetText("gdp,cpi");
        auto& grid = form.Get<ui::Grid>("grdData");
        const char* cells[4][3] = {{"DATE", "GDP", "CPI"},
                                   {"200101", "1.50", "2.00"},
                                   {"200201", "NA", "3.00"},
                                   {"200301", "3.46", "4.00"}};
        grid.SetRows(4);
        grid.SetCols(3);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                grid.SetTextMatrix(r, c, cells[r][c]);
        // These are enabled by hand because no retrieval has run here.
        for (const char* name : {"grdData", "lstDestination", "btnSend", "lblDestination"})
            form.Get(name).SetEnabled(true);
        // Row and column set one corner of the selection, RowSel and ColSel the opposite one. Rows
        // 1 to 3 and columns 1 to 2 leave out the headings and the dates.
        grid.SetRow(1);
        grid.SetCol(1);
        grid.SetRowSel(3);
        grid.SetColSel(2);
        EXPECT_EQ(form.Get<ui::ListBox>("lstDestination").list_count(), 6);
        Snap(form, "SendData");
        ui::App().Unload(form);
    }
    {
        ui::Form& form = ui::App().LoadForm(MailMethodFormName);
        form.Show();
        form.Get<ui::OptionButton>("optGridFile").SetValue(true);
        Snap(form, "frmMSMail");
        ui::App().Unload(form);
    }
    {
        ui::Form& form = ui::App().LoadForm(MakeLinkFormName);
        form.Show();
        form.Get<ui::TextBox>("txtFileName").SetText("mylink");
        form.Get<ui::TextBox>("txtPassword").SetText("secret");
        Snap(form, "Makelink");
        ui::App().Unload(form);
    }
    // The link windows as they stand when no host is linked; the remote command and file ones.
    for (const char* name : {SendFormName, ReceiveFormName, RemoteFormName, SendFileFormName,
                             ReceiveFileFormName, OtherDdeFormName}) {
        ui::Form& form = ui::App().LoadForm(name);
        form.Show();
        // In a window without a control of this name, or with one of another type, the cast gives
        // null and the filling is skipped.
        if (auto* sheet = dynamic_cast<ui::Spread*>(form.Find("Spread"))) {
            sheet->SetText(1, 1, "gdp");
            sheet->SetText(1, 2, "cpi");
            sheet->SetText(2, 2, "prices");
        }
        Snap(form, name);
        ui::App().Unload(form);
    }
    platform::SetMessageBoxPresenter({});
    // At least one window must have tried a request and reported its failure through the
    // presenter.
    EXPECT_FALSE(boxes.empty());
}

// ExcelDDE against a peer serving the spreadsheet's service with two worksheets open.
TEST_F(SeriesSelectorQtTest, ExcelDde) {
    // Set before the fork, so the peer inherits the same runtime folder.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    ProfileWriteString("intl", "sLanguage", "enu", WindowsProfileName);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child serves until it is killed and leaves early only through _exit, so it never runs
    // the rest of the test or the parent's exit handlers.
    const pid_t peer = fork();
    if (peer == 0) {
        close(ready[0]);
        std::string error;
        if (!dde::Dde().StartServer("EXCEL", error)) _exit(2);
        dde::TopicHandlers system;
        system.request = [](const std::string& item, std::string& data) {
            // Topics are separated by TAB. SYSTEM is a topic but no worksheet, so the list below
            // holds 2 entries, not 3.
            data = "SYSTEM\tSheet1\tSheet2";
            return item == "TOPICS";
        };
        dde::Dde().SetTopic("SYSTEM", system);
        // Sent only once the server and its topic are up, so the parent does not load the window
        // before the peer can answer.
        const char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(3);
        for (;;)
            dde::Dde().Pump(50);
    }
    // The parent's copy of the write end must be closed. If the peer exits early, the read then
    // returns 0 and the assertion fails instead of waiting forever.
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    ServerSession session;
    DialogEnvironment env(session);
    RegisterTransferDialogs(env, {});
    // Three rows of four cells in the form the senders expect: TAB between cells, CR LF after each
    // row.
    SendSelection() = {"1\t2\t3\t4\r\n5\t6\t7\t8\r\n9\t10\t11\t12\r\n", false};
    ui::Form& form = ui::App().LoadForm(ExcelDdeFormName);
    form.Show();
    EXPECT_EQ(form.Get<ui::ListBox>("lstWorksheet").list_count(), 2);
    form.Get<ui::ScrollBar>("hsbCol").SetValue(2);
    form.Get<ui::ScrollBar>("vsbRow").SetValue(5);
    Snap(form, "ExcelDDE");
    ui::App().Unload(form);
    // The peer loops without end, so it has to be killed. waitpid then reaps it and leaves no
    // zombie.
    kill(peer, SIGKILL);
    int status = 0;
    waitpid(peer, &status, 0);
}

}  // namespace
}  // namespace quorin::frontend::dialogs

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_TRANSFER_QT_OUTPUT,
                                                   quorin::frontend::dialogs::qt_backend);
}
