/*
 * Changes time scale and volume as a pair: pausee sets both to 0 and resume sets both back to 1.
 * Starting, continuing and loading a scene share resume, so the pair stays in step.
 */
#include "menus/pause.hpp"

#include "game/config.hpp"
#include "services/interstitial.hpp"

namespace game {

void pause::bind(platform::Binder<pause>& b) {
    b.field("PausePanel", &pause::PausePanel)
        .op("pausee", &pause::pausee)
        .op("cont", &pause::cont)
        .op("LevelName", &pause::LevelName)
        .op("Rate", &pause::Rate)
        .op("MoreGames", &pause::MoreGames)
        .op("facebook", &pause::facebook)
        .op("RewardAd", &pause::RewardAd);
}

void pause::resume() {
    // These are fixed values, not the ones from before the pause: a volume of 0.5 would come back
    // as 1.
    time().setTimeScale(1.0f);
    audio().setVolume(1.0f);
}

void pause::onStart() { resume(); }

void pause::pausee() {
    attemptInterstitial(*this, "pausee");
    time().setTimeScale(0.0f);
    audio().setVolume(0.0f);
    PausePanel->setActive(true);
}

void pause::cont() {
    resume();
    PausePanel->setActive(false);
}

void pause::LevelName(std::string NameForReload) {
    attemptInterstitialAlt(*this, "LevelName");
    // Pausing left both values at 0, so they are restored before the scene changes.
    resume();
    scenes().loadScene(NameForReload);
}

void pause::Rate() { runtime().links().openUrl(kStoreLink); }

void pause::MoreGames() { runtime().links().openUrl(kDeveloperPageLink); }

void pause::facebook() { runtime().links().openUrl(kFacebookLink); }

void pause::RewardAd() {}

}  // namespace game
