/*
 * Declares the single call that adds the car behaviours to a registry.
 */
#pragma once
#include "platform/registry.hpp"

namespace game {
void registerCars(platform::Registry& registry);
}
