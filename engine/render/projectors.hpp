#pragma once
// The headless projector and point light: what they cast and shine, kept for a window to draw and
// for tests and scenarios to read.

#include <memory>

#include "engine/scene/component_kinds.hpp"
#include "platform/light.hpp"
#include "platform/projector.hpp"

namespace engine {

class ProjectorComponent final : public platform::Projector, public EngineComponent {
public:
    std::shared_ptr<platform::Material> material() const override { return material_; }
    void setMaterial(std::shared_ptr<platform::Material> material) override { material_ = std::move(material); }

private:
    std::shared_ptr<platform::Material> material_;
};

class LightComponent final : public platform::Light, public EngineComponent {
public:
    float range() const override { return range_; }
    void setRange(float range) override { range_ = range < 0.0f ? 0.0f : range; }
    float intensity() const override { return intensity_; }
    void setIntensity(float intensity) override { intensity_ = intensity < 0.0f ? 0.0f : intensity; }
    platform::Colour colour() const override { return colour_; }
    void setColour(platform::Colour colour) override { colour_ = colour; }

private:
    float range_ = 10.0f;
    float intensity_ = 1.0f;
    platform::Colour colour_{1.0f, 1.0f, 1.0f, 1.0f};
};

// The Projector and PointLight kinds.
void addProjectorKinds(ComponentKinds& kinds);

}  // namespace engine
