/*
 * Works out where a renderer's box lies in the world, whether a camera sees it, and which material
 * it draws with. isVisible() takes the box from bounds() and tries inView() with the active
 * cameras of views_ until one sees it; without views_ nothing is visible. The material stays
 * shared until material() clones it, and ownMaterial_ tells the two states apart.
 */
#include "engine/render/renderer.hpp"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "engine/render/cameras.hpp"
#include "platform/physics.hpp"

namespace engine {

using platform::Vec3;

void RendererComponent::copyFrom(const platform::Component& original, const Remap&) {
    const auto& from = static_cast<const RendererComponent&>(original);
    center = from.center;
    size = from.size;
    // A copy draws with what the original draws with; an own material of the original is shared by
    // the copy until the copy asks for its own.
    material_ = from.material_;
    sortingOrder_ = from.sortingOrder_;
}

void RendererComponent::setSharedMaterial(std::shared_ptr<platform::Material> material) {
    material_ = std::move(material);
    // Clearing the flag makes the next material() clone this one instead of handing out the shared
    // object for editing.
    ownMaterial_ = false;
}

std::shared_ptr<platform::Material> RendererComponent::material() {
    if (!ownMaterial_) {
        auto own = material_ ? std::make_shared<platform::Material>(*material_) : std::make_shared<platform::Material>();
        own->name += " (Instance)";
        material_ = std::move(own);
        ownMaterial_ = true;
    }
    return material_;
}

platform::Bounds RendererComponent::bounds() const {
    const platform::SceneObject& object = gameObject();
    if (size == Vec3{0.0f}) {
        if (const auto* collider = object.findComponent<platform::Collider>()) return collider->bounds();
        const Vec3 at = object.position();
        return {at, at};
    }
    const auto pose = object.worldPose();
    const Vec3 middle = pose.transformPoint(center);
    // The absolute value keeps the half size positive when the scale mirrors the object.
    const Vec3 half = glm::abs(pose.scale * size) * 0.5f;
    const Vec3 axes[3] = {platform::rotate(pose.rotation, platform::kRight), platform::rotate(pose.rotation, platform::kUp),
                          platform::rotate(pose.rotation, platform::kForward)};
    // The world-aligned box around the turned one: half sizes of 1, turned 45 degrees about the up
    // axis, reach 0.71 + 0.71 = 1.41 along both level axes and still 1 upwards.
    const Vec3 extent = glm::abs(axes[0]) * half.x + glm::abs(axes[1]) * half.y + glm::abs(axes[2]) * half.z;
    return {middle - extent, middle + extent};
}

bool RendererComponent::isVisible() const {
    if (!views_ || destroyed() || !activeAndEnabled()) return false;
    const platform::Bounds box = bounds();
    for (const CameraComponent* camera : views_->cameras()) {
        if (!camera->destroyed() && camera->activeAndEnabled() && inView(*camera, box)) return true;
    }
    return false;
}

bool inView(const CameraComponent& camera, const platform::Bounds& box) {
    const auto pose = camera.gameObject().worldPose();
    const Vec3 forward = platform::rotate(pose.rotation, platform::kForward);
    const Vec3 right = platform::rotate(pose.rotation, platform::kRight);
    const Vec3 up = platform::rotate(pose.rotation, platform::kUp);
    const float tanUp = std::tan(glm::radians(camera.fieldOfView()) * 0.5f);
    const float tanSide = tanUp * kHeadlessScreen.x / kHeadlessScreen.y;
    const Vec3 middle = box.center() - pose.position;
    const Vec3 half = box.size() * 0.5f;
    // The box is out when it lies wholly on the outer side of one plane: planes through the eye
    // with inward normals `n`, and the near and far planes along the view.
    const auto reach = [&](Vec3 n) { return std::abs(n.x) * half.x + std::abs(n.y) * half.y + std::abs(n.z) * half.z; };
    const auto outside = [&](Vec3 n, float offset) { return glm::dot(n, middle) + reach(n) < offset; };
    // With the far plane at 100, a box 103 ahead with a reach of 2 gives -103 + 2 = -101, below
    // -100, so it is out.
    if (outside(forward, camera.nearClip()) || outside(-forward, -camera.farClip())) return false;
    // A point d ahead and s to the right gives d * tanSide - s, negative past the right edge. The
    // normals need no unit length, since against offset 0 only the sign counts.
    return !outside(forward * tanSide - right, 0.0f) && !outside(forward * tanSide + right, 0.0f) && !outside(forward * tanUp - up, 0.0f) &&
           !outside(forward * tanUp + up, 0.0f);
}

}  // namespace engine
