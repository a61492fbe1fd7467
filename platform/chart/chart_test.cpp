// The chart control: what it reads from a data text, what it refuses, and facts of the
// pictures it draws (set colours, gaps, line widths, the plot box and its axis), its printed
// page, its clipboard formats, and its axis beside matplotlib's for the same data.
#include "platform/chart/chart.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/emf_reader.h"
#include "platform/ui/clipboard.h"

namespace quorin::chart {
namespace {

namespace fs = std::filesystem;

// The folder comes from the build as a string macro. Tests that write pictures, PDFs or metafiles
// here call create_directories first, so it need not exist beforehand, and the results stay behind
// to be looked at.
const fs::path kOutput = QUORIN_CHART_OUTPUT;

// Packs a colour as 0xRRGGBB, the layout Chart::Render fills, so that a pixel and a palette colour
// compare with ==. Red 255, green 255, blue 0 gives 0xFFFF00.
std::uint32_t Rgb(gfx::Color c) {
    return (static_cast<std::uint32_t>(c.red) << 16) | (c.green << 8) | c.blue;
}

struct Picture {
    int width = 640, height = 480;
    std::vector<std::uint32_t> pixels;
    // Pixels lie row after row from the top left. The row is widened before the multiplication so
    // that the product is not an int. There is no range check: x must be below width and y below
    // height.
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The chart is not const because drawing also renews its Layout(), which the tests read after this
// call. A failure is reported with EXPECT, since gtest's ASSERT macros cannot stand in a function
// that returns a value.
Picture Render(Chart& chart, int width = 640, int height = 480) {
    Picture picture{width, height, {}};
    EXPECT_TRUE(chart.Render(width, height, picture.pixels)) << chart.Error();
    return picture;
}

// The palette colours that stand in the plot box as whole pixels.
std::set<int> PaletteColoursInPlot(const Chart& chart, const Picture& picture) {
    // Matches exact colours, so blended edge pixels do not count. Black and white (0 and 15) are
    // left out as ink and paper, and the greys 7 and 8 because grid and frame may be grey. What
    // remains can come from the sets.
    std::set<int> found;
    // This is the box of the chart's last drawing, in the canvas units of that drawing.
    const gfx::Rect& plot = chart.Layout().plot;
    // Two pixels are left off on each side so that the frame of the plot box and its blended edge
    // stay out of the search.
    for (int y = static_cast<int>(plot.y) + 2; y < static_cast<int>(plot.y + plot.height) - 2; ++y)
        for (int x = static_cast<int>(plot.x) + 2; x < static_cast<int>(plot.x + plot.width) - 2;
             ++x)
            for (int c = 1; c < kPaletteSize - 1; ++c)
                if (c != 7 && c != 8 && picture.At(x, y) == Rgb(PaletteColour(c))) found.insert(c);
    return found;
}

// How much of column x is covered by pure-blue ink (palette colour 9) on white, in pixels.
double BlueCoverage(const Picture& picture, int x, int y0, int y1) {
    double covered = 0;
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t p = picture.At(x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Blue ink over white keeps blue at 255 and lowers red and green alike, so the loss of red
        // is the covered share: red 0 counts 1, red 128 counts 127/255, about 0.5. Greys have no
        // blue excess and drop out, as do tints where blue exceeds red by 30 or less, such as
        // (230, 230, 255).
        if (b > 200 && r == g && b - r > 30) covered += (255.0 - r) / 255.0;
    }
    return covered;
}

// Builds a chart of any kind, with lines of style 0 as the default. The set count is declared
// before the data is read, because lines beyond it are dropped. The point count stays undeclared
// and so follows the longest line of the text.
Chart LineChart(const std::string& data, int sets, ChartKind kind = ChartKind::line,
                int style = 0) {
    Chart chart;
    EXPECT_TRUE(chart.SetSetCount(sets));
    EXPECT_TRUE(chart.SetKind(kind, style));
    EXPECT_TRUE(chart.SetData(data));
    return chart;
}

// Runs a shell command and returns its standard output. The exit status is not looked at, so a
// tool that cannot run shows up as an empty or odd text, and the caller has to check what it got.
// Error output is included when the command itself adds 2>&1.
std::string RunCommand(const std::string& command) {
    std::string out;
    // The pointer closes the pipe on every way out and waits for the command to end. It does not
    // call pclose when popen gave null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buffer[4096];
    // A line longer than the buffer arrives in several pieces, which the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

struct DataCase {
    const char* name;
    // Declared counts; 0 leaves the count to the text.
    int sets, points;
    std::string text;
    std::vector<std::string> values;  // per set, as the dump prints them
    std::string error;                // a part of the error text, or empty for none
};

TEST(ChartData, DeclaredCountsWinAndTextsThatAreNoNumbersAreMissing) {
    // Fields are counted by TABs, so "1\t2\t" has three, the last one empty. With 2 points
    // declared, that third field is dropped and reported; with 0 declared, it makes the set three
    // points long and is missing. The cases also fix that blanks around a number are accepted,
    // that a bare LF ends a line, and that "1e", "0x10" and "inf" are not numbers.
    const std::vector<DataCase> cases = {
        {"plain", 2, 3, "1\t2\t3\r\n-4\t5.5\t6e2\r\n", {"1 2 3", "-4 5.5 600"}, ""},
        {"not numbers", 1, 5, "1\tNA\t\tM\t 7 \r\n", {"1 NA NA NA 7"}, ""},
        {"ragged short line", 2, 3, "1\t2\t3\r\n4\r\n", {"1 2 3", "4 NA NA"}, ""},
        {"long line", 1, 2, "1\t2\t3\t4\r\n", {"1 2"}, "2 fields lie"},
        {"closing TAB", 1, 2, "1\t2\t\r\n", {"1 2"}, "1 field lies"},
        {"extra set", 1, 2, "1\t2\r\n3\t4\r\n", {"1 2"}, "2 fields lie"},
        {"counts from the text", 0, 0, "1\t2\t\r\n3\t4\t5\n", {"1 2 NA", "3 4 5"}, ""},
        {"empty text", 2, 2, "", {"NA NA", "NA NA"}, ""},
        {"numbers with a sign or junk", 1, 4, "+3\t1e\t0x10\tinf\r\n", {"3 NA NA NA"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        ASSERT_TRUE(chart.SetSetCount(c.sets));
        ASSERT_TRUE(chart.SetPointCount(c.points));
        // True is expected in the cases with an error text too: dropped fields are reported, but
        // the rest of the data is taken.
        EXPECT_TRUE(chart.SetData(c.text));
        const std::string dump = chart.Dump();
        for (std::size_t s = 0; s < c.values.size(); ++s) {
            // The two spaces after "legend" enclose an empty legend. The dump numbers sets from 1
            // while SetColourIndex counts from 0. The closing line end belongs to the match, so a
            // surplus value at the end of the line would fail it.
            const std::string want = "set " + std::to_string(s + 1) + " legend  colour " +
                                     std::to_string(SetColourIndex(static_cast<int>(s))) +
                                     " values " + c.values[s] + "\n";
            EXPECT_NE(dump.find(want), std::string::npos) << dump;
        }
        if (c.error.empty()) {
            EXPECT_EQ(chart.Error(), "");
        } else {
            EXPECT_NE(chart.Error().find(c.error), std::string::npos) << chart.Error();
        }
    }
}

TEST(ChartSettings, AValueOutOfRangeIsRefusedByNameAndTheLastValidStateStays) {
    Chart chart;
    // Style 1 and print style 2 differ from the defaults 0 and 3, so a refusal that fell back to
    // the defaults would be noticed as well as one that stored the bad value.
    ASSERT_TRUE(chart.SetKind(ChartKind::line, 1));
    ASSERT_TRUE(chart.SetPrintStyle(2));
    struct Refusal {
        const char* property;
        std::function<bool(Chart&)> set;
    };
    // Most values stand directly beside a valid range: bar styles end at 5, area at 2, line at 7,
    // print styles at 3 and palette colours at 15. Point -1 means the whole set, which makes -2
    // the first bad point.
    const std::vector<Refusal> refusals = {
        {"ChartStyle", [](Chart& c) { return c.SetKind(ChartKind::bar, 6); }},
        {"ChartStyle", [](Chart& c) { return c.SetKind(ChartKind::area, 3); }},
        {"ChartStyle", [](Chart& c) { return c.SetKind(ChartKind::line, 8); }},
        {"PrintStyle", [](Chart& c) { return c.SetPrintStyle(4); }},
        {"PrintStyle", [](Chart& c) { return c.SetPrintStyle(-1); }},
        {"Color", [](Chart& c) { return c.SetPointColour(0, 0, 16); }},
        {"Color", [](Chart& c) { return c.SetPointColour(0, -2, 3); }},
        {"DrawMode", [](Chart& c) { return c.SetDrawMode(1); }},
        {"NumSets", [](Chart& c) { return c.SetSetCount(-1); }},
        {"NumPoints", [](Chart& c) { return c.SetPointCount(kMaxPoints + 1); }},
    };
    // One chart goes through all refusals in turn, so its state has to survive the whole series
    // and not just a single call.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.property);
        EXPECT_FALSE(r.set(chart));
        // rfind with position 0 can match at the start alone, so this asks whether the error
        // begins with the property's name and a colon.
        EXPECT_EQ(chart.Error().rfind(std::string(r.property) + ":", 0), 0u) << chart.Error();
        EXPECT_EQ(chart.Kind(), ChartKind::line);
        EXPECT_EQ(chart.Style(), 1);
        EXPECT_EQ(chart.PrintStyle(), 2);
    }
    // Drawing without a picture is an error, not a crash.
    EXPECT_FALSE(chart.SetDrawMode(kDrawModeRedraw));
}

TEST(ChartPicture, EachSetHasItsColourAndOneBarSetTakesPaletteColourNine) {
    Chart lines = LineChart("1\t3\t2\t5\r\n2\t2\t4\t1\r\n5\t1\t3\t2\r\n", 3);
    const Picture three = Render(lines);
    // The sets must be equal, so a missing set colour fails and so does a stray colour from any
    // other part of the drawing.
    EXPECT_EQ(PaletteColoursInPlot(lines, three),
              (std::set<int>{SetColourIndex(0), SetColourIndex(1), SetColourIndex(2)}));

    Chart bars = LineChart("3\t7\t-2\t5\r\n", 1, ChartKind::bar, 0);
    // Point -1 gives the colour to the whole set, so all four bars, the negative one included,
    // must show palette colour 9 and nothing else.
    ASSERT_TRUE(bars.SetPointColour(0, -1, 9));
    const Picture one = Render(bars);
    EXPECT_EQ(PaletteColoursInPlot(bars, one), std::set<int>{9});
    EXPECT_FALSE(bars.Layout().legend);
    // The negative bar stands below zero, inside the axis.
    EXPECT_LE(bars.Layout().axis_min, -2);
    EXPECT_GE(bars.Layout().axis_max, 7);
}

TEST(ChartPicture, AMissingValueLeavesAGapAndThickLinesAreTwiceAsWide) {
    // Points 1 and 5 of a flat line; the line through point 3 is drawn only without the gap.
    for (const bool gap : {false, true}) {
        SCOPED_TRACE(gap ? "gap" : "no gap");
        // With five points the third stands in the middle of the plot. When it is missing, the
        // segments from 2 to 3 and from 3 to 4 both go, and the middle column holds no ink. No
        // point colour is set, so the measurement needs the first set's own colour to be the blue
        // that BlueCoverage looks for.
        Chart chart = LineChart(gap ? "1\t1\tNA\t1\t1\r\n" : "1\t1\t1\t1\t1\r\n", 1);
        ASSERT_TRUE(chart.SetSetCount(1));
        const Picture picture = Render(chart);
        const gfx::Rect& plot = chart.Layout().plot;
        const int middle = static_cast<int>(plot.x + plot.width / 2);
        // The rows start one pixel inside the box and end one pixel before its lower edge, to keep
        // the frame out of the sum.
        const double covered = BlueCoverage(picture, middle, static_cast<int>(plot.y) + 1,
                                            static_cast<int>(plot.y + plot.height) - 1);
        if (gap) {
            EXPECT_EQ(covered, 0);
        } else {
            // More than 1.5 pixels asks for the thick pen, which is the chart's default, and
            // leaves room for soft edges.
            EXPECT_GT(covered, 1.5);
        }
    }
    double width[2] = {};
    for (const bool thick : {false, true}) {
        // The line slopes, so a column cuts it at an angle and measures more than the pen's width.
        // Both pens draw the same slope, so that factor cancels out in the ratio checked below.
        Chart chart = LineChart("1\t1.2\t1.4\t1.6\r\n", 1);
        chart.SetThickLines(thick);
        const Picture picture = Render(chart);
        const gfx::Rect& plot = chart.Layout().plot;
        // The bool serves as the index: 0 holds the thin width, 1 the thick one.
        width[thick] =
            BlueCoverage(picture, static_cast<int>(plot.x + plot.width / 2),
                         static_cast<int>(plot.y) + 1, static_cast<int>(plot.y + plot.height) - 1);
    }
    EXPECT_NEAR(width[1] / width[0], 2.0, 0.25) << width[0] << " " << width[1];
}

TEST(ChartPicture, TheAxisHoldsEveryValueAndTheLegendStandsBesideThePlot) {
    struct AxisCase {
        const char* data;
        int sets;
        ChartKind kind;
        int style;
    };
    // The cases are those where choosing an axis is hard: both signs, a narrow range far from
    // zero, very small values, negative values alone, a flat line with no range of its own, and no
    // values at all. The last two still need a minimum below the maximum.
    const std::vector<AxisCase> cases = {
        {"-3.2\t0.4\t7.9\r\n1\t2\t3\r\n", 2, ChartKind::line, 0},
        {"1000\t1010\t1005\r\n", 1, ChartKind::line, 1},
        {"0.001\t0.004\t0.002\r\n", 1, ChartKind::bar, 0},
        {"-5\t-7\t-1\r\n-2\t-3\t-4\r\n", 2, ChartKind::area, 1},
        {"4\t4\t4\r\n", 1, ChartKind::line, 0},
        {"", 1, ChartKind::bar, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        Chart chart = LineChart(c.data, c.sets, c.kind, c.style);
        // The picture is not used here; the call is made for the layout that drawing leaves in the
        // chart.
        Render(chart, 400, 300);
        const ChartLayout& layout = chart.Layout();
        EXPECT_GT(layout.plot.width, 100);
        EXPECT_LE(layout.plot.x + layout.plot.width, 400);
        EXPECT_LT(layout.axis_min, layout.axis_max);
        // A single set gets no legend, even though its legend text was never hidden.
        EXPECT_EQ(layout.legend, c.sets > 1);
        for (int s = 0; s < chart.SetCount(); ++s)
            for (int p = 0; p < chart.PointCount(); ++p)
                if (const auto v = chart.Value(s, p)) {
                    // Missing values give nullopt and are passed over, so the empty text checks
                    // nothing in this loop.
                    EXPECT_GE(*v, layout.axis_min);
                    EXPECT_LE(*v, layout.axis_max);
                }
        // The step is round: 1, 2 or 5 times a power of ten.
        const double mantissa =
            layout.axis_step / std::pow(10.0, std::floor(std::log10(layout.axis_step)));
        // Dividing by the power of ten at or below the step leaves a number from 1 up to 10. A
        // step of 0.05 has the logarithm -1.3, rounded down to -2, and 0.05 / 0.01 is 5. The
        // tolerance takes up the rounding of pow and the division.
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                    std::fabs(mantissa - 5) < 1e-9)
            << layout.axis_step;
    }
}

// matplotlib draws the same data; the two value axes agree within one tick.
TEST(ChartPicture, TheValueAxisAgreesWithMatplotlibsWithinATick) {
    // Three waves of 40 points, shifted by 10 a set and rising by 0.5 a point, give bounds that
    // are not round. The first point of the second set is 10 + 20 sin 1, about 26.83.
    std::string three;
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 40; ++p) {
            // The TAB goes before each value but the first. One after the last value would add an
            // empty field and make 41 points, as no point count is declared.
            if (p) three += "\t";
            three += std::to_string(10 * s + 20 * std::sin(0.2 * p + s) + p * 0.5);
        }
        three += "\r\n";
    }
    struct ReferenceCase {
        const char* name;
        std::string data;
        int sets;
        ChartKind kind;
        const char* reference_kind;
    };
    const std::vector<ReferenceCase> cases = {
        {"lines", three, 3, ChartKind::line, "line"},
        {"bars", "12\t-3\t25\t18\t7\t30\r\n", 1, ChartKind::bar, "bar"},
    };
    fs::create_directories(kOutput);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = kOutput / (std::string(c.name) + ".txt");
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the script reads it. Binary mode keeps CR LF as it is.
        std::ofstream(data, std::ios::binary) << c.data;
        Chart chart = LineChart(c.data, c.sets, c.kind, 0);
        ASSERT_TRUE(chart.WritePng((kOutput / (std::string(c.name) + ".png")).string(), 800, 600));
        const std::string out = RunCommand(
            "/usr/bin/python3 " QUORIN_CHART_REFERENCE " " + data.string() + " " +
            c.reference_kind + " " + (kOutput / (std::string(c.name) + "_reference.png")).string());
        int sets = 0;
        double low = 0, high = 0, step = 0;
        std::istringstream lines(out);
        std::string word;
        // Reads the script's output word by word: "sets" is followed by one number, "axis" by low,
        // high and step. Other words are skipped. A value that is no number fails the stream and
        // ends the loop.
        while (lines >> word) {
            if (word == "sets") lines >> sets;
            if (word == "axis") lines >> low >> high >> step;
        }
        // The step stays 0 when the script printed no axis, so the test stops here and shows the
        // output instead of comparing with zeros.
        ASSERT_GT(step, 0) << out;
        EXPECT_EQ(sets, chart.SetCount());
        const ChartLayout& layout = chart.Layout();
        // The two programs may choose different steps, and the coarser one sets the tolerance:
        // steps of 5 and 10 allow the ends to differ by 10.
        const double tick = std::max(step, layout.axis_step);
        EXPECT_NEAR(layout.axis_min, low, tick);
        EXPECT_NEAR(layout.axis_max, high, tick);
        EXPECT_TRUE(fs::exists(kOutput / (std::string(c.name) + "_reference.png")));
    }
}

TEST(ChartOutputs, PrintingGivesOnePageWithEmbeddedFontsAndMonochromeHasNoColour) {
    fs::create_directories(kOutput);
    // Style 3 is border and colour together; style 0 is monochrome without a border.
    for (const int style : {3, 0}) {
        SCOPED_TRACE(style);
        Chart chart = LineChart("1\t4\t2\t6\r\n3\t1\t5\t2\r\n", 2, ChartKind::bar, 0);
        chart.SetTitle("Printed");
        chart.SetLegend(0, "FIRST");
        chart.SetLegend(1, "SECOND");
        ASSERT_TRUE(chart.SetPrintStyle(style));
        const fs::path pdf = kOutput / ("printed" + std::to_string(style) + ".pdf");
        // A PDF left by an earlier run must not pass for this one.
        fs::remove(pdf);
        ASSERT_TRUE(chart.Print({"", pdf.string()}, "Chart")) << chart.Error();
        std::istringstream info(RunCommand("pdfinfo " + pdf.string()));
        std::string line;
        int pages = 0;
        while (std::getline(info, line))
            if (line.rfind("Pages:", 0) == 0) pages = std::atoi(line.c_str() + 6);
        EXPECT_EQ(pages, 1);
        const std::string fonts = RunCommand("pdffonts " + pdf.string());
        EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
        const fs::path ppm = kOutput / ("printed" + std::to_string(style));
        // With -singlefile, pdftoppm adds no page number, so the name is known: the given root and
        // ".ppm". At 30 dots an inch an A4 landscape page is about 351 x 248 pixels, which is
        // quick to scan.
        RunCommand("pdftoppm -r 30 -singlefile " + pdf.string() + " " + ppm.string());
        std::ifstream in(ppm.string() + ".ppm", std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        // In a P6 file one white-space byte separates the maximum from the pixels. It has to be
        // taken off, or all samples would shift by a byte.
        in.get();
        std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        ASSERT_EQ(magic, "P6");
        EXPECT_GT(w, h);  // landscape
        int dark = 0, coloured = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            if (rgb[i] < 128 && rgb[i + 1] < 128 && rgb[i + 2] < 128) ++dark;
            // Neighbouring channels may differ by up to 8 before a pixel counts as coloured, so
            // slight rounding in a grey does not count. (200, 200, 210) differs by 10 and does.
            if (std::abs(rgb[i] - rgb[i + 1]) > 8 || std::abs(rgb[i + 1] - rgb[i + 2]) > 8)
                ++coloured;
        }
        EXPECT_GT(dark, 50);
        if (style == 0) {
            EXPECT_EQ(coloured, 0);
        } else {
            EXPECT_GT(coloured, 50);
        }
    }
    // A destination that cannot be written reports the failure and prints nothing.
    Chart chart = LineChart("1\t2\r\n", 1);
    EXPECT_FALSE(chart.Print({"", "/nonexistent-folder/chart.pdf"}, "Chart"));
    EXPECT_FALSE(chart.Error().empty());
}

TEST(ChartOutputs, CopyPutsAPngOfTheChartsSizeAndAReadableEmf) {
    Chart chart = LineChart("1\t4\t2\t6\r\n", 1);
    ui::Clipboard clipboard;
    ASSERT_TRUE(chart.CopyTo(clipboard, 500, 300)) << chart.Error();
    const std::string png = clipboard.GetData(ui::ClipPng);
    // The signature (8 bytes), the first chunk's length (4) and its type (4) come before the width
    // at 16 and the height at 20, so the reads below need 24 bytes.
    ASSERT_GT(png.size(), 24u);
    // The first byte of the signature is not a letter, so the name starts at 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // PNG stores numbers with the high byte first. Each char passes through unsigned char, because
    // a signed one of 0x80 or more would spread its sign over the higher bytes.
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) |
               static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 500u);
    EXPECT_EQ(be32(20), 300u);
    const std::string emf = clipboard.GetData(ui::ClipEnhancedMetafile);
    std::string error;
    const auto document =
        gfx::emf::Document::Read(std::vector<std::uint8_t>(emf.begin(), emf.end()), error);
    ASSERT_TRUE(document) << error;
    // A metafile can be well formed and still draw nothing, so at least one drawing record is
    // asked for.
    EXPECT_GT(gfx::emf::CountRecordKinds(*document).draw, 0u);
}

