// Description tips in real windows: the Qt backend on an X server of the test's own. A list
// dialog with its bank and series tips (no border, the dialog's colour) and a box with its
// expression tip (wrapped at 4800 twips) are shown, and the screen is saved as a PNG.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <string>

#include "addin/fastfetch/tool_tip.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// The LeakSanitizer runtime looks this function up by its plain C name, so it needs C linkage and
// has to stay outside the namespaces.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace addin {
namespace {

// Null until main hands it to the test runner; the fixture and SaveScreen use it without a check,
// so the tests depend on being started through that main.
quorin::ui::QtBackend* qt_backend = nullptr;

std::string Picture(const std::string& name) {
    return std::string(QUORIN_ADDIN_QT_OUTPUT) + "/" + name;
}

// The screen as it is, tips and dialog together.
bool SaveScreen(const std::string& path) {
    // Pending events and paints are worked off first, otherwise the picture could miss a tip that
    // was only just shown.
    quorin::ui::testing::PumpAndSettle(*qt_backend);
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window id 0 grabs the whole screen, which is how tips get into the picture although they are
    // windows of their own. A missing screen and a failed save both give false.
    return screen != nullptr && screen->grabWindow(0).save(QString::fromStdString(path), "PNG");
}

// Each test gets a freshly reset application drawing through the Qt backend, and leaves it with no
// forms and no backend.
class ToolTipQt : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::App().Reset();
        ui::App().SetBackend(qt_backend);
    }
    void TearDown() override {
        // The forms go while the backend is still attached, since it holds their real windows;
        // only then is it detached and the state reset.
        ui::App().UnloadAll();
        ui::App().SetBackend(nullptr);
        ui::App().Reset();
    }
};

TEST_F(ToolTipQt, DescriptionTipsBesideTheLists) {
    ui::Form& form = ui::App().NewForm("frmSearchTips");
    form.caption = "Search Local Banks";
    form.left = 1500;
    form.top = 1500;
    form.Resize(7200, 4200);
    auto& banks = form.Add<ui::ListBox>(ui::ControlKind::ListBox, "lstBanks");
    banks.left = 120, banks.top = 120, banks.width = 2600, banks.height = 3600;
    auto& series = form.Add<ui::ListBox>(ui::ControlKind::ListBox, "lstSeries");
    series.left = 2900, series.top = 120, series.width = 4000, series.height = 3600;
    for (const char* b : {"MACRO.BNK", "PRICES.BNK", "LABOUR.BNK"})
        banks.AddItem(b);
    for (const char* s :
         {"GDP  Gross domestic product", "CPI  Consumer prices", "UNE  Unemployment"})
        series.AddItem(s);
    form.Show();
    quorin::ui::testing::PumpAndSettle(*qt_backend);

    const TipHandle bank_tip = CreateTrackingTip(banks);
    const TipHandle series_tip = CreateTrackingTip(series);
    ASSERT_NE(bank_tip, 0);
    ASSERT_NE(series_tip, 0);
    for (TipHandle tip : {bank_tip, series_tip}) {
        // The limit is lifted, so these tips break only at the line breaks in their texts.
        SetTipMaxWidth(tip, -1);
        SetTipBackColor(tip, ui::SystemButtonFace);
        RemoveTipBorder(tip);
    }
    int x = 0, y = 0;
    // The offsets added below are screen pixels, as SetTipPosition expects, whereas the form and
    // control sizes above are twips.
    ASSERT_TRUE(qt_backend->ScreenPoint(banks, x, y, 1));
    SetTipPosition(bank_tip, x + 40, y + 10);
    SetTipTitle(bank_tip, "PRICES.BNK");
    ShowTipText(banks, bank_tip,
                "Consumer and producer prices\r\nCreated 3/15/2001\r\nUpdated 12/31/2024");
    // x and y are reused here; the bank tip already received its position from the earlier values.
    ASSERT_TRUE(qt_backend->ScreenPoint(series, x, y, 0));
    SetTipPosition(series_tip, x + 60, y + 90);
    SetTipTitle(series_tip, "GDP");
    ShowTipText(series, series_tip,
                "Gross domestic product, current prices\r\nAnnual 1960 to 2024");
    EXPECT_TRUE(TipWindow(bank_tip)->visible());
    ASSERT_TRUE(SaveScreen(Picture("tool_tips_search.png")));

    // Hidden by an empty text.
    ShowTipText(banks, bank_tip, "");
    // The hide has to reach the real window before its visibility is read.
    quorin::ui::testing::PumpAndSettle(*qt_backend);
    EXPECT_FALSE(TipWindow(bank_tip)->visible());
    DestroyTip(bank_tip);
    DestroyTip(series_tip);
}

TEST_F(ToolTipQt, ExpressionTipWrapsAtItsWidth) {
    ui::Form& form = ui::App().NewForm("frmDataTips");
    form.caption = "QUORIN Data Request";
    form.left = 1500;
    form.top = 1500;
    form.Resize(7800, 2400);
    auto& box = form.Add<ui::TextBox>(ui::ControlKind::TextBox, "txtExpressions");
    box.left = 120, box.top = 360, box.width = 7400, box.height = 400;
    box.SetText("gdp, cpi/cpi(-4)*100-100, une");
    form.Show();
    quorin::ui::testing::PumpAndSettle(*qt_backend);

    const TipHandle tip = CreateTrackingTip(box);
    ASSERT_NE(tip, 0);
    // The limit is given in pixels: 4800 twips at 15 twips to the pixel make 320.
    SetTipMaxWidth(tip, 4800 / 15);
    int x = 0, y = 0;
    ASSERT_TRUE(qt_backend->ScreenPoint(box, x, y));
    SetTipPosition(tip, x - 200, y + 20);
    SetTipTitle(tip, "Expression");
    ShowTipText(box, tip,
                "cpi/cpi(-4)*100-100: the growth of consumer prices over four quarters in per "
                "cent, computed for each period of the request");
    // The text passed in has no line break of its own, so a break in the shown text can only come
    // from the width limit.
    EXPECT_NE(TipShownText(tip).find('\n'), std::string::npos);
    ASSERT_TRUE(SaveScreen(Picture("tool_tip_expression.png")));
    DestroyTip(tip);
}

}  // namespace
}  // namespace addin

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_ADDIN_QT_OUTPUT,
                                                   addin::qt_backend);
}
