// The multi-graph page window and the composition of its command, laid out in twips.
#include "graph/editor/multi_graph.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "frontend/session/text_routines.h"
#include "graph/editor/dialog_layout.h"
#include "graph/editor/dialogs/dialog_controls.h"
#include "graph/editor/dialogs/vb_numbers.h"
#include "graph/editor/quorin_connection.h"
#include "platform/gfx/fonts.h"
#include "platform/profile/file_replace.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

using frontend::Trim;
using layout::Button;
using layout::Caption;
using layout::Place;

namespace {

// The layout of a page kind. Positions run along a row first and then down, so a position's row is
// position / columns and its column is position % columns.
struct PageGrid {
    int rows, columns;
};
// Indexed by the page kind, so the order must match KindEntries and the Page constants. The last
// two both hold eight graphs, once as four rows of two and once as two rows of four.
constexpr PageGrid Grids[] = {{1, 1}, {2, 1}, {3, 1}, {2, 2}, {3, 2}, {4, 2}, {2, 4}};

// The row chosen in the combo box is used directly as the page kind, so an entry added or moved
// here needs the same change in Grids.
const char* const KindEntries[] = {
    "1 Graph Per Page ", "2 Graphs Per Page",       "3 Graphs Per Page",      "4 Graphs Per Page",
    "6 Graphs Per Page", "8 Graphs Per Page (4x2)", "8 Graphs Per Page (2x4)"};
// CommandHead cuts the file extension out of these texts, so each must keep the form "(.XXX)" with
// three letters, and the order is that of the file type index.
const char* const FileTypeEntries[] = {"Enhanced MetaFile(.EMF)", "Windows MetaFile(.WMF)",
                                       "Encap. Postscript(.EPS)", "HPGL File(.HGL)",
                                       "JPEG File(.JPG)"};
const char* const OrdinalCaptions[] = {"Graph One",  "Graph Two", "Graph Three", "Graph Four",
                                       "Graph Five", "Graph Six", "Graph Seven", "Graph Eight"};

// Gives at least as many captions as the kind has graphs, which ArrangeFrames relies on when it
// indexes the result. The order follows the positions, along each row and then down; both
// eight-graph kinds share the numbered captions.
std::vector<std::string> FrameCaptions(int kind) {
    switch (kind) {
        case PageOne:
            return {"Full Page Graph"};
        case PageTwo:
            return {"Top", "Bottom"};
        case PageThree:
            return {"Top", "Middle", "Bottom"};
        case PageFour:
            return {"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
        case PageSix:
            return {"Top Left",     "Top Right",   "Middle Left",
                    "Middle Right", "Bottom Left", "Bottom Right"};
        default:
            return {std::begin(OrdinalCaptions), std::end(OrdinalCaptions)};
    }
}

// The line counts of the print margins by margin text and block font size 5, 10, ... 40.
struct MarginRow {
    const char* margin;
    int lines[8];
};
constexpr MarginRow TopMarginLines[] = {{"1", {4, 3, 2, 2, 2, 2, 2, 2}},
                                        {"1.5", {7, 5, 4, 4, 3, 3, 3, 3}},
                                        {"2", {9, 8, 6, 6, 4, 4, 4, 4}},
                                        {"2.5", {13, 10, 9, 9, 7, 5, 5, 5}},
                                        {"3", {16, 13, 10, 8, 7, 6, 6, 6}}};
// Close to the top table but not equal to it: margin "1.5" at size 25 gives 3 lines at the top and
// 2 at the bottom, so the two cannot be merged.
constexpr MarginRow BottomMarginLines[] = {{"1", {4, 3, 2, 2, 2, 2, 2, 2}},
                                           {"1.5", {7, 5, 4, 4, 2, 2, 2, 2}},
                                           {"2", {9, 8, 6, 6, 4, 4, 4, 4}},
                                           {"2.5", {13, 11, 8, 8, 7, 5, 5, 5}},
                                           {"3", {16, 13, 10, 8, 7, 5, 5, 5}}};

// The outer column edges by margin text "0.75", "1", "1.25", "1.5".
const char* const MarginTexts[] = {"0.75", "1", "1.25", "1.5"};
// Edges are kept as text, so they go into the command exactly as written here. This row serves the
// kinds up to four graphs and LeftEdgeMany the larger ones; they differ only for margin "1.5".
const char* const LeftEdgeFew[] = {".02", ".05", ".07", ".11"};
const char* const LeftEdgeMany[] = {".02", ".05", ".07", ".12"};
// For the one-column kinds, one to three graphs on a page; RightEdgeColumns serves the kinds with
// two or four columns.
const char* const RightEdgeOneColumn[] = {".98", ".97", ".93", ".91"};
const char* const RightEdgeColumns[] = {".98", ".95", ".93", ".91"};

// Compares the text and not the number, so "1" is found while "1.0" gives -1, as does an empty
// margin.
int MarginIndex(const std::string& margin) {
    for (int i = 0; i < 4; ++i)
        if (margin == MarginTexts[i]) return i;
    return -1;
}

// Turns the typed margin into that many blanks. The count is cut at 400 before the string is made,
// so a huge number cannot ask for a huge string; zero, a negative number or text without a number
// gives no blanks, and 2.7 gives two.
std::string Blanks(const std::string& margin) {
    const double count = leadingNumber(margin);
    return count > 0 ? std::string(static_cast<std::size_t>(std::min(count, 400.0)), ' ') : "";
}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The block's clause: keyword, the combined text in double quotes, font, size and styles.
void AppendBlock(std::string& command, const char* keyword, const PageTextBlock& block,
                 int lines_before, int lines_after) {
    const auto& t = block.texts;
    // A block with three empty texts writes nothing at all, so its font, size and style settings
    // do not reach the command either.
    if (t[0].empty() && t[1].empty() && t[2].empty()) return;
    std::array<std::string, 3> texts;
    // A backslash separates lines in these texts, so added ones become blank lines. The three
    // columns get the same number, which keeps their rows level: with two lines before it, a text
    // starts on the third row in each column.
    for (std::size_t i = 0; i < 3; ++i)
        texts[i] = Repeat("\\", lines_before) + t[i] + Repeat("\\", lines_after);
    command += std::string(" ") + keyword + " \"" +
               combineHeaders(texts[0], texts[1], texts[2], Blanks(block.margin)) + "\"";
    // "(Default)" is the first entry that Load puts into the font lists; the two spellings must
    // stay equal, or the entry would be sent as a font name.
    if (block.font != "(Default)") command += " FONT \"" + block.font + "\"";
    command += " FONTSIZE " + block.size;
    if (block.bold) command += " BOLD YES";
    if (block.italic) command += " ITALIC YES";
    if (block.underline) command += " UNDERLINE YES";
}

// The command up to its graph clauses.
std::string CommandHead(const MultiGraphPage& page) {
    // The options inside the angle brackets are followed by the capture file, the three text
    // blocks, the page size and the orientation. Parts left empty or at their default add nothing,
    // and the sequence is shared by the command that is sent and the one that is saved.
    std::string command = "GRAPH <MULTIPLE YES";
    if (page.print) command += " PRINT YES";
    if (!page.displayOn) command += " DISPLAY NO";
    if (!page.saveOutput.empty()) command += " CAPTURE YES";
    command += ">";
    if (!page.saveOutput.empty()) {
        command += " SAVEFILE " + page.saveOutput;
        // A name without a dot gets the extension of the chosen type. "page" with type 0 finds
        // "(.EMF)" in the entry and becomes "page.EMF"; with no type chosen the name stays as
        // typed.
        if (page.saveOutput.find('.') == std::string::npos && page.fileType >= 0 &&
            page.fileType < 5) {
            const std::string entry = FileTypeEntries[page.fileType];
            // The search is for "(." because a plain dot would already match in "Encap.
            // Postscript(.EPS)".
            const std::size_t open = entry.find("(.");
            command += "." + entry.substr(open + 2, 3);
        }
    }
    // The top margin is sent as blank lines before the header and the bottom margin as blank lines
    // after the footer, counted for the font size of that block. The subheader lies between them
    // and gets none.
    AppendBlock(command, "HEADER", page.header,
                marginLineCount(true, page.topMargin, page.header.size), 0);
    AppendBlock(command, "SUBHEADER", page.subheader, 0, 0);
    AppendBlock(command, "FOOTER", page.footer, 0,
                marginLineCount(false, page.bottomMargin, page.footer.size));
    // Looks at the width alone, so checkPageSize must first have made sure that width and height
    // are given together.
    if (!page.width.empty()) command += " SIZE " + page.width + " BY " + page.height;
    // Text compares with the entries Load adds; "(Default)" matches neither line and leaves the
    // orientation out.
    if (page.orientation == "Landscape") command += " ORIENTATION LANDSCAPE ";
    if (page.orientation == "Portrait") command += " ORIENTATION PORTRAIT ";
    return command;
}

}  // namespace

// Gives 0 for a kind outside the table, such as the -1 of a list with nothing chosen, so that the
// loops over positions then do nothing.
int graphsOnPage(int kind) {
    if (kind < 0 || kind > PageEightWide) return 0;
    return Grids[kind].rows * Grids[kind].columns;
}

// Returns line n, counted from 1, of a text whose lines are parted by backslashes. A line that
// exists but is empty comes back as one blank, while a line past the end comes back empty, so
// combineHeaders can tell the two apart. An empty text therefore has one line, a blank.
std::string nthLineText(const std::string& str, int n) {
    std::size_t start = 0;
    for (int line = 1; line < n; ++line) {
        const std::size_t next = str.find('\\', start);
        // Fewer than n lines: the empty result is the end mark.
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    // start may equal the length when the text ends in a backslash; substr then gives an empty
    // last line and does not throw.
    const std::size_t end = str.find('\\', start);
    std::string line =
        str.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return line.empty() ? std::string(" ") : line;
}

// Joins the three columns row by row with "^" between columns and a backslash between rows, until
// the longest column runs out. Left "A\B", center "C" and an empty right with no margin give "A^C^
// \B^^": the blank is the first line of the empty text, and the later gaps are columns already at
// their end.
std::string combineHeaders(const std::string& leftHeader, const std::string& centerHeader,
                           const std::string& rightHeader, const std::string& margin) {
    std::string combined;
    for (int n = 1;; ++n) {
        std::array<std::string, 3> line = {nthLineText(leftHeader, n), nthLineText(centerHeader, n),
                                           nthLineText(rightHeader, n)};
        if (line[0].empty() && line[1].empty() && line[2].empty()) break;
        for (std::string& text : line)
            if (text.find('#') != std::string::npos) text += ' ';
        if (n > 1) combined += "\\";
        // The margin blanks go on both sides of each row, so they also count towards the length
        // limit.
        combined += margin + line[0] + "^" + line[1] + "^" + line[2] + margin;
        // Past the cut nothing more can show.
        if (combined.size() > MaxHeaderLength) break;
    }
    // The loop stops as soon as the limit is passed, so the last row can overshoot, and the cut is
    // made here. AppendBlock adds the closing quote afterwards, which keeps the cut from removing
    // it.
    if (combined.size() > MaxHeaderLength) combined.resize(MaxHeaderLength);
    return combined;
}

// Looks up how many blank lines stand for a margin at a font size. Top margin "1.5" at size "15"
// is column 2 of its row and gives 4. A size other than 5, 10 up to 40, or a margin text that is
// not in the table, gives 0 lines.
int marginLineCount(bool top, const std::string& margin, const std::string& size) {
    int column = -1;
    for (int i = 0; i < 8; ++i)
        if (size == std::to_string(5 * (i + 1))) column = i;
    if (column < 0) return 0;
    for (const MarginRow& row : top ? TopMarginLines : BottomMarginLines)
        if (margin == row.margin) return row.lines[column];
    return 0;
}

// Names the part of the page for one graph as left, top, right and bottom edges in fractions of
// the page. For four graphs with both margins "1", position 3 is row 1 and column 1, which gives
// "window .5 .5 .95 1".
std::string windowClause(int kind, int position, const std::string& leftMargin,
                         const std::string& rightMargin) {
    // A single graph has the full page and needs no clause; a kind outside the table gives none
    // either. The test also guards the indexing of Grids that follows.
    if (kind <= PageOne || kind > PageEightWide) return {};
    const PageGrid grid = Grids[kind];
    // position must be below graphsOnPage(kind), or the row and column would run past the edge
    // lists; the two callers' loops keep to that.
    const int row = position / grid.columns, column = position % grid.columns;
    // Indexed by the number of rows, with an unused entry for 0. Row r lies between edges r and r
    // + 1, so n rows need n + 1 edges.
    static const std::vector<std::vector<const char*>> rowEdges = {
        {}, {"0", "1"}, {"0", ".5", "1"}, {"0", ".33", ".66", "1"}, {"0", ".25", ".5", ".75", "1"}};
    // A margin the tables do not name puts the outer edges at the page's edges.
    const int l = MarginIndex(leftMargin), r = MarginIndex(rightMargin);
    const std::string left = l < 0 ? "0" : (kind <= PageFour ? LeftEdgeFew : LeftEdgeMany)[l];
    const std::string right =
        r < 0 ? "1" : (kind <= PageThree ? RightEdgeOneColumn : RightEdgeColumns)[r];
    std::vector<std::pair<std::string, std::string>> columns;
    // The margins move only the outer edges. The inner ones are fixed, so a wide margin makes the
    // outer columns narrower and leaves the inner columns as they are.
    if (grid.columns == 1) columns = {{left, right}};
    if (grid.columns == 2) columns = {{left, ".49"}, {".5", right}};
    if (grid.columns == 4) columns = {{left, ".24"}, {".25", ".5"}, {".5", ".74"}, {".75", right}};
    const auto& rows = rowEdges[static_cast<std::size_t>(grid.rows)];
    return "window " + columns[static_cast<std::size_t>(column)].first + " " +
           rows[static_cast<std::size_t>(row)] + " " +
           columns[static_cast<std::size_t>(column)].second + " " +
           rows[static_cast<std::size_t>(row) + 1];
}

// The clause for one graph, with two leading blanks that commandFileText cuts off again. An empty
// file name gives no clause, but the position still comes from the caller, so with the first and
// third files filled in the third graph keeps its own place on the page.
std::string graphClause(const std::string& file, int position, const MultiGraphPage& page) {
    if (file.empty()) return {};
    std::string clause = "  USING \"" + file + "\" ";
    if (page.kind != PageOne)
        clause += windowClause(page.kind, position, page.leftMargin, page.rightMargin) + " ";
    double multiplier = 0;
    // A multiplier that is empty or not a number is left out without a message, and the graph is
    // drawn without one.
    if (!page.sizeMultiplier.empty() && isNumericText(page.sizeMultiplier, multiplier))
        clause += " SizeMult " + formatGeneral(static_cast<float>(multiplier));
    return clause;
}

// Returns the message to show, or an empty string when the size can be used; heightField then says
// which field to put the user back into. Two empty fields are accepted and mean that no size is
// sent.
std::string checkPageSize(const MultiGraphPage& page, bool& heightField) {
    heightField = false;
    double value = 0;
    // A page of no size or less cannot be drawn.
    if (!page.width.empty() && (!isNumericText(page.width, value) || !(value > 0)))
        return "Invalid Graph Width";
    if (!page.height.empty() && (!isNumericText(page.height, value) || !(value > 0))) {
        heightField = true;
        return "Invalid Graph Height";
    }
    if (page.width.empty() != page.height.empty()) {
        // Points at the field that is still empty: with width "8" and no height it is set to true.
        heightField = page.width.empty() ? false : true;
        return "You Must Specify Both Graph Height AND Graph Width";
    }
    return {};
}

// The whole command on one line, as it is sent to the engine. It does not check the page size
// itself, so checkPageSize has to come first. A kind of -1 leaves a command with no graphs.
std::string composeMultiGraphCommand(const MultiGraphPage& page) {
    std::string command = CommandHead(page);
    for (int p = 0; p < graphsOnPage(page.kind); ++p)
        command += graphClause(page.files[static_cast<std::size_t>(p)], p, page);
    return command + ";";
}

// The same command for a file, with each graph's clause on a line of its own. Both versions use
// CommandHead and graphClause, so a change to the syntax there reaches the two together.
std::string commandFileText(const MultiGraphPage& page) {
    std::string text = CommandHead(page);
    for (int p = 0; p < graphsOnPage(page.kind); ++p) {
        const std::string clause = graphClause(page.files[static_cast<std::size_t>(p)], p, page);
        // Empty positions are skipped, so they leave no blank lines; the check is also needed
        // because substr(2) on an empty string throws.
        if (!clause.empty()) text += "\r\n" + clause.substr(2);
    }
    // A carriage return, then the line end.
    return text + ";\r\r\n";
}

std::string commandFileName(const std::string& name) {
    return name.find('.') == std::string::npos ? name + ".CMD" : name;
}

// Adds to the file only when asked to and when the file exists; otherwise the text becomes the
// whole content. Returns false when the text could not be written, and ComposeAndSend then sends
// nothing.
bool writeCommandFile(const std::string& path, const std::string& text, bool append) {
    namespace fs = std::filesystem;
    // With an error_code, exists reports a path it cannot look at as not there and does not throw.
    std::error_code error;
    if (append && fs::exists(path, error)) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << text;
        // Flushed before the state is tested, since a failed write may show only when the buffer
        // reaches the file.
        out.flush();
        return static_cast<bool>(out);
    }
    // A new file is written whole beside the old one and then takes its place.
    return quorin::platform::ReplaceFileWhole(path, text);
}

namespace {

// ---- The window

constexpr int PanelWidth = 8520;
// ArrangeFrames divides these panel sizes among the rows and columns of the page, so the frames
// follow when they are changed.
constexpr int PanelHeight = 3960;

// Builds one of the three equal text blocks on the second tab, with the control names passed in so
// that Page and Wire can find them. style_index chooses the element of the shared Bold, Italic and
// Underline arrays: 0 for the header, 1 for the footer and 2 for the subheader. Page must use the
// same numbers.
void DesignBlock(ui::Form& form, ui::Control& tabs, const char* frame_name, const char* caption,
                 int top, const char* font, const char* size, const char* spin, int style_index,
                 const char* left, const char* center, const char* right, const char* margin,
                 const char* margin_spin) {
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, frame_name, 240, top, 8520, 1500,
                                   &tabs, -1, 1);
    frame.caption = caption;
    Caption(form, std::string("lbl") + font, "Font:", 120, 300, 500, &frame);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, font, 660, 260, 2400, 315, &frame).style =
        2;
    Caption(form, std::string("lbl") + size, "Size:", 3240, 300, 500, &frame);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, size, 3780, 260, 500, 315, &frame)
        .SetText("15");
    Place<ui::Control>(form, ui::ControlKind::SpinButton, spin, 4280, 260, 200, 315, &frame);
    const char* const styles[] = {"chkTextBold", "chkTextItalic", "chkTextUnderline"};
    const char* const letters[] = {"B", "I", "U"};
    for (int i = 0; i < 3; ++i)
        Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, styles[i], 4680 + i * 560, 260, 500,
                            315, &frame, style_index)
            .caption = letters[i];
    Caption(form, std::string("lbl") + margin, "Margin:", 6480, 300, 700, &frame).visible = false;
    auto& m =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, margin, 7200, 260, 500, 315, &frame);
    // The margin field is hidden but Page still reads it, so it needs a value; "0" adds no blanks.
    m.SetText("0");
    m.visible = false;
    Place<ui::Control>(form, ui::ControlKind::SpinButton, margin_spin, 7700, 260, 200, 315, &frame)
        .visible = false;
    const char* const names[] = {left, center, right};
    const char* const captions[] = {"Left", "Center", "Right"};
    for (int i = 0; i < 3; ++i) {
        Caption(form, std::string("lbl") + names[i], captions[i], 120 + i * 2800, 720, 2600,
                &frame);
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, names[i], 120 + i * 2800, 1000, 2600,
                           315, &frame);
    }
}

