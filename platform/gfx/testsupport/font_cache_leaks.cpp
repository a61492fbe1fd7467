// Linked into every test and fuzz program that draws text: fontconfig and Pango keep
// process-wide caches until exit, which LeakSanitizer would otherwise report as leaks and
// (depending on what was cached first) fail a passing test.
#include "gfx_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kGfxLsanSuppressions;
}
