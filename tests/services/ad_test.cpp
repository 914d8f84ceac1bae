// The ad controller, through the engine: loads answered by the stand-in network on its own thread,
// shows, closes, rewards and failures steered from the test, every change seen after a frame.

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/standins/ads_standin.hpp"
#include "game/config.hpp"
#include "services/ad.hpp"
#include "support/game_fixture.hpp"
#include "wallet/money.hpp"

namespace {

using engine::AdKind;
using engine::AdsStandin;
using engine::LogLevel;
using game::Ad;
using game::Money;

// The ids go into the scene and come back in the network's load records, so a test can tell the
// scene's own units from the network's test units.
constexpr const char* kBannerId = "test-ads/banner";
constexpr const char* kInterId = "test-ads/interstitial";
constexpr const char* kRewardId = "test-ads/rewarded";

// A scene with a wallet and one ad controller; `testMode` goes to the controller's field.
std::string adScene(bool testMode = false) {
    // The scene is JSON pieced together from raw strings, so testMode has to be written out as the
    // bare word true or false.
    return std::string(R"({"objects": [
      {"name": "Wallet", "components": [{"type": "Money"}]},
      {"name": "Ads", "components": [{"type": "Ad", "banner_ID": ")") +
           kBannerId + R"(", "inter_ID": ")" + kInterId + R"(", "reward_ID": ")" + kRewardId +
           R"(", "test_mode": )" + (testMode ? "true" : "false") + R"(}]}]})";
}

// The network answers on its own thread and the controller acts on the main loop, so a test steers
// the network, runs frames and then looks. A check made before the frame shows what has not
// happened yet.
class AdTest : public cityline::testing::GameTest {
protected:
    AdsStandin& network() { return world().adsStandin(); }
    // Looked up afresh on each call: several tests start the game again inside a loop, and a
    // reference kept from an earlier round would belong to the earlier run.
    Ad& controller() { return Ad::ad.get(); }

    // Runs one of the controller's operations by name, as a button bound in a scene does.
    void run(const char* op) {
        const platform::OpInfo* info = controller().classInfo().op(op);
        // ASSERT leaves this helper and not the test that called it, so a misspelt operation is
        // reported by name and the test goes on without it.
        ASSERT_NE(info, nullptr) << op;
        world().callOperation(controller(), *info, {});
    }
    // Runs frames until every load asked for so far has been answered and handled.
    void settleLoads() { game().seconds(AdsStandin::defaultLatency + 0.1); }
    // The controller asks for its loads during the first frame, so the wait for answers has to
    // come after that frame.
    void startAndLoad(const std::string& scene = adScene()) {
        startWith("Game", scene);
        game().frames(1);
        settleLoads();
    }

    // The number of lines so far is also the index of the next one, so linesSince(mark()) starts
    // empty and gathers what is written from then on.
    std::size_t mark() { return world().engineLog().lines().size(); }
    std::vector<std::string> linesSince(std::size_t from) {
        std::vector<std::string> texts;
        const auto& lines = world().engineLog().lines();
        for (std::size_t i = from; i < lines.size(); ++i) texts.push_back(lines[i].text);
        return texts;
    }
    // Searches from the start of the log and gives back a copy of the earliest match, or nothing.
    // After a reload it still finds the first load's line if that has the same prefix.
    std::optional<engine::LogLine> lineStartingWith(std::string_view prefix) {
        for (const auto& line : world().engineLog().lines()) {
            if (line.text.starts_with(prefix)) return line;
        }
        return std::nullopt;
    }
    float timeScale() { return world().time().timeScale(); }
    float volume() { return world().audio().volume(); }
};

