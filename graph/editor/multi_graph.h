// The multi-graph page window frmGraphMultiple: one to eight saved graphs placed on a page with
// headers, a subheader and footers, composed into one engine command "GRAPH <MULTIPLE YES ...>"
// that the engine draws, prints or saves, and that can be kept in a command file. The
// composition is a pure function of the page's settings (MultiGraphPage); the window only
// fills them in.
#pragma once

#include <array>
#include <string>

namespace quorin::chart {

class QuorinConnection;

inline constexpr const char* MultiGraphFormName = "frmGraphMultiple";
inline constexpr int MultiGraphPositions = 8;
inline constexpr std::size_t MaxHeaderLength = 400;

// One of the three text blocks (header, subheader, footer).
struct PageTextBlock {
    std::array<std::string, 3> texts;  // left, centre, right; "\" starts a new line
    std::string font = "(Default)";
    std::string size = "15";
    bool bold = false, italic = false, underline = false;
    std::string margin = "0";  // blanks before and after each line
};

// The page kinds, in the order of the window's list.
enum MultiGraphKind : int {
    PageOne = 0,
    PageTwo = 1,
    PageThree = 2,
    PageFour = 3,
    PageSix = 4,
    PageEightTall = 5,  // 4 rows x 2 columns
    PageEightWide = 6,  // 2 rows x 4 columns
};
int graphsOnPage(int kind);

struct MultiGraphPage {
    int kind = PageTwo;
    std::array<std::string, MultiGraphPositions> files;
    PageTextBlock header, subheader, footer;
    std::string width, height;
    std::string sizeMultiplier = "1.0";
    std::string saveOutput;
    int fileType = -1;  // index of the file type list; -1 none chosen
    bool print = false;
    bool displayOn = true;
    std::string orientation = "(Default)";
    std::string leftMargin = "1", rightMargin = "1", topMargin = "1", bottomMargin = "1";
};

// Line n (from 1) of a text split at "\": an empty line inside the text is one blank, a line
// past its end is empty.
std::string nthLineText(const std::string& str, int n);
// The three columns joined line by line, "^" between them and `margin` around each line, the
// lines joined by "\"; cut to 400 characters.
std::string combineHeaders(const std::string& leftHeader, const std::string& centerHeader,
                           const std::string& rightHeader, const std::string& margin);
// The line breaks a print margin puts before each header text (top) or after each footer text
// (bottom); 0 for a margin or size the tables do not hold.
int marginLineCount(bool top, const std::string& margin, const std::string& size);
// "window x1 y1 x2 y2" of a position; "" for the full-page kind.
std::string windowClause(int kind, int position, const std::string& leftMargin,
                         const std::string& rightMargin);
// The clause of one graph file; "" for an empty file.
std::string graphClause(const std::string& file, int position, const MultiGraphPage& page);

// The checks of the page size: "" when it passes, else the message; `heightField` tells
// whether the height box is the one to focus.
std::string checkPageSize(const MultiGraphPage& page, bool& heightField);
// The whole command, ";" included (the size checks are the caller's).
std::string composeMultiGraphCommand(const MultiGraphPage& page);
// The command as a command file holds it: every graph clause on a line of its own, then a
// carriage return and CR LF.
std::string commandFileText(const MultiGraphPage& page);
// ".CMD" added to a name without a point.
std::string commandFileName(const std::string& name);
// Appends to an existing file when asked, else replaces it through a temporary file in the
// same folder, so that a failed write leaves an older file whole. False when it failed.
bool writeCommandFile(const std::string& path, const std::string& text, bool append);

// Shows the window modally; commands go through the connection.
void showMultiGraphDialog(QuorinConnection& connection);

}  // namespace quorin::chart
