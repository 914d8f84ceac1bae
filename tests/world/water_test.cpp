// The water zone and the character's effects, on a small scene: the swim switch and its undo,
// `GetCar`, the vehicle kit's get-out flag, the splash, the water panel and the sparkle.

#include <string>

#include "platform/particle_effect.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/animator_switch.hpp"

namespace {

using cityline::testing::expectNear;
using cityline::testing::StandinFollowCamera;
using cityline::testing::StandinOnFoot;
using platform::Vec3;

// A water zone from height 30 to 50 over the water at 40.7, the player with what the zone drives,
// two cars, the jump button and the follow camera; a water surface, a coin and a gate for the
// character's effects, whose templates lie flat once played.
const char* kLake = R"({
  "animators": {"Walk": {"default": "idle", "states": [{"name": "idle"}]},
                "Swim": {"default": "float", "states": [{"name": "float"}]}},
  "objects": [
  {"name": "Lake", "position": [0, 40, 0], "components": [{"type": "BoxCollider", "size": [40, 20, 40], "trigger": true},
     {"type": "Animator_switch", "General": "Walk", "Swimming": "Swim", "Player": "Player", "Jump_button": "Canvas/Jump",
      "Main_camera": "FollowCam"}]},
  {"name": "Player", "tag": "Player", "position": [0, 1, -100],
   "components": [{"type": "BoxCollider", "size": [1, 2, 1], "kinematic": true}, {"type": "Animator", "controller": "Walk"},
                  {"type": "SoundSource"}, {"type": "StandinOnFoot"},
                  {"type": "Mard_Jur", "jurClone": "Splash", "Star": "Sparkle", "waterPanel": "Canvas/WaterPanel"}]},
  {"name": "Car", "tag": "Vehicle", "position": [0, 1, -120], "components": [{"type": "BoxCollider", "size": [2, 1, 4], "kinematic": true}]},
  {"name": "Van", "tag": "Vehicle", "position": [0, 1, -140], "components": [{"type": "BoxCollider", "size": [2, 1, 4], "kinematic": true}]},
  {"name": "Canvas", "children": [{"name": "Jump"}, {"name": "WaterPanel"}]},
  {"name": "FollowCam", "components": [{"type": "StandinFollowCamera", "offset": [0.5, 1.7, -4]}]},
  {"name": "Surface", "tag": "Water", "position": [100, 0, 0], "components": [{"type": "BoxCollider", "size": [4, 1, 4], "trigger": true}]},
  {"name": "Coin", "tag": "Coin", "position": [120, 0, 0], "components": [{"type": "SphereCollider", "radius": 0.5, "trigger": true}]},
  {"name": "Gate", "tag": "darpas", "position": [140, 0, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 1], "trigger": true}]},
  {"name": "Splash", "template": true, "components": [{"type": "ParticleEffect", "duration": 10}]},
  {"name": "Sparkle", "template": true, "components": [{"type": "ParticleEffect", "duration": 10}]}]})";

// Shared fixture for the lake tests. Its helpers look objects up by their names in kLake and
// dereference the components they find, so call startLake first and keep those components in the
// scene text.
class Water : public cityline::testing::WorldTest {
protected:
    // One frame runs after loading so that start-up work is over before a test moves anything; the
    // water panel, for one, is expected to be hidden by then.
    void startLake() {
        startWith("Lake", kLake);
        game().frames(1);
    }
    // The name of the controller now on the player's Animator tells the two modes apart: "Walk" on
    // land, "Swim" in the water.
    std::string machine() { return at("Player").findComponent<platform::Animator>()->controller()->name; }
    bool soundOn() { return at("Player").findComponent<platform::SoundSource>()->enabled(); }
    Vec3 offset() { return at("FollowCam").findComponent<StandinFollowCamera>()->offset; }
    float multiplier() { return at("Player").findComponent<StandinOnFoot>()->multiplier; }
    // Runs the operation through the registry, by its registered name and with no arguments,
    // instead of calling the method directly, so the test also depends on "GetCar" being bound.
    void getCar() {
        world().callOperation(behaviour<game::Animator_switch>("Lake"), *registry.find("Animator_switch")->op("GetCar"), {});
    }
    // Everything but the multiplier must be back at the values kLake starts with. The multiplier
    // is passed in because the two ways back differ: 2 after leaving the water, 1.3 after GetCar.
    // Height differs too, so callers check the position themselves.
    void expectOnLand(float wantMultiplier) {
        EXPECT_EQ(machine(), "Walk");
        EXPECT_TRUE(soundOn());
        EXPECT_TRUE(visible("Canvas/Jump"));
        expectNear(offset(), {0.5f, 1.7f, -4});
        EXPECT_FLOAT_EQ(multiplier(), wantMultiplier);
    }
    // The flag belongs to no object of the scene, so it is read straight from the kit and not
    // through a component.
    bool getOut() { return platform::VehicleKit::getOut; }
    bool havasar() { return field<bool, game::Animator_switch>("Lake", "havasar"); }
    // The live copies of a template, spawned at the scene root as "NAME(Clone)".
    std::vector<platform::SceneObject*> copies(const std::string& name) {
        std::vector<platform::SceneObject*> found;
        // "Lake" here is the scene's name as given to startWith, not the zone object of the same
        // name.
        for (platform::SceneObject* root : world().roots("Lake")) {
            // The exact match on "(Clone)" leaves the template itself out, and a root already
            // destroyed no longer counts. The pointers are good only while the copies live, so ask
            // again after running time.
            if (root->name() == name + "(Clone)" && !root->destroyed()) found.push_back(root);
        }
        return found;
    }
};

