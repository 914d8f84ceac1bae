/*
 * Plays a scenario script in memory against small scenes and hands back its exit status with the
 * text of three streams. RunnerTest registers the game's types, the kits and two test behaviours
 * once; a run then adds the scenes through the prepare callback, plays the script as t.scn and
 * copies the streams into a Result. Probe turns input, pointer and trigger events into log lines,
 * so a script can assert on them. Registry, language, hooks and seed live in the fixture and are
 * shared by the runs of one test, while the Runner is new for each.
 */
#pragma once
// The scenario runner's test bench: a lab scene with the wallet and its display beside probes,
// buttons, a crate, a player and a trigger zone; a fixture that plays a script over it and keeps
// what went to each stream.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/kits/register_kits.hpp"
#include "engine/scenario/context.hpp"
#include "engine/scenario/runner.hpp"
#include "game/register_game.hpp"
#include "platform/components.hpp"
#include "tests/wallet/wallet_scene.hpp"
#include "wallet/money.hpp"

namespace cityline::testing {

using engine::scenario::Language;
using engine::scenario::Runner;
using engine::scenario::RunnerOptions;
using ::testing::HasSubstr;

// A behaviour with a field of every kind and operations of every argument kind, that logs what
// the player does to it.
class Probe : public platform::Behaviour {
public:
    std::int32_t count = 0;
    float speed = 1.5f;
    // Off by default, so that key and touch lines appear just in the logs of scripts that set it.
    bool watchInput = false;
    bool rolls = false;
    std::string name = "idle";
    platform::Vec3 aim{0.0f};

    platform::Ref<platform::SceneObject> buddy;
    platform::Ref<platform::TextLabel> sign;
    std::vector<std::int32_t> marks;

    // The names given here are the ones that scene text and scripts use, and print lists the
    // fields in this order, so renaming or reordering them changes expected messages and output.
    static void bind(platform::Binder<Probe>& b) {
        b.field("count", &Probe::count)
            .field("speed", &Probe::speed)
            .field("watchInput", &Probe::watchInput)
            .field("rolls", &Probe::rolls)
            .field("name", &Probe::name)
            .field("aim", &Probe::aim)
            .field("buddy", &Probe::buddy)
            .field("sign", &Probe::sign)
            .field("marks", &Probe::marks)
            .op("add", &Probe::add)
            .op("bump", &Probe::bump)
            .op("scale", &Probe::scale)
            .op("say", &Probe::say)
            .op("point", &Probe::point)
            .op("store", &Probe::store)
            .op("fail", &Probe::fail)
            .op("open", &Probe::open);
    }

    void onFrame() override {
        // The lab's Dice object turns this on, so a Lab run logs one number per frame. This is
        // what makes the log depend on the seed.
        if (rolls) log().info("roll " + std::to_string(random().range(0, 1000000)));
        // Pressed holds for the first frame of a press and held for each frame the key is down:
        // down for 3 frames logs one "w pressed" and three "w held".
        if (watchInput && input().keyPressed("w")) log().info("w pressed");
        if (watchInput && input().keyHeld("w")) log().info("w held");
        for (int i = 0; watchInput && i < input().touchCount(); ++i) {
            const platform::Vec2 at = input().touch(i).position;
            log().info("touch " + std::to_string(static_cast<int>(at.x)) + " " + std::to_string(static_cast<int>(at.y)));
        }
    }
    void onPointerDown() override { log().info("pointer down on " + gameObject().name()); }
    void onTriggerEnter(platform::Collider& other) override { log().info("enter " + other.gameObject().name()); }
    void onTriggerExit(platform::Collider& other) override { log().info("exit " + other.gameObject().name()); }

    void add(std::int32_t amount) { count += amount; }
    void bump() { ++count; }
    void scale(float factor) { speed *= factor; }
    void say(std::string text) { log().info(text); }
    void point(platform::Ref<platform::SceneObject> target) { buddy = target; }
    // Writes a stored setting without flushing it.
    void store(std::int32_t value) { settings().setInt("money", value); }
    // A script that calls this has to claim the line with `error has`, or the run ends with status
    // 1.
    void fail() { log().error("Probe failed on purpose"); }
    void open(std::string url) { runtime().links().openUrl(url); }
};

// Nests copies of `link` under its object, each below the one before, as deep as asked.
class Deepener : public platform::Behaviour {
public:
    // Must refer to a live object when grow runs, since grow dereferences it without a check.
    platform::Ref<platform::SceneObject> link;

    static void bind(platform::Binder<Deepener>& b) { b.field("link", &Deepener::link).op("grow", &Deepener::grow); }

