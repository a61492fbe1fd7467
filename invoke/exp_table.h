// The EXPTABLE client command's dialog, frmExpTable: the user names a table definition file,
// an export file, replace strings and the format options; OK runs the engine's table export
// (and, with Save Options, first stores the options as the engine's current settings).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorin::invoke {

inline constexpr const char* kExpTableForm = "frmExpTable";
inline constexpr int kExpTableHelp = 22300;

// The formats in list order, with their file extensions and file dialog filters.
inline constexpr std::array<const char*, 5> kTableFormats = {"PRI", "TXT", "CSV", "RTF", "HTM"};
inline constexpr std::array<const char*, 5> kTableExtensions = {"pri", "txt", "csv", "rtf", "htm"};
inline constexpr std::array<const char*, 5> kTableFilters = {
    "Tab Delimited Text (*.pri)|*.pri|", "Space Delimited Text (*.txt)|*.txt|",
    "Comma Delimited Text (*.csv)|*.csv|", "Rich Text Format (*.rtf)|*.rtf|",
    "Internet HTML (*.htm)|*.htm|"};
inline constexpr std::array<const char*, 3> kTableAlignments = {"Left", "Right", "Center"};

// The background, trimmed, always between double quotes.
std::string GetBackground(std::string_view background);
// "Format=F Align=A Background="b" Border=Yes|No"; HTM for a format and Left for an alignment
// outside the lists.
std::string TableOptionText(int format, int align, std::string_view background, bool border);
// The export file with its three-letter extension replaced by the format's: only when the
// trimmed name is longer than four characters and its fourth character from the end is ".".
std::string MatchFileExtension(const std::string& file, int format);
// The list positions of the engine's current settings (answers trimmed, any case).
int FormatIndexOf(std::string_view answer);
int AlignIndexOf(std::string_view answer);

// What the dialog asks of the engine: a settings query (empty on failure) and a command run
// to its end with its log and message box (true when it ended well).
struct ExpTablePorts {
    std::function<std::string(const std::string&)> query;
    std::function<bool(const std::string&)> run;
};
ExpTablePorts ExpTablePortsOfHsrv(std::int32_t hsrv);

// Shows the dialog modally until OK succeeds or the user cancels; false when it cannot be
// shown.
bool ShowExpTableDialog(const ExpTablePorts& ports);

}  // namespace quorin::invoke
