// The dialog words and their one application to a command text (srv_dialog_words.h).

#include "client/srv_dialog_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

namespace quorin::client {

namespace {

using namespace std::string_view_literals;

// Each row was measured against the engine: the test beside this file runs every
// translated command in the engine and checks that it is accepted.
constexpr std::array Rows{
    // Structure searches name the label field by the engine's word for it.
    DialogWordRow{""sv, "$LABEL"sv, "$CAPTION"sv},
    // The settings queries of the dialogs (answered by the assignment request) name a
    // class's setting as the engine's CURRENT CMND does, in the class's own words.
    DialogWordRow{""sv, "CURRENT EQUATION NAME"sv, "CURRENT CMND EQUATION EQNNAME"sv},
    DialogWordRow{""sv, "CURRENT MODEL NAME"sv, "CURRENT CMND MODEL MODNAME"sv},
    DialogWordRow{""sv, "CURRENT SOLVE BASELINE"sv, "CURRENT CMND SOLVE BASELINE"sv},
    DialogWordRow{""sv, "CURRENT SOLVE SOLUTION"sv, "CURRENT CMND SOLVE SOLUTION"sv},
    DialogWordRow{""sv, "CURRENT SOLVE ADDFACTOR"sv, "CURRENT CMND SOLVE ADDFACTO"sv},
    DialogWordRow{""sv, "CURRENT DATABANK MODIFY"sv, "CURRENT CMND DATABANK MODIFY"sv},
    DialogWordRow{""sv, "CURRENT CALENDAR COLLAPSE"sv, "CURRENT CMND CALENDAR COLLAPSE"sv},
    DialogWordRow{""sv, "CURRENT LINK FILENAME"sv, "CURRENT CMND LINK FILENAME"sv},
    DialogWordRow{""sv, "CURRENT UNLINK FILENAME"sv, "CURRENT CMND UNLINK FILENAME"sv},
    DialogWordRow{""sv, "CURRENT RECEIVE LABEL"sv, "CURRENT CMND RECEIVE CAPTION"sv},
    DialogWordRow{""sv, "CURRENT RECEIVE CONVERT"sv, "CURRENT CMND RECEIVE CONVERT"sv},
    DialogWordRow{"ANALYZE"sv, ""sv, "ANALYSE"sv},
    // The dependency map file of UPDATE is the engine's XFILE.
    DialogWordRow{"UPDATE"sv, "MAP"sv, "XFILE"sv},
    DialogWordRow{"SET UPDATE"sv, "MAP"sv, "XFILE"sv},
    DialogWordRow{"SET EQUATION"sv, "NAME"sv, "EQNNAME"sv},
    DialogWordRow{"SET MODEL"sv, "NAME"sv, "MODNAME"sv},
    DialogWordRow{"SET EQUATION"sv, ""sv, "EQNNAME"sv, false, true},
    DialogWordRow{"SET MODEL"sv, ""sv, "MODNAME"sv, false, true},
    // The model dialogs' automatic compile is the class's AUTO; their large-model mode is
    // COMPILE's compact mode.
    DialogWordRow{"MODEL"sv, "AUTOCOMPILE"sv, "AUTO"sv},
    DialogWordRow{"SET MODEL"sv, "AUTOCOMPILE"sv, "AUTO"sv},
    DialogWordRow{"COMPILE"sv, "LARGE"sv, "COMPACT"sv},
    DialogWordRow{"SET COMPILE"sv, "LARGE"sv, "COMPACT"sv},
    DialogWordRow{"SOLVE"sv, "USEACTUAL"sv, "USEACT"sv},
    DialogWordRow{"SOLVE"sv, "COMMENTARY"sv, "CHAT"sv},
    DialogWordRow{"SOLVE"sv, "ADDFACTORS"sv, "ADDFACTO"sv},
    DialogWordRow{"SET SOLVE"sv, "USEACTUAL"sv, "USEACT"sv},
    DialogWordRow{"SET SOLVE"sv, "COMMENTARY"sv, "CHAT"sv},
    DialogWordRow{"SET SOLVE"sv, "ADDFACTORS"sv, "ADDFACTO"sv},
    DialogWordRow{"SOLVE"sv, "ADDFACTOR"sv, "ADDFACTO"sv},
    DialogWordRow{"SET SOLVE"sv, "ADDFACTOR"sv, "ADDFACTO"sv},
    // The receive dialog's option words: a series' label is the engine's caption.
    DialogWordRow{"SET RECEIVE"sv, "LABEL"sv, "CAPTION"sv},
    DialogWordRow{"SET SEND"sv, "LABEL"sv, "CAPTION"sv},
    // On the commands themselves only the word before DATA is the option: an object may be
    // named LABEL.
    DialogWordRow{"SEND"sv, "LABEL DATA"sv, "CAPTION DATA"sv},
    DialogWordRow{"SEND"sv, "LABEL NO DATA"sv, "CAPTION NO DATA"sv},
    DialogWordRow{"RECEIVE"sv, "LABEL DATA"sv, "CAPTION DATA"sv},
    DialogWordRow{"RECEIVE"sv, "LABEL NO DATA"sv, "CAPTION NO DATA"sv},
    // The model driver's goal search: switched off in its own word, before the switch word
    // alone is translated.
    DialogWordRow{"SET GOAL"sv, "SEARCH OFF"sv, "G_SEARCH NO"sv},
    DialogWordRow{"SET GOAL"sv, "SEARCH"sv, "G_SEARCH"sv},
    DialogWordRow{"SET GOAL"sv, "ADD"sv, "G_ADD"sv},
    DialogWordRow{"SET GOAL"sv, "RELATIVE"sv, "G_REL"sv},
    DialogWordRow{"SET GOAL"sv, "SERIES"sv, "G_SERIES"sv},
    DialogWordRow{"SET GOAL"sv, "TARGET"sv, "G_TARGET"sv},
    DialogWordRow{"SET GOAL"sv, "LEVER"sv, "G_LEVER"sv},
    DialogWordRow{"SET GOAL"sv, "TOLERANCE"sv, "G_TOL"sv},
    DialogWordRow{"SET GOAL"sv, "MULTIPLIER"sv, "G_MUL"sv},
    DialogWordRow{"SET GOAL"sv, "MAXTRIES"sv, "G_MAX"sv},
    DialogWordRow{"SET GOAL"sv, "ECHO NONE"sv, "G_ECHO G_NONE"sv},
    DialogWordRow{"SET GOAL"sv, "ECHO SOME"sv, "G_ECHO G_SOME"sv},
    DialogWordRow{"SET GOAL"sv, "ECHO ALL"sv, "G_ECHO G_ALL"sv},
    // The dialogs' page width is the engine's PAGE_WID and their field width its WIDTH: the
    // page's row goes first, so that a WIDTH it leaves is never taken for the page's.
    DialogWordRow{"SET REPORT"sv, "WIDTH"sv, "PAGE_WID"sv},
    DialogWordRow{"SET REPORT"sv, "LENGTH"sv, "PAGE_DEP"sv},
    DialogWordRow{"SET REPORT"sv, "COLUMNS"sv, "WIDTH"sv},
    DialogWordRow{"SET REPORT"sv, "DECIMALS"sv, "PLACES"sv},
    DialogWordRow{"SET CALENDAR"sv, "DAYS"sv, "LIVEDAYS"sv},
    DialogWordRow{"SET CALENDAR"sv, "WEEKENDING"sv, "WEEKEND"sv},
    DialogWordRow{"SET CALENDAR"sv, "LUNAR"sv, "MOONDATE"sv},
    DialogWordRow{"SET CALENDAR"sv, "MONTHENDING"sv, "MONTHEND"sv},
    // The bimonthly frequency's ending month is the engine's three-letter word.
    DialogWordRow{"SET FREQUENCY"sv, "JANUARY"sv, "JAN"sv},
    DialogWordRow{"SET FREQUENCY"sv, "FEBRUARY"sv, "FEB"sv},
    DialogWordRow{"SET SYNTAX"sv, "ABORT"sv, "ARGFAIL"sv},
    DialogWordRow{"SET FILE"sv, "DIRECTORY"sv, "DIR"sv},
    DialogWordRow{"SET STOP"sv, "OPTDIRECTORY"sv, "OPTDIR"sv},
    DialogWordRow{"SET SAVEFILE"sv, "SAVE"sv, "OFFLINE"sv},
    DialogWordRow{"SET SAVEFILE"sv, "FILENAME"sv, "TRANSPUT"sv},
    DialogWordRow{"SET SAVEFILE"sv, "ERRORS"sv, "ERROR"sv},
    // The print dialogs' words: the report's heading is the engine's first quoted text, with no
    // word before it; a conversion's frequency follows the engine's FREQ.
    DialogWordRow{"PRINT"sv, "HEADING="sv, ""sv},
    DialogWordRow{"PRINT"sv, "SUBHEADING="sv, "SUBHEAD="sv},
    DialogWordRow{"PRINT"sv, "DECIMAL="sv, "PLACES="sv},
    DialogWordRow{"PRINT"sv, "FOOTNOTE="sv, "FOOTING="sv},
    DialogWordRow{"PRINT"sv, "MIXED"sv, "INTERLACE"sv},
    DialogWordRow{"SET PRINT"sv, "MIXED"sv, "INTERLACE"sv},
    DialogWordRow{"PRINT"sv, "CONVERT=TOTAL"sv, "CONVERT=TOTAL FREQ="sv},
    DialogWordRow{"PRINT"sv, "CONVERT=AVERAGE"sv, "CONVERT=AVERAGE FREQ="sv},
    DialogWordRow{"PRINT"sv, "CONVERT=MINIMUM"sv, "CONVERT=MINIMUM FREQ="sv},
    DialogWordRow{"PRINT"sv, "CONVERT=MAXIMUM"sv, "CONVERT=MAXIMUM FREQ="sv},
    DialogWordRow{"PRINT"sv, "CONVERT=FIRST"sv, "CONVERT=FIRST FREQ="sv},
    DialogWordRow{"PRINT"sv, "CONVERT=LAST"sv, "CONVERT=LAST FREQ="sv},
    DialogWordRow{"PRINT"sv, "CONVERT=RANGE"sv, "CONVERT=RANGE FREQ="sv},
    DialogWordRow{"PRINT"sv, "CONVERT=SPREAD"sv, "CONVERT=SPREAD FREQ="sv},
    DialogWordRow{"PRINT"sv, "TEN DAY"sv, "TENDAY"sv},
    // The cross-tabulation's one value a cell is the engine's SPAN; its rows and columns
    // follow each other with no word between.
    DialogWordRow{"TABULATE"sv, "CONVERT"sv, "SPAN"sv},
    DialogWordRow{"SET TABULATE"sv, "CONVERT"sv, "SPAN"sv},
    DialogWordRow{"TABULATE"sv, "HEADING="sv, ""sv},
    DialogWordRow{"TABULATE"sv, "FOOTNOTE="sv, "FOOTING="sv},
    DialogWordRow{"TABULATE"sv, "BY"sv, ""sv},
    // The index dialog lists the versions of whole banks: the engine takes the versions' own
    // names, so each bank's every version.
    DialogWordRow{"INDEX VERSION"sv, ""sv, ":*"sv, false, false, true},
    DialogWordRow{"PREDICT"sv, "BACKTRACK"sv, "BACKCAST"sv},
    DialogWordRow{"SET PREDICT"sv, "BACKTRACK"sv, "BACKCAST"sv},
    // The show and test dialogs' plural and long words.
    DialogWordRow{"SHOW"sv, "RESIDUALS"sv, "RESIDUAL"sv},
    DialogWordRow{"SHOW"sv, "COVARIANCE"sv, "COVAR"sv},
    DialogWordRow{"SET SHOW"sv, "RESIDUALS"sv, "RESIDUAL"sv},
    DialogWordRow{"SET SHOW"sv, "COVARIANCE"sv, "COVAR"sv},
    DialogWordRow{"TEST"sv, "INFO"sv, "CRITERIA"sv},
    // The dialogs ask for the current equation by the name the SET rows translate.
    DialogWordRow{""sv, "CURRENT EQUATION NAME"sv, "CURRENT EQUATION EQNNAME"sv},
    // The fit dialog's long option words.
    DialogWordRow{"FIT"sv, "DELTARHO"sv, "DELRHO"sv},
    DialogWordRow{"FIT"sv, "BACKTRACK"sv, "BACKTRAK"sv},
    DialogWordRow{"SET FIT"sv, "DELTARHO"sv, "DELRHO"sv},
    DialogWordRow{"SET FIT"sv, "BACKTRACK"sv, "BACKTRAK"sv},
    DialogWordRow{"SERIES"sv, "MODSOURCE"sv, "MOD"sv},
    DialogWordRow{"SERIES"sv, "TEXTSOURCE"sv, "TEXT"sv},
    DialogWordRow{""sv, "CALCULATIONS MISSING"sv, "CALCULATE G_MAX"sv},
    DialogWordRow{""sv, "CALCULATION MISSING"sv, "CALCULATE G_MAX"sv},
    DialogWordRow{""sv, "LEVEL=GLOBAL"sv, "GLOBAL"sv},
    // The dialogs' "Update" of a stored series is the engine's OVERLAY.
    DialogWordRow{""sv, "MODIFY UPDATE"sv, "MODIFY OVERLAY"sv},
    DialogWordRow{""sv, "MODIFY=UPDATE"sv, "MODIFY=OVERLAY"sv},
    // The functions the dialogs offer, onto the engine's functions of the same meaning; the
    // arguments, a lag count among them, stay as written.
    DialogWordRow{""sv, "PCH"sv, "DOT"sv, true},
    DialogWordRow{""sv, "PCHYA"sv, "ADOT"sv, true},
    DialogWordRow{""sv, "DIFFYA"sv, "ADIFF"sv, true},
    DialogWordRow{""sv, "DLOGYA"sv, "ADLOG"sv, true},
    DialogWordRow{""sv, "CAR"sv, "ZCAR"sv, true},
    DialogWordRow{""sv, "SAR"sv, "ZSAR"sv, true},
    DialogWordRow{""sv, "ROUND"sv, "RND"sv, true},
    // The estimation windows' plural and long option words.
    DialogWordRow{"ESTIMATE"sv, "COEFFS1"sv, "COEFF1"sv},
    DialogWordRow{"ESTIMATE"sv, "COEFFS2"sv, "COEFF2"sv},
    DialogWordRow{"ESTIMATE"sv, "COEFFS3"sv, "COEFF3"sv},
    DialogWordRow{"SET ESTIMATE"sv, "COEFFS1"sv, "COEFF1"sv},
    DialogWordRow{"SET ESTIMATE"sv, "COEFFS2"sv, "COEFF2"sv},
    DialogWordRow{"SET ESTIMATE"sv, "COEFFS3"sv, "COEFF3"sv},
    DialogWordRow{"POOL"sv, "EQUATIONS"sv, "EQ"sv},
    DialogWordRow{"POOL"sv, "DELTARHO"sv, "DELRHO"sv},
    DialogWordRow{"SET POOL"sv, "EQUATIONS"sv, "EQ"sv},
    DialogWordRow{"SET POOL"sv, "DELTARHO"sv, "DELRHO"sv},
    DialogWordRow{"VAR"sv, "ENDOGENOUS"sv, "ENDO"sv},
    DialogWordRow{"VAR"sv, "EXOGENOUS"sv, "EXOG"sv},
    DialogWordRow{"VAR"sv, "NORMALIZE"sv, "NORM"sv},
};

// Characters that continue a name, a macro reference or a field word: a phrase never starts
// or ends inside a run of them.
bool IsWordChar(char c) {
    const auto b = static_cast<unsigned char>(c);
    return std::isalnum(b) != 0 || c == '_' || c == '$' || c == '.' || c == ':' || c == '#' ||
           c == '%' || c == '@' || b >= 128;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool SameLetter(char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
}

// Where a quoted text that opens at `at` ends (after its closing quote, or the end of the
// text when it is not closed). A "~" takes the next character literally.
std::size_t SkipQuoted(std::string_view text, std::size_t at) {
    const char quote = text[at];
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '~') {
            ++i;
        } else if (text[i] == quote) {
            return i + 1;
        }
    }
    return text.size();
}

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

// Where the phrase, matched at `at`, ends in the text; npos when it does not match there.
std::size_t MatchPhrase(std::string_view text, std::size_t at, std::string_view phrase) {
    std::size_t i = at;
    for (std::size_t p = 0; p < phrase.size(); ++p) {
        const char want = phrase[p];
        if (want == ' ') {
            if (i >= text.size() || !IsBlank(text[i])) return std::string_view::npos;
            while (i < text.size() && IsBlank(text[i]))
                ++i;
            continue;
        }
        if (want == '=') {
            while (i < text.size() && IsBlank(text[i]))
                ++i;
            if (i >= text.size() || text[i] != '=') return std::string_view::npos;
            ++i;
            while (i < text.size() && IsBlank(text[i]))
                ++i;
            continue;
        }
        if (i >= text.size() || !SameLetter(text[i], want)) return std::string_view::npos;
        ++i;
    }
    if (IsWordChar(phrase.back()) && i < text.size() && IsWordChar(text[i]))
        return std::string_view::npos;
    return i;
}

// Passes blanks and option blocks "<...>".
std::size_t SkipBlanksAndBlocks(std::string_view text, std::size_t i) {
    for (;;) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '<') return i;
        while (i < text.size() && text[i] != '>') {
            if (IsQuote(text[i])) {
                i = SkipQuoted(text, i);
            } else {
                ++i;
            }
        }
        if (i < text.size()) ++i;
    }
}

