// The values every new graph and every new message starts from, and the three routines that
// turn multi-line texts into their one-line stored form and back. The defaults come from the
// renderer's own (its defaults record and font table), handed in by the caller, so that this
// unit never calls the renderer.
#pragma once

#include <array>
#include <string>

#include "graph/editor/spec/graph_spec.h"
#include "graph/renderer/frame/gra_records.h"

namespace quorin::chart {

// What the graph routines take from the renderer and the editor's settings.
struct GraphDefaultsSource {
    graph::GraDefaults render;
    // The renderer's seven font table faces.
    std::array<std::string, 7> fontTableNames;
    // False: a black background read from an old file turns white.
    bool allowBlackBackground = false;

    // The face of the renderer's default font, empty when its number names no face.
    std::string defaultFace() const;
};

// Sets the defaults of a new graph; fields not named by the defaults keep their values.
void setGraphSpecDefaults(GraphSpecType& spec, const GraphDefaultsSource& source);

// The defaults of a new message (and of every empty message place of a graph file).
void initTextFrill(TextFrillType& message);

// Replaces every occurrence of `find` in `text`; the inserted text is never searched again.
// An empty `find` changes nothing.
void replaceText(std::string& text, const std::string& find, const std::string& replacement);
// "\" to CR LF and back: titles are held with "\" between their lines, messages with CR LF.
std::string backslashToNewline(const std::string& text);
std::string newlineToBackslash(const std::string& text);

}  // namespace quorin::chart