TEST(ChartSettings, GraphTypesMapToKindsAndTheLookSettersRefuseWhatIsOutOfRange) {
    const std::vector<std::pair<int, ChartKind>> types = {
        {kGraphTypeLine, ChartKind::line},
        {kGraphTypeBar, ChartKind::bar},
        {kGraphTypeBar3D, ChartKind::bar3d},
        {kGraphTypeArea, ChartKind::area},
        {kGraphTypeHighLowClose, ChartKind::high_low_close}};
    for (const auto& [type, kind] : types) {
        Chart chart;
        // A new chart is a line chart, the one kind with a style 7. That makes the change of kind
        // below meet a style the other kinds do not have.
        ASSERT_TRUE(chart.SetGraphStyle(7));
        ASSERT_TRUE(chart.SetGraphType(type));
        EXPECT_EQ(chart.Kind(), kind);
        EXPECT_EQ(chart.GraphType(), type);
        // A style the new kind lacks falls back to its first.
        EXPECT_EQ(chart.Style(), kind == ChartKind::line ? 7 : 0);
        // The last style must be taken and the number after it refused, which ties the setter to
        // StyleCount for each kind.
        EXPECT_TRUE(chart.SetGraphStyle(StyleCount(kind) - 1));
        EXPECT_FALSE(chart.SetGraphStyle(StyleCount(kind)));
    }
    Chart chart;
    struct Refusal {
        const char* property;
        std::function<bool(Chart&)> set;
    };
    // An axis from 5 to 5 is refused because the minimum must lie below the maximum. NAN has a
    // case of its own, since comparisons with it are false and a plain "min >= max" test would let
    // it through. The image file mode is refused under the name ImageFile because no path has been
    // set.
    const std::vector<Refusal> refusals = {
        {"GraphType", [](Chart& c) { return c.SetGraphType(7); }},
        {"GridStyle", [](Chart& c) { return c.SetGridStyle(4); }},
        {"Palette", [](Chart& c) { return c.SetPalette(3); }},
        {"Background", [](Chart& c) { return c.SetBackground(16); }},
        {"YAxisStyle", [](Chart& c) { return c.SetYAxis(3, 0, 1); }},
        {"YAxisMin", [](Chart& c) { return c.SetYAxis(kYAxisGiven, 5, 5); }},
        {"YAxisMin", [](Chart& c) { return c.SetYAxis(kYAxisGiven, NAN, 5); }},
        {"YAxisTicks", [](Chart& c) { return c.SetYAxisTicks(0); }},
        {"Labels", [](Chart& c) { return c.SetLabels(4); }},
        {"YAxisPos", [](Chart& c) { return c.SetYAxisPos(3); }},
        {"FontStyle", [](Chart& c) { return c.SetFontStyle(4); }},
        {"DrawStyle", [](Chart& c) { return c.SetDrawStyle(2); }},
        {"DataReset", [](Chart& c) { return c.SetDataReset(3); }},
        {"ImageFile", [](Chart& c) { return c.SetDrawMode(kDrawModeImageFile); }},
    };
    const std::string before = chart.Dump();
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.property);
        EXPECT_FALSE(r.set(chart));
        EXPECT_EQ(chart.Error().rfind(std::string(r.property) + ":", 0), 0u) << chart.Error();
    }
    EXPECT_EQ(chart.YAxisStyle(), 0);
    // Clearing the legends hides the legend until a legend is set again.
    Chart legends = LineChart("1\t2\r\n3\t4\r\n", 2);
    legends.SetLegend(0, "A");
    // Two sets would normally show a legend, so its absence in the next drawing comes from this
    // reset.
    ASSERT_TRUE(legends.SetDataReset(kResetLegends));
    EXPECT_EQ(legends.Legend(0), "");
    Render(legends);
    EXPECT_FALSE(legends.Layout().legend);
    // One text, for either set, is enough to bring the legend back.
    legends.SetLegend(1, "B");
    Render(legends);
    EXPECT_TRUE(legends.Layout().legend);
}

