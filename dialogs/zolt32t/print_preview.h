// Print preview: a document's pages drawn as they will print, one or two side by side, with
// paging, two zoom steps and Print. The preview owns nothing of the document: it asks for a
// page when it shows it. What a program without a preview of its own shows for File > Print
// Preview.
#pragma once

#include <functional>
#include <string>

namespace quorin::gfx {
class Canvas;
}

namespace quorin::ui {
class Form;
}

namespace quorin::dialogs {

inline constexpr const char* PrintPreviewFormName = "frmPrintPreview";

struct preview_document {
    std::string title;
    int page_count = 1;
    double page_width_cm = 21.0;
    double page_height_cm = 29.7;
    // Draws page `page` (from 1) on a canvas of 96 units an inch; false when drawing failed.
    std::function<bool(gfx::Canvas& canvas, int page)> draw_page;
    // Prints the whole document; called after the preview has closed.
    std::function<void()> print;
    // A grid of pages shown at once (both above 0) in place of two pages side by side; with
    // down_first the pages fill it column by column, as a table's pages print.
    int across = 0;
    int down = 0;
    bool down_first = false;
    // Setup (shown only when set): the program's print setup, which may change the pages and
    // their paper in the preview's copy of the document; true when it did, so that the pages
    // are laid out again.
    std::function<bool(preview_document& shown)> setup;
    // The page toolbar in place of the captioned buttons: "Next", "Previous", "Zoom", "Print",
    // "Setup" and "Close" as pictures, greyed while they would do nothing, each with its caption
    // as its tip, and the indicator "Page n of m" of the current page. Next and Previous move
    // the current page by one; Zoom switches between all the pages shown and the current one
    // enlarged.
    bool page_toolbar = false;
};

// Zoom steps: the whole page in the window, then 96 and 144 pixels an inch (one page).
inline constexpr int PreviewZoomSteps = 3;

// Shows the preview modally. `pages_shown` (1 or 2; anything else counts as 1) is the number of
// pages side by side at the start (2: the document's grid of pages when it has one), and holds the
// number last chosen when the preview closes, so that a program can keep it as a setting.
void ShowPrintPreview(const preview_document& document, int& pages_shown);

}  // namespace quorin::dialogs
