/*
 * Connects the main menu's buttons to scene loads, panels and outward links. Play and Bonus load a
 * scene; the other handlers stay in the current one. onStart closes both panels through the
 * methods bound for closing them, so neither shows at first, however the scene has them set.
 */
#include "menus/mune_manager.hpp"

#include "game/config.hpp"

namespace game {

void MuneManager::bind(platform::Binder<MuneManager>& b) {
    // The compiler does not check these strings against the members, so renaming a member leaves
    // its bound name as it was.
    b.field("AllertPanel", &MuneManager::AllertPanel)
        .field("Settings", &MuneManager::Settings)
        .field("CloseREWbutton", &MuneManager::CloseREWbutton)
        .op("Play", &MuneManager::Play)
        .op("Bonus", &MuneManager::Bonus)
        .op("Rate", &MuneManager::Rate)
        .op("MoreGames", &MuneManager::MoreGames)
        .op("Privacypolicy", &MuneManager::Privacypolicy)
        .op("Facebook", &MuneManager::Facebook)
        .op("Instagram", &MuneManager::Instagram)
        .op("AllertOn", &MuneManager::AllertOn)
        .op("AllertOff", &MuneManager::AllertOff)
        .op("OpenSetting", &MuneManager::OpenSetting)
        .op("CloseSetting", &MuneManager::CloseSetting);
}

void MuneManager::onStart() {
    AllertOff();
    CloseSetting();
}

void MuneManager::Play() {
    scenes().loadScene("ToCity");
    // Runs after the load is requested, so it relies on loadScene returning while this menu's
    // objects still exist.
    CloseREWbutton->setActive(false);
}

// The time scale stays as it is.
void MuneManager::Bonus() { scenes().loadScene("Bonus"); }

void MuneManager::Rate() { runtime().links().openUrl(kStoreLink); }

void MuneManager::MoreGames() { runtime().links().openUrl(kDeveloperPageLink); }

void MuneManager::Privacypolicy() { runtime().links().openUrl(kPrivacyPolicyLink); }

void MuneManager::Facebook() { runtime().links().openUrl(kFacebookLink); }

void MuneManager::Instagram() { runtime().links().openUrl(kInstagramLink); }

// The alert and settings panels are independent: opening one does not close the other.
void MuneManager::AllertOn() { AllertPanel->setActive(true); }

void MuneManager::AllertOff() { AllertPanel->setActive(false); }

void MuneManager::OpenSetting() { Settings->setActive(true); }

void MuneManager::CloseSetting() { Settings->setActive(false); }

}  // namespace game
