// The object picker's parts that tests check without a window: the SEARCH command a choice of
// type, mask, keywords and date makes, and the chosen names written as the caller asks.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace quorin::dialogs {

inline constexpr const char* IndexForm = "frmIndex";
// The engine's scratch list the search fills.
inline constexpr const char* IndexList = "WORK:ZOLTLIB.NULL";
inline constexpr int IndexLimit = 2500;

struct index_search {
    std::string mask;     // trimmed; "*.*" when it was empty
    std::string bank;     // the mask's bank prefix, empty for none or "*"
    std::string version;  // the mask's version suffix, empty for none or "*"
    std::string command;  // the SEARCH command
    bool date_valid = true;
};

// The search for a type, a mask, three keywords and a last-update date (m/d/y, empty for
// none). A date that does not read leaves `date_valid` false and no command.
index_search BuildIndexSearch(const std::string& type, const std::string& mask,
                              const std::array<std::string, 3>& keywords, const std::string& date);

// A date typed as m/d/y (a two-digit year is taken in 1950 to 2049) as the engine's
// yy:mm:dd with the year less 1900 when above 1900; false when it is no date.
bool IndexDateText(const std::string& typed, std::string& text);

// The items chosen, in order, as the caller's names: qualified by `mode`, in lower case,
// separated by ","; kept below `size` characters, the first that does not fit ending the
// gathering. `count` is how many were written.
std::string QualifyIndexNames(const std::vector<std::string>& items, int mode,
                              const std::string& bank, const std::string& version, int size,
                              int& count);

// The display name of an item for its index text, with the mask's bank and version.
std::string IndexDisplayName(const std::string& item, const std::string& bank,
                             const std::string& version);
// The engine's index text as the memo shows it: a line at every LF and "/", no CR.
std::string IndexTextLines(const std::string& text);

}  // namespace quorin::dialogs
