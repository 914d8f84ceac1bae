#pragma once
// Colliders, as the game's trigger hooks receive them. A collider is a box or a sphere on an object,
// solid or a trigger; a pair of overlapping colliders reports trigger-enter and -exit when at least
// one is a trigger and at least one can move (it is kinematic, or carried by a body).

#include "platform/math.hpp"
#include "platform/ref.hpp"
#include "platform/scene_object.hpp"

namespace platform {

struct Bounds {
    Vec3 min{0.0f};
    Vec3 max{0.0f};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
};

class Collider : public Component {
public:
    virtual bool isTrigger() const = 0;
    virtual void setTrigger(bool trigger) = 0;
    // The world-space box that holds the collider.
    virtual Bounds bounds() const = 0;
};

// What a ray hit first: the collider, the point where the ray enters it, and the distance to that
// point from the ray's start.
struct RayHit {
    Ref<Collider> collider;
    Vec3 point{0.0f};
    float distance = 0.0f;
};

}  // namespace platform