// The order of the load records is checked by index: rewarded, banner, interstitial. The rewarded
// request must carry no keyword at all, while the other two carry exactly one.
TEST_F(AdTest, StartLoadsEachKindOnceWithTheKeywordOnBannerAndInterstitialOnly) {
    startAndLoad();
    EXPECT_EQ(network().initialiseCalls(), 1);
    EXPECT_EQ(world().time().targetFrameRate(), game::kTargetFrameRate);
    const auto loads = network().loads();
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[0].kind, AdKind::Rewarded);
    EXPECT_TRUE(loads[0].keywords.empty());
    EXPECT_EQ(loads[1].kind, AdKind::Banner);
    EXPECT_THAT(loads[1].keywords, testing::ElementsAre(std::string(game::kAdRequestKeyword)));
    EXPECT_EQ(loads[2].kind, AdKind::Interstitial);
    EXPECT_THAT(loads[2].keywords, testing::ElementsAre(std::string(game::kAdRequestKeyword)));
    const auto banners = network().banners();
    ASSERT_EQ(banners.size(), 1u);
    EXPECT_EQ(banners[0].size.width, 320);
    EXPECT_EQ(banners[0].size.height, 50);
    EXPECT_EQ(banners[0].position, platform::AdPosition::Top);
    EXPECT_TRUE(controller().is_loaded);
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
    // Other lines may stand in between and the order is not checked here, since the load records
    // above already fix the order of the requests.
    EXPECT_THAT(linesSince(0), testing::IsSupersetOf({"Loading the rewarded ad.", "Creating banner view",
                                                      "Loading banner ad.", "Loading the interstitial ad.",
                                                      "is_loaded = true"}));
    // The text after the colon comes from the response info. Matching its first word is enough to
    // show that some arrived, without fixing the rest.
    EXPECT_TRUE(lineStartingWith("Interstitial ad loaded with response : Response "));
    EXPECT_TRUE(lineStartingWith("Rewarded ad loaded with response : Response "));
}

// Follows one interstitial through its whole round: show, opened, closed, reload, and a second
// show through the other operation. Time and volume go to 0 when the opened event is handled and
// back to 1 when the closed one is.
TEST_F(AdTest, ClosingAnInterstitialRestoresTimeAndVolumeAndReloadsInTheLoggedOrder) {
    startAndLoad();
    run("AdShow");
    // mark() is read after the show, so mark() - 1 is the index of the line the show has just
    // written.
    EXPECT_EQ(linesSince(mark() - 1), std::vector<std::string>{"Showing interstitial ad."});
    EXPECT_EQ(timeScale(), 1.0f) << "the opened event is handled on the main loop, in the next frame";
    game().frames(1);
    EXPECT_EQ(timeScale(), 0.0f);
    EXPECT_EQ(volume(), 0.0f);
    EXPECT_TRUE(world().engineLog().has("Interstitial ad full screen content opened."));
    game().frames(10);
    EXPECT_EQ(timeScale(), 0.0f) << "paused while the ad covers the screen";

    world().audio().setVolume(0.25f);  // whatever was set while the ad was open
    const std::size_t beforeClose = mark();
    ASSERT_TRUE(network().closeShowing());
    // Waits until the network's thread has run the close callback. An unchanged log after that
    // proves that the callback left its work for the main loop; without the wait the check could
    // pass merely by being early.
    network().drain();
    EXPECT_EQ(mark(), beforeClose) << "nothing is written from the service's thread";
    game().frames(1);
    // Two lines report the close and differ in the capital of "Ad"; the reload request stands
    // between them. The comparison is exact, so swapping the steps of the close handling fails
    // here.
    EXPECT_EQ(linesSince(beforeClose),
              (std::vector<std::string>{"Interstitial Ad full screen content closed.", "Loading the interstitial ad.",
                                        "Interstitial ad full screen content closed."}));
    EXPECT_EQ(timeScale(), 1.0f);
    // Closing sets full volume and does not go back to the 0.25 set while the ad was open.
    EXPECT_EQ(volume(), 1.0f);
    // The reload has been asked for but not answered, so the flag stays false until the loads
    // settle below.
    EXPECT_FALSE(controller().is_loaded);

    settleLoads();
    EXPECT_EQ(network().loadCount(AdKind::Interstitial), 2);
    EXPECT_TRUE(controller().is_loaded);
    run("AdShowAlt");
    // No frame runs between the show and this check: the count is the network's own and does not
    // wait for the controller to handle the event.
    EXPECT_EQ(network().openedCount(AdKind::Interstitial), 2) << "the reloaded interstitial shows";
}

// One operation that shows a full-screen ad, with the operation that loads its kind and the log
// texts that go with it. Two tests walk the table and put every path through the same steps.
struct ShowPath {
    const char* show;
    const char* load;
    AdKind kind;
    // Matched as a prefix with case counting: the interstitial's load failure begins with a small
    // letter, its open failure with a capital.
    const char* loadFailure;
    const char* openFailure;
    const char* reloading;
};

