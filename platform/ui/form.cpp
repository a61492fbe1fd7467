// A form's controls, life, focus and keys.
#include "platform/ui/form.h"

#include <algorithm>
#include <utility>

#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

namespace {

// Builds and owns a form's controls, keeps their tab order, and drives the form's show, focus, key
// and unload steps. Controls enter through Add, which picks the class by kind, and leave through
// DropControl, which also repairs the focus, button, container and tab links to them. Show loads
// the form through the application if needed, raises the first events and places the focus;
// SendKey then routes keystrokes using that focus. Event handlers can change the form in the
// middle of a step, so shared state such as active_, visible_ and loaded_ is read again after many
// of them.
std::unique_ptr<Control> MakeControl(Form& form, ControlKind kind, const std::string& name,
                                     int index) {
    switch (kind) {
        case ControlKind::CommandButton:
        case ControlKind::Command3D:
        case ControlKind::PictureButton:
            return std::make_unique<CommandButton>(form, kind, name, index);
        case ControlKind::Label:
            return std::make_unique<Label>(form, kind, name, index);
        case ControlKind::TextBox:
            return std::make_unique<TextBox>(form, kind, name, index);
        case ControlKind::CheckBox:
        case ControlKind::Check3D:
            return std::make_unique<CheckBox>(form, kind, name, index);
        case ControlKind::OptionButton:
        case ControlKind::Option3D:
            return std::make_unique<OptionButton>(form, kind, name, index);
        case ControlKind::Frame:
        case ControlKind::Frame3D:
        case ControlKind::Panel3D:
            return std::make_unique<Frame>(form, kind, name, index);
        case ControlKind::ListBox:
            return std::make_unique<ListBox>(form, kind, name, index);
        case ControlKind::ComboBox:
            return std::make_unique<ComboBox>(form, kind, name, index);
        case ControlKind::TabStrip:
            return std::make_unique<TabStrip>(form, kind, name, index);
        case ControlKind::SpinButton:
            return std::make_unique<SpinButton>(form, kind, name, index);
        case ControlKind::HScrollBar:
        case ControlKind::VScrollBar:
            return std::make_unique<ScrollBar>(form, kind, name, index);
        case ControlKind::TreeView:
            return std::make_unique<TreeView>(form, kind, name, index);
        case ControlKind::PictureBox:
            return std::make_unique<PictureBox>(form, kind, name, index);
        case ControlKind::Timer:
            return std::make_unique<Timer>(form, kind, name, index);
        case ControlKind::DriveList:
            return std::make_unique<DriveList>(form, kind, name, index);
        case ControlKind::DirList:
            return std::make_unique<DirList>(form, kind, name, index);
        case ControlKind::Menu:
            return std::make_unique<Menu>(form, kind, name, index);
        case ControlKind::Grid:
            return std::make_unique<Grid>(form, kind, name, index);
        case ControlKind::Spread:
            return std::make_unique<Spread>(form, kind, name, index);
    }
    return nullptr;
}

// Labels and frames do get a tab place, so code that walks the tab order to move the focus must
// still test CanTakeFocus. Timers and menus get none and stay out of TabOrder.
bool HasTabPlace(ControlKind kind) {
    return kind != ControlKind::Timer && kind != ControlKind::Menu;
}

}  // namespace

Form::Form(Application& app, std::string name) : app_(app), name_(std::move(name)) {
    caption = name_;
}

Form::~Form() = default;

// An index of -1 marks a plain control and 0 to 32767 an array element. The form owns the new
// control on the heap, so the returned reference stays valid as controls_ grows, until DropControl
// destroys it.
Control& Form::Add(ControlKind kind, const std::string& name, int index, Control* container) {
    if (name.empty()) throw UiError(ErrorInvalidValue, name_ + ": a control needs a name");
    if (index < -1 || index > 32767)
        throw UiError(ErrorInvalidIndex, name_ + "." + name + ": invalid index");
    for (const auto& c : controls_) {
        if (UpperAscii(c->name()) != UpperAscii(name)) continue;
        // Names match without regard to case, and a name can be shared only by elements of one
        // array: same kind, both indexes 0 or more, and different. With Cmd(0) present, CMD(1) of
        // the same kind passes, while a second Cmd(0) or a plain Cmd throws.
        if (c->kind() != kind || (c->index() < 0) != (index < 0) || c->index() == index)
            throw UiError(ErrorInvalidValue,
                          name_ + "." + name + ": the name is taken by another control");
    }
    auto control = MakeControl(*this, kind, name, index);
    if (container != nullptr) control->SetContainer(container);
    if (HasTabPlace(kind)) {
        // Tab places run from 0 without gaps, so the count of those in use is the next free one:
        // with places 0, 1 and 2 taken, the new control gets 3.
        int places = 0;
        for (const auto& c : controls_)
            if (c->tab_index_ >= 0) ++places;
        control->tab_index_ = places;
    }
    controls_.push_back(std::move(control));
    return *controls_.back();
}

