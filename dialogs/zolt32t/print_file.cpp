// TPrintFile: the lines of a text file as one print job of monospaced pages.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/zolt32t/text_pages.h"
#include "dialogs/zolt32t/zolt32t.h"
#include "platform/gfx/print_job.h"
#include "platform/ui/text_codec.h"

namespace {

using namespace quorin;

constexpr gfx::PageSize A4{quorin::dialogs::TextPageWidthCm, quorin::dialogs::TextPageHeightCm};
constexpr double Dpi = 96;
constexpr double Margin = 72;  // three quarters of an inch
// 16 units at 96 an inch are 12 points, which leaves 2 points between lines of 10-point text.
constexpr double LineStep = 16;
constexpr double TextPoints = 10;
constexpr double HeaderRuleGap = 10;
constexpr double HeaderTextGap = 20;

// The file's lines without their ends; false when it cannot be opened or read.
bool ReadLines(const char* path, std::vector<std::string>& lines) {
    // Binary mode keeps carriage returns in the text; SplitTextLines removes them.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    // Only a read error counts as failure. An empty file sets a flag on `all`, not on `in`, so it
    // succeeds with no lines.
    if (in.bad()) return false;
    lines = quorin::dialogs::SplitTextLines(all.str());
    return true;
}

}  // namespace

namespace quorin::dialogs {

// Accepts LF and CRLF ends, mixed or not. A final line end adds no extra line: "a\r\n\r\nb\n"
// gives "a", "" and "b", and an empty text gives no lines.
std::vector<std::string> SplitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// A header takes its line, a rule below it and a gap before the text.
double TextTop(bool with_header) {
    // 72 + 16 + 10 + 20 = 118 with a header, 72 without.
    return with_header ? Margin + LineStep + HeaderRuleGap + HeaderTextGap : Margin;
}

int LinesPerPage(bool with_header) {
    const double page_height = A4.height_cm / 2.54 * Dpi;
    // On a page 29.7 cm high this is (1122.5 - 72 - 72) / 16 = 61 lines, or 58 with a header. The
    // minimum of 1 keeps TextPageCount from dividing by zero.
    return std::max(1, static_cast<int>((page_height - TextTop(with_header) - Margin) / LineStep));
}

}  // namespace

// Rounds up: 71 lines at 61 a page give (71 + 60) / 61 = 2. No lines still give one page, so an
// empty file becomes a job with a blank page.
int TextPageCount(std::size_t line_count, bool with_header) {
    const auto per_page = static_cast<std::size_t>(LinesPerPage(with_header));
    return line_count == 0 ? 1 : static_cast<int>((line_count + per_page - 1) / per_page);
}

// Draws one page, counted from 1, without relying on earlier calls, so pages may be drawn in any
// order. A null header means none; an empty one still gets its page number and rule. False may
// leave the page partly drawn.
bool DrawTextPage(gfx::Canvas& canvas, const std::vector<std::string>& lines,
                  const std::string* header, int page) {
    const int per_page = LinesPerPage(header != nullptr);
    const double page_width = A4.width_cm / 2.54 * Dpi;
    const double top = TextTop(header != nullptr);
    gfx::TextStyle style;
    style.face = "Courier New";
    style.size_points = TextPoints;
    if (page < 1 || !canvas.SetTextStyle(style)) return false;
    if (header != nullptr) {
        const std::string number = std::to_string(page);
        // Measured after the style is set, because the width that right-aligns the number depends
        // on the font.
        const double number_width = canvas.MeasureText(number).width;
        if (!header->empty() && !canvas.Text({Margin, Margin}, ui::FromModelText(*header)))
            return false;
        if (!canvas.Text({page_width - Margin - number_width, Margin}, number)) return false;
        const double rule = Margin + LineStep + HeaderRuleGap;
        if (!canvas.Line({Margin, rule}, {page_width - Margin, rule})) return false;
    }
    const std::size_t first =
        static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(per_page);
    for (std::size_t row = 0;
         row < static_cast<std::size_t>(per_page) && first + row < lines.size(); ++row) {
        // Text is Windows-1252; blank lines need no drawing.
        const std::string utf8 = ui::FromModelText(lines[first + row]);
        if (utf8.find_first_not_of(" \t") == std::string::npos) continue;
        // The height comes from the row index, not from a count of drawn lines, so skipped blank
        // lines keep their space.
        if (!canvas.Text({Margin, top + static_cast<double>(row) * LineStep}, utf8)) return false;
    }
    return true;
}

// Every page runs through StartPage, PageCanvas and EndPage inside one document. The first step
// that fails ends the function without EndDocument.
bool PrintTextLines(const std::string& name, const std::vector<std::string>& lines,
                    const std::string* header) {
    gfx::PrintJob job;
    if (!job.StartDocument(name, gfx::PrintDestination{})) return false;
    const int pages = TextPageCount(lines.size(), header != nullptr);
    for (int page = 1; page <= pages; ++page) {
        if (!job.StartPage(A4)) return false;
        gfx::Canvas* canvas = job.PageCanvas();
        if (canvas == nullptr || !DrawTextPage(*canvas, lines, header, page)) return false;
        if (!job.EndPage()) return false;
    }
    return job.EndDocument();
}

}  // namespace quorin::dialogs

extern "C" {

// Prints without a header, with the path as the job's name. A null path or an unreadable file
// returns 1 before any job is started.
std::int32_t TPrintFile(const char* path) {
    if (path == nullptr) return 1;
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) return 1;
    try {
        return quorin::dialogs::PrintTextLines(path, lines, nullptr) ? 0 : 1;
    } catch (...) {
        // Callers use a C interface, so an exception from printing becomes the failure result
        // here.
        return 1;
    }
}

}  // extern "C"
