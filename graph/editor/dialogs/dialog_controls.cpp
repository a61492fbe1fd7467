// The control routines and field checks of the graph editor's dialogs. Every routine that sets
// the flags puts them back before it returns, also after a message.
#include "graph/editor/dialogs/dialog_controls.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "graph/editor/dialogs/vb_numbers.h"
#include "graph/editor/srv_stub.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_types.h"

namespace quorin::chart {

namespace {

// Results of reportTextError's Yes/No question. The plain OK box leaves 0, so a caller that
// compares with kAnswerYes takes both No and a plain message as a refusal.
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// Removes blanks only, not tabs. "  a b " gives first 2 and last 4, so 4 - 2 + 1 = 3 characters,
// "a b". Text of blanks alone must leave early, because the subtraction needs a real position.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

int Message(const std::string& text, std::uint32_t style) {
    return platform::ShowMessageBox(text, ProgramTitle, style);
}

// Gives the control the focus when it can take it; silently nothing when it cannot.
void TryFocus(ui::Control& control) {
    // A form that is not shown gets no SetFocus call at all. A UiError from SetFocus is dropped
    // too, so a failed focus never cuts a check short before its message.
    if (!control.CanTakeFocus() || !control.form().visible()) return;
    try {
        control.form().SetFocus(control);
    } catch (const ui::UiError&) {
    }
}

void Select(ui::TextBox& field, int start, int length) {
    field.SetSelStart(std::max(start, 0));
    field.SetSelLength(std::max(length, 0));
}

// Writes a repaired value so that the dialog's change handler sees it as the user's edit.
void WriteAsEdit(ui::TextBox& field, const std::string& text) {
    // The flag is cleared even when an outer SuppressScope has set it, and gets its former value
    // back afterwards. Without this, a repair made inside such a scope would pass the change
    // handler unnoticed.
    ControlFlags& flags = controlFlags();
    const bool saved = std::exchange(flags.suppress, false);
    field.SetText(text);
    flags.suppress = saved;
}

// Null stands both for a missing control and for one of another type, so callers need a single
// test.
template <typename T>
T* Find(ui::Form& form, const char* name, int index = -1) {
    return dynamic_cast<T*>(form.Find(name, index));
}

// Drops the fraction towards zero before formatting: 12.9 gives "12" and -0.5 gives "0".
std::string Integer(double value) {
    return formatGeneral(static_cast<double>(static_cast<long long>(value)));
}

}  // namespace

// The one instance is built at the first call and handed out by reference, so every reader and
// writer shares the same two flags.
ControlFlags& controlFlags() {
    static ControlFlags flags;
    return flags;
}

// The copy is taken in the initializer, before the body changes anything. Without with_message the
// message flag keeps its value, so a quiet setter called while a message is open does not clear
// it.
SuppressScope::SuppressScope(bool with_message) : saved_(controlFlags()) {
    controlFlags().suppress = true;
    if (with_message) controlFlags().message = true;
}

// Both flags go back, so a value given to either one inside the scope is lost at its end.
SuppressScope::~SuppressScope() {
    controlFlags() = saved_;
}

// ---- Setters

void setTextIndirectly(ui::TextBox& box, const std::string& text) {
    // The change handler runs inside SetText, so the scope has to be open before that call and
    // last until it returns.
    SuppressScope quiet;
    box.SetText(text);
}

void setTextQuietly(ui::TextBox& box, const std::string& text) {
    setTextIndirectly(box, text);
}

void setTextAndSelect(ui::TextBox& box, const std::string& text) {
    // One scope covers the selection and the focus move as well, so handlers they start also find
    // the flag set.
    SuppressScope quiet;
    box.SetText(text);
    selectAllText(box);
}

void setOptionIndirectly(ui::OptionButton& button) {
    SuppressScope quiet;
    button.SetValue(true);
}

void setCheckIndirectly(ui::Control& control, bool on) {
    SuppressScope quiet;
    // Callers pass a plain Control, so its real class picks the setter at run time. The flag is
    // still set while the error box of the last branch is open.
    if (auto* check = dynamic_cast<ui::CheckBox*>(&control)) {
        check->SetValue(on ? 1 : 0);
    } else if (auto* toggle = dynamic_cast<ui::CommandButton*>(&control)) {
        toggle->SetValue(on);
    } else {
        Message("Internal error from setCheckIndirectly()", platform::BoxOk);
    }
}

void setListIndexIndirectly(ui::ListBox& list, int index) {
    SuppressScope quiet;
    list.SetListIndex(index);
}

void insertListItem(ui::ListBox& list, const std::string& text) {
    SuppressScope quiet;
    // The place is fixed before the insert, because AddItem changes the count. With three entries
    // and entry 1 selected, the new text goes to 1 and the old entry 1 moves to 2; with none
    // selected it goes to 3.
    const int at = list.list_index() >= 0 ? list.list_index() : list.list_count();
    list.AddItem(text, at);
    list.SetListIndex(at);
}

void selectAllText(ui::TextBox& box) {
    // The selection comes before the focus, so the text ends up selected even in a box that cannot
    // take the focus.
    box.SetSelStart(0);
    box.SetSelLength(static_cast<int>(box.text().size()));
    TryFocus(box);
}

std::int16_t selectedOption(ui::OptionButton& button, ui::Form& form) {
    // An empty Tag cannot name a group, since all untagged buttons would match one another. The 0
    // returned on both errors is also a possible index, so only the message tells them apart from
    // a real choice.
    if (button.tag.empty()) {
        Message("Internal error 1 from selectedOption()", platform::BoxOk);
        return 0;
    }
    if (button.value()) return static_cast<std::int16_t>(button.index());
    // The caller may pass any button of the group. When that one is not selected, the first
    // selected button with the same Tag, in the order of Controls(), gives the answer.
    for (ui::Control* c : form.Controls()) {
        auto* option = dynamic_cast<ui::OptionButton*>(c);
        if (option != nullptr && option->tag == button.tag && option->value())
            return static_cast<std::int16_t>(option->index());
    }
    Message("Internal error 2 from selectedOption()", platform::BoxOk);
    return 0;
}

// ---- Tabs

void showPropertyTab(int tab, int panel_count, ui::Form& form) {
    // Callers whose field sits on no tab pass -1, as validateTextSize does. With a tab strip on
    // the form, panel_count plays no part; without one, the head panels are tried.
    if (tab < 0) return;
    if (auto* tabs = Find<ui::TabStrip>(form, "tabProperties")) {
        if (tab < static_cast<int>(tabs->tabs.size())) tabs->SetTab(tab);
        return;
    }
    showPanelTab(tab, panel_count, form);
}

void showPanelTab(int tab, int panel_count, ui::Form& form) {
    if (tab < 0 || tab >= panel_count) return;
    auto* bleb = form.Find("picBleb");
    auto* head0 = form.Find("pnlTab", 0);
    // The marker and the first head are both needed to work out the new position, so a form that
    // lacks either is left unchanged.
    if (bleb == nullptr || head0 == nullptr) return;
    // The marker stays hidden while the heads change and is shown again only at its new place.
    bleb->visible = false;
    for (int i = 0; i < panel_count; ++i) {
        if (auto* head = Find<ui::Frame>(form, "pnlTab", i)) {
            // No record of the former tab is kept, so the loop restyles every head and thereby
            // resets the one that was chosen before.
            head->bevel_width = i == tab ? 2 : 1;
            head->font.bold = i == tab;
        }
    }
    const auto* head1 = form.Find("pnlTab", 1);
    // The spacing is measured from the first two heads and taken as even. Heads at 100 and 1100
    // give a step of 1000, so tab 1 puts the marker at 100 + 1000 + 8 = 1108. A single head gives
    // a step of 0.
    const int step = head1 != nullptr ? head1->left - head0->left : 0;
    bleb->left = head0->left + tab * step + 8;
    bleb->visible = true;
    // One pass shows the chosen page and hides the others; a page missing from the form is
    // skipped.
    for (int i = 0; i < panel_count; ++i)
        if (auto* page = form.Find("picDialog", i)) page->visible = i == tab;
}

// The strip's own count wins over the caller's: with three tabs and a panel_count of 5 the result
// is 3.
std::int16_t propertyTabCount(int panel_count, ui::Form& form) {
    if (auto* tabs = Find<ui::TabStrip>(form, "tabProperties"))
        return static_cast<std::int16_t>(tabs->tabs.size());
    return static_cast<std::int16_t>(panel_count);
}

void enablePropertyTab(int tab, bool on, ui::Form& form) {
    if (auto* tabs = Find<ui::TabStrip>(form, "tabProperties")) {
        if (tab >= 0 && tab < static_cast<int>(tabs->tabs.size())) tabs->SetTabEnabled(tab, on);
        return;
    }
    enablePanelTab(tab, on, form);
}

void enablePanelTab(int tab, bool on, ui::Form& form) {
    if (tab < 0) return;
    // Only the head changes; its page picDialog stays as it is. A tab number beyond the last head
    // finds no control and does nothing.
    if (auto* head = form.Find("pnlTab", tab)) head->SetEnabled(on);
}

// ---- Values and lists

std::int16_t checkValueOf(double value) {
    // Any value but 0 counts, so a True held as -1 becomes the 1 that a check box takes.
    return value != 0 ? 1 : 0;
}

std::int16_t checkStateOf(double value) {
    return checkValueOf(value);
}

bool isPositive(double value) {
    return value > 0;
}

namespace {

template <typename T>
void Clamp(T& value, T low, T high, const std::string& place) {
    // Both tests are negated comparisons, so a NaN counts as inside and passes unchanged without a
    // message.
    if (!(value < low) && !(value > high)) return;
    // The value is corrected before the box opens. 12 in the range 1 to 10 becomes 10.
    value = value < low ? low : high;
    Message("Internal error: range violation at " + place,
            platform::BoxOk | platform::BoxIconWarning);
}

}  // namespace

void clampWithWarning(float& value, float low, float high, const std::string& place) {
    Clamp(value, low, high, place);
}

void clampWithWarning(std::int16_t& value, std::int16_t low, std::int16_t high,
                      const std::string& place) {
    Clamp(value, low, high, place);
}

void readListValues(const ui::ListBox& list, std::vector<float>& values, std::int16_t& count) {
    // Blank entries are skipped, so a value's position can differ from its row, and count is the
    // number of values kept. The entries "1", "", "2.5" and "x" give 1, 2.5, 0 and a count of 3.
    values.clear();
    for (int i = 0; i < list.list_count(); ++i) {
        const std::string text = Trimmed(list.List(i));
        if (!text.empty()) values.push_back(textToSingle(text));
    }
    count = static_cast<std::int16_t>(values.size());
}

void fillListValues(ui::ListBox& list, const std::vector<float>& values, int count) {
    // A count beyond the vector is cut to its size, and a negative one adds nothing. Entries
    // already in the list stay, with the new ones after them. The format keeps four decimals at
    // most, so reading the list back can give rounded values.
    count = std::min(count, static_cast<int>(values.size()));
    for (int i = 0; i < count; ++i)
        list.AddItem(formatPattern(values[static_cast<std::size_t>(i)], "#######0.0###"));
}

std::int16_t daysInMonth(int year, int month) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 2:
            return isLeapYear(year) ? 29 : 28;
        // Besides the 30-day months this takes any number outside 1 to 12. validateDateText relies
        // on that when it fills in a day before it has checked the month.
        default:
            return 30;
    }
}

