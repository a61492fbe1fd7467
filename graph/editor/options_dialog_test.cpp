// The graph options dialog driven headless on a renderer session: what it shows of the two
// records and the program's settings, what OK stores in the renderer's sections and the
// program's keys of CHARTEX.INI, the spin buttons and the checks of its fields.
#include "graph/editor/options_dialog.h"

#include <span>

#include "frontend/session/profile_store.h"
#include "graph/editor/chart_test_util.h"
#include "graph/renderer/frame/gra_records.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::chart {
namespace {

// The empty default makes a key that has not been written read as an empty text, which lets a test
// prove that nothing was stored.
std::string Chartex(const char* section, const char* key) {
    std::string value;
    frontend::ProfileReadString(section, key, "", value, 300, SettingsFile);
    return value;
}

// Gives each test a renderer session of its own and fills both records in state_ with known values
// before the dialog opens.
class OptionsDialogTest : public testing::ChartSessionTest {
  protected:
    void SetUp() override {
        ChartSessionTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this one has to
        // stop by itself before it opens a session.
        if (HasFatalFailure()) return;
        ASSERT_EQ(graBegin(&state_.sessionHandle), 0);
        graph::GraOptions options;
        options.LineWeight = 2;
        // No control shows Path, so finding it again after OK proves that Store starts from the
        // present record.
        options.Path = "batch";
        options.Write(std::span<std::uint8_t, OptionsRecordSize>(state_.renderOptions));
        graph::GraDefaults defaults;
        defaults.MajorTickSize = 2;
        defaults.Write(std::span<std::uint8_t, DefaultsRecordSize>(state_.renderDefaults));
    }
    void TearDown() override {
        graEnd(state_.sessionHandle);
        ChartSessionTest::TearDown();
    }
    // The steps are registered first because showOptionsDialog does not return until the dialog is
    // closed. They should therefore end by closing it, with OK or Cancel.
    void WithDialog(std::function<void(ui::Form&)> act) {
        driver_->OnModal(OptionsFormName, std::move(act));
        showOptionsDialog(state_);
    }
    static ui::TextBox& Text(ui::Form& form, const char* name) {
        return form.Get<ui::TextBox>(name);
    }
    graph::GraOptions Options() const {
        return graph::GraOptions::Read(
            std::span<const std::uint8_t, OptionsRecordSize>(state_.renderOptions));
    }
    graph::GraDefaults Defaults() const {
        return graph::GraDefaults::Read(
            std::span<const std::uint8_t, DefaultsRecordSize>(state_.renderDefaults));
    }
    ChartexState state_;
};

// Follows a set of edits all the way: the values shown, the records and settings after OK, then
// the file before and after writeSettings.
TEST_F(OptionsDialogTest, ShowsTheSettingsAndOkStoresThemInChartex) {
    WithDialog([&](ui::Form& form) {
        EXPECT_EQ(form.caption, "Graph Options");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkAutoDataRetrieve").value(), 1);
        EXPECT_EQ(Text(form, "txtJPEGQuality").text(), "80");
        EXPECT_EQ(form.Get<ui::ComboBox>("cboPrintLineWeight").text(), "2");
        EXPECT_EQ(Text(form, "txtQ32TickMajorSize").text(), "20") << "tenfold";
        EXPECT_EQ(Text(form, "txtQ32Width").text(), "6.0");
        EXPECT_EQ(form.Get<ui::CheckBox>("chkQ32BlackToWhite").value(), 1)
            << "black is turned white while it is not allowed";
        EXPECT_FALSE(form.Get("chkPrintRetainAspect").enabled()) << "full size is off";
        // Set while the box is disabled, to show that its value is stored all the same.
        form.Get<ui::CheckBox>("chkPrintRetainAspect").SetValue(1);
        form.Get<ui::CheckBox>("chkAutoPictureSave").SetValue(1);
        driver_->Choose(form.Get("cboPrintPalette"), "Black & White");
        driver_->Choose(form.Get("cboClipboardKind"), "EMF");
        driver_->Choose(form.Get("cboLineJoinStyle"), "Rounded");
        form.Get<ui::ComboBox>("cboPrintLineWeight").SetText("abc");
        // Entered tenfold, so this 15 and the 60 below come back as 1.5 and 6 in the record.
        Text(form, "txtQ32TickMajorSize").SetText("15");
        Text(form, "txtQ32LegendIconSize").SetText("60");
        driver_->Choose(form.Get("tabProperties"), 1);
        driver_->Choose(form.Get("cboQ32OpaqueBoxEdgeColor"), "Same As Face Color");
        form.Get<ui::CheckBox>("chkQ32BlackToWhite").SetValue(0);
        driver_->Click(form.Get("btnOK"));
    });
    const graph::GraOptions o = Options();
    EXPECT_EQ(o.RetainAspect, -1) << "kept while disabled";
    EXPECT_EQ(o.Gray, -1);
    EXPECT_EQ(o.Format, 1);
    EXPECT_EQ(o.LineJoin, 2);
    EXPECT_EQ(o.LineWeight, 0) << "a text without a number";
    EXPECT_EQ(o.Path, "batch") << "passed through";
    const graph::GraDefaults d = Defaults();
    EXPECT_FLOAT_EQ(d.MajorTickSize, 1.5f);
    EXPECT_FLOAT_EQ(d.LegendIconSize, 6.0f);
    EXPECT_EQ(d.FilledBoxBlackEdge, 0);
    EXPECT_TRUE(state_.settings.AutoPicture);
    EXPECT_TRUE(state_.settings.AllowBlackBackground);
    // The renderer's sections at once, the program's keys at shut-down.
    EXPECT_EQ(Chartex("Printer", "Gray"), "-1");
    EXPECT_EQ(Chartex("Clipboard", "Format"), "1");
    EXPECT_EQ(Chartex("Drawing", "LineJoin"), "2");
    EXPECT_EQ(Chartex("Axis", "MajorTickSize"), "1.5");
    EXPECT_EQ(Chartex("Legend", "IconSize"), "6");
    // Still empty, since OK changes the program's own settings in memory only.
    EXPECT_EQ(Chartex("Options", "AutoPicture"), "");
    writeSettings(state_);
    EXPECT_EQ(Chartex("Options", "AutoPicture"), "-1");
    EXPECT_EQ(Chartex("Options", "AllowBlackBackground"), "-1");
    EXPECT_EQ(Chartex("JPEG", "Quality"), "80");
}

// Works the spin buttons at their limits, then the check on leaving a field and the one on OK, and
// ends with Cancel.
TEST_F(OptionsDialogTest, SpinButtonsChecksAndCancel) {
    WithDialog([&](ui::Form& form) {
        auto& tabs = form.Get<ui::TabStrip>("tabProperties");
        auto& quality = Text(form, "txtJPEGQuality");
        auto& spin = form.Get<ui::SpinButton>("spnJPEGQuality");
        // The first step reaches 100; the second finds the limit and changes nothing.
        quality.SetText("99");
        driver_->Spin(spin, true);
        driver_->Spin(spin, true);
        EXPECT_EQ(quality.text(), "100");
        quality.SetText("2");
        driver_->Spin(spin, false);
        driver_->Spin(spin, false);
        EXPECT_EQ(quality.text(), "1");
        driver_->Choose(tabs, 1);
        auto& width = Text(form, "txtQ32Width");
        // Above 0, so one step still takes off the full 0.1 and ends below zero.
        width.SetText("0.05");
        driver_->Spin(form.Get<ui::SpinButton>("spnQ32Width"), false);
        EXPECT_EQ(width.text(), "-0.05");
        // Leaving the field offers the minimum.
        driver_->Focus(width);
        // The answer is prepared before the focus moves, because moving it is what raises the
        // question.
        driver_->AnswerBox(platform::AnswerYes, "Set it to 0.1?");
        driver_->Focus(Text(form, "txtQ32Height"));
        EXPECT_EQ(width.text(), "0.1");
        // A bad quality on OK shows the tab that holds it.
        quality.SetText("0");
        // Answering No leaves the 0 in place, so Validate fails and the dialog stays open.
        driver_->AnswerBox(platform::AnswerNo, "");
        driver_->Click(form.Get("btnOK"));
        EXPECT_TRUE(form.visible());
        EXPECT_EQ(tabs.tab(), 0);
        driver_->Click(form.Get("btnCancel"));
    });
    // Store has not run: OK returned at the failed check, and Cancel only unloads.
    EXPECT_EQ(state_.settings.Quality, 80) << "cancelled";
}

}  // namespace
}  // namespace quorin::chart