// Where the command's leading words end when they are the row's words; npos otherwise.
// The first word is the command word and may stand directly before its option block.
std::size_t MatchLeadingWords(std::string_view command, std::string_view words) {
    std::size_t i = 0;
    std::size_t w = 0;
    while (w < words.size()) {
        while (w < words.size() && words[w] == ' ')
            ++w;
        if (w >= words.size()) break;
        std::size_t end = words.find(' ', w);
        if (end == std::string_view::npos) end = words.size();
        i = SkipBlanksAndBlocks(command, i);
        const std::size_t matched = MatchPhrase(command, i, words.substr(w, end - w));
        if (matched == std::string_view::npos) return std::string_view::npos;
        i = matched;
        w = end;
    }
    return i;
}

// The engine word before the lone NAME.V that follows the command words at `from`.
void InsertBeforeVersionedName(std::string& command, std::size_t from, std::string_view engine) {
    std::size_t start = from;
    while (start < command.size() && IsBlank(command[start]))
        ++start;
    std::size_t end = start;
    while (end < command.size() && IsWordChar(command[end]))
        ++end;
    std::size_t rest = end;
    while (rest < command.size() && IsBlank(command[rest]))
        ++rest;
    const std::string_view item = std::string_view(command).substr(start, end - start);
    const std::size_t dot = item.find('.');
    if (start == from || rest != command.size() || dot == std::string_view::npos || dot == 0 ||
        dot + 1 == item.size())
        return;
    command.insert(start, std::string(engine) + ' ');
}

