// The metafile player: fixtures from an independent writer drawn as an independent converter
// (emf2svg-conv, then rsvg-convert) draws them, within a stated difference; hand-made records
// for clipping, saved states, transforms and bitmaps checked pixel by pixel; damaged
// documents played without fault.
#include "platform/gfx/emf_player.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/gfx/test_emf_builder.h"
#include "platform/gfx/test_tools.h"

namespace quorin::gfx::emf {
namespace {

using testing::EmfBuilder;

// An unreadable document marks the test failed through EXPECT, and the empty builder's document
// stands in for it, so callers can go on without testing an optional.
Document Read(std::vector<std::uint8_t> bytes) {
    std::string error;
    auto doc = Document::Read(std::move(bytes), error);
    EXPECT_TRUE(doc) << error;
    return doc ? std::move(*doc) : *Document::Read(EmfBuilder().Bytes(), error);
}

// The picture played at its own size at 96 dpi, as RGB rows.
std::unique_ptr<FrameSurface> PlayFrame(const Document& doc, int width = 0, int height = 0) {
    // A width of 0 asks for the picture's own size and replaces the height as well, whatever was
    // passed for it. The target rectangle is the whole frame, so at the default size one picture
    // pixel falls on one frame pixel.
    const SizeL size = PictureSize(doc.Head(), 96);
    if (width == 0) width = size.cx, height = size.cy;
    std::string error;
    auto frame = OpenFrame(width, height, error);
    EXPECT_TRUE(frame) << error;
    EXPECT_TRUE(PlayMetafile(doc, frame->GetCanvas(), {0, 0, double(width), double(height)}, error))
        << error;
    return frame;
}

Color PixelAt(FrameSurface& frame, int x, int y) {
    // The rows are packed at three bytes a pixel with no padding between them. The coordinates are
    // not checked, so probes must lie inside the frame.
    const auto rgb = frame.RgbFrame();
    const std::size_t at = (std::size_t(y) * frame.Width() + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

// The frames 13 and 14 units long sit on either side of the rounding step: (96 * 13 + 1270) / 2540
// is 2518 / 2540, giving 0, while 14 gives 2614 / 2540, so 1. The third case has a frame that does
// not start at 0, which shows that the size is right minus left.
TEST(EmfPlayer, PictureSizeRoundsTheFrameToPixels) {
    const struct {
        RectL frame;
        int dpi;
        std::int32_t cx, cy;
    } cases[] = {{{0, 0, 2540, 1270}, 96, 96, 48},
                 {{0, 0, 8000, 6000}, 96, 302, 227},
                 {{100, 200, 2640, 1470}, 72, 72, 36},
                 {{0, 0, 13, 14}, 96, 0, 1}};
    for (const auto& c : cases) {
        Header h;
        h.frame = c.frame;
        const SizeL s = PictureSize(h, c.dpi);
        EXPECT_EQ(s.cx, c.cx);
        EXPECT_EQ(s.cy, c.cy);
    }
}

// Renderers differ in antialiasing, font hinting and dash lengths: the blurred RMS
// difference (0 same, 1 opposite) must stay under the fixture's tolerance.
constexpr double kTolerance = 0.05;

TEST(EmfPlayer, FixturesLookAsAnIndependentConverterDrawsThem) {
    const struct {
        const char* name;
        double tolerance;
    } fixtures[] = {{"shapes", kTolerance},
                    {"texts", kTolerance},
                    {"mapped", kTolerance},
                    // The reference keeps a world transform past the RestoreDC that ends it
                    // (its last square lies 20 units right); the case "transform restored"
                    // below pins where that square belongs.
                    {"transformed", 0.12}};
    for (const auto& [name, tolerance] : fixtures) {
        SCOPED_TRACE(name);
        const std::string source = testing::TestDataPath(std::string("emf/") + name + ".emf");
        std::string error;
        const auto doc = Document::ReadFile(source, error);
        ASSERT_TRUE(doc) << error;
        auto frame = PlayFrame(*doc);
        const std::string ours = testing::OutputPath(std::string("emf_") + name + ".png");
        const std::string svg = testing::OutputPath(std::string("emf_") + name + "_reference.svg");
        const std::string theirs =
            testing::OutputPath(std::string("emf_") + name + "_reference.png");
        // These steps assert rather than expect, because the comparison further down needs both
        // pictures on disk.
        ASSERT_TRUE(frame->WritePng(ours)) << frame->Error();
        ASSERT_EQ(testing::RunTool({"emf2svg-conv", "-i", source, "-o", svg}).status, 0);
        // The reference is rasterised at our frame's exact size and on white, the colour of an
        // unpainted frame, so that size and background add nothing to the difference.
        const auto w = std::to_string(frame->Width()), h = std::to_string(frame->Height());
        ASSERT_EQ(
            testing::RunTool({"rsvg-convert", "-b", "white", "-w", w, "-h", h, "-o", theirs, svg})
                .status,
            0);
        const double difference = testing::PictureDifference(ours, theirs);
        // A negative result would slip under the tolerance, so the lower limit is tested too.
        EXPECT_GE(difference, 0);
        EXPECT_LT(difference, tolerance) << ours << " against " << theirs;
    }
}

// Records are built from 32-bit words, so a float field has to be given as its bit pattern; a
// plain conversion would store the integer value instead.
std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

constexpr Color kRed{255, 0, 0}, kWhite{255, 255, 255}, kGreen{0, 255, 0};

// Records before each case: a red brush in handle 1, selected, and no pen.
EmfBuilder Prelude() {
    EmfBuilder b;  // 96 x 48 pixels
    // Colour words keep red in the low byte, so 0x0000FF is red. Handles with the top bit set name
    // stock objects, and without a pen the filled shapes have no outline that could colour a probe
    // near an edge.
    b.Add(39, {1, 0, 0x0000FF, 0}).Add(37, {1}).Add(37, {0x80000008});
    return b;
}

// Probes sit well inside or outside the expected shapes, away from antialiased edges, so colours
// can be compared exactly. In "world transform multiplied" the shift by 5 applies before the scale
// by 2, so x from 0 to 10 lands on 10 to 30; the other order would give 5 to 25 and fail both
// probes. In "deleted brush kept" selecting a deleted handle must leave the red brush in use.
TEST(EmfPlayer, StateClippingTransformsAndBitmapsDrawWhereTheyShould) {
    struct Probe {
        int x, y;
        Color colour;
    };
    // In "anisotropic mapping" a 10 by 10 window maps onto a 96 by 48 viewport, so x from 5 to 10
    // covers pixels 48 to 96: 70 is red and 20 stays white. Saved states are restored both ways,
    // by a negative count back from the latest (-1) and by absolute number (1).
    const struct {
        const char* name;
        std::vector<std::vector<std::uint32_t>> records;  // type, then the body
        std::vector<Probe> probes;
    } cases[] = {
        {"rectangle", {{43, 10, 10, 50, 40}}, {{30, 25, kRed}, {5, 5, kWhite}, {60, 25, kWhite}}},
        {"intersect clip",
         {{30, 0, 0, 30, 48}, {43, 0, 0, 96, 48}},
         {{20, 20, kRed}, {40, 20, kWhite}}},
        {"exclude clip",
         {{29, 0, 0, 48, 48}, {43, 0, 0, 96, 48}},
         {{20, 20, kWhite}, {70, 20, kRed}}},
        {"clip restored",
         {{33}, {30, 0, 0, 30, 48}, {34, static_cast<std::uint32_t>(-1)}, {43, 0, 0, 96, 48}},
         {{20, 20, kRed}, {70, 20, kRed}}},
        {"brush restored", {{33}, {37, 0x80000000}, {34, 1}, {43, 0, 0, 96, 48}}, {{70, 20, kRed}}},
        {"region clip then reset",
         {{75, 48, 1, 32, 1, 1, 16, 48, 0, 96, 48, 48, 0, 96, 48},
          {43, 0, 0, 40, 48},
          {75, 0, 5},
          {43, 60, 0, 96, 48}},
         {{20, 20, kWhite}, {80, 20, kRed}}},
        {"world transform",
         {{35, Bits(1), 0, 0, Bits(1), Bits(40), 0}, {43, 0, 0, 20, 20}},
         {{50, 10, kRed}, {10, 10, kWhite}}},
        {"world transform multiplied",
         {{36, Bits(2), 0, 0, Bits(2), 0, 0, 4},
          {36, Bits(1), 0, 0, Bits(1), Bits(5), 0, 2},
          {43, 0, 0, 10, 10}},
         {{25, 10, kRed}, {5, 10, kWhite}}},
        {"transform restored",
         {{33},
          {36, Bits(1), 0, 0, Bits(1), Bits(40), 0, 2},
          {34, static_cast<std::uint32_t>(-1)},
          {43, 0, 0, 20, 20}},
         {{10, 10, kRed}, {50, 10, kWhite}}},
        {"anisotropic mapping",
         {{17, 8}, {9, 10, 10}, {11, 96, 48}, {43, 5, 0, 10, 10}},
         {{70, 24, kRed}, {20, 24, kWhite}}},
        {"stretched bitmap",
         {{81, 0,          0,  96, 48, 0, 0, 0,          0, 1, 1, 80, 40, 120, 4,
           0,  0x00CC0020, 96, 48, 40, 1, 1, 0x00180001, 0, 4, 0, 0,  0,  0,   0x0000FF00}},
         {{48, 24, kGreen}, {2, 2, kGreen}}},
        {"deleted brush kept", {{40, 1}, {37, 1}, {43, 0, 0, 96, 48}}, {{48, 24, kRed}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmfBuilder b = Prelude();
        for (const auto& r : c.records)
            b.Add(r[0], std::vector<std::uint32_t>(r.begin() + 1, r.end()));
        auto frame = PlayFrame(Read(b.Bytes()));
        // The probe coordinates assume the 96-pixel width of the prelude's picture, so a different
        // width stops the test before pixels are read.
        ASSERT_EQ(frame->Width(), 96);
        frame->WritePng(testing::OutputPath(std::string("emf_case_") + c.name + ".png"));
        for (const Probe& p : c.probes)
            EXPECT_EQ(PixelAt(*frame, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

TEST(EmfPlayer, DamagedValuesDrawWithoutFault) {
    // Every word after the header of records of every drawn kind made extreme; the document
    // still reads (or not), and what reads plays.
    EmfBuilder b = Prelude();
    b.Add(3, {0, 0, 9, 9, 3, 0, 0, 9, 0, 0, 9})
        .Add(36, {Bits(2), 0, 0, Bits(2), 0, 0, 4})
        .Add(42, {1, 1, 30, 30})
        .Add(45, {1, 1, 30, 30, 0, 0, 5, 5})
        .Add(9, {0, 0})
        .Add(17, {7})
        .Add(44, {0, 0, 20, 20, 5, 5})
        .Add(34, {5})
        .Add(81, {0,          0,  96, 48, 0, 0, 0,          0, 1, 1, 80, 40, 120, 4,         0,
                  0x00CC0020, 96, 48, 40, 1, 1, 0x00180001, 0, 4, 0, 0,  0,  0,   0x0000FF00})
        .TextW(5, 5, "ab");
    const auto bytes = b.Bytes();
    // The step of 4 follows the record layout, whose sizes are multiples of 4, so one whole field
    // word is replaced at a time. The four values serve integer and float fields alike: the
    // largest and smallest signed integers, a huge float and a NaN.
    for (std::size_t at = 108; at + 4 <= bytes.size(); at += 4)
        for (const std::uint32_t bad : {0x7FFFFFFFu, 0x80000000u, Bits(1e30f), Bits(NAN)}) {
            auto damaged = bytes;
            testing::PutU32(damaged, at, bad);
            std::string error;
            // A refused document is a pass. One that reads must also play successfully, since
            // PlayFrame expects PlayMetafile to return true.
            if (const auto doc = Document::Read(damaged, error)) PlayFrame(*doc);
        }
}

}  // namespace
}  // namespace quorin::gfx::emf
