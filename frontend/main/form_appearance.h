// The finishing every front-end form gets when it loads: the fonts of a Chinese, Japanese or
// Korean user locale, bold turned off and flat controls on the button face, and a place in the
// upper middle of the screen; also the default font of the output and Commands windows. Owns
// nothing; works on the form it is given.
#pragma once

#include <string>

#include "platform/ui/ui_types.h"

namespace quorin::ui {
class Control;
class Form;
}  // namespace quorin::ui

namespace quorin::frontend {

// ApplyDbcsFonts, ApplyFormStyle, CenterForm, in this order.
void InitFormAppearance(ui::Form& form);

// The user's locale id, from LC_ALL, LC_MESSAGES or LANG (the first that is set and not
// empty); 0 when none names a locale this program knows ("C" and "POSIX" included).
int UserLocale();
// The locale id of a locale name such as "ja_JP.UTF-8"; 0 when unknown.
int LocaleIdOfName(const std::string& name);
bool IsDbcsLcid(int id);
bool IsDbcsLocale();

void ApplyDbcsFonts(ui::Form& form);
void ApplyDbcsControlFonts(ui::Form& form, int id);
// The locale's face and character set, and at least 9 points; any other id changes nothing.
void ApplyDbcsFont(ui::Font& font, int id);
bool HasFontProperty(const ui::Control& control);
void DefaultOutputFont(std::string& name, double& size, bool& bold);

void ApplyFormStyle(ui::Form& form);
void CenterForm(ui::Form& form);

}  // namespace quorin::frontend
