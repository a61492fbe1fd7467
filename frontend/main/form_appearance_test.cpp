// Form appearance by locale: the double-byte fonts, bold turned off, flat controls on the
// button face and the form's place.
#include "frontend/main/form_appearance.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {
namespace {

// Builds one headless form with controls that differ in kind, size and appearance, so that each
// test can set a locale, run the finishing and compare controls that must change with controls
// that must not. Locale variables belong to the whole process: SetUp removes the two that outrank
// LANG, the tests set LANG themselves, and TearDown puts LANG back to C.
class FormAppearanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        // The driver is installed before the first form is made, and TearDown lets it go only
        // after the forms are unloaded.
        driver_ = std::make_unique<ui::UiDriver>();
        form_ = &ui::App().NewForm("frmLooks");
        form_->font.size = 8.25;
        form_->font.bold = true;
        form_->Resize(6000, 3000);
        auto add = [this](ui::ControlKind kind, const char* name, double size, bool bold,
                          int appearance) -> ui::Control& {
            ui::Control& c = form_->Add(kind, name);
            c.font.size = size;
            c.font.bold = bold;
            c.appearance = appearance;
            // A colour that no style rule sets, so a control that still has it was left alone.
            c.back_color = ui::Rgb(1, 2, 3);
            return c;
        };
        add(ui::ControlKind::TextBox, "txtSmall", 8.25, true, 1);
        add(ui::ControlKind::CommandButton, "btnLarge", 12, true, 1);
        add(ui::ControlKind::Label, "lblFlat", 8.25, true, 0);
        add(ui::ControlKind::Label, "lblRaised", 8.25, true, 1);
        add(ui::ControlKind::Panel3D, "pnlPanel", 8.25, true, 1);
        add(ui::ControlKind::PictureBox, "picPicture", 8.25, true, 0);
    }
    void TearDown() override {
        ui::App().UnloadAll();
        driver_.reset();
        setenv("LANG", "C", 1);
    }
    const ui::Control& C(const char* name) { return form_->Get(name); }

    std::unique_ptr<ui::UiDriver> driver_;
    ui::Form* form_ = nullptr;
};

struct locale_case {
    const char* lang;
    int lcid;
};

TEST_F(FormAppearanceTest, LocaleIdsFromTheEnvironment) {
    const locale_case cases[] = {
        {"ja_JP.UTF-8", 1041}, {"ko_KR.EUC-KR", 1042},
        {"zh_TW.Big5", 1028},  {"zh_CN.GB18030", 2052},
        {"en_US.UTF-8", 1033}, {"C", 0},
        {"POSIX", 0},          {"", 0},
    };
    for (const locale_case& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(UserLocale(), c.lcid) << c.lang;
    }
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(UserLocale(), 1041) << "LC_ALL comes first";
    // LC_ALL has to go first, because while it is set it hides the value of LC_MESSAGES.
    unsetenv("LC_ALL");
    setenv("LC_MESSAGES", "ko_KR.UTF-8", 1);
    EXPECT_EQ(UserLocale(), 1042) << "then LC_MESSAGES";
}

TEST_F(FormAppearanceTest, AJapaneseLocaleTakesItsFontAtNinePointsAtLeast) {
    setenv("LANG", "ja_JP.UTF-8", 1);
    InitFormAppearance(*form_);
    // The common name is expected because the face's own name is used only when the model text is
    // in code page 932.
    EXPECT_EQ(form_->font.name, "MS PGothic");
    EXPECT_EQ(form_->font.charset, 128);
    // The form began at 8.25 points, so this checks the lower bound of 9.
    EXPECT_EQ(form_->font.size, 9);
    EXPECT_EQ(C("txtSmall").font.name, "MS PGothic");
    EXPECT_EQ(C("txtSmall").font.size, 9);
    EXPECT_EQ(C("btnLarge").font.size, 12) << "a larger font keeps its size";
    EXPECT_EQ(C("btnLarge").font.charset, 128);
    EXPECT_NE(C("lblFlat").font.name, "MS PGothic") << "labels keep their face";
    EXPECT_FALSE(C("txtSmall").font.bold);
    std::string name;
    double size = 0;
    bool bold = false;
    DefaultOutputFont(name, size, bold);
    EXPECT_EQ(name, "System");
    EXPECT_TRUE(bold);
}

TEST_F(FormAppearanceTest, AnEnglishLocaleOnlyTurnsBoldOffAndCentres) {
    setenv("LANG", "en_US.UTF-8", 1);
    // A copy, not a reference, so it still holds the old font after the form has been finished.
    const ui::Font before = C("txtSmall").font;
    InitFormAppearance(*form_);
    EXPECT_EQ(C("txtSmall").font.name, before.name);
    EXPECT_EQ(C("txtSmall").font.size, before.size);
    EXPECT_EQ(C("txtSmall").font.charset, 0);
    for (const char* name : {"txtSmall", "btnLarge", "lblFlat", "lblRaised", "pnlPanel"})
        EXPECT_FALSE(C(name).font.bold) << name;
    EXPECT_TRUE(C("picPicture").font.bold) << "pictures are left alone";
    EXPECT_EQ(C("lblFlat").back_color, ui::SystemButtonFace);
    // This label differs from lblFlat only in its appearance of 1, which keeps its colour;
    // pnlPanel has the same appearance and is recoloured all the same, as panels are.
    EXPECT_EQ(C("lblRaised").back_color, ui::Rgb(1, 2, 3));
    EXPECT_EQ(C("pnlPanel").back_color, ui::SystemButtonFace);
    EXPECT_EQ(C("picPicture").back_color, ui::Rgb(1, 2, 3));
    EXPECT_EQ(form_->left, (ui::App().screen_width() - 6000) / 2);
    EXPECT_EQ(form_->top, (ui::App().screen_height() - 3000) / 4);
    std::string name;
    double size = 0;
    // Starts as the opposite of the expected answer, so the check fails if DefaultOutputFont does
    // not write it.
    bool bold = true;
    DefaultOutputFont(name, size, bold);
    EXPECT_EQ(name, "Terminal");
    EXPECT_EQ(size, 9);
    EXPECT_FALSE(bold);
}

TEST_F(FormAppearanceTest, AFormTallerThanTheScreenGoesAboveItsTop) {
    // With the form twice the screen height h, top comes to (h - 2h) / 4, a quarter of the screen
    // above its upper edge.
    form_->Resize(6000, ui::App().screen_height() * 2);
    CenterForm(*form_);
    EXPECT_LT(form_->top, 0);
}

}  // namespace
}  // namespace quorin::frontend
