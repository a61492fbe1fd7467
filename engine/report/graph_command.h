// GRAPH: the settings of the GRAPH class. The engine draws no graphs; the client does.
#pragma once

#include <cstdint>

#include "kernel/engine_types.h"

namespace quorin {

struct settings_request_type;

enum GraphFont : std::uint8_t { GraphCOURIER = 1, GraphHELVETIC = 2, GraphTIMES = 3 };
enum GraphPrinterType : std::uint8_t { GraphPrinterNONE = 12 };
enum GraphPort : std::uint8_t { GraphLPT1 = 1 };

struct graph_options_type {
    bool GO = false;
    std::uint8_t FONT = GraphTIMES;
    std::uint8_t PR1TYPE = GraphPrinterNONE;
    std::uint8_t PR2TYPE = GraphPrinterNONE;
    std::uint8_t PR3TYPE = GraphPrinterNONE;
    std::uint8_t PR1PORT = GraphLPT1;
    std::uint8_t PR2PORT = GraphLPT1;
    std::uint8_t PR3PORT = GraphLPT1;
    filename PANEL;  // QUORIN.GRA
    bool MULTIPLE = false;
    bool DISPLAY = true;
    bool PRINT = false;
    bool CAPTURE = false;
};
extern graph_options_type GraphOptions;

void DefineGraphOptions(settings_request_type& request);
// The GRAPH and CHART classes at their defaults.
void ResetGraphOptions();

}  // namespace quorin
