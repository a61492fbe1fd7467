// TPrintFile: the lines of a text file as one print job of monospaced pages.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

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

// The file's lines without their ends; false when it cannot be opened or read.
bool ReadLines(const char* path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return !in.bad();
}

bool PrintLines(const std::string& name, const std::vector<std::string>& lines) {
    gfx::PrintJob job;
    if (!job.StartDocument(name, gfx::PrintDestination{})) return false;
    const double page_height = A4.height_cm / 2.54 * Dpi;
    const int per_page = std::max(1, static_cast<int>((page_height - 2 * Margin) / LineStep));
    gfx::TextStyle style;
    style.face = "Courier New";
    style.size_points = TextPoints;
    std::size_t next = 0;
    do {
        if (!job.StartPage(A4)) return false;
        gfx::Canvas* canvas = job.PageCanvas();
        if (canvas == nullptr || !canvas->SetTextStyle(style)) return false;
        for (int row = 0; row < per_page && next < lines.size(); ++row, ++next) {
            // Text is Windows-1252; blank lines need no drawing.
            const std::string utf8 = ui::FromModelText(lines[next]);
            if (utf8.find_first_not_of(" \t") == std::string::npos) continue;
            if (!canvas->Text({Margin, Margin + row * LineStep}, utf8)) return false;
        }
        if (!job.EndPage()) return false;
    } while (next < lines.size());
    return job.EndDocument();
}

}  // namespace

extern "C" {

std::int32_t TPrintFile(const char* path) {
    if (path == nullptr) return 1;
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) return 1;
    try {
        return PrintLines(path, lines) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

}  // extern "C"
