// Draws arbitrary scene text on a small window and clicks at it: whatever the scene holds
// (points far out, flat matrices, odd subscreens, long texts), nothing may crash or leave
// a sanitizer finding, and a refused device is reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"

using namespace quorin::gfx::kit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Kit kit;
    if (!kit.Load(text)) return 0;
    Devices devices(kit);
    devices.RegisterWindow(1, 64, 48, [](const auto& rgb, int width, int height) {
        if (rgb.size() != static_cast<std::size_t>(width) * height * 3) std::abort();
    });
    std::vector<Key> shown;
    for (const Key child : kit.FindSegment(kit.Root())->children)
        if (kit.FindSegment(child)->name != "driver") shown.push_back(child);
    const Key driver = kit.Open("?driver/msw/fuzz");
    if (driver == kNoKey) return 0;
    kit.Set(Attribute::driver_options, "use window ID = 1");
    for (const Key segment : shown)
        kit.Include(segment);
    kit.Close();
    if (!devices.Update(driver) && devices.Error().empty()) std::abort();
    for (const float at : {-0.5f, 0.f, 0.7f}) {
        devices.Select(driver, at, -at);
        devices.Convert(driver, CoordinateSystem::outer_pixels, {at * 64, at * 48, 0},
                        CoordinateSystem::object);
    }
    devices.TextExtent(driver, "Xy");
    devices.UpdateAll();
    return 0;
}
