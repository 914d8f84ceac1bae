#pragma once
// Every behaviour class of the game, and the game's own configuration.

#include "platform/registry.hpp"

namespace game {

// The scene a run of the game starts in.
inline constexpr const char* kFirstScene = "MainMenu";

void registerAll(platform::Registry& registry);

}  // namespace game
