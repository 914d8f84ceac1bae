/*
 * Imitates an ad network in memory: requests and shows are written to records, and settable
 * switches decide how they turn out. A load is recorded at once and scheduled on the core's clock;
 * when it falls due it makes an ad or an error for a full-screen request, or updates the record of
 * a banner. Load callbacks and ad events are posted to the dispatcher instead of being called
 * under the core's lock. Ads and banner views refer to the core weakly, so they can show nothing
 * once it is gone.
 */
#include "engine/standins/ads_standin.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace engine {

std::string_view adKindName(AdKind kind) {
    switch (kind) {
        case AdKind::Banner: return "banner";
        case AdKind::Interstitial: return "interstitial";
        case AdKind::Rewarded: return "rewarded";
    }
    return "unknown";
}

namespace ads_detail {

using platform::AdError;
using platform::FullScreenAd;
using platform::RewardedAd;

struct AdState;

bool isTestUnit(std::string_view unitId) {
    return unitId == platform::testBannerUnitId || unitId == platform::testInterstitialUnitId ||
           unitId == platform::testRewardedUnitId;
}

// Everything the network knows. Lock order: Core::mutex, then AdState::mutex, then the dispatcher's.
struct Core final : TimedCore {
    explicit Core(std::shared_ptr<ServiceDispatcher> dispatcherToUse) : TimedCore(std::move(dispatcherToUse)) {}

    // Null means that the load succeeds. The empty id is tested first, so it fails even while fill
    // is on.
    std::shared_ptr<const AdError> loadError(const std::string& unitId) const {
        if (unitId.empty()) {
            return std::make_shared<const AdError>("Ad failed to load (code 1): invalid request, the ad unit id is empty.");
        }
        // The published test units always get a test ad, as the network promises.
        if (!fill && !isTestUnit(unitId)) {
            return std::make_shared<const AdError>("Ad failed to load (code 3): no fill, the network has no ad for this request.");
        }
        return nullptr;
    }

    std::shared_ptr<const platform::ResponseInfo> makeResponseInfo(const std::string& unitId) {
        // The count goes up even when no info is handed out: if info is off for the first filled
        // ad and on for the second, the second says "Response 2". The caller must hold the core's
        // lock.
        ++responses;
        if (!responseInfo) return nullptr;
        return std::make_shared<const platform::ResponseInfo>("Response " + std::to_string(responses) +
                                                              " from the Cityline stand-in ad network: ad unit " +
                                                              unitId + ", filled.");
    }

    // Lets a load task, which has only a raw pointer to the core, give each new ad a weak
    // reference. The AdsStandin constructor sets it.
    std::weak_ptr<Core> self;

    bool fill = true;
    double latency = AdsStandin::defaultLatency;
    bool openFails = false;
    bool responseInfo = true;
    double expiry = AdsStandin::never;  // how long a loaded full-screen ad stays fresh

    int initialiseCalls = 0;
    int responses = 0;
    std::vector<AdLoadRecord> loads;
    std::vector<AdShowRecord> shows;
    std::vector<BannerRecord> banners;  // indexed by the views' numbers
    // A strong reference, so the ad on the screen stays alive even if the game drops its own
    // object without destroying it.
    std::shared_ptr<AdState> showing;   // the full-screen ad on the screen
    // Weak, so that this list, which expireLoaded() walks, does not keep alive the ads that the
    // game has let go.
    std::vector<std::weak_ptr<AdState>> loaded;  // the full-screen ads handed to the game
};

// One loaded full-screen ad. Shared by the game's ad object, the work queued for it on the
// dispatcher and the network's showing slot; it only names the network weakly, so an ad the game
// keeps after the network is gone is simply dead.
struct AdState {
    AdState(std::weak_ptr<Core> network, AdKind adKind, std::string unit,
            std::shared_ptr<const platform::ResponseInfo> response, double expires)
        : core(std::move(network)), kind(adKind), unitId(std::move(unit)), info(std::move(response)), expiresAt(expires) {}

    // Called with the network's lock and this ad's held.
    bool expired(const Core& network) const { return network.clock.now() >= expiresAt; }

    // The const members are read without this ad's lock, for example by responseInfo() and
    // showing(). The members below the mutex change after construction and need it.
    const std::weak_ptr<Core> core;
    const AdKind kind;
    const std::string unitId;
    const std::shared_ptr<const platform::ResponseInfo> info;

