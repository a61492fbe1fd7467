// The HTML index builder: an index file, an indented outline whose lines each name a text and
// a link ("text;link ! comment"), becomes a main index page, an About page and, in the Drill
// Down and Menu styles, a page for each branch. Pages are Windows-1252 text with CR LF line
// ends, each replacing its old file only once written whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "invoke/index_lists.h"

namespace quorin::invoke {

enum class HtmIndexStyle : std::int16_t { SimpleIndex = 0, DrillDown = 1, Menu = 2 };

// Colours are RGB values with red in the lowest byte.
inline constexpr std::uint32_t kColorBlack = 0x000000;
inline constexpr std::uint32_t kColorWhite = 0xFFFFFF;

struct QuorinHtmIndex {
    std::string error_text;
    std::int32_t temporary = 0;
    bool option_files = true;
    std::int16_t option_style = 0;
    std::string option_about = "About.htm";
    std::string option_background;
    std::string option_directory;
    std::string option_home;
    std::string option_index = "Index.htm";
    std::string option_title;
    std::string font_name = "Times New Roman";
    std::int32_t font_size = 10;
    bool font_bold = false;
    bool font_italic = false;
    bool font_strikethru = false;
    bool font_underline = false;
    std::uint32_t fore_color = kColorBlack;
    std::uint32_t back_color = kColorWhite;
    std::string button_about = "About";
    std::string button_back = "Back";
    std::string button_home = "Home";
    std::string button_index = "Index";

    // True when every page of the style was written; else false with error_text set. Pages
    // written before a failure stay.
    bool Build(const std::string& index_file);
};

// ---- the text rules of the pages

// Six upper-case hexadecimal digits, red, green, blue; a value above them as it stands.
std::string HtmlColor(std::uint32_t color);
// True when the text holds "<IMG" or a tag pair ("<" ... "</" ... ">"), case not counting.
bool HasMarkup(std::string_view text);
// The text unchanged when it has markup; else < > & " escaped, "\" a line break <BR> and each
// byte of 128 or more its numeric character reference.
std::string HtmlText(std::string_view text);
// The link with ".htm" appended when it holds no ".".
std::string WithHtm(std::string_view link);

}  // namespace quorin::invoke