// Two operations for each kind. ShowInterstitialAd is not among them because it writes an error
// line when no ad is ready, which would break the silence the next test asks for.
const ShowPath kShowPaths[] = {
    {"AdShow", "LoadInterstitialAd", AdKind::Interstitial, "interstitial ad failed to load an ad with error : ",
     "Interstitial ad failed to open full screen content with error : ", "Loading the interstitial ad."},
    {"AdShowAlt", "LoadInterstitialAd", AdKind::Interstitial, "interstitial ad failed to load an ad with error : ",
     "Interstitial ad failed to open full screen content with error : ", "Loading the interstitial ad."},
    {"AdReward", "LoadRewardedAd", AdKind::Rewarded, "Rewarded ad failed to load an ad with error : ",
     "Rewarded ad failed to open full screen content with error : ", "Loading the rewarded ad."},
    {"ShowRewardedAd", "LoadRewardedAd", AdKind::Rewarded, "Rewarded ad failed to load an ad with error : ",
     "Rewarded ad failed to open full screen content with error : ", "Loading the rewarded ad."},
};

TEST_F(AdTest, AFailedLoadLeavesEveryLaterShowSilentUntilALoadIsAskedFor) {
    for (const ShowPath& path : kShowPaths) {
        SCOPED_TRACE(path.show);
        startWith("Game", adScene());
        // Has to come before the first frame, in which the controller asks for its loads; later,
        // those loads could be filled.
        network().setFill(false);
        game().frames(1);
        settleLoads();
        const auto failure = lineStartingWith(path.loadFailure);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->level, LogLevel::Error);
        EXPECT_THAT(failure->text, testing::HasSubstr("no fill"));

        // The network could serve ads again from here, so the silence that follows is due to the
        // controller holding no ad and asking for none.
        network().setFill(true);
        const std::size_t quiet = mark();
        for (int attempt = 0; attempt < 3; ++attempt) {
            run(path.show);
            game().seconds(1.0);
        }
        EXPECT_TRUE(linesSince(quiet).empty()) << "no show, no line, no retry";
        EXPECT_EQ(network().showCount(path.kind), 0);
        // The one load is the request made at start. A hidden retry in the three seconds above
        // would make it 2.
        EXPECT_EQ(network().loadCount(path.kind), 1);

        run(path.load);
        settleLoads();
        run(path.show);
        game().frames(1);
        EXPECT_EQ(network().openedCount(path.kind), 1);
        EXPECT_EQ(timeScale(), 0.0f);
    }
}

// Here the load succeeds and the presentation fails. The game must not be left paused and muted,
// because an ad that never opened sends no close to undo it.
TEST_F(AdTest, AFullScreenAdThatFailsToOpenIsReleasedAndReloadedWithoutPausing) {
    for (const ShowPath& path : kShowPaths) {
        SCOPED_TRACE(path.show);
        startAndLoad();
        // Set after the loads have settled, so a good ad is held and it is the opening that goes
        // wrong.
        network().setOpenFails(true);
        run(path.show);
        // Taken after the show, so any line the show wrote itself is left out and the two lines
        // counted below come from the frame that handles the failure.
        const std::size_t before = mark();
        game().frames(1);
        const auto lines = linesSince(before);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_THAT(lines[0], testing::StartsWith(path.openFailure));
        EXPECT_THAT(lines[0], testing::HasSubstr("could not be presented"));
        // mark() was the size of the log, so it is now the index of the first line written since,
        // the same line as lines[0].
        EXPECT_EQ(world().engineLog().lines()[before].level, LogLevel::Error);
        EXPECT_EQ(lines[1], path.reloading);
        EXPECT_EQ(timeScale(), 1.0f);
        EXPECT_EQ(volume(), 1.0f);
        if (path.kind == AdKind::Interstitial) {
            EXPECT_TRUE(controller().is_loaded) << "unchanged by a failure to open";
        }
        // The reload was already asked for in the frame above. Openings must work again before the
        // replacement is shown, or it would fail in the same way.
        network().setOpenFails(false);
        settleLoads();
        run(path.show);
        game().frames(1);
        // The failed attempt does not count as opened, so the reloaded ad brings the count to 1
        // and not 2.
        EXPECT_EQ(network().openedCount(path.kind), 1) << "the reloaded ad opens";
    }
}

