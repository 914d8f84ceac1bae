// What the frame runs later, as behaviours ask for it: delayed calls in their order, cancelled
// calls, routines and delayed destroys of things that have gone, even when something new has
// taken their place in memory.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "support/game_fixture.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A behaviour whose operations note "Name:op@frame".
class Chore : public platform::Behaviour {
public:
    static inline std::vector<std::string> notes;
    platform::Ref<Chore> other;

    static void bind(platform::Binder<Chore>& b) {
        b.field("other", &Chore::other)
            .op("one", &Chore::one)
            .op("two", &Chore::two)
            .op("cancelOther", &Chore::cancelOther)
            .op("askAgain", &Chore::askAgain);
    }
    static void resetStatics() { notes.clear(); }

    void one() { note("one"); }
    void two() { note("two"); }
    void cancelOther() {
        note("cancelOther");
        runtime().cancelInvokes(other.get());
    }
    void askAgain() {
        note("askAgain");
        invoke("askAgain", 0.0f);
    }
    platform::Routine waitThenNote(float seconds) {
        co_await platform::seconds(seconds);
        note("resumed");
    }

private:
    void note(const char* op) { notes.push_back(gameObject().name() + ":" + op + "@" + std::to_string(time().frameCount())); }
};

class SchedulerTest : public cityline::testing::GameTest {
protected:
    SchedulerTest() { registry.add<Chore>("Chore"); }
    void SetUp() override {
        startWith("S", R"({"objects": [{"name": "A", "components": [{"type": "Chore", "other": "B"}]},
                                        {"name": "B", "components": [{"type": "Chore", "other": "A"}]}]})");
        game().frames(1);
        Chore::notes.clear();
    }
    Chore& chore(std::string_view path) { return behaviour<Chore>(path); }
    void invoke(std::string_view path, const char* op, float delay) { world().invoke(chore(path), op, delay); }
    std::int64_t frame() { return world().time().frameCount(); }
    std::string at(const std::string& note, std::int64_t frame) { return note + "@" + std::to_string(frame); }
};

TEST_F(SchedulerTest, CallsDueInOneFrameRunByDueTimeThenByOrderOfAsking) {
    invoke("A", "one", 0.3f);
    invoke("B", "two", 0.1f);
    invoke("A", "two", 0.1f);
    invoke("B", "one", 0.2f);
    invoke("A", "one", 0.1f);
    world().setNextFrameTimes(1.0, 1);  // all of them come due in this frame
    game().frames(1);
    const std::int64_t f = frame();
    EXPECT_THAT(Chore::notes, ElementsAre(at("B:two", f), at("A:two", f), at("A:one", f), at("B:one", f), at("A:one", f)));
}

TEST_F(SchedulerTest, ACallCancelledByAnEarlierCallOfTheSameFrameDoesNotRun) {
    invoke("A", "cancelOther", 0.1f);
    invoke("B", "one", 0.2f);  // due in the same frame, after A's call
    invoke("B", "two", 5.0f);  // not yet due
    invoke("A", "one", 0.3f);  // A's own calls stay
    world().setNextFrameTimes(1.0, 1);
    game().frames(1);
    const std::int64_t f = frame();
    invoke("B", "one", 0.0f);  // asked after the cancel: runs
    game().seconds(6.0);
    EXPECT_THAT(Chore::notes, ElementsAre(at("A:cancelOther", f), at("A:one", f), at("B:one", f + 1)));
}

TEST_F(SchedulerTest, ACallAskedForWhileCallsRunWaitsForTheNextFrameEvenWithNoDelay) {
    invoke("A", "askAgain", 0.0f);
    game().frames(3);
    const std::int64_t f = frame();
    EXPECT_THAT(Chore::notes, ElementsAre(at("A:askAgain", f - 2), at("A:askAgain", f - 1), at("A:askAgain", f)));
}

// The engine frees a destroyed behaviour or object at the end of its frame; what is made next may
// take its memory. Nothing asked for the one that went reaches the one that came.
struct GoneCase {
    const char* name;
    bool wholeObject;  // the object with its behaviour goes, or the behaviour alone
};

class SchedulerGoneTest : public SchedulerTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(SchedulerGoneTest, WhatWasAskedForAThingThatWentNeverReachesOneMadeAfterIt) {
    platform::SceneObject& a = game().object("A");
    Chore& gone = chore("A");
    world().startRoutine(gone, gone.waitThenNote(1.0f));
    invoke("A", "one", 1.0f);
    if (GetParam().wholeObject) {
        world().destroy(a, 1.0f);
        world().destroy(a, 0.0f);
    } else {
        world().destroy(gone, 1.0f);
        world().destroy(gone, 0.0f);
    }
    game().frames(1);
    // Its successor, made now, of the same class: on a new object, or on the same one.
    platform::SceneObject& host = GetParam().wholeObject ? *world().spawn(game().object("B"), {}, {}) : a;
    platform::Ref<platform::Component> successor = world().addComponent(host, "Chore");
    ASSERT_TRUE(successor.alive());
    game().seconds(2.0);
    EXPECT_THAT(Chore::notes, IsEmpty()) << "neither the routine nor the call of the one that went ran";
    EXPECT_TRUE(successor.alive()) << "the delayed destroy went with its target";
    EXPECT_FALSE(host.destroyed());
}

INSTANTIATE_TEST_SUITE_P(Gone, SchedulerGoneTest,
                         ::testing::Values(GoneCase{"WholeObject", true}, GoneCase{"BehaviourAlone", false}),
                         [](const ::testing::TestParamInfo<GoneCase>& row) { return std::string(row.param.name); });

}  // namespace