    mutable std::mutex mutex;
    bool destroyed = false;
    bool used = false;  // show() was called once; an ad shows at most once
    bool rewardPaid = false;
    double expiresAt;  // service time from which the ad can no longer be shown
    std::vector<FullScreenAd::EventHandler> opened;
    std::vector<FullScreenAd::EventHandler> closed;
    std::vector<FullScreenAd::FailedToOpenHandler> failedToOpen;
    RewardedAd::RewardHandler onReward;
};

enum class Event { Opened, Closed };

// Runs on the dispatcher. The handlers subscribed when the event is delivered all run, even when
// one of them destroys the ad; an ad destroyed before delivery gets none.
void deliver(const std::shared_ptr<AdState>& ad, Event event) {
    // The handlers are copied under the lock and called after it is released. A handler may call
    // destroy() or subscribe another one, and both take this same non-recursive mutex.
    std::vector<FullScreenAd::EventHandler> handlers;
    {
        std::lock_guard lock(ad->mutex);
        if (ad->destroyed) return;
        handlers = event == Event::Opened ? ad->opened : ad->closed;
    }
    for (const auto& handler : handlers) handler();
}

void deliverFailedToOpen(const std::shared_ptr<AdState>& ad, const AdError& error) {
    std::vector<FullScreenAd::FailedToOpenHandler> handlers;
    {
        std::lock_guard lock(ad->mutex);
        if (ad->destroyed) return;
        handlers = ad->failedToOpen;
    }
    for (const auto& handler : handlers) handler(error);
}

void deliverReward(const std::shared_ptr<AdState>& ad, const platform::Reward& reward) {
    RewardedAd::RewardHandler handler;
    {
        std::lock_guard lock(ad->mutex);
        if (ad->destroyed) return;
        handler = ad->onReward;
    }
    // The handler is empty when the game passed none to show(), and calling an empty function
    // would throw.
    if (handler) handler(reward);
}

// The checks run in a fixed order and the first match decides: destroyed, already used, expired,
// opening fails, another ad showing. An ad that is both used and expired therefore reports code 1.
// Each attempt is recorded with its outcome, unless the network is already gone.
void showAd(const std::shared_ptr<AdState>& ad, RewardedAd::RewardHandler onReward) {
    const std::shared_ptr<Core> core = ad->core.lock();
    if (!core) return;
    std::lock_guard coreLock(core->mutex);
    std::lock_guard adLock(ad->mutex);
    AdShowRecord record{ad->kind, ad->unitId, ShowOutcome::Opened, core->clock.now()};
    std::optional<AdError> failure;
    if (ad->destroyed) {
        // `failure` stays empty here, so showing a destroyed ad leaves a record but posts no
        // event.
        record.outcome = ShowOutcome::Ignored;
    } else if (ad->used) {
        failure.emplace("Ad failed to show (code 1): this ad has already been shown.");
    } else if (ad->expired(*core)) {
        failure.emplace("Ad failed to show (code 4): the ad has expired, load a new one.");
    } else {
        // Marked before the two checks below, so an ad refused with code 2 or 3 is spent as well,
        // and showing it again gives code 1. An expired ad does not get this far and keeps
        // reporting code 4.
        ad->used = true;
        if (core->openFails) {
            failure.emplace("Ad failed to show (code 2): the ad's content could not be presented.");
        } else if (core->showing) {
            failure.emplace("Ad failed to show (code 3): another full-screen ad is already showing.");
        } else {
            core->showing = ad;
            ad->onReward = std::move(onReward);
        }
    }
    if (failure) record.outcome = ShowOutcome::FailedToOpen;
    core->shows.push_back(record);
    // Posted under the network's lock, so a close asked for later is always delivered after this.
    if (record.outcome == ShowOutcome::Opened) {
        core->dispatcher->post([ad] { deliver(ad, Event::Opened); });
    } else if (failure) {
        core->dispatcher->post([ad, error = *failure] { deliverFailedToOpen(ad, error); });
    }
}

void destroyAd(const std::shared_ptr<AdState>& ad) {
    // The released handlers may hold game objects; they are dropped after both locks are let go.
    std::vector<FullScreenAd::EventHandler> opened;
    std::vector<FullScreenAd::EventHandler> closed;
    std::vector<FullScreenAd::FailedToOpenHandler> failedToOpen;
    RewardedAd::RewardHandler onReward;
    // Declared before coreLock, so that if this turns out to be the last reference to the core,
    // its mutex is still alive when the lock is released.
    const std::shared_ptr<Core> core = ad->core.lock();
    std::unique_lock<std::mutex> coreLock;
    // Taken before the ad's lock, as the lock order requires. Without a core there is no showing
    // slot to clear, and the ad's own lock is enough.
    if (core) coreLock = std::unique_lock(core->mutex);
    std::lock_guard adLock(ad->mutex);
    ad->destroyed = true;
    // Swapping leaves the ad's lists empty, so a second destroy() finds nothing to release.
    opened.swap(ad->opened);
    closed.swap(ad->closed);
    failedToOpen.swap(ad->failedToOpen);
    onReward.swap(ad->onReward);
    // A destroyed ad no longer covers the screen.
    if (core && core->showing == ad) core->showing.reset();
}

// Holds what interstitial and rewarded ads have in common; show() is left to the subclasses
// because its parameters differ. The object is only a handle on the shared state, so dropping it
// without destroy() does not cancel events already posted or take the ad off the screen.
template <typename Interface>
class FullScreenStandin : public Interface {
public:
    explicit FullScreenStandin(std::shared_ptr<AdState> state) : state_(std::move(state)) {}

