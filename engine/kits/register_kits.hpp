#pragma once
// The kits' own behaviour classes, which the game's scenes place beside the game's: registered with
// the game's classes wherever a registry for the game is made.

#include "platform/registry.hpp"

namespace engine {

void registerKits(platform::Registry& registry);

}  // namespace engine