// The index must match exactly, so an array's name with index -1 finds nothing. Returns null when
// there is no match; Get throws instead.
Control* Form::Find(const std::string& name, int index) const {
    std::string upper = UpperAscii(name);
    for (const auto& c : controls_)
        if (c->index() == index && UpperAscii(c->name()) == upper) return c.get();
    return nullptr;
}

Control& Form::Get(const std::string& name, int index) const {
    if (Control* c = Find(name, index)) return *c;
    std::string what = name_ + "." + name;
    if (index >= 0) what += "(" + std::to_string(index) + ")";
    // The error depends on whether other elements carry the name: a missing Cmd(7) beside an
    // existing Cmd(0) is a missing element, but with no Cmd array at all it is an unknown control.
    bool is_array = false;
    for (const auto& c : controls_)
        if (UpperAscii(c->name()) == UpperAscii(name) && c->index() >= 0) is_array = true;
    if (is_array)
        throw UiError(ErrorNoSuchElement, what + ": control array element does not exist");
    throw UiError(ErrorUnknownProperty, what + ": no such control");
}

// A snapshot in the order of creation. The form keeps ownership, so a pointer in it goes stale
// once its control is dropped.
std::vector<Control*> Form::Controls() const {
    std::vector<Control*> all;
    for (const auto& c : controls_)
        all.push_back(c.get());
    return all;
}

// Sorted by index because LoadElement takes the front element as its model. A plain control of
// that name is left out, and an unknown name gives an empty list.
std::vector<Control*> Form::Array(const std::string& name) const {
    std::vector<Control*> elements;
    std::string upper = UpperAscii(name);
    for (const auto& c : controls_)
        if (c->index() >= 0 && UpperAscii(c->name()) == upper) elements.push_back(c.get());
    std::sort(elements.begin(), elements.end(),
              [](Control* a, Control* b) { return a->index() < b->index(); });
    return elements;
}

// Makes a new array element by copying the one with the lowest index, including its container and
// event handlers. A negative index passes the check for duplicates here but is refused in Add,
// since the name already belongs to an array.
Control& Form::LoadElement(const std::string& name, int index) {
    auto elements = Array(name);
    if (elements.empty())
        throw UiError(ErrorNoSuchElement, name_ + "." + name + ": not a control array");
    if (Find(name, index) != nullptr)
        throw UiError(ErrorInvalidValue, name_ + "." + name + "(" + std::to_string(index) +
                                             "): object already loaded");
    const Control& model = *elements.front();
    Control& copy = Add(model.kind(), model.name(), index, model.container());
    copy.caption = model.caption;
    copy.left = model.left;
    copy.top = model.top;
    copy.width = model.width;
    copy.height = model.height;
    copy.font = model.font;
    copy.appearance = model.appearance;
    copy.back_color = model.back_color;
    copy.fore_color = model.fore_color;
    copy.help_context_id = model.help_context_id;
    copy.tab_stop = model.tab_stop;
    copy.SetEnabled(model.enabled());
    copy.events = model.events;
    // The copy starts hidden whatever the model shows, so the caller can place it before making it
    // visible. Menu elements are the exception below.
    copy.visible = false;
    if (model.kind() == ControlKind::Menu) {
        auto& menu = static_cast<Menu&>(copy);
        // A menu names its parent in a field of its own, apart from the container; without this
        // copy the new item would not sit under the model's parent menu.
        menu.parent = static_cast<const Menu&>(model).parent;
        menu.visible = true;
    }
    return copy;
}

void Form::UnloadElement(const std::string& name, int index) {
    Control& element = Get(name, index);
    if (index == Array(name).front()->index() && index == 0)
        throw UiError(ErrorInvalidCall,
                      element.Path() + ": an element made at design time cannot be unloaded");
    DropControl(&element);
}

