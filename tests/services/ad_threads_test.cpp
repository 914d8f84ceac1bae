// The ad controller and the consent request under ThreadSanitizer: the stand-ins call back on their
// thread while the main loop runs frames, and a player thread closes ads, earns rewards and answers
// consent forms at any moment. No callback may touch game state off the main loop.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/ads_standin.hpp"
#include "engine/consent_standin.hpp"
#include "services/ad.hpp"
#include "support/game_fixture.hpp"
#include "wallet/money.hpp"

namespace {

using engine::AdKind;
using game::Ad;
using game::Money;

class AdThreadsTest : public cityline::testing::GameTest {};

TEST_F(AdThreadsTest, CallbacksFromTheServiceThreadNeverRaceTheFrameAndEveryRewardIsPaidOnce) {
    ASSERT_TRUE(game().start());  // the game's first scene: wallet, ad controller, consent request
    engine::AdsStandin& network = world().adsStandin();
    engine::ConsentStandin& consent = world().consentStandin();
    network.setLatency(0.0);  // loads answer at once, on the service's thread
    game().frames(1);

    std::atomic<bool> stop{false};
    std::atomic<int> rewardsEarned{0};
    std::atomic<int> closes{0};
    // The player: acts between, and during, the main loop's frames.
    std::thread player([&] {
        int turn = 0;
        while (!stop.load()) {
            ++turn;
            if (network.rewardShowing("coins", turn)) rewardsEarned.fetch_add(1);
            if (turn % 2 == 0 && network.closeShowing()) closes.fetch_add(1);
            if (turn % 7 == 0 && consent.formShowing()) consent.answerNextForm(engine::ConsentAnswer::Dismiss);
            std::this_thread::yield();
        }
    });

    for (int frame = 0; frame < 600; ++frame) {
        Ad& controller = Ad::ad.get();
        if (frame % 2 == 0) controller.AdShow();
        if (frame % 3 == 0) controller.AdReward();
        if (frame % 5 == 0) controller.ShowRewardedAd();
        // A button's reload, never under a showing ad (the player could not reach the button).
        if (frame % 50 == 0 && !network.showing()) controller.LoadInterstitialAd();
        game().frames(1);
    }
    stop.store(true);
    player.join();

    // Whatever is still on the screen is closed; the last callbacks reach the main loop.
    while (network.closeShowing()) closes.fetch_add(1);
    consent.answerNextForm(engine::ConsentAnswer::Obtain);
    game().frames(5);

    EXPECT_GT(rewardsEarned.load(), 0) << "the run exercised the reward path";
    EXPECT_GT(closes.load(), 0);
    EXPECT_EQ(Money::money, rewardsEarned.load() * 5000);
    EXPECT_EQ(game().setting("money"), Money::money);
    EXPECT_FALSE(network.showing());
    EXPECT_EQ(world().time().timeScale(), 1.0f);
    EXPECT_EQ(world().audio().volume(), 1.0f);
    EXPECT_FALSE(world().engineLog().errorContains("(main-loop work)"));
    EXPECT_FALSE(world().engineLog().errorContains("reference to"));
    EXPECT_FALSE(consent.formShowing());
    EXPECT_TRUE(network.dispatcher().failures().empty());
}

}  // namespace
