// The engine's services as behaviours use them: delayed calls, the guard, spawning, destruction,
// routines, scene changes, buttons and the main-loop queue.

#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <vector>

#include "support/game_fixture.hpp"

namespace {

// A behaviour with a bit of everything the tests poke at.
class Gadget : public platform::Behaviour {
public:
    // Bound as a scene field, so a scene can preset it and a spawned copy carries it over: the
    // spawn test sets 7 and reads 7 back from the copy. The counters that are not bound start from
    // zero in each new gadget.
    std::int32_t calls = 0;
    std::int32_t frames = 0;
    std::int32_t lastArg = 0;
    bool throwOnFrame = false;
    platform::Ref<platform::SceneObject> partner;
    platform::Ref<platform::TextLabel> label;

    // The strings are the contract: scene files name the fields by them, and call() and invoke()
    // look the operations up by them. Renaming one here means changing the scene texts and calls
    // that use it.
    static void bind(platform::Binder<Gadget>& b) {
        b.field("calls", &Gadget::calls)
            .field("throwOnFrame", &Gadget::throwOnFrame)
            .field("partner", &Gadget::partner)
            .field("label", &Gadget::label)
            .op("count", &Gadget::count)
            .op("take", &Gadget::take)
            .op("later", &Gadget::later)
            .op("bindButton", &Gadget::bindButton);
    }
    void onFrame() override {
        // Counted before the throw below, so a gadget that breaks still records the frame it broke
        // in.
        ++frames;
        // A press counts on the frame the key goes down, while a held key counts on each frame
        // until its release. The input test tells the two apart by leaving Space down throughout.
        if (input().keyPressed("Space")) ++spacePresses;
        if (input().keyHeld(engine::keyCode("w"))) ++framesWithW;
        touches += input().touchCount();
        if (throwOnFrame) throw std::runtime_error("the gadget broke");
    }
    void onPointerDown() override { ++pointerDowns; }
    std::int32_t spacePresses = 0;
    std::int32_t framesWithW = 0;
    std::int32_t touches = 0;
    std::int32_t pointerDowns = 0;
    void count() { ++calls; }
    void take(std::int32_t value) { lastArg = value; }
    // Goes by the name given in bind, not by a member pointer, so the two strings have to match.
    void later() { invoke("count", 1.0f); }
    // Needs partner to be set to an object that carries a Button; only the button test's scene
    // does so.
    void bindButton() { partner->getComponent<platform::Button>()->bind(*this, &Gadget::count); }
    // Writes outside the behaviour, so that a test can see whether it ran after its owner was gone.
    platform::Routine noteAfter(float seconds, std::vector<std::string>& notes) {
        // The list is held by reference for as long as the routine is suspended, so the caller's
        // vector must still exist when the wait ends.
        notes.push_back(gameObject().name() + " waits");
        co_await platform::seconds(seconds);
        // Reached only if the routine is resumed, so a missing "done" shows that it ended during
        // its wait.
        notes.push_back(gameObject().name() + " done");
    }
};

class WorldTest : public cityline::testing::GameTest {
protected:
    // The scenes name this type, so it has to be registered before a test body calls startWith.
    WorldTest() { registry.add<Gadget>("Gadget"); }
    Gadget& gadget(std::string_view path = "G") { return behaviour<Gadget>(path); }
    void call(std::string_view path, const char* op, platform::FieldValue arg = {}) {
        // The operation must be one that bind lists. An empty arg suits the operations that take
        // no parameter.
        world().callOperation(gadget(path), *gadget(path).classInfo().op(op), arg);
    }
    static constexpr const char* kOneGadget = R"({"objects": [{"name": "G", "components": [{"type": "Gadget"}]}]})";
};

// The call is due after 1 scaled second. It gains 0.5, then nothing during the 5 seconds at scale
// 0, then 0.4, which makes 0.9 and is still too early; the last 0.2 brings it to 1.1 and it runs
// once.
TEST_F(WorldTest, DelayedCallsCountScaledTimeAndStandStillAtTimeScaleZero) {
    startWith("S", kOneGadget);
    call("G", "later");
    game().seconds(0.5);
    world().time().setTimeScale(0.0f);
    game().seconds(5.0);
    EXPECT_EQ(gadget().calls, 0);
    world().time().setTimeScale(1.0f);
    game().seconds(0.4);
    EXPECT_EQ(gadget().calls, 0);
    game().seconds(0.2);
    EXPECT_EQ(gadget().calls, 1);
}

TEST_F(WorldTest, ASceneLoadDropsPendingDelayedCalls) {
    startWith("S", kOneGadget);
    call("G", "later");
    world().loadScene("S");
    // The load is carried out by this frame. The gadget is then looked up again by path, since the
    // one that asked for the delayed call belonged to the scene before the load.
    game().frames(1);
    game().seconds(2.0);
    EXPECT_EQ(gadget().calls, 0);
}

TEST_F(WorldTest, AnUnknownDelayedOperationIsAnErrorLine) {
    startWith("S", kOneGadget);
    // No frame runs before the log is read, so even with a delay the name is checked when the call
    // is made, not when it falls due.
    world().invoke(gadget(), "nothingLikeThis", 0.0f);
    EXPECT_EQ(lastLogLine(), "Gadget on 'G' (invoke): no operation 'nothingLikeThis'");
}

TEST_F(WorldTest, AThrowingHookIsOneErrorLineAndTheFrameGoesOn) {
    startWith("S", R"({"objects": [
        {"name": "A", "children": [{"name": "Bad", "components": [{"type": "Gadget", "throwOnFrame": true}]}]},
        {"name": "Good", "components": [{"type": "Gadget"}]}]})");
    game().frames(1);
    EXPECT_EQ(world().engineLog().errorCount(), 1u);
    // The line gives the object's full path, its parent included, then the hook that threw and the
    // exception's text.
    EXPECT_EQ(lastLogLine(), "Gadget on 'A/Bad' (onFrame): the gadget broke");
    EXPECT_EQ(gadget("Good").frames, 1);
    game().frames(1);
    EXPECT_EQ(gadget("Good").frames, 2);
}

