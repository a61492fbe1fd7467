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

constexpr gfx::PageSize A4{21.0, 29.7};
constexpr double Dpi = 96;
constexpr double Margin = 72;  // three quarters of an inch
constexpr double LineStep = 16;
constexpr double TextPoints = 10;
constexpr double HeaderRuleGap = 10;
constexpr double HeaderTextGap = 20;

// The file's lines without their ends; false when it cannot be opened or read.
bool ReadLines(const char* path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    lines = quorin::dialogs::SplitTextLines(all.str());
    return true;
}

}  // namespace

namespace quorin::dialogs {

std::vector<std::string> SplitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

bool PrintTextLines(const std::string& name, const std::vector<std::string>& lines,
                    const std::string* header) {
    gfx::PrintJob job;
    if (!job.StartDocument(name, gfx::PrintDestination{})) return false;
    const double page_height = A4.height_cm / 2.54 * Dpi;
    const double page_width = A4.width_cm / 2.54 * Dpi;
    // A header takes its line, a rule below it and a gap before the text.
    const double top =
        header != nullptr ? Margin + LineStep + HeaderRuleGap + HeaderTextGap : Margin;
    const int per_page = std::max(1, static_cast<int>((page_height - top - Margin) / LineStep));
    gfx::TextStyle style;
    style.face = "Courier New";
    style.size_points = TextPoints;
    std::size_t next = 0;
    int page = 0;
    do {
        ++page;
        if (!job.StartPage(A4)) return false;
        gfx::Canvas* canvas = job.PageCanvas();
        if (canvas == nullptr || !canvas->SetTextStyle(style)) return false;
        if (header != nullptr) {
            const std::string number = std::to_string(page);
            const double number_width = canvas->MeasureText(number).width;
            if (!header->empty() && !canvas->Text({Margin, Margin}, ui::FromModelText(*header)))
                return false;
            if (!canvas->Text({page_width - Margin - number_width, Margin}, number)) return false;
            const double rule = Margin + LineStep + HeaderRuleGap;
            if (!canvas->Line({Margin, rule}, {page_width - Margin, rule})) return false;
        }
        for (int row = 0; row < per_page && next < lines.size(); ++row, ++next) {
            // Text is Windows-1252; blank lines need no drawing.
            const std::string utf8 = ui::FromModelText(lines[next]);
            if (utf8.find_first_not_of(" \t") == std::string::npos) continue;
            if (!canvas->Text({Margin, top + row * LineStep}, utf8)) return false;
        }
        if (!job.EndPage()) return false;
    } while (next < lines.size());
    return job.EndDocument();
}

}  // namespace quorin::dialogs

extern "C" {

std::int32_t TPrintFile(const char* path) {
    if (path == nullptr) return 1;
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) return 1;
    try {
        return quorin::dialogs::PrintTextLines(path, lines, nullptr) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

}  // extern "C"
