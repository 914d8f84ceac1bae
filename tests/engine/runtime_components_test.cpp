// Components added while the game runs, as the game adds rigid bodies: a behaviour wakes, is
// enabled and starts before its next frame as a spawned one does; a collider takes part from the
// next fixed step. And finding components below an object (hidden ones too, when asked) and across
// every loaded scene.

#include <gmock/gmock.h>

#include "engine/core/access.hpp"
#include "engine/physics/physics_world.hpp"
#include "support/game_fixture.hpp"

namespace {

using platform::SceneObject;
using testing::ElementsAre;
using testing::IsEmpty;

// Records its hooks in one shared list, with its object's name.
class Tracer : public platform::Behaviour {
public:
    // Has no effect on the hooks; it is there for a test to set before waking and read back
    // afterwards.
    std::int32_t step = 0;
    bool addOnFrame = false;
    bool addOnWake = false;
    platform::Ref<platform::SceneObject> target;
    // One list for all tracers, so that the order of hooks across different objects can be
    // checked, not just within one.
    static std::vector<std::string>& trace() {
        static std::vector<std::string> lines;
        return lines;
    }
    // The static list outlives a test's world, so it must be emptied between tests; the test that
    // wakes "Off" reads it without clearing it first.
    static void resetStatics() { trace().clear(); }
    static void bind(platform::Binder<Tracer>& b) {
        b.field("step", &Tracer::step)
            .field("addOnFrame", &Tracer::addOnFrame)
            .field("addOnWake", &Tracer::addOnWake)
            .field("target", &Tracer::target);
    }

    void onWake() override {
        note("wake");
        // As a behaviour adds the body it needs as it wakes, to its own object.
        if (addOnWake) runtime().addComponent(gameObject(), "Tracer");
    }
    void onEnable() override { note("enable"); }
    void onStart() override { note("start"); }
    void onFrame() override {
        note("frame");
        // Adds a tracer to its target, from game code, once.
        if (addOnFrame) {
            // Cleared before the addition, so later frames do not add another tracer.
            addOnFrame = false;
            // The target is dereferenced unchecked; in kScene Walker's points to A.
            runtime().addComponent(*target, "Tracer");
        }
    }
    void onTriggerEnter(platform::Collider& other) override { note("enter " + other.gameObject().name()); }
private:
    // Tests compare these lines word for word, as in "B wake" or "Walker enter Zone".
    void note(const std::string& hook) { trace().push_back(gameObject().name() + " " + hook); }
};

class RuntimeComponentsTest : public cityline::testing::GameTest {
protected:
    RuntimeComponentsTest() { registry.add<Tracer>("Tracer"); }
    std::vector<std::string>& trace() { return Tracer::trace(); }

    // Walker and Zone share one position, so a collider added to Zone overlaps Walker's at once.
    // Walker has the scene's only tracer, and its lines mark the frames in the traces. The labels
    // cover a plain one, a hidden one, one below a hidden object and a disabled one.
    static constexpr const char* kScene = R"({"objects": [
        {"name": "A", "components": [{"type": "TextLabel", "text": "a"}],
         "children": [{"name": "Hidden", "active": false, "components": [{"type": "TextLabel", "text": "h"}],
                       "children": [{"name": "Deep", "components": [{"type": "TextLabel", "text": "d"}]}]},
                      {"name": "Shown", "components": [{"type": "TextLabel", "text": "s", "enabled": false}]}]},
        {"name": "B"},
        {"name": "Off", "active": false},
        {"name": "Walker", "position": [0, 0, 10], "components": [{"type": "BoxCollider", "kinematic": true}, {"type": "Tracer", "target": "A"}]},
        {"name": "Zone", "position": [0, 0, 10]}]})";
};

TEST_F(RuntimeComponentsTest, AnAddedBehaviourWakesAndIsEnabledAtOnceAndStartsBeforeItsNextFrame) {
    startWith("S", kScene);
    game().frames(1);
    // Drops what Walker logged while the scene started.
    trace().clear();
    SceneObject& b = game().object("B");
    const auto added = world().addComponent(b, "Tracer");
    ASSERT_TRUE(added);
    EXPECT_EQ(b.findComponent<Tracer>(), added.getIfAlive());
    // No frame has run since the addition, so both hooks ran inside addComponent.
    EXPECT_THAT(trace(), ElementsAre("B wake", "B enable"));
    game().frames(1);
    // Starts come before the frame hooks. Walker's frame precedes B's although B stands earlier in
    // the scene: the tracer that joined later runs later.
    EXPECT_THAT(trace(), ElementsAre("B wake", "B enable", "B start", "Walker frame", "B frame"));
}

TEST_F(RuntimeComponentsTest, ABehaviourAddedByAFrameHookStartsAndRunsFromTheNextFrame) {
    startWith("S", kScene);
    game().frames(1);
    // Set from the test and not in the scene, so the addition falls in the one frame that is
    // traced next.
    behaviour<Tracer>("Walker").addOnFrame = true;
    trace().clear();
    game().frames(1);
    // A wakes and is enabled inside Walker's frame hook, but neither starts nor gets a frame until
    // the next one.
    EXPECT_THAT(trace(), ElementsAre("Walker frame", "A wake", "A enable"));
    trace().clear();
    game().frames(1);
    EXPECT_THAT(trace(), ElementsAre("A start", "Walker frame", "A frame"));
}

