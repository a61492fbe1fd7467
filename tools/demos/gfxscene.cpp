// Draws a scene written as text into a picture file and answers what lies under a point:
//   gfxscene SCENE [OUT.png|.pdf|.svg|.ps|.eps] [--size WxH] [--dump] [--select X,Y]
// The picture shows every top segment but "/driver" and "/include library"; its drawable
// area is W x H cm (12 x 9 unless given; pixels are not accepted). --dump prints the scene as the
// kit holds it, in the same text; --select prints the selection at the pixel X,Y of the picture (96
// an inch) and its related selections, one a line: key, type, distance in cm and path.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/gfx/kit.h"
#include "platform/gfx/kit_device.h"

namespace {

using namespace quorin::gfx;

// The largest side a picture may have, in cm: an A0 sheet fits. A size given in pixels
// (640x480) would otherwise draw a picture of several metres.
constexpr double LargestSideCm = 150;

int Usage() {
    std::cerr << "usage: gfxscene SCENE [OUT.png|.pdf|.svg|.ps|.eps] [--size WxH] [--dump] "
                 "[--select X,Y]\n"
                 "  --size WxH  the drawable area in centimetres (default 12x9), each side\n"
                 "              above 0 and at most 150; 96 pixels an inch in a PNG\n";
    return 2;
}

bool SizeIsInCentimetres(const PageSize& size) {
    return size.width_cm > 0 && size.height_cm > 0 && size.width_cm <= LargestSideCm &&
           size.height_cm <= LargestSideCm;
}

bool ReadPair(const std::string& text, char separator, double& a, double& b) {
    const auto at = text.find(separator);
    if (at == std::string::npos) return false;
    char* end = nullptr;
    const std::string first = text.substr(0, at), second = text.substr(at + 1);
    a = std::strtod(first.c_str(), &end);
    if (first.empty() || *end != '\0') return false;
    b = std::strtod(second.c_str(), &end);
    return !second.empty() && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string scene_path, out_path;
    PageSize size{12, 9};
    bool dump = false;
    bool select = false;
    double select_x = 0, select_y = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump") {
            dump = true;
        } else if (arg == "--size" && i + 1 < argc) {
            const std::string text = argv[++i];
            if (!ReadPair(text, 'x', size.width_cm, size.height_cm)) return Usage();
            if (!SizeIsInCentimetres(size)) {
                std::cerr << "gfxscene: --size " << text
                          << " is not a size in centimetres (such as 12x9)\n";
                return Usage();
            }
        } else if (arg == "--select" && i + 1 < argc) {
            if (!ReadPair(argv[++i], ',', select_x, select_y)) return Usage();
            select = true;
        } else if (arg.starts_with("--")) {
            return Usage();
        } else if (scene_path.empty()) {
            scene_path = arg;
        } else if (out_path.empty()) {
            out_path = arg;
        } else {
            return Usage();
        }
    }
    if (scene_path.empty() || (out_path.empty() && (select || !dump))) return Usage();

    std::ifstream in(scene_path, std::ios::binary);
    if (!in) {
        std::cerr << "gfxscene: cannot read " << scene_path << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    kit::Kit& k = kit::TheKit();
    if (!k.Load(text.str())) {
        std::cerr << "gfxscene: " << scene_path << ": " << k.Error() << "\n";
        return 1;
    }
    if (dump) std::cout << k.Dump(k.Root());
    if (out_path.empty()) return 0;

    kit::Devices& devices = kit::TheDevices();
    const kit::Key driver = devices.OpenFileDriver(out_path, size);
    if (driver == kit::kNoKey || !devices.Update(driver)) {
        std::cerr << "gfxscene: " << devices.Error() << "\n";
        return 1;
    }
    if (select) {
        const auto at =
            devices.Convert(driver, kit::CoordinateSystem::outer_pixels,
                            {static_cast<float>(select_x), static_cast<float>(select_y), 0},
                            kit::CoordinateSystem::outer_window);
        if (!at) {
            std::cerr << "gfxscene: " << devices.Error() << "\n";
            return 1;
        }
        const auto hits = devices.Select(driver, at->x, at->y);
        if (hits.empty()) std::cout << "nothing selected\n";
        for (const kit::Selection& hit : hits) {
            char distance[32];
            std::snprintf(distance, sizeof distance, "%.3f", hit.distance_cm);
            std::cout << hit.item << " " << hit.type << " " << distance << " " << hit.path << "\n";
        }
    }
    return 0;
}
