/*
 * Adds the daily-reward calendar to the caller's registry, keyed by its class name.
 */
#include "engine/kits/register_kits.hpp"

#include "engine/kits/daily_rewards.hpp"

namespace engine {

void registerKits(platform::Registry& registry) { registry.add<DailyRewards>("DailyRewards"); }

}  // namespace engine
