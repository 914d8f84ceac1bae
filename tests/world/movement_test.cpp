// The movement and camera helpers on small scenes: keyboard movement on a character controller,
// the parkour volume's slow motion, the camera-turning volume, the minimap cursor, the clickable
// object, the checkpoint and the touch ray.

#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/shipped_script.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/character_movement.hpp"
#include "world/checkpoint.hpp"
#include "world/coursor.hpp"
#include "world/parkour.hpp"

namespace {

using cityline::testing::expectNear;
using cityline::testing::StandinController;
using platform::Vec3;

// ---- CharacterMovement, on a stand-in controller over a flat floor at height 0.

std::string walkerScene(Vec3 start, float turn) {
    return R"({"objects": [{"name": "Hero", "position": [)" + std::to_string(start.x) + ", " + std::to_string(start.y) + ", " +
           std::to_string(start.z) + R"(], "rotation": [0, )" + std::to_string(turn) +
           R"(, 0], "components": [{"type": "StandinController"}, {"type": "CharacterMovement"}]}]})";
}

class Movement : public cityline::testing::WorldTest {
protected:
    void startWalker(Vec3 start = {0, 0, 0}, float turn = 0.0f) {
        startWith("Walk", walkerScene(start, turn));
        game().frames(2);  // started, and standing on the floor
    }
    Vec3 where() { return at("Hero").position(); }
    float verticalSpeed() { return field<Vec3, game::CharacterMovement>("Hero", "moveDirection").y; }
    void hold(const std::vector<std::string>& keys, bool down) {
        for (const auto& name : keys) key(name, down);
    }
};

struct WalkCase {
    const char* name;
    std::vector<std::string> keys;
    float turn;
    Vec3 perSecond;  // the ground speed the keys give
};

class MovementKeys : public Movement, public ::testing::WithParamInterface<WalkCase> {};

// "w" wins over "s", "s" over "a", "a" over "d"; LeftShift doubles the pace; the directions are
// the character's own.
TEST_P(MovementKeys, TheFirstHeldKeyDecidesTheGroundMove) {
    const WalkCase& c = GetParam();
    startWalker({0, 0, 0}, c.turn);
    hold(c.keys, true);
    game().frames(1);  // the keys reach this frame
    const Vec3 from = where();
    game().frames(30);
    expectNear(where() - from, c.perSecond * 0.5f, 2e-3f);
    EXPECT_NEAR(where().y, 0.0f, 1e-6f) << "walking keeps it on the floor";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MovementKeys,
    ::testing::Values(WalkCase{"w_and_a_go_forward", {"w", "a"}, 0, {0, 0, 7}}, WalkCase{"s_and_a_go_back", {"s", "a"}, 0, {0, 0, -7}},
                      WalkCase{"a_and_d_go_left", {"a", "d"}, 0, {-7, 0, 0}}, WalkCase{"d_goes_right", {"d"}, 0, {7, 0, 0}},
                      WalkCase{"shift_and_d_run_right", {"d", "LeftShift"}, 0, {14, 0, 0}},
                      WalkCase{"shift_and_w_run_forward", {"w", "LeftShift"}, 0, {0, 0, 14}},
                      WalkCase{"shift_alone_stands", {"LeftShift"}, 0, {0, 0, 0}}, WalkCase{"no_key_stands", {}, 0, {0, 0, 0}},
                      WalkCase{"w_turned_goes_its_own_way", {"w"}, 90, {7, 0, 0}},
                      WalkCase{"a_turned_goes_its_own_left", {"a"}, 90, {0, 0, 7}}),
    [](const auto& row) { return std::string(row.param.name); });

// Space on the ground jumps at 7 units a second and walks no step in that frame; in the air "w"
// moves on at 7 units a second (14 with LeftShift), and "s", "a", "d" and Space do nothing.
struct AirCase {
    const char* name;
    std::vector<std::string> keys;
    Vec3 perSecond;  // the move the keys make in the air
};

class MovementInTheAir : public Movement, public ::testing::WithParamInterface<AirCase> {};

TEST_P(MovementInTheAir, OnlyWMovesAJumper) {
    const AirCase& c = GetParam();
    startWalker();
    hold(c.keys, true);
    key("Space", true);
    game().frames(1);  // the jump: no walking
    EXPECT_NEAR(verticalSpeed(), 7.0f, 1e-6f);
    expectNear(where(), {0, 0, 0});
    key("Space", false);
    const float frame = world().time().frameTime();
    game().frames(1);  // the first frame in the air
    const Vec3 from = where();
    EXPECT_GT(from.y, 0.0f);
    game().frames(20);  // still in the air: a jump at 7 under 15 lasts about 0.93 s
    ASSERT_GT(where().y, 0.0f);
    const Vec3 moved = where() - from;
    EXPECT_NEAR(moved.x, c.perSecond.x * 20 * frame, 2e-3f);
    EXPECT_NEAR(moved.z, c.perSecond.z * 20 * frame, 2e-3f);
    EXPECT_EQ(at("Hero").findComponent<StandinController>()->simpleMoves, 0) << "no ground move in the air";
}

INSTANTIATE_TEST_SUITE_P(Air, MovementInTheAir,
                         ::testing::Values(AirCase{"w_flies_on", {"w"}, {0, 0, 7}}, AirCase{"w_and_shift_fly_faster", {"w", "LeftShift"}, {0, 0, 14}},
                                           AirCase{"s_does_nothing", {"s"}, {0, 0, 0}}, AirCase{"a_does_nothing", {"a"}, {0, 0, 0}},
                                           AirCase{"d_and_shift_do_nothing", {"d", "LeftShift"}, {0, 0, 0}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Movement, AJumpRisesAndComesBackDown) {
    startWalker();
    key("Space", true);
    game().frames(1);
    key("Space", false);
    float highest = 0.0f;
    int airborne = 0;
    for (int i = 0; i < 120 && (airborne == 0 || where().y > 0.0f); ++i) {
        game().frames(1);
        highest = std::max(highest, where().y);
        ++airborne;
    }
    // v^2 / 2g = 49 / 30 units, reached a frame's step or so off.
    EXPECT_NEAR(highest, 49.0f / 30.0f, 0.15f);
    EXPECT_NEAR(static_cast<float>(airborne) / 60.0f, 14.0f / 15.0f, 0.05f);
    EXPECT_NEAR(where().y, 0.0f, 1e-6f);
}

// The fall speed grows by 15 a second and stops growing once at or below 15 (at most one frame's
// step below); landing does not reset it.
TEST_F(Movement, TheFallSpeedStopsGrowingAt15AndStaysAfterLanding) {
    startWalker({0, 50, 0});
    game().frames(28);  // 30 frames after the start
    EXPECT_NEAR(verticalSpeed(), -7.5f, 1e-3f);
    game().seconds(1.5);
    const float limit = verticalSpeed();
    EXPECT_LE(limit, -15.0f);
    EXPECT_GE(limit, -15.0f - 15.0f / 60.0f - 1e-4f);
    const float before = where().y;
    game().frames(1);
    EXPECT_NEAR(before - where().y, -limit / 60.0f, 1e-4f) << "one frame at the limit's speed";
    game().seconds(5);
    EXPECT_NEAR(where().y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(verticalSpeed(), limit);
}

// ---- parkour: a volume, its camera view and the player.

std::string parkourScene(const std::string& settings) {
    return R"({"objects": [
      {"name": "Volume", "components": [{"type": "BoxCollider", "size": [4, 4, 4], "trigger": true},
                                        {"type": "parkour", "VirtualCamera": "ParkourCam")" +
           settings + R"(}]},
      {"name": "ParkourCam"},
      {"name": "Runner", "tag": "Player", "position": [0, 0, -20], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]},
      {"name": "Car", "tag": "Vehicle", "position": [0, 0, -30], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]}]})";
}

class Parkour : public cityline::testing::WorldTest {
protected:
    void startParkour(const std::string& settings = R"(, "darpasss": 1, "tim": 0.5)") {
        startWith("Park", parkourScene(settings));
        game().frames(1);
    }
    void pass(std::string_view who = "Runner") {
        place(who, {0, 0, 0});
        place(who, {0, 0, -20});
    }
    std::int32_t armed() { return behaviour<game::parkour>("Volume").darpasss; }
    float scale() { return world().time().timeScale(); }
};

TEST_F(Parkour, APassShowsTheCameraInSlowMotionFor1Point3SecondsOfGameTime) {
    startParkour();
    EXPECT_FALSE(visible("ParkourCam"));
    place("Runner", {0, 0, 0});
    EXPECT_TRUE(visible("ParkourCam"));
    EXPECT_FLOAT_EQ(scale(), 0.5f);
    EXPECT_EQ(armed(), 0);
    game().seconds(2.5);  // 1.25 s of game time
    EXPECT_TRUE(visible("ParkourCam"));
    EXPECT_FLOAT_EQ(scale(), 0.5f);
    game().seconds(0.2);
    EXPECT_FALSE(visible("ParkourCam"));
    EXPECT_FLOAT_EQ(scale(), 1.0f);
    EXPECT_EQ(armed(), 1);
}

TEST_F(Parkour, ASecondPassDuringTheSlowMotionDoesNothingAndTheNextAfterItFires) {
    startParkour();
    pass();
    world().time().setTimeScale(0.25f);  // the second pass must not set it back to `tim`
    pass();
    EXPECT_FLOAT_EQ(scale(), 0.25f);
    game().seconds(5.5);  // 1.3 s of game time at a quarter, from the first pass
    EXPECT_FALSE(visible("ParkourCam"));
    EXPECT_FLOAT_EQ(scale(), 1.0f);
    EXPECT_EQ(armed(), 1);
    place("Runner", {0, 0, 0});
    EXPECT_TRUE(visible("ParkourCam"));
    EXPECT_FLOAT_EQ(scale(), 0.5f);
}

struct QuietCase {
    const char* name;
    const char* settings;
    const char* who;
};

class ParkourQuiet : public Parkour, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(ParkourQuiet, DoesNotFire) {
    startParkour(GetParam().settings);
    pass(GetParam().who);
    game().frames(2);
    EXPECT_FALSE(visible("ParkourCam"));
    EXPECT_FLOAT_EQ(scale(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Quiet, ParkourQuiet,
                         ::testing::Values(QuietCase{"left_unarmed", R"(, "tim": 0.5)", "Runner"},
                                           QuietCase{"passed_by_a_car", R"(, "darpasss": 1, "tim": 0.5)", "Car"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Paused, the end of the slow motion waits; when it comes it sets the time scale to 1 whatever
// set it in between.
TEST_F(Parkour, APauseHoldsTheEndBackAndTheEndSetsTimeScaleOne) {
    startParkour();
    place("Runner", {0, 0, 0});
    world().time().setTimeScale(0.0f);
    game().seconds(10);
    EXPECT_TRUE(visible("ParkourCam"));
    world().time().setTimeScale(2.0f);
    game().seconds(0.7);
    EXPECT_FALSE(visible("ParkourCam"));
    EXPECT_FLOAT_EQ(scale(), 1.0f);
}

// A time scale of 0 or less would hold the end back for good (it counts game time): the scene
// check refuses it, with the file, the object and the field; so does one beyond what a frame's time
// can carry. A volume that gives none keeps the time as it is.
struct TimCase {
    const char* name;
    const char* tim;
    bool loads;
};

class ParkourTim : public cityline::testing::WorldTest, public ::testing::WithParamInterface<TimCase> {};

TEST_P(ParkourTim, TheSceneCheckTakesOnlyATimeScaleAbove0) {
    const TimCase& c = GetParam();
    const std::string settings = std::string(R"(, "darpasss": 1)") + (*c.tim ? std::string(R"(, "tim": )") + c.tim : "");
    game().addScene("Park", parkourScene(settings));
    ASSERT_EQ(game().start("Park"), c.loads) << lastLogLine();
    if (!c.loads) {
        EXPECT_TRUE(game().errorContains(std::string("Park.json: object 'Volume': behaviour 'parkour' field 'tim': expected a time scale above 0 and at most 1000000, got ") + c.tim))
            << lastLogLine();
        return;
    }
    game().frames(1);
    at("Runner").setPosition({0, 0, 0});
    game().frames(2);
    EXPECT_TRUE(at("ParkourCam").activeInHierarchy());
    const float tim = *c.tim ? std::stof(c.tim) : 1.0f;
    game().seconds(1.3 / tim - 0.1);
    EXPECT_TRUE(at("ParkourCam").activeInHierarchy());
    game().seconds(0.2);
    EXPECT_FALSE(at("ParkourCam").activeInHierarchy()) << "the slow motion ends";
    EXPECT_FLOAT_EQ(world().time().timeScale(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Tim, ParkourTim,
                         ::testing::Values(TimCase{"zero", "0", false}, TimCase{"negative", "-0.5", false},
                                           TimCase{"beyond_a_frame", "2000000", false}, TimCase{"slowest_of_the_rows", "0.01", true},
                                           TimCase{"half", "0.5", true}, TimCase{"not_given", "", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A parkour added while the city runs takes the same values a scene file may give it.
TEST(ParkourAdded, TakesOnlyATimeScaleAbove0) {
    const auto refused = cityline::testing::playShipped("add.scn", "start ToCity\nadd Kiosk parkour darpasss 1 tim 0 VirtualCamera ParkourCam\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, ::testing::HasSubstr("expected a time scale above 0 and at most 1000000 for tim, got 0"));
    EXPECT_SCRIPT_HOLDS("start ToCity\nadd Checkpoint parkour darpasss 1 tim 0.25 VirtualCamera ParkourCam\nframes 1\n"
                        "expect hidden ParkourCam\nenter Player Checkpoint\nframes 2\nexpect timescale == 0.25\n");
}

// ---- Saq, Coursor, ObjectClick, Checkpoint, bbb.

const char* kHelpers = R"({"objects": [
  {"name": "Turner", "components": [{"type": "BoxCollider", "size": [4, 4, 4], "trigger": true}, {"type": "Saq", "Maincamera": "Rig/Cam", "i": -30}]},
  {"name": "Rig", "position": [0, 0, -20], "children": [
    {"name": "Cam", "tag": "camera", "rotation": [20, 0, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]}]},
  {"name": "Stranger", "tag": "Player", "position": [0, 0, -40], "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}]},
  {"name": "Cursor", "components": [{"type": "Coursor", "Camera": "Rig/Cam", "Player": "Stranger"}]},
  {"name": "Cube", "position": [0, 0, 30], "components": [{"type": "BoxCollider", "size": [2, 2, 2]},
     {"type": "ObjectClick", "anEvent": [{"target": "Cube", "behaviour": "ObjectClick", "op": "EventClick"}]}]},
  {"name": "Plain", "position": [10, 0, 30], "components": [{"type": "BoxCollider", "size": [2, 2, 2]}, {"type": "ObjectClick"}]},
  {"name": "Check", "position": [0, 0, 60], "components": [{"type": "BoxCollider", "size": [4, 4, 4], "trigger": true}, {"type": "Checkpoint"}]},
  {"name": "Eye", "tag": "MainCamera", "position": [0, 0, 20], "components": [{"type": "Camera"}, {"type": "bbb"}]}]})";

class Helpers : public cityline::testing::WorldTest {
protected:
    void startHelpers() {
        startWith("Helpers", kHelpers);
        game().frames(1);
    }
    platform::Quat camera() { return at("Rig/Cam").rotation(); }
};

// Each entry of an object tagged "camera" turns the camera by `i` about its own vertical axis.
TEST_F(Helpers, SaqTurnsTheCameraAboutItsOwnVerticalAxisAtEachEntry) {
    startHelpers();
    const platform::Quat tilted = camera();
    for (int i = 0; i < 3; ++i) {
        place("Rig", {0, 0, 0});
        place("Rig", {0, 0, -20});
    }
    const platform::Quat want = tilted * platform::fromEuler({0, -90, 0});
    EXPECT_NEAR(std::abs(glm::dot(camera(), want)), 1.0f, 1e-5f);
    place("Stranger", {0, 0, 0});
    EXPECT_NEAR(std::abs(glm::dot(camera(), want)), 1.0f, 1e-5f) << "another tag turns nothing";
}

struct CursorCase {
    const char* name;
    Vec3 player;
    Vec3 cameraAngles;
    Vec3 cvc;  // the camera's angles as the cursor copies them, each in 0 to 360
};

class Cursor : public Helpers, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(Cursor, HoversAt255AbovethePlayerWithTheCamerasRotation) {
    const CursorCase& c = GetParam();
    startHelpers();
    at("Stranger").setPosition(c.player);
    at("Rig/Cam").setEulerAngles(c.cameraAngles);
    game().frames(2);
    expectNear(at("Cursor").position(), {c.player.x, 255, c.player.z});
    EXPECT_NEAR(std::abs(glm::dot(at("Cursor").rotation(), camera())), 1.0f, 1e-5f);
    expectNear(field<Vec3, game::Coursor>("Cursor", "cvc"), c.cvc, 1e-2f);
    expectNear(field<Vec3, game::Coursor>("Cursor", "posCVC"), c.player);
}

INSTANTIATE_TEST_SUITE_P(Cursor, Cursor,
                         ::testing::Values(CursorCase{"above_the_player", {10, 3, -4}, {30, 45, 10}, {30, 45, 10}},
                                           CursorCase{"angles_brought_into_range", {-7, -50, 2}, {-30, -90, 0}, {330, 270, 0}}),
                         [](const auto& row) { return std::string(row.param.name); });

// The fixed-step hook runs only in frames that hold a fixed step: at time scale 0 there are none.
TEST_F(Helpers, TheCursorStandsStillWithoutFixedSteps) {
    startHelpers();
    game().frames(2);
    world().time().setTimeScale(0.0f);
    at("Stranger").setPosition({5, 0, 5});
    game().frames(10);
    expectNear(at("Cursor").position(), {0, 255, -40});
}

TEST_F(Helpers, AClickLogsAndRunsTheEventsHandlers) {
    startHelpers();
    world().queuePointerDown(at("Cube"));
    game().frames(1);
    world().queuePointerDown(at("Plain"));
    game().frames(1);
    std::vector<std::string> lines;
    for (const auto& line : game().history()) lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"You clicked the cube!", "The event has triggered EventClick too!", "You clicked the cube!"}));
}

TEST_F(Helpers, ACheckpointLogsForAnyEntryAndCallsItsCallbackWhenSet) {
    startHelpers();
    place("Stranger", {0, 0, 60});
    EXPECT_EQ(game().logCount("Activate"), 1u);
    int called = 0;
    behaviour<game::Checkpoint>("Check").CheckpointActivated = [&called] { ++called; };
    place("Stranger", {0, 0, -40});
    place("Rig", {0, 0, 60});
    EXPECT_EQ(game().logCount("Activate"), 2u);
    EXPECT_EQ(called, 1);
}

// The ray cast under a new touch comes to nothing: no line, no change, whether it hits or not.
TEST_F(Helpers, ATouchCastsARayThatChangesNothing) {
    startHelpers();
    const std::size_t lines = game().history().size();
    world().engineInput().queueTouch({960, 540});  // straight ahead, at the cube
    game().frames(1);
    world().engineInput().queueTouch({10, 10});
    game().frames(1);
    at("Eye").setActive(false);  // no main camera
    world().engineInput().queueTouch({960, 540});
    game().frames(1);
    EXPECT_EQ(game().history().size(), lines);
    expectNear(at("Cube").position(), {0, 0, 30});
}

}  // namespace
