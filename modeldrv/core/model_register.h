// The register of model systems (section Model of the driver's settings file), the settings
// file of each system, the start-up conversion of systems registered by name, the record of
// the system open in the session, and the MODInfo procedure text that publishes a system's
// settings to the engine. Reads and writes go through the profile layer one key at a time, so
// a failed write never leaves a file half rewritten; nothing here talks to the engine except
// RefreshCurrentModelSystem.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

inline constexpr const char* SettingsFileName = "SIMPILOT.INI";
inline constexpr const char* ProgramTitle = "QUORIN Model Driver";
inline constexpr const char* ShortTitle = "Model Driver";
inline constexpr const char* RegisterSection = "Model";
inline constexpr int MaxModelSystems = 150;
inline constexpr std::size_t MaxLabelLength = 75;
inline constexpr int UserMenuEntries = 15;

// The 24 keys of a model system's settings, in the order a copy writes them.
const std::vector<std::string>& ModelSettingKeys();

struct current_model_system_type {
    bool IsOpen = false;
    int Index = -1;
    std::string Label;
    std::string Id;
    std::string Size;
    std::string ModelCount;
    std::string FrequencyName;
    std::string ChangeFirst;
    std::string ChangeLast;
    std::string ModelBank;
    std::string UtilityBank;
    std::string LastModelId;
};

// "MD" and the number.
std::string ModelId(int number);
// The number a register value starts with ("-1", "1", " 2x"); 0 when it starts with none.
double LeadingNumber(const std::string& text);
// Resolved path of the settings file of an ID or an older system's name: its first eight
// characters and ".INI".
std::string ModelSettingsPath(const std::string& id_or_name);
// The trimmed Label of that ID's settings file; empty when missing.
std::string ModelSystemLabel(const std::string& id);
// Deletes a file of that bare name from the settings folder; errors are ignored.
void DeleteSettingsFile(const std::string& bare_name);
void DeleteFileQuietly(const std::string& path);

class ModelRegister {
  public:
    // `settings_file`: the driver's settings file, resolved.
    explicit ModelRegister(std::string settings_file);
    const std::string& settings_file() const { return settings_file_; }

    // LoadModelRegister: the IDs in use whose settings file has a label, MD1 to MD150.
    void Load();
    const std::vector<std::string>& active_ids() const { return active_; }
    std::string ActiveModelIds() const;
    int ActiveModelCount() const { return static_cast<int>(active_.size()); }
    // Labels of the active list, position 0 first.
    std::vector<std::string> GetModelLabels() const;
    // Setting `key` of the n-th (1-based) system of the active list; empty when missing.
    std::string ModelSystemSetting(int n, const std::string& key) const;

    int CountFreeModelIds() const;
    std::string FirstFreeModelId() const;
    // A system in use other than `open_id` has the label (trimmed, any case).
    bool ModelLabelInUse(const std::string& label, const std::string& open_id) const;
    std::string FindModelIdByLabel(const std::string& label) const;

    // A key of section Model, trimmed and upper-cased ("" when missing).
    std::string ReadValue(const std::string& key) const;
    bool WriteValue(const std::string& key, const std::string& value) const;
    bool DeleteValue(const std::string& key) const;

  private:
    std::string settings_file_;
    std::vector<std::string> active_;
};

// Copies a system's settings, user menu and prompt-box place to another ID; a label longer than
// 75 characters is cut with a warning. With `delete_old` the source file goes.
void CopyModelSettings(const std::string& from_name, const std::string& to_id, bool delete_old,
                       DriverPresenter& presenter);
// The start-up conversion of systems registered by name in key Names. A name for which no ID
// is free stays in Names, untouched, and one box names it.
void MigrateNamedModelSystems(const ModelRegister& model_register, DriverPresenter& presenter);

void ResetCurrentModelSystem(current_model_system_type& current);
// The engine-global fields of the open system; a global that cannot be read leaves "".
void RefreshCurrentModelSystem(current_model_system_type& current, DriverEngine& engine);

// ---- the MODInfo procedure

struct modinfo_values_type {
    std::string frequency;  // A, Q or M
    int first_year = 0;
    int first_period = 0;
    int last_year = 0;
    int last_period = 0;
    std::vector<std::string> models;  // 1 to 7 names
    std::string size;                 // SMALL or LARGE
    std::string model_bank;
    std::string utility_bank;
    std::string conversion;
    int decimals = 0;
    std::string interpolation;
    std::string change_method;
    std::string change_function;
    int channual = 1;
    double omega = 1;
    int limit = 0;
    int floor = 0;
    int accuracy = 0;
    double absolute = 0;
};

// A number as the settings files store it: shortest decimal form, a point, no zero before it.
std::string StoredNumberText(double value);
// The procedure's text, every line ended by CR LF.
std::string BuildModInfoText(const modinfo_values_type& values);

}  // namespace quorin::modeldrv
