// The gfx test program's start: the fonts are pinned to the test's own fontconfig file
// before fontconfig first starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    setenv("FONTCONFIG_FILE", QUORIN_GFX_TESTDATA "/fonts.conf", 1);
    std::filesystem::create_directories(QUORIN_GFX_OUTPUT);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