// The engine word after each comma-separated item from `from` on that is a bare bank name
// (no bank, object or version mark in it).
void AppendToBankItems(std::string& command, std::size_t from, std::string_view engine) {
    std::size_t i = from;
    while (i < command.size()) {
        while (i < command.size() && (IsBlank(command[i]) || command[i] == ','))
            ++i;
        std::size_t end = i;
        while (end < command.size() && !IsBlank(command[end]) && command[end] != ',')
            ++end;
        if (end == i) return;
        const std::string_view item = std::string_view(command).substr(i, end - i);
        if (std::all_of(item.begin(), item.end(), IsWordChar) &&
            item.find_first_of(":.") == std::string_view::npos) {
            command.insert(end, engine);
            end += engine.size();
        }
        i = end;
    }
}

// Whether the text after a match at `end` already holds the word that the row adds after its
// phrase (its engine text being the phrase and more): a text in the engine's own words, as
// "CONVERT=AVERAGE FREQ=ANNUAL", stays as it is.
bool AlreadyFollowed(std::string_view command, std::size_t end, const DialogWordRow& row) {
    const std::string_view phrase = row.phrase;
    const std::string_view engine = row.engine;
    if (engine.size() <= phrase.size() || MatchPhrase(engine, 0, phrase) != phrase.size())
        return false;
    std::size_t w = phrase.size();
    while (w < engine.size() && IsBlank(engine[w]))
        ++w;
    std::size_t w_end = w;
    while (w_end < engine.size() && IsWordChar(engine[w_end]))
        ++w_end;
    if (w_end == w) return false;
    std::size_t at = end;
    while (at < command.size() && IsBlank(command[at]))
        ++at;
    return MatchPhrase(command, at, engine.substr(w, w_end - w)) != std::string_view::npos;
}

