// The vehicle kit's stand-in through its scenario words: getting in and out with the 3-second
// guard timer, the global get-out flag in touch and keyboard modes, driving with the pedals, the
// follow camera easing toward the height offset the game sets, the on-foot character's multiplier.

#include "runner_fixture.hpp"
#include "platform/vehicle_kit.hpp"

namespace cityline::testing {
namespace {

// Sets the kit's settings as the water zone does: in water and back on land.
class Swimmer : public platform::Behaviour {
public:
    // Filled from the "camera" key of the Swimmer component in the Street scene. set() uses it
    // without a check, so a scene that calls swim or land must wire it.
    platform::Ref<platform::FollowCamera> camera;
    // These strings are what the JSON and the scripts go by: "camera" is the key in the scene, and
    // "swim" and "land" are the operations reached by lines such as `call Player Swimmer.swim`. A
    // rename here has to be made there too.
    static void bind(platform::Binder<Swimmer>& b) {
        b.field("camera", &Swimmer::camera).op("swim", &Swimmer::swim).op("land", &Swimmer::land);
    }
    void swim() { set(2.2f, 4.0f); }
    // 1.7 is the height Street gives its camera at the start, so landing brings the view back to
    // where it began.
    void land() { set(1.7f, 2.0f); }

private:
    void set(float height, float multiplier) {
        // Read, change and write back: only the height is replaced, so the other two parts of the
        // offset, 0 and -1 in Street, stay as the scene set them.
        platform::Vec3 offset = camera->targetOffset();
        offset.y = height;
        camera->setTargetOffset(offset);
        // The character is looked up on the Swimmer's own object, so both components must sit
        // together, as they do on Player.
        gameObject().findComponent<platform::OnFootCharacter>()->setMoveSpeedMultiplier(multiplier);
    }
};

class KitWordsTest : public RunnerTest {
protected:
    KitWordsTest() {
        // The name must equal the component "type" in the Street JSON, and it has to be registered
        // before a script starts that scene.
        registry.add<Swimmer>("Swimmer");
        // The ground box is 1 thick and centred at -0.5, so its top lies at height 0. The car's
        // box is 1 high and centred at 1, which leaves half a unit under its body.
        scenes.emplace_back("Street", R"({"objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
            {"name": "Player", "tag": "Player", "position": [0, 1.02, 0], "components": [
              {"type": "CharacterController"}, {"type": "OnFootCharacter", "runDisplacement": 3},
              {"type": "Swimmer", "camera": "Camera"}]},
            {"name": "Car", "tag": "Vehicle", "position": [5, 1, 0], "components": [
              {"type": "BoxCollider", "size": [2, 1, 4]}, {"type": "Rigidbody", "mass": 800}, {"type": "Vehicle"}]},
            {"name": "Camera", "components": [{"type": "FollowCamera", "targetOffset": [0, 1.7, -1], "smoothing": 4}]}]})");
        // A water zone 30 units ahead of a car, as the city's water lies: any vehicle in it sets
        // the kit's get-out flag.
        scenes.emplace_back("Lake", R"({
            "animators": {"Walk": {"default": "idle", "states": [{"name": "idle"}]},
                          "Swim": {"default": "float", "states": [{"name": "float"}]}},
            "objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
            {"name": "Water", "position": [0, 1, 40], "components": [{"type": "BoxCollider", "size": [20, 4, 20], "trigger": true},
              {"type": "Animator_switch", "General": "Walk", "Swimming": "Swim", "Player": "Player", "Jump_button": "Canvas/Jump",
               "Main_camera": "Camera"}]},
            {"name": "Player", "tag": "Player", "position": [-20, 1.02, 0], "components": [
              {"type": "CharacterController"}, {"type": "OnFootCharacter"}, {"type": "Animator", "controller": "Walk"},
              {"type": "SoundSource"}]},
            {"name": "Car", "tag": "Vehicle", "position": [0, 1, 0], "components": [
              {"type": "BoxCollider", "size": [2, 1, 4]}, {"type": "Rigidbody", "mass": 800}, {"type": "Vehicle"}]},
            {"name": "Canvas", "children": [{"name": "Jump"}]},
            {"name": "Camera", "components": [{"type": "FollowCamera"}]}]})");
    }

    // Both checks are EXPECTs, so a failing script shows its error text and its status, and a
    // caller that loops goes on to the next script.
    void expectPasses(const std::string& script) {
        const Result result = run(script);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
};

