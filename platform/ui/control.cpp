// The common properties of controls, their named access, and the simple control kinds with
// the events their setters raise.
#include "platform/ui/control.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "platform/ui/clipboard.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

namespace {

// One row of the table that both KindTypeName and KindFromTypeName search, so the two directions
// cannot disagree.
struct kind_name_type {
    ControlKind kind;
    const char* name;
};

// The names must be in upper case: KindFromTypeName upper-cases what it is given and compares it
// exactly. A new kind needs a row here, or its type name is empty and cannot be looked up.
constexpr kind_name_type KindNames[] = {
    {ControlKind::CommandButton, "COMMANDBUTTON"},
    {ControlKind::Label, "LABEL"},
    {ControlKind::TextBox, "TEXTBOX"},
    {ControlKind::CheckBox, "CHECKBOX"},
    {ControlKind::OptionButton, "OPTIONBUTTON"},
    {ControlKind::Frame, "FRAME"},
    {ControlKind::ListBox, "LISTBOX"},
    {ControlKind::ComboBox, "COMBOBOX"},
    {ControlKind::TabStrip, "SSTAB"},
    {ControlKind::SpinButton, "SPINBUTTON"},
    {ControlKind::HScrollBar, "HSCROLLBAR"},
    {ControlKind::VScrollBar, "VSCROLLBAR"},
    {ControlKind::TreeView, "TREEVIEW"},
    {ControlKind::Panel3D, "SSPANEL"},
    {ControlKind::Frame3D, "SSFRAME"},
    {ControlKind::Check3D, "SSCHECK"},
    {ControlKind::Option3D, "SSOPTION"},
    {ControlKind::Command3D, "SSCOMMAND"},
    {ControlKind::PictureBox, "PICTUREBOX"},
    {ControlKind::PictureButton, "SSRIBBON"},
    {ControlKind::Timer, "TIMER"},
    {ControlKind::DriveList, "DRIVELISTBOX"},
    {ControlKind::DirList, "DIRLISTBOX"},
    {ControlKind::Menu, "MENU"},
    {ControlKind::Grid, "GRID"},
    {ControlKind::Spread, "VASPREAD"},
};

// The kinds whose Value is a number, -1 or 0, rather than True or False; CommandButton::Property
// asks this when it is read.
bool IsThreeDValued(ControlKind kind) {
    return kind == ControlKind::Check3D || kind == ControlKind::Option3D ||
           kind == ControlKind::Command3D || kind == ControlKind::PictureButton;
}

// The letter after the first single "&" of a caption, upper-cased.
char AccessLetter(const std::string& caption) {
    // A doubled "&" is a literal one and is stepped over whole: "Save && E&xit" gives "X". The
    // bound leaves out an "&" at the very end, which has no letter after it. No access letter
    // gives 0.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
    }
    return 0;
}

int IntOf(const Control& c, const std::string& property, const std::string& text, long long lo,
          long long hi);

}  // namespace

const char* KindTypeName(ControlKind kind) {
    for (const auto& k : KindNames)
        if (k.kind == kind) return k.name;
    return "";
}

