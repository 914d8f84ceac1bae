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

using Colour = std::array<float, 4>;  // red, green, blue, alpha

// A material: a shader (by name) and the values of its properties, by property name. The main
// texture ("_MainTex", with its offset) and the main colour ("_Color") are `texture`,
// `textureOffset` and `colour`; every other property is kept in the tables below. A value is kept
// whatever its name; only the properties the shader declares change what is drawn.
struct Material {
    static constexpr std::string_view kMainTexture = "_MainTex";
    static constexpr std::string_view kMainColour = "_Color";

    std::string name;
    std::string shader = "Standard";
    std::shared_ptr<const Texture> texture;  // empty: none
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::map<std::string, float, std::less<>> floats;  // the shader's named numbers
    std::int32_t renderQueue = 2000;
    Vec2 textureOffset{0.0f};
    std::map<std::string, std::shared_ptr<const Texture>, std::less<>> textures;  // other than the main one
    std::map<std::string, Vec2, std::less<>> textureOffsets;                      // other than the main one
    std::map<std::string, Colour, std::less<>> colours;                            // other than the main one

    // A named number of the material, or `otherwise` when it has none of that name.
    float number(std::string_view key, float otherwise = 0.0f) const {
        const auto it = floats.find(key);
        return it == floats.end() ? otherwise : it->second;
    }
    void setFloat(std::string_view key, float value) { floats.insert_or_assign(std::string(key), value); }

    void setTexture(std::string_view key, std::shared_ptr<const Texture> value) {
        if (key == kMainTexture) {
            texture = std::move(value);
        } else {
            textures.insert_or_assign(std::string(key), std::move(value));
        }
    }
    // The texture under `key`; empty when none was set.
    std::shared_ptr<const Texture> textureOf(std::string_view key) const {
        if (key == kMainTexture) return texture;
        const auto it = textures.find(key);
        return it == textures.end() ? nullptr : it->second;
    }

    void setTextureOffset(std::string_view key, Vec2 offset) {
        if (key == kMainTexture) {
            textureOffset = offset;
        } else {
            textureOffsets.insert_or_assign(std::string(key), offset);
        }
    }
    Vec2 textureOffsetOf(std::string_view key) const {
        if (key == kMainTexture) return textureOffset;
        const auto it = textureOffsets.find(key);
        return it == textureOffsets.end() ? Vec2{0.0f} : it->second;
    }

    void setColour(std::string_view key, Colour value) {
        if (key == kMainColour) {
            colour = value;
        } else {
            colours.insert_or_assign(std::string(key), value);
        }
    }
    // The colour under `key`; white when none was set.
    Colour colourOf(std::string_view key) const {
        if (key == kMainColour) return colour;
        const auto it = colours.find(key);
        return it == colours.end() ? Colour{1.0f, 1.0f, 1.0f, 1.0f} : it->second;
    }
};

}  // namespace platform
