#include "services/interstitial.hpp"

#include "services/ad.hpp"

namespace game {

namespace {

void attempt(platform::Log& log, void (Ad::*show)()) {
    Ad* controller = Ad::ad.getIfAlive();
    if (!controller) {
        log.error("No ad controller: the interstitial is skipped.");
        return;
    }
    (controller->*show)();
}

}  // namespace

void attemptInterstitial(platform::Log& log) { attempt(log, &Ad::AdShow); }

void attemptInterstitialAlt(platform::Log& log) { attempt(log, &Ad::AdShowAlt); }

}  // namespace game
