// The frame's time split by phase (World::phaseSeconds), as the desktop player's frame panel shows
// it: off by default; on, the phases add up within the step's own time, and a per-frame hook's
// moment falls within the frame-hook phase.

#include <chrono>
#include <numeric>

#include "support/game_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class HookMoment : public platform::Behaviour {
public:
    static inline Clock::time_point at{};
    static void bind(platform::Binder<HookMoment>&) {}
    void onFrame() override { at = Clock::now(); }
};

class PhaseTimesTest : public cityline::testing::GameTest {
protected:
    PhaseTimesTest() { registry.add<HookMoment>("HookMoment"); }
    void SetUp() override {
        startWith("Phases", R"({ "objects": [ { "name": "Probe", "components": [ {"type": "HookMoment"} ] } ] })");
    }
    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
};

TEST_F(PhaseTimesTest, NoClockIsReadUnlessAsked) {
    game().frames(3);
    for (const double s : world().phaseSeconds()) EXPECT_EQ(s, 0.0);
}

TEST_F(PhaseTimesTest, ThePhasesSplitTheStepAndTheFrameHooksFallInTheirs) {
    world().setTimingPhases(true);
    for (int frame = 0; frame < 5; ++frame) {
        const auto before = Clock::now();
        world().step();
        const auto after = Clock::now();
        const auto& phases = world().phaseSeconds();
        for (const double s : phases) EXPECT_GE(s, 0.0);
        const double all = std::accumulate(phases.begin(), phases.end(), 0.0);
        const double step = seconds(after - before);
        constexpr double kRounding = 1e-9;
        EXPECT_LE(all, step + kRounding);
        // The phases start at some moment between `before` and `after - all`: the hook ran after
        // the first four phases and before the fifth ended.
        const double hook = seconds(HookMoment::at - before);
        const double beforeHooks = phases[0] + phases[1] + phases[2] + phases[3];
        EXPECT_LE(beforeHooks, hook + kRounding);
        EXPECT_LE(hook, beforeHooks + phases[4] + (step - all) + kRounding);
    }
    EXPECT_STREQ(engine::World::phaseName(4), "frame hooks");
    EXPECT_STREQ(engine::World::phaseName(engine::World::kPhases), "");
}

}  // namespace
