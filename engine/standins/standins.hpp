#pragma once
// The service stand-ins of one run (ads, consent, the Android bridge with the application facts,
// the links, the device clock) and the dispatcher thread the timed ones call back on: one owner,
// which the world hands out to the game and to the tools that steer them.

#include <filesystem>
#include <memory>

#include "engine/standins/ads_standin.hpp"
#include "engine/standins/android_standin.hpp"
#include "engine/standins/consent_standin.hpp"
#include "engine/standins/device_clock.hpp"
#include "engine/standins/links_standin.hpp"
#include "engine/standins/service_dispatcher.hpp"

namespace engine {

class ServiceStandins {
public:
    // Consent is remembered in `saveDir` (nowhere when empty); the device's clock is `clock`, or a
    // fresh one of the run's own.
    ServiceStandins(const std::filesystem::path& saveDir, std::shared_ptr<DeviceClockStandin> clock);
    // The callbacks' thread stops first, so that none runs while the rest goes.
    ~ServiceStandins();
    ServiceStandins(const ServiceStandins&) = delete;
    ServiceStandins& operator=(const ServiceStandins&) = delete;

    AdsStandin& ads() { return *ads_; }
    ConsentStandin& consent() { return *consent_; }
    AndroidStandin& android() { return *android_; }
    AppInfoStandin& app() { return *app_; }
    LinksStandin& links() { return links_; }
    DeviceClockStandin& clock() { return *clock_; }

    // Lets the callbacks due by `realTime` of service time run on their thread, and waits for them
    // and for the work they posted.
    void settle(double realTime);

private:
    std::shared_ptr<ServiceDispatcher> dispatcher_;
    std::unique_ptr<AdsStandin> ads_;
    std::unique_ptr<ConsentStandin> consent_;
    std::unique_ptr<AndroidStandin> android_;
    std::unique_ptr<AppInfoStandin> app_;
    LinksStandin links_;
    std::shared_ptr<DeviceClockStandin> clock_;
};

}  // namespace engine
