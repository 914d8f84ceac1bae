/*
 * Declares the one call that adds the world's behaviours to a registry.
 */
#pragma once
#include "platform/registry.hpp"

namespace game {
void registerWorld(platform::Registry& registry);
}
