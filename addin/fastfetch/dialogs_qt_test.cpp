// The dialogs library's forms in real windows: the Qt backend on an X server of the test's own.
// The data request form on a saved request, the local search before and after a scan with
// series gathered, and the web search's bank grid and its results by label, over a double of the
// light automation object; each window is saved as a PNG.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "addin/common/general.h"
#include "addin/fastfetch/about_form.h"
#include "addin/fastfetch/lite_double_test_util.h"
#include "addin/fastfetch/quorin_data_form.h"
#include "addin/fastfetch/quorin_search_form.h"
#include "addin/fastfetch/quorin_search_web_form.h"
#include "platform/ui/control.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// The leak sanitizer finds this hook by its exact C name, hence the C linkage; the text it returns
// names the leaks to leave out of the report.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace addin {
namespace {

namespace ui = quorin::ui;
namespace fs = std::filesystem;
using testing::LiteDouble;
using testing::Variant;

// Kept at namespace scope so that step lambdas without captures can reach it. It is null until
// main hands it to RunRealWindowTests, and the tests use it without a check.
ui::QtBackend* qt_backend = nullptr;

// The output folder is a macro fixed when the test is built, so the pictures land in the same
// place whatever the working directory.
std::string Picture(const char* name) {
    return std::string(QUORIN_ADDIN_QT_OUTPUT) + "/" + name;
}

// Gives each test an empty settings folder and a freshly reset application bound to the Qt
// backend. The tests open modal forms, so the work inside a form is done by a StepScript set up
// before the Show call.
class DialogsQt : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the path, so TearDown has to empty it.
        config_ = fs::temp_directory_path() / ("addin_dialogs_qt_" + std::to_string(::getpid()));
        fs::create_directories(config_);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
    }
    void TearDown() override {
        // Forms are unloaded while the backend that shows them is still attached; only then is it
        // detached and the application reset.
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
        ::unsetenv("XDG_CONFIG_HOME");
        // Without this the next test in the process would read the settings this one left behind.
        fs::remove_all(config_);
    }
    fs::path config_;
};

// ShowQuorinDataForm returns only once the form is closed, so the picture and the click must come
// from a step queued beforehand. A step answers false while its control is not on screen yet, and
// true when its work is done.
TEST_F(DialogsQt, DataRequestForm) {
    ui::testing::StepScript steps({[] {
        ui::Form* form = ui::testing::ShownForm(*qt_backend, kQuorinDataFormName);
        if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtExpressions"))) return false;
        ui::testing::PumpAndSettle(*qt_backend);
        EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmQuorinData.png")));
        // The click is posted to the event loop rather than sent here, so the step can return true
        // before OK closes the form.
        QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnOK")); });
        return true;
    }});
    // The commas inside the first argument's quotes belong to it: GDP, PCH(CPI) and
    // ConvertAverage(M1) are one argument, which makes fourteen in the request.
    QuorinDataCall call;
    call.formula =
        "=QuorinData(\"GDP,PCH(CPI),ConvertAverage(M1)\", \"*\", \"1990Q1\", \"1999Q4\", "
        "\"us.bnk as US\", \"\", \"\", \"\", \"\", \"Yes\", \"Yes\", \"No\", \"Down\", \"0\")";
    ASSERT_TRUE(ShowQuorinDataForm(call));
    EXPECT_TRUE(steps.finished());
    EXPECT_TRUE(call.save);
}

// Runs one search from the keywords to the gathered list. The double plays two banks and a scan
// that finds seven series, three of which are picked.
TEST_F(DialogsQt, LocalSearchFoundAndGathered) {
    auto lite = std::make_shared<LiteDouble>();
    // The double answers by member name, with the arguments as text. Lists are plain comma-joined
    // strings here, so listCount and listItem work on the list text handed back to them.
    lite->respond = [](const std::string& m, const std::vector<std::string>& a) {
        if (m == "bankCount") return Variant::I4(2);
        if (m == "bankPrefix") return Variant::Str(a[0] == "0" ? "us" : "euro");
        if (m == "bankFile") return Variant::Str("/banks/" + a[0] + ".bnk");
        if (m == "scanVersions") return Variant::Str("A,Q,M");
        if (m == "listCount") return Variant::I4(CountArguments(a[0]));
        // The index asked for is raised by one for GetArgument: index 2 of "GDP,GDPR,CONS" reads
        // argument 3, CONS.
        if (m == "listItem") return Variant::Str(GetArgument(std::stoi(a[1]) + 1, a[0]));
        if (m == "querySeriesVersion") return Variant::Str("Q");
        if (m == "scan") return Variant::Str("GDP,GDPR,CONS,INV,EXPORTS,IMPORTS,CPI");
        // Members not named above answer 0, so a call the test does not care about still gets a
        // value.
        return Variant::I4(0);
    };
    ui::testing::StepScript steps({
        [] {
            ui::Form* form = ui::testing::ShownForm(*qt_backend, kQuorinSearchFormName);
            if (form == nullptr || !qt_backend->WidgetShown(form->Get("lstBanks"))) return false;
            form->Get<ui::TextBox>("txtKeywords").SetText("gross product");
            ui::testing::PumpAndSettle(*qt_backend);
            EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmQuorinSearch.png")));
            QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnSearch")); });
            return true;
        },
        [] {
            // The form stays open between the steps, so it is looked up by name. The results list
            // being shown is the sign that the search has come back.
            ui::Form* form = ui::App().FindForm(kQuorinSearchFormName);
            if (form == nullptr || !qt_backend->WidgetShown(form->Get("lstSeries"))) return false;
            auto& found = form->Get<ui::ListBox>("lstSeries");
            // Positions count from 0 in the scan's answer: 0 is GDP, 2 is CONS and 6 is CPI.
            for (int i : {0, 2, 6})
                found.SetSelected(i, true);
            qt_backend->SendClick(form->Get("picRight"));
            ui::testing::PumpAndSettle(*qt_backend);
            EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmQuorinSearch_results.png")));
            QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnOK")); });
            return true;
        },
    });
    // Each name carries the prefix of bank 0, "us" put in upper case, and the version "Q" that
    // querySeriesVersion answers.
    EXPECT_EQ(ShowQuorinSearchForm(lite), "US:GDP.Q,US:CONS.Q,US:CPI.Q");
    EXPECT_TRUE(steps.finished());
}

