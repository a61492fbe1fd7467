/*
 * Edits series expressions held either as lines of a text box or as one comma list, and reads
 * arguments and choices out of such lists. An edit splits the box text at the selection into three
 * lists, changes each item of the middle one, and writes all three back as lines with the changed
 * ones selected. The routines for a real text box run the same edit on a plain copy and write it
 * back only if something changed. The remaining functions work on text alone and keep no state
 * between calls.
 */
#include "addin/fastfetch/module_utility.h"

#include <cctype>
#include <functional>

#include "addin/common/general.h"

namespace addin {

// Only the space character is dropped; tabs stay. The cast to unsigned char is needed because
// toupper is undefined for negative char values.
std::string Squeezed(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Positions b..e (from 1) of text, "" when the range is empty.
std::string Range(const std::string& text, std::size_t b, std::size_t e) {
    // Positions count from 1 and both ends are included: 2..3 of "abcd" is "bc". The range 1..0,
    // which arises when nothing precedes the selection, gives "".
    if (b < 1 || e < b || e > text.size()) return "";
    return text.substr(b - 1, e - b + 1);
}

// The frame of the three editing routines: each chosen item handed to `item`, the box
// rewritten with the changed lines chosen.
void Rewrite(EditBox& box, const std::function<std::string(const std::string&)>& item) {
    std::string before, chosen, after;
    // With no item on the chosen lines the box is left exactly as it was.
    if (!SplitAtSelection(box, before, chosen, after)) return;
    std::string out;
    const int count = CountArguments(chosen);
    for (int i = 1; i <= count; ++i) {
        const std::string x = GetArgument(i, chosen);
        if (x.empty()) continue;
        if (!out.empty()) out.push_back(',');
        out.append(item(x));
    }
    // The lines outside the selection pass through lists too, so the whole box comes out with one
    // item a line and without blanks.
    const std::string head = ListToLines(before), middle = ListToLines(out);
    box.text = head + middle + ListToLines(after);
    // The selection covers the changed lines without their last CR LF. With "A" before and "B"
    // turned into "F(B)", the head is 3 characters and the middle 6, so the selection starts at 3
    // and is 4 long.
    box.sel_start = static_cast<int>(head.size());
    box.sel_length = middle.size() >= 2 ? static_cast<int>(middle.size() - 2) : 0;
}

void OnTextBox(quorin::ui::TextBox& box, void (*edit)(EditBox&, std::string_view, bool),
               std::string_view word, bool both) {
    EditBox plain{box.text(), box.sel_start(), box.sel_length()};
    const std::string old = plain.text;
    edit(plain, word, both);
    if (plain.text == old && plain.sel_start == box.sel_start() &&
        plain.sel_length == box.sel_length())
        return;
    // The text goes first because the selection offsets refer to the new text.
    box.SetText(plain.text);
    box.SetSelStart(plain.sel_start);
    box.SetSelLength(plain.sel_length);
}

}  // namespace

std::string LinesToList(std::string_view text) {
    std::string out;
    // Starting as if a comma had just been written drops line ends at the top. CR LF pairs and
    // empty lines collapse the same way: "A", an empty line and "B, C" become "A,B,C".
    char last = ',';
    for (char c : text) {
        if (IsLineEnd(c)) {
            if (last == ',') continue;
            c = ',';
        } else if (c == ' ') {
            continue;
        }
        out += c;
        last = c;
    }
    out = Trim(out);
    if (!out.empty() && out.back() == ',') out.pop_back();
    return out;
}

std::string ListToLines(std::string_view list) {
    std::string out;
    const int count = CountArguments(list);
    for (int i = 1; i <= count; ++i)
        out += GetArgument(i, list) + "\r\n";
    return out;
}

bool SplitAtSelection(const EditBox& box, std::string& before, std::string& chosen,
                      std::string& after) {
    const std::string& text = box.text;
    const std::size_t length = text.size();
    const std::size_t s = static_cast<std::size_t>(std::max(0, box.sel_start));
    const std::size_t n = static_cast<std::size_t>(std::max(0, box.sel_length));
    // `b` and `e` count from 1 and `sel_start` from 0. In "AB\r\nCD\r\nEF" with the caret at 5,
    // the search back finds the LF at 4, so b is 5; the search forward finds the CR at 7, so e is
    // 6, and "CD" is chosen.
    std::size_t b = 1;
    for (std::size_t k = std::min(s, length); k >= 1; --k)
        if (IsLineEnd(text[k - 1])) {
            b = k + 1;
            break;
        }
    std::size_t e = length;
    // With a selection the search starts at its last character, so one that takes in the line's CR
    // LF does not pull in the next line.
    for (std::size_t k = n > 0 ? s + n : s + 1; k <= length; ++k)
        if (k > b && IsLineEnd(text[k - 1])) {
            e = k - 1;
            break;
        }
    before = LinesToList(Range(text, 1, b - 1));
    chosen = LinesToList(Range(text, b, e));
    after = LinesToList(Range(text, e + 1, length));
    return !chosen.empty();
}

// With `both`, "A" and the word "F" give "A,F(A)"; the comma makes these two items, which end up
// on two lines.
void ApplyFunction(EditBox& box, std::string_view word, bool both) {
    Rewrite(box, [&](const std::string& x) {
        return (both ? x + "," : std::string()) + std::string(word) + "(" + x + ")";
    });
}

void ApplyConversion(EditBox& box, std::string_view method) {
    Rewrite(box,
            [&](const std::string& x) { return "Convert" + std::string(method) + "(" + x + ")"; });
}

void UndoFunctions(EditBox& box) {
    Rewrite(box, [](const std::string& x) { return StripFunction(x); });
}

void ApplyFunction(quorin::ui::TextBox& box, std::string_view word, bool both) {
    // The lambda picks the EditBox overload and captures nothing, as OnTextBox takes a plain
    // function pointer; word and flag travel as arguments.
    OnTextBox(
        box, [](EditBox& b, std::string_view w, bool f) { ApplyFunction(b, w, f); }, word, both);
}

void ApplyConversion(quorin::ui::TextBox& box, std::string_view method) {
    OnTextBox(
        box, [](EditBox& b, std::string_view m, bool) { ApplyConversion(b, m); }, method, false);
}

void UndoFunctions(quorin::ui::TextBox& box) {
    OnTextBox(
        box, [](EditBox& b, std::string_view, bool) { UndoFunctions(b); }, "", false);
}

// "F(G(A))" gives "G(A)", so each call removes one level. Text that starts with "(" or does not
// end with ")" comes back unchanged.
std::string StripFunction(std::string_view text) {
    const std::size_t p = text.find('(');
    if (p == std::string_view::npos || p < 1 || text.empty() || text.back() != ')')
        return std::string(text);
    return std::string(text.substr(p + 1, text.size() - p - 2));
}

std::string FormulaArguments(std::string_view formula) {
    const std::size_t b = formula.find('('), a = formula.rfind(')');
    // "F()" also gives "", because nothing lies between the parentheses.
    if (b == std::string_view::npos || a == std::string_view::npos || a <= b + 1) return "";
    return Trim(formula.substr(b + 1, a - b - 1));
}

std::string GetArgumentValue(int n, std::string_view list, std::string_view default_value) {
    std::string v = GetArgument(n, list);
    if (v.empty()) return std::string(default_value);
    // The length check keeps a lone quote character from being taken for an enclosing pair. A
    // quoted text that is empty or blank falls back to the default.
    if (v.size() > 1 && v.front() == '"' && v.back() == '"') {
        v = Trim(v.substr(1, v.size() - 2));
        if (v.empty()) return std::string(default_value);
    }
    return v;
}

std::int32_t FindListChoice(std::string_view choices, std::string_view value,
                            std::int32_t default_value, bool by_number) {
    const std::string wanted = Squeezed(value);
    // An empty text would count as the beginning of the first non-empty choice in the second loop,
    // so it is answered here.
    if (wanted.empty()) return default_value;
    const int count = CountArguments(choices);
    // Equality is tried over the whole list before any beginning: "week" against
    // "Daily,Weekly,Week" gives 2, although "Weekly" at 1 also begins with it.
    for (int i = 0; i < count; ++i) {
        const std::string item = Squeezed(GetArgument(i + 1, choices));
        if (!item.empty() && item == wanted) return i;
    }
    for (int i = 0; i < count; ++i) {
        const std::string item = Squeezed(GetArgument(i + 1, choices));
        if (by_number && wanted == std::to_string(i)) return i;
        if (!item.empty() && item.starts_with(wanted)) return i;
    }
    return default_value;
}

}  // namespace addin
