// Finish panels on the shipped scenes: the bonus level's reward on its labels, the payout that
// stops at the wallet's ends, and the failure volume that only the player trips.

#include <cstdint>
#include <limits>

#include "support/game_fixture.hpp"
#include "wallet/money.hpp"

namespace {

using game::Money;

// Moves the player into trigger volumes and checks the panels, wallet, time scale and pause button
// that follow. walkInto places the player at the centre of the named object's collider and runs
// two frames so the entry can take effect; the object therefore needs a collider.
class FinishTest : public cityline::testing::GameTest {
protected:
    bool visible(const char* path) { return game().object(path).activeInHierarchy(); }
    void walkInto(const char* path) {
        auto* collider = game().object(path).findComponent<platform::Collider>();
        ASSERT_NE(collider, nullptr) << path;
        game().object("Player").setPosition(collider->bounds().center());
        game().frames(2);
    }
};

TEST_F(FinishTest, ARewardPastTheWalletsEndStopsThere) {
    ASSERT_TRUE(game().start("ToCity"));
    game().frames(1);
    // Only 10 below the largest 32-bit value, so a larger reward would overflow if it were simply
    // added.
    Money::money = std::numeric_limits<std::int32_t>::max() - 10;
    walkInto("Finish");
    ASSERT_TRUE(visible("Canvas/FinishPanel"));
    ASSERT_TRUE(game().press("Canvas/FinishPanel/Collect"));
    EXPECT_EQ(Money::money, std::numeric_limits<std::int32_t>::max());
}

TEST_F(FinishTest, OnlyThePlayerTripsTheFailureVolume) {
    ASSERT_TRUE(game().start("Bonus"));
    game().frames(1);
    // The same object takes the same walk under another tag, so the tag alone decides the outcome.
    game().object("Player").setTag("Vehicle");
    walkInto("LoseZone");
    EXPECT_FALSE(visible("Canvas/LosePanel"));
    EXPECT_EQ(world().time().timeScale(), 1.0f);
    // The player leaves the volume before getting its tag back, so that the second walk is a fresh
    // entry.
    game().object("Player").setPosition({0, 1, -500});
    game().frames(2);
    game().object("Player").setTag("Player");
    walkInto("LoseZone");
    EXPECT_TRUE(visible("Canvas/LosePanel"));
    EXPECT_EQ(world().time().timeScale(), 0.0f);
}

TEST_F(FinishTest, TheCityPanelLeavesThePauseButtonHiddenUntilTheCityIsLoadedAgain) {
    ASSERT_TRUE(game().start("ToCity"));
    game().frames(1);
    walkInto("Finish");
    ASSERT_TRUE(game().press("Canvas/FinishPanel/Collect"));
    game().frames(5);
    EXPECT_FALSE(visible("Canvas/PauseButton"));
    world().scenes().loadScene("ToCity");
    game().frames(2);
    EXPECT_TRUE(visible("Canvas/PauseButton"));
}

}  // namespace
