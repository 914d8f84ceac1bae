/*
 * Each zone carries its own mission through a chain of steps: onTriggerEnter offers it,
 * missionStart opens it, Hashvark counts, Finish closes the course and FinishBtn pays. The play
 * and finish buttons are bound to the zone just before their panel opens, so that a press reaches
 * the zone that opened it. missionStart also stores the zone in PersonageScr, whose gates object
 * it shows and Finish hides.
 */
#include "missions/ui.hpp"

#include <limits>

#include "wallet/money.hpp"
#include "wallet/personage_scr.hpp"

namespace game {

void UI::bind(platform::Binder<UI>& b) {
    b.staticField("ui", &UI::ui);
    b.field("MissionPanel", &UI::MissionPanel)
        .field("mission", &UI::mission)
        .field("Position", &UI::Position)
        .field("MoneyText", &UI::MoneyText)
        .field("Finish_Money_Text", &UI::Finish_Money_Text)
        .field("Gate_Text", &UI::Gate_Text)
        .field("gateIndex", &UI::gateIndex)
        .field("Finish_gateIndex", &UI::Finish_gateIndex)
        .field("FinishPanel", &UI::FinishPanel)
        .field("PlayBtn", &UI::PlayBtn)
        .field("Finish_Btn", &UI::Finish_Btn)
        .op("missionStart", &UI::missionStart)
        .op("Hashvark", &UI::Hashvark)
        .op("Finish", &UI::Finish)
        .op("FinishBtn", &UI::FinishBtn)
        .op("Exit", &UI::Exit)
        .op("BonusCall", &UI::BonusCall);
}

void UI::onStart() { ui = self<UI>(); }

void UI::onTriggerEnter(platform::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    PlayBtn->bind(*this, &UI::missionStart);
    MissionPanel->setActive(true);
}

void UI::onTriggerExit(platform::Collider& other) {
    if (other.gameObject().compareTag("Player")) MissionPanel->setActive(false);
}

std::string UI::counterText() const { return std::to_string(gateIndex) + " / " + std::to_string(Finish_gateIndex); }

void UI::missionStart() {
    PersonageScr::pm->YuAy = self<UI>();
    // MoneyText is the reward amount, not a label; FinishBtn later pays this same number.
    Finish_Money_Text->setText(std::to_string(MoneyText));
    MissionPanel->setActive(false);
    mission->setActive(true);
    Position->setActive(false);
    PersonageScr::pm->p_Gates->setActive(true);
    Gate_Text->setText(counterText());
}

void UI::Hashvark() {
    // The count stays at the 32-bit limit (a designer may start it anywhere); a gate passed there
    // counts nothing, so it cannot finish the mission a second time.
    const bool counted = gateIndex < std::numeric_limits<std::int32_t>::max();
    if (counted) ++gateIndex;
    Gate_Text->setText(counterText());
    // The test is for equality, so the finish fires on one exact count: starting from 0 with a
    // goal of 3, the third gate gives "3 / 3" and calls Finish, while a fourth would show "4 / 3"
    // and do nothing more.
    if (counted && gateIndex == Finish_gateIndex) Finish();
}

void UI::Finish() {
    Finish_Btn->bind(*this, &UI::FinishBtn);
    FinishPanel->setActive(true);
    mission->setActive(false);
    PersonageScr::pm->p_Gates->setActive(false);
}

void UI::FinishBtn() {
    Money::add(Money::money, MoneyText);
    FinishPanel->setActive(false);
}

// Declines the offer: the mission is untouched, and entering the zone again offers it anew.
void UI::Exit() { MissionPanel->setActive(false); }

void UI::smmm() { MissionPanel->setActive(false); }

void UI::BonusCall() { scenes().loadScene("Bonus"); }

void MissionManager::bind(platform::Binder<MissionManager>& b) {
    b.staticField("mm", &MissionManager::mm);
    b.field("MissionPanel", &MissionManager::MissionPanel).op("Sellect", &MissionManager::Sellect);
}

void MissionManager::Sellect() {}

}  // namespace game
