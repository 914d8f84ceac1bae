/*
 * Two collect operations share payAndClose and differ in what follows: Collect stays in the scene
 * and hands over to ManagerMain, BonusLvlCollect loads another. Both attempt the interstitial
 * before time resumes and the reward is paid.
 */
#include "missions/finish.hpp"

#include <string>

#include "menus/manager_main.hpp"
#include "services/interstitial.hpp"
#include "wallet/money.hpp"

namespace game {

void Finish::bind(platform::Binder<Finish>& b) {
    b.staticField("finish", &Finish::finish);
    b.field("Pause_BTN", &Finish::Pause_BTN)
        .field("Coin", &Finish::Coin)
        .field("Diamond", &Finish::Diamond)
        .field("CoinText", &Finish::CoinText)
        .field("DiamondText", &Finish::DiamondText)
        .field("FinishSound", &Finish::FinishSound)
        .field("bonusLvl", &Finish::bonusLvl)
        .op("Collect", &Finish::Collect)
        .op("BonusLvlCollect", &Finish::BonusLvlCollect);
}

void Finish::onStart() {
    finish = self<Finish>();
    Pause_BTN->setActive(false);
    // Only a bonus panel has its labels filled here; otherwise the label references are not
    // touched.
    if (bonusLvl) {
        CoinText->setText(std::to_string(Coin));
        DiamondText->setText(std::to_string(Diamond));
    }
}

void Finish::payAndClose() {
    time().setTimeScale(1.0f);
    FinishSound->play();
    Money::add(Money::money, Coin);
    Money::add(Money::diamond, Diamond);
    gameObject().setActive(false);
}

void Finish::Collect() {
    attemptInterstitial(*this, "Collect");
    payAndClose();
    // The prompt's delay runs on scaled time, so it relies on payAndClose having set the time
    // scale back to 1.
    ManagerMain::mm->Rating();
}

void Finish::BonusLvlCollect() {
    Pause_BTN->setActive(false);
    attemptInterstitial(*this, "BonusLvlCollect");
    payAndClose();
    scenes().loadScene("ToCity");
}

}  // namespace game
