// The proxy login form in a real window: the Qt backend on an X server of the test's own
// (xvfb-run). The password is typed as a user would and the window saved as a PNG.
#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "lite/proxy_login_form.h"
#include "platform/ui/control.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// The LeakSanitizer runtime looks for this function by its exact name, hence the C linkage.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace lite {
namespace {

namespace ui = quorin::ui;

// Starts as null and is passed to RunRealWindowTests in main; the fixture and the steps use it
// while the tests run.
ui::QtBackend* qt_backend = nullptr;

ui::Form* ShownForm() {
    return ui::testing::ShownForm(*qt_backend, ProxyLoginFormName);
}

class ProxyLoginFormQt : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
    }
    // The forms are unloaded while their backend is still set, and only then is it taken away.
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
    }
};

TEST_F(ProxyLoginFormQt, ThePasswordTypedIsHandedOver) {
    // The script has to exist before ShowProxyLoginForm is called, because that call does not
    // return until the form is hidden.
    ui::testing::StepScript typing(
        {[] {
             ui::Form* form = ShownForm();
             if (form == nullptr || !qt_backend->WidgetShown(form->Get("txtPassword")))
                 return false;
             // The text goes to the window and not to a named box. It lands in the password box
             // because a known user name gives that box tab index 0.
             qt_backend->SendText(*form, "typed secret");
             return true;
         },
         [] {
             ui::Form* form = ShownForm();
             qt_backend->Settle();
             EXPECT_TRUE(qt_backend->Screenshot(
                 *form, std::string(QUORIN_LITE_QT_OUTPUT) + "/frmProxyLogin.png"));
             // The zero timer delays the click until control is back in the event loop, so this
             // step returns before the form goes away.
             QTimer::singleShot(0, [form] { qt_backend->SendClick(form->Get("btnOK")); });
             return true;
         }});
    ProxyCredentials credentials{"proxyuser", ""};
    ASSERT_TRUE(ShowProxyLoginForm("proxy.example:3128", credentials));
    EXPECT_TRUE(typing.finished());
    EXPECT_EQ(credentials.user, "proxyuser");
    EXPECT_EQ(credentials.password, "typed secret");
}

}  // namespace
}  // namespace lite

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_LITE_QT_OUTPUT,
                                                   lite::qt_backend);
}
