// The graph file (".gra"): the stored form of one GraphSpecType. The writer always makes
// format "2.00", minor version 15; the reader takes that layout and every older one ("1.50",
// "2.00" minors 0 to 14), converting old per-series records into plot groups, series and
// styles as it reads. The hand-off to the renderer goes through the same writer.
//
// Neither routine prints or raises: each returns its error number with the text to show
// (the graphFileMessage of the result), and the reader also the notices it met while it went
// on reading. A failed write leaves any old file whole; a failed read leaves the caller's
// record as it was. A read never changes the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graph/editor/spec/graph_defaults.h"
#include "graph/editor/spec/graph_spec.h"

namespace quorin::chart {

// Error numbers of the graph file routines.
enum GraphFileError : std::int32_t {
    gfeNone = 0,
    gfeOverflow = 6,     // a value the file cannot hold: the write is refused
    gfeOutOfMemory = 7,  // a file far larger than any graph file
    gfeSubscript = 9,    // a count in the file beyond what the record holds
    gfeFileNotFound = 53,
    gfeDiskFull = 61,
    gfePastEnd = 62,  // the file ends before its last item
    gfePermission = 70,
    gfeAccess = 75,  // any other failure of the file system
    gfePathNotFound = 76,
    gfeBadMessageCode = 32508,
    gfeBadTickCode = 32510,
    gfeTwoXSeries = 32762,
    gfeBubbleCharts = 32763,
    gfePieCharts = 32764,
    gfeUnsupportedFeature = 32766,
    gfeUnsupportedFormat = 32767,
};

inline constexpr std::int16_t GraphFileMinor = 15;
// Far above the largest file the format can describe.
inline constexpr std::size_t GraphFileMaxBytes = 1 << 20;

struct GraphFileResult {
    std::int32_t error = gfeNone;
    // graphFileMessage: the text to show after a nonzero error.
    std::string graphFileMessage;
    // Messages shown while reading went on ("Internal error from readGraph").
    std::vector<std::string> notices;

    bool ok() const { return error == gfeNone; }
};

// The bytes of the file, or the refusal of what does not fit. The record is never changed.
GraphFileResult encodeGraphFile(const GraphSpecType& spec, std::vector<std::uint8_t>& bytes);

// Writes through a temporary file in the same folder renamed over `path` once complete.
GraphFileResult writeGraphFile(const std::string& path, const GraphSpecType& spec);

// Reads the bytes of any layout. On success `spec` is the defaults with every item read; on
// failure `spec` is untouched. `reduced`: an old "2.00" file (minor below 13) holds 12 old
// series records instead of 20.
GraphFileResult decodeGraphFile(std::span<const std::uint8_t> bytes, GraphSpecType& spec,
                                bool reduced, const GraphDefaultsSource& source);

GraphFileResult readGraphFile(const std::string& path, GraphSpecType& spec, bool reduced,
                              const GraphDefaultsSource& source);

// The text of an error number.
std::string graphFileErrorText(std::int32_t error);

}  // namespace quorin::chart
