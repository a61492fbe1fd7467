// The one reader of the graphics kit's option texts ("lines = on, no faces", "size = 10pt",
// "subscreen = (-1,0,-1,1)"): it splits a text into options, normalises their names and
// writes them back. It knows no segment; the kit decides what each option means.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::gfx::kit {

// One option of a list: "name = value", "name" (a flag) or "no name" (a flag turned off).
// Names are lower case with single blanks; values are kept as written, trimmed.
struct Option {
    std::string name;
    std::string value;
    bool negated = false;
    bool has_value = false;
    friend bool operator==(const Option&, const Option&) = default;
};

using OptionList = std::vector<Option>;

// Splits `text` at the commas that lie outside quotes and brackets. Refuses (empty result and
// `error` set) an unbalanced quote or bracket, an option without a name and a "no" flag with
// a value. An empty or blank text is an empty list.
std::optional<OptionList> ParseOptions(std::string_view text, std::string& error);

// "name = value, flag, no flag": the text ParseOptions reads back into the same list.
std::string FormatOptions(const OptionList& options);

// Each option of `more` replaces the option of the same name in `into` (in place), or is
// appended; so the later of two settings wins and the order of first setting is kept.
void MergeOptions(OptionList& into, const OptionList& more);

// Lower case, blanks trimmed and runs of blanks made one, outside quotes.
std::string NormaliseName(std::string_view name);

// Trims blanks and tabs at both ends.
std::string_view Trim(std::string_view text);

// A finite real written alone (blanks around it allowed); empty otherwise.
std::optional<double> ParseReal(std::string_view text);
// "(a,b,c)" with exactly `count` reals; empty otherwise.
std::optional<std::vector<double>> ParseTuple(std::string_view text, std::size_t count);

// Splits at `separator` outside quotes and brackets; empty when they are unbalanced.
std::optional<std::vector<std::string_view>> SplitOutside(std::string_view text, char separator);

}  // namespace quorin::gfx::kit
