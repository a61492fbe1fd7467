// The batch graph object's test program: the fonts are pinned to the graphics kit's test fonts
// before fontconfig first starts, as the renderer's own tests have them.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("FONTCONFIG_FILE", QUORIN_GFX_TESTDATA "/fonts.conf", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
