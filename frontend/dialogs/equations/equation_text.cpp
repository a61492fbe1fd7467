// The equation dialogs' shared text routines (see equation_text.h).
#include "frontend/dialogs/equations/equation_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontend/session/execute_loop.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/form.h"
#include "platform/ui/spread.h"

namespace quorin::frontend::dialogs {
namespace {

// Converts between the engine's texts and the structures the equation dialogs work with. Settings
// lists are split at semicolons into structures by position, and the Build routines turn some of
// those structures back into option text. Terms and object names are taken apart by plain searches
// that expect upper case, so input mostly passes through Clean first. ReadEquationDefinition has
// the engine dump an equation to a file, brings that file within reach and hands its text to
// ParseEquationDump. The transformation menu must be added before it is filled; a click only marks
// an item, and TakeCheckedTransformation collects the mark later.
std::string Clean(const std::string& text) {
    return UpperCase(Trim(text));
}

// The comparison is exact, so the caller passes a trimmed, upper-case word. The pointer leads into
// the Transformations table; an unknown word gives nullptr.
const TransformationRow* FindTransformation(const std::string& word) {
    for (const TransformationRow& row : Transformations)
        if (word == row.word) return &row;
    return nullptr;
}

// Field k of a settings list, trimmed and upper-cased.
std::string Field(const std::string& list, int k) {
    return Clean(NthField(k, list, ';'));
}

// The field is read as a number: "1" is true, while "0", an empty field and a word such as "YES"
// are false.
bool Flag(const std::string& field) {
    return LeadingWhole(field) == 1;
}

// LeadingWhole keeps its result within 32 bits, so the cast loses nothing.
std::int32_t Integer(const std::string& field) {
    return static_cast<std::int32_t>(LeadingWhole(field));
}

// Walks the fields of a list: `store(k, field)` for each field there is.
bool ForEachField(const std::string& list, int table_size,
                  const std::function<void(int, const std::string&)>& store) {
    // Fields are numbered from 1. Those beyond table_size are ignored, and those the list lacks
    // are never stored, so the caller's structure keeps its earlier values for them. The result is
    // false when the list has no fields.
    const std::string text = Clean(list);
    const int count = CountFields(text, ';');
    for (int k = 1; k <= std::min(count, table_size); ++k)
        store(k, Field(text, k));
    return count > 0;
}

// The token brings its own "=", so "OLS=" with true adds " OLS=YES". The blank in front separates
// the options; the builders trim the very first one.
void AddFlag(std::string& out, const char* token, bool on) {
    out += ' ';
    out += token;
    out += on ? "YES" : "NO";
}

void AddValue(std::string& out, const char* token, const std::string& value) {
    // The engine refuses a token without its value; left out, the engine's value holds.
    if (Trim(value).empty()) return;
    out += ' ';
    out += token;
    out += value;
}

// The fields are not trimmed here; ParseEquationDump trims each one when it formats the
// coefficient.
std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> fields;
    const int count = CountFields(text, ',');
    for (int k = 1; k <= count; ++k)
        fields.push_back(NthField(k, text, ','));
    return fields;
}

}  // namespace

// The state is created on the first call and lives until the program ends. Callers get a reference
// to the same object, so a change made by one dialog is seen by the next.
EquationDialogState& EquationState() {
    static EquationDialogState state;
    return state;
}

// ---- numbers in texts

double LeadingValue(const std::string& text) {
    // Reads the number at the front and ignores what follows: "12 ABC" gives 12 and ".5" gives
    // 0.5. Text that does not start with a number gives 0, so a caller who must tell that from a
    // real zero needs IsNumberText.
    const std::string t = Trim(text);
    if (t.empty()) return 0;
    const char* begin = t.c_str();
    char* end = nullptr;
    // Only plain decimal numbers: hexadecimal, infinity and nan are no numbers here.
    std::size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    // strtod would also accept words such as "inf" and "nan", so the first character after the
    // sign has to be a digit or a point.
    if (i >= t.size() || !(std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) return 0;
    // strtod reads "0x10" as 16; here it gives 0.
    if (t.size() > i + 1 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) return 0;
    const double value = std::strtod(begin, &end);
    // A lone "." passes the checks above but converts nothing, which leaves end at begin.
    return end == begin ? 0 : value;
}

// Cuts towards zero, so "-2.7" gives -2. A value outside the 32-bit range becomes 0 rather than
// the nearest limit, which also keeps the cast defined where long has 32 bits.
long LeadingWhole(const std::string& text) {
    const double value = LeadingValue(text);
    if (value > 2147483647.0 || value < -2147483648.0) return 0;
    return static_cast<long>(value);
}

// Stricter than LeadingValue: the whole trimmed text has to be one number. "1.5E-3" and "-.5"
// pass; "12 ABC", "1E", "." and "*" do not.
bool IsNumberText(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    std::size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (std::isdigit(c)) {
            digits = true;
        } else if (c == '.' && !point) {
            // Only one point is accepted; a second one ends the scan and then fails the final
            // length test.
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const std::size_t start = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
            ++i;
        // An exponent letter needs at least one digit behind it.
        if (i == start) return false;
    }
    return i == t.size();
}

namespace {
// Turns "0.5" into ".5" and "-0.25" into "-.25". Only a zero at the very start is dropped, so
// "10.5" and a plain "0" stay as they are.
std::string DropLeadingZero(std::string text) {
    if (text.rfind("0.", 0) == 0) return text.substr(1);
    if (text.rfind("-0.", 0) == 0) return "-" + text.substr(2);
    return text;
}
}  // namespace

// to_chars gives the fewest digits that read back as the same value and ignores the locale, so the
// decimal sign is always a point. Very small values may come in exponent form: 0.0001 gives
// "1e-04".
std::string ShortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return DropLeadingZero(std::string(buffer, result.ptr));
}

