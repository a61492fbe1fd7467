// Documentation structures: the dump read back, the STRUCTURE and DOCUMENT texts.
#include "frontend/dialogs/reports/structure_text.h"

#include <cstdlib>
#include <vector>

#include "frontend/dialogs/common/command_dialog.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {
namespace {

// The pieces of a text between commas that lie outside single quotes.
std::vector<std::string> SplitOutsideQuotes(const std::string& text) {
    // The list starts with one empty piece, so an empty text yields one empty piece and "a,,b"
    // yields three. Positions therefore stay in step with the field numbers.
    std::vector<std::string> pieces(1);
    bool quoted = false;
    for (char c : text) {
        // A doubled quote toggles twice and leaves the state unchanged. The quotes stay in the
        // piece, where the parser still needs them to find the label.
        if (c == '\'') quoted = !quoted;
        if (c == ',' && !quoted) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

// The words of a text split at blanks, empty ones left out.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added blank closes the last word, so nothing has to be pushed after the loop. Only the
    // blank separates; a tab or line break would become part of a word.
    for (char c : text + " ") {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Any other letter, a lower case one or none at all reads as Alphanumeric: "X" and "" both give
// FormatAlpha.
int FormatOfLetter(const std::string& letter) {
    if (letter == "I") return FormatInteger;
    if (letter == "R") return FormatReal;
    return FormatAlpha;
}

// FormatNone takes the default branch, so a field without a chosen format goes out as "A",
// matching the Alphanumeric limit StructureFieldList checks it against.
const char* LetterOfFormat(int format) {
    switch (format) {
        case FormatInteger:
            return "I";
        case FormatReal:
            return "R";
        default:
            return "A";
    }
}

}  // namespace

// A length of "0" or a format alone makes a record used here, while StructureFieldList writes no
// entry for such a record.
bool StructureField::used() const {
    return !CompactText(name).empty() || !CompactText(label).empty() ||
           !CompactText(length).empty() || format != FormatNone;
}

bool ParseStructureText(const std::string& dump, const std::string& type_word,
                        StructureFields& fields) {
    std::string value, block, first_label;
    // The first field's label comes back apart from the value, which is why the loop treats piece
    // 0 differently.
    if (!ParseKeywordClause("STRUCTURE", dump, value, block, first_label)) return false;
    value = CompactText(value);
    const std::string word = UpperCase(type_word);
    // An empty type word must not reach find, which would match at 0 and cost the value its first
    // character.
    const std::size_t at = word.empty() ? std::string::npos : value.find(word);
    // The extra 1 skips the blank after the word: "SERIES A" is cut at 7 and leaves "A". The
    // minimum keeps substr from throwing when the word ends the value.
    if (at != std::string::npos) value = value.substr(std::min(value.size(), at + word.size() + 1));
    const std::vector<std::string> pieces = SplitOutsideQuotes(value);
    // Filled apart and copied whole at the end, so records past the last piece become blank
    // instead of keeping earlier contents.
    StructureFields parsed;
    for (std::size_t i = 0; i < pieces.size() && i < parsed.size(); ++i) {
        std::string text = pieces[i];
        std::string label;
        if (i == 0) {
            label = first_label;
        } else {
            // The label has to leave the text before the split into words, or its own blanks would
            // shift length and format. From "B 'two, three' 7 X" the words B, 7 and X remain.
            label = TakeQuotedPart(text);
            text = CompactText(text);
        }
        const std::vector<std::string> words = Words(Trim(text));
        StructureField& field = parsed[i];
        field.label = label;
        if (!words.empty()) field.name = words[0];
        // Base 10 is given so that a leading zero does not mean octal: "040" is 40. A missing or
        // unreadable length becomes 0, as does a negative one.
        const long length = words.size() > 1 ? std::strtol(words[1].c_str(), nullptr, 10) : 0;
        field.length = std::to_string(length < 0 ? 0 : length);
        field.format = FormatOfLetter(words.size() > 2 ? words[2] : "");
    }
    fields = parsed;
    return true;
}

int StructureLengthLimit(int format) {
    return format == FormatInteger ? 5 : 250;
}

// These stay within StructureLengthLimit, which matters because StructureFieldList writes a
// default without checking it.
int StructureDefaultLength(int format) {
    return format == FormatInteger ? 5 : 20;
}

// Stops at the first refusal, with the entries before it already in the list, so a caller must
// test the result before using the text.
StructureRefusal StructureFieldList(const StructureFields& fields, std::string& list) {
    list.clear();
    for (int i = 0; i < StructureFieldCount; ++i) {
        const StructureField& f = fields[static_cast<std::size_t>(i)];
        const std::string name = CompactText(f.name);
        const std::string label = CompactText(f.label);
        std::string length = CompactText(f.length);
        // The parser stores "0" for a length it could not read; clearing it lets the default
        // apply, so an Integer field with "0" goes out with 5.
        if (length == "0") length.clear();
        if (name.empty() && label.empty() && length.empty()) continue;
        if (name.empty()) return {i, "Please enter Name for this Field.", false};
        // FormatNone is -1 and would index the format names out of range in the message below.
        const int format = f.format == FormatNone ? FormatAlpha : f.format;
        const int limit = StructureLengthLimit(format);
        const long typed = length.empty() ? 0 : std::strtol(length.c_str(), nullptr, 10);
        if (typed > limit)
            return {i,
                    std::string("Maximum Length for ") +
                        StructureFormatNames[static_cast<std::size_t>(format)] + " Fields is " +
                        std::to_string(limit) + ".",
                    true};
        if (!list.empty()) list += ",";
        list += name;
        if (!label.empty()) list += " " + QuoteUserText(label);
        list += " " + (length.empty() ? std::to_string(StructureDefaultLength(format)) : length);
        list += std::string(" ") + LetterOfFormat(f.format);
    }
    return {};
}

std::string StructureCommand(const std::string& version, const std::string& type_word,
                             const std::string& field_list) {
    std::string command = "Structure ";
    const std::string v = Trim(version);
    if (!v.empty()) command += "< VERSION=" + v + " > ";
    return command + type_word + " " + field_list + ";";
}

// Values pair with fields by position. Only FormatAlpha is quoted; a named record from
// ParseStructureText has a format set, so FormatNone does not arise there.
std::string DocumentAssignments(const StructureFields& fields,
                                const std::array<std::string, StructureFieldCount>& values) {
    std::string assignments;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string value = Trim(values[i]);
        if (value.empty() || fields[i].name.empty()) continue;
        if (!assignments.empty()) assignments += ", ";
        assignments += fields[i].name + "=";
        assignments += fields[i].format == FormatAlpha ? QuoteUserText(value) : value;
    }
    return assignments;
}

std::string FieldValueQuery(const std::string& type_word, const std::string& object,
                            const std::string& field) {
    return "Write <Message No Data No Docu Yes> " + type_word + " " + object + "(" + field + ");";
}

}  // namespace quorin::frontend::dialogs
