// Clip players and particle effects, through the engine as the game drives them: loaded from scene
// files with their settings (and refused, with file, object and field, when a setting is wrong),
// played by behaviours, moved on with scaled time after the per-frame hooks, stopped when their
// object is hidden, copied whole by spawn.

#include <gmock/gmock.h>

#include <string>

#include "engine/animation/clip_player.hpp"
#include "engine/animation/particle_effect.hpp"
#include "platform/clip_player.hpp"
#include "platform/particle_effect.hpp"
#include "support/game_fixture.hpp"

namespace {

// As a designer's prop script: at start-up it sets its clip player's default clip `delay` seconds
// in, looked up by the clip's name; its operations play the clip and the effect on its object.
class PropProbe : public platform::Behaviour {
public:
    float delay = 0.0f;
    // Off unless a scene turns it on: a delay alone changes nothing, so plays started through
    // start() begin at time 0.
    bool setDelay = false;
    // The strings bound here are the keys in the scenes and the names given to call(), so renaming
    // one means changing the JSON and the calls as well.
    static void bind(platform::Binder<PropProbe>& b) {
        b.field("delay", &PropProbe::delay)
            .field("setDelay", &PropProbe::setDelay)
            .op("PlayClip", &PropProbe::PlayClip)
            .op("PlayEffect", &PropProbe::PlayEffect);
    }
    void onStart() override {
        // Returns before the lookup below, whose result is dereferenced unchecked: a Prop that
        // carries only a ParticleEffect has no clip player to find.
        if (!setDelay) return;
        auto& player = *gameObject().findComponent<platform::ClipPlayer>();
        // Goes through the default clip's name, since times belong to named clips and not to the
        // player as a whole.
        player.setTime(player.defaultClip(), delay);
    }
    void PlayClip() { gameObject().findComponent<platform::ClipPlayer>()->play(); }
    void PlayEffect() { gameObject().findComponent<platform::ParticleEffect>()->play(); }
};

class PlayersTest : public cityline::testing::GameTest {
protected:
    // The scenes name the kind "PropProbe", so it is registered here, before a test body can load
    // one.
    PlayersTest() { registry.add<PropProbe>("PropProbe"); }

