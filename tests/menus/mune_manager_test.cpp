// The main menu's buttons on the shipped menu scene: panels, outward links and scene loads.

#include <string>

#include "engine/frame/world.hpp"
#include "game/config.hpp"
#include "menus/mune_manager.hpp"
#include "support/game_fixture.hpp"

namespace {

class MuneManagerTest : public cityline::testing::GameTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(game().start("MainMenu"));
        game().frames(1);
    }
    bool visible(const char* path) { return game().object(path).activeInHierarchy(); }
};

TEST_F(MuneManagerTest, StartsWithBothPanelsHiddenAndEachOpensAndClosesAlone) {
    EXPECT_FALSE(visible("Canvas/AllertPanel"));
    EXPECT_FALSE(visible("Canvas/SettingsPanel"));
    auto& menu = behaviour<game::MuneManager>("Menu");
    menu.AllertOn();
    EXPECT_TRUE(visible("Canvas/AllertPanel"));
    EXPECT_FALSE(visible("Canvas/SettingsPanel"));
    // The settings open while the alert is still up, so closing the alert shows that neither
    // panel's switch touches the other.
    menu.OpenSetting();
    menu.AllertOff();
    EXPECT_FALSE(visible("Canvas/AllertPanel"));
    EXPECT_TRUE(visible("Canvas/SettingsPanel"));
    menu.CloseSetting();
    EXPECT_FALSE(visible("Canvas/SettingsPanel"));
}

TEST_F(MuneManagerTest, EachLinkButtonOpensItsLink) {
    struct Link {
        const char* button;
        std::string_view url;
    };
    for (const Link& link : {Link{"Canvas/Rate", game::kStoreLink}, Link{"Canvas/MoreGames", game::kDeveloperPageLink},
                             Link{"Canvas/Privacy", game::kPrivacyPolicyLink}, Link{"Canvas/Facebook", game::kFacebookLink},
                             Link{"Canvas/Instagram", game::kInstagramLink}}) {
        SCOPED_TRACE(link.button);
        ASSERT_TRUE(game().press(link.button));
        EXPECT_EQ(world().linksStandin().timesOpened(link.url), 1U);
    }
}

TEST_F(MuneManagerTest, PlayLoadsTheCityAndHidesTheCloseButtonOfItsFrame) {
    auto& closeButton = game().object("Canvas/CloseREW");
    // Called directly rather than pressed, because a press runs a frame and the load at its end
    // would replace the menu. The button can be checked only before that frame.
    behaviour<game::MuneManager>("Menu").Play();
    EXPECT_FALSE(closeButton.activeSelf());
    game().frames(1);
    EXPECT_EQ(world().currentScene(), "ToCity");
}

TEST_F(MuneManagerTest, BonusLoadsTheBonusLevelAndLeavesTheTimeScale) {
    // A quarter is neither frozen nor normal speed, so a reset to either would be noticed below.
    world().time().setTimeScale(0.25f);
    ASSERT_TRUE(game().press("Canvas/BonusLevel"));
    // The load replaced the menu at the end of the press's frame; the bonus level's own behaviours
    // have not started yet.
    EXPECT_EQ(world().currentScene(), "Bonus");
    EXPECT_FLOAT_EQ(world().time().timeScale(), 0.25f);
}

}  // namespace
