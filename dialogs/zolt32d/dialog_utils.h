// What every dialog and export of the command dialog library shares: message boxes in the
// library's two styles, the help-file rule, the output font and background kept in the
// caller's profile, file-dialog filters, trimming and splitting of texts, option fields of
// engine replies and the display of period numbers. Nothing here talks to the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

struct ConnectType;

namespace quorin::dialogs {

// The library-wide style word: 1 when the library is loaded; non-zero gives 3-D dialogs and
// the form library's message dialogs, zero plain message boxes.
std::int16_t& StyleWord();

// A box with an OK button, titled "Error" or "Information", in the given style.
void ErrorBox(bool style, const std::string& text);
void InfoBox(bool style, const std::string& text);

// base + ".HLP" found as a support file, else the bare base + ".HLP".
std::string HelpFilePath(const std::string& base);

// The output box's font and background, section Font of AppName.INI.
void ReadFontSettings(const ConnectType& session, ui::Font& font, ui::Color& color);
void WriteFontSettings(const ConnectType& session, const ui::Font& font, ui::Color color);
ui::Color ReadBackgroundColor(const ConnectType& session);
void WriteBackgroundColor(const ConnectType& session, ui::Color color);
// An integer as the form library writes it: decimal, or hexadecimal after "$"; `fallback`
// when it is neither.
std::int64_t ParseIntegerText(std::string_view text, std::int64_t fallback);

std::string FileFilterText(const std::string& description, const std::string& extension);
std::string TrimBlanks(std::string_view text);
std::string StripQuotes(std::string_view text);
std::string BareObjectName(std::string_view text);
std::string PadRight(std::string_view text, std::size_t n);
std::string PadLeft(std::string_view text, std::size_t n);
// The text between separator number `index` and the next (field 0 before the first), cut to
// size - 1 characters; true when it is empty (the routine's result 1).
bool SplitField(int index, std::string_view text, std::size_t size, char separator,
                std::string& field);
// Field `index` of a ";"-separated reply as an integer within low..high, else the default.
int ReadOptionField(int index, int low, int high, std::string_view reply, int fallback);
std::string FormatPeriodCode(char letter, double number);
std::string FormatPeriodDate(char letter, double number);

// Copies text into a caller's buffer of `size` bytes, cut to size - 1 characters; false when it
// had to be cut. Nothing is written for a null buffer or a size below 1.
bool CopyOut(std::string_view text, char* buffer, std::int64_t size);

}  // namespace quorin::dialogs
