#include "game/register_game.hpp"

#include "wallet/register_wallet.hpp"

namespace game {

void registerAll(platform::Registry& registry) { registerWallet(registry); }

}  // namespace game
