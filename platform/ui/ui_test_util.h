// Test-only: a headless driver whose failures fail the test, and a trace of every event as
// "control:Event" (the form's own events as "form:Event").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui::testing {

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_ = std::make_unique<UiDriver>();
        driver_->SetFailureSink([this](const std::string& what) {
            if (expect_failures_) return;
            ADD_FAILURE() << "driver: " << what;
        });
        App().SetEventTrace(
            [this](const Form& form, const Control* control, std::string_view event) {
                std::string who =
                    control == nullptr
                        ? form.name()
                        : control->name() + (control->index() >= 0
                                                 ? "(" + std::to_string(control->index()) + ")"
                                                 : "");
                trace.push_back(who + ":" + std::string(event));
            });
    }
    void TearDown() override { driver_.reset(); }
    UiDriver& driver() { return *driver_; }
    // The trace since the last call, then cleared.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(trace);
        return taken;
    }
    // A shown form made by code.
    Form& NewShownForm(const std::string& name) {
        Form& form = App().NewForm(name);
        form.Show();
        Take();
        return form;
    }

    std::vector<std::string> trace;
    bool expect_failures_ = false;

  private:
    std::unique_ptr<UiDriver> driver_;
};

}  // namespace quorin::ui::testing
