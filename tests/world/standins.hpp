#pragma once
// Stand-ins for the kinds the world's behaviours drive, where the engine has none of its own yet:
// the vehicle kit's follow camera and on-foot character, a character controller on a flat floor,
// a renderer whose sight a test decides, and a rigid body that only holds its settings. Each is an
// entry of the engine's table of kinds, added once for the program; where the engine has a kind
// of the name the behaviours ask for ("Rigidbody"), its own is used.

#include <cmath>

#include "engine/scene/component_kinds.hpp"
#include "platform/physics.hpp"
#include "platform/renderer.hpp"
#include "platform/vehicle_kit.hpp"

namespace cityline::testing {

class StandinFollowCamera final : public platform::FollowCamera, public engine::EngineComponent {
public:
    platform::Vec3 offset{0.0f, 1.7f, -4.0f};
    platform::Vec3 targetOffset() const override { return offset; }
    void setTargetOffset(platform::Vec3 to) override { offset = to; }
};

class StandinOnFoot final : public platform::OnFootCharacter, public engine::EngineComponent {
public:
    float multiplier = 1.0f;
    float moveSpeedMultiplier() const override { return multiplier; }
    void setMoveSpeedMultiplier(float to) override { multiplier = to; }
};

// A capsule over a flat floor at height `floor`: its object's position is the capsule's bottom; a
// move that would take it below the floor stops on it, and only such a move grounds it.
class StandinController final : public platform::CharacterController, public engine::EngineComponent {
public:
    float floor = 0.0f;
    bool grounded = false;
    platform::Vec3 lastVelocity{0.0f};
    int simpleMoves = 0;

    int move(platform::Vec3 motion) override {
        platform::Vec3 to = gameObject().position() + motion;
        grounded = to.y <= floor;
        if (grounded) to.y = floor;
        const float frame = runtime().time().frameTime();
        lastVelocity = frame > 0.0f ? motion / frame : platform::Vec3{0.0f};
        gameObject().setPosition(to);
        return grounded ? platform::kCollidedBelow : platform::kCollidedNone;
    }
    bool simpleMove(platform::Vec3 speed) override {
        ++simpleMoves;
        const float frame = runtime().time().frameTime();
        constexpr float kGravity = 9.81f;
        move({speed.x * frame, -kGravity * frame * frame, speed.z * frame});
        return grounded;
    }
    bool isGrounded() const override { return grounded; }
    platform::Vec3 velocity() const override { return lastVelocity; }
    float radius() const override { return 0.5f; }
    float height() const override { return 2.0f; }
    float stepOffset() const override { return 0.3f; }
    float slopeLimit() const override { return 45.0f; }
};

class StandinRenderer final : public platform::Renderer, public engine::EngineComponent {
public:
    bool seen = true;
    platform::Bounds bounds() const override {
        const platform::Vec3 at = gameObject().position();
        return {at - platform::Vec3{0.5f}, at + platform::Vec3{0.5f}};
    }
    bool isVisible() const override { return seen && activeAndEnabled(); }
    std::shared_ptr<platform::Material> sharedMaterial() const override { return drawnWith; }
    void setSharedMaterial(std::shared_ptr<platform::Material> material) override { drawnWith = std::move(material); }
    std::shared_ptr<platform::Material> material() override { return drawnWith; }
    std::int32_t sortingOrder() const override { return order; }
    void setSortingOrder(std::int32_t to) override { order = to; }
    std::shared_ptr<platform::Material> drawnWith;
    std::int32_t order = 0;
};

class StandinBody final : public platform::Rigidbody, public engine::EngineComponent {
public:
    float kilograms = 1.0f;
    bool gravity = true;
    platform::Vec3 speed{0.0f};
    bool kinematic = false;
    float mass() const override { return kilograms; }
    void setMass(float to) override { kilograms = to; }
    bool useGravity() const override { return gravity; }
    void setUseGravity(bool on) override { gravity = on; }
    platform::Vec3 velocity() const override { return speed; }
    void setVelocity(platform::Vec3 to) override { speed = to; }
    bool isKinematic() const override { return kinematic; }
    void setKinematic(bool to) override { kinematic = to; }
};

inline void addWorldStandins() {
    auto& kinds = engine::componentKinds();
    if (!kinds.find("StandinFollowCamera")) {
        kinds.add<StandinFollowCamera>("StandinFollowCamera", [](platform::Binder<StandinFollowCamera>& b) {
            b.field("offset", &StandinFollowCamera::offset);
        });
    }
    if (!kinds.find("StandinOnFoot")) {
        kinds.add<StandinOnFoot>("StandinOnFoot", [](platform::Binder<StandinOnFoot>& b) { b.field("multiplier", &StandinOnFoot::multiplier); });
    }
    if (!kinds.find("StandinController")) {
        kinds.add<StandinController>("StandinController", [](platform::Binder<StandinController>& b) { b.field("floor", &StandinController::floor); });
    }
    if (!kinds.find("StandinRenderer")) {
        kinds.add<StandinRenderer>("StandinRenderer", [](platform::Binder<StandinRenderer>& b) { b.field("seen", &StandinRenderer::seen); });
    }
    if (!kinds.find("Rigidbody")) {
        kinds.add<StandinBody>("Rigidbody", [](platform::Binder<StandinBody>& b) { b.field("mass", &StandinBody::kilograms); });
    }
}

}  // namespace cityline::testing