// Makes the controls with their places and fixed texts only. The lists are filled later by
// MultiGraphDialog::Load and the events are set by Wire, both of which look controls up by the
// names given here, so a renamed control must be changed there too.
void DesignMultiGraph(ui::Form& form) {
    form.caption = "Multi-Graph";
    form.border_style = 3;
    form.help_context_id = 69;
    form.Resize(9315, 6585);
    auto& tabs =
        Place<ui::TabStrip>(form, ui::ControlKind::TabStrip, "tabMultiGraph", 120, 120, 9000, 5340);
    // The order of the tabs gives the number passed as the last argument of Place: 0, 1 or 2. The
    // doubled ampersand shows as a single one.
    tabs.tabs = {"Graph Placement", "Headers && Footers", "Properties"};

    // Graph Placement
    auto& kind = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbmultigraphtype", 240, 540,
                                     3000, 315, &tabs, -1, 0);
    kind.style = 2;
    auto& panel = Place<ui::Frame>(form, ui::ControlKind::Panel3D, "pnl6graphs", 240, 1020,
                                   PanelWidth, PanelHeight, &tabs, -1, 0);
    // The frames are made for the largest page, with a provisional size. ArrangeFrames gives them
    // their real places and hides those the page does not use.
    for (int i = 0; i < MultiGraphPositions; ++i) {
        auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "frameGraph", 0, 0, 1000, 1000,
                                       &panel, i);
        Place<ui::Control>(form, ui::ControlKind::Label, "lblGraph", 120, 280, 600, 255, &frame, i)
            .caption = "Graph:";
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtGraphFile", 720, 240, 1000, 315,
                           &frame, i);
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdBrowse", 1800, 240, 840,
                                 315, &frame, i)
            .caption = "Browse";
    }

    // Headers & Footers
    DesignBlock(form, tabs, "fraHeaders", "Headers", 480, "cmbHeaderFont", "txtHeaderFontSize",
                "spinHeaderFont", 0, "txtLeftHeader", "txtCenterHeader", "txtRightHeader",
                "txtHeaderMargin", "spinHeaderMargin");
    DesignBlock(form, tabs, "fraSubHeader", "Sub-Header", 2040, "cmbSubHeaderFont",
                "txtSubHeaderFontSize", "spinSubHeaderFont", 2, "txtLeftSubHeader",
                "txtCenterSubHeader", "txtRightSubHeader", "txtSubHeaderMargin",
                "spinSubHeaderMargin");
    DesignBlock(form, tabs, "fraFooters", "Footers", 3600, "cmbFooterFont", "txtFooterFontSize",
                "spinFooterFontSize", 1, "txtLeftFooter", "txtCenterFooter", "txtRightFooter",
                "txtFooterMargin", "spinFooterMargin");
    // The subheader fields get no limit here; the joined text of a block is cut to the same length
    // by combineHeaders in any case.
    for (const char* name : {"txtLeftHeader", "txtCenterHeader", "txtRightHeader", "txtLeftFooter",
                             "txtCenterFooter", "txtRightFooter"})
        form.Get<ui::TextBox>(name).max_length = static_cast<int>(MaxHeaderLength);

    // Properties
    auto& file = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraCommandFile", 240, 480, 4200,
                                  2100, &tabs, -1, 2);
    file.caption = "Command File";
    Caption(form, "lblSyntaxFile", "Save to Command File:", 120, 300, 3000, &file);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSyntaxFile", 120, 580, 2880, 315, &file);
    Button(form, "cmdCommandFileBrowse", "Browse", 3120, 550, 960, &file);
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkAppend", 120, 1040, 3600, 300, &file)
        .caption = "&Append to Command File";
    Button(form, "cmdSaveCommandFile", "&Save Command File", 120, 1500, 2400, &file);

    auto& size = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraPageOptions", 4560, 480, 4200,
                                  2100, &tabs, -1, 2);
    size.caption = "Page Options";
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkSize", 120, 280, 3600, 300, &size)
        .caption = "&Specify  Page Size";
    Caption(form, "lblWidth", "Width:", 120, 700, 1000, &size);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtWidth", 1200, 660, 900, 315, &size);
    Caption(form, "lblHeight", "Height:", 2200, 700, 800, &size);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtHeight", 3000, 660, 900, 315, &size);
    Caption(form, "lblSizeMult", "Size Multiplier:", 120, 1180, 1400, &size);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSizeMult", 1560, 1140, 700, 315, &size)
        .SetText("1.0");
    Place<ui::Control>(form, ui::ControlKind::SpinButton, "spnSizeMult", 2260, 1140, 200, 315,
                       &size);

    auto& output = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraOutputOptions", 240, 2700,
                                    4200, 1500, &tabs, -1, 2);
    output.caption = "Output Options";
    Caption(form, "lblSaveOutput", "Save Output:", 120, 320, 1200, &output);
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtSaveOutput", 1380, 280, 2700, 315,
                       &output);
    Caption(form, "lblFileType", "File Type:", 120, 760, 1200, &output);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbFileType", 1380, 720, 2700, 315,
                        &output)
        .style = 2;
    auto& save = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkSave", 120, 1120, 2000,
                                     300, &output);
    save.caption = "Save Syntax";
    // Hidden because the user does not set it: the Change handler of txtSyntaxFile ticks it while
    // a file name is given, and ComposeAndSend reads it.
    save.visible = false;

    auto& print = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraPrintOptions", 4560, 2700,
                                   4200, 2400, &tabs, -1, 2);
    print.caption = "Print Options";
    Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, "chkPrint", 120, 280, 2000, 300, &print)
        .caption = "P&rint Graph";
    Caption(form, "lblPageOrient", "Page Orientation:", 120, 720, 1600, &print);
    Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbPageOrient", 1800, 680, 2200, 315,
                        &print)
        .style = 2;
    const struct {
        const char* name;
        const char* label;
        int left, top;
    } margins[] = {{"cmbmultileftmarginNo", "Left:", 120, 1200},
                   {"cmbmultirightmarginNo", "Right:", 2100, 1200},
                   {"cmbmultitopmarginNo", "Top:", 120, 1680},
                   {"cmbmultibottommarginNo", "Bottom:", 2100, 1680}};
    for (const auto& m : margins) {
        Caption(form, std::string("lbl") + m.name, m.label, m.left, m.top + 40, 700, &print);
        Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, m.name, m.left + 760, m.top, 1000, 315,
                            &print);
    }

    // These buttons are placed on the form and not on a tab, so they stay in view whichever tab is
    // open.
    auto& draw = Button(form, "cmdDraw", "&Draw Graph", 4560, 5640, 1400);
    static_cast<ui::CommandButton&>(draw).SetDefault(true);
    Button(form, "cmdPrint", "&Print Graph", 6060, 5640, 1400);
    auto& cancel = Button(form, "cmdCancel", "&Cancel", 7560, 5640, 1400);
    static_cast<ui::CommandButton&>(cancel).SetCancel(true);
}

