// The customisation windows in real windows: the Qt backend on an X server of the test's own
// (xvfb-run) against a real engine, each window shown as the program shows it and saved as a
// PNG.
#define QT_NO_KEYWORDS
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_qt_test_util.h"
#include "frontend/dialogs/custom/custom_forms.h"
#include "frontend/session/profile_store.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "ui_qt_lsan_suppressions.h"

// Shows the customisation windows as real Qt windows, clicks in some of them and saves a picture
// of each. The main function at the end hands the run to the real-window test runner, and
// LeakSanitizer calls the hook here by its C name to get the leaks to ignore. The fixture fills
// one CustomPorts with a profile in the test's folder, the environment's command runner, a menu
// table and a toolbar held in memory. One test then walks through the windows in turn, and it
// writes the data a window reads before it loads that window.
extern "C" const char* __lsan_default_suppressions() {
    return kUiQtLsanSuppressions;
}

namespace quorin::frontend::dialogs {
namespace {

using testing::qt_backend;

// A square of one colour with a white cross, 24 pixels a side.
ui::Picture Square(std::uint32_t rgb) {
    ui::Picture picture;
    picture.width = picture.height = 24;
    // Pixels go row by row from the top, and the top byte is set in each. White falls where x
    // equals y or 23 - y, so row 0 is white at columns 0 and 23, and the two diagonals form the
    // cross.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            picture.pixels.push_back(x == y || x == 23 - y ? 0xFFFFFFFF : 0xFF000000 | rgb);
    return picture;
}

// The same square as a 24-bit BMP file, for the user tools' icons.
void WriteBmp(const std::string& path, std::uint32_t rgb) {
    const ui::Picture picture = Square(rgb);
    std::string data;
    // Writes the low byte first, the order the BMP format wants: 54 in four bytes becomes 36 00 00
    // 00 in hexadecimal.
    auto put = [&data](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // A BMP row must fill a multiple of four bytes. 24 pixels of three bytes make 72, so no
    // padding is written; another width could need some.
    const int row = 24 * 3;
    data += "BM";
    // The file size: 14 bytes of file header, 40 of picture header and 24 rows of 72 bytes,
    // together 1782. The 54 written below is where the pixels start.
    put(54 + row * 24, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(24, 4);
    put(24, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(row * 24, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // The height in the header is positive, which means the bottom row comes first. The mask drops
    // the top byte, and put's byte order gives blue, green, red: 0x30A040 is written as 40 A0 30.
    for (int y = 23; y >= 0; --y)
        for (int x = 0; x < 24; ++x)
            put(picture.pixels[y * 24 + x] & 0xFFFFFF, 3);
    std::ofstream(path, std::ios::binary) << data;
}

// A toolbar of twelve items that lives in memory. UseList and Save do nothing, so the windows can
// be shown and clicked without a toolbar entry reaching the profile.
class ColourToolbar : public ToolbarEditor {
  public:
    int Count() const override { return 12; }
    std::string Name(int k) const override { return "Item" + std::to_string(k); }
    std::string Caption(int k) const override { return "Toolbar item " + std::to_string(k); }
    int Position(int k) const override { return positions_[k - 1]; }
    void SetPosition(int k, int p) override { positions_[k - 1] = p; }
    ui::Picture ItemPicture(int k) const override {
        // The remainder gives seven shades. The largest, for item 6, is 0xC0C0C0 + 0x3050A0 =
        // 0xF11160, which still fits in 24 bits and leaves the top byte to Square.
        return Square(0x202020u * static_cast<std::uint32_t>(k % 7) + 0x3050A0u);
    }
    std::string List() const override { return ""; }
    bool Visible() const override { return true; }
    void UseList(const std::string&) override {}
    void UseDefaults() override {
        for (int k = 1; k <= 12; ++k)
            positions_[k - 1] = k <= 5 ? k : 0;
    }
    void ClearPositions() override { positions_.fill(0); }
    void Save(const std::string&, bool) override {}

  private:
    std::array<int, 12> positions_{};
};

class CustomFormsQtTest : public testing::EngineDialogsQtTest {
  protected:
    std::string PictureFolder() const override { return QUORIN_CUSTOM_QT_OUTPUT; }
    void RegisterDialogs(DialogEnvironment& env) override {
        profile_ = (folder_ / "wquorin.ini").string();
        ports_.profile = profile_;
        // Looks up the environment's runner at each call instead of copying it, so a runner
        // exchanged later is used here too.
        ports_.run = [&env](const std::string& command, int flags, bool& failed) {
            return env.ports.run(command, flags, failed);
        };
        ports_.menus = &menus_;
        ports_.toolbar = &toolbar_;
        toolbar_.UseDefaults();
        // The windows keep a reference to ports_, which is why it and the objects it points to are
        // members of the fixture.
        RegisterCustomForms(ports_);
    }
    // Shown without a modal loop, pictured, unloaded.
    void Picture(const std::string& name, const std::string& png) {
        ui::Form& form = ui::App().LoadForm(name);
        form.Show();
        Snap(form, png);
        ui::App().Unload(form);
    }

    std::string profile_;
    CustomPorts ports_;
    user_menu_table menus_;
    ColourToolbar toolbar_;
};

TEST_F(CustomFormsQtTest, EveryWindow) {
    // The panels window over a dialog whose panel file holds two panels.
    const std::string panels = (folder_ / "transfer.pnl").string();
    std::ofstream(panels) << "[Panel]\nVersion=1\nEntries=Daily|Monthly\n[Daily]\nCommand=Send "
                             "Series Data\n[Monthly]\nCommand=Send Series Data\n";
    ui::Form& caller = ui::App().NewForm("frmCaller");
    ports_.panels_caller = &caller;
    ports_.panels_command = "Send Series Data";
    {
        ui::Form& form = ui::App().LoadForm(PanelsFormName);
        form.Show();
        form.Get<ui::TextBox>("txtPanelFile").SetText(panels);
        // Moving the focus off the file box is what opens the typed file; the message checked
        // below confirms that it happened.
        form.SetFocus(form.Get("cmbPanels"));
        Snap(form, "frmPanels");
        EXPECT_EQ(form.Get("lblMsg").caption, "Panel file opened.");
        ui::App().Unload(form);
    }
    Picture(StoreFormName, "Store");
    Picture(RestoreFormName, "frmRestore");

    menus_.labels[0] = "Reports";
    menus_.captions[0][0] = "Print GDP";
    menus_.commands[0][0] = "PRINT GDP;";
    menus_.captions[0][1] = "Tell the date";
    menus_.commands[0][1] = "TELL 'today';";
    {
        ui::Form& form = ui::App().LoadForm(UserMenuFormName);
        form.Show();
        Snap(form, "UserMenu");
        form.Get<ui::TabStrip>("tbUserMenu").SetTab(1);
        qt_backend->FormChanged(form);
        Snap(form, "UserMenu_export");
        ui::App().Unload(form);
    }
    {
        // A click on the first active picture takes it off the toolbar.
        ui::Form& form = ui::App().LoadForm(CustomFormName);
        form.Show();
        Snap(form, "frmCustom");
        ASSERT_EQ(toolbar_.Position(1), 1);
        qt_backend->SendClick(form.Get("imgActive", 1));
        // The click travels through the event loop, so events are pumped until the dialog has
        // handled it. Item 2 then moves up from position 2 to 1, because positions close up
        // without a gap.
        EXPECT_TRUE(PumpUntil([this] { return toolbar_.Position(1) == 0; }));
        EXPECT_EQ(toolbar_.Position(2), 1);
        qt_backend->FormChanged(form);
        Snap(form, "frmCustom_toggled");
        ui::App().Unload(form);
    }

    const std::string red = (folder_ / "red.bmp").string();
    const std::string green = (folder_ / "green.bmp").string();
    WriteBmp(red, 0xC03030);
    WriteBmp(green, 0x30A040);
    // A tool's value is the icon file, a comma and the command. It is written before the tool
    // windows load, since they take their buttons from the profile.
    ProfileWriteString("UserTool", "TOOL0", red + ",PRINT GDP;", profile_);
    ProfileWriteString("UserTool", "TOOL3", green + ",TELL 'x';", profile_);
    Picture(ToolsWindowFormName, "UserTools");
    {
        // Clicking a tool shows its command.
        ui::Form& form = ui::App().LoadForm(UserToolDesignFormName);
        form.Show();
        Snap(form, "UserToolDesign");
        qt_backend->SendClick(form.Get("btn3dTool", 3));
        EXPECT_TRUE(PumpUntil(
            [&form] { return form.Get<ui::TextBox>("txtCommand").text() == "TELL 'x';"; }));
        // The first check reads the text the form holds, this one the text in the Qt widget, so
        // the two are shown to agree.
        EXPECT_EQ(qt_backend->WidgetText(form.Get("txtCommand")), "TELL 'x';");
        ui::App().Unload(form);
    }
    // One each for panels, Store, Restore, the tools window and the tool design, and two each for
    // the user menu and the toolbar dialog.
    EXPECT_EQ(pictures_saved_, 9);
}

}  // namespace
}  // namespace quorin::frontend::dialogs

int main(int argc, char** argv) {
    return quorin::ui::testing::RunRealWindowTests(argc, argv, QUORIN_CUSTOM_QT_OUTPUT,
                                                   quorin::frontend::dialogs::testing::qt_backend);
}
