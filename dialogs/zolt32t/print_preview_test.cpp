// The print preview headless: paging one and two pages at a time, the zoom steps with their
// scroll bar, Print and Close, and the pages drawn where the window shows them.
#include "dialogs/zolt32t/print_preview.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dialogs/zolt32t/text_pages.h"
#include "platform/gfx/canvas.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::dialogs {
namespace {

class PrintPreviewTest : public ui::testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        document_.title = "DAILY.CMD";
        document_.page_count = 5;
        document_.draw_page = [this](gfx::Canvas& canvas, int page) {
            drawn_.insert(page);
            // A black band across the page's top marks a drawn page.
            gfx::Brush black;
            black.color = {0, 0, 0};
            canvas.SetBrush(black);
            return canvas.Rectangle({0, 0, 794, 100});
        };
        document_.print = [this] { ++printed_; };
    }
    void TearDown() override {
        ui::App().UnloadAll();
        ui::App().Reset();
        UiTest::TearDown();
    }
    // Runs the preview with `script` while it is shown; returns the pages shown at its end.
    int Run(int pages_shown, const std::function<void(ui::Form&)>& script) {
        driver().OnModal(PrintPreviewFormName, script);
        ShowPrintPreview(document_, pages_shown);
        return pages_shown;
    }
    static std::string PageText(ui::Form& form) { return form.Get("lblPage").caption; }
    static bool On(ui::Form& form, const char* button) { return form.Get(button).enabled(); }

    preview_document document_;
    std::set<int> drawn_;
    int printed_ = 0;
};

