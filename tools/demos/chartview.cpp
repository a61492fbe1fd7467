// chartview: draws a chart data text (values separated by TAB, one line a set) into a PNG or
// a printed PDF page, prints what the chart control holds, or shows the chart and the graph
// tool setup dialog in windows and saves each as a PNG.
//
//   chartview DATA.txt [--type line|bar|area|symbol] [--out FILE.png|FILE.pdf] [--size WxH]
//             [--sets N] [--points N] [--legends A,B,...] [--title TEXT] [--bottom TEXT]
//             [--print-style 0-3] [--thin] [--colour SET:COLOUR] [--dump] [--screenshot DIR]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/models/graph_tool.h"
#include "platform/chart/chart.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/ui_app.h"

namespace {

using quorin::chart::Chart;
using quorin::chart::ChartKind;

// Returns 2 so that a caller can write "return Usage(...)"; main keeps 2 for bad arguments or
// settings and 1 for a picture that could not be made.
int Usage(const char* why) {
    std::fprintf(stderr,
                 "chartview: %s\nusage: chartview DATA.txt [--type line|bar|area|symbol] [--out "
                 "FILE.png|FILE.pdf]\n  [--size WxH] [--sets N] [--points N] [--legends A,B,...] "
                 "[--title TEXT] [--bottom TEXT]\n  [--print-style 0-3] [--thin] [--colour "
                 "SET:COLOUR] [--dump] [--screenshot DIR]\n",
                 why);
    return 2;
}

// The length test comes first because size() - n is unsigned and would wrap for a text shorter
// than the ending. The match is case-sensitive.
bool EndsWith(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Accepts a whole decimal number from -1000000 to 1000000 and leaves value untouched on failure.
// "12x" fails because end stops at the x, an empty text because end never moves; a number too big
// for long comes back as LONG_MAX or LONG_MIN and fails the range test.
bool ParseInt(const char* text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < -1000000 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

// The chart in a window, and the setup dialog, each saved as a PNG of its window.
int Screenshots(Chart& chart, const std::string& dir, int width, int height) {
    using namespace quorin::ui;
    // Without a display Qt would find no screen to open, so its offscreen platform is chosen. This
    // has to precede the QtBackend below, as Qt reads the variable when it starts.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The error_code overload reports a failure without throwing; a directory that already exists
    // is no error.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // A local object whose address the application holds, so the backend must be set back to null
    // before this function returns.
    QtBackend qt;
    App().Reset();
    App().SetBackend(&qt);
    Form& form = App().NewForm("frmChart");
    form.caption = "Chart";
    // The form is 16 by 40 pixels larger than the picture: an 800x600 chart gets an 816x640 form,
    // converted to twips.
    form.Resize((width + 16) * TwipsPerPixel, (height + 40) * TwipsPerPixel);
    auto& picture = form.Add<PictureBox>(ControlKind::PictureBox, "MyGraph");
    picture.left = 0;
    picture.top = 0;
    picture.width = width * TwipsPerPixel;
    picture.height = height * TwipsPerPixel;
    chart.Bind(&picture);
    int status = 0;
    // A failed draw only marks the status; both windows are still shown and saved.
    if (!chart.Draw()) {
        std::fprintf(stderr, "chartview: %s\n", chart.Error().c_str());
        status = 1;
    }
    form.Show();
    // Pending events are handled here so that the window can paint before its screenshot is taken.
    App().DoEvents();
    const std::string chart_png = dir + "/frmChart.png";
    if (!qt.Screenshot(form, chart_png)) status = 1;
    std::printf("%s\n", chart_png.c_str());

    // The picture box belongs to the form, so the chart lets go of it before the form is unloaded;
    // the chart itself outlives this function.
    chart.Bind(nullptr);
    App().Unload(form);
    quorin::frontend::GraphTool tool(dir + "/WQUORIN.INI");
    tool.Load();
    Form& setup = tool.LoadSetup();
    setup.Show();
    App().DoEvents();
    const std::string setup_png = dir + "/GraphToolSetup.png";
    if (!qt.Screenshot(setup, setup_png)) status = 1;
    std::printf("%s\n", setup_png.c_str());
    App().UnloadAll();
    App().SetBackend(nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("no data file");
    std::string data_path, out, legends, title, bottom, screenshots, colour;
    std::string type = "line";
    int width = 800, height = 600, sets = 0, points = 0, print_style = 3;
    bool dump = false, thin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it again as an
        // option or file; null when the option is last. A leading dash is not checked: "--title
        // --dump" sets the title to "--dump".
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--dump") {
            dump = true;
        } else if (arg == "--thin") {
            thin = true;
        } else if (arg == "--type" || arg == "--out" || arg == "--legends" || arg == "--title" ||
                   arg == "--bottom" || arg == "--screenshot" || arg == "--colour" ||
                   arg == "--size" || arg == "--sets" || arg == "--points" ||
                   arg == "--print-style") {
            // Called once for the whole group, since each call uses up an argument; the tests
            // below then store v by option name.
            const char* v = value();
            if (!v) return Usage(("no value after " + arg).c_str());
            if (arg == "--type") type = v;
            if (arg == "--out") out = v;
            if (arg == "--legends") legends = v;
            if (arg == "--title") title = v;
            if (arg == "--bottom") bottom = v;
            if (arg == "--screenshot") screenshots = v;
            if (arg == "--colour") colour = v;
            if (arg == "--size" && std::sscanf(v, "%dx%d", &width, &height) != 2)
                return Usage("--size is WIDTHxHEIGHT in pixels");
            if (arg == "--sets" && !ParseInt(v, sets)) return Usage("--sets needs a number");
            if (arg == "--points" && !ParseInt(v, points)) return Usage("--points needs a number");
            if (arg == "--print-style" && !ParseInt(v, print_style))
                return Usage("--print-style needs a number");
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (data_path.empty()) {
            data_path = arg;
        } else {
            return Usage("more than one data file");
        }
    }
    // With options but no data file, data_path is still empty and the run ends at the failed open
    // below.
    std::ifstream in(data_path, std::ios::binary);
    if (!in) return Usage(("cannot read " + data_path).c_str());
    std::ostringstream text;
    text << in.rdbuf();

    Chart chart;
    const struct {
        const char* name;
        ChartKind kind;
        int style;
    } kTypes[] = {{"line", ChartKind::line, 0},
                  {"bar", ChartKind::bar, 0},
                  {"area", ChartKind::area, 1},
                  {"symbol", ChartKind::line, 1}};
    // Stays false when no name matches and also when SetKind refuses the kind and style, so both
    // end in the same message.
    bool known = false;
    for (const auto& t : kTypes)
        if (type == t.name) known = chart.SetKind(t.kind, t.style);
    if (!known) return Usage(("unknown chart type " + type).c_str());
    // The || stops at the first setter that fails, so Error() is read before another setter runs.
    if (!chart.SetSetCount(sets) || !chart.SetPointCount(points) ||
        !chart.SetPrintStyle(print_style)) {
        std::fprintf(stderr, "chartview: %s\n", chart.Error().c_str());
        return 2;
    }
    chart.SetData(text.str());
    // Copied now because the calls that follow may change the chart's error. It is printed later
    // as a warning: the run goes on and the exit status is unaffected.
    std::string data_error = chart.Error();
    chart.SetThickLines(!thin);
    chart.SetTitle(title);
    chart.SetBottomTitle(bottom);
    std::istringstream names(legends);
    std::string name;
    // Legends are numbered from 0 in order, and an empty field still counts: "A,,C" gives set 0
    // "A", set 1 an empty name and set 2 "C".
    for (int s = 0; std::getline(names, name, ','); ++s)
        chart.SetLegend(s, name);
    if (!colour.empty()) {
        int set = 0, index = 0;
        // Sets count from 1 on the command line and from 0 in the chart: "2:4" calls
        // SetPointColour(1, -1, 4).
        if (std::sscanf(colour.c_str(), "%d:%d", &set, &index) != 2 ||
            !chart.SetPointColour(set - 1, -1, index)) {
            std::fprintf(stderr, "chartview: --colour SET:COLOUR: %s\n", chart.Error().c_str());
            return 2;
        }
    }
    if (!data_error.empty()) std::fprintf(stderr, "chartview: %s\n", data_error.c_str());

    int status = 0;
    if (!out.empty()) {
        // Only .pdf and .PDF print; every other ending is written as a PNG. The --size values
        // reach the PNG but not the printed page.
        const bool drawn = EndsWith(out, ".pdf") || EndsWith(out, ".PDF")
                               ? chart.Print({"", out}, data_path)
                               : chart.WritePng(out, width, height);
        if (!drawn) {
            std::fprintf(stderr, "chartview: %s\n", chart.Error().c_str());
            status = 1;
        }
    }
    if (dump) std::fputs(chart.Dump().c_str(), stdout);
    // Runs last because it binds the chart to a window's picture box and leaves it unbound. An
    // earlier failure to write the file does not prevent it.
    if (!screenshots.empty() && Screenshots(chart, screenshots, width, height) != 0) status = 1;
    return status;
}
