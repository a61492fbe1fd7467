// The option-text reader of the graphics kit.
#include "platform/gfx/kit_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quorin::gfx::kit {

// Turns option text into a list of options and back, and reads the numbers and tuples inside
// values. ParseOptions splits the text at commas and each part at its equals sign, both through
// SplitOutside, so quoted or bracketed separators stay in the value. Trim and SplitOutside return
// views into the caller's text, which must outlive them; the finished options hold copies. No
// state is shared between calls.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::vector<std::string_view>> SplitOutside(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // Holds the quote character that is open, or 0. Only the same character closes it, and until
    // then brackets and separators are plain text.
    char quote = 0;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            // A closing bracket with none open is refused at once, as in "x)"; a later opening one
            // must not balance it.
            if (--depth < 0) return std::nullopt;
        } else if (c == separator && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (quote != 0 || depth != 0) return std::nullopt;
    // The rest after the last separator is a part even when empty: "a," gives "a" and "", and an
    // empty text gives one empty part.
    parts.push_back(text.substr(start));
    return parts;
}

std::string NormaliseName(std::string_view name) {
    std::string out;
    char quote = 0;
    bool pending_blank = false;
    for (const char c : Trim(name)) {
        if (quote != 0) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here and written before the next visible character, so a
            // run of blanks comes out as one.
            pending_blank = true;
            continue;
        }
        if (pending_blank && !out.empty()) out += ' ';
        pending_blank = false;
        if (c == '\'' || c == '"' || c == '`') quote = c;
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // above 127 may have.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::optional<OptionList> ParseOptions(std::string_view text, std::string& error) {
    OptionList options;
    // This must come before the split, which would turn a blank text into one nameless part and so
    // into an error.
    if (Trim(text).empty()) return options;
    const auto parts = SplitOutside(text, ',');
    if (!parts) {
        error = "unbalanced quote or bracket in \"" + std::string(text) + "\"";
        return std::nullopt;
    }
    for (const std::string_view part : *parts) {
        Option option;
        std::string_view name = part;
        const auto halves = SplitOutside(part, '=');
        if (halves && halves->size() > 2) {
            error = "more than one \"=\" in \"" + std::string(Trim(part)) + "\"";
            return std::nullopt;
        }
        if (halves && halves->size() == 2) {
            name = (*halves)[0];
            option.value = std::string(Trim((*halves)[1]));
            option.has_value = true;
        }
        option.name = NormaliseName(name);
        // "no faces" becomes the name "faces" with negated set. NormaliseName has already left a
        // single blank after "no", so erasing three characters is enough.
        if (!option.has_value && option.name.starts_with("no ")) {
            option.negated = true;
            option.name.erase(0, 3);
        }
        // Catches "= 3", the middle of "a, , b", and a bare "no", which lost its trailing blank
        // and so missed the prefix test above.
        if (option.name.empty() || option.name == "no") {
            error = "an option without a name in \"" + std::string(text) + "\"";
            return std::nullopt;
        }
        options.push_back(std::move(option));
    }
    return options;
}

std::string FormatOptions(const OptionList& options) {
    std::string text;
    for (const Option& option : options) {
        if (!text.empty()) text += ", ";
        if (option.negated) text += "no ";
        text += option.name;
        if (option.has_value) text += " = " + option.value;
    }
    return text;
}

void MergeOptions(OptionList& into, const OptionList& more) {
    for (const Option& option : more) {
        bool replaced = false;
        for (Option& old : into) {
            if (old.name == option.name) {
                // The whole option is copied, flags included, so "no b" turns an earlier "b" off
                // while keeping its place.
                old = option;
                replaced = true;
                break;
            }
        }
        if (!replaced) into.push_back(option);
    }
}

std::optional<double> ParseReal(std::string_view text) {
    // strtod needs a terminated string, which a view does not promise.
    const std::string copy(Trim(text));
    if (copy.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // Text left over, as in "10pt", is refused, and so are "nan" and "1e999", which overflows to
    // infinity.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::vector<double>> ParseTuple(std::string_view text, std::size_t count) {
    text = Trim(text);
    // The length test also protects front() on an empty text and the subtraction of 2 below.
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::nullopt;
    const auto parts = SplitOutside(text.substr(1, text.size() - 2), ',');
    if (!parts || parts->size() != count) return std::nullopt;
    std::vector<double> values;
    for (const std::string_view part : *parts) {
        const auto value = ParseReal(part);
        if (!value) return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

}  // namespace quorin::gfx::kit