// The behaviour behind the form. Page gathers the controls into a plain MultiGraphPage, the
// functions above turn that into text, and ComposeAndSend saves or sends it. It holds references
// to the form and the connection, so both must outlive it.
struct MultiGraphDialog {
    MultiGraphDialog(ui::Form& f, QuorinConnection& c) : form(f), connection(c) {}
    ui::Form& form;
    QuorinConnection& connection;
    // False only while the Print button composes its command; Page copies it into the page, where
    // it becomes DISPLAY NO.
    bool isDisplayOn = true;
    // True only while the Save Command File button runs, and makes ComposeAndSend stop before the
    // engine is asked.
    bool isCommandFileOnly = false;

    ui::TextBox& Text(const std::string& name, int index = -1) {
        return form.Get<ui::TextBox>(name, index);
    }
    ui::ComboBox& Combo(const std::string& name) { return form.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const std::string& name, int index = -1) {
        return form.Get<ui::CheckBox>(name, index);
    }

    void Load() {
        auto& kind = Combo("cmbmultigraphtype");
        for (const char* entry : KindEntries)
            kind.AddItem(entry);
        for (const char* font : {"cmbHeaderFont", "cmbSubHeaderFont", "cmbFooterFont"}) {
            Combo(font).AddItem("(Default)");
            for (const std::string& name : gfx::InstalledFamilies())
                Combo(font).AddItem(name);
            Combo(font).SetListIndex(0);
        }
        // No type is chosen here, and CommandHead adds an extension only for an index from 0 to 4.
        for (const char* type : FileTypeEntries)
            Combo("cmbFileType").AddItem(type);
        for (const char* orient : {"(Default)", "Portrait", "Landscape"})
            Combo("cmbPageOrient").AddItem(orient);
        Combo("cmbPageOrient").SetListIndex(0);
        for (const char* name : {"cmbmultileftmarginNo", "cmbmultirightmarginNo"}) {
            for (const char* m : {"0.75", "1", "1.25", "1.5"})
                Combo(name).AddItem(m);
            Combo(name).SetText("1");
        }
        for (const char* name : {"cmbmultitopmarginNo", "cmbmultibottommarginNo"}) {
            for (const char* m : {"1", "1.5", "2", "2.5", "3"})
                Combo(name).AddItem(m);
            Combo(name).SetText("1");
        }
        // The dialog opens with two graphs on a page, and the direct call moves the frames out of
        // the provisional places they were made with.
        kind.SetListIndex(PageTwo);
        ArrangeFrames(PageTwo);
        // Value 2 marks the box as not applicable while there is no file name. ComposeAndSend
        // compares with 1, so it does not count as a request to append.
        Check("chkAppend").SetValue(2);
        Check("chkAppend").SetEnabled(false);
    }

