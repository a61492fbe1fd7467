// The print preview window; see print_preview.h.
#include "dialogs/zolt32t/print_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/surface.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

// 1440 twips an inch at 96 pixels an inch. Controls are placed in twips while pages are drawn in
// pixels, so sizes are converted at that border.
constexpr int TwipsPerPixel = 15;
constexpr int ButtonHeight = 360;
constexpr int ButtonWidth = 1200;
constexpr int BarHeight = ButtonHeight + 120;
constexpr int ScrollWidth = 255;
// Pixels of grey around and between the pages.
constexpr int Gap = 12;
// The resolution page drawing is written for; Show scales from it to the resolution on screen.
constexpr double CanvasDpi = 96;
// Indexed by the zoom step. Step 0 means fit to the window: Dpi calculates that value and does not
// read the first entry.
constexpr double ZoomDpi[PreviewZoomSteps] = {0, 96, 144};

struct button {
    const char* name;
    const char* caption;
};

// All of these are created in both layouts and the unused ones hidden, because the handlers and
// Layout look them up by name. An empty caption is filled in by Layout or replaced by a toolbar
// picture.
constexpr button Buttons[] = {
    {"cmdPrint", "&Print..."}, {"cmdNext", "&Next Page"}, {"cmdPrev", "Pre&v Page"},
    {"cmdTwoPage", ""},        {"cmdZoomIn", "Zoom &In"}, {"cmdZoomOut", "Zoom &Out"},
    {"cmdClose", "&Close"},    {"cmdSetup", "&Setup..."}, {"cmdZoom", ""},
};

// The page toolbar: its buttons in their order, each with the caption its tip shows.
constexpr button Tools[] = {{"cmdNext", "Next"},   {"cmdPrev", "Previous"}, {"cmdZoom", "Zoom"},
                            {"cmdPrint", "Print"}, {"cmdSetup", "Setup"},   {"cmdClose", "Close"}};
constexpr int ToolWidth = 420;
constexpr int IndicatorWidth = 1800;
constexpr int ToolPixels = 16;

bool IsTool(const std::string& name) {
    return std::any_of(std::begin(Tools), std::end(Tools),
                       [&name](const button& t) { return name == t.name; });
}

// The toolbar's pictures, drawn black on a clear ground (the desktop greys a disabled one) into
// a folder of their own that goes with this object.
class ToolPictures {
  public:
    ToolPictures() {
        std::error_code ignored;
        std::string pattern =
            (std::filesystem::temp_directory_path(ignored) / "preview_tools.XXXXXX").string();
        // mkdtemp writes the final name into the pattern. On failure folder_ stays empty, Path
        // then gives empty names and the toolbar works without pictures.
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        for (const button& t : Tools)
            Draw(t.name);
    }
    ~ToolPictures() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    ToolPictures(const ToolPictures&) = delete;
    ToolPictures& operator=(const ToolPictures&) = delete;

    // The picture file of a button; empty when it could not be drawn.
    std::string Path(const std::string& name) const {
        const std::string path = folder_ + "/" + name + ".png";
        std::error_code ignored;
        // The folder is tested first, because with an empty folder_ the path would point into the
        // root directory.
        return !folder_.empty() && std::filesystem::exists(path, ignored) ? path : std::string();
    }

