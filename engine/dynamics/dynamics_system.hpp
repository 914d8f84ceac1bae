#pragma once
// The dynamics system: rigid bodies and character controllers in one Bullet world
// (btDiscreteDynamicsWorld), stepped once in each fixed step.
//
// - Bodies take part while they are enabled on an active object. A body's shape is the colliders
//   of its object and of the objects below it (solid ones; the triggers when it has none; a small
//   box when it has no collider at all). After each step a moving body's pose goes back to its
//   object; game code that moves the object moves the body (its velocity stays).
// - The solid colliders of the loaded scenes that no body or controller carries are mirrored in
//   Bullet's world as static shapes (kinematic ones, for colliders marked kinematic, follow their
//   objects every step), from the changes the collider world keeps: a body or a controller meets
//   what the trigger grid holds. Triggers stay the grid's alone.
// - The colliders a body or a controller carries become movers of the trigger grid, so their
//   contacts with triggers reach the trigger hooks as every mover's do.
// - A character controller is a capsule moved by GJK sweeps through Bullet's collision world (see
//   character_sweeps.cpp); it is also a kinematic shape there, which bodies bounce off.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dynamics/bodies.hpp"
#include "engine/scene/system.hpp"

namespace engine {

class PhysicsWorld;
class ColliderComponent;

class DynamicsSystem final : public System {
public:
    // Metres per second squared, downwards.
    static constexpr float kGravity = 9.81f;

    explicit DynamicsSystem(SystemContext& context);
    ~DynamicsSystem() override;
    DynamicsSystem(const DynamicsSystem&) = delete;
    DynamicsSystem& operator=(const DynamicsSystem&) = delete;

    void attached(platform::Component& component) override;
    void shown(platform::Component& component) override { refresh(component); }
    void hidden(platform::Component& component) override { refresh(component); }
    void enabledChanged(platform::Component& component) override { refresh(component); }
    void settingChanged(platform::Component& component, std::string_view setting) override;
    // A collider the body carries took a new size, centre, radius or flag, or was turned on or off:
    // the body's shape is made again from its colliders, moving on as it was.
    void partSettingChanged(platform::Component& holder, const platform::Component& part, std::string_view setting) override;
    void moved(platform::Component& component) override;
    void doomed(platform::Component& component) override;
    void sweeping() override;
    void fixedStep() override;

    // --- what the components ask
    void bodySettingsChanged(RigidbodyComponent& body);
    void setBodyVelocity(RigidbodyComponent& body, platform::Vec3 velocity);
    platform::Vec3 bodyVelocity(const RigidbodyComponent& body) const;
    bool bodyResting(const RigidbodyComponent& body) const;
    int moveController(CharacterControllerComponent& controller, platform::Vec3 motion);
    float frameTime() const;
    // A component freed without being doomed (as the world goes): Bullet lets go of its objects.
    void forget(RigidbodyComponent& body);
    void forget(CharacterControllerComponent& controller);

    // How many static and kinematic shapes mirror the solid colliders now (for tests and benchmarks).
    std::size_t mirroredColliders() const;

private:
    friend class VehicleSystem;  // its cars' wheels cast their rays in the world
    struct Bullet;
    struct Mirror;

    static bool takesPart(const platform::Component& component);
    // Whether a body or a controller on the object or above it takes part: its colliders are carried.
    static bool carrierAbove(const platform::SceneObject& object);
    void refresh(platform::Component& component);
    void addBody(RigidbodyComponent& body);
    void removeBody(RigidbodyComponent& body);
    static void shapeCapsule(CharacterControllerComponent& controller);
    void addCapsule(CharacterControllerComponent& controller);
    void removeCapsule(CharacterControllerComponent& controller);
    void placeCapsule(CharacterControllerComponent& controller);
    // The colliders of the object's hierarchy are looked at again: carried by a body or not.
    void carry(platform::SceneObject& top);
    PhysicsWorld* colliders();
    void mirrorChanges();
    void mirror(std::uint32_t id);
    void writeBack();

    SystemContext& context_;
    std::unique_ptr<Bullet> bullet_;
    std::unique_ptr<Mirror> mirror_;
    std::vector<RigidbodyComponent*> bodies_;
    std::vector<CharacterControllerComponent*> controllers_;
    // Bodies and controllers waiting for the next step to join the simulation.
    std::vector<platform::Ref<platform::Component>> joining_;
    // Set while the system itself moves objects, so that their moves are not taken for the game's.
    bool writing_ = false;
};

}  // namespace engine