bool isLeapYear(int year) {
    // Year 0 counts as a leap year as well, and 1900 does, so the date check accepts 1900:2:29.
    return year % 4 == 0;
}

// ---- Messages

int reportTextError(const std::string& message, ui::TextBox& field, int start, int length,
                    double value, double low, double high, int tab, int panel_count, ui::Form& form,
                    int buttons) {
    // Both flags stay set to the end, so a repair written below reaches the change handler as a
    // quiet change, unlike the one OfferRepair makes.
    SuppressScope showing(true);
    // The tab is changed first so that the field is in view before it is given the focus.
    showPropertyTab(tab, panel_count, form);
    TryFocus(field);
    int answer = 0;
    if (buttons == 4) {
        // A value that is not below low is given high, so the choice is right only for a value out
        // of range. With bounds 1901 and 2100, 1850 gives 1901 and 3000 gives 2100.
        const std::string repair = Integer(value < low ? low : high);
        const std::string question = message + ".  It should be between " + Integer(low) +
                                     " and  " + Integer(high) + " inclusive.  Replace it with " +
                                     repair + "?";
        if (Message(question, platform::BoxYesNo | platform::BoxIconInformation) ==
            platform::AnswerYes) {
            // Only the faulty piece is exchanged. "1995:13" with start 5 and length 2 becomes
            // "1995:12". The start is held within the text because replace throws for a position
            // past its end; a length that runs over is cut.
            std::string text = field.text();
            const std::size_t at =
                std::min<std::size_t>(static_cast<std::size_t>(std::max(start, 0)), text.size());
            text.replace(at, static_cast<std::size_t>(std::max(length, 0)), repair);
            field.SetText(text);
            // The selection below must cover the new piece. A month typed as "123" becomes "12",
            // and the length falls from 3 to 2.
            length = static_cast<int>(repair.size());
            answer = kAnswerYes;
        } else {
            answer = kAnswerNo;
        }
    } else {
        Message(message, platform::BoxOk);
    }
    // Whatever the answer, the piece ends up selected, ready to be typed over.
    Select(field, start, length);
    return answer;
}

