/*
 * Routes trigger contacts by the tag of the touched object. Pickups are added to the static wallet
 * totals, destroyed and answered with a pulse of the on-screen wallet, while the zone panels open
 * on entry and close on exit.
 */
#include "wallet/personage_scr.hpp"

#include "missions/ui.hpp"
#include "wallet/money.hpp"
#include "wallet/money_kanchox.hpp"

namespace game {

void PersonageScr::bind(platform::Binder<PersonageScr>& b) {
    b.staticField("pm", &PersonageScr::pm);
    b.field("finish_panel", &PersonageScr::finish_panel)
        .field("p_Gates", &PersonageScr::p_Gates)
        .field("YuAy", &PersonageScr::YuAy)
        .field("bonusUI", &PersonageScr::bonusUI)
        .field("CarShop", &PersonageScr::CarShop)
        .field("soundSS", &PersonageScr::soundSS);
}

void PersonageScr::onStart() { pm = self<PersonageScr>(); }

void PersonageScr::onTriggerEnter(platform::Collider& other) {
    platform::SceneObject& touched = other.gameObject();
    if (touched.compareTag("Coin")) {
        // Money::add holds the total at the end of the 32-bit range; the wallet's own per-frame
        // save stores the result.
        Money::add(Money::money, 100);
        destroy(touched);
        Money_kanchox::mk->AnimVoski();
    }
    if (touched.compareTag("Diamond")) {
        Money::add(Money::diamond, 1);
        destroy(touched);
        Money_kanchox::mk->AnimVoski();
    }
    if (touched.compareTag("Finish")) {
        // Game time stands still from here, and delayed calls counted in it wait until some code
        // raises the scale again.
        time().setTimeScale(0.0f);
        finish_panel->setActive(true);
    }
    if (touched.compareTag("darpas")) {
        YuAy->Hashvark();
        // Removes just the collider, unlike the pickups above: the gate's object stays, but this
        // collider cannot trigger again.
        destroy(other);
        soundSS->play();
    }
    if (touched.compareTag("bonus")) bonusUI->setActive(true);
    if (touched.compareTag("CarShop")) CarShop->setActive(true);
}

void PersonageScr::onTriggerExit(platform::Collider& other) {
    platform::SceneObject& left = other.gameObject();
    if (left.compareTag("bonus")) bonusUI->setActive(false);
    if (left.compareTag("CarShop")) CarShop->setActive(false);
}

}  // namespace game
