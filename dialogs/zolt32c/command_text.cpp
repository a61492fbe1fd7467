// The command dialogs' texts (command_text.h).
#include "dialogs/zolt32c/command_text.h"

#include <algorithm>
#include "client/dialog_frequencies.h"

namespace quorin::dialogs {

namespace {

// Builds the command lines the dialogs send to the engine and takes apart the texts they get back.
// The functions use no dialog and keep no state but constant word lists, so their results depend
// on their arguments alone. Small helpers for fields, quotes, labels and On/No words feed the
// command builders, which end each command with a semicolon. Where a builder takes saved, true
// means the options were already sent by a Set command and are left out here. The word lists and
// the tests on method names must keep the same spelling, since the comparisons are exact.
constexpr std::size_t CannotFindReach = 512;
constexpr std::size_t ItemCapacity = 255;

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// Item `i` of a ","-separated text when there are several rounds, else the whole text.
std::string RoundItem(const std::string& text, int rounds, int i) {
    return rounds > 1 ? ExtractField(i, text, ItemCapacity, ',') : text;
}

}  // namespace

// Fields count from 0. Capacity includes room for a terminator, so at most capacity - 1 characters
// come back, 254 for ItemCapacity. Field 1 of "A, B ,C" is " B": trailing blanks go, leading ones
// stay. A field that does not exist and an empty one both give an empty string.
std::string ExtractField(int n, std::string_view text, std::size_t capacity, char separator) {
    if (n < 0 || capacity == 0) return {};
    std::size_t start = 0;
    for (int field = 0; field < n; ++field) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) return {};
        start = at + 1;
    }
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    // The cut comes before the trimming, so blanks that end up last through the cut are dropped as
    // well.
    std::string field(text.substr(start, std::min(end - start, capacity - 1)));
    while (!field.empty() && field.back() == ' ')
        field.pop_back();
    return field;
}

// Counts separators plus one, so empty items count too: "A,,B" has 3 and "A," has 2. Only an empty
// text has 0, which is why it is tested apart.
int CountCommaItems(std::string_view text, char separator) {
    if (text.empty()) return 0;
    return static_cast<int>(std::count(text.begin(), text.end(), separator)) + 1;
}

// A text that does not begin with a quote stays as it is; 'My bank' in quotes loses both. One or
// two characters beginning with a quote leave nothing, and so size() - 2 never wraps around.
void DropOuterQuotes(std::string& text) {
    if (text.empty() || (text.front() != '\'' && text.front() != '"')) return;
    text = text.size() <= 2 ? std::string() : text.substr(1, text.size() - 2);
}

// The phrase counts only when it begins within the first CannotFindReach characters, and its case
// must match. Testing the first match is enough, since later ones lie further on.
bool ReplySaysCannotFind(std::string_view output) {
    const std::size_t at = output.find("Cannot find");
    return at != std::string_view::npos && at < CannotFindReach;
}

// Cuts "BANK:MDL.V1" to "MDL". A colon at the very end and a dot at the very start are left alone,
// since cutting there would leave no name.
void ModelBaseName(std::string& name) {
    // The bank goes first so that a dot inside it is not taken for the version's: "C.D:MDL" gives
    // "MDL", where cutting at the dot first would give "C".
    if (const std::size_t colon = name.rfind(':');
        colon != std::string::npos && colon + 1 < name.size())
        name.erase(0, colon + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot != 0)
        name.resize(dot);
}

// The clause brings its own blanks on both sides, so callers join it without any, and an empty
// label adds nothing at all. Quotes the user typed are dropped first, so the label is not quoted
// twice.
std::string LabelClause(std::string label) {
    if (label.empty()) return {};
    DropOuterQuotes(label);
    return " '" + label + "' ";
}

// The engine's word for off is "No", so OnOff("Auto", false) gives "Auto No".
std::string OnOff(std::string_view word, bool on) {
    return std::string(word) + (on ? " On" : " No");
}

// The caller's head ends in a blank and is kept as it is; when saved is true the angle brackets
// vanish along with the options.
std::string Bracketed(std::string_view head, std::string_view options, bool saved) {
    std::string text(head);
    if (!saved) text += "<" + std::string(options) + ">";
    return text;
}

std::string OpenOptions(bool auto_search, bool primary, bool protect) {
    return OnOff("Auto", auto_search) + " " + OnOff("Primary", primary) + " " +
           OnOff("Protect", protect);
}

