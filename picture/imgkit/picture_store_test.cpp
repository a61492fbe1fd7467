/*
 * Checks picture storage, size limits, clipping, gradients, tiling, backgrounds and handles
 * against small pictures worked out by hand. Most drawing tests start from a zero-filled picture
 * made by Blank, run one operation and compare the text that Rows makes of the result. Tables of
 * cases put the geometry next to the expected picture, and gradients are compared as numbers
 * because their shades have no letter. The handle test works on the global tables, so it checks
 * how handles relate and not their exact values.
 */
#include "picture/imgkit/picture_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace picture {
namespace {

// A picture drawn as text, one character a pixel: '.' black, 'r' red, 'b' blue, 'w' white.
std::vector<std::string> Rows(const bitmap& picture) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < picture.width; ++x) {
            switch (picture.colour(x, y)) {
                case 0x000000:
                    row += '.';
                    break;
                case 0x0000FF:
                    row += 'r';
                    break;
                case 0xFF0000:
                    row += 'b';
                    break;
                case 0xFFFFFF:
                    row += 'w';
                    break;
                default:
                    // A colour outside the four shows up as '?', so a wrong shade fails the
                    // comparison instead of passing for a known one.
                    row += '?';
                    break;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

bitmap Blank(std::int32_t w, std::int32_t h) {
    bitmap picture;
    // A failed allocation is recorded without stopping the test, and the picture then comes back
    // empty.
    EXPECT_EQ(MakeBitmap(w, h, picture), S_OK);
    return picture;
}

TEST(PictureMemory, NewPictureIsZeroFilledDibOfPaddedBottomUpRows) {
    bitmap picture = Blank(5, 3);
    // Five pixels take 15 bytes, filled up to 16, and three such rows make 48.
    EXPECT_EQ(picture.stride(), 16u);
    EXPECT_EQ(picture.bits.size(), 48u);
    EXPECT_EQ(Rows(picture), (std::vector<std::string>{".....", ".....", "....."}));
    picture.set_colour(1, 0, 0x332211);  // top row, second pixel
    // The top row is stored last, B, G, R.
    EXPECT_EQ(picture.bits[32 + 3], 0x33);
    EXPECT_EQ(picture.bits[32 + 4], 0x22);
    EXPECT_EQ(picture.bits[32 + 5], 0x11);
    const std::vector<std::uint8_t> rgb = PackedRgbRows(picture);
    // Without padding the size is 5 * 3 * 3 = 45. The top row now comes first, so the second pixel
    // sits at bytes 3 to 5, in R, G, B order.
    ASSERT_EQ(rgb.size(), 45u);
    EXPECT_EQ((std::vector<std::uint8_t>(rgb.begin() + 3, rgb.begin() + 6)),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33}));
}

TEST(PictureMemory, SizesThatAreNotPositiveOrTooLargeAreRefused) {
    const struct {
        std::int64_t x, y;
        HRESULT expected;
    } cases[] = {
        {0, 10, E_INVALIDARG},
        {10, 0, E_INVALIDARG},
        {-3, 10, E_INVALIDARG},
        {10, -1, E_INVALIDARG},
        {100000, 100000, E_INVALIDARG},
        {65536, 65536, E_INVALIDARG},  // x·y·3 overflows 32 bits
        {4, 22369622, E_INVALIDARG},   // just over the limit
        {1, 1, S_OK},
        {2000, 1000, S_OK},
    };
    // The last refused size has a 12-byte stride, and 12 * 22369622 is 268435464, 8 bytes over the
    // limit. For 65536 by 65536 the byte count is 3 * 2^32, which would wrap to 0 in 32 bits and
    // look acceptable.
    for (const auto& c : cases) {
        bitmap picture;
        EXPECT_EQ(MakeBitmap(c.x, c.y, picture), c.expected) << c.x << " by " << c.y;
    }
}