    // The first n frames as the page's grid in the panel; the others hidden and disabled.
    void ArrangeFrames(int kind) {
        // Nothing is chosen in the list; the frames stay as they are, and Grids is not indexed
        // with -1.
        if (kind < 0) return;
        const PageGrid grid = Grids[kind];
        const int n = graphsOnPage(kind);
        const std::vector<std::string> captions = FrameCaptions(kind);
        // A single column is two thirds of the panel wide and starts at one sixth, which centres
        // it: 1420 + 5680 + 1420 makes 8520.
        const int area_left = grid.columns == 1 ? PanelWidth / 6 : 0;
        const int area_width = grid.columns == 1 ? PanelWidth * 2 / 3 : PanelWidth;
        const int width = area_width / grid.columns, height = PanelHeight / grid.rows;
        for (int i = 0; i < MultiGraphPositions; ++i) {
            auto& frame = form.Get("frameGraph", i);
            const bool shown = i < n;
            frame.visible = shown;
            frame.SetEnabled(shown);
            // A hidden frame keeps the file name in its field, so it is there again when a larger
            // page is chosen. Page reads it too, but composition stops at graphsOnPage and so
            // leaves it out.
            if (!shown) continue;
            frame.caption = captions[static_cast<std::size_t>(i)];
            // The offsets leave a gap around each frame. For four graphs a cell is 4260 by 1980,
            // so frame 3 lies at 4320, 2010 and measures 4140 by 1920.
            frame.left = area_left + (i % grid.columns) * width + 60;
            frame.top = (i / grid.columns) * height + 30;
            frame.width = width - 120;
            frame.height = height - 60;
            const int row_top = std::max(240, frame.height / 2 - 160);
            auto& label = form.Get("lblGraph", i);
            label.left = 100;
            label.top = row_top + 40;
            label.width = 560;
            auto& browse = form.Get("cmdBrowse", i);
            browse.width = 760;
            browse.left = frame.width - browse.width - 100;
            browse.top = row_top;
            auto& box = form.Get("txtGraphFile", i);
            box.left = 680;
            box.top = row_top;
            // The field takes what the label and the button leave. With four columns a frame is
            // 2010 wide, Browse starts at 1150, and the field gets 410.
            box.width = std::max(300, browse.left - box.left - 60);
        }
    }

