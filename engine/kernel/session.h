// The session record: the session's frequency, period and default versions, how objects
// written now meet stored ones, and the values the settings classes keep for themselves,
// with the copy saved between commands. Reading and changing them is kernel/settings' work.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/dates.h"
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
    calendar_settings_type calendar;
};

// How an object written now meets one already stored (shared by GLOBAL and DATABANK).
enum ModifyChoice : std::uint8_t { ModifyOverlay = 1, ModifyExtend = 2, ModifyReplace = 3 };
struct write_modes_type {
    bool OVERWRIT = true;
    bool CREATE = false;
    bool UPDATE = false;
    std::uint8_t MODIFY = ModifyOverlay;
};

// The graphics settings, shared by the FORMAT and CHART classes.
enum ChartDevice : std::uint8_t { ChartDeviceNULL = 7 };
struct graphics_settings_type {
    std::uint8_t SDEVICE = ChartDeviceNULL;
    std::int32_t PPORT = 1;
    std::int32_t SPORT = 2;
    filename FONT;  // SIMPLEX.FNT
    bool BIOS = false;
    bool CENTIMET = false;
};

// The parts of the saved copy that have no saved field in their own unit.
struct saved_settings_type {
    period_date_type period_start;
    period_date_type period_end;
    calendar_settings_type calendar;
    write_modes_type write_modes;
    graphics_settings_type graphics;
    std::int32_t LIMIT = 500;
    bool MONITOR = false;
    bool ARGFAIL = true;
    Name16 LANGUAGE = MakeName16("ENGLISH");
    std::int32_t PROMPT = 5;
    std::int32_t G_MAX = 0;
};

struct settings_unit_type {
    session_type session;
    session_type saved_session;
    std::uint16_t changed_mask = 0;
    bool options_being_parsed = false;
    std::int32_t TOLERATE = 0;
    std::int32_t saved_TOLERATE = 0;
    bool MONITOR = false;
    std::int32_t LIMIT = 500;  // objects a collection gathers at most
    write_modes_type write_modes;
    graphics_settings_type graphics;
    saved_settings_type saved;
};
extern settings_unit_type Settings;

// The session's default version of an object type ("NULL" unless set).
const Name16& DefaultVersion(std::uint8_t type_code);

}  // namespace quorin
