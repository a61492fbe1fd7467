// Session settings: the settings request that every class's settings routine serves
// (defaults, SET, command options, QUERY, one value, STORE lines, client values) with its
// typed handlers, the saved copy that undoes what a command changed for itself, and the
// option block of a command. The session record is kernel/session's; SET and QUERY are
// kernel/settings_commands'. Which routine serves a class the host's command table knows:
// it reaches this floor through the settings port.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/engine_types.h"
#include "kernel/session.h"

namespace quorin {

// ---- the settings request

enum SettingsRequestKind : std::uint8_t {
    RequestDefaults = 0,
    RequestSet = 1,
    RequestOptions = 2,  // the options of the current command
    RequestQuery = 3,
    RequestValue = 4,  // one named value as text
    RequestStore = 5,
    RequestClient = 7,  // all values as text for a client
};

struct settings_request_type {
    std::uint8_t kind = RequestDefaults;
    std::uint8_t class_code = 0;  // the class whose word the STORE lines carry
    // QUERY: with a word named after the class only the setting it abbreviates is shown.
    bool all = true;
    bool one_found = false;
    Name16 query_word = MakeName16("");
    int query_length = 0;
    // One value: the option key asked for.
    Key8 wanted = MakeKey8("");
    bool found = false;
    // One value, client values, STORE: the text receiving them. STORE lines end with a line
    // feed each; the caller writes them to its options file.
    std::string text;
};

// The typed handlers. Each acts on its variable by the request kind: the default, a value
// read (an absent value leaves the setting as it is), a QUERY line, its text, a STORE line
// when it differs from the default.
void SettingBool(settings_request_type& request, const Key8& key, bool& variable,
                 bool default_value);
void SettingInteger(settings_request_type& request, const Key8& key, std::int32_t& variable,
                    std::int32_t default_value, std::int32_t minimum, std::int32_t maximum);
void SettingIntegerReal(settings_request_type& request, const Key8& key, std::int32_t& variable,
                        std::int32_t default_value, std::int32_t minimum, std::int32_t maximum);
void SettingReal(settings_request_type& request, const Key8& key, double& variable,
                 double default_value, double minimum, double maximum);
void SettingName16(settings_request_type& request, const Key8& key, Name16& variable,
                   const Name16& default_value);
// The word NULL gives a blank name, shown as NULL.
void SettingNameOrNull(settings_request_type& request, const Key8& key, Name16& variable,
                       const Name16& default_value);
// A version name; the 16th byte of the variable is kept.
void SettingVersion(settings_request_type& request, const Key8& key, Name16& variable,
                    const Name16& default_value);
void SettingObjectName(settings_request_type& request, const Key8& key, object_name_type& variable,
                       const object_name_type& default_value, std::uint8_t type);
void SettingFilename(settings_request_type& request, const Key8& key, filename& variable,
                     const filename& default_value);
void SettingString(settings_request_type& request, const Key8& key, std::string& variable,
                   const std::string& default_value);
// choices: the option keys whose words are the choice words; the value counts from 1.
void SettingChoice(settings_request_type& request, const Key8& key, std::uint8_t& variable,
                   std::uint8_t default_value, const Key8* choices, int count);
void SettingDays(settings_request_type& request, const Key8& key, weekday_mask_type& variable,
                 const weekday_mask_type& default_value);
void SettingWeekday(settings_request_type& request, const Key8& key, std::uint8_t& variable,
                    std::uint8_t default_value);
void SettingDate(settings_request_type& request, const Key8& key, period_date_type& variable,
                 const period_date_type& default_value, bool first_day);
void SettingCollapse(settings_request_type& request, const Key8& key, std::uint8_t& variable,
                     std::uint8_t default_value);
void SettingInterpolate(settings_request_type& request, const Key8& key, std::uint8_t& variable,
                        std::uint8_t default_value);

// QUERY support: the line start of a setting (its help text and option word), and whether
// a setting is to be shown.
void ShowSettingLabel(const Key8& key);
bool QueryWanted(settings_request_type& request, const Key8& key);
bool QueryOneWanted(settings_request_type& request);
bool MatchQueryWord(const settings_request_type& request);
// Texts of QUERY lines: a keyword as the user sees it, a weekday (0 Sunday), a name field
// without trailing blanks (its 16th byte never counts), a text padded to a width.
std::string KeywordText(int entry);
std::string DayWord(int day);
std::string NameFieldText(const Name16& name);
std::string Padded(std::string text, std::int64_t width);
// STORE support (text of the lines written to the request's file).
std::string WriteNameField(const Name16& name);
std::string WriteOptionWord(const Key8& key);
std::string WriteSettingKey(const settings_request_type& request, const Key8& key);
void WriteNameLine(settings_request_type& request, const Key8& key, const Name16& name);

// The port the host fills with its command table's class routing. Either entry may be
// empty (a unit test that starts no table): then no class has settings.
struct settings_port_type {
    // Runs the settings routine of a class code (nothing for a code without one).
    void (*class_settings)(std::uint8_t code, settings_request_type& request) = nullptr;
    // Sets the defaults of the command settings that belong to no class.
    void (*command_defaults)() = nullptr;
};
void SetSettingsPort(const settings_port_type& port);

// Runs the settings routine of a class code (nothing for a code without one).
void CommandSettings(std::uint8_t code, settings_request_type& request);
// One pass of a class's settings routine; true when it consumed anything.
bool SettingsPass(std::uint8_t code, std::uint8_t kind);
// Whether the command's tokens are used up (reads the next token when none is pending).
bool AtEndOfCommand();

void GlobalSettings(settings_request_type& request);
void FormatSettings(settings_request_type& request);
void ChartSettings(settings_request_type& request);

// ---- the session

void SetAllDefaults();
void SaveSessionSettings();
void RestoreSessionSettings();
void MarkSettingsChanged(std::uint8_t class_code);
void ApplyChangedSettings();
// The session frequency from a code; the PERIOD is recomputed.
void ChangeFrequency(std::int32_t code);
void ChangePeriod(const period_date_type& from, const period_date_type& to);
void ApplyCallDefaults(const call_defaults_type& defaults);

// The option block "<...>" that may follow a command word: a frequency and period for the
// command, then options of the command's own class, of option classes and of GLOBAL. What
// it changes lasts for the current command only. Called by a command before its arguments.
void ParseCommandOptions();
// Whether the last ParseCommandOptions found a block after the command word.
bool OptionBlockGiven();
// Runs a command routine that reads nothing before its option block: the block first, then
// the routine when the block was sound. The block may change the settings of the command's
// own class, held in own; they are put back when the routine returns, since no saved copy
// of the session covers them.
template <class Record, class Routine>
void RunAfterOptionBlock(Record& own, Routine routine) {
    const Record saved = own;
    ParseCommandOptions();
    if (CommandStatus == 1) routine();
    own = saved;
}
// The same for a command whose class has no settings.
template <class Routine>
void RunAfterOptionBlock(Routine routine) {
    ParseCommandOptions();
    if (CommandStatus == 1) routine();
}
// The frequency and period of a block; true when ">" closed the block.
bool ReadPeriodOverride();
// Options of one class, while they consume tokens; true when any was consumed.
bool ParseClassOptions(std::uint8_t code);

}  // namespace quorin
