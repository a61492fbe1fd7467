// The data dialog frmData around its working model (the tree of groups and series positions,
// the series fields, the four property tabs, the structure buttons) and the data function
// dialog frmFunction that wraps a series expression in an engine function or removes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "graph/editor/property_dialogs.h"

namespace quorin::chart {

inline constexpr const char* FunctionFormName = "frmFunction";

struct DataFunction {
    const char* text;
    const char* word;
};
// The twenty functions the dialog offers, in list order.
const std::array<DataFunction, 20>& dataFunctions();

// The function around a whole expression: found only when the first "(" comes after a name
// and is closed by the final ")", so DIFF(X)+DIFF(Y) has none.
struct EnclosingFunction {
    bool found = false;
    std::string name;   // the text before the "("
    std::string inner;  // the text between the "(" and the final ")"; all of it when not found
};
EnclosingFunction findEnclosingFunction(const std::string& expression);

// Shows frmFunction on `expression`: true with the expression replaced when the user
// confirmed, false with it unchanged when cancelled.
bool getFunction(std::string& expression);

// Shows frmData modally on the host's graph and answers its change flags.
std::int16_t showDataDialog(PropertyDialogHost& host);

// The data dialog and the data shading, legend and data background dialogs in the table of
// part dialogs, on the open graphs of the state.
void registerDataDialogs(ChartexState& state);

}  // namespace quorin::chart
