#pragma once
// The headless renderer: the box it draws, and whether a camera sees it. What a window later
// draws, and what materials hang on.

#include "engine/scene/components.hpp"
#include "platform/renderer.hpp"

namespace engine {

class CameraSystem;
class CameraComponent;

class RendererComponent final : public platform::Renderer, public EngineComponent {
public:
    void copyFrom(const platform::Component& original, const Remap& remap);

    // A box of `size` about `center` under the object's pose; with no size (the default, 0 0 0), the
    // bounds of the object's collider, or its position alone when it has none.
    platform::Bounds bounds() const override;
    bool isVisible() const override;

    std::shared_ptr<platform::Material> sharedMaterial() const override { return material_; }
    void setSharedMaterial(std::shared_ptr<platform::Material> material) override;
    std::shared_ptr<platform::Material> material() override;
    std::int32_t sortingOrder() const override { return sortingOrder_; }
    void setSortingOrder(std::int32_t order) override { sortingOrder_ = order; }
    // Whether the material it draws with is its own copy.
    bool hasOwnMaterial() const { return ownMaterial_; }

    platform::Vec3 center{0.0f};
    platform::Vec3 size{0.0f};

private:
    friend class CameraSystem;
    const CameraSystem* views_ = nullptr;
    std::shared_ptr<platform::Material> material_;
    bool ownMaterial_ = false;
    std::int32_t sortingOrder_ = 0;
};

// Whether the box lies, at least in part, inside the camera's view (its frustum, for a screen of
// the headless proportions); a test by the view's six planes, which may take a box just off a
// corner of the view for inside.
bool inView(const CameraComponent& camera, const platform::Bounds& box);

}  // namespace engine
