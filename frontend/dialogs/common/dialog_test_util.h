// Test-only: command dialogs headless against the real engine. A connected session, the dialog
// environment with a runner that records every command text as the dialog composed it (before
// the executor cleans it) and its flags, option slots whose general options window writes a
// report option, and the selector's windows registered.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/session_test_util.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {

class DialogTest : public testing::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
        if (HasFatalFailure()) return;
        session_.message_title = "QUORIN Windows";
        env_ = std::make_unique<DialogEnvironment>(session_);
        env_->ports.run = [this](const std::string& command, int flags, bool& failed) {
            sent_.push_back(command);
            flags_.push_back(flags);
            std::string text = client::ApplyDialogWords(command);
            std::int16_t mode = 0;
            std::string out = ExecuteCommand(session_, text, flags, mode);
            failed = mode != 0;
            return out;
        };
        env_->ports.slots = &slots_;
        env_->ports.show_general_options = [this](CommandOptionSlots& slots) {
            ++general_shown_;
            slots.slot[4] = general_text_;
        };
        RegisterSelectorForms(*env_);
    }
    void TearDown() override {
        ui::App().UnloadAll();
        env_.reset();
        SessionTest::TearDown();
    }

    // A command of the test itself, not recorded.
    void Engine(const std::string& command) {
        std::string text = command;
        std::int16_t mode = 0;
        const std::string out = ExecuteCommand(session_, text, ExecuteNoEcho, mode);
        ASSERT_EQ(mode, 0) << command << ": " << out;
    }
    // The names of the objects of a kind and version in a bank (the kind's default version when
    // none is given), upper case, ","-joined.
    std::string Objects(const std::string& bank, int kind = 2, const std::string& version = "") {
        std::int16_t count = 0, status = 0;
        return ServerEnumBank(session_, static_cast<std::uint8_t>(kind), bank, version, count,
                              status);
    }
    ui::Form& Show(const std::string& name) {
        sent_.clear();
        ui::Form& form = ui::App().LoadForm(name);
        form.Show();
        return form;
    }
    void Type(ui::Form& form, const std::string& box, const std::string& text) {
        auto& b = form.Get<ui::TextBox>(box);
        b.SetText("");
        if (!text.empty()) driver_->Type(b, text);
    }
    void Choose(ui::Form& form, const std::string& list, const std::string& item) {
        driver_->Choose(form.Get(list), item);
    }
    void Click(ui::Form& form, const std::string& control) { driver_->Click(form.Get(control)); }
    bool Loaded(const std::string& name) {
        ui::Form* form = ui::App().FindForm(name);
        return form != nullptr && form->loaded();
    }
    // The commands sent since the window was shown, the bank listing left out.
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const std::string& c : sent_)
            if (c != "Q Banks;") commands.push_back(c);
        return commands;
    }

    // The flags a command was sent with; -1 when it was not sent. The tests clear the commands
    // as they go; the flags are kept, so the last ones belong to the commands left.
    int FlagsOf(const std::string& command) const {
        const std::size_t cleared = flags_.size() - sent_.size();
        for (std::size_t i = 0; i < sent_.size(); ++i)
            if (sent_[i] == command) return flags_[cleared + i];
        return -1;
    }

    std::unique_ptr<DialogEnvironment> env_;
    CommandOptionSlots slots_;
    std::vector<std::string> sent_;
    std::vector<int> flags_;
    int general_shown_ = 0;
    std::string general_text_ = "Places=3";
};

}  // namespace quorin::frontend::dialogs
