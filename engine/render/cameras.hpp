#pragma once
// The views' system: the cameras of the loaded scenes in the order they came, the main one, and
// the renderers, which look through those cameras to tell whether any sees them.

#include <string_view>
#include <vector>

#include "engine/render/camera.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/system.hpp"

namespace engine {

class CameraSystem final : public System {
public:
    static constexpr std::string_view kMainCameraTag = "MainCamera";

    explicit CameraSystem(SystemContext&) {}

    void attached(platform::Component& component) override;
    void sweeping() override;

    // The first enabled camera on an active object tagged MainCamera, or null.
    CameraComponent* mainCamera() const;
    const std::vector<CameraComponent*>& cameras() const { return cameras_; }
    const std::vector<RendererComponent*>& renderers() const { return renderers_; }

private:
    std::vector<CameraComponent*> cameras_;
    std::vector<RendererComponent*> renderers_;
};

}  // namespace engine
