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
    HeadlessCamera* mainCamera() const;
    const std::vector<HeadlessCamera*>& cameras() const { return cameras_; }
    const std::vector<HeadlessRenderer*>& renderers() const { return renderers_; }

private:
    std::vector<HeadlessCamera*> cameras_;
    std::vector<HeadlessRenderer*> renderers_;
};

}  // namespace engine
