// The daily reward's payout: a claim pays the row of the reward being claimed into the wallet and
// stores the coins, whichever day cell ran last.

#include <chrono>
#include <climits>
#include <string>

#include "platform/device_clock.hpp"
#include "support/game_fixture.hpp"
#include "wallet/calendar_scene.hpp"
#include "wallet/day_cell.hpp"
#include "wallet/money.hpp"

namespace {

using game::DayCell;
using game::Money;

const char* const kNineDays =
    R"(["500 Coins", "1500 Coins", "2000 Coins", "5 Diamonds", "50000 Coins", "9 Diamonds", "100000 Coins", "150 Diamonds", "1 Bonus"])";

class DailyPayoutTest : public cityline::testing::GameTest {
protected:
    // A run in which the calendar opens with `lastReward` claimed yesterday, and the wallet as given.
    void openAfter(std::int32_t lastReward, std::int32_t coins, std::int32_t diamonds) {
        startWith("Calendar", cityline::testing::calendarScene(kNineDays));
        game().frames(1);
        const platform::UtcTime now = game().deviceClock().now();
        world().settings().setInt("LastReward", lastReward);
        world().settings().setText("LastRewardTime", platform::formatUtc(now - std::chrono::hours(24)));
        Money::money = coins;
        Money::diamond = diamonds;
        world().setActive(game().object("Calendar"), true);
        game().frames(1);
    }
    void claim() { ASSERT_TRUE(game().press("Calendar/Claim")); }
};

struct Row {
    std::int32_t day;
    std::int32_t coins;
    std::int32_t diamonds;
};

TEST_F(DailyPayoutTest, EachDayPaysItsRowAndStoresTheCoins) {
    for (const Row& row : {Row{1, 500, 0}, Row{2, 1500, 0}, Row{3, 2000, 0}, Row{4, 0, 5}, Row{5, 50000, 0}, Row{6, 0, 9},
                           Row{7, 100000, 0}, Row{8, 0, 150}, Row{9, 0, 0}}) {
        SCOPED_TRACE("day " + std::to_string(row.day));
        openAfter(row.day - 1, 1000, 10);
        // Every cell has run a frame: the shared value holds the last cell's day, not the claimed one.
        EXPECT_EQ(DayCell::DaybyABo, 9);
        claim();
        EXPECT_EQ(Money::money, 1000 + row.coins);
        EXPECT_EQ(Money::diamond, 10 + row.diamonds);
        EXPECT_EQ(world().settings().getInt("money"), Money::money);
        EXPECT_EQ(world().settings().getInt("LastReward"), row.day) << "the claim is recorded, paid or not";
    }
}

TEST_F(DailyPayoutTest, ClaimsBeforeAnyCellRanPayTheClaimedDay) {
    openAfter(3, 0, 0);
    DayCell::DaybyABo = 0;
    claim();
    EXPECT_EQ(Money::diamond, 5);
}

TEST_F(DailyPayoutTest, PayoutsStopAtTheTopOfTheWallet) {
    openAfter(4, INT_MAX - 100, INT_MAX - 1);
    claim();
    EXPECT_EQ(Money::money, INT_MAX);
    openAfter(5, 0, INT_MAX - 1);
    claim();
    EXPECT_EQ(Money::diamond, INT_MAX);
}

TEST_F(DailyPayoutTest, ASecondClaimThatDayPaysNothing) {
    openAfter(0, 0, 0);
    claim();
    ASSERT_EQ(Money::money, 500);
    claim();
    EXPECT_EQ(Money::money, 500);
    EXPECT_EQ(world().settings().getInt("money"), 500);
    EXPECT_EQ(game().logCount("Error! The player is trying to claim the same reward twice."), 1U);
}

}  // namespace
