// Property dialogs of the graph as a whole and of its titles: frmGraph (font and size
// multiplier, the graph box, description, picture file, frequency and date range with the
// engine's override), frmTitle (title, subtitle, footnote) and frmAxisTitle (the three axis
// titles). Each is shown modally on one graph and reports its change flags.
#pragma once

#include <cstdint>
#include <functional>

#include "graph/editor/chartex_state.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::chart {

inline constexpr const char* TitleFormName = "frmTitle";
inline constexpr const char* AxisTitleFormName = "frmAxisTitle";
inline constexpr const char* GraphFormName = "frmGraph";

// What a property dialog works on: the graph it edits, its dirty flag, and how the editor
// takes the changes of an Apply at once. The part it was opened on is state.dialogPart, which
// the dialog moves when it reports another part.
struct PropertyDialogHost {
    ChartexState& state;
    GraphSpecType& spec;
    std::int16_t& isDirty;
    std::function<void(std::int16_t flags)> apply;
};

// Each shows its dialog modally and answers the change flags of OK (0 after Cancel).
std::int16_t showTitleDialog(PropertyDialogHost& host, bool axisTitles);
std::int16_t showGraphDialog(PropertyDialogHost& host);

// The engine's frequency and range as the graph dialog shows them: the name with a capital
// first letter and the first and last periods as year:month:day; all empty when the session
// gives none.
struct EngineFrequencyRange {
    std::string frequency, from, to;
};
EngineFrequencyRange readEngineFrequencyRange(ChartexState& state);
// Periods a year of an engine frequency code; 0 for codes without a fixed count.
int periodsPerYear(std::int32_t code);

// Registers `show` as the dialog of the part named `name`: it opens on the graph of
// state.dialogGraph (with none there it answers 0) and what it stores is drawn at once.
void registerGraphDialog(ChartexState& state, const char* name,
                         std::function<std::int16_t(PropertyDialogHost&)> show);
// Puts the three dialogs into the table of part dialogs, on the open graphs of the state.
void registerPropertyDialogs(ChartexState& state);

}  // namespace quorin::chart
