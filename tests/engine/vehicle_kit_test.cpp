// The vehicle kit's on-foot character: on the ground it runs at the running clip's displacement
// times its move-speed multiplier, through the character controller on its object. Its cars on
// Bullet's raycast vehicle: the pedals and the wheel, the top speed, the brake, a car with no
// chassis; traffic cars that keep to their loop lap after lap.

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/dynamics/vehicles.hpp"
#include "engine/kits/vehicle_kit.hpp"
#include "platform/physics.hpp"
#include "platform/vehicle_kit.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::Vec3;

class VehicleKitTest : public cityline::testing::GameTest {};

TEST_F(VehicleKitTest, TheGroundSpeedIsTheRunningClipsDisplacementTimesTheMultiplier) {
    const float multipliers[] = {1.0f, 1.3f, 2.0f, 4.0f};
    for (const float multiplier : multipliers) {
        SCOPED_TRACE(multiplier);
        startWith("S", R"({"objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
            {"name": "Player", "position": [0, 1.02, 0], "rotation": [0, 90, 0], "components": [
              {"type": "CharacterController"}, {"type": "OnFootCharacter", "runDisplacement": 3, "running": true}]}]})");
        game().object("Player").findComponent<platform::OnFootCharacter>()->setMoveSpeedMultiplier(multiplier);
        game().frames(60);  // a second; the first frames settle it on the ground
        const float before = game().object("Player").position().x;
        game().frames(60);
        const Vec3 after = game().object("Player").position();
        // Turned a quarter about y, its forward axis is +x.
        EXPECT_NEAR(after.x - before, 3.0f * multiplier, 0.02f);
        EXPECT_NEAR(after.z, 0.0f, 0.001f);
        EXPECT_NEAR(after.y, 1.0f, 0.03f);
        EXPECT_TRUE(game().object("Player").findComponent<platform::CharacterController>()->isGrounded());
    }
}

TEST_F(VehicleKitTest, TheGetOutFlagStartsEachRunCleared) {
    platform::VehicleKit::getOut = true;
    startWith("S", R"({"objects": []})");
    EXPECT_FALSE(platform::VehicleKit::getOut);
}