TEST_F(PrintPreviewTest, PagesOneAtATimeStopAtTheEnds) {
    const int shown = Run(1, [this](ui::Form& form) {
        EXPECT_EQ(form.caption, "DAILY.CMD - Print Preview");
        EXPECT_EQ(PageText(form), "Page 1");
        EXPECT_FALSE(On(form, "cmdPrev"));
        for (int i = 0; i < 4; ++i)
            driver().Click(form.Get("cmdNext"));
        EXPECT_EQ(PageText(form), "Page 5");
        EXPECT_FALSE(On(form, "cmdNext"));
        EXPECT_TRUE(On(form, "cmdPrev"));
        driver().Click(form.Get("cmdPrev"));
        EXPECT_EQ(PageText(form), "Page 4");
        driver().Click(form.Get("cmdClose"));
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(printed_, 0);
    EXPECT_EQ(drawn_, (std::set<int>{1, 2, 3, 4, 5}));
}

TEST_F(PrintPreviewTest, TwoPagesSideBySideAndTheChoiceIsKept) {
    const int shown = Run(1, [this](ui::Form& form) {
        EXPECT_EQ(form.Get("cmdTwoPage").caption, "&Two Page");
        driver().Click(form.Get("cmdTwoPage"));
        EXPECT_EQ(form.Get("cmdTwoPage").caption, "&One Page");
        EXPECT_EQ(PageText(form), "Pages 1-2");
        driver().Click(form.Get("cmdNext"));
        EXPECT_EQ(PageText(form), "Pages 3-4");
        // The last pair ends at the last page.
        driver().Click(form.Get("cmdNext"));
        EXPECT_EQ(PageText(form), "Pages 4-5");
        EXPECT_FALSE(On(form, "cmdNext"));
        // Both pages are on the picture: two white sheets over the grey.
        const ui::Picture& picture = form.Get<ui::PictureBox>("picPages").picture;
        ASSERT_FALSE(picture.empty());
        const int row = picture.height * 7 / 8;
        int sheets = 0;
        bool in_sheet = false;
        for (int x = 0; x < picture.width; ++x) {
            const bool white = (picture.pixels[static_cast<std::size_t>(row * picture.width + x)] &
                                0xFFFFFFu) == 0xFFFFFFu;
            if (white && !in_sheet) ++sheets;
            in_sheet = white;
        }
        EXPECT_EQ(sheets, 2);
        driver().Click(form.Get("cmdClose"));
    });
    EXPECT_EQ(shown, 2);
}

TEST_F(PrintPreviewTest, ZoomShowsOnePageWithAScrollBar) {
    Run(2, [this](ui::Form& form) {
        EXPECT_FALSE(On(form, "cmdZoomOut"));
        EXPECT_FALSE(form.Get("vsbPage").visible);
        driver().Click(form.Get("cmdZoomIn"));
        EXPECT_EQ(PageText(form), "Page 1");
        EXPECT_FALSE(On(form, "cmdTwoPage"));
        EXPECT_TRUE(form.Get("vsbPage").visible);
        // Scrolled to the bottom, the page's lower half (white) fills the top of the picture.
        auto& scroll = form.Get<ui::ScrollBar>("vsbPage");
        scroll.SetValue(scroll.max);
        const ui::Picture& picture = form.Get<ui::PictureBox>("picPages").picture;
        EXPECT_EQ(picture.pixels[static_cast<std::size_t>(picture.width / 2)] & 0xFFFFFFu,
                  0xFFFFFFu);
        driver().Click(form.Get("cmdZoomIn"));
        EXPECT_FALSE(On(form, "cmdZoomIn"));
        driver().Click(form.Get("cmdZoomOut"));
        driver().Click(form.Get("cmdZoomOut"));
        EXPECT_FALSE(form.Get("vsbPage").visible);
        EXPECT_EQ(PageText(form), "Pages 1-2");
        driver().Click(form.Get("cmdClose"));
    });
}

TEST_F(PrintPreviewTest, PrintClosesThePreviewAndPrintsOnce) {
    Run(1, [this](ui::Form& form) {
        driver().Click(form.Get("cmdPrint"));
        EXPECT_EQ(printed_, 0) << "printing waits until the preview has closed";
    });
    EXPECT_EQ(printed_, 1);
    EXPECT_EQ(ui::App().FindForm(PrintPreviewFormName), nullptr);
}

TEST_F(PrintPreviewTest, AOnePageDocumentOffersNoPaging) {
    document_.page_count = 1;
    document_.print = nullptr;
    const int shown = Run(2, [this](ui::Form& form) {
        EXPECT_EQ(PageText(form), "Page 1");
        for (const char* button : {"cmdNext", "cmdPrev", "cmdTwoPage", "cmdPrint"})
            EXPECT_FALSE(On(form, button)) << button;
        driver().Click(form.Get("cmdClose"));
    });
    EXPECT_EQ(shown, 2) << "the stored choice stays for longer documents";
}

// The captioned buttons stay unless a program asks for the page toolbar.
TEST_F(PrintPreviewTest, ThePageToolbarIsOnlyThereWhenAskedFor) {
    Run(1, [this](ui::Form& form) {
        EXPECT_FALSE(form.Get("cmdZoom").visible);
        EXPECT_TRUE(form.Get("cmdZoomIn").visible);
        EXPECT_EQ(form.Get("cmdNext").caption, "&Next Page");
        EXPECT_TRUE(form.Get<ui::CommandButton>("cmdNext").picture.empty());
        driver().Click(form.Get("cmdClose"));
    });
}

// With the page toolbar the indicator counts the current page among all; a page of a grid of
// pages can be current; a one-page document greys both arrows; Setup stays hidden without a
// setup of the program's.
TEST_F(PrintPreviewTest, ThePageToolbarMovesTheCurrentPageByOne) {
    document_.page_toolbar = true;
    document_.across = 2;
    document_.down = 2;
    Run(2, [this](ui::Form& form) {
        EXPECT_EQ(PageText(form), "Page 1 of 5");
        for (const char* hidden : {"cmdTwoPage", "cmdZoomIn", "cmdZoomOut", "cmdSetup"})
            EXPECT_FALSE(form.Get(hidden).visible) << hidden;
        EXPECT_EQ(form.Get("cmdNext").caption, "");
        EXPECT_EQ(form.Get("cmdNext").tool_tip_text, "Next");
        for (int i = 0; i < 4; ++i)
            driver().Click(form.Get("cmdNext"));
        // The fifth page is on the second screenful of four.
        EXPECT_EQ(PageText(form), "Page 5 of 5");
        EXPECT_FALSE(On(form, "cmdNext"));
        EXPECT_TRUE(On(form, "cmdPrev"));
        drawn_.clear();
        driver().Click(form.Get("cmdZoom"));
        EXPECT_EQ(drawn_, (std::set<int>{5}));
        driver().Click(form.Get("cmdPrev"));
        EXPECT_EQ(PageText(form), "Page 4 of 5");
        driver().Click(form.Get("cmdClose"));
    });
    document_.page_count = 1;
    Run(1, [this](ui::Form& form) {
        EXPECT_EQ(PageText(form), "Page 1 of 1");
        EXPECT_FALSE(On(form, "cmdNext"));
        EXPECT_FALSE(On(form, "cmdPrev"));
        driver().Click(form.Get("cmdClose"));
    });
}

TEST(TextPages, CountAndDrawFollowTheLinesAPageHolds) {
    EXPECT_EQ(TextPageCount(0, false), 1);
    const int per_page = [] {
        int n = 1;
        while (TextPageCount(static_cast<std::size_t>(n + 1), false) == 1)
            ++n;
        return n;
    }();
    EXPECT_GT(per_page, 40);
    EXPECT_EQ(TextPageCount(static_cast<std::size_t>(per_page) * 2 + 1, false), 3);
    EXPECT_GT(TextPageCount(static_cast<std::size_t>(per_page), true), 1)
        << "a header takes lines off every page";
}

}  // namespace
}  // namespace quorin::dialogs
