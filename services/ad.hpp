#pragma once
// The ad controller: the one behaviour that talks to the ads service. It holds a banner at the top
// of the screen, an interstitial that other behaviours show at fixed moments of play, and a rewarded
// ad that pays coins; it reloads a full-screen ad after each show, pauses and mutes the game while
// one covers the screen, and logs every step. The first controller survives every scene load and
// is reached through Ad::ad; a copy that arrives with a later scene removes itself.
//
// The service calls back on a thread of its own; every callback only hands its work to the main
// loop (services/main_loop_callback.hpp), so each change it makes happens in the next frame.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ads.hpp"
#include "platform/binder.hpp"

namespace game {

class Ad : public platform::Behaviour {
public:
    static inline platform::Ref<Ad> ad;
    std::string banner_ID;
    std::string inter_ID;
    std::string reward_ID;

private:
    const std::string banner_test{platform::testBannerUnitId};
    const std::string inter_test{platform::testInterstitialUnitId};
    const std::string reward_test{platform::testRewardedUnitId};

public:
    bool test_mode = false;
    bool is_loaded = false;

private:
    std::shared_ptr<platform::BannerView> bannerView;
    std::shared_ptr<platform::InterstitialAd> interstitialAd;
    std::shared_ptr<platform::RewardedAd> rewardedAd;
    bool rew = false;

public:
    std::int32_t rewardIndex = 0;

    static constexpr platform::AdSize kBannerSize{320, 50};

    static void bind(platform::Binder<Ad>& b);
    static void resetStatics() { ad.reset(); }

    Ad() = default;
    Ad(const Ad&) = delete;
    Ad& operator=(const Ad&) = delete;
    // Releases the ad objects the controller still holds.
    ~Ad() override;

    void onWake() override;
    void onStart() override;

    void AdShow();
    void AdShowAlt();
    void ShowInterstitialAd();
    void AdReward();
    void ShowRewardedAd();
    void LoadBanner();
    void Load_banner();
    void CreateBannerView();
    void DestroyAd();
    void BannerShow();
    void BannerHide();
    void LoadInterstitialAd();
    void LoadRewardedAd();

private:
    // What tells the two full-screen kinds apart when a load's result comes: the log lines that
    // name the kind, and the handlers of its full-screen events.
    struct FullScreenKind {
        const char* failedToLoad;
        const char* loadedWithResponse;
        void (Ad::*closedRelease)();
        void (Ad::*failedRelease)(const platform::AdError& error);
        void (Ad::*openedPause)();
        void (Ad::*closedPause)();
    };
    // A load result of either kind: a failure is logged and its ad released (false); a filled ad
    // replaces the one `held` and gets the kind's handlers (true).
    template <typename LoadedAd>
    bool holdLoaded(std::shared_ptr<LoadedAd>& held, std::shared_ptr<LoadedAd> loaded,
                    const std::shared_ptr<const platform::AdError>& error, const FullScreenKind& kind);
    // Load results, on the main loop.
    void interstitialLoaded(std::shared_ptr<platform::InterstitialAd> loaded,
                            std::shared_ptr<const platform::AdError> error);
    void rewardedLoaded(std::shared_ptr<platform::RewardedAd> loaded, std::shared_ptr<const platform::AdError> error);
    // Full-screen events, on the main loop: release handlers, then pause handlers.
    void interstitialClosedRelease();
    void interstitialFailedRelease(const platform::AdError& error);
    void interstitialOpenedPause();
    void interstitialClosedPause();
    void rewardedClosedRelease();
    void rewardedFailedRelease(const platform::AdError& error);
    void rewardedOpenedPause();
    void rewardedClosedPause();
    // Reward callbacks of AdReward and ShowRewardedAd, on the main loop.
    void rewardEarned(const platform::Reward& reward);
    void rewardEarnedWithDetails(const platform::Reward& reward);
};

}  // namespace game
