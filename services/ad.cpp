/*
 * Loads, shows and replaces the game's ads, and pays coins for rewarded ones. Start-up asks for a
 * banner and both full-screen kinds; a full-screen result comes back through onMainLoop to
 * holdLoaded, which stores the ad and attaches its event handlers. When such an ad closes or fails
 * to open, it is released and the next one is asked for. The opened and closed handlers also stop
 * and restart time and sound. An empty ad pointer means there is nothing to show.
 */
#include "services/ad.hpp"

#include <charconv>
#include <string_view>

#include "game/config.hpp"
#include "services/main_loop_callback.hpp"
#include "wallet/money.hpp"

namespace game {

namespace {

std::string textOf(const std::shared_ptr<const platform::AdError>& error) { return error ? error->text() : ""; }

std::string responseTextOf(const platform::FullScreenAd& loaded) {
    const auto info = loaded.responseInfo();
    return info ? info->text() : "";
}

// An amount in plain decimal: 10 prints as 10, 2.5 as 2.5, never with an exponent.
std::string plainDecimal(double amount) {
    // Room for any finite double in fixed notation: the largest has 309 digits, and the smallest
    // needs about 326 characters.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(text, result.ptr);
}

platform::AdRequest requestWithKeyword() {
    return platform::AdRequest::Builder().addKeyword(std::string(kAdRequestKeyword)).build();
}

// A loaded ad whose controller has gone by the time the result reaches the main loop is released.
template <typename LoadedAd>
void releaseOrphan(const std::shared_ptr<LoadedAd>& loaded, const std::shared_ptr<const platform::AdError>&) {
    // No controller is left to hold this ad, so it is destroyed here; a failed load may bring
    // none.
    if (loaded) loaded->destroy();
}

}  // namespace

void Ad::bind(platform::Binder<Ad>& b) {
    b.field("banner_ID", &Ad::banner_ID)
        .field("inter_ID", &Ad::inter_ID)
        .field("reward_ID", &Ad::reward_ID)
        .field("test_mode", &Ad::test_mode)
        .field("is_loaded", &Ad::is_loaded)
        .field("rewardIndex", &Ad::rewardIndex)
        .op("AdShow", &Ad::AdShow)
        .op("AdShowAlt", &Ad::AdShowAlt)
        .op("ShowInterstitialAd", &Ad::ShowInterstitialAd)
        .op("AdReward", &Ad::AdReward)
        .op("ShowRewardedAd", &Ad::ShowRewardedAd)
        .op("LoadBanner", &Ad::LoadBanner)
        .op("Load_banner", &Ad::Load_banner)
        .op("CreateBannerView", &Ad::CreateBannerView)
        .op("DestroyAd", &Ad::DestroyAd)
        .op("BannerShow", &Ad::BannerShow)
        .op("BannerHide", &Ad::BannerHide)
        .op("LoadInterstitialAd", &Ad::LoadInterstitialAd)
        .op("LoadRewardedAd", &Ad::LoadRewardedAd);
}

// A load still under way is not covered here: its callback finds the controller gone, and
// releaseOrphan destroys the ad.
Ad::~Ad() {
    if (bannerView) bannerView->destroy();
    if (interstitialAd) interstitialAd->destroy();
    if (rewardedAd) rewardedAd->destroy();
}

void Ad::onWake() {
    time().setTargetFrameRate(kTargetFrameRate);
    // The IDs are swapped on waking because the loads in onStart read them.
    if (test_mode) {
        banner_ID = banner_test;
        inter_ID = inter_test;
        reward_ID = reward_test;
    }
    if (!ad) {
        runtime().markPersistent(gameObject());
        ad = self<Ad>();
    } else if (ad.getIfAlive() != this) {
        // A copy that came with a later scene: it leaves before its start-up hook could load.
        destroy(gameObject());
    }
}

void Ad::onStart() {
    // The callback is empty: the loads below are asked for at once, without waiting for
    // initialisation to report.
    runtime().ads().initialise([](const platform::InitialisationStatus&) {});
    LoadRewardedAd();
    LoadBanner();
    LoadInterstitialAd();
}

// Does nothing when no ad is ready, where ShowInterstitialAd logs an error instead.
void Ad::AdShow() {
    if (interstitialAd && interstitialAd->canShow()) {
        log().info("Showing interstitial ad.");
        interstitialAd->show();
    }
}

void Ad::AdShowAlt() { AdShow(); }

void Ad::ShowInterstitialAd() {
    if (interstitialAd && interstitialAd->canShow()) {
        log().info("Showing interstitial ad.");
        interstitialAd->show();
    } else {
        log().error("Interstitial ad is not ready yet.");
    }
}

void Ad::AdReward() {
    // The reward is handled on the main loop, and is paid only if this controller still exists by
    // then.
    if (rewardedAd && rewardedAd->canShow()) rewardedAd->show(onMainLoop(*this, &Ad::rewardEarned));
}

void Ad::ShowRewardedAd() {
    if (rewardedAd && rewardedAd->canShow()) rewardedAd->show(onMainLoop(*this, &Ad::rewardEarnedWithDetails));
}

void Ad::LoadBanner() {
    // The view is made on first use and kept, so later calls load into the same banner.
    if (!bannerView) CreateBannerView();
    const platform::AdRequest request = requestWithKeyword();
    log().info("Loading banner ad.");
    bannerView->load(request);
}

void Ad::Load_banner() { LoadBanner(); }

// Holds at most one view: an old one is destroyed before the new one is made with the current
// banner_ID. Filling it is left to LoadBanner.
void Ad::CreateBannerView() {
    log().info("Creating banner view");
    if (bannerView) DestroyAd();
    bannerView = runtime().ads().createBannerView(banner_ID, kBannerSize, platform::AdPosition::Top);
}

void Ad::DestroyAd() {
    if (!bannerView) return;
    log().info("Destroying banner ad.");
    bannerView->destroy();
    bannerView.reset();
}

void Ad::BannerShow() {
    if (!bannerView) return;
    // Read at each call, so a changed setting counts from the next BannerShow.
    if (settings().getInt("ads") == 1) return;
    bannerView->show();
}

void Ad::BannerHide() {
    if (bannerView) bannerView->hide();
}

// The held ad goes before the request is sent, so the show methods have nothing to show until
// interstitialLoaded stores a new one.
void Ad::LoadInterstitialAd() {
    if (interstitialAd) {
        interstitialAd->destroy();
        interstitialAd.reset();
    }
    log().info("Loading the interstitial ad.");
    const platform::AdRequest request = requestWithKeyword();
    runtime().ads().loadInterstitial(inter_ID, request,
                                     onMainLoop(*this, &Ad::interstitialLoaded, releaseOrphan<platform::InterstitialAd>));
}

void Ad::LoadRewardedAd() {
    if (rewardedAd) {
        rewardedAd->destroy();
        rewardedAd.reset();
    }
    log().info("Loading the rewarded ad.");
    const platform::AdRequest request = platform::AdRequest::Builder().build();
    runtime().ads().loadRewarded(reward_ID, request,
                                 onMainLoop(*this, &Ad::rewardedLoaded, releaseOrphan<platform::RewardedAd>));
}

// A failure leaves `held` as it was and asks for no new load. On success the handlers are attached
// through `held`, because `loaded` is empty after the move.
template <typename LoadedAd>
bool Ad::holdLoaded(std::shared_ptr<LoadedAd>& held, std::shared_ptr<LoadedAd> loaded,
                    const std::shared_ptr<const platform::AdError>& error, const FullScreenKind& kind) {
    // An ad that arrives together with an error counts as a failure and is destroyed.
    if (!loaded || error) {
        log().error(kind.failedToLoad + textOf(error));
        if (loaded) loaded->destroy();
        return false;
    }
    log().info(kind.loadedWithResponse + responseTextOf(*loaded));
    // Two loads asked for before either answered both fill; the earlier ad is released, not lost.
    if (held) held->destroy();
    held = std::move(loaded);
    // Closing gets two handlers, with release registered ahead of pause. An event that reaches the
    // main loop after the controller has gone is dropped.
    held->onContentClosed(onMainLoop(*this, kind.closedRelease));
    held->onContentFailedToOpen(onMainLoop(*this, kind.failedRelease));
    held->onContentOpened(onMainLoop(*this, kind.openedPause));
    held->onContentClosed(onMainLoop(*this, kind.closedPause));
    return true;
}

void Ad::interstitialLoaded(std::shared_ptr<platform::InterstitialAd> loaded,
                            std::shared_ptr<const platform::AdError> error) {
    if (!holdLoaded(interstitialAd, std::move(loaded), error,
                    {"interstitial ad failed to load an ad with error : ", "Interstitial ad loaded with response : ",
                     &Ad::interstitialClosedRelease, &Ad::interstitialFailedRelease, &Ad::interstitialOpenedPause,
                     &Ad::interstitialClosedPause})) {
        return;
    }
    is_loaded = true;
    log().info("is_loaded = true");
}

// The result of holdLoaded is ignored, since is_loaded follows the interstitial alone.
void Ad::rewardedLoaded(std::shared_ptr<platform::RewardedAd> loaded, std::shared_ptr<const platform::AdError> error) {
    holdLoaded(rewardedAd, std::move(loaded), error,
               {"Rewarded ad failed to load an ad with error : ", "Rewarded ad loaded with response : ",
                &Ad::rewardedClosedRelease, &Ad::rewardedFailedRelease, &Ad::rewardedOpenedPause, &Ad::rewardedClosedPause});
}

// The pointer is emptied first, so LoadInterstitialAd skips its own release and goes straight to
// the request.
void Ad::interstitialClosedRelease() {
    if (interstitialAd) interstitialAd->destroy();
    interstitialAd.reset();
    is_loaded = false;
    log().info("Interstitial Ad full screen content closed.");
    LoadInterstitialAd();
}

// Time scale and volume are left alone here: interstitialOpenedPause is what zeroes them, and this
// ad did not open.
void Ad::interstitialFailedRelease(const platform::AdError& error) {
    if (interstitialAd) interstitialAd->destroy();
    interstitialAd.reset();
    log().error("Interstitial ad failed to open full screen content with error : " + error.text());
    LoadInterstitialAd();
}

void Ad::interstitialOpenedPause() {
    time().setTimeScale(0.0f);
    audio().setVolume(0.0f);
    log().info("Interstitial ad full screen content opened.");
}

// Logs nearly the same line as interstitialClosedRelease; the lower-case "ad" shows which handler
// wrote it.
void Ad::interstitialClosedPause() {
    time().setTimeScale(1.0f);
    audio().setVolume(1.0f);
    log().info("Interstitial ad full screen content closed.");
}

// The next ad is loaded whether or not a reward was earned; paying is left to the reward
// callbacks.
void Ad::rewardedClosedRelease() {
    if (rewardedAd) rewardedAd->destroy();
    rewardedAd.reset();
    log().info("Rewarded Ad full screen content closed.");
    LoadRewardedAd();
}

void Ad::rewardedFailedRelease(const platform::AdError& error) {
    if (rewardedAd) rewardedAd->destroy();
    rewardedAd.reset();
    log().error("Rewarded ad failed to open full screen content with error : " + error.text());
    LoadRewardedAd();
}

void Ad::rewardedOpenedPause() {
    time().setTimeScale(0.0f);
    audio().setVolume(0.0f);
    log().info("Rewarded ad full screen content opened.");
}

// Time scale and volume return to the fixed value 1, not to values saved on opening.
void Ad::rewardedClosedPause() {
    time().setTimeScale(1.0f);
    audio().setVolume(1.0f);
    log().info("Rewarded ad full screen content closed.");
}

void Ad::rewardEarned(const platform::Reward&) {
    // Pays the game's own fixed sum, whatever reward the service reports.
    Money::add(Money::money, kRewardedAdCoins);
    log().info("Reward Success");
}

void Ad::rewardEarnedWithDetails(const platform::Reward& reward) {
    Money::add(Money::money, kRewardedAdCoins);
    // The reported amount is logged, not paid: 2.5 prints as 2.5 while the wallet still gets
    // kRewardedAdCoins.
    log().info("Rewarded ad rewarded the user. Type: " + reward.type + ", amount: " + plainDecimal(reward.amount) + ".");
}

}  // namespace game