// Each kind and style draws its sets inside a value axis that holds what it shows: stacks
// their sums, percentages 0 to 100, a given axis exactly its bounds.
TEST(ChartPicture, EveryKindAndStyleDrawsItsSetsOnAnAxisThatHoldsThem) {
    // The largest single value is 8. The points add up to 9, 12, 9 and 13, so a stacked chart has
    // to reach 13.
    const std::string data = "4\t6\t2\t8\r\n3\t5\t1\t2\r\n2\t1\t6\t3\r\n";
    struct AxisCase {
        ChartKind kind;
        int style;
        // The axis must start at or below the first number and end between the other two. Side by
        // side that is 8 to 10, stacked 13 to 20, and in percent exactly 100. The high-low-close
        // case may start at 1, the smallest value, as it has no bars standing on zero.
        double min_at_most, max_at_least, max_at_most;
    };
    const std::vector<AxisCase> cases = {
        {ChartKind::bar, 0, 0, 8, 10},     {ChartKind::bar, 1, 0, 8, 10},
        {ChartKind::bar, 2, 0, 13, 20},    {ChartKind::bar, 3, 0, 13, 20},
        {ChartKind::bar, 4, 0, 100, 100},  {ChartKind::bar, 5, 0, 100, 100},
        {ChartKind::bar3d, 0, 0, 8, 10},   {ChartKind::bar3d, 1, 0, 8, 10},
        {ChartKind::area, 0, 0, 13, 20},   {ChartKind::area, 1, 0, 8, 10},
        {ChartKind::area, 2, 0, 100, 100}, {ChartKind::high_low_close, 0, 1, 8, 10},
    };
    for (const auto& c : cases) {
        const std::string name =
            "kind" + std::to_string(static_cast<int>(c.kind)) + "_style" + std::to_string(c.style);
        SCOPED_TRACE(name);
        Chart chart = LineChart(data, 3, c.kind, c.style);
        const Picture picture = Render(chart);
        fs::create_directories(kOutput);
        EXPECT_TRUE(chart.WritePng((kOutput / (name + ".png")).string(), 480, 320));
        EXPECT_LE(chart.Layout().axis_min, c.min_at_most);
        EXPECT_GE(chart.Layout().axis_max, c.max_at_least);
        EXPECT_LE(chart.Layout().axis_max, c.max_at_most);
        EXPECT_FALSE(PaletteColoursInPlot(chart, picture).empty());
    }
    for (int style = 0; style < StyleCount(ChartKind::line); ++style) {
        SCOPED_TRACE(style);
        Chart chart = LineChart(data, 3, ChartKind::line, style);
        const Picture picture = Render(chart);
        // All eight line styles must show three colours, so no style may lose a set or draw one in
        // a colour of another.
        EXPECT_EQ(PaletteColoursInPlot(chart, picture).size(), 3u);
    }
    Chart given = LineChart(data, 3);
    // Sticks and symbols reach down to zero from each point.
    Chart sticks = LineChart(data, 3, ChartKind::line, 3);
    EXPECT_TRUE(sticks.WritePng((kOutput / "line_style3.png").string(), 480, 320));
    ASSERT_TRUE(given.SetYAxisTicks(4));
    // Given bounds are used as they are, without rounding to a round step: from -2 to 30 in 4
    // ticks makes a step of (30 + 2) / 4 = 8, checked exactly below.
    ASSERT_TRUE(given.SetYAxis(kYAxisGiven, -2, 30));
    Render(given);
    EXPECT_EQ(given.Layout().axis_min, -2);
    EXPECT_EQ(given.Layout().axis_max, 30);
    EXPECT_EQ(given.Layout().axis_step, 8);
}

