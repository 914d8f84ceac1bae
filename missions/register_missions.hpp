/*
 * Declares the function that adds the mission behaviours to a registry.
 */
#pragma once
#include "platform/registry.hpp"

namespace game {
void registerMissions(platform::Registry& registry);
}
