#pragma once
// Assets a scene file lists in its top-level `textures` and `materials` tables, and designer fields
// name by key. Each load of the scene makes its own: the objects of one loaded scene share them,
// so a behaviour that moves a material's texture offset moves it for every user of that material.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/math.hpp"

namespace platform {

struct Texture {
    std::string name;
    std::string file;  // as the scene file gives it; empty when the texture is made by the game
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Material {
    std::string name;
    std::string shader = "Standard";
    std::shared_ptr<const Texture> texture;  // empty: none
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha
    std::map<std::string, float, std::less<>> floats;      // the shader's named numbers
    std::int32_t renderQueue = 2000;
    Vec2 textureOffset{0.0f};

    // A named number of the material, or `otherwise` when it has none of that name.
    float number(std::string_view key, float otherwise = 0.0f) const {
        const auto it = floats.find(key);
        return it == floats.end() ? otherwise : it->second;
    }
};

}  // namespace platform
