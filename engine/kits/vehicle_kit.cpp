/*
 * Switches the player between walking and driving, steers traffic cars round their waypoints and
 * keeps the cameras behind the player. Attached components are sorted into three lists that the
 * step and frame methods walk. The driven car, its driver, the request and the guard timer are
 * shared state: getIn sets them together, and leave or the loss of the car clears the first three
 * and restarts the timer.
 */
#include "engine/kits/vehicle_kit.hpp"

#include <algorithm>
#include <cmath>

#include "platform/physics.hpp"
#include "platform/runtime.hpp"
#include "platform/services.hpp"

namespace engine {

using platform::SceneObject;
using platform::Vec3;

void VehicleKitSystem::attached(platform::Component& component) {
    if (auto* traffic = dynamic_cast<TrafficComponent*>(&component)) {
        traffic_.push_back(traffic);
    } else if (auto* character = dynamic_cast<OnFootCharacterComponent*>(&component)) {
        characters_.push_back(character);
    } else if (auto* camera = dynamic_cast<FollowCameraComponent*>(&component)) {
        cameras_.push_back(camera);
    }
}

// The lists hold plain pointers and destroyed() is read through them, so this must run before the
// components' memory is released.
void VehicleKitSystem::sweeping() {
    std::erase_if(traffic_, [](const TrafficComponent* t) { return t->destroyed(); });
    std::erase_if(characters_, [](const OnFootCharacterComponent* c) { return c->destroyed(); });
    std::erase_if(cameras_, [](const FollowCameraComponent* c) { return c->destroyed(); });
}

// The seated driver is looked up first because getIn deactivates its object, which the search for
// an active character would pass over.
OnFootCharacterComponent* VehicleKitSystem::character() const {
    if (OnFootCharacterComponent* driver = driver_.getIfAlive()) return driver;
    for (OnFootCharacterComponent* c : characters_) {
        if (!c->destroyed() && c->activeAndEnabled()) return c;
    }
    return nullptr;
}

// Every refusal comes before the first change, so a refused call leaves the car, the walker and
// the timer as they were.
std::string VehicleKitSystem::getIn(VehicleComponent& vehicle) {
    if (driven()) return "the player is already driving";
    if (guard_ > 0.0f) return "the guard timer is not at zero";
    OnFootCharacterComponent* walker = character();
    if (!walker) return "there is no on-foot character";
    driver_ = platform::Ref<OnFootCharacterComponent>(walker);
    driven_ = platform::Ref<VehicleComponent>(&vehicle);
    requested_ = true;
    guard_ = kGuardSeconds;
    vehicle.brake = 0.0f;
    SceneObject& body = walker->gameObject();
    body.setPosition(vehicle.gameObject().position());
    body.runtime().setActive(body, false);
    return {};
}

// This does not ask whether anyone is driving: in keyboard mode, or with no driven car, it still
// clears the request, restarts the timer and reports success.
std::string VehicleKitSystem::getOutButton() {
    if (guard_ > 0.0f) return "the guard timer is not at zero";
    withdraw();
    return {};
}

std::string VehicleKitSystem::getOutKey() {
    if (!driven()) return "the player is not driving";
    if (guard_ > 0.0f) return "the guard timer is not at zero";
    leave();
    return {};
}

void VehicleKitSystem::withdraw() {
    requested_ = false;
    guard_ = kGuardSeconds;
    if (mode_ == ControlMode::Touch && driven()) leave();
}

void VehicleKitSystem::leave() {
    VehicleComponent* vehicle = driven();
    if (vehicle) {
        vehicle->throttle = vehicle->steering = 0.0f;
        vehicle->brake = 1.0f;
    }
    // The exit place is measured from the car, so both must exist. A car at the origin with its
    // right along +x puts the walker at x = -2. Its fall speed is cleared so that none from before
    // the ride carries over.
    if (OnFootCharacterComponent* walker = driver_.getIfAlive(); walker && vehicle) {
        // Out by the driver's door, two units to the vehicle's left.
        SceneObject& body = walker->gameObject();
        const SceneObject& car = vehicle->gameObject();
        body.runtime().setActive(body, true);
        body.setPosition(car.position() - car.right() * 2.0f);
        walker->fall = 0.0f;
    }
    driven_.reset();
    driver_.reset();
    requested_ = false;
    guard_ = kGuardSeconds;
}

void VehicleKitSystem::afterFrameHooks(float seconds) {
    // The countdown comes first, so a timer that runs out in this frame already lets the lines
    // below act.
    guard_ = std::max(0.0f, guard_ - seconds);
    // A car that goes (destroyed, or its scene unloaded) with the player at the wheel leaves the
    // driver standing where it was, not hidden for good.
    if (OnFootCharacterComponent* walker = driver_.getIfAlive()) {
        const VehicleComponent* vehicle = driven_.getIfAlive();
        if (!vehicle || vehicle->destroyed()) {
            if (vehicle) walker->gameObject().setPosition(vehicle->gameObject().position());
            SceneObject& body = walker->gameObject();
            body.runtime().setActive(body, true);
            walker->fall = 0.0f;
            driven_.reset();
            driver_.reset();
            requested_ = false;
            guard_ = kGuardSeconds;
        }
    }
    // Withdrawing clears the request, so this fires once per getIn. It also restarts the timer, so
    // an "f" pressed in the same frame is refused below.
    if (platform::VehicleKit::getOut && guard_ <= 0.0f && requested_) withdraw();
    if (VehicleComponent* vehicle = driven()) {
        if (mode_ == ControlMode::Keyboard) {
            const platform::Input& keys = vehicle->runtime().input();
            // Opposite keys cancel: w and s together give 0. In touch mode these controls are left
            // as they were set.
            vehicle->throttle = (keys.keyHeld("w") ? 1.0f : 0.0f) - (keys.keyHeld("s") ? 1.0f : 0.0f);
            vehicle->steering = (keys.keyHeld("d") ? 1.0f : 0.0f) - (keys.keyHeld("a") ? 1.0f : 0.0f);
            vehicle->brake = keys.keyHeld("Space") ? 1.0f : 0.0f;
            // Leaving comes after the key values are written; before them, its full brake would be
            // overwritten by the state of Space.
            if (keys.keyPressed("f") && guard_ <= 0.0f) leave();
        }
    }
    for (OnFootCharacterComponent* walker : characters_) {
        if (!walker->destroyed() && walker->activeAndEnabled() && walker->running) run(*walker, seconds);
    }
}

void VehicleKitSystem::fixedStep() {
    const VehicleComponent* taken = driven();
    for (TrafficComponent* traffic : traffic_) {
        if (traffic->destroyed() || !traffic->activeAndEnabled() || traffic->waypoints.empty()) continue;
        auto* vehicle = traffic->gameObject().findComponent<VehicleComponent>();
        // The player's car is skipped, or the loop would overwrite the player's steering and
        // pedals.
        if (vehicle && vehicle != taken) driveLoop(*traffic, *vehicle);
    }
}

void VehicleKitSystem::driveLoop(TrafficComponent& traffic, VehicleComponent& vehicle) {
    const SceneObject& car = vehicle.gameObject();
    const Vec3 at = car.position();
    // The list may have become shorter since the last step, so an index past its end starts again
    // at 0.
    if (traffic.next >= traffic.waypoints.size()) traffic.next = 0;
    Vec3 toward = traffic.waypoints[traffic.next] - at;
    toward.y = 0.0f;
    if (glm::length(toward) <= traffic.reach) {
        traffic.next = (traffic.next + 1) % traffic.waypoints.size();
        // Reaching waypoint 0 makes next 1, which counts a lap; with 3 waypoints, the moves to 2
        // and back to 0 do not. A single waypoint keeps next at 0 and needs its own test.
        if (traffic.next == 1 || traffic.waypoints.size() == 1) ++traffic.laps;
        toward = traffic.waypoints[traffic.next] - at;
        toward.y = 0.0f;
    }
    // The waypoint's bearing from the car's heading: positive to its right.
    const float bearing = std::atan2(glm::dot(toward, car.right()), glm::dot(toward, car.forward()));
    // The steering limit is turned from degrees into radians, and its floor of 1 degree prevents a
    // division by zero. With a limit of 30 degrees, a bearing of 15 gives steering 0.5.
    const float full = std::max(vehicle.maxSteer, 1.0f) * 0.017453292519943295f;
    vehicle.steering = std::clamp(bearing / full, -1.0f, 1.0f);
    // Slower into a sharp turn, never below two fifths of the cruising speed.
    const float wanted = traffic.cruise * std::max(0.4f, std::cos(std::min(std::abs(bearing), 1.5707964f)));
    const float gap = wanted - vehicle.speed;
    vehicle.throttle = std::clamp(gap * 0.5f, 0.0f, 1.0f);
    // Up to 1 unit per second too fast the car coasts, with neither throttle nor brake. At 3 too
    // fast the brake is 0.75, and from 4 it is full.
    vehicle.brake = gap < -1.0f ? std::clamp(-gap * 0.25f, 0.0f, 1.0f) : 0.0f;
}

void VehicleKitSystem::run(OnFootCharacterComponent& walker, float seconds) {
    // The frame time is a divisor below, so an empty frame must stop here.
    if (seconds <= 0.0f) return;
    SceneObject& body = walker.gameObject();
    platform::CharacterController* controller = body.findComponent<platform::CharacterController>();
    // The running clip moves the root this far in the frame; the multiplier scales it.
    const float displacement = walker.runDisplacement * seconds;
    // This is a velocity: 3 units per second over 0.02 seconds is 0.06 units, and dividing by 0.02
    // gives 3 again at multiplier 1.
    const Vec3 along = body.forward() * (displacement * walker.moveSpeedMultiplier() / seconds);
    if (!controller) {
        body.setPosition(body.position() + along * seconds);
        return;
    }
    // Fall speed builds up only off the ground: 0.1 seconds in the air adds -0.981. It replaces
    // the vertical part of the run velocity in the move.
    walker.fall = controller->isGrounded() ? 0.0f : walker.fall - kGravity * seconds;
    controller->move(Vec3{along.x, walker.fall, along.z} * seconds);
}

void VehicleKitSystem::late(float seconds) {
    const SceneObject* followed = nullptr;
    if (VehicleComponent* vehicle = driven()) {
        followed = &vehicle->gameObject();
    } else if (OnFootCharacterComponent* walker = character()) {
        followed = &walker->gameObject();
    }
    for (FollowCameraComponent* camera : cameras_) {
        if (camera->destroyed() || !camera->activeAndEnabled()) continue;
        // The first pass takes the target offset at once; otherwise the camera would rise from the
        // zero offset it is made with.
        if (!camera->placed) {
            camera->offset = camera->target;
            camera->placed = true;
        } else {
            // Smoothing 4 over 0.1 seconds covers about a third of the remaining way. The floors
            // at 0 keep the share from going negative, which would push the offset away from its
            // target.
            const float share = 1.0f - std::exp(-std::max(0.0f, camera->smoothing) * std::max(0.0f, seconds));
            camera->offset += (camera->target - camera->offset) * share;
        }
        // With nothing to follow, the offset has still eased but the camera stays where it is.
        if (!followed) continue;
        const Vec3 aim = followed->position() + camera->offset;
        const Vec3 back = followed->forward() * camera->distance;
        SceneObject& eye = camera->gameObject();
        eye.setPosition(aim - back);
        // Looking along the followed object's heading, at the point above it.
        eye.setRotation(followed->rotation());
    }
}

}  // namespace engine
