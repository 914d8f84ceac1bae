#pragma once
// The shaders of the build, found by name, each with the properties it reads, and which of them the
// device runs (all, until a test or a scenario says otherwise).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/shaders.hpp"

namespace engine {

class ShaderLibrary final : public platform::Shaders {
public:
    // The shaders the game's scenes and behaviours use.
    ShaderLibrary();

    std::shared_ptr<const platform::Shader> find(std::string_view name) const override;
    bool isSupported(const platform::Shader& shader) const override;

    // The device runs the named shader, or does not. False when the build has no such shader.
    bool setSupported(std::string_view name, bool supported);
    // Whether a material's value under `property` changes what is drawn: its shader is one of the
    // build and declares the property.
    bool draws(const platform::Material& material, std::string_view property) const;

    static constexpr std::string_view kCausticsShader = "WaterFX/Projector/Caustics";
    // The property that carries the caustics' intensity.
    static constexpr std::string_view kCausticsIntensity = "_CausticIntensity";

private:
    std::map<std::string, std::shared_ptr<const platform::Shader>, std::less<>> shaders_;
    std::set<std::string, std::less<>> unsupported_;
};

}  // namespace engine
