#include "graph/batch/batch_graph_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/gfx/kit_device.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::graph {

namespace {

constexpr int kMargin = 120;  // twips around the picture and between it and the buttons
constexpr int kButtonWidth = 1215, kButtonHeight = 375, kButtonGap = 120;
// The frame and caption of a sizable window, in twips, added to the client area.
constexpr int kFrameWidth = 240, kFrameHeight = 645;
constexpr int kLongestInterval = 65535;  // what a timer's interval can hold

std::uint32_t NextWindowId() {
    static std::atomic<std::uint32_t> next{0x51C00000u};
    return next++;
}

void Design(ui::Form& form) {
    form.caption = "QUORIN Graph";
    form.border_style = 2;
    form.help_context_id = 90;
    form.Add<ui::PictureBox>(ui::ControlKind::PictureBox, "picGraph");
    auto& close = form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdClose");
    close.caption = "Close";
    form.SetDefaultButton(&close);
    form.SetCancelButton(&close);
    form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdCopy").caption = "&Copy";
    form.Add<ui::CommandButton>(ui::ControlKind::CommandButton, "cmdHelp").caption = "&Help";
    form.Add<ui::Timer>(ui::ControlKind::Timer, "tmrHold");
}

}  // namespace

WindowBatchGraphScreen::WindowBatchGraphScreen() : window_(NextWindowId()) {
    Register();
}

WindowBatchGraphScreen::~WindowBatchGraphScreen() {
    gfx::kit::TheDevices().Unregister(window_);
    if (ui::Form* form = ui::App().FindForm(kBatchGraphFormName); form && form->loaded())
        ui::App().Unload(*form);
}

// The picture's pixels come from the graphics kit's window of this id.
void WindowBatchGraphScreen::Register() {
    gfx::kit::TheDevices().Unregister(window_);
    gfx::kit::TheDevices().RegisterWindow(
        window_, picture_width_, picture_height_,
        [](const std::vector<std::uint8_t>& rgb, int width, int height) {
            ui::Form* form = ui::App().FindForm(kBatchGraphFormName);
            if (form == nullptr || !form->loaded()) return;
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                            static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
            form->Get<ui::PictureBox>("picGraph").SetPixels(width, height, pixels);
        });
}

ui::Form& WindowBatchGraphScreen::LoadedForm() {
    ui::Application& app = ui::App();
    if (!app.HasDesign(kBatchGraphFormName)) app.RegisterForm(kBatchGraphFormName, Design);
    ui::Form& form = app.LoadForm(kBatchGraphFormName);
    // The handlers are this screen's: the form may have been loaded for another one.
    form.Get("cmdClose").events.Click = [this] { Hide(); };
    form.Get("cmdCopy").events.Click = [this] {
        if (copy_) copy_();
    };
    form.Get("cmdHelp").events.Click = [&form] { ui::ShowHelp(form.help_context_id); };
    form.Get("tmrHold").events.Timer = [this, &form] { HoldTick(form); };
    // Closing the window only hides it: the object keeps its form for the next request.
    form.events.QueryUnload = [this](bool& cancel, int mode) {
        if (mode != ui::UnloadFromControlMenu) return;
        cancel = true;
        Hide();
    };
    form.events.Paint = [this] {
        if (paint_) paint_();
    };
    // Showing raises Resize too: only a size the picture does not fit yet is followed.
    form.events.Resize = [this, &form] {
        if (!sizing_ && (form.width() != form_width_ || form.height() != form_height_))
            FollowForm(form);
    };
    Arrange(form);
    return form;
}

