// Designer fields that name the scene file's assets (state machines, materials, textures) and
// scene-bound event lists: what each loads into, how it runs, and the error of each broken one.

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>

#include "support/game_fixture.hpp"

namespace {

// Checks that assets and event lists named in scene text reach a behaviour's fields, run as
// written, and give an exact error line when broken. One behaviour holds a field of each kind,
// with small operations whose effects can be counted. A table of good scenes pairs each object
// list with a check that runs after loading. A second table pairs broken scene text with its log
// line and is loaded over a running scene, which must survive. Both fixtures share the
// registration and the path-based helpers of one base class.
class Skin : public platform::Behaviour {
public:
    // Held as const, like the texture, because the tests only compare it, read it and hand it on.
    // The material below is not const, since scroll writes to it.
    std::shared_ptr<const platform::AnimatorController> machine;
    std::shared_ptr<platform::Material> material;
    std::shared_ptr<const platform::Texture> texture;
    // Filled from a JSON list of target, behaviour, op and optional arg. Fire runs it and forget
    // empties it, possibly while it is running.
    platform::SceneEvent onHit;
    platform::Ref<platform::Animator> animator;
    std::int32_t hits = 0;
    std::int32_t lastArg = 0;

    // The strings here are the names that scene text, animation events and the call helper use.
    // Renaming one breaks the scenes below and the error lines that quote it.
    static void bind(platform::Binder<Skin>& b) {
        b.field("machine", &Skin::machine)
            .field("material", &Skin::material)
            .field("texture", &Skin::texture)
            .field("onHit", &Skin::onHit)
            .field("animator", &Skin::animator)
            .op("hit", &Skin::hit)
            .op("take", &Skin::take)
            .op("fire", &Skin::fire)
            .op("swap", &Skin::swap)
            .op("scroll", &Skin::scroll)
            .op("forget", &Skin::forget);
    }
    void hit() { ++hits; }
    // The one operation with an argument, so it is reached through a handler that carries "arg",
    // not through the call helper, which passes none.
    void take(std::int32_t value) { lastArg = value; }
    void fire() { onHit.invoke(); }
    // Needs the animator handle to be set in the scene, because it is dereferenced without a
    // check.
    void swap() { animator->setController(machine); }
    // Replaces the whole list. When a handler of that same list calls this, the invoke in fire is
    // still in progress.
    void forget() { onHit = {}; }
    // Moves the texture by the material's own speed, as a scrolling road or river does.
    void scroll() { material->textureOffset.x += material->number("_Speed"); }
};

// A header of assets that every scene below may use.
constexpr const char* kAssets = R"(
    "textures": {"Asphalt": {"file": "asphalt.png", "size": [512, 256]}, "Blank": {}},
    "materials": {"Road": {"shader": "Unlit", "texture": "Asphalt", "colour": [0.5, 0.5, 0.5, 1],
                           "floats": {"_Speed": 0.25}, "renderQueue": 3000}},
    "animators": {"Walk": {"states": [{"name": "idle"}]},
                  "Swing": {"default": "swing",
                            "states": [{"name": "swing", "duration": 0.1, "next": "rest",
                                        "events": [{"time": 0.05, "op": "fire"}]},
                                       {"name": "rest"}]},
                  "Spin": {"states": [{"name": "spin", "duration": 0.1, "loop": true,
                                       "events": [{"time": 0, "op": "hit"}, {"time": 0.02, "op": "hit"}]}]}},)";

// A scene of the shared assets and the given list of objects.
std::string withAssets(const char* objects) { return std::string("{") + kAssets + R"( "objects": )" + objects + "}"; }

// The checks in the tables are plain lambdas, not members, so whatever they use from the fixture
// has to be public here.
class FieldKindsTest : public cityline::testing::GameTest {
public:
    // Registration comes before any scene starts, because the scene texts name the behaviour type
    // "Skin".
    FieldKindsTest() { registry.add<Skin>("Skin"); }
    using GameTest::game;
    using GameTest::lastLogLine;
    using GameTest::world;
    Skin& skin(std::string_view path) { return behaviour<Skin>(path); }
    // Runs an operation by its bound name, as a handler would, with an empty argument. The lookup
    // result is dereferenced unchecked, so op must be a name that bind registers.
    void call(std::string_view path, const char* op) {
        world().callOperation(skin(path), *skin(path).classInfo().op(op), {});
    }
};

