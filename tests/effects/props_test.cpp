// The trigger-activated props through the engine: any collider that enters a volume fires it, a
// vehicle's as much as the player's; the wheels, the clip that starts part-way and the turning
// character.

#include <string>

#include "engine/animation/animator.hpp"
#include "engine/animation/clip_player.hpp"
#include "engine/animation/sound_source.hpp"
#include "platform/components.hpp"
#include "effects/wheel_rot.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::Vec3;

// Volumes along x, ten units apart; `Car` (a vehicle, not the player) drives through them.
constexpr const char* kProps = R"({
  "animators": {"Lamp": {"default": "off", "states": [{"name": "off"}, {"name": "glow"}]}},
  "objects": [
    {"name": "Car", "tag": "Vehicle", "position": [0, 0, -100],
     "components": [{"type": "BoxCollider", "kinematic": true}]},
    {"name": "Sign", "components": [{"type": "ClipPlayer", "clip": "blink", "length": 1}]},
    {"name": "Lights", "components": [{"type": "ClipPlayer", "clip": "flash", "length": 1}]},
    {"name": "Lamp"},
    {"name": "Hydrant"},
    {"name": "Speaker", "components": [{"type": "SoundSource"}]},
    {"name": "LateSpeaker", "components": [{"type": "SoundSource"}]},
    {"name": "Guard", "rotation": [0, 90, 0], "components": [{"type": "Animator", "controller": "Lamp"}]},
    {"name": "PlayVolume", "position": [10, 0, 0],
     "components": [{"type": "BoxCollider", "trigger": true}, {"type": "AnimationPlayer", "obj": "Sign"}]},
    {"name": "LightsVolume", "position": [20, 0, 0],
     "components": [{"type": "BoxCollider", "trigger": true}, {"type": "CarLights", "lightToActivate": "Lights"}]},
    {"name": "LampVolume", "position": [30, 0, 0],
     "components": [{"type": "BoxCollider", "trigger": true}, {"type": "LightActivator", "toActivate": "Lamp"}]},
    {"name": "HideVolume", "position": [40, 0, 0],
     "components": [{"type": "BoxCollider", "trigger": true}, {"type": "DeActivator", "obj": "Hydrant"}]},
    {"name": "SoundVolume", "position": [50, 0, 0],
     "components": [{"type": "BoxCollider", "trigger": true}, {"type": "SoundPlayer", "Audio": "Speaker"}]},
    {"name": "LateSoundVolume", "position": [60, 0, 0],
     "components": [{"type": "BoxCollider", "trigger": true},
                    {"type": "SoundPlayer", "Audio": "LateSpeaker", "delayTime": true, "timer": 2}]},
    {"name": "GuardVolume", "position": [70, 0, 0],
     "components": [{"type": "BoxCollider", "trigger": true},
                    {"type": "PointLight21", "toActivate": "Guard", "character": "Guard"}]},
    {"name": "Billboard", "components": [{"type": "ClipPlayer", "clip": "scroll", "length": 40, "loop": true},
                                         {"type": "AnimationDelay"}]},
    {"name": "Props", "components": [{"type": "AnimatorPlayer"}, {"type": "DynamicLightsActivator"},
                                     {"type": "TerrainRand", "prefab": "Hydrant", "count": 12}]}
  ]})";

// Each test puts the one moving collider, Car, into a volume, runs a frame and looks at the prop
// that volume is wired to. The volumes are separate, so an entry fires one prop only.
class PropsTest : public cityline::testing::GameTest {
protected:
    // The frame after the start lets the props finish their own set-up, such as hiding the lamp,
    // before a test looks at them. The car waits at z = -100, outside every volume.
    void startProps() {
        game().setFps(30);
        startWith("Props", kProps);
        game().frames(1);
    }
    // Drives the car into the volume and runs the frame whose fixed step sees it enter.
    void driveInto(const std::string& volume) {
        // The car is placed at the volume's centre in one jump, so the volumes lying between are
        // not crossed and do not fire.
        game().object("Car").setPosition(game().object(volume).position());
        game().frames(1);
    }
    // A volume fires on entering, not while the car stays inside. A test that wants a second entry
    // must call this first, and its frame lets the exit register.
    void driveAway() {
        game().object("Car").setPosition({0, 0, -100});
        game().frames(1);
    }
    // Looks at the whole chain of parents, so an object under a hidden parent counts as hidden
    // too.
    bool visible(const char* path) { return game().object(path).activeInHierarchy(); }
    template <typename T>
    int plays(const char* path) {
        // The count adds up over the whole run, so a second entry is expected to show 2, not 1
        // again.
        return behaviour<T>(path).playCount();
    }
};

