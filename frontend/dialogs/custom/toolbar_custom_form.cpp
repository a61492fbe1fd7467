// frmCustom, "Customize Toolbar": the items on the toolbar in their order and the others, each
// a picture that a click moves to the other set. OK writes the toolbar list and the visible
// flag; Cancel puts the list back as it was when the dialog opened.
#include <cstdlib>
#include <memory>

#include "frontend/dialogs/custom/custom_forms.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {

namespace {

// Lets the user choose and order toolbar items by clicking pictures in two grids. CustomWindow
// edits the ToolbarEditor directly: a click changes positions there, and Build then redraws both
// grids from the result. Position 0 means an item is not on the toolbar, while active items are
// numbered from 1 without gaps, which Build and Ok rely on. Load must run first, because it keeps
// the list that Cancel restores.
constexpr int PicturesPerRow = 20;
constexpr int PictureSize = 360;
constexpr ui::Color Blue = 0xFF0000;  // 0xBBGGRR

// Unlike a plain single control, a picture set needs element 0 of a control array, which is why
// the index can be passed here.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, const std::string& caption = "", ui::Control* container = nullptr,
         int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    control.caption = caption;
    return control;
}

class CustomWindow {
  public:
    CustomWindow(ui::Form& form, CustomPorts& ports) : form_(form), ports_(ports) {}

    // May be null when no toolbar is connected; the entry points test for that before using it.
    ToolbarEditor* Bar() const { return ports_.toolbar; }

    // Searches the items, numbered from 1, for the one at the given position. The result 0 means
    // that the position is not taken.
    int ItemAtPosition(int position) const {
        for (int k = 1; k <= Bar()->Count(); ++k)
            if (Bar()->Position(k) == position) return k;
        return 0;
    }

    void Load() {
        if (Bar() == nullptr) return;
        // The list has to be taken before the first click, since clicks alter the editor at once.
        remembered_ = Bar()->List();
        changed_ = false;
        form_.Get<ui::CheckBox>("chkView").SetValue(Bar()->Visible() ? 1 : 0);
        Build();
    }

    // Element n of a set shows item k at its grid cell. Elements of an earlier build are
    // used again (the one clicked is still running its handler), surplus ones hidden.
    void Show(const char* set, int n, int item) {
        // Array elements are created on first need and then kept, so repeated builds do not add
        // duplicates.
        ui::Control* element = form_.Find(set, n);
        if (element == nullptr) element = &form_.LoadElement(set, n);
        auto& picture = static_cast<ui::PictureBox&>(*element);
        const auto& templ = form_.Get(set, 0);
        // Elements count from 1, so 1 is subtracted before dividing. With 20 pictures in a row,
        // element 20 lands in row 0, column 19, and element 21 in row 1, column 0.
        const int row = (n - 1) / PicturesPerRow;
        const int column = (n - 1) % PicturesPerRow;
        picture.left = templ.left + templ.width * column;
        picture.top = templ.top + templ.height * row;
        picture.picture = Bar()->ItemPicture(item);
        // The tag ties the picture to its item number. ItemOf reads it back, so a click acts on
        // whatever item the latest build placed there.
        picture.tag = std::to_string(item);
        picture.tool_tip_text = Bar()->Caption(item);
        picture.visible = true;
        const bool active = std::string(set) == "imgActive";
        picture.events.Click = [this, n, active] {
            if (active)
                ActiveClicked(n);
            else
                ClosedClicked(n);
        };
        // The lambda stores the pointer set, not a copy of the text, so callers must pass a string
        // that outlives the picture, such as the literals used in Build.
        picture.events.MouseMove = [this, set, n](int, int, int, int) { Hover(set, n); };
    }
    // Build passes n + 1, which is at least 1, so the template at index 0 is not affected by this
    // loop.
    void HideFrom(const char* set, int n) {
        for (ui::Control* element : form_.Array(set))
            if (element->index() >= n) element->visible = false;
    }

    void Build() {
        form_.Get("lblActive").caption.clear();
        form_.Get("lblClosed").caption.clear();
        if (Bar() == nullptr) return;
        int n = 0;
        for (int p = 1; p <= Bar()->Count(); ++p) {
            const int k = ItemAtPosition(p);
            // The first free position ends the active set. An item placed beyond a gap would not
            // be shown or counted.
            if (k == 0) break;
            Show("imgActive", ++n, k);
        }
        // ClosedClicked and Ok use this count, so it must be refreshed whenever positions change.
        active_count_ = n;
        HideFrom("imgActive", n + 1);
        n = 0;
        // Inactive items have no order of their own and appear by item number.
        for (int k = 1; k <= Bar()->Count(); ++k)
            if (Bar()->Position(k) == 0) Show("imgClosed", ++n, k);
        HideFrom("imgClosed", n + 1);
        form_.app().backend().FormChanged(form_);
    }