// One command (its ";" excluded) with one row applied.
void ApplyRow(std::string& command, const DialogWordRow& row) {
    std::size_t from = 0;
    if (!row.command.empty()) {
        from = MatchLeadingWords(command, row.command);
        if (from == std::string_view::npos) return;
        if (row.before_version) {
            InsertBeforeVersionedName(command, from, row.engine);
            return;
        }
        if (row.bank_items) {
            AppendToBankItems(command, from, row.engine);
            return;
        }
        if (row.phrase.empty()) {
            // The row renames the command word itself.
            const std::size_t start = SkipBlanksAndBlocks(command, 0);
            command.replace(start, from - start, row.engine);
            return;
        }
    }
    std::size_t i = from;
    while (i < command.size()) {
        const char c = command[i];
        if (IsQuote(c)) {
            i = SkipQuoted(command, i);
            continue;
        }
        const bool starts_word = i == 0 || !IsWordChar(command[i - 1]) || !IsWordChar(c);
        const std::size_t end =
            starts_word ? MatchPhrase(command, i, row.phrase) : std::string_view::npos;
        if (end == std::string_view::npos ||
            (row.call && (end >= command.size() || command[end] != '(')) ||
            AlreadyFollowed(command, end, row)) {
            ++i;
            continue;
        }
        command.replace(i, end - i, row.engine);
        i += row.engine.size();
    }
}

