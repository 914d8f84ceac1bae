// Template objects in scene files: kept to be spawned, never live themselves; spawning makes a
// live copy that wakes, enables and starts before its first frame, even from parts doomed this frame.

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "engine/animation/sound_source.hpp"
#include "engine/scene/components.hpp"
#include "support/game_fixture.hpp"

namespace {

// Every hook, by the path of the object that received it.
std::map<std::string, std::vector<std::string>> hooks;

class Recorder : public platform::Behaviour {
public:
    static void bind(platform::Binder<Recorder>&) {}
    void onWake() override { note("wake"); }
    void onEnable() override { note("enable"); }
    void onStart() override { note("start"); }
    void onFrame() override { note("frame"); }
    void onTriggerEnter(platform::Collider&) override { note("trigger"); }

private:
    void note(const char* hook) { hooks[gameObject().path()].push_back(hook); }
};

// On its first frame, dooms what it is told to, then spawns `source` in that same frame.
class DoomThenSpawn : public platform::Behaviour {
public:
    platform::Ref<platform::SceneObject> source;
    platform::Ref<platform::SceneObject> doomChild;
    bool doomSource = false;
    bool doomComponent = false;

    static void bind(platform::Binder<DoomThenSpawn>& b) {
        b.field("source", &DoomThenSpawn::source)
            .field("doomChild", &DoomThenSpawn::doomChild)
            .field("doomSource", &DoomThenSpawn::doomSource)
            .field("doomComponent", &DoomThenSpawn::doomComponent);
    }
    void onFrame() override {
        if (done_ || !source) return;
        done_ = true;
        if (doomComponent) destroy(*source->getComponent<Recorder>());
        if (doomChild) destroy(*doomChild);
        if (doomSource) destroy(*source);
        spawn(*source, platform::Vec3{0.0f}, platform::identityRotation());
    }

private:
    bool done_ = false;
};

using Hooks = std::vector<std::string>;
const Hooks kNone{};
// A copy, made outside a frame or by a per-frame hook: woken and enabled at once, started before
// its first frame; a trigger on it meets the probe in the fixed step before the per-frame hooks.
const Hooks kSpawned{"wake", "enable", "start", "frame", "frame"};
const Hooks kSpawnedOnTrigger{"wake", "enable", "start", "trigger", "frame", "frame"};

struct Case {
    const char* name;
    const char* scene;
    const char* spawnPath;  // spawned between the first and the later frames; null: nothing is
    // Hooks by path after two more frames; and whether each path is active in hierarchy then
    // (a path missing from `live` is gone).
    std::map<std::string, Hooks> expected;
    std::map<std::string, bool> live;
};

// The probe is a moving collider where templates and their copies sit, so a collider that takes
// part reports a trigger.
#define PROBE R"({"name": "Probe", "components": [{"type": "BoxCollider", "kinematic": true}]})"

const Case kCases[] = {
    {"TemplateIsNotLiveAndItsSpawnedCopyIs",
     R"({"objects": [)" PROBE R"(, {"name": "T", "template": true, "components": [
            {"type": "Recorder"}, {"type": "BoxCollider", "trigger": true},
            {"type": "SoundSource", "playOnWake": true}]}]})",
     "T",
     {{"T", kNone}, {"T(Clone)", kSpawnedOnTrigger}},
     {{"T", false}, {"T(Clone)", true}}},
    {"ChildrenOfATemplateAreNotLiveAndTheirCopiesAre",
     R"({"objects": [)" PROBE R"(, {"name": "T", "template": true, "children": [
            {"name": "C", "components": [{"type": "Recorder"}, {"type": "BoxCollider", "trigger": true}]}]}]})",
     "T/C",
     {{"T/C", kNone}, {"C(Clone)", kSpawnedOnTrigger}},
     {{"T/C", false}, {"C(Clone)", true}}},
    {"ACopyOfAHiddenChildOfATemplateHoldsItsOwnActiveFlag",
     R"({"objects": [{"name": "T", "template": true, "children": [
            {"name": "C", "active": false, "components": [{"type": "Recorder"}]}]}]})",
     "T",
     {{"T/C", kNone}, {"T(Clone)/C", kNone}},
     {{"T", false}, {"T(Clone)", true}, {"T(Clone)/C", false}}},
    {"AnUnspawnedTemplateStaysAsleepAndIsFoundByItsPath",
     R"({"objects": [{"name": "T", "template": true, "components": [{"type": "Recorder"}],
            "children": [{"name": "C", "components": [{"type": "Recorder"}]}]}]})",
     nullptr,
     {{"T", kNone}, {"T/C", kNone}},
     {{"T", false}, {"T/C", false}}},
    {"ADoomedTemplateSpawnsWhole",
     R"({"objects": [
            {"name": "S", "components": [{"type": "DoomThenSpawn", "source": "T", "doomChild": "T/C",
                                          "doomSource": true, "doomComponent": true}]},
            {"name": "T", "template": true, "components": [{"type": "Recorder"}],
             "children": [{"name": "C", "components": [{"type": "Recorder"}]}]}]})",
     nullptr,
     {{"T", kNone}, {"T(Clone)", kSpawned}, {"T(Clone)/C", kSpawned}},
     {{"T(Clone)", true}, {"T(Clone)/C", true}}},
    {"ADoomedLiveObjectSpawnsWhole",
     R"({"objects": [
            {"name": "S", "components": [{"type": "DoomThenSpawn", "source": "L", "doomChild": "L/C",
                                          "doomComponent": true}]},
            {"name": "L", "components": [{"type": "Recorder"}],
             "children": [{"name": "C", "components": [{"type": "Recorder"}]}]}]})",
     nullptr,
     {{"L(Clone)", kSpawned}, {"L(Clone)/C", kSpawned}},
     {{"L", true}, {"L(Clone)", true}, {"L(Clone)/C", true}}},
};

class TemplateTest : public cityline::testing::GameTest, public ::testing::WithParamInterface<Case> {
protected:
    TemplateTest() {
        registry.add<Recorder>("Recorder");
        registry.add<DoomThenSpawn>("DoomThenSpawn");
        hooks.clear();
    }
};

TEST_P(TemplateTest, OnlyCopiesLive) {
    const Case& c = GetParam();
    startWith("S", c.scene);
    game().frames(1);
    if (c.spawnPath) {
        platform::SceneObject* original = world().find(c.spawnPath);
        ASSERT_NE(original, nullptr);
        world().spawn(*original, original->position(), original->rotation());
    }
    game().frames(2);
    for (const auto& [path, expected] : c.expected) {
        EXPECT_EQ(hooks[path], expected) << path;
    }
    for (const auto& [path, active] : c.live) {
        platform::SceneObject* object = world().find(path);
        ASSERT_NE(object, nullptr) << path << " is found by its path";
        EXPECT_EQ(object->activeInHierarchy(), active) << path;
        // A sound set to play on wake plays on a live object only.
        if (const auto* sound = object->findComponent<engine::SoundSourceComponent>()) {
            EXPECT_EQ(sound->isPlaying(), active) << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplateTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