    // The text is spliced in after the probe and a comma, so it must be one or more whole JSON
    // component objects; an empty string would leave the list ending in a comma.
    void start(const std::string& components) {
        startWith("Props", R"({"objects": [{"name": "Prop", "components": [{"type": "PropProbe"}, )" + components + "]}]}");
    }
    // Finds the operation by its bound name and runs it through the world with no arguments. The
    // lookup is dereferenced unchecked, so the name must be one that PropProbe::bind gives.
    void call(const char* op) {
        auto& probe = behaviour<PropProbe>("Prop");
        world().callOperation(probe, *probe.classInfo().op(op), {});
    }
    // Looked up afresh at each call, because a test that starts several scenes gets a new Prop
    // each time and a reference kept from before would belong to the old one.
    engine::ClipPlayerComponent& clips() { return *game().object("Prop").findComponent<engine::ClipPlayerComponent>(); }
    engine::ParticleEffectComponent& effect() { return *game().object("Prop").findComponent<engine::ParticleEffectComponent>(); }
    // Gives -1 when the player has no clip of that name. No real time can be mistaken for it,
    // since setTime turns negative times into 0.
    float clipTime(const std::string& clip) { return clips().time(clip).value_or(-1.0f); }
    // Frames at the default 60 frames a second.
    void seconds(double s) { game().seconds(s); }
};

// The settings beside "clip" describe the default clip and the "clips" list adds others to it,
// which makes two here.
TEST_F(PlayersTest, AClipPlayerLoadsItsClipsAndPlaysTheDefaultOneForItsLength) {
    start(R"({"type": "ClipPlayer", "clip": "open", "length": 2, "clips": [{"name": "shut", "length": 1, "loop": true}]})");
    EXPECT_EQ(clips().defaultClip(), "open");
    EXPECT_THAT(clips().clips(), testing::SizeIs(2));
    EXPECT_FALSE(clips().isPlaying()) << "it does not play on wake unless set to";
    game().frames(1);
    EXPECT_EQ(clipTime("open"), 0.0f) << "time stands while the clip does not play";

    call("PlayClip");
    EXPECT_EQ(clips().currentClip(), "open");
    seconds(1.0);
    EXPECT_NEAR(clipTime("open"), 1.0f, 1e-4f);
    call("PlayClip");  // playing already: it goes on, not back to the start
    EXPECT_NEAR(clipTime("open"), 1.0f, 1e-4f);
    // The count rises with each play() that is accepted, also one made while the clip is already
    // playing.
    EXPECT_EQ(clips().playCount(), 2);
    // Brings the time played to 2.5 s, past the length of 2.
    seconds(1.5);
    EXPECT_FALSE(clips().isPlaying()) << "a clip that does not loop stops at its end";
    // Ending clears the current clip and puts its time back to 0 instead of leaving it at its
    // length.
    EXPECT_EQ(clips().currentClip(), "");
    EXPECT_EQ(clipTime("open"), 0.0f);
    EXPECT_EQ(clipTime("shut"), 0.0f) << "the other clip's state never moved";
}

// Each row wakes the player, lets onStart move the clip to the delay, plays on, and then compares
// the time. For the looping row 50 + 20 = 70, and 70 - 60 leaves 10.
TEST_F(PlayersTest, TheStateOfAClipIsSetByTheClipsName) {
    struct Row {
        const char* name;
        std::string settings;
        float delay;
        double played;  // seconds played after start-up
        bool playing;
        // Leaves out the one frame that start-up itself takes; the loop below adds it for clips
        // still playing.
        float time;     // of the default clip at the end
    };
    const Row rows[] = {
        {"set at start-up, as a prop starts 30 s in", R"("clip": "blink", "length": 60)", 30.0f, 0.0, true, 30.0f},
        {"then plays on from there", R"("clip": "blink", "length": 60)", 30.0f, 10.0, true, 40.0f},
        {"a looping clip wraps at its end", R"("clip": "blink", "length": 60, "loop": true)", 50.0f, 20.0, true, 10.0f},
        {"a clip that does not loop stops at its end", R"("clip": "blink", "length": 60)", 50.0f, 20.0, false, 0.0f},
        {"beyond its length: it stops as it next moves", R"("clip": "blink", "length": 5)", 30.0f, 0.5, false, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written out in full because start() gives the probe no settings, and here it needs both
        // setDelay and delay.
        startWith("Props", R"({"objects": [{"name": "Prop", "components": [{"type": "PropProbe", "setDelay": true, "delay": )" +
                               std::to_string(row.delay) + R"(}, {"type": "ClipPlayer", "playOnWake": true, )" + row.settings +
                               "}]}]}");
        game().frames(1);  // start-up runs; the clip, playing since it woke, moves after the frame hooks
        const float firstFrame = 1.0f / 60.0f;
        seconds(row.played);
        EXPECT_EQ(clips().isPlaying(), row.playing);
        // The start-up frame has already moved the clip by 1/60 s, so the first row ends at about
        // 30.017, not 30. A stopped clip is back at exactly 0 and gets nothing added.
        const float expected = row.playing ? row.time + firstFrame : row.time;
        // The tolerance leaves room for float rounding over as many as 1200 frames, yet is far
        // below 1/60, so a clip that is one frame off still fails.
        EXPECT_NEAR(clipTime("blink"), expected, 1e-3f);
    }
    // This is the player of the last row, already stopped, so the times set below are not moved by
    // any playing.
    auto& player = clips();
    EXPECT_FALSE(player.setTime("blnik", 3.0f)) << "no clip of that name";
    EXPECT_FALSE(player.time("blnik"));
    // The result tells whether the name is known, not whether the time was taken as given: -4 is
    // raised to 0 and the call still succeeds.
    EXPECT_TRUE(player.setTime("blink", -4.0f));
    EXPECT_EQ(clipTime("blink"), 0.0f) << "a time before the start is the start";
}

// A play() that is refused leaves the count at 0, which tells it apart from a clip that played and
// has already ended.
TEST_F(PlayersTest, HiddenDisabledOrClipless) {
    struct Row {
        const char* name;
        std::string player;
        bool hide;
        int plays;
    };
    const Row rows[] = {
        {"a disabled player", R"({"type": "ClipPlayer", "clip": "a", "enabled": false})", false, 0},
        {"no default clip", R"({"type": "ClipPlayer", "clips": [{"name": "a"}]})", false, 0},
        {"on a hidden object", R"({"type": "ClipPlayer", "clip": "a"})", true, 0},
        {"plays", R"({"type": "ClipPlayer", "clip": "a"})", false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start(row.player);
        game().frames(1);
        // Hidden only after a frame has run, so the object has been awake and has started before
        // play() is tried.
        if (row.hide) game().object("Prop").setActive(false);
        call("PlayClip");
        EXPECT_EQ(clips().playCount(), row.plays);
        // Read straight after the call with no frame between, so the default length these rows
        // rely on has no say in the result.
        EXPECT_EQ(clips().isPlaying(), row.plays > 0);
    }
    // Hiding the object stops the clip; shown again it plays on wake when set to.
    start(R"({"type": "ClipPlayer", "clip": "a", "length": 10, "playOnWake": true})");
    seconds(1.0);
    game().object("Prop").setActive(false);
    EXPECT_FALSE(clips().isPlaying());
    game().object("Prop").setActive(true);
    EXPECT_TRUE(clips().isPlaying());
    // Play on wake happens each time the object becomes active: once as the scene starts and once
    // as it is shown again, with no PlayClip call.
    EXPECT_EQ(clips().playCount(), 2);
    // Hiding keeps the clip's time, unlike reaching the end, which puts it back to 0.
    EXPECT_NEAR(clipTime("a"), 1.0f, 1e-3f) << "the clip goes on from its state's time";
}

// Nothing plays before PlayEffect is called, and each row then looks at the effect a given number
// of seconds later.
TEST_F(PlayersTest, AParticleEffectPlaysForItsDurationOrOnWhenItLoops) {
    struct Row {
        const char* name;
        std::string settings;
        double after;
        bool playing;
    };
    // The looping row waits 9 s, more than four durations of 2 s. The last row gives no duration,
    // so it must have ended within 1.1 s by default.
    const Row rows[] = {
        {"within its duration", R"("duration": 2)", 1.5, true},
        {"after its duration", R"("duration": 2)", 2.5, false},
        {"a looping effect", R"("duration": 2, "loop": true)", 9.0, true},
        {"the default second", R"("loop": false)", 1.1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A comma stands before the settings, so a row has to give at least one key.
        start(R"({"type": "ParticleEffect", )" + row.settings + "}");
        game().frames(1);
        EXPECT_FALSE(effect().isPlaying());
        call("PlayEffect");
        EXPECT_TRUE(effect().isPlaying());
        seconds(row.after);
        EXPECT_EQ(effect().isPlaying(), row.playing);
        // Going round a loop is not a new play: the looping effect still counts 1 after 9 s.
        EXPECT_EQ(effect().playCount(), 1);
    }
    start(R"({"type": "ParticleEffect", "duration": 5})");
    call("PlayEffect");
    seconds(1.0);
    call("PlayEffect");
    // The second play() is counted but does not restart the effect, so the elapsed time stays at 1
    // s instead of returning to 0.
    EXPECT_NEAR(effect().elapsed(), 1.0f, 1e-3f) << "an effect playing goes on";
    EXPECT_EQ(effect().playCount(), 2);
    game().object("Prop").setActive(false);
    EXPECT_FALSE(effect().isPlaying()) << "a hidden effect stops";
    call("PlayEffect");
    EXPECT_EQ(effect().playCount(), 2) << "and a hidden one does not play";
}

// As the water zone spawns a splash: a copy of a template whose root carries the effect, played on
// the copy, not on the template.
TEST_F(PlayersTest, ASpawnedCopyCarriesTheSettingsAndPlaysOnItsOwn) {
    startWith("Props", R"({"objects": [
      {"name": "Splash", "components": [{"type": "ParticleEffect", "duration": 3, "loop": true}]},
      {"name": "Door", "components": [{"type": "ClipPlayer", "clip": "open", "length": 4, "playOnWake": true,
                                       "clips": [{"name": "shut", "length": 2}]}]}]})");
    // Moves the door's clip to 1 s, so that a copied time can be told from a fresh one at 0.
    seconds(1.0);
    auto copy = world().spawn(game().object("Splash"), platform::Vec3{0.0f, 1.0f, 0.0f}, platform::identityRotation());
    auto* copied = copy->findComponent<engine::ParticleEffectComponent>();
    ASSERT_NE(copied, nullptr);
    // Neither 3 nor a set loop flag is the default, so a copy made without the template's settings
    // would fail here.
    EXPECT_EQ(copied->duration, 3.0f);
    EXPECT_TRUE(copied->loop);
    copied->play();
    EXPECT_TRUE(copied->isPlaying());
    EXPECT_FALSE(game().object("Splash").findComponent<platform::ParticleEffect>()->isPlaying());

    auto door = world().spawn(game().object("Door"), platform::Vec3{0.0f}, platform::identityRotation());
    auto* player = door->findComponent<engine::ClipPlayerComponent>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->defaultClip(), "open");
    EXPECT_THAT(player->clips(), testing::SizeIs(2));
    EXPECT_NEAR(player->time("open").value_or(-1.0f), 1.0f, 1e-3f) << "the clip's time is copied";
    EXPECT_TRUE(player->isPlaying()) << "and the copy plays on wake";
    // The template has itself played once on wake. Had its count been copied, the copy's own play
    // would make 2.
    EXPECT_EQ(player->playCount(), 1);
}

// Every case is loaded while a good scene runs; it must log the exact line expected and leave that
// scene current.
TEST_F(PlayersTest, ABrokenSettingFailsTheLoadNamingFileObjectAndField) {
    struct Broken {
        const char* what;
        std::string component;
        std::string error;
    };
    // Indexes count from 0 within the "clips" list, while the default clip shares its names
    // without being in it: with default 'a' and the list b, a, the clash is reported at clips[1].
    // Long names are cut short in the message.
    const Broken cases[] = {
        {"an empty clip name", R"({"type": "ClipPlayer", "clip": ""})", "Broken.json: object 'Prop': ClipPlayer 'clip': expected the name of a clip, got \"\""},
        {"a clip name that is no text", R"({"type": "ClipPlayer", "clip": 3})", "Broken.json: object 'Prop': ClipPlayer 'clip': expected the name of a clip, got 3"},
        {"a negative length", R"({"type": "ClipPlayer", "clip": "a", "length": -1})",
         "Broken.json: object 'Prop': ClipPlayer 'length': expected a number of seconds, 0 or more, got -1"},
        {"a length beyond float range", R"({"type": "ClipPlayer", "clip": "a", "length": 1e300})",
         "Broken.json: object 'Prop': ClipPlayer 'length': 1e+300 is beyond the range of a float"},
        {"a length without a default clip", R"({"type": "ClipPlayer", "length": 2})",
         "Broken.json: object 'Prop': ClipPlayer 'length': sets the default clip, which needs a \"clip\" name"},
        {"clips that are no list", R"({"type": "ClipPlayer", "clips": {"name": "a"}})",
         "Broken.json: object 'Prop': ClipPlayer 'clips': expected a list of clips, got {\"name\":\"a\"}"},
        {"a clip without a name", R"({"type": "ClipPlayer", "clips": [{"length": 1}]})",
         "Broken.json: object 'Prop': ClipPlayer clips[0]: expected an object with a \"name\", got {\"length\":1}"},
        {"an unknown clip key", R"({"type": "ClipPlayer", "clips": [{"name": "a", "speed": 2}]})",
         "Broken.json: object 'Prop': ClipPlayer clips[0]: unknown key 'speed'"},
        {"a clip's loop that is no flag", R"({"type": "ClipPlayer", "clips": [{"name": "a", "loop": 1}]})",
         "Broken.json: object 'Prop': ClipPlayer clips[0] 'loop': expected true or false, got 1"},
        {"two clips of one name", R"({"type": "ClipPlayer", "clip": "a", "clips": [{"name": "b"}, {"name": "a"}]})",
         "Broken.json: object 'Prop': ClipPlayer clips[1] 'name': a second clip named 'a'"},
        {"two clips of one long name", R"({"type": "ClipPlayer", "clips": [{"name": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}, {"name": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}]})",
         "Broken.json: object 'Prop': ClipPlayer clips[1] 'name': a second clip named 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
        {"an unknown clip player setting", R"({"type": "ClipPlayer", "speed": 2})", "Broken.json: object 'Prop': ClipPlayer has no setting 'speed'"},
        {"a negative duration", R"({"type": "ParticleEffect", "duration": -0.5})",
         "Broken.json: object 'Prop': ParticleEffect 'duration': expected a number of seconds, 0 or more, got -0.5"},
        {"a loop that is no flag", R"({"type": "ParticleEffect", "loop": "yes"})",
         "Broken.json: object 'Prop': ParticleEffect 'loop': expected true or false, got \"yes\""},
        {"a setting of the other kind", R"({"type": "ParticleEffect", "clip": "a"})",
         "Broken.json: object 'Prop': ParticleEffect has no setting 'clip'"},
    };
    // Gives the failing loads a running scene to leave in place.
    startWith("Running", R"({"objects": [{"name": "Alive"}]})");
    for (const Broken& c : cases) {
        // Each case puts its own text under the same scene name before loading it.
        game().addScene("Broken", R"({"objects": [{"name": "Prop", "components": [)" + c.component + "]}]}");
        world().loadScene("Broken");
        game().frames(1);
        // Compares the newest log line only, so anything logged after the error would fail the
        // case.
        EXPECT_EQ(lastLogLine(), c.error) << c.what;
        EXPECT_EQ(world().currentScene(), "Running") << c.what;
    }
}

}  // namespace
