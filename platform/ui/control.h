// Controls as data: the properties every control has, the kinds of control the programs use,
// and the event rules: a property set from code raises its event before the setter returns,
// exactly as the user's action would. Owns no window; a backend draws from these fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace quorin::ui {

class Form;

enum class ControlKind {
    CommandButton,
    Label,
    TextBox,
    CheckBox,
    OptionButton,
    Frame,
    ListBox,
    ComboBox,
    TabStrip,
    SpinButton,
    HScrollBar,
    VScrollBar,
    TreeView,
    Panel3D,
    Frame3D,
    Check3D,
    Option3D,
    Command3D,
    PictureBox,
    PictureButton,
    Timer,
    DriveList,
    DirList,
    Menu,
    Grid,
    Spread,
};

// The control's type name as the appearance rules compare it ("CHECKBOX", "VASPREAD" …).
const char* KindTypeName(ControlKind kind);
// The kind of a type name (any case); false when there is none.
bool KindFromTypeName(const std::string& name, ControlKind& kind);

// The handlers a program attaches. A handler that is empty is simply not called; the event is
// still traced (see SetEventTrace).
struct ControlEvents {
    std::function<void()> Click, DblClick, Change, GotFocus, LostFocus, Timer, SpinUp, SpinDown,
        Scroll, RowColChange, SelChange, LinkOpen, LinkNotify, LinkClose;
    // A link of the control failed with this error number.
    std::function<void(int number)> LinkError;
    std::function<void(int&key, int shift)> KeyDown, KeyUp;
    std::function<void(int& ascii)> KeyPress;
    std::function<void(int button, int shift, int x, int y)> MouseDown, MouseUp, MouseMove;
    std::function<void(const std::string& key)> NodeClick;
};

// Every control. Plain fields are read and written freely; properties with rules or events
// go through their setters.
class Control {
  public:
    Control(Form& form, ControlKind kind, std::string name, int index);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind kind() const { return kind_; }
    const char* TypeName() const { return KindTypeName(kind_); }
    const std::string& name() const { return name_; }
    // Element index in a control array, -1 for a single control.
    int index() const { return index_; }
    Form& form() const { return form_; }
    // "frmX.txtY" or "frmX.txtY(2)": how errors and the driver name the control.
    std::string Path() const;

    // The frame, panel, tab strip or picture holding the control (null: the form).
    Control* container() const { return container_; }
    void SetContainer(Control* container);
    bool IsContainer() const;

    std::string caption;
    std::string tag;
    std::string tool_tip_text;
    int left = 0, top = 0, width = 1215, height = 375;
    bool visible = true;
    int help_context_id = 0;
    int appearance = 1;  // 0 flat, 1 three-dimensional
    Color back_color = SystemButtonFace;
    Color fore_color = SystemButtonText;
    Font font;
    bool has_font = true;
    int mouse_pointer = PointerDefault;
    // On an MDI parent: docked to an edge of the client area (0 none, 1 top, 2 bottom, 3 left,
    // 4 right), the MDI area filling what the docked controls leave.
    int align = 0;
    // The page of its tab strip container the control sits on (-1: on every page).
    int tab_page = -1;
    ControlEvents events;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Enabled and visible here, in every container and on the form.
    bool EffectivelyEnabled() const;
    bool EffectivelyVisible() const;

    // Place in the tab order; -1 for kinds that take no focus. Setting it moves the control and
    // renumbers the others, as the form does for every control.
    int tab_index() const { return tab_index_; }
    void SetTabIndex(int index);
    bool tab_stop = true;
    bool CanTakeFocus() const;

    // Named property access for form descriptions, the driver and dumps: names in any case,
    // values as text. A refused set throws UiError naming form, control and property and
    // changes nothing.
    void Set(const std::string& property, const std::string& value);
    std::string Get(const std::string& property) const;
    std::vector<std::string> PropertyNames() const;

