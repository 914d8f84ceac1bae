#include "engine/standins/ads_standin.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/service_test_support.hpp"

namespace {

using engine::AdKind;
using engine::AdsStandin;
using engine::ShowOutcome;
using platform::AdError;
using platform::AdRequest;
using platform::InterstitialAd;
using platform::RewardedAd;

// The list is taken by value so that its strings can be moved into the builder. An empty list
// gives a request with no keywords.
AdRequest requestWith(std::vector<std::string> keywords) {
    AdRequest::Builder builder;
    for (auto& keyword : keywords) builder.addKeyword(std::move(keyword));
    return builder.build();
}

// What a load callback handed over, read after drain().
template <typename Ad>
struct LoadResult {
    // Counts deliveries, so a test can tell a callback that has not run from one that ran, and
    // catch one that ran twice.
    int calls = 0;
    std::shared_ptr<Ad> ad;
    std::shared_ptr<const AdError> error;
    std::thread::id thread;

    // The lambda keeps a pointer to this object, so the `LoadResult` must stay in place and
    // outlive the load. It runs on the dispatcher's thread and takes no lock; the fields may be
    // read only once `drain()` has returned.
    auto callback() {
        return [this](std::shared_ptr<Ad> loaded, std::shared_ptr<const AdError> failed) {
            ++calls;
            ad = std::move(loaded);
            error = std::move(failed);
            thread = std::this_thread::get_id();
        };
    }
};

class AdsStandinTest : public ::testing::Test {
protected:
    // The order matters: advancing queues the callbacks of the loads that fall due, and draining
    // then waits for them. Draining first would leave those callbacks unread.
    void step(double seconds) {
        ads.advance(seconds);
        ads.drain();
    }

    // Works only while the latency is at most the default, since a single step must finish the
    // load before the local `result` goes away. A failed load is reported by an EXPECT because the
    // fatal ASSERT macros cannot be used in a function that returns a value; callers therefore
    // assert the pointer themselves.
    std::shared_ptr<InterstitialAd> loadedInterstitial(const std::string& unit = "inter-unit") {
        LoadResult<InterstitialAd> result;
        ads.loadInterstitial(unit, requestWith({}), result.callback());
        step(AdsStandin::defaultLatency);
        EXPECT_TRUE(result.ad) << "the interstitial did not load";
        return result.ad;
    }

    std::shared_ptr<RewardedAd> loadedRewarded(const std::string& unit = "reward-unit") {
        LoadResult<RewardedAd> result;
        ads.loadRewarded(unit, requestWith({}), result.callback());
        step(AdsStandin::defaultLatency);
        EXPECT_TRUE(result.ad) << "the rewarded ad did not load";
        return result.ad;
    }

    // Subscribes recording handlers for the three full-screen events.
    void watch(platform::FullScreenAd& ad, const std::string& name) {
        // The handlers run after this function has returned, so they hold their own copy of `name`
        // rather than a reference to the parameter.
        ad.onContentOpened([this, name] { record.add(name + " opened"); });
        ad.onContentClosed([this, name] { record.add(name + " closed"); });
        ad.onContentFailedToOpen([this, name](const AdError& error) { record.add(name + " failed: " + error.text()); });
    }

