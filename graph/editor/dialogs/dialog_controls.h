// The control routines every graph editor dialog and the format bars stand on: setting a
// control's value without the dialog taking it as an edit (the suppress flag), the chosen button
// of an option group, the tabs of a tabbed dialog (a tab strip `tabProperties`, or head panels
// `pnlTab` over pages `picDialog` joined by `picBleb`), the checks of number, integer and date
// fields with their messages and repair offers, and number lists in list boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/editor/spec/graph_spec.h"

namespace quorin::ui {
class Control;
class Form;
class ListBox;
class OptionButton;
class TextBox;
}  // namespace quorin::ui

namespace quorin::chart {

// The two program-wide flags. `suppress`: code is setting a control, so change and click
// handlers return at once. `message`: a validation message is on the screen.
struct ControlFlags {
    bool suppress = false;
    bool message = false;
};
ControlFlags& controlFlags();

// Sets the flags for its lifetime and puts the saved values back, so scopes nest.
class SuppressScope {
  public:
    explicit SuppressScope(bool with_message = false);
    ~SuppressScope();
    SuppressScope(const SuppressScope&) = delete;
    SuppressScope& operator=(const SuppressScope&) = delete;

  private:
    ControlFlags saved_;
};

// Setters: each keeps the suppress flag set while it changes the control.
void setTextIndirectly(ui::TextBox& box, const std::string& text);
void setTextQuietly(ui::TextBox& box, const std::string& text);
void setTextAndSelect(ui::TextBox& box, const std::string& text);
void setOptionIndirectly(ui::OptionButton& button);
// A check box gets 1 or 0, a toggle button True or False; any other control gets the message
// "Internal error from setCheckIndirectly()" and is left alone.
void setCheckIndirectly(ui::Control& control, bool on);
void setListIndexIndirectly(ui::ListBox& list, int index);
// Inserts at the selected index (at the end when none) and selects the new entry.
void insertListItem(ui::ListBox& list, const std::string& text);

// Selects the whole text and gives the box the focus when it can take it.
void selectAllText(ui::TextBox& box);
// The index of the selected button among the form's buttons with the given one's Tag.
std::int16_t selectedOption(ui::OptionButton& button, ui::Form& form);

// Tabs; a negative tab number does nothing.
void showPropertyTab(int tab, int panel_count, ui::Form& form);
void showPanelTab(int tab, int panel_count, ui::Form& form);
std::int16_t propertyTabCount(int panel_count, ui::Form& form);
void enablePropertyTab(int tab, bool on, ui::Form& form);
void enablePanelTab(int tab, bool on, ui::Form& form);

std::int16_t checkValueOf(double value);
std::int16_t checkStateOf(double value);
bool isPositive(double value);
// Out of [low, high]: becomes the nearer end with the warning "Internal error: range violation
// at " and the place.
void clampWithWarning(float& value, float low, float high, const std::string& place);
void clampWithWarning(std::int16_t& value, std::int16_t low, std::int16_t high,
                      const std::string& place);
// Every entry whose trimmed text is not empty, in order, as a number (0 when not numeric).
void readListValues(const ui::ListBox& list, std::vector<float>& values, std::int16_t& count);
// Adds the first `count` values, each in the format "#######0.0###".
void fillListValues(ui::ListBox& list, const std::vector<float>& values, int count);
std::int16_t daysInMonth(int year, int month);
// Every fourth year, centuries included.
bool isLeapYear(int year);

// Field checks: true when the field's value is acceptable, possibly after the user took the
// repair offered. Each message first shows the field's tab and gives the field the focus.
bool validateRealText(bool allow_empty, float min, float max, ui::TextBox& field, int tab,
                      int panel_count, ui::Form& form);
bool validateTextSize(ui::TextBox& field, ui::Form& form);
bool validateIntegerText(bool allow_empty, std::int16_t min, std::int16_t max, ui::TextBox& field,
                         int tab, int panel_count, ui::Form& form);
bool validateIntegerAtLeast(bool allow_empty, std::int16_t min, ui::TextBox& field, int tab,
                            int panel_count, ui::Form& form);
// The field is rewritten in full form year:period:day when accepted.
bool validateDateText(bool allow_empty, int min_year, int max_year, bool is_start,
                      ui::TextBox& field, int tab, int panel_count, ui::Form& form);

// The same checks with their results dropped, for lost-focus handlers.
void enforceRealText(bool allow_empty, float min, float max, ui::TextBox& field, int tab,
                     int panel_count, ui::Form& form);
void enforceTextSize(ui::TextBox& field, ui::Form& form);
void enforceIntegerText(bool allow_empty, std::int16_t min, std::int16_t max, ui::TextBox& field,
                        int tab, int panel_count, ui::Form& form);
void enforceIntegerAtLeast(bool allow_empty, std::int16_t min, ui::TextBox& field, int tab,
                           int panel_count, ui::Form& form);
void enforceDateText(bool allow_empty, int min_year, int max_year, bool is_start,
                     ui::TextBox& field, int tab, int panel_count, ui::Form& form);

// Shows a field's message: buttons 0 an OK box (answer 0); buttons 4 the question whether to
// replace the characters [start, start + length) by the nearer bound (answer 6 Yes, 7 No).
int reportTextError(const std::string& message, ui::TextBox& field, int start, int length,
                    double value, double low, double high, int tab, int panel_count, ui::Form& form,
                    int buttons);
void showTextError(const std::string& message, ui::TextBox& field, int start, int length,
                   double value, double low, double high, int tab, int panel_count, ui::Form& form,
                   int buttons);

// Text pieces of the date check.
std::string stripLeadingChar(const std::string& text, char ch);
std::string takeLeadingDigits(std::string& text, char sign1, char sign2, int max_digits);
std::string normalizeNumberText(const std::string& text, int int_digits, int frac_digits);

// Dates typed as year[:period[:day]].
void parseDateText(const std::string& text, DateSpec& date);
std::string formatDateText(const DateSpec& date);

}  // namespace quorin::chart