    // True does not promise that show() will open the ad: neither the setting that makes opening
    // fail nor another ad on the screen is looked at here.
    bool canShow() const override {
        const std::shared_ptr<Core> core = state_->core.lock();
        if (!core) return false;
        std::lock_guard coreLock(core->mutex);
        std::lock_guard lock(state_->mutex);
        return !state_->destroyed && !state_->used && !state_->expired(*core);
    }
    void destroy() override { destroyAd(state_); }
    std::shared_ptr<const platform::ResponseInfo> responseInfo() const override { return state_->info; }

    void onContentOpened(FullScreenAd::EventHandler handler) override {
        std::lock_guard lock(state_->mutex);
        // A handler added after destroy() is dropped. destroyAd() has already emptied the lists,
        // so a stored one would hold its game objects for as long as the state lives.
        if (!state_->destroyed) state_->opened.push_back(std::move(handler));
    }
    void onContentClosed(FullScreenAd::EventHandler handler) override {
        std::lock_guard lock(state_->mutex);
        if (!state_->destroyed) state_->closed.push_back(std::move(handler));
    }
    void onContentFailedToOpen(FullScreenAd::FailedToOpenHandler handler) override {
        std::lock_guard lock(state_->mutex);
        if (!state_->destroyed) state_->failedToOpen.push_back(std::move(handler));
    }

protected:
    const std::shared_ptr<AdState> state_;
};

class InterstitialStandin final : public FullScreenStandin<platform::InterstitialAd> {
public:
    using FullScreenStandin::FullScreenStandin;
    void show() override { showAd(state_, nullptr); }
};

class RewardedStandin final : public FullScreenStandin<platform::RewardedAd> {
public:
    using FullScreenStandin::FullScreenStandin;
    void show(RewardHandler onReward) override { showAd(state_, std::move(onReward)); }
};

// `visible` is derived and has to be refreshed after a change to any of the three flags, with the
// core's lock held. A banner hidden before its load completes becomes loaded but stays invisible
// until show().
void refreshVisibility(BannerRecord& banner) { banner.visible = banner.loaded && !banner.hidden && !banner.destroyed; }

// A view finds its record by index, because the vector of records may move them when it grows.
// Records are not removed, so the index stays valid as long as the core does.
class BannerStandin final : public platform::BannerView {
public:
    BannerStandin(std::weak_ptr<Core> core, std::size_t index) : core_(std::move(core)), index_(index) {}

