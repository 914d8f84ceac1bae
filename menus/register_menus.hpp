#pragma once
// Registers the menus and scene flow behaviours: the main menu and its home screen, the city
// manager, the pause menu, the cutscene.

#include "platform/registry.hpp"

namespace game {

void registerMenus(platform::Registry& registry);

}  // namespace game