// Leaves kind untouched when the name is unknown, so the caller must look at the result first.
bool KindFromTypeName(const std::string& name, ControlKind& kind) {
    std::string upper = UpperAscii(name);
    for (const auto& k : KindNames) {
        if (upper == k.name) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

std::string BoolText(bool value) {
    return value ? "True" : "False";
}

// Accepts what BoolText writes, in any case, and the numbers -1, 1 and 0. Spaces are not trimmed
// and other numbers such as "2" are refused; value is then left as it was.
bool ParseBool(const std::string& text, bool& value) {
    std::string upper = UpperAscii(text);
    if (upper == "TRUE" || upper == "-1" || upper == "1") {
        value = true;
        return true;
    }
    if (upper == "FALSE" || upper == "0") {
        value = false;
        return true;
    }
    return false;
}

// Leading spaces and a plus sign are skipped by hand because from_chars accepts neither. The whole
// rest must be digits: " +12" gives 12, while "12 ", "" and a number too big for long long fail.
// After "12x" value already holds 12 although the result is false, so it must not be used then.
bool ParseInt(const std::string& text, long long& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ')
        ++first;
    if (first < last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last;
}

namespace {

// Both bounds are inclusive and tested in long long, before the narrowing to int. Without that
// order a value such as 4294967297 would wrap to 1 and pass as valid.
int IntOf(const Control& c, const std::string& property, const std::string& text, long long lo,
          long long hi) {
    long long value = 0;
    if (!ParseInt(text, value) || value < lo || value > hi)
        throw UiError(ErrorInvalidValue,
                      c.Path() + "." + property + ": invalid property value \"" + text + "\"");
    return static_cast<int>(value);
}

bool BoolOf(const Control& c, const std::string& property, const std::string& text) {
    bool value = false;
    if (!ParseBool(text, value))
        throw UiError(ErrorInvalidValue,
                      c.Path() + "." + property + ": invalid property value \"" + text + "\"");
    return value;
}

}  // namespace

// --- Control -------------------------------------------------------------------------------

Control::Control(Form& form, ControlKind kind, std::string name, int index)
    : form_(form), kind_(kind), name_(std::move(name)), index_(index) {
    // Kinds that show content to read or edit start in the window colours; the others keep the
    // colours their fields are declared with.
    if (kind == ControlKind::TextBox || kind == ControlKind::ListBox ||
        kind == ControlKind::ComboBox || kind == ControlKind::DirList ||
        kind == ControlKind::DriveList || kind == ControlKind::TreeView ||
        kind == ControlKind::Grid || kind == ControlKind::Spread) {
        back_color = SystemWindow;
        fore_color = SystemWindowText;
    }
    if (kind == ControlKind::Timer || kind == ControlKind::Menu) has_font = false;
}

// Names the control in error messages: "Main.Choice(2)" for index 2, "Main.Choice" when the index
// is negative. Access looks for this text at the start of a message, so Refuse must build on it
// too.
std::string Control::Path() const {
    std::string path = form_.name() + "." + name_;
    if (index_ >= 0) path += "(" + std::to_string(index_) + ")";
    return path;
}

// Both checks come before the assignment, so a refusal leaves the old container. The walk up from
// the new container keeps the chain free of loops; with one, EffectivelyEnabled and
// EffectivelyVisible would never end. Null is accepted and leaves the control without a container.
void Control::SetContainer(Control* container) {
    if (container != nullptr && !container->IsContainer())
        Refuse(ErrorInvalidValue, "Container", container->Path() + " holds no controls");
    for (Control* c = container; c != nullptr; c = c->container_)
        if (c == this) Refuse(ErrorInvalidValue, "Container", "a control cannot hold itself");
    container_ = container;
}

bool Control::IsContainer() const {
    switch (kind_) {
        case ControlKind::Frame:
        case ControlKind::Frame3D:
        case ControlKind::Panel3D:
        case ControlKind::PictureBox:
        case ControlKind::TabStrip:
            return true;
        default:
            return false;
    }
}

// One disabled container is enough to disable all it holds, while each control keeps its own flag
// and gets its old state back when the container is enabled again.
bool Control::EffectivelyEnabled() const {
    for (const Control* c = this; c != nullptr; c = c->container_)
        if (!c->enabled_) return false;
    return form_.enabled();
}

// Every level is tested, so a control inside a frame on a hidden tab page is hidden as well. A
// negative tab_page shows on every tab. Whether the form itself is shown plays no part here.
bool Control::EffectivelyVisible() const {
    for (const Control* c = this; c != nullptr; c = c->container_) {
        if (!c->visible) return false;
        // On a tab strip only the page of the chosen tab shows.
        if (c->container_ != nullptr && c->container_->kind_ == ControlKind::TabStrip &&
            c->tab_page >= 0 && c->tab_page != static_cast<const TabStrip*>(c->container_)->tab())
            return false;
    }
    return true;
}

// Says whether focus is possible at all. tab_stop is not part of the answer; a caller that cares
// about it, as UserMouseDown does, tests it as well.
bool Control::CanTakeFocus() const {
    if (tab_index_ < 0) return false;
    switch (kind_) {
        case ControlKind::Label:
        case ControlKind::Frame:
        case ControlKind::Frame3D:
        case ControlKind::Panel3D:
            return false;
        default:
            break;
    }
    return EffectivelyEnabled() && EffectivelyVisible();
}

// Does not write tab_index_ itself: moving one control shifts the places of others, so the form
// does the renumbering.
void Control::SetTabIndex(int index) {
    if (tab_index_ < 0) Refuse(ErrorUnknownProperty, "TabIndex", "the control has no tab place");
    if (index < 0) Refuse(ErrorInvalidValue, "TabIndex", "a tab place cannot be negative");
    form_.Renumber(this, index);
}

// The trace comes first and does not depend on a handler, so events raised from within the handler
// are traced after the one that caused them.
void Control::Raise(const char* event, const std::function<void()>& handler) {
    form_.app().Trace(form_, this, event);
    if (handler) handler();
}

// Throws in every case. The message begins with path, dot, property and colon; Access relies on
// exactly that beginning when it puts back the property's spelling.
void Control::Refuse(int code, const std::string& property, const std::string& why) const {
    throw UiError(code, Path() + "." + property + ": " + why);
}

namespace {

// Runs a property access; an error raised under the upper-cased name is told under the
// property's own spelling.
template <typename F>
bool Access(const Control& c, const std::string& property, F&& access) {
    // Property compares upper-case names, so errors carry them too. For "maxlength" on a text box
    // the error starts "Main.Box.MAXLENGTH:"; the listed spelling turns it into
    // "Main.Box.MaxLength:". The error code is kept, and a message that begins otherwise passes
    // unchanged, such as one from an event handler that the setter ran.
    std::string upper = UpperAscii(property);
    std::string shown = property;
    for (const std::string& name : c.PropertyNames())
        if (UpperAscii(name) == upper) shown = name;
    try {
        return access(upper);
    } catch (const UiError& e) {
        std::string what = e.what();
        std::string raw = c.Path() + "." + upper + ":";
        if (what.compare(0, raw.size(), raw) == 0)
            what = c.Path() + "." + shown + ":" + what.substr(raw.size());
        throw UiError(e.code(), what);
    }
}

}  // namespace

// Passes the value as set and null as get. Property and its helpers expect exactly one of the two
// to be non-null, and take a non-null set to mean writing.
void Control::Set(const std::string& property, const std::string& value) {
    bool known = Access(*this, property,
                        [&](const std::string& upper) { return Property(upper, &value, nullptr); });
    if (!known)
        Refuse(ErrorUnknownProperty, property, "no such property of a " + std::string(TypeName()));
}

std::string Control::Get(const std::string& property) const {
    std::string value;
    bool known = Access(*this, property, [&](const std::string& upper) {
        // One Property routine serves reading and writing and so cannot be const. The cast relies
        // on its branches changing nothing in the control when set is null; keep that in any new
        // branch.
        return const_cast<Control*>(this)->Property(upper, nullptr, &value);
    });
    if (!known)
        Refuse(ErrorUnknownProperty, property, "no such property of a " + std::string(TypeName()));
    return value;
}

std::vector<std::string> Control::PropertyNames() const {
    std::vector<std::string> names;
    ListProperties(names);
    return names;
}

// The spellings shown to the user, which Access also uses for its messages. A property handled in
// Property but left out here still works, but its errors then show the name as the caller typed
// it.
void Control::ListProperties(std::vector<std::string>& names) const {
    names.insert(names.end(),
                 {"Name", "Index", "Caption", "Tag", "ToolTipText", "Left", "Top", "Width",
                  "Height", "Visible", "Enabled", "TabIndex", "TabStop", "HelpContextID",
                  "Appearance", "BackColor", "ForeColor", "MousePointer", "TabPage"});
    if (has_font)
        names.insert(names.end(), {"FontName", "FontSize", "FontBold", "FontItalic",
                                   "FontUnderline", "FontStrikethru", "FontCharset"});
}

// This helper and those below return true so that a Property branch can return their result
// directly as "known". Failures leave by exception, never as false, which would be told as an
// unknown property.
bool Control::TextField(const std::string* set, std::string* get, std::string& field) const {
    if (set)
        field = *set;
    else
        *get = field;
    return true;
}

bool Control::FlagField(const std::string& n, const std::string* set, std::string* get,
                        bool& field) const {
    if (set)
        field = BoolOf(*this, n, *set);
    else
        *get = BoolText(field);
    return true;
}

bool Control::IntField(const std::string& n, const std::string* set, std::string* get, int& field,
                       long long lo, long long hi) const {
    if (set)
        field = IntOf(*this, n, *set, lo, hi);
    else
        *get = std::to_string(field);
    return true;
}

bool Control::ReadOnly(const std::string& n, const std::string* set, std::string* get,
                       const std::string& value) const {
    if (set) Refuse(ErrorReadOnly, n, "the property is read-only");
    *get = value;
    return true;
}

// The Setter helpers serve properties whose change has effects, such as events or clamping; the
// Field helpers write the variable directly. The current value is worked out before the call, so a
// read does not run the setter.
bool Control::TextSetter(const std::string* set, std::string* get,
                         const std::function<void(const std::string&)>& setter,
                         const std::string& current) const {
    if (set)
        setter(*set);
    else
        *get = current;
    return true;
}

bool Control::IntSetter(const std::string& n, const std::string* set, std::string* get,
                        const std::function<void(int)>& setter, int current, long long lo,
                        long long hi) const {
    if (set)
        setter(IntOf(*this, n, *set, lo, hi));
    else
        *get = std::to_string(current);
    return true;
}

bool Control::FlagSetter(const std::string& n, const std::string* set, std::string* get,
                         const std::function<void(bool)>& setter, bool current) const {
    if (set)
        setter(BoolOf(*this, n, *set));
    else
        *get = BoolText(current);
    return true;
}

// Expects n in upper case. A derived class tries its own names first and then calls this one, so
// it can also take over a common name. False means that no level knows the name.
bool Control::Property(const std::string& n, const std::string* set, std::string* get) {
    auto colour = [&](Color& field) {
        // The wide range admits a 32-bit colour written signed or unsigned: "-1" and "4294967295"
        // both leave IntOf as the int -1 and store the same colour.
        if (set)
            field = static_cast<Color>(IntOf(*this, n, *set, -2147483648LL, 4294967295LL));
        else
            *get = std::to_string(field);
        return true;
    };
    constexpr long long Min = -2147483648LL, Max = 2147483647LL;
    if (n == "NAME") return ReadOnly("Name", set, get, name_);
    if (n == "INDEX") return ReadOnly("Index", set, get, std::to_string(index_));
    if (n == "CAPTION") return TextField(set, get, caption);
    if (n == "TAG") return TextField(set, get, tag);
    if (n == "TOOLTIPTEXT") return TextField(set, get, tool_tip_text);
    if (n == "LEFT") return IntField(n, set, get, left, Min, Max);
    if (n == "TOP") return IntField(n, set, get, top, Min, Max);
    if (n == "WIDTH") return IntField(n, set, get, width, 0, Max);
    if (n == "HEIGHT") return IntField(n, set, get, height, 0, Max);
    if (n == "VISIBLE") return FlagField(n, set, get, visible);
    if (n == "ENABLED") {
        // Works on a copy because a timer must still see its old state: SetTimerEnabled restarts
        // the countdown only on a change from off to on. Writing enabled_ first would hide that
        // change.
        bool on = enabled_;
        FlagField(n, set, get, on);
        if (set && kind_ == ControlKind::Timer)
            static_cast<Timer*>(this)->SetTimerEnabled(on);
        else if (set)
            enabled_ = on;
        return true;
    }
    if (n == "TABINDEX")
        return IntSetter(
            n, set, get, [this](int v) { SetTabIndex(v); }, tab_index_, 0, 32767);
    if (n == "TABSTOP") return FlagField(n, set, get, tab_stop);
    if (n == "HELPCONTEXTID") return IntField(n, set, get, help_context_id, 0, Max);
    if (n == "APPEARANCE") return IntField(n, set, get, appearance, 0, 1);
    if (n == "BACKCOLOR") return colour(back_color);
    if (n == "FORECOLOR") return colour(fore_color);
    if (n == "MOUSEPOINTER") return IntField(n, set, get, mouse_pointer, 0, 99);
    if (n == "TABPAGE") return IntField(n, set, get, tab_page, -1, 32767);
    // Kinds without a font answer the font names as unknown, instead of accepting values that
    // would have no effect. Font properties must therefore stay below this line and all others
    // above it.
    if (!has_font) return false;
    if (n == "FONTNAME") return TextField(set, get, font.name);
    if (n == "FONTSIZE") {
        if (set) {
            double size = 0;
            // from_chars ignores the locale, so the decimal sign is a point: "8.25" is accepted,
            // while "8,25" stops at the comma, fails the test for the end of the text and is
            // refused.
            auto [end, ec] = std::from_chars(set->data(), set->data() + set->size(), size);
            if (ec != std::errc() || end != set->data() + set->size() || size <= 0 || size > 2048)
                Refuse(ErrorInvalidValue, "FontSize", "invalid property value \"" + *set + "\"");
            font.size = size;
        } else {
            char buffer[32];
            // to_chars writes the shortest text that reads back as the same number, so 8.25 gives
            // "8.25" and a Get followed by a Set changes nothing.
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, font.size);
            *get = std::string(buffer, end);
        }
        return true;
    }
    if (n == "FONTBOLD") return FlagField(n, set, get, font.bold);
    if (n == "FONTITALIC") return FlagField(n, set, get, font.italic);
    if (n == "FONTUNDERLINE") return FlagField(n, set, get, font.underline);
    if (n == "FONTSTRIKETHRU") return FlagField(n, set, get, font.strikethrough);
    if (n == "FONTCHARSET") return IntField(n, set, get, font.charset, 0, 255);
    return false;
}

void Control::UserClick() {
    Raise("Click", events.Click);
}

// The handler runs before the focus moves, and the conditions are tested after it. A handler that
// disables or hides the control thus keeps the focus from coming here.
void Control::UserMouseDown(int button, int shift, int x, int y) {
    form_.app().Trace(form_, this, "MouseDown");
    if (events.MouseDown) events.MouseDown(button, shift, x, y);
    if (CanTakeFocus() && tab_stop && form_.active_control() != this) form_.SetFocus(*this);
}

void Control::UserMouseUp(int button, int shift, int x, int y) {
    form_.app().Trace(form_, this, "MouseUp");
    if (events.MouseUp) events.MouseUp(button, shift, x, y);
}

// Not traced, unlike MouseDown and MouseUp.
void Control::UserMouseMove(int buttons, int shift, int x, int y) {
    if (events.MouseMove) events.MouseMove(buttons, shift, x, y);
}

bool Control::TakesKey(int, int) const {
    return false;
}

void Control::HandleKey(int, int) {}
void Control::HandleChar(int) {}

// --- CommandButton -------------------------------------------------------------------------

bool CommandButton::is_default() const {
    return form().default_button() == this;
}

bool CommandButton::is_cancel() const {
    return form().cancel_button() == this;
}

// The form holds the one default button, so setting this one replaces another. Switching off acts
// only if this button has the role; otherwise it would take the role from a different button.
// SetCancel works the same way.
void CommandButton::SetDefault(bool on) {
    if (on)
        form().SetDefaultButton(this);
    else if (is_default())
        form().SetDefaultButton(nullptr);
}

void CommandButton::SetCancel(bool on) {
    if (on)
        form().SetCancelButton(this);
    else if (is_cancel())
        form().SetCancelButton(nullptr);
}

void CommandButton::SetValue(bool value) {
    if (kind() == ControlKind::PictureButton) {
        // A picture button stays down, so its value is a state: setting the same value again does
        // nothing, and a change is stored before Click so that the handler reads the new state.
        if (value == value_) return;
        value_ = value;
        Raise("Click", events.Click);
        return;
    }
    // An ordinary button has no state to release, so setting False neither clicks nor changes
    // anything.
    if (!value) return;
    // Pressing from code clicks once; the button does not stay down.
    value_ = true;
    Raise("Click", events.Click);
    value_ = false;
}

char CommandButton::AccessKey() const {
    return AccessLetter(caption);
}

// For a picture button a click is a toggle, and SetValue raises the one Click; raising it here too
// would run the handler twice.
void CommandButton::UserClick() {
    if (kind() == ControlKind::PictureButton) {
        SetValue(!value_);
        return;
    }
    Raise("Click", events.Click);
}

bool CommandButton::TakesKey(int key_code, int) const {
    return key_code == KeyReturn || key_code == KeySpace;
}

void CommandButton::HandleKey(int key_code, int) {
    if (key_code == KeyReturn || key_code == KeySpace) UserClick();
}

bool CommandButton::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "DEFAULT")
        return FlagSetter(
            n, set, get, [this](bool on) { SetDefault(on); }, is_default());
    if (n == "CANCEL")
        return FlagSetter(
            n, set, get, [this](bool on) { SetCancel(on); }, is_cancel());
    if (n == "VALUE") {
        // set is null here, so only the reading half of ReadOnly runs: it is used to give "-1" or
        // "0". Writing goes through FlagSetter below for every kind.
        if (IsThreeDValued(kind()) && !set) return ReadOnly(n, set, get, value_ ? "-1" : "0");
        return FlagSetter(
            n, set, get, [this](bool on) { SetValue(on); }, value_);
    }
    if (n == "PICTURE") return TextField(set, get, picture);
    return Control::Property(n, set, get);
}