TEST_F(PropsTest, AVehicleHidesTheDeActivatorsObjectAsThePlayerWould) {
    startProps();
    ASSERT_TRUE(visible("Hydrant"));
    driveInto("HideVolume");
    EXPECT_FALSE(visible("Hydrant"));
    driveAway();
    // The second entry would bring the hydrant back if the volume toggled its object instead of
    // hiding it.
    driveInto("HideVolume");
    EXPECT_FALSE(visible("Hydrant")) << "a hidden object stays hidden";
}

TEST_F(PropsTest, ALightActivatorHidesItsLightAtStartAndShowsItOnEachEntry) {
    startProps();
    EXPECT_FALSE(visible("Lamp"));
    driveInto("LampVolume");
    EXPECT_TRUE(visible("Lamp"));
    driveAway();
    EXPECT_TRUE(visible("Lamp")) << "leaving does not hide it";
    // Likewise, entering again must leave the lamp on; a toggle would turn it off here.
    driveInto("LampVolume");
    EXPECT_TRUE(visible("Lamp"));
}

TEST_F(PropsTest, CarLightsShowTheirLightsAndPlayTheirClipOnEveryEntry) {
    startProps();
    // The scene declares the lights active, so it is the start of the CarLights that hides them.
    EXPECT_FALSE(visible("Lights"));
    driveInto("LightsVolume");
    EXPECT_TRUE(visible("Lights"));
    EXPECT_EQ(plays<engine::ClipPlayerComponent>("Lights"), 1);
    EXPECT_EQ(behaviour<engine::ClipPlayerComponent>("Lights").currentClip(), "flash");
    driveAway();
    driveInto("LightsVolume");
    // The lights are already visible by now, so the second play must come from the entry itself
    // and not from the object being shown.
    EXPECT_EQ(plays<engine::ClipPlayerComponent>("Lights"), 2);
}

TEST_F(PropsTest, AnAnimationPlayerPlaysTheDefaultClipOfItsObjectOnEveryEntry) {
    startProps();
    // Nothing plays at the start, so the counts that follow belong to the entries alone.
    EXPECT_EQ(plays<engine::ClipPlayerComponent>("Sign"), 0);
    driveInto("PlayVolume");
    EXPECT_EQ(plays<engine::ClipPlayerComponent>("Sign"), 1);
    EXPECT_EQ(behaviour<engine::ClipPlayerComponent>("Sign").currentClip(), "blink");
    driveAway();
    driveInto("PlayVolume");
    EXPECT_EQ(plays<engine::ClipPlayerComponent>("Sign"), 2);
}

TEST_F(PropsTest, ASoundPlayerPlaysAtOnceOnEveryEntry) {
    startProps();
    driveInto("SoundVolume");
    // Checked after the entry frame alone, so a play that came any later would be missed.
    EXPECT_EQ(plays<engine::SoundSourceComponent>("Speaker"), 1);
    driveAway();
    driveInto("SoundVolume");
    EXPECT_EQ(plays<engine::SoundSourceComponent>("Speaker"), 2);
}

// Entered at t = 0 and t = 1 with a delay of 2: the sound starts at t = 2 and again at t = 3; the
// scheduled plays are not called off by the second entry.
TEST_F(PropsTest, ADelayedSoundPlayerPlaysTimerSecondsAfterEachEntry) {
    startProps();
    driveInto("LateSoundVolume");
    driveAway();
    // Entering and leaving took one frame of 1/30 s each. Taking those two off the second puts the
    // next entry at t = 1.
    game().seconds(1.0 - 2.0 / 30.0);
    driveInto("LateSoundVolume");
    driveAway();
    EXPECT_EQ(plays<engine::SoundSourceComponent>("LateSpeaker"), 0);
    // The second entry and exit used another two frames, so the clock really stands near 1.92 s
    // here, then near 2.12, 2.92 and 3.12. Each check stays about a tenth of a second clear of the
    // plays due at 2 and 3, so frame rounding cannot tip it over.
    game().seconds(0.85);  // t = 1.9
    EXPECT_EQ(plays<engine::SoundSourceComponent>("LateSpeaker"), 0);
    game().seconds(0.2);  // t = 2.1
    EXPECT_EQ(plays<engine::SoundSourceComponent>("LateSpeaker"), 1);
    game().seconds(0.8);  // t = 2.9
    EXPECT_EQ(plays<engine::SoundSourceComponent>("LateSpeaker"), 1);
    game().seconds(0.2);  // t = 3.1
    EXPECT_EQ(plays<engine::SoundSourceComponent>("LateSpeaker"), 2);
}