// Clears or redirects the form's links to the control before destroying it, so the pointer is dead
// on return. No LostFocus is raised, and the form is left without a focused control if this one
// had the focus.
void Form::DropControl(Control* control) {
    if (active_ == control) active_ = nullptr;
    if (default_ == control) default_ = nullptr;
    if (cancel_ == control) cancel_ = nullptr;
    int place = control->tab_index_;
    for (auto& c : controls_) {
        // Children of a dropped container move up to the container around it instead of pointing
        // at a destroyed control.
        if (c->container_ == control) c->container_ = control->container_;
        // Closes the gap so places stay consecutive: dropping place 1 of 0, 1, 2, 3 turns 2 into 1
        // and 3 into 2. Add relies on this when it counts places.
        if (place >= 0 && c->tab_index_ > place) --c->tab_index_;
    }
    std::erase_if(controls_, [control](const auto& c) { return c.get() == control; });
}

std::vector<Control*> Form::TabOrder() const {
    std::vector<Control*> order;
    for (const auto& c : controls_)
        if (c->tab_index_ >= 0) order.push_back(c.get());
    std::sort(order.begin(), order.end(),
              [](Control* a, Control* b) { return a->tab_index_ < b->tab_index_; });
    return order;
}

// Expects a control that already has a tab place and a target of 0 or more; a target past the end
// means last. Moving A to 9 in A, B, C, D clamps to 3, leaves B, C, D after the erase, and inserts
// A at the end as place 3.
void Form::Renumber(Control* moved, int to) {
    auto order = TabOrder();
    to = std::min<int>(to, static_cast<int>(order.size()) - 1);
    std::erase(order, moved);
    order.insert(order.begin() + to, moved);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i]->tab_index_ = static_cast<int>(i);
}

// Throws for a control of another form, one that cannot take the focus, or a hidden form. Focusing
// the control that already has the focus raises no events.
void Form::SetFocus(Control& control) {
    if (&control.form() != this || !control.CanTakeFocus() || !visible_)
        throw UiError(ErrorInvalidCall, control.Path() + ": invalid procedure call (SetFocus)");
    if (active_ == &control) return;
    // The focus moves before LostFocus runs, so the handler sees the new control as active. If it
    // sends the focus elsewhere, that inner call raises its own events and the GotFocus here is
    // skipped.
    Control* previous = std::exchange(active_, &control);
    if (previous != nullptr) previous->Raise("LostFocus", previous->events.LostFocus);
    // A LostFocus handler may move the focus itself.
    if (active_ == &control) control.Raise("GotFocus", control.events.GotFocus);
}

void Form::FocusNext(bool backwards) {
    auto order = TabOrder();
    std::erase_if(order, [](Control* c) { return !c->CanTakeFocus() || !c->tab_stop; });
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), active_);
    // When the active control is not among the stops, the start is chosen so that the step wraps
    // to the proper end. With three stops, forwards starts at 2 and lands on 0, and backwards
    // starts at 0 and lands on 2.
    std::size_t at = it == order.end() ? (backwards ? 0 : order.size() - 1)
                                       : static_cast<std::size_t>(it - order.begin());
    std::size_t next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
    SetFocus(*order[next]);
}

void Form::SetDefaultButton(CommandButton* button) {
    default_ = button;
}

void Form::SetCancelButton(CommandButton* button) {
    cancel_ = button;
}

// The event is traced even when no handler is set.
void Form::Raise(const char* event, const std::function<void()>& handler) {
    app_.Trace(*this, nullptr, event);
    if (handler) handler();
}

void Form::Resize(int width, int height) {
    if (width < 0 || height < 0)
        throw UiError(ErrorInvalidValue, name_ + ": a size cannot be negative");
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    // Before loading, the size is only stored; Show raises the first Resize.
    if (!loaded_) return;
    Raise("Resize", events.Resize);
    // visible_ is read after the Resize handler, which may have hidden the form.
    if (visible_) Paint();
}

void Form::SetWindowState(int state) {
    if (state < WindowNormal || state > WindowMaximized)
        throw UiError(ErrorInvalidValue, name_ + ".WindowState: invalid property value");
    if (state == window_state_) return;
    window_state_ = state;
    if (loaded_) Raise("Resize", events.Resize);
    app_.backend().FormChanged(*this);
}

void Form::Paint() {
    Raise("Paint", events.Paint);
}

