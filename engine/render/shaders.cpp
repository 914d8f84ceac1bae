/*
 * Holds a table of shaders by name, filled once in the constructor, and answers lookups and
 * support questions from it. Support is kept the other way round: unsupported_ lists just the
 * names that setSupported() turned off, so a shader counts as supported unless it is listed.
 * draws() goes through find() and does not ask about support.
 */
#include "engine/render/shaders.hpp"

#include <utility>
#include <vector>

namespace engine {

using platform::ShaderProperty;
using Kind = platform::ShaderPropertyKind;

ShaderLibrary::ShaderLibrary() {
    const auto add = [this](std::string name, std::vector<ShaderProperty> properties) {
        auto shader = std::make_shared<platform::Shader>();
        // Copied here, because the name itself is moved into the map key below.
        shader->name = name;
        shader->properties = std::move(properties);
        shaders_.emplace(std::move(name), std::move(shader));
    };
    add("Standard", {{"_MainTex", Kind::Image}, {"_Color", Kind::Tint}, {"_Glossiness", Kind::Number}, {"_Metallic", Kind::Number}});
    add("Unlit", {{"_MainTex", Kind::Image}, {"_Color", Kind::Tint}});
    add("Unlit/Texture", {{"_MainTex", Kind::Image}});
    add("Mobile/Diffuse", {{"_MainTex", Kind::Image}});
    // The water surface reads the camera's depth texture to fade its edges.
    add("WaterFX/Surface/Water", {{"_MainTex", Kind::Image}, {"_Color", Kind::Tint}, {"_DepthFade", Kind::Number}});
    add(std::string(kCausticsShader), {{"_Caustic", Kind::Image},
                                       {"_CausticsScale", Kind::Number},
                                       {std::string(kCausticsIntensity), Kind::Number},
                                       {"_CausticColor", Kind::Tint},
                                       {"_HeightCut", Kind::Number},
                                       {"_UnderwaterCut", Kind::Number}});
}

std::shared_ptr<const platform::Shader> ShaderLibrary::find(std::string_view name) const {
    const auto it = shaders_.find(name);
    return it == shaders_.end() ? nullptr : it->second;
}

// Goes by name alone, so a shader that is not in the table counts as supported too.
bool ShaderLibrary::isSupported(const platform::Shader& shader) const { return unsupported_.empty() || !unsupported_.contains(shader.name); }

bool ShaderLibrary::setSupported(std::string_view name, bool supported) {
    // Refusing unknown names keeps unsupported_ a subset of the names in shaders_.
    if (!shaders_.contains(name)) return false;
    if (supported) {
        // Found first and erased by iterator, since std::set before C++23 cannot erase by a
        // string_view key.
        if (const auto it = unsupported_.find(name); it != unsupported_.end()) unsupported_.erase(it);
    } else {
        unsupported_.emplace(name);
    }
    return true;
}

bool ShaderLibrary::draws(const platform::Material& material, std::string_view property) const {
    const auto shader = find(material.shader);
    return shader && shader->declares(property);
}

}  // namespace engine