    // Copies the controls as text without judging them; numbers are checked or read later by the
    // functions that use them, so those can work without a form.
    MultiGraphPage Page() {
        MultiGraphPage page;
        page.kind = Combo("cmbmultigraphtype").list_index();
        for (int i = 0; i < MultiGraphPositions; ++i)
            page.files[static_cast<std::size_t>(i)] = Text("txtGraphFile", i).text();
        auto block = [&](PageTextBlock& b, const char* font, const char* size, int style,
                         const std::array<const char*, 3>& texts, const char* margin) {
            for (std::size_t i = 0; i < 3; ++i)
                b.texts[i] = Text(texts[i]).text();
            b.font = Combo(font).text();
            b.size = Text(size).text();
            // Compared with 1, so the value 2 of a greyed box counts as off.
            b.bold = Check("chkTextBold", style).value() == 1;
            b.italic = Check("chkTextItalic", style).value() == 1;
            b.underline = Check("chkTextUnderline", style).value() == 1;
            b.margin = Text(margin).text();
        };
        block(page.header, "cmbHeaderFont", "txtHeaderFontSize", 0,
              {"txtLeftHeader", "txtCenterHeader", "txtRightHeader"}, "txtHeaderMargin");
        // The subheader uses style element 2 and the footer 1, as DesignMultiGraph placed them.
        block(page.subheader, "cmbSubHeaderFont", "txtSubHeaderFontSize", 2,
              {"txtLeftSubHeader", "txtCenterSubHeader", "txtRightSubHeader"},
              "txtSubHeaderMargin");
        block(page.footer, "cmbFooterFont", "txtFooterFontSize", 1,
              {"txtLeftFooter", "txtCenterFooter", "txtRightFooter"}, "txtFooterMargin");
        page.width = Text("txtWidth").text();
        page.height = Text("txtHeight").text();
        page.sizeMultiplier = Text("txtSizeMult").text();
        page.saveOutput = Text("txtSaveOutput").text();
        page.fileType = Combo("cmbFileType").list_index();
        page.print = Check("chkPrint").value() == 1;
        page.displayOn = isDisplayOn;
        page.orientation = Combo("cmbPageOrient").text();
        page.leftMargin = Combo("cmbmultileftmarginNo").text();
        page.rightMargin = Combo("cmbmultirightmarginNo").text();
        page.topMargin = Combo("cmbmultitopmarginNo").text();
        page.bottomMargin = Combo("cmbmultibottommarginNo").text();
        return page;
    }

