// ZoltDde's window as a real window (Qt on an X server of the test's own): Execute pressed
// through the window system runs a request against the test peer; the window is saved as PNG.
#include <gtest/gtest.h>

#include <QApplication>

#include <string>

#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"
#include "utils/zoltdde/dde_test_peer_util.h"
#include "utils/zoltdde/dde_window.h"

extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::utils {
namespace {

ui::QtBackend* qt_backend = nullptr;

TEST(DdeWindowQt, ExecuteRunsTheRequestAndShowsTheAnswer) {
    testing::PeerFolder peer("zoltddeqt" + std::to_string(::getpid()));
    ASSERT_TRUE(peer.ready());
    const std::string topic = peer.service() + "|Test";
    peer.WriteRequest("DDEPoke\r\n50\r\n" + topic + "\r\nNote\r\nGDP 1990 1.5\r\n");
    ui::App().Reset();
    ui::App().SetBackend(qt_backend);
    {
        DdeWindow window(peer.work());
        window.RegisterForms();
        ui::Form& form = window.Load();
        form.Show();
        ui::testing::PumpAndSettle(*qt_backend);
        qt_backend->SendClick(form.Get("btnExecute"));
        ui::testing::PumpAndSettle(*qt_backend);
        EXPECT_EQ(form.Get("lblStatus").caption, "DDE completed");
        EXPECT_EQ(form.Get<ui::TextBox>("txtDDE").text(), "GDP 1990 1.5\r\n");
        EXPECT_TRUE(
            qt_backend->Screenshot(form, std::string(QUORIN_ZOLTDDE_QT_OUTPUT) + "/frmDDE.png"));
        ui::App().UnloadAll();
    }
    ui::App().SetBackend(nullptr);
    ui::App().Reset();
    EXPECT_EQ(peer.Result(), "DDEPoke\r\n50\r\n" + topic + "\r\nNote\r\nOK\r\n");
}

}  // namespace
}  // namespace quorin::utils

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_ZOLTDDE_QT_OUTPUT,
                                                   quorin::utils::qt_backend);
}
