// `set` on an engine component's setting, as the player's inspector records an edit: the value is
// checked as a scene file checks it, and the component's system takes it at once without the
// object being hidden and shown again (no trigger hook fires for the change itself, no clip starts
// over); `field` reads the setting back.

#include "tests/scenario/runner_fixture.hpp"

namespace {

using namespace cityline::testing;

class SettingWordsTest : public RunnerTest {
protected:
    SettingWordsTest() {
        scenes.emplace_back("Yard", R"({"objects": [
            {"name": "Gate", "position": [0, 0, 20], "components": [{"type": "BoxCollider", "size": [4, 4, 4], "trigger": true}]},
            {"name": "Walker", "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}, {"type": "Probe"}]},
            {"name": "Jingle", "components": [{"type": "ClipPlayer", "clip": "tune", "length": 10, "loop": true, "playOnWake": true}]},
            {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 50}]},
            {"name": "Runner", "position": [0, 1, 0], "components": [{"type": "CharacterController", "radius": 0.5, "height": 2}]},
            {"name": "Lamp", "components": [{"type": "PointLight", "range": 5}]}]})");
        scenes.emplace_back("Depot", R"({"textures": {"Moss": {"file": "moss.png", "size": [4, 4]}},
            "materials": {"Brick": {"colour": [0.8, 0.3, 0.2, 1]}, "Glass": {"shader": "Unlit/Texture", "texture": "Moss"}},
            "objects": [{"name": "Wall", "components": [{"type": "Renderer", "material": "Brick"}]}]})");
        scenes.emplace_back("Shed", R"({"materials": {"Tin": {}, "Slate": {}},
            "objects": [{"name": "Roof", "components": [{"type": "Renderer", "material": "Tin"}]}]})");
        scenes.emplace_back("Bare", R"({"objects": [{"name": "Post", "components": [{"type": "Renderer"}]}]})");
        // A crate of 1 m falls onto the ground, whose top is at 0.
        scenes.emplace_back("Drop", R"({"objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
            {"name": "Crate", "position": [0, 2, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody", "mass": 5}]}]})");
    }

    // Each case's line, after `start`, stops the script (status 2) with its message first.
    template <std::size_t N>
    void expectRefused(const std::string& start, const Case (&cases)[N]) {
        for (const Case& c : cases) {
            const Result result = run(start + c.script + "\n");
            EXPECT_EQ(result.status, 2) << c.what;
            EXPECT_EQ(result.firstError(), c.message) << c.what;
        }
    }
};

