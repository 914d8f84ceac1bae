#pragma once
// Registers the ambient effects and props: camera shake, the trigger-activated props, the showcase
// turntable and its items.

#include "platform/registry.hpp"

namespace game {

void registerEffects(platform::Registry& registry);

}  // namespace game