// The end of the blank-free item that starts at `at`.
std::size_t ItemEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && !IsBlank(text[at]))
        ++at;
    return at;
}

// Whether `item` is a leading part of `word` of at least `minimum` letters, as the engine
// reads an abbreviated option word.
bool AbbreviatesWord(std::string_view item, std::string_view word, std::size_t minimum) {
    if (item.size() < minimum || item.size() > word.size()) return false;
    for (std::size_t i = 0; i < item.size(); ++i)
        if (!SameLetter(item[i], word[i])) return false;
    return true;
}

// One command (its ";" excluded) in the engine's words for a restriction.
void RestrictCommand(std::string& command) {
    const std::size_t after_word = MatchLeadingWords(command, "IMPOSE");
    if (after_word == std::string_view::npos) return;
    const std::size_t weights = SkipBlanksAndBlocks(command, after_word);
    if (weights >= command.size()) return;  // IMPOSE alone clears the restrictions
    const std::size_t weights_end = ItemEnd(command, weights);
    std::size_t next = weights_end;
    while (next < command.size() && IsBlank(command[next]))
        ++next;
    const std::string_view item =
        std::string_view(command).substr(next, ItemEnd(command, next) - next);
    const std::string_view item_word = item.substr(0, item.find('='));
    if (AbbreviatesWord(item_word, "SUM", 1)) return;
    if (item.empty() || AbbreviatesWord(item_word, "TIGHTNESS", 1)) {
        command.insert(weights_end, " SUM=0");
    } else {
        command.insert(next, "SUM=");
    }
}

