// The collider kinds, box and sphere, both kept by the trigger system.

#include "engine/physics/physics_kinds.hpp"
#include "engine/physics/trigger_system.hpp"

namespace engine {
namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);

// The settings both collider shapes take, around the one that gives their extent.
void bindColliderCenter(Binder<ColliderComponent>& b) { b.field("center", &ColliderComponent::center); }
void bindColliderFlags(Binder<ColliderComponent>& b) {
    b.field("trigger", &ColliderComponent::trigger).field("kinematic", &ColliderComponent::kinematic);
}

// The binding order here is center, extent, then flags, and the sphere keeps to it too.
void bindBoxCollider(Binder<ColliderComponent>& b) {
    bindColliderCenter(b);
    // Full edge lengths before the object's scale: a size of 2 under a scale of 3 spans 6 in the
    // world, 3 to each side of the center.
    b.field("size", &ColliderComponent::size).accepting("three numbers of 0 or more", eachNotNegative);
    bindColliderFlags(b);
}

void bindSphereCollider(Binder<ColliderComponent>& b) {
    bindColliderCenter(b);
    // Bound through accessors because a sphere keeps its radius in size. The largest scale axis
    // stretches it: 0.5 under a scale of (1, 2, 3) reaches 1.5.
    b.property(
         "radius", [](const ColliderComponent& c) { return c.radius(); }, [](ColliderComponent& c, float radius) { c.setRadius(radius); })
        .accepting("a number of 0 or more", notNegative);
    bindColliderFlags(b);
}

// The cast is unchecked, so this may only be set on kinds whose component is a ColliderComponent.
std::string describeCollider(const Component& c, Show show) {
    const auto& collider = static_cast<const ColliderComponent&>(c);
    std::string text = ": center " + show(FieldValue{collider.center});
    text += collider.shape == ColliderShape::Box ? ", size " + show(FieldValue{collider.size}) : ", radius " + show(FieldValue{collider.radius()});
    text += collider.trigger ? ", trigger" : ", solid";
    if (collider.kinematic) text += ", kinematic";
    return text;
}

}  // namespace

// Both kinds create the same component type; the shape set here is what later selects the box or
// sphere tests.
void addPhysicsKinds(ComponentKinds& kinds) {
    const SystemType* triggers = kinds.system<TriggerSystem>("triggers");
    kinds.add<ColliderComponent>("BoxCollider", bindBoxCollider, triggers, [](ColliderComponent& c) { c.shape = ColliderShape::Box; })
        .describe = describeCollider;
    kinds.add<ColliderComponent>("SphereCollider", bindSphereCollider, triggers, [](ColliderComponent& c) {
        c.shape = ColliderShape::Sphere;
        // Unlike a box's size, this is not halved: 0.5 reaches 0.5 from the center, not 0.25.
        c.size = platform::Vec3{0.5f};  // the radius, 0.5 by default
    })
        .describe = describeCollider;
}

}  // namespace engine
