// The small drawings the picture tests make on every surface: one per behaviour of the
// canvas, each 200 x 152 canvas units (150 x 114 points at 96 an inch, whole points so an EPS box
// fits exactly). Test-only.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/canvas.h"

namespace quorin::gfx::testing {

struct Scene {
    std::string name;
    void (*draw)(Canvas& canvas);
    // Texts the scene draws, which a PDF of it must hold.
    std::vector<std::string> texts;
};

inline constexpr int kSceneWidth = 200;
inline constexpr int kSceneHeight = 152;

const std::vector<Scene>& Scenes();

}  // namespace quorin::gfx::testing
