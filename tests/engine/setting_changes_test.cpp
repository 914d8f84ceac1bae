// Settings changed by name while the game runs, as an inspector or a scenario's `set` changes them:
// the systems that built Bullet's objects from them build them again, in place, with no hide and
// show: a character controller's capsule takes its new height, a car rides on its new wheels.

#include <gmock/gmock.h>

#include <string>

#include "engine/dynamics/bodies.hpp"
#include "engine/dynamics/vehicles.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::FieldValue;

class SettingChangeTest : public cityline::testing::GameTest {
protected:
    // Sets the component's setting as the inspector does; why it was refused, or empty.
    std::string change(platform::Component& component, const char* setting, FieldValue value) {
        const platform::FieldInfo* field = engine::kindOf(component)->info.field(setting);
        EXPECT_NE(field, nullptr) << setting;
        return field ? world().changeSetting(component, *field, value, "the value") : std::string("no setting");
    }
};

constexpr const char* kGround = R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]})";

TEST_F(SettingChangeTest, AControllerMadeTallerHoldsWhatFallsOnItHigher) {
    startWith("S", std::string(R"({"objects": [)") + kGround + R"(,
      {"name": "Player", "position": [0, 1.02, 0], "components": [{"type": "CharacterController", "radius": 0.5, "height": 2}]},
      {"name": "Crate", "position": [0, 8, 0], "components": [{"type": "BoxCollider", "size": [0.6, 0.6, 0.6]}, {"type": "Rigidbody"}]}]})");
    auto& controller = behaviour<engine::CharacterControllerComponent>("Player");
    // Twice as tall, standing where it stood: its top at 4 m.
    EXPECT_EQ(change(controller, "height", FieldValue{4.0f}), "");
    EXPECT_EQ(change(controller, "center", FieldValue{platform::Vec3{0.0f, 1.0f, 0.0f}}), "");
    game().frames(120);
    EXPECT_GT(game().object("Crate").position().y, 4.0f);
    // A height less than twice the radius is refused, and the capsule stays as it was.
    EXPECT_EQ(change(controller, "height", FieldValue{0.5f}),
              "CharacterController 'height': expected at least twice 'radius' (1), got 0.5");
    EXPECT_FLOAT_EQ(controller.height(), 4.0f);
    game().frames(60);
    EXPECT_GT(game().object("Crate").position().y, 4.0f);
}

TEST_F(SettingChangeTest, ACarGivenLargerWheelsRidesHigherAndKeepsItsDrive) {
    startWith("Road", std::string(R"({"objects": [)") + R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [600, 1, 600]}]},
      {"name": "Car", "position": [0, 1, 0], "components": [
        {"type": "BoxCollider", "size": [2, 1, 4]}, {"type": "Rigidbody", "mass": 900}, {"type": "Vehicle"}]}]})");
    game().frames(60);
    auto& car = behaviour<engine::VehicleComponent>("Car");
    const float before = game().object("Car").position().y;
    EXPECT_EQ(change(car, "wheelRadius", FieldValue{0.8f}), "");
    game().frames(120);
    EXPECT_GT(game().object("Car").position().y, before + 0.3f);
    EXPECT_EQ(car.wheelsGrounded, 4);
    // A drive setting is read as it drives: full throttle under a low top speed.
    EXPECT_EQ(change(car, "topSpeed", FieldValue{2.0f}), "");
    car.throttle = 1.0f;
    game().frames(240);
    EXPECT_GT(car.speed, 1.0f);
    EXPECT_LT(car.speed, 2.5f);
}

}  // namespace
