/*
 * Takes the clip player from the light object at start; on entry the object is activated before
 * its clip is played.
 */
#include "effects/car_lights.hpp"

namespace game {

void CarLights::bind(platform::Binder<CarLights>& b) { b.field("lightToActivate", &CarLights::lightToActivate); }

void CarLights::onStart() {
    lightToActivate->setActive(false);
    anim = lightToActivate->getComponent<platform::ClipPlayer>();
}

void CarLights::onTriggerEnter(platform::Collider&) {
    lightToActivate->setActive(true);
    anim->play();
}

}  // namespace game
