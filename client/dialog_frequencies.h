// The frequencies the command dialogs offer, in the engine's own phrases and in the order of
// their frequency codes: a dialog writes the chosen phrase into its command as it stands.
#pragma once

#include <array>

namespace quorin::client {

inline constexpr std::array<const char*, 17> DialogFrequencies = {"Annual",
                                                                  "SemiAnnual",
                                                                  "Quarterly",
                                                                  "BiMonthly January",
                                                                  "BiMonthly February",
                                                                  "Monthly",
                                                                  "Tenday",
                                                                  "Weekly Monday",
                                                                  "Weekly Tuesday",
                                                                  "Weekly Wednesday",
                                                                  "Weekly Thursday",
                                                                  "Weekly Friday",
                                                                  "Weekly Saturday",
                                                                  "Weekly Sunday",
                                                                  "Daily Mon-Fri",
                                                                  "Daily Mon-Sat",
                                                                  "Daily Mon-Sun"};

}  // namespace quorin::client