void CommandButton::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Default", "Cancel", "Value", "Picture"});
}

// --- Label ---------------------------------------------------------------------------------

bool Label::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "ALIGNMENT") return IntField(n, set, get, alignment, 0, 2);
    if (n == "AUTOSIZE") return FlagField(n, set, get, auto_size);
    if (n == "WORDWRAP") return FlagField(n, set, get, word_wrap);
    return Control::Property(n, set, get);
}

void Label::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Alignment", "AutoSize", "WordWrap"});
}

// --- TextBox -------------------------------------------------------------------------------

void TextBox::SetText(std::string text) {
    if (!multi_line) {
        // A single-line box keeps only its first line.
        auto end = text.find_first_of("\r\n");
        if (end != std::string::npos) text.resize(end);
    }
    // Done before the test for equal text, so setting the same text still drops the selection
    // though it raises no Change. A caret at 10 moves to 4 when the new text has four characters.
    sel_start_ = std::min<int>(sel_start_, static_cast<int>(text.size()));
    sel_length_ = 0;
    if (text == text_) return;
    // Text set from code can be undone as well. Both texts are stored before Change, so a handler
    // that reads the box sees the new state.
    undo_text_ = text_;
    text_ = std::move(text);
    Raise("Change", events.Change);
}

std::string TextBox::sel_text() const {
    return text_.substr(static_cast<std::size_t>(sel_start_),
                        static_cast<std::size_t>(sel_length_));
}