TEST_F(KitWordsTest, TouchModeWithTheFlagSetPutsTheDriverOutWithinTheGuardTime) {
    // Getting in sets the guard to 3, so the flag alone can't end the drive after one frame.
    // Getting out sets it to 3 again, hence the reading above 2.9 and the waits of 3.1 that let it
    // run out before the next entry. The last wait of 5 s outlasts the guard, so only the cleared
    // flag explains a driver still at the wheel.
    expectPasses(R"(start Street
kit enter Car
expect kit driving Car
expect hidden Player
expect kit guard == 3
kit flag on
frames 1
expect kit driving Car
wait-until kit walking max 3
expect visible Player
expect kit guard > 2.9
# every later drive ends as soon as the guard allows, until the flag is cleared
wait 3.1
kit enter Car
wait-until kit walking max 3.1
kit flag off
wait 3.1
kit enter Car
wait 5
expect kit driving Car
)");
}

TEST_F(KitWordsTest, KeyboardModeKeepsTheDriverInUntilTheGetOutKey) {
    // At 5 s the guard restarted at 3 s has 1 s left, and the key would come too early. Another
    // 1.5 s makes 3.5 s since the restart, past the guard.
    expectPasses(R"(start Street
kit mode keyboard
kit enter Car
kit flag on
wait 5
expect kit driving Car
# the request was withdrawn at 3 s, which started the guard again
wait 1.5
key tap f
frames 2
expect kit walking
expect visible Player
)");
}

TEST_F(KitWordsTest, ThePedalsDriveTheCarAndTheBrakeStopsIt) {
    // The second stretch repeats the stop with the wheels turned. Leaving is refused while the
    // guard runs, but by then at least 7 s have passed since getting in.
    expectPasses(R"(start Street
kit enter Car
kit throttle 1
wait 2
expect kit speed Car > 14
expect kit speed Car < 16.1
kit throttle 0
kit brake 1
wait-until kit speed Car == 0 max 2
kit steer 1
kit throttle 1
wait 1
kit throttle 0
kit brake 1
wait 1
expect kit speed Car == 0
wait 3
kit leave
expect kit walking
)");
}

TEST_F(KitWordsTest, TheFollowCameraEasesTowardTheHeightTheGameSets) {
    // The target changes at once while the offset follows: after one frame it has moved, but by
    // less than 0.05 of the 0.5 between 1.7 and 2.2. A camera that jumped would fail the upper
    // bound.
    expectPasses(R"(start Street
frames 1
expect kit offset Camera == 1.7
call Player Swimmer.swim
expect kit target Camera == 2.2
expect kit multiplier == 4
frames 1
expect kit offset Camera > 1.7
expect kit offset Camera < 1.75
wait 3
expect kit offset Camera == 2.2
call Player Swimmer.land
expect kit multiplier == 2
wait 3
expect kit offset Camera == 1.7
)");
}

TEST_F(KitWordsTest, TheWheelsTheMultiplierAndTheCamerasTargetAreReadAndSet) {
    // Wheels are counted by contact: 4 once the car has settled, 0 two frames after it is lifted
    // to 30, and 4 again when it has fallen back. The multiplier and target are set here by the
    // kit's own words, without the Swimmer.
    expectPasses(R"(start Street
frames 30
expect kit wheels Car == 4
move Car 5 30 0
frames 2
expect kit wheels Car == 0
wait-until kit wheels Car == 4 max 4
kit multiplier 2.5
expect kit multiplier == 2.5
kit target Camera 3
expect kit target Camera == 3
wait 4
expect kit offset Camera == 3
)");
}