struct Loads {
    const char* name;
    // Only the list itself: the test body wraps it with withAssets, so a row cannot bring its own
    // asset tables.
    const char* objects;  // the scene's "objects" list, after the shared assets
    // Returns nothing, which the ASSERT macros require. A failed ASSERT leaves just this function,
    // and the test body has nothing after it.
    std::function<void(FieldKindsTest&)> check;
};

// The base is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class FieldKindLoads : public FieldKindsTest, public ::testing::WithParamInterface<Loads> {};

const Loads kLoads[] = {
    {"AStateMachineFieldGivesAnAnimatorItsController",
     R"([{"name": "A", "components": [{"type": "Animator", "controller": "Walk"},
                                      {"type": "Skin", "machine": "Swing", "animator": "A"}]}])",
     [](FieldKindsTest& t) {
         // Stops here on a null pointer, since the next line dereferences it.
         ASSERT_NE(t.skin("A").machine, nullptr);
         EXPECT_EQ(t.skin("A").machine->name, "Swing");
         t.call("A", "swap");
         // Compares pointers, not names: the animator must hold the very object the field was
         // given.
         EXPECT_EQ(t.skin("A").animator->controller(), t.skin("A").machine);
         // No frame has run since the swap, so setting a controller must enter its default state
         // at once.
         EXPECT_EQ(t.skin("A").animator->currentState(), "swing");
     }},
    {"MaterialAndTextureFieldsNameTheFilesEntriesAndUsersShareAMaterial",
     R"([{"name": "A", "components": [{"type": "Skin", "material": "Road", "texture": "Asphalt"}]},
         {"name": "B", "components": [{"type": "Skin", "material": "Road", "texture": null}]}])",
     [](FieldKindsTest& t) {
         // A reference to A's own field, so the later scrolls show through it as well. A must stay
         // alive while it is used.
         const auto& material = t.skin("A").material;
         ASSERT_NE(material, nullptr);
         EXPECT_EQ(material->name, "Road");
         EXPECT_EQ(material->shader, "Unlit");
         // The material's texture and the field both name "Asphalt" and must share one loaded
         // object, not two equal ones.
         EXPECT_EQ(material->texture, t.skin("A").texture);
         // An exact comparison works because 0.5 has an exact float form.
         EXPECT_EQ(material->colour[0], 0.5f);
         EXPECT_EQ(material->renderQueue, 3000);
         EXPECT_EQ(t.skin("A").texture->file, "asphalt.png");
         EXPECT_EQ(t.skin("A").texture->width, 512);
         EXPECT_EQ(t.skin("A").texture->height, 256);
         EXPECT_EQ(t.skin("B").texture, nullptr);
         t.call("A", "scroll");
         t.call("A", "scroll");
         // A scrolled twice by "_Speed", 0.25 + 0.25 = 0.5, yet the value is read through B.
         // Separate material copies would leave B at 0.
         EXPECT_FLOAT_EQ(t.skin("B").material->textureOffset.x, 0.5f);
     }},
    {"AnEventFieldRunsItsHandlersInOrderWhenInvoked",
     R"([{"name": "A", "components": [{"type": "Skin", "onHit": [
            {"target": "B", "behaviour": "Skin", "op": "hit"},
            {"target": "B", "behaviour": "Skin", "op": "take", "arg": 7}]}]},
         {"name": "B", "components": [{"type": "Skin"}]}])",
     [](FieldKindsTest& t) {
         t.call("A", "fire");
         EXPECT_EQ(t.skin("B").hits, 1);
         EXPECT_EQ(t.skin("B").lastArg, 7);
         // A owns the event but is not a target, so its own count stays at 0.
         EXPECT_EQ(t.skin("A").hits, 0);
     }},
    {"AHandlerThatClearsItsOwnEventLetsTheRestOfTheListRun",
     R"([{"name": "A", "components": [{"type": "Skin", "onHit": [
            {"target": "A", "behaviour": "Skin", "op": "forget"},
            {"target": "B", "behaviour": "Skin", "op": "hit"}]}]},
         {"name": "B", "components": [{"type": "Skin"}]}])",
     [](FieldKindsTest& t) {
         t.call("A", "fire");
         // The first handler has already emptied the list, so this hit shows that the invoke still
         // finishes the handlers it began with.
         EXPECT_EQ(t.skin("B").hits, 1);
         EXPECT_TRUE(t.skin("A").onHit.handlers.empty());
         t.call("A", "fire");
         // Still 1: the second fire finds an empty list and does nothing.
         EXPECT_EQ(t.skin("B").hits, 1);
     }},
    {"AnAnimationEventRunsTheEventOnceAsTheStatePassesIt",
     R"([{"name": "A", "components": [{"type": "Animator", "controller": "Swing"},
                                      {"type": "Skin", "onHit": [{"target": "B", "behaviour": "Skin", "op": "hit"}]}]},
         {"name": "B", "components": [{"type": "Skin"}]}])",
     [](FieldKindsTest& t) {
         t.game().frames(2);  // 0.033 s into the swing: not yet
         EXPECT_EQ(t.skin("B").hits, 0);
         t.game().seconds(0.5);
         // The event at 0.05 s calls A's fire, which hits B. At 0.1 s the state moves on to
         // "rest", which has no events, so the long run adds nothing more.
         EXPECT_EQ(t.skin("B").hits, 1);
     }},
    {"ALoopingStatesEventsRunOnceARound",
     R"([{"name": "A", "components": [{"type": "Animator", "controller": "Spin"}, {"type": "Skin"}]}])",
     [](FieldKindsTest& t) {
         t.game().frames(27);  // 0.45 s: five rounds begun, each past 0.02 s
         // Rounds begin at 0, 0.1, 0.2, 0.3 and 0.4 s, and each fires its events at 0 and 0.02 s:
         // 5 x 2 = 10.
         EXPECT_EQ(t.skin("A").hits, 10);
     }},
    {"ASpawnedCopysEventTargetsTheCopy",
     R"([{"name": "T", "template": true, "components": [{"type": "Skin", "onHit": [
            {"target": "T/B", "behaviour": "Skin", "op": "hit"}]}],
          "children": [{"name": "B", "components": [{"type": "Skin"}]}]}])",
     [](FieldKindsTest& t) {
         platform::SceneObject* original = t.world().find("T");
         ASSERT_NE(original, nullptr);
         t.world().spawn(*original, platform::Vec3{0.0f}, platform::identityRotation());
         t.call("T(Clone)", "fire");
         EXPECT_EQ(t.skin("T(Clone)/B").hits, 1);
         // The handler was written as "T/B", the template's child. A copy that kept that target
         // would count here instead of on its own child.
         EXPECT_EQ(t.skin("T/B").hits, 0);
     }},
    {"AHandlerWhoseBehaviourIsGoneIsAnErrorLine",
     R"([{"name": "A", "components": [{"type": "Skin", "onHit": [{"target": "B", "behaviour": "Skin", "op": "hit"}]}]},
         {"name": "B", "components": [{"type": "Skin"}]}])",
     [](FieldKindsTest& t) {
         t.world().destroy(t.game().object("B"), 0.0f);
         // A destroyed object stays until the end of its frame, so one frame must pass before the
         // handler's target is really gone.
         t.game().frames(1);
         t.call("A", "fire");
         EXPECT_EQ(t.lastLogLine(), "engine (scene event): the handler's behaviour for 'hit' was destroyed");
     }},
};

