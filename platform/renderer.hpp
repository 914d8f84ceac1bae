#pragma once
// What draws an object: a renderer has world bounds (a box that holds what it draws) and is visible
// when those bounds meet the view of a camera that is enabled on an active object.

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
};

}  // namespace platform
