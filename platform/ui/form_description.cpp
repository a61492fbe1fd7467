// Reading and writing form descriptions.
#include "platform/ui/form_description.h"

#include <charconv>
#include <utility>
#include <vector>

#include "platform/ui/list_controls.h"

namespace quorin::ui {

namespace {

// Returns a copy without blanks at either end. The CR of a CRLF line ending goes too, because
// DescribeForm splits on LF alone and would otherwise leave it at the end of every value.
std::string Trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Undoes Escape in one pass from left to right. Since the character after a backslash is consumed
// together with it, an escaped backslash followed by "t" yields a backslash and a "t", not a TAB.
std::string Unescape(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        char next = value[++i];
        // Beyond t, r and n the escaped character stands for itself, which covers the double
        // backslash; an unknown escape such as "\q" simply becomes "q".
        out.push_back(next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next);
    }
    return out;
}

// Keeps a dumped value on one line: a raw LF would end the property early when DescribeForm splits
// the text. The backslash must be escaped as well, or a value holding a literal "\t" would be read
// back as a TAB.
std::string Escape(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// "name" or "name(3)".
bool SplitIndexed(const std::string& text, std::string& name, int& index) {
    // -1 marks a control that is no array element; it is also the default index of Form::Add and
    // Form::Get.
    index = -1;
    std::size_t open = text.find('(');
    if (open == std::string::npos) {
        name = text;
        return !name.empty();
    }
    // The closing bracket must be the last character and the name before the bracket must not be
    // empty, so "opt(1)x" and "(1)" are both refused.
    if (text.back() != ')' || open == 0) return false;
    name = text.substr(0, open);
    long long value = 0;
    // For "optArg(1)" the bracket is at 6 and the size is 9, so one character from position 7 is
    // parsed. The limit of 32767 also makes the later narrowing to int lossless.
    if (!ParseInt(text.substr(open + 1, text.size() - open - 2), value) || value < 0 ||
        value > 32767)
        return false;
    index = static_cast<int>(value);
    return true;
}

struct form_field_type {
    const char* name;
    long long lo, hi;
};

// Parses a truth value straight into the caller's field. `name` is the full "form.property" text
// and serves only the refusal message.
bool Flag(const std::string& name, const std::string& value, bool& out) {
    if (!ParseBool(value, out))
        throw UiError(ErrorInvalidValue, name + ": invalid property value \"" + value + "\"");
    return out;
}

// Parses an integer and checks it against lo to hi, both included, while it is still 64 bits wide.
// Callers cast the result to int or Color afterwards, so the bounds they pass must fit that
// narrower type.
long long Number(const std::string& what, const std::string& value, long long lo, long long hi) {
    long long v = 0;
    if (!ParseInt(value, v) || v < lo || v > hi)
        throw UiError(ErrorInvalidValue, what + ": invalid property value \"" + value + "\"");
    return v;
}

// The properties DumpForm writes, in this order. Each name must be known to GetFormProperty, or
// the dump throws, and to SetFormProperty, or the dump cannot be read back.
const char* const FormProperties[] = {"Caption",    "Tag",       "Left",          "Top",
                                      "Width",      "Height",    "HelpContextID", "KeyPreview",
                                      "Appearance", "BackColor", "BorderStyle",   "WindowState",
                                      "MDIChild",   "MDIParent", "Icon",          "LinkTopic",
                                      "LinkMode",   "FontName",  "FontSize",      "FontBold"};

}  // namespace

// Matches the name in any case. Number throws before its result is assigned, so a refused number
// leaves the old value in place. Width and Height go through Form::Resize, each passing the other
// dimension unchanged, and can therefore raise Resize while a description is still being read.
void SetFormProperty(Form& form, const std::string& property, const std::string& value) {
    std::string n = UpperAscii(property);
    std::string what = form.name() + "." + property;
    if (n == "CAPTION")
        form.caption = value;
    else if (n == "TAG")
        form.tag = value;
    else if (n == "ICON")
        form.icon = value;
    else if (n == "LINKTOPIC")
        form.link_topic = value;
    else if (n == "FONTNAME")
        form.font.name = value;
    else if (n == "LEFT")
        form.left = static_cast<int>(Number(what, value, -2147483648LL, 2147483647LL));
    else if (n == "TOP")
        form.top = static_cast<int>(Number(what, value, -2147483648LL, 2147483647LL));
    else if (n == "WIDTH")
        form.Resize(static_cast<int>(Number(what, value, 0, 2147483647LL)), form.height());
    else if (n == "HEIGHT")
        form.Resize(form.width(), static_cast<int>(Number(what, value, 0, 2147483647LL)));
    else if (n == "HELPCONTEXTID")
        form.help_context_id = static_cast<int>(Number(what, value, 0, 2147483647LL));
    else if (n == "APPEARANCE")
        form.appearance = static_cast<int>(Number(what, value, 0, 1));
    else if (n == "BACKCOLOR")
        form.back_color = static_cast<Color>(Number(what, value, 0, 4294967295LL));
    else if (n == "BORDERSTYLE")
        form.border_style = static_cast<int>(Number(what, value, 0, 5));
    else if (n == "WINDOWSTATE")
        form.SetWindowState(static_cast<int>(Number(what, value, 0, 2)));
    else if (n == "LINKMODE")
        form.link_mode = static_cast<int>(Number(what, value, 0, 1));
    else if (n == "KEYPREVIEW")
        Flag(what, value, form.key_preview);
    else if (n == "MDICHILD")
        Flag(what, value, form.mdi_child);
    else if (n == "MDIPARENT")
        Flag(what, value, form.is_mdi_parent);
    else if (n == "FONTBOLD")
        Flag(what, value, form.font.bold);
    else if (n == "FONTSIZE") {
        double size = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
        // The whole text must be consumed: "8.25" passes, while "8pt" stops at the "p" and is
        // refused. Zero, negative sizes and sizes above 2048 are refused too.
        if (ec != std::errc() || end != value.data() + value.size() || size <= 0 || size > 2048)
            throw UiError(ErrorInvalidValue, what + ": invalid property value \"" + value + "\"");
        form.font.size = size;
    } else
        throw UiError(ErrorUnknownProperty, what + ": no such property of a form");
}

// The reading side of SetFormProperty. It returns plain text without escapes; DumpForm adds those.
std::string GetFormProperty(const Form& form, const std::string& property) {
    std::string n = UpperAscii(property);
    if (n == "CAPTION") return form.caption;
    if (n == "TAG") return form.tag;
    if (n == "ICON") return form.icon;
    if (n == "LINKTOPIC") return form.link_topic;
    if (n == "FONTNAME") return form.font.name;
    if (n == "LEFT") return std::to_string(form.left);
    if (n == "TOP") return std::to_string(form.top);
    if (n == "WIDTH") return std::to_string(form.width());
    if (n == "HEIGHT") return std::to_string(form.height());
    if (n == "HELPCONTEXTID") return std::to_string(form.help_context_id);
    if (n == "APPEARANCE") return std::to_string(form.appearance);
    if (n == "BACKCOLOR") return std::to_string(form.back_color);
    if (n == "BORDERSTYLE") return std::to_string(form.border_style);
    if (n == "WINDOWSTATE") return std::to_string(form.window_state());
    if (n == "LINKMODE") return std::to_string(form.link_mode);
    if (n == "KEYPREVIEW") return BoolText(form.key_preview);
    if (n == "MDICHILD") return BoolText(form.mdi_child);
    if (n == "MDIPARENT") return BoolText(form.is_mdi_parent);
    if (n == "FONTBOLD") return BoolText(form.font.bold);
    if (n == "FONTSIZE") {
        char buffer[32];
        // Without a precision to_chars writes the shortest text that reads back as the same
        // double, so a font size survives a dump unchanged. 32 characters are enough for any
        // double in that form.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, form.font.size);
        return std::string(buffer, end);
    }
    throw UiError(ErrorUnknownProperty,
                  form.name() + "." + property + ": no such property of a form");
}

// Works through the text line by line and applies each line to the form at once. A refusal
// therefore leaves whatever earlier lines have already added or set; nothing is rolled back here.
void DescribeForm(Form& form, std::string_view description) {
    // The control that property lines go to. Null means the form itself, as after the Form line
    // and before the first Begin.
    Control* current = nullptr;
    bool form_seen = false;
    int line_number = 0;
    std::size_t start = 0;
    // The comparison includes the end so that a last line without LF is still read; start is then
    // set to size + 1, which ends the loop. Text that ends in LF gives one more, empty line, which
    // is skipped.
    while (start <= description.size()) {
        std::size_t end = description.find('\n', start);
        std::string_view raw = description.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? description.size() + 1 : end + 1;
        // Counted before blank and comment lines are skipped, so that the number in a message
        // matches the line in the text.
        ++line_number;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '\'') continue;
        // Throws with the line number already in front. The catch block below recognises that
        // prefix and does not add a second one.
        auto fail = [&](int code, const std::string& why) {
            throw UiError(code, "line " + std::to_string(line_number) + ": " + why);
        };
        try {
            std::size_t equals = line.find('=');
            std::size_t space = line.find(' ');
            std::string word = UpperAscii(line.substr(0, space));
            // A line without "=" has to be a Form or Begin line. One with "=" counts as such only
            // if its first word is Form or Begin and a space precedes the "=", so "Caption =
            // Begin" remains a property.
            if (equals == std::string::npos || (space != std::string::npos && space < equals &&
                                                (word == "FORM" || word == "BEGIN"))) {
                std::vector<std::string> words;
                for (std::size_t i = 0; i < line.size();) {
                    std::size_t j = line.find(' ', i);
                    if (j == std::string::npos) j = line.size();
                    // Runs of spaces produce empty pieces, which are dropped, so extra spaces
                    // between words do not change the word count tested below.
                    if (j > i) words.push_back(line.substr(i, j - i));
                    i = j + 1;
                }
                if (word == "FORM") {
                    if (words.size() != 2 || UpperAscii(words[1]) != UpperAscii(form.name()))
                        fail(ErrorInvalidValue, "the description is of form \"" +
                                                    (words.size() > 1 ? words[1] : std::string()) +
                                                    "\", not " + form.name());
                    form_seen = true;
                    // Properties that follow a Form line belong to the form, even if a control was
                    // begun before it.
                    current = nullptr;
                    continue;
                }
                if (word != "BEGIN")
                    fail(ErrorInvalidValue, form.name() + ": cannot read \"" + line + "\"");
                if (!form_seen)
                    fail(ErrorInvalidValue, form.name() + ": a control before the Form line");
                // Either "Begin kind name" or "Begin kind name In container"; the fourth word may
                // be in any case.
                if (words.size() != 3 && !(words.size() == 5 && UpperAscii(words[3]) == "IN"))
                    fail(ErrorInvalidValue, form.name() + ": cannot read \"" + line + "\"");
                ControlKind kind;
                if (!KindFromTypeName(words[1], kind))
                    fail(ErrorUnknownKind,
                         form.name() + "." + words[2] + ": no control kind \"" + words[1] + "\"");
                std::string name, holder;
                int index = -1, holder_index = -1;
                if (!SplitIndexed(words[2], name, index))
                    fail(ErrorInvalidValue,
                         form.name() + ": bad control name \"" + words[2] + "\"");
                Control* container = nullptr;
                if (words.size() == 5) {
                    if (!SplitIndexed(words[4], holder, holder_index))
                        fail(ErrorInvalidValue,
                             form.name() + ": bad container name \"" + words[4] + "\"");
                    // Get refuses an unknown name, so a container has to be described before the
                    // controls inside it.
                    container = &form.Get(holder, holder_index);
                }
                // The form owns the new control. This pointer only marks where the next properties
                // go.
                current = &form.Add(kind, name, index, container);
                continue;
            }
            std::string property = Trim(std::string_view(line).substr(0, equals));
            // The value is everything after the first "=", so "Caption = a=b" gives "a=b". Just
            // one space after the "=" is dropped; further ones belong to the value.
            std::string value =
                Unescape(std::string_view(line)
                             .substr(equals + 1)
                             .substr(line.size() > equals + 1 && line[equals + 1] == ' ' ? 1 : 0));
            if (!form_seen)
                fail(ErrorInvalidValue, form.name() + ": a property before the Form line");
            if (current == nullptr) {
                SetFormProperty(form, property, value);
            } else if (current->kind() == ControlKind::TabStrip && UpperAscii(property) == "TABS") {
                current->Set(property, value);
            } else if (auto* menu = dynamic_cast<Menu*>(current);
                       menu && UpperAscii(property) == "PARENT") {
                // Stored as text without looking the menu up, so the name is not checked at this
                // point.
                menu->parent = value;
            } else if (auto* button = dynamic_cast<CommandButton*>(current);
                       button &&
                       (UpperAscii(property) == "DEFAULT" || UpperAscii(property) == "CANCEL")) {
                button->Set(property, value);
            } else {
                current->Set(property, value);
            }
        } catch (const UiError& e) {
            std::string what = e.what();
            // Errors from fail already carry their line. Those thrown by the form or a control do
            // not, so they are thrown again with the same code and the line in front.
            if (what.rfind("line ", 0) == 0) throw;
            throw UiError(e.code(), "line " + std::to_string(line_number) + ": " + what);
        }
    }
    // Reached only by text made up of blank and comment lines, since anything else ahead of the
    // Form line has already been refused in the loop.
    if (!form_seen)
        throw UiError(ErrorInvalidValue, form.name() + ": the description has no Form line");
}

