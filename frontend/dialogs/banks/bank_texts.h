// The texts the bank dialogs compose from their boxes, apart from the windows: new names for
// Rename, the target of Copy, the names Count sends, the row and column parts of Display, the
// open-bank entries built from the engine's bank listing, and the path part of the OPEN
// settings. Plain functions over 8-bit texts.
#pragma once

#include <string>

namespace quorin::frontend::dialogs {

// Each ","-field of `names` reduced to its base name; a non-empty base becomes prefix + base +
// suffix; joined by ",". "" for empty names.
std::string RenameNewNames(const std::string& names, const std::string& prefix,
                           const std::string& suffix);
// prefix + "*" + suffix.
std::string WildcardName(const std::string& prefix, const std::string& suffix);
// The new name (or "*") + "." + the new version (or "*").
std::string CopyTargetNames(const std::string& new_name, const std::string& new_version);
// The names Count sends: the trimmed names or "*.*"; every ","-field without ":" gets the bank
// and ":" in front unless `bank` is empty (all banks).
std::string CountNames(const std::string& names, const std::string& bank);
// A matrix axis part of Display: start; "start-or-1,end" when an end is given; then "," and
// the list when one is given. "" when all are empty.
std::string DisplayAxisPart(const std::string& start, const std::string& end,
                            const std::string& list);
// The ","-fields of the names joined by ", " (the delete question).
std::string JoinedForQuestion(const std::string& names);
// Whether two texts have the same number of ","-fields.
bool SameFieldCount(const std::string& names, const std::string& new_names);

// One open bank's entry: its name and, in parentheses, the states primary,
// protected and auto-search that its line of the "Q Banks;" output holds; the bare name when
// the line cannot be taken apart.
std::string FormatOpenBankEntry(const std::string& bank, const std::string& banks_output);
// The search path of the OPEN settings list (field 5, a quoted text that may hold ";"), without
// its quotes; "" when the list has none.
std::string OpenSettingsPath(const std::string& settings);

}  // namespace quorin::frontend::dialogs