    void Warn(const std::string& text, const std::string& title) {
        platform::ShowMessageBox(text, title, platform::BoxOk | platform::BoxIconWarning);
    }

    // The common path of Draw, Print and Save Command File. A refused page size stops it before
    // anything is written or sent; then the command file is written if there is a name for one,
    // and the command goes to the engine unless only the file was wanted.
    void ComposeAndSend() {
        const MultiGraphPage page = Page();
        bool height_field = false;
        const std::string refusal = checkPageSize(page, height_field);
        if (!refusal.empty()) {
            Warn(refusal, form.caption);
            selectAllText(Text(height_field ? "txtHeight" : "txtWidth"));
            return;
        }
        const std::string command = composeMultiGraphCommand(page);
        // The box is ticked whenever a file name is given, so Draw and Print write the command
        // file too, and without Append they replace it each time.
        if (Check("chkSave").value() == 1) {
            const std::string name = commandFileName(Text("txtSyntaxFile").text());
            // The field shows the name that is really written, including an added .CMD.
            if (name != Text("txtSyntaxFile").text()) Text("txtSyntaxFile").SetText(name);
            if (!writeCommandFile(name, commandFileText(page), Check("chkAppend").value() == 1)) {
                Warn("Command File " + name + " could not be written", "Command File");
                return;
            }
            if (isCommandFileOnly) {
                platform::ShowMessageBox("Command File " + name + " Written", "Command File",
                                         platform::BoxOk | platform::BoxIconInformation);
                return;
            }
        }
        if (isCommandFileOnly) return;
        std::string result;
        connection.Execute(command, result);
        // What the engine gives back is shown as a warning; an empty result leaves the dialog open
        // without a message.
        if (!result.empty()) Warn(result, form.caption);
    }

