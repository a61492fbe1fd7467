// Session settings: the session record, the saved copy that undoes what a command changed
// for itself, and the defaults of every class.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct session_type {
    std::uint8_t frequency_kind = 0;  // 0 ANNUAL .. 9 PERIODIC
    std::int32_t first_period = 80;
    std::int32_t last_period = 85;
    std::int32_t frequency_code = 100;
    std::array<Name16, 31> default_versions{};  // by object type code
};

// What a procedure call restores before each of its commands.
struct call_defaults_type {
    std::int32_t frequency_code = 0;
    std::int32_t first_period = 0;
    std::int32_t last_period = 0;
    std::int32_t tolerate = 0;
};

struct settings_unit_type {
    session_type session;
    session_type saved_session;
    std::uint16_t changed_mask = 0;
    bool options_being_parsed = false;
    std::int32_t TOLERATE = 0;
    std::int32_t saved_TOLERATE = 0;
    bool MONITOR = false;
};
extern settings_unit_type Settings;

void SetAllDefaults();
void SaveSessionSettings();
void RestoreSessionSettings();
void MarkSettingsChanged(std::uint8_t class_code);
void ApplyChangedSettings();

// The session's default version of an object type ("NULL" unless set).
const Name16& DefaultVersion(std::uint8_t type_code);

// SET and QUERY, run by the command reader.
void SetCommand();
void QueryCommand();

}  // namespace quorin