TEST_F(PropsTest, PointLight21WaitsWithItsAnimatorOffThenTurnsTheCharacterTowards185) {
    startProps();
    // Guard is both the object to activate and the character to turn, so its animator and its
    // rotation can be followed on one object.
    auto& animator = behaviour<engine::AnimatorComponent>("Guard");
    EXPECT_FALSE(animator.enabled());
    game().frames(5);
    EXPECT_NEAR(game().object("Guard").eulerAngles().y, 90.0f, 1e-3f) << "idle until triggered";
    driveInto("GuardVolume");
    EXPECT_TRUE(animator.enabled());
    // 95 degrees to go, 2 / 30 of it on the first frame at 30 frames per second.
    EXPECT_NEAR(game().object("Guard").eulerAngles().y, 90.0f + 95.0f * 2.0f / 30.0f, 1e-3f);
    driveAway();
    // Every frame closes 2/30 of the angle still left, so the turn slows as it nears 185 degrees.
    // After 150 frames 95 * (28/30)^150, about 0.003 degrees, remains, which is inside the
    // tolerance.
    game().seconds(5);
    EXPECT_NEAR(game().object("Guard").eulerAngles().y, 185.0f, 0.01f) << "it keeps turning after the trigger is left";
}

TEST_F(PropsTest, AnAnimationDelayStartsTheDefaultClipThirtySecondsIn) {
    // The scene is started by hand because startProps runs a frame, and this test needs to look at
    // the clip before the first one.
    game().setFps(30);
    startWith("Props", kProps);
    // Confirms that the looping clip has a time, which the dereference further down depends on.
    ASSERT_TRUE(behaviour<engine::ClipPlayerComponent>("Billboard").time("scroll").has_value());
    game().frames(1);
    // The clip is 40 seconds long, so 30 lies inside it and is not wrapped by the loop.
    EXPECT_NEAR(*behaviour<engine::ClipPlayerComponent>("Billboard").time("scroll"), 30.0f, 1e-3f);
}

TEST_F(PropsTest, TheWheelsTurnByAClampedAngleEveryFrame) {
    struct Case {
        float wheelSpeed, clamped, perFrame;
    };
    // The speed is clamped to -0.4 to 0.4 and each frame turns the wheel by 50 times the result:
    // 0.7 becomes 0.4 and gives 20 degrees, while 0.1 stays and gives 5. The case of exactly 0.4
    // sits on the limit and passes unchanged.
    for (const Case c : {Case{0.7f, 0.4f, 20.0f}, Case{-1.0f, -0.4f, -20.0f}, Case{0.1f, 0.1f, 5.0f}, Case{0.4f, 0.4f, 20.0f}}) {
        SCOPED_TRACE(c.wheelSpeed);
        game().setFps(30);
        // The car is turned by 30 degrees and the back wheel by 45, yet both wheels are expected
        // at a plain turn about x. The wheel's rotation is thus set outright, not added to its own
        // start or its parent's.
        startWith("Wheels", R"({"objects": [
            {"name": "Car", "rotation": [0, 30, 0], "children": [{"name": "Front"}, {"name": "Back", "rotation": [0, 0, 45]}],
             "components": [{"type": "WheelRot", "wheels": ["Car/Front", "Car/Back"], "wheelSpeed": )" +
                                     std::to_string(c.wheelSpeed) + "}]}]}");
        const auto& wheels = behaviour<game::WheelRot>("Car");
        for (int frame = 1; frame <= 3; ++frame) {
            game().frames(1);
            // The clamped value is written back to the field, so the speed from the scene is no
            // longer there after the first frame.
            EXPECT_FLOAT_EQ(wheels.wheelSpeed, c.clamped);
            EXPECT_FLOAT_EQ(wheels.TotalSpeed, c.perFrame);
            // The angle runs one step ahead of the frame count: at 20 degrees a frame, the wheels
            // stand at 40 after frame 1 and at 80 after frame 3.
            const platform::Quat expected = platform::fromEuler({static_cast<float>(frame + 1) * c.perFrame, 0, 0});
            for (const char* wheel : {"Car/Front", "Car/Back"}) {
                // A quaternion and its negative are the same rotation, so the absolute dot product
                // is compared with 1 instead of comparing the components.
                EXPECT_NEAR(std::abs(glm::dot(game().object(wheel).rotation(), expected)), 1.0f, 1e-5f) << wheel << " frame " << frame;
            }
        }
        // The game is ended before the next case starts its own; the wheels reference belongs to
        // this run and is fetched anew each time.
        game().kill();
    }
}

}  // namespace
