#include "engine/standins/standins.hpp"

namespace engine {

// Members initialise in declaration order, so dispatcher_ must stay declared before ads_ and
// consent_.
ServiceStandins::ServiceStandins(const std::filesystem::path& saveDir, std::shared_ptr<DeviceClockStandin> clock)
    : dispatcher_(std::make_shared<ServiceDispatcher>()),
      ads_(std::make_unique<AdsStandin>(dispatcher_)),
      consent_(std::make_unique<ConsentStandin>(dispatcher_, saveDir)),
      android_(std::make_unique<AndroidStandin>()),
      app_(std::make_unique<AppInfoStandin>()),
      clock_(clock ? std::move(clock) : std::make_shared<DeviceClockStandin>()) {}

ServiceStandins::~ServiceStandins() {
    ads_.reset();
    consent_.reset();
    dispatcher_.reset();
}

void ServiceStandins::settle(double realTime) {
    ads_->advanceTo(realTime);
    consent_->advanceTo(realTime);
    // Drained last, so one wait covers callbacks from both.
    dispatcher_->drain();
}

}  // namespace engine