    // Takes the item off the toolbar and closes the gap it leaves. If the item at position 2 of 4
    // is clicked, it gets 0 and the items at 3 and 4 move to 2 and 3.
    void ActiveClicked(int index) {
        const int k = ItemOf("imgActive", index);
        if (k == 0) return;
        // The old position must be read before it is set to 0, because the loop below compares
        // against it.
        const int p = Bar()->Position(k);
        Bar()->SetPosition(k, 0);
        for (int other = 1; other <= Bar()->Count(); ++other)
            if (Bar()->Position(other) > p) Bar()->SetPosition(other, Bar()->Position(other) - 1);
        Build();
    }
    void ClosedClicked(int index) {
        const int k = ItemOf("imgClosed", index);
        if (k == 0) return;
        // A newly activated item joins at the end: with three active items it gets position 4.
        Bar()->SetPosition(k, active_count_ + 1);
        Build();
    }
    // Turns a picture index into an item number. The template, a missing element and a hidden one
    // give 0, so a leftover tag on a surplus picture is not used.
    int ItemOf(const char* set, int index) const {
        if (Bar() == nullptr || index < 1) return 0;
        const ui::Control* element = form_.Find(set, index);
        if (element == nullptr || !element->visible) return 0;
        return std::atoi(element->tag.c_str());
    }

    // Shows the item's caption under its own set and empties the label of the other set, so at
    // most one of the two labels has text.
    void Hover(const char* set, int index) {
        const int k = ItemOf(set, index);
        const bool active = std::string(set) == "imgActive";
        ui::Control& own = form_.Get(active ? "lblActive" : "lblClosed");
        const std::string caption = k == 0 ? "" : Bar()->Caption(k);
        // Mouse moves arrive repeatedly over one picture; the comparison avoids setting the same
        // caption again.
        if (own.caption != caption) own.caption = caption;
        form_.Get(active ? "lblClosed" : "lblActive").caption.clear();
    }
    void HoverNone() {
        form_.Get("lblActive").caption.clear();
        form_.Get("lblClosed").caption.clear();
    }

    void Clear() {
        if (Bar() == nullptr) return;
        Bar()->ClearPositions();
        Build();
    }
    void Defaults() {
        if (Bar() == nullptr) return;
        Bar()->UseDefaults();
        Build();
    }

    void Ok() {
        if (Bar() != nullptr) {
            std::string list;
            // Names are joined in position order with commas and no trailing one. Positions 1 to
            // active_count_ are known to be taken, because Build counted them one by one.
            for (int p = 1; p <= active_count_; ++p) {
                if (!list.empty()) list += ',';
                list += Bar()->Name(ItemAtPosition(p));
            }
            Bar()->Save(list, form_.Get<ui::CheckBox>("chkView").value() != 0);
            changed_ = true;
        }
        form_.Unload();
    }
    void Cancel() {
        // Clicks, Clear and Defaults have already changed the editor, so cancelling has to put the
        // remembered list back.
        if (Bar() != nullptr) Bar()->UseList(remembered_);
        changed_ = false;
        form_.Unload();
    }

  private:
    ui::Form& form_;
    CustomPorts& ports_;
    std::string remembered_;
    bool changed_ = false;
    int active_count_ = 0;
};

void DesignCustomForm(ui::Form& form, CustomPorts& ports) {
    form.caption = "Customize Toolbar";
    form.help_context_id = 18100;
    form.border_style = 3;
    form.Resize(7800, 5160);
    // The handlers below share ownership of the window, which keeps it alive after this function
    // returns.
    auto window = std::make_shared<CustomWindow>(form, ports);
    struct set_type {
        const char* frame;
        const char* caption;
        const char* pictures;
        const char* label;
        int top;
    };
    const set_type sets[] = {{"fraActive", "Active", "imgActive", "lblActive", 120},
                             {"fraClosed", "Not Active", "imgClosed", "lblClosed", 2100}};
    for (const set_type& set : sets) {
        auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, set.frame, 120, set.top, 7500,
                                       1920, set.caption);
        auto& templ = Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, set.pictures, 150,
                                            270, PictureSize, PictureSize, "", &frame, 0);
        // The template stays hidden and supplies the origin and cell size that Show uses to place
        // the numbered pictures.
        templ.visible = false;
        templ.has_font = false;
        auto& label = Place<ui::Label>(form, ui::ControlKind::Label, set.label, 150, 1440, 7200,
                                       315, "", &frame);
        label.alignment = 2;
        label.fore_color = Blue;
        // Moving from a picture onto the surrounding frame, or onto the form, removes the caption
        // of the item just left.
        frame.events.MouseMove = [window](int, int, int, int) { window->HoverNone(); };
    }
    Place<ui::Label>(form, ui::ControlKind::Label, "lblHint", 120, 4140, 2400, 255,
                     "Click to toggle setting");
    auto& clear = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdClear", 120,
                                           4560, 1095, 375, "&Clear");
    auto& defaults = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdDefaults",
                                              1320, 4560, 1095, 375, "&Defaults");
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkView", 2640, 4590, 1095, 315, "&View");
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 5160, 4560,
                                        1155, 375, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 6420,
                                            4560, 1155, 375, "Cancel");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    clear.events.Click = [window] { window->Clear(); };
    defaults.events.Click = [window] { window->Defaults(); };
    ok.events.Click = [window] { window->Ok(); };
    cancel.events.Click = [window] { window->Cancel(); };
    form.events.MouseMove = [window](int, int, int, int) { window->HoverNone(); };
    // The appearance is set up before Load fills the grids.
    form.events.Load = [&form, &ports, window] {
        ports.InitAppearance(form);
        window->Load();
    };
}

}  // namespace

void RegisterToolbarCustomForm(CustomPorts& ports) {
    // The designer reads ports.toolbar through CustomWindow at time of use, so the toolbar may be
    // connected after registration.
    ui::App().RegisterForm(CustomFormName,
                           [&ports](ui::Form& form) { DesignCustomForm(form, ports); });
}

}  // namespace quorin::frontend::dialogs
