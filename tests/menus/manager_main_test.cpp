// The city manager on the shipped city: the rate prompt's mark, the buttons, the notice's restart.

#include "menus/manager_main.hpp"
#include "support/game_fixture.hpp"

namespace {

using game::ManagerMain;

class ManagerMainTest : public cityline::testing::GameTest {
protected:
    void startCity() {
        ASSERT_TRUE(game().start("ToCity"));
        game().frames(1);
    }
    bool visible(const char* path) { return game().object(path).activeInHierarchy(); }
    ManagerMain& manager() { return behaviour<ManagerMain>("Manager"); }
};

TEST_F(ManagerMainTest, TwoRatingsBeforeThePromptShowItOnceAndMarkIt) {
    startCity();
    manager().Rating();
    game().seconds(2);
    manager().Rating();
    // The first call is now 4.1 s old and the second 2.1 s, so only the first has shown the
    // prompt. The next wait brings the second to 4.1 s.
    game().seconds(2.1);
    EXPECT_TRUE(visible("Canvas/RatePanel"));
    EXPECT_EQ(game().setting("rateInt"), 1);
    ASSERT_TRUE(game().press("Canvas/RatePanel/No"));
    EXPECT_FALSE(visible("Canvas/RatePanel"));
    // The second call was scheduled before the mark: it runs and shows the prompt again.
    game().seconds(2);
    EXPECT_TRUE(visible("Canvas/RatePanel"));
    EXPECT_EQ(game().setting("rateInt"), 1);
    ASSERT_TRUE(game().press("Canvas/RatePanel/No"));
    manager().Rating();
    game().seconds(5);
    EXPECT_FALSE(visible("Canvas/RatePanel")) << "once marked, Rating schedules nothing";
    EXPECT_TRUE(world().linksStandin().opened().empty()) << "declining opens no page";
}

TEST_F(ManagerMainTest, BonusStartsTheLevelAtTimeScaleOneFromAFrozenCity) {
    startCity();
    // Starting from zero shows that the scale of one below is set on the way to the level, not
    // left over.
    world().time().setTimeScale(0.0f);
    ASSERT_TRUE(game().press("Canvas/CityButtons/Bonus"));
    game().frames(1);
    EXPECT_EQ(world().currentScene(), "Bonus");
    EXPECT_EQ(world().time().timeScale(), 1.0f);
}

TEST_F(ManagerMainTest, MoreGamesOpensTheDeveloperPageAndTasHazarDoesNothing) {
    startCity();
    ASSERT_TRUE(game().press("Canvas/CityButtons/TasHazar"));
    EXPECT_TRUE(world().linksStandin().opened().empty());
    EXPECT_EQ(world().currentScene(), "ToCity");
    ASSERT_TRUE(game().press("Canvas/CityButtons/MoreGames"));
    EXPECT_EQ(world().linksStandin().opened(),
              std::vector<std::string>{"https://play.google.com/store/apps/developer?id=Cityline+Studio"});
}

TEST_F(ManagerMainTest, AReloadedCityStartsTheNoticeCycleAfresh) {
    startCity();
    game().seconds(103);
    ASSERT_TRUE(visible("Canvas/AdText"));
    world().scenes().loadScene("ToCity");
    game().frames(2);
    EXPECT_FALSE(visible("Canvas/AdText"));
    // The new city's arrival shows the interstitial loaded meanwhile.
    EXPECT_TRUE(world().adsStandin().closeShowing());
    game().frames(1);
    EXPECT_EQ(world().time().timeScale(), 1.0f);
    // The waits add up to 100.1 s, with the notice due in the last 0.3 s. Had the 103 s before the
    // reload counted, it would show at once.
    game().seconds(99.8);
    EXPECT_FALSE(visible("Canvas/AdText"));
    game().seconds(0.3);
    EXPECT_TRUE(visible("Canvas/AdText"));
}

}  // namespace
