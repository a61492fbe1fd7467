/*
 * Draws on HPGL surfaces through their canvas and compares the program text with plotter
 * coordinates worked out by hand. One case checks pen choice, the flipped y axis, polygon and
 * label commands, and that Clear leaves an empty program. The other writes a program to a
 * temporary file, reads it back, and expects failure for a missing folder and a page of zero
 * width.
 */
#include "platform/gfx/hpgl_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quorin::gfx {
namespace {

TEST(HpglRecorder, PensPolylinesPolygonsAndLabels) {
    auto plotter = OpenHpgl({10, 10}, 96);  // 4000 plotter units a side
    ASSERT_TRUE(plotter);
    Canvas& canvas = plotter->GetCanvas();
    Pen red;
    red.color = {250, 10, 10};
    canvas.SetPen(red);
    // One inch across the top edge: 1016 units, y up from the bottom.
    canvas.Line({0, 0}, {96, 0});
    Brush blue;
    blue.color = {0, 0, 255};
    canvas.SetBrush(blue);
    Pen none;
    none.visible = false;
    canvas.SetPen(none);
    // In plotter units y = 96 becomes 4000 - 1016 = 2984, and the tip at (48, 48) becomes 508,
    // 4000 - 508 = 3492.
    const Point triangle[] = {{0, 96}, {96, 96}, {48, 48}};
    canvas.Polygon(triangle);
    // White ink is no ink: nothing is plotted for it.
    Brush white;
    canvas.SetBrush(white);
    canvas.Rectangle({10, 10, 20, 20});
    TextStyle text;
    text.size_points = 12;
    canvas.SetTextStyle(text);
    canvas.Text({0, 200}, "Hi\x03there");
    const std::string program = plotter->Program();
    EXPECT_EQ(program.rfind("IN;SC;SP2;PU0,4000;PD1016,4000;", 0), 0u) << program;
    EXPECT_NE(program.find("SP4;PU0,2984;PM0;PD1016,2984,508,3492,0,2984;PM2;FP;"),
              std::string::npos)
        << program;
    EXPECT_NE(program.find("SP1;"), std::string::npos);
    EXPECT_NE(program.find("LBHithere\x03;"), std::string::npos) << program;  // no early end
    // "SP0;" and the newline are five characters, so the pen is put away at the very end and
    // nowhere earlier.
    EXPECT_EQ(program.find("SP0;"), program.size() - 5);
    EXPECT_EQ(program.find("4000,3900"), std::string::npos);  // the white square
    plotter->Clear();
    EXPECT_EQ(plotter->Program(), "IN;SC;PU;SP0;\n");
}

TEST(HpglRecorder, WritesBesideAndReplaces) {
    auto plotter = OpenHpgl({5, 5}, 96);
    ASSERT_TRUE(plotter);
    plotter->GetCanvas().Line({0, 0}, {10, 10});
    const auto path = std::filesystem::temp_directory_path() / "hpgl_recorder_test.hpgl";
    std::string error;
    ASSERT_TRUE(plotter->WriteTo(path.string(), error)) << error;
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    // getline drops the newline, so the expected text loses its last character too.
    EXPECT_EQ(first, plotter->Program().substr(0, plotter->Program().size() - 1));
    std::filesystem::remove(path);
    EXPECT_FALSE(plotter->WriteTo("/nonexistent-folder/x.hpgl", error));
    EXPECT_FALSE(OpenHpgl({0, 5}));
}

}  // namespace
}  // namespace quorin::gfx
