// The renderer's test program: the fonts are pinned to the graphics kit's test fonts before
// fontconfig first starts, and pictures go to the build tree for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    setenv("FONTCONFIG_FILE", QUORIN_GFX_TESTDATA "/fonts.conf", 1);
    std::filesystem::create_directories(QUORIN_GRAPH_OUTPUT);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
