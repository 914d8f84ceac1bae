// The daily-reward calendar kit: which reward it offers by the stored last claim and the device
// clock, the day cells it builds, and the reward lists and stored times it cannot read.

#include <string>
#include <vector>

#include "engine/kits/daily_rewards.hpp"
#include "platform/device_clock.hpp"
#include "support/game_fixture.hpp"
#include "wallet/calendar_scene.hpp"
#include "wallet/day_cell.hpp"
#include "wallet/money.hpp"

namespace {

using cityline::testing::calendarScene;
using engine::DailyRewards;

// Four entries make the cycle four days long, so day 5 wraps to day 1. The last one uses a
// different unit from the rest.
const char* const kFourDays = R"(["500 Coins", "1500 Coins", "2000 Coins", "5 Diamonds"])";

// A claim listener bound in the scene: it records the wallet and whether the claim was recorded when it ran.
class ClaimListener : public platform::Behaviour {
public:
    // Static because the scene creates the behaviour by its type name and the test holds no
    // instance. It outlives a test, so a test has to clear it before use.
    static inline std::vector<std::string> heard;
    static void bind(platform::Binder<ClaimListener>& b) { b.op("heard", &ClaimListener::onHeard); }
    void onHeard() {
        // Taking 0 as "not yet" works only for a first claim, where LastReward starts at 0.
        heard.push_back(std::to_string(game::Money::money) + " coins, " +
                        (gameObject().runtime().settings().getInt("LastReward") == 0 ? "not yet" : "already") + " recorded");
    }
};

// Dereferenced without a check, so the text must be a valid time.
platform::UtcTime at(const char* text) { return *platform::parseUtc(text); }

class DailyRewardsTest : public cityline::testing::GameTest {
protected:
    // The calendar opened at `now`, after a claim of `lastReward` stored at `lastTime` (none: "").
    DailyRewards& openAt(const char* now, std::int32_t lastReward, const std::string& lastTime, const char* rewards = kFourDays,
                         const std::string& more = {}, const std::string& objects = {}) {
        // The stored claim and the clock are set before the panel is activated, because the
        // calendar works out its offer when it opens. The frame that follows lets it do so before
        // the behaviour is returned.
        startWith("Calendar", calendarScene(rewards, more, objects));
        world().settings().setInt("LastReward", lastReward);
        world().settings().setText("LastRewardTime", lastTime);
        game().deviceClock().set(at(now));
        world().setActive(game().object("Calendar"), true);
        game().frames(1);
        return behaviour<DailyRewards>("Calendar");
    }
};

// The expected value is a day counted from 1, 0 when today's reward is already taken, or -1 when
// nothing can be offered.
struct Offer {
    const char* name;
    const char* now;
    std::int32_t lastReward;
    const char* lastTime;
    std::int32_t available;
};

// Calendar dates decide, not elapsed hours: 23:59 to 00:01 is two minutes but a new day, so day 3
// follows day 2, while 00:00 to 23:59 on one date gives 0. From the 23rd to the 25th a day is
// missed and the cycle restarts at 1. It also restarts after day 4 or a stored 40, as the list has
// four entries.
TEST_F(DailyRewardsTest, OffersTheNextRewardOnTheDayAfterTheLastClaim) {
    for (const Offer& offer : {
             Offer{"never claimed", "2026-12-24T10:00", 0, "", 1},
             Offer{"claimed earlier today", "2026-12-24T23:59", 2, "2026-12-24T00:00:00Z", 0},
             Offer{"claimed yesterday", "2026-12-24T10:00", 2, "2026-12-23T10:00:00Z", 3},
             Offer{"a minute past midnight", "2026-12-24T00:01", 2, "2026-12-23T23:59:00Z", 3},
             Offer{"a day missed", "2026-12-25T10:00", 2, "2026-12-23T10:00:00Z", 1},
             Offer{"the last day claimed yesterday", "2026-12-24T10:00", 4, "2026-12-23T10:00:00Z", 1},
             Offer{"a stored day beyond the list", "2026-12-24T10:00", 40, "2026-12-23T10:00:00Z", 1},
             Offer{"the clock set back", "2026-12-22T10:00", 2, "2026-12-23T10:00:00Z", -1},
         }) {
        SCOPED_TRACE(offer.name);
        EXPECT_EQ(openAt(offer.now, offer.lastReward, offer.lastTime).availableReward, offer.available);
    }
}

TEST_F(DailyRewardsTest, AClaimStoresTheRewardAndTheTimeToTheMinute) {
    // The 42 seconds are cut off and not rounded, which would have stored 10:18.
    DailyRewards& calendar = openAt("2026-12-24T10:17:42", 1, "2026-12-23T08:00:00Z");
    ASSERT_TRUE(game().press("Calendar/Claim"));
    EXPECT_EQ(world().settings().getInt("LastReward"), 2);
    EXPECT_EQ(world().settings().getText("LastRewardTime"), "2026-12-24T10:17:00Z");
    EXPECT_TRUE(game().logHas("Reward [1500 Coins] Claimed!"));
    EXPECT_EQ(game().text("Calendar/Popup"), "You got 1500 Coins!");
    EXPECT_EQ(calendar.availableReward, 0);
}

TEST_F(DailyRewardsTest, ListenersHearAClaimBeforeItIsPaidAndRecorded) {
    // Registered before the scene is loaded, because the scene's JSON names this type.
    registry.add<ClaimListener>("ClaimListener");
    ClaimListener::heard.clear();
    openAt("2026-12-24T10:00", 0, "", kFourDays, R"(, "onClaimPrize": [{"target": "Ear", "behaviour": "ClaimListener", "op": "heard"}])",
           R"(, {"name": "Ear", "components": [{"type": "ClaimListener"}]})");
    ASSERT_TRUE(game().press("Calendar/Claim"));
    // Listeners run before the payment: they see 0 coins, and the wallet holds 500 only
    // afterwards. One that needs the new balance can't read it at this point.
    EXPECT_EQ(ClaimListener::heard, std::vector<std::string>{"0 coins, not yet recorded"});
    EXPECT_EQ(game::Money::money, 500);
    ASSERT_TRUE(game().press("Calendar/Claim"));
    EXPECT_EQ(ClaimListener::heard.size(), 1U) << "a claim refused tells no listener";
}

TEST_F(DailyRewardsTest, NothingToClaimLogsNothingAndStoresNothing) {
    openAt("2026-12-22T10:00", 2, "2026-12-23T10:00:00Z");
    // The press itself succeeds; it is the claim behind the button that finds nothing to give.
    // With the clock set back the offer is -1, which is kept apart from the 0 that means already
    // claimed, so the error about claiming twice must not appear.
    ASSERT_TRUE(game().press("Calendar/Claim"));
    EXPECT_EQ(world().settings().getInt("LastReward"), 2);
    EXPECT_EQ(world().settings().getText("LastRewardTime"), "2026-12-23T10:00:00Z");
    for (const auto& line : game().history()) EXPECT_EQ(line.text.find("Claimed!"), std::string::npos) << line.text;
    EXPECT_FALSE(game().logHas("Error! The player is trying to claim the same reward twice."));
}

TEST_F(DailyRewardsTest, BuildsOneCellPerRewardDayOnceWhenThePanelFirstOpens) {
    DailyRewards& calendar = openAt("2026-12-24T10:00", 0, "");
    EXPECT_EQ(calendar.cellsBuilt, 4);
    for (int day = 1; day <= 4; ++day) {
        const std::string cell = "Calendar/Days/Day" + std::to_string(day);
        EXPECT_EQ(behaviour<game::DayCell>(cell).day, day);
    }
    EXPECT_EQ(game().text("Calendar/Days/Day4"), "Day 4: 5 Diamonds");
    // Closing and reopening must not build the cells again. The child count is checked beside the
    // counter, since it would also reveal duplicates that the counter missed.
    world().setActive(game().object("Calendar"), false);
    world().setActive(game().object("Calendar"), true);
    game().frames(1);
    EXPECT_EQ(calendar.cellsBuilt, 4);
    EXPECT_EQ(game().object("Calendar/Days").childCount(), 4U);
}

TEST_F(DailyRewardsTest, AnEntryWithoutAmountAndUnitIsAnErrorAndKeepsItsDay) {
    // The unreadable second entry keeps its place, so 2000 Coins remains day 3. Were it dropped,
    // the list would have two entries, and the player who claimed day 2 would be sent back to day
    // 1.
    DailyRewards& calendar = openAt("2026-12-24T10:00", 2, "2026-12-23T10:00:00Z", R"(["500 Coins", "lots", "2000 Coins"])");
    EXPECT_TRUE(game().errorContains("DailyRewards on 'Calendar': reward 2 'lots': expected an amount and a unit"));
    ASSERT_EQ(calendar.entries().size(), 3U);
    EXPECT_EQ(calendar.entries()[2].amount, 2000);
    EXPECT_EQ(calendar.availableReward, 3);
}

TEST_F(DailyRewardsTest, AStoredTimeThatIsNoDateStartsTheCycleAgain) {
    // An unreadable time is treated like no earlier claim: day 1 is offered even though LastReward
    // says 2, and the problem is logged.
    DailyRewards& calendar = openAt("2026-12-24T10:00", 2, "yesterday");
    EXPECT_EQ(calendar.availableReward, 1);
    EXPECT_TRUE(game().errorContains("stored LastRewardTime 'yesterday' is no date"));
}

TEST_F(DailyRewardsTest, AnAvailableRewardSetBeyondTheListClaimsNothing) {
    DailyRewards& calendar = openAt("2026-12-24T10:00", 0, "");
    // Set from outside to a day the four-entry list doesn't have. The press must neither pay nor
    // store a time.
    calendar.availableReward = 9;
    ASSERT_TRUE(game().press("Calendar/Claim"));
    EXPECT_EQ(game::Money::money, 0);
    EXPECT_EQ(world().settings().getText("LastRewardTime"), "");
    EXPECT_EQ(calendar.availableReward, 1) << "the claim works the reward out afresh";
}

TEST_F(DailyRewardsTest, AnEmptyListOffersNothing) {
    // Nothing was ever claimed, which would normally offer day 1, but an empty list has no such
    // day, so the answer is -1.
    EXPECT_EQ(openAt("2026-12-24T10:00", 0, "", "[]").availableReward, -1);
}

}  // namespace