// A float needs its own overload. 0.01f gives ".01" here, but widened to double first it would
// give ".009999999776482582".
std::string ShortestDecimal(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return DropLeadingZero(std::string(buffer, result.ptr));
}

// ---- transformations

std::string InnermostArgument(const std::string& text) {
    // Takes the text between the last "(" and the first ")", so "DLOG(DIFF(GNP))" gives "GNP".
    // Text without parentheses is returned whole. A lone parenthesis gives an empty text, and so
    // do two groups side by side as in "LOG(A)+LOG(B)", because there the last "(" stands behind
    // the first ")".
    const std::string t = Clean(text);
    if (t.empty()) return t;
    const std::size_t open = t.rfind('(');
    const std::size_t close = t.find(')');
    if (open == std::string::npos && close == std::string::npos) return t;
    if (open == std::string::npos || close == std::string::npos) return "";
    if (open < close) return t.substr(open + 1, close - open - 1);
    return "";
}

void SplitObjectName(const std::string& name, std::string& bank, std::string& base,
                     std::string& version) {
    // Splits "BANK:NAME.VERSION"; "B1:GNP.V2" gives B1, GNP and V2, and a part that is absent
    // comes back empty. The name is copied before the outputs are cleared, so it may be the same
    // string as one of them.
    std::string rest = Clean(name);
    bank.clear();
    base.clear();
    version.clear();
    if (rest.empty()) return;
    const std::size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        bank = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    // The point is looked for only behind the colon, so a point within the bank part does not
    // start the version.
    const std::size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        version = rest.substr(dot + 1);
        base = rest.substr(0, dot);
    } else {
        base = rest;
    }
}

std::string ApplyTransformation(const std::string& term, const std::string& word,
                                const LagAsker& ask) {
    const std::string t = Clean(term);
    const std::string w = Clean(word);
    if (t.empty()) return "";
    // LAGS is not a function to wrap around the name: the caller's asker supplies the whole new
    // term. Without an asker, or with a blank answer, the term stays as it was.
    if (w == "LAGS") {
        const std::string answer = ask ? Trim(ask(t)) : std::string();
        return answer.empty() ? t : answer;
    }
    // Only the part before the first blank is kept, and an existing function is replaced, not
    // nested: "LOG(GNP) FROM 1 TO 4" with DIFF gives "DIFF(GNP)".
    const std::string head = t.substr(0, t.find(' '));
    return w + "(" + InnermostArgument(head) + ")";
}

std::string BuildNormalizeFormula(std::string& text) {
    // The caller's text is cleaned in place, even when no formula comes back.
    text = Clean(text);
    // Just one function is handled; a plain name or a nested call gives no formula.
    if (std::count(text.begin(), text.end(), '(') != 1) return "";
    const std::string function = text.substr(0, text.find('('));
    const std::string argument = InnermostArgument(text);
    if (argument.empty()) return "";
    const TransformationRow* row = FindTransformation(Trim(function));
    // A word missing from the table and a row without a formula both end here with an empty
    // result.
    if (row == nullptr || row->formula == nullptr) return "";
    std::string bank, base, version;
    SplitObjectName(argument, bank, base, version);
    // Bank and version are dropped on both sides: for "LOG(B1:GNP.V2)" the target is GNP, and each
    // "#" in the row's formula becomes GNP.
    return base + "=" + ReplaceAll(row->formula, "#", base);
}

// Takes the last number off a list, "1,2,3" to "1,2", and counts a single number down, "3" to "2".
// Text that does not start with a positive number gives "0", so repeated steps end there.
std::string StepTermListDown(const std::string& text) {
    const std::string t = Trim(text);
    if (LeadingWhole(t) <= 0) return "0";
    const std::size_t comma = t.rfind(',');
    if (comma != std::string::npos) return t.substr(0, comma);
    return std::to_string(LeadingWhole(t) - 1);
}

