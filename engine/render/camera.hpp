#pragma once
// The headless camera, and the screen it renders to.

#include "engine/scene/components.hpp"
#include "platform/camera.hpp"

namespace engine {

// The screen the headless engine renders to, in pixels: a phone held sideways.
inline constexpr platform::Vec2 kHeadlessScreen{1920.0f, 1080.0f};

// A ray of the camera's view: from `origin` on the near plane along the unit `direction`, for
// `length` metres, to the far plane.
struct ViewRay {
    platform::Vec3 origin{0.0f};
    platform::Vec3 direction{0.0f, 0.0f, 1.0f};
    float length = 0.0f;
};

class CameraComponent final : public platform::Camera, public EngineComponent {
public:
    void copyFrom(const platform::Component& original, const Remap& remap);

    float fieldOfView() const override { return fieldOfView_; }
    void setFieldOfView(float degrees) override { fieldOfView_ = degrees; }
    float nearClip() const override { return nearClip_; }
    float farClip() const override { return farClip_; }
    int depthTextureMode() const override { return depthTextureMode_; }
    void setDepthTextureMode(int flags) override { depthTextureMode_ = flags; }
    void setClipPlanes(float nearClip, float farClip);

    // The ray through `point` of a screen of `screen` pixels (from its bottom-left corner), as the
    // camera sees it from where its object is now; the screen's proportions are the view's.
    ViewRay rayThrough(platform::Vec2 point, platform::Vec2 screen) const;

private:
    float fieldOfView_ = 60.0f;
    float nearClip_ = 0.3f;
    float farClip_ = 1000.0f;
    int depthTextureMode_ = platform::kDepthTextureNone;
};

}  // namespace engine