TEST(ChartPicture, GridLinesFollowTheGridStyleAndTheBackgroundFillsTheChart) {
    // Tells whether horizontal and vertical grid lines are there, not how many. It walks down a
    // column 3 pixels inside the left edge, which horizontal lines must cross, and along a row 3
    // pixels below the top, which vertical lines must cross.
    const auto grey_columns_and_rows = [](const Chart& chart, const Picture& picture) {
        const gfx::Rect& plot = chart.Layout().plot;
        int rows = 0, columns = 0;
        // The thin grid pen leaves a light grey, never white and never ink.
        const auto grey = [](std::uint32_t p) {
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            return r == g && g == b && r > 150 && r < 250;
        };
        for (int y = static_cast<int>(plot.y) + 2; y < static_cast<int>(plot.y + plot.height) - 2;
             ++y)
            if (grey(picture.At(static_cast<int>(plot.x) + 3, y))) ++rows;
        for (int x = static_cast<int>(plot.x) + 2; x < static_cast<int>(plot.x + plot.width) - 2;
             ++x)
            if (grey(picture.At(x, static_cast<int>(plot.y) + 3))) ++columns;
        return std::pair{rows > 0, columns > 0};
    };
    // The style is a sum of bits, 1 for horizontal and 2 for vertical lines, so 3 must show both
    // and 0 neither.
    const std::vector<std::pair<int, std::pair<bool, bool>>> cases = {
        {0, {false, false}}, {1, {true, false}}, {2, {false, true}}, {3, {true, true}}};
    for (const auto& [style, want] : cases) {
        SCOPED_TRACE(style);
        Chart chart = LineChart("5\t20\r\n", 1);
        ASSERT_TRUE(chart.SetGridStyle(style));
        EXPECT_EQ(grey_columns_and_rows(chart, Render(chart)), want);
    }
    Chart yellow = LineChart("1\t2\r\n", 1);
    ASSERT_TRUE(yellow.SetBackground(14));
    // The pixel lies by the chart's top left corner, so the fill has to cover the whole chart and
    // not the plot box alone.
    EXPECT_EQ(Render(yellow).At(2, 2), Rgb(PaletteColour(14)));
    // Black and white ignores the background and draws no colour.
    ASSERT_TRUE(yellow.SetDrawStyle(0));
    const Picture mono = Render(yellow);
    EXPECT_EQ(mono.At(2, 2), 0xFFFFFFu);
    // The background stays set to yellow, so this also shows that black and white overrides the
    // setting when drawing, for the ground and the line alike.
    EXPECT_TRUE(PaletteColoursInPlot(yellow, mono).empty());
}

