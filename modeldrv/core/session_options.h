// The options dialog's logic in its three modes (session, change tool, display tool): the
// lists and boxes read from the open system's globals, and OK's checks and commands with the
// messages that keep the dialog open.
#pragma once

#include <string>
#include <vector>

#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

enum class options_mode { session, change, display };

// The caption and help topic of a mode.
const char* OptionsCaption(options_mode mode);
int OptionsHelpTopic(options_mode mode);

inline constexpr const char* ConversionItems[] = {"Average", "Total",   "First",
                                                  "Last",    "Minimum", "Maximum"};
inline constexpr const char* InterpolateItems[] = {"Spline", "Repeat", "Geometric", "Linear",
                                                   "Prorate"};
inline constexpr const char* FunctionItems[] = {"CAR", "DIFF", "PCH", "PCHYA"};
inline constexpr const char* MethodItems[] = {"REPLACE", "INCREASE", "DECREASE", "TIMES",
                                              "CAR",     "DIFF",     "PCH",      "PCHYA"};

// What the dialog shows at load.
struct options_load_type {
    std::vector<std::string> frequencies;  // empty for an annual system (the list disabled)
    int frequency_item = 0;
    int conversion_item = 0;
    int interpolate_item = 0;
    int decimals_item = 2;
    int function_item = 0;
    int method_item = 0;
    bool annual = false;  // frequency, conversion and interpolation disabled
    std::string first;    // the range boxes
    std::string last;
    std::string bank_text;  // folder and bank name
    std::string bank_caption;
    // The bank and folder the dialog remembers as set.
    std::string bank;
    std::string folder;
};
options_load_type LoadOptions(DriverEngine& engine, options_mode mode, bool annual_system);

// What the boxes hold at OK.
struct options_form_type {
    std::string bank_text;
    std::string first;
    std::string last;
    std::string frequency;  // the selected entries' texts; "" when disabled or none
    int frequency_item = 0;
    std::string conversion;
    std::string interpolate;
    std::string decimals;
    std::string function;
    std::string method;
};

// OK: the checks, the bank, the range, then each option. False while the dialog stays open
// (the message told); `bank` and `folder` are the remembered ones, updated once a bank is set.
bool RunOptionsOk(DriverEngine& engine, DriverPresenter& presenter, options_mode mode,
                  bool annual_system, const options_form_type& form, std::string& bank,
                  std::string& folder);
// The range command of OK.
std::string OptionsRangeCommand(options_mode mode, bool annual_system, const std::string& first,
                                const std::string& last);

}  // namespace quorin::modeldrv
