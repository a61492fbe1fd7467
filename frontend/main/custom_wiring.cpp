// What the main window lends the customisation windows: its commands, its profile, the user
// menu table, its toolbar and the user tools flags, and what it does when they are done.
#include "frontend/dialogs/custom/custom_forms.h"
#include "frontend/main/form_appearance.h"
#include "frontend/main/main_window.h"
#include "frontend/main/toolbar_model.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

// Fills one set of ports, made of callbacks and pointers, through which the customisation dialogs
// reach the main window, and hands it to RegisterCustomForms. The callbacks read the window's
// state when called, while the pointers lead to its members, so the main window must outlive the
// dialogs' use of them. MainToolbarEditor puts an interface over the toolbar model; its Save
// stores the settings and then has the main window laid out anew. LoadCustomisation fills the user
// menu table that the ports point to.
constexpr int KeyF10 = 121;

// The Customize dialog's view of the main window's toolbar model.
class MainToolbarEditor : public dialogs::ToolbarEditor {
  public:
    // The model is held by reference, so edits reach the main window's own toolbar and not a copy.
    MainToolbarEditor(toolbar_type& bar, std::function<void()> saved)
        : bar_(bar), saved_(std::move(saved)) {}
    int Count() const override { return bar_.items.count(); }
    std::string Name(int item) const override {
        // An item number without an object gives an empty name; the other readers fall back in the
        // same way to an empty or zero value.
        const QuorinObject* o = bar_.items.At(item);
        return o ? o->name : "";
    }
    std::string Caption(int item) const override {
        const QuorinObject* o = bar_.items.At(item);
        return o ? o->Caption : "";
    }
    int Position(int item) const override {
        const QuorinObject* o = bar_.items.At(item);
        return o ? o->VALUE : 0;
    }
    void SetPosition(int item, int position) override {
        if (QuorinObject* o = bar_.items.At(item)) o->VALUE = position;
    }
    ui::Picture ItemPicture(int item) const override {
        const QuorinObject* o = bar_.items.At(item);
        // Items that are not picture boxes yield an empty picture.
        const auto* picture = o ? dynamic_cast<const ui::PictureBox*>(o->Item) : nullptr;
        return picture ? picture->picture : ui::Picture{};
    }
    std::string List() const override { return bar_.list; }
    bool Visible() const override { return bar_.visible; }
    // Changes the model at once but stores nothing; that is left to Save.
    void UseList(const std::string& list) override {
        bar_.list = list;
        ApplyToolbarList(bar_);
    }
    void UseDefaults() override { ApplyDefaultToolbar(bar_); }
    void ClearPositions() override { ClearToolbarPositions(bar_); }
    void Save(const std::string& list, bool visible) override {
        bar_.list = list;
        bar_.visible = visible;
        SaveToolbarSettings(bar_);
        // Comes after the list and the visibility are set, since the callback reads them from the
        // model. The test is needed because calling an empty std::function throws.
        if (saved_) saved_();
    }

  private:
    toolbar_type& bar_;
    std::function<void()> saved_;
};

}  // namespace

void MainWindow::RegisterCustomForms() {
    dialogs::CustomPorts& ports = custom_ports_;
    ports.run = [this](const std::string& command, int flags, bool& failed) {
        return Execute(command, flags, failed);
    };
    ports.profile = ProfileFileName;
    ports.windows_engine = [this] { return IsWindowsServer(session_); };
    ports.option_setting = [this](const std::string& word) {
        return GetOptionSetting(session_, word);
    };
    ports.init_appearance = [](ui::Form& form) { InitFormAppearance(form); };
    // Points at the slots that Obey also builds its option block from, so options chosen in a
    // dialog need no copying back.
    ports.command_slots = &option_slots;
    ports.general_options = [] {
        if (ui::App().HasDesign("SetGenOptions")) ui::App().LoadForm("SetGenOptions").Show(true);
    };
    ports.clear_command_options = [this] { ClearCommandOptions(); };
    // LoadCustomisation assigns into this same table, so the pointer stays valid after a reload.
    ports.menus = &user_menus_;
    ports.user_menu_on = [this] { return user_menu_on; };
    ports.user_menus_saved = [this] { LoadUserMenus(); };
    toolbar_editor_ = std::make_unique<MainToolbarEditor>(toolbar_, [this] {
        ui::Form* f = form();
        // Without a main form the settings are already saved and there is nothing to redraw.
        if (f == nullptr) return;
        f->Get("pnlToolBar").visible = toolbar_.visible;
        f->Get("pnlPriBank").visible = toolbar_.visible;
        f->Get<ui::Menu>("mnuViewToolbar").checked = toolbar_.visible;
        LayoutToolbar(toolbar_, *f);
        RefreshToolbar(toolbar_, *f);
        LayoutWindow();
    });
    // The port gets a plain pointer; toolbar_editor_ stays the owner and must be kept as long as
    // the ports are used.
    ports.toolbar = toolbar_editor_.get();
    ports.user_tools_on = [this] { return user_tools_on; };
    ports.tools_window_closed = [this] {
        user_tools_on = false;
        if (ui::Form* f = form()) {
            f->Get<ui::Menu>("mnuViewUserTools").checked = false;
            f->Get<ui::Menu>("mnuWindowUserTools").SetEnabled(false);
        }
    };
    ports.main_menu_key = [this] {
        ui::Form* f = form();
        if (f == nullptr) return;
        f->Activate();
        f->SendKey(KeyF10, 0, 0);
    };
    ports.forward_key = [this](int key, int shift) { return ForwardToolWindowKey(key, shift); };
    ports.tools_designed = [this](const std::string& tag, bool tools_on) {
        ui::Form* f = form();
        if (f == nullptr) return;
        auto& view = f->Get<ui::Menu>("mnuViewUserTools");
        if (tag == "NoTools") {
            // With no tools left the menu item is disabled, and a window that is still on is
            // switched off.
            view.SetEnabled(false);
            if (user_tools_on) ToggleUserToolsWindow();
            return;
        }
        if (tag != "OK") return;
        view.SetEnabled(true);
        // The toggle is called just when the wish and the present state differ; called without
        // that test it would switch a wanted window off.
        if (tools_on && !user_tools_on) {
            ToggleUserToolsWindow();
        } else if (!tools_on && user_tools_on) {
            ToggleUserToolsWindow();
        } else if (tools_on) {
            // Shown already: loaded again so that it shows the new tools.
            if (ui::Form* tools = ui::App().FindForm(UserToolsFormName)) {
                // The flag is off during the unload, so that a query of user_tools_on then finds
                // the window off. It must be on again before ShowUserToolsWindow, which otherwise
                // does nothing.
                user_tools_on = false;
                ui::App().Unload(*tools);
                user_tools_on = true;
            }
            ShowUserToolsWindow();
        }
    };
    dialogs::RegisterCustomForms(ports);
}

void MainWindow::LoadCustomisation() {
    // Has to come before the table is read, so that entries of the old form are included.
    dialogs::MigrateOldUserMenu(ProfileFileName);
    user_menus_ = dialogs::LoadUserMenuTable(ProfileFileName);
}

}  // namespace quorin::frontend
