/*
 * Adds the menu behaviours to the registry, each under a string equal to its class name; a new one
 * needs its header included above and a line here.
 */
#include "menus/register_menus.hpp"

#include "menus/game_start.hpp"
#include "menus/home.hpp"
#include "menus/manager_main.hpp"
#include "menus/mune_manager.hpp"
#include "menus/pause.hpp"

namespace game {

void registerMenus(platform::Registry& registry) {
    registry.add<MuneManager>("MuneManager");
    registry.add<Home>("Home");
    registry.add<ManagerMain>("ManagerMain");
    registry.add<pause>("pause");
    registry.add<GameStart>("GameStart");
}

}  // namespace game
