// Saved dialog places: read back, rounded, and the centre of the screen for what cannot serve.
#include "graph/editor/dialog_position.h"

#include "graph/editor/chart_test_util.h"
#include "graph/editor/chartex_state.h"

namespace quorin::chart {
namespace {

class DialogPositionTest : public testing::ChartSessionTest {};

TEST_F(DialogPositionTest, SavedPlacesAndTheCentre) {
    ui::Form& form = ui::App().NewForm("frmProbe");
    form.caption = "Legend Properties";
    form.Resize(4000, 3000);
    // The tested code rounds a half where this division cuts it off; the two agree as long as
    // screen and form sizes differ by an even number.
    const int centre_left = (ui::App().screen_width() - 4000) / 2;
    const int centre_top = (ui::App().screen_height() - 3000) / 2;
    struct Case {
        const char* saved;
        int left, top;
    };
    // 12.5 gives 12 and 13.5 gives 14, as halves round to the even number. The other rows lack the
    // comma or one half, hold 32767, exceed 16 bits or are empty.
    const Case cases[] = {
        {"12.5,300", 12, 300},
        {"13.5,-20", 14, -20},
        {"12 300", centre_left, centre_top},
        {",300", centre_left, centre_top},
        {"300,", centre_left, centre_top},
        {"32767,10", centre_left, centre_top},
        {"10,32767", centre_left, centre_top},
        {"99999,10", centre_left, centre_top},
        {"", centre_left, centre_top},
    };
    for (const Case& c : cases) {
        frontend::ProfileWriteString(DialogPositionSection, form.caption, c.saved, SettingsFile);
        // No saved row expects -1, so a restore that left the form alone would be noticed.
        form.left = form.top = -1;
        restoreDialogPosition(form);
        EXPECT_EQ(form.left, c.left) << c.saved;
        EXPECT_EQ(form.top, c.top) << c.saved;
    }
    form.left = 1234;
    form.top = 567;
    saveDialogPosition(form);
    EXPECT_EQ(readSettingText(DialogPositionSection, "Legend Properties", ""), "1234,567");
    // Moving the form away first proves that 1234 and 567 come from the settings.
    form.left = form.top = 0;
    restoreDialogPosition(form);
    EXPECT_EQ(form.left, 1234);
    EXPECT_EQ(form.top, 567);
}

}  // namespace
}  // namespace quorin::chart