// Each row gets a fresh fixture and scene, so counts and material offsets start anew.
TEST_P(FieldKindLoads, LoadsAndRuns) {
    startWith("S", withAssets(GetParam().objects));
    GetParam().check(*this);
}

// The row name becomes part of the test name, so it must be unique in the table and use only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, FieldKindLoads, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<Loads>& param) { return std::string(param.param.name); });

struct Broken {
    const char* name;
    // The complete scene text, unlike the object list in Loads, because some rows break the asset
    // tables themselves. It is a std::string so that it owns what withAssets builds.
    std::string text;
    // Compared with the whole last log line, so a change to the engine's wording has to be matched
    // here.
    const char* error;
};

// A field that names what the file lacks names the file, the object and the field; an error in
// the tables themselves names the file and the entry.
const Broken kBroken[] = {
    {"UnknownStateMachine", withAssets(R"([{"name": "A", "components": [{"type": "Skin", "machine": "Jog"}]}])"),
     "Broken.json: object 'A': behaviour 'Skin' field 'machine': no animator named 'Jog' in this file"},
    {"StateMachineNotAName", withAssets(R"([{"name": "A", "components": [{"type": "Skin", "machine": 3}]}])"),
     "Broken.json: object 'A': behaviour 'Skin' field 'machine': expected the name of an animator, got 3"},
    {"MaterialNotAName", withAssets(R"([{"name": "A", "components": [{"type": "Skin", "material": true}]}])"),
     "Broken.json: object 'A': behaviour 'Skin' field 'material': expected the name of a material, got true"},
    {"UnknownMaterial", withAssets(R"([{"name": "A", "components": [{"type": "Skin", "material": "Mud"}]}])"),
     "Broken.json: object 'A': behaviour 'Skin' field 'material': no material named 'Mud' in this file"},
    {"UnknownTexture", withAssets(R"([{"name": "A", "children": [{"name": "B", "components": [{"type": "Skin", "texture": "Grass"}]}]}])"),
     "Broken.json: object 'A/B': behaviour 'Skin' field 'texture': no texture named 'Grass' in this file"},
    {"HandlerNamesAMissingTarget",
     withAssets(R"([{"name": "A", "components": [{"type": "Skin", "onHit": [{"target": "Nobody", "behaviour": "Skin", "op": "hit"}]}]}])"),
     "Broken.json: object 'A': behaviour 'Skin' field 'onHit'[0]: path 'Nobody' names no object"},
    {"HandlerTargetLacksTheBehaviour",
     withAssets(R"([{"name": "A", "components": [{"type": "Skin", "onHit": [{"target": "B", "behaviour": "Skin", "op": "hit"}]}]},
         {"name": "B"}])"),
     "Broken.json: object 'A': behaviour 'Skin' field 'onHit'[0]: object 'B' has no Skin"},
    {"HandlerNamesAnUnknownBehaviour",
     withAssets(R"([{"name": "A", "components": [{"type": "Skin", "onHit": [{"target": "A", "behaviour": "Skim", "op": "hit"}]}]}])"),
     "Broken.json: object 'A': behaviour 'Skin' field 'onHit'[0]: unknown behaviour 'Skim'"},
    {"HandlerNamesAnUnknownOperation",
     withAssets(R"([{"name": "A", "components": [{"type": "Skin", "onHit": [{"target": "A", "behaviour": "Skin", "op": "jump"}]}]}])"),
     "Broken.json: object 'A': behaviour 'Skin' field 'onHit'[0]: behaviour 'Skin' has no operation 'jump'"},
    {"EventNotAList", withAssets(R"([{"name": "A", "components": [{"type": "Skin", "onHit": {"target": "A"}}]}])"),
     "Broken.json: object 'A': behaviour 'Skin' field 'onHit': expected a list of handlers, got {\"target\":\"A\"}"},
    {"AnimationEventNoBehaviourTakes", withAssets(R"([{"name": "A", "components": [{"type": "Animator", "controller": "Swing"}]}])"),
     "Broken.json: object 'A': Animator 'controller': animator 'Swing' state 'swing' event 'fire': no behaviour on this "
     "object has an operation 'fire' without argument"},

    {"MaterialNamesAnUnknownTexture", R"({"materials": {"Road": {"texture": "Tar"}}, "objects": []})",
     "Broken.json: material 'Road' 'texture': no texture named 'Tar' in this file"},
    {"MaterialHasAnUnknownKey", R"({"materials": {"Road": {"shine": 1}}, "objects": []})",
     "Broken.json: material 'Road': unknown or malformed key 'shine'"},
    {"MaterialColourNotFourNumbers", R"({"materials": {"Road": {"colour": [1, "red", 0, 1]}}, "objects": []})",
     "Broken.json: material 'Road' 'colour': expected four numbers, got \"red\""},
    {"TextureSizeNotPositive", R"({"textures": {"Tar": {"size": [0, 4]}}, "objects": []})",
     "Broken.json: texture 'Tar': 'size': expected two whole numbers from 1 to 16384, got [0,4]"},
    {"AnimationEventWithoutOperation", R"({"animators": {"D": {"states": [{"name": "s", "events": [{"time": 1}]}]}}, "objects": []})",
     "Broken.json: animator 'D': state 's' event: expected an object with \"op\" and \"time\""},
    {"AnimationEventAtANegativeTime",
     R"({"animators": {"D": {"states": [{"name": "s", "events": [{"time": -1, "op": "x"}]}]}}, "objects": []})",
     "Broken.json: animator 'D': state 's' event 'time': expected a number of 0 or more, got -1"},
};

class FieldKindBroken : public FieldKindsTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(FieldKindBroken, FailsTheLoadWithWhereAndWhat) {
    // A good scene runs first, so there is something to fall back on when the next load fails.
    startWith("Running", R"({"objects": [{"name": "Alive"}]})");
    // The name "Broken" is what the expected messages show as "Broken.json".
    game().addScene("Broken", GetParam().text);
    world().loadScene("Broken");
    // A requested scene takes over during a frame, so one frame runs before the outcome is read.
    game().frames(1);
    EXPECT_EQ(lastLogLine(), GetParam().error);
    // The failed load must leave the old scene current, not a half-built new one.
    EXPECT_EQ(world().currentScene(), "Running");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FieldKindBroken, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<Broken>& param) { return std::string(param.param.name); });

}  // namespace
