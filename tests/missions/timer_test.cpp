// The mission countdown on the shipped city, and on a small scene for the values a designer may give.

#include <string>

#include "missions/timer.hpp"
#include "support/city.hpp"

namespace {

using game::Timer;

class TimerTest : public cityline::testing::CityTest {
protected:
    void startCountdown() {
        walkInto("ZoneA");
        ASSERT_TRUE(game().press("Canvas/MissionPanel/Play"));  // the play button also starts the countdown
    }
    std::string shown() { return game().text("Canvas/CountdownText"); }
};

TEST_F(TimerTest, NeverShownUntilStarted) {
    startCity();
    game().seconds(3);
    EXPECT_FALSE(visible("Canvas/CountdownText"));
}

TEST_F(TimerTest, ReadsFortyAfterTenPointTwoSecondsAndRestartsAtFifty) {
    startCity();
    startCountdown();
    EXPECT_TRUE(visible("Canvas/CountdownText"));
    EXPECT_EQ(shown(), "50");
    game().seconds(10.2);
    EXPECT_EQ(shown(), "40");
    game().seconds(20);
    EXPECT_EQ(shown(), "20");
    world().callOperation(behaviour<Timer>("Countdown"), *registry.find("Timer")->op("bt"), {});
    game().frames(1);
    EXPECT_EQ(shown(), "50");
}

TEST_F(TimerTest, StandsStillAtTimeScaleZero) {
    startCity();
    startCountdown();
    game().seconds(20);
    EXPECT_EQ(shown(), "30");
    world().time().setTimeScale(0.0f);
    game().seconds(15);
    EXPECT_EQ(shown(), "30");
    world().time().setTimeScale(1.0f);
    game().seconds(10);
    EXPECT_EQ(shown(), "20");
}

TEST_F(TimerTest, AOneMinuteFrameHidesTheDisplayWithoutANegativeNumber) {
    startCity();
    startCountdown();
    world().time().setTimeScale(3600.0f);  // one frame of 1/60 s real time is 60 s of game time
    game().frames(1);
    EXPECT_FALSE(visible("Canvas/CountdownText"));
    EXPECT_FALSE(behaviour<Timer>("Countdown").b);
    world().time().setTimeScale(1.0f);
    game().seconds(2);
    EXPECT_FALSE(visible("Canvas/CountdownText"));
}

TEST_F(TimerTest, ReachingZeroHidesTheDisplayAndChangesNothingElse) {
    startCity();
    startCountdown();
    game().seconds(49.4);
    EXPECT_TRUE(visible("Canvas/CountdownText"));
    EXPECT_EQ(shown(), "1");
    game().seconds(0.7);
    EXPECT_FALSE(visible("Canvas/CountdownText"));
    EXPECT_EQ(world().currentScene(), "ToCity");
    EXPECT_TRUE(visible("Canvas/MissionHUD")) << "the mission runs on";
}

// A countdown that runs from the scene's own value, as a designer can set it.
std::string runningCountdownScene(const std::string& time) {
    return R"({"objects": [
      {"name": "Countdown", "components": [{"type": "Timer", "forText": "Label", "text": "Label", "b": true, "time": )" +
           time + R"(}]},
      {"name": "Label", "components": [{"type": "TextLabel", "text": ""}]}]})";
}

TEST_F(TimerTest, AHugeDesignerValueShowsTheFloatsWholeValueInPlainDigits) {
    struct Case {
        const char* time;
        const char* shown;       // after the first frame of 1/60 s
        const char* shownLater;  // two seconds later
    };
    const Case cases[] = {
        {"100000", "100000", "99998"},
        {"4611686018427387904", "4611686018427387904", "4611686018427387904"},  // 2^62: a float holds it
        {"9223372036854775807", "9223372036854775808", "9223372036854775808"},  // rounds to 2^63 as a float
        {"1e20", "100000002004087734272", "100000002004087734272"},            // beyond 64 bits
        {"3.4e38", "339999995214436424907732413799364296704", "339999995214436424907732413799364296704"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        startWith("Countdown", runningCountdownScene(c.time));
        game().frames(1);
        EXPECT_TRUE(visible("Label"));
        EXPECT_EQ(game().text("Label"), c.shown);
        game().seconds(2);
        EXPECT_TRUE(visible("Label")) << "still running";
        EXPECT_EQ(game().text("Label"), c.shownLater);
    }
}

TEST_F(TimerTest, AHugeNegativeDesignerValueIsNeverShown) {
    startWith("Countdown", runningCountdownScene("-1e20"));
    for (int frame = 0; frame < 3; ++frame) {
        game().frames(1);
        EXPECT_FALSE(visible("Label"));
        EXPECT_FALSE(behaviour<Timer>("Countdown").b);
    }
}

}  // namespace