    // What the user does, as the driver and a backend report it: the events of the action in
    // the order the user's action raises them.
    virtual void UserClick();
    // A mouse button pressed on the control (which takes the focus if it can), and released.
    void UserMouseDown(int button, int shift, int x, int y);
    void UserMouseUp(int button, int shift, int x, int y);
    // The pointer moved over the control: `buttons` holds the buttons down (Left 1, Right 2,
    // Middle 4), x and y are twips from the control's top left. Not traced: a pointer crossing
    // a window moves many times.
    void UserMouseMove(int buttons, int shift, int x, int y);
    // A key press that reached this control after the form's preview; `ascii` 0 for none.
    // True when the control used the key itself.
    virtual bool TakesKey(int key_code, int shift) const;
    virtual void HandleKey(int key_code, int shift);
    virtual void HandleChar(int ascii);

    // Raises an event by name for the trace, then calls the handler.
    void Raise(const char* event, const std::function<void()>& handler);

  protected:
    // Per-kind property table: `set` non-null sets (false: not a property of the kind), else
    // `get` receives the value. Throws UiError(ErrorInvalidValue) on a bad value.
    virtual bool Property(const std::string& upper_name, const std::string* set, std::string* get);
    virtual void ListProperties(std::vector<std::string>& names) const;
    [[noreturn]] void Refuse(int code, const std::string& property, const std::string& why) const;
    // The shapes a property table is made of; each answers true (the property is known). A
    // set goes into the field (or the setter), a get reads the field (or `current`).
    bool TextField(const std::string* set, std::string* get, std::string& field) const;
    bool FlagField(const std::string& n, const std::string* set, std::string* get,
                   bool& field) const;
    bool IntField(const std::string& n, const std::string* set, std::string* get, int& field,
                  long long lo, long long hi) const;
    bool ReadOnly(const std::string& n, const std::string* set, std::string* get,
                  const std::string& value) const;
    bool TextSetter(const std::string* set, std::string* get,
                    const std::function<void(const std::string&)>& setter,
                    const std::string& current) const;
    bool IntSetter(const std::string& n, const std::string* set, std::string* get,
                   const std::function<void(int)>& setter, int current, long long lo,
                   long long hi) const;
    bool FlagSetter(const std::string& n, const std::string* set, std::string* get,
                    const std::function<void(bool)>& setter, bool current) const;

  private:
    friend class Form;
    Form& form_;
    ControlKind kind_;
    std::string name_;
    int index_;
    Control* container_ = nullptr;
    bool enabled_ = true;
    int tab_index_ = -1;
};

// Text helpers of property values.
std::string BoolText(bool value);
bool ParseBool(const std::string& text, bool& value);
bool ParseInt(const std::string& text, long long& value);

// Command buttons, plain and three-dimensional (values -1/0), and picture buttons, which stay
// pressed in until code or a second click pops them out.
class CommandButton : public Control {
  public:
    using Control::Control;
    bool is_default() const;
    bool is_cancel() const;
    void SetDefault(bool on);
    void SetCancel(bool on);
    // Setting True clicks the button (a picture button: presses it in or out and clicks).
    void SetValue(bool value);
    bool value() const { return value_; }
    // The key letter after "&" in the caption, upper-cased; 0 for none.
    char AccessKey() const;
    std::string picture;  // file or name of the picture shown

    void UserClick() override;
    bool TakesKey(int key_code, int shift) const override;
    void HandleKey(int key_code, int shift) override;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    bool value_ = false;
};

class Label : public Control {
  public:
    using Control::Control;
    int alignment = 0;
    bool auto_size = false;
    bool word_wrap = false;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;
};

// State a link handler keeps for a control.
class LinkBinding {
  public:
    virtual ~LinkBinding() = default;
};

class TextBox;
// Opens (modes 1 to 3) or closes (0) the box's link after its LinkMode is set by name: 0, or an
// error number. The conversations layer installs it; without one the mode is only kept.
using LinkModeHandler = std::function<int(TextBox& box, int mode)>;
LinkModeHandler SetLinkModeHandler(LinkModeHandler handler);

