/*
 * Keeps two timed chains going through operations that call each other by name: adOpen and adBacel
 * keep rescheduling one another, while Rating leads to PleaseRateUs. invoke takes its target as
 * text, so the strings here must match the names registered in bind. The delays run on scaled
 * time, so both chains stand still while the time scale is zero.
 */
#include "menus/manager_main.hpp"

#include "game/config.hpp"
#include "services/interstitial.hpp"

namespace game {

void ManagerMain::bind(platform::Binder<ManagerMain>& b) {
    b.staticField("mm", &ManagerMain::mm);
    b.field("RatePanel", &ManagerMain::RatePanel)
        .field("AdText", &ManagerMain::AdText)
        .field("rateInt", &ManagerMain::rateInt)
        .op("Rating", &ManagerMain::Rating)
        .op("adOpen", &ManagerMain::adOpen)
        .op("adBacel", &ManagerMain::adBacel)
        .op("PleaseRateUs", &ManagerMain::PleaseRateUs)
        .op("NoIdontWant", &ManagerMain::NoIdontWant)
        .op("Rate", &ManagerMain::Rate)
        .op("MoreGames", &ManagerMain::MoreGames)
        .op("Shop", &ManagerMain::Shop)
        .op("Bonus", &ManagerMain::Bonus)
        .op("TasHazar", &ManagerMain::TasHazar);
}

void ManagerMain::onStart() {
    mm = self<ManagerMain>();
    attemptInterstitial(*this, "onStart");
    rateInt = settings().getInt("rateInt");
    invoke("adOpen", kFirstNotice);
}

void ManagerMain::Rating() {
    if (rateInt != 1) invoke("PleaseRateUs", kRateDelay);
}

void ManagerMain::adOpen() {
    AdText->setActive(true);
    invoke("adBacel", kNoticeShown);
}

void ManagerMain::adBacel() {
    AdText->setActive(false);
    // Restarts the cycle: the notice appears at 100 s, hides at 104 s and returns at 194 s.
    invoke("adOpen", kBetweenNotices);
    attemptInterstitial(*this, "adBacel");
}

void ManagerMain::PleaseRateUs() {
    RatePanel->setActive(true);
    // Showing the prompt is what counts, whatever the answer: the field blocks it in this scene,
    // the stored value after the next onStart.
    rateInt = 1;
    settings().setInt("rateInt", 1);
}

void ManagerMain::NoIdontWant() { RatePanel->setActive(false); }

void ManagerMain::Rate() {
    RatePanel->setActive(false);
    runtime().links().openUrl(kStoreLink);
}

void ManagerMain::MoreGames() { runtime().links().openUrl(kDeveloperPageLink); }

void ManagerMain::Shop() { scenes().loadScene("CarShop"); }

void ManagerMain::Bonus() {
    time().setTimeScale(1.0f);
    scenes().loadScene("Bonus");
}

void ManagerMain::TasHazar() {}

}  // namespace game
