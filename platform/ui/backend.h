// The seam between the forms layer and what shows it: the headless backend that tests script
// and, later, a toolkit backend. Everything the layer cannot decide from data alone (a nested
// modal loop, what the user answers in a box or a dialog, the clock, the system's beep) is
// asked of the installed backend.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace quorin::ui {

class Form;
class Menu;

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string filter;  // "description|pattern|description|pattern…"
    int filter_index = 1;
    std::string init_dir;
    std::string file_name;
    long flags = 0;
};

// What the user gave: a name (a bare name is taken in the dialog's folder) and the filter.
struct FileDialogAnswer {
    bool cancelled = true;
    std::string file_name;
    int filter_index = 1;
};

struct PrintSettings {
    int copies = 1;
    bool collate = false;
    int range = 0;  // 0 all, 1 selection, 2 pages
    int from_page = 0, to_page = 0, min_page = 0, max_page = 0;
    int orientation = 1;  // 1 portrait, 2 landscape
    std::string destination;
    bool to_file = false;  // print to a file instead of the destination
};

class UiBackend {
  public:
    virtual ~UiBackend() = default;
    // Runs until the form is hidden or unloaded.
    virtual void RunModal(Form& form) = 0;
    virtual int MessageBox(const std::string& text, const std::string& title,
                           std::uint32_t style) = 0;
    virtual FileDialogAnswer ChooseFile(const FileDialogRequest& request) = 0;
    virtual bool ChooseColor(Color& color, long flags) = 0;
    virtual bool ChooseFont(Font& font, Color& color, long flags) = 0;
    virtual bool ChoosePrint(PrintSettings& settings, long flags) = 0;
    // The item of the popup menu the user picks (its name and index), or false.
    virtual bool TrackPopup(Form& form, const std::string& menu, std::string& item_name,
                            int& item_index) = 0;
    virtual void Beep() = 0;
    // Handles what is pending for the windows once (paints, input).
    virtual void Pump() = 0;
    // Milliseconds of the clock that drives timers.
    virtual std::int64_t Now() = 0;
    // The form was shown, hidden, moved or unloaded.
    virtual void FormChanged(Form&) {}
    // A menu of the form's bar was opened from the keyboard (its Click has run): its items
    // drop down for the user to choose from.
    virtual void OpenMenu(Form&, Menu&) {}
    // Width and height in twips of one line of text in a font. The default is the fixed
    // metrics that make layout exact without a window system: a character advances
    // size × 10 twips (rounded), a line is size × 24 twips high; bold adds a tenth.
    virtual int TextWidth(const Font& font, std::string_view text);
    virtual int TextHeight(const Font& font);

    // What the program's other event sources need done (its conversations with other
    // programs): a window-system backend runs it at every turn of its event loop and at every
    // Pump. The program installs it at start-up; empty, nothing runs.
    void SetIdleWork(std::function<void()> work) { idle_work_ = std::move(work); }

  protected:
    void RunIdleWork() {
        if (idle_work_) idle_work_();
    }

  private:
    std::function<void()> idle_work_;
};

}  // namespace quorin::ui
