/*
 * Declares the single entry point that registers the wallet's behaviours.
 */
#pragma once
#include "platform/registry.hpp"

namespace game {
void registerWallet(platform::Registry& registry);
}