// Unsaved options and a label L give: Open <Auto No Primary No Protect No> "x.bnk" 'L' ; with the
// path in double quotes and the label in single ones.
std::string OpenCommand(const std::string& options, bool saved, const std::string& path,
                        const std::string& label) {
    std::string text = "Open ";
    if (!saved) text += "<" + options + "> ";
    return text + Quoted(path) + LabelClause(label) + ";";
}

// An empty bank means all of them and is written "*"; CountCommand writes the same case as "*.*".
std::string CloseCommand(const std::string& bank) {
    return "Close " + (bank.empty() ? std::string("*") : bank) + ";";
}

std::string ClearCommand(const std::string& bank) {
    return "Clear " + bank + ";";
}

std::string CountCommand(const std::string& word, bool saved, const std::string& bank) {
    std::string text = "Count ";
    if (!saved) text += "<" + word + "> ";
    return text + (bank.empty() ? std::string("*.*") : bank) + ";";
}

// "Data Document" stands in the brackets in both cases; only the overwrite word depends on saved.
std::string BackupCommand(const std::string& word, bool saved, const std::string& bank,
                          const std::string& path) {
    std::string text = saved ? "Backup <Data Document> " : "Backup <Data Document " + word + "> ";
    return text + bank + " " + Quoted(path) + ";";
}

std::string DeleteCommand(const std::string& type, const std::string& names) {
    return "Delete <Data On Document No> " + type + " " + names + ";";
}

std::string RenameCommand(const std::string& type, const std::string& names,
                          const std::string& new_names) {
    return "Rename <Data On Document No> " + type + " " + names + " As " + new_names + ";";
}

// Gives one command for the whole lists, or one for each pair when there are several new names.
// "A,B" to "C,D" gives two commands, A As C and B As D; "A,B" to "X" gives a single one with "A,B
// As X".
std::vector<std::string> CopyCommands(const std::string& type, const std::string& names,
                                      const std::string& new_names, const std::string& word,
                                      bool saved) {
    const int n = CountCommaItems(names, ',');
    const int m = new_names.empty() ? 0 : CountCommaItems(new_names, ',');
    // Several new names must match the old ones in number. Three names and two new ones give no
    // command, so an empty result means the lists do not fit.
    if (m > 1 && m != n) return {};
    // With no new name or just one, a single round passes the lists on whole through RoundItem,
    // without the length cut that single items get.
    const int rounds = m > 1 ? n : 1;
    std::vector<std::string> commands;
    for (int i = 0; i < rounds; ++i) {
        std::string text = "Copy <Data On Document No " + (saved ? std::string() : word) + "> " +
                           type + " " + RoundItem(names, rounds, i);
        if (!new_names.empty()) text += " As " + RoundItem(new_names, rounds, i);
        commands.push_back(text + ";");
    }
    return commands;
}

std::string DumpCommand(const std::string& word, bool saved, const std::string& type,
                        const std::string& names, const std::string& path) {
    std::string text = "Dump ";
    if (!saved) text += "<" + word + "> ";
    return text + type + " " + names + " " + Quoted(path) + ";";
}

// Drops the bank and version parts that are not wanted: with both flags false, "B:S.V,,B:T.V"
// gives "S,T". Empty items are skipped, and when nothing is left the word "null" stands for the
// empty list.
std::string SaveListItems(const std::string& items, bool bank, bool version) {
    const int k = CountCommaItems(items, ',');
    std::string kept;
    for (int i = 0; i < k; ++i) {
        std::string item = ExtractField(i, items, ItemCapacity, ',');
        if (item.empty()) continue;
        if (!bank)
            if (const std::size_t colon = item.find(':'); colon != std::string::npos)
                item.erase(0, colon + 1);
        if (!version)
            if (const std::size_t dot = item.find('.'); dot != std::string::npos) item.resize(dot);
        // Tested again because an item can consist of nothing but the dropped part: "B:" is empty
        // once its bank is gone.
        if (item.empty()) continue;
        if (!kept.empty()) kept += ",";
        kept += item;
    }
    return kept.empty() ? std::string("null") : kept;
}

std::string SaveListCommand(const std::string& name, const std::string& label,
                            const std::string& items, bool bank, bool version) {
    return "List " + name + LabelClause(label) + " = " + SaveListItems(items, bank, version) + ";";
}