// One entry height: `name` becomes the test's suffix, `enteredAt` is the y the player is placed
// at.
struct HeightCase {
    const char* name;
    float enteredAt;
};

class WaterHeights : public Water, public ::testing::WithParamInterface<HeightCase> {};

// Whatever height it enters at, the swimmer is put at 40.7 with x and z unchanged.
TEST_P(WaterHeights, TheSwimmerIsPutAtTheWatersHeight) {
    startLake();
    // All the heights lie inside the zone, which spans 40 - 10 = 30 to 40 + 10 = 50. x = 3 and z =
    // -2 are off centre, so a swimmer moved to the zone's middle would fail the next check.
    place("Player", {3, GetParam().enteredAt, -2});
    expectNear(at("Player").position(), {3, 40.7f, -2}, 1e-5f);
    EXPECT_EQ(machine(), "Swim");
    EXPECT_EQ(at("Player").findComponent<platform::Animator>()->currentState(), "float");
    EXPECT_FALSE(soundOn());
    EXPECT_FALSE(visible("Canvas/Jump"));
    // Only the camera's y changes, from 1.7 up by 0.5 to 2.2.
    expectNear(offset(), {0.5f, 2.2f, -4});
    EXPECT_FLOAT_EQ(multiplier(), 4.0f);
}