// The object begins inactive, so no hook runs until setActive wakes it and the first tracer adds
// the second.
TEST_F(RuntimeComponentsTest, ABehaviourAddedToItsOwnObjectAsItWakesIsWokenAndEnabledOnce) {
    startWith("S", R"({"objects": [{"name": "Off", "active": false, "components": [{"type": "Tracer", "addOnWake": true}]}]})");
    world().setActive(game().object("Off"), true);
    // Both wakes come before either enable: the second tracer wakes inside the first one's onWake,
    // but is enabled only after that hook. Waking or enabling it twice would show as a further
    // line.
    EXPECT_THAT(trace(), ElementsAre("Off wake", "Off wake", "Off enable", "Off enable"));
    game().frames(1);
    EXPECT_THAT(trace(), ElementsAre("Off wake", "Off wake", "Off enable", "Off enable", "Off start", "Off start", "Off frame",
                                     "Off frame"));
    EXPECT_EQ(game().object("Off").components().size(), 2u);
}

TEST_F(RuntimeComponentsTest, ABehaviourAddedToAHiddenObjectWaitsUntilItIsShown) {
    startWith("S", kScene);
    game().frames(1);
    trace().clear();
    ASSERT_TRUE(world().addComponent(game().object("Off"), "Tracer"));
    // Two frames pass to show that the tracer is not merely late: it runs no hook at all while its
    // object is hidden.
    game().frames(2);
    EXPECT_THAT(trace(), ElementsAre("Walker frame", "Walker frame"));
    trace().clear();
    world().setActive(game().object("Off"), true);
    EXPECT_THAT(trace(), ElementsAre("Off wake", "Off enable"));
    game().frames(1);
    EXPECT_THAT(trace(), ElementsAre("Off wake", "Off enable", "Off start", "Walker frame", "Off frame"));
}

TEST_F(RuntimeComponentsTest, SettingsGivenBeforeWakingAreWhatTheHooksSee) {
    startWith("S", kScene);
    trace().clear();
    // The function runs on the new component before its onWake, so the hooks already meet the
    // changed values.
    const auto added = world().addComponent(game().object("B"), "Tracer", [](platform::Component& c) {
        static_cast<Tracer&>(c).step = 7;
        // Writes the flag directly, as the component has not woken yet. Later changes go through
        // world().setEnabled, which also runs onEnable.
        engine::Access::enabled(c) = false;
    });
    ASSERT_TRUE(added);
    auto& tracer = static_cast<Tracer&>(*added.getIfAlive());
    EXPECT_EQ(tracer.step, 7);
    game().frames(1);
    // A disabled behaviour still wakes, but is neither enabled nor started. Walker's start shows
    // up because this is the scene's first frame.
    EXPECT_THAT(trace(), ElementsAre("B wake", "Walker start", "Walker frame"));
    world().setEnabled(tracer, true);
    game().frames(1);
    // The trace was not cleared, so the first three lines are the old ones. The start put off
    // until now comes after the enabling, before B's first frame.
    EXPECT_THAT(trace(), ElementsAre("B wake", "Walker start", "Walker frame", "B enable", "B start", "Walker frame", "B frame"));
}

// Only an enabled trigger on an active object should give Walker an enter event; each other row
// changes one of these conditions.
TEST_F(RuntimeComponentsTest, AnAddedColliderTakesPartFromTheNextFixedStep) {
    const struct {
        const char* what;
        const char* kind;
        bool trigger;
        bool enabled;
        bool hidden;
        bool enters;
    } cases[] = {
        {"a trigger box", "BoxCollider", true, true, false, true},
        {"a trigger sphere", "SphereCollider", true, true, false, true},
        {"a solid box", "BoxCollider", false, true, false, false},
        {"a disabled trigger", "BoxCollider", true, false, false, false},
        {"a trigger on a hidden object", "BoxCollider", true, true, true, false},
    };
    for (const auto& c : cases) {
        startWith("S", kScene);
        game().frames(2);
        trace().clear();
        SceneObject& zone = game().object("Zone");
        if (c.hidden) world().setActive(zone, false);
        const auto added = world().addComponent(zone, c.kind, [&](platform::Component& component) {
            auto& collider = static_cast<engine::ColliderComponent&>(component);
            collider.trigger = c.trigger;
            // A radius of 2 and a box 4 wide both reach 2 from the centre, so either shape covers
            // Walker's position.
            if (std::string_view(c.kind) == "SphereCollider") {
                collider.setRadius(2.0f);
            } else {
                collider.size = platform::Vec3{4.0f};
            }
            engine::Access::enabled(component) = c.enabled;
        });
        ASSERT_TRUE(added) << c.what;
        // The shape follows from the kind's name alone; the setup function never sets it.
        EXPECT_EQ(static_cast<engine::ColliderComponent&>(*added.getIfAlive()).shape,
                  std::string_view(c.kind) == "BoxCollider" ? engine::ColliderShape::Box : engine::ColliderShape::Sphere);
        EXPECT_THAT(trace(), IsEmpty()) << c.what;
        game().frames(2);  // two frames of 1/60 s hold one fixed step of 0.02 s
        // Searches for the one line because Walker's frame lines are in the trace too.
        const bool entered = std::find(trace().begin(), trace().end(), "Walker enter Zone") != trace().end();
        EXPECT_EQ(entered, c.enters) << c.what;
    }
}