class TextBox : public Control {
  public:
    using Control::Control;
    const std::string& text() const { return text_; }
    // Raises Change when the text differs.
    void SetText(std::string text);
    int sel_start() const { return sel_start_; }
    int sel_length() const { return sel_length_; }
    std::string sel_text() const;
    void SetSelStart(int start);
    void SetSelLength(int length);
    // Replaces the selection; raises Change.
    void SetSelText(const std::string& text);
    int max_length = 0;  // 0: no limit; holds only for what the user types or pastes
    bool multi_line = false;
    // A multi-line box that takes Tab as a typed character (an editor's text) rather than
    // moving the focus on.
    bool takes_tab = false;
    char password_char = 0;
    bool locked = false;
    // A link's topic ("program|topic"), item and mode (0 none, 1 automatic, 2 manual,
    // 3 notify). Setting LinkMode by name opens or closes the link through the installed link
    // handler; its state lives in `link_binding`, so that it goes with the box.
    std::string link_topic, link_item;
    int link_mode = 0;
    std::unique_ptr<LinkBinding> link_binding;
    // Through the link handler when one is installed (it sets link_mode); refused with the
    // handler's error number when the link cannot be opened.
    void SetLinkMode(int mode);

    void Cut();
    void Copy() const;
    void Paste();
    void Undo();

    bool TakesKey(int key_code, int shift) const override;
    void HandleKey(int key_code, int shift) override;
    void HandleChar(int ascii) override;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    void Replace(int start, int length, const std::string& text, bool typed);
    std::string text_;
    int sel_start_ = 0;
    int sel_length_ = 0;
    std::string undo_text_;
};

// Check boxes: 0 unchecked, 1 checked, 2 grayed; three-dimensional ones -1 (True) or 0.
class CheckBox : public Control {
  public:
    using Control::Control;
    int value() const { return value_; }
    // Raises Click when the value changes.
    void SetValue(int value);
    void UserClick() override;
    void HandleChar(int ascii) override;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    int value_ = 0;
};

// Option buttons, exclusive among the option buttons of one container.
class OptionButton : public Control {
  public:
    using Control::Control;
    bool value() const { return value_; }
    // True clears the siblings and raises Click (also when it was already set, as a
    // program's load relies on); False clears it quietly.
    void SetValue(bool value);
    void UserClick() override;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    bool value_ = false;
};

// Frames and 3-D panels hold other controls; a disabled one disables them.
class Frame : public Control {
  public:
    using Control::Control;
    int alignment = 0;
    int bevel_outer = 2, bevel_inner = 0, bevel_width = 1, border_width = 3;
    int flood_percent = 0;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;
};

// Spin buttons raise SpinUp and SpinDown; scroll bars keep a value between Min and Max.
class SpinButton : public Control {
  public:
    using Control::Control;
    void Up();
    void Down();
};

class ScrollBar : public Control {
  public:
    using Control::Control;
    int value() const { return value_; }
    // Raises Change when the value changes; outside Min..Max is refused.
    void SetValue(int value);
    int min = 0, max = 32767, small_change = 1, large_change = 1;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    int value_ = 0;
};

// Timers raise Timer every Interval milliseconds of the application clock while enabled.
class Timer : public Control {
  public:
    Timer(Form& form, ControlKind kind, std::string name, int index);
    int interval() const { return interval_; }
    void SetInterval(int milliseconds);
    void SetTimerEnabled(bool on);
    // The clock time at which it runs next (only while enabled with an interval).
    std::int64_t due = 0;

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;

  private:
    int interval_ = 0;
};

// Menus: a top-level item or an item under the menu named by `parent`. Click runs the item.
class Menu : public Control {
  public:
    Menu(Form& form, ControlKind kind, std::string name, int index);
    std::string parent;  // the name of the menu this one drops from; empty at the top
    bool checked = false;
    std::string shortcut;  // "^O", "{F1}" …
    char AccessKey() const;
    // The user chose this item: Click, when it and every menu it drops from are enabled and
    // visible; false (nothing raised) otherwise.
    bool UserChoose();

  protected:
    bool Property(const std::string& n, const std::string* set, std::string* get) override;
    void ListProperties(std::vector<std::string>& names) const override;
};

}  // namespace quorin::ui