// Three steps share one modal form: choose banks and raise the tip, check the tip and search, then
// gather series and press OK.
TEST_F(DialogsQt, WebSearchForm) {
    // The scratch folder lies under XDG_RUNTIME_DIR, so a new one keeps out a bank list cached by
    // another run. It is made owner-only, as that variable's folder has to be.
    const fs::path run = config_ / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // The byte 0xFF separates fields; it cannot occur in valid UTF-8 text, so no name or title can
    // be split by it.
    const std::string m(1, '\xff');
    std::string banks;
    const char* rows[][4] = {{"usna", "United States", "National accounts", "ZOLT"},
                             {"uscpi", "United States", "Consumer prices", "ZOLT"},
                             {"fedrates", "United States", "Federal Reserve rates", "FRB"},
                             {"euro", "Europe", "Euro area indicators", "ZOLT"},
                             {"ukons", "Europe", "United Kingdom statistics", "ONS"}};
    // Each bank becomes five fields, the fourth being the title with " by quarter" added. Nothing
    // special marks the end of a bank: five rows make 25 fields, and a reader has to count in
    // fives.
    for (const auto& r : rows)
        banks += (banks.empty() ? "" : m) + r[0] + m + r[1] + m + r[2] + m + r[2] + " by quarter" +
                 m + r[3];
    auto lite = std::make_shared<LiteDouble>();
    lite->respond = [&](const std::string& member, const std::vector<std::string>&) {
        if (member == "remoteBanks") return Variant::Str(banks);
        // Commas part the series and 0xFF parts a name from its label. M2 comes without a label to
        // cover that case.
        if (member == "remoteSeries")
            return Variant::Str("GDP" + m + "Gross domestic product,CONS" + m +
                                "Personal consumption,CPI" + m + "Consumer price index,M2");
        return Variant::I4(0);
    };
    // Shared by the first two steps: the first stores the id of the xdotool process, the second
    // waits for it. Zero or less means there is nothing to wait for.
    pid_t pointer = 0;
    ui::testing::StepScript steps({
        [&] {
            ui::Form* form = ui::testing::ShownForm(*qt_backend, kQuorinSearchWebFormName);
            if (form == nullptr || !qt_backend->WidgetShown(form->Get("gridBanks"))) return false;
            auto& grid = form->Get<ui::Grid>("gridBanks");
            // These row numbers follow the order of the answer, usna in row 1 and fedrates in row
            // 3, so both clicks must come before the sort.
            grid.UserClickCell(1, 1);  // USNA
            grid.UserClickCell(3, 1);  // FEDRATES, another source
            form->Get<ui::Menu>("cmdSort").events.Click();
            form->Get<ui::TextBox>("txtKeywords").SetText("gross product");
            ui::testing::PumpAndSettle(*qt_backend);
            EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmQuorinSearchWeb.png")));
            // Descriptions on, the user's pointer goes to the third row (USCPI, once sorted):
            // the grid's current row follows it and the bank's tip shows below the grid.
            form->Get<ui::Menu>("cmdShowTips").events.Click();
            ui::testing::PumpAndSettle(*qt_backend);
            int x = 0, y = 0;
            EXPECT_TRUE(qt_backend->ScreenPoint(form->Get("gridBanks"), x, y));
            // The point is taken as the middle of the grid, so half the height in pixels is
            // subtracted to reach the top edge: for 201 pixels, (201 - 1) / 2 = 100.
            const int top = y - (grid.height / ui::TwipsPerPixel - 1) / 2;
            // Two rows lie above row 2, and half a row more reaches its middle. With rows of 240
            // twips and 15 twips to a pixel that is (480 + 120) / 15 = 40 pixels.
            const int row_middle =
                (grid.RowHeight(2) * 2 + grid.RowHeight(2) / 2) / ui::TwipsPerPixel;
            pointer = ui::testing::StartXdotool(
                {"mousemove", std::to_string(x), std::to_string(top + 2 + row_middle)});
            EXPECT_GT(pointer, 0) << "xdotool failed";
            return true;
        },
        [&] {
            ui::Form* form = ui::App().FindForm(kQuorinSearchWebFormName);
            int status = 0;
            // WNOHANG gives 0 while xdotool still runs; answering false then lets the form's event
            // loop go on and handle the pointer's move.
            if (pointer > 0 && ::waitpid(pointer, &status, WNOHANG) == 0) return false;
            pointer = 0;
            ui::testing::PumpAndSettle(*qt_backend);
            // The tip is a form of its own, so it is searched for among the application's forms by
            // the start of its name and by being visible.
            ui::Form* tip = nullptr;
            for (ui::Form* f : ui::App().Forms())
                if (f->name().starts_with("frmTip") && f->visible()) tip = f;
            EXPECT_EQ(form->Get<ui::Grid>("gridBanks").row(), 2);
            EXPECT_NE(tip, nullptr) << "no bank tip under the grid";
            if (tip != nullptr) {
                // The form and its tip, as the screen shows them.
                QWidget* window = QWidget::find(static_cast<WId>(qt_backend->WindowId(*form)));
                const QRect area = window != nullptr
                                       ? window->frameGeometry().adjusted(0, 0, 0, 120)
                                       : QRect(0, 0, 1024, 768);
                // Window 0 stands for the whole screen, cut to the form's frame plus 120 pixels
                // below it. A picture of the form alone would miss the tip, which is another
                // window.
                const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(
                    0, area.x(), area.y(), area.width(), area.height());
                EXPECT_TRUE(
                    screen.save(QString::fromStdString(Picture("frmQuorinSearchWeb_tip.png"))));
            }
            QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnSearch")); });
            return true;
        },
        [] {
            ui::Form* form = ui::App().FindForm(kQuorinSearchWebFormName);
            if (form == nullptr || !qt_backend->WidgetShown(form->Get("lstSeries"))) return false;
            auto& found = form->Get<ui::ListBox>("lstSeries");
            // Positions 0 and 2 of the four series are GDP and CPI.
            for (int i : {0, 2})
                found.SetSelected(i, true);
            qt_backend->SendClick(form->Get("picRight"));
            // Labels are switched after the series are gathered; the result checked below still
            // holds bare names.
            form->Get<ui::Menu>("cmdLabels").events.Click();
            ui::testing::PumpAndSettle(*qt_backend);
            EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmQuorinSearchWeb_results.png")));
            QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnOK")); });
            return true;
        },
    });
    int frequency = 3;
    EXPECT_EQ(ShowQuorinSearchWebForm(lite, frequency), "GDP,CPI");
    // The frequency goes in by reference and no step touches it, so it must come back as 3.
    EXPECT_EQ(frequency, 3);
    EXPECT_TRUE(steps.finished());
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(DialogsQt, AboutForm) {
    // The checks ask this machine only: nothing answers on port 9.
    fs::create_directories(config_ / "Veltran");
    std::ofstream(config_ / "Veltran" / "ZOLTLITE.INI")
        << "[Remote]\nserver=127.0.0.1:9\n[About]\nSite=127.0.0.1:9\n";
    ui::testing::StepScript steps({[] {
        ui::Form* form = ui::testing::ShownForm(*qt_backend, kAboutFormName);
        if (form == nullptr || !qt_backend->WidgetShown(form->Get("Status"))) return false;
        ui::testing::PumpAndSettle(*qt_backend);
        EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmAbout.png")));
        QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnOK")); });
        return true;
    }});
    // Nothing is returned, so the finished script is the proof that the form appeared and was
    // closed.
    ShowAboutForm();
    EXPECT_TRUE(steps.finished());
}

// The web form of the data request, left by Cancel: the call must answer false even though the
// formula was filled in.
TEST_F(DialogsQt, WebDataRequestForm) {
    ui::testing::StepScript steps({[] {
        ui::Form* form = ui::testing::ShownForm(*qt_backend, kQuorinDataWebFormName);
        if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtUser"))) return false;
        ui::testing::PumpAndSettle(*qt_backend);
        EXPECT_TRUE(qt_backend->Screenshot(*form, Picture("frmQuorinDataWeb.png")));
        QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnCancel")); });
        return true;
    }});
    QuorinDataCall call;
    // The web flag and the builder's last argument go together. This request has thirteen
    // arguments, with the login in the sixth and seventh.
    call.web = true;
    call.formula = BuildRequestFormula({"GDP", "Quarterly", "90Q1", "99Q4", "", "ann", "s3cret", "",
                                        "Yes", "Yes", "No", "Across", "0"},
                                       true);
    EXPECT_FALSE(ShowQuorinDataForm(call));
    EXPECT_TRUE(steps.finished());
}

}  // namespace
}  // namespace addin

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_ADDIN_QT_OUTPUT,
                                                   addin::qt_backend);
}