void showTextError(const std::string& message, ui::TextBox& field, int start, int length,
                   double value, double low, double high, int tab, int panel_count, ui::Form& form,
                   int buttons) {
    reportTextError(message, field, start, length, value, low, high, tab, panel_count, form,
                    buttons);
}

// ---- Field checks

namespace {

// Asks whether to set the field to `repair`; Yes writes it as the user's edit.
bool OfferRepair(const std::string& question, const std::string& repair, ui::TextBox& field,
                 int tab, int panel_count, ui::Form& form) {
    bool accepted = false;
    {
        // This scope closes before the repair is written, so the change handler later finds the
        // message flag as it was before the question.
        SuppressScope showing(true);
        showPropertyTab(tab, panel_count, form);
        TryFocus(field);
        accepted = Message(question, platform::BoxYesNo | platform::BoxIconInformation) ==
                   platform::AnswerYes;
    }
    // The repair is not checked again: Yes counts as a valid field, so callers must offer a value
    // within their own bounds.
    if (accepted) WriteAsEdit(field, repair);
    // The length is read after the repair, so the whole new text is selected. The focus is asked
    // for again because the box and perhaps the change handler have run since the first request.
    Select(field, 0, static_cast<int>(field.text().size()));
    TryFocus(field);
    return accepted;
}

void Refuse(const std::string& message, ui::TextBox& field, int start, int length, int tab,
            int panel_count, ui::Form& form) {
    // With buttons 0 the value and bounds are not used, so zeros stand in their places.
    showTextError(message, field, start, length, 0, 0, 0, tab, panel_count, form, 0);
}

}  // namespace

