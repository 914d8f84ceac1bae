// Mission zones on the shipped city: the offer, the course, the finish and the reward.

#include <cstdint>
#include <limits>

#include "missions/ui.hpp"
#include "support/city.hpp"
#include "wallet/money.hpp"

namespace {

using game::Money;
using game::UI;

// Takes the player through missions in the city: entering a zone offers one, the panel's button
// starts it, gates raise the zone's count, and reaching the target opens the finish panel that
// pays the reward. Both zones share the panel, the button and the gates, so several tests check
// which zone responds. passGates steps away after each gate, so that every pass is a separate
// entry.
class UITest : public cityline::testing::CityTest {
protected:
    void passGates(std::initializer_list<const char*> gates) {
        for (const char* gate : gates) {
            walkInto(gate);
            walkAway();
        }
    }
};

TEST_F(UITest, ACourseOfThreeCountsUpAndOpensTheFinishPanel) {
    startCity();
    walkInto("ZoneA");
    EXPECT_TRUE(visible("Canvas/MissionPanel"));
    ASSERT_TRUE(game().press("Canvas/MissionPanel/Play"));
    EXPECT_FALSE(visible("Canvas/MissionPanel"));
    EXPECT_TRUE(visible("Canvas/MissionHUD"));
    EXPECT_TRUE(visible("Gates"));
    EXPECT_FALSE(visible("ZoneA/Marker"));
    EXPECT_EQ(game().text("Canvas/MissionHUD/Gates"), "0 / 3");
    EXPECT_EQ(game().text("Canvas/MissionFinish/Reward"), "2500");
    const char* expected[] = {"1 / 3", "2 / 3", "3 / 3"};
    const char* gates[] = {"Gates/Gate1", "Gates/Gate2", "Gates/Gate3"};
    for (int i = 0; i < 3; ++i) {
        // Checked before each gate, so the panel may appear only after the third.
        EXPECT_FALSE(visible("Canvas/MissionFinish"));
        passGates({gates[i]});
        EXPECT_EQ(game().text("Canvas/MissionHUD/Gates"), expected[i]);
    }
    EXPECT_TRUE(visible("Canvas/MissionFinish"));
    EXPECT_FALSE(visible("Canvas/MissionHUD"));
    EXPECT_FALSE(visible("Gates"));
    EXPECT_EQ(world().time().timeScale(), 1.0f) << "play goes on behind the finish panel";

    // A known balance makes the payout exact: 1000 plus the reward of 2500 gives 3500.
    Money::money = 1000;
    ASSERT_TRUE(game().press("Canvas/MissionFinish/Collect"));
    EXPECT_EQ(Money::money, 3500);
    EXPECT_FALSE(visible("Canvas/MissionFinish"));
    // The saved value is read only after a further frame, while the wallet itself changes with the
    // press.
    game().frames(1);
    EXPECT_EQ(std::get<std::int32_t>(*game().saved("money")), 3500);

    // Started again: the count it had, and no gate counts any more.
    walkInto("ZoneA");
    ASSERT_TRUE(game().press("Canvas/MissionPanel/Play"));
    EXPECT_EQ(game().text("Canvas/MissionHUD/Gates"), "3 / 3");
}

TEST_F(UITest, TheLastZoneEnteredOwnsTheSharedPlayButton) {
    startCity();
    walkInto("ZoneA");
    // Zone B is entered without leaving A through walkAway, and the press then starts B alone: the
    // reward reads 1000 instead of A's 2500.
    walkInto("ZoneB");
    ASSERT_TRUE(game().press("Canvas/MissionPanel/Play"));
    EXPECT_EQ(game().text("Canvas/MissionFinish/Reward"), "1000");
    EXPECT_FALSE(visible("ZoneB/Marker"));
    EXPECT_TRUE(visible("ZoneA/Marker"));
    passGates({"Gates/Gate1"});
    EXPECT_EQ(behaviour<UI>("ZoneB").gateIndex, 1);
    EXPECT_EQ(behaviour<UI>("ZoneA").gateIndex, 0);
}

TEST_F(UITest, LeavingTheZoneClosesTheOfferButTheMissionRunsOn) {
    startCity();
    walkInto("ZoneA");
    ASSERT_TRUE(game().press("Canvas/MissionPanel/Play"));
    walkAway();
    // Entering again during the mission brings the offer back, and leaving closes it without
    // ending the run, as the next gate still counts.
    walkInto("ZoneA");
    EXPECT_TRUE(visible("Canvas/MissionPanel"));
    walkAway();
    EXPECT_FALSE(visible("Canvas/MissionPanel"));
    passGates({"Gates/Gate1"});
    EXPECT_EQ(game().text("Canvas/MissionHUD/Gates"), "1 / 3");
}

TEST_F(UITest, ACourseOfZeroNeverFinishes) {
    startCity();
    // The first gate already takes the count to 1, so it passes a target of 0 without ever meeting
    // it.
    behaviour<UI>("ZoneA").Finish_gateIndex = 0;
    walkInto("ZoneA");
    ASSERT_TRUE(game().press("Canvas/MissionPanel/Play"));
    passGates({"Gates/Gate1", "Gates/Gate2", "Gates/Gate3"});
    EXPECT_EQ(game().text("Canvas/MissionHUD/Gates"), "3 / 0");
    EXPECT_FALSE(visible("Canvas/MissionFinish"));
}

TEST_F(UITest, TheCountStopsAtTheLargest32BitNumberAndFinishesOnlyWhenItGetsThere) {
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    startCity();
    UI& zone = behaviour<UI>("ZoneA");
    // One gate short of the limit, so a single pass takes the count from 2147483646 to 2147483647
    // and meets the target.
    zone.gateIndex = largest - 1;
    zone.Finish_gateIndex = largest;
    walkInto("ZoneA");
    ASSERT_TRUE(game().press("Canvas/MissionPanel/Play"));
    passGates({"Gates/Gate1"});
    EXPECT_EQ(game().text("Canvas/MissionHUD/Gates"), "2147483647 / 2147483647");
    EXPECT_TRUE(visible("Canvas/MissionFinish"));
    // Emptied so that the payout is the reward alone and stays far from the wallet's upper end.
    Money::money = 0;
    ASSERT_TRUE(game().press("Canvas/MissionFinish/Collect"));
    EXPECT_EQ(Money::money, 2500);

    // Started again, the gates not passed yet show; passed at the limit they count nothing: the
    // count stays and the mission finishes no more.
    walkInto("ZoneA");
    ASSERT_TRUE(game().press("Canvas/MissionPanel/Play"));
    EXPECT_TRUE(visible("Gates"));
    passGates({"Gates/Gate2", "Gates/Gate3"});
    EXPECT_EQ(zone.gateIndex, largest);
    EXPECT_EQ(game().text("Canvas/MissionHUD/Gates"), "2147483647 / 2147483647");
    EXPECT_FALSE(visible("Canvas/MissionFinish"));
}

TEST_F(UITest, ExitClosesThePanelAndBonusCallLoadsTheBonusLevel) {
    startCity();
    walkInto("ZoneA");
    ASSERT_TRUE(game().press("Canvas/MissionPanel/Exit"));
    EXPECT_FALSE(visible("Canvas/MissionPanel"));
    walkInto("BonusZone");
    ASSERT_TRUE(game().press("Canvas/BonusPanel/Go"));
    // No extra frame is needed, since the press runs one and the load happens at its end.
    EXPECT_EQ(world().currentScene(), "Bonus");
    EXPECT_EQ(world().time().timeScale(), 1.0f);
}

}  // namespace
