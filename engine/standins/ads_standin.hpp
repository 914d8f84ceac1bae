#pragma once
// The headless engine's ads network: it behaves like the phone's ads service in everything the game
// relies on, and tests and scenarios steer it (fill, latency, failures to open, the user closing an
// ad or earning a reward) and read back what was asked of it.
//
// Every callback runs on the dispatcher's thread, never inside the call that caused it. Loads
// complete when service time reaches their due time (request time + latency); the engine advances
// service time from its frame with advanceTo() and then calls drain() so that the frame's callbacks
// have all run before it goes on. All operations are safe from any thread.

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/standins/service_dispatcher.hpp"
#include "engine/standins/timed_standin.hpp"
#include "platform/ads.hpp"

namespace engine {

namespace ads_detail {
struct Core;
}

enum class AdKind { Banner, Interstitial, Rewarded };
std::string_view adKindName(AdKind kind);

struct AdLoadRecord {
    AdKind kind = AdKind::Banner;
    std::string unitId;
    std::vector<std::string> keywords;
    double requestedAt = 0.0;
};

enum class ShowOutcome {
    Opened,        // the ad covers the screen; the opened event was dispatched
    FailedToOpen,  // the failed-to-open event was dispatched
    Ignored,       // the ad was destroyed: nothing happens, no event
};

struct AdShowRecord {
    AdKind kind = AdKind::Interstitial;
    std::string unitId;
    ShowOutcome outcome = ShowOutcome::Opened;
    double shownAt = 0.0;
};

// A banner view as the network sees it.
struct BannerRecord {
    std::string unitId;
    platform::AdSize size;
    platform::AdPosition position = platform::AdPosition::Top;
    int loadsRequested = 0;
    bool loaded = false;    // an ad arrived
    bool hidden = false;    // hide() was the last of show() and hide()
    bool destroyed = false;
    bool visible = false;   // loaded, not hidden, not destroyed
    std::vector<std::string> lastKeywords;
};

class AdsStandin final : public platform::AdsService, public TimedStandin {
public:
    static constexpr double defaultLatency = 0.5;
    // An expiry that never comes (the default): loaded ads stay fresh.
    static constexpr double never = std::numeric_limits<double>::infinity();

    // Callbacks go to `dispatcher`; with none the stand-in makes a dispatcher of its own.
    explicit AdsStandin(std::shared_ptr<ServiceDispatcher> dispatcher = nullptr);
    AdsStandin(const AdsStandin&) = delete;
    AdsStandin& operator=(const AdsStandin&) = delete;
    ~AdsStandin() override;

    // platform::AdsService
    void initialise(InitialiseCallback onDone) override;
    std::shared_ptr<platform::BannerView> createBannerView(std::string_view unitId, platform::AdSize size,
                                                           platform::AdPosition position) override;
    void loadInterstitial(std::string_view unitId, const platform::AdRequest& request,
                          InterstitialLoadCallback onLoaded) override;
    void loadRewarded(std::string_view unitId, const platform::AdRequest& request,
                      RewardedLoadCallback onLoaded) override;
    platform::AdUnitIds testUnitIds() const override;

    // Steering. A load's outcome is decided when it completes, from the settings of that moment.
    // Loads succeed (default) or fail with "no fill"; loads for the published test units (testUnitIds())
    // always fill.
    void setFill(bool fill);
    void setLatency(double seconds);            // delay of later loads (default 0.5 s)
    void setOpenFails(bool fails);              // shows fail to open (default off)
    void setResponseInfo(bool present);         // filled loads carry response info (default on)
    // Full-screen ads loaded from now on expire `seconds` of service time after they loaded (default
    // never): from then canShow() is false and a show fails to open, as the network's ads go stale.
    void setExpiry(double seconds);
    // Every full-screen ad loaded so far expires now.
    void expireLoaded();
    // The user closes the full-screen ad that is showing; false when none is showing.
    bool closeShowing();
    // The user earns the reward of the rewarded ad that is showing (once per show); false when
    // no rewarded ad is showing or its reward was already paid.
    bool rewardShowing(std::string type, double amount);

    // Service time: advance, advanceTo, now, drain and dispatcher, as every timed stand-in has them.

    // What was asked of the network.
    int initialiseCalls() const;
    std::vector<AdLoadRecord> loads() const;
    int loadCount(std::string_view unitId) const;
    int loadCount(AdKind kind) const;
    std::size_t pendingLoads() const;
    std::vector<AdShowRecord> shows() const;
    int showCount(AdKind kind) const;
    int openedCount(AdKind kind) const;
    std::vector<BannerRecord> banners() const;
    int bannersCreated() const;
    int bannersDestroyed() const;
    bool anyBannerVisible() const;
    // The kind of the full-screen ad on the screen now, if one is.
    std::optional<AdKind> showing() const;

private:
    explicit AdsStandin(std::shared_ptr<ads_detail::Core> core);

    std::shared_ptr<ads_detail::Core> core_;
};

}  // namespace engine