// Gives an empty string for a line to be left out: a blank one, or one whose first character after
// blanks and tabs is "!". Other lines lose trailing blanks but keep their indentation.
std::string SavedLine(std::string_view line) {
    std::string text(line);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '!') return {};
    return text;
}

// Takes lines ending in LF or CR LF. Empty lines in between are kept, but a final line end adds
// none: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> TextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // May step one past the end of the text, which ends the loop before another find.
        start = end + 1;
    }
    return lines;
}

// Gives an empty string when there is nothing to send: target not above 0, or index outside the
// list. With banks WORK, A, B and target 2, index 1 gives "Open <Primary> A;".
std::string PrimaryBankCommand(const std::vector<std::string>& banks, int target, int index) {
    if (target <= 0 || index < 0 || index >= static_cast<int>(banks.size())) return {};
    const std::string& entry = banks[static_cast<std::size_t>(index)];
    if (entry != "WORK") return "Open <Primary> " + entry + ";";
    // WORK is not opened itself; another bank is opened with Primary No instead. That is bank 0,
    // or the target when WORK is bank 0: in the list WORK, A, B with target 2 and index 0 it is B.
    // As target is above 0, WORK is never picked for itself.
    const int other = index != 0 ? 0 : target;
    if (other >= static_cast<int>(banks.size())) return {};
    return "Open <Primary No> " + banks[static_cast<std::size_t>(other)] + ";";
}

std::string ModelCommand(const std::string& name, const std::string& label,
                         const std::string& equations) {
    return "Model <Auto No> " + name + LabelClause(label) + " = " + equations + ";";
}

std::string SetModelCommand(const std::string& name) {
    return "Set Model Name " + name + ";";
}

std::string SetEquationCommand(const std::string& name) {
    return "Set Equation Name " + name + ";";
}

std::string CompileOptions(bool order, bool correct) {
    return OnOff("Order", order) + " " + OnOff("Correct", correct);
}

// "Large No" is sent in either case: "Compile <Large No>;" when saved, else the options follow it
// inside the brackets.
std::string CompileCommand(const std::string& options, bool saved) {
    return "Compile <Large No" + (saved ? std::string() : " " + options) + ">;";
}

// Commas go between entries only, so A and B after the word Drop give "Drop A,B;".
std::string EquationListCommand(std::string_view word, const std::vector<std::string>& entries) {
    std::string text(word);
    text += " ";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i != 0) text += ",";
        text += entries[i];
    }
    return text + ";";
}

// The first two members get the same text because the series serves as its own heading;
// ChangeEndogenous shows where they differ.
change_request ChangeAddFactor(const std::string& endogenous, const std::string& add_factor) {
    const std::string series = endogenous + "." + add_factor;
    return {series, series, "Change Add Factor " + endogenous};
}

// The first member lists four expressions and the second their four headings, matched by position,
// so a column added to one needs its heading at the same place in the other. The parentheses keep
// the whole difference above the division.
change_request ChangeEndogenous(const std::string& endogenous, const std::string& solution,
                                const std::string& baseline) {
    const std::string s = endogenous + "." + solution;
    const std::string b = endogenous + "." + baseline;
    return {s + "," + b + "," + s + "-" + b + ",(" + s + "-" + b + ")/" + b,
            s + "," + b + ",Difference,%Difference", "Change Endogenous " + endogenous};
}

change_request ChangeExogenous(const std::string& exogenous, const std::string& baseline) {
    const std::string series = exogenous + "." + baseline;
    return {series, series, "Change Exogenous " + exogenous};
}

// Version and Backtrack always stand last with their values as given; an empty value would leave
// its word without one.
std::string PredictOptions(bool correct, bool static_predict, const std::string& version,
                           const std::string& backtrack) {
    return OnOff("Correct", correct) + " " + OnOff("Static", static_predict) + " Version " +
           version + " Backtrack " + backtrack;
}

std::string PredictCommand(const std::string& options, bool saved, const std::string& equations) {
    return Bracketed("Predict ", options, saved) + " " + equations + ";";
}

std::string CheckOptions(const std::string& maximum, const std::string& mean, bool residuals,
                         const std::string& version, bool correct) {
    return "Max " + maximum + " Mean " + mean + " " + OnOff("Save", residuals) + " Version " +
           version + " " + OnOff("Correct", correct);
}