  private:
    // Draws one 16 by 16 picture, choosing the shape by the button's name. Nothing is reported on
    // failure: the file is then missing, and Path notices that.
    void Draw(const std::string& name) const {
        std::string error;
        std::unique_ptr<gfx::FrameSurface> frame =
            gfx::OpenFrame(ToolPixels, ToolPixels, error, CanvasDpi);
        if (!frame) return;
        gfx::Canvas& canvas = frame->GetCanvas();
        gfx::Pen pen;
        pen.width = 2;
        gfx::Brush black;
        black.color = {0, 0, 0};
        gfx::Brush white;
        gfx::Brush hollow;
        hollow.style = gfx::BrushStyle::none;
        canvas.SetPen(pen);
        const auto polygon = [&canvas](std::initializer_list<gfx::Point> points) {
            const std::vector<gfx::Point> all(points);
            canvas.Polygon(std::span<const gfx::Point>(all));
        };
        if (name == "cmdNext" || name == "cmdPrev") {
            canvas.SetBrush(black);
            pen.width = 1;
            canvas.SetPen(pen);
            if (name == "cmdNext")
                polygon({{5, 2}, {12, 8}, {5, 14}});
            else
                polygon({{11, 2}, {4, 8}, {11, 14}});
        } else if (name == "cmdZoom") {
            canvas.SetBrush(hollow);
            canvas.Ellipse({2, 2, 8, 8});
            pen.width = 3;
            canvas.SetPen(pen);
            canvas.Line({9.5, 9.5}, {14.5, 14.5});
        } else if (name == "cmdPrint") {
            pen.width = 1;
            canvas.SetPen(pen);
            canvas.SetBrush(white);
            // A line one unit wide centred on a half coordinate covers exactly one row of pixels,
            // so the edges stay sharp. The paper comes first, so that the grey body drawn next
            // covers its lower part.
            canvas.Rectangle({4.5, 1.5, 7, 5});
            gfx::Brush grey;
            grey.color = {128, 128, 128};
            canvas.SetBrush(grey);
            canvas.Rectangle({1.5, 6.5, 13, 5});
            canvas.SetBrush(white);
            canvas.Rectangle({4.5, 10.5, 7, 4});
        } else if (name == "cmdSetup") {
            pen.width = 1;
            canvas.SetPen(pen);
            canvas.SetBrush(white);
            canvas.Rectangle({3.5, 1.5, 9, 13});
            for (const double y : {4.5, 7.5, 10.5})
                canvas.Line({5, y}, {11, y});
        } else if (name == "cmdClose") {
            canvas.Line({3, 3}, {13, 13});
            canvas.Line({13, 3}, {3, 13});
        }
        frame->WritePng(folder_ + "/" + name + ".png");
    }

    std::string folder_;
};

// What the window shows: the first page shown, how many side by side, the zoom step and, when
// zoomed, the pixel row at the window's top.
class PreviewState {
  public:
    // A page count other than 2 is taken as 1. The tools are borrowed, may be null, and must
    // outlive this object.
    PreviewState(const preview_document& document, int pages_shown, const ToolPictures* tools)
        : document_(document), tools_(tools), pages_shown_(pages_shown == 2 ? 2 : 1) {}

    void Design(ui::Form& form);
    int pages_shown() const { return pages_shown_; }
    bool print_chosen() const { return print_chosen_; }

  private:
    // One page at a time while zoomed, and never two of a one-page document.
    bool OnePage() const { return zoom_ > 0 || document_.page_count < 2 || pages_shown_ == 1; }
    // The size of a screenful: 1 for a single page, 2 side by side, or across times down for a
    // grid, so 3 by 2 gives 6.
    int PagesVisible() const { return Across() * Down(); }
    bool Grid() const { return document_.across > 0 && document_.down > 0; }
    // The columns and rows of pages the window shows now.
    int Across() const { return OnePage() ? 1 : Grid() ? document_.across : 2; }
    int Down() const { return OnePage() || !Grid() ? 1 : document_.down; }
    void Layout();
    void Show();
    // The page that comes first in view; with the page toolbar the page made current, whose
    // screenful of pages is then shown.
    void GoTo(int page);
    bool Toolbar() const { return document_.page_toolbar; }
    // Setup appears only when the document can do it. With the page toolbar just the buttons in
    // Tools appear, otherwise all but cmdZoom, whose place the Zoom In and Zoom Out pair takes.
    bool Shown(const std::string& name) const {
        if (name == "cmdSetup" && !document_.setup) return false;
        return Toolbar() ? IsTool(name) : name != "cmdZoom";
    }
    void DesignToolbar(ui::Form& form);
    // Pixels an inch of the pages at the current step for a picture of the given size.
    double Dpi(int width, int height) const;