TEST_F(WorldTest, SpawnCopiesTheHierarchyAndRemapsItsReferences) {
    startWith("S", R"({"objects": [
        {"name": "Template", "active": false, "components": [{"type": "Gadget", "calls": 7, "partner": "Template/Part",
                                                             "label": "Outside"}],
         "children": [{"name": "Part", "position": [0, 1, 0]}]},
        {"name": "Outside", "components": [{"type": "TextLabel"}]}]})");
    auto copy = world().spawn(game().object("Template"), {10, 0, 0}, platform::fromEuler({0, 90, 0}));
    ASSERT_TRUE(copy.alive());
    EXPECT_EQ(copy->name(), "Template(Clone)");
    EXPECT_FALSE(copy->activeSelf()) << "a copy of a hidden template is hidden";
    // The copy took over the template's inactive flag, so without this it would get no frame and
    // the count of 1 below would fail.
    copy->setActive(true);
    game().frames(1);
    auto& spawned = *copy->findComponent<Gadget>();
    EXPECT_EQ(spawned.calls, 7);
    EXPECT_EQ(spawned.frames, 1);
    EXPECT_EQ(spawned.partner.getIfAlive(), copy->find("Part")) << "a reference inside the copy names the copy's part";
    // The label lies outside the copied hierarchy, so the copy keeps pointing at the same object
    // as the template does.
    EXPECT_EQ(spawned.label.getIfAlive(), game().object("Outside").findComponent<platform::TextLabel>());
    const platform::Vec3 part = copy->find("Part")->position();
    // The part sits at (0, 1, 0) under its parent, on the axis of the quarter turn, so the
    // rotation leaves it in place and only the move to x = 10 shows: (10, 1, 0).
    EXPECT_NEAR(part.x, 10.0f, 1e-4f);
    EXPECT_NEAR(part.y, 1.0f, 1e-4f);
    EXPECT_EQ(gadget("Template").frames, 0);
}

TEST_F(WorldTest, DestroyDisappearsAtTheEndOfTheFrameOrAfterScaledDelay) {
    startWith("S", R"({"objects": [{"name": "G", "components": [{"type": "Gadget"}]}, {"name": "H", "components": [{"type": "Gadget"}]}]})");
    // A Ref can be asked whether its target is still alive after the destruction, which a plain
    // reference could not.
    platform::Ref<Gadget> g(&gadget("G"));
    world().destroy(game().object("G"), 0.0f);
    EXPECT_TRUE(g.alive()) << "still there until the end of the frame";
    game().frames(1);
    EXPECT_FALSE(g.alive());
    EXPECT_EQ(game().find("G"), nullptr);

    platform::Ref<Gadget> h(&gadget("H"));
    world().destroy(*h, 1.0f);
    // Set after the destroy call, yet it still stretches the delay: 1.5 seconds at half speed
    // count as 0.75, and 0.6 more bring the total to 1.05, past the 1 second asked for.
    world().time().setTimeScale(0.5f);
    game().seconds(1.5);
    EXPECT_TRUE(h.alive());
    game().seconds(0.6);
    EXPECT_FALSE(h.alive());
    EXPECT_NE(game().find("H"), nullptr) << "destroying a component leaves its object";
}

