// What the option dialogs share (option_dialog.h).

#include "frontend/dialogs/options/option_dialog.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/ui/services.h"

namespace quorin::frontend::options {

// Gives the option dialogs their number parsing, control wiring and check of settings replies.
// ParseWhole underlies the numeric comparisons, the reply fields and the box and bar link; it
// demands that the whole text be consumed, so "12a" and "+5" fail, and value means something only
// when it returns true. After a SET, FieldsNotTaken compares each expected field with the reply by
// its kind, and FailureMessage turns the labels it returns into text. No state is kept here, but
// the wiring functions store handlers that refer to the controls passed in.
bool ParseWhole(const std::string& input, long& value) {
    const std::string text = Trim(input);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

namespace {

std::vector<std::string> DateParts(const std::string& date) {
    std::vector<std::string> parts;
    const int count = CountFields(date, ':');
    for (int i = 1; i <= count; ++i) {
        std::string part = UpperCase(Trim(NthField(i, date, ':')));
        const bool digits = !part.empty() && std::all_of(part.begin(), part.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        });
        // Stopping at the last character keeps one digit of an all-zero piece: "01" becomes "1"
        // and "00" becomes "0", not an empty text.
        if (digits) part.erase(0, std::min(part.find_first_not_of('0'), part.size() - 1));
        parts.push_back(part);
    }
    return parts;
}

// The words of a "," list in capitals and in order.
std::vector<std::string> SortedWords(const std::string& list) {
    std::vector<std::string> words;
    // A blank list counts as no words rather than one empty word.
    const int count = Trim(list).empty() ? 0 : CountFields(list, ',');
    for (int i = 1; i <= count; ++i)
        words.push_back(UpperCase(Trim(NthField(i, list, ','))));
    // Sorting makes the order irrelevant, but repeats stay, so "A,A" does not equal "A".
    std::sort(words.begin(), words.end());
    return words;
}

}  // namespace

int IntSettingField(int n, const std::string& reply) {
    const std::string text = Trim(NthField(n, reply, ';'));
    long value = -1;
    // The -1 for a field that is no number cannot be told from a field that really holds -1.
    return ParseWhole(text, value) ? static_cast<int>(value) : -1;
}

ui::Frame& AddFrame(ui::Form& form, const std::string& name, const char* caption, int left, int top,
                    int width, int height) {
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, name, left, top, width, height);
    frame.caption = caption;
    return frame;
}

int Chosen(ui::Form& form, const std::string& name) {
    // The cast is unchecked, so the named array must hold option buttons only. The result is the
    // control's own index, not its position in the loop.
    for (ui::Control* c : form.Array(name))
        if (static_cast<ui::OptionButton*>(c)->value()) return c->index();
    return -1;
}

void Choose(ui::Form& form, const std::string& name, int index) {
    if (ui::Control* c = form.Find(name, index)) static_cast<ui::OptionButton*>(c)->SetValue(true);
}

void DigitsOnly(ui::TextBox& box, int digits) {
    constexpr int Backspace = 8;
    box.events.KeyPress = [&box, digits](int& ascii) {
        const bool digit = ascii >= '0' && ascii <= '9';
        // With digits at 2 and "12" in the box, a typed 3 is refused, unless some text is selected
        // for it to replace.
        const bool full = static_cast<int>(box.text().size()) >= digits && box.sel_length() == 0;
        if ((digit && !full) || ascii == Backspace) return;
        // ascii is a reference, so zeroing it cancels the key for the caller.
        ascii = 0;
        ui::Beep();
    };
}

std::string PanelText(const std::function<std::string()>& panel) {
    return panel ? panel() : std::string();
}

void RefreshPanel(const std::function<void()>& panel) {
    if (panel) panel();
}

void LinkBoxAndBar(ui::TextBox& box, ui::ScrollBar& bar) {
    bar.events.Change = [&box, &bar] { box.SetText(std::to_string(bar.value())); };
    box.events.Change = [&box, &bar] {
        long value = 0;
        // An empty or half-typed text such as "-" is left alone and the bar stays where it was, so
        // the user can go on typing.
        if (!ParseWhole(box.text(), value)) return;
        if (value < bar.min) {
            box.SetText(std::to_string(bar.min));
        } else if (value > bar.max) {
            // With a range of 1 to 10, a typed 25 is rewritten as "10"; this branch itself does
            // not touch the bar.
            box.SetText(std::to_string(bar.max));
        } else {
            bar.SetValue(static_cast<int>(value));
        }
    };
}

bool SameSettingValue(const std::string& a, const std::string& b) {
    const std::string x = Trim(a);
    const std::string y = Trim(b);
    long u = 0;
    long v = 0;
    // Both sides must be whole numbers to compare by value; "1.50" and "1.5" are compared as texts
    // and differ.
    if (ParseWhole(x, u) && ParseWhole(y, v)) return u == v;
    return UpperCase(x) == UpperCase(y);
}

bool SameDate(const std::string& a, const std::string& b) {
    // The number of pieces counts too: "80:1" is not "80:1:1".
    return DateParts(a) == DateParts(b);
}

std::vector<std::string> FieldsNotTaken(const std::vector<expected_field>& expected,
                                        const std::string& reply) {
    // A quoted path may hold ";": only the separators outside quotes count.
    constexpr char Separator = '\x1f';
    // Once the separators are replaced, NthField can split on a character that a path is not
    // expected to hold, and the field numbers after a quoted path do not shift.
    const std::string fields = ReplaceUnquotedSemicolons(reply, std::string(1, Separator));
    std::vector<std::string> missed;
    for (const expected_field& f : expected) {
        const std::string got = NthField(f.field, fields, Separator);
        bool same = false;
        switch (f.kind) {
            case FieldKind::Value:
                same = SameSettingValue(f.value, got);
                break;
            case FieldKind::Date:
                same = SameDate(f.value, got);
                break;
            case FieldKind::Path:
                // Trimming comes first so that the quotes are the outermost characters when
                // UnquotePath sees them.
                same = UnquotePath(Trim(f.value)) == UnquotePath(Trim(got));
                break;
            case FieldKind::List:
                same = SortedWords(f.value) == SortedWords(got);
                break;
        }
        // The test for an empty reply is needed because a field expected to be empty would
        // otherwise match it and pass as kept.
        if (reply.empty() || !same) missed.push_back(f.label);
    }
    return missed;
}

std::string FailureMessage(const std::string& failure_text,
                           const std::vector<std::string>& not_taken) {
    if (not_taken.empty()) return failure_text;
    std::string text = failure_text + "\r\n\r\nThe engine did not keep: ";
    for (std::size_t i = 0; i < not_taken.size(); ++i)
        text += (i > 0 ? ", " : "") + not_taken[i];
    return text + ".";
}

bool EngineFolderMissing(const ServerSession& session, const std::string& folder) {
    // False here means the folder was not checked, not that it exists.
    if (!session.windows_login) return false;
    std::filesystem::path path(UnquotePath(Trim(folder)));
    // With a session folder of "/work", the folder "data" is looked for as "/work/data".
    if (path.is_relative()) path = std::filesystem::path(session.folder) / path;
    std::error_code error;
    // The error_code overload does not throw on a file system error; a path that cannot be
    // examined counts as missing.
    return !std::filesystem::is_directory(path, error);
}

}  // namespace quorin::frontend::options