// One EQUATION command (its ";" excluded) with the dialogs' lag lists "AR=1,4" and "MA=2" in
// the engine's words: each listed lag a range of its own, the later ones after ARLAGS YES or
// MALAGS YES. A list that is not whole numbers and commas is left for the engine to refuse.
void EquationLagListCommand(std::string& command) {
    std::size_t after_word = MatchLeadingWords(command, "EQUATION");
    // A pooled regression's AR list is read by the same rule.
    if (after_word == std::string_view::npos) after_word = MatchLeadingWords(command, "POOL");
    if (after_word == std::string_view::npos) return;
    std::size_t i = after_word;
    while (i < command.size()) {
        if (IsQuote(command[i])) {
            i = SkipQuoted(command, i);
            continue;
        }
        const bool starts_word = i == 0 || !IsWordChar(command[i - 1]);
        const bool ar = starts_word && MatchPhrase(command, i, "AR") != std::string_view::npos;
        const bool ma = starts_word && MatchPhrase(command, i, "MA") != std::string_view::npos;
        if (!ar && !ma) {
            ++i;
            continue;
        }
        std::size_t at = i + 2;
        while (at < command.size() && IsBlank(command[at]))
            ++at;
        if (at >= command.size() || command[at] != '=') {
            ++i;
            continue;
        }
        ++at;
        while (at < command.size() && IsBlank(command[at]))
            ++at;
        const std::size_t end = ItemEnd(command, at);
        const std::string list = command.substr(at, end - at);
        std::vector<std::string> lags;
        std::string lag;
        bool whole = !list.empty();
        for (const char c : list + ",") {
            if (c == ',') {
                if (lag.empty()) whole = false;
                lags.push_back(lag);
                lag.clear();
            } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
                lag += c;
            } else {
                whole = false;
            }
        }
        if (!whole) {
            i = end;
            continue;
        }
        std::string words;
        for (std::size_t k = 0; k < lags.size(); ++k) {
            if (k > 0) words += ar ? " ARLAGS YES" : " MALAGS YES";
            words += k == 0 ? (ar ? "AR" : "MA") : "";
            words += ar ? " FROM " : " MAFROM ";
            words += lags[k];
            words += ar ? " TO " : " MATO ";
            words += lags[k];
        }
        command.replace(i, end - i, words);
        i += words.size();
    }
}

