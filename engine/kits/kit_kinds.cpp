// The vehicle kit's kinds, kept by the kit's system.

#include "engine/kits/kit_kinds.hpp"
#include "engine/kits/vehicle_kit.hpp"

namespace engine {
namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);

bool above0(const float& value) { return value > 0.0f; }

void bindVehicle(Binder<HeadlessVehicle>& b) {
    b.field("acceleration", &HeadlessVehicle::acceleration)
        .accepting("a number above 0", above0)
        .field("topSpeed", &HeadlessVehicle::topSpeed)
        .accepting("a number above 0", above0)
        .field("turnRate", &HeadlessVehicle::turnRate)
        .accepting("a number of 0 or more", notNegative);
}

std::string describeVehicle(const Component& c, Show show) {
    const auto& vehicle = static_cast<const HeadlessVehicle&>(c);
    return ": speed " + show(FieldValue{vehicle.speed}) + ", throttle " + show(FieldValue{vehicle.throttle}) + ", steering " +
           show(FieldValue{vehicle.steering});
}

void bindCharacter(Binder<HeadlessOnFootCharacter>& b) {
    b.field("moveSpeedMultiplier", &HeadlessOnFootCharacter::multiplier)
        .field("runDisplacement", &HeadlessOnFootCharacter::runDisplacement)
        .accepting("a number of 0 or more", notNegative)
        .field("running", &HeadlessOnFootCharacter::running);
}

void bindCamera(Binder<HeadlessFollowCamera>& b) {
    b.field("targetOffset", &HeadlessFollowCamera::target)
        .field("distance", &HeadlessFollowCamera::distance)
        .accepting("a number of 0 or more", notNegative)
        .field("smoothing", &HeadlessFollowCamera::smoothing)
        .accepting("a number of 0 or more", notNegative);
}

std::string describeCamera(const Component& c, Show show) {
    const auto& camera = static_cast<const HeadlessFollowCamera&>(c);
    return ": target offset " + show(FieldValue{camera.target}) + ", offset " + show(FieldValue{camera.offset});
}

}  // namespace

void addKitKinds(ComponentKinds& kinds) {
    const SystemType* kit = kinds.system<VehicleKitSystem>("vehicle kit");
    kinds.add<HeadlessVehicle>("Vehicle", bindVehicle, kit).describe = describeVehicle;
    kinds.add<HeadlessOnFootCharacter>("OnFootCharacter", bindCharacter, kit);
    kinds.add<HeadlessFollowCamera>("FollowCamera", bindCamera, kit).describe = describeCamera;
}

}  // namespace engine
