/*
 * Both public attempts go through one helper, which looks up the live ad controller and calls the
 * show method handed to it as a member pointer. The error for a missing controller is therefore
 * built in one place for both variants.
 */
#include "services/interstitial.hpp"

#include <string>

#include "services/ad.hpp"

namespace game {

namespace {

void attempt(const platform::Behaviour& caller, std::string_view operation, void (Ad::*show)()) {
    Ad* controller = Ad::ad.getIfAlive();
    if (!controller) {
        caller.runtime().log().error(caller.classInfo().name + " on '" + caller.gameObject().path() + "' (" +
                                     std::string(operation) + "): no ad controller, the interstitial is skipped");
        return;
    }
    (controller->*show)();
}

}  // namespace

void attemptInterstitial(const platform::Behaviour& caller, std::string_view operation) {
    attempt(caller, operation, &Ad::AdShow);
}

void attemptInterstitialAlt(const platform::Behaviour& caller, std::string_view operation) {
    attempt(caller, operation, &Ad::AdShowAlt);
}

}  // namespace game