// A wide flat ground and one car on it, facing +z, with the settings given, the further components
// of the car and further objects.
std::string carScene(const std::string& settings, const std::string& more = "", const std::string& others = "") {
    return R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [600, 1, 600]}]},)" + others + R"(

        {"name": "Car", "tag": "Vehicle", "position": [0, 1, 0], "components": [
          {"type": "BoxCollider", "size": [2, 1, 4]}, {"type": "Rigidbody", "mass": 900}, {"type": "Vehicle")" +
           settings + "}" + more + "]}]}";
}

class VehicleTest : public VehicleKitTest {
protected:
    engine::VehicleComponent& car() { return behaviour<engine::VehicleComponent>("Car"); }
    platform::SceneObject& body() { return game().object("Car"); }
    // Settled on its springs first.
    void startCar(const std::string& settings = "", const std::string& more = "") {
        startWith("Road", carScene(settings, more));
        game().frames(60);
    }
    void pedals(float throttle, float brake, float steering) {
        car().throttle = throttle;
        car().brake = brake;
        car().steering = steering;
    }
};

TEST_F(VehicleTest, ItStandsOnItsFourWheelsOnItsSprings) {
    startCar();
    EXPECT_EQ(car().wheelsGrounded, 4);
    EXPECT_NEAR(car().speed, 0.0f, 0.01f);
    // The wheels hang 0.8 below the chassis at rest; the weight presses the springs in a little.
    EXPECT_GT(body().position().y, 0.55f);
    EXPECT_LT(body().position().y, 0.8f);
    const Vec3 at = body().position();
    game().frames(120);
    EXPECT_NEAR(glm::length(body().position() - at), 0.0f, 0.01f);
}

struct DriveCase {
    const char* what;
    float throttle;
    float steering;
    float sideways;  // the least |x| after 2 s, on the side of its sign (0: within 0.1 of straight)
    float forwardAtLeast, forwardAtMost;
};

class VehicleDrives : public VehicleTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(VehicleDrives, ThePedalsAndTheWheelMoveItAsADriverWould) {
    const DriveCase& c = GetParam();
    startCar();
    pedals(c.throttle, 0.0f, c.steering);
    game().frames(120);
    const Vec3 at = body().position();
    EXPECT_GE(at.z, c.forwardAtLeast);
    EXPECT_LE(at.z, c.forwardAtMost);
    if (c.sideways == 0.0f) {
        EXPECT_NEAR(at.x, 0.0f, 0.1f);
    } else {
        EXPECT_GT(at.x * (c.sideways > 0.0f ? 1.0f : -1.0f), std::abs(c.sideways));
    }
    EXPECT_EQ(car().wheelsGrounded, 4);
    EXPECT_GT(body().up().y, 0.95f);
}

// Full throttle is 8 units a second squared: 16 units in 2 s, less what the front wheels' rolling
// resistance takes. Backwards it is capped at a third of the top speed of 30 (10 units a second).
INSTANTIATE_TEST_SUITE_P(Cars, VehicleDrives,
                         ::testing::Values(DriveCase{"Straight", 1.0f, 0.0f, 0.0f, 14.0f, 16.5f},
                                           DriveCase{"RightTurn", 1.0f, 1.0f, 2.0f, 4.0f, 14.0f},
                                           DriveCase{"LeftTurn", 1.0f, -1.0f, -2.0f, 4.0f, 14.0f},
                                           DriveCase{"HalfThrottle", 0.5f, 0.0f, 0.0f, 6.5f, 8.5f},
                                           DriveCase{"Reverse", -1.0f, 0.0f, 0.0f, -16.5f, -10.0f}),
                         [](const auto& param) { return std::string(param.param.what); });

TEST_F(VehicleTest, ItGoesNoFasterThanItsTopSpeedAndTheBrakeStopsIt) {
    startCar(R"(, "topSpeed": 10)");
    pedals(1.0f, 0.0f, 0.0f);
    game().frames(300);
    EXPECT_GT(car().speed, 9.0f);
    EXPECT_LT(car().speed, 10.3f);
    // 16 units a second squared at full brake: from 10 units a second it stops within about 3 units.
    const float from = body().position().z;
    pedals(0.0f, 1.0f, 0.0f);
    game().frames(120);
    EXPECT_NEAR(car().speed, 0.0f, 0.01f);
    EXPECT_GT(body().position().z - from, 2.0f);
    EXPECT_LT(body().position().z - from, 5.0f);
}

TEST_F(VehicleTest, LetGoItRollsToAStopAgainstItsResistance) {
    startCar();
    pedals(1.0f, 0.0f, 0.0f);
    game().frames(60);
    const float cruising = car().speed;
    pedals(0.0f, 0.0f, 0.0f);
    game().frames(60);
    // Half a unit a second squared: a second takes about 0.5 off.
    EXPECT_NEAR(cruising - car().speed, 0.5f, 0.2f);
}

TEST_F(VehicleTest, PedalsThatAreNoNumberAreLetGo) {
    startCar();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    pedals(nan, nan, inf);
    game().frames(60);
    const Vec3 at = body().position();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    EXPECT_NEAR(car().speed, 0.0f, 0.01f);
    EXPECT_EQ(car().wheelsGrounded, 4);
    // Given numbers again, it drives.
    pedals(1.0f, 0.0f, 0.0f);
    game().frames(60);
    EXPECT_GT(car().speed, 6.0f);
}

TEST_F(VehicleTest, AVehicleWithNoChassisStandsWhereItIs) {
    startWith("Road", R"({"objects": [{"name": "Car", "position": [3, 1, 0], "components": [{"type": "Vehicle"}]}]})");
    pedals(1.0f, 0.0f, 0.0f);
    game().frames(60);
    EXPECT_EQ(car().speed, 0.0f);
    EXPECT_EQ(car().wheelsGrounded, 0);
    EXPECT_NEAR(glm::length(body().position() - Vec3{3, 1, 0}), 0.0f, 1e-6f);
}

TEST_F(VehicleTest, HiddenAndShownAgainItDrivesOnItsNewBody) {
    startCar();
    pedals(1.0f, 0.0f, 0.0f);
    game().frames(30);
    body().runtime().setActive(body(), false);
    game().frames(5);
    EXPECT_EQ(car().wheelsGrounded, 0);
    body().runtime().setActive(body(), true);
    const float from = body().position().z;
    game().frames(60);
    EXPECT_GT(body().position().z - from, 3.0f);
    EXPECT_EQ(car().wheelsGrounded, 4);
}

// A body's shape is a compound of its colliders, which the wheels meet through Bullet's own ray
// test; the body under them takes their friction.
TEST_F(VehicleTest, ItStandsAndDrivesOnABodyAsOnTheGround) {
    startWith("Road", R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [600, 1, 600]}]},
        {"name": "Slab", "position": [0, 0.5, 10], "components": [{"type": "BoxCollider", "size": [30, 1, 40]},
          {"type": "Rigidbody", "mass": 100000}]},
        {"name": "Car", "position": [0, 2, 0], "components": [
          {"type": "BoxCollider", "size": [2, 1, 4]}, {"type": "Rigidbody", "mass": 900}, {"type": "Vehicle"}]}]})");
    game().frames(120);
    EXPECT_EQ(car().wheelsGrounded, 4);
    EXPECT_GT(body().position().y, 1.55f);
    EXPECT_LT(body().position().y, 1.8f);
    pedals(1.0f, 0.0f, 0.0f);
    game().frames(60);
    EXPECT_GT(car().speed, 6.0f);
    EXPECT_EQ(car().wheelsGrounded, 4);
}