    // A copy: Setup may change it.
    preview_document document_;
    const ToolPictures* tools_;
    ui::Form* form_ = nullptr;
    int pages_shown_;
    // The first page in view, counted from 1. With the page toolbar it is the start of the
    // screenful that holds current_.
    int page_ = 1;
    // The page toolbar's current page.
    int current_ = 1;
    int zoom_ = 0;
    bool print_chosen_ = false;
};

ui::CommandButton& AddButton(ui::Form& form, const button& b, int left) {
    auto& control = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, b.name);
    control.caption = b.caption;
    control.left = left;
    control.top = 60;
    control.width = ButtonWidth;
    control.height = ButtonHeight;
    return control;
}

// Builds the controls, connects them and shows page 1. All controls must exist before GoTo at the
// end, since Layout and Show look them up by name, and DesignToolbar needs the buttons and lblPage
// in place.
void PreviewState::Design(ui::Form& form) {
    form_ = &form;
    form.caption = document_.title.empty() ? "Print Preview" : document_.title + " - Print Preview";
    // Most of the screen, as the program's own window would be.
    form.Resize(std::max(10800, form.app().screen_width() * 4 / 5),
                std::max(7200, form.app().screen_height() * 9 / 10));
    form.left = (form.app().screen_width() - form.width()) / 2;
    form.top = (form.app().screen_height() - form.height()) / 2;
    int left = 60;
    for (const button& b : Buttons) {
        auto& control = AddButton(form, b, left);
        control.visible = Shown(b.name);
        // A hidden button takes no room, so the row has no gaps.
        if (control.visible) left += ButtonWidth + 60;
    }
    auto& page = form.Add<ui::Label>(ui::ControlKind::Label, "lblPage");
    page.left = left + 60;
    page.top = 120;
    page.width = 1500;
    if (Toolbar()) DesignToolbar(form);
    auto& picture = form.Add<ui::PictureBox>(ui::ControlKind::PictureBox, "picPages");
    picture.has_font = false;
    auto& scroll = form.Add<ui::ScrollBar>(ui::ControlKind::VScrollBar, "vsbPage");
    scroll.visible = false;
    scroll.small_change = 40;
    // Scrolling repaints only; sizes and button states do not depend on the scroll position.
    scroll.events.Change = [this] { Show(); };
    scroll.events.Scroll = [this] { Show(); };

    // Only notes the choice and closes the window. ShowPrintPreview does the printing once the
    // window is gone.
    form.Get("cmdPrint").events.Click = [this] {
        print_chosen_ = true;
        form_->Unload();
    };
    // The toolbar steps by one page, the plain layout by a whole screenful. GoTo clamps the
    // result, so running past either end does no harm.
    form.Get("cmdNext").events.Click = [this] {
        GoTo(Toolbar() ? current_ + 1 : page_ + PagesVisible());
    };
    form.Get("cmdPrev").events.Click = [this] {
        GoTo(Toolbar() ? current_ - 1 : page_ - PagesVisible());
    };
    // Toggles between fitting the window and the first zoom step. It uses current_, which is kept
    // up to date only with the page toolbar, the one layout that shows this button.
    form.Get("cmdZoom").events.Click = [this] {
        zoom_ = zoom_ > 0 ? 0 : 1;
        form_->Get<ui::ScrollBar>("vsbPage").SetValue(0);
        GoTo(current_);
    };
    form.Get("cmdTwoPage").events.Click = [this] {
        pages_shown_ = pages_shown_ == 2 ? 1 : 2;
        GoTo(page_);
    };
    form.Get("cmdZoomIn").events.Click = [this] {
        zoom_ = std::min(zoom_ + 1, PreviewZoomSteps - 1);
        // Back to the top first, so the new step does not start at an offset that belonged to
        // another page height.
        form_->Get<ui::ScrollBar>("vsbPage").SetValue(0);
        GoTo(page_);
    };
    form.Get("cmdZoomOut").events.Click = [this] {
        zoom_ = std::max(zoom_ - 1, 0);
        form_->Get<ui::ScrollBar>("vsbPage").SetValue(0);
        GoTo(page_);
    };
    form.Get("cmdSetup").events.Click = [this] {
        // Setup works on this object's copy and may change the page size or count. False leaves
        // the view alone; otherwise GoTo clamps the page to the new count and redraws.
        if (!document_.setup || !document_.setup(document_)) return;
        form_->Get<ui::ScrollBar>("vsbPage").SetValue(0);
        GoTo(Toolbar() ? current_ : page_);
    };
    auto& close = form.Get<ui::CommandButton>("cmdClose");
    close.SetCancel(true);
    close.events.Click = [this] { form_->Unload(); };
    form.events.Resize = [this] {
        // A minimized window has no useful area to lay out; the view is kept as it was.
        if (form_->window_state() == ui::WindowMinimized) return;
        Layout();
        Show();
    };
    GoTo(1);
}

