/*
 * Fills the caller's registry by passing it to each area's own registration function in turn,
 * wallet first and effects last; it keeps no state between calls.
 */
#include "game/register_game.hpp"

#include "cars/register_cars.hpp"
#include "effects/register_effects.hpp"
#include "menus/register_menus.hpp"
#include "missions/register_missions.hpp"
#include "services/register_services.hpp"
#include "wallet/register_wallet.hpp"
#include "world/register_world.hpp"

namespace game {

void registerAll(platform::Registry& registry) {
    registerWallet(registry);
    registerMissions(registry);
    registerServices(registry);
    registerCars(registry);
    registerMenus(registry);
    registerWorld(registry);
    registerEffects(registry);
}

}  // namespace game
