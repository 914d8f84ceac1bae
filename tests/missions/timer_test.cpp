// The mission countdown on the shipped city.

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

}  // namespace