INSTANTIATE_TEST_SUITE_P(Heights, WaterHeights,
                         ::testing::Values(HeightCase{"three_above", 43.7f}, HeightCase{"three_below", 37.7f}, HeightCase{"at_the_surface", 40.7f}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Water, LeavingTheWaterWalksAgainAtMultiplier2AndKeepsTheHeight) {
    startLake();
    place("Player", {0, 43.7f, 0});
    // Leaves by the side: the zone ends at z = -20, while y = 45 is still within its height. An
    // exit that set the height again would show as 40.7 instead of 45.
    at("Player").setPosition({0, 45, -30});
    game().frames(2);
    expectOnLand(2.0f);
    expectNear(at("Player").position(), {0, 45, -30});
}

TEST_F(Water, GetCarWalksAgainAtMultiplier1Point3AndALaterExitSets2) {
    startLake();
    place("Player", {0, 43.7f, 0});
    getCar();
    expectOnLand(1.3f);
    // The player is still inside the zone, at the height the entry gave; GetCar changes the
    // settings and not the position.
    expectNear(at("Player").position(), {0, 40.7f, 0});
    EXPECT_FALSE(getOut()) << "GetCar leaves the flag alone";
    // The real exit comes after GetCar and overwrites its 1.3 with 2.
    place("Player", {0, 1, -100});
    expectOnLand(2.0f);
}

// The get-out flag is one for the game: any vehicle's entry sets it, driven or not; any vehicle's
// exit clears it, even with another still in the water. `havasar` follows it each frame.
TEST_F(Water, AnyVehicleSetsTheFlagAndAnyVehicleLeavingClearsIt) {
    startLake();
    EXPECT_FALSE(getOut());
    place("Car", {0, 40, 0});
    EXPECT_TRUE(getOut());
    // The flag changes with the entry itself, but `havasar` is copied from it per frame, so a
    // frame is run before reading it.
    game().frames(1);
    EXPECT_TRUE(havasar());
    // At (5, 40, 5) the van covers x 4 to 6 and the car x -1 to 1, so both are in the water
    // without touching each other.
    place("Van", {5, 40, 5});
    place("Car", {0, 1, -120});
    EXPECT_FALSE(getOut()) << "the last exit decides, the van still inside";
    game().frames(1);
    EXPECT_FALSE(havasar());
    EXPECT_FLOAT_EQ(multiplier(), 1.0f) << "vehicles leave the swimmer's settings alone";
    EXPECT_EQ(machine(), "Walk");
}

TEST_F(Water, TouchingWaterSplashesOnceShowsThePanelForTwoSecondsAndLogsOnce) {
    startLake();
    EXPECT_FALSE(visible("Canvas/WaterPanel")) << "hidden at start-up";
    place("Player", {100, 0, 0});
    EXPECT_EQ(game().logCount("heyyy"), 1u);
    EXPECT_TRUE(visible("Canvas/WaterPanel"));
    const auto splashes = copies("Splash");
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_TRUE(splashes[0]->findComponent<platform::ParticleEffect>()->isPlaying());
    expectNear(splashes[0]->eulerAngles(), {90, 0, 0}, 1e-3f);
    EXPECT_TRUE(copies("Sparkle").empty());
    // 1.9 and then 0.2 seconds bracket the 2-second limit. The template's effect has a duration of
    // 10, so the splash goes because it is removed, not because it has played out.
    game().seconds(1.9);
    EXPECT_EQ(copies("Splash").size(), 1u);
    EXPECT_TRUE(visible("Canvas/WaterPanel"));
    game().seconds(0.2);
    EXPECT_TRUE(copies("Splash").empty());
    EXPECT_FALSE(visible("Canvas/WaterPanel"));
}

// Pending hides are never cancelled: after touches 1 second apart the panel goes 2 seconds after
// the first.
TEST_F(Water, TheFirstTouchsHideComesEvenAfterASecondTouch) {
    startLake();
    place("Player", {100, 0, 0});
    place("Player", {100, 0, -20});
    // Waits 56/60, about 0.93 seconds; the 4 frames taken off allow for the placings, so that the
    // second touch comes about 1 second after the first.
    game().seconds(1.0 - 4.0 / 60.0);
    place("Player", {100, 0, 0});
    EXPECT_EQ(game().logCount("heyyy"), 2u);
    game().seconds(1.0);
    EXPECT_FALSE(visible("Canvas/WaterPanel"));
    // The first splash is gone after its 2 seconds; the one left is about 1 second old.
    EXPECT_EQ(copies("Splash").size(), 1u) << "the second splash lives on";
}

struct SparkleCase {
    const char* name;
    Vec3 at;
};

class Sparkles : public Water, public ::testing::WithParamInterface<SparkleCase> {};

// The copy appears where the player is. No "heyyy" and no panel shows that these tags do not take
// the water's path. The checks at 0.9 and 1.1 seconds bracket the 1-second life.
TEST_P(Sparkles, ACoinOrAGateSparklesForOneSecond) {
    startLake();
    place("Player", GetParam().at);
    const auto sparkles = copies("Sparkle");
    ASSERT_EQ(sparkles.size(), 1u);
    expectNear(sparkles[0]->position(), at("Player").position());
    expectNear(sparkles[0]->eulerAngles(), {90, 0, 0}, 1e-3f);
    EXPECT_TRUE(sparkles[0]->findComponent<platform::ParticleEffect>()->isPlaying());
    EXPECT_EQ(game().logCount("heyyy"), 0u);
    EXPECT_FALSE(visible("Canvas/WaterPanel"));
    game().seconds(0.9);
    EXPECT_EQ(copies("Sparkle").size(), 1u);
    game().seconds(0.2);
    EXPECT_TRUE(copies("Sparkle").empty());
}

// The positions are those of Coin and Gate in kLake, 20 apart, so the player touches just one of
// them in each case.
INSTANTIATE_TEST_SUITE_P(Sparkles, Sparkles,
                         ::testing::Values(SparkleCase{"coin", {120, 0, 0}}, SparkleCase{"gate", {140, 0, 0}}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
