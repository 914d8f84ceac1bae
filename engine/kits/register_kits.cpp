/*
 * Enters the kits' behaviour classes in a registry under fixed names. The name need not match the
 * class: DigitalClockComponent goes in as "DigitalClock", so renaming a class leaves its
 * registered name unchanged.
 */
#include "engine/kits/register_kits.hpp"

#include "engine/kits/clock_kit.hpp"
#include "engine/kits/daily_rewards.hpp"
#include "engine/kits/display_kit.hpp"
#include "engine/kits/item_selector.hpp"

namespace engine {

void registerKits(platform::Registry& registry) {
    registry.add<DailyRewards>("DailyRewards");
    registry.add<DigitalClockComponent>("DigitalClock");
    registry.add<AnalogClockComponent>("AnalogClock");
    registry.add<OptionsDisplayComponent>("OptionsDisplay");
    registry.add<SelectedObjectDisplayComponent>("SelectedObjectDisplay");
    registry.add<ItemSelector>("ItemSelector");
}

}  // namespace engine
