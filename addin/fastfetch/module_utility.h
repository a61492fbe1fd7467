// The expression box of the data request forms keeps one series name or expression a line (or
// several on a line, separated by commas); formulas and the option file keep the same series
// as one comma list. These routines convert between the two, wrap the lines the user has
// chosen in a transformation or a frequency conversion and take it off again, and read a
// request formula back into its arguments. None raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/control.h"

namespace addin {

// What the editing routines need of a text box: its text and its selection.
struct EditBox {
    std::string text;
    int sel_start = 0;
    int sel_length = 0;
};

// The box text as one expression list: line ends become single commas, every blank goes.
std::string LinesToList(std::string_view text);
// The list as box text, one item a line, each ended by CR LF.
std::string ListToLines(std::string_view list);
// The whole lines the selection touches (the caret's line when nothing is selected) and the
// text before and after them, each as an expression list; true when the chosen part is not
// empty.
bool SplitAtSelection(const EditBox& box, std::string& before, std::string& chosen,
                      std::string& after);
// Wraps each chosen item in word and its parentheses; with both the item stays before it.
void ApplyFunction(EditBox& box, std::string_view word, bool both);
// Wraps each chosen item in "Convert" followed by method.
void ApplyConversion(EditBox& box, std::string_view method);
// Takes the outermost function off each chosen item.
void UndoFunctions(EditBox& box);
// The same on a form's text box.
void ApplyFunction(quorin::ui::TextBox& box, std::string_view word, bool both);
void ApplyConversion(quorin::ui::TextBox& box, std::string_view method);
void UndoFunctions(quorin::ui::TextBox& box);

// The text without its outermost function call.
std::string StripFunction(std::string_view text);
// The text between the first "(" and the last ")", trimmed; "" when there is none.
std::string FormulaArguments(std::string_view formula);
// Argument n of the list without enclosing double quotes; default_value when empty.
std::string GetArgumentValue(int n, std::string_view list, std::string_view default_value);
// The text in upper case without its blanks: how choices and option names are compared.
std::string Squeezed(std::string_view text);
// Position from 0 of the choice the value names (blanks and case ignored: equal, else, when
// by_number, its number, else the first choice it begins); default_value when none.
std::int32_t FindListChoice(std::string_view choices, std::string_view value,
                            std::int32_t default_value, bool by_number = true);

}  // namespace addin