bool validateRealText(bool allow_empty, float min, float max, ui::TextBox& field, int tab,
                      int panel_count, ui::Form& form) {
    const std::string text = Trimmed(field.text());
    if (text.empty()) {
        if (allow_empty) return true;
        Refuse("A specific value is required.", field, 0, 0, tab, panel_count, form);
        return false;
    }
    double number = 0;
    if (!isNumericText(text, number)) {
        // The length comes from the field and not from the trimmed text, so surrounding blanks are
        // selected too.
        Refuse(text + " is Not a numeric value.", field, 0, static_cast<int>(field.text().size()),
               tab, panel_count, form);
        return false;
    }
    // The bounds are floats, so the number is narrowed before it is compared. As a double, 0.1 is
    // slightly less than 0.1f, and a field holding exactly the minimum would be refused.
    const float value = static_cast<float>(number);
    if (value >= min && value <= max) return true;
    const std::string question = "Value must be between " + formatGeneral(min) + " and " +
                                 formatGeneral(max) + " inclusive.  Set it to " +
                                 formatGeneral(min) + "?";
    // The minimum is offered on either side of the range: with 0.1 to 20, both 25 and -3 become
    // 0.1.
    return OfferRepair(question, formatGeneral(min), field, tab, panel_count, form);
}

bool validateTextSize(ui::TextBox& field, ui::Form& form) {
    return validateRealText(false, 1, 500, field, -1, 0, form);
}

