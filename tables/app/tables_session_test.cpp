// The tables program on a real engine session: its own engine offers the session window and
// Auto Start, a joined engine does not, and a refused start leaves TABLES.INI as it was.
#include "tables/app/tables_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "dialogs/zolt32d/session.h"
#include "platform/profile/profile.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"
#include "tables/app/gridbook_window.h"

namespace quorin::tables {
namespace {

namespace fs = std::filesystem;

class TablesSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tables_session.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previous_ = fs::current_path();
        work_ = folder_ / "work";
        fs::create_directories(work_);
        fs::create_directories(folder_ / "run");
        fs::permissions(folder_ / "run", fs::perms::owner_all);
        fs::current_path(work_);
        ::setenv("APATH", QUORIN_SUPPORT_DIR, 1);
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        driver_ = std::make_unique<ui::UiDriver>();
        driver_->SetFailureSink(
            [](const std::string& what) { ADD_FAILURE() << "driver: " << what; });
    }
    void TearDown() override {
        ui::App().UnloadAll();
        driver_.reset();
        ui::App().Reset();
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string IniFile(const std::string& app) const {
        return (folder_ / "config" / "Veltran" / (app + ".INI")).string();
    }
    void WriteLogin(const std::string& app, int autoStart) {
        fs::create_directories(folder_ / "config" / "Veltran");
        const std::string file = IniFile(app);
        platform::WritePrivateProfileString("Login", "AutoStart", std::to_string(autoStart).c_str(),
                                            file.c_str());
        platform::WritePrivateProfileString("WindowsLogin", "ProgramName", QUORIN_SQUOR32,
                                            file.c_str());
        platform::WritePrivateProfileString("WindowsLogin", "WorkDir", work_.c_str(), file.c_str());
    }
    std::string Ini(const std::string& app, const char* section, const char* key) const {
        char value[300] = {};
        platform::GetPrivateProfileString(section, key, "<none>", value, sizeof value,
                                          IniFile(app).c_str());
        return value;
    }
    void PassTheLogo() {
        driver().OnModal(dialogs::LogoForm,
                         [this](ui::Form&) { driver().Advance(dialogs::LogoMilliseconds); });
    }
    ui::UiDriver& driver() { return *driver_; }

    fs::path folder_, work_, previous_;

  private:
    std::unique_ptr<ui::UiDriver> driver_;
};

TEST_F(TablesSessionTest, ItsOwnEngineOffersTheSessionWindowWithAutoStartUntilTheProgramEnds) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession session;
    session.RegisterForms();
    ASSERT_TRUE(session.StartTablesSession(SessionProgramWord));
    EXPECT_FALSE(session.Attached());
    GridBook book(SettingsFileName, "", &session);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EXPECT_TRUE(main.Get("cmdQuorin").visible);
    ui::Form* window = ui::App().FindForm(SessionFormName);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->loaded());
    EXPECT_EQ(window->window_state(), ui::WindowMinimized);
    EXPECT_EQ(window->caption, "QUORIN");
    auto& autoStart = window->Get<ui::Menu>("cmdAutoStart");
    EXPECT_TRUE(autoStart.checked);
    window->Get("picAutoStart").events.MouseMove(0, 0, 1, 1);
    EXPECT_EQ(window->Get("lblStatus").caption, "Set Auto Start Off");
    driver().ChooseMenu(*window, "cmdAutoStart");
    EXPECT_FALSE(autoStart.checked);
    EXPECT_EQ(Ini("TABLES", "Login", "AutoStart"), "0");
    driver().Click(window->Get("picAutoStart"));
    EXPECT_TRUE(autoStart.checked);
    EXPECT_EQ(Ini("TABLES", "Login", "AutoStart"), "1");
    // Closing the session window keeps the session; File > QUORIN... shows it again.
    driver().ChooseMenu(*window, "cmdExit");
    EXPECT_FALSE(window->loaded());
    EXPECT_TRUE(session.open());
    driver().ChooseMenu(main, "cmdQuorin");
    window = ui::App().FindForm(SessionFormName);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->loaded());
    EXPECT_EQ(window->window_state(), ui::WindowNormal);
    EXPECT_TRUE(window->Get<ui::Menu>("cmdAutoStart").checked);
    // The editors of the library's dialogs come with them.
    EXPECT_FALSE(window->Get("cmdEditSeries").enabled());
    main.Unload();
    EXPECT_FALSE(session.open());
    EXPECT_EQ(ui::App().FindForm(SessionFormName) != nullptr &&
                  ui::App().FindForm(SessionFormName)->loaded(),
              false);
    // The program's settings and the library's login share TABLES.INI.
    EXPECT_EQ(Ini("TABLES", "Login", "AutoStart"), "1");
    EXPECT_NE(Ini("TABLES", "TablesPosition", "Width"), "<none>");
}

TEST_F(TablesSessionTest, AJoinedEngineHidesTheSessionWindowItsProgramOwnsIt) {
    WriteLogin("TABLES", 1);
    PassTheLogo();
    TablesSession first;
    first.RegisterForms();
    ASSERT_TRUE(first.StartTablesSession(SessionProgramWord));
    WriteLogin("TABLES", 0);
    TablesSession joined;
    ASSERT_TRUE(joined.StartTablesSession(SessionProgramWord));
    EXPECT_TRUE(joined.Attached());
    GridBook book(SettingsFileName, "", &joined);
    book.RegisterForms();
    ui::Form& main = book.Load("");
    EXPECT_FALSE(main.Get("cmdQuorin").visible);
    ui::Form* window = ui::App().FindForm(SessionFormName);
    EXPECT_TRUE(window == nullptr || !window->loaded());
    main.Unload();
    EXPECT_FALSE(joined.open());
    first.EndTablesSession();
}

TEST_F(TablesSessionTest, ARefusedStartEndsBeforeTablesIniIsTouched) {
    WriteLogin("TABLES", 0);
    platform::WritePrivateProfileString("FILES", "FILE1", "/data/KEPT.TBL",
                                        IniFile("TABLES").c_str());
    std::ifstream before_in(IniFile("TABLES"), std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(before_in), {}};
    driver().OnModal(dialogs::ConnectForm,
                     [this](ui::Form& form) { driver().Click(form.Get("btnCancel")); });
    TablesSession session;
    EXPECT_FALSE(session.StartTablesSession(SessionProgramWord));
    EXPECT_FALSE(session.open());
    std::ifstream after_in(IniFile("TABLES"), std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(after_in), {}};
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace quorin::tables
