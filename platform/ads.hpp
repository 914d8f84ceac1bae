#pragma once
// The mobile ads service as the game sees it: initialisation, a banner view, and full-screen
// interstitial and rewarded ads with their events.
//
// Threading: like the phone's ads service, an implementation delivers every callback (the
// initialisation status, load results, full-screen events, the reward) on a thread of its own, never
// on the caller's thread and never inside the call that asked for it. Callers that touch game state
// from a callback hand the work to the main loop (platform::MainLoopQueue). Every operation may be
// called from any thread, including from inside a callback.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// An error reported by the ads service: a load that failed, a full-screen ad that failed to open.
class AdError {
public:
    explicit AdError(std::string text) : text_(std::move(text)) {}
    // The service's description of the error, fit for a log line.
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// What the network said about a load that filled.
class ResponseInfo {
public:
    explicit ResponseInfo(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Handed to the initialisation callback once the service is ready.
class InitialisationStatus {
public:
    explicit InitialisationStatus(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// What the user earned by watching a rewarded ad to its end.
struct Reward {
    std::string type;
    double amount = 0.0;
};

// The targeting of one ad load. Built with a builder, as the service's clients do:
//   AdRequest request = AdRequest::Builder().addKeyword("city-game").build();
class AdRequest {
public:
    class Builder {
    public:
        Builder& addKeyword(std::string keyword) {
            keywords_.push_back(std::move(keyword));
            return *this;
        }
        AdRequest build() const { return AdRequest(keywords_); }

    private:
        std::vector<std::string> keywords_;
    };

    const std::vector<std::string>& keywords() const { return keywords_; }

private:
    explicit AdRequest(std::vector<std::string> keywords) : keywords_(std::move(keywords)) {}

    std::vector<std::string> keywords_;
};

// A banner's size in the service's density-independent units (the game uses 320 by 50).
struct AdSize {
    int width = 0;
    int height = 0;
};

// Where a banner sits on the screen. The game places its banner at the top only.
enum class AdPosition { Top };

class BannerView {
public:
    virtual ~BannerView() = default;
    // Fetches an ad into the view; a view that has an ad is visible unless it was hidden.
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Releases the view; it shows nothing and ignores every later call.
    virtual void destroy() = 0;
    // Whether an ad is on the screen now.
    virtual bool visible() const = 0;
};

// What interstitial and rewarded ads share. Handlers of one event run in the order in which they
// were subscribed; once the ad is destroyed none of its events is delivered.
class FullScreenAd {
public:
    using EventHandler = std::function<void()>;
    using FailedToOpenHandler = std::function<void(const AdError& error)>;

    virtual ~FullScreenAd() = default;
    // True when the ad can be shown now: loaded, not yet shown, not destroyed.
    virtual bool canShow() const = 0;
    // Releases the ad: it can no longer be shown and delivers no more events.
    virtual void destroy() = 0;
    // The response of the load that produced this ad, or null when the network gave none.
    virtual std::shared_ptr<const ResponseInfo> responseInfo() const = 0;

    virtual void onContentOpened(EventHandler handler) = 0;
    virtual void onContentClosed(EventHandler handler) = 0;
    virtual void onContentFailedToOpen(FailedToOpenHandler handler) = 0;
};

class InterstitialAd : public FullScreenAd {
public:
    // Covers the screen: content opened, later content closed; or content failed to open.
    virtual void show() = 0;
};

class RewardedAd : public FullScreenAd {
public:
    using RewardHandler = std::function<void(const Reward& reward)>;
    // As an interstitial; `onReward` runs when the user has earned the reward.
    virtual void show(RewardHandler onReward) = 0;
};

// The ad unit identifiers of a banner, an interstitial and a rewarded ad.
struct AdUnitIds {
    std::string banner;
    std::string interstitial;
    std::string rewarded;
};

// The published test units of the ads network this build serves: loads for them always get test
// ads. The game's test mode uses them in place of its own units.
inline constexpr std::string_view testBannerUnitId = "cityline-ads-test/banner-320x50";
inline constexpr std::string_view testInterstitialUnitId = "cityline-ads-test/interstitial";
inline constexpr std::string_view testRewardedUnitId = "cityline-ads-test/rewarded";

class AdsService {
public:
    using InitialiseCallback = std::function<void(const InitialisationStatus& status)>;
    // Exactly one of the two is set: the ad on success, the error on failure.
    using InterstitialLoadCallback =
        std::function<void(std::shared_ptr<InterstitialAd> ad, std::shared_ptr<const AdError> error)>;
    using RewardedLoadCallback =
        std::function<void(std::shared_ptr<RewardedAd> ad, std::shared_ptr<const AdError> error)>;

    virtual ~AdsService() = default;

    virtual void initialise(InitialiseCallback onDone) = 0;
    // A new banner view for the unit, empty until it is loaded.
    virtual std::shared_ptr<BannerView> createBannerView(std::string_view unitId, AdSize size,
                                                         AdPosition position) = 0;
    virtual void loadInterstitial(std::string_view unitId, const AdRequest& request,
                                  InterstitialLoadCallback onLoaded) = 0;
    virtual void loadRewarded(std::string_view unitId, const AdRequest& request,
                              RewardedLoadCallback onLoaded) = 0;
    // The network's published test units (the constants above for this build's network).
    virtual AdUnitIds testUnitIds() const = 0;
};

}  // namespace platform
