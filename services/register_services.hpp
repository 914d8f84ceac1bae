/*
 * Declares the one call that adds the service behaviours to a registry.
 */
#pragma once
#include "platform/registry.hpp"

namespace game {
void registerServices(platform::Registry& registry);
}
