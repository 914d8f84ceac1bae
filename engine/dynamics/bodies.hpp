#pragma once
// The engine's rigid body and character controller. Their Bullet objects belong to the dynamics
// system, which makes them when the component first takes part and frees them when it stops; the
// components keep their settings and what the game reads of them.

#include <memory>

#include "engine/scene/components.hpp"
#include "platform/physics.hpp"

namespace engine {

class DynamicsSystem;
struct BulletBody;
struct BulletCapsule;

class RigidbodyComponent final : public platform::Rigidbody, public EngineComponent {
public:
    RigidbodyComponent();
    ~RigidbodyComponent() override;
    void copyFrom(const platform::Component& original, const Remap& remap);

    float mass() const override { return mass_; }
    void setMass(float kilograms) override;
    bool useGravity() const override { return useGravity_; }
    void setUseGravity(bool on) override;
    platform::Vec3 velocity() const override;
    void setVelocity(platform::Vec3 velocity) override;
    bool isKinematic() const override { return kinematic_; }
    void setKinematic(bool kinematic) override;
    // Whether the simulation has it at rest (asleep); a body not yet in the simulation is not.
    bool resting() const;

private:
    friend class DynamicsSystem;
    friend class VehicleSystem;  // a car's chassis
    float mass_ = 1.0f;
    bool useGravity_ = true;
    bool kinematic_ = false;
    platform::Vec3 velocity_{0.0f};  // kept while the body is not in the simulation
    DynamicsSystem* system_ = nullptr;
    std::unique_ptr<BulletBody> bullet_;
};

class CharacterControllerComponent final : public platform::CharacterController, public EngineComponent {
public:
    CharacterControllerComponent();
    ~CharacterControllerComponent() override;
    void copyFrom(const platform::Component& original, const Remap& remap);

    int move(platform::Vec3 motion) override;
    bool simpleMove(platform::Vec3 speed) override;
    bool isGrounded() const override { return grounded_; }
    platform::Vec3 velocity() const override { return velocity_; }
    float radius() const override { return radius_; }
    float height() const override { return height_; }
    float stepOffset() const override { return stepOffset_; }
    float slopeLimit() const override { return slopeLimit_; }

    // Settings: the capsule's centre from its object's position, its size, and how it climbs.
    platform::Vec3 center{0.0f};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    float stepOffset_ = 0.3f;
    float slopeLimit_ = 45.0f;

private:
    friend class DynamicsSystem;
    bool grounded_ = false;
    platform::Vec3 velocity_{0.0f};
    float fallSpeed_ = 0.0f;  // of simpleMove's gravity
    DynamicsSystem* system_ = nullptr;
    std::unique_ptr<BulletCapsule> bullet_;
};

}  // namespace engine
