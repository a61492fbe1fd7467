// Texts of the index, search, export and import dialogs.
#include "frontend/dialogs/reports/report_texts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "frontend/dialogs/common/command_dialog.h"
#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {
namespace {

// Turns the choices made in the report dialogs into command texts, argument lists, file names and
// status lines. The functions share no state: each takes plain values and returns a new text,
// apart from the two parsers, which return a bool and fill a reference. Optional pieces bring
// their own leading blank, so a piece left out leaves no gap behind. Format rules such as
// MissingEnabled are asked both by the dialogs' texts for export and by those for import, and
// MetaShiftFile serves the command form as well as the argument form of a picture conversion.
std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

}  // namespace

// ---- Index

std::string IndexNamesText(bool version_type, const std::string& version, bool all_banks,
                           const std::vector<std::string>& banks,
                           const std::vector<std::string>& selected) {
    // Empty in version mode, where the text names banks only; the later branches use that
    // emptiness to tell the modes apart. Otherwise "V2" gives "*.V2" and no version gives "*.*".
    const std::string pattern =
        version_type ? std::string() : (version.empty() ? "*.*" : "*." + version);
    if (all_banks) return version_type ? Joined(banks, ",") : pattern;
    // With no bank chosen the bare pattern stands without a bank prefix, which in version mode is
    // an empty text.
    if (selected.empty()) return pattern;
    std::vector<std::string> parts;
    for (const std::string& bank : selected)
        parts.push_back(pattern.empty() ? bank : bank + ":" + pattern);
    return Joined(parts, ",");
}

// The position in lists.names picks the key, so the dialog must fill the names in the order of
// IndexListKeys. Only the exact upper case "NULL" is skipped; "null" passes as a name.
std::string IndexListTokens(const IndexLists& lists) {
    OptionText options;
    if (lists.files) options.Add(" FILE");
    for (std::size_t i = 0; i < lists.names.size(); ++i) {
        const std::string& name = lists.names[i];
        if (name.empty() || name == "NULL") continue;
        options.Add(std::string(" ") + IndexListKeys[i] + name);
    }
    return options.text();
}

// The label counts only together with a list: without one it is dropped even when filled in. Every
// piece starts with a blank, so the result can be put straight after the option block.
std::string IndexArguments(const std::string& type_word, const std::string& names,
                           const std::string& list, const std::string& label) {
    std::string arguments;
    if (!type_word.empty()) arguments += " " + type_word;
    if (!names.empty()) arguments += " " + names;
    if (!list.empty()) {
        arguments += " " + list;
        if (!label.empty()) arguments += " " + QuoteUserText(label);
    }
    return arguments;
}

std::vector<std::string> MergeVersions(std::vector<std::string> versions) {
    // std::unique removes only equal neighbours, so the sort has to come first: B, A, B becomes A,
    // B, B and then A, B.
    std::sort(versions.begin(), versions.end());
    versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
    return versions;
}

// ---- Search

std::string SearchCriteria(const std::array<std::string, 5>& keywords) {
    std::vector<std::string> parts;
    for (const std::string& keyword : keywords) {
        // Boxes holding only blanks count as empty and add no criterion, so " And " never stands
        // beside a missing term. With all five empty the result is "".
        const std::string trimmed = Trim(keyword);
        if (!trimmed.empty()) parts.push_back("($label > " + QuoteUserText(trimmed) + ")");
    }
    return Joined(parts, " And ");
}

std::string SearchOptionText(bool search_data) {
    OptionText options;
    // "No" follows the word it switches off, so the two texts differ only in whether it stands
    // after Document or after Data.
    options.Add(search_data ? "Data Document No Bank Version" : "Data No Document Bank Version");
    options.Add(" Maximum " + std::to_string(SearchRows));
    options.Add(" Respect No");
    return options.text();
}

std::string SearchSetCommand(bool search_data, bool with_bank, bool with_version) {
    OptionText options;
    // The first switch has no leading blank because "Set Search " already ends in one. A switch
    // that is off is written with " No" after its word, as in "Data No Bank Version No".
    options.AddSwitch("Data", search_data);
    options.AddSwitch(" Bank", with_bank);
    options.AddSwitch(" Version", with_version);
    return "Set Search " + options.text() + ";";
}

bool SplitSearchMember(const std::string& member, SearchRow& row) {
    const std::size_t colon = member.find(':');
    const std::size_t dot = member.find('.');
    // Checked before row is touched, so a rejected member leaves the caller's row as it was. It
    // also keeps the length in the next substr from wrapping below zero, as it would for "A.B:C".
    if (colon == std::string::npos || dot == std::string::npos || dot < colon) return false;
    row.bank = member.substr(0, colon);
    // For "B:X.V.2" the colon is at 1 and the dot at 3, so the name is the 3 - 1 - 1 = 1 character
    // "X" and the version keeps its own dot, "V.2".
    row.name = member.substr(colon + 1, dot - colon - 1);
    row.version = member.substr(dot + 1);
    return true;
}

