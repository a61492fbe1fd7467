// Makelink headless against the real engine: the files it writes are read back as the engine's
// web link reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/zolt32d/engine_dialogs.h"
#include "frontend/dialogs/common/dialog_test_util.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/session/profile_store.h"
#include "platform/profile/profile.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::dialogs {
namespace {

namespace fs = std::filesystem;

// Drives the link window through the dialog test harness and checks both what it shows and what
// lands on disk. SetUp registers the transfer dialogs and points the profile's work directory at
// work_, so link files with bare names end up there. A test opens the form, lets Fill enter valid
// values, clicks a button and then looks at the tag, the message boxes and the files. Raw reads a
// key's text as stored, while ReadLinkSettings gives the values as the engine understands them.
class MakeLinkFormTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before env_ and folder_ are used.
        if (HasFatalFailure()) return;
        RegisterTransferDialogs(*env_, {});
        work_ = folder_ / "work";
        fs::create_directories(work_);
        ProfileWriteString("WindowsLogin", "Workdir", work_.string(), ProfileFileName);
    }
    ui::Form& Open() { return Show(MakeLinkFormName); }
    // The billing ID, wait time and proxy keep what Load put there. The proxy password is set on
    // the control itself, as its box is disabled while the choice is No.
    void Fill(ui::Form& form, const std::string& file) {
        Type(form, "txtFileName", file);
        Type(form, "txtServer", "data.example");
        Type(form, "txtUser", "ann");
        Type(form, "txtPassword", "s3cret");
        form.Get<ui::TextBox>("txtProxyPassword").SetText("pp");
    }
    std::string Raw(const fs::path& file, const char* key) {
        char value[256] = {};
        // The default "(none)" keeps a missing key apart from one with an empty value.
        platform::GetPrivateProfileString("WEBLINK", key, "(none)", value, sizeof value,
                                          file.c_str());
        return value;
    }
    fs::path work_;
};

TEST_F(MakeLinkFormTest, WritesLinkAndUnlinkFilesTheWebLinkReads) {
    ui::Form& form = Open();
    EXPECT_EQ(form.caption, "Make Link");
    EXPECT_EQ(form.help_context_id, 10300);
    EXPECT_EQ(form.Get<ui::ComboBox>("cmbUseProxy").list_index(), 1);
    EXPECT_FALSE(form.Get("txtProxy").enabled());
    Fill(form, "mylink");
    Click(form, "btnOK");
    EXPECT_EQ(form.tag, "OK");
    EXPECT_EQ(form.Get<ui::TextBox>("txtFileName").text(), "mylink");
    const fs::path lin = work_ / "mylink.lin";
    const quorin::dialogs::link_settings s = quorin::dialogs::ReadLinkSettings(lin.string());
    EXPECT_EQ(s.server, "data.example");
    EXPECT_EQ(s.user_id, "ann");
    EXPECT_EQ(s.password, "s3cret");
    EXPECT_EQ(s.proxy_password, "pp");
    EXPECT_EQ(s.host_dir, "ssl/qh");
    EXPECT_EQ(s.secure, "YES");
    // ReadLinkSettings returned the plain password above, so a different stored text shows that
    // the file holds it scrambled.
    EXPECT_NE(Raw(lin, "PASSWORD"), "s3cret");
    // Fill types neither the billing ID nor the wait time, so these are the values the window
    // opened with.
    EXPECT_EQ(Raw(lin, "BILLINGID"), "NO");
    EXPECT_EQ(Raw(lin, "WAIT_TIME"), "300");
    EXPECT_EQ(Raw(lin, "USE_PROXY"), "NO");
    EXPECT_EQ(Raw(work_ / "mylink.unl", "USED"), "NO");
}

TEST_F(MakeLinkFormTest, PathsChangeOnlyTheFileNamesExtension) {
    // Both the folder and the file name contain dots. Only the file name may be cut, and at its
    // first dot: my.dir/host.old.lin has to give my.dir/host.lin and my.dir/host.unl.
    const fs::path dir = folder_ / "my.dir";
    fs::create_directories(dir);
    ui::Form& form = Open();
    Fill(form, (dir / "host.old.lin").string());
    Choose(form, "cmbUseProxy", "Registry");
    EXPECT_FALSE(form.Get("txtProxy").enabled());
    Click(form, "btnOK");
    EXPECT_EQ(form.tag, "OK");
    EXPECT_TRUE(fs::exists(dir / "host.lin"));
    EXPECT_TRUE(fs::exists(dir / "host.unl"));
    EXPECT_EQ(Raw(dir / "host.lin", "USE_PROXY"), "REGISTRY");
    // This file would appear if the whole path were cut at its first dot.
    EXPECT_FALSE(fs::exists(folder_ / "my.lin"));
    EXPECT_EQ(form.Get<ui::TextBox>("txtFileName").text(), (dir / "host").string());
}

TEST_F(MakeLinkFormTest, ChecksInOrderAndCancelWritesNothing) {
    struct check_case {
        const char* box;
        const char* message;
    };
    const check_case cases[] = {{"txtFileName", "Please enter the file name"},
                                {"txtServer", "Please enter the server"},
                                {"txtUser", "Please enter the user id"},
                                {"txtPassword", "Please enter the password"},
                                {"txtWait", "Please enter the wait time"}};
    for (const check_case& c : cases) {
        ui::Form& form = Open();
        Fill(form, "checked");
        // One box is emptied after a valid Fill, so the message can come from that check alone.
        Type(form, c.box, "");
        driver_->AnswerBox(platform::AnswerOk, c.message);
        Click(form, "btnOK");
        ASSERT_FALSE(driver_->boxes().empty());
        EXPECT_EQ(driver_->boxes().back().text, c.message);
        EXPECT_EQ(driver_->boxes().back().title, "Make Link");
        EXPECT_EQ(form.tag, "");
        // A refused OK leaves the window open; unloading it lets the next case start from a new
        // Load.
        ui::App().Unload(form);
    }
    ui::Form& form = Open();
    Fill(form, "checked");
    // Fill leaves the proxy empty, which matters only once Yes is chosen.
    Choose(form, "cmbUseProxy", "Yes");
    EXPECT_TRUE(form.Get("txtProxy").enabled());
    driver_->AnswerBox(platform::AnswerOk, "Please enter the proxy");
    Click(form, "btnOK");
    EXPECT_EQ(driver_->boxes().back().text, "Please enter the proxy");
    Click(form, "btnCancel");
    EXPECT_EQ(form.tag, "");
    // Neither the refused attempts nor Cancel may have written the file.
    EXPECT_FALSE(fs::exists(work_ / "checked.lin"));
}

}  // namespace
}  // namespace quorin::frontend::dialogs
