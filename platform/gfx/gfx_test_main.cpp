// The gfx test program's start: the fonts are pinned to the test's own fontconfig file
// before fontconfig first starts, and LeakSanitizer learns of the font libraries' caches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gfx_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kGfxLsanSuppressions;
}

int main(int argc, char** argv) {
    setenv("FONTCONFIG_FILE", QUORIN_GFX_TESTDATA "/fonts.conf", 1);
    std::filesystem::create_directories(QUORIN_GFX_OUTPUT);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
