// Kit start-up and shut-down for renderer sessions.
#include "graph/renderer/device/gra_session.h"

#include <sstream>

#include "graph/renderer/device/gra_text.h"
#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"

namespace quorin::graph {

using gfx::kit::Attribute;

// Sets the kit's global state before drawing, clears it at the end, and writes numbers for option
// texts. Each segment opened for options is closed before the next, so none stays open afterwards.
void StartKit() {
    gfx::kit::Kit& kit = gfx::kit::TheKit();
    kit.Delete("?picture");
    kit.DefineSystemOptions(
        "no info, no warnings, no errors, no message limit, C string length = " +
        std::to_string(128));
    kit.Open("?driver");
    kit.Set(Attribute::driver_options, "disable input, no update interrupts");
    kit.Set(Attribute::window_frame, "off");
    kit.Close();
    kit.Open("?driver/msw");
    kit.Set(Attribute::driver_options, "debug = " + std::to_string(112) +
                                           ", subscreen stretching, no color consolidation, "
                                           "no gamma correction");
    kit.Close();
    kit.Open("/");
    kit.Set(Attribute::heuristics,
            "clipping, no backplane cull, concave polygons, intersecting polygons, "
            "polygon handedness = right, related selection limit = 3");
    kit.Set(Attribute::rendering_options,
            "no lighting interpolation, technology = standard, hsr algorithm = z-sort only");
    kit.Close();
}

// The font tables are keyed by driver and must go with the kit's segments, or a later driver with
// the same key would find the fonts of an earlier one.
void ShutDownKit() {
    ForgetDriverFonts();
    gfx::kit::TheDevices().ForgetFailures();
    gfx::kit::TheKit().Reset();
}

// Six digits are the stream's default precision; larger values turn to exponents, 1234567 to
// "1.23457e+06".
std::string RealText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace quorin::graph
