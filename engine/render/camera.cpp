#include "engine/render/camera.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace engine {

void CameraComponent::copyFrom(const platform::Component& original, const Remap&) {
    const auto& from = static_cast<const CameraComponent&>(original);
    fieldOfView_ = from.fieldOfView_;
    nearClip_ = from.nearClip_;
    farClip_ = from.farClip_;
    depthTextureMode_ = from.depthTextureMode_;
}

void CameraComponent::setClipPlanes(float nearClip, float farClip) {
    nearClip_ = nearClip;
    farClip_ = farClip;
}

ViewRay CameraComponent::rayThrough(platform::Vec2 point, platform::Vec2 screen) const {
    // The point on a plane one metre ahead of the camera, in the camera's own axes.
    const float halfHeight = std::tan(glm::radians(fieldOfView_) * 0.5f);
    const float halfWidth = halfHeight * screen.x / screen.y;
    const platform::Vec3 ahead{(2.0f * point.x / screen.x - 1.0f) * halfWidth, (2.0f * point.y / screen.y - 1.0f) * halfHeight, 1.0f};
    const platform::Vec3 local = glm::normalize(ahead);
    const auto& object = gameObject();
    const platform::Vec3 direction = platform::rotate(object.rotation(), local);
    // The planes are at a depth along the view's axis: a ray off the centre reaches them farther out.
    const float perMetreOfDepth = 1.0f / local.z;
    return {object.position() + direction * (nearClip_ * perMetreOfDepth), direction, (farClip_ - nearClip_) * perMetreOfDepth};
}

}  // namespace engine