bool validateIntegerText(bool allow_empty, std::int16_t min, std::int16_t max, ui::TextBox& field,
                         int tab, int panel_count, ui::Form& form) {
    const std::string text = Trimmed(field.text());
    // An empty field that is not allowed falls through to the repair offer below and gets no
    // message of its own.
    if (text.empty() && allow_empty) return true;
    // A sign, a point or an inner blank is refused, and leading zeros pass. The limit of ten
    // characters, zeros included, keeps atoll within its range.
    bool valid = !text.empty() && text.size() <= 10 &&
                 text.find_first_not_of("0123456789") == std::string::npos;
    if (valid) {
        // The comparison is made in long long. Narrowed to 16 bits first, 40000 would wrap to
        // -25536 and be judged by the wrong number.
        const long long value = std::atoll(text.c_str());
        valid = value <= 2147483647LL && value >= min && value <= max;
    }
    if (valid) return true;
    std::string message;
    int repair = min;
    // The largest 16-bit value as max means that the caller set no upper limit, so the message
    // leaves it out. It is still enforced: 40000 with a minimum of 2 is told to be at least 2.
    if (max == 32767) {
        message = "Value must be greater than or equal to " + std::to_string(min) + ".";
    } else if (min == -32767) {
        // Here the maximum is the only bound worth naming, so it is also the repair: 11 against 10
        // becomes 10.
        message = "Value must be less than or equal to " + std::to_string(max) + ".";
        repair = max;
    } else {
        message = "Value must be between " + std::to_string(min) + " and " + std::to_string(max) +
                  " inclusive.";
    }
    return OfferRepair(message + "  Set it to " + std::to_string(repair) + "?",
                       std::to_string(repair), field, tab, panel_count, form);
}

bool validateIntegerAtLeast(bool allow_empty, std::int16_t min, ui::TextBox& field, int tab,
                            int panel_count, ui::Form& form) {
    return validateIntegerText(allow_empty, min, 32767, field, tab, panel_count, form);
}

