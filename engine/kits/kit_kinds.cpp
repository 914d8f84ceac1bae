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

void bindVehicle(Binder<VehicleComponent>& b) {
    b.field("acceleration", &VehicleComponent::acceleration)
        .accepting("a number above 0", above0)
        .field("topSpeed", &VehicleComponent::topSpeed)
        .accepting("a number above 0", above0)
        .field("turnRate", &VehicleComponent::turnRate)
        .accepting("a number of 0 or more", notNegative);
}

std::string describeVehicle(const Component& c, Show show) {
    const auto& vehicle = static_cast<const VehicleComponent&>(c);
    return ": speed " + show(FieldValue{vehicle.speed}) + ", throttle " + show(FieldValue{vehicle.throttle}) + ", steering " +
           show(FieldValue{vehicle.steering});
}

void bindCharacter(Binder<OnFootCharacterComponent>& b) {
    b.field("moveSpeedMultiplier", &OnFootCharacterComponent::multiplier)
        .field("runDisplacement", &OnFootCharacterComponent::runDisplacement)
        .accepting("a number of 0 or more", notNegative)
        .field("running", &OnFootCharacterComponent::running);
}

void bindCamera(Binder<FollowCameraComponent>& b) {
    b.field("targetOffset", &FollowCameraComponent::target)
        .field("distance", &FollowCameraComponent::distance)
        .accepting("a number of 0 or more", notNegative)
        .field("smoothing", &FollowCameraComponent::smoothing)
        .accepting("a number of 0 or more", notNegative);
}

std::string describeCamera(const Component& c, Show show) {
    const auto& camera = static_cast<const FollowCameraComponent&>(c);
    return ": target offset " + show(FieldValue{camera.target}) + ", offset " + show(FieldValue{camera.offset});
}

}  // namespace

void addKitKinds(ComponentKinds& kinds) {
    const SystemType* kit = kinds.system<VehicleKitSystem>("vehicle kit");
    kinds.add<VehicleComponent>("Vehicle", bindVehicle, kit).describe = describeVehicle;
    kinds.add<OnFootCharacterComponent>("OnFootCharacter", bindCharacter, kit);
    kinds.add<FollowCameraComponent>("FollowCamera", bindCamera, kit).describe = describeCamera;
}

}  // namespace engine
