// The single-series pick list the goal search opens for its target and lever: the members of
// the model's endogenous or exogenous list, and the index text of the series a click picks.
#pragma once

#include <string>
#include <vector>

#include "modeldrv/core/driver_ports.h"

namespace quorin::modeldrv {

inline constexpr const char* EndogenousListName = "_ENDOGENOUS_";
inline constexpr const char* ExogenousListName = "_EXOGENOUS_";

struct pick_list_type {
    std::string caption;
    std::string bank;       // where the index texts are read
    std::string frequency;  // the model's
    std::vector<std::string> items;
    std::string message;  // the box to show when there is nothing to pick
};
// The list of `list_name`'s members, the bank the display bank while the display tools run,
// else the base bank.
pick_list_type LoadSinglePickList(DriverEngine& engine, const std::string& list_name,
                                  bool display_active);
// The candidates of a display: the display lists, then the model's endogenous series.
pick_list_type LoadSeriesPickList(DriverEngine& engine, bool display_active);
// The candidates of a change: the change lists, then the exogenous (or stochastic) series.
// `list_name` is the member list; the message names it when it has no members.
pick_list_type LoadChangePickList(DriverEngine& engine, const std::string& list_name);
// The items "#BANK:LIST.VERSION" of every list in every version of a list bank.
std::vector<std::string> ListBankItems(DriverEngine& engine, const std::string& bank);
// The index text of the series on display (the viewer), or the object's name when the engine
// has none; lines at each "\", upper-cased.
std::string SeriesIndexViewerText(DriverEngine& engine, const std::string& series);
// The index text of an item: a "#" item names its list, else the series in the bank at the
// model's frequency; lines at each "\", upper-cased. False when the engine has none.
bool PickItemIndexText(DriverEngine& engine, const pick_list_type& list, const std::string& item,
                       std::string& text);

}  // namespace quorin::modeldrv