bool validateDateText(bool allow_empty, int min_year, int max_year, bool is_start,
                      ui::TextBox& field, int tab, int panel_count, ui::Form& form) {
    // The field's text is trimmed; the pieces' places count in the trimmed text.
    const std::string text = Trimmed(field.text());
    if (text.empty()) {
        if (allow_empty) return true;
        Refuse("A specific date is required.", field, 0, static_cast<int>(field.text().size()), tab,
               panel_count, form);
        return false;
    }
    // Without a colon the whole text is the year. The other pieces start at the end of the text
    // with length 0.
    std::string year_text = text, period_text, day_text;
    int year_start = 0, year_length = static_cast<int>(text.size());
    int period_start = year_length, period_length = 0;
    int day_start = year_length, day_length = 0;
    const std::size_t first = text.find(':');
    if (first != std::string::npos) {
        const std::size_t second = text.find(':', first + 1);
        // Places and lengths count the characters as typed, while the pieces lose their leading
        // zeros. "1995:02:05" has its colons at 4 and 7, so the month is 2 characters from 5 with
        // the piece "2", and the day 2 characters from 8 with "5".
        year_length = static_cast<int>(first);
        year_text = stripLeadingChar(text.substr(0, first), '0');
        period_start = static_cast<int>(first) + 1;
        if (second == std::string::npos) {
            period_length = static_cast<int>(text.size()) - period_start;
            period_text = stripLeadingChar(text.substr(first + 1), '0');
            day_start = static_cast<int>(text.size());
        } else {
            period_length = static_cast<int>(second) - period_start;
            period_text = stripLeadingChar(text.substr(first + 1, second - first - 1), '0');
            day_start = static_cast<int>(second) + 1;
            day_length = static_cast<int>(text.size()) - day_start;
            day_text = stripLeadingChar(text.substr(second + 1), '0');
        }
        // Colons alone count as no date and empty the field, whatever allow_empty says. A piece of
        // zeros strips to "0", not to nothing, so "0:0:0" goes on.
        if (year_text.empty() && period_text.empty() && day_text.empty()) {
            setTextIndirectly(field, "");
            return true;
        }
    }

    // Pieces are cut to their digit limit before conversion, so an overlong one can look valid: a
    // month of "123" gives 12. The checks below therefore test the length as well.
    const auto number = [](const std::string& piece, int digits) {
        return static_cast<int>(roundToInt16(textToDouble(normalizeNumberText(piece, digits, 0))));
    };
    int year = number(year_text, 4);
    int period = number(period_text, 2);
    int day = number(day_text, 2);
    // A month or day that is left out or 0 is filled in towards the outer end of the span. "2000"
    // becomes 2000:1:1 as a start and 2000:12:31 as an end.
    if (period == 0) period = is_start ? 1 : 12;
    if (day == 0) day = is_start ? 1 : daysInMonth(year, period);
    // Two-digit years belong to the 1900s: 95 becomes 1995, and 0 stays 0. Doing this after the
    // day was filled in does not alter February, because 1900 is a multiple of 4.
    if (year >= 1 && year <= 99) year += 1900;

    // After a repair the field is read afresh and every piece is checked again, since the later
    // ones have not been looked at yet. Each further round needs another Yes.
    const auto again = [&] {
        return validateDateText(allow_empty, min_year, max_year, is_start, field, tab, panel_count,
                                form);
    };
    if (!isNumericText(year_text)) {
        Refuse(year_text.empty() ? "Year must be provided when the month and or day is present."
                                 : year_text + " is not numeric.",
               field, year_start, year_length, tab, panel_count, form);
        return false;
    }
    // Year 0 passes whatever the bounds are. The length test catches "19955", whose number was cut
    // to 1995.
    if (year_text.size() > 4 || (year != 0 && (year < min_year || year > max_year))) {
        return reportTextError("Invalid year: " + year_text, field, year_start, year_length, year,
                               min_year, max_year, tab, panel_count, form, 4) == kAnswerYes &&
               again();
    }
    const bool period_numeric = isNumericText(period_text);
    if (!period_text.empty() &&
        !(period_text.size() <= 2 && period_numeric && period >= 1 && period <= 12)) {
        // A piece that is not a number has no nearer bound to offer, so it gets a plain message; a
        // number out of range gets the question.
        if (!period_numeric) {
            Refuse(period_text + " is not numeric.", field, period_start, period_length, tab,
                   panel_count, form);
            return false;
        }
        return reportTextError("Invalid month: " + period_text, field, period_start, period_length,
                               period, 1, 12, tab, panel_count, form, 4) == kAnswerYes &&
               again();
    }
    // Year and month have passed by now, so this is the real limit for the day: 28 for 1995:2 and
    // 29 for 1996:2.
    const int month_length = daysInMonth(year, period);
    const bool day_numeric = isNumericText(day_text);
    if (day_text.empty() ||
        (day_text.size() <= 2 && day_numeric && day >= 1 && day <= month_length)) {
        DateSpec date;
        date.present = -1;
        date.year = static_cast<std::int16_t>(year);
        date.period = static_cast<std::int16_t>(period);
        date.day = static_cast<std::int16_t>(day);
        // Writing the full form is not an edit by the user, so it goes through the quiet setter:
        // "1995:02:05" becomes "1995:2:5".
        setTextIndirectly(field, formatDateText(date));
        return true;
    }
    if (!day_numeric) {
        Refuse(day_text + " is not numeric.", field, day_start, day_length, tab, panel_count, form);
        return false;
    }
    // The day is the last piece, so Yes ends the check without another round, and the text is not
    // put into full form.
    return reportTextError("Invalid day: " + day_text, field, day_start, day_length, day, 1,
                           month_length, tab, panel_count, form, 4) == kAnswerYes;
}

void enforceRealText(bool allow_empty, float min, float max, ui::TextBox& field, int tab,
                     int panel_count, ui::Form& form) {
    // The field may still hold a refused value afterwards, since the user can answer No.
    validateRealText(allow_empty, min, max, field, tab, panel_count, form);
}

void enforceTextSize(ui::TextBox& field, ui::Form& form) {
    validateTextSize(field, form);
}

void enforceIntegerText(bool allow_empty, std::int16_t min, std::int16_t max, ui::TextBox& field,
                        int tab, int panel_count, ui::Form& form) {
    validateIntegerText(allow_empty, min, max, field, tab, panel_count, form);
}