// Places the buttons again in the order of Tools, replacing the positions Design gave them from
// Buttons.
void PreviewState::DesignToolbar(ui::Form& form) {
    int left = 60;
    for (const button& t : Tools) {
        auto& tool = form.Get<ui::CommandButton>(t.name);
        if (!tool.visible) continue;
        // The page indicator goes just before Close, with 120 twips on either side. The
        // std::string makes this compare text; two plain pointers would compare addresses.
        if (t.name == std::string("cmdClose")) {
            auto& page = form.Get("lblPage");
            page.left = left + 120;
            page.width = IndicatorWidth;
            left += IndicatorWidth + 240;
        }
        tool.caption.clear();
        tool.tool_tip_text = t.caption;
        if (tools_ != nullptr) tool.picture = tools_->Path(t.name);
        tool.left = left;
        tool.width = ToolWidth;
        left += ToolWidth + 30;
    }
}

void PreviewState::GoTo(int page) {
    if (Toolbar()) {
        // An empty document still counts as one page, which keeps the clamp's bounds in order.
        current_ = std::clamp(page, 1, std::max(1, document_.page_count));
        const int shown = PagesVisible();
        // Integer division finds the start of the screenful: with 6 pages in view and page 8
        // current, 7 / 6 * 6 + 1 = 7, so pages 7 to 12 are shown.
        page_ = (current_ - 1) / shown * shown + 1;
    } else {
        // The last start that still fills the window: 10 pages shown two at a time stop at 9, so
        // Next from page 9 stays there.
        const int last_first = std::max(1, document_.page_count - PagesVisible() + 1);
        page_ = std::clamp(page, 1, last_first);
    }
    // Layout must come first, because Show draws to the picture size and scroll position it sets.
    Layout();
    Show();
}

double PreviewState::Dpi(int width, int height) const {
    if (zoom_ > 0) return ZoomDpi[zoom_];
    const int across = Across();
    const int down = Down();
    // The gaps are taken off before dividing by the inches of paper. One page of 21 by 29.7 cm in
    // 1000 by 800 pixels gives 776 / 11.69 = 66.4 by height and 118 by width; the smaller fits
    // both ways.
    const double by_height =
        (height - (down + 1.0) * Gap) / (down * document_.page_height_cm / 2.54);
    const double by_width =
        (width - (across + 1.0) * Gap) / (across * document_.page_width_cm / 2.54);
    // The lower limit keeps the scale positive when the window is smaller than its gaps.
    return std::max(1.0, std::min(by_height, by_width));
}

