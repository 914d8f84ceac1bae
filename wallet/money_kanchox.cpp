/*
 * Copies the shared wallet totals into two labels on each frame and, when asked, plays a pulse
 * animation with a sound. Other code reaches the running instance through the static mk, which is
 * set only in onStart, so PersonageScr's pickups need this behaviour to have started first.
 */
#include "wallet/money_kanchox.hpp"

#include <string>

#include "wallet/money.hpp"

namespace game {

void Money_kanchox::bind(platform::Binder<Money_kanchox>& b) {
    b.staticField("mk", &Money_kanchox::mk);
    b.field("voski", &Money_kanchox::voski)
        .field("adamand", &Money_kanchox::adamand)
        .field("VoskiTxt", &Money_kanchox::VoskiTxt)
        .field("VoskiText", &Money_kanchox::VoskiText)
        .field("AdamandTxt", &Money_kanchox::AdamandTxt)
        .field("AnimVoskiMecanal", &Money_kanchox::AnimVoskiMecanal)
        .field("Cash", &Money_kanchox::Cash)
        .op("AnimVoski", &Money_kanchox::AnimVoski);
}

void Money_kanchox::onStart() { mk = self<Money_kanchox>(); }

void Money_kanchox::onFrame() {
    voski = Money::money;
    adamand = Money::diamond;
    VoskiTxt->setText(std::to_string(voski));
    AdamandTxt->setText(std::to_string(adamand));
}

void Money_kanchox::AnimVoski() {
    AnimVoskiMecanal->play("bigsmall");
    Cash->play();
}

}  // namespace game