void Form::Activate() {
    if (!visible_ || app_.active_form() == this) return;
    app_.Activated(this);
}

void Form::Show(bool modal) {
    if (!loaded_) app_.LoadForm(name_);
    // Load may unload the form again.
    if (!loaded_) return;
    // A form already shown modeless cannot turn modal; one that is already modal passes this test.
    if (modal && visible_ && !modal_)
        throw UiError(ErrorInvalidCall, name_ + ": form already displayed; can't show modally");
    bool was_visible = visible_;
    visible_ = true;
    modal_ = modal;
    app_.backend().FormChanged(*this);
    if (!was_visible) {
        Raise("Resize", events.Resize);
        // A Resize or Paint handler may have set the focus already, or an earlier showing may have
        // left it; either one is kept.
        Paint();
        // The first control in tab order that can take the focus gets it.
        if (active_ == nullptr) {
            for (Control* c : TabOrder()) {
                if (c->CanTakeFocus() && c->tab_stop) {
                    active_ = c;
                    c->Raise("GotFocus", c->events.GotFocus);
                    break;
                }
            }
        }
    }
    Activate();
    if (modal) app_.backend().RunModal(*this);
}

// The form stays loaded and active_ is kept, so the next Show does not pick a first control again.
void Form::Hide() {
    if (!loaded_ || !visible_) return;
    visible_ = false;
    modal_ = false;
    app_.backend().FormChanged(*this);
    if (app_.active_form() == this) app_.Activated(nullptr);
}

bool Form::Unload(int mode) {
    return app_.Unload(*this, mode);
}

// Raises no events and keeps the controls. The default and cancel buttons are forgotten, so they
// must be set again after a later load.
void Form::ResetForUnload() {
    visible_ = false;
    modal_ = false;
    loaded_ = false;
    active_ = nullptr;
    default_ = nullptr;
    cancel_ = nullptr;
}

void Form::UserMouseMove(int buttons, int shift, int x, int y) {
    if (visible_ && enabled_ && events.MouseMove) events.MouseMove(buttons, shift, x, y);
}