    void load(const platform::AdRequest& request) override {
        const std::shared_ptr<Core> core = core_.lock();
        if (!core) return;
        std::lock_guard lock(core->mutex);
        BannerRecord& banner = core->banners[index_];
        // Loading a destroyed banner is ignored entirely: neither its own counter nor the list of
        // loads changes.
        if (banner.destroyed) return;
        ++banner.loadsRequested;
        banner.lastKeywords = request.keywords();
        core->loads.push_back({AdKind::Banner, banner.unitId, request.keywords(), core->clock.now()});
        // Runs under the network's lock, from Core::runDue.
        Core* network = core.get();
        core->clock.schedule(core->clock.now() + core->latency, [network, index = index_] {
            // Looked up again when the task runs, since banners created in the meantime may have
            // moved the record that `banner` refers to.
            BannerRecord& loading = network->banners[index];
            // A banner load that fails changes nothing and tells no one: a banner that was already
            // loaded stays loaded.
            if (loading.destroyed || network->loadError(loading.unitId)) return;
            loading.loaded = true;
            refreshVisibility(loading);
        });
        // With a latency of 0 the task is scheduled for the present time, so it is served here
        // instead of waiting for the clock to move.
        core->runDue();
    }
    void show() override { setHidden(false); }
    void hide() override { setHidden(true); }
    void destroy() override {
        update([](BannerRecord& banner) { banner.destroyed = true; });
    }
    bool visible() const override {
        const std::shared_ptr<Core> core = core_.lock();
        if (!core) return false;
        std::lock_guard lock(core->mutex);
        return core->banners[index_].visible;
    }

private:
    void setHidden(bool hidden) {
        update([hidden](BannerRecord& banner) {
            // After destroy() the hidden flag stays frozen, so the record keeps the state the
            // banner had at the end.
            if (!banner.destroyed) banner.hidden = hidden;
        });
    }
    // The common path of show(), hide() and destroy(): lock the core, change the record, then
    // refresh its visibility. `change` runs with the core's lock held, so it must not take that
    // lock itself.
    template <typename Change>
    void update(Change change) {
        const std::shared_ptr<Core> core = core_.lock();
        if (!core) return;
        std::lock_guard lock(core->mutex);
        BannerRecord& banner = core->banners[index_];
        change(banner);
        refreshVisibility(banner);
    }

    const std::weak_ptr<Core> core_;
    const std::size_t index_;
};

// `Standin` is the ad class to build, and `onLoaded` is called once, with either an ad or an
// error. The request is recorded before its outcome is known, so failed loads are counted too. The
// id is copied into the task because the view passed in may not outlive this call.
template <typename Standin, typename Callback>
void requestLoad(Core& core, AdKind kind, std::string_view unitId, const platform::AdRequest& request,
                 Callback onLoaded) {
    std::lock_guard lock(core.mutex);
    core.loads.push_back({kind, std::string(unitId), request.keywords(), core.clock.now()});
    Core* network = &core;
    // Runs under the network's lock, from Core::runDue; the callback itself runs on the dispatcher.
    core.clock.schedule(core.clock.now() + core.latency,
                        [network, kind, unit = std::string(unitId), onLoaded = std::move(onLoaded)]() mutable {
                            // Decided when the load falls due, not when it was requested. With a
                            // latency of 2, a request at time 10 and setFill(false) at 11, the
                            // load fails at 12 unless it names a test unit.
                            std::shared_ptr<const AdError> error = network->loadError(unit);
                            std::shared_ptr<Standin> ad;
                            if (!error) {
                                // Freshness counts from the moment the load completes: a request
                                // at time 10 with a latency of 2 and an expiry of 60 gives an ad
                                // that can be shown until just before 72.
                                auto state = std::make_shared<AdState>(network->self, kind, unit, network->makeResponseInfo(unit),
                                                                       network->clock.now() + network->expiry);
                                // This expired() belongs to the weak pointer and means that the ad
                                // object is gone, not that its time has run out. Pruning at each
                                // new ad keeps the list from growing with ads that no longer
                                // exist.
                                std::erase_if(network->loaded, [](const std::weak_ptr<AdState>& held) { return held.expired(); });
                                // The weak entry has to be added before `state` is moved into the
                                // ad on the next line, or it would refer to nothing.
                                network->loaded.push_back(state);
                                ad = std::make_shared<Standin>(std::move(state));
                            }
                            // Exactly one of `ad` and `error` is null here, and that is how the
                            // callback tells success from failure.
                            network->dispatcher->post(
                                [onLoaded = std::move(onLoaded), ad = std::move(ad), error = std::move(error)] {
                                    onLoaded(ad, error);
                                });
                        });
    core.runDue();
}

}  // namespace ads_detail