    // Walks down with a loop rather than recursion, so 20000 levels cost no stack depth. With 3
    // levels, Top ends up over a chain of three copies; with 0 nothing changes.
    void grow(std::int32_t levels) {
        platform::SceneObject* deepest = &gameObject();
        for (std::int32_t i = 0; i < levels; ++i) {
            // The copy is taken from the untouched `link`, not from the chain built so far, so
            // each step adds a single object.
            platform::SceneObject* added = spawn(*link.getIfAlive(), {}, platform::identityRotation()).getIfAlive();
            added->setParent(deepest, false);
            deepest = added;
        }
    }
};

// Link is a root object after Top, so it still shows as the last line of a scene listing once its
// copies are nested.
inline const std::string kDeep = R"({"objects": [{"name": "Top", "components": [{"type": "Deepener", "link": "Link"}]}, {"name": "Link"}]})";

// The wallet and its display as the game's scenes hold them, beside probes and buttons.
inline const std::string kLab = cityline::testing::walletScene(R"(,
    {"name": "Probe", "components": [{"type": "Probe", "sign": "Probe"}, {"type": "TextLabel", "text": "hi"}]},
    {"name": "Dice", "components": [{"type": "Probe", "rolls": true}]},
    {"name": "Button", "components": [{"type": "Button", "onClick": [
      {"target": "Probe", "behaviour": "Probe", "op": "add", "arg": 5},
      {"target": "Probe", "behaviour": "Probe", "op": "bump"}]}]},
    {"name": "Bumper", "components": [{"type": "Button", "onClick": [
      {"target": "Probe", "behaviour": "Probe", "op": "bump"}]}]},
    {"name": "Crate", "position": [10, 0, 0]},
    {"name": "Mould", "template": true, "children": [{"name": "Part", "components": [{"type": "Probe"}]}]},
    {"name": "Player"},
    {"name": "Zone", "position": [0, 0, 20], "components": [{"type": "BoxCollider", "size": [4, 4, 4], "trigger": true}]},
    {"name": "Walker", "components": [{"type": "BoxCollider", "size": [1, 1, 1], "kinematic": true}, {"type": "Probe"}]},
    {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 50, "depthTextureMode": 1}]})");

struct Result {
    // Differs from 0, 1 and 2, the statuses the tests look for, so an unfilled Result cannot pass
    // for a finished run.
    int status = -1;
    std::string out;
    std::string err;
    std::string log;

    // Without a newline, find gives npos and substr returns the whole text, so an empty stream
    // gives an empty string.
    std::string firstError() const { return err.substr(0, err.find('\n')); }
};

class RunnerTest : public ::testing::Test {
protected:
    // The scenes name these types as text, so they have to be registered before a run loads one.
    RunnerTest() {
        game::registerAll(registry);
        engine::registerKits(registry);
        registry.add<Probe>("Probe");
        registry.add<Deepener>("Deepener");
    }

    Result run(const std::string& script, bool narrate = false) {
        std::ostringstream out;
        std::ostringstream err;
        std::ostringstream log;
        RunnerOptions options;
        // A scene that was not added in memory is looked for here as NAME.json.
        options.engine.scenesDir = CITYLINE_SCENES_DIR;
        options.engine.firstScene = "Lab";
        options.engine.seed = seed;
        options.engine.backgroundObjectsPerFrame = backgroundObjectsPerFrame;
        options.engine.backgroundBytesPerFrame = backgroundBytesPerFrame;
        options.narrate = narrate;
        // The streams are passed by address, so they are declared before the Runner and outlive
        // it.
        options.out = &out;
        options.err = &err;
        options.log = &log;
        // Lab and Deep exist through this callback alone; without it `start` would find no Lab.
        options.prepare = [this](engine::Session& session) {
            session.addScene("Lab", kLab);
            session.addScene("Deep", kDeep);
            for (const auto& [name, text] : scenes) session.addScene(name, text);
        };
        // Language, hooks and seed count as they stand at this point, so a test has to change them
        // before it calls run.
        Runner runner(registry, language, hooks, options);
        Result result;
        result.status = runner.runText("t.scn", script);
        result.out = out.str();
        result.err = err.str();
        result.log = log.str();
        return result;
    }

    platform::Registry registry;
    Language language = Language::standard();
    engine::scenario::Hooks hooks;
    std::uint64_t seed = 1;
    // Both limits start from the engine's own defaults, so a test that leaves them alone runs with
    // the usual background loading budget.
    std::size_t backgroundObjectsPerFrame = engine::EngineConfig{}.backgroundObjectsPerFrame;
    std::size_t backgroundBytesPerFrame = engine::EngineConfig{}.backgroundBytesPerFrame;
    // Further scenes a test gives, by name.
    std::vector<std::pair<std::string, std::string>> scenes;
};

struct Case {
    const char* what;
    const char* script;
    const char* message;  // the first line on the error stream
};

}  // namespace cityline::testing
