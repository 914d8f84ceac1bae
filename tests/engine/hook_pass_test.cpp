// The passes of per-frame and fixed-step hooks over a class's behaviours: a hook that throws is one
// error line and the pass goes on; a hook that adds a behaviour of its class to the pass's list
// (moving the list in memory) leaves the pass going over the list as it was.

#include <gmock/gmock.h>

#include <string>

#include "support/game_fixture.hpp"

namespace {

class Stepper : public platform::Behaviour {
public:
    bool throwOnFrame = false;
    bool throwOnFixedStep = false;
    bool addOnFrame = false;
    bool addOnFixedStep = false;
    std::int32_t frames = 0;
    std::int32_t fixedSteps = 0;

    static void bind(platform::Binder<Stepper>&) {}
    void onFixedStep() override {
        ++fixedSteps;
        if (std::exchange(addOnFixedStep, false)) runtime().addComponent(gameObject(), "Stepper");
        if (throwOnFixedStep) throw std::runtime_error("the stepper broke");
    }
    void onFrame() override {
        ++frames;
        if (std::exchange(addOnFrame, false)) runtime().addComponent(gameObject(), "Stepper");
        if (throwOnFrame) throw std::runtime_error("the stepper broke");
    }
};

struct PassCase {
    const char* name;
    void (*arm)(Stepper& first);  // what the first of three steppers does in the frame
    const char* errorLine;        // the one error line the frame writes, or none
};

class HookPassTest : public cityline::testing::GameTest, public ::testing::WithParamInterface<PassCase> {
protected:
    HookPassTest() { registry.add<Stepper>("Stepper"); }
};

TEST_P(HookPassTest, EachBehaviourOfTheListGetsItsHookOncePerPass) {
    const PassCase& c = GetParam();
    startWith("S", R"({"objects": [{"name": "First", "components": [{"type": "Stepper"}]},
                                    {"name": "Second", "components": [{"type": "Stepper"}]},
                                    {"name": "Third", "components": [{"type": "Stepper"}]}]})");
    game().frames(1);  // start-up hooks
    auto& first = behaviour<Stepper>("First");
    const auto& second = behaviour<Stepper>("Second");
    const auto& third = behaviour<Stepper>("Third");
    const std::int32_t frames = third.frames;
    const std::int32_t fixedSteps = third.fixedSteps;
    c.arm(first);
    world().setNextFrameTimes(world().time().fixedStep(), 1);  // one fixed step
    game().frames(1);
    for (const Stepper* s : {static_cast<const Stepper*>(&first), &second, &third}) {
        EXPECT_EQ(s->frames, frames + 1) << s->gameObject().name();
        EXPECT_EQ(s->fixedSteps, fixedSteps + 1) << s->gameObject().name();
    }
    const bool throws = c.errorLine[0] != '\0';
    EXPECT_EQ(world().engineLog().errorCount(), throws ? 1u : 0u);
    if (throws) {
        EXPECT_EQ(lastLogLine(), c.errorLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, HookPassTest,
    ::testing::Values(PassCase{"ThrowingFrameHook", [](Stepper& s) { s.throwOnFrame = true; },
                               "Stepper on 'First' (onFrame): the stepper broke"},
                      PassCase{"ThrowingFixedStepHook", [](Stepper& s) { s.throwOnFixedStep = true; },
                               "Stepper on 'First' (onFixedStep): the stepper broke"},
                      PassCase{"FrameHookAddsToTheList", [](Stepper& s) { s.addOnFrame = true; }, ""},
                      PassCase{"FixedStepHookAddsToTheList", [](Stepper& s) { s.addOnFixedStep = true; }, ""}),
    [](const ::testing::TestParamInfo<PassCase>& row) { return std::string(row.param.name); });

}  // namespace
