// The player's trigger router on the shipped city: pickups, the finish, gates and zone panels.

#include "engine/animation/animator.hpp"
#include "engine/animation/sound_source.hpp"
#include "engine/scene/components.hpp"
#include "missions/ui.hpp"
#include "support/city.hpp"
#include "wallet/money.hpp"
#include "wallet/personage_scr.hpp"

namespace {

using game::Money;

class PersonageScrTest : public cityline::testing::CityTest {
protected:
    // Each pulse of the display plays its cash sound once, so this count tells how many pulses the
    // pickups asked for.
    int cashPlays() { return behaviour<engine::SoundSourceComponent>("Canvas/HUD").playCount(); }
};

TEST_F(PersonageScrTest, ACoinPaysOneHundredDisappearsAndPulsesTheDisplayOnce) {
    startCity();
    walkInto("Pickups/Coin1");
    EXPECT_EQ(Money::money, 100);
    // The pickup is removed from the scene, not just hidden from view, so the lookup finds
    // nothing.
    EXPECT_EQ(game().find("Pickups/Coin1"), nullptr);
    EXPECT_EQ(cashPlays(), 1);
    EXPECT_EQ(behaviour<engine::AnimatorComponent>("Canvas/HUD").currentState(), "bigsmall");
    // Leaving the spot must neither pay again nor take the coins back.
    walkAway();
    EXPECT_EQ(Money::money, 100);
}

TEST_F(PersonageScrTest, TwoCoinsTouchedOnOneFrameCountTwoHundred) {
    startCity();
    // The player is set down at a point that touches both coins, where walking into one by name
    // would aim at a single coin. Each coin pays its own 100 and asks for its own pulse.
    game().object("Player").setPosition({10.4f, 1, 0});
    game().frames(2);
    EXPECT_EQ(Money::money, 200);
    EXPECT_EQ(cashPlays(), 2);
    // The label is checked after one more frame, since a change to the wallet may reach the
    // display only on the frame that follows.
    game().frames(1);
    EXPECT_EQ(game().text("Canvas/HUD/Coins"), "200");
}

TEST_F(PersonageScrTest, ADiamondAddsExactlyOne) {
    startCity();
    walkInto("Pickups/Diamond1");
    EXPECT_EQ(Money::diamond, 1);
    EXPECT_EQ(Money::money, 0);
}

TEST_F(PersonageScrTest, AFinishFreezesTheGameAndShowsTheFinishPanel) {
    startCity();
    walkInto("Finish");
    // A time scale of 0 stops game time, while the panel must still be shown.
    EXPECT_EQ(world().time().timeScale(), 0.0f);
    EXPECT_TRUE(visible("Canvas/FinishPanel"));
}

TEST_F(PersonageScrTest, ZonePanelsFollowThePlayerInAndOut) {
    startCity();
    // Each panel must close again on leaving before the next zone is tried, so one zone cannot
    // pass on a state left by the other.
    for (auto [zone, panel] : {std::pair{"BonusZone", "Canvas/BonusPanel"}, std::pair{"CarShopZone", "Canvas/CarShopPanel"}}) {
        walkInto(zone);
        EXPECT_TRUE(visible(panel)) << zone;
        walkAway();
        EXPECT_FALSE(visible(panel)) << zone;
    }
}

TEST_F(PersonageScrTest, AGateCountsOnceAndKeepsItsLook) {
    startCity();
    walkInto("ZoneA");
    // The mission is started from its panel first, and the gate's count is then read from the UI
    // behaviour on "ZoneA", not from the player.
    ASSERT_TRUE(game().press("Canvas/MissionPanel/Play"));
    walkInto("Gates/Gate1");
    EXPECT_EQ(behaviour<game::UI>("ZoneA").gateIndex, 1);
    EXPECT_EQ(behaviour<engine::SoundSourceComponent>("Player").playCount(), 1);
    EXPECT_NE(game().find("Gates/Gate1"), nullptr) << "the gate stays in place";
    // Only the collider is taken off the gate, which keeps the object in view but leaves nothing
    // to trigger a second count.
    EXPECT_EQ(game().object("Gates/Gate1").findComponent<platform::Collider>(), nullptr) << "but cannot be passed again";
    walkAway();
    // After the player has left and been set down again, the index must still be 1.
    game().object("Player").setPosition({35, 1, 40});
    game().frames(2);
    EXPECT_EQ(behaviour<game::UI>("ZoneA").gateIndex, 1);
}

TEST_F(PersonageScrTest, OtherTagsDoNothing) {
    // No object gives a position, so all three share one place and both triggers overlap the
    // player from the start. One trigger carries the player's own tag and the other a tag of its
    // own, and neither may log an error, pay coins or stop the time.
    const std::string scene = R"({"animators": {"P": {"states": [{"name": "idle"}, {"name": "bigsmall"}]}}, "objects": [
        {"name": "Player", "tag": "Player", "components": [{"type": "BoxCollider", "kinematic": true}, {"type": "PersonageScr"}]},
        {"name": "Other", "tag": "Player", "components": [{"type": "BoxCollider", "trigger": true}]},
        {"name": "Pool", "tag": "Water", "components": [{"type": "BoxCollider", "trigger": true}]}]})";
    startWith("Tags", scene);
    game().frames(3);
    EXPECT_EQ(world().engineLog().errorCount(), 0u) << lastLogLine();
    EXPECT_EQ(Money::money, 0);
    EXPECT_EQ(world().time().timeScale(), 1.0f);
}

}  // namespace
