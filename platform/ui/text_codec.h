// Model text and outside text: controls hold 8-bit text in the model code page (Windows-1252,
// or a double-byte page a setting names); text from outside (keys typed, the clipboard, a
// toolkit) is UTF-8 and is converted here. A character the page cannot hold becomes "?".
#pragma once

#include <string>
#include <string_view>

namespace quorin::ui {

// The model code page: 1252, or one of the double-byte pages 932, 936, 949, 950. False, and
// no change, for any other page.
bool SetModelCodePage(int code_page);
int ModelCodePage();

std::string ToModelText(std::string_view utf8);
std::string FromModelText(std::string_view model);

}  // namespace quorin::ui