// One VAR command with the dialog's common lags "1 To 4": the engine's FROM before the first
// number. A range that already has its FROM is left as it is.
void VarLagCommand(std::string& command) {
    const std::size_t after_word = MatchLeadingWords(command, "VAR");
    if (after_word == std::string_view::npos) return;
    const auto is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = after_word;
    while (i < command.size()) {
        if (IsQuote(command[i])) {
            i = SkipQuoted(command, i);
            continue;
        }
        const bool starts_word = i == 0 || !IsWordChar(command[i - 1]);
        if (!starts_word || !is_digit(command[i])) {
            ++i;
            continue;
        }
        std::size_t at = i;
        while (at < command.size() && is_digit(command[at]))
            ++at;
        const bool whole = at == command.size() || !IsWordChar(command[at]);
        std::size_t to = at;
        while (to < command.size() && IsBlank(command[to]))
            ++to;
        const std::size_t after_to = MatchPhrase(command, to, "TO");
        if (!whole || to == at || after_to == std::string_view::npos) {
            i = at;
            continue;
        }
        std::size_t before = i;
        while (before > 0 && IsBlank(command[before - 1]))
            --before;
        const bool has_from = before >= 4 &&
                              MatchPhrase(command, before - 4, "FROM") != std::string_view::npos &&
                              (before == 4 || !IsWordChar(command[before - 5]));
        if (!has_from) {
            command.insert(i, "FROM ");
            at += 5;
        }
        i = at;
    }
}

// One TEST command with the dialog's "ARLM=4" and "ARSIGN=2": the tests at every lag from
// 1 to the number, in the engine's FROM and TO.
void TestLagCommand(std::string& command) {
    const std::size_t after_word = MatchLeadingWords(command, "TEST");
    if (after_word == std::string_view::npos) return;
    std::size_t i = after_word;
    while (i < command.size()) {
        if (IsQuote(command[i])) {
            i = SkipQuoted(command, i);
            continue;
        }
        const bool starts_word = i == 0 || !IsWordChar(command[i - 1]);
        std::size_t end = std::string_view::npos;
        std::string_view word;
        for (std::string_view w : {"ARLM="sv, "ARSIGN="sv}) {
            if (starts_word) end = MatchPhrase(command, i, w);
            if (end != std::string_view::npos) {
                word = w.substr(0, w.size() - 1);
                break;
            }
        }
        if (end == std::string_view::npos) {
            ++i;
            continue;
        }
        const std::size_t number_end = ItemEnd(command, end);
        const std::string number = command.substr(end, number_end - end);
        const bool whole =
            !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
        if (!whole) {
            i = number_end;
            continue;
        }
        const std::string words = std::string(word) + " FROM 1 TO " + number;
        command.replace(i, number_end - i, words);
        i += words.size();
    }
}

// One UPDATE command in the engine's order of items: the dialogs write the bank, its version
// and the criterion names as "WORK Version=1 gdp,cpi"; the engine names the bank by BANK= and
// the criterion by NAME. Items already in the engine's words stay as they are.
void UpdateItemsCommand(std::string& command) {
    const std::size_t after_word = MatchLeadingWords(command, "UPDATE");
    if (after_word == std::string_view::npos) return;
    std::size_t i = SkipBlanksAndBlocks(command, after_word);
    if (i >= command.size()) return;
    if (MatchPhrase(command, i, "BANK") == std::string_view::npos) {
        command.insert(i, "BANK=");
    }
    i = ItemEnd(command, i);
    while (i < command.size() && IsBlank(command[i]))
        ++i;
    if (const std::size_t version = MatchPhrase(command, i, "VERSION");
        version != std::string_view::npos) {
        i = version;
        while (i < command.size() && (IsBlank(command[i]) || command[i] == '='))
            ++i;
        i = ItemEnd(command, i);
        while (i < command.size() && IsBlank(command[i]))
            ++i;
    }
    if (i < command.size() && MatchPhrase(command, i, "NAME") == std::string_view::npos)
        command.insert(i, "NAME ");
}