void PreviewState::Layout() {
    ui::Form& form = *form_;
    auto& picture = form.Get("picPages");
    auto& scroll = form.Get<ui::ScrollBar>("vsbPage");
    picture.left = 0;
    picture.top = BarHeight;
    picture.height = std::max(TwipsPerPixel, form.height() - BarHeight - 400);
    const int full_width = std::max(TwipsPerPixel, form.width() - 120);
    // The full width will do although the scroll bar may take some of it: the bar shows only when
    // zoomed, and then the resolution does not depend on the width.
    const double dpi = Dpi(full_width / TwipsPerPixel, picture.height / TwipsPerPixel);
    const int page_pixels =
        static_cast<int>(std::lround(document_.page_height_cm / 2.54 * dpi)) + 2 * Gap;
    // Pixels by which the page and its gaps exceed the picture. A page of 29.7 cm at 96 an inch is
    // 1123 + 24 = 1147 pixels, so a picture 700 high leaves 447 to scroll.
    const int overflow = page_pixels - picture.height / TwipsPerPixel;
    scroll.visible = zoom_ > 0 && overflow > 0;
    picture.width = scroll.visible ? full_width - ScrollWidth : full_width;
    scroll.left = picture.width;
    scroll.top = picture.top;
    scroll.width = ScrollWidth;
    scroll.height = picture.height;
    scroll.max = std::max(0, overflow);
    // A page step keeps 40 pixels of the previous view, the same distance as one small step.
    scroll.large_change = std::max(1, picture.height / TwipsPerPixel - 40);
    // A taller window or a smaller page can leave the old position beyond the new end.
    if (scroll.value() > scroll.max) scroll.SetValue(scroll.max);

    const int shown = PagesVisible();
    // The caption names what a click will do, not what is shown now.
    form.Get("cmdTwoPage").caption = pages_shown_ == 2 ? "&One Page"
                                     : Grid()          ? "&All Pages"
                                                       : "&Two Page";
    form.Get("cmdTwoPage").SetEnabled(zoom_ == 0 && document_.page_count > 1);
    form.Get("cmdNext").SetEnabled(page_ + shown <= document_.page_count);
    form.Get("cmdPrev").SetEnabled(page_ > 1);
    form.Get("cmdZoomIn").SetEnabled(zoom_ < PreviewZoomSteps - 1);
    form.Get("cmdZoomOut").SetEnabled(zoom_ > 0);
    form.Get("cmdPrint").SetEnabled(static_cast<bool>(document_.print));
    // The states set above follow page_, which moves by screenfuls. Here the buttons step
    // current_, so Next and Previous are set again from that, and the label names a single page.
    if (Toolbar()) {
        const int count = std::max(1, document_.page_count);
        form.Get("cmdNext").SetEnabled(current_ < count);
        form.Get("cmdPrev").SetEnabled(current_ >= 2);
        form.Get("lblPage").caption =
            "Page " + std::to_string(current_) + " of " + std::to_string(count);
        return;
    }
    // Cut at the last page, so a screenful that is not full does not name pages past the end.
    const int last = std::min(page_ + shown - 1, document_.page_count);
    form.Get("lblPage").caption =
        last > page_ ? "Pages " + std::to_string(page_) + "-" + std::to_string(last)
                     : "Page " + std::to_string(page_);
}

