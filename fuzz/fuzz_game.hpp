#pragma once
// The game's behaviours, registered once for the whole fuzzing process.

#include "engine/kits/register_kits.hpp"
#include "game/register_game.hpp"
#include "platform/registry.hpp"

namespace cityline::fuzz {

inline const platform::Registry& gameRegistry() {
    static platform::Registry registry;
    static const bool registered = (game::registerAll(registry), engine::registerKits(registry), true);
    (void)registered;
    return registry;
}

}  // namespace cityline::fuzz