// The option classes an option block names before their options, as SET names them: in a
// block, a clause runs from its class word to the next class word or the block's end.
constexpr std::array<std::string_view, 11> ClassWords = {
    "CALCULATION"sv, "CALENDAR"sv, "DATABANK"sv, "REPORT"sv,    "SAVEFILE"sv, "SYNTAX"sv,
    "FILE"sv,        "SCREEN"sv,   "STOP"sv,     "FREQUENCY"sv, "PERIOD"sv};

// One option block's text with each clause in its class's SET words.
std::string TranslateBlock(const std::string& block, std::span<const DialogWordRow> rows) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < block.size();) {
        if (IsQuote(block[i])) {
            i = SkipQuoted(block, i);
            continue;
        }
        if (i == 0 || !IsWordChar(block[i - 1])) {
            for (std::string_view word : ClassWords) {
                if (MatchPhrase(block, i, word) != std::string_view::npos) {
                    starts.push_back(i);
                    break;
                }
            }
        }
        ++i;
    }
    if (starts.empty()) return block;
    constexpr std::string_view Set = "SET "sv;
    std::string out = block.substr(0, starts.front());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : block.size();
        std::string clause = std::string(Set) + block.substr(starts[k], end - starts[k]);
        for (const DialogWordRow& row : rows) {
            if (row.command.substr(0, Set.size()) == Set && !row.phrase.empty() &&
                !row.before_version)
                ApplyRow(clause, row);
        }
        out += clause.substr(Set.size());
    }
    return out;
}

// The option blocks of one command: the options a command dialog's option dialogs put there
// are in those dialogs' words, class by class.
void ApplyRowsInBlocks(std::string& command, std::span<const DialogWordRow> rows) {
    std::size_t i = 0;
    while (i < command.size()) {
        if (IsQuote(command[i])) {
            i = SkipQuoted(command, i);
            continue;
        }
        if (command[i] != '<') {
            ++i;
            continue;
        }
        std::size_t close = i + 1;
        while (close < command.size() && command[close] != '>')
            close = IsQuote(command[close]) ? SkipQuoted(command, close) : close + 1;
        const std::string translated = TranslateBlock(command.substr(i + 1, close - i - 1), rows);
        command.replace(i + 1, close - i - 1, translated);
        i += translated.size() + 2;
    }
}

// Each command of a text, split at ";" outside quotes, through `change`.
template <typename Change>
std::string ForEachCommand(std::string_view text, Change change) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t i = start;
        while (i < text.size() && text[i] != ';') {
            if (IsQuote(text[i])) {
                i = SkipQuoted(text, i);
            } else {
                ++i;
            }
        }
        std::string command(text.substr(start, i - start));
        change(command);
        out += command;
        if (i < text.size()) out += ';';
        start = i + 1;
    }
    return out;
}

}  // namespace

std::span<const DialogWordRow> DialogWords() {
    return Rows;
}

std::string ApplyDialogWords(std::string_view text) {
    return ApplyDialogWords(text, Rows);
}

std::string ApplyDialogWords(std::string_view text, std::span<const DialogWordRow> rows) {
    return ForEachCommand(text, [rows](std::string& command) {
        for (const DialogWordRow& row : rows)
            ApplyRow(command, row);
        ApplyRowsInBlocks(command, rows);
        EquationLagListCommand(command);
        TestLagCommand(command);
        VarLagCommand(command);
        UpdateItemsCommand(command);
    });
}

std::string DialogFunctionWords(std::string_view expression) {
    std::string out(expression);
    for (const DialogWordRow& row : Rows)
        if (row.call && row.command.empty()) ApplyRow(out, row);
    return out;
}

std::string RestrictionWords(std::string_view text) {
    return ForEachCommand(text, RestrictCommand);
}

}  // namespace quorin::client