TEST(PictureMemory, FillsAreCutToThePicture) {
    const struct {
        std::int64_t left, top, right, bottom;
        std::vector<std::string> rows;
    } cases[] = {
        {1, 1, 3, 2, {"....", ".rr.", "...."}},
        {-5, -5, 2, 1, {"rr..", "....", "...."}},
        {2, 1, 100, 100, {"....", "..rr", "..rr"}},
        {3, 1, 1, 2, {"....", "....", "...."}},  // right left of left: nothing
        {0, 0, 0, 3, {"....", "....", "...."}},
        {-2147483648LL, -2147483648LL, 2147483647LL, 2147483647LL, {"rrrr", "rrrr", "rrrr"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh picture, so a fill cannot be hidden by the one before it.
        bitmap picture = Blank(4, 3);
        FillRect(picture, c.left, c.top, c.right, c.bottom, 0x0000FF);
        EXPECT_EQ(Rows(picture), c.rows)
            << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
}

TEST(PictureMemory, GradientRowsRunFromBlackTowardTheColour) {
    // Four rows of red: rows 0 and 1 black, then 255/4 and 2·255/4.
    bitmap picture = Blank(2, 4);
    GradientFill(picture, 0, 0, 2, 4, 0x0000FF);
    // Red is the low byte, so the shades read as plain numbers: 1 * 255 / 4 = 63 and 2 * 255 / 4 =
    // 127.
    const std::uint32_t expected[] = {0x000000, 0x000000, 63, 127};
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(picture.colour(0, y), expected[y]) << y;
        EXPECT_EQ(picture.colour(1, y), expected[y]) << y;
    }
    // Each channel of its own: row k is (k - 1) · channel div n with n = 10.
    bitmap mixed = Blank(3, 12);
    GradientFill(mixed, 1, 1, 2, 11, 0x80FF40);
    for (int k = 0; k < 10; ++k) {
        // Row 0 needs its own case, since k - 1 would be negative there. In the last row, k = 9,
        // red is 8 * 64 / 10 = 51, green 204 and blue 102.
        const std::uint32_t r = k == 0 ? 0 : (k - 1) * 0x40 / 10;
        const std::uint32_t g = k == 0 ? 0 : (k - 1) * 0xFF / 10;
        const std::uint32_t b = k == 0 ? 0 : (k - 1) * 0x80 / 10;
        EXPECT_EQ(mixed.colour(1, 1 + k), r | (g << 8) | (b << 16)) << k;
    }
    // The column left of the rectangle and the row at its bottom edge must stay black, as right
    // and bottom are exclusive.
    EXPECT_EQ(mixed.colour(0, 5), 0u);
    EXPECT_EQ(mixed.colour(1, 11), 0u);
    // No rows: nothing painted; rows partly outside keep their place in the ramp.
    bitmap none = Blank(2, 2);
    // The white pixel is there because a gradient starts with black rows, which would leave no
    // trace on a blank picture.
    none.set_colour(0, 0, 0xFFFFFF);
    GradientFill(none, 0, 1, 2, 1, 0x0000FF);
    GradientFill(none, 0, 2, 2, 0, 0x0000FF);
    EXPECT_EQ(Rows(none), (std::vector<std::string>{"w.", ".."}));
    bitmap cut = Blank(1, 2);
    GradientFill(cut, 0, -2, 1, 2, 0x0000FF);  // n = 4, rows k = 2 and 3 are inside
    EXPECT_EQ(cut.colour(0, 0), 63u);
    EXPECT_EQ(cut.colour(0, 1), 127u);
}

TEST(PictureMemory, TilesCoverTheTargetRowByRowWithCutEdges) {
    // A 100 by 40 picture over 250 by 90: two rows of two whole tiles and a 50-wide piece,
    // then a 10-high row: the 50 by 10 corner piece first, then two 100 by 10 pieces.
    const std::vector<piece> expected = {
        {0, 0, 0, 0, 100, 40},   {100, 0, 0, 0, 100, 40},  {200, 0, 0, 0, 50, 40},
        {0, 40, 0, 0, 100, 40},  {100, 40, 0, 0, 100, 40}, {200, 40, 0, 0, 50, 40},
        {200, 80, 0, 0, 50, 10}, {0, 80, 0, 0, 100, 10},   {100, 80, 0, 0, 100, 10},
    };
    EXPECT_EQ(TilePieces(250, 90, 100, 40), expected);
    // A target smaller than the picture has no whole tiles either way, so only the cut corner
    // piece is left.
    EXPECT_EQ(TilePieces(30, 20, 100, 40), (std::vector<piece>{{0, 0, 0, 0, 30, 20}}));
    // An exact fit must add no pieces of zero width or height: two across by two down is 4.
    EXPECT_EQ(TilePieces(200, 80, 100, 40).size(), 4u);
}

bitmap Source() {
    // 3 by 2: top row r b w, bottom row w r b.
    bitmap source = Blank(3, 2);
    // The two rows hold the same colours shifted by one column, so mixing up rows or columns
    // changes the text.
    const std::uint32_t colours[2][3] = {{0x0000FF, 0xFF0000, 0xFFFFFF},
                                         {0xFFFFFF, 0x0000FF, 0xFF0000}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.set_colour(x, y, colours[y][x]);
    return source;
}

TEST(PictureMemory, BackgroundsAreCentredTiledOrStretched) {
    const struct {
        std::int32_t type, w, h;
        std::vector<std::string> rows;
    } cases[] = {
        {0, 5, 4, {".....", ".rbw.", ".wrb.", "....."}},
        {0, 1, 1, {"b"}},  // larger picture: cut evenly
        {0, 2, 1, {"rb"}},
        {1, 7, 3, {"rbwrbwr", "wrbwrbw", "rbwrbwr"}},
        {2, 6, 4, {"rrbbww", "rrbbww", "wwrrbb", "wwrrbb"}},
        {2, 2, 1, {"rb"}},
        {3, 2, 2, {"..", ".."}},
        {-1, 2, 2, {"..", ".."}},
    };
    const bitmap source = Source();
    // Centring on 1 by 1 puts the source at x = -1 and y = 0, leaving the middle pixel of its top
    // row, 'b'. Stretching to 2 by 1 reads source columns 0 and 1 * 3 / 2 = 1, hence "rb".
    for (const auto& c : cases) {
        bitmap target = Blank(c.w, c.h);
        DrawBackground(target, source, c.type);
        EXPECT_EQ(Rows(target), c.rows) << "type " << c.type << " " << c.w << "x" << c.h;
    }
}

TEST(PictureMemory, HandlesNameOneThingAndAreNotReused) {
    std::int32_t dc = 0;
    ASSERT_EQ(CreatePictureDc(4, 4, dc), S_OK);
    ASSERT_NE(DcPicture(dc), nullptr);
    // The same number must not be found in the other table.
    EXPECT_EQ(FindBitmap(dc), nullptr);
    const std::int32_t bmp = AddBitmap(Blank(2, 2));
    EXPECT_NE(bmp, dc);
    EXPECT_EQ(DcPicture(bmp), nullptr);
    EXPECT_TRUE(FreePictureDc(dc));
    // The second attempt finds no entry to erase, so freeing twice reports false and does no harm.
    EXPECT_FALSE(FreePictureDc(dc));
    EXPECT_TRUE(DeleteBitmap(bmp));
    EXPECT_FALSE(DeleteBitmap(bmp));
    std::int32_t next = 0;
    ASSERT_EQ(CreatePictureDc(1, 1, next), S_OK);
    // Both earlier handles have been freed by now, which is when a reused number would show up.
    EXPECT_NE(next, dc);
    EXPECT_NE(next, bmp);
    FreePictureDc(next);
    // The counter is raised before it is returned, so the first handle is 1 and 0 can stand for
    // failure.
    EXPECT_EQ(DcPicture(0), nullptr);
}

}  // namespace
}  // namespace picture
