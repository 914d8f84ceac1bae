#pragma once
// The cameras' system: the cameras of the loaded scenes in the order they came, and the main one.

#include <string_view>
#include <vector>

#include "engine/render/camera.hpp"
#include "engine/scene/system.hpp"

namespace engine {

class CameraSystem final : public System {
public:
    static constexpr std::string_view kMainCameraTag = "MainCamera";

    explicit CameraSystem(SystemContext&) {}

    void attached(platform::Component& component) override { cameras_.push_back(&static_cast<CameraComponent&>(component)); }
    void sweeping() override;

    // The first enabled camera on an active object tagged MainCamera, or null.
    CameraComponent* mainCamera() const;
    const std::vector<CameraComponent*>& cameras() const { return cameras_; }

private:
    std::vector<CameraComponent*> cameras_;
};

}  // namespace engine
