#pragma once
// Cars on Bullet's raycast vehicle (btRaycastVehicle): the chassis is the Rigidbody on the car's
// object, in the dynamics system's world, with the shape of the car's colliders; four wheels cast
// rays down from the chassis, push it up on their springs and drive, brake and steer it through
// their grip on what they stand on.
//
// - The front wheels steer (steering -1 to 1 turns them up to maxSteer degrees, +1 to the right);
//   the rear wheels drive, at full throttle with the force that takes the car's mass to
//   `acceleration` units per second squared, none past topSpeed (a third of it in reverse). The
//   brake (0 to 1) holds every wheel with up to `braking` units per second squared; with neither
//   pedal the wheels roll on against a little resistance.
// - It is stepped in each fixed step, after the dynamics system's: its speed (along its forward
//   axis) and the wheels on the ground are read then.
// - A Vehicle on an object with no Rigidbody (or with a kinematic one) has no chassis: it stands.

#include <memory>
#include <vector>

#include "engine/scene/components.hpp"
#include "engine/scene/system.hpp"

class btRigidBody;

namespace engine {

class RigidbodyComponent;
struct BulletCar;

class VehicleComponent final : public platform::Component, public EngineComponent {
public:
    VehicleComponent();
    ~VehicleComponent() override;
    VehicleComponent(const VehicleComponent&) = delete;
    VehicleComponent& operator=(const VehicleComponent&) = delete;

    // Settings (a spawned copy gets them all): the drive.
    float acceleration = 8.0f;  // units per second squared at full throttle
    float braking = 16.0f;      // units per second squared at full brake
    float topSpeed = 30.0f;     // units per second
    float maxSteer = 30.0f;     // degrees, of the front wheels at full steering
    // Settings: the wheels, from the object's position in its own axes: at +-halfTrack across,
    // +-halfBase along, their springs hung from wheelHeight.
    float wheelRadius = 0.4f;
    float halfTrack = 0.9f;
    float halfBase = 1.4f;
    float wheelHeight = 0.0f;
    float suspension = 0.4f;  // the springs' length at rest

    // The pedals and the wheel: throttle and steering from -1 to 1, brake from 0 to 1.
    float throttle = 0.0f;
    float brake = 0.0f;
    float steering = 0.0f;

    // Read after each step.
    float speed = 0.0f;  // units per second along its forward axis (backwards below 0)
    int wheelsGrounded = 0;

private:
    friend class VehicleSystem;
    std::unique_ptr<BulletCar> bullet_;
};

class VehicleSystem final : public System {
public:
    explicit VehicleSystem(SystemContext& context);
    ~VehicleSystem() override;
    VehicleSystem(const VehicleSystem&) = delete;
    VehicleSystem& operator=(const VehicleSystem&) = delete;

    void attached(platform::Component& component) override;
    void doomed(platform::Component& component) override;
    // The wheels' settings are built into the car: a car with new ones is made at the next step.
    void settingChanged(platform::Component& component, std::string_view setting) override;
    void sweeping() override;
    void fixedStep() override;

    const std::vector<VehicleComponent*>& vehicles() const { return vehicles_; }

private:
    void step(VehicleComponent& vehicle);
    // The car on the chassis' Bullet body, made anew when the body was (its settings changed).
    BulletCar* carOn(VehicleComponent& vehicle, RigidbodyComponent& chassis);

    std::vector<VehicleComponent*> vehicles_;
    // What the wheels stand on when it is no rigid body (the mirrored colliders): an immovable body.
    std::unique_ptr<btRigidBody> ground_;
};

}  // namespace engine