TEST_F(WorldTest, RoutinesWaitInScaledSecondsAndEndWithTheirBehaviour) {
    startWith("S", R"({"objects": [{"name": "G", "components": [{"type": "Gadget"}]},
        {"name": "H", "components": [{"type": "Gadget"}]}, {"name": "K", "components": [{"type": "Gadget"}]}]})");
    std::vector<std::string> notes;
    // The three waits start together, so the differences at the end come only from what is
    // destroyed: nothing for G, the whole object for H, the behaviour alone for K.
    world().startRoutine(gadget("G"), gadget("G").noteAfter(2.0f, notes));
    world().startRoutine(gadget("H"), gadget("H").noteAfter(2.0f, notes));
    world().startRoutine(gadget("K"), gadget("K").noteAfter(2.0f, notes));
    EXPECT_EQ(notes, (std::vector<std::string>{"G waits", "H waits", "K waits"})) << "each runs at once to its wait";
    world().destroy(game().object("H"), 0.0f);  // gone before its routine's wait is over
    game().seconds(1.0);
    world().destroy(*game().object("K").findComponent<Gadget>(), 0.0f);  // only the behaviour goes, midway
    // 1.9 seconds in all, just short of the wait; the 0.2 that follows crosses it.
    game().seconds(0.9);
    EXPECT_EQ(notes.size(), 3u) << "nothing resumes before two seconds";
    game().seconds(0.2);
    EXPECT_EQ(notes, (std::vector<std::string>{"G waits", "H waits", "K waits", "G done"}));
    game().seconds(5.0);
    EXPECT_EQ(notes.size(), 4u) << "the routines of destroyed behaviours never resume";
    EXPECT_EQ(game().find("H"), nullptr);
    EXPECT_NE(game().find("K"), nullptr);
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

TEST_F(WorldTest, ButtonsRunSceneHandlersThenTheLastCodeHandler) {
    startWith("S", R"({"objects": [
        {"name": "Btn", "components": [{"type": "Button", "onClick": [{"target": "G", "behaviour": "Gadget", "op": "take", "arg": 42}]}]},
        {"name": "G", "components": [{"type": "Gadget", "partner": "Btn"}]}]})");
    ASSERT_TRUE(game().press("Btn"));
    EXPECT_EQ(gadget().lastArg, 42);
    // Only the scene's handler has run so far, as no code handler is bound yet.
    EXPECT_EQ(gadget().calls, 0);
    call("G", "bindButton");
    call("G", "bindButton");  // binding again replaces the code handler
    ASSERT_TRUE(game().press("Btn"));
    // Two bindings and one press give one call; handlers that piled up would give 2.
    EXPECT_EQ(gadget().calls, 1);
    game().object("Btn").setActive(false);
    std::string why;
    EXPECT_FALSE(game().press("Btn", &why));
    EXPECT_EQ(why, "the button on 'Btn' is hidden or disabled");
}

TEST_F(WorldTest, PersistentObjectsSurviveSceneLoads) {
    game().addScene("Other", R"({"objects": [{"name": "O"}]})");
    startWith("S", kOneGadget);
    world().markPersistent(game().object("G"));
    world().loadScene("Other");
    game().frames(1);
    EXPECT_EQ(world().currentScene(), "Other");
    ASSERT_NE(game().find("persistent:G"), nullptr);
    EXPECT_EQ(game().find("persistent:G")->sceneName(), "persistent");
    // Once persistent, the object answers only to the path with the "persistent:" prefix, so its
    // old path finds nothing.
    EXPECT_EQ(game().find("G"), nullptr);
    game().frames(1);
    // One frame during the load and one after it: the same behaviour goes on counting and is not
    // made afresh.
    EXPECT_EQ(game().find("persistent:G")->findComponent<Gadget>()->frames, 2);
}

TEST_F(WorldTest, AdditiveScenesLoadAndUnloadInTheBackground) {
    game().addScene("Piece", R"({"objects": [{"name": "Block", "components": [{"type": "Gadget"}]}]})");
    startWith("S", kOneGadget);
    world().loadSceneAdditive("Piece");
    // The request only queues the load; the piece appears with the next frame. Unloading below is
    // likewise checked after a frame.
    EXPECT_FALSE(world().isLoaded("Piece"));
    game().frames(1);
    EXPECT_TRUE(world().isLoaded("Piece"));
    EXPECT_EQ(world().currentScene(), "S");
    // Objects of an additive scene are found under the scene's name and a colon, which keeps them
    // apart from those of the current scene.
    ASSERT_NE(game().find("Piece:Block"), nullptr);
    world().unloadSceneAdditive("Piece");
    game().frames(1);
    EXPECT_FALSE(world().isLoaded("Piece"));
    EXPECT_EQ(game().find("Piece:Block"), nullptr);
}