// Draws the pages in view on an off-screen frame the size of the picture and hands over its
// pixels. If no frame can be opened, the picture keeps what it showed before.
void PreviewState::Show() {
    auto& picture = form_->Get<ui::PictureBox>("picPages");
    const int width = std::max(1, picture.width / TwipsPerPixel);
    const int height = std::max(1, picture.height / TwipsPerPixel);
    std::string error;
    std::unique_ptr<gfx::FrameSurface> frame = gfx::OpenFrame(width, height, error, CanvasDpi);
    if (!frame) return;
    gfx::Canvas& canvas = frame->GetCanvas();
    gfx::Brush grey;
    grey.color = {0x80, 0x80, 0x80};
    gfx::Pen none;
    none.visible = false;
    canvas.SetPen(none);
    canvas.SetBrush(grey);
    canvas.Rectangle({0, 0, static_cast<double>(width), static_cast<double>(height)});

    const double dpi = Dpi(width, height);
    const double scale = dpi / CanvasDpi;
    const double page_w = document_.page_width_cm / 2.54 * dpi;
    const double page_h = document_.page_height_cm / 2.54 * dpi;
    const int shown = PagesVisible();
    const int across = Across();
    const int down = Down();
    const double all_w = across * page_w + (across - 1) * Gap;
    const double all_h = down * page_h + (down - 1) * Gap;
    // Centres the pages, but a page wider than the window starts at the gap, so its left edge
    // stays in view.
    const double x0 = std::max<double>(Gap, (width - all_w) / 2);
    const auto& scroll = form_->Get<ui::ScrollBar>("vsbPage");
    // Zoomed, the page moves up by the scrolled pixels. At the scroll bar's maximum its lower edge
    // is one gap above the bottom of the picture.
    const double y0 =
        zoom_ > 0 ? Gap - scroll.value() : std::max<double>(Gap, (height - all_h) / 2);
    for (int i = 0; i < shown && page_ + i <= document_.page_count; ++i) {
        // Place i is filled down the columns or along the rows. In a grid 3 across and 2 down, i =
        // 1 is column 0, row 1 when going down first, otherwise column 1, row 0.
        const int column = document_.down_first ? i / down : i % across;
        const int row = document_.down_first ? i % down : i / across;
        const gfx::Rect sheet{x0 + column * (page_w + Gap), y0 + row * (page_h + Gap), page_w,
                              page_h};
        gfx::Pen edge;
        gfx::Brush white;
        canvas.SetPen(edge);
        canvas.SetBrush(white);
        canvas.Rectangle(sheet);
        canvas.Save();
        // The clip is set before the transform because the sheet is in frame pixels. It keeps a
        // page that draws past its edges off its neighbours.
        canvas.ClipToRect(sheet);
        // Scaling applies first, then the move: at 48 pixels an inch the scale is 0.5, so a page
        // point at (96, 96) lands 48 pixels right of and below the sheet's corner.
        canvas.SetTransform(gfx::Transform::Translation(sheet.x, sheet.y)
                                .After(gfx::Transform::Scaling(scale, scale)));
        if (document_.draw_page) document_.draw_page(canvas, page_ + i);
        canvas.Restore();
    }
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The row number is ignored and rows are simply appended, so this relies on their arriving in
    // order from the top.
    frame->ReadRows(
        [&](int, const std::uint32_t* row) { pixels.insert(pixels.end(), row, row + width); });
    picture.SetPixels(width, height, pixels);
}

}  // namespace

// On entry `pages_shown` gives the starting layout; on return it holds the one last chosen, so a
// caller can keep it for the next preview.
void ShowPrintPreview(const preview_document& document, int& pages_shown) {
    // Declared before the state that borrows it, so the picture files last as long as the state
    // and the window.
    std::unique_ptr<ToolPictures> tools;
    if (document.page_toolbar) tools = std::make_unique<ToolPictures>();
    PreviewState state(document, pages_shown, tools.get());
    ui::App().RegisterForm(PrintPreviewFormName, [&state](ui::Form& form) { state.Design(form); });
    ui::Form& form = ui::App().LoadForm(PrintPreviewFormName);
    form.Show(true);
    // The buttons may have unloaded the form already; otherwise it is unloaded here, while the
    // state its handlers use still exists.
    if (form.loaded()) form.Unload();
    // The design refers to this call's state: nothing may load the form after it.
    ui::App().RegisterForm(PrintPreviewFormName, [](ui::Form&) {});
    pages_shown = state.pages_shown();
    // Runs after the window is gone, and calls the caller's own document, not the copy that Setup
    // works on.
    if (state.print_chosen() && document.print) document.print();
}

}  // namespace quorin::dialogs
