#pragma once
// What draws an object: a renderer has world bounds (a box that holds what it draws) and is visible
// when those bounds meet the view of a camera that is enabled on an active object. It draws with a
// material shared with the other users of the scene's asset, until the game asks for its own
// material: a copy of the shared one, made on first use, from then on the one it draws with.

#include <cstdint>
#include <memory>

#include "platform/assets.hpp"
#include "platform/physics.hpp"
#include "platform/scene_object.hpp"

namespace platform {

class Renderer : public Component {
public:
    // The world-space box that holds what the renderer draws, from its object's pose.
    virtual Bounds bounds() const = 0;
    // Whether the bounds lie, at least in part, inside the view of any enabled camera on an active
    // object; a disabled renderer or one on a hidden object is never visible.
    virtual bool isVisible() const = 0;

    // The material the renderer draws with (empty: none); once it has an own material, that one.
    virtual std::shared_ptr<Material> sharedMaterial() const = 0;
    virtual void setSharedMaterial(std::shared_ptr<Material> material) = 0;
    // The renderer's own material: on first use a copy of the shared one (a fresh default material
    // when it has none), which it draws with from then on; the same copy afterwards.
    virtual std::shared_ptr<Material> material() = 0;
    // Renderers of one queue draw in ascending sorting order.
    virtual std::int32_t sortingOrder() const = 0;
    virtual void setSortingOrder(std::int32_t order) = 0;
};

}  // namespace platform