// The edited look against a picture kept with the sources: titles on three sides, point
// labels, both grids, pastel 3-D bars with the value axis on a given range.
TEST(ChartOutputs, AnEditedChartMatchesItsGoldenPictureWithinAFewPixels) {
    Chart chart = LineChart("4\t6\t2\t8\r\n3\t5\t1\t2\r\n", 2, ChartKind::bar3d, 0);
    chart.SetTitle("Golden");
    chart.SetBottomTitle("2001 - 2004");
    chart.SetLeftTitle("Billions");
    chart.SetLegend(0, "FIRST");
    chart.SetLegend(1, "SECOND");
    for (int p = 0; p < 4; ++p)
        ASSERT_TRUE(chart.SetLabelText(p, std::to_string(2001 + p)));
    ASSERT_TRUE(chart.SetGridStyle(3));
    ASSERT_TRUE(chart.SetPalette(1));
    ASSERT_TRUE(chart.SetYAxis(kYAxisGiven, 0, 10));
    ASSERT_TRUE(chart.SetFontStyle(kFontBold));
    fs::create_directories(kOutput);
    const fs::path drawn = kOutput / "golden_drawn.png";
    // The limit at the end is worked out from this size, so the two have to change together.
    ASSERT_TRUE(chart.WritePng(drawn.string(), 480, 320)) << chart.Error();
    const fs::path golden = fs::path(QUORIN_CHART_TESTDATA) / "edited_chart.png";
    // Without the kept picture the test stops and names the file to copy, so a new golden picture
    // is put there by hand after a look at it.
    ASSERT_TRUE(fs::exists(golden)) << "copy " << drawn << " there after looking at it";
    // compare prints the count of pixels that differ by more than the fuzz.
    const std::string out =
        RunCommand("compare -metric AE -fuzz 10% " + drawn.string() + " " + golden.string() + " " +
                   (kOutput / "golden_diff.png").string() + " 2>&1");
    // Half a percent of 153600 pixels allows fewer than 768 to differ, which leaves room for small
    // differences in how text and edges are drawn.
    EXPECT_LT(std::atof(out.c_str()), 480 * 320 * 0.005) << out;
}

