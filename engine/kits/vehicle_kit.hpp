#pragma once
// The vehicle kit's stand-in: getting in and out of the cars (the dynamics module's Vehicles),
// the traffic, the on-foot character, the follow camera, and the kit's own state for the whole world (which vehicle is driven, the control mode, the
// get-in/get-out guard timer), kept by its system.
//
// - Getting in or out starts the guard timer at 3 seconds; it counts down with frame time, and
//   neither can be asked again before it is at zero.
// - While the game's global get-out flag (platform::VehicleKit::getOut) is set, each frame the
//   timer is at zero and a driving request stands, the kit withdraws it and starts the timer again,
//   as its get-out button does. In touch mode a withdrawn request takes the driver out; in keyboard mode
//   only the get-out key ("f") does.
// - A driven vehicle (engine/dynamics/vehicles.hpp) goes by its throttle (-1 to 1), brake (0 to 1)
//   and steering (-1 to 1): from the on-screen pedals in touch mode, from the keys w, s, a, d and
//   Space in keyboard mode. Getting in releases its brake; getting out leaves it standing, its
//   brake on.
// - Traffic cars drive their loops in each fixed step (see TrafficComponent).
// - The on-foot character runs, while told to, at the running clip's displacement over the frame
//   times its move-speed multiplier, over the frame time, along its forward axis; it moves through
//   the character controller on its object (which falls it under gravity) when it has one.
// - The follow camera eases its offset toward its target offset (1 - e^(-smoothing x seconds) of
//   the way each frame) and stands `distance` behind the followed object, looking at the point
//   that offset above it: the driven vehicle, else the on-foot character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dynamics/vehicles.hpp"
#include "engine/scene/components.hpp"
#include "engine/scene/system.hpp"
#include "platform/vehicle_kit.hpp"

namespace engine {

// A traffic car: the kit drives the Vehicle on its object round a loop of waypoints (world
// positions, the last leading back to the first), steering toward the one it heads for at its cruising
// speed (slower into sharp turns) and heading for the next once within `reach` of it, across the
// ground. The player who gets into it drives it instead until getting out.
class TrafficComponent final : public platform::Component, public EngineComponent {
public:
    // Settings.
    std::vector<platform::Vec3> waypoints;
    float cruise = 8.0f;  // units per second
    float reach = 4.0f;   // units

    // State: the waypoint it heads for, and how many times it has passed the first one.
    std::size_t next = 0;
    std::int32_t laps = 0;
};

class OnFootCharacterComponent final : public platform::OnFootCharacter, public EngineComponent {
public:
    float moveSpeedMultiplier() const override { return multiplier; }
    void setMoveSpeedMultiplier(float value) override { multiplier = value; }

    // Settings: the multiplier, the running clip's displacement per second, and whether it runs.
    float multiplier = 1.0f;
    float runDisplacement = 3.0f;
    bool running = false;

    // Its vertical speed, under gravity.
    float fall = 0.0f;
};

class FollowCameraComponent final : public platform::FollowCamera, public EngineComponent {
public:
    platform::Vec3 targetOffset() const override { return target; }
    void setTargetOffset(platform::Vec3 wanted) override { target = wanted; }

    // Settings.
    platform::Vec3 target{0.0f, 1.7f, 0.0f};
    float distance = 6.0f;
    float smoothing = 4.0f;  // per second

    // The offset it has eased to so far; it starts at the target.
    platform::Vec3 offset{0.0f};
    bool placed = false;
};

enum class ControlMode { Touch, Keyboard };

class VehicleKitSystem final : public System {
public:
    static constexpr float kGuardSeconds = 3.0f;
    static constexpr float kGravity = 9.81f;

    // Made as every system is, from the world's context, which this one does not need.
    explicit VehicleKitSystem(SystemContext&) {}

    void attached(platform::Component& component) override;
    void sweeping() override;
    void fixedStep() override;
    void afterFrameHooks(float seconds) override;
    void late(float seconds) override;

    // --- what the player does, and what scenarios steer and read
    // Gets the on-foot character into the vehicle: empty when done, else why not.
    std::string getIn(VehicleComponent& vehicle);
    // The get-out button: withdraws the driving request (touch mode: the driver gets out).
    std::string getOutButton();
    // The get-out key of keyboard mode.
    std::string getOutKey();
    void setMode(ControlMode mode) { mode_ = mode; }
    ControlMode mode() const { return mode_; }
    float guard() const { return guard_; }
    bool drivingRequested() const { return requested_; }
    // The vehicle the player sits in, or null.
    VehicleComponent* driven() const { return driven_.getIfAlive(); }
    OnFootCharacterComponent* character() const;
    const std::vector<TrafficComponent*>& traffic() const { return traffic_; }
    const std::vector<FollowCameraComponent*>& cameras() const { return cameras_; }

private:
    void withdraw();
    void leave();
    void driveLoop(TrafficComponent& traffic, VehicleComponent& vehicle);
    void run(OnFootCharacterComponent& character, float seconds);

    std::vector<TrafficComponent*> traffic_;
    std::vector<OnFootCharacterComponent*> characters_;
    std::vector<FollowCameraComponent*> cameras_;
    ControlMode mode_ = ControlMode::Touch;
    float guard_ = 0.0f;
    bool requested_ = false;
    platform::Ref<VehicleComponent> driven_;
    platform::Ref<OnFootCharacterComponent> driver_;
};

}  // namespace engine
