// Sessions with a real engine: automatic starts with and without sharing and the logo, the
// Connect dialog scripted (missing program, missing folder, Cancel, a connect from it), a
// stored attachment joined and stored again, the idle limit, DoCleanUp's refused disconnect
// followed by "Unlink;" and the stop command, and PutAutoStart.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "dialogs/zolt32d/zolt32d_test_util.h"
#include "platform/ui/list_controls.h"

namespace {
// The idle limits the library asked of the engine, in seconds.
std::vector<int> idle_limits_asked;
}  // namespace

// Sees each idle limit on its way to the stub's own SrvConfig.
extern "C" SrvResultCode SrvConfig(SrvHandle** handle, std::int16_t seconds) {
    using config_type = SrvResultCode (*)(SrvHandle**, std::int16_t);
    static const auto real = reinterpret_cast<config_type>(dlsym(RTLD_NEXT, "SrvConfig"));
    idle_limits_asked.push_back(seconds);
    return real != nullptr ? real(handle, seconds) : 1;
}

namespace quorin::dialogs {
namespace {

using namespace testing;

class SessionTest : public DialogsTest {
  protected:
    void ExpectLogo() {
        driver().OnModal(LogoForm, [this](ui::Form& form) {
            EXPECT_EQ(form.border_style, 0);
            driver().Advance(LogoMilliseconds - 1);
            EXPECT_TRUE(form.visible()) << "the logo stays five seconds";
            driver().Advance(1);
            ++logos_;
        });
    }
    std::string Sharing(const char* key) {
        const std::string file = (folder_ / "config" / "Veltran" / "WQUORIN.INI").string();
        char value[300] = {};
        platform::GetPrivateProfileString("Sharing", key, "<none>", value, sizeof value,
                                          file.c_str());
        return value;
    }
    int logos_ = 0;
};

TEST_F(SessionTest, BquorinStartsAutomaticallyWithoutSharingOrLogoAndAsksTheVersion) {
    WriteLogin("bquorin", 1);
    ASSERT_EQ(DoStartUp(1, "bquorin", &session_), 0);
    EXPECT_EQ(session_->Connected, 1);
    EXPECT_EQ(session_->Sharing, 0);
    EXPECT_EQ(session_->Attached, 0);
    EXPECT_EQ(session_->Windows, 1);
    EXPECT_EQ(session_->Protocol, 1);
    EXPECT_EQ(GetAutoStart(session_), 1);
    EXPECT_EQ(Sharing("Protocol"), "<none>") << "no attachment is stored";
    EXPECT_NE(Scratch("bquorin.TMP").find("Quorin version:"), std::string::npos)
        << Scratch("bquorin.TMP");
    EXPECT_EQ(Scratch("bquorin.TMP").rfind(" => Query QUORIN;\r\n", 0), 0u);
    EXPECT_EQ(logos_, 0);
    EXPECT_EQ(fs::current_path(), work_);

    // The last client of the engine is refused a plain disconnect: "Unlink;" and the stop
    // command end it, and the second disconnect then goes through.
    std::vector<std::string> sent;
    SetExchangePort([&sent](SrvHandle** handle, const char* command, std::uint16_t size1,
                            char* output, std::uint16_t size2, char* request, std::int16_t* mode) {
        sent.push_back(command);
        return SrvExecute(handle, command, size1, output, size2, request, mode);
    });
    ASSERT_EQ(DoCleanUp(&session_), 0);
    SetExchangePort(nullptr);
    EXPECT_EQ(sent,
              (std::vector<std::string>{"Unlink;", "Stop Erase N Options Y Args N Banks N;"}));
    EXPECT_EQ(session_, nullptr);
    EXPECT_FALSE(ScratchExists("bquorin.TMP"));
    EXPECT_FALSE(ScratchExists("bquorin.LST"));
}

TEST_F(SessionTest, ASharingStartShowsTheLogoAndStoresTheAttachmentThatTheNextProgramJoins) {
    WriteLogin("TABLES", 1, 9);
    ExpectLogo();
    ASSERT_EQ(DoStartUp(0, "TABLES", &session_), 0);
    EXPECT_EQ(logos_, 1);
    EXPECT_EQ(session_->Style, 0);
    EXPECT_EQ(Sharing("Protocol"), "1");
    const std::string key = Sharing("Key");
    EXPECT_EQ(key.size(), 32u) << "the engine's whole key is stored";
    EXPECT_EQ(std::string(session_->Key), key);

    // Another program joins the stored engine and stores it again for the next one.
    ConnectType* joined = nullptr;
    WriteLogin("MODELDRV", 0);
    ASSERT_EQ(DoStartUp(1, "MODELDRV", &joined), 0);
    EXPECT_EQ(joined->Attached, 1);
    EXPECT_EQ(joined->Connected, 1);
    EXPECT_EQ(IsAttached(joined), 0);
    // The joined session shares the engine anew: its own location and key are stored.
    EXPECT_EQ(Sharing("Protocol"), "1");
    EXPECT_EQ(Sharing("Key"), std::string(joined->Key));
    EXPECT_EQ(Sharing("Location"), std::string(joined->Location));
    EXPECT_EQ(std::string(joined->Key).size(), 32u);
    EXPECT_EQ(logos_, 1) << "joining shows no logo";
    // Both talk to one engine.
    ASSERT_EQ(DoMuteCmd(session_, "LIST SHARED = A,B;"), 0);
    char list[64] = {};
    std::int16_t count = 0;
    ASSERT_EQ(GetList(joined, "SHARED", sizeof list, list, &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(DoCleanUp(&joined), 0);
    EXPECT_EQ(joined, nullptr);
    ASSERT_EQ(DoCleanUp(&session_), 0);
}

TEST_F(SessionTest, ZoltdataConnectsWithoutTheLogoAndATimeoutOfNineAsksNinetyMinutes) {
    WriteLogin("ZOLTDATA", 1, 9);
    idle_limits_asked.clear();
    ASSERT_EQ(DoStartUp(1, "ZOLTDATA", &session_), 0);
    EXPECT_EQ(logos_, 0);
    EXPECT_EQ(session_->Timeout, 9);
    EXPECT_EQ(idle_limits_asked, std::vector<int>{5400});
}

TEST_F(SessionTest, TheConnectDialogChecksProgramAndFolderThenConnectsAndStoresTheLogin) {
    WriteLogin("BQUORIN", 0, 9, (work_ / "no-such-engine").string());
    int shown = 0;
    driver().OnModal(ConnectForm, [&](ui::Form& form) {
        ++shown;
        EXPECT_EQ(form.caption, "Connect");
        auto& timeout = form.Get<ui::ComboBox>("cboTimeout");
        EXPECT_EQ(timeout.list_count(), 7);
        EXPECT_EQ(timeout.text(), "None") << "a stored 9 shows as None";
        EXPECT_EQ(form.Get<ui::CheckBox>("chkAutoStart").value(), 0);
        auto& program = form.Get<ui::TextBox>("txtProgram");
        auto& folder = form.Get<ui::TextBox>("txtWorkDir");
        EXPECT_EQ(program.text(), (work_ / "no-such-engine").string());
        driver().AnswerBox(platform::AnswerOk, "Program does not exist.");
        driver().Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        program.SetText(std::string("  ") + QUORIN_SQUOR32 + " ");
        folder.SetText((work_ / "missing").string());
        driver().AnswerBox(platform::AnswerOk, "Directory does not exist.");
        driver().Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        folder.SetText(work_.string());
        driver().Choose(timeout, "20 Minutes");
        driver().Click(form.Get("btnOK"));
    });
    ASSERT_EQ(DoStartUp(1, "BQUORIN", &session_), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(session_->Timeout, 2);
    EXPECT_EQ(Login("BQUORIN", "Login", "Timeout"), "2");
    EXPECT_EQ(Login("BQUORIN", "Login", "Windows"), "1");
    EXPECT_EQ(Login("BQUORIN", "Login", "AutoStart"), "0");
    EXPECT_EQ(Login("BQUORIN", "WindowsLogin", "ProgramName"), QUORIN_SQUOR32);
    EXPECT_EQ(Login("BQUORIN", "WindowsLogin", "WorkDir"), work_.string());

    // PutAutoStart flips the flag and the profile; twice leaves both as they were.
    EXPECT_EQ(PutAutoStart(session_), 1);
    EXPECT_EQ(Login("BQUORIN", "Login", "AutoStart"), "1");
    EXPECT_EQ(PutAutoStart(session_), 0);
    EXPECT_EQ(Login("BQUORIN", "Login", "AutoStart"), "0");
    EXPECT_EQ(GetAutoStart(session_), 0);
}

TEST_F(SessionTest, CancelInTheConnectDialogGivesARecordThatDoCleanUpTakes) {
    WriteLogin("BQUORIN", 0);
    driver().OnModal(ConnectForm,
                     [this](ui::Form& form) { driver().Click(form.Get("btnCancel")); });
    ASSERT_EQ(DoStartUp(1, "BQUORIN", &session_), 1);
    ASSERT_NE(session_, nullptr);
    EXPECT_EQ(session_->Connected, 0);
    EXPECT_EQ(DoCleanUp(&session_), 0);
    EXPECT_EQ(session_, nullptr);
}

TEST_F(SessionTest, AFailedAutomaticStartShowsTheConnectErrorAndThenTheDialog) {
    WriteLogin("BQUORIN", 1, 0, (work_ / "no-such-engine").string());
    driver().AnswerBox(platform::AnswerOk, "Connect failed.");
    driver().OnModal(ConnectForm,
                     [this](ui::Form& form) { driver().Click(form.Get("btnCancel")); });
    EXPECT_EQ(DoStartUp(1, "BQUORIN", &session_), 1);
    EXPECT_EQ(driver().boxes().size(), 1u);
}

}  // namespace
}  // namespace quorin::dialogs