// A scene's named assets stay with it while it is loaded, one that no object names too, so that a
// setting can be given one at run time; they go with the scene.
TEST_F(WorldTest, ASceneKeepsItsNamedAssetsWhileItIsLoaded) {
    game().addScene("Piece", R"({"textures": {"Rust": {"file": "rust.png", "size": [2, 2]}},
        "materials": {"Tin": {"colour": [0.5, 0.5, 0.5, 1], "texture": "Rust"}, "Unused": {}},
        "objects": [{"name": "Block", "components": [{"type": "Renderer", "material": "Tin"}]}]})");
    startWith("S", kOneGadget);
    EXPECT_EQ(world().sceneAssets(game().object("G")), nullptr);  // its file lists none
    world().loadSceneAdditive("Piece");
    game().frames(1);
    const engine::SceneAssets* assets = world().sceneAssets(*game().find("Piece:Block"));
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(assets->names(platform::ValueKind::Material), (std::vector<std::string>{"Tin", "Unused"}));
    EXPECT_EQ(assets->names(platform::ValueKind::Texture), std::vector<std::string>{"Rust"});
    // The material and the asset table share one texture object, not two loaded from the same
    // file.
    EXPECT_EQ(assets->materials.at("Tin")->texture, assets->textures.at("Rust"));
    // Weak pointers, so that the test itself does not keep the assets alive. The assets pointer
    // belongs to the loaded scene and is not used after the unload.
    const std::weak_ptr<platform::Material> unused = assets->materials.at("Unused");
    const std::weak_ptr<const platform::Texture> rust = assets->textures.at("Rust");
    world().unloadSceneAdditive("Piece");
    game().frames(1);
    EXPECT_FALSE(world().isLoaded("Piece"));
    EXPECT_TRUE(unused.expired());
    EXPECT_TRUE(rust.expired());
}

TEST_F(WorldTest, HiddenParentsHideTheirChildrenAndWakeThemWhenShown) {
    startWith("S", R"({"objects": [{"name": "P", "active": false, "children": [{"name": "G", "components": [{"type": "Gadget"}]}]}]})");
    game().frames(2);
    EXPECT_FALSE(game().object("P/G").activeInHierarchy());
    EXPECT_EQ(gadget("P/G").frames, 0);
    game().object("P").setActive(true);
    game().frames(2);
    EXPECT_EQ(gadget("P/G").frames, 2);
    // Done while P is still shown, and before it is hidden again. As a root object the gadget now
    // has the path "G", and it gets its third frame although P is inactive.
    game().object("P/G").setParent(nullptr);
    game().object("P").setActive(false);
    game().frames(1);
    EXPECT_EQ(game().object("G").findComponent<Gadget>()->frames, 3) << "moved out from under the hidden parent";
}

TEST_F(WorldTest, InputIsTheFramesKeyTouchAndPointerState) {
    startWith("S", kOneGadget);
    auto& input = world().engineInput();
    input.queueKey(engine::keyCode("Space"), true);
    input.queueKey(engine::keyCode("w"), true);
    // Both keys are down for these three frames. The release of w is queued before the next two,
    // so its count stays at 3, and the touch is seen in the first of those two only.
    game().frames(3);
    input.queueKey(engine::keyCode("w"), false);
    input.queueTouch({100, 200});
    world().queuePointerDown(game().object("G"));
    game().frames(2);
    EXPECT_EQ(gadget().spacePresses, 1) << "pressed on the frame it went down only";
    EXPECT_EQ(gadget().framesWithW, 3);
    EXPECT_EQ(gadget().touches, 1) << "a touch lasts one frame";
    EXPECT_EQ(gadget().pointerDowns, 1);
    EXPECT_EQ(engine::keyCode("LeftShift"), 304);
    EXPECT_EQ(engine::keyName(engine::keyCode("Escape")), "Escape");
    // An unknown key name gives -1 rather than an error.
    EXPECT_EQ(engine::keyCode("NoSuchKey"), -1);
}

TEST_F(WorldTest, WorkPostedFromOtherThreadsRunsOnTheNextFrameInOrder) {
    startWith("S", kOneGadget);
    std::vector<int> seen;
    std::thread poster([&] {
        // The index is captured by value because each task runs after the loop has ended; the list
        // is captured by reference and must outlive the frame that runs the tasks.
        for (int i = 0; i < 5; ++i) world().mainLoop().post([&seen, i] { seen.push_back(i); });
    });
    // With the posting thread finished, an empty list proves that posting only queues the work,
    // and all five tasks are waiting before the frame begins.
    poster.join();
    EXPECT_TRUE(seen.empty());
    game().frames(1);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