// Also drops the selection, so code that selects a range must set SelStart first and SelLength
// after it.
void TextBox::SetSelStart(int start) {
    if (start < 0) Refuse(ErrorInvalidValue, "SelStart", "a position cannot be negative");
    sel_start_ = std::min<int>(start, static_cast<int>(text_.size()));
    sel_length_ = 0;
}

void TextBox::SetSelLength(int length) {
    if (length < 0) Refuse(ErrorInvalidValue, "SelLength", "a length cannot be negative");
    // Keeps start plus length within the text, which sel_text and Replace rely on. With ten
    // characters and the start at 7, a length of 9 becomes 3.
    sel_length_ = std::min<int>(length, static_cast<int>(text_.size()) - sel_start_);
}

// Not counted as typed, so MaxLength does not limit text put in by code.
void TextBox::SetSelText(const std::string& text) {
    Replace(sel_start_, sel_length_, text, false);
}

// The one way in for typing, pasting, deleting and SelText. The range must lie within the text.
// typed tells input by the user, which MaxLength limits, from text set by code.
void TextBox::Replace(int start, int length, const std::string& text, bool typed) {
    std::string inserted = text;
    if (!multi_line) {
        auto end = inserted.find_first_of("\r\n");
        if (end != std::string::npos) inserted.resize(end);
    }
    if (typed && max_length > 0 && !inserted.empty()) {
        // The part being replaced counts as free room. With a limit of 10, nine characters and two
        // of them selected, room is 10 - (9 - 2) = 3, so a paste of five keeps three. With no room
        // the box beeps and text and selection stay. Deletions insert nothing and skip this test.
        int room = max_length - (static_cast<int>(text_.size()) - length);
        if (room <= 0) {
            form().app().backend().Beep();
            return;
        }
        if (static_cast<int>(inserted.size()) > room)
            inserted.resize(static_cast<std::size_t>(room));
    }
    std::string next = text_;
    next.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), inserted);
    int caret = start + static_cast<int>(inserted.size());
    if (next != text_) {
        undo_text_ = text_;
        text_ = std::move(next);
        // Caret and selection are set before Change because the handler may read them, or change
        // the text through this same routine.
        sel_start_ = caret;
        sel_length_ = 0;
        Raise("Change", events.Change);
    }
    // Needed after the event as well: a handler may have shortened the text, and a caret beyond
    // its end would break the next Replace. It also places the caret when the new text equals the
    // old and no Change was raised.
    sel_start_ = std::min<int>(caret, static_cast<int>(text_.size()));
    sel_length_ = 0;
}

