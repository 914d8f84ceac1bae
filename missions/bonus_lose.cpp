/*
 * Freezes time when the player enters the trigger and shows the failure panel. Both buttons set
 * the time scale back to 1 before loading their scene.
 */
#include "missions/bonus_lose.hpp"

#include "services/interstitial.hpp"

namespace game {

void BonusLose::bind(platform::Binder<BonusLose>& b) {
    b.field("LosePanel", &BonusLose::LosePanel).op("tryAgain", &BonusLose::tryAgain).op("ToCity", &BonusLose::ToCity);
}

void BonusLose::onStart() { attemptInterstitial(*this, "onStart"); }

void BonusLose::onTriggerEnter(platform::Collider& other) {
    // Other colliders, such as a prop without the Player tag, leave the run going.
    if (!other.gameObject().compareTag("Player")) return;
    time().setTimeScale(0.0f);
    LosePanel->setActive(true);
}

void BonusLose::tryAgain() {
    time().setTimeScale(1.0f);
    scenes().loadScene("Bonus");
}

void BonusLose::ToCity() {
    time().setTimeScale(1.0f);
    scenes().loadScene("ToCity");
}

}  // namespace game