TEST_F(RuntimeComponentsTest, AnUnknownKindOrADestroyedObjectIsAnErrorLineAndNoComponent) {
    startWith("S", kScene);
    SceneObject& b = game().object("B");
    EXPECT_FALSE(world().addComponent(b, "RigidBodyy"));
    EXPECT_EQ(lastLogLine(), "engine on 'B' (addComponent): no component kind 'RigidBodyy'");
    // No frame runs after this, so b can still be read below, though it already counts as
    // destroyed and refuses components.
    world().destroy(b, 0.0f);
    EXPECT_FALSE(world().addComponent(b, "TextLabel"));
    EXPECT_EQ(lastLogLine(), "engine on 'B' (addComponent): the object is destroyed");
    EXPECT_TRUE(b.components().empty());
}

TEST_F(RuntimeComponentsTest, ComponentsBelowAnObjectIncludeHiddenOnesOnlyWhenAsked) {
    startWith("S", kScene);
    const SceneObject& a = game().object("A");
    auto texts = [](const std::vector<platform::Ref<platform::TextLabel>>& labels) {
        std::vector<std::string> found;
        for (const auto& label : labels) found.push_back(label->text());
        return found;
    };
    // A disabled label counts; a hidden object's labels only with includeInactive.
    EXPECT_THAT(texts(a.componentsInChildren<platform::TextLabel>()), ElementsAre("a", "s"));
    // The order is depth first: Deep, below Hidden, comes before Hidden's sibling Shown. Deep is
    // not switched off itself but counts as hidden through its parent.
    EXPECT_THAT(texts(a.componentsInChildren<platform::TextLabel>(true)), ElementsAre("a", "h", "d", "s"));
    const SceneObject& hidden = game().object("A/Hidden");
    // The object searched from is held to the same rule, so a hidden one does not even give its
    // own label.
    EXPECT_THAT(texts(hidden.componentsInChildren<platform::TextLabel>()), IsEmpty());
    EXPECT_FALSE(hidden.componentInChildren<platform::TextLabel>());
    // The search begins with the object itself, so its own "h" is found before the "d" below it.
    EXPECT_EQ(hidden.componentInChildren<platform::TextLabel>(true)->text(), "h");
    EXPECT_EQ(game().object("A/Hidden/Deep").componentInChildren<platform::TextLabel>(true)->text(), "d");
    // A component destroyed this frame is already left out.
    world().destroy(*a.findComponent<platform::TextLabel>(), 0.0f);
    EXPECT_THAT(texts(a.componentsInChildren<platform::TextLabel>(true)), ElementsAre("h", "d", "s"));
    // With A's own label gone the search moves on to the children, passes over Hidden and its
    // child, and ends at Shown.
    EXPECT_EQ(a.componentInChildren<platform::TextLabel>()->text(), "s");
}

TEST_F(RuntimeComponentsTest, FindAllLooksThroughEveryLoadedSceneAndThePersistentObjects) {
    game().addScene("Side", R"({"objects": [{"name": "Sign", "components": [{"type": "TextLabel", "text": "side"}]},
        {"name": "Dark", "active": false, "components": [{"type": "TextLabel", "text": "dark"}]}]})");
    startWith("S", kScene);
    // Makes one label's object persistent, to check that it is still listed, and only once.
    world().markPersistent(game().object("A/Shown"));
    world().loadSceneAdditive("Side");
    game().frames(1);
    auto texts = [](const std::vector<platform::Ref<platform::TextLabel>>& labels) {
        std::vector<std::string> found;
        for (const auto& label : labels) found.push_back(label->text());
        return found;
    };
    EXPECT_THAT(texts(platform::findAll<platform::TextLabel>(world())), ElementsAre("a", "s", "side"));
    EXPECT_THAT(texts(platform::findAll<platform::TextLabel>(world(), true)), ElementsAre("a", "h", "d", "s", "side", "dark"));
    EXPECT_EQ(platform::findAll<Tracer>(world()).size(), 1u);
    // Asking for the base type finds Walker's BoxCollider.
    EXPECT_EQ(platform::findAll<platform::Collider>(world()).size(), 1u);
    // The "Side:" prefix names the scene in which to look for the object.
    world().addComponent(game().object("Side:Sign"), "BoxCollider");
    // The new collider is found at once, with no frame between, although it takes part in physics
    // only from the next fixed step.
    EXPECT_EQ(platform::findAll<platform::Collider>(world()).size(), 2u);
}

}  // namespace
