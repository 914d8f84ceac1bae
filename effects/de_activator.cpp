/*
 * Entry by any collider makes `obj` inactive; no code here makes it active again.
 */
#include "effects/de_activator.hpp"

namespace game {

void DeActivator::bind(platform::Binder<DeActivator>& b) { b.field("obj", &DeActivator::obj); }

void DeActivator::onTriggerEnter(platform::Collider&) { obj->setActive(false); }

}  // namespace game