// A locked box still copies but keeps its text. A password box gives nothing to the clipboard, and
// then nothing is deleted either.
void TextBox::Cut() {
    if (sel_length_ == 0 || password_char != 0) return;
    Copy();
    if (!locked) Replace(sel_start_, sel_length_, "", true);
}

void TextBox::Copy() const {
    if (sel_length_ == 0 || password_char != 0) return;
    // SetText only adds its format to those already held. Without the Clear, a picture or link
    // copied earlier would stay beside the new text as if it belonged to it.
    TheClipboard().Clear();
    TheClipboard().SetText(sel_text());
}

void TextBox::Paste() {
    if (locked || !TheClipboard().HasFormat(ClipText)) return;
    // Replace cuts the pasted text to one line or to the free room where needed, so no check is
    // made here.
    Replace(sel_start_, sel_length_, TheClipboard().GetText(), true);
}

// One level only, and it swaps: after "abc" became "abcd", the first Undo gives "abc" and keeps
// "abcd", so a second one brings that back. The caret goes to the end because its old place is not
// kept.
void TextBox::Undo() {
    if (locked) return;
    std::string previous = undo_text_;
    undo_text_ = text_;
    if (previous == text_) return;
    text_ = previous;
    sel_start_ = static_cast<int>(text_.size());
    sel_length_ = 0;
    Raise("Change", events.Change);
}

