// Test-only: every option dialog registered on a session with the real engine, headless, with
// the main window's status panels played by texts the test sets, and the dialogs shown
// modally as the Options menu and the General Options dialog show them.
#pragma once

#include <functional>
#include <string>

#include "frontend/dialogs/options/option_forms.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_test_util.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::options::testing {

class OptionFormsTest : public frontend::testing::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
        mode_.command_slots = &slots_;
        mode_.panels.frequency = [this] { return frequency_; };
        mode_.panels.first_period = [this] { return first_; };
        mode_.panels.last_period = [this] { return last_; };
        mode_.panels.show_frequency = [this] { ++frequency_shown_; };
        mode_.panels.show_period = [this] { ++period_shown_; };
        RegisterOptionForms(session_, mode_);
    }

    // Shows the form modally; `act` is the user. Whether the form was still showing when the
    // user was done. With `unload` the form is unloaded after, as a menu item does.
    bool Open(const std::string& name, const std::function<void(ui::Form&)>& act,
              bool unload = true) {
        bool still_open = false;
        driver_->OnModal(name, [&](ui::Form& form) {
            act(form);
            still_open = form.visible();
            form.Hide();
        });
        ui::Form& form = ui::App().LoadForm(name);
        form.Show(true);
        if (unload) {
            if (ui::Form* f = ui::App().FindForm(name)) ui::App().Unload(*f);
        }
        return still_open;
    }
    // The same in slot mode, as the General Options dialog opens a class dialog.
    bool OpenForCommand(const std::string& name, const std::function<void(ui::Form&)>& act) {
        mode_.option_slots = &slots_;
        const bool open = Open(name, act);
        mode_.option_slots = nullptr;
        return open;
    }
    void Click(const std::string& form, const std::string& control, int index = -1) {
        driver_->Click(driver_->Find(form, control, index));
    }
    // Selects the box's text and types over it.
    void Retype(const std::string& form, const std::string& name, const std::string& keys) {
        auto& box = driver_->Find<ui::TextBox>(form, name);
        driver_->Focus(box);
        box.SetSelStart(0);
        box.SetSelLength(static_cast<int>(box.text().size()));
        driver_->Keys(box.form(), keys);
    }
    std::string Text(const std::string& form, const std::string& name) {
        return driver_->Find<ui::TextBox>(form, name).text();
    }
    std::string Setting(const std::string& word) { return GetOptionSetting(session_, word); }

    OptionDialogMode mode_;
    CommandOptionSlots slots_;
    std::string frequency_ = "Annual";
    std::string first_ = "1990";
    std::string last_ = "2000";
    int frequency_shown_ = 0;
    int period_shown_ = 0;
};

}  // namespace quorin::frontend::options::testing
