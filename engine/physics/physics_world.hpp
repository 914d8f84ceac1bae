#pragma once
// Trigger physics: box and sphere colliders, solid or trigger, on static or moving objects.
//
// Each fixed step the broadphase finds the candidate pairs, an exact test keeps the ones that
// overlap, and a diff against the previous step gives the pairs that started and stopped
// overlapping. Only pairs with a trigger and a collider that can move count. A collider that is
// destroyed, disabled or on a hidden object takes part in no pair, and its pairs end without an
// exit.
//
// A step costs in proportion to the colliders that move, not to the whole city: kinematic
// colliders are brought up to date every step, every other collider only when the engine marks it
// dirty (it was added, shown, hidden, enabled, disabled, or something moved it). The kind of a
// collider (kinematic or not) is read at the first step after it is added; one that a body or a
// controller comes to carry becomes a mover at the first step after, and stays one.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/scene/components.hpp"
#include "engine/physics/broadphase.hpp"
#include "platform/physics.hpp"

namespace engine {

enum class ColliderShape { Box, Sphere };

class ColliderComponent final : public platform::Collider, public EngineComponent {
public:
    void copyFrom(const platform::Component& original, const Remap& remap);

    bool isTrigger() const override { return trigger; }
    void setTrigger(bool isTrigger) override { trigger = isTrigger; }
    platform::Bounds bounds() const override;

    // The world centre and half extents of the box (or the sphere's centre and radius in x).
    platform::Vec3 worldCenter() const;

    ColliderShape shape = ColliderShape::Box;
    platform::Vec3 center{0.0f};
    platform::Vec3 size{1.0f};
    float radius = 0.5f;
    bool trigger = false;
    bool kinematic = false;
    // Moved by a body or a character controller on its object: a mover, as a kinematic one is.
    bool carried = false;

    // The physics world's bookkeeping.
    std::uint32_t id = 0;
    std::uint32_t proxy = 0;
    bool inBroadphase = false;
    bool dirty = false;
    bool mover = false;
};

struct TriggerEvent {
    platform::Ref<platform::Collider> a;
    platform::Ref<platform::Collider> b;
};

class PhysicsWorld {
public:
    void add(ColliderComponent& collider);
    // Forgets the collider and its pairs, silently.
    void remove(ColliderComponent& collider);
    // The collider may have moved, or started or stopped taking part; it is looked at next step.
    void markDirty(ColliderComponent& collider);
    // One fixed step: the pairs that stopped and started overlapping, in a deterministic order.
    void step(std::vector<TriggerEvent>& exits, std::vector<TriggerEvent>& enters);

    std::size_t colliderCount() const { return live_; }

    // From now on the ids of colliders added, marked dirty or removed are kept for takeChanges,
    // starting with every collider there is: what a mirror of the colliders (the dynamics') reads.
    void keepChanges();
    // The ids kept since the last call (an id may come more than once), and forgets them.
    std::vector<std::uint32_t> takeChanges() { return std::exchange(changes_, {}); }
    // The collider that holds `id` now, or null.
    ColliderComponent* collider(std::uint32_t id) const { return id < byId_.size() ? byId_[id] : nullptr; }

    struct RayContact {
        ColliderComponent* collider;
        platform::Vec3 point;
        float distance;
    };
    // The collider that the ray from `origin` along the unit `direction` enters first within
    // `maxDistance`, as the colliders are now (the broadphase is brought up to date first). Triggers
    // count; a collider that holds the ray's start, or takes part in no pair, does not.
    std::optional<RayContact> raycast(platform::Vec3 origin, platform::Vec3 direction, float maxDistance);

private:
    static bool takesPart(const ColliderComponent& collider);
    // Brings the broadphase in line with the colliders (those marked dirty, and every mover), and
    // forgets the pairs of colliders that left it.
    void update();
    bool inBroadphase(std::uint32_t id) const;
    // Brings the collider's broadphase entry in line with where it is and whether it takes part.
    void sync(ColliderComponent& collider);

    Broadphase broadphase_;
    std::vector<ColliderComponent*> byId_;  // null where a collider was removed
    std::vector<std::uint32_t> freeIds_;
    std::vector<std::uint32_t> releasedIds_;  // removed since the last update; free after it
    std::vector<std::uint32_t> movers_;
    std::vector<std::uint32_t> dirty_;
    std::size_t live_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_;  // overlapping last step, sorted
    std::vector<std::pair<std::uint32_t, std::uint32_t>> current_;
    bool keepChanges_ = false;
    std::vector<std::uint32_t> changes_;
};

}  // namespace engine