std::string CheckCommand(const std::string& options, bool saved, const std::string& equations) {
    return Bracketed("Check ", options, saved) + " " + equations + ";";
}

std::string CollapseWord(bool partial) {
    // The engine takes either case; the lower-case word is the one older dialogs sent.
    return partial ? "Partial On" : "partial No";
}

std::string CollapseCommand(const std::string& word, bool saved, const std::string& low,
                            const std::string& label, const std::string& high,
                            const std::string& method) {
    return Bracketed("Collapse ", word, saved) + " " + low + LabelClause(label) + " = " + high +
           " " + method + ";";
}

// An empty method counts as Spline. The value is written only for methods that take one, so text
// left over from another method does not reach the engine.
std::string SmoothCommand(const std::string& new_series, const std::string& label,
                          const std::string& old_series, const std::string& method,
                          const std::string& value) {
    const std::string word = method.empty() ? std::string("Spline") : method;
    std::string text =
        "Smooth " + new_series + LabelClause(label) + " = " + old_series + " " + word;
    if (SmoothTakesValue(word)) text += " " + value;
    return text + ";";
}

// An empty method counts as Spline and an empty lineup as First, so H from L with neither gives
// "Interpolate H = L Spline First;". With method Pattern, pattern P and lineup Last it is
// "Interpolate H = L Pattern = P Last;".
std::string InterpolateCommand(const std::string& high, const std::string& label,
                               const std::string& low, const std::string& method,
                               const std::string& pattern, const std::string& lineup) {
    const std::string word = method.empty() ? std::string("Spline") : method;
    std::string text = "Interpolate " + high + LabelClause(label) + " = " + low + " " + word;
    if (InterpolateTakesPattern(word) && !pattern.empty()) text += " = " + pattern;
    // LineupWords decides here as well, so Repeat and Prorate get no lineup word even when one is
    // passed in.
    if (!LineupWords(word).empty()) text += " " + (lineup.empty() ? std::string("First") : lineup);
    return text + ";";
}

// Built on the first call and kept for the rest of the program, so callers may hold the reference.
// The method lists and Frequencies below work the same way.
const std::vector<std::string>& ObjectTypes() {
    static const std::vector<std::string> types{"Series", "Equation", "Function", "List",
                                                "Matrix", "Model",    "Procedure"};
    return types;
}

const std::vector<std::string>& CollapseMethods() {
    static const std::vector<std::string> methods{"Empty", "Total", "Average", "Minimum", "Maximum",
                                                  "First", "Last",  "Range",   "Spread"};
    return methods;
}

const std::vector<std::string>& SmoothMethods() {
    static const std::vector<std::string> methods{"Geometric", "Linear",  "Repeat",  "Spline",
                                                  "Replace",   "Pattern", "Overlay", "Truncate"};
    return methods;
}

const std::vector<std::string>& InterpolateMethods() {
    static const std::vector<std::string> methods{"Spline",  "Repeat",   "Linear", "Geometric",
                                                  "Prorate", "LaGrange", "Pattern"};
    return methods;
}

// Any method not named here gets all four words, so a new method without lineup must be added to
// the first test.
std::vector<std::string> LineupWords(const std::string& method) {
    if (method == "Repeat" || method == "Prorate") return {};
    if (method == "LaGrange" || method == "Pattern") return {"First", "Last", "Average"};
    return {"First", "Last", "Average", "Center"};
}

bool SmoothTakesValue(const std::string& method) {
    return method == "Replace" || method == "Pattern" || method == "Overlay";
}

// Has a caption for just the methods SmoothTakesValue accepts; a method added to one must be added
// to the other. The "&" marks the access key.
std::string SmoothValueCaption(const std::string& method) {
    if (method == "Replace") return "Replace &Value:";
    if (method == "Pattern") return "Pattern &Series:";
    if (method == "Overlay") return "Overlay &Series:";
    return {};
}

bool InterpolateTakesPattern(const std::string& method) {
    return method == "LaGrange" || method == "Pattern";
}

// Copies the client's table into strings once, so the dialogs offer the same frequencies in the
// same order as that table.
const std::vector<std::string>& Frequencies() {
    static const std::vector<std::string> list(client::DialogFrequencies.begin(),
                                               client::DialogFrequencies.end());
    return list;
}

}  // namespace quorin::dialogs