    void Browse(ui::TextBox& box, const char* filter) {
        ui::CommonDialog dialog;
        dialog.filter = filter;
        dialog.flags = ui::FileHideReadOnly;
        dialog.ShowOpen();
        // A cancelled dialog leaves the text as it was. The focus returns to the field in both
        // cases.
        if (!dialog.cancelled() && !dialog.file_name.empty()) box.SetText(dialog.file_name);
        layout::Focus(box);
    }

    // Connects the form's events to this object. The handlers hold a plain this, so the object
    // must live as long as they can be called, which keep takes care of.
    void Wire(const std::shared_ptr<MultiGraphDialog>& keep) {
        form.events.Load = [this] {
            Load();
            form.left = (ui::App().screen_width() - form.width()) / 2;
            form.top = (ui::App().screen_height() - form.height()) / 2;
        };
        // The handler does nothing when called; it is there for its captured shared_ptr, which
        // keeps the object alive as long as the form holds its events. Replacing this handler
        // without keeping the pointer would leave the others with a dangling this.
        form.events.Unload = [keep](bool&) {};
        Combo("cmbmultigraphtype").events.Click = [this] {
            ArrangeFrames(Combo("cmbmultigraphtype").list_index());
        };
        for (int i = 0; i < MultiGraphPositions; ++i)
            form.Get("cmdBrowse", i).events.Click = [this, i] {
                Browse(Text("txtGraphFile", i), "Graph Files (*.GRA) | *.GRA");
            };
        form.Get("cmdCommandFileBrowse").events.Click = [this] {
            Browse(Text("txtSyntaxFile"), "Command Files (*.CMD) | *.CMD");
        };
        // Steps of 5 from 5 to 40.
        const std::pair<const char*, const char*> sizes[] = {
            {"spinHeaderFont", "txtHeaderFontSize"},
            {"spinSubHeaderFont", "txtSubHeaderFontSize"},
            {"spinFooterFontSize", "txtFooterFontSize"}};
        for (const auto& [spin, box] : sizes) {
            // The name is copied into the handler, as the loop's variables are gone when the
            // button is pressed.
            form.Get(spin).events.SpinUp = [this, name = std::string(box)] {
                const double v = leadingNumber(Text(name).text());
                // 35 goes up to 40, and a value above 35 stays. Sizes typed between the steps are
                // kept, but marginLineCount knows only the multiples of five and gives them no
                // margin lines.
                if (!(v > 35)) Text(name).SetText(formatGeneral(v + 5));
            };
            form.Get(spin).events.SpinDown = [this, name = std::string(box)] {
                const double v = leadingNumber(Text(name).text());
                if (v > 5) Text(name).SetText(formatGeneral(v - 5));
            };
        }
        form.Get("spnSizeMult").events.SpinUp = [this] {
            const double v = leadingNumber(Text("txtSizeMult").text());
            Text("txtSizeMult").SetText(formatGeneral(static_cast<float>(v + 0.1)));
        };
        form.Get("spnSizeMult").events.SpinDown = [this] {
            const double v = leadingNumber(Text("txtSizeMult").text());
            // 0.2 goes down to 0.1 and stops there, so the button cannot reach a multiplier of
            // zero.
            if (v > 0.1) Text("txtSizeMult").SetText(formatGeneral(static_cast<float>(v - 0.1)));
        };
        Check("chkSize").events.Click = [this] {
            // Only unticking acts, by clearing both fields. Ticking the box alone changes nothing
            // in the command, since Page reads the two fields and not the box.
            if (Check("chkSize").value() != 0) return;
            Text("txtWidth").SetText("");
            Text("txtHeight").SetText("");
        };
        // The tick follows the fields: it is set as soon as one of them has text and goes when
        // both are empty.
        auto size_edit = [this] {
            const bool any = !Text("txtWidth").text().empty() || !Text("txtHeight").text().empty();
            Check("chkSize").SetValue(any ? 1 : 0);
        };
        Text("txtWidth").events.Change = size_edit;
        Text("txtHeight").events.Change = size_edit;
        Text("txtSyntaxFile").events.Change = [this] {
            auto& append = Check("chkAppend");
            if (!Text("txtSyntaxFile").text().empty()) {
                Check("chkSave").SetValue(1);
                // Only the greyed value 2 is turned into 0, so a tick the user has put on Append
                // survives further typing in the file name. Emptying the name greys the box again
                // and loses the tick.
                if (append.value() == 2) append.SetValue(0);
                append.SetEnabled(true);
            } else {
                Check("chkSave").SetValue(0);
                append.SetValue(2);
                append.SetEnabled(false);
            }
        };
        form.Get("cmdDraw").events.Click = [this] {
            isDisplayOn = true;
            isCommandFileOnly = false;
            ComposeAndSend();
        };
        form.Get("cmdPrint").events.Click = [this] {
            // The user's own print choice is remembered, set to 1 for the command, and put back
            // afterwards. ComposeAndSend returns here after a refusal as well, so the box, the
            // display flag and the pointer are restored then too.
            const int printing = Check("chkPrint").value();
            Check("chkPrint").SetValue(1);
            isDisplayOn = false;
            ui::App().SetMousePointer(ui::PointerHourglass);
            ComposeAndSend();
            Check("chkPrint").SetValue(printing);
            isDisplayOn = true;
            ui::App().SetMousePointer(ui::PointerDefault);
        };
        form.Get("cmdSaveCommandFile").events.Click = [this] {
            // Without a name chkSave would be off, and ComposeAndSend would end without writing or
            // saying anything.
            if (Text("txtSyntaxFile").text().empty()) {
                Warn("You Must Specify a Command File First", "Save Command File");
                return;
            }
            isCommandFileOnly = true;
            ComposeAndSend();
            // Must be put back, since the Print button does not set this flag itself and would
            // otherwise only write the file.
            isCommandFileOnly = false;
        };
        form.Get("cmdCancel").events.Click = [this] { ui::App().Unload(form); };
    }
};

}  // namespace

// Registers the form anew at each call, so that the designer refers to the connection of this
// call, then loads it and shows it modally. The connection must stay alive until the function
// returns.
void showMultiGraphDialog(QuorinConnection& connection) {
    ui::App().RegisterForm(MultiGraphFormName, [&connection](ui::Form& form) {
        DesignMultiGraph(form);
        // The local pointer ends with this function; the copy that Wire stores in the Unload
        // handler keeps the object from then on.
        auto dialog = std::make_shared<MultiGraphDialog>(form, connection);
        dialog->Wire(dialog);
    });
    ui::Form& form = ui::App().LoadForm(MultiGraphFormName);
    form.Show(true);
    // Cancel has already unloaded the form, so it is unloaded here only when it was closed from
    // view in some other way.
    if (form.loaded()) ui::App().Unload(form);
}

}  // namespace quorin::chart