// Type and amount are what the network reports with the reward. The operation decides the log
// line: AdReward writes a fixed text, ShowRewardedAd repeats the type and the amount.
struct RewardCase {
    const char* op;
    const char* type;
    double amount;
    const char* line;
};

// What the network names as the reward has no effect on the payment. Each of the six rows adds
// 5000, so the wallet goes from 1234 to 31234.
TEST_F(AdTest, ARewardOfAnyTypeAndAmountPaysExactly5000CoinsOnTheMainLoop) {
    // The amounts cover zero, a fraction, a negative and one large enough for a stream's default
    // format to turn into 2.5e+07, while the log must show 25000000 in full.
    const RewardCase cases[] = {
        {"AdReward", "coins", 10, "Reward Success"},
        {"AdReward", "", 0, "Reward Success"},
        {"ShowRewardedAd", "coins", 10, "Rewarded ad rewarded the user. Type: coins, amount: 10."},
        {"ShowRewardedAd", "diamonds", 2.5, "Rewarded ad rewarded the user. Type: diamonds, amount: 2.5."},
        {"ShowRewardedAd", "gold", 25000000, "Rewarded ad rewarded the user. Type: gold, amount: 25000000."},
        {"ShowRewardedAd", "debt", -3, "Rewarded ad rewarded the user. Type: debt, amount: -3."},
    };
    startAndLoad();
    Money::money = 1234;
    for (const RewardCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Read again in each round because the wallet keeps the payments of the rows before; the
        // checks are on the difference.
        const std::int32_t before = Money::money;
        run(c.op);
        game().frames(1);
        ASSERT_EQ(network().showing(), AdKind::Rewarded);
        EXPECT_EQ(timeScale(), 0.0f);

        ASSERT_TRUE(network().rewardShowing(c.type, c.amount));
        network().drain();  // the service's callback has run on its thread
        EXPECT_EQ(Money::money, before) << "not paid on the service's thread";
        game().frames(1);
        EXPECT_EQ(Money::money, before + 5000);
        EXPECT_EQ(world().engineLog().lines().back().text, c.line);
        EXPECT_EQ(game().setting("money"), before + 5000) << "the wallet's save of that frame stores it";
        EXPECT_FALSE(network().rewardShowing(c.type, c.amount)) << "one reward per show";

        const std::size_t beforeClose = mark();
        ASSERT_TRUE(network().closeShowing());
        game().frames(1);
        EXPECT_EQ(linesSince(beforeClose),
                  (std::vector<std::string>{"Rewarded Ad full screen content closed.", "Loading the rewarded ad.",
                                            "Rewarded ad full screen content closed."}));
        EXPECT_EQ(timeScale(), 1.0f);
        EXPECT_EQ(volume(), 1.0f);
        // The coins come from the reward event alone: closing the ad afterwards adds nothing.
        EXPECT_EQ(Money::money, before + 5000);
        // Closing has only asked for the next ad. Without this wait the next row would find
        // nothing to show.
        settleLoads();
    }
}

