#pragma once
// Shaders, found by name: each declares the properties it reads (a write to any other property of a
// material is kept but changes nothing that is drawn) and whether the device can run it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets.hpp"

namespace platform {

enum class ShaderPropertyKind { Number, Tint, Image };

struct ShaderProperty {
    std::string name;
    ShaderPropertyKind kind = ShaderPropertyKind::Number;
};

struct Shader {
    std::string name;
    std::vector<ShaderProperty> properties;

    // Whether the shader reads a property of that name.
    bool declares(std::string_view property) const {
        for (const auto& declared : properties) {
            if (declared.name == property) return true;
        }
        return false;
    }
};

class Shaders {
public:
    virtual ~Shaders() = default;
    // The shader of that name, or none.
    virtual std::shared_ptr<const Shader> find(std::string_view name) const = 0;
    // Whether this device runs the shader.
    virtual bool isSupported(const Shader& shader) const = 0;
};

// A fresh material drawn with `shader`, named after it until the game names it.
inline std::shared_ptr<Material> createMaterial(const Shader& shader) {
    auto material = std::make_shared<Material>();
    material->name = shader.name;
    material->shader = shader.name;
    return material;
}

}  // namespace platform
