#include "engine/kits/register_kits.hpp"

#include "engine/kits/clock_kit.hpp"
#include "engine/kits/daily_rewards.hpp"
#include "engine/kits/display_kit.hpp"
#include "engine/kits/item_selector.hpp"

namespace engine {

void registerKits(platform::Registry& registry) {
    registry.add<DailyRewards>("DailyRewards");
    registry.add<HeadlessDigitalClock>("DigitalClock");
    registry.add<HeadlessAnalogClock>("AnalogClock");
    registry.add<HeadlessOptionsDisplay>("OptionsDisplay");
    registry.add<HeadlessSelectedObjectDisplay>("SelectedObjectDisplay");
    registry.add<ItemSelector>("ItemSelector");
}

}  // namespace engine
