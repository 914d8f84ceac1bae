/*
 * Keeps one ownership mark in step between the settings store, the FerBuy field and the scene's
 * objects. Start-up restores it, the trigger callbacks show or hide the panel by it, and OandCBox
 * sets it. CarsCheck reads the same field and objects through the static cb.
 */
#include "cars/car_buy.hpp"

namespace game {

void CarBuy::bind(platform::Binder<CarBuy>& b) {
    b.staticField("cb", &CarBuy::cb);
    b.field("FerBuy", &CarBuy::FerBuy)
        .field("BuyPanel", &CarBuy::BuyPanel)
        .field("FerrariBox", &CarBuy::FerrariBox)
        .field("BuyBox", &CarBuy::BuyBox)
        .op("OandCBox", &CarBuy::OandCBox);
}

void CarBuy::onStart() {
    // CarsCheck::CarInstant(0) dereferences cb without a test, so this has to run before that
    // call.
    cb = self<CarBuy>();
    FerBuy = settings().getInt("FerBuy");
    if (FerBuy == 1) {
        FerrariBox->setActive(true);
        BuyBox->setActive(false);
        BuyPanel->setActive(false);
    }
}

void CarBuy::onTriggerEnter(platform::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    if (FerBuy != 0) BuyBox->setActive(false);
    else BuyPanel->setActive(true);
}

void CarBuy::onTriggerExit(platform::Collider& other) {
    if (other.gameObject().compareTag("Player")) BuyPanel->setActive(false);
}

// Charges nothing and leaves the flush to the wallet's save of the next frame.
void CarBuy::OandCBox() {
    FerrariBox->setActive(true);
    // The trigger and CarsCheck test this field, while the setting is read back only in onStart,
    // so both are written.
    FerBuy = 1;
    settings().setInt("FerBuy", 1);
    BuyPanel->setActive(false);
    BuyBox->setActive(false);
}

}  // namespace game
