// GetPath laid out in twips: the folder list above the drive list, OK and Cancel beside them.
#include "frontend/dialogs/options/get_path_form.h"

#include "frontend/dialogs/options/option_dialog.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::options {

// Builds the folder picker and runs it as a modal question. RegisterGetPathForm stores a builder
// that keeps a reference to mode, so mode has to outlive the registration. The builder places the
// controls and wires their events, and PickPath then loads the form, blocks in Show and collects
// the answer from the tag. Registration must come before PickPath, which otherwise returns an
// empty path at once.
void DesignGetPathForm(ui::Form& form, const OptionDialogMode& mode) {
    form.caption = "Select Path";
    form.border_style = 3;
    form.left = 2400;
    form.top = 2000;
    form.Resize(4920, 3360);
    auto& folders_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblFolders", 120, 120, 3000, 260);
    folders_label.caption = "&Directories:";
    auto& folders =
        Place<ui::DirList>(form, ui::ControlKind::DirList, "dirFolders", 120, 400, 3120, 2000);
    auto& drives_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblDrives", 120, 2500, 3000, 260);
    drives_label.caption = "Dri&ves:";
    auto& drives =
        Place<ui::DriveList>(form, ui::ControlKind::DriveList, "drvDrives", 120, 2780, 3120, 330);
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 3480, 400,
                                        1200, 400);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 3480,
                                            900, 1200, 400);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);

    // The link runs one way: a new drive moves the folder list, while choosing a folder leaves the
    // drive list as it is.
    drives.events.Change = [&folders, &drives] { folders.SetPath(drives.drive()); };
    ok.events.Click = [&form, &folders] {
        form.tag = Trim(folders.path());
        form.Hide();
    };
    cancel.events.Click = [&form] {
        form.tag.clear();
        form.Hide();
    };
    form.events.Load = [&form, &folders, &mode] {
        mode.InitForm(form);
        folders.SetPath(".");
    };
}

void RegisterGetPathForm(const OptionDialogMode& mode) {
    ui::App().RegisterForm(GetPathFormName,
                           [&mode](ui::Form& form) { DesignGetPathForm(form, mode); });
}

std::string PickPath() {
    if (!ui::App().HasDesign(GetPathFormName)) return "";
    ui::Form& form = ui::App().LoadForm(GetPathFormName);
    form.Show(true);
    std::string path;
    // The form is looked up again because it may have been unloaded while it was showing, which
    // would leave the earlier reference dangling; path then stays empty, as after Cancel. The tag
    // is copied out before Unload destroys it.
    if (ui::Form* still = ui::App().FindForm(GetPathFormName)) {
        path = still->tag;
        ui::App().Unload(*still);
    }
    return path;
}

}  // namespace quorin::frontend::options
