#pragma once
// Colliders, as the game's trigger hooks receive them. A collider is a box or a sphere on an object,
// solid or a trigger; a pair of overlapping colliders reports trigger-enter and -exit when at least
// one is a trigger and at least one can move (it is kinematic, or carried by a body).
// The bodies that move under physics: rigid bodies, which fall, slide and are pushed, and the
// character controller, a capsule that game code moves and that slides along what it meets. The
// colliders on an object with a body or a controller move with it and meet triggers as movers.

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

// A body simulated by the physics: gravity, contacts with solid colliders and other bodies. After
// each fixed step its object stands where the body went; game code that moves the object moves the
// body. Added at run time with runtime().addComponent(object, "Rigidbody"), taken away with
// runtime().destroy(component, delay); its shape is its object's colliders (a small box without).
class Rigidbody : public Component {
public:
    // Kilograms; above 0.
    virtual float mass() const = 0;
    virtual void setMass(float kilograms) = 0;
    // Whether gravity pulls the body (on by default).
    virtual bool useGravity() const = 0;
    virtual void setUseGravity(bool on) = 0;
    // World units per second.
    virtual Vec3 velocity() const = 0;
    virtual void setVelocity(Vec3 velocity) = 0;
    // A kinematic body moves only where game code puts it, and pushes the others.
    virtual bool isKinematic() const = 0;
    virtual void setKinematic(bool kinematic) = 0;
};

// Which sides of a character controller's capsule met something during a move (flags, combined with |).
inline constexpr int kCollidedNone = 0;
inline constexpr int kCollidedSides = 1;
inline constexpr int kCollidedAbove = 2;
inline constexpr int kCollidedBelow = 4;

// An upright capsule on its object, moved only by these calls: it slides along solid colliders,
// climbs steps up to its step offset, does not climb slopes steeper than its slope limit, and never
// passes through a collider however far one call moves it.
class CharacterController : public Component {
public:
    // Moves the capsule by `motion` (world units, no gravity); the kCollided flags of what it met.
    virtual int move(Vec3 motion) = 0;
    // Moves the capsule at `speed` (units per second, its height ignored) for the frame's time, with
    // the engine's gravity; whether it is grounded afterwards.
    virtual bool simpleMove(Vec3 speed) = 0;
    // Whether the capsule touched ground during its last move.
    virtual bool isGrounded() const = 0;
    // The velocity of the last move, in units per second.
    virtual Vec3 velocity() const = 0;
    // The capsule's radius, and its height from the bottom to the top, in world units.
    virtual float radius() const = 0;
    virtual float height() const = 0;
    // The tallest step the capsule climbs, in world units.
    virtual float stepOffset() const = 0;
    // The steepest slope it walks up, in degrees.
    virtual float slopeLimit() const = 0;
};

}  // namespace platform
