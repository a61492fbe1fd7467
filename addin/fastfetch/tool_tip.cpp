/*
 * Shows tips as small borderless forms, each known by a number and recorded in one table that
 * these functions share. CreateTrackingTip builds the form and its record; the setters change the
 * record and lay the form out again at once, and ShowTipText puts up the text or hides the window.
 * Calls that take a handle look it up first, and an unknown one, or one whose form has gone, gets
 * 0, false, null, an empty string or no action. Callers give sizes and positions in pixels, while
 * the forms are measured in twips.
 */
#include "addin/fastfetch/tool_tip.h"

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/ui/ui_app.h"

namespace addin {

namespace {

// An inch has 1440 twips, which at 96 pixels an inch makes 15 a pixel. The padding is therefore 60
// twips and the border 15.
constexpr int kTwipsPerPixel = 15;
constexpr int kPad = 4 * kTwipsPerPixel;
constexpr int kBorder = kTwipsPerPixel;
constexpr ui::Color kInfoBackground = ui::Rgb(255, 255, 225);
constexpr ui::Color kBorderColour = ui::Rgb(0, 0, 0);
// The information mark before the title.
constexpr const char* kInfoMark = "(i) ";

// The record does not own its form, which belongs to the application and can go first; Find checks
// for that. The tool is compared by address and not read through.
struct Tip {
    ui::Form* form = nullptr;
    const ui::Control* tool = nullptr;
    // Zero or less means no limit, and lines then end only where the text breaks them.
    std::int32_t max_width = -1;  // pixels
    ui::Color back = kInfoBackground;
    bool border = true;
    std::int32_t x = 0, y = 0;
    std::string title, text, shown;
};

std::map<TipHandle, std::unique_ptr<Tip>>& Tips() {
    static std::map<TipHandle, std::unique_ptr<Tip>> tips;
    return tips;
}

// The tip of a handle whose window is still loaded; a tip whose window went with its forms
// run time is forgotten.
Tip* Find(TipHandle handle) {
    if (handle == 0) return nullptr;
    const auto found = Tips().find(handle);
    if (found == Tips().end()) return nullptr;
    // The stored pointer may outlive its form, so it is only compared with what the application
    // now has under that name, and not followed.
    if (ui::App().FindForm("frmTip" + std::to_string(handle)) != found->second->form) {
        Tips().erase(found);
        return nullptr;
    }
    return found->second.get();
}

// The text's lines, each broken at blanks so that none is wider than `limit` twips (a word
// longer than the limit stands alone on its line).
std::vector<std::string> BreakLines(const std::string& text, const ui::Font& font, int limit) {
    std::vector<std::string> lines;
    std::string normal;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both "\r\n" and a lone "\r" become "\n", the one break getline knows: "a\r\nb\rc" gives
        // three lines.
        if (text[i] == '\r') {
            normal += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            normal += text[i];
        }
    }
    std::istringstream paragraphs(normal);
    std::string paragraph;
    ui::UiBackend& metrics = ui::App().backend();
    while (std::getline(paragraphs, paragraph)) {
        // Without a limit the paragraph is kept as it stands, blanks included; the word loop below
        // reduces runs of blanks to one.
        if (limit <= 0) {
            lines.push_back(paragraph);
            continue;
        }
        std::string line;
        std::istringstream words(paragraph);
        std::string word;
        while (words >> word) {
            const std::string longer = line.empty() ? word : line + " " + word;
            // An empty line takes its word whatever the width, so an overlong word gets a line to
            // itself and no empty line comes before it.
            if (!line.empty() && metrics.TextWidth(font, longer) > limit) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
        }
        // Also reached for a blank paragraph, which thus stays as an empty line.
        lines.push_back(line);
    }
    return lines;
}

void Layout(Tip& tip) {
    ui::Form& form = *tip.form;
    ui::UiBackend& metrics = ui::App().backend();
    auto& title = form.Get<ui::Label>("lblTitle");
    auto& body = form.Get<ui::Label>("lblText");
    // The limit is for the text alone: 200 pixels are 3000 twips, less 120 of padding and 30 of
    // border, leaving 2850.
    const int limit =
        tip.max_width > 0 ? tip.max_width * kTwipsPerPixel - 2 * kPad - 2 * kBorder : -1;
    const std::vector<std::string> lines = BreakLines(tip.text, body.font, limit);
    tip.shown.clear();
    int width = 0;
    for (const auto& line : lines) {
        if (!tip.shown.empty()) tip.shown += '\n';
        tip.shown += line;
        width = std::max(width, metrics.TextWidth(body.font, line));
    }
    title.caption = tip.title.empty() ? "" : kInfoMark + tip.title;
    title.visible = !tip.title.empty();
    // A hidden title takes no height, so the text moves up into its place.
    const int title_height = title.visible ? metrics.TextHeight(title.font) + kPad / 2 : 0;
    // The title is not broken into lines, so a long one widens the window beyond the maximum set
    // for the text.
    if (title.visible) width = std::max(width, metrics.TextWidth(title.font, title.caption));
    const int line_height = metrics.TextHeight(body.font);
    const int text_height = line_height * static_cast<int>(std::max<std::size_t>(lines.size(), 1));
    body.caption = tip.shown;
    const int w = width + 2 * kPad + 2 * kBorder;
    const int h = title_height + text_height + 2 * kPad + 2 * kBorder;
    title.left = body.left = kPad + kBorder;
    title.top = kPad + kBorder;
    // With a text width of 1000 the window is 1150 wide, and the labels run from 75 to 1135, just
    // where the right border begins.
    title.width = body.width = width + kPad;
    title.height = title_height;
    body.top = kPad + kBorder + title_height;
    body.height = text_height;
    form.back_color = tip.back;
    title.back_color = body.back_color = tip.back;
    // The order matters to the tests on i below: 0 and 1 are the horizontal edges, 1 sits at the
    // bottom, and 3 at the right.
    const char* edges[] = {"lblEdgeTop", "lblEdgeBottom", "lblEdgeLeft", "lblEdgeRight"};
    for (int i = 0; i < 4; ++i) {
        ui::Control& edge = form.Get(edges[i]);
        edge.visible = tip.border;
        edge.left = i == 3 ? w - kBorder : 0;
        edge.top = i == 1 ? h - kBorder : 0;
        edge.width = i < 2 ? w : kBorder;
        edge.height = i < 2 ? kBorder : h;
    }
    form.left = tip.x * kTwipsPerPixel;
    form.top = tip.y * kTwipsPerPixel;
    form.Resize(w, h);
    if (form.visible()) ui::App().backend().FormChanged(form);
}

}  // namespace