// Appends the number after the last one: "3" gives "3,4" and "1,2" gives "1,2,3". An empty text or
// "0" starts the list at "1".
std::string StepTermListUp(const std::string& text) {
    const std::string t = Trim(text);
    if (LeadingWhole(t) == 0) return "1";
    // Behind a closing comma there is no last number to count on from, so the text is returned
    // unchanged.
    if (!t.empty() && t.back() == ',') return t;
    const std::size_t comma = t.rfind(',');
    const long last = LeadingWhole(comma == std::string::npos ? t : t.substr(comma + 1));
    // The list grows up to 99: a last number of 98 still gains a 99, and after that the text stays
    // the same.
    if (last < 99) return t + "," + std::to_string(last + 1);
    return t;
}

// ---- the transformation menu

void AddTransformationMenu(ui::Form& form) {
    auto& top = form.Add<ui::Menu>(ui::ControlKind::Menu, "mnuFunctions");
    top.caption = "&Functions";
    // The top entry stays hidden; it serves as the parent of the cmdFunctions items.
    top.visible = false;
    // Element 0 is created here, and FillTransformationMenu takes it over for the first
    // transformation before it loads further elements.
    auto& first = form.Add<ui::Menu>(ui::ControlKind::Menu, "cmdFunctions", 0);
    first.parent = "mnuFunctions";
    first.caption = "";
}

void FillTransformationMenu(ui::Form& form) {
    for (std::size_t p = 0; p < Transformations.size(); ++p) {
        const int index = static_cast<int>(p);
        ui::Control* item = form.Find("cmdFunctions", index);
        // Only elements that do not exist yet are loaded, so the menu can be filled again without
        // duplicates.
        if (item == nullptr) item = &form.LoadElement("cmdFunctions", index);
        auto* menu = dynamic_cast<ui::Menu*>(item);
        if (menu == nullptr) continue;
        menu->caption = Transformations[p].caption;
        // The tag carries the transformation's word. ShowTransformations filters by it and
        // TakeCheckedTransformation returns it.
        menu->tag = Transformations[p].word;
        menu->parent = "mnuFunctions";
        menu->visible = true;
        // The click changes nothing but the mark. The handler is kept in the item's own events, so
        // the captured pointer refers to the object that holds it.
        menu->events.Click = [menu] { menu->checked = true; };
    }
}

namespace {
void ShowTransformations(ui::Form& form, bool level_only) {
    for (ui::Control* item : form.Array("cmdFunctions")) {
        // Blanks around both the list and the tag make this a whole-word match, so a tag such as
        // "OG" does not match inside LOG. An item with an empty tag is not found and is hidden at
        // level only.
        const bool shown =
            !level_only ||
            std::string(" DIFF LOG DLOG EXP PCH ").find(" " + Trim(item->tag) + " ") !=
                std::string::npos;
        item->visible = shown;
        item->SetEnabled(shown);
    }
}
}  // namespace

void ShowAllTransformations(ui::Form& form) {
    ShowTransformations(form, false);
}

void ShowLevelTransformations(ui::Form& form) {
    ShowTransformations(form, true);
}

// Reading uses up the mark: the item is unchecked as its word is returned, so the same choice is
// not applied twice. Without a marked item the result is empty.
std::string TakeCheckedTransformation(ui::Form& form) {
    for (ui::Control* item : form.Array("cmdFunctions")) {
        auto* menu = dynamic_cast<ui::Menu*>(item);
        if (menu != nullptr && menu->checked) {
            menu->checked = false;
            return menu->tag;
        }
    }
    return "";
}

// ---- lag terms