// The picture at its size, the buttons in a row under it, the form around them.
void WindowBatchGraphScreen::Arrange(ui::Form& form) {
    auto& picture = form.Get("picGraph");
    picture.left = kMargin;
    picture.top = kMargin;
    picture.width = picture_width_ * ui::TwipsPerPixel;
    picture.height = picture_height_ * ui::TwipsPerPixel;
    const int top = picture.top + picture.height + kMargin;
    const int row = 3 * kButtonWidth + 2 * kButtonGap;
    int left = kMargin + std::max(0, (picture.width - row) / 2);
    for (const char* name : {"cmdClose", "cmdCopy", "cmdHelp"}) {
        auto& button = form.Get(name);
        button.left = left;
        button.top = top;
        button.width = kButtonWidth;
        button.height = kButtonHeight;
        left += kButtonWidth + kButtonGap;
    }
    sizing_ = true;
    form.Resize(std::max(picture.width, row) + 2 * kMargin + kFrameWidth,
                top + kButtonHeight + kMargin + kFrameHeight);
    sizing_ = false;
    form_width_ = form.width();
    form_height_ = form.height();
}

// The user sized the window: the picture takes what the margins and buttons leave.
void WindowBatchGraphScreen::FollowForm(ui::Form& form) {
    form_width_ = form.width();
    form_height_ = form.height();
    const int width = form.width() - 2 * kMargin - kFrameWidth;
    const int height = form.height() - 3 * kMargin - kButtonHeight - kFrameHeight;
    if (width <= 0 || height <= 0) return;
    picture_width_ = std::max(1, width / ui::TwipsPerPixel);
    picture_height_ = std::max(1, height / ui::TwipsPerPixel);
    if (resized_) resized_();  // the view of the old size goes first
    Register();
    auto& picture = form.Get("picGraph");
    picture.width = picture_width_ * ui::TwipsPerPixel;
    picture.height = picture_height_ * ui::TwipsPerPixel;
    const int top = picture.top + picture.height + kMargin;
    int left = kMargin + std::max(0, (picture.width - (3 * kButtonWidth + 2 * kButtonGap)) / 2);
    for (const char* name : {"cmdClose", "cmdCopy", "cmdHelp"}) {
        auto& button = form.Get(name);
        button.left = left;
        button.top = top;
        left += kButtonWidth + kButtonGap;
    }
    if (paint_) paint_();
}

void WindowBatchGraphScreen::SizePicture(float width, float height) {
    picture_width_ = std::max(1, static_cast<int>(std::lround(width * 96)));
    picture_height_ = std::max(1, static_cast<int>(std::lround(height * 96)));
    Register();
    if (ui::Form* form = ui::App().FindForm(kBatchGraphFormName); form && form->loaded())
        Arrange(*form);
}

void WindowBatchGraphScreen::ShowModal(int hold_milliseconds, const std::function<void()>& paint) {
    ui::Form& form = LoadedForm();
    paint_ = paint;
    failed_ = false;
    // Painted once before it shows, so that the picture holds the page whatever shows it.
    paint_();
    if (!failed_) {
        auto& timer = form.Get<ui::Timer>("tmrHold");
        hold_left_ = hold_milliseconds;
        if (hold_milliseconds >= 0) {
            timer.SetInterval(std::clamp(hold_milliseconds, 1, kLongestInterval));
            timer.SetTimerEnabled(true);
        }
        form.Show(true);
        timer.SetTimerEnabled(false);
    }
    if (form.loaded()) form.Hide();
    paint_ = nullptr;
    hold_left_ = -1;
}

// A hold longer than a timer's interval runs in several intervals.
void WindowBatchGraphScreen::HoldTick(ui::Form& form) {
    auto& timer = form.Get<ui::Timer>("tmrHold");
    if (hold_left_ < 0) {
        timer.SetTimerEnabled(false);
        return;
    }
    hold_left_ -= timer.interval();
    if (hold_left_ > 0) {
        timer.SetInterval(static_cast<int>(std::min<std::int64_t>(hold_left_, kLongestInterval)));
        return;
    }
    timer.SetTimerEnabled(false);
    Hide();
}

void WindowBatchGraphScreen::Hide() {
    failed_ = true;
    if (ui::Form* form = ui::App().FindForm(kBatchGraphFormName); form && form->visible())
        form->Hide();
}

}  // namespace quorin::graph
