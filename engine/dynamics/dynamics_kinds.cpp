// The kinds of what moves under physics: rigid bodies and character controllers, both kept by the
// dynamics system.

#include <sstream>

#include "engine/dynamics/dynamics_kinds.hpp"
#include "engine/dynamics/dynamics_system.hpp"
#include "engine/dynamics/vehicles.hpp"

namespace engine {
namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);

// Both ends are allowed, and NaN fails both comparisons, so it is refused too. At 0 only level
// ground is walkable; at 90 the cosine is 0, so an upright wall counts as walkable as well.
bool degreesOfSlope(const float& value) { return value >= 0.0f && value <= 90.0f; }

// Each of these goes through a setter, not straight to the field, because a body already in the
// simulation has to hear of the change: the setters for mass, gravity and kinematic have the
// dynamics system rebuild its Bullet body, and the one for velocity passes the value on.
void bindRigidbody(Binder<RigidbodyComponent>& b) {
    b.property("mass", [](const RigidbodyComponent& c) { return c.mass(); }, [](RigidbodyComponent& c, float mass) { c.setMass(mass); })
        .accepting("a number of kilograms above 0", above0)
        .property("useGravity", [](const RigidbodyComponent& c) { return c.useGravity(); },
                  [](RigidbodyComponent& c, bool on) { c.setUseGravity(on); })
        .property("isKinematic", [](const RigidbodyComponent& c) { return c.isKinematic(); },
                  [](RigidbodyComponent& c, bool on) { c.setKinematic(on); })
        .property("velocity", [](const RigidbodyComponent& c) { return c.velocity(); },
                  [](RigidbodyComponent& c, platform::Vec3 velocity) { c.setVelocity(velocity); });
}

// Gravity, kinematic and resting are named only when they differ from the usual case. A kinematic
// body is not reported as resting, since bodyResting leaves such bodies out.
std::string describeRigidbody(const Component& c, Show show) {
    const auto& body = static_cast<const RigidbodyComponent&>(c);
    std::string text = ": mass " + show(FieldValue{body.mass()}) + ", velocity " + show(FieldValue{body.velocity()});
    if (!body.useGravity()) text += ", no gravity";
    if (body.isKinematic()) text += ", kinematic";
    if (body.resting()) text += ", resting";
    return text;
}

// The fields are written directly, so the capsule learns of a new size through
// DynamicsSystem::settingChanged, which compares against the names "radius" and "height" given
// here; rename one and the other must follow. The step offset and slope limit need no such step,
// as they are read afresh at every move.
void bindController(Binder<CharacterControllerComponent>& b) {
    b.field("center", &CharacterControllerComponent::center)
        .field("radius", &CharacterControllerComponent::radius_)
        .accepting("a number above 0", above0)
        .field("height", &CharacterControllerComponent::height_)
        .accepting("a number above 0", above0)
        .field("stepOffset", &CharacterControllerComponent::stepOffset_)
        .accepting("a number of 0 or more", notNegative)
        .field("slopeLimit", &CharacterControllerComponent::slopeLimit_)
        .accepting("a number of degrees from 0 to 90", degreesOfSlope);
}

// Tests what the checks on single fields cannot see, the fields against each other. The answer is
// empty when they agree, and only the first mismatch is told.
std::string checkController(const Component& c, const std::function<bool(std::string_view)>&, std::string (*)(std::string_view)) {
    const auto& controller = static_cast<const CharacterControllerComponent&>(c);
    std::ostringstream text;
    // A capsule is never shorter than its two round ends. With radius 0.5 and height 0.8 this asks
    // for at least 1; shapeCapsule would cut the straight part to 0 and leave a ball 1 high.
    if (controller.height() < 2.0f * controller.radius()) {
        text << "CharacterController 'height': expected at least twice 'radius' (" << 2.0f * controller.radius() << "), got "
             << controller.height();
    } else if (controller.stepOffset() > controller.height()) {
        text << "CharacterController 'stepOffset': expected at most 'height' (" << controller.height() << "), got "
             << controller.stepOffset();
    }
    return text.str();
}

// Both values date from the controller's last completed move; nothing refreshes them between
// moves.
std::string describeController(const Component& c, Show show) {
    const auto& controller = static_cast<const CharacterControllerComponent&>(c);
    return std::string(": ") + (controller.isGrounded() ? "grounded" : "not grounded") + ", velocity " + show(FieldValue{controller.velocity()});
}

// Unlike the slope limit, the upper end is left out: 89.9 passes and 90 does not.
bool degreesOfSteering(const float& value) { return value >= 0.0f && value < 90.0f; }

// wheelHeight alone has no range, so it may be negative or 0. halfTrack, halfBase and braking may
// be 0, while the other numbers with a lower bound of 0 must be above it, except maxSteer, which
// may be 0 as well.
void bindVehicle(Binder<VehicleComponent>& b) {
    b.field("acceleration", &VehicleComponent::acceleration)
        .accepting("a number above 0", above0)
        .field("braking", &VehicleComponent::braking)
        .accepting("a number of 0 or more", notNegative)
        .field("topSpeed", &VehicleComponent::topSpeed)
        .accepting("a number above 0", above0)
        .field("maxSteer", &VehicleComponent::maxSteer)
        .accepting("a number of degrees from 0 to below 90", degreesOfSteering)
        .field("wheelRadius", &VehicleComponent::wheelRadius)
        .accepting("a number above 0", above0)
        .field("halfTrack", &VehicleComponent::halfTrack)
        .accepting("a number of 0 or more", notNegative)
        .field("halfBase", &VehicleComponent::halfBase)
        .accepting("a number of 0 or more", notNegative)
        .field("wheelHeight", &VehicleComponent::wheelHeight)
        .field("suspension", &VehicleComponent::suspension)
        .accepting("a number above 0", above0);
}

std::string describeVehicle(const Component& c, Show show) {
    const auto& vehicle = static_cast<const VehicleComponent&>(c);
    return ": speed " + show(FieldValue{vehicle.speed}) + ", throttle " + show(FieldValue{vehicle.throttle}) + ", brake " +
           show(FieldValue{vehicle.brake}) + ", steering " + show(FieldValue{vehicle.steering}) + ", wheels grounded " +
           std::to_string(vehicle.wheelsGrounded);
}

}  // namespace

// Each system is entered before the kinds it keeps, because add needs the system's SystemType
// pointer.
void addDynamicsKinds(ComponentKinds& kinds) {
    const SystemType* dynamics = kinds.system<DynamicsSystem>("dynamics");
    kinds.add<RigidbodyComponent>("Rigidbody", bindRigidbody, dynamics).describe = describeRigidbody;
    ComponentKind& controller = kinds.add<CharacterControllerComponent>("CharacterController", bindController, dynamics);
    controller.describe = describeController;
    controller.check = checkController;
    // After the dynamics system, so that the cars are stepped once the world has stepped.
    const SystemType* cars = kinds.system<VehicleSystem>("vehicles");
    kinds.add<VehicleComponent>("Vehicle", bindVehicle, cars).describe = describeVehicle;
}

}  // namespace engine
