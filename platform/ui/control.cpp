// The common properties of controls, their named access, and the simple control kinds with
// the events their setters raise.
#include "platform/ui/control.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "platform/ui/clipboard.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

namespace {

struct kind_name_type {
    ControlKind kind;
    const char* name;
};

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

bool IsThreeDValued(ControlKind kind) {
    return kind == ControlKind::Check3D || kind == ControlKind::Option3D ||
           kind == ControlKind::Command3D || kind == ControlKind::PictureButton;
}

// The letter after the first single "&" of a caption, upper-cased.
char AccessLetter(const std::string& caption) {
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
    if (kind == ControlKind::TextBox || kind == ControlKind::ListBox ||
        kind == ControlKind::ComboBox || kind == ControlKind::DirList ||
        kind == ControlKind::DriveList || kind == ControlKind::TreeView ||
        kind == ControlKind::Grid || kind == ControlKind::Spread) {
        back_color = SystemWindow;
        fore_color = SystemWindowText;
    }
    if (kind == ControlKind::Timer || kind == ControlKind::Menu) has_font = false;
}

std::string Control::Path() const {
    std::string path = form_.name() + "." + name_;
    if (index_ >= 0) path += "(" + std::to_string(index_) + ")";
    return path;
}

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

bool Control::EffectivelyEnabled() const {
    for (const Control* c = this; c != nullptr; c = c->container_)
        if (!c->enabled_) return false;
    return form_.enabled();
}

bool Control::EffectivelyVisible() const {
    for (const Control* c = this; c != nullptr; c = c->container_)
        if (!c->visible) return false;
    return true;
}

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

void Control::SetTabIndex(int index) {
    if (tab_index_ < 0) Refuse(ErrorUnknownProperty, "TabIndex", "the control has no tab place");
    if (index < 0) Refuse(ErrorInvalidValue, "TabIndex", "a tab place cannot be negative");
    form_.Renumber(this, index);
}

void Control::Raise(const char* event, const std::function<void()>& handler) {
    form_.app().Trace(form_, this, event);
    if (handler) handler();
}

void Control::Refuse(int code, const std::string& property, const std::string& why) const {
    throw UiError(code, Path() + "." + property + ": " + why);
}

namespace {

// Runs a property access; an error raised under the upper-cased name is told under the
// property's own spelling.
template <typename F>
bool Access(const Control& c, const std::string& property, F&& access) {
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

void Control::Set(const std::string& property, const std::string& value) {
    bool known = Access(*this, property,
                        [&](const std::string& upper) { return Property(upper, &value, nullptr); });
    if (!known)
        Refuse(ErrorUnknownProperty, property, "no such property of a " + std::string(TypeName()));
}

std::string Control::Get(const std::string& property) const {
    std::string value;
    bool known = Access(*this, property, [&](const std::string& upper) {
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

void Control::ListProperties(std::vector<std::string>& names) const {
    names.insert(names.end(),
                 {"Name", "Index", "Caption", "Tag", "ToolTipText", "Left", "Top", "Width",
                  "Height", "Visible", "Enabled", "TabIndex", "TabStop", "HelpContextID",
                  "Appearance", "BackColor", "ForeColor", "MousePointer"});
    if (has_font)
        names.insert(names.end(), {"FontName", "FontSize", "FontBold", "FontItalic",
                                   "FontUnderline", "FontStrikethru", "FontCharset"});
}

bool Control::Property(const std::string& n, const std::string* set, std::string* get) {
    auto text = [&](std::string& field) {
        if (set)
            field = *set;
        else
            *get = field;
        return true;
    };
    auto integer = [&](int& field, long long lo, long long hi) {
        if (set)
            field = IntOf(*this, n, *set, lo, hi);
        else
            *get = std::to_string(field);
        return true;
    };
    auto flag = [&](bool& field) {
        if (set)
            field = BoolOf(*this, n, *set);
        else
            *get = BoolText(field);
        return true;
    };
    auto colour = [&](Color& field) {
        if (set)
            field = static_cast<Color>(IntOf(*this, n, *set, -2147483648LL, 4294967295LL));
        else
            *get = std::to_string(field);
        return true;
    };
    if (n == "NAME") {
        if (set) Refuse(ErrorReadOnly, "Name", "the name is read-only at run time");
        *get = name_;
        return true;
    }
    if (n == "INDEX") {
        if (set) Refuse(ErrorReadOnly, "Index", "the index is read-only at run time");
        *get = std::to_string(index_);
        return true;
    }
    if (n == "CAPTION") return text(caption);
    if (n == "TAG") return text(tag);
    if (n == "TOOLTIPTEXT") return text(tool_tip_text);
    if (n == "LEFT") return integer(left, -2147483648LL, 2147483647LL);
    if (n == "TOP") return integer(top, -2147483648LL, 2147483647LL);
    if (n == "WIDTH") return integer(width, 0, 2147483647LL);
    if (n == "HEIGHT") return integer(height, 0, 2147483647LL);
    if (n == "VISIBLE") return flag(visible);
    if (n == "ENABLED") {
        if (kind_ == ControlKind::Timer) {
            bool on = enabled_;
            flag(on);
            if (set) static_cast<Timer*>(this)->SetTimerEnabled(on);
            return true;
        }
        return flag(enabled_);
    }
    if (n == "TABINDEX") {
        if (set)
            SetTabIndex(IntOf(*this, n, *set, 0, 32767));
        else
            *get = std::to_string(tab_index_);
        return true;
    }
    if (n == "TABSTOP") return flag(tab_stop);
    if (n == "HELPCONTEXTID") return integer(help_context_id, 0, 2147483647LL);
    if (n == "APPEARANCE") return integer(appearance, 0, 1);
    if (n == "BACKCOLOR") return colour(back_color);
    if (n == "FORECOLOR") return colour(fore_color);
    if (n == "MOUSEPOINTER") return integer(mouse_pointer, 0, 99);
    if (has_font) {
        if (n == "FONTNAME") return text(font.name);
        if (n == "FONTSIZE") {
            if (set) {
                double size = 0;
                auto [end, ec] = std::from_chars(set->data(), set->data() + set->size(), size);
                if (ec != std::errc() || end != set->data() + set->size() || size <= 0 ||
                    size > 2048)
                    Refuse(ErrorInvalidValue, "FontSize",
                           "invalid property value \"" + *set + "\"");
                font.size = size;
            } else {
                char buffer[32];
                auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, font.size);
                *get = std::string(buffer, end);
            }
            return true;
        }
        if (n == "FONTBOLD") return flag(font.bold);
        if (n == "FONTITALIC") return flag(font.italic);
        if (n == "FONTUNDERLINE") return flag(font.underline);
        if (n == "FONTSTRIKETHRU") return flag(font.strikethrough);
        if (n == "FONTCHARSET") return integer(font.charset, 0, 255);
    }
    return false;
}

void Control::UserClick() {
    Raise("Click", events.Click);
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
        if (value == value_) return;
        value_ = value;
        Raise("Click", events.Click);
        return;
    }
    if (!value) return;
    // Pressing from code clicks once; the button does not stay down.
    value_ = true;
    Raise("Click", events.Click);
    value_ = false;
}

char CommandButton::AccessKey() const {
    return AccessLetter(caption);
}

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
    if (n == "DEFAULT" || n == "CANCEL") {
        bool on = n == "DEFAULT" ? is_default() : is_cancel();
        if (set) {
            on = BoolOf(*this, n, *set);
            if (n == "DEFAULT")
                SetDefault(on);
            else
                SetCancel(on);
        } else {
            *get = BoolText(on);
        }
        return true;
    }
    if (n == "VALUE") {
        if (set)
            SetValue(BoolOf(*this, n, *set));
        else
            *get = IsThreeDValued(kind()) ? (value_ ? "-1" : "0") : BoolText(value_);
        return true;
    }
    if (n == "PICTURE") {
        if (set)
            picture = *set;
        else
            *get = picture;
        return true;
    }
    return Control::Property(n, set, get);
}

void CommandButton::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Default", "Cancel", "Value", "Picture"});
}

// --- Label ---------------------------------------------------------------------------------

bool Label::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "ALIGNMENT") {
        if (set)
            alignment = IntOf(*this, n, *set, 0, 2);
        else
            *get = std::to_string(alignment);
        return true;
    }
    if (n == "AUTOSIZE" || n == "WORDWRAP") {
        bool& field = n == "AUTOSIZE" ? auto_size : word_wrap;
        if (set)
            field = BoolOf(*this, n, *set);
        else
            *get = BoolText(field);
        return true;
    }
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
    sel_start_ = std::min<int>(sel_start_, static_cast<int>(text.size()));
    sel_length_ = 0;
    if (text == text_) return;
    undo_text_ = text_;
    text_ = std::move(text);
    Raise("Change", events.Change);
}

