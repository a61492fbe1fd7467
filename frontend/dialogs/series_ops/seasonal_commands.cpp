// The command texts of the seasonal adjustment windows.
#include "frontend/dialogs/series_ops/seasonal_commands.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>

#include "frontend/session/text_routines.h"

namespace quorin::frontend::dialogs {
namespace {

// Turns the choices of the seasonal adjustment windows into command text and keeps no state
// between calls. X12Command writes the X12A text itself, while TranslateX12 refills the same
// choices into a V11Choices and lets V11Command write the X-11 text, so both windows share one
// layout. Whatever the X-11 word cannot take is gathered in not_carried, which NotCarriedNote
// joins into one line. The X-11 choices are told apart by position alone, so the order in which
// they are appended is part of the command.
template <std::size_t N>
const char* Pick(const std::array<const char*, N>& words, int index) {
    // An index of -1 or 4 into the four trading letters gives "N", the first entry, so an unset
    // list never reads outside the array.
    return index >= 0 && static_cast<std::size_t>(index) < N
               ? words[static_cast<std::size_t>(index)]
               : words[0];
}

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, hence the step through
    // unsigned char for letters above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first `count` tables that are checked, joined by ",".
template <std::size_t N>
std::string JoinTables(const std::array<const char*, N>& names, const std::array<bool, N>& on,
                       std::size_t count) {
    std::string tables;
    // The order is that of `names`; `count` must not exceed N, since neither array is checked
    // here.
    for (std::size_t i = 0; i < count; ++i) {
        if (!on[i]) continue;
        if (!tables.empty()) tables += ',';
        tables += names[i];
    }
    return tables;
}

}  // namespace

// Uses the same empty-list test as the D11 fallback in V11Command, so the word sent and the box
// the window ticks agree.
bool V11SendsSummary(const V11Choices& choices) {
    return choices.summary || JoinTables(X11Tables, choices.tables, X11Tables.size()).empty();
}

std::string V11Command(const V11Choices& choices, const std::string& option_block) {
    std::string tables = JoinTables(X11Tables, choices.tables, X11Tables.size());
    // Without a table name here, "Additive" or "Multiplicative" would stand where the tables
    // belong.
    if (tables.empty()) tables.assign("D11");
    std::string text = choices.monthly ? "MSADJ" : "QSADJ";
    // The block brings its own leading blank, as in " <1990Q1 2000Q4>"; an empty block adds
    // nothing.
    text += option_block;
    text += ' ' + choices.names + ' ' + tables;
    text += choices.multiplicative ? " Multiplicative" : " Additive";
    text += V11SendsSummary(choices) ? " Summary" : " Full";
    text += ' ' + choices.decimals + ' ' + choices.print + ' ' + choices.sigma_lower + ' ' +
            choices.sigma_upper;
    // All seven weights go out even when they are off, so that the three choices after them keep
    // their places. Holidays come before trading: indexes 3 and 2 with length of month on end the
    // text in " Yes F A;".
    if (choices.monthly) {
        for (const std::string& weight : choices.weights)
            text += ' ' + (choices.use_weights ? weight : std::string("0.0"));
        text += choices.length_of_month ? " Yes" : " No";
        text += ' ';
        text += Pick(HolidayLetters, choices.holidays);
        text += ' ';
        text += Pick(TradingLetters, choices.trading);
    }
    text += ';';
    return text;
}

std::string X12Settings(const X12Choices& choices) {
    std::string words = std::string("mode=") + Pick(X12ModeWords, choices.mode) +
                        " seasonalma=" + Pick(X12AverageWords, choices.moving_average) +
                        " print=" + Pick(X12PrintWords, choices.print) + " sigmalim=(" +
                        Trim(choices.sigma_lower) + "," + Trim(choices.sigma_upper) + ")";
    // Entry 5 is SAA, which is listed as a table and also needs this setting.
    if (choices.tables[5]) words += " force=totals";
    return "\"" + Trim(Lower(words)) + "\"";
}

std::string X12Command(const X12Choices& choices) {
    std::string block = choices.monthly ? "<M" : "<Q";
    if (!choices.period.empty()) block += ' ' + choices.period;
    block += " Report Decimals " + choices.decimals + ">";
    return "X12A " + block + " " + Trim(choices.series) + " " +
           JoinTables(X12Tables, choices.tables, X12Tables.size()) + " " + X12Settings(choices) +
           ";";
}

X12Translation TranslateX12(const X12Choices& choices, const std::string& option_block) {
    X12Translation result;
    V11Choices v11;
    v11.monthly = choices.monthly;
    v11.names = Trim(choices.series);
    // Copies by index, which relies on X12Tables starting with the five X11Tables in the same
    // order; SAA at index 5 stays behind.
    for (std::size_t i = 0; i < X11Tables.size(); ++i)
        v11.tables[i] = choices.tables[i];
    // With SAA alone checked no table is copied, so V11Command still sends D11 and Summary.
    v11.summary = false;
    // Log additive is a multiplicative model fitted on logarithms; pseudo additive has no
    // counterpart in the X-11 programs.
    v11.multiplicative = choices.mode != 1;
    if (choices.mode == 3) result.not_carried.emplace_back("mode=pseudoadd");
    // "4" is sent as "3" and noted as "decimals 4"; empty text reads as 0 here and is sent as "1".
    const int decimals = std::atoi(choices.decimals.c_str());
    if (decimals > 3) {
        v11.decimals.assign("3");
        result.not_carried.push_back("decimals " + choices.decimals);
    } else {
        v11.decimals = choices.decimals.empty() ? std::string("1") : choices.decimals;
    }
    v11.sigma_lower = Trim(choices.sigma_lower);
    v11.sigma_upper = Trim(choices.sigma_upper);
    // This and the print setting are noted on every call, so a translation made here never has an
    // empty list.
    result.not_carried.push_back(std::string("seasonalma=") +
                                 Pick(X12AverageWords, choices.moving_average));
    result.not_carried.push_back(std::string("print=") + Pick(X12PrintWords, choices.print));
    if (choices.tables[5]) {
        result.not_carried.emplace_back("SAA");
        result.not_carried.emplace_back("force=totals");
    }
    result.command = V11Command(v11, option_block);
    return result;
}

std::string NotCarriedNote(const X12Translation& translation) {
    if (translation.not_carried.empty()) return {};
    // MSADJ and QSADJ are both five letters long.
    std::string note = "X12A items not carried over to " + translation.command.substr(0, 5) + ":";
    for (const std::string& item : translation.not_carried)
        note += ' ' + item;
    return note;
}

}  // namespace quorin::frontend::dialogs
