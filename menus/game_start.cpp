/*
 * Plays the opening cutscene as delayed calls whose names match the ops listed in bind(), so
 * renaming a step means changing both. onStart() queues the steps with fixed times, while Help()
 * and SecondAction() each queue the step that follows them.
 */
#include "menus/game_start.hpp"

namespace game {

void GameStart::bind(platform::Binder<GameStart>& b) {
    b.field("General", &GameStart::General)
        .field("anim", &GameStart::anim)
        .field("Panel", &GameStart::Panel)
        .field("C1", &GameStart::C1)
        .field("C2", &GameStart::C2)
        .field("HelpButton", &GameStart::HelpButton)
        .field("Person", &GameStart::Person)
        .field("Alert", &GameStart::Alert)
        .op("RUNoN", &GameStart::RUNoN)
        .op("WillHelp", &GameStart::WillHelp)
        .op("Help", &GameStart::Help)
        .op("WalkOn", &GameStart::WalkOn)
        .op("prkel", &GameStart::prkel)
        .op("vtbb", &GameStart::vtbb)
        .op("SecondAction", &GameStart::SecondAction)
        .op("AnimSwitch", &GameStart::AnimSwitch);
}

void GameStart::onStart() {
    // Delays count scaled seconds, so at 0.8 the stop at 11 comes after 13.75 real seconds.
    time().setTimeScale(kOpeningScale);
    invoke("RUNoN", kRunAt);
    C1->setActive(true);
    HelpButton->setActive(false);
    invoke("WillHelp", kStopAt);
    invoke("vtbb", kPanelAt);
    invoke("SecondAction", kSecondActionAt);
}

void GameStart::RUNoN() { anim->play("HumanoidRun"); }

void GameStart::WillHelp() {
    HelpButton->setActive(true);
    // At scale 0 the calls queued for 25 and 25.5 wait too, until Help() sets the scale to 1.
    time().setTimeScale(0.0f);
}

void GameStart::Help() {
    Person->setLocalRotation(Person->localRotation() * platform::angleAxis(kTurnDegrees, platform::kUp));
    WalkOn();
    HelpButton->setActive(false);
    time().setTimeScale(1.0f);
    // Scaled time stood at about 11 during the stop, so prkel() runs near 15, well before vtbb()
    // at 25.
    invoke("prkel", kHelpAfterPress);
}

void GameStart::WalkOn() { anim->play("Walk"); }

void GameStart::prkel() {
    anim->play("Help");
    C1->setActive(false);
    C2->setActive(true);
}

void GameStart::vtbb() { Panel->play("wtb"); }

void GameStart::SecondAction() {
    C2->setActive(false);
    anim->play("ss");
    Person->setPosition(kPlayStart);
    // Lands at about 28.5 scaled seconds, after "ss" has had 3 seconds.
    invoke("AnimSwitch", kAnimSwitchAfter);
}

void GameStart::AnimSwitch() {
    Alert->setActive(true);
    Person->getComponent<platform::Animator>()->setController(General);
}

}  // namespace game
