// The vehicle kit's kinds, kept by the kit's system (the cars themselves are the dynamics module's).

#include "engine/kits/kit_kinds.hpp"
#include "engine/kits/vehicle_kit.hpp"

namespace engine {
namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);


// Each accepting call follows the field it limits, so the order of the chain matters. The progress
// state, next and laps, is not bound here.
void bindTraffic(Binder<TrafficComponent>& b) {
    b.field("waypoints", &TrafficComponent::waypoints)
        .field("cruise", &TrafficComponent::cruise)
        .accepting("a number above 0", above0)
        .field("reach", &TrafficComponent::reach)
        .accepting("a number above 0", above0);
}

// The cast is unchecked and relies on addKitKinds giving this function to the Traffic kind alone.
// The waypoint is shown as its index from 0, so a fresh car with 4 waypoints reads "waypoint 0 of
// 4".
std::string describeTraffic(const Component& c, Show show) {
    const auto& traffic = static_cast<const TrafficComponent&>(c);
    const std::int32_t next = static_cast<std::int32_t>(traffic.next);
    return ": heading for waypoint " + show(FieldValue{next}) + " of " + std::to_string(traffic.waypoints.size()) + ", laps " +
           show(FieldValue{traffic.laps});
}

// The multiplier has no range here, and a negative one makes the character run backwards.
void bindCharacter(Binder<OnFootCharacterComponent>& b) {
    b.field("moveSpeedMultiplier", &OnFootCharacterComponent::multiplier)
        .field("runDisplacement", &OnFootCharacterComponent::runDisplacement)
        .accepting("a number of 0 or more", notNegative)
        .field("running", &OnFootCharacterComponent::running);
}

// A smoothing of 0 is accepted and holds the offset where it was first placed, as the eased share
// is then 1 - e^0 = 0.
void bindCamera(Binder<FollowCameraComponent>& b) {
    b.field("targetOffset", &FollowCameraComponent::target)
        .field("distance", &FollowCameraComponent::distance)
        .accepting("a number of 0 or more", notNegative)
        .field("smoothing", &FollowCameraComponent::smoothing)
        .accepting("a number of 0 or more", notNegative);
}

// The two offsets differ while the camera is still easing toward its target.
std::string describeCamera(const Component& c, Show show) {
    const auto& camera = static_cast<const FollowCameraComponent&>(c);
    return ": target offset " + show(FieldValue{camera.target}) + ", offset " + show(FieldValue{camera.offset});
}

}  // namespace

void addKitKinds(ComponentKinds& kinds) {
    // The system's type comes first because each of the three kinds is added with it as keeper.
    const SystemType* kit = kinds.system<VehicleKitSystem>("vehicle kit");
    kinds.add<TrafficComponent>("Traffic", bindTraffic, kit).describe = describeTraffic;
    kinds.add<OnFootCharacterComponent>("OnFootCharacter", bindCharacter, kit);
    kinds.add<FollowCameraComponent>("FollowCamera", bindCamera, kit).describe = describeCamera;
}

}  // namespace engine
