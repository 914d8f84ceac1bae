#pragma once

#include "platform/registry.hpp"

namespace game {

void registerMenus(platform::Registry& registry);

}  // namespace game
