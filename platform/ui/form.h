// Forms as data: a form holds its controls (control arrays by name and index), its
// properties, its life (Load, Activate, Resize, Paint, QueryUnload, Unload; modal and modeless
// Show; Hide keeps it loaded so that its caller reads its fields and Tag), the focus, the
// default and cancel buttons and the way keys reach controls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace quorin::ui {

class Application;

struct FormEvents {
    std::function<void()> Load, Activate, Deactivate, Resize, Paint, Click, DblClick;
    std::function<void(bool& cancel, int mode)> QueryUnload;
    std::function<void(bool& cancel)> Unload;
    std::function<void(int&key, int shift)> KeyDown, KeyUp;
    std::function<void(int& ascii)> KeyPress;
    std::function<void(int button, int shift, int x, int y)> MouseDown, MouseUp, MouseMove;
    // A command sent to the form as a link source (the hand-off layer drives it).
    std::function<void(const std::string& command, bool& cancel)> LinkExecute;
    // Files dropped on the window from the desktop, as local paths; a form without a handler
    // takes no drops.
    std::function<void(const std::vector<std::string>& paths)> DropFiles;
};

enum WindowState : int { WindowNormal = 0, WindowMinimized = 1, WindowMaximized = 2 };

class Form {
  public:
    Form(Application& app, std::string name);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& name() const { return name_; }
    Application& app() const { return app_; }

    std::string caption;
    std::string tag;
    int left = 0, top = 0;
    int help_context_id = 0;
    bool key_preview = false;
    int appearance = 1;
    Color back_color = SystemButtonFace;
    Font font;
    int border_style = 2;
    int mouse_pointer = PointerDefault;
    // An MDI child lives inside the MDI parent form of the application.
    bool mdi_child = false;
    bool is_mdi_parent = false;
    std::string link_topic;  // the topic under which the form is a link source
    int link_mode = 0;
    std::string icon;
    FormEvents events;

    int width() const { return width_; }
    int height() const { return height_; }
    // Raises Resize (and Paint when shown) when the size changes.
    void Resize(int width, int height);
    int window_state() const { return window_state_; }
    void SetWindowState(int state);
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }

    bool loaded() const { return loaded_; }
    bool visible() const { return visible_; }
    bool modal() const { return modal_; }
    // Shows the form (loading it first); modal runs a nested loop until it hides or unloads.
    void Show(bool modal = false);
    void Hide();
    // Asks to unload; true when it did. QueryUnload and Unload may cancel.
    bool Unload(int mode = UnloadFromCode);
    void Activate();
    void Paint();

    // Controls, in the order they were added (the form's control order).
    Control& Add(ControlKind kind, const std::string& name, int index = -1,
                 Control* container = nullptr);
    template <typename T>
    T& Add(ControlKind kind, const std::string& name, int index = -1,
           Control* container = nullptr) {
        return static_cast<T&>(Add(kind, name, index, container));
    }
    Control* Find(const std::string& name, int index = -1) const;
    // Refused with the form and control named when there is no such control.
    Control& Get(const std::string& name, int index = -1) const;
    template <typename T>
    T& Get(const std::string& name, int index = -1) const {
        return static_cast<T&>(Get(name, index));
    }
    std::vector<Control*> Controls() const;
    std::vector<Control*> Array(const std::string& name) const;
    // Grows a control array by a copy of its lowest element (hidden), or shrinks it; element
    // 0 of an array made at design time cannot be unloaded.
    Control& LoadElement(const std::string& name, int index);
    void UnloadElement(const std::string& name, int index);
    // Controls with a place in the tab order, in that order.
    std::vector<Control*> TabOrder() const;

    Control* active_control() const { return active_; }
    // Moves the focus (LostFocus, GotFocus); refused for a control that cannot take it.
    void SetFocus(Control& control);
    void FocusNext(bool backwards);

    // The buttons Enter and Esc press. Setting one clears the previous one.
    CommandButton* default_button() const { return default_; }
    CommandButton* cancel_button() const { return cancel_; }
    void SetDefaultButton(CommandButton* button);
    void SetCancelButton(CommandButton* button);

    // One key stroke as the user makes it: KeyDown (the form first when KeyPreview is set),
    // KeyPress with `ascii` (0: none), KeyUp. Enter and Esc press the default and cancel
    // buttons unless the focused control takes the key; Tab moves the focus.
    void SendKey(int key_code, int shift, int ascii);
    // The pointer moved over the form's client area where no control stands, as
    // Control::UserMouseMove; nothing while the form is hidden or disabled.
    void UserMouseMove(int buttons, int shift, int x, int y);

    // A command sent to the form as a link source: LinkExecute runs; true unless it refused.
    bool LinkExecute(const std::string& command);

    // Shows a popup menu of the form's menu named `menu`; the chosen item's Click runs.
    void PopupMenu(const std::string& menu);

    // Raises a form event by name for the trace, then calls the handler.
    void Raise(const char* event, const std::function<void()>& handler);

  private:
    friend class Application;
    friend class Control;
    void Renumber(Control* moved, int to);
    void DropControl(Control* control);
    void ResetForUnload();

    Application& app_;
    std::string name_;
    std::vector<std::unique_ptr<Control>> controls_;
    int width_ = 4800, height_ = 3600;
    int window_state_ = WindowNormal;
    bool enabled_ = true;
    bool loaded_ = false;
    bool visible_ = false;
    bool modal_ = false;
    Control* active_ = nullptr;
    CommandButton* default_ = nullptr;
    CommandButton* cancel_ = nullptr;
};

}  // namespace quorin::ui