    AdsStandin ads;
    // Members are destroyed in reverse order, this one before `ads`, so a test drains its
    // recording callbacks before it ends.
    cityline_test::CallbackRecord record;
};

TEST_F(AdsStandinTest, EveryCallbackRunsOnTheServiceThread) {
    const std::thread::id caller = std::this_thread::get_id();
    ads.initialise([this](const platform::InitialisationStatus& status) { record.add("init: " + status.text()); });

    // The helper drains the dispatcher, so the initialisation callback queued above has run by the
    // time it returns and its event comes first in the record.
    auto interstitial = loadedInterstitial();
    ASSERT_TRUE(interstitial);
    watch(*interstitial, "interstitial");
    interstitial->show();
    ads.drain();
    ads.closeShowing();
    ads.drain();

    auto rewarded = loadedRewarded();
    ASSERT_TRUE(rewarded);
    // Switched on after the load, so the ad arrives normally and only its show fails. It is
    // switched off again below so that the next ad can open.
    ads.setOpenFails(true);
    watch(*rewarded, "rewarded");
    rewarded->show([](const platform::Reward&) {});
    ads.drain();

    ads.setOpenFails(false);
    auto paying = loadedRewarded();
    ASSERT_TRUE(paying);
    // This ad is not watched, so its opening leaves no event and the record ends with the reward
    // alone.
    paying->show([this](const platform::Reward& reward) { record.add("reward " + reward.type); });
    ads.rewardShowing("coins", 5);
    ads.drain();

    const std::vector<std::string> expected{
        "init: Cityline stand-in ad network: ready", "interstitial opened", "interstitial closed",
        "rewarded failed: Ad failed to show (code 2): the ad's content could not be presented.", "reward coins"};
    EXPECT_EQ(record.events(), expected);
    // Both checks are needed: the first ties each callback to the dispatcher, the second shows
    // that the dispatcher's thread is not the one running the test.
    for (std::thread::id thread : record.threads()) {
        EXPECT_EQ(thread, ads.dispatcher().threadId());
        EXPECT_NE(thread, caller);
    }
}

TEST_F(AdsStandinTest, NoCallbackRunsInsideTheCallThatCausedIt) {
    ads.setLatency(0.0);  // due at once: the load completes inside the call, its callback must not
    auto interstitial = loadedInterstitial();
    ASSERT_TRUE(interstitial);
    watch(*interstitial, "interstitial");

    // Holds back the dispatcher so that queued callbacks cannot run. It is created after the
    // interstitial has loaded, because that helper's `drain()` waits for callbacks the gate would
    // hold.
    cityline_test::DispatcherGate gate(ads.dispatcher());
    ads.initialise([this](const platform::InitialisationStatus&) { record.add("init"); });
    ads.loadRewarded("reward-unit", requestWith({}), [this](auto, auto) { record.add("rewarded loaded"); });
    interstitial->show();
    // Closing works although the opened event has not been delivered: the ad counts as showing
    // from `show()` on, not from its event.
    ads.closeShowing();
    EXPECT_TRUE(record.events().empty()) << "a callback ran on the caller's thread";

    gate.open();
    ads.drain();
    // The callbacks come out in the order of the calls that caused them, across initialising,
    // loading and showing alike.
    EXPECT_EQ(record.events(),
              (std::vector<std::string>{"init", "rewarded loaded", "interstitial opened", "interstitial closed"}));
}

TEST_F(AdsStandinTest, LoadsCompleteAfterTheirLatencyWithTheOutcomeOfThatMoment) {
    struct Row {
        const char* name;
        double latency;
        bool fill;
        std::string unit;
        std::string errorText;  // empty: the load fills
    };
    // The last row has fill switched on and still fails, with code 1 and not 3: an empty unit id
    // is refused whatever the network could offer.
    const Row rows[] = {
        {"default latency", AdsStandin::defaultLatency, true, "unit-a", ""},
        {"slow network", 2.0, true, "unit-b", ""},
        {"no fill", AdsStandin::defaultLatency, false, "unit-c",
         "Ad failed to load (code 3): no fill, the network has no ad for this request."},
        {"empty unit id", 1.0, true, "", "Ad failed to load (code 1): invalid request, the ad unit id is empty."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own network, so its latency, fill setting and clock cannot leak into
        // the next one.
        AdsStandin network;
        network.setLatency(row.latency);
        LoadResult<InterstitialAd> interstitial;
        LoadResult<RewardedAd> rewarded;
        network.loadInterstitial(row.unit, requestWith({}), interstitial.callback());
        network.loadRewarded(row.unit, requestWith({}), rewarded.callback());

        network.setFill(row.fill);  // decided when the load completes, not when it was asked for
        // Stops 0.01 s short of the due time, for example at 0.49 s of 0.5 s. Both loads must
        // still be pending there; the next advance brings the clock to the due time itself.
        network.advance(row.latency - 0.01);
        network.drain();
        EXPECT_EQ(interstitial.calls + rewarded.calls, 0);
        EXPECT_EQ(network.pendingLoads(), 2u);

        network.advance(0.01);
        network.drain();
        ASSERT_EQ(interstitial.calls, 1);
        ASSERT_EQ(rewarded.calls, 1);
        EXPECT_EQ(network.pendingLoads(), 0u);
        if (row.errorText.empty()) {
            ASSERT_TRUE(interstitial.ad);
            ASSERT_TRUE(rewarded.ad);
            EXPECT_FALSE(interstitial.error);
            EXPECT_TRUE(interstitial.ad->canShow());
            ASSERT_TRUE(interstitial.ad->responseInfo());
            EXPECT_NE(interstitial.ad->responseInfo()->text().find("ad unit " + row.unit), std::string::npos);
            // Two loads made at the same moment for the same unit must still be told apart by
            // their response texts.
            EXPECT_NE(interstitial.ad->responseInfo()->text(), rewarded.ad->responseInfo()->text());
        } else {
            // A load hands over either an ad or an error: the ad is null here, just as the error
            // is null in the branch above.
            EXPECT_FALSE(interstitial.ad);
            EXPECT_FALSE(rewarded.ad);
            ASSERT_TRUE(interstitial.error);
            ASSERT_TRUE(rewarded.error);
            EXPECT_EQ(interstitial.error->text(), row.errorText);
            EXPECT_EQ(rewarded.error->text(), row.errorText);
        }
    }
}

TEST_F(AdsStandinTest, LoadsCompleteInDueOrderThenInRequestOrder) {
    auto load = [this](const std::string& name, double latency) {
        // The latency is read when a load is requested. Changing it for the next request leaves
        // the loads already waiting with their own due times.
        ads.setLatency(latency);
        ads.loadInterstitial(name, requestWith({}), [this, name](auto, auto) { record.add(name); });
    };
    load("slow", 1.0);
    load("fast", 0.2);
    load("first-of-two", 0.5);
    load("second-of-two", 0.5);
    // At 0.3 s only the load due at 0.2 s has completed, although `slow` was asked for first.
    step(0.3);
    EXPECT_EQ(record.events(), (std::vector<std::string>{"fast"}));
    // `advanceTo()` takes a time on the clock, not a step. One jump from 0.3 s to 5.0 s passes the
    // due times 0.5, 0.5 and 1.0, and the loads must still complete in that order, with the tie
    // settled by request order.
    ads.advanceTo(5.0);
    ads.drain();
    EXPECT_EQ(record.events(), (std::vector<std::string>{"fast", "first-of-two", "second-of-two", "slow"}));
}

TEST_F(AdsStandinTest, EngineFramesDriveTheLatency) {
    LoadResult<InterstitialAd> result;
    ads.loadInterstitial("inter-unit", requestWith({}), result.callback());
    double time = 0.0;
    int loadedAtFrame = 0;
    // The bound of 40 frames ends the loop even when no load completes; `loadedAtFrame` then stays
    // 0 and the check below fails.
    for (int frame = 1; frame <= 40 && loadedAtFrame == 0; ++frame) {
        time += 1.0 / 60.0;
        ads.advanceTo(time);
        ads.drain();
        if (result.calls > 0) loadedAtFrame = frame;
    }
    EXPECT_EQ(loadedAtFrame, 30);  // 0.5 s at 60 frames a second
}

TEST_F(AdsStandinTest, ShowingPlaysTheFullScreenEvents) {
    struct Row {
        const char* name;
        bool openFails;
        bool showTwice;
        bool anotherShowing;
        std::vector<std::string> events;
        ShowOutcome lastOutcome;
    };
    const std::string notPresented = "ad failed: Ad failed to show (code 2): the ad's content could not be presented.";
    const Row rows[] = {
        {"opens, then the user closes it", false, false, false, {"ad opened", "ad closed"}, ShowOutcome::Opened},
        {"fails to open", true, false, false, {notPresented}, ShowOutcome::FailedToOpen},
        {"shown a second time",
         false,
         true,
         false,
         {"ad opened", "ad closed", "ad failed: Ad failed to show (code 1): this ad has already been shown."},
         ShowOutcome::FailedToOpen},
        {"another ad covers the screen",
         false,
         false,
         true,
         {"ad failed: Ad failed to show (code 3): another full-screen ad is already showing."},
         ShowOutcome::FailedToOpen},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AdsStandin network;
        cityline_test::CallbackRecord seen;
        // Drains before it returns, since the callback writes to the local `result`.
        auto load = [&network] {
            LoadResult<InterstitialAd> result;
            network.loadInterstitial("inter-unit", requestWith({}), result.callback());
            network.advance(AdsStandin::defaultLatency);
            network.drain();
            return result.ad;
        };
        // Both ads are loaded before either is shown, so the rows differ only in what happens at
        // the show.
        auto other = load();
        auto ad = load();
        ASSERT_TRUE(ad && other);
        ad->onContentOpened([&] { seen.add("ad opened"); });
        ad->onContentClosed([&] { seen.add("ad closed"); });
        ad->onContentFailedToOpen([&](const AdError& error) { seen.add("ad failed: " + error.text()); });
        // Shown before `setOpenFails()`, so that the other ad opens and covers the screen.
        if (row.anotherShowing) other->show();
        network.setOpenFails(row.openFails);

        ad->show();
        // One call to `show()` uses the ad up whatever comes of it, including the rows where it
        // never opened.
        EXPECT_FALSE(ad->canShow());
        // Skipped when the other ad is on the screen, because it would close that one. The close
        // also comes before the second show, so that the second show is refused as already shown
        // (code 1) and not because the screen is taken (code 3).
        if (!row.anotherShowing) network.closeShowing();
        if (row.showTwice) ad->show();
        network.drain();

        EXPECT_EQ(seen.events(), row.events);
        EXPECT_EQ(network.shows().back().outcome, row.lastOutcome);
        // Refused shows are counted as well. The row shown twice gives 2, and so does the row with
        // another ad: 1 for `ad` and 1 for `other`.
        EXPECT_EQ(network.showCount(AdKind::Interstitial), (row.showTwice ? 2 : 1) + (row.anotherShowing ? 1 : 0));
    }
}

TEST_F(AdsStandinTest, HandlersOfOneEventRunInSubscriptionOrder) {
    auto ad = loadedInterstitial();
    ASSERT_TRUE(ad);
    // The game's pattern: a release handler that destroys the ad, then a pause handler; both run.
    ad->onContentClosed([this, ad] {
        record.add("closed: release");
        // Destroying the ad inside its own closed event must not cut that event short: the two
        // closed handlers subscribed later still run.
        ad->destroy();
    });
    // Subscriptions to the two events are interleaved on purpose, so the expected order is that
    // within each event, not the order of all the subscriptions together.
    ad->onContentOpened([this] { record.add("opened: first"); });
    ad->onContentClosed([this] { record.add("closed: restore"); });
    ad->onContentOpened([this] { record.add("opened: second"); });
    ad->onContentClosed([this] { record.add("closed: third"); });
    ad->show();
    ads.closeShowing();
    ads.drain();
    EXPECT_EQ(record.events(), (std::vector<std::string>{"opened: first", "opened: second", "closed: release",
                                                         "closed: restore", "closed: third"}));
}

TEST_F(AdsStandinTest, FailedToOpenHandlersRunInSubscriptionOrder) {
    auto ad = loadedRewarded();
    ASSERT_TRUE(ad);
    for (const char* name : {"release", "second", "third"}) {
        // Copying the pointer is enough, as the names are string literals and outlive the
        // handlers.
        ad->onContentFailedToOpen([this, name](const AdError&) { record.add(name); });
    }
    ads.setOpenFails(true);
    ad->show([](const platform::Reward&) {});
    ads.drain();
    EXPECT_EQ(record.events(), (std::vector<std::string>{"release", "second", "third"}));
}

TEST_F(AdsStandinTest, ADestroyedAdShowsNothingAndDeliversNoEvent) {
    struct Row {
        const char* name;
        bool destroyBeforeShow;
        bool destroyBeforeDelivery;  // after show(), before the dispatcher ran the opened event
        bool destroyWhileShowing;    // after the opened event, before the user closes it
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {"destroyed, then shown", true, false, false, {}},
        {"destroyed before its opened event ran", false, true, false, {}},
        {"destroyed while on the screen", false, false, true, {"rewarded opened"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AdsStandin network;
        cityline_test::CallbackRecord seen;
        LoadResult<RewardedAd> result;
        network.loadRewarded("reward-unit", requestWith({}), result.callback());
        network.advance(AdsStandin::defaultLatency);
        network.drain();
        auto ad = result.ad;
        ASSERT_TRUE(ad);
        ad->onContentOpened([&] { seen.add("rewarded opened"); });
        ad->onContentClosed([&] { seen.add("rewarded closed"); });
        ad->onContentFailedToOpen([&](const AdError&) { seen.add("rewarded failed"); });
        auto onReward = [&](const platform::Reward&) { seen.add("rewarded paid"); };

        if (row.destroyBeforeShow) ad->destroy();
        {
            // With the dispatcher held, the opened event is still queued when the ad is destroyed
            // in the second row. The gate lets go at the end of the block, so `drain()` has to
            // stand outside it.
            cityline_test::DispatcherGate gate(network.dispatcher());
            ad->show(onReward);
            if (row.destroyBeforeDelivery) ad->destroy();
        }
        network.drain();
        if (row.destroyWhileShowing) {
            // Takes the ad off the screen at once and without a closed event; the expected events
            // end with the opened one.
            ad->destroy();
            EXPECT_FALSE(network.showing().has_value());
        }
        EXPECT_FALSE(network.rewardShowing("coins", 1.0)) << "a destroyed ad is not on the screen";
        EXPECT_FALSE(network.closeShowing()) << "a destroyed ad is not on the screen";
        network.drain();

        EXPECT_FALSE(ad->canShow());
        EXPECT_EQ(seen.events(), row.events);
        // The outcome records what `show()` did, not what was delivered. An ad destroyed before
        // its opened event ran counts as Opened though no handler heard of it, while a show after
        // the destroy is still recorded, as Ignored.
        EXPECT_EQ(network.shows().back().outcome, row.destroyBeforeShow ? ShowOutcome::Ignored : ShowOutcome::Opened);
    }
}

TEST_F(AdsStandinTest, RewardIsPaidOncePerShowOfARewardedAd) {
    auto ad = loadedRewarded();
    ASSERT_TRUE(ad);
    EXPECT_FALSE(ads.rewardShowing("coins", 1.0)) << "nothing is showing yet";
    std::vector<platform::Reward> paid;  // written on the dispatcher, read after drain()
    ad->show([&paid](const platform::Reward& reward) { paid.push_back(reward); });
    // Read without a drain: the ad is on the screen as soon as `show()` returns.
    ASSERT_EQ(ads.showing(), AdKind::Rewarded);

    EXPECT_TRUE(ads.rewardShowing("diamonds", 12.5));
    // The ad is still showing, but this show has already been paid for, so the call returns false
    // and `paid` keeps one entry.
    EXPECT_FALSE(ads.rewardShowing("diamonds", 12.5));
    ads.drain();
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].type, "diamonds");
    EXPECT_EQ(paid[0].amount, 12.5);

    EXPECT_TRUE(ads.closeShowing());
    EXPECT_FALSE(ads.closeShowing());
    EXPECT_FALSE(ads.showing().has_value());

    // Loaded and shown after the rewarded ad has been closed, so the interstitial does open. The
    // refusal below comes from its kind, not from an empty screen.
    auto interstitial = loadedInterstitial();
    ASSERT_TRUE(interstitial);
    interstitial->show();
    EXPECT_FALSE(ads.rewardShowing("coins", 1.0)) << "an interstitial pays no reward";
}

TEST_F(AdsStandinTest, BannerViewsLoadShowHideAndDestroy) {
    auto banner = ads.createBannerView("banner-unit", {320, 50}, platform::AdPosition::Top);
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->visible()) << "created empty";

    banner->load(requestWith({"city-game"}));
    // 0.4 s of the 0.5 s latency; the 0.1 s step after it completes the load.
    step(AdsStandin::defaultLatency - 0.1);
    EXPECT_FALSE(banner->visible()) << "still loading";
    step(0.1);
    EXPECT_TRUE(banner->visible()) << "a loaded banner shows by default";

    banner->hide();
    EXPECT_FALSE(banner->visible());
    EXPECT_FALSE(ads.anyBannerVisible());
    banner->show();
    EXPECT_TRUE(banner->visible());

    banner->destroy();
    // After the destroy neither call has an effect: the view stays hidden, and the load is not
    // counted in the record checked below.
    banner->show();
    banner->load(requestWith({}));
    EXPECT_FALSE(banner->visible());

    // The record outlives the view's destruction and keeps the keywords of the last load that was
    // accepted, not those of the ignored one.
    const auto records = ads.banners();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].unitId, "banner-unit");
    EXPECT_EQ(records[0].size.width, 320);
    EXPECT_EQ(records[0].size.height, 50);
    EXPECT_EQ(records[0].position, platform::AdPosition::Top);
    EXPECT_EQ(records[0].loadsRequested, 1) << "a destroyed view ignores loads";
    EXPECT_EQ(records[0].lastKeywords, (std::vector<std::string>{"city-game"}));
    EXPECT_TRUE(records[0].destroyed);
    EXPECT_EQ(ads.bannersCreated(), 1);
    EXPECT_EQ(ads.bannersDestroyed(), 1);
}