TEST(ChartOutputs, TheImageFileIsAPlaceableWmfThatAConverterReads) {
    Chart chart = LineChart("1\t4\t2\t6\r\n3\t1\t5\t2\r\n", 2, ChartKind::bar, 0);
    chart.SetTitle("Metafile");
    chart.SetLegend(0, "FIRST");
    chart.SetLegend(1, "SECOND");
    fs::create_directories(kOutput);
    const fs::path wmf = kOutput / "chart.wmf";
    fs::remove(wmf);
    chart.SetImageFile(wmf.string());
    // No picture is bound, so the file is written at the fallback size of 640 x 480.
    ASSERT_TRUE(chart.SetDrawMode(kDrawModeImageFile)) << chart.Error();
    std::ifstream in(wmf, std::ios::binary);
    std::vector<unsigned char> head(4);
    in.read(reinterpret_cast<char*>(head.data()), 4);
    // The key of a placeable metafile, 0x9AC6CDD7, stored with its low byte first.
    EXPECT_EQ(head, (std::vector<unsigned char>{0xD7, 0xCD, 0xC6, 0x9A}));
    const fs::path svg = kOutput / "chart.svg";
    fs::remove(svg);
    RunCommand("wmf2svg -o " + svg.string() + " " + wmf.string() + " 2>&1");
    std::ifstream svg_in(svg);
    const std::string text((std::istreambuf_iterator<char>(svg_in)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<svg"), std::string::npos);
    // Texts carry their character widths, so the converter places each character on its own:
    // the texts read back are the characters' run.
    std::string characters;
    // Takes what stands between each closing tag and the '>' before it. Two elements holding "M"
    // and "e" thus give "Me", and a word appears whole if its characters were written in order.
    for (std::size_t at = text.find("</text>"); at != std::string::npos;
         at = text.find("</text>", at + 1)) {
        const std::size_t open = text.rfind('>', at);
        if (open != std::string::npos) characters += text.substr(open + 1, at - open - 1);
    }
    EXPECT_NE(characters.find("Metafile"), std::string::npos) << characters;
    EXPECT_NE(characters.find("SECOND"), std::string::npos) << characters;
    // A drawing that fails leaves the file that was there whole.
    const auto size_before = fs::file_size(wmf);
    // A box of 5 x 5 is too small to draw in, so the call fails while a good file already stands
    // at the path.
    EXPECT_FALSE(chart.WriteWmf(wmf.string(), 5, 5));
    EXPECT_EQ(fs::file_size(wmf), size_before);
    // A folder that does not exist: refused, nothing written.
    chart.SetImageFile((kOutput / "no-such-folder" / "chart.wmf").string());
    EXPECT_FALSE(chart.SetDrawMode(kDrawModeImageFile));
    EXPECT_FALSE(chart.Error().empty());
}

}  // namespace
}  // namespace quorin::chart
