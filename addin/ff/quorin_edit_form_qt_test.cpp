// The add-in's own forms in real windows: the Qt backend on an X server of the test's own. The
// formula edit form laid out from FF.INI for a QuorinOption Direction marker, and the profile
// form on its period and web bank pages; each window is saved as a PNG.
#include <gtest/gtest.h>

#include <QTimer>

#include <string>

#include "addin/ff/profile_form.h"
#include "addin/ff/quorin_edit_form.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// LeakSanitizer calls this hook by its fixed name to get the leak patterns it should not report.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace addin {
namespace {

namespace ui = quorin::ui;

// Null until the runner called in main provides the backend; the fixture and the test steps share
// it.
ui::QtBackend* qt_backend = nullptr;

class EditFormQt : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
    }
    void TearDown() override {
        // Forms are unloaded while the backend is still set, and only then is it detached, so no
        // window outlasts its test.
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
    }
};

TEST_F(EditFormQt, OptionDirection) {
    ui::testing::StepScript steps({[] {
        ui::Form* form = ui::testing::ShownForm(*qt_backend, kQuorinEditFormName);
        // Returning false means the window is not ready yet. The value row's combo is the last
        // control of the layout, so once it is shown the rows are complete.
        if (form == nullptr || !qt_backend->WidgetShown(form->Get("objCombo", 2))) return false;
        qt_backend->Settle();
        EXPECT_TRUE(qt_backend->Screenshot(
            *form, std::string(QUORIN_ADDIN_QT_OUTPUT) + "/frmQuorinEdit_option.png"));
        // Posted to the event loop instead of clicked here, so the step can return before OK
        // closes the form it is working on.
        QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnOK")); });
        return true;
    }});
    QuorinEdit edit;
    edit.task = "QuorinOption";
    // The marker's own "Down" must win over the current setting "Across" below. The result has no
    // blank after the comma because Ok joins the arguments anew.
    edit.args = "\"Direction\", \"Down\"";
    edit.option_list = ",Dates,Direction,Names";
    edit.option_text = ",Yes,Across,Yes";
    ASSERT_TRUE(ShowQuorinEditForm(edit));
    EXPECT_TRUE(steps.finished());
    EXPECT_EQ(edit.args, "\"Direction\",\"Down\"");
}

TEST_F(EditFormQt, ProfilePages) {
    auto picture = [](const char* name) {
        return std::string(QUORIN_ADDIN_QT_OUTPUT) + "/" + name;
    };
    ui::testing::StepScript steps(
        {[&] {
             ui::Form* form = ui::testing::ShownForm(*qt_backend, kQuorinProfileFormName);
             if (form == nullptr || !qt_backend->WidgetShown(form->Get("cmbFrequency")))
                 return false;
             qt_backend->Settle();
             EXPECT_TRUE(qt_backend->Screenshot(*form, picture("frmQuorinProfile_period.png")));
             // Switching the page in code is followed by telling the backend, so that the window
             // shows the web page the next step waits for.
             form->Get<ui::TabStrip>("tabProfile").SetTab(2);
             qt_backend->FormChanged(*form);
             return true;
         },
         [&] {
             ui::Form* form = ui::testing::ShownForm(*qt_backend, kQuorinProfileFormName);
             if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtPassword")))
                 return false;
             qt_backend->Settle();
             EXPECT_TRUE(qt_backend->Screenshot(*form, picture("frmQuorinProfile_web.png")));
             // Ends the modal form by Cancel, which is why the call below is expected to return
             // false.
             QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnCancel")); });
             return true;
         }});
    ProfileValues values;
    values.period1 = "1990Q1";
    values.period2 = "1999Q4";
    values.web_banks = "USECON,INTL";
    values.user = "ann";
    values.password = "s3cret";
    EXPECT_FALSE(ShowQuorinProfileForm(values));
    EXPECT_TRUE(steps.finished());
}

}  // namespace
}  // namespace addin

// The backend variable is handed to the runner, and the fixture can rely on it once the tests
// start.
int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_ADDIN_QT_OUTPUT,
                                                   addin::qt_backend);
}