void ParseLagTerm(const std::string& text, LagTerm& term) {
    const std::string t = Clean(text);
    // An empty text leaves the caller's term exactly as it was; any other text resets all its
    // parts first.
    if (t.empty()) return;
    const std::size_t blank = t.find(' ');
    const std::string head = t.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : t.substr(blank + 1);
    // The name loses any function around it, and the lag range starts as 1 to 1 until the name or
    // a keyword says otherwise.
    term.Name = InnermostArgument(Trim(head));
    term.From = "1";
    term.To = "1";
    term.Degree.clear();
    term.ShapingWeight.clear();
    term.Sum.clear();
    term.SumWeight.clear();
    term.Near = false;
    term.Far = false;
    std::string& name = term.Name;
    if (!name.empty()) {
        const std::size_t dot = name.find('.');
        // A number behind the point is a single lag: "GNP.2" sets both From and To to 2. Something
        // like "GNP.V1" does not start with a number and leaves the range alone.
        if (dot != std::string::npos && dot + 1 < name.size()) {
            const std::string after = name.substr(dot + 1);
            if (LeadingWhole(after) > 0) term.From = term.To = Trim(after);
        }
        // A lag can also be written with a minus, as in "GNP[-3]", which sets From and To to 3;
        // the cut at "[" below then leaves GNP as the name.
        const std::size_t minus = name.find('-');
        if (minus != std::string::npos && minus + 1 < name.size()) {
            std::string digits;
            for (std::size_t i = minus + 1;
                 i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
                digits += name[i];
            if (!digits.empty()) term.From = term.To = digits;
        }
        // A "." or "[" at the very start is part of no name to cut.
        const std::size_t cut_dot = name.find('.');
        if (cut_dot != std::string::npos && cut_dot > 0) name = name.substr(0, cut_dot);
        const std::size_t bracket = name.find('[');
        if (bracket != std::string::npos && bracket > 0) name = name.substr(0, bracket);
    }
    // The blanks at both ends let a keyword match at the start of the text and give the last value
    // a blank to end at.
    rest = " " + rest + " ";
    // The keywords are searched in this order, and the text in front of a match is dropped along
    // with it, so a term has to carry them in the same order. For "FROM 0 TO 4 DEGREE 2" each pass
    // takes one pair off the front. WEIGHT stands twice, once for each side of SUM; the test for
    // index 5 below depends on its place in this table.
    static const char* const keywords[] = {"FROM", "TO",     "DEGREE", "NEAR",
                                           "FAR",  "WEIGHT", "SUM",    "WEIGHT"};
    for (std::size_t k_index = 0; k_index < std::size(keywords); ++k_index) {
        const char* keyword = keywords[k_index];
        const std::string key = std::string(" ") + keyword;
        std::size_t at = rest.find(key);
        // The shaping weight stands before SUM: a WEIGHT behind SUM is the sum's own, read
        // after it, and must not be taken for the shaping weight (the sum would be lost).
        if (k_index == 5 && at != std::string::npos) {
            const std::size_t sum = rest.find(" SUM");
            if (sum != std::string::npos && sum < at) at = std::string::npos;
        }
        if (at == std::string::npos) {
            rest = " " + Trim(rest) + " ";
            continue;
        }
        std::size_t end = at + key.size();
        const std::string k = keyword;
        if (k == "NEAR" || k == "FAR") {
            (k == "NEAR" ? term.Near : term.Far) = true;
            // The later keywords are searched behind this one's blank.
            rest = " " + Trim(rest.substr(at + 1)) + " ";
            continue;
        }
        // Blanks and equals signs are skipped alike, so "FROM 1", "FROM=1" and "FROM = 1" read the
        // same.
        while (end < rest.size() && (rest[end] == ' ' || rest[end] == '='))
            ++end;
        // When nothing follows the keyword, no blank is found; the limit to the size then makes
        // the value empty instead of running past the end.
        const std::size_t value_end = std::min(rest.find(' ', end), rest.size());
        const std::string value = rest.substr(end, value_end - end);
        if (k == "FROM") {
            term.From = value;
        } else if (k == "TO") {
            term.To = value;
        } else if (k == "DEGREE") {
            term.Degree = value;
        } else if (k == "SUM") {
            // Both WEIGHT passes arrive here, and Sum tells them apart. In "WEIGHT 2 SUM 1 WEIGHT
            // 3" the first pass finds Sum still empty and stores 2 as the shaping weight; the last
            // one finds it set and stores 3 as the sum's weight.
            term.Sum = value;
        } else if (term.Sum.empty()) {
            term.ShapingWeight = value;
        } else {
            term.SumWeight = value;
        }
        rest = " " + Trim(rest.substr(value_end)) + " ";
    }
}

// ---- settings lists

bool ParseEquationSettings(const std::string& list, EquationSettings& s) {
    const bool found = ForEachField(list, 5, [&s](int k, const std::string& f) {
        switch (k) {
            case 1:
                s.Constant = Flag(f);
                break;
            case 2:
                s.Seasonal = Flag(f);
                break;
            case 3:
                s.AutoFit = Flag(f);
                break;
            case 4:
                s.Version = f;
                break;
            case 5:
                s.Name = f;
                break;
        }
    });
    // The list has no field for the trend, so once a list has been read the trend is switched off
    // rather than kept from earlier.
    if (found) s.Trend = false;
    return found;
}

bool ParseFitSettings(const std::string& list, FitSettings& s) {
    // The case numbers are the field positions in the engine's list, so they must not be shifted.
    // A list of ten fields sets Ols to Trace and leaves Backtrack and the members after it as they
    // were.
    return ForEachField(list, 18, [&s](int k, const std::string& f) {
        switch (k) {
            case 1:
                s.Ols = Flag(f);
                break;
            case 2:
                s.Endo = f;
                break;
            case 3:
                s.Weight = f;
                break;
            case 4:
                s.Retain = Integer(f);
                break;
            case 5:
                s.Limit = Integer(f);
                break;
            case 6:
                s.Accuracy = Integer(f);
                break;
            case 7:
                s.Tolerate = Integer(f);
                break;
            case 8:
                // Kept as a float, which is why BuildFitOptions ends up in the float overload of
                // ShortestDecimal.
                s.DeltaRho = static_cast<float>(LeadingValue(f));
                break;
            case 9:
                s.AutoShow = Flag(f);
                break;
            case 10:
                s.Trace = Flag(f);
                break;
            case 11:
                s.Backtrack = Integer(f);
                break;
            case 12:
                s.LastFit = Flag(f);
                break;
            case 13:
                s.Series = Flag(f);
                break;
            case 14:
                s.Stats = Flag(f);
                break;
            case 15:
                s.Coeffs = Flag(f);
                break;
            case 16:
                s.Covar = Flag(f);
                break;
            case 17:
                s.VSeries = Flag(f);
                break;
            case 18:
                s.VCoeffs = Flag(f);
                break;
        }
    });
}

bool ParseNonlinearSettings(const std::string& list, NonlinearSettings& s) {
    // The numeric settings stay texts, so the engine's digits go back to it unchanged and a field
    // that is not a number can still be recognised, as ReadNonlinearSettings does for MaxLam.
    return ForEachField(list, 16, [&s](int k, const std::string& f) {
        switch (k) {
            case 1:
                s.Trace = Flag(f);
                break;
            case 2:
                s.Coeffs = Flag(f);
                break;
            case 3:
                s.ShowLam = Flag(f);
                break;
            case 4:
                s.ShowSsq = Flag(f);
                break;
            case 5:
                s.ShowMiss = Flag(f);
                break;
            case 6:
                s.ShowJac = Flag(f);
                break;
            case 7:
                s.ShowSol = Flag(f);
                break;
            case 8:
                s.Converge = f;
                break;
            case 9:
                s.JRatio = f;
                break;
            case 10:
                s.JMin = f;
                break;
            case 11:
                s.Nu = f;
                break;
            case 12:
                s.MaxLam = f;
                break;
            case 13:
                s.ConstLam = Flag(f);
                break;
            case 14:
                s.StartLam = f;
                break;
            case 15:
                s.TranStat = Flag(f);
                break;
            case 16:
                s.Pw = Flag(f);
                break;
        }
    });
}

bool ParseVarSettings(const std::string& list, VarSettings& s) {
    // Only the four yes or no settings are converted; the priors, decays, weights and Retain stay
    // as text, whereas FitSettings holds its Retain as an integer.
    return ForEachField(list, 13, [&s](int k, const std::string& f) {
        switch (k) {
            case 1:
                s.Bayesian = Flag(f);
                break;
            case 2:
                s.StdDevPrior = f;
                break;
            case 3:
                s.MeanPrior = f;
                break;
            case 4:
                s.MeanPriorMatrix = f;
                break;
            case 5:
                s.DecayMethod = f;
                break;
            case 6:
                s.HarmonicDecay = f;
                break;
            case 7:
                s.GeometricDecay = f;
                break;
            case 8:
                s.StdDevPriorWeight = f;
                break;
            case 9:
                s.Weight = f;
                break;
            case 10:
                s.Retain = f;
                break;
            case 11:
                s.SaveSeries = Flag(f);
                break;
            case 12:
                s.SaveStats = Flag(f);
                break;
            case 13:
                s.SaveCoeffs = Flag(f);
                break;
        }
    });
}

bool ParseAutoBJSettings(const std::string& list, AutoBJSettings& s) {
    // Field 8 is a version and field 10 a prefix, both kept in the upper case that ForEachField
    // gives them.
    return ForEachField(list, 11, [&s](int k, const std::string& f) {
        switch (k) {
            case 1:
                s.FindBest = Flag(f);
                break;
            case 2:
                s.BcStep = f;
                break;
            case 3:
                s.Forecasts = static_cast<std::int16_t>(Integer(f));
                break;
            case 4:
                s.Confidence = static_cast<std::int16_t>(Integer(f));
                break;
            case 5:
                s.Trace = Flag(f);
                break;
            case 6:
                s.SaveSeries = Flag(f);
                break;
            case 7:
                s.SaveConfidence = Flag(f);
                break;
            case 8:
                s.Version = f;
                break;
            case 9:
                s.SaveEquations = Flag(f);
                break;
            case 10:
                s.Prefix = f;
                break;
            case 11:
                s.PlotAcf = Flag(f);
                break;
        }
    });
}

bool ReadEquationSettings(ServerSession& session, EquationSettings& s) {
    // When the engine's list has no fields the result is false and s keeps the values it came
    // with; the other readers of this group do the same.
    return ParseEquationSettings(GetOptionSetting(session, "EQUATION"), s);
}

bool ReadFitSettings(ServerSession& session, FitSettings& s) {
    return ParseFitSettings(GetOptionSetting(session, "FIT"), s);
}

bool ReadNonlinearSettings(ServerSession& session, NonlinearSettings& s) {
    const bool found = ParseNonlinearSettings(GetOptionSetting(session, "NONLINEAR"), s);
    // A value too wide for the list's field shows as "*": it is asked on its own, and when the
    // engine cannot give it as a number either, it stays empty so the engine keeps its own.
    if (found && !IsNumberText(s.MaxLam)) {
        std::int16_t status = 0;
        s.MaxLam = Clean(ServerAssign(session, "CURRENT NONLINEAR MAXLAM", status));
        // An empty MaxLam makes BuildNonlinearOptions leave out MAXLAM= altogether. The result of
        // the function still reports only whether the list itself was found.
        if (status != 0 || !IsNumberText(s.MaxLam)) s.MaxLam.clear();
    }
    return found;
}

bool ReadVarSettings(ServerSession& session, VarSettings& s) {
    return ParseVarSettings(GetOptionSetting(session, "VAR"), s);
}

bool ReadAutoBJSettings(ServerSession& session, AutoBJSettings& s) {
    return ParseAutoBJSettings(GetOptionSetting(session, "AUTOBJ"), s);
}

// ---- option texts

std::string BuildEquationOptions(const EquationSettings& s) {
    // With a constant, no seasonals and version V1 the text is "CONSTANT=YES SEASONAL=NO
    // AUTOFIT=NO VERSION=V1". AUTOFIT is written as NO whatever s.AutoFit holds, and the name and
    // the trend are not written.
    std::string out;
    AddFlag(out, "CONSTANT=", s.Constant);
    AddFlag(out, "SEASONAL=", s.Seasonal);
    AddFlag(out, "AUTOFIT=", false);
    AddValue(out, "VERSION=", s.Version);
    return UpperCase(Trim(out));
}

std::string BuildFitOptions(const FitSettings& s) {
    // The integers always give a text, so their tokens are always written; only ENDO and WEIGHT
    // can drop out. Nothing is upper-cased here, so these two go out as they are stored.
    std::string out;
    AddFlag(out, "OLS=", s.Ols);
    AddValue(out, "ENDO=", s.Endo);
    AddValue(out, "WEIGHT=", s.Weight);
    AddValue(out, "RETAIN=", std::to_string(s.Retain));
    AddValue(out, "LIMIT=", std::to_string(s.Limit));
    AddValue(out, "ACCURACY=", std::to_string(s.Accuracy));
    AddValue(out, "TOLERATE=", std::to_string(s.Tolerate));
    AddValue(out, "DELTARHO=", ShortestDecimal(s.DeltaRho));
    AddFlag(out, "AUTOSHOW=", s.AutoShow);
    AddFlag(out, "TRACE=", s.Trace);
    AddValue(out, "BACKTRACK=", std::to_string(s.Backtrack));
    AddFlag(out, "LASTFIT=", s.LastFit);
    AddFlag(out, "SERIES=", s.Series);
    AddFlag(out, "STATS=", s.Stats);
    AddFlag(out, "COEFFS=", s.Coeffs);
    AddFlag(out, "COVAR=", s.Covar);
    AddFlag(out, "VSERIES=", s.VSeries);
    AddFlag(out, "VCOEFFS=", s.VCoeffs);
    return Trim(out);
}

std::string BuildNonlinearOptions(const NonlinearSettings& s) {
    // A numeric setting that is blank disappears from the text, while the flags are always written
    // as YES or NO.
    std::string out;
    AddFlag(out, "TRACE=", s.Trace);
    AddFlag(out, "COEFFS=", s.Coeffs);
    AddFlag(out, "SHOWLAM=", s.ShowLam);
    AddFlag(out, "SHOWSSQ=", s.ShowSsq);
    AddFlag(out, "SHOWMISS=", s.ShowMiss);
    AddFlag(out, "SHOWJAC=", s.ShowJac);
    AddFlag(out, "SHOWSOL=", s.ShowSol);
    AddValue(out, "CONVERGE=", s.Converge);
    AddValue(out, "JRATIO=", s.JRatio);
    AddValue(out, "JMIN=", s.JMin);
    AddValue(out, "NU=", s.Nu);
    AddValue(out, "MAXLAM=", s.MaxLam);
    AddFlag(out, "CONSTLAM=", s.ConstLam);
    AddValue(out, "STARTLAM=", s.StartLam);
    AddFlag(out, "TRANSTAT=", s.TranStat);
    AddFlag(out, "PW=", s.Pw);
    return Trim(out);
}

// ---- the equation reader

void ParseEquationDump(const std::string& file_text, EquationDefinition& def) {
    // The keys of the [EQUATION] section, looked up by name.
    std::vector<std::pair<std::string, std::string>> keys;
    std::istringstream in(file_text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // The file is read in binary, so lines that end in CR LF still carry the CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        if (t.empty()) continue;
        // Any line that starts with "[" opens or closes the section; keys outside [EQUATION] are
        // skipped.
        if (t.front() == '[') {
            inside = UpperCase(t) == "[EQUATION]";
            continue;
        }
        // The split is at the first "=", so a value such as a formula may contain further ones.
        const std::size_t eq = t.find('=');
        if (!inside || eq == std::string::npos) continue;
        keys.emplace_back(UpperCase(Trim(t.substr(0, eq))), Trim(t.substr(eq + 1)));
    }
    // The first of several equal keys wins. An absent key and a key without a value both give an
    // empty text.
    const auto value = [&keys](const std::string& key) -> std::string {
        for (const auto& [k, v] : keys)
            if (k == key) return v;
        return "";
    };
    // The lists below are appended to, so what an earlier equation left in def has to go first.
    // The remaining fields are simply assigned.
    def.RhsList.clear();
    def.RhsCoefficients.clear();
    def.ConstantCoefficient.clear();
    def.SeasonalCoefficients.clear();
    def.ArCoefficients.clear();
    def.MaCoefficients.clear();
    def.CoefficientCount = 0;
    def.Name = UpperCase(value("EQUATION"));
    def.Series = UpperCase(value("SERIES"));
    // The label keeps its upper and lower case, unlike the names around it.
    def.Label = value("LABEL");
    def.Normalize = UpperCase(value("NORMALIZE"));
    def.Method = static_cast<std::int32_t>(LeadingWhole(value("METHOD")));
    def.Frequency = UpperCase(value("FREQUENCY"));
    def.Nobs = static_cast<std::int32_t>(LeadingWhole(value("NOBS")));
    def.Period1 = UpperCase(value("PERIOD1"));
    def.Period2 = UpperCase(value("PERIOD2"));
    def.Constant = LeadingWhole(value("CONSTANT")) == 1;
    def.Seasonal = LeadingWhole(value("SEASONAL")) == 1;
    def.Ar = value("AR");
    def.Ma = value("MA");
    def.Lhs = UpperCase(value("LHS"));
    def.Nrhs = static_cast<std::int32_t>(LeadingWhole(value("NRHS")));
    // A damaged count must not make the reader walk thousands of absent keys.
    const int nrhs = std::clamp<std::int32_t>(def.Nrhs, 0, 999);
    for (int j = 1; j <= nrhs; ++j) {
        const std::string term = value("RHS" + std::to_string(j));
        if (!term.empty()) def.RhsList += UpperCase(term);
        // The separator is written even when a term is absent, so the later terms keep their
        // positions: with three terms and no RHS2 the list is "A;;C".
        if (j < nrhs) def.RhsList += ";";
    }
    // Methods 0 and 1, not fit and identity, have no estimates, so each of their coefficients is
    // shown as "M".
    const bool estimated = def.Method != 0 && def.Method != 1;
    const auto entry = [&def, estimated](const std::string& field) {
        // The count includes the coefficients shown as "M".
        ++def.CoefficientCount;
        if (!estimated) return std::string("M");
        // An NA coefficient dumps as MISSING or as nothing: it has no value.
        const std::string f = UpperCase(Trim(field));
        if (f == "MISSING" || f.empty()) return std::string("M");
        char buffer[64];
        // Five decimals are kept: "0.1234567" becomes "0.12346".
        std::snprintf(buffer, sizeof buffer, "%.5f", LeadingValue(field));
        return std::string(buffer);
    };
    // One key may hold several values, one for each lag. "COEFF_RHS1=.5,.3,.2" adds three entries
    // in the order in which DefinitionRows makes the rows of a term running from lag 0 to 2.
    for (int j = 1; j <= nrhs; ++j)
        for (const std::string& f : SplitComma(value("COEFF_RHS" + std::to_string(j))))
            def.RhsCoefficients.push_back(entry(f));
    if (def.Constant) def.ConstantCoefficient = entry(value("COEFF_CONSTANT"));
    const auto list = [&](bool present, const char* key, std::vector<std::string>& out) {
        // Nothing is added when the part is switched off or its key is empty, so no coefficient is
        // counted for it.
        if (!present) return;
        const std::string text = value(key);
        if (text.empty()) return;
        for (const std::string& f : SplitComma(text))
            out.push_back(entry(f));
    };
    list(def.Seasonal, "COEFF_SEASONAL", def.SeasonalCoefficients);
    list(!def.Ar.empty(), "COEFF_AR", def.ArCoefficients);
    list(!def.Ma.empty(), "COEFF_MA", def.MaCoefficients);
}

std::string EquationDumpPath(const ServerSession& session, const std::string& base) {
    // Only the file name is lower-cased: the folder is a path of this file system, where
    // case matters.
    const std::string file = UpperCase(Trim(base.substr(0, 8)));
    // Only the first eight characters of the name were taken, so CONSUMPTION gives "consumpt.ini".
    std::string lower;
    for (char c : file)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string folder = Trim(session.folder);
    // Without a session folder the result is the bare file name.
    if (folder.empty()) return lower + ".ini";
    // Either kind of slash counts as a separator, because the folder may be written the Windows
    // way.
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + lower + ".ini";
}

namespace {
bool ReadWholeFile(const std::string& path, std::string& text) {
    // Read in binary, with line ends left for ParseEquationDump to handle. When the file cannot be
    // opened, text keeps its old content; an empty file counts as read.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}
}  // namespace

bool ReadEquationDefinition(ServerSession& session, const CommandRunner& run,
                            const std::string& name, EquationDefinition& def) {
    const std::string n = Clean(name);
    // Cleared before the first exit, so after a failure def shows no terms and a count of 0, while
    // its other fields may still be those of an earlier equation.
    def.RhsList.clear();
    def.CoefficientCount = 0;
    if (n.empty() || !run) return false;
    std::string bank, base, version;
    SplitObjectName(n, bank, base, version);
    // The file is named after the base alone, while the command below names the equation with its
    // bank and version.
    const std::string path = EquationDumpPath(session, base);
    const bool shared_files = IsWindowsServer(session);
    // A file left from an earlier dump is removed first, so that it cannot be read as the result
    // of this one.
    if (shared_files) DeleteFileQuietly(path);
    bool failed = false;
    run("DUMP WQUORIN EQUATION " + n + " " + QuotePathIfNeeded(path) + ";",
        ExecuteNoEcho | ExecuteNoHistory | ExecuteNoOutput, failed);
    if (failed) return false;
    std::string read_path = path;
    std::string scratch;
    if (!shared_files) {
        // The engine's file comes into a scratch file of this user's own, named for this run,
        // so no other program's file of a fixed name is read or overwritten.
        std::string folder = TempDirectory();
        if (folder.empty()) return false;
        // The parts are joined as they are, so the folder has to end in a separator.
        std::string pattern = folder + "quoreqXXXXXX";
        // mkstemp writes the final name into pattern and creates the file. Only the name is needed
        // afterwards, so the descriptor is closed at once and the file stays in place for the
        // download.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return false;
        ::close(fd);
        scratch = pattern;
        // A result other than 0 means that the download failed; the scratch file already exists by
        // then and has to be removed.
        if (DownloadServerFile(session, path, scratch, true) != 0) {
            DeleteFileQuietly(scratch);
            return false;
        }
        read_path = scratch;
    }
    std::string text;
    const bool read = ReadWholeFile(read_path, text);
    // Runs before the read is judged, so the file goes away in either case: the dump itself on a
    // shared folder, the scratch copy otherwise.
    DeleteFileQuietly(read_path);
    if (!read) return false;
    ParseEquationDump(text, def);
    return true;
}

// ---- small routines

int PeriodsPerYear(ServerSession& session, const CommandRunner& run) {
    bool failed = false;
    // Sets the range to the single year 1981 and counts the periods in it as end minus start plus
    // 1, so a start and end three apart give 4. The runner is called without a test here, so it
    // has to be set.
    run("ASSIGN <1981 1981 LEVEL=LOCAL> __P1__ CURRENT PERIOD START;"
        "ASSIGN <1981 1981 LEVEL=LOCAL> __P2__ CURRENT PERIOD END;"
        "ASSIGN <LEVEL=LOCAL> __NOBS__ INTEGER (#__P2__ - #__P1__) + 1;",
        ExecuteNoEcho | ExecuteNoHistory, failed);
    std::int16_t status = 0;
    // The value has to be fetched before the variables are unassigned below. An answer that is not
    // a number gives 0.
    const int count = static_cast<int>(LeadingWhole(ServerAssign(session, "#__NOBS__", status)));
    run("UNASSIGN __P1__,__P2__,__NOBS__;", ExecuteNoEcho | ExecuteNoHistory, failed);
    return count;
}

namespace {
std::string Pick(DialogEnvironment& env, int kind, int flags) {
    // The selector belongs to the environment and is passed to the picker, so the three settings
    // must be in place before the call. They stay set afterwards, and without a picker the result
    // is empty.
    env.selector.kind = kind;
    env.selector.bank_scope = 0;
    env.selector.flags = flags;
    if (!env.pick) return "";
    return Clean(env.pick(env.selector));
}
}  // namespace

std::string PickObjectList(DialogEnvironment& env, int kind) {
    return Pick(env, kind, SelectorWithBank | SelectorWithVersion);
}

std::string PickOneObject(DialogEnvironment& env, int kind) {
    // Differs from PickObjectList only in the flag for a single choice.
    return Pick(env, kind, SelectorWithBank | SelectorWithVersion | SelectorSingle);
}

void DeleteFileQuietly(const std::string& path) {
    if (path.empty()) return;
    std::error_code ignored;
    // The overload with an error code does not throw for file errors, and a file that does not
    // exist is no error, so callers may delete without checking first.
    std::filesystem::remove(path, ignored);
}

void ClearGridSelection(ui::Spread& grid) {
    // A selection can be dragged in any direction, so the corners are put in order: from column 3,
    // row 5 to column 1, row 2 becomes columns 1 to 3 and rows 2 to 5.
    const int c1 = std::min(grid.sel_col(), grid.sel_col2());
    const int c2 = std::max(grid.sel_col(), grid.sel_col2());
    const int r1 = std::min(grid.sel_row(), grid.sel_row2());
    const int r2 = std::max(grid.sel_row(), grid.sel_row2());
    // A selection that reaches outside the cells numbered from 1 is not cut to fit; nothing is
    // cleared at all.
    if (c1 < 1 || r1 < 1 || c2 > grid.max_cols() || r2 > grid.max_rows()) return;
    grid.ClearBlock(c1, r1, c2, r2, false);
}

}  // namespace quorin::frontend::dialogs