// The returned design owns its copy of the text, so the caller's string may go away. The text is
// parsed when the design runs, not here, which means that a bad description is refused when the
// form is built.
FormDesign DesignFromText(std::string description) {
    return [text = std::move(description)](Form& form) { DescribeForm(form, text); };
}

// Writes the form's own properties before the first Begin, because a reader gives each property to
// whatever was begun last.
std::string DumpForm(const Form& form) {
    std::string out = "Form " + form.name() + "\n";
    for (const char* p : FormProperties)
        out += "    " + std::string(p) + " = " + Escape(GetFormProperty(form, p)) + "\n";
    for (const Control* c : form.Controls()) {
        out += "Begin " + std::string(c->TypeName()) + " " + c->name();
        // Elements of a control array have an index from 0 up; a control outside an array has a
        // negative one and is written without brackets.
        if (c->index() >= 0) out += "(" + std::to_string(c->index()) + ")";
        if (c->container() != nullptr) {
            out += " In " + c->container()->name();
            if (c->container()->index() >= 0)
                out += "(" + std::to_string(c->container()->index()) + ")";
        }
        out += "\n";
        for (const std::string& p : c->PropertyNames()) {
            std::string upper = UpperAscii(p);
            // The Begin line already carries the name and the index.
            if (upper == "NAME" || upper == "INDEX") continue;
            out += "    " + p + " = " + Escape(c->Get(p)) + "\n";
        }
    }
    return out;
}

}  // namespace quorin::ui
