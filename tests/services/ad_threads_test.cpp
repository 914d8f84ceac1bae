// The ad controller and the consent request under ThreadSanitizer: the stand-ins call back on their
// thread while the main loop runs frames, and a player thread closes ads, earns rewards and answers
// consent forms while those frames run. No callback may touch game state off the main loop.
//
// The player takes one turn per frame, in lockstep with the main loop: the main thread opens the
// turn, runs the frame while the player acts, and waits for the turn to end before it goes on. So
// the player always acts while a frame runs, whatever the machine's load, and what it finds on the
// screen at the start of its turn is what the main thread left there.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/standins/ads_standin.hpp"
#include "engine/standins/consent_standin.hpp"
#include "services/ad.hpp"
#include "support/game_fixture.hpp"
#include "wallet/money.hpp"

namespace {

using engine::AdKind;
using game::Ad;
using game::Money;

// Hands turns from the main thread to one other thread, one at a time.
class Turns {
public:
    // Main thread: lets the other thread take turn `number`.
    void open(int number) {
        std::lock_guard lock(mutex_);
        opened_ = number;
        changed_.notify_all();
    }
    // Main thread: waits until the opened turn has ended.
    void awaitEnd() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ended_ == opened_; });
    }
    // Main thread: no more turns.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // Other thread: the next turn's number, or nothing once the turns are closed.
    std::optional<int> awaitNext() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return closed_ || opened_ != ended_; });
        if (opened_ != ended_) return opened_;
        return std::nullopt;
    }
    // Other thread: the turn is over.
    void end(int number) {
        std::lock_guard lock(mutex_);
        ended_ = number;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int opened_ = -1;
    int ended_ = -1;
    bool closed_ = false;
};

class AdThreadsTest : public cityline::testing::GameTest {};

TEST_F(AdThreadsTest, CallbacksFromTheServiceThreadNeverRaceTheFrameAndEveryRewardIsPaidOnce) {
    ASSERT_TRUE(game().start());  // the game's first scene: wallet, ad controller, consent request
    engine::AdsStandin& network = world().adsStandin();
    engine::ConsentStandin& consent = world().consentStandin();
    network.setLatency(0.0);  // later loads answer at once, on the service's thread
    game().frames(1);

    Turns turns;
    int rewardsEarned = 0;  // the player's counts, read by the main thread after the join
    int closes = 0;
    int dismissals = 0;
    // The player, during frame `frame`: earns the reward of a rewarded ad on the screen, closes what
    // the even frames showed, and now and then dismisses a consent form.
    std::thread player([&] {
        while (const std::optional<int> frame = turns.awaitNext()) {
            if (network.rewardShowing("coins", *frame)) ++rewardsEarned;
            if (*frame % 2 == 0 && network.closeShowing()) ++closes;
            if (*frame % 7 == 0 && consent.formShowing()) {
                consent.answerNextForm(engine::ConsentAnswer::Dismiss);
                ++dismissals;
            }
            turns.end(*frame);
        }
    });

    constexpr int kFrames = 600;
    for (int frame = 0; frame < kFrames; ++frame) {
        Ad& controller = Ad::ad.get();
        if (frame % 2 == 0) controller.AdShow();
        if (frame % 3 == 0) controller.AdReward();
        if (frame % 5 == 0) controller.ShowRewardedAd();
        // A button's reload, never under a showing ad (the player could not reach the button).
        if (frame % 50 == 0 && !network.showing()) controller.LoadInterstitialAd();
        turns.open(frame);
        game().frames(1);
        turns.awaitEnd();
    }
    turns.close();
    player.join();

    // Whatever is still on the screen is closed; the last callbacks reach the main loop.
    while (network.closeShowing()) ++closes;
    consent.answerNextForm(engine::ConsentAnswer::Obtain);
    game().frames(5);

    // Both kinds opened many times: the player closes whatever shows on an even frame, so a loaded
    // rewarded ad always opens on the odd frames that ask for one.
    EXPECT_GE(network.openedCount(AdKind::Interstitial), 50);
    EXPECT_GE(network.openedCount(AdKind::Rewarded), 20);
    EXPECT_EQ(rewardsEarned, network.openedCount(AdKind::Rewarded)) << "each rewarded ad is paid once";
    EXPECT_EQ(closes, network.openedCount(AdKind::Interstitial) + network.openedCount(AdKind::Rewarded));
    EXPECT_GT(dismissals, 0);
    EXPECT_EQ(Money::money, rewardsEarned * 5000);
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
