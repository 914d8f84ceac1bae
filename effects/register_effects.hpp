#pragma once
// Registers the ambient effects and props: the scrolling surfaces and caustics, camera shake, the trigger-activated props, the showcase
// turntable and its items.

#include "platform/registry.hpp"

namespace game {

void registerEffects(platform::Registry& registry);

}  // namespace game
