// The picture tests draw texts through the canvas: LeakSanitizer learns of the font
// libraries' process-wide caches, which are not leaks.
#include "gfx_lsan_suppressions.h"

extern "C" const char* __lsan_default_suppressions() {
    return kGfxLsanSuppressions;
}