TEST_F(AdsStandinTest, BannerVisibilityFollowsFillAndHiding) {
    struct Row {
        const char* name;
        bool fill;
        bool hideBeforeLoad;
        bool showBeforeLoad;
        bool visible;
    };
    const Row rows[] = {
        {"filled", true, false, false, true},
        {"no fill", false, false, false, false},
        {"hidden while loading", true, true, false, false},
        {"hidden, then shown while loading", true, true, true, true},
        {"shown before it has an ad", false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AdsStandin network;
        network.setFill(row.fill);
        auto banner = network.createBannerView("banner-unit", {320, 50}, platform::AdPosition::Top);
        banner->load(requestWith({}));
        // Hiding comes before showing, so in the row that does both the later call wins.
        if (row.hideBeforeLoad) banner->hide();
        if (row.showBeforeLoad) banner->show();
        // No drain follows, because a banner's visibility changes while the clock advances and not
        // in a callback.
        network.advance(AdsStandin::defaultLatency);
        EXPECT_EQ(banner->visible(), row.visible);
        // Hiding a view does not cancel its load: the rows hidden while loading still end up
        // loaded.
        EXPECT_EQ(network.banners()[0].loaded, row.fill);
    }
}

TEST_F(AdsStandinTest, RecordsWhatWasAskedOfIt) {
    auto first = ads.createBannerView("banner-unit", {320, 50}, platform::AdPosition::Top);
    first->load(requestWith({"city-game"}));
    // Destroyed before its load falls due. The load was counted when it was asked for, so it stays
    // in the counts below.
    first->destroy();
    // This view is never asked to load, so two banners are created but only one banner load is
    // counted. Dropping the returned handle is not counted as destroying it either.
    ads.createBannerView("banner-unit", {320, 50}, platform::AdPosition::Top);
    ads.loadInterstitial("inter-unit", requestWith({"city-game"}), [](auto, auto) {});
    ads.loadInterstitial("inter-unit", requestWith({"city-game"}), [](auto, auto) {});
    ads.loadRewarded("reward-unit", requestWith({}), [](auto, auto) {});
    ads.initialise([](const platform::InitialisationStatus&) {});
    step(AdsStandin::defaultLatency);

    EXPECT_EQ(ads.initialiseCalls(), 1);
    EXPECT_EQ(ads.loadCount("banner-unit"), 1);
    EXPECT_EQ(ads.loadCount("inter-unit"), 2);
    EXPECT_EQ(ads.loadCount("reward-unit"), 1);
    EXPECT_EQ(ads.loadCount(AdKind::Interstitial), 2);
    EXPECT_EQ(ads.loadCount(AdKind::Banner), 1);
    EXPECT_EQ(ads.bannersCreated(), 2);
    EXPECT_EQ(ads.bannersDestroyed(), 1);
    const auto loads = ads.loads();
    // One banner load, two interstitial loads and one rewarded load, kept in request order: index
    // 1 is the first interstitial and index 3 the rewarded ad.
    ASSERT_EQ(loads.size(), 4u);
    EXPECT_EQ(loads[1].keywords, (std::vector<std::string>{"city-game"}));
    EXPECT_TRUE(loads[3].keywords.empty());
    EXPECT_EQ(loads[3].kind, AdKind::Rewarded);
}

TEST_F(AdsStandinTest, ItsThreeDistinctTestUnitsFillWhenTheNetworkHasNoOtherAd) {
    const platform::AdUnitIds ids = ads.testUnitIds();
    EXPECT_FALSE(ids.banner.empty());
    EXPECT_NE(ids.banner, ids.interstitial);
    EXPECT_NE(ids.interstitial, ids.rewarded);
    EXPECT_NE(ids.banner, ids.rewarded);
    // From here on only the three test units can fill, so each load that succeeds below does so
    // because of its unit id.
    ads.setFill(false);
    EXPECT_TRUE(loadedInterstitial(ids.interstitial));
    EXPECT_TRUE(loadedRewarded(ids.rewarded));
    auto banner = ads.createBannerView(ids.banner, {320, 50}, platform::AdPosition::Top);
    banner->load(requestWith({}));
    step(AdsStandin::defaultLatency);
    EXPECT_TRUE(banner->visible());

    // Another unit, even one that only looks like a test unit, gets no ad.
    for (const std::string& unit : {std::string("inter-unit"), ids.interstitial + " "}) {
        SCOPED_TRACE(unit);
        LoadResult<InterstitialAd> result;
        ads.loadInterstitial(unit, requestWith({}), result.callback());
        step(AdsStandin::defaultLatency);
        EXPECT_FALSE(result.ad);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->text(), "Ad failed to load (code 3): no fill, the network has no ad for this request.");
    }
}