TipHandle CreateTrackingTip(ui::Control& control) {
    static TipHandle next = 0;
    try {
        // Counted up before use, so 0 stays free to mean no tip. Numbers are not used again, so an
        // old handle cannot reach a later tip.
        const TipHandle handle = ++next;
        auto tip = std::make_unique<Tip>();
        ui::Form& form = ui::App().NewForm("frmTip" + std::to_string(handle));
        form.border_style = 0;
        form.caption.clear();
        auto& title = form.Add<ui::Label>(ui::ControlKind::Label, "lblTitle");
        title.font.bold = true;
        form.Add<ui::Label>(ui::ControlKind::Label, "lblText");
        for (const char* edge : {"lblEdgeTop", "lblEdgeBottom", "lblEdgeLeft", "lblEdgeRight"})
            form.Add<ui::Label>(ui::ControlKind::Label, edge).back_color = kBorderColour;
        for (ui::Control* c : form.Controls())
            c->font = control.font;
        // The control's font, copied over all the labels, has replaced the title's bold; it must
        // be back before Layout measures the title.
        title.font.bold = true;
        tip->form = &form;
        tip->tool = &control;
        Layout(*tip);
        Tips()[handle] = std::move(tip);
        return handle;
    } catch (const std::exception&) {
        // The other functions accept 0 and do nothing with it, so a dialog can carry on without a
        // tip.
        return 0;
    }
}

std::int32_t SetTipMaxWidth(TipHandle handle, std::int32_t width) {
    Tip* tip = Find(handle);
    if (tip == nullptr) return 0;
    // The old width goes back to the caller, who can restore it later; -1 says none was set.
    const std::int32_t previous = tip->max_width;
    tip->max_width = width;
    Layout(*tip);
    return previous;
}

std::int32_t SetTipBackColor(TipHandle handle, ui::Color colour) {
    Tip* tip = Find(handle);
    if (tip == nullptr) return 0;
    const auto previous = static_cast<std::int32_t>(tip->back);
    tip->back = colour;
    Layout(*tip);
    return previous;
}

void RemoveTipBorder(TipHandle handle) {
    if (Tip* tip = Find(handle)) {
        tip->border = false;
        Layout(*tip);
    }
}

void SetTipPosition(TipHandle handle, std::int32_t x, std::int32_t y) {
    if (Tip* tip = Find(handle)) {
        tip->x = x;
        tip->y = y;
        Layout(*tip);
    }
}

std::int32_t SetTipTitle(TipHandle handle, const std::string& title) {
    Tip* tip = Find(handle);
    if (tip == nullptr) return 0;
    tip->title = title;
    Layout(*tip);
    return 1;
}

bool FindTipTool(const ui::Control& control, TipHandle handle) {
    const Tip* tip = Find(handle);
    return tip != nullptr && tip->tool == &control;
}

void ShowTipText(const ui::Control& control, TipHandle handle, const std::string& text) {
    // A tip answers only to the control it was made for. This also proves the handle good, so the
    // second Find cannot give null.
    if (!FindTipTool(control, handle)) return;
    Tip& tip = *Find(handle);
    try {
        tip.text = text;
        // Laid out before it is shown, so the window appears at its final size. Empty text is the
        // way to hide it.
        Layout(tip);
        if (text.empty())
            tip.form->Hide();
        else
            tip.form->Show(false);
    } catch (const std::exception&) {
        // The dialog goes on without its tip.
    }
}

std::int32_t DestroyTip(TipHandle handle) {
    Tip* tip = Find(handle);
    if (tip == nullptr) return 0;
    // Taken out first, because erasing the entry destroys the record. The entry goes before the
    // unloading, so the handle is dead even when that fails and 0 is returned.
    ui::Form* form = tip->form;
    Tips().erase(handle);
    try {
        ui::App().Unload(*form);
    } catch (const std::exception&) {
        return 0;
    }
    return 1;
}

ui::Form* TipWindow(TipHandle handle) {
    Tip* tip = Find(handle);
    return tip != nullptr ? tip->form : nullptr;
}

std::string TipShownText(TipHandle handle) {
    const Tip* tip = Find(handle);
    // This is the text as broken into lines by the last layout, not as it was given.
    return tip != nullptr ? tip->shown : "";
}

}  // namespace addin
