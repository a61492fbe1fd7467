// The batch graph form's window on the forms layer: "QUORIN Graph" with the picture picGraph,
// the buttons Close, Copy and Help under it, and the hold timer tmrHold. Shown modally, it
// closes when the user closes it or when the hold time has run on the application's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "graph/batch/batch_graph.h"

namespace quorin::ui {
class Form;
}

namespace quorin::graph {

inline constexpr const char* kBatchGraphFormName = "QuorinBatchGraphForm";

class WindowBatchGraphScreen : public BatchGraphScreen {
  public:
    WindowBatchGraphScreen();
    ~WindowBatchGraphScreen() override;
    WindowBatchGraphScreen(const WindowBatchGraphScreen&) = delete;
    WindowBatchGraphScreen& operator=(const WindowBatchGraphScreen&) = delete;

    std::uint32_t PictureWindow() override { return window_; }
    void SizePicture(float width, float height) override;
    void PictureSize(float& width, float& height) const override {
        width = static_cast<float>(picture_width_) / 96;
        height = static_cast<float>(picture_height_) / 96;
    }
    void ShowModal(int hold_milliseconds, const std::function<void()>& paint) override;
    void Hide() override;
    // What "&Copy" does; nothing until it is set.
    void SetCopy(std::function<void()> copy) { copy_ = std::move(copy); }
    // Runs when the user has sized the window and the picture has followed: the view drawn at
    // the old size is dropped and the picture painted again.
    void SetResized(std::function<void()> resized) { resized_ = std::move(resized); }

  private:
    ui::Form& LoadedForm();
    void Register();
    void Arrange(ui::Form& form);
    void HoldTick(ui::Form& form);
    void FollowForm(ui::Form& form);

    std::uint32_t window_;
    int picture_width_ = 6 * 96, picture_height_ = 4 * 96;  // pixels
    std::function<void()> paint_, copy_, resized_;
    std::int64_t hold_left_ = -1;  // milliseconds still to hold; -1 none
    bool failed_ = false;
    bool sizing_ = false;  // the screen sizes the form itself: its Resize is not the user's
    int form_width_ = 0, form_height_ = 0;  // the form's size the picture fits
};

}  // namespace quorin::graph
