// The Model Information dialog's logic: the 23 rows of a model system's settings, their checks
// in the dialog's order with the message and row of the first failure, and the save that
// stores the MODInfo procedure in the base bank, writes the system's settings file, marks its
// ID in the register and puts the settings into effect in the session when the system is open.
// The form only holds the grid.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "modeldrv/core/driver_ports.h"
#include "modeldrv/core/model_register.h"

namespace quorin::modeldrv {

inline constexpr const char* ModelInfoCaption = "Model Information";
inline constexpr int ModelInfoRowCount = 23;

// One row: its caption, its tip, and for a required row the text put before "not specified."
// (nullptr for an optional row).
struct model_info_row_type {
    const char* caption;
    const char* tip;
    const char* missing;
};
const std::array<model_info_row_type, ModelInfoRowCount + 1>& ModelInfoRows();

// The grid's column 1 as typed: rows 1 to 23 (row 0 unused).
using model_info_grid_type = std::array<std::string, ModelInfoRowCount + 1>;

// What the rows become once every check passed.
struct model_info_type {
    modinfo_values_type values;
    std::string folder;        // the base bank's folder, with its closing separator
    std::string bank;          // the base bank's name, upper-cased
    std::string compile_file;  // upper-cased; empty for none
    std::string label;
};

// The verdict of the checks: the message of the first failure ("" when all passed), the row
// to select (0: none) and the values.
struct model_info_check_type {
    std::string message;
    int row = 0;
    bool stopped = false;  // the user answered No to the base-bank question
    model_info_type info;
    bool Accepted() const { return message.empty() && !stopped; }
};

// The required rows, then every test, in the dialog's order. `open_init` is the open system's
// Init setting ("" when none is open): a different base bank asks `ask` whether to go on.
model_info_check_type CheckModelInfo(const model_info_grid_type& grid, const std::string& open_init,
                                     char decimal_point,
                                     const std::function<bool(const std::string&)>& ask);

// The grid filled from the open system (the engine's globals and its settings file), or from
// a system's settings file picked with Edit; `failures` are the boxes to show, in order.
struct model_info_fill_type {
    model_info_grid_type grid;
    std::vector<std::string> failures;
    bool older_format = false;  // the settings file has no Frequency
    std::string label;
};
model_info_fill_type FillModelInfoFromSession(DriverEngine& engine,
                                              const current_model_system_type& current);
model_info_fill_type FillModelInfoFromSettings(const std::string& id);
// The notice for a settings file of an older format.
std::string OlderFormatNotice(const std::string& label);

// The settings file's values that only it holds.
std::string ModelListSetting(const std::vector<std::string>& models);
std::string InitSetting(const model_info_type& info);
std::string ObeySetting(const model_info_type& info);

// The session re-run of MODInfo for the open system, as one text, then the copy into MYSIM.
std::string RerunModInfoCommand(const model_info_type& info);
std::string CopyModInfoCommand(const model_info_type& info);

// OK: the checks, the engine work, the settings file and the register mark; 0 when saved, 1
// when the dialog stays open (`row` then names the row to select). `edit_id` is the system
// picked with Edit ("" for none).
struct model_info_save_type {
    int result = 1;
    int row = 0;
    std::string id;
};
model_info_save_type SaveModelSystem(DriverEngine& engine, DriverPresenter& presenter,
                                     ModelRegister& model_register,
                                     current_model_system_type& current, const std::string& edit_id,
                                     const model_info_grid_type& grid, char decimal_point);

}  // namespace quorin::modeldrv
