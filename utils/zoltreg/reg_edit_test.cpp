// ZoltReg's window headless: the start listing, a path without its final separator, the
// selected file's details, Register and Unregister with their status texts, a bad path.
#include "utils/zoltreg/reg_edit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::utils {
namespace {

namespace fs = std::filesystem;

// Drives the registry window through a simulated user and reads the results from its captions and
// list. Each test gets a fresh scratch folder, with QUORIN_CLASSES pointing into it, and an editor
// whose form is registered but not yet loaded, so a test begins with Load. Select performs the
// usual path, mask, load and choose sequence. TearDown unloads the forms while editor_ still
// exists, because their handlers point to it.
class RegEditTest : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        char pattern[] = "/tmp/zoltreg_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv("QUORIN_CLASSES", (folder_ / "classes.ini").c_str(), 1);
        editor_.RegisterForms();
    }
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().Reset();
        ::unsetenv("QUORIN_CLASSES");
        fs::remove_all(folder_);
        UiTest::TearDown();
    }
    // Lists `path` with `mask` and selects `file`.
    void Select(ui::Form& form, const std::string& path, const std::string& mask,
                const std::string& file) {
        form.Get<ui::TextBox>("txtPath").SetText(path);
        form.Get<ui::TextBox>("txtMask").SetText(mask);
        driver().Click(form.Get("btnLoad"));
        auto& files = form.Get<ui::ListBox>("lstFile");
        const int at = files.FindItem(file);
        ASSERT_GE(at, 0) << file << " in " << path;
        driver().Choose(files, at);
    }
    std::string Status(ui::Form& form) { return form.Get("lblStatus").caption; }

    fs::path folder_;
    RegistryEditor editor_;
};

TEST_F(RegEditTest, StartsInTheLibrariesFolderWithEveryFile) {
    ui::Form& form = editor_.Load();
    EXPECT_EQ(form.caption, "Zolt Registry Editor");
    EXPECT_EQ(form.Get<ui::TextBox>("txtMask").text(), "*.*");
    EXPECT_EQ(Status(form), "Ready");
    // Holds only if the library was found and bound, since its own folder is then the start
    // folder.
    EXPECT_GE(form.Get<ui::ListBox>("lstFile").FindItem("libzolt32i.so"), 0);
    EXPECT_EQ(editor_.folder().back(), '/');
}

TEST_F(RegEditTest, DetailsRegisterAndUnregister) {
    ui::Form& form = editor_.Load();
    form.Show();
    const fs::path server = QUORIN_COM_TEST_SERVER;
    // The capital mask must still match a name in small letters, and the path comes without its
    // final separator, which the next check expects to be added.
    Select(form, server.parent_path().string(), "*.SO", server.filename().string());
    EXPECT_EQ(editor_.folder(), server.parent_path().string() + "/");
    EXPECT_EQ(form.Get("lblWhat").caption, "Version\r\nLength\r\nDate");
    // Six characters cover "None" and the line break; the length and date after them depend on the
    // built file.
    EXPECT_EQ(form.Get("lblFile").caption.substr(0, 6), "None\r\n");
    EXPECT_EQ(Status(form), "File is self register");
    driver().Click(form.Get("btnRegister"));
    EXPECT_EQ(Status(form), "Register OK");
    driver().Click(form.Get("btnUnregister"));
    EXPECT_EQ(Status(form), "Unregister OK");

    const fs::path with_version = QUORIN_ZOLT32E;
    // This path already ends in a separator, the other case the editor has to handle.
    Select(form, with_version.parent_path().string() + "/", "*.*",
           with_version.filename().string());
    EXPECT_EQ(form.Get("lblFile").caption.substr(0, 8), "2.30.0.0");

    std::ofstream(folder_ / "notes.txt") << "twelve bytes";
    Select(form, folder_.string(), "*.txt", "notes.txt");
    // The text written is 12 bytes long, and the ten characters compared are "None", a line break,
    // "12" and a line break. The date is left out because it changes with each run.
    EXPECT_EQ(form.Get("lblFile").caption.substr(0, 10), "None\r\n12\r\n");
    EXPECT_EQ(Status(form), "Ready");
    driver().Click(form.Get("btnRegister"));
    // A plain text file can be selected like any other, but the library refuses it, and the
    // failure must show in the status.
    EXPECT_EQ(Status(form), "Register failed");
    driver().Click(form.Get("btnUnregister"));
    EXPECT_EQ(Status(form), "Unregister failed");
}

TEST_F(RegEditTest, ABadPathAsksForAValidOne) {
    ui::Form& form = editor_.Load();
    form.Show();
    // The name lies inside the new scratch folder, so it surely does not exist.
    form.Get<ui::TextBox>("txtPath").SetText((folder_ / "no such folder").string());
    driver().Click(form.Get("btnLoad"));
    EXPECT_EQ(Status(form), "Enter a valid path");
    // Load had filled the list from the start folder, so zero rows shows that a failed load also
    // clears the old names.
    EXPECT_EQ(form.Get<ui::ListBox>("lstFile").list_count(), 0);
    // Nothing selected: Register does nothing.
    driver().Click(form.Get("btnRegister"));
    // "Register failed" here would mean that the click had gone past the check for a selection.
    EXPECT_EQ(Status(form), "Enter a valid path");
}

}  // namespace
}  // namespace quorin::utils
