/*
 * Follows the player from above and copies the camera's angles, both in the fixed step. The bound
 * cvc and posCVC are overwritten in each step, so values set from outside do not last.
 */
#include "world/coursor.hpp"

namespace game {

void Coursor::bind(platform::Binder<Coursor>& b) {
    b.field("Camera", &Coursor::Camera).field("Player", &Coursor::Player).field("cvc", &Coursor::cvc).field("posCVC", &Coursor::posCVC);
}

void Coursor::onFixedStep() {
    cvc = Camera->eulerAngles();  // each angle in [0, 360)
    posCVC = Player->position();
    gameObject().setRotation(platform::fromEuler(cvc));
    gameObject().setPosition({posCVC.x, 255.0f, posCVC.z});
}

}  // namespace game
