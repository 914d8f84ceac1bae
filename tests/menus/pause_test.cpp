// The pause menu on the shipped city: pausing twice, continuing from a slowed game, a scene that
// arrives frozen and muted, and the panel's links.

#include <string>
#include <vector>

#include "engine/standins/ads_standin.hpp"
#include "services/ad.hpp"
#include "support/game_fixture.hpp"

namespace {

// Pauses and continues the city through its buttons and reads back the three things a pause
// changes: time scale, volume and the panel's visibility. Other tests load a scene while the game
// is frozen and muted, and follow the panel's links while it stays paused.
class PauseTest : public cityline::testing::GameTest {
protected:
    void startCity() {
        ASSERT_TRUE(game().start("ToCity"));
        game().frames(1);
    }
    float timeScale() { return world().time().timeScale(); }
    float volume() { return world().audio().volume(); }
    bool visible(const char* path) { return game().object(path).activeInHierarchy(); }
};

// The first pause comes before the city's interstitial has loaded, so it has nothing to show; the
// second, once the ad is there, shows it: each pause asks the ad controller again.
TEST_F(PauseTest, ASecondPauseAttemptsAnotherInterstitialAndChangesNothingElse) {
    startCity();
    ASSERT_TRUE(game().press("Canvas/PauseButton"));
    ASSERT_FALSE(game::Ad::ad->is_loaded) << "the first pause came before the interstitial loaded";
    game().seconds(engine::AdsStandin::defaultLatency + 0.1);  // real time: loads run on while frozen
    ASSERT_TRUE(game::Ad::ad->is_loaded);
    ASSERT_EQ(world().adsStandin().showCount(engine::AdKind::Interstitial), 0);

    ASSERT_TRUE(game().press("Canvas/PauseButton"));
    const std::vector<engine::AdShowRecord> shows = world().adsStandin().shows();
    ASSERT_EQ(shows.size(), 1u) << "the second pause attempted the interstitial";
    EXPECT_EQ(shows[0].kind, engine::AdKind::Interstitial);
    EXPECT_EQ(shows[0].unitId, "cityline-ads/4810-2291/interstitial-play");
    EXPECT_EQ(shows[0].outcome, engine::ShowOutcome::Opened);
    EXPECT_EQ(game().logCount("Showing interstitial ad."), 1u);
    game().frames(1);  // the game hears the ad open
    EXPECT_EQ(timeScale(), 0.0f);
    EXPECT_EQ(volume(), 0.0f);
    EXPECT_TRUE(visible("Canvas/PausePanel"));
}

TEST_F(PauseTest, ContinuingFromASlowedGameResumesAtOne) {
    startCity();
    // A scale other than one tells the two outcomes apart: continuing sets one and does not bring
    // back the 0.8 from before the pause.
    world().time().setTimeScale(0.8f);
    ASSERT_TRUE(game().press("Canvas/PauseButton"));
    ASSERT_TRUE(game().press("Canvas/PausePanel/Continue"));
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(volume(), 1.0f);
    EXPECT_FALSE(visible("Canvas/PausePanel"));
}

TEST_F(PauseTest, ASceneLoadedFrozenAndMutedStartsAtOne) {
    startCity();
    world().time().setTimeScale(0.0f);
    world().audio().setVolume(0.0f);
    world().scenes().loadScene("Bonus");
    // A load takes effect at the end of a frame, so the new scene's behaviours first run in the
    // second one.
    game().frames(2);
    EXPECT_EQ(world().currentScene(), "Bonus");
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(volume(), 1.0f);
}

TEST_F(PauseTest, ThePanelsLinksOpenTheirPagesAndRewardAdNothing) {
    startCity();
    ASSERT_TRUE(game().press("Canvas/PauseButton"));
    for (const char* button : {"Rate", "MoreGames", "Facebook", "RewardAd"}) {
        ASSERT_TRUE(game().press(std::string("Canvas/PausePanel/") + button)) << button;
    }
    // The whole list is compared, order included, so a page opened by the fourth button would make
    // it too long.
    EXPECT_EQ(world().linksStandin().opened(),
              (std::vector<std::string>{"https://play.google.com/store/apps/details?id=org.cityline.opencity",
                                        "https://play.google.com/store/apps/developer?id=Cityline+Studio",
                                        "https://www.facebook.com/citylinestudio"}));
    EXPECT_EQ(timeScale(), 0.0f) << "links leave the pause as it is";
}

}  // namespace
