/*
 * Binds nothing; the type exists so that its registered name resolves to a behaviour.
 */
#include "effects/dynamic_lights_activator.hpp"

namespace game {

void DynamicLightsActivator::bind(platform::Binder<DynamicLightsActivator>&) {}

}  // namespace game