// A fixed step is 0.02 s, so each `frames 2` (1/30 s) holds at least one.
TEST_F(SettingWordsTest, AColliderMadeLargerMeetsWhatItNowOverlapsAtTheNextStepAndSmallerLetsItGo) {
    const Result result = run(R"scn(
        start Yard
        frames 2
        set Gate BoxCollider.size 50 50 50
        expect log lacks "enter Gate"
        frames 2
        expect log has "enter Gate"
        expect field Gate BoxCollider.size == 50 50 50
        set Gate BoxCollider.center 0 0 -1
        frames 2
        expect log lacks "exit Gate"
        set Gate BoxCollider.size 4 4 4
        frames 2
        expect log has "exit Gate"
        set Gate BoxCollider.trigger false
        set Gate BoxCollider.center 0 0 -20
        frames 2
        expect log count "enter Gate" == 1
        set Gate BoxCollider.trigger true
        frames 2
        expect log count "enter Gate" == 2
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A collider that stops being kinematic is a static like any other: its pair with a static trigger
// no longer counts, and ends; kinematic again, it counts again.
TEST_F(SettingWordsTest, AColliderThatStopsBeingKinematicLeavesAStaticTrigger) {
    const Result result = run(R"scn(
        start Yard
        set Gate BoxCollider.center 0 0 -20
        frames 2
        expect log count "enter Gate" == 1
        set Walker BoxCollider.kinematic false
        frames 2
        expect log count "exit Gate" == 1
        move Walker 0.5 0 0
        frames 2
        expect log count "enter Gate" == 1
        set Walker BoxCollider.kinematic true
        frames 2
        expect log count "enter Gate" == 2
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// `enabled`, which every component takes in a scene file, is set as game code sets it: a disabled
// trigger's pair ends with no exit, and enabled again it is met again; a behaviour's flag too.
TEST_F(SettingWordsTest, AnyComponentIsEnabledAndDisabledByName) {
    const Result result = run(R"scn(
        start Yard
        set Gate BoxCollider.center 0 0 -20
        frames 2
        expect log count "enter Gate" == 1
        set Gate BoxCollider.enabled false
        expect field Gate BoxCollider.enabled == false
        frames 2
        expect log lacks "exit Gate"
        set Gate BoxCollider.enabled true
        frames 2
        expect log count "enter Gate" == 2
        set Walker Probe.enabled false
        expect field Walker Probe.enabled == false
        expect field Walker Probe.enabled != true
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// Settings of other kinds take effect in place: a playing clip plays on from where it was, the
// camera's view and the controller's capsule change, the light's colour is read back.
TEST_F(SettingWordsTest, OtherKindsTakeTheirSettingsInPlace) {
    const Result result = run(R"scn(
        start Yard
        frames 60
        set Jingle ClipPlayer.length 20
        frames 60
        expect clip-time Jingle tune == 2
        set Eye Camera.fieldOfView 75
        expect field Eye Camera.fieldOfView == 75
        set Runner CharacterController.height 4
        set Runner CharacterController.center 0 1 0
        expect field Runner CharacterController.height == 4
        set Lamp PointLight.colour 1 0.5 0 1
        expect field Lamp PointLight.colour == 1 0.5 0 1
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A value the scene file refuses is refused in the same words, naming the setting, and the line
// cannot run (status 2); so is a setting that depends on another it would no longer fit.
TEST_F(SettingWordsTest, AValueTheSceneFileRefusesIsRefused) {
    const Case cases[] = {
        {"a negative size", "set Gate BoxCollider.size -1 1 1",
         "t.scn:3: BoxCollider.size: expected three numbers of 0 or more, got -1 1 1"},
        {"a field of view past 180", "set Eye Camera.fieldOfView 200",
         "t.scn:3: Camera.fieldOfView: expected a number of degrees above 0 and below 180, got 200"},
        {"a near clip beyond the far one", "set Eye Camera.nearClip 5000",
         "t.scn:3: Camera.nearClip: Camera 'farClip': expected a distance beyond 'nearClip' (5000), got 1000"},
        {"a controller lower than it is wide", "set Runner CharacterController.height 0.5",
         "t.scn:3: CharacterController.height: CharacterController 'height': expected at least twice 'radius' (1), got 0.5"},
        {"a light of three channels", "set Lamp PointLight.colour 1 1 1",
         "t.scn:3: PointLight.colour: expected four numbers of 0 or more (red, green, blue, alpha), got [1, 1, 1]"},
        {"a kind the object lacks", "set Lamp BoxCollider.size 1 1 1", "t.scn:3: expected a BoxCollider on 'Lamp', got PointLight"},
        {"a setting the kind lacks", "set Gate BoxCollider.mass 1", "t.scn:3: expected a field of BoxCollider, got 'mass'"},
        {"no such kind", "set Gate Fence.size 1 1 1", "t.scn:3: expected a behaviour class or a component kind, got 'Fence'"},
        {"a value of the wrong kind", "set Gate BoxCollider.trigger maybe",
         "t.scn:3: expected true or false, got 'maybe' for BoxCollider.trigger"},
        {"an enabled flag that is no bool", "set Gate BoxCollider.enabled 1", "t.scn:3: expected true or false, got '1' for BoxCollider.enabled"},
    };
    expectRefused("start Yard\nframes 1\n", cases);
}

// A setting that holds an asset takes the asset's name among those of its object's own scene file,
// kept with the scene while it is loaded; `field` and `material` read the new one back by name, and
// `none` takes it away.
TEST_F(SettingWordsTest, AnAssetSettingTakesAnAssetOfItsObjectsSceneByName) {
    const Result result = run(R"scn(
        start Depot
        frames 1
        expect field Wall Renderer.material == Brick
        set Wall Renderer.material Glass
        expect field Wall Renderer.material == "Glass"
        expect field Wall Renderer.material != Brick
        expect material Wall name == "Glass"
        expect material Wall texture _MainTex == Moss
        load Shed additive
        frames 3
        set Shed:Roof Renderer.material Slate
        expect field Shed:Roof Renderer.material == Slate
        set Wall Renderer.material none
        expect field Wall Renderer.material == none
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A name the object's scene does not list is refused, naming that scene and what it does list.
TEST_F(SettingWordsTest, AnAssetTheObjectsSceneLacksIsRefused) {
    const Case cases[] = {
        {"an asset of another loaded scene", "set Wall Renderer.material Tin",
         "t.scn:5: scene 'Depot' has no material named \"Tin\" (it has \"Brick\", \"Glass\")"},
        {"an asset of the current scene for another scene's object", "set Shed:Roof Renderer.material Brick",
         "t.scn:5: scene 'Shed' has no material named \"Brick\" (it has \"Slate\", \"Tin\")"},
        {"a field compared with no such asset", "expect field Wall Renderer.material == Chalk",
         "t.scn:5: scene 'Depot' has no material named \"Chalk\" (it has \"Brick\", \"Glass\")"},
        {"a scene that lists no assets", "set Bare:Post Renderer.material Brick",
         "t.scn:5: scene 'Bare' has no material named \"Brick\" (it has none)"},
        {"two names", "set Wall Renderer.material Brick Glass",
         "t.scn:5: expected nothing more after the name of a material, got 'Glass' for Renderer.material"},
        {"no name", "set Wall Renderer.material", "t.scn:5: expected the name of a material for Renderer.material"},
    };
    expectRefused("start Depot\nload Shed additive\nload Bare additive\nframes 3\n", cases);
}

// A collider carried by a rigid body that is made taller makes the body's shape taller: the crate,
// made taller as it falls, falls on as fast and comes to rest half its new height up, and again
// when made taller at rest; its box's centre raised, it settles with the box's bottom on the ground
// again. Two seconds (60 frames) settle it each time.
TEST_F(SettingWordsTest, ABodysColliderMadeTallerRestsHigher) {
    const Result result = run(R"scn(
        start Drop
        frames 12
        expect body Crate speed > 1.9
        set Crate BoxCollider.size 1 1.2 1
        expect body Crate speed > 1.9
        frames 60
        expect body Crate speed < 0.01
        expect height Crate > 0.55
        expect height Crate < 0.65
        set Crate BoxCollider.size 1 3 1
        frames 60
        expect body Crate speed < 0.01
        expect height Crate > 1.45
        expect height Crate < 1.55
        set Crate BoxCollider.center 0 1 0
        frames 60
        expect body Crate speed < 0.01
        expect height Crate > 0.45
        expect height Crate < 0.55
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A body's collider turned off leaves the body without it: the crate at rest drops through the
// ground; turned on again while the crate is below, the crate rests on what is under it again.
TEST_F(SettingWordsTest, ABodysColliderTurnedOffLetsItFallThrough) {
    scenes.emplace_back("Drop2", R"({"objects": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Floor", "position": [0, -20.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Crate", "position": [0, 2, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "Rigidbody", "mass": 5}]}]})");
    const Result result = run(R"scn(
        start Drop2
        frames 60
        expect body Crate speed < 0.01
        expect height Crate > 0.45
        set Crate BoxCollider.enabled false
        frames 60
        expect height Crate < -3
        set Crate BoxCollider.enabled true
        frames 120
        expect body Crate speed < 0.01
        expect height Crate > -19.55
        expect height Crate < -19.45
    )scn");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

}  // namespace