std::string TextBox::sel_text() const {
    return text_.substr(static_cast<std::size_t>(sel_start_),
                        static_cast<std::size_t>(sel_length_));
}

void TextBox::SetSelStart(int start) {
    if (start < 0) Refuse(ErrorInvalidValue, "SelStart", "a position cannot be negative");
    sel_start_ = std::min<int>(start, static_cast<int>(text_.size()));
    sel_length_ = 0;
}

void TextBox::SetSelLength(int length) {
    if (length < 0) Refuse(ErrorInvalidValue, "SelLength", "a length cannot be negative");
    sel_length_ = std::min<int>(length, static_cast<int>(text_.size()) - sel_start_);
}

void TextBox::SetSelText(const std::string& text) {
    Replace(sel_start_, sel_length_, text, false);
}

void TextBox::Replace(int start, int length, const std::string& text, bool typed) {
    std::string inserted = text;
    if (!multi_line) {
        auto end = inserted.find_first_of("\r\n");
        if (end != std::string::npos) inserted.resize(end);
    }
    if (typed && max_length > 0 && !inserted.empty()) {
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
        sel_start_ = caret;
        sel_length_ = 0;
        Raise("Change", events.Change);
    }
    sel_start_ = std::min<int>(caret, static_cast<int>(text_.size()));
    sel_length_ = 0;
}