using ads_detail::Core;

AdsStandin::AdsStandin(std::shared_ptr<ServiceDispatcher> dispatcher) : AdsStandin(std::make_shared<Core>(std::move(dispatcher))) {}

// The base is initialised first, so `core` is still set when it is passed there and is moved from
// only afterwards. `self` can be set only once a shared pointer owns the core, which is why Core
// does not do it itself.
AdsStandin::AdsStandin(std::shared_ptr<Core> core) : TimedStandin(core), core_(std::move(core)) { core_->self = core_; }

AdsStandin::~AdsStandin() = default;

// Repeated calls are each counted and each answered, without the load latency. Loads do not check
// whether this was called.
void AdsStandin::initialise(InitialiseCallback onDone) {
    std::lock_guard lock(core_->mutex);
    ++core_->initialiseCalls;
    core_->dispatcher->post([onDone = std::move(onDone)] {
        onDone(platform::InitialisationStatus("Cityline stand-in ad network: ready"));
    });
}

std::shared_ptr<platform::BannerView> AdsStandin::createBannerView(std::string_view unitId, platform::AdSize size,
                                                                   platform::AdPosition position) {
    std::lock_guard lock(core_->mutex);
    BannerRecord banner;
    banner.unitId = std::string(unitId);
    banner.size = size;
    banner.position = position;
    core_->banners.push_back(std::move(banner));
    // The index is taken under the same lock as the insertion, so another thread's new banner
    // cannot shift it.
    return std::make_shared<ads_detail::BannerStandin>(core_, core_->banners.size() - 1);
}

void AdsStandin::loadInterstitial(std::string_view unitId, const platform::AdRequest& request,
                                  InterstitialLoadCallback onLoaded) {
    ads_detail::requestLoad<ads_detail::InterstitialStandin>(*core_, AdKind::Interstitial, unitId, request,
                                                              std::move(onLoaded));
}

void AdsStandin::loadRewarded(std::string_view unitId, const platform::AdRequest& request,
                              RewardedLoadCallback onLoaded) {
    ads_detail::requestLoad<ads_detail::RewardedStandin>(*core_, AdKind::Rewarded, unitId, request,
                                                          std::move(onLoaded));
}

platform::AdUnitIds AdsStandin::testUnitIds() const {
    return {std::string(platform::testBannerUnitId), std::string(platform::testInterstitialUnitId),
            std::string(platform::testRewardedUnitId)};
}

void AdsStandin::setFill(bool fill) {
    std::lock_guard lock(core_->mutex);
    core_->fill = fill;
}

void AdsStandin::setLatency(double seconds) {
    std::lock_guard lock(core_->mutex);
    // A negative latency becomes 0. Loads already scheduled keep the time they were given.
    core_->latency = std::max(0.0, seconds);
}

void AdsStandin::setOpenFails(bool fails) {
    std::lock_guard lock(core_->mutex);
    core_->openFails = fails;
}

void AdsStandin::setResponseInfo(bool present) {
    std::lock_guard lock(core_->mutex);
    core_->responseInfo = present;
}

void AdsStandin::setExpiry(double seconds) {
    std::lock_guard lock(core_->mutex);
    // Applies to ads whose load completes later; those already loaded keep their expiry time. With
    // 0 an ad is expired as soon as it exists, since the test is now >= expiresAt.
    core_->expiry = std::max(0.0, seconds);
}

void AdsStandin::expireLoaded() {
    std::lock_guard lock(core_->mutex);
    const double now = core_->clock.now();
    for (const auto& held : core_->loaded) {
        if (const std::shared_ptr<ads_detail::AdState> ad = held.lock()) {
            std::lock_guard adLock(ad->mutex);
            // The minimum only ever brings the end forward: at time 60 an ad good until 90 is cut
            // to 60, while one that ended at 50 keeps 50. An ad already on the screen is not
            // closed by this.
            ad->expiresAt = std::min(ad->expiresAt, now);
        }
    }
}

