// The Save Forecast dialog's OK: the chosen bank and label checked, the open system's forecast
// saved into the bank by the engine, and the bank registered as the base bank of a new model
// system carrying the open system's settings and the solution's status. Nothing is written to
// the settings files before the engine has saved the bank and reported the status, and the
// register mark comes last, so a failure leaves no half-made system and a retry takes the
// same ID.
#pragma once

#include <string>

#include "modeldrv/core/driver_ports.h"
#include "modeldrv/core/model_register.h"

namespace quorin::modeldrv {

inline constexpr const char* SaveForecastCaption = "Save Forecast";

// The status fields that SUMMARY leaves in #CURRENTSTATUS, in their order, by settings key.
inline constexpr const char* StatusSummaryKeys[] = {
    "Frequency",   "StartYear",    "StartPeriod",    "EndYear",    "EndPeriod",
    "Size",        "ModelBank",    "UtilityBank",    "Conversion", "Decimals",
    "Interpolate", "ChangeMethod", "ChangeFunction", "Channual",   "Omega",
    "Limit",       "Floor",        "Accuracy",       "Absolute"};

struct save_forecast_form_type {
    std::string bank;
    std::string label;
};

enum class save_forecast_focus { none, bank, label };

struct save_forecast_outcome_type {
    bool saved = false;
    // The box that takes the focus when the dialog stays open for a correction.
    save_forecast_focus focus = save_forecast_focus::none;
    std::string target_id;
};

// A bank as a system's Init command names it: the folder (quotes taken off) and the bank name.
struct init_bank_type {
    std::string folder;
    std::string bank;
};
init_bank_type InitBaseBank(const std::string& init_command);

class SaveForecastDialog {
  public:
    SaveForecastDialog(ModelRegister& model_register, const current_model_system_type& current,
                       DriverEngine& engine, DriverPresenter& presenter, std::string work_folder);

    // The OK button; the bank box's text becomes the full path of the bank.
    save_forecast_outcome_type Ok(save_forecast_form_type& form);

  private:
    bool Stop(const std::string& text, bool problem);

    ModelRegister& register_;
    const current_model_system_type& current_;
    DriverEngine& engine_;
    DriverPresenter& presenter_;
    std::string work_folder_;
};

}  // namespace quorin::modeldrv
