#pragma once
// Attempting an interstitial: the one way the game's scene flow asks the ad controller for its
// full-screen ad at a fixed moment of play (arriving in the city, pausing, collecting a finish...).
// The ad controller shows the ad when one is loaded and ready and does nothing otherwise. With no
// ad controller alive, the attempt writes one error line naming the caller, its object and its
// operation, and returns, so the caller's later steps (the time scale, the payout, the scene
// load) still run.

#include <string_view>

#include "platform/behaviour.hpp"

namespace game {

// Ad::ad->AdShow(), asked by `caller` in its operation `operation`.
void attemptInterstitial(const platform::Behaviour& caller, std::string_view operation);
// Ad::ad->AdShowAlt(), the pause menu's reload buttons' variant.
void attemptInterstitialAlt(const platform::Behaviour& caller, std::string_view operation);

}  // namespace game