bool AdsStandin::closeShowing() {
    std::lock_guard lock(core_->mutex);
    if (!core_->showing) return false;
    // Moving the ad out empties the slot at once, so another ad can be shown before the Closed
    // event has been delivered.
    std::shared_ptr<ads_detail::AdState> ad = std::move(core_->showing);
    core_->dispatcher->post([ad] { ads_detail::deliver(ad, ads_detail::Event::Closed); });
    return true;
}

// Pays only the ad on the screen, so it has to be called before closeShowing(), and pays it once.
// True means that the reward was posted: if the ad is destroyed before delivery, its handler does
// not run.
bool AdsStandin::rewardShowing(std::string type, double amount) {
    std::lock_guard lock(core_->mutex);
    const std::shared_ptr<ads_detail::AdState> ad = core_->showing;
    if (!ad || ad->kind != AdKind::Rewarded) return false;
    {
        std::lock_guard adLock(ad->mutex);
        if (ad->rewardPaid) return false;
        ad->rewardPaid = true;
    }
    core_->dispatcher->post([ad, reward = platform::Reward{std::move(type), amount}] {
        ads_detail::deliverReward(ad, reward);
    });
    return true;
}

int AdsStandin::initialiseCalls() const {
    std::lock_guard lock(core_->mutex);
    return core_->initialiseCalls;
}

std::vector<AdLoadRecord> AdsStandin::loads() const {
    std::lock_guard lock(core_->mutex);
    return core_->loads;
}

int AdsStandin::loadCount(std::string_view unitId) const {
    std::lock_guard lock(core_->mutex);
    // Counts requests whatever their outcome, banner loads included.
    return static_cast<int>(std::count_if(core_->loads.begin(), core_->loads.end(),
                                          [unitId](const AdLoadRecord& load) { return load.unitId == unitId; }));
}

int AdsStandin::loadCount(AdKind kind) const {
    std::lock_guard lock(core_->mutex);
    return static_cast<int>(std::count_if(core_->loads.begin(), core_->loads.end(),
                                          [kind](const AdLoadRecord& load) { return load.kind == kind; }));
}

std::size_t AdsStandin::pendingLoads() const {
    std::lock_guard lock(core_->mutex);
    // Only loads are scheduled on the clock in this code, for banners and full-screen ads alike,
    // so its pending tasks are the loads still under way.
    return core_->clock.pending();
}

std::vector<AdShowRecord> AdsStandin::shows() const {
    std::lock_guard lock(core_->mutex);
    return core_->shows;
}

// Counts every recorded attempt, including ignored and failed ones, while openedCount() keeps only
// those that opened. Showing one ad twice, with the first show succeeding, gives 2 here and 1
// there.
int AdsStandin::showCount(AdKind kind) const {
    std::lock_guard lock(core_->mutex);
    return static_cast<int>(std::count_if(core_->shows.begin(), core_->shows.end(),
                                          [kind](const AdShowRecord& show) { return show.kind == kind; }));
}

int AdsStandin::openedCount(AdKind kind) const {
    std::lock_guard lock(core_->mutex);
    return static_cast<int>(std::count_if(core_->shows.begin(), core_->shows.end(), [kind](const AdShowRecord& show) {
        return show.kind == kind && show.outcome == ShowOutcome::Opened;
    }));
}

std::vector<BannerRecord> AdsStandin::banners() const {
    std::lock_guard lock(core_->mutex);
    return core_->banners;
}

int AdsStandin::bannersCreated() const {
    std::lock_guard lock(core_->mutex);
    // Destroyed banners keep their records, so the size is the number ever created.
    return static_cast<int>(core_->banners.size());
}

int AdsStandin::bannersDestroyed() const {
    std::lock_guard lock(core_->mutex);
    return static_cast<int>(std::count_if(core_->banners.begin(), core_->banners.end(),
                                          [](const BannerRecord& banner) { return banner.destroyed; }));
}

bool AdsStandin::anyBannerVisible() const {
    std::lock_guard lock(core_->mutex);
    return std::any_of(core_->banners.begin(), core_->banners.end(),
                       [](const BannerRecord& banner) { return banner.visible; });
}

std::optional<AdKind> AdsStandin::showing() const {
    std::lock_guard lock(core_->mutex);
    // Empty as soon as closeShowing() has run, even if the game has not yet received the Closed
    // event.
    if (!core_->showing) return std::nullopt;
    return core_->showing->kind;
}

}  // namespace engine