// The controller outlives its scene, and a later scene brings a copy of its own. The copy has to
// go before it touches the network, or there would be a second banner and a second set of loads.
TEST_F(AdTest, ASecondControllerArrivingWithALaterSceneDestroysItselfAndTheFirstKeepsItsAds) {
    ASSERT_TRUE(game().start());  // the game's first scene carries the controller
    game().frames(1);
    settleLoads();
    Ad* first = Ad::ad.getIfAlive();
    ASSERT_NE(first, nullptr);
    const auto loadsBefore = network().loads().size();

    world().loadScene("ToCity");
    game().frames(1);
    ASSERT_EQ(world().currentScene(), "ToCity");
    // Looks through the scene's roots anew each time. The removed copy is still listed in the
    // frame it arrives in and gone after the next, so a kept list would hold stale pointers.
    const auto copies = [&] {
        std::vector<platform::SceneObject*> found;
        for (platform::SceneObject* root : world().roots("ToCity")) {
            if (root->name() == "Ads") found.push_back(root);
        }
        return found;
    };
    ASSERT_EQ(copies().size(), 1u) << "the copy came with the scene";
    EXPECT_TRUE(copies()[0]->destroyed()) << "and removed itself in its wake-up hook";
    EXPECT_EQ(copies()[0]->findComponent<Ad>(), nullptr);
    game().frames(1);
    EXPECT_TRUE(copies().empty()) << "gone at the end of the frame";

    EXPECT_EQ(Ad::ad.getIfAlive(), first);
    // The first controller's object is found under the persistent prefix and not in ToCity, which
    // shows that it was carried over and not made again.
    EXPECT_EQ(world().find("persistent:Ads"), &first->gameObject());
    EXPECT_EQ(network().initialiseCalls(), 1);
    EXPECT_EQ(network().loads().size(), loadsBefore) << "the copy loads nothing";
    EXPECT_EQ(network().bannersCreated(), 1);
    EXPECT_TRUE(network().anyBannerVisible());
    EXPECT_TRUE(first->is_loaded);
    // The ad was loaded before the scene changed, so showing it proves that the surviving
    // controller still holds it and that the copy did not replace it.
    run("AdShow");
    game().frames(1);
    EXPECT_EQ(network().openedCount(AdKind::Interstitial), 1) << "the interstitial loaded in the first scene shows";
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

TEST_F(AdTest, TestModeUsesTheNetworksTestUnitsWhichServeAdsWhenNoOtherAdIsThere) {
    for (const bool testMode : {false, true}) {
        SCOPED_TRACE(testMode ? "test mode" : "the scene's units");
        game().addScene("Game", adScene(testMode));
        ASSERT_TRUE(game().start("Game"));
        network().setFill(false);  // the network has no ad for the game's own units
        game().frames(1);
        settleLoads();
        // In test mode the ids must be the network's own test units; otherwise they are the three
        // written into the scene, and the test mode scene carries those too.
        const platform::AdUnitIds expected =
            testMode ? network().testUnitIds() : platform::AdUnitIds{kBannerId, kInterId, kRewardId};
        for (const auto& load : network().loads()) {
            const std::string& unit = load.kind == AdKind::Banner         ? expected.banner
                                      : load.kind == AdKind::Interstitial ? expected.interstitial
                                                                          : expected.rewarded;
            EXPECT_EQ(load.unitId, unit) << engine::adKindName(load.kind);
        }
        EXPECT_EQ(network().loads().size(), 3u);
        EXPECT_EQ(network().banners().at(0).unitId, expected.banner);

        // Only test mode gets ads to show: the banner, an interstitial and a rewarded ad that pays.
        EXPECT_EQ(network().anyBannerVisible(), testMode);
        EXPECT_EQ(controller().is_loaded, testMode);
        // Both modes go through the same steps. The results of closing and rewarding are not
        // asserted, because without test mode no ad is on screen for them to act on; the counts
        // and the coins at the end tell the modes apart.
        Money::money = 0;
        run("AdShow");
        game().frames(1);
        network().closeShowing();
        run("ShowRewardedAd");
        game().frames(1);
        network().rewardShowing("coins", 10);
        network().closeShowing();
        game().frames(2);
        EXPECT_EQ(network().openedCount(AdKind::Interstitial), testMode ? 1 : 0);
        EXPECT_EQ(network().openedCount(AdKind::Rewarded), testMode ? 1 : 0);
        EXPECT_EQ(Money::money, testMode ? game::kRewardedAdCoins : 0);
    }
}

// Only the exact value 1 blocks showing: unset, 0 and 2 all let the banner show. Hiding works
// whatever is stored.
TEST_F(AdTest, StoredAdsOneStopsBannerShowButNotBannerHide) {
    const std::optional<int> stored[] = {std::nullopt, 0, 1, 2};
    for (const auto value : stored) {
        SCOPED_TRACE(value ? std::to_string(*value) : "unset");
        startAndLoad();
        // Written after the controller has started and still obeyed by the next BannerShow. Unset
        // comes first and later rounds write their own value, so no round depends on what an
        // earlier one stored.
        if (value) world().settings().setInt("ads", *value);
        EXPECT_TRUE(network().anyBannerVisible()) << "a loaded banner shows by the service's default";
        run("BannerHide");
        EXPECT_FALSE(network().anyBannerVisible());
        run("BannerShow");
        // An empty optional compares unequal to 1, so the unset case expects a visible banner
        // without a branch of its own.
        EXPECT_EQ(network().anyBannerVisible(), value != 1);
        run("BannerShow");
        run("BannerHide");
        EXPECT_FALSE(network().anyBannerVisible());
    }
}

// Follows the count of views made and destroyed: 2 made and 1 destroyed after the replacement, 2
// and 2 after DestroyAd, and a third made when a load finds no view.
TEST_F(AdTest, BannerViewsAreReplacedAndReleasedAndShowHideWithoutOneDoNothing) {
    startAndLoad();
    run("CreateBannerView");
    EXPECT_EQ(network().bannersCreated(), 2);
    EXPECT_EQ(network().bannersDestroyed(), 1) << "the old view is released before it is forgotten";
    EXPECT_FALSE(network().anyBannerVisible()) << "a new view is empty until loaded";
    run("Load_banner");
    settleLoads();
    EXPECT_EQ(network().bannersCreated(), 2) << "a view exists, so none is made";
    EXPECT_TRUE(network().anyBannerVisible());

    const std::size_t before = mark();
    run("DestroyAd");
    run("DestroyAd");
    run("BannerShow");
    run("BannerHide");
    // Of the four calls only the first has a view to work on. The second DestroyAd, the show and
    // the hide write nothing, and the destroyed count stops at 2.
    EXPECT_EQ(linesSince(before), std::vector<std::string>{"Destroying banner ad."});
    EXPECT_EQ(network().bannersDestroyed(), 2);
    EXPECT_FALSE(network().anyBannerVisible());
    run("LoadBanner");
    EXPECT_EQ(network().bannersCreated(), 3) << "loading without a view makes one";
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

// AdShow and AdShowAlt say nothing when no ad is ready, while ShowInterstitialAd writes an error.
// None of the three may pass the request on to the network.
TEST_F(AdTest, ShowingAnInterstitialBeforeOneIsReady) {
    startWith("Game", adScene());
    game().frames(1);  // loads asked for, not answered
    const std::size_t before = mark();
    run("AdShow");
    run("AdShowAlt");
    EXPECT_EQ(mark(), before) << "AdShow is silent";
    run("ShowInterstitialAd");
    // ASSERT, because the checks after it read the last line and would otherwise judge a line from
    // before the show.
    ASSERT_EQ(mark(), before + 1);
    EXPECT_EQ(world().engineLog().lines().back().text, "Interstitial ad is not ready yet.");
    EXPECT_EQ(world().engineLog().lines().back().level, LogLevel::Error);
    EXPECT_EQ(network().showCount(AdKind::Interstitial), 0);

    settleLoads();
    run("ShowInterstitialAd");
    EXPECT_EQ(world().engineLog().lines().back().text, "Showing interstitial ad.");
    EXPECT_EQ(world().engineLog().lines().back().level, LogLevel::Info);
    EXPECT_EQ(network().showCount(AdKind::Interstitial), 1);
}

// The held ad is let go when the new load is asked for, not when it is answered, so there is a gap
// in which AdShow finds nothing.
TEST_F(AdTest, LoadingWhileAnInterstitialIsReadyReleasesTheHeldOne) {
    startAndLoad();
    ASSERT_TRUE(controller().is_loaded);
    run("LoadInterstitialAd");
    EXPECT_EQ(world().engineLog().lines().back().text, "Loading the interstitial ad.");
    run("AdShow");
    EXPECT_EQ(network().showCount(AdKind::Interstitial), 0) << "the released ad cannot be shown";
    settleLoads();
    EXPECT_EQ(network().loadCount(AdKind::Interstitial), 2);
    // Two shows with no frame between them: the first uses up the loaded ad, so the second must
    // not reach the network and the count stays at 1.
    run("AdShow");
    run("AdShow");
    game().frames(1);
    EXPECT_EQ(network().showCount(AdKind::Interstitial), 1) << "the new ad shows, once";
    EXPECT_EQ(network().openedCount(AdKind::Interstitial), 1);

    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

// The network may answer a filled load without response info: the controller logs the load with
// nothing after the colon and goes on as with any loaded ad.
TEST_F(AdTest, AnAdLoadedWithoutResponseInfoIsLoggedWithAnEmptyResponseAndShows) {
    startWith("Game", adScene());
    // Switched off before the first frame, so the loads asked for in that frame are already
    // answered without it.
    network().setResponseInfo(false);
    game().frames(1);
    settleLoads();
    EXPECT_EQ(world().engineLog().count("Interstitial ad loaded with response : "), 1u);
    EXPECT_EQ(world().engineLog().count("Rewarded ad loaded with response : "), 1u);
    EXPECT_TRUE(controller().is_loaded);
    run("AdShow");
    game().frames(1);
    EXPECT_EQ(network().showing(), AdKind::Interstitial);
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

// The controller reads the response info of each load as the load reaches it: loads asked for
// while the network gave info that complete after it stopped are logged with nothing after the
// colon, and the rewarded ad among them still shows and pays; the reloads after the shows, once
// the network gives info again, are logged with their own.
TEST_F(AdTest, EachLoadIsLoggedWithTheResponseInfoItArrivedWith) {
    startWith("Game", adScene());
    game().frames(1);
    ASSERT_EQ(network().loadCount(AdKind::Interstitial), 1);
    ASSERT_EQ(network().loadCount(AdKind::Rewarded), 1);
    // The requests are out but not answered, as the two counts above confirm. Changing the setting
    // at this point separates the moment of asking from the moment of arrival.
    network().setResponseInfo(false);
    settleLoads();
    EXPECT_EQ(world().engineLog().count("Interstitial ad loaded with response : "), 1u);
    EXPECT_EQ(world().engineLog().count("Rewarded ad loaded with response : "), 1u);
    // A load line is in the log for both kinds, and none goes on with the word that opens the
    // response info, so the part after the colon is empty.
    EXPECT_FALSE(lineStartingWith("Interstitial ad loaded with response : Response "));
    EXPECT_FALSE(lineStartingWith("Rewarded ad loaded with response : Response "));

    // Has to be on again before the ads are closed, because each close asks for the reload whose
    // line is checked at the end.
    network().setResponseInfo(true);
    run("ShowRewardedAd");
    game().frames(1);
    ASSERT_TRUE(network().rewardShowing("coins", 10));
    // The reward and the close are sent with no frame between them, so both are handled in the one
    // that follows, and the coins must still be paid.
    ASSERT_TRUE(network().closeShowing());
    game().frames(1);
    EXPECT_EQ(Money::money, game::kRewardedAdCoins);
    run("AdShow");
    game().frames(1);
    ASSERT_TRUE(network().closeShowing());
    game().frames(1);
    settleLoads();
    EXPECT_EQ(network().loadCount(AdKind::Interstitial), 2);
    EXPECT_EQ(network().loadCount(AdKind::Rewarded), 2);
    for (const std::string kind : {"Interstitial", "Rewarded"}) {
        // The search gives the earliest match. The first loads were logged without this text, so
        // the line found belongs to the reload.
        const auto line = lineStartingWith(kind + " ad loaded with response : Response ");
        ASSERT_TRUE(line) << kind;
        const std::string unit = kind == "Interstitial" ? kInterId : kRewardId;
        // The id at the end of the line ties the response to its own unit, so info mixed up
        // between the two kinds would be noticed.
        EXPECT_TRUE(line->text.ends_with("ad unit " + unit + ", filled.")) << line->text;
    }
    EXPECT_EQ(world().engineLog().errorCount(), 0u);
}

// A loaded ad that goes stale cannot be shown: the shows are silent (the one for buttons says it is
// not ready) and nothing reloads it, until a load is asked for.
TEST_F(AdTest, AnExpiredAdIsNotShownUntilALoadReplacesIt) {
    startAndLoad();
    network().expireLoaded();
    run("AdShow");
    run("AdReward");
    run("ShowInterstitialAd");
    // Frames run before the checks, so an opening or a reload set off by the three shows would
    // have had time to appear.
    game().frames(2);
    EXPECT_FALSE(network().showing());
    EXPECT_EQ(network().showCount(AdKind::Interstitial), 0);
    EXPECT_EQ(network().showCount(AdKind::Rewarded), 0);
    // The single line comes from ShowInterstitialAd; AdShow met the same stale ad and wrote
    // nothing.
    EXPECT_EQ(world().engineLog().count("Interstitial ad is not ready yet."), 1u);
    EXPECT_EQ(network().loadCount(AdKind::Interstitial), 1);
    EXPECT_EQ(timeScale(), 1.0f);

    // Asking for a load is the way out of this state: the fresh interstitial takes the place of
    // the stale one and the ordinary show works again.
    run("LoadInterstitialAd");
    settleLoads();
    run("AdShow");
    game().frames(1);
    EXPECT_EQ(network().showing(), AdKind::Interstitial);
}

}  // namespace