bool TextBox::TakesKey(int key_code, int) const {
    return multi_line && (key_code == KeyReturn || (key_code == KeyTab && takes_tab));
}

void TextBox::HandleKey(int key_code, int shift) {
    int size = static_cast<int>(text_.size());
    switch (key_code) {
        case KeyLeft:
            SetSelStart(std::max(0, sel_start_ - 1));
            break;
        case KeyRight:
            // With a selection the caret goes to its end, without one a step to the right: start 2
            // and length 3 give 5, start 2 and length 0 give 3. The end of the text is the limit.
            SetSelStart(std::min(size, sel_start_ + sel_length_ + (sel_length_ ? 0 : 1)));
            break;
        case KeyDelete:
            if (locked) break;
            // Delete removes the selection if there is one, else the character behind the caret;
            // at the end of the text nothing happens.
            if (sel_length_ > 0)
                Replace(sel_start_, sel_length_, "", true);
            else if (sel_start_ < size)
                Replace(sel_start_, 1, "", true);
            break;
        default:
            if ((shift & CtrlKey) != 0 && key_code == 'C') Copy();
            if ((shift & CtrlKey) != 0 && key_code == 'X') Cut();
            if ((shift & CtrlKey) != 0 && key_code == 'V') Paste();
            if ((shift & CtrlKey) != 0 && key_code == 'Z') Undo();
            break;
    }
}

void TextBox::HandleChar(int ascii) {
    // Code 0 and below, which stand for no character, end here, as does all input to a locked box.
    if (locked || ascii <= 0 || ascii > 0xffff) return;
    if (ascii > 255) {
        // A double-byte character: lead and trail byte.
        std::string pair{static_cast<char>(ascii >> 8), static_cast<char>(ascii & 0xff)};
        Replace(sel_start_, sel_length_, pair, true);
        return;
    }
    if (ascii == KeyBack) {
        if (sel_length_ > 0)
            Replace(sel_start_, sel_length_, "", true);
        else if (sel_start_ > 0)
            Replace(sel_start_ - 1, 1, "", true);
        return;
    }
    // Return is stored as CR LF. A single-line box ignores it, so the selection is not wiped out
    // by an empty insertion.
    if (ascii == KeyReturn) {
        if (multi_line) Replace(sel_start_, sel_length_, "\r\n", true);
        return;
    }
    // Other control codes are dropped, among them those that Ctrl with a letter produces, such as
    // 3 for Ctrl+C; HandleKey carries out these shortcuts. Tab is the one control character
    // inserted as it is.
    if (ascii < 32 && ascii != KeyTab) return;
    Replace(sel_start_, sel_length_, std::string(1, static_cast<char>(ascii)), true);
}

