// Batch graph requests: one line of text, composed by the engine's GRAPH command, that names a
// graph file, titles, series and where the graph goes. The reader starts from the graph file,
// applies the request's clauses to the GraSpec and fills the output record.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/renderer/frame/gra_records.h"
#include "graph/renderer/spec/gra_page_spec.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

// Words of the request language by number; a word's number is its place in this table.
inline constexpr std::string_view kBatchKeywords[] = {
    "SCREEN",      "GRAPH",     "USING",    "TITLE",     "SUBTITLE",  "FOOTNOTE", "XAXIS",
    "YAXIS",       "YRAXIS",    "PLOT",     "PLOTFILE",  "ROTATE",    "LANDSCAP", "VIEWPORT",
    "Y1",          "X2",        "Y2",       "SIZE",      "BY",        "OUTPDEST", "PRINTNO",
    "OUTPFILE",    "ELEMENT",   "CAPTION",  "TYPE",      "<",         ">",        "SCROLL",
    "HOLD",        "DISPLAY",   "PRINT",    "CAPTURE",   "SAVEFILE",  "HEADER",   "FOOTER",
    "HORIZONTAL",  "VERTICAL",  "LEFT",     "RIGHT",     "MIDDLE",    "HALF",     "THIRD",
    "WHOLE",       "TOP",       "BOTTOM",   "WINDOW",    "FREQUENCY", "PERIOD",   "BOX",
    "YES",         "NO",        "A",        "S",         "Q",         "B",        "M",
    "T",           "W",         "D",        "SUBHEADER", "FONTSIZE",  "FONT",     "SIZEMULT",
    "ORIENTATION", "LANDSCAPE", "PORTRAIT", "BOLD",      "ITALIC",    "UNDERLINE"};
inline constexpr int kBatchUnknownWord = 69;
inline constexpr int kBatchEnd = 70;

// The lexical rules shared by the batch readers. Once a number can't be read the stream has
// failed and every later word is the end.
class BatchStream {
  public:
    explicit BatchStream(std::string_view request) : text_(request) {}

    // The next word's number (kBatchUnknownWord, kBatchEnd); the word itself in LastWord().
    int Word();
    const std::string& LastWord() const { return word_; }
    // A text between a delimiter of its own choosing; empty when none can be read.
    std::optional<std::string> Text(std::size_t most = 255);
    std::optional<std::int16_t> Integer16();
    std::optional<std::int32_t> Integer32();
    std::optional<double> Real();
    // Up to the next blank (or `stop`), at most `most` characters.
    std::string ToBlank(std::size_t most = 254, char stop = ' ');
    // Up to `stop`, blanks included, at most `most` characters.
    std::string Until(char stop, std::size_t most);
    // Everything up to and including the next ";".
    void SkipField();
    // Up to the next ";", at most `most` characters kept; the ";" is consumed.
    std::string Field(std::size_t most);
    void SkipWhite();
    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek() const { return text_[at_]; }
    void Advance() { ++at_; }
    bool Failed() const { return failed_; }

  private:
    std::optional<std::string_view> NumberText(bool real);

    std::string_view text_;
    std::size_t at_ = 0;
    bool failed_ = false;
    std::string word_;
};

// Finds a request's graph file and reads it into the GraSpec: 0, 4 when it is not found,
// or the file reader's own result.
using BatchGraphFileReader = std::function<int(GraSpec& spec, const std::string& name)>;

// The folders of a batch path list, in order; they are separated by ";" and empty ones are
// left out, so a list that names none is the current folder alone.
std::vector<std::string> SplitBatchPath(std::string_view list);

// The path of `name` in the first folder that holds it, ".gra" added when the name has no
// extension; empty when none does.
std::string FindBatchGraphFile(const std::vector<std::string>& folders, const std::string& name);

// The single-graph reader: 0 when the whole request was read, 4 to 13 from the graph file, -1
// for a word that can't stand where it is (or a number that can't be read), -2 a missing title
// or axis text, -3 a missing element text, -4 a missing caption text.
int ReadBatchRequest(GraSpec& spec, std::string_view request, const BatchGraphFileReader& files,
                     GraBatchOutput& out);

// Results of the page reader beyond those of the single-graph reader (-2 to -4).
enum BatchPageResult : int {
    kPageBadWord = -100,
    kPageBadOption = -101,
    kPageBadFrequency = -102,
    kPageNoGraph = -103,
    kPageBadStart = -104,
    kPageBadEnd = -105,
    kPageFontFirst = -106,
    kPageFontSizeFirst = -107,
    kPageWindowRange = -108,
    kPageWindowOrder = -109,
    kPageStyleFirst = -110,
};

// The page reader: the page part (output, headings and their fonts, size and orientation),
// then one part per graph, each from USING on. `default_font` names the default font slot.
// Graphs read before a fault stay on the page.
int ReadBatchPageRequest(GraPageSpec& page, std::string_view request,
                         const BatchGraphFileReader& files, const std::string& default_font,
                         GraBatchOutput& out);

// Adds a plot of this expression and caption to the first group with room for it, growing the
// last "default" group, or a new one, when none has.
void AddBatchPlot(GraSpec& spec, const std::string& expression, const std::string& caption);

}  // namespace quorin::graph
