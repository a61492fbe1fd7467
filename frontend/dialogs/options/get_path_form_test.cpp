// The folder picker: OK gives the chosen folder, Cancel nothing, and the Path... buttons of the
// file options put a chosen folder into their box.
#include "frontend/dialogs/options/get_path_form.h"

#include <filesystem>

#include "frontend/dialogs/options/option_test_util.h"

namespace quorin::frontend::options {
namespace {

using GetPathTest = testing::OptionFormsTest;

// Drives the picker without a real user: OnModal is given the user's actions first, and the call
// that shows the form comes after it. One test calls PickPath directly, the other reaches it
// through the buttons of other dialogs. Both use a canonical folder, so that the text comparison
// is not upset by links or relative parts.
TEST_F(GetPathTest, OkGivesTheFolderAndCancelNothing) {
    const std::string folder = std::filesystem::canonical(folder_).string();
    driver_->OnModal(GetPathFormName, [&](ui::Form& form) {
        form.Get<ui::DirList>("dirFolders").SetPath(folder);
        driver_->Click(form.Get("cmdOK"));
    });
    EXPECT_EQ(PickPath(), folder);
    // PickPath has to unload the form as well as hide it, so the Cancel round below starts from a
    // newly built one.
    EXPECT_EQ(ui::App().FindForm(GetPathFormName), nullptr);
    driver_->OnModal(GetPathFormName, [&](ui::Form& form) {
        form.Get<ui::DriveList>("drvDrives").SetDrive("/");
        // Read straight after SetDrive, this checks that the drive list's Change handler has
        // already moved the folder list.
        EXPECT_EQ(form.Get<ui::DirList>("dirFolders").path(), "/");
        driver_->Click(form.Get("cmdCancel"));
    });
    EXPECT_EQ(PickPath(), "");
}

TEST_F(GetPathTest, PathButtonsFillTheirBoxes) {
    const std::string folder = std::filesystem::canonical(folder_).string();
    struct button_case {
        const char* form;
        const char* button;
        int index;
        const char* box;
    };
    // Index 0 or 1 picks one button of the cmdPath array; -1 is for a button that stands alone.
    const button_case cases[] = {{"SetFile", "cmdPath", 0, "txtSearchPath"},
                                 {"SetFile", "cmdPath", 1, "txtCurrentDir"},
                                 {"SetDisconnect", "cmdPath", -1, "txtOptionsFile"}};
    for (const button_case& c : cases) {
        // The picker's actions are set before Open, because the picker appears inside the option
        // dialog's own modal run.
        driver_->OnModal(GetPathFormName, [&](ui::Form& form) {
            form.Get<ui::DirList>("dirFolders").SetPath(folder);
            driver_->Click(form.Get("cmdOK"));
        });
        Open(c.form, [&](ui::Form&) {
            Click(c.form, c.button, c.index);
            EXPECT_EQ(Text(c.form, c.box), folder) << c.form << " " << c.box;
            Click(c.form, "cmdCancel");
        });
    }
}

}  // namespace
}  // namespace quorin::frontend::options