void TextBox::Cut() {
    if (sel_length_ == 0 || password_char != 0) return;
    Copy();
    if (!locked) Replace(sel_start_, sel_length_, "", true);
}

void TextBox::Copy() const {
    if (sel_length_ == 0 || password_char != 0) return;
    TheClipboard().Clear();
    TheClipboard().SetText(sel_text());
}

void TextBox::Paste() {
    if (locked || !TheClipboard().HasFormat(ClipText)) return;
    Replace(sel_start_, sel_length_, TheClipboard().GetText(), true);
}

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
    return multi_line && key_code == KeyReturn;
}

void TextBox::HandleKey(int key_code, int shift) {
    int size = static_cast<int>(text_.size());
    switch (key_code) {
        case KeyLeft:
            SetSelStart(std::max(0, sel_start_ - 1));
            break;
        case KeyRight:
            SetSelStart(std::min(size, sel_start_ + sel_length_ + (sel_length_ ? 0 : 1)));
            break;
        case KeyDelete:
            if (locked) break;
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
    if (ascii == KeyReturn) {
        if (multi_line) Replace(sel_start_, sel_length_, "\r\n", true);
        return;
    }
    if (ascii < 32 && ascii != KeyTab) return;
    Replace(sel_start_, sel_length_, std::string(1, static_cast<char>(ascii)), true);
}

bool TextBox::Property(const std::string& n, const std::string* set, std::string* get) {
    auto integer = [&](auto setter, int value) {
        if (set)
            setter(IntOf(*this, n, *set, -2147483648LL, 2147483647LL));
        else
            *get = std::to_string(value);
        return true;
    };
    if (n == "TEXT") {
        if (set)
            SetText(*set);
        else
            *get = text_;
        return true;
    }
    if (n == "SELSTART") return integer([this](int v) { SetSelStart(v); }, sel_start_);
    if (n == "SELLENGTH") return integer([this](int v) { SetSelLength(v); }, sel_length_);
    if (n == "SELTEXT") {
        if (set)
            SetSelText(*set);
        else
            *get = sel_text();
        return true;
    }
    if (n == "MAXLENGTH") {
        if (set)
            max_length = IntOf(*this, n, *set, 0, 2147483647LL);
        else
            *get = std::to_string(max_length);
        return true;
    }
    if (n == "MULTILINE" || n == "LOCKED") {
        bool& field = n == "MULTILINE" ? multi_line : locked;
        if (set)
            field = BoolOf(*this, n, *set);
        else
            *get = BoolText(field);
        return true;
    }
    if (n == "PASSWORDCHAR") {
        if (set) {
            if (set->size() > 1) Refuse(ErrorInvalidValue, "PasswordChar", "one character at most");
            password_char = set->empty() ? 0 : (*set)[0];
        } else {
            *get = password_char ? std::string(1, password_char) : std::string();
        }
        return true;
    }
    if (n == "LINKTOPIC" || n == "LINKITEM") {
        std::string& field = n == "LINKTOPIC" ? link_topic : link_item;
        if (set)
            field = *set;
        else
            *get = field;
        return true;
    }
    if (n == "LINKMODE") {
        if (set)
            link_mode = IntOf(*this, n, *set, 0, 3);
        else
            *get = std::to_string(link_mode);
        return true;
    }
    return Control::Property(n, set, get);
}

void TextBox::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.insert(names.end(), {"Text", "SelStart", "SelLength", "SelText", "MaxLength", "MultiLine",
                               "Locked", "PasswordChar", "LinkTopic", "LinkItem", "LinkMode"});
}

