/*
 * Plays one of two animations on anim when a collider tagged Player enters or leaves the trigger;
 * other colliders are ignored.
 */
#include "cars/garageopen.hpp"

namespace game {

void Garageopen::bind(platform::Binder<Garageopen>& b) { b.field("anim", &Garageopen::anim); }

void Garageopen::onTriggerEnter(platform::Collider& other) {
    if (other.gameObject().compareTag("Player")) anim->play("Anim");
}

void Garageopen::onTriggerExit(platform::Collider& other) {
    if (other.gameObject().compareTag("Player")) anim->play("Anim2");
}

}  // namespace game