TEST_F(AdsStandinTest, AnAdKeptAfterTheNetworkIsGoneIsDead) {
    // Both handles are declared outside the block so that they outlive the network created inside
    // it.
    std::shared_ptr<InterstitialAd> ad;
    std::shared_ptr<platform::BannerView> banner;
    {
        AdsStandin network;
        LoadResult<InterstitialAd> result;
        network.loadInterstitial("inter-unit", requestWith({}), result.callback());
        banner = network.createBannerView("banner-unit", {320, 50}, platform::AdPosition::Top);
        network.advance(AdsStandin::defaultLatency);
        network.drain();
        ad = result.ad;
        ASSERT_TRUE(ad && ad->canShow());
    }
    // `canShow()` was true just before the block ended, so the end of the network is what changed
    // it. The calls that follow must return quietly with no network behind them.
    EXPECT_FALSE(ad->canShow());
    ad->show();
    ad->destroy();
    banner->load(requestWith({}));
    EXPECT_FALSE(banner->visible());
}

TEST(AdsStandinThreads, CallbacksCallIntoTheServiceWhileTheCallerDoes) {
    // Latency 0: every load completes inside the caller's call and its callback then races the
    // caller on the service thread, which subscribes, shows and destroys from there.
    AdsStandin ads;
    ads.setLatency(0.0);
    constexpr int rounds = 300;
    std::atomic<int> loaded{0};
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    std::atomic<int> failedToOpen{0};
    std::atomic<int> paid{0};

    // Runs on the service thread while the loop below runs on the test's thread, which is why the
    // counters are atomic.
    auto onLoaded = [&](std::shared_ptr<RewardedAd> ad, std::shared_ptr<const AdError> error) {
        if (error || !ad) return;
        ++loaded;
        ad->onContentOpened([&] { ++opened; });
        ad->onContentClosed([&, ad] {
            ++closed;
            ad->destroy();
        });
        ad->onContentFailedToOpen([&, ad](const AdError&) {
            ++failedToOpen;
            ad->destroy();
        });
        // The screen may still hold an earlier ad, in which case this show fails to open. Either
        // way it ends in one of the two counters, which is why opened and failed add up to the
        // number of rounds.
        if (ad->canShow() && ad->responseInfo()) ad->show([&](const platform::Reward&) { ++paid; });
    };
    auto banner = ads.createBannerView("banner-unit", {320, 50}, platform::AdPosition::Top);
    for (int round = 0; round < rounds; ++round) {
        ads.loadRewarded("reward-unit", requestWith({}), onLoaded);
        // These two calls act on whichever ad is on the screen at that instant, perhaps one from
        // an earlier round or none at all. Rewards can therefore be missed, and the test asks only
        // that no more were paid than ads opened.
        ads.rewardShowing("coins", 1.0);
        ads.closeShowing();
        banner->load(requestWith({}));
        if (round % 2 == 0) banner->hide(); else banner->show();
        ads.advance(0.01);
        (void)ads.shows();
        (void)banner->visible();
    }
    // Callbacks may still be queued after the last round, and they may open an ad. The loop that
    // follows closes and drains until nothing is showing, so that each opened ad gets its closed
    // event before the counters are compared.
    ads.drain();
    while (ads.closeShowing()) ads.drain();

    EXPECT_EQ(loaded.load(), rounds);
    EXPECT_EQ(opened.load() + failedToOpen.load(), rounds);
    EXPECT_EQ(closed.load(), opened.load());
    EXPECT_LE(paid.load(), opened.load());
    EXPECT_EQ(ads.openedCount(AdKind::Rewarded), opened.load());
    EXPECT_EQ(ads.showCount(AdKind::Rewarded), rounds);
    EXPECT_TRUE(ads.dispatcher().failures().empty());
}

}  // namespace