// --- CheckBox ------------------------------------------------------------------------------

void CheckBox::SetValue(int value) {
    bool three_d = kind() == ControlKind::Check3D;
    if (three_d ? (value != 0 && value != -1) : (value < 0 || value > 2))
        Refuse(ErrorInvalidValue, "Value", "invalid property value " + std::to_string(value));
    if (value == value_) return;
    value_ = value;
    Raise("Click", events.Click);
}

void CheckBox::UserClick() {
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
    if (!value) {
        value_ = false;
        return;
    }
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
        if (set)
            SetValue(BoolOf(*this, n, *set));
        else
            *get = kind() == ControlKind::Option3D ? (value_ ? "-1" : "0") : BoolText(value_);
        return true;
    }
    return Control::Property(n, set, get);
}

void OptionButton::ListProperties(std::vector<std::string>& names) const {
    Control::ListProperties(names);
    names.push_back("Value");
}

// --- Frame ---------------------------------------------------------------------------------

bool Frame::Property(const std::string& n, const std::string* set, std::string* get) {
    struct field_type {
        const char* name;
        int* field;
        int hi;
    } fields[] = {{"ALIGNMENT", &alignment, 8},       {"BEVELOUTER", &bevel_outer, 2},
                  {"BEVELINNER", &bevel_inner, 2},    {"BEVELWIDTH", &bevel_width, 30},
                  {"BORDERWIDTH", &border_width, 30}, {"FLOODPERCENT", &flood_percent, 100}};
    for (auto& f : fields) {
        if (n != f.name) continue;
        if (set)
            *f.field = IntOf(*this, n, *set, 0, f.hi);
        else
            *get = std::to_string(*f.field);
        return true;
    }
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
    if (value < std::min(min, max) || value > std::max(min, max))
        Refuse(ErrorInvalidValue, "Value",
               std::to_string(value) + " lies outside " + std::to_string(min) + " to " +
                   std::to_string(max));
    if (value == value_) return;
    value_ = value;
    Raise("Change", events.Change);
}

bool ScrollBar::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "VALUE") {
        if (set)
            SetValue(IntOf(*this, n, *set, -32768, 32767));
        else
            *get = std::to_string(value_);
        return true;
    }
    struct field_type {
        const char* name;
        int* field;
        int lo;
    } fields[] = {{"MIN", &min, -32768},
                  {"MAX", &max, -32768},
                  {"SMALLCHANGE", &small_change, 1},
                  {"LARGECHANGE", &large_change, 1}};
    for (auto& f : fields) {
        if (n != f.name) continue;
        if (set)
            *f.field = IntOf(*this, n, *set, f.lo, 32767);
        else
            *get = std::to_string(*f.field);
        return true;
    }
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
    due = form().app().Now() + interval_;
}

void Timer::SetTimerEnabled(bool on) {
    if (on && !enabled()) due = form().app().Now() + interval_;
    SetEnabled(on);
}

bool Timer::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "INTERVAL") {
        if (set)
            SetInterval(IntOf(*this, n, *set, 0, 65535));
        else
            *get = std::to_string(interval_);
        return true;
    }
    return Control::Property(n, set, get);
}

void Timer::ListProperties(std::vector<std::string>& names) const {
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

bool Menu::Property(const std::string& n, const std::string* set, std::string* get) {
    if (n == "CHECKED") {
        if (set)
            checked = BoolOf(*this, n, *set);
        else
            *get = BoolText(checked);
        return true;
    }
    if (n == "SHORTCUT") {
        if (set)
            shortcut = *set;
        else
            *get = shortcut;
        return true;
    }
    if (n == "PARENT") {
        if (set)
            parent = *set;
        else
            *get = parent;
        return true;
    }
    return Control::Property(n, set, get);
}

void Menu::ListProperties(std::vector<std::string>& names) const {
    names.insert(names.end(), {"Name", "Index", "Caption", "Tag", "Visible", "Enabled",
                               "HelpContextID", "Checked", "Shortcut", "Parent"});
}

}  // namespace quorin::ui
