// The driver's General Options (general_options.h).

#include "modeldrv/core/general_options.h"

#include "modeldrv/core/model_register.h"

namespace quorin::modeldrv {

using frontend::Trim;
using frontend::UpperCase;

// Carries the frequency and period between the session and the General Options dialog. Loading
// turns three engine globals into a list entry and two trimmed texts, with defaults for what
// cannot be read. OK goes the other way: the values are either sent to the session as commands or
// left in the caller's slots for the next command.
general_options_load_type LoadGeneralOptions(DriverEngine& engine) {
    general_options_load_type load;
    std::string frequency;
    if (!engine.ReadGlobal("Current Frequency", frequency)) frequency = "ANNUAL";
    frequency = UpperCase(Trim(frequency));
    // A word outside the table leaves frequency_item at its initial 0, so "HOURLY" shows as
    // Annual.
    for (std::size_t k = 0; k < GeneralFrequencies.size(); ++k)
        if (frequency == GeneralFrequencies[k].word) load.frequency_item = static_cast<int>(k);
    if (!engine.ReadGlobal("Current Period Start", load.first)) load.first = "80";
    if (!engine.ReadGlobal("Current Period End", load.last)) load.last = "84";
    load.first = Trim(load.first);
    load.last = Trim(load.last);
    return load;
}

void RunGeneralOptionsOk(DriverEngine& engine, DriverPresenter& presenter,
                         const std::string& frequency, const std::string& first,
                         const std::string& last, bool save, frontend::CommandOptionSlots& slots) {
    const std::string chosen = Trim(frequency);
    // Trimming removes the joining blank when a bound is empty, so two empty bounds give an empty
    // period.
    const std::string period = Trim(first + " " + last);
    if (!save) {
        slots.slot[0] = chosen;
        slots.slot[1] = period;
        return;
    }
    // A refused frequency is told but does not stop the period from being sent.
    if (!chosen.empty() && engine.ExecuteShared("Set Frequency " + chosen + ";", 0).Failed())
        presenter.ShowInfo("Could not Set Frequency.", ProgramTitle);
    if (!period.empty() && engine.ExecuteShared("Set Period " + period + ";", 0).Failed())
        presenter.ShowInfo("Could not Set Period.", ProgramTitle);
}

}  // namespace quorin::modeldrv
