// The kinds of what moves under physics: rigid bodies and character controllers, both kept by the
// dynamics system.

#include <sstream>

#include "engine/dynamics/dynamics_kinds.hpp"
#include "engine/dynamics/dynamics_system.hpp"

namespace engine {
namespace {

using platform::Binder;
using platform::Component;
using platform::FieldValue;
using Show = std::string (*)(const FieldValue&);

bool above0(const float& value) { return value > 0.0f; }
bool degreesOfSlope(const float& value) { return value >= 0.0f && value <= 90.0f; }

void bindRigidbody(Binder<HeadlessRigidbody>& b) {
    b.property("mass", [](const HeadlessRigidbody& c) { return c.mass(); }, [](HeadlessRigidbody& c, float mass) { c.setMass(mass); })
        .accepting("a number of kilograms above 0", above0)
        .property("useGravity", [](const HeadlessRigidbody& c) { return c.useGravity(); },
                  [](HeadlessRigidbody& c, bool on) { c.setUseGravity(on); })
        .property("isKinematic", [](const HeadlessRigidbody& c) { return c.isKinematic(); },
                  [](HeadlessRigidbody& c, bool on) { c.setKinematic(on); })
        .property("velocity", [](const HeadlessRigidbody& c) { return c.velocity(); },
                  [](HeadlessRigidbody& c, platform::Vec3 velocity) { c.setVelocity(velocity); });
}

std::string describeRigidbody(const Component& c, Show show) {
    const auto& body = static_cast<const HeadlessRigidbody&>(c);
    std::string text = ": mass " + show(FieldValue{body.mass()}) + ", velocity " + show(FieldValue{body.velocity()});
    if (!body.useGravity()) text += ", no gravity";
    if (body.isKinematic()) text += ", kinematic";
    if (body.resting()) text += ", resting";
    return text;
}

void bindController(Binder<HeadlessCharacterController>& b) {
    b.field("center", &HeadlessCharacterController::center)
        .field("radius", &HeadlessCharacterController::radius_)
        .accepting("a number above 0", above0)
        .field("height", &HeadlessCharacterController::height_)
        .accepting("a number above 0", above0)
        .field("stepOffset", &HeadlessCharacterController::stepOffset_)
        .accepting("a number of 0 or more", notNegative)
        .field("slopeLimit", &HeadlessCharacterController::slopeLimit_)
        .accepting("a number of degrees from 0 to 90", degreesOfSlope);
}

std::string checkController(const Component& c, const std::function<bool(std::string_view)>&, std::string (*)(std::string_view)) {
    const auto& controller = static_cast<const HeadlessCharacterController&>(c);
    std::ostringstream text;
    if (controller.height() < 2.0f * controller.radius()) {
        text << "CharacterController 'height': expected at least twice 'radius' (" << 2.0f * controller.radius() << "), got "
             << controller.height();
    } else if (controller.stepOffset() > controller.height()) {
        text << "CharacterController 'stepOffset': expected at most 'height' (" << controller.height() << "), got "
             << controller.stepOffset();
    }
    return text.str();
}

std::string describeController(const Component& c, Show show) {
    const auto& controller = static_cast<const HeadlessCharacterController&>(c);
    return std::string(": ") + (controller.isGrounded() ? "grounded" : "not grounded") + ", velocity " + show(FieldValue{controller.velocity()});
}

}  // namespace

void addDynamicsKinds(ComponentKinds& kinds) {
    const SystemType* dynamics = kinds.system<DynamicsSystem>("dynamics");
    kinds.add<HeadlessRigidbody>("Rigidbody", bindRigidbody, dynamics).describe = describeRigidbody;
    ComponentKind& controller = kinds.add<HeadlessCharacterController>("CharacterController", bindController, dynamics);
    controller.describe = describeController;
    controller.check = checkController;
}

}  // namespace engine