TEST_F(VehicleTest, ItsWheelsLeaveTheGroundWhenItIsLifted) {
    startCar();
    body().setPosition({0, 20, 0});
    game().frames(2);
    EXPECT_EQ(car().wheelsGrounded, 0);
    game().frames(180);
    EXPECT_EQ(car().wheelsGrounded, 4);
    EXPECT_GT(body().up().y, 0.95f);
}

// --- traffic ----------------------------------------------------------------------------------------

// The distance from the point to the closed loop, across the ground.
float offLoop(Vec3 at, const std::vector<Vec3>& loop) {
    float nearest = 1e9f;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vec3 a{loop[i].x, 0, loop[i].z};
        const Vec3 b{loop[(i + 1) % loop.size()].x, 0, loop[(i + 1) % loop.size()].z};
        const Vec3 p{at.x, 0, at.z};
        const float t = std::clamp(glm::dot(p - a, b - a) / glm::dot(b - a, b - a), 0.0f, 1.0f);
        nearest = std::min(nearest, glm::length(p - (a + (b - a) * t)));
    }
    return nearest;
}

struct LoopCase {
    const char* what;
    float cruise;
};

class TrafficLoops : public VehicleTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TrafficLoops, ATrafficCarKeepsToItsLoopLapAfterLapAndStaysOnItsWheels) {
    const float cruise = GetParam().cruise;
    const std::vector<Vec3> loop{{0, 0, 40}, {50, 0, 40}, {50, 0, -10}, {0, 0, -10}};
    startCar("", R"(, {"type": "Traffic", "cruise": )" + std::to_string(cruise) +
                     R"(, "waypoints": [[0, 0, 40], [50, 0, 40], [50, 0, -10], [0, 0, -10]]})");
    // Five laps of 200 units, at the cruising speed and slower round the corners.
    const int seconds = static_cast<int>(5.0f * 200.0f / cruise * 1.25f);
    float worst = 0.0f;
    for (int s = 0; s < seconds; ++s) {
        game().frames(60);
        worst = std::max(worst, offLoop(body().position(), loop));
        ASSERT_GT(body().up().y, 0.9f) << "tipped over after " << s << " s";
        ASSERT_LT(car().speed, cruise + 1.0f) << "after " << s << " s";
    }
    EXPECT_LT(worst, 6.0f);
    EXPECT_GE(behaviour<engine::TrafficComponent>("Car").laps, 5);
    EXPECT_EQ(car().wheelsGrounded, 4);
}

INSTANTIATE_TEST_SUITE_P(Traffic, TrafficLoops, ::testing::Values(LoopCase{"Town", 6.0f}, LoopCase{"Avenue", 12.0f}),
                         [](const auto& param) { return std::string(param.param.what); });

TEST_F(VehicleTest, ThePlayerAtTheWheelOfATrafficCarDrivesItInstead) {
    startCar("", R"(, {"type": "Traffic", "waypoints": [[0, 0, 40], [50, 0, 40]]},
        {"type": "CharacterController"}, {"type": "OnFootCharacter"})");
    auto* kit = world().system<engine::VehicleKitSystem>();
    ASSERT_NE(kit, nullptr);
    ASSERT_EQ(kit->getIn(car()), "");
    pedals(0.0f, 1.0f, 0.0f);
    game().frames(120);
    EXPECT_NEAR(car().speed, 0.0f, 0.01f);
    EXPECT_NEAR(body().position().z, 0.0f, 0.1f);
}

TEST_F(VehicleTest, ACarThatGoesWithThePlayerAtTheWheelLeavesTheDriverStanding) {
    startWith("Road", carScene("", "", R"(
        {"name": "Player", "position": [-10, 1.02, 0], "components": [{"type": "CharacterController"}, {"type": "OnFootCharacter"}]},)"));
    game().frames(30);
    auto* kit = world().system<engine::VehicleKitSystem>();
    ASSERT_NE(kit, nullptr);
    ASSERT_EQ(kit->getIn(car()), "");
    pedals(1.0f, 0.0f, 0.0f);
    game().frames(60);
    const Vec3 last = body().position();
    ASSERT_FALSE(game().object("Player").activeInHierarchy());
    body().runtime().destroy(body(), 0.0f);
    game().frames(2);
    EXPECT_EQ(kit->driven(), nullptr);
    EXPECT_TRUE(game().object("Player").activeInHierarchy());
    EXPECT_NEAR(game().object("Player").position().z, last.z, 1.0f);
    EXPECT_GT(kit->guard(), 2.9f);
}

}  // namespace
