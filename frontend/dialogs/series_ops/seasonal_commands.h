// The command texts of the seasonal adjustment windows, apart from the windows: the X-11 words
// MSADJ and QSADJ with their positional choices, the X12A text with its option block and quoted
// settings, and the X12A choices carried over onto an X-11 word (which our programs run)
// with the items that could not be carried.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace quorin::frontend::dialogs {

// The X-11 tables in the order the command lists them.
inline constexpr std::array<const char*, 5> X11Tables = {"D10", "D11", "D12", "D13", "C17"};
// The letters of the trading-day and holiday list entries, in list order.
inline constexpr std::array<const char*, 4> TradingLetters = {"N", "D", "A", "F"};
inline constexpr std::array<const char*, 4> HolidayLetters = {"N", "E", "A", "F"};

struct V11Choices {
    bool monthly = true;
    std::string names;
    std::array<bool, 5> tables = {true, true, false, false, false};
    bool summary = false;
    bool multiplicative = false;
    std::string decimals = "1";
    std::string print = "Short";
    std::string sigma_lower = "1.50";
    std::string sigma_upper = "2.50";
    // Monthly only.
    bool use_weights = false;
    std::array<std::string, 7> weights;  // Monday to Sunday
    bool length_of_month = false;
    int holidays = 0;  // list index
    int trading = 0;   // list index
};

// "MSADJ" or "QSADJ", the option block at once after it, the choices separated by single
// blanks, ";". With no table checked it sends D11 and Summary: `choices` is the window's state
// and the caller checks the summary box to match.
std::string V11Command(const V11Choices& choices, const std::string& option_block);

// Whether a V11 command with these choices sends Summary (no table checked, or the box checked).
bool V11SendsSummary(const V11Choices& choices);

// The X12A modes, moving averages and print choices: list texts and settings words.
inline constexpr std::array<const char*, 4> X12Modes = {"Multiplicative", "Additive",
                                                        "Log additive", "Pseudo additive"};
inline constexpr std::array<const char*, 4> X12ModeWords = {"mult", "add", "logadd", "pseudoadd"};
inline constexpr std::array<const char*, 7> X12Averages = {
    "3 x 1 moving average", "3 x 3 moving average",  "3 x 5 moving average",
    "3 x 9 moving average", "3 x 15 moving average", "Stable",
    "Choose automatically"};
inline constexpr std::array<const char*, 7> X12AverageWords = {"s3x1",  "s3x3",   "s3x5", "s3x9",
                                                               "s3x15", "stable", "msr"};
inline constexpr std::array<const char*, 4> X12Prints = {"Brief", "All Tables and Plots",
                                                         "All Tables", "None"};
inline constexpr std::array<const char*, 4> X12PrintWords = {"brief", "all", "alltables", "none"};
// D10, D11, D12, D13, C17, SAA.
inline constexpr std::array<const char*, 6> X12Tables = {"D10", "D11", "D12", "D13", "C17", "SAA"};

struct X12Choices {
    bool monthly = false;
    std::string period;    // option slot 1, may be empty
    std::string decimals;  // "0" to "5"
    std::string series;
    int mode = 0;
    int moving_average = 6;
    int print = 3;
    std::string sigma_lower = "1.50";
    std::string sigma_upper = "2.50";
    std::array<bool, 6> tables = {true, true, false, false, false, false};
};

// The quoted settings: mode, seasonal moving average, print, sigma limits, force=totals.
std::string X12Settings(const X12Choices& choices);
// "X12A <M|Q [period] Report Decimals d> series tables "settings";".
std::string X12Command(const X12Choices& choices);

// The X12A choices carried onto the X-11 word of the frequency: the series, the tables both
// take, the mode (log additive as multiplicative), the sigma limits and the decimals the X-11
// word takes; `not_carried` names each settings item left behind.
struct X12Translation {
    std::string command;
    std::vector<std::string> not_carried;
};
X12Translation TranslateX12(const X12Choices& choices, const std::string& option_block);

// The line the output window shows before the translated command runs; empty when everything
// was carried over.
std::string NotCarriedNote(const X12Translation& translation);

}  // namespace quorin::frontend::dialogs