void enforceIntegerAtLeast(bool allow_empty, std::int16_t min, ui::TextBox& field, int tab,
                           int panel_count, ui::Form& form) {
    validateIntegerAtLeast(allow_empty, min, field, tab, panel_count, form);
}

void enforceDateText(bool allow_empty, int min_year, int max_year, bool is_start,
                     ui::TextBox& field, int tab, int panel_count, ui::Form& form) {
    // An accepted date is still rewritten in full form, so this call can change the field without
    // a message.
    validateDateText(allow_empty, min_year, max_year, is_start, field, tab, panel_count, form);
}

// ---- Text pieces

std::string stripLeadingChar(const std::string& text, char ch) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty()) return {};
    const std::size_t first = trimmed.find_first_not_of(ch);
    // Text made up of ch alone keeps one of them, so "000" gives "0" while blanks give nothing.
    // The date check uses this to tell a typed zero from a missing piece.
    return first == std::string::npos ? std::string(1, ch) : trimmed.substr(first);
}

std::string takeLeadingDigits(std::string& text, char sign1, char sign2, int max_digits) {
    std::string head;
    if (!text.empty() && (text.front() == sign1 || text.front() == sign2)) {
        head = text.substr(0, 1);
        text.erase(0, 1);
    }
    // Zeros after a sign must not use up the digit limit: "-0012x" with four digits gives "-12"
    // and leaves "x". After a point they have a value and stay.
    if (head == "+" || head == "-") text = stripLeadingChar(text, '0');
    std::size_t digits = 0;
    while (digits < text.size() && static_cast<int>(digits) < max_digits && text[digits] >= '0' &&
           text[digits] <= '9')
        ++digits;
    std::string piece = head + text.substr(0, digits);
    // The piece is removed from the caller's text, so a second call can go on with what follows
    // it.
    text.erase(0, digits);
    if (piece == "+") return "0";
    // The minus is kept because a fraction may follow: "-.5" is put together from "-0" and ".5".
    if (piece == "-") return "-0";
    if (piece == ".") return ".0";
    return piece;
}

std::string normalizeNumberText(const std::string& text, int int_digits, int frac_digits) {
    std::string rest = stripLeadingChar(text, '0');
    if (rest.empty()) return {};
    const std::string integer = takeLeadingDigits(rest, '+', '-', int_digits);
    // The point takes the place of the sign in the second call. Extra digits are cut, not rounded:
    // "-03.14159" with 2 and 3 digits gives "-3.141". With frac_digits 0, "7.5" gives "7".
    if (frac_digits > 0 && !rest.empty() && rest.front() == '.')
        return integer + takeLeadingDigits(rest, '.', '.', frac_digits);
    return integer;
}

// ---- Dates

void parseDateText(const std::string& text, DateSpec& date) {
    const std::string trimmed = Trimmed(text);
    // The date is cleared first, so parts that were not typed are 0 and nothing of the caller's
    // old value remains. No range is checked here.
    date = DateSpec{};
    date.present = trimmed.empty() ? 0 : -1;
    if (trimmed.empty()) return;
    const auto number = [](std::string_view piece) { return roundToInt16(leadingNumber(piece)); };
    const std::size_t first = trimmed.find(':');
    if (first == std::string::npos) {
        date.year = number(trimmed);
        return;
    }
    date.year = number(std::string_view(trimmed).substr(0, first));
    const std::size_t second = trimmed.find(':', first + 1);
    if (second == std::string::npos) {
        // The last piece is cut to two characters, so "1995:123" gives month 12. A month between
        // two colons is read whole.
        date.period = number(std::string_view(trimmed).substr(first + 1, 2));
        return;
    }
    date.period = number(std::string_view(trimmed).substr(first + 1, second - first - 1));
    date.day = number(std::string_view(trimmed).substr(second + 1, 2));
}

std::string formatDateText(const DateSpec& date) {
    // Parts that are not set are written as 0, so a year alone gives "1995:0:0"; validateDateText
    // reads such zeros as left out.
    if (date.present == 0) return {};
    return std::to_string(date.year) + ":" + std::to_string(date.period) + ":" +
           std::to_string(date.day);
}

}  // namespace quorin::chart
