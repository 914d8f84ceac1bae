/*
 * Hides `toActivate` once at start and shows it on every trigger entry; leaving the volume has no
 * handler, so that does not hide it.
 */
#include "effects/light_activator.hpp"

namespace game {

void LightActivator::bind(platform::Binder<LightActivator>& b) { b.field("toActivate", &LightActivator::toActivate); }

void LightActivator::onStart() { toActivate->setActive(false); }

void LightActivator::onTriggerEnter(platform::Collider&) { toActivate->setActive(true); }

}  // namespace game