// Driven into the water, the car sets the flag: in touch mode the driver is out within the guard's
// 3 s; in keyboard mode the driver stays at the wheel.
TEST_F(KitWordsTest, ACarDrivenIntoTheWaterPutsItsDriverOutInTouchModeAlone) {
    // The water box is centred at 40 and 20 long, so it begins at 30. The first script drives with
    // the touch pedals, the second holds keys down. Its 5 s wait outlasts the guard with the flag
    // on, so the driver stays because of the mode and not because of the timer.
    const char* const scripts[] = {
        R"(start Lake
frames 10
kit enter Car
kit throttle 1
wait-until kit flag on max 5
kit throttle 0
kit brake 1
wait-until kit walking max 3
expect visible Player
expect kit flag on
)",
        R"(start Lake
kit mode keyboard
frames 10
kit enter Car
key down w
wait-until kit flag on max 5
key up w
key down Space
wait 5
expect kit driving Car
expect kit flag on
# standing, but for the trembling of its springs
expect kit speed Car < 0.01
expect kit speed Car > -0.01
)"};
    for (const char* script : scripts) {
        // Both scripts fail at the same lines of expectPasses, so the trace tells which one was
        // playing.
        SCOPED_TRACE(script);
        expectPasses(script);
    }
}

TEST_F(KitWordsTest, RefusedStepsAndMalformedLinesSayWhatWasExpected) {
    // Each row holds a description, a script and the whole first error line. The number after
    // t.scn counts script lines from 1, so a refused third step reads t.scn:3. The nan row matters
    // because nan compares false with both bounds, and a plain test for too low or too high would
    // let it through.
    const Case cases[] = {
        {"getting out during the guard time", "start Street\nkit enter Car\nkit leave\n",
         "t.scn:3: expected the get-out button to work, got: the guard timer is not at zero"},
        {"getting in twice", "start Street\nkit enter Car\nwait 3.1\nkit enter Car\n",
         "t.scn:4: expected to get into 'Car', got: the player is already driving"},
        {"a vehicle that is not one", "start Street\nkit enter Camera\n", "t.scn:2: expected a vehicle at 'Camera', got none"},
        {"pedals with nobody driving", "start Street\nkit throttle 1\n", "t.scn:2: expected the player at the wheel, got nobody driving"},
        {"a throttle past full", "start Street\nkit throttle 2\n", "t.scn:2: expected a number from -1 to 1, got '2'"},
        {"an unknown mode", "start Street\nkit mode joystick\n", "t.scn:2: expected touch or keyboard, got 'joystick'"},
        {"a condition on foot", "start Street\nexpect kit driving Car\n", "t.scn:2: expected kit driving Car, got on foot"},
        {"a brake below none", "start Street\nkit brake -0.5\n", "t.scn:2: expected a number from 0 to 1, got '-0.5'"},
        {"a throttle that is no number", "start Street\nkit throttle nan\n", "t.scn:2: expected a number from -1 to 1, got 'nan'"},
        {"a wheel turned for ever", "start Street\nkit steer -inf\n", "t.scn:2: expected a number from -1 to 1, got '-inf'"},
        {"a negative multiplier", "start Street\nkit multiplier -1\n", "t.scn:2: expected a number from 0 to 1000, got '-1'"},
        {"a height that is no number", "start Street\nkit target Camera high\n",
         "t.scn:2: expected a height from -10000 to 10000, got 'high'"},
        {"a target with no camera", "start Street\nkit target Car 2\n", "t.scn:2: expected a follow camera at 'Car', got none"},
        {"wheels compared with a word", "start Street\nexpect kit wheels Car == four\n", "t.scn:2: expected a number, got 'four'"},
        {"the wheels of a car in the air", "start Street\nframes 30\nmove Car 5 30 0\nframes 2\nexpect kit wheels Car == 4\n",
         "t.scn:5: expected kit wheels Car == 4, got 0.000"},
        {"laps of a car that is no traffic", "start Street\nexpect kit laps Car >= 1\n",
         "t.scn:2: expected kit laps Car >= 1, got nothing to read"},
        {"an unknown word", "start Street\nkit honk\n",
         "t.scn:2: expected mode, enter, leave, throttle, brake, steer, run, flag, multiplier or target, got 'honk'"},
    };
    for (const Case& c : cases) {
        const Result result = run(c.script);
        EXPECT_NE(result.status, 0) << c.what;
        // The text is compared whole, so a changed wording or line number fails the row, and
        // c.what names it.
        EXPECT_EQ(result.firstError(), c.message) << c.what;
    }
}

}  // namespace
}  // namespace cityline::testing