bool TextBox::Property(const std::string& n, const std::string* set, std::string* get) {
    constexpr long long Min = -2147483648LL, Max = 2147483647LL;
    if (n == "TEXT")
        return TextSetter(
            set, get, [this](const std::string& v) { SetText(v); }, text_);
    // The full int range is let through on purpose of the check: a negative number reaches
    // SetSelStart, which refuses it with its own reason.
    if (n == "SELSTART")
        return IntSetter(
            n, set, get, [this](int v) { SetSelStart(v); }, sel_start_, Min, Max);
    if (n == "SELLENGTH")
        return IntSetter(
            n, set, get, [this](int v) { SetSelLength(v); }, sel_length_, Min, Max);
    if (n == "SELTEXT")
        return TextSetter(
            set, get, [this](const std::string& v) { SetSelText(v); }, sel_text());
    if (n == "MAXLENGTH") return IntField(n, set, get, max_length, 0, Max);
    if (n == "MULTILINE") return FlagField(n, set, get, multi_line);
    if (n == "LOCKED") return FlagField(n, set, get, locked);
    if (n == "PASSWORDCHAR") {
        // An empty text sets the character to 0, which means that the box is no password box;
        // reading then gives an empty text again.
        if (set && set->size() > 1)
            Refuse(ErrorInvalidValue, "PasswordChar", "one character at most");
        return TextSetter(
            set, get, [this](const std::string& v) { password_char = v.empty() ? 0 : v[0]; },
            password_char ? std::string(1, password_char) : std::string());
    }
    if (n == "LINKTOPIC") return TextField(set, get, link_topic);
    if (n == "LINKITEM") return TextField(set, get, link_item);
    if (n == "LINKMODE")
        return IntSetter(
            n, set, get, [this](int v) { SetLinkMode(v); }, link_mode, 0, 3);
    return Control::Property(n, set, get);
}

namespace {

LinkModeHandler& LinkHandler() {
    static LinkModeHandler handler;
    return handler;
}

}  // namespace

// Hands back the handler that was installed before, so a caller can put it back later. An empty
// handler returns the box to storing the mode only.
LinkModeHandler SetLinkModeHandler(LinkModeHandler handler) {
    return std::exchange(LinkHandler(), std::move(handler));
}

// Without a handler the mode is merely stored. With one, this method leaves link_mode alone and
// the handler gets the box and the wanted mode; a result other than 0 becomes the code of the
// UiError thrown.
void TextBox::SetLinkMode(int mode) {
    if (!LinkHandler()) {
        link_mode = mode;
        return;
    }
    if (const int number = LinkHandler()(*this, mode); number != 0)
        Refuse(number, "LinkMode", "the link failed with error " + std::to_string(number));
}

void TextBox::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Text", "SelStart", "SelLength", "SelText", "MaxLength", "MultiLine",
                               "Locked", "PasswordChar", "LinkTopic", "LinkItem", "LinkMode"});
}

// --- CheckBox ------------------------------------------------------------------------------

void CheckBox::SetValue(int value) {
    // The 3-D check box knows 0 and -1, the plain one 0, 1 and 2, so neither accepts the other's
    // "on" value.
    bool three_d = kind() == ControlKind::Check3D;
    if (three_d ? (value != 0 && value != -1) : (value < 0 || value > 2))
        Refuse(ErrorInvalidValue, "Value", "invalid property value " + std::to_string(value));
    if (value == value_) return;
    value_ = value;
    Raise("Click", events.Click);
}

void CheckBox::UserClick() {
    // A click switches between off and on only. From the third state, 2, a plain box goes to 1, so
    // 2 can be set by code but not reached by clicking.
    if (kind() == ControlKind::Check3D)
        SetValue(value_ == 0 ? -1 : 0);
    else
        SetValue(value_ == 1 ? 0 : 1);
}

void CheckBox::HandleChar(int ascii) {
    if (ascii == KeySpace) UserClick();
}

bool CheckBox::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "VALUE") {
        if (set) {
            long long value = 0;
            bool flag = false;
            // Numbers are tried before words, so "1" and "-1" reach SetValue as they are and must
            // suit the kind. The clamp keeps the cast to int from wrapping: 4294967297 becomes 9,
            // which SetValue refuses, and not 1.
            if (ParseInt(*set, value))
                SetValue(static_cast<int>(std::clamp(value, -9LL, 9LL)));
            else if (ParseBool(*set, flag))
                SetValue(flag ? (kind() == ControlKind::Check3D ? -1 : 1) : 0);
            else
                Refuse(ErrorInvalidValue, "Value", "invalid property value \"" + *set + "\"");
        } else {
            *get = std::to_string(value_);
        }
        return true;
    }
    return Control::Property(n, set, get);
}

void CheckBox::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.push_back("Value");
}

// --- OptionButton --------------------------------------------------------------------------

void OptionButton::SetValue(bool value) {
    // Clearing raises no event and leaves the other buttons alone, so a group may end up with none
    // chosen.
    if (!value) {
        value_ = false;
        return;
    }
    // The group is made up of the option buttons, plain and 3-D, with the same container; those
    // without one form a group of their own. The others are cleared directly, without an event,
    // and before Click, so the handler finds exactly one chosen. Click is raised even if this
    // button was chosen already.
    for (Control* c : form().Controls()) {
        if (c == this || c->container() != container()) continue;
        if (c->kind() != ControlKind::OptionButton && c->kind() != ControlKind::Option3D) continue;
        static_cast<OptionButton*>(c)->value_ = false;
    }
    value_ = true;
    Raise("Click", events.Click);
}

void OptionButton::UserClick() {
    SetValue(true);
}

bool OptionButton::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "VALUE") {
        if (kind() == ControlKind::Option3D && !set)
            return ReadOnly(n, set, get, value_ ? "-1" : "0");
        return FlagSetter(
            n, set, get, [this](bool on) { SetValue(on); }, value_);
    }
    return Control::Property(n, set, get);
}

void OptionButton::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.push_back("Value");
}

// --- Frame ---------------------------------------------------------------------------------