std::string SearchNamePatterns(const std::vector<SearchRow>& result, const std::string& version,
                               bool all_banks, const std::vector<std::string>& selected) {
    std::vector<std::string> parts;
    // An earlier result takes precedence over the version and bank boxes, which are then ignored;
    // this is how one search narrows the one before it.
    if (!result.empty()) {
        for (const SearchRow& row : result)
            parts.push_back(row.FullName());
        return Joined(parts, ",");
    }
    const std::string pattern = "*." + (version.empty() ? std::string("*") : version);
    // One pattern without a bank prefix covers both "all banks" and "none chosen"; only an actual
    // choice is spelled out bank by bank, as in "A:*.*,B:*.*".
    if (all_banks || selected.empty()) return pattern;
    for (const std::string& bank : selected)
        parts.push_back(bank + ":" + pattern);
    return Joined(parts, ",");
}

std::string SearchResultStatus(int rows) {
    return "Search Results, " + std::to_string(rows) + " Object" + (rows >= 2 ? "s" : "");
}

std::string SearchIdleStatus() {
    return "Search Banks, Maximum " + std::to_string(SearchRows) + " Objects";
}

std::string SearchIndexText(const std::string& entry) {
    std::string text;
    for (char c : entry) {
        if (c == '\\') {
            text += "\r\n";
        } else {
            // The cast to unsigned char is needed because toupper is undefined for negative
            // values, which 8-bit characters can have where char is signed.
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return text;
}

std::string SearchListName(const SearchRow& row, bool with_bank, bool with_version) {
    std::string name = with_bank ? row.bank + ":" : std::string();
    name += row.name;
    if (with_version) name += "." + row.version;
    return name;
}

std::string CopyListText(const std::vector<std::string>& names, bool comma) {
    // The comma form has no trailing separator, while the line form ends every name with CR LF,
    // the last included.
    if (comma) return Joined(names, ",");
    std::string text;
    for (const std::string& name : names)
        text += name + "\r\n";
    return text;
}

std::string SaveListCommand(const std::string& list, const std::string& label,
                            const std::vector<std::string>& names) {
    std::string quoted = label;
    // The empty test must come first, since front() on an empty string is undefined. A label
    // already starting with either quote is passed on as typed; any other, the empty one too, goes
    // through QuoteUserText.
    if (quoted.empty() || (quoted.front() != '"' && quoted.front() != '\''))
        quoted = QuoteUserText(label);
    return "LIST " + list + " " + quoted + " = " + Joined(names, ",") + ";";
}

// ---- Tabulate, Write and Tell

std::string TabulateArguments(const TabulateChoice& c) {
    // The order of the words is fixed: heading, then name, rows and columns, then footnote, base
    // date and deflator. The middle group is written unconditionally, the others only when filled
    // in.
    std::string arguments;
    if (!c.heading.empty()) arguments += " Heading=" + QuoteUserText(c.heading);
    arguments += " " + c.name + " " + c.rows + " By " + c.columns;
    if (!c.footnote.empty()) arguments += " Footnote=" + QuoteUserText(c.footnote);
    if (!c.base_date.empty()) arguments += " Basedate " + c.base_date;
    if (!c.deflator.empty()) arguments += " Deflator " + c.deflator;
    return arguments;
}

std::string WriteClause(const std::string& text) {
    const std::string trimmed = Trim(text);
    // Returning "" without a blank lets WriteArguments append the clauses unconditionally. It also
    // guarantees a character for front() and back() below.
    if (trimmed.empty()) return "";
    std::string clause = " ";
    // Each side is tested on its own, so a half-typed "(a" or "a)" is completed to "(a)" rather
    // than wrapped a second time.
    if (trimmed.front() != '(') clause += "(";
    clause += trimmed;
    if (trimmed.back() != ')') clause += ")";
    return clause;
}

std::string WriteArguments(const WriteChoice& c) {
    std::string arguments = WriteClause(c.compare) + " " + c.type_word;
    if (!c.names.empty()) {
        arguments += " " + c.names;
    } else if (!c.file.empty()) {
        // Output to a file with no names gets an explicit "*.*"; otherwise the file name could
        // follow the type word directly. Without a file the names are simply left out.
        arguments += " *.*";
    }
    arguments += WriteClause(c.format) + WriteClause(c.header) + WriteClause(c.footnote);
    if (!c.file.empty()) arguments += " " + c.file;
    return arguments;
}

std::string TellCommand(const TellChoice& c) {
    std::string command = "Tell";
    if (c.center) command += " Center";
    if (!c.indent.empty()) command += " Indent=" + c.indent;
    if (!c.carriage_return) command += " NOCR";
    return command + " " + QuoteUserText(c.message) + ";";
}

// ---- Picture conversion

bool MetaShiftSize(const std::string& text, int most, int& size) {
    const std::string t = Trim(text);
    // Set before any test, so the caller finds 0 both for an empty box and for a rejected text;
    // only the return value tells the two apart.
    size = 0;
    if (t.empty()) return true;
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    // Rejects text without a leading number ("abc"), text with something after it ("12x"), and
    // infinity or NaN, which strtod accepts as words.
    if (end == t.c_str() || *end != '\0' || !std::isfinite(value)) return false;
    const double rounded = std::round(value);
    // The range is tested after rounding, so "99.6" passes as 100. Testing the double before the
    // cast also keeps huge values from overflowing int.
    if (rounded < 100 || rounded > most) return false;
    size = static_cast<int>(rounded);
    return true;
}

std::string MetaShiftFile(const std::string& file, const std::string& extension) {
    const std::string t = Trim(file);
    // An empty name stays empty instead of becoming a bare extension, which lets
    // MetaShiftArguments recognise a target not given. Only the last path part is searched for a
    // '.', so a dotted folder does not count.
    if (t.empty() || FileNamePart(t).find('.') != std::string::npos) return t;
    return t + extension;
}

std::string MetaShiftCommand(const MetaShiftChoice& c) {
    // Sizes go into the command as typed, only trimmed, with "0" standing for an empty box because
    // the positions are fixed. Range and rounding are applied in MetaShiftArguments, not here.
    const auto size = [](const std::string& text) {
        const std::string t = Trim(text);
        return t.empty() ? std::string("0") : t;
    };
    return "MetaShift \"" + MetaShiftFile(c.source, ".EMF") + "\" \"" +
           MetaShiftFile(c.target, ".JPG") + "\" JPG " + c.quality + " " + size(c.width) + " " +
           size(c.height) + ";";
}

std::vector<std::string> MetaShiftArguments(const MetaShiftChoice& c) {
    std::vector<std::string> arguments{MetaShiftFile(c.source, ".EMF")};
    const std::string target = MetaShiftFile(c.target, ".JPG");
    if (!target.empty()) arguments.push_back(target);
    arguments.insert(arguments.end(), {"-m", "JPG", "-q", c.quality});
    int width = 0, height = 0;
    // A size of 0 and a text that MetaShiftSize rejects have the same effect: the switch is left
    // out. The width may go up to 1600, the height up to 1200.
    if (MetaShiftSize(c.width, 1600, width) && width != 0) {
        arguments.push_back("-x");
        arguments.push_back(std::to_string(width));
    }
    if (MetaShiftSize(c.height, 1200, height) && height != 0) {
        arguments.push_back("-y");
        arguments.push_back(std::to_string(height));
    }
    return arguments;
}

// ---- Export and Import

std::string FormatFilter(const std::string& format, const std::string& all_files) {
    return format + " Files (*." + format + ")|*." + format + "|" + all_files + " (*.*)|*.*";
}

// ImportOptionText relies on this rule too, to decide whether Nodate is written.
bool OrientationEnabled(const std::string& format) {
    return format == "PRN" || format == "DIF";
}

bool PrnOptionsEnabled(const std::string& format) {
    return format == "PRN";
}

bool MissingEnabled(const std::string& format) {
    return format == "TSD";
}

std::string ExportOptionText(const ExportChoice& choice) {
    OptionText options;
    options.Add("Format=" + choice.format);
    if (PrnOptionsEnabled(choice.format) && choice.tabs) options.Add(" Tabs");
    // The box is the reverse of the word: names across writes "Rows No", dates across plain
    // "Rows".
    options.AddSwitch(" Rows", !choice.names_across);
    options.AddSwitch(" Nodate", choice.no_date);
    options.AddSwitch(" Noname", choice.no_name);
    // A missing value typed for another format is dropped silently, as Tabs is for any format but
    // PRN.
    if (MissingEnabled(choice.format) && !choice.missing.empty())
        options.Add(" Missing=" + choice.missing);
    return options.text();
}

bool NamesAcrossFromSetting(int rows_field) {
    // Every value except 1 selects names across, 0 included. This matches ExportOptionText, which
    // writes plain "Rows" when names_across is false.
    return rows_field != 1;
}

std::string ExportFileName(const std::string& format, const std::string& file) {
    // A '.' in a folder's name is no extension.
    if (format == "XNC" && FileNamePart(file).find('.') == std::string::npos) return file + ".XNC";
    return file;
}

std::string ImportOptionText(const ImportChoice& choice) {
    OptionText options;
    // Import starts with the bare format word, unlike export with its "Format=" prefix.
    options.Add(choice.format);
    if (OrientationEnabled(choice.format)) options.AddSwitch(" Nodate", choice.no_dates);
    if (MissingEnabled(choice.format) && !choice.missing.empty())
        options.Add(" Missing=" + choice.missing);
    return options.text();
}

}  // namespace quorin::frontend::dialogs
