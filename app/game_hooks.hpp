#pragma once
// The scenario runner's view of the game: the wallet's static fields, which the engine (and so the
// runner) cannot include.

#include "engine/scenario/hooks.hpp"

namespace app {

engine::scenario::Hooks gameHooks();

}  // namespace app
