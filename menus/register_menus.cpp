#include "menus/register_menus.hpp"

#include "menus/game_start.hpp"
#include "menus/manager_main.hpp"
#include "menus/pause.hpp"

namespace game {

void registerMenus(platform::Registry& registry) {
    registry.add<ManagerMain>("ManagerMain");
    registry.add<pause>("pause");
    registry.add<GameStart>("GameStart");
}

}  // namespace game
