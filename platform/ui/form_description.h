// Forms described as text, and forms written back as text. A description is lines:
//   Form frmConnect                      the form (its properties follow)
//   Begin TextBox txtHost                a control (kind by type name, any case)
//   Begin OptionButton optArg(1) In fraSyntax      an element of an array, in a container
//   Caption = QUORIN Connection          a property of what was begun last
// Blank lines and lines starting with "'" are skipped; in values "\t", "\r", "\n" and "\\"
// stand for TAB, CR, LF and a backslash. An unknown kind, control or property, or a bad value,
// is refused with the line, form, control and property named.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

// Adds the described controls and properties to a form; the description's form name must be
// the form's own.
void DescribeForm(Form& form, std::string_view description);
// A design that builds the form from the description.
FormDesign DesignFromText(std::string description);
// Sets or reads a property of the form itself by name.
void SetFormProperty(Form& form, const std::string& property, const std::string& value);
std::string GetFormProperty(const Form& form, const std::string& property);
// The form and every control with all their properties, in the description's format.
std::string DumpForm(const Form& form);

}  // namespace quorin::ui