bool Frame::Property(const std::string& n, const std::string* set, std::string* get) {
    // Plain frames and the 3-D panel and frame kinds share the names below where they are built as
    // this class; values outside the given range are refused, not clamped.
    if (n == "ALIGNMENT") return IntField(n, set, get, alignment, 0, 8);
    if (n == "BEVELOUTER") return IntField(n, set, get, bevel_outer, 0, 2);
    if (n == "BEVELINNER") return IntField(n, set, get, bevel_inner, 0, 2);
    if (n == "BEVELWIDTH") return IntField(n, set, get, bevel_width, 0, 30);
    if (n == "BORDERWIDTH") return IntField(n, set, get, border_width, 0, 30);
    if (n == "FLOODPERCENT") return IntField(n, set, get, flood_percent, 0, 100);
    return Control::Property(n, set, get);
}

void Frame::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Alignment", "BevelOuter", "BevelInner", "BevelWidth", "BorderWidth",
                               "FloodPercent"});
}

// --- SpinButton, ScrollBar -----------------------------------------------------------------

void SpinButton::Up() {
    Raise("SpinUp", events.SpinUp);
}

void SpinButton::Down() {
    Raise("SpinDown", events.SpinDown);
}

void ScrollBar::SetValue(int value) {
    // min may be greater than max, which turns the bar round, so the bounds are sorted first: with
    // min 100 and max 0 the value 40 is accepted.
    if (value < std::min(min, max) || value > std::max(min, max))
        Refuse(ErrorInvalidValue, "Value",
               std::to_string(value) + " lies outside " + std::to_string(min) + " to " +
                   std::to_string(max));
    if (value == value_) return;
    value_ = value;
    Raise("Change", events.Change);
}

bool ScrollBar::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "VALUE")
        return IntSetter(
            n, set, get, [this](int v) { SetValue(v); }, value_, -32768, 32767);
    if (n == "MIN") return IntField(n, set, get, min, -32768, 32767);
    if (n == "MAX") return IntField(n, set, get, max, -32768, 32767);
    if (n == "SMALLCHANGE") return IntField(n, set, get, small_change, 1, 32767);
    if (n == "LARGECHANGE") return IntField(n, set, get, large_change, 1, 32767);
    return Control::Property(n, set, get);
}

void ScrollBar::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Value", "Min", "Max", "SmallChange", "LargeChange"});
}

// --- Timer ---------------------------------------------------------------------------------

Timer::Timer(Form& form, ControlKind kind, std::string name, int index)
    : Control(form, kind, std::move(name), index) {
    has_font = false;
    visible = false;
}

void Timer::SetInterval(int milliseconds) {
    if (milliseconds < 0 || milliseconds > 65535)
        Refuse(ErrorInvalidValue, "Interval", "an interval is 0 to 65535 milliseconds");
    interval_ = milliseconds;
    // A new interval counts from now, so time already waited under the old one is lost, even when
    // the number is the same.
    due = form().app().Now() + interval_;
}

void Timer::SetTimerEnabled(bool on) {
    // Only a change from off to on restarts the countdown; setting Enabled to True on a running
    // timer does not put off its next event. The test must come before SetEnabled, which
    // overwrites the old state.
    if (on && !enabled()) due = form().app().Now() + interval_;
    SetEnabled(on);
}

bool Timer::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "INTERVAL")
        return IntSetter(
            n, set, get, [this](int v) { SetInterval(v); }, interval_, 0, 65535);
    return Control::Property(n, set, get);
}

void Timer::ListProperties(std::vector<std::string>& names) const {
    // Leaves out the common list because a timer is not shown. Control::Property still answers
    // those names; they are just not listed.
    names.insert(names.end(), {"Name", "Index", "Tag", "Enabled", "Interval"});
}

// --- Menu ----------------------------------------------------------------------------------

Menu::Menu(Form& form, ControlKind kind, std::string name, int index)
    : Control(form, kind, std::move(name), index) {
    has_font = false;
}

char Menu::AccessKey() const {
    return AccessLetter(caption);
}

bool Menu::UserChoose() {
    // An item can be chosen only if it and every menu above it are enabled and visible. Parents
    // are linked by name; an empty name, or one that does not lead to a menu, ends the walk as the
    // top level. False means that no Click was raised.
    for (Menu* m = this; m != nullptr;) {
        if (!m->enabled() || !m->visible) return false;
        m = m->parent.empty() ? nullptr : dynamic_cast<Menu*>(form().Find(m->parent));
    }
    Raise("Click", events.Click);
    return true;
}

bool Menu::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "CHECKED") return FlagField(n, set, get, checked);
    if (n == "SHORTCUT") return TextField(set, get, shortcut);
    if (n == "PARENT") return TextField(set, get, parent);
    return Control::Property(n, set, get);
}

void Menu::ListProperties(std::vector<std::string>& names) const {
    // A list of its own, without place, size and colours, in the same way as for the timer.
    names.insert(names.end(), {"Name", "Index", "Caption", "Tag", "Visible", "Enabled",
                               "HelpContextID", "Checked", "Shortcut", "Parent"});
}

}  // namespace quorin::ui
