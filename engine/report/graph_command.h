// GRAPH: the settings of the GRAPH class and the graph requests the command sends. The engine
// draws no graphs; the client does, and answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

inline constexpr int MaxGraphElements = 12;
// Reply modes of the two request forms.
inline constexpr std::int32_t GraphSingleMode = 4;
inline constexpr std::int32_t GraphBatchMode = 257;

// One GRAPH command: the single request, or the batch request under MULTIPLE.
void RunGraphOne();

// The request text, item by item; every item ends with one blank.
class graph_request {
  public:
    void Keyword(std::string_view key);
    // The values of a settings class as the client reads them: "a;b;c".
    void ClassValues(std::string values);
    void FileName(std::string_view name);
    // A text between double quotes, or, when it holds one, between a character it lacks.
    void Quoted(std::string_view text);
    void Integer(std::int64_t value);
    // Three decimals in a field of 10.
    void Real(double value);
    void YesNo(bool value);
    // A token of the batch form, without the closing blank.
    void Raw(std::string_view text) { text_ += text; }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

// The character that encloses a text in a request: '"' unless the text holds one, else the
// first of a few usual delimiters it lacks, else any byte it lacks; 0 when it holds them all.
char TextDelimiter(std::string_view text);

}  // namespace quorin
