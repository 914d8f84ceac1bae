#include "menus/register_menus.hpp"

#include "menus/home.hpp"
#include "menus/mune_manager.hpp"

namespace game {

void registerMenus(platform::Registry& registry) {
    registry.add<MuneManager>("MuneManager");
    registry.add<Home>("Home");
}

}  // namespace game