namespace {

TEST_F(AdsStandinTest, ALoadedAdExpiresAfterTheExpiryAndThenFailsToOpen) {
    struct Row {
        const char* name;
        double expiry;     // set before the load
        double waited;     // service time from the load to the show
        bool expireNow;    // expireLoaded() just before the show
        bool fresh;        // canShow() and an opened show
    };
    const Row rows[] = {
        {"no expiry set", AdsStandin::never, 7200.0, false, true},
        {"shown before it expires", 3600.0, 3599.0, false, true},
        {"shown as it expires", 3600.0, 3600.0, false, false},
        {"shown long after", 10.0, 500.0, false, false},
        {"expired by the network", AdsStandin::never, 0.0, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AdsStandin network;
        // Has to come before the load: an ad keeps the expiry that was in force when it loaded.
        network.setExpiry(row.expiry);
        LoadResult<InterstitialAd> result;
        network.loadInterstitial("inter-unit", requestWith({}), result.callback());
        network.advance(AdsStandin::defaultLatency);
        network.drain();
        ASSERT_TRUE(result.ad);
        EXPECT_TRUE(result.ad->canShow()) << "fresh when it arrives";
        std::vector<std::string> events;
        result.ad->onContentOpened([&events] { events.push_back("opened"); });
        result.ad->onContentFailedToOpen([&events](const AdError& error) { events.push_back(error.text()); });
        // An ad is stale as soon as its age reaches the expiry: with 3600 s it can still be shown
        // after 3599 s but not after exactly 3600 s.
        network.advance(row.waited);
        if (row.expireNow) network.expireLoaded();
        EXPECT_EQ(result.ad->canShow(), row.fresh);
        // Shown even when `canShow()` is false, to check that an expired ad reports code 4 through
        // its failed event and does not fail silently.
        result.ad->show();
        network.drain();
        const std::vector<std::string> expected{
            row.fresh ? "opened" : "Ad failed to show (code 4): the ad has expired, load a new one."};
        EXPECT_EQ(events, expected);
        EXPECT_EQ(network.showing().has_value(), row.fresh);
    }
}

TEST_F(AdsStandinTest, ExpiringReachesTheAdsLoadedSoFarNotTheNextOnes) {
    auto before = loadedRewarded();
    ASSERT_TRUE(before);
    // Marks the ads that exist now. It is not a lasting setting, so the ad loaded next starts
    // fresh.
    ads.expireLoaded();
    auto after = loadedRewarded();
    ASSERT_TRUE(after);
    EXPECT_FALSE(before->canShow());
    EXPECT_TRUE(after->canShow());
    ads.setExpiry(30.0);
    auto stale = loadedInterstitial();
    ASSERT_TRUE(stale);
    // Brings `stale` to an age of exactly 30 s. `after` is older still, but it was loaded while no
    // expiry was set, so it stays showable.
    step(30.0);
    EXPECT_FALSE(stale->canShow());
    EXPECT_TRUE(after->canShow()) << "an expiry set later does not reach an ad loaded before it";
}

}  // namespace
