#pragma once
// The game's behaviours, registered once for the whole fuzzing process.

#include "game/register_game.hpp"
#include "platform/registry.hpp"

namespace cityline::fuzz {

inline const platform::Registry& gameRegistry() {
    static platform::Registry registry;
    static const bool registered = (game::registerAll(registry), true);
    (void)registered;
    return registry;
}

}  // namespace cityline::fuzz
