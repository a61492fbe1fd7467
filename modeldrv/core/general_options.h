// The driver's General Options dialog: the frequency and period of the next command built with
// option blocks, or set in the session at once ("&Save Options").
#pragma once

#include <array>
#include <string>

#include "frontend/session/text_routines.h"
#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

struct frequency_entry_type {
    const char* caption;
    const char* word;  // the engine's "Current Frequency" that selects the entry
};
inline constexpr std::array<frequency_entry_type, 17> GeneralFrequencies = {{
    {"Annual", "ANNUAL"},
    {"SemiAnnual", "SEMIANNUAL"},
    {"Quarterly", "QUARTERLY"},
    {"Bimonthly Jan", "BIMONTHLY JANUARY"},
    {"BiMonthly Feb", "BIMONTHLY FEBRUARY"},
    {"Monthly", "MONTHLY"},
    {"Tenday", "TENDAY"},
    {"Weekly Sun", "WEEKLY SUNDAY"},
    {"Weekly Mon", "WEEKLY MONDAY"},
    {"Weekly Tue", "WEEKLY TUESDAY"},
    {"Weekly Wed", "WEEKLY WEDNESDAY"},
    {"Weekly Thu", "WEEKLY THURSDAY"},
    {"Weekly Fri", "WEEKLY FRIDAY"},
    {"Weekly Sat", "WEEKLY SATURDAY"},
    {"Daily Mon-Fri", "DAILY MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY"},
    {"Daily Mon-Sat", "DAILY MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY,SATURDAY"},
    {"Daily Sun-Sat", "DAILY SUNDAY,MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY,SATURDAY"},
}};

// What the dialog shows at load: the entry of the session's frequency (Annual for any other
// word or none) and its period ("80" to "84" when the engine cannot say).
struct general_options_load_type {
    int frequency_item = 0;
    std::string first;
    std::string last;
};
general_options_load_type LoadGeneralOptions(DriverEngine& engine);

// OK: with `save`, "Set Frequency <f>;" and "Set Period <p>;" are sent (each only when not
// empty, a refusal told); without, the frequency and period go to slots 0 and 1.
void RunGeneralOptionsOk(DriverEngine& engine, DriverPresenter& presenter,
                         const std::string& frequency, const std::string& first,
                         const std::string& last, bool save, frontend::CommandOptionSlots& slots);

}  // namespace quorin::modeldrv