// Tries the default and cancel buttons, Tab, menu shortcuts and Alt letters in that order, and the
// first that applies ends the key. Otherwise KeyDown, KeyPress and KeyUp follow. A key_code of 0
// sends only the character, and an ascii of 0 only the key.
void Form::SendKey(int key_code, int shift, int ascii) {
    if (!visible_ || !enabled_) return;
    Control* target = active_;
    bool ctrl_alt = (shift & (CtrlKey | AltKey)) != 0;
    // Enter and Esc go to the default and cancel buttons unless the focused control uses them.
    if ((key_code == KeyReturn || key_code == KeyEscape) && !ctrl_alt) {
        bool taken = target != nullptr && target->TakesKey(key_code, shift);
        CommandButton* button = key_code == KeyReturn ? default_ : cancel_;
        if (!taken && button != nullptr) {
            // A button that is disabled or hidden still uses up the key, so no key events follow.
            // With no button set, the key goes on to the steps below.
            if (button->EffectivelyEnabled() && button->EffectivelyVisible()) button->UserClick();
            return;
        }
    }
    if (key_code == KeyTab && !ctrl_alt &&
        (target == nullptr || !target->TakesKey(KeyTab, shift))) {
        FocusNext((shift & ShiftKey) != 0);
        return;
    }
    // A menu item's shortcut runs it, wherever the focus is.
    if (key_code != 0 && ((shift & (CtrlKey | AltKey)) != 0 || key_code >= KeyF1)) {
        // Modifiers are added in the fixed order +, ^, % because the text is compared whole:
        // Ctrl+Shift+S gives "+^S" and Shift+F5 gives "+{F5}". A menu shortcut must be written in
        // that same order, though its letter case does not matter.
        std::string stroke;
        if ((shift & ShiftKey) != 0) stroke += "+";
        if ((shift & CtrlKey) != 0) stroke += "^";
        if ((shift & AltKey) != 0) stroke += "%";
        if (key_code >= KeyF1 && key_code < KeyF1 + 12)
            stroke += "{F" + std::to_string(key_code - KeyF1 + 1) + "}";
        else
            stroke.push_back(static_cast<char>(key_code));
        for (const auto& c : controls_) {
            auto* menu = dynamic_cast<Menu*>(c.get());
            if (menu == nullptr || menu->shortcut.empty() || UpperAscii(menu->shortcut) != stroke)
                continue;
            if (menu->EffectivelyEnabled() && menu->visible)
                menu->Raise("Click", menu->events.Click);
            // The first menu with this shortcut ends the key even when it is disabled or hidden.
            return;
        }
    }
    // Alt and a caption's "&" letter presses that button, else opens that menu of the bar.
    if ((shift & AltKey) != 0 && key_code >= 'A' && key_code <= 'Z') {
        for (Control* c : TabOrder()) {
            auto* button = dynamic_cast<CommandButton*>(c);
            if (button != nullptr && button->AccessKey() == key_code && c->CanTakeFocus()) {
                // Moving the focus first lets the previous control's LostFocus run before the
                // button's Click.
                SetFocus(*c);
                button->UserClick();
                return;
            }
        }
        for (const auto& c : controls_) {
            auto* menu = dynamic_cast<Menu*>(c.get());
            if (menu == nullptr || !menu->parent.empty() || menu->AccessKey() != key_code ||
                !menu->visible || !menu->EffectivelyEnabled())
                continue;
            menu->Raise("Click", menu->events.Click);
            // Click runs before the menu opens, and its handler may unload or hide the form or
            // disable the menu, so these are tested again.
            if (loaded_ && visible_ && menu->visible && menu->EffectivelyEnabled())
                app_.backend().OpenMenu(*this, *menu);
            return;
        }
    }
    // Handlers work on a copy, and setting it to 0 stops the rest of the KeyDown step. KeyPress
    // and KeyUp start from the original values, so they still follow.
    int key = key_code;
    if (key != 0) {
        if (key_preview || target == nullptr) {
            app_.Trace(*this, nullptr, "KeyDown");
            if (events.KeyDown) events.KeyDown(key, shift);
        }
        if (key != 0 && target != nullptr) {
            app_.Trace(*this, target, "KeyDown");
            if (target->events.KeyDown) target->events.KeyDown(key, shift);
            // A handler may have moved the focus or dropped the control; DropControl clears
            // active_, so this comparison fails before the target is touched.
            if (key != 0 && active_ == target) target->HandleKey(key, shift);
        }
        if (key == KeyF1) {
            // The focused control's help context wins, and 0 falls back to the form's own.
            int context = target != nullptr && target->help_context_id != 0
                              ? target->help_context_id
                              : help_context_id;
            ShowHelp(context);
        }
    }
    if (ascii != 0) {
        int ch = ascii;
        if (key_preview || target == nullptr) {
            app_.Trace(*this, nullptr, "KeyPress");
            if (events.KeyPress) events.KeyPress(ch);
        }
        if (ch != 0 && target != nullptr && active_ == target) {
            app_.Trace(*this, target, "KeyPress");
            if (target->events.KeyPress) target->events.KeyPress(ch);
            if (ch != 0 && active_ == target) target->HandleChar(ch);
        }
    }
    int up = key_code;
    if (up != 0) {
        if (key_preview || target == nullptr) {
            app_.Trace(*this, nullptr, "KeyUp");
            if (events.KeyUp) events.KeyUp(up, shift);
        }
        if (up != 0 && target != nullptr && active_ == target) {
            app_.Trace(*this, target, "KeyUp");
            if (target->events.KeyUp) target->events.KeyUp(up, shift);
        }
    }
}

// Returns true unless the handler sets cancel, so a form without a handler accepts the command.
bool Form::LinkExecute(const std::string& command) {
    bool cancel = false;
    app_.Trace(*this, nullptr, "LinkExecute");
    if (events.LinkExecute) events.LinkExecute(command, cancel);
    return !cancel;
}

void Form::PopupMenu(const std::string& menu) {
    Control& top = Get(menu);
    if (top.kind() != ControlKind::Menu)
        throw UiError(ErrorInvalidCall, top.Path() + ": not a menu");
    std::string item;
    int index = -1;
    // On success TrackPopup fills in the chosen item's name and index; otherwise nothing was
    // chosen and no Click is raised.
    if (!app_.backend().TrackPopup(*this, menu, item, index)) return;
    Control& chosen = Get(item, index);
    // The choice is checked again here, so a disabled or hidden item raises no Click even if the
    // backend returns it.
    if (chosen.kind() != ControlKind::Menu || !chosen.EffectivelyEnabled() || !chosen.visible)
        return;
    chosen.Raise("Click", chosen.events.Click);
}

}  // namespace quorin::ui
