#pragma once
// Registers the menus and scene flow behaviours: the city manager, the pause menu, the cutscene.

#include "platform/registry.hpp"

namespace game {

void registerMenus(platform::Registry& registry);

}  // namespace game
